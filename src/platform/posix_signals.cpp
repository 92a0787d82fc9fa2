// The signals that end or stop a process: all held off while a register is
// saved, so that none cuts a save short; and, where files exist that nobody
// else should find, those removed before a signal ends the process, or
// kept and named when they hold what the user typed.
//
// Sets are made and applied with the kernel's own calls: glibc's
// sigfillset, sigaddset, sigprocmask and sigaction leave out or refuse the
// two real-time signals it keeps for its threads (32 and 33), which anyone
// may still send and which end a process by default.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix_internal.h"

namespace platform::posix {

namespace {

// The signals that do not end a process by default, or that nothing can
// catch or hold: every other one ends it. A save holds every signal there
// is; the scratch files of an edit are removed, or kept, on every one that
// ends the process, the faults of the program's own instructions among
// them (SIGSEGV, SIGBUS, SIGILL, SIGFPE, as another program sends them).
constexpr int NotEnding[] = {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGCHLD, SIGURG, SIGWINCH};

// The kernel's real-time signals, all of which end a process by default;
// glibc's SIGRTMIN starts two later.
constexpr int FirstRealTime = __SIGRTMIN, LastRealTime = __SIGRTMAX;

// The kernel's struct sigaction, as rt_sigaction takes it on x86, ARM and
// s390x (MIPS, Alpha and SPARC order it otherwise).
#if defined(__mips__) || defined(__alpha__) || defined(__sparc__)
#error "the kernel's struct sigaction of this processor is not described here"
#endif
struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned char mask[(NSIG - 1) / 8];
};

// A signal in a set as the kernel reads it: bit (signal - 1).
void AddSignal(sigset_t& set, int signal) {
    constexpr int bits = 8 * sizeof set.__val[0];
    set.__val[(signal - 1) / bits] |= 1UL << ((signal - 1) % bits);
}

// Every signal but those above, the real-time ones too.
bool Ending(int signal) {
    for (const int other : NotEnding)
        if (signal == other) return false;
    return signal >= 1 && signal <= LastRealTime;
}

void EndingSet(sigset_t& set) {
    std::memset(&set, 0, sizeof set);
    for (int signal = 1; signal <= LastRealTime; ++signal)
        if (Ending(signal)) AddSignal(set, signal);
}

struct Leftover {
    volatile sig_atomic_t pending = 0;
    int directory = AT_FDCWD;
    char name[NAME_MAX + 1] = {};
};
Leftover leftovers[CleanupSlots];

// What is said on standard error as an ending signal keeps what the user
// typed, already in the reader's set: nothing in a handler may convert.
char wordsOnEnd[4096];
volatile sig_atomic_t wordsOnEndLength = 0;

void RemoveLeftoversAndEnd(int signal) {
    // Only async-signal-safe calls here, straight to the system: the fault
    // layer's bookkeeping is not safe in a handler. Files before directories.
    for (int slot = 0; slot < CleanupSlots; ++slot) {
        if (leftovers[slot].pending)
            unlinkat(leftovers[slot].directory, leftovers[slot].name, slot == ScratchDirectory ? AT_REMOVEDIR : 0);
    }
    // One write: a stream that takes less, or nothing, is not waited for.
    if (wordsOnEndLength > 0) {
        [[maybe_unused]] const ssize_t written =
            write(STDERR_FILENO, wordsOnEnd, static_cast<size_t>(wordsOnEndLength));
    }
    // The signal's own action, once the handler returns: the status a shell
    // expects. (By the kernel's calls: glibc's sigaction and raise refuse
    // 32 and 33.)
    const KernelAction fallback{};
    syscall(SYS_rt_sigaction, signal, &fallback, nullptr, sizeof fallback.mask);
    kill(getpid(), signal);
}

// Whether glibc refused a signal that a runtime under the program keeps for
// itself (valgrind does): nobody's to send then.
bool KeptByRuntime(int signal) { return errno == EINVAL && signal >= FirstRealTime; }

}  // namespace

Result GuardOnEnd() {
    // Installed once, and kept: with nothing pending the handler does just
    // what the signal's default does. A signal the process was started to
    // ignore stays ignored.
    static bool installed = false;
    if (installed) return 0;
    struct sigaction handler {};
    handler.sa_handler = RemoveLeftoversAndEnd;
    std::memset(&handler.sa_mask, 0xFF, sizeof handler.sa_mask);
    // What glibc gave the kernel for the first of them (the handler, its
    // mask and its way back), given as it is to the two glibc keeps.
    KernelAction given{};
    bool known = false;
    for (int signal = 1; signal < NSIG; ++signal) {
        // (The two glibc keeps come after.)
        if (!Ending(signal) || (signal >= FirstRealTime && signal < SIGRTMIN)) continue;
        struct sigaction previous {};
        if (sys.sigaction(signal, &handler, &previous) != 0) {
            if (KeptByRuntime(signal)) continue;
            return LastCode();
        }
        if (!known && sys.kernelSigaction(signal, nullptr, &given) != 0) return LastCode();
        known = true;
        if (previous.sa_handler == SIG_IGN) sys.sigaction(signal, &previous, nullptr);
    }
    for (int signal = FirstRealTime; signal < SIGRTMIN; ++signal) {
        KernelAction previous{};
        if (sys.kernelSigaction(signal, nullptr, &previous) != 0 ||
            (previous.handler != SIG_IGN && sys.kernelSigaction(signal, &given, nullptr) != 0)) {
            if (KeptByRuntime(signal)) continue;
            return LastCode();
        }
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

void SayOnEnd(const char* utf8, std::uint32_t size) {
    wordsOnEndLength = 0;
    if (size > 0)
        wordsOnEndLength = static_cast<sig_atomic_t>(TextForReader(utf8, size, wordsOnEnd, sizeof wordsOnEnd));
}

Result HoldEndingSignals(sigset_t& previous) {
    sigset_t held;
    EndingSet(held);
    return sys.sigprocmask(SIG_BLOCK, &held, &previous) == 0 ? Result{} : LastCode();
}

Result HoldAllSignals(sigset_t& previous) {
    // Every one the kernel lets a process hold: the ending ones, and the
    // stops too (a save stopped half done would keep its lock and its
    // readers waiting). A real fault of the program's own while they are
    // held still ends it at once: the kernel lets no held fault through.
    // (SIGKILL and SIGSTOP cannot be held.)
    sigset_t held;
    std::memset(&held, 0xFF, sizeof held);
    return sys.sigprocmask(SIG_BLOCK, &held, &previous) == 0 ? Result{} : LastCode();
}

bool EndingSignalPending() {
    sigset_t pending, ending;
    sigemptyset(&pending);
    EndingSet(ending);
    // (It cannot fail: the set is the process's own.)
    sigpending(&pending);
    for (std::size_t word = 0; word < sizeof pending.__val / sizeof pending.__val[0]; ++word)
        if ((pending.__val[word] & ending.__val[word]) != 0) return true;
    return false;
}

void RestoreSignals(const sigset_t& previous) { sys.sigprocmask(SIG_SETMASK, &previous, nullptr); }

}  // namespace platform::posix
