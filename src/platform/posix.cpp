// The platform layer on POSIX systems.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include "platform/platform.h"
#include "platform/posix_calls.h"

extern "C" const char __ehdr_start[];  // provided by the linker: the image's first byte

namespace platform {
namespace {

int OpenPath(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RenamePath(const char* from, const char* to) { return std::rename(from, to); }

#ifdef __linux__
ssize_t GetAttribute(int descriptor, const char* name, void* value, size_t size) {
    return ::fgetxattr(descriptor, name, value, size);
}
int SetAttribute(int descriptor, const char* name, const void* value, size_t size, int flags) {
    return ::fsetxattr(descriptor, name, value, size, flags);
}
#else
ssize_t GetAttribute(int, const char*, void*, size_t) {
    errno = ENOTSUP;
    return -1;
}
int SetAttribute(int, const char*, const void*, size_t, int) {
    errno = ENOTSUP;
    return -1;
}
#endif

}  // namespace

PosixCalls posixCalls = {OpenPath,     ::read,       ::write,  ::lseek,  ::fstat,   ::close,
                         RenamePath,   ::fsync,      ::fchmod, ::fchown, ::lstat,   GetAttribute,
                         SetAttribute, ::unlink,     ::fork,   ::waitpid, ::_exit};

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

// Opens a file for the program's own use (never a controlling terminal, not
// inherited), again when a signal interrupts; 0 or the refusal's code.
std::int32_t OpenFile(const char* path, int flags, mode_t mode, Handle& file) {
    int descriptor;
    do {
        descriptor = sys.open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return LastCode();
    file = descriptor;
    return 0;
}

bool Append(char* buffer, std::size_t size, std::size_t& length, const char* text,
            std::size_t count) {
    if (length + count >= size) return false;
    std::memcpy(buffer + length, text, count);
    length += count;
    buffer[length] = '\0';
    return true;
}

// Follows "name" through symbolic links to the path that a create would
// write, without requiring that path to exist; `absent` tells when it does not.
std::int32_t ResolveTarget(const char* name, char* target, std::size_t size, bool& absent) {
    std::size_t length = 0;
    if (!Append(target, size, length, name, std::strlen(name))) return 206;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (sys.lstat(target, &status) != 0) {
            absent = errno == ENOENT;
            return 0;
        }
        if (!S_ISLNK(status.st_mode)) return 0;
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

}  // namespace

void StartUp() {
    // One call asks after all three standard descriptors: a closed one comes
    // back as not valid.
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(standard, 3, 0) < 0) {
        for (pollfd& descriptor : standard)
            descriptor.revents = fcntl(descriptor.fd, F_GETFD) == -1 && errno == EBADF ? POLLNVAL : 0;
    }
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if ((standard[descriptor].revents & POLLNVAL) != 0) {
            standardClosed[descriptor] = true;
            open("/dev/null", O_RDWR);  // takes the lowest free number: this one
        }
    }
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit refuses the write (EFBIG), which is reported.
    signal(SIGXFSZ, SIG_IGN);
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

std::int32_t OpenExistingFile(const char* name, Handle& file) { return OpenFile(name, O_RDWR, 0, file); }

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

namespace {

// While a temporary file exists, these signals remove it, then end the
// process as they would have. The handlers come with the first save and
// stay: with no temporary file they do just what the signal's default does.
// A signal the process was started to ignore stays ignored.
constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
char pendingTemporary[sizeof Save{}.temporaryName];
volatile sig_atomic_t temporaryPending = 0;

void RemoveTemporaryAndEnd(int signal) {
    if (temporaryPending) unlink(pendingTemporary);
    // The signal's own action, once the handler returns: the status a shell expects.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void GuardTemporary(const char* name) {
    std::strcpy(pendingTemporary, name);
    temporaryPending = 1;
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction handler {};
    handler.sa_handler = RemoveTemporaryAndEnd;
    sigfillset(&handler.sa_mask);
    for (const int signal : CleanupSignals) {
        struct sigaction previous {};
        if (sigaction(signal, &handler, &previous) == 0 && previous.sa_handler == SIG_IGN)
            sigaction(signal, &previous, nullptr);
    }
}

// After the rename: a signal before this finds the name gone, which is harmless.
void ReleaseTemporary() { temporaryPending = 0; }

// Gives the new file the old one's owner, group, mode and access control
// list; false when it cannot carry them all.
bool CarryOver(int file, int old, const struct stat& status) {
    if (sys.fchown(file, status.st_uid, status.st_gid) != 0) return false;
    if (sys.fchmod(file, status.st_mode & 07777) != 0) return false;
#ifdef __linux__
    char acl[4096];
    const ssize_t length = sys.fgetxattr(old, "system.posix_acl_access", acl, sizeof acl);
    if (length < 0) return errno == ENODATA || errno == ENOTSUP;
    if (sys.fsetxattr(file, "system.posix_acl_access", acl, static_cast<size_t>(length), 0) != 0)
        return false;
#else
    (void)old;
#endif
    return true;
}

constexpr std::int32_t CodePathNotFound = 3;
constexpr std::int32_t CodeFileExists = 80;
constexpr std::int32_t CodeNameTooLong = 206;
constexpr std::int32_t InPlaceInstead = -1;

// A new file beside the target. InPlaceInstead when the old file exists and
// the new one could not be made to stand for it unseen.
std::int32_t BeginAside(Save& save, int old, const struct stat* status) {
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        char suffix[48];
        const int suffixLength = std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp",
                                               static_cast<long>(getpid()), attempt);
        std::size_t length = std::strlen(save.targetName);
        std::strcpy(save.temporaryName, save.targetName);
        if (!Append(save.temporaryName, sizeof save.temporaryName, length, suffix,
                    static_cast<std::size_t>(suffixLength))) {
            save.temporaryName[0] = '\0';
            return CodeNameTooLong;
        }
        const int descriptor =
            sys.open(save.temporaryName,
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor < 0) {
            if (errno == EINTR || errno == EEXIST) continue;
            const int error = errno;
            save.temporaryName[0] = '\0';
            // A directory that takes no new file: the old one is rewritten.
            if (status != nullptr && (error == EACCES || error == EPERM)) return InPlaceInstead;
            return error == ENOENT ? CodePathNotFound : CodeFromErrno(error);
        }
        if (status != nullptr && !CarryOver(descriptor, old, *status)) {
            sys.close(descriptor);
            unlink(save.temporaryName);
            save.temporaryName[0] = '\0';
            return InPlaceInstead;
        }
        save.file = descriptor;
        save.hadTarget = status != nullptr;
        GuardTemporary(save.temporaryName);
        return 0;
    }
    save.temporaryName[0] = '\0';
    return CodeFileExists;
}

std::int32_t BeginInPlace(Save& save, bool regular) {
    const std::int32_t code = OpenFile(save.targetName, O_RDWR | O_CREAT | O_TRUNC, 0666, save.file);
    if (code != 0) return code;
    save.inPlace = true;
    save.regular = regular;
    return 0;
}

}  // namespace

