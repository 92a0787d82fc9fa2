// The signals that end or stop a process: all held off while a register is
// saved, so that none cuts a save short; and, where files exist that nobody
// else should find, those removed before a signal ends the process.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix_internal.h"

namespace platform::posix {

namespace {

// Every signal that ends a process by default and can be caught, but for
// the faults of the program's own instructions (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE), which are never sent from outside to end it.
constexpr int EndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTRAP, SIGABRT,   SIGUSR1, SIGUSR2, SIGPIPE,
    SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The ending signals above, and the real-time ones, which end a process too.
void EndingSet(sigset_t& set) {
    sigemptyset(&set);
    for (const int signal : EndingSignals) sigaddset(&set, signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
#endif
}

bool IsRealTime(int signal) {
#ifdef SIGRTMIN
    return signal >= SIGRTMIN && signal <= SIGRTMAX;
#else
    (void)signal;
    return false;
#endif
}

struct Leftover {
    volatile sig_atomic_t pending = 0;
    int directory = AT_FDCWD;
    char name[NAME_MAX + 1] = {};
};
Leftover leftovers[CleanupSlots];

void RemoveLeftoversAndEnd(int signal) {
    // Only async-signal-safe calls here, straight to the system: the fault
    // layer's bookkeeping is not safe in a handler. Files before directories.
    for (int slot = 0; slot < CleanupSlots; ++slot) {
        if (leftovers[slot].pending)
            unlinkat(leftovers[slot].directory, leftovers[slot].name, slot == ScratchDirectory ? AT_REMOVEDIR : 0);
    }
    // The signal's own action, once the handler returns: the status a shell expects.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

}  // namespace

std::int32_t GuardOnEnd() {
    // Installed once, and kept: with nothing pending the handler does just
    // what the signal's default does. A signal the process was started to
    // ignore stays ignored.
    static bool installed = false;
    if (installed) return 0;
    struct sigaction handler {};
    handler.sa_handler = RemoveLeftoversAndEnd;
    sigfillset(&handler.sa_mask);
    sigset_t ending;
    EndingSet(ending);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&ending, signal) != 1) continue;
        struct sigaction previous {};
        if (sys.sigaction(signal, &handler, &previous) != 0) {
            // A real-time signal that a runtime under the program keeps for
            // itself (valgrind does) is refused, and is nobody's to send.
            if (errno == EINVAL && IsRealTime(signal)) continue;
            return LastCode();
        }
        if (previous.sa_handler == SIG_IGN) sys.sigaction(signal, &previous, nullptr);
    }
    installed = true;
    return 0;
}

void RemoveOnEnd(CleanupSlot slot, int directory, const char* name) {
    Leftover& leftover = leftovers[slot];
    leftover.directory = directory;
    std::strncpy(leftover.name, name, sizeof leftover.name - 1);
    leftover.pending = 1;
}

void KeepOnEnd(CleanupSlot slot) { leftovers[slot].pending = 0; }

std::int32_t HoldEndingSignals(sigset_t& previous) {
    sigset_t held;
    EndingSet(held);
    return sys.sigprocmask(SIG_BLOCK, &held, &previous) == 0 ? 0 : LastCode();
}

std::int32_t HoldAllSignals(sigset_t& previous) {
    // Ctrl-Z and the other stops too: a save stopped half done would keep
    // its lock and its readers waiting. (SIGKILL and SIGSTOP cannot be held.)
    sigset_t held;
    sigfillset(&held);
    static const int faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
    for (const int fault : faults) sigdelset(&held, fault);
    return sys.sigprocmask(SIG_BLOCK, &held, &previous) == 0 ? 0 : LastCode();
}

void RestoreSignals(const sigset_t& previous) { sys.sigprocmask(SIG_SETMASK, &previous, nullptr); }

}  // namespace platform::posix
