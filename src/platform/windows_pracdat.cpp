// What only pracdat needs of Windows: files opened for reading whatever
// they are, a scratch file for an editor, the editor itself, and character
// sets by name.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/message_catalog.h"
#include "platform/platform.h"
#include "platform/temporary_names.h"
#include "platform/windows_internal.h"

namespace platform {

using namespace windows;

std::int32_t OpenFileForReading(const char* name, bool, Handle& file, FileKind& kind) {
    // Opening a named pipe does not wait for its writer here.
    static wchar_t path[MaxPath];
    if (!SystemPath(name, path)) return LastCode();
    const HANDLE handle = sys.createFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return LastCode();
    const DWORD type = sys.getFileType(handle);
    kind = type == FILE_TYPE_DISK   ? FileKind::Regular
           : type == FILE_TYPE_CHAR ? FileKind::Device
           : type == FILE_TYPE_PIPE ? FileKind::NamedPipe
                                    : FileKind::Other;
    file = FromHandle(handle);
    return 0;
}

namespace {

constexpr char ScratchPrefix[] = "pracdat-";

// What the control handler needs to remove a scratch file and its
// directory: each path is written whole before the state names it, since
// the handler runs on a thread of its own at any moment.
enum : LONG { NothingPending = 0, DirectoryPending = 1, FilePending = 2 };
volatile LONG scratchPending = NothingPending;
wchar_t pendingDirectory[MaxPath], pendingFile[MaxPath];

BOOL WINAPI RemoveScratch(DWORD) {
    const LONG pending = InterlockedCompareExchange(&scratchPending, 0, 0);
    // Straight to the system, on the handler's own thread.
    if (pending == FilePending) DeleteFileW(pendingFile);
    if (pending != NothingPending) RemoveDirectoryW(pendingDirectory);
    return FALSE;
}

}  // namespace

std::int32_t CreateScratchFile(const char* name, Scratch& scratch, Handle& file) {
    scratch = Scratch{};
    static bool installed = false;
    if (!installed && !sys.setConsoleCtrlHandler(RemoveScratch, TRUE)) return LastCode();
    installed = true;
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH) return LastCode();
    char narrow[MAX_PATH * 4];
    if (WideCharToMultiByte(ansiCodePage, 0, temporary, -1, narrow, sizeof narrow, nullptr, nullptr) == 0)
        return LastCode();
    // A directory of its own that only this user may enter; held open
    // without sharing its deletion, so nobody can move it or put another in
    // its place, and the file's path stays the one made here.
    std::int32_t code = CodeFileExists;
    for (int attempt = 0; attempt < 100 && code == CodeFileExists; ++attempt) {
        char directory[sizeof ScratchPrefix + names::RandomLength] = {};
        std::memcpy(directory, ScratchPrefix, sizeof ScratchPrefix - 1);
        unsigned char random[names::RandomLength];
        RandomBytes(random, names::RandomLength);
        names::LettersFrom(random, names::RandomLength, directory + sizeof ScratchPrefix - 1);
        std::snprintf(scratch.path, sizeof scratch.path, "%s%s", narrow, directory);
        if (!SystemPath(scratch.path, pendingDirectory)) return LastCode();
        if (sys.createDirectory(pendingDirectory, OwnerOnly())) {
            code = 0;
        } else {
            code = GetLastError() == ERROR_ALREADY_EXISTS ? CodeFileExists : LastCode();
        }
    }
    if (code != 0) return code;
    InterlockedExchange(&scratchPending, DirectoryPending);
    const HANDLE held = sys.createFile(pendingDirectory, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (held == INVALID_HANDLE_VALUE) code = LastCode();
    scratch.directory = FromHandle(held);
    const std::size_t used = std::strlen(scratch.path);
    if (code == 0 && std::snprintf(scratch.path + used, sizeof scratch.path - used, "\\%s", name) >=
                         static_cast<int>(sizeof scratch.path - used))
        code = ERROR_FILENAME_EXCED_RANGE;
    if (code == 0 && !SystemPath(scratch.path, pendingFile)) code = LastCode();
    if (code == 0) InterlockedExchange(&scratchPending, FilePending);
    if (code == 0) {
        const HANDLE handle = sys.createFile(pendingFile, GENERIC_READ | GENERIC_WRITE, 0, OwnerOnly(), CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL);
        if (handle == INVALID_HANDLE_VALUE) code = LastCode();
        file = FromHandle(handle);
    }
    if (code != 0) ReleaseScratch(scratch, false);
    return code;
}

std::int32_t OpenScratchFile(const Scratch&, Handle& file) {
    // By its path, which the held directory keeps pointing at this file.
    const HANDLE handle =
        sys.createFile(pendingFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return LastCode();
    file = FromHandle(handle);
    return 0;
}

void ReleaseScratch(Scratch& scratch, bool keep) {
    if (scratch.directory != NoHandle && AsHandle(scratch.directory) != INVALID_HANDLE_VALUE)
        sys.closeHandle(AsHandle(scratch.directory));
    scratch.directory = NoHandle;
    // Nothing pending first: the handler never removes what is being removed here.
    const LONG pending = InterlockedExchange(&scratchPending, NothingPending);
    if (!keep && pending == FilePending) sys.deleteFile(pendingFile);
    if (!keep && pending != NothingPending) sys.removeDirectory(pendingDirectory);
}

std::uint32_t EnvironmentValue(const char* name, char* buffer, std::uint32_t size) {
    const DWORD length = GetEnvironmentVariableA(name, buffer, size);
    // Too small a buffer: the length needed, its NUL included.
    return length >= size ? length - 1 : length;
}

const char* DefaultEditor() { return "notepad"; }

std::int32_t RunEditor(const char* command, const char* file, int& status) {
    // The command as the user gave it, then the file as one quoted argument.
    static wchar_t line[MaxPath];
    const int commandLength = MultiByteToWideChar(ansiCodePage, 0, command, -1, line, MaxPath);
    if (commandLength == 0) return LastCode();
    const int used = commandLength - 1;
    if (used + 4 >= MaxPath) return ERROR_FILENAME_EXCED_RANGE;
    line[used] = L' ';
    line[used + 1] = L'"';
    const int fileLength = MultiByteToWideChar(ansiCodePage, 0, file, -1, line + used + 2, MaxPath - used - 4);
    if (fileLength == 0) return LastCode();
    std::wcscpy(line + used + 2 + fileLength - 1, L"\"");
    DWORD exitCode = 0;
    if (!sys.runProcess(line, &exitCode)) return LastCode();
    status = static_cast<int>(exitCode);
    return 0;
}

namespace {

bool SameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

bool NumberAfter(const char* name, const char* prefix, unsigned& number) {
    const std::size_t length = std::strlen(prefix);
    if (std::strlen(name) <= length) return false;
    char head[16] = {};
    std::memcpy(head, name, length < sizeof head - 1 ? length : sizeof head - 1);
    if (!SameName(head, prefix)) return false;
    number = 0;
    for (const char* digit = name + length; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9' || number > 100000) return false;
        number = number * 10 + static_cast<unsigned>(*digit - '0');
    }
    return true;
}

// The code page of a character set's name.
UINT CodePageOf(const char* charset) {
    if (*charset == '\0') return ansiCodePage;
    if (SameName(charset, "UTF-8") || SameName(charset, "UTF8")) return CP_UTF8;
    if (SameName(charset, "ASCII") || SameName(charset, "US-ASCII")) return 20127;
    if (SameName(charset, "LATIN1")) return 28591;
    if (SameName(charset, "LATIN2")) return 28592;
    if (SameName(charset, "KOI8-R")) return 20866;
    unsigned number = 0;
    if (NumberAfter(charset, "ISO-8859-", number) || NumberAfter(charset, "ISO8859-", number))
        return number >= 1 && number <= 16 ? 28590 + number : 0;
    static const char* const prefixes[] = {"CP", "WINDOWS-", "IBM", "MS"};
    for (const char* prefix : prefixes)
        if (NumberAfter(charset, prefix, number)) return number;
    return 0;
}

const BuiltInCatalog* chosenCatalog = nullptr;

// The language that LANGUAGE names first ("cs" of "cs_CZ:en"), as gettext
// reads it; else the user's interface language's ("cs" of "cs-CZ").
std::string WantedLanguage() {
    wchar_t value[256];
    const DWORD length = GetEnvironmentVariableW(L"LANGUAGE", value, 256);
    std::wstring wanted;
    if (length > 0 && length < 256) {
        wanted = value;
    } else if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), value, 256, 0) > 0) {
        wanted = value;
    }
    std::string language;
    for (const wchar_t c : wanted) {
        if (c == L'_' || c == L'-' || c == L'.' || c == L'@' || c == L':') break;
        language += static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c & 0x7F);
    }
    return language;
}

}  // namespace

