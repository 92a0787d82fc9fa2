// What only pracdat needs of a POSIX system: files opened for reading
// whatever they are, a scratch file for an editor, the editor itself, and
// character sets by name.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_internal.h"
#include "platform/temporary_names.h"

namespace platform {

using namespace posix;

std::int32_t OpenFileForReading(const char* name, bool waitForWriter, Handle& file, FileKind& kind) {
    Place place;
    int descriptor = -1;
    std::int32_t code = OpenFollowing(name, waitForWriter ? O_RDONLY : O_RDONLY | O_NONBLOCK, false, place, descriptor);
    struct stat status {};
    if (code == 0 && sys.fstat(descriptor, &status) != 0) code = LastCode();
    // A pipe another user planted where anyone may write feeds what they like.
    if (code == 0 && S_ISFIFO(status.st_mode)) code = RefusePlanted(place.directory, status);
    LeavePlace(place);
    if (code != 0) {
        if (descriptor >= 0) sys.close(descriptor);
        return code;
    }
    if (S_ISDIR(status.st_mode)) {
        sys.close(descriptor);
        return CodeFromErrno(EISDIR);
    }
    kind = S_ISREG(status.st_mode)    ? FileKind::Regular
           : S_ISCHR(status.st_mode)  ? FileKind::Device
           : S_ISFIFO(status.st_mode) ? FileKind::NamedPipe
                                      : FileKind::Other;
    // A device is read as an ordinary open reads it.
    const bool blocking = kind == FileKind::Device && !waitForWriter;
    const int flags = blocking ? sys.fcntl(descriptor, F_GETFL, 0) : 0;
    if (blocking && (flags < 0 || sys.fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0)) {
        const std::int32_t failed = LastCode();
        sys.close(descriptor);
        return failed;
    }
    file = descriptor;
    return 0;
}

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
    char directoryName[sizeof ScratchPrefix + names::RandomLength] = {};
    std::int32_t code = CodeFileExists;
    for (int attempt = 0; attempt < 100 && code == CodeFileExists; ++attempt) {
        std::memcpy(directoryName, ScratchPrefix, sizeof ScratchPrefix - 1);
        unsigned char random[names::RandomLength];
        RandomBytes(random, names::RandomLength);
        names::LettersFrom(random, names::RandomLength, directoryName + sizeof ScratchPrefix - 1);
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

std::uint32_t EnvironmentValue(const char* name, char* buffer, std::uint32_t size) {
    const char* value = std::getenv(name);
    if (value == nullptr) return 0;
    const std::size_t length = std::strlen(value);
    if (size > 0) std::snprintf(buffer, size, "%s", value);
    return static_cast<std::uint32_t>(length);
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

namespace {

// Code points as the host stores a 32-bit number.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char* CodePoints = "UTF-32BE";
#else
constexpr const char* CodePoints = "UTF-32LE";
#endif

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
    bool whole = iconv(conversion, &in, &inputSize, &out, &outLeft) != static_cast<std::size_t>(-1) && inputSize == 0;
    // Ends any shift state: stateful sets owe the closing sequence.
    whole = whole && iconv(conversion, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(conversion);
    written = outputSize - outLeft;
    return whole;
}

const char* messageDomain = nullptr;  // gettext's, once a language is chosen

bool IsUtf8(const char* charset) { return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0; }

}  // namespace

void ChooseLanguage(const char* domain, const char* directory, const BuiltInCatalog*, std::uint32_t) {
    // The C library's catalogs, for the locale (LC_MESSAGES, LANGUAGE),
    // in the locale's character set.
    TakeLocale();
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(domain, directory);
    // UTF-8, as every text inside pracdat is; WriteText puts it in the locale's set.
    bind_textdomain_codeset(domain, "UTF-8");
    messageDomain = domain;
}

const char* Translate(const char* text) { return messageDomain != nullptr ? dgettext(messageDomain, text) : text; }

const char* TranslatePlural(const char* singular, const char* plural, std::uint64_t n) {
    if (messageDomain == nullptr) return n == 1 ? singular : plural;
    // Past an unsigned long, reduced as gettext's manual says: the rules
    // look at the last digits only.
    const unsigned long number = n > 1000000 ? 1000000 + n % 1000000 : static_cast<unsigned long>(n);
    return dngettext(messageDomain, singular, plural, number);
}

bool LocaleCharset(char* name, std::uint32_t size) {
    const char* codeset = CharsetName("");
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    // The C locale calls its set ASCII, and means bytes.
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) return false;
    std::snprintf(name, size, "%s", codeset);
    return true;
}

bool TypedCharset(char* name, std::uint32_t size) { return LocaleCharset(name, size); }

bool DecimalComma() {
    // The environment's numbers alone, without making them the process's:
    // the C library's own conversions stay in the C locale's.
    const locale_t numbers = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (numbers == static_cast<locale_t>(nullptr)) return false;
    const char* mark = nl_langinfo_l(RADIXCHAR, numbers);
    const bool comma = mark != nullptr && std::strcmp(mark, ",") == 0;
    freelocale(numbers);
    return comma;
}

bool TextCharset(char* name, std::uint32_t size) { return LocaleCharset(name, size); }

bool StreamIsConsole(Stream) { return false; }

std::int32_t WriteText(Stream stream, const char* utf8, std::uint32_t size) {
    const int descriptor = stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO;
    char charset[64];
    const bool named = LocaleCharset(charset, sizeof charset);
    if (!named || IsUtf8(charset) || size == 0) return WriteStream(descriptor, utf8, size);
    // Another set: what it lacks becomes its nearest or '?' (glibc's
    // //TRANSLIT); text that is no UTF-8 is the locale's already.
    char target[96];
    std::snprintf(target, sizeof target, "%s//TRANSLIT", charset);
    static char converted[4 * 65536];
    std::size_t written = 0;
    if (size <= 65536 && Convert(target, "UTF-8", utf8, size, converted, sizeof converted, written))
        return WriteStream(descriptor, converted, static_cast<std::uint32_t>(written));
    return WriteStream(descriptor, utf8, size);
}

void posix::LocaleToUtf8(char* text, std::uint32_t size) {
    char charset[64];
    if (!LocaleCharset(charset, sizeof charset) || IsUtf8(charset)) return;
    char converted[1024];
    std::size_t written = 0;
    if (Convert("UTF-8", charset, text, std::strlen(text), converted, sizeof converted - 1, written))
        std::snprintf(text, size, "%.*s", static_cast<int>(written), converted);
}

bool CharsetKnown(const char* charset) {
    const iconv_t conversion = iconv_open(CodePoints, CharsetName(charset));
    if (conversion == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(conversion);
    return true;
}

bool DecodeText(const char* charset, const unsigned char* bytes, std::uint32_t count, std::uint32_t* codePoints,
                std::uint32_t capacity, std::uint32_t& decoded) {
    std::size_t written = 0;
    const bool whole = Convert(CodePoints, CharsetName(charset), reinterpret_cast<const char*>(bytes), count,
                               reinterpret_cast<char*>(codePoints), capacity * 4u, written);
    decoded = static_cast<std::uint32_t>(written / 4);
    return whole;
}

bool EncodeText(const char* charset, const std::uint32_t* codePoints, std::uint32_t count, unsigned char* bytes,
                std::uint32_t capacity, std::uint32_t& encoded) {
    std::size_t written = 0;
    const bool whole = Convert(CharsetName(charset), CodePoints, reinterpret_cast<const char*>(codePoints), count * 4u,
                               reinterpret_cast<char*>(bytes), capacity, written);
    encoded = static_cast<std::uint32_t>(written);
    return whole;
}

}  // namespace platform
