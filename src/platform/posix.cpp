// The platform layer on POSIX systems: start-up, the standard streams,
// files, character sets and the executable. The save is in posix_save.cpp,
// paths in posix_paths.cpp, signals in posix_signals.cpp, what only pracdat
// needs in posix_pracdat.cpp.
//
// Every system call goes through the table (posix_calls.h), so that the
// fault sweep reaches it, but for those that say why where they are made:
// calls that cannot fail (geteuid, getpid, umask, clock_gettime, the pause
// of nanosleep between polls of a lock), the
// async-signal-safe calls of a signal handler and of a child before its
// exec, and the C library's own (getenv, setlocale, mbrtowc, iconv, and
// gettext's bindtextdomain and dgettext).
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
#include "platform/portability.h"
#include "platform/posix_internal.h"
#include "platform/temporary_names.h"

extern "C" const char __ehdr_start[];  // provided by the linker: the image's first byte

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
// does the same: it fails where the name is taken.
int RenameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != ENOSYS && errno != EINVAL) return -1;
#endif
    if (::linkat(fromDirectory, from, toDirectory, to, 0) != 0) return -1;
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

}  // namespace

PosixCalls posixCalls = {
    .openat = OpenPath,
    .read = ::read,
    .write = ::write,
    .pread = ::pread,
    .pwrite = ::pwrite,
    .lseek = ::lseek,
    .fstat = ::fstat,
    .fstatat = ::fstatat,
    .readlinkat = ::readlinkat,
    .close = ::close,
    .renameat = ::renameat,
    .renameNoReplace = RenameNoReplace,
    .unlinkat = ::unlinkat,
    .mkdirat = ::mkdirat,
    .fsync = ::fsync,
    .ftruncate = ::ftruncate,
    .reserve = ReserveSpace,
    .flock = ::flock,
    .fcntl = ControlFile,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .flistxattr = ListAttributes,
    .fgetxattr = GetAttribute,
    .fsetxattr = SetAttribute,
    .fremovexattr = RemoveAttribute,
    .getFlags = GetFlags,
    .setFlags = SetFlags,
    .fdopendir = ::fdopendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .poll = ::poll,
    .isatty = ::isatty,
    .sigaction = ::sigaction,
    .sigprocmask = ::sigprocmask,
    .getrlimit = ::getrlimit,
    .getrandom = RandomBytes,
    .fork = ::fork,
    .waitpid = ::waitpid,
    .exit = ::_exit,
};

namespace posix {

namespace {
int lastErrno = 0;  // the system's own reason behind the last code given out
}  // namespace

StartingSignals startingSignals;

std::int32_t CodeFromErrno(int error) {
    lastErrno = error;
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

std::int32_t LastCode() { return CodeFromErrno(errno); }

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
    names::MixedBytes(static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                          (static_cast<std::uint64_t>(getpid()) << 40),
                      bytes, count);
}

}  // namespace posix

using namespace posix;

namespace {

// A standard descriptor that was closed when the process started is
// parked on /dev/null (so no file can take its number) and refused.
bool standardClosed[3] = {false, false, false};

}  // namespace

void StartUp() {
    // One call asks after all three standard descriptors: a closed one comes
    // back as not valid.
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (sys.poll(standard, 3, 0) < 0) {
        for (pollfd& descriptor : standard)
            descriptor.revents = sys.fcntl(descriptor.fd, F_GETFD, 0) == -1 && errno == EBADF ? POLLNVAL : 0;
    }
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if ((standard[descriptor].revents & POLLNVAL) != 0) {
            standardClosed[descriptor] = true;
            // Takes the lowest free number: this one.
            sys.openat(AT_FDCWD, "/dev/null", O_RDWR, 0);
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // A write to a closed pipe, or past a file-size limit, is refused and
    // reported (EPIPE, EFBIG) rather than ending the process. What they
    // were is kept for a program started from here.
    sys.sigaction(SIGPIPE, &ignore, &startingSignals.pipe);
    sys.sigaction(SIGXFSZ, &ignore, &startingSignals.fileSize);
}

void ExitProcess(int status) {
    PRAC_LEAK_CHECK();
    sys.exit(status);
    _exit(status);  // the table's entry is not declared noreturn
}

bool OpenStandardInput(Handle& input) {
    if (standardClosed[STDIN_FILENO]) return false;
    input = STDIN_FILENO;
    return true;
}

bool OpenStandardOutput(Handle& output, bool& isConsole) {
    struct stat status;
    if (standardClosed[STDOUT_FILENO] || sys.fstat(STDOUT_FILENO, &status) != 0) return false;
    output = STDOUT_FILENO;
    // Every character device (a terminal, /dev/null, /dev/full, a serial
    // line) takes each statement as it ends, as a console does.
    isConsole = S_ISCHR(status.st_mode);
    return true;
}

bool InputIsTerminal(Handle input) { return sys.isatty(static_cast<int>(input)) == 1; }

std::int32_t ReadStream(Handle input, void* buffer, std::uint32_t size, std::uint32_t& delivered) {
    const ssize_t result = Uninterrupted([&] { return sys.read(static_cast<int>(input), buffer, size); });
    delivered = result > 0 ? static_cast<std::uint32_t>(result) : 0;
    return result < 0 ? LastCode() : 0;
}

std::int32_t WriteStream(Handle output, const void* bytes, std::uint32_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t result = Uninterrupted([&] { return sys.write(static_cast<int>(output), next, size); });
        if (result < 0) return LastCode();
        if (result == 0) return CodeWriteFault;
        next += result;
        size -= static_cast<std::uint32_t>(result);
    }
    return 0;
}

