// The platform layer on POSIX systems.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix_calls.h"

extern "C" const char __ehdr_start[];  // provided by the linker: the image's first byte

namespace platform {
namespace {

int OpenPath(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RenamePath(const char* from, const char* to) { return std::rename(from, to); }

}  // namespace

PosixCalls posixCalls = {OpenPath, ::read,   ::write,  ::lseek, ::fstat, ::close,
                         RenamePath, ::fsync, ::fchmod, ::fchown, ::lstat, ::_exit};

namespace {

PosixCalls& sys = posixCalls;

// A standard descriptor that was closed when the process started is
// parked on /dev/null (so no file can take its number) and refused.
bool standardClosed[3] = {false, false, false};

constexpr std::int32_t CodeGeneralFailure = 31;

// Windows numbering, which is what the program's reports show.
std::int32_t CodeFromErrno(int error) {
    switch (error) {
    case 0: return CodeGeneralFailure;  // a refusal must never read as success
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EEXIST: return 80;
    case EINVAL: return 87;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return 112;
    case ENAMETOOLONG: return 206;
    case EFBIG: return 223;
    case EPIPE: return 232;
    case EIO: return 1117;
    case ELOOP: return 1921;
    default: return CodeGeneralFailure;  // "A device attached to the system is not functioning"
    }
}

std::int32_t LastCode() { return CodeFromErrno(errno); }

bool Append(char* buffer, std::size_t size, std::size_t& length, const char* text,
            std::size_t count) {
    if (length + count >= size) return false;
    std::memcpy(buffer + length, text, count);
    length += count;
    buffer[length] = '\0';
    return true;
}

// Follows "name" through symbolic links to the path that a create would
// write, without requiring that path to exist.
std::int32_t ResolveTarget(const char* name, char* target, std::size_t size) {
    std::size_t length = 0;
    if (!Append(target, size, length, name, std::strlen(name))) return 206;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (sys.lstat(target, &status) != 0 || !S_ISLNK(status.st_mode)) return 0;
        char link[512];
        const ssize_t linkLength = readlink(target, link, sizeof link);
        if (linkLength < 0) return LastCode();
        if (static_cast<std::size_t>(linkLength) >= sizeof link) return 206;
        if (link[0] == '/') {
            length = 0;
        } else {
            const char* slash = std::strrchr(target, '/');
            length = slash ? static_cast<std::size_t>(slash - target) + 1 : 0;
        }
        target[length] = '\0';
        if (!Append(target, size, length, link, static_cast<std::size_t>(linkLength)))
            return 206;
    }
    return 1921;
}

std::int32_t SyncDirectoryOf(const char* path) {
    char directory[512];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strcpy(directory, ".");
    } else {
        const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
        std::memcpy(directory, path, length);
        directory[length] = '\0';
    }
    const int descriptor = open(directory, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return LastCode();
    fsync(descriptor);  // best effort: the rename itself has already happened
    close(descriptor);
    return 0;
}

}  // namespace

void StartUp() {
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            standardClosed[descriptor] = true;
            open("/dev/null", O_RDWR);  // takes the lowest free number: this one
        }
    }
    signal(SIGPIPE, SIG_IGN);
}

void ExitProcess(int status) {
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

std::int32_t ReadStream(Handle input, void* buffer, std::uint32_t size,
                        std::uint32_t& delivered) {
    ssize_t result;
    do {
        result = sys.read(static_cast<int>(input), buffer, size);
    } while (result < 0 && errno == EINTR);
    delivered = result > 0 ? static_cast<std::uint32_t>(result) : 0;
    return result < 0 ? LastCode() : 0;
}

std::int32_t WriteStream(Handle output, const void* bytes, std::uint32_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t result = sys.write(static_cast<int>(output), next, size);
        if (result < 0) {
            if (errno == EINTR) continue;
            return LastCode();
        }
        if (result == 0) return CodeGeneralFailure;
        next += result;
        size -= static_cast<std::uint32_t>(result);
    }
    return 0;
}

void WriteStandardError(const char* bytes, std::uint32_t size) {
    WriteStream(STDERR_FILENO, bytes, size);
}

