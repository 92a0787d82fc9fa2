// Linked only into the test binary prac_faulty: fails the Nth system call of
// the POSIX layer, as the environment asks.
//
//   PRAC_FAULT_AT   N: the call to fail, counting from 1 (none when unset)
//   PRAC_FAULT_ON   or a kind of call: the first call of that kind ("flush"...)
//   PRAC_FAULT_AFTER  with PRAC_FAULT_ON: the first such call after a call of this kind
//   PRAC_FAULT      "io" to fail with an I/O error, "short" for a short
//                   read or write (other calls then succeed), or "signal:S"
//                   to have signal S arrive just before the call is made
//   PRAC_FAULT_LOG  a file that receives "<calls> <kind of the failed call>"
//                   when the process ends
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_calls.h"

namespace {

platform::PosixCalls real = platform::posixCalls;
long failAt = 0;
const char* failOn = nullptr;
const char* failAfter = nullptr;
bool armed = true;
int failErrno = 0;  // 0: a short read or write
int failSignal = 0;
long calls = 0;
const char* failedKind = "none";

// True when this call is the one to fail (and the fault is not a short one).
bool Fails(const char* kind, bool shortable, bool& makeShort) {
    makeShort = false;
    ++calls;
    const bool chosen = failOn != nullptr ? armed && std::strcmp(failedKind, "none") == 0 &&
                                                std::strcmp(kind, failOn) == 0
                                          : calls == failAt;
    if (failAfter != nullptr && std::strcmp(kind, failAfter) == 0) armed = true;
    if (!chosen) return false;
    if (failSignal != 0) {  // then the call goes ahead, if the process still lives
        failedKind = kind;
        kill(getpid(), failSignal);
        return false;
    }
    if (failErrno == 0) {
        if (!shortable) return false;
        failedKind = kind;
        makeShort = true;
        return false;
    }
    failedKind = kind;
    errno = failErrno;
    return true;
}

bool Fails(const char* kind) {
    bool ignored;
    return Fails(kind, false, ignored);
}

int Open(const char* path, int flags, mode_t mode) {
    return Fails("open") ? -1 : real.open(path, flags, mode);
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

off_t Seek(int descriptor, off_t offset, int whence) {
    return Fails("position") ? -1 : real.lseek(descriptor, offset, whence);
}
int Stat(int descriptor, struct stat* status) {
    return Fails(descriptor == 1 ? "stat-output" : "size") ? -1 : real.fstat(descriptor, status);
}
// As the system does, a failed close still releases the descriptor.
int Close(int descriptor) {
    const bool fails = Fails("close");
    const int closed = real.close(descriptor);
    if (fails) errno = EIO;
    return fails ? -1 : closed;
}
int Rename(const char* from, const char* to) { return Fails("rename") ? -1 : real.rename(from, to); }
int Sync(int descriptor) { return Fails("flush") ? -1 : real.fsync(descriptor); }
int Mode(int descriptor, mode_t mode) { return Fails("chmod") ? -1 : real.fchmod(descriptor, mode); }
int Owner(int descriptor, uid_t owner, gid_t group) {
    return Fails("chown") ? -1 : real.fchown(descriptor, owner, group);
}
int LinkStat(const char* path, struct stat* status) {
    return Fails("lstat") ? -1 : real.lstat(path, status);
}
ssize_t GetAttribute(int descriptor, const char* name, void* value, size_t size) {
    return Fails("getxattr") ? -1 : real.fgetxattr(descriptor, name, value, size);
}
int SetAttribute(int descriptor, const char* name, const void* value, size_t size, int flags) {
    return Fails("setxattr") ? -1 : real.fsetxattr(descriptor, name, value, size, flags);
}

int Unlink(const char* path) { return Fails("unlink") ? -1 : real.unlink(path); }
pid_t Fork() { return Fails("fork") ? -1 : real.fork(); }
pid_t Wait(pid_t child, int* status, int options) {
    return Fails("wait") ? -1 : real.waitpid(child, status, options);
}

void Exit(int status) {
    if (const char* log = std::getenv("PRAC_FAULT_LOG")) {
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%ld %s\n", calls, failedKind);
        const int file = real.open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file >= 0) {
            real.write(file, line, static_cast<size_t>(length));
            real.close(file);
        }
    }
    real.exit(status);
}

struct Install {
    Install() {
        const char* at = std::getenv("PRAC_FAULT_AT");
        const char* fault = std::getenv("PRAC_FAULT");
        failAt = at ? std::atol(at) : 0;
        failOn = std::getenv("PRAC_FAULT_ON");
        failAfter = std::getenv("PRAC_FAULT_AFTER");
        armed = failAfter == nullptr;
        failErrno = (fault && std::strcmp(fault, "short") == 0) ? 0 : EIO;
        if (fault && std::strncmp(fault, "signal:", 7) == 0) failSignal = std::atoi(fault + 7);
        platform::posixCalls = {Open,     Read,         Write,        Seek,   Stat, Close,
                                Rename,   Sync,         Mode,         Owner,  LinkStat,
                                GetAttribute, SetAttribute, Unlink,   Fork,   Wait, Exit};
    }
} install;

}  // namespace