void ChooseLanguage(const char*, const char*, const BuiltInCatalog* catalogs, std::uint32_t count) {
    const std::string language = WantedLanguage();
    for (std::uint32_t i = 0; i < count; ++i)
        if (language == catalogs[i].language) chosenCatalog = &catalogs[i];
}

const char* Translate(const char* text) {
    std::uint32_t size = 0;
    const char* found =
        chosenCatalog != nullptr ? catalog::Lookup(chosenCatalog->image, chosenCatalog->size, text, size) : nullptr;
    return found != nullptr ? found : text;
}

const char* TranslatePlural(const char* singular, const char* plural, std::uint64_t n) {
    std::uint32_t size = 0;
    const char* found =
        chosenCatalog != nullptr ? catalog::Lookup(chosenCatalog->image, chosenCatalog->size, singular, size) : nullptr;
    if (found == nullptr) return n == 1 ? singular : plural;
    return catalog::Form(found, size, catalog::PluralForm(chosenCatalog->image, chosenCatalog->size, n));
}

namespace {

bool CodePageName(UINT page, char* name, std::uint32_t size) {
    if (page == CP_UTF8) {
        std::snprintf(name, size, "UTF-8");
    } else {
        std::snprintf(name, size, "CP%u", page);
    }
    return true;
}

HANDLE StandardHandle(Stream stream) {
    return GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// The code page of text for a stream that is no console: the console's,
// where the process has one, so that `pracdat ... | more` reads right
// there; else the ANSI code page, as files of text are.
UINT TextCodePage() {
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : ansiCodePage;
}

}  // namespace

bool TypedCharset(char* name, std::uint32_t size) {
    // What prac stores is what the console delivers: its input code page.
    const UINT console = GetConsoleCP();
    return CodePageName(console != 0 ? console : GetOEMCP(), name, size);
}

bool LocaleCharset(char* name, std::uint32_t size) { return CodePageName(ansiCodePage, name, size); }

bool DecimalComma() {
    wchar_t mark[8] = {}, list[8] = {};
    const bool comma =
        GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, mark, 8) > 0 && mark[0] == L',' && mark[1] == L'\0';
    const bool semicolon =
        GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SLIST, list, 8) > 0 && list[0] == L';' && list[1] == L'\0';
    return comma || semicolon;
}

