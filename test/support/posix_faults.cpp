// Linked only into the test binaries prac_faulty and pracdat_faulty: fails
// a chosen system call of the POSIX layer, as the environment asks
// (fault_plan.h says how).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_calls.h"
#include "support/fault_plan.h"

namespace {

platform::PosixCalls real = platform::posixCalls;
faults::Plan plan;

const faults::Hooks hooks = {
    .makeMarker =
        [](const char* path) {
            const int marker = real.openat(AT_FDCWD, path, O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (marker >= 0) real.close(marker);
        },
    .markerExists = [](const char* path) { return access(path, F_OK) == 0; },
    .nap = [] { usleep(5000); },
    .raise = [](int signal) { kill(getpid(), signal); },
};

// True when this call is the one to fail (with EIO); `makeShort` for a
// read or write to be cut short instead.
bool Fails(const char* kind, bool shortable, bool& makeShort) {
    const faults::Verdict verdict = plan.Decide(kind, shortable, hooks);
    makeShort = verdict == faults::Verdict::Shorten;
    if (verdict != faults::Verdict::Fail) return false;
    errno = EIO;
    return true;
}

bool Fails(const char* kind) {
    bool ignored;
    return Fails(kind, false, ignored);
}

int Open(int directory, const char* path, int flags, mode_t mode) {
    return Fails("open") ? -1 : real.openat(directory, path, flags, mode);
}

ssize_t Read(int descriptor, void* buffer, size_t size) {
    bool makeShort;
    if (Fails(descriptor == 0 ? "read-input" : "read", true, makeShort)) return -1;
    return real.read(descriptor, buffer, makeShort && size > 1 ? size / 2 : size);
}

ssize_t Write(int descriptor, const void* bytes, size_t size) {
    if (descriptor == 2) return real.write(descriptor, bytes, size);  // the report itself
    bool makeShort;
    if (Fails(descriptor == 1 ? "write-output" : "write", true, makeShort)) return -1;
    return real.write(descriptor, bytes, makeShort && size > 1 ? size / 2 : size);
}

ssize_t ReadAt(int descriptor, void* buffer, size_t size, off_t offset) {
    bool makeShort;
    if (Fails("read-at", true, makeShort)) return -1;
    return real.pread(descriptor, buffer, makeShort && size > 1 ? size / 2 : size, offset);
}
ssize_t WriteAt(int descriptor, const void* bytes, size_t size, off_t offset) {
    bool makeShort;
    if (Fails("write-at", true, makeShort)) return -1;
    return real.pwrite(descriptor, bytes, makeShort && size > 1 ? size / 2 : size, offset);
}

off_t Seek(int descriptor, off_t offset, int whence) {
    return Fails("position") ? -1 : real.lseek(descriptor, offset, whence);
}
int Stat(int descriptor, struct stat* status) {
    return Fails(descriptor == 1 ? "stat-output" : "size") ? -1 : real.fstat(descriptor, status);
}
int StatAt(int directory, const char* path, struct stat* status, int flags) {
    return Fails("stat-name") ? -1 : real.fstatat(directory, path, status, flags);
}
ssize_t ReadLink(int directory, const char* path, char* buffer, size_t size) {
    return Fails("readlink") ? -1 : real.readlinkat(directory, path, buffer, size);
}
// As the system does, a failed close still releases the descriptor.
int Close(int descriptor) {
    const bool fails = Fails("close");
    const int closed = real.close(descriptor);
    if (fails) errno = EIO;
    return fails ? -1 : closed;
}
int Rename(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (Fails("rename")) return -1;
    const int renamed = real.renameat(fromDirectory, from, toDirectory, to);
    plan.placed = plan.placed || renamed == 0;
    return renamed;
}
int RenameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (Fails("rename")) return -1;
    const int renamed = real.renameNoReplace(fromDirectory, from, toDirectory, to);
    plan.placed = plan.placed || renamed == 0;
    return renamed;
}
int Unlink(int directory, const char* path, int flags) {
    if (Fails("unlink")) return -1;
    const int removed = real.unlinkat(directory, path, flags);
    // A rewrite in place is final once its journal is gone.
    const std::size_t length = std::strlen(path);
    constexpr char Journal[] = "-journal";
    if (removed == 0 && length >= sizeof Journal - 1 && std::strcmp(path + length - (sizeof Journal - 1), Journal) == 0)
        plan.placed = true;
    return removed;
}
int MakeDirectory(int directory, const char* path, mode_t mode) {
    return Fails("mkdir") ? -1 : real.mkdirat(directory, path, mode);
}
int Sync(int descriptor) { return Fails("flush") ? -1 : real.fsync(descriptor); }
int Truncate(int descriptor, off_t size) { return Fails("truncate") ? -1 : real.ftruncate(descriptor, size); }
int Reserve(int descriptor, off_t size) { return Fails("reserve") ? -1 : real.reserve(descriptor, size); }
int Lock(int descriptor, int operation) { return Fails("lock") ? -1 : real.flock(descriptor, operation); }
int Control(int descriptor, int command, int argument) {
    return Fails("fcntl") ? -1 : real.fcntl(descriptor, command, argument);
}
int Mode(int descriptor, mode_t mode) { return Fails("chmod") ? -1 : real.fchmod(descriptor, mode); }
int Owner(int descriptor, uid_t owner, gid_t group) {
    return Fails("chown") ? -1 : real.fchown(descriptor, owner, group);
}
ssize_t ListAttributes(int descriptor, char* names, size_t size) {
    return Fails("listxattr") ? -1 : real.flistxattr(descriptor, names, size);
}
ssize_t GetAttribute(int descriptor, const char* name, void* value, size_t size) {
    return Fails("getxattr") ? -1 : real.fgetxattr(descriptor, name, value, size);
}
int SetAttribute(int descriptor, const char* name, const void* value, size_t size, int flags) {
    return Fails("setxattr") ? -1 : real.fsetxattr(descriptor, name, value, size, flags);
}
int RemoveAttribute(int descriptor, const char* name) {
    return Fails("removexattr") ? -1 : real.fremovexattr(descriptor, name);
}
int GetFlags(int descriptor, int* flags) { return Fails("getflags") ? -1 : real.getFlags(descriptor, flags); }
int SetFlags(int descriptor, int flags) { return Fails("setflags") ? -1 : real.setFlags(descriptor, flags); }
DIR* OpenDirectory(int descriptor) { return Fails("opendir") ? nullptr : real.fdopendir(descriptor); }
dirent* ReadDirectory(DIR* directory) { return Fails("readdir") ? nullptr : real.readdir(directory); }
int CloseDirectory(DIR* directory) {
    const bool fails = Fails("closedir");
    const int closed = real.closedir(directory);
    if (fails) errno = EIO;
    return fails ? -1 : closed;
}
int Poll(pollfd* descriptors, nfds_t count, int timeout) {
    return Fails("poll") ? -1 : real.poll(descriptors, count, timeout);
}
int Terminal(int descriptor) { return Fails("isatty") ? 0 : real.isatty(descriptor); }
int SignalAction(int signal, const struct sigaction* action, struct sigaction* previous) {
    return Fails("sigaction") ? -1 : real.sigaction(signal, action, previous);
}
int KernelSignalAction(int signal, const void* action, void* previous) {
    return Fails("sigaction") ? -1 : real.kernelSigaction(signal, action, previous);
}
int SignalMask(int how, const sigset_t* set, sigset_t* previous) {
    return Fails("sigprocmask") ? -1 : real.sigprocmask(how, set, previous);
}
int Limit(int resource, rlimit* limit) { return Fails("getrlimit") ? -1 : real.getrlimit(resource, limit); }
ssize_t Random(void* buffer, size_t size, unsigned flags) {
    return Fails("random") ? -1 : real.getrandom(buffer, size, flags);
}
pid_t Fork() { return Fails("fork") ? -1 : real.fork(); }
pid_t Wait(pid_t child, int* status, int options) { return Fails("wait") ? -1 : real.waitpid(child, status, options); }

void Exit(int status) {
    char line[64];
    int length = 0;
    if (plan.LogLine(line, length)) {
        const int file = real.openat(AT_FDCWD, std::getenv("PRAC_FAULT_LOG"), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file >= 0) {
            real.write(file, line, static_cast<size_t>(length));
            real.close(file);
        }
    }
    real.exit(status);
}

struct Install {
    Install() {
        plan.Read();
        platform::posixCalls = {
            .openat = Open,
            .read = Read,
            .write = Write,
            .pread = ReadAt,
            .pwrite = WriteAt,
            .lseek = Seek,
            .fstat = Stat,
            .fstatat = StatAt,
            .readlinkat = ReadLink,
            .close = Close,
            .renameat = Rename,
            .renameNoReplace = RenameNoReplace,
            .unlinkat = Unlink,
            .mkdirat = MakeDirectory,
            .fsync = Sync,
            .ftruncate = Truncate,
            .reserve = Reserve,
            .flock = Lock,
            .fcntl = Control,
            .fchmod = Mode,
            .fchown = Owner,
            .flistxattr = ListAttributes,
            .fgetxattr = GetAttribute,
            .fsetxattr = SetAttribute,
            .fremovexattr = RemoveAttribute,
            .getFlags = GetFlags,
            .setFlags = SetFlags,
            .fdopendir = OpenDirectory,
            .readdir = ReadDirectory,
            .closedir = CloseDirectory,
            .poll = Poll,
            .isatty = Terminal,
            .sigaction = SignalAction,
            .kernelSigaction = KernelSignalAction,
            .sigprocmask = SignalMask,
            .getrlimit = Limit,
            .getrandom = Random,
            .fork = Fork,
            .waitpid = Wait,
            .exit = Exit,
        };
    }
} install;

}  // namespace
