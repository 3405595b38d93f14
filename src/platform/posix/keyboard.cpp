#include "keyboard.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {
termios saved_settings;
volatile std::sig_atomic_t settings_changed = 0;
volatile std::sig_atomic_t keyboard_wanted = 0;  // take it back after a stop

// Signals whose default action ends the process: whichever of them ends it,
// the terminal is put back first. (SIGXFSZ is ignored for the run.)
constexpr int ending_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGSEGV, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGVTALRM,
    SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Changing terminal settings from the background raises SIGTTOU, whose
// default action would stop the program; it is held off while we do so.
void block_terminal_stop(sigset_t& previous) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &previous);
}

// Turns the suspend character off, saving the settings first, if standard
// input is a terminal whose foreground we are. Async-signal-safe.
void disable_suspend_key() {
    sigset_t previous;
    block_terminal_stop(previous);
    termios settings;
    if (tcgetpgrp(STDIN_FILENO) == getpgrp() && tcgetattr(STDIN_FILENO, &settings) == 0 &&
        settings.c_cc[VSUSP] != _POSIX_VDISABLE) {
        saved_settings = settings;
        settings.c_cc[VSUSP] = _POSIX_VDISABLE;
        settings_changed = 1;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) < 0) settings_changed = 0;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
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

void restore_and_die(int sig) {
    // Runs with the default action already back (SA_RESETHAND) and the
    // signal not blocked (SA_NODEFER), so raise() ends the program as the
    // signal would have. Only async-signal-safe calls here.
    const int saved_errno = errno;
    restore_settings();
    errno = saved_errno;
    raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction act{};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    act.sa_flags = flags;
    sigaction(sig, &act, nullptr);
}

void take_back_keyboard(int) {
    const int saved_errno = errno;
    if (keyboard_wanted && !settings_changed) disable_suspend_key();
    errno = saved_errno;
}

// A stop (kill -TSTP, or reading the terminal from the background) leaves
// the terminal as it was found while the program is stopped; on SIGCONT
// the suspend character is turned off again if we are back in front.
// SIGCONT's handler is held off until this handler is in place again, so
// that no stop can come between the key turned off and a way to put it back.
void restore_and_stop(int sig) {
    const int saved_errno = errno;
    restore_settings();
    install(sig, SIG_DFL, 0);
    sigset_t hold_continue, before;
    sigemptyset(&hold_continue);
    sigaddset(&hold_continue, SIGCONT);
    sigprocmask(SIG_BLOCK, &hold_continue, &before);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);  // stops here until continued
    install(sig, restore_and_stop, SA_RESTART);
    // Continued, or never stopped: the system drops a stop for a group that
    // no process outside it in the session could continue (a session
    // leader's), and then no SIGCONT comes.
    take_back_keyboard(0);
    sigprocmask(SIG_SETMASK, &before, nullptr);  // SIGCONT's handler runs now
    errno = saved_errno;
}

constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// An ignored signal stays ignored.
void install_unless_ignored(int sig, void (*handler)(int), int flags) {
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    install(sig, handler, flags);
}

void catch_ending_signals() {
    for (const int sig : ending_signals)
        install_unless_ignored(sig, restore_and_die, SA_RESETHAND | SA_NODEFER);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        install_unless_ignored(sig, restore_and_die, SA_RESETHAND | SA_NODEFER);
#endif
    for (const int sig : stopping_signals)
        install_unless_ignored(sig, restore_and_stop, SA_RESTART);
    install(SIGCONT, take_back_keyboard, SA_RESTART);
}
}  // namespace

void take_keyboard() {
    if (!isatty(STDIN_FILENO)) return;
    // The handlers go in first, so that no signal finds the terminal
    // changed and no way to put it back.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    disable_suspend_key();
    if (settings_changed) {
        keyboard_wanted = 1;
        catch_ending_signals();
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void release_keyboard() {
    keyboard_wanted = 0;
    restore_settings();
}
}  // namespace platform
