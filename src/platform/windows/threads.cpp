// Threads and semaphores for the block pool, from the system itself: the
// program needs no threading library beside it.
#include <windows.h>

#include <bit>

#include "platform.h"

namespace platform {
namespace {
DWORD WINAPI thread_main(void* self) {
    const auto& me = *static_cast<const thread*>(self);
    me.run(me.context);
    return 0;
}

// The error of a call that failed: never 0, which would say it had not.
int failure() {
    const DWORD error = GetLastError();
    return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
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

bool start_thread(thread& t, void (*run)(void* context), void* context) {
    t.run = run;
    t.context = context;
    t.handle = CreateThread(nullptr, 0, thread_main, &t, 0, nullptr);
    return t.handle != nullptr;
}

void join_thread(thread& t) {
    WaitForSingleObject(t.handle, INFINITE);
    CloseHandle(t.handle);
}

void end_program(int status) { ExitProcess(static_cast<UINT>(status)); }

bool semaphore_init(semaphore& s, unsigned value) {
    s.handle = CreateSemaphoreW(nullptr, static_cast<LONG>(value), MAXLONG, nullptr);
    return s.handle != nullptr;
}

void semaphore_destroy(semaphore& s) { CloseHandle(s.handle); }

int semaphore_post(semaphore& s) { return ReleaseSemaphore(s.handle, 1, nullptr) ? 0 : failure(); }

int semaphore_wait(semaphore& s) {
    return WaitForSingleObject(s.handle, INFINITE) == WAIT_OBJECT_0 ? 0 : failure();
}

// Not timed on Windows: a plain wait.
int semaphore_wait_short(semaphore& s) { return semaphore_wait(s); }
}  // namespace platform
