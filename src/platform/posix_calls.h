// The system calls that the POSIX layer makes, gathered in one table so that
// a test build can put a failing layer beneath it. The program itself never
// changes the table.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace platform {

struct PosixCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int descriptor, void* buffer, size_t size);
    ssize_t (*write)(int descriptor, const void* bytes, size_t size);
    off_t (*lseek)(int descriptor, off_t offset, int whence);
    int (*fstat)(int descriptor, struct stat* status);
    int (*close)(int descriptor);
    int (*rename)(const char* from, const char* to);
    int (*fsync)(int descriptor);
    int (*fchmod)(int descriptor, mode_t mode);
    int (*fchown)(int descriptor, uid_t owner, gid_t group);
    int (*lstat)(const char* path, struct stat* status);
    ssize_t (*fgetxattr)(int descriptor, const char* name, void* value, size_t size);
    int (*fsetxattr)(int descriptor, const char* name, const void* value, size_t size, int flags);
    int (*unlink)(const char* path);
    pid_t (*fork)();
    pid_t (*waitpid)(pid_t child, int* status, int options);
    void (*exit)(int status);
};

extern PosixCalls posixCalls;

}  // namespace platform
