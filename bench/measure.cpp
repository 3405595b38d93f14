// Runs a command and reports its wall time and peak memory, as the
// operating system accounts them.
//
//   measure [-m] [-n RUNS] [-i INPUT] [-o OUTPUT] [-e ERRORS] -- COMMAND [ARG ...]
//
// Prints "SECONDS KIB": the median wall time of RUNS runs (default 1) and,
// with -m, the largest resident set any run was seen to reach (sampled
// every half millisecond, so very short runs may show less than they used;
// without -m, 0). Sampling wakes this program 2000 times a second, which
// takes processor time from the command, so timed runs go without it.
// INPUT, OUTPUT and ERRORS become the command's standard streams (default:
// unchanged). The command is started with posix_spawn, so its peak memory
// is its own, not that of a copy of this program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long resident_peak_kib(pid_t pid) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/status", static_cast<int>(pid));
    FILE* f = std::fopen(name, "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
    std::fclose(f);
    return kib;
}

int usage() {
    std::fprintf(stderr,
                 "usage: measure [-m] [-n RUNS] [-i INPUT] [-o OUTPUT] [-e ERRORS] -- COMMAND "
                 "[ARG ...]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    int runs = 1;
    const char* input = nullptr;
    const char* output = nullptr;
    const char* errors = nullptr;
    bool sample_memory = false;
    int k = 1;
    for (; k < argc && std::strcmp(argv[k], "--") != 0; ++k) {
        if (!std::strcmp(argv[k], "-m")) {
            sample_memory = true;
            continue;
        }
        if (k + 1 >= argc) return usage();
        if (!std::strcmp(argv[k], "-n")) runs = std::atoi(argv[++k]);
        else if (!std::strcmp(argv[k], "-i")) input = argv[++k];
        else if (!std::strcmp(argv[k], "-o")) output = argv[++k];
        else if (!std::strcmp(argv[k], "-e")) errors = argv[++k];
        else return usage();
    }
    if (k + 1 >= argc || runs < 1) return usage();
    char** command = argv + k + 1;

    std::vector<double> walls;
    long peak_kib = 0;
    for (int r = 0; r < runs; ++r) {
        const double start = now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input) posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
        if (output)
            posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errors)
            posix_spawn_file_actions_addopen(&actions, 2, errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int failed = posix_spawnp(&pid, command[0], &actions, nullptr, command, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed) {
            std::fprintf(stderr, "measure: cannot start %s: %s\n", command[0], std::strerror(failed));
            return 1;
        }
        // The peak is read from the running process: the figure wait4 gives
        // also counts the memory of the process that started it.
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid, &status, sample_memory ? WNOHANG : 0);
            if (done == pid) break;
            if (done < 0) return 1;
            peak_kib = std::max(peak_kib, resident_peak_kib(pid));
            usleep(500);
        }
        walls.push_back(now() - start);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "measure: %s did not succeed\n", command[0]);
            return 1;
        }
    }
    std::sort(walls.begin(), walls.end());
    std::printf("%.4f %ld\n", walls[walls.size() / 2], peak_kib);
    return 0;
}
