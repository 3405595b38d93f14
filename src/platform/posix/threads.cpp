// Threads and semaphores for the block pool: plain POSIX threads, so the
// program needs no more of the C++ runtime than it does without them.
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include "cpu_quota.h"
#include "platform.h"

namespace platform {
namespace {
void* serve(void* self) {
    const auto* me = static_cast<thread*>(self);
    me->run(me->context);
    return nullptr;
}

// An interrupted semaphore wait (a signal handler ran) simply goes on.
int acquire(sem_t& s) {
    while (sem_wait(&s) != 0)
        if (errno != EINTR) return errno;
    return 0;
}
}  // namespace

int processors_available() {
    int count = 0;
#ifdef __linux__
    cpu_set_t ours;
    if (sched_getaffinity(0, sizeof ours, &ours) == 0) count = CPU_COUNT(&ours);
#endif
    if (count <= 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? static_cast<int>(online) : 1;
    }
    const int quota = processors_of_cpu_quota();
    return quota > 0 && quota < count ? quota : count;
}

bool start_thread(thread& t, void (*run)(void* context), void* context) {
    t.run = run;
    t.context = context;
    // Signals are left to the main thread, where the keyboard handlers
    // expect them, but for two that the system raises in the thread that
    // reads or writes, and that must act as they would in a program of one
    // thread: SIGPIPE, which a write to a closed pipe raises and which
    // ends the program, and SIGTTIN, which a read of the terminal from the
    // background raises and which stops it (blocked, the read would fail).
    sigset_t all, previous;
    sigfillset(&all);
    sigdelset(&all, SIGPIPE);
    sigdelset(&all, SIGTTIN);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const bool started = pthread_create(&t.id, nullptr, serve, &t) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

void join_thread(thread& t) { pthread_join(t.id, nullptr); }

void end_program(int status) { _exit(status); }

bool semaphore_init(semaphore& s, unsigned value) { return sem_init(&s.s, 0, value) == 0; }

void semaphore_destroy(semaphore& s) { sem_destroy(&s.s); }

int semaphore_post(semaphore& s) { return sem_post(&s.s) == 0 ? 0 : errno; }

int semaphore_wait(semaphore& s) { return acquire(s.s); }

namespace {
// How long a short wait watches before it sleeps. Waking a thread that
// sleeps on another processor added some 20 to 40 us to each reading turn
// on a virtual machine, where the turn itself takes 25 to 40 us: the ring
// of reading turns went at the pace of the wake-ups. The driver wakes a
// worker two turns before its own, so the watch must outlast two turns of
// a file that is slow to read (100 us fell short a fifth of the time).
// Watching spends at most this long on a wait before sleeping.
constexpr long watch_ns = 250'000;
// How long it watches before it offers the processor between looks. A
// thread that yields on a processor shared with a busy process (a build at
// a lower priority) hands it a whole slice of time, and the turn that came
// a moment later waited for it: beside 15 busy loops the read to
// /dev/null took 18 to 39 % longer on 2 to 15 processors than with this
// while. A reading turn mostly comes within it, so it is watched for
// without yielding; a longer wait yields as before.
constexpr long watch_without_yielding_ns = 25'000;

long now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000L + t.tv_nsec;
}

// Tells the processor this thread only waits, so that it draws less power
// and leaves more to another thread on the same core.
inline void pause_a_moment() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
}

// Takes the semaphore if it is posted within watch_ns, without sleeping.
// After the first watch_without_yielding_ns, between looks, it offers the
// processor to any thread waiting for one: on a machine with fewer
// processors free than workers, the thread that is to post may be that
// thread, and watching would only keep it waiting.
bool taken_while_watching(sem_t& s) {
    const long start = now_ns();
    long watched = 0;
    do {
        for (int i = 0; i < 64; ++i) {
            int value = 0;
            if (sem_getvalue(&s, &value) == 0 && value > 0 && sem_trywait(&s) == 0) return true;
            pause_a_moment();
        }
        watched = now_ns() - start;
        if (watched >= watch_without_yielding_ns) sched_yield();
    } while (watched < watch_ns);
    return false;
}
}  // namespace

int semaphore_wait_short(semaphore& s) { return taken_while_watching(s.s) ? 0 : acquire(s.s); }
}  // namespace platform