bool TextCharset(char* name, std::uint32_t size) { return CodePageName(TextCodePage(), name, size); }

bool StreamIsConsole(Stream stream) { return IsConsole(StandardHandle(stream)); }

std::int32_t WriteText(Stream stream, const char* utf8, std::uint32_t size) {
    const HANDLE handle = StandardHandle(stream);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return CodeInvalidHandle;
    if (size == 0) return 0;
    // Text that is no UTF-8 (a name the system gave in its ANSI code page)
    // is read as that.
    std::wstring wide(size, L'\0');
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, static_cast<int>(size), wide.data(),
                                     static_cast<int>(size));
    if (length <= 0)
        length =
            MultiByteToWideChar(ansiCodePage, 0, utf8, static_cast<int>(size), wide.data(), static_cast<int>(size));
    if (length <= 0) return LastCode();
    if (IsConsole(handle)) {
        for (int at = 0; at < length;) {
            DWORD written = 0;
            if (!sys.writeConsole(handle, wide.data() + at, static_cast<DWORD>(length - at), &written))
                return LastCode();
            if (written == 0) return CodeWriteFault;
            at += static_cast<int>(written);
        }
        return 0;
    }
    const UINT page = TextCodePage();
    const int bytes = WideCharToMultiByte(page, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return LastCode();
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(page, 0, wide.data(), length, text.data(), bytes, nullptr, nullptr);
    return WriteStream(FromHandle(handle), text.data(), static_cast<std::uint32_t>(text.size()));
}

