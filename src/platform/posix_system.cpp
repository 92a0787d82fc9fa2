// The POSIX layer's base: the table of system calls (posix_calls.h says
// which calls are made outside it, and why), the program's codes for errno
// values, descriptors and random bytes.
#include <cerrno>
#include <cstdio>  // renameat
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#endif

#include "platform/platform.h"
#include "platform/posix_internal.h"
#include "platform/random_names.h"

namespace platform {
namespace {

int OpenPath(int directory, const char* path, int flags, mode_t mode) { return ::openat(directory, path, flags, mode); }
int ControlFile(int descriptor, int command, int argument) { return ::fcntl(descriptor, command, argument); }

#ifdef __linux__
int ReserveSpace(int descriptor, off_t size) { return ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size); }
ssize_t RandomBytes(void* buffer, size_t size, unsigned flags) { return ::getrandom(buffer, size, flags); }
#else
// Reserving without growing the file is Linux's; elsewhere a failed write
// puts the old bytes back instead.
int ReserveSpace(int, off_t) {
    errno = ENOTSUP;
    return -1;
}
ssize_t RandomBytes(void* buffer, size_t size, unsigned) {
    return ::getentropy(buffer, size) == 0 ? static_cast<ssize_t>(size) : -1;
}
#endif

// Where the system has no rename that keeps the new name, a hard link
// does the same: it fails where the name is taken. A file system that has
// neither says ENOTSUP.
int RenameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != ENOSYS && errno != EINVAL) return -1;
#endif
    if (::linkat(fromDirectory, from, toDirectory, to, 0) != 0) {
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOTSUP) errno = ENOTSUP;
        return -1;
    }
    ::unlinkat(fromDirectory, from, 0);
    return 0;
}

#ifdef __linux__
int GetFlags(int descriptor, int* flags) { return ::ioctl(descriptor, FS_IOC_GETFLAGS, flags); }
int SetFlags(int descriptor, int flags) { return ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags); }
#else
// The flags of chattr are Linux's; elsewhere a file has none to carry.
int GetFlags(int, int*) {
    errno = ENOTTY;
    return -1;
}
int SetFlags(int, int) {
    errno = ENOTTY;
    return -1;
}
#endif

#ifdef __linux__
ssize_t ListAttributes(int descriptor, char* names, size_t size) { return ::flistxattr(descriptor, names, size); }
ssize_t GetAttribute(int descriptor, const char* name, void* value, size_t size) {
    return ::fgetxattr(descriptor, name, value, size);
}
int SetAttribute(int descriptor, const char* name, const void* value, size_t size, int flags) {
    return ::fsetxattr(descriptor, name, value, size, flags);
}
int RemoveAttribute(int descriptor, const char* name) { return ::fremovexattr(descriptor, name); }
#else
// Attributes by these calls are Linux's; elsewhere a file has none to carry.
ssize_t ListAttributes(int, char*, size_t) { return 0; }
ssize_t GetAttribute(int, const char*, void*, size_t) {
    errno = ENOTSUP;
    return -1;
}
int SetAttribute(int, const char*, const void*, size_t, int) {
    errno = ENOTSUP;
    return -1;
}
int RemoveAttribute(int, const char*) {
    errno = ENOTSUP;
    return -1;
}
#endif

// The kernel's signal set is the first (NSIG - 1) / 8 bytes of glibc's.
int KernelSignalAction(int signal, const void* action, void* previous) {
    return static_cast<int>(::syscall(SYS_rt_sigaction, signal, action, previous, (NSIG - 1) / 8));
}
int KernelSignalMask(int how, const sigset_t* set, sigset_t* previous) {
    return static_cast<int>(::syscall(SYS_rt_sigprocmask, how, set, previous, (NSIG - 1) / 8));
}

}  // namespace

PosixCalls posixCalls = {
#define PLATFORM_CALL(name, Result, parameters, implementation, ...) .name = implementation,
#include "platform/posix_calls.inc"
#undef PLATFORM_CALL
};

namespace posix {

StartingSignals startingSignals;

Result CodeFromErrno(int error) { return {CodeOfErrno(error), error}; }

std::int32_t CodeOfErrno(int error) {
    switch (error) {
    case 0: return CodeGeneralFailure;  // a refusal must never read as success
    case ENOENT: return CodeFileNotFound;
    case ENOTDIR: return CodePathNotFound;
    case EMFILE:
    case ENFILE: return CodeTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return CodeAccessDenied;
    case EBADF: return CodeInvalidHandle;
    case ENOMEM: return CodeNotEnoughMemory;
    case EEXIST: return CodeFileExists;
    case EINVAL: return CodeInvalidParameter;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return CodeDiskFull;
    case ENAMETOOLONG: return CodeNameTooLong;
    case EFBIG: return CodeFileTooLarge;
    case EPIPE: return CodePipeClosed;
    case EIO: return CodeDeviceError;
    case ELOOP: return CodeTooManyLinks;
    default: return CodeGeneralFailure;  // "A device attached to the system is not functioning"
    }
}

Result LastCode() { return CodeFromErrno(errno); }

int OpenAt(int directory, const char* path, int flags, mode_t mode) {
    return Uninterrupted([&] { return sys.openat(directory, path, flags | O_CLOEXEC | O_NOCTTY, mode); });
}

void Release(int& descriptor) {
    if (descriptor >= 0) sys.close(descriptor);
    descriptor = -1;
}

void RandomBytes(unsigned char* bytes, int count) {
    if (sys.getrandom(bytes, static_cast<size_t>(count), 0) == count) return;
    // No random source (an old kernel): neither call can fail here.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    temporary::MixedBytes(static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                              (static_cast<std::uint64_t>(getpid()) << 40),
                          bytes, count);
}

}  // namespace posix

}  // namespace platform