std::int32_t BeginSave(const char* name, Save& save) {
    save = Save{};
    bool absent = false;
    const std::int32_t resolved = ResolveTarget(name, save.targetName, sizeof save.targetName, absent);
    if (resolved != 0) return resolved;
    if (absent) return BeginAside(save, -1, nullptr);

    // The refusals an ordinary create would meet, before anything is written.
    const int old = sys.open(save.targetName, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (old < 0) return errno == ENOENT ? BeginAside(save, -1, nullptr) : LastCode();
    struct stat status;
    if (sys.fstat(old, &status) != 0) {
        const std::int32_t code = LastCode();
        sys.close(old);
        return code;
    }
    std::int32_t code = InPlaceInstead;
    if (S_ISREG(status.st_mode) && status.st_nlink == 1) code = BeginAside(save, old, &status);
    sys.close(old);
    if (code != InPlaceInstead) return code;
    return BeginInPlace(save, S_ISREG(status.st_mode));
}

std::int32_t CommitSave(Save& save) {
    const int descriptor = static_cast<int>(save.file);
    std::int32_t code = 0;
    if ((!save.inPlace || save.regular) && sys.fsync(descriptor) != 0) code = LastCode();
    if (sys.close(descriptor) != 0 && errno != EINTR && code == 0) code = LastCode();
    save.file = -1;
    if (save.inPlace) return code;

    // The file's content is durable; the rename puts it in place in one step.
    if (code == 0 && sys.rename(save.temporaryName, save.targetName) != 0) code = LastCode();
    if (code != 0) unlink(save.temporaryName);
    ReleaseTemporary();
    save.temporaryName[0] = '\0';
    return code;
}

void AbandonSave(Save& save) {
    if (save.file >= 0) sys.close(static_cast<int>(save.file));
    save.file = -1;
    if (save.temporaryName[0] != '\0') {
        unlink(save.temporaryName);
        ReleaseTemporary();
        save.temporaryName[0] = '\0';
    }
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
    const std::size_t used = std::mbrtowc(&character, reinterpret_cast<const char*>(bytes),
                                          static_cast<std::size_t>(count), &state);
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

std::int32_t OpenFileForReading(const char* name, Handle& file) { return OpenFile(name, O_RDONLY, 0, file); }

std::int32_t CreateTemporaryFile(const char* suffix, char* path, std::uint32_t size, Handle& file) {
    char directory[512] = "/tmp";
    EnvironmentValue("TMPDIR", directory, sizeof directory);
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const int length = std::snprintf(path, size, "%s/pracdat-%ld-%u%s", directory,
                                         static_cast<long>(getpid()), attempt, suffix);
        if (length < 0 || static_cast<std::uint32_t>(length) >= size) return CodeNameTooLong;
        const std::int32_t code = OpenFile(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, file);
        if (code != CodeFileExists) return code;
    }
    return CodeFileExists;
}

std::int32_t RemoveFile(const char* name) { return sys.unlink(name) == 0 ? 0 : LastCode(); }

bool EnvironmentValue(const char* name, char* buffer, std::uint32_t size) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || std::strlen(value) >= size) return false;
    std::strcpy(buffer, value);
    return true;
}

