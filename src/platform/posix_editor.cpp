// The user's editor on a POSIX system, run on a scratch file in a directory
// that nobody else can reach, under the user's state directory so that an
// edit kept for the user outlives a reboot; removed by a signal that ends
// the process before the editor runs. From the editor's start such a
// signal waits until the caller has kept what was edited, but while the
// user is asked, when it keeps the file itself and says where.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_internal.h"
#include "platform/random_names.h"

namespace platform {

using namespace posix;

namespace {

constexpr char ScratchPrefix[] = "pracdat-";

const char* FileNameOf(const Scratch& scratch) {
    const char* slash = std::strrchr(scratch.path, '/');
    return slash != nullptr ? slash + 1 : scratch.path;
}

// The directory's name, kept for its removal.
char scratchDirectoryName[NAME_MAX + 1];

// The mask to restore once the edit is dealt with, and whether the ending
// signals are held for it.
sigset_t maskBeforeEditor;
bool holding = false;

// Opens the directory `path` (absolute), making what is missing of it for
// this user alone, as mkdir -p would with mode 0700. The way is the user's
// own (a home, a state directory), followed as the kernel follows it.
int OpenOrMakeDirectory(const char* path) {
    int directory = OpenAt(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY);
    for (const char* at = path; directory >= 0;) {
        while (*at == '/') ++at;
        const std::size_t length = std::strcspn(at, "/");
        if (length == 0) break;
        char name[NAME_MAX + 1];
        if (length > NAME_MAX) {
            Release(directory);
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(name, at, length);
        name[length] = '\0';
        at += length;
        int next = OpenAt(directory, name, O_RDONLY | O_DIRECTORY);
        if (next < 0 && errno == ENOENT && (sys.mkdirat(directory, name, 0700) == 0 || errno == EEXIST))
            next = OpenAt(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        const int error = errno;
        Release(directory);
        directory = next;
        errno = error;
    }
    return directory;
}

// The directory that scratch directories are made in, and its spelling:
// "pracdat" in the user's state directory, which must be this user's own;
// or else, where that cannot be had, the directory for temporary files.
int ScratchParent(char (&spelled)[sizeof Scratch::path]) {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    int written = -1;
    // A relative value is no place, as the XDG directories have it.
    if (state != nullptr && state[0] == '/')
        written = std::snprintf(spelled, sizeof spelled, "%s/pracdat", state);
    else if (home != nullptr && home[0] == '/')
        written = std::snprintf(spelled, sizeof spelled, "%s/.local/state/pracdat", home);
    if (written > 0 && written < static_cast<int>(sizeof spelled)) {
        int parent = OpenOrMakeDirectory(spelled);
        struct stat status {};
        // (geteuid cannot fail.)
        if (parent >= 0 && sys.fstat(parent, &status) == 0 && status.st_uid == geteuid()) return parent;
        Release(parent);
    }
    const char* temporary = std::getenv("TMPDIR");
    if (temporary == nullptr || *temporary == '\0') temporary = "/tmp";
    if (std::snprintf(spelled, sizeof spelled, "%s", temporary) >= static_cast<int>(sizeof spelled)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return OpenAt(AT_FDCWD, temporary, O_RDONLY | O_DIRECTORY);
}

}  // namespace

Result CreateScratchFile(const char* name, Scratch& scratch, Handle& file) {
    scratch = Scratch{};
    if (std::strlen(name) > NAME_MAX) return CodeFromErrno(ENAMETOOLONG);
    if (const Result code = GuardOnEnd()) return code;
    char where[sizeof scratch.path];
    const int parent = ScratchParent(where);
    if (parent < 0) return LastCode();
    scratch.parent = parent;
    char directoryName[sizeof ScratchPrefix + temporary::RandomLength] = {};
    Result code = CodeFileExists;
    for (int attempt = 0; attempt < 100 && code == CodeFileExists; ++attempt) {
        std::memcpy(directoryName, ScratchPrefix, sizeof ScratchPrefix - 1);
        unsigned char random[temporary::RandomLength];
        RandomBytes(random, temporary::RandomLength);
        temporary::LettersFrom(random, temporary::RandomLength, directoryName + sizeof ScratchPrefix - 1);
        // A signal that ends the process removes the directory from the moment it exists.
        sigset_t previous;
        if ((code = HoldEndingSignals(previous)) != 0) break;
        const bool made = sys.mkdirat(parent, directoryName, 0700) == 0;
        code = made ? Result{} : LastCode();
        if (made) {
            std::memcpy(scratchDirectoryName, directoryName, sizeof directoryName);
            RemoveOnEnd(ScratchDirectory, parent, directoryName);
        }
        RestoreSignals(previous);
    }
    int directory = code == 0 ? OpenAt(parent, directoryName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW) : -1;
    if (code == 0 && directory < 0) code = LastCode();
    scratch.directory = directory;
    // Another user who may write the parent could have put a directory of
    // their own under this name meanwhile: only the one just made will do.
    // (geteuid cannot fail.)
    struct stat status {};
    if (code == 0 && sys.fstat(directory, &status) != 0) code = LastCode();
    if (code == 0 && (status.st_uid != geteuid() || (status.st_mode & 077) != 0)) code = CodeFromErrno(EACCES);
    if (code == 0 && std::snprintf(scratch.path, sizeof scratch.path, "%s/%s/%s", where, directoryName, name) >=
                         static_cast<int>(sizeof scratch.path))
        code = CodeFromErrno(ENAMETOOLONG);
    sigset_t previous;
    if (code == 0 && (code = HoldEndingSignals(previous)) == 0) {
        const int descriptor = OpenAt(directory, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (descriptor < 0) {
            code = LastCode();
        } else {
            RemoveOnEnd(ScratchFile, directory, name);
            file = descriptor;
        }
        RestoreSignals(previous);
    }
    if (code != 0) ReleaseScratch(scratch, false);
    return code;
}

Result OpenScratchFile(const Scratch& scratch, Handle& file) {
    const int descriptor = OpenAt(static_cast<int>(scratch.directory), FileNameOf(scratch), O_RDONLY | O_NOFOLLOW);
    if (descriptor < 0) return LastCode();
    file = descriptor;
    return 0;
}

void ReleaseScratch(Scratch& scratch, bool keep) {
    if (!keep && scratch.directory >= 0) sys.unlinkat(static_cast<int>(scratch.directory), FileNameOf(scratch), 0);
    if (!keep && scratch.parent >= 0 && scratchDirectoryName[0] != '\0')
        sys.unlinkat(static_cast<int>(scratch.parent), scratchDirectoryName, AT_REMOVEDIR);
    KeepOnEnd(ScratchFile);
    KeepOnEnd(ScratchDirectory);
    SayOnEnd("", 0);
    scratchDirectoryName[0] = '\0';
    int directory = static_cast<int>(scratch.directory), parent = static_cast<int>(scratch.parent);
    Release(directory);
    Release(parent);
    scratch.directory = scratch.parent = NoHandle;
}

void KeepScratchOnEnd(const char* words) {
    sigset_t previous;
    const bool held = HoldEndingSignals(previous) == 0;
    KeepOnEnd(ScratchFile);
    KeepOnEnd(ScratchDirectory);
    SayOnEnd(words, static_cast<std::uint32_t>(std::strlen(words)));
    if (held) RestoreSignals(previous);
}

const char* DefaultEditor() {
    // Debian's way to the user's chosen editor, then the system's, then vi.
    const char* const editors[] = {"sensible-editor", "editor"};
    const char* search = std::getenv("PATH");
    for (const char* editor : editors) {
        for (const char* at = search != nullptr ? search : ""; *at != '\0';) {
            const char* end = std::strchr(at, ':');
            const int length = static_cast<int>(end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at));
            char path[4096];
            struct stat status {};
            // An empty entry is the working directory, which no editor is looked for in.
            if (length > 0 &&
                std::snprintf(path, sizeof path, "%.*s/%s", length, at, editor) < static_cast<int>(sizeof path) &&
                sys.fstatat(AT_FDCWD, path, &status, 0) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0)
                return editor;
            at = end != nullptr ? end + 1 : at + length;
        }
    }
    return "vi";
}

Result RunEditor(const char* command, const char* file, int& status, bool& interrupted) {
    // The editor owns the terminal's keys while it runs, as with system();
    // what else would end this process waits, so that an edit the user
    // saved is not lost to a hang-up or a termination.
    interrupted = false;
    struct sigaction ignore {
    }, previousInterrupt{}, previousQuit{};
    ignore.sa_handler = SIG_IGN;
    sys.sigaction(SIGINT, &ignore, &previousInterrupt);
    sys.sigaction(SIGQUIT, &ignore, &previousQuit);
    Result code = holding ? Result{} : HoldEndingSignals(maskBeforeEditor);
    holding = code == 0;
    const pid_t child = code == 0 ? sys.fork() : -1;
    if (child == 0) {
        // Until the exec, only async-signal-safe calls, straight to the
        // system. The editor starts as this process started: what it
        // ignores for itself (a closed pipe, a size limit, the terminal's
        // keys while the editor runs) and what it holds are not the editor's.
        sigaction(SIGINT, &previousInterrupt, nullptr);
        sigaction(SIGQUIT, &previousQuit, nullptr);
        sigaction(SIGPIPE, &startingSignals.pipe, nullptr);
        sigaction(SIGXFSZ, &startingSignals.fileSize, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The command is the user's own, read by the shell as git and
        // crontab read it; the file goes in as an argument, never as shell text.
        execl("/bin/sh", "sh", "-c", "eval \"$0\" '\"$@\"'", command, file, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (code == 0 && child < 0) {
        code = LastCode();
    } else if (code == 0) {
        int result = 0;
        const pid_t waited = Uninterrupted([&] { return sys.waitpid(child, &result, 0); });
        if (waited < 0) code = LastCode();
        // The shell reports a command that a signal ended as 128 and the
        // signal's number: that editor did not exit either.
        status = WIFEXITED(result) && WEXITSTATUS(result) <= 128 ? WEXITSTATUS(result) : -1;
    }
    // The keys pressed for the editor were the editor's: held, they wait
    // still, and ignoring them again lets them go (the kernel drops a
    // pending signal whose action becomes to ignore it).
    sys.sigaction(SIGINT, &ignore, nullptr);
    sys.sigaction(SIGQUIT, &ignore, nullptr);
    sys.sigaction(SIGINT, &previousInterrupt, nullptr);
    sys.sigaction(SIGQUIT, &previousQuit, nullptr);
    interrupted = holding && EndingSignalPending();
    return code;
}

bool EndingSignalWaits() { return holding && EndingSignalPending(); }

void AskingUser(bool asking) {
    if (!holding) return;
    sigset_t ignored;
    if (asking)
        RestoreSignals(maskBeforeEditor);
    else
        HoldEndingSignals(ignored);
}

void LetSignalsIn() {
    if (!holding) return;
    holding = false;
    RestoreSignals(maskBeforeEditor);
}

}  // namespace platform
