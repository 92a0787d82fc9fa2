// The system calls that the POSIX layer makes, gathered in one table so that
// a test build can put a failing layer beneath it. The program itself never
// changes the table.
//
// The calls made outside it, each for its reason:
// - calls that cannot fail: geteuid, getpid, umask, clock_gettime,
//   sigpending, and the pause of nanosleep between polls of a lock;
// - the async-signal-safe calls of a signal handler (posix_signals.cpp) and
//   of a child before its exec (RunEditor);
// - the C library's own: getenv, setlocale, newlocale, nl_langinfo, mbrtowc,
//   iconv, and gettext's bindtextdomain and dgettext.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace platform {

struct PosixCalls {
    // Files and directories.
    int (*openat)(int directory, const char* path, int flags, mode_t mode);
    ssize_t (*read)(int descriptor, void* buffer, size_t size);
    ssize_t (*write)(int descriptor, const void* bytes, size_t size);
    ssize_t (*pread)(int descriptor, void* buffer, size_t size, off_t offset);
    ssize_t (*pwrite)(int descriptor, const void* bytes, size_t size, off_t offset);
    off_t (*lseek)(int descriptor, off_t offset, int whence);
    int (*fstat)(int descriptor, struct stat* status);
    int (*fstatat)(int directory, const char* path, struct stat* status, int flags);
    ssize_t (*readlinkat)(int directory, const char* path, char* buffer, size_t size);
    int (*close)(int descriptor);
    int (*renameat)(int fromDirectory, const char* from, int toDirectory, const char* to);
    // A rename that fails with EEXIST where the new name is taken.
    int (*renameNoReplace)(int fromDirectory, const char* from, int toDirectory, const char* to);
    int (*unlinkat)(int directory, const char* path, int flags);
    int (*mkdirat)(int directory, const char* path, mode_t mode);
    int (*fsync)(int descriptor);
    int (*ftruncate)(int descriptor, off_t size);
    // Reserves space without changing the size; ENOTSUP where the system cannot.
    int (*reserve)(int descriptor, off_t size);
    int (*flock)(int descriptor, int operation);
    int (*fcntl)(int descriptor, int command, int argument);
    int (*fchmod)(int descriptor, mode_t mode);
    int (*fchown)(int descriptor, uid_t owner, gid_t group);
    ssize_t (*flistxattr)(int descriptor, char* names, size_t size);
    ssize_t (*fgetxattr)(int descriptor, const char* name, void* value, size_t size);
    int (*fsetxattr)(int descriptor, const char* name, const void* value, size_t size, int flags);
    int (*fremovexattr)(int descriptor, const char* name);
    // The inode flags that chattr sets (FS_IOC_GETFLAGS, FS_IOC_SETFLAGS).
    int (*getFlags)(int descriptor, int* flags);
    int (*setFlags)(int descriptor, int flags);
    DIR* (*fdopendir)(int descriptor);
    dirent* (*readdir)(DIR* directory);
    int (*closedir)(DIR* directory);
    // The process.
    int (*poll)(pollfd* descriptors, nfds_t count, int timeout);
    int (*isatty)(int descriptor);
    int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* previous);
    // The kernel's own rt_sigaction, for the two signals (32 and 33) that
    // glibc's sigaction refuses: `action` and `previous` are the kernel's
    // struct sigaction.
    int (*kernelSigaction)(int signal, const void* action, void* previous);
    // The kernel's own rt_sigprocmask over its own set (the first bytes of a
    // sigset_t): glibc's sigprocmask quietly leaves out 32 and 33.
    int (*sigprocmask)(int how, const sigset_t* set, sigset_t* previous);
    int (*getrlimit)(int resource, rlimit* limit);
    ssize_t (*getrandom)(void* buffer, size_t size, unsigned flags);
    pid_t (*fork)();
    pid_t (*waitpid)(pid_t child, int* status, int options);
    void (*exit)(int status);
};

extern PosixCalls posixCalls;

}  // namespace platform
