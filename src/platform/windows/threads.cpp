// Threads and semaphores for the block pool, from the system itself: the
// program needs no threading library beside it.
#include <windows.h>

#include <bit>

#include "platform.h"

namespace platform {
namespace {
struct thread_start {
    void (*run)(void* context);
    void* context;
};
thread_start starts[most_workers];
HANDLE threads[most_workers];
int threads_started = 0;

DWORD WINAPI thread_main(void* start) {
    const auto& s = *static_cast<const thread_start*>(start);
    s.run(s.context);
    return 0;
}

// A semaphore that fails to give or take a turn: the threads can no longer
// keep to their turns, so the program ends with a message. The first
// thread here ends it; any other waits for that.
[[noreturn]] void end_at_failed_turn(DWORD error) {
    static SRWLOCK ending = SRWLOCK_INIT;
    AcquireSRWLockExclusive(&ending);
    const char* lines[] = {"verlix: cannot pass a turn between threads: ",
                           error_text(static_cast<int>(error)), "\r\n"};
    for (const char* text : lines) write_error_text(text, static_cast<std::size_t>(lstrlenA(text)));
    finish();
    ExitProcess(1);
}

// A job object may hold the process to a share of the machine's time; that
// share, in processors, counts as much as the processors it may run on.
int processors_in_time_share(int processors) {
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    if (!QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate,
                                   sizeof rate, nullptr) ||
        !(rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE) ||
        !(rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP))
        return processors;
    // The rate is in hundredths of a percent of all the machine's processors.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const unsigned long long share =
        (static_cast<unsigned long long>(rate.CpuRate) * system.dwNumberOfProcessors + 9999) / 10000;
    return share < static_cast<unsigned long long>(processors) ? static_cast<int>(share) : processors;
}
}  // namespace

int processors_available() {
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 1;
    const int processors = processors_in_time_share(std::popcount(process_mask));
    return processors > 0 ? processors : 1;
}

bool start_thread(void (*run)(void* context), void* context) {
    if (threads_started == most_workers) return false;
    thread_start& s = starts[threads_started];
    s = {run, context};
    const HANDLE t = CreateThread(nullptr, 0, thread_main, &s, 0, nullptr);
    if (t == nullptr) return false;
    threads[threads_started++] = t;
    return true;
}

void join_threads() {
    for (int i = 0; i < threads_started; ++i) {
        WaitForSingleObject(threads[i], INFINITE);
        CloseHandle(threads[i]);
    }
    threads_started = 0;
}

bool semaphore_init(semaphore& s, unsigned value) {
    s.handle = CreateSemaphoreW(nullptr, static_cast<LONG>(value), MAXLONG, nullptr);
    return s.handle != nullptr;
}

void semaphore_destroy(semaphore& s) { CloseHandle(s.handle); }

void semaphore_post(semaphore& s) {
    if (!ReleaseSemaphore(s.handle, 1, nullptr)) end_at_failed_turn(GetLastError());
}

void semaphore_wait(semaphore& s) {
    if (WaitForSingleObject(s.handle, INFINITE) != WAIT_OBJECT_0)
        end_at_failed_turn(GetLastError());
}

// Not timed on Windows: a plain wait.
void semaphore_wait_short(semaphore& s) { semaphore_wait(s); }
}  // namespace platform