std::int32_t OpenExistingFile(const char* name, Handle& file) {
    int descriptor;
    do {
        descriptor = sys.open(name, O_RDWR | O_CLOEXEC | O_NOCTTY, 0);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return LastCode();
    file = descriptor;
    return 0;
}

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

std::int32_t ReadFile(Handle file, void* buffer, std::uint32_t size,
                      std::uint32_t& delivered) {
    return ReadStream(file, buffer, size, delivered);
}

std::int32_t WriteFile(Handle file, const void* bytes, std::uint32_t size,
                       std::uint32_t& accepted) {
    ssize_t result;
    do {
        result = sys.write(static_cast<int>(file), bytes, size);
    } while (result < 0 && errno == EINTR);
    accepted = result > 0 ? static_cast<std::uint32_t>(result) : 0;
    return result < 0 ? LastCode() : 0;
}

std::int32_t CloseFile(Handle file) {
    // On Linux the descriptor is gone even when close reports EINTR.
    if (sys.close(static_cast<int>(file)) != 0 && errno != EINTR) return LastCode();
    return 0;
}

std::int32_t BeginReplacement(const char* name, Replacement& replacement) {
    replacement = Replacement{};
    std::int32_t code = ResolveTarget(name, replacement.targetName,
                                      sizeof replacement.targetName);
    if (code != 0) return code;

    // The refusals an in-place create would meet, before anything is written.
    const int existing = sys.open(replacement.targetName,
                                  O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (existing >= 0) {
        struct stat status;
        const bool known = sys.fstat(existing, &status) == 0;
        code = known ? 0 : LastCode();
        sys.close(existing);
        if (code != 0) return code;
        // Renaming over a device or a pipe would replace the node itself.
        if (!S_ISREG(status.st_mode)) return CodeAccessDenied;
        replacement.hadTarget = true;
        replacement.targetMode = status.st_mode & 07777;
        replacement.targetOwner = status.st_uid;
        replacement.targetGroup = status.st_gid;
    } else if (errno != ENOENT) {
        return LastCode();
    }

    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        char suffix[48];
        const int suffixLength = std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp",
                                          static_cast<long>(getpid()), attempt);
        std::size_t length = std::strlen(replacement.targetName);
        std::strcpy(replacement.temporaryName, replacement.targetName);
        if (!Append(replacement.temporaryName, sizeof replacement.temporaryName, length,
                    suffix, static_cast<std::size_t>(suffixLength)))
            return 206;
        const int descriptor =
            sys.open(replacement.temporaryName,
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0) {
            replacement.file = descriptor;
            return 0;
        }
        if (errno == EINTR || errno == EEXIST) continue;
        replacement.temporaryName[0] = '\0';
        return errno == ENOENT ? 3 : LastCode();  // the directory is missing
    }
    replacement.temporaryName[0] = '\0';
    return 80;
}

std::int32_t CommitReplacement(Replacement& replacement) {
    const int descriptor = static_cast<int>(replacement.file);
    std::int32_t code = 0;
    if (sys.fsync(descriptor) != 0) code = LastCode();
    if (code == 0 && replacement.hadTarget) {
        // Keep the owner where we may; the mode in any case.
        if (sys.fchown(descriptor, replacement.targetOwner, replacement.targetGroup) != 0 &&
            errno != EPERM)
            code = LastCode();
        if (code == 0 && sys.fchmod(descriptor, replacement.targetMode) != 0) code = LastCode();
    }
    if (sys.close(descriptor) != 0 && errno != EINTR && code == 0) code = LastCode();
    replacement.file = -1;
    if (code == 0 && sys.rename(replacement.temporaryName, replacement.targetName) != 0)
        code = LastCode();
    if (code != 0) {
        unlink(replacement.temporaryName);
        return code;
    }
    SyncDirectoryOf(replacement.targetName);
    return 0;
}

void AbandonReplacement(Replacement& replacement) {
    if (replacement.file >= 0) sys.close(static_cast<int>(replacement.file));
    replacement.file = -1;
    if (replacement.temporaryName[0] != '\0') unlink(replacement.temporaryName);
}

namespace {

// The character set comes from the environment, which no run changes;
// taken at the first decoding, it costs nothing to runs that never decode.
void TakeLocale() {
    static bool localeTaken = false;
    if (!localeTaken) {
        std::setlocale(LC_CTYPE, "");
        localeTaken = true;
    }
}

}  // namespace

bool DecodeCharacter(const unsigned char* bytes, int count, std::uint16_t& unit) {
    TakeLocale();
    if (MB_CUR_MAX == 1) {  // a single-byte character set: every byte is a character
        if (count != 1) return false;
        unit = bytes[0];
        return true;
    }
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t used = std::mbrtowc(&character, reinterpret_cast<const char*>(bytes),
                                          static_cast<std::size_t>(count), &state);
    const bool whole = used == static_cast<std::size_t>(count) || (used == 0 && count == 1);
    const auto value = static_cast<std::uint32_t>(character);
    if (!whole || value > 0xFFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    unit = static_cast<std::uint16_t>(value);
    return true;
}

int WholeCharacterLength(const unsigned char* bytes, int count) {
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

void ExecutableName(char* buffer, std::uint32_t size) {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const char* name = "prac";
    if (length > 0) {
        path[length] = '\0';
        static const char deleted[] = " (deleted)";
        const std::size_t tail = sizeof deleted - 1;
        if (static_cast<std::size_t>(length) > tail &&
            std::strcmp(path + length - tail, deleted) == 0)
            path[static_cast<std::size_t>(length) - tail] = '\0';
        const char* slash = std::strrchr(path, '/');
        name = slash ? slash + 1 : path;
    }
    std::size_t count = std::strlen(name);
    if (count >= size) count = size - 1;
    std::memcpy(buffer, name, count);
    buffer[count] = '\0';
}

std::uintptr_t ImageBase() { return reinterpret_cast<std::uintptr_t>(__ehdr_start); }

}  // namespace platform
