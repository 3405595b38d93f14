#include "job_thread.h"

#include <cerrno>
#include <csignal>
#include <sched.h>
#include <unistd.h>

namespace {
// A signal handler (the keyboard's, say) interrupts a semaphore wait even
// with SA_RESTART; the wait simply goes on.
void acquire(sem_t& s) {
    while (sem_wait(&s) < 0 && errno == EINTR) {
    }
}
}  // namespace

int processors_available() {
#ifdef __linux__
    cpu_set_t ours;
    if (sched_getaffinity(0, sizeof ours, &ours) == 0) return CPU_COUNT(&ours);
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

bool job_thread::launch() {
    if (launched_) return true;
    sem_init(&job_ready_, 0, 0);
    sem_init(&job_done_, 0, 1);
    // Signals are left to the main thread, where the keyboard handlers
    // expect them. Only SIGPIPE stays open: a write raises it in the writing
    // thread itself, and it must still end the program as it would have.
    sigset_t all, previous;
    sigfillset(&all);
    sigdelset(&all, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    launched_ = pthread_create(&thread_, nullptr, serve, this) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!launched_) {
        sem_destroy(&job_ready_);
        sem_destroy(&job_done_);
    }
    return launched_;
}

job_thread::~job_thread() {
    if (!launched_) return;
    acquire(job_done_);
    stopping_ = true;
    sem_post(&job_ready_);
    pthread_join(thread_, nullptr);
    sem_destroy(&job_ready_);
    sem_destroy(&job_done_);
}

void* job_thread::serve(void* self) {
    auto& me = *static_cast<job_thread*>(self);
    for (;;) {
        acquire(me.job_ready_);
        if (me.stopping_) return nullptr;
        me.job_(me.owner_, me.item_);
        sem_post(&me.job_done_);
    }
}

void job_thread::start(job work, void* owner, void* item) {
    acquire(job_done_);
    job_ = work;
    owner_ = owner;
    item_ = item;
    sem_post(&job_ready_);
}

void job_thread::wait() {
    acquire(job_done_);
    sem_post(&job_done_);
}

bool job_thread::busy() {
    if (sem_trywait(&job_done_) < 0) return true;
    sem_post(&job_done_);
    return false;
}