namespace {

// UTF-16 units for a conversion: on the stack for a name, from the
// process's heap for a whole text (no C++ runtime: prac.exe links this too).
struct UnitBuffer {
    wchar_t local[2048];
    wchar_t* data;
    std::uint64_t size;
    explicit UnitBuffer(std::uint64_t units) : size(units) {
        data =
            units <= 2048
                ? local
                : static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(units * sizeof(wchar_t))));
    }
    ~UnitBuffer() {
        if (data != nullptr && data != local) HeapFree(GetProcessHeap(), 0, data);
    }
    UnitBuffer(const UnitBuffer&) = delete;
    UnitBuffer& operator=(const UnitBuffer&) = delete;
};

}  // namespace

bool CharsetKnown(const char* charset) {
    const UINT page = CodePageOf(charset);
    return page != 0 && IsValidCodePage(page);
}

bool DecodeText(const char* charset, const unsigned char* bytes, std::uint32_t count, std::uint32_t* codePoints,
                std::uint32_t capacity, std::uint32_t& decoded) {
    decoded = 0;
    if (count == 0) return true;
    // A name's units fit on the stack; a whole text's are as many as its bytes at most.
    UnitBuffer units(count);
    if (units.data == nullptr) return false;
    const int length =
        MultiByteToWideChar(CodePageOf(charset), MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                            static_cast<int>(count), units.data, static_cast<int>(units.size));
    if (length <= 0) return false;
    for (int i = 0; i < length; ++i) {
        std::uint32_t point = units.data[i];
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < length && units.data[i + 1] >= 0xDC00 &&
            units.data[i + 1] <= 0xDFFF)
            point = 0x10000 + ((point - 0xD800) << 10) + (units.data[++i] - 0xDC00u);
        if (decoded == capacity) return false;
        codePoints[decoded++] = point;
    }
    return true;
}

bool EncodeText(const char* charset, const std::uint32_t* codePoints, std::uint32_t count, unsigned char* bytes,
                std::uint32_t capacity, std::uint32_t& encoded) {
    encoded = 0;
    if (count == 0) return true;
    UnitBuffer units(2ull * count);  // a surrogate pair at most for each
    if (units.data == nullptr) return false;
    int length = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t point = codePoints[i];
        if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        if (point >= 0x10000) {
            units.data[length++] = static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
            units.data[length++] = static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            units.data[length++] = static_cast<wchar_t>(point);
        }
    }
    const UINT page = CodePageOf(charset);
    BOOL lossy = FALSE;
    const bool utf8 = page == CP_UTF8;
    const int written = WideCharToMultiByte(page, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, units.data,
                                            length, reinterpret_cast<char*>(bytes), static_cast<int>(capacity), nullptr,
                                            utf8 ? nullptr : &lossy);
    if (written <= 0 || lossy) return false;
    encoded = static_cast<std::uint32_t>(written);
    return true;
}

}  // namespace platform
