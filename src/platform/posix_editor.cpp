// The user's editor on a POSIX system, run on a scratch file in a directory
// that nobody else can reach, removed by a signal that ends the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

std::int32_t CreateScratchFile(const char* name, Scratch& scratch, Handle& file) {
    scratch = Scratch{};
    const char* temporary = std::getenv("TMPDIR");
    if (temporary == nullptr || *temporary == '\0') temporary = "/tmp";
    if (std::strlen(name) > NAME_MAX) return CodeFromErrno(ENAMETOOLONG);
    if (const std::int32_t code = GuardOnEnd()) return code;
    const int parent = OpenAt(AT_FDCWD, temporary, O_RDONLY | O_DIRECTORY);
    if (parent < 0) return LastCode();
    scratch.parent = parent;
    char directoryName[sizeof ScratchPrefix + temporary::RandomLength] = {};
    std::int32_t code = CodeFileExists;
    for (int attempt = 0; attempt < 100 && code == CodeFileExists; ++attempt) {
        std::memcpy(directoryName, ScratchPrefix, sizeof ScratchPrefix - 1);
        unsigned char random[temporary::RandomLength];
        RandomBytes(random, temporary::RandomLength);
        temporary::LettersFrom(random, temporary::RandomLength, directoryName + sizeof ScratchPrefix - 1);
        // A signal that ends the process removes the directory from the moment it exists.
        sigset_t previous;
        if ((code = HoldEndingSignals(previous)) != 0) break;
        const bool made = sys.mkdirat(parent, directoryName, 0700) == 0;
        code = made ? 0 : LastCode();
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
    if (code == 0 && std::snprintf(scratch.path, sizeof scratch.path, "%s/%s/%s", temporary, directoryName, name) >=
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

std::int32_t OpenScratchFile(const Scratch& scratch, Handle& file) {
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
    scratchDirectoryName[0] = '\0';
    int directory = static_cast<int>(scratch.directory), parent = static_cast<int>(scratch.parent);
    Release(directory);
    Release(parent);
    scratch.directory = scratch.parent = NoHandle;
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

std::int32_t RunEditor(const char* command, const char* file, int& status) {
    // The editor owns the terminal while it runs, as with system().
    struct sigaction ignore {
    }, previousInterrupt{}, previousQuit{};
    ignore.sa_handler = SIG_IGN;
    sys.sigaction(SIGINT, &ignore, &previousInterrupt);
    sys.sigaction(SIGQUIT, &ignore, &previousQuit);
    const pid_t child = sys.fork();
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
    std::int32_t code = 0;
    if (child < 0) {
        code = LastCode();
    } else {
        int result = 0;
        const pid_t waited = Uninterrupted([&] { return sys.waitpid(child, &result, 0); });
        if (waited < 0) code = LastCode();
        status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    sys.sigaction(SIGINT, &previousInterrupt, nullptr);
    sys.sigaction(SIGQUIT, &previousQuit, nullptr);
    return code;
}

}  // namespace platform
