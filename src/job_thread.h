// A thread that runs one job at a time, handed to it by another thread:
// the program gives one the translation of part of each block and another
// the writing, while the main thread reads and translates the next block.
//
// Plain POSIX threads and semaphores, so the program needs no more of the
// C++ runtime than it did without a thread (which keeps its start-up cost
// and its memory as they were).
#pragma once

#include <pthread.h>
#include <semaphore.h>

class job_thread {
public:
    // A job is a function and what it works for and on.
    using job = void (*)(void* owner, void* item);

    job_thread() = default;
    ~job_thread();  // waits for the job, then ends the thread
    job_thread(const job_thread&) = delete;
    job_thread& operator=(const job_thread&) = delete;

    // Starts the thread. False where the system cannot (a process limit,
    // say); the caller then does the work itself.
    bool launch();

    // Waits for the job handed over before, then hands this one over.
    void start(job work, void* owner, void* item);

    // Waits until the job handed over last has finished. What it wrote is
    // then visible to the caller.
    void wait();

    // Whether the job handed over last is still running.
    bool busy();

private:
    static void* serve(void* self);

    job job_ = nullptr;
    void* owner_ = nullptr;
    void* item_ = nullptr;
    bool stopping_ = false;
    bool launched_ = false;
    sem_t job_ready_{};
    sem_t job_done_{};
    pthread_t thread_{};
};

// How many processors this process may run on.
int processors_available();