void WriteStandardError(const char* bytes, std::uint32_t size) { WriteStream(STDERR_FILENO, bytes, size); }

std::int32_t OpenExistingFile(const char* name, Handle& file) {
    Place place;
    int descriptor = -1;
    std::int32_t code = OpenFollowing(name, O_RDWR, false, place, descriptor);
    // A pipe another user planted would feed the register, or wait for ever.
    struct stat status {};
    if (code == 0 && sys.fstat(descriptor, &status) != 0) code = LastCode();
    if (code == 0 && S_ISFIFO(status.st_mode)) code = RefusePlanted(place.directory, status);
    LeavePlace(place);
    if (code == 0) {
        file = descriptor;
    } else if (descriptor >= 0) {
        sys.close(descriptor);
    }
    return code;
}

namespace {
void (*lockWaitNotice)(const char* name) = nullptr;
}  // namespace

void SetLockWaitNotice(void (*notice)(const char* name)) { lockWaitNotice = notice; }

std::int32_t posix::LockFile(int descriptor, bool exclusive, const char* name) {
    // Polled, so that the wait has an end; the clock and the pauses cannot fail.
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool told = false;
    for (;;) {
        if (Uninterrupted([&] { return sys.flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); }) == 0)
            return 0;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOTSUP || errno == EINVAL) return 0;
        if (errno != EWOULDBLOCK) return LastCode();
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= LockWaitSeconds) return CodeLockViolation;
        if (!told && lockWaitNotice != nullptr && sys.isatty(STDERR_FILENO) == 1) lockWaitNotice(name);
        told = true;
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

std::int32_t LockForReading(Handle file, const char* name) { return LockFile(static_cast<int>(file), false, name); }

std::int32_t FilePosition(Handle file, std::uint64_t& position) {
    const off_t result = sys.lseek(static_cast<int>(file), 0, SEEK_CUR);
    if (result < 0) return LastCode();
    position = static_cast<std::uint64_t>(result);
    return 0;
}

