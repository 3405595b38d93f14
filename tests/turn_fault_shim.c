/* Loaded into the program under test with LD_PRELOAD: its fifth semaphore
 * post fails (EOVERFLOW), and every one after it, as no system should do
 * to a semaphore set up right. A shim of its own: the thread sanitizer no
 * longer sees the turns that a post passes through it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <semaphore.h>

int sem_post(sem_t* s) {
    static int (*real_post)(sem_t*);
    static _Atomic unsigned long posts;
    if (++posts >= 5) {
        errno = EOVERFLOW;
        return -1;
    }
    if (!real_post) real_post = (int (*)(sem_t*))dlsym(RTLD_NEXT, "sem_post");
    return real_post(s);
}