const char* DefaultEditor() { return "vi"; }

std::int32_t RunEditor(const char* command, const char* file, int& status) {
    // The command is the user's own, read by the shell as git and crontab
    // read it; the file goes in as an argument, never as shell text.
    char script[1200];
    const int length = std::snprintf(script, sizeof script, "%s \"$@\"", command);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof script) return CodeNameTooLong;
    // The editor owns the terminal while it runs, as with system().
    struct sigaction ignore {}, previousInterrupt {}, previousQuit {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &previousInterrupt);
    sigaction(SIGQUIT, &ignore, &previousQuit);
    const pid_t child = sys.fork();
    if (child == 0) {
        sigaction(SIGINT, &previousInterrupt, nullptr);
        sigaction(SIGQUIT, &previousQuit, nullptr);
        execl("/bin/sh", "sh", "-c", script, command, file, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::int32_t code = 0;
    if (child < 0) {
        code = LastCode();
    } else {
        int result = 0;
        pid_t waited;
        do {
            waited = sys.waitpid(child, &result, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited < 0) code = LastCode();
        status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGQUIT, &previousQuit, nullptr);
    return code;
}

namespace {

constexpr const char* CodePoints = "UTF-32LE";

const char* CharsetName(const char* charset) {
    if (*charset != '\0') return charset;
    TakeLocale();
    return nl_langinfo(CODESET);
}

// Converts all of `input`; false when any of it does not convert.
bool Convert(const char* to, const char* from, const char* input, std::size_t inputSize, char* output,
             std::size_t outputSize, std::size_t& written) {
    const iconv_t conversion = iconv_open(to, from);
    if (conversion == reinterpret_cast<iconv_t>(-1)) return false;
    char* in = const_cast<char*>(input);
    char* out = output;
    std::size_t outLeft = outputSize;
    bool whole = iconv(conversion, &in, &inputSize, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                 inputSize == 0;
    // Ends any shift state: stateful sets owe the closing sequence.
    whole = whole && iconv(conversion, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(conversion);
    written = outputSize - outLeft;
    return whole;
}

}  // namespace

bool CharsetKnown(const char* charset) {
    const iconv_t conversion = iconv_open(CodePoints, CharsetName(charset));
    if (conversion == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(conversion);
    return true;
}

bool DecodeText(const char* charset, const unsigned char* bytes, std::uint32_t count,
                std::uint32_t* codePoints, std::uint32_t capacity, std::uint32_t& decoded) {
    std::size_t written = 0;
    const bool whole = Convert(CodePoints, CharsetName(charset), reinterpret_cast<const char*>(bytes), count,
                               reinterpret_cast<char*>(codePoints), capacity * 4u, written);
    decoded = static_cast<std::uint32_t>(written / 4);
    return whole;
}

bool EncodeText(const char* charset, const std::uint32_t* codePoints, std::uint32_t count,
                unsigned char* bytes, std::uint32_t capacity, std::uint32_t& encoded) {
    std::size_t written = 0;
    const bool whole = Convert(CharsetName(charset), CodePoints, reinterpret_cast<const char*>(codePoints),
                               count * 4u, reinterpret_cast<char*>(bytes), capacity, written);
    encoded = static_cast<std::uint32_t>(written);
    return whole;
}

}  // namespace platform