std::int32_t FileSize(Handle file, std::uint64_t& size) {
    struct stat status;
    if (sys.fstat(static_cast<int>(file), &status) != 0) return LastCode();
    size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

std::int32_t WriteFile(Handle file, const void* bytes, std::uint32_t size, std::uint32_t& accepted) {
    const ssize_t result = Uninterrupted([&] { return sys.write(static_cast<int>(file), bytes, size); });
    accepted = result > 0 ? static_cast<std::uint32_t>(result) : 0;
    return result < 0 ? LastCode() : 0;
}

std::int32_t CloseFile(Handle file) {
    // On Linux the descriptor is gone even when close reports EINTR.
    if (sys.close(static_cast<int>(file)) != 0 && errno != EINTR) return LastCode();
    return 0;
}

// The character set comes from the environment, which no run changes;
// taken at the first need, it costs nothing to runs that never decode.
// (A library call: the files it reads are the C library's business.)
void posix::TakeLocale() {
    static bool localeTaken = false;
    if (!localeTaken) {
        std::setlocale(LC_CTYPE, "");
        localeTaken = true;
    }
}

bool DecodeCharacter(const unsigned char* bytes, int count, std::uint16_t& unit) {
    // Every character set a locale can have here takes a first byte below
    // 128 as that ASCII character alone: the locale need not be read for it.
    if (count == 1 && bytes[0] < 0x80) {
        unit = bytes[0];
        return true;
    }
    TakeLocale();
    if (MB_CUR_MAX == 1) {  // a single-byte character set: every byte is a character
        if (count != 1) return false;
        unit = bytes[0];
        return true;
    }
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t used =
        std::mbrtowc(&character, reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count), &state);
    const bool whole = used == static_cast<std::size_t>(count) || (used == 0 && count == 1);
    const auto value = static_cast<std::uint32_t>(character);
    if (!whole || value > 0xFFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    unit = static_cast<std::uint16_t>(value);
    return true;
}

int WholeCharacterLength(const unsigned char* bytes, int count) {
    // Without a byte from 128 up, every byte is a character of its own.
    bool ascii = true;
    for (int i = 0; i < count; ++i) ascii = ascii && bytes[i] < 0x80;
    if (ascii) return count;
    TakeLocale();
    if (MB_CUR_MAX == 1) return count;
    int whole = 0;
    std::mbstate_t state{};
    while (whole < count) {
        const std::size_t used = std::mbrtowc(nullptr, reinterpret_cast<const char*>(bytes + whole),
                                              static_cast<std::size_t>(count - whole), &state);
        if (used == static_cast<std::size_t>(-2)) break;  // the bytes end inside a character
        if (used == static_cast<std::size_t>(-1)) {       // no character: a byte of its own
            state = std::mbstate_t{};
            ++whole;
        } else {
            whole += used == 0 ? 1 : static_cast<int>(used);
        }
    }
    return whole;
}

namespace {

// The executable's path, as the kernel names it; false when it does not.
bool ExecutablePath(char (&path)[PATH_MAX]) {
    const ssize_t length = sys.readlinkat(AT_FDCWD, "/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    static const char deleted[] = " (deleted)";
    const std::size_t tail = sizeof deleted - 1;
    if (static_cast<std::size_t>(length) > tail && std::strcmp(path + length - tail, deleted) == 0)
        path[static_cast<std::size_t>(length) - tail] = '\0';
    return true;
}

}  // namespace

bool ExecutableDirectory(char* buffer, std::uint32_t size) {
    char path[PATH_MAX];
    if (!ExecutablePath(path)) return false;
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return false;
    *slash = '\0';
    return std::snprintf(buffer, size, "%s", path) < static_cast<int>(size);
}

void ExecutableName(char* buffer, std::uint32_t size) {
    char path[PATH_MAX];
    const char* name = "prac";
    if (ExecutablePath(path)) {
        const char* slash = std::strrchr(path, '/');
        name = slash ? slash + 1 : path;
    }
    std::size_t count = std::strlen(name);
    if (count >= size) count = size - 1;
    std::memcpy(buffer, name, count);
    buffer[count] = '\0';
}

std::uintptr_t ImageBase() { return reinterpret_cast<std::uintptr_t>(__ehdr_start); }

void SystemErrorText(std::int32_t code, char* text, std::uint32_t size) {
    // The reason the system gave, when it is the one behind this code;
    // otherwise the usual reason for the code.
    int error = lastErrno;
    if (error == 0 || CodeFromErrno(error) != code) {
        switch (code) {
        case CodeFileNotFound: error = ENOENT; break;
        case CodePathNotFound: error = ENOTDIR; break;
        case CodeTooManyOpenFiles: error = EMFILE; break;
        case CodeAccessDenied: error = EACCES; break;
        case CodeInvalidHandle: error = EBADF; break;
        case CodeNotEnoughMemory: error = ENOMEM; break;
        case CodeFileExists: error = EEXIST; break;
        case CodeInvalidParameter: error = EINVAL; break;
        case CodeDiskFull: error = ENOSPC; break;
        case CodeNameTooLong: error = ENAMETOOLONG; break;
        case CodeFileTooLarge: error = EFBIG; break;
        case CodePipeClosed: error = EPIPE; break;
        case CodeDeviceError: error = EIO; break;
        case CodeTooManyLinks: error = ELOOP; break;
        default: std::snprintf(text, size, "system error %d", static_cast<int>(code)); return;
        }
    }
    std::snprintf(text, size, "%s", std::strerror(error));
    LocaleToUtf8(text, size);
}

}  // namespace platform
