// The signals that end a process (interrupt, termination, hang-up, quit):
// held off where a change must not be cut short, and, where files exist
// that nobody else should find, those removed before the process ends.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix_internal.h"

namespace platform::posix {

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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
    for (const int signal : EndingSignals) {
        struct sigaction previous {};
        if (sys.sigaction(signal, &handler, &previous) != 0) return LastCode();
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
    sigemptyset(&held);
    for (const int signal : EndingSignals) sigaddset(&held, signal);
    return sys.sigprocmask(SIG_BLOCK, &held, &previous) == 0 ? 0 : LastCode();
}

void RestoreSignals(const sigset_t& previous) { sys.sigprocmask(SIG_SETMASK, &previous, nullptr); }

}  // namespace platform::posix
