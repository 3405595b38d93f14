/* Loaded into the program under test with LD_PRELOAD: makes read and write
 * on the standard streams fail now and then as a busy system can, so the
 * tests can show that nothing is lost or doubled when they do.
 *
 * VERLIX_FAULTS lists what to inject:
 *   eintr    every other read and write first fails with EINTR
 *   eagain   every other read and write first fails with EAGAIN, as on
 *            a descriptor left non-blocking
 *   short    writes accept at most 7 bytes at a time
 *   slowerr  each write to standard error pauses a third of a second once
 *            done, as a busy system can stop a program between two calls
 *   nothread no thread can be started, as under a process limit
 *   nosem    no semaphore can be set up (what sem_init leaves is unusable)
 *   eio      reading fails with EIO once VERLIX_EIO_AFTER bytes have been read
 *            (the read that reaches that count is cut short there)
 *   closefail closing standard output fails with EIO once it is closed, as
 *            a network file system can report a write that failed late
 *            (through close, or the close system call made with syscall,
 *            as Node's I/O library makes it); with VERLIX_CLOSEFAIL_PATH
 *            set, closing a descriptor open on that file fails instead (a
 *            file the program under test opens itself)
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_write)(int, const void*, size_t);
static int eintr, eagain, short_writes, no_threads, eio, no_semaphores, close_eio, slow_errors;
static size_t eio_after, bytes_read;
static const char* close_fails_on;
static unsigned long reads, writes;

__attribute__((constructor)) static void setup(void) {
    real_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const char* faults = getenv("VERLIX_FAULTS");
    if (!faults) return;
    eintr = strstr(faults, "eintr") != NULL;
    eagain = strstr(faults, "eagain") != NULL;
    short_writes = strstr(faults, "short") != NULL;
    slow_errors = strstr(faults, "slowerr") != NULL;
    no_threads = strstr(faults, "nothread") != NULL;
    no_semaphores = strstr(faults, "nosem") != NULL;
    eio = strstr(faults, "eio") != NULL;
    close_eio = strstr(faults, "closefail") != NULL;
    if (eio && getenv("VERLIX_EIO_AFTER")) eio_after = strtoul(getenv("VERLIX_EIO_AFTER"), NULL, 10);
    close_fails_on = getenv("VERLIX_CLOSEFAIL_PATH");
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
    static int (*real_create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    if (no_threads) return EAGAIN;
    if (!real_create)
        real_create = (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(
            RTLD_NEXT, "pthread_create");
    return real_create(thread, attr, start, arg);
}

int sem_init(sem_t* s, int shared, unsigned value) {
    static int (*real_init)(sem_t*, int, unsigned);
    if (no_semaphores) {
        memset(s, 0xff, sizeof *s);  /* not a semaphore to be used */
        errno = ENOSPC;
        return -1;
    }
    if (!real_init) real_init = (int (*)(sem_t*, int, unsigned))dlsym(RTLD_NEXT, "sem_init");
    return real_init(s, shared, value);
}

ssize_t read(int fd, void* buf, size_t n) {
    if (fd == 0 && (eintr || eagain) && (reads++ % 2 == 0)) {
        errno = eintr ? EINTR : EAGAIN;
        return -1;
    }
    if (fd == 0 && eio) {
        if (bytes_read >= eio_after) {
            errno = EIO;
            return -1;
        }
        if (n > eio_after - bytes_read) n = eio_after - bytes_read;
        const ssize_t got = real_read(fd, buf, n);
        if (got > 0) bytes_read += (size_t)got;
        return got;
    }
    return real_read(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
    if (fd == 1) {
        if ((eintr || eagain) && (writes++ % 2 == 0)) {
            errno = eintr ? EINTR : EAGAIN;
            return -1;
        }
        if (short_writes && n > 7) n = 7;
    }
    if (fd == 2 && slow_errors) {
        const ssize_t put = real_write(fd, buf, n);
        const int saved_errno = errno;
        usleep(300000);
        errno = saved_errno;
        return put;
    }
    return real_write(fd, buf, n);
}

/* Whether closing fd is to fail: asked before it is closed, while fstat
 * can still tell which file it is on. */
static int close_is_to_fail(int fd) {
    if (!close_eio) return 0;
    if (!close_fails_on) return fd == 1;
    const int saved = errno; /* a close that succeeds leaves errno as it was */
    struct stat named, open_file;
    const int on_it = stat(close_fails_on, &named) == 0 && fstat(fd, &open_file) == 0 &&
                      named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
    errno = saved;
    return on_it;
}

int close(int fd) {
    static int (*real_close)(int);
    if (!real_close) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    const int to_fail = close_is_to_fail(fd);
    const int result = real_close(fd);
    if (to_fail && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

long syscall(long number, ...) {
    static long (*real_syscall)(long, ...);
    if (!real_syscall) real_syscall = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    /* Six arguments at most, each passed in a register as a long. */
    va_list args;
    va_start(args, number);
    long a[6];
    for (int i = 0; i < 6; i++) a[i] = va_arg(args, long);
    va_end(args);
    const int to_fail = number == SYS_close && close_is_to_fail((int)a[0]);
    const long result = real_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    if (to_fail && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
