#include "keyboard.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace {
termios saved_settings;
volatile std::sig_atomic_t settings_changed = 0;

// Signals whose default action ends the process and that may reach it while
// it waits at the keyboard.
constexpr int ending_signals[] = {SIGHUP, SIGINT,  SIGQUIT, SIGTERM,
                                  SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

// Changing terminal settings from the background raises SIGTTOU, whose
// default action would stop the program; it is held off while we do so.
void block_terminal_stop(sigset_t& previous) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &previous);
}

void restore_settings() {
    if (!settings_changed) return;
    sigset_t previous;
    block_terminal_stop(previous);
    while (tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings) < 0 && errno == EINTR) {
    }
    settings_changed = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

extern "C" void restore_and_die(int sig) {
    // Runs with the default action already back (SA_RESETHAND) and the
    // signal not blocked (SA_NODEFER), so raise() ends the program as the
    // signal would have. Only async-signal-safe calls here.
    const int saved_errno = errno;
    restore_settings();
    errno = saved_errno;
    raise(sig);
}

void catch_ending_signals() {
    for (const int sig : ending_signals) {
        struct sigaction old{};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;  // an ignored signal stays ignored
        struct sigaction act{};
        act.sa_handler = restore_and_die;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(sig, &act, nullptr);
    }
}
}  // namespace

void take_keyboard() {
    if (!isatty(STDIN_FILENO)) return;
    sigset_t previous;
    block_terminal_stop(previous);
    termios settings;
    if (tcgetpgrp(STDIN_FILENO) == getpgrp() &&
        tcgetattr(STDIN_FILENO, &settings) == 0 &&
        settings.c_cc[VSUSP] != _POSIX_VDISABLE) {
        saved_settings = settings;
        catch_ending_signals();
        settings.c_cc[VSUSP] = _POSIX_VDISABLE;
        settings_changed = 1;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) < 0) settings_changed = 0;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void release_keyboard() { restore_settings(); }
