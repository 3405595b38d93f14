// Threads and semaphores for the block pool: plain POSIX threads, so the
// program needs no more of the C++ runtime than it does without them.
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>

#include "cpu_quota.h"
#include "platform.h"

namespace platform {
namespace {
struct started_thread {
    pthread_t id;
    void (*run)(int);
    int index;
};
started_thread threads[most_workers];
int thread_count = 0;
sem_t semaphores[most_semaphores];

void* serve(void* self) {
    const auto* me = static_cast<started_thread*>(self);
    me->run(me->index);
    return nullptr;
}

// An interrupted semaphore wait (a signal handler ran) simply goes on.
void acquire(sem_t& s) {
    while (sem_wait(&s) < 0 && errno == EINTR) {
    }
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

bool start_thread(void (*run)(int index), int index) {
    if (thread_count == most_workers) return false;
    started_thread& t = threads[thread_count];
    t.run = run;
    t.index = index;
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
    if (started) ++thread_count;
    return started;
}

void join_threads() {
    for (; thread_count > 0; --thread_count) pthread_join(threads[thread_count - 1].id, nullptr);
}

void semaphore_init(int id, unsigned value) { sem_init(&semaphores[id], 0, value); }

void semaphore_post(int id) { sem_post(&semaphores[id]); }

void semaphore_wait(int id) { acquire(semaphores[id]); }
}  // namespace platform
