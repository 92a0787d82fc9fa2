// The platform layer on Windows: kernel32 only. System error codes are
// already the program's codes and pass through unchanged.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/windows_calls.h"

namespace platform {
namespace {

// Plain functions, so that the table below needs no start-up code.
HANDLE CallCreateFile(LPCWSTR name, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}
BOOL CallReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read) {
    return ::ReadFile(file, buffer, size, read, nullptr);
}
BOOL CallWriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written) {
    return ::WriteFile(file, bytes, size, written, nullptr);
}
BOOL CallSetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) {
    return SetFilePointerEx(file, distance, position, method);
}
BOOL CallGetFileSizeEx(HANDLE file, LARGE_INTEGER* size) { return GetFileSizeEx(file, size); }
BOOL CallCloseHandle(HANDLE handle) { return CloseHandle(handle); }
BOOL CallFlushFileBuffers(HANDLE file) { return FlushFileBuffers(file); }
BOOL CallMoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) { return MoveFileExW(from, to, flags); }
// The replaced file's attributes and access control lists go to the replacement.
BOOL CallReplaceFile(LPCWSTR replaced, LPCWSTR replacement) {
    return ReplaceFileW(replaced, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr);
}
BOOL CallGetFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    return GetFileInformationByHandle(file, information);
}
DWORD CallGetFileType(HANDLE handle) { return GetFileType(handle); }
void CallExitProcess(UINT status) { ::ExitProcess(status); }
BOOL CallDeleteFile(LPCWSTR name) { return DeleteFileW(name); }
BOOL CallRunProcess(LPWSTR commandLine, DWORD* exitCode) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return FALSE;
    const BOOL waited = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                        GetExitCodeProcess(process.hProcess, exitCode);
    const DWORD error = GetLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    SetLastError(error);
    return waited;
}

}  // namespace

WindowsCalls windowsCalls = {CallCreateFile,       CallReadFile,       CallWriteFile,
                             CallSetFilePointerEx, CallGetFileSizeEx,  CallCloseHandle,
                             CallFlushFileBuffers, CallMoveFileEx,     CallReplaceFile,
                             CallGetFileInformation, CallGetFileType,  CallDeleteFile,
                             CallRunProcess,       CallExitProcess};

namespace {

WindowsCalls& sys = windowsCalls;

UINT ansiCodePage = CP_ACP;

std::int32_t LastCode() {
    const DWORD code = GetLastError();
    return code == 0 ? 31 : static_cast<std::int32_t>(code);  // a refusal is never success
}

HANDLE AsHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle FromHandle(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

bool Widen(const char* text, wchar_t* wide, int size) {
    return MultiByteToWideChar(ansiCodePage, 0, text, -1, wide, size) > 0;
}

// The full path of a name: not every ReplaceFileW takes relative ones.
bool WidenFull(const char* text, wchar_t* full, DWORD size) {
    wchar_t wide[MAX_PATH];
    if (!Widen(text, wide, MAX_PATH)) return false;
    const DWORD length = GetFullPathNameW(wide, size, full, nullptr);
    return length > 0 && length < size;
}

HANDLE OpenForReadingAndWriting(const wchar_t* name, DWORD disposition) {
    return sys.createFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          disposition);
}

}  // namespace

void StartUp() { ansiCodePage = GetACP(); }

void ExitProcess(int status) {
    sys.exitProcess(static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));  // the table's entry is not declared noreturn
}

bool OpenStandardInput(Handle& input) {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    input = FromHandle(handle);
    return true;
}

bool OpenStandardOutput(Handle& output, bool& isConsole) {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    const DWORD type = sys.getFileType(handle);
    if (type == FILE_TYPE_UNKNOWN) return false;
    output = FromHandle(handle);
    isConsole = type == FILE_TYPE_CHAR;
    return true;
}

std::int32_t ReadStream(Handle input, void* buffer, std::uint32_t size,
                        std::uint32_t& delivered) {
    DWORD read = 0;
    const BOOL done = sys.readFile(AsHandle(input), buffer, size, &read);
    delivered = done ? read : 0;
    return done ? 0 : LastCode();
}

std::int32_t WriteStream(Handle output, const void* bytes, std::uint32_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD written = 0;
        if (!sys.writeFile(AsHandle(output), next, size, &written)) return LastCode();
        if (written == 0) return 29;  // ERROR_WRITE_FAULT: no progress
        next += written;
        size -= written;
    }
    return 0;
}

void WriteStandardError(const char* bytes, std::uint32_t size) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
    // The report is read in a console, whose code page is the OEM one.
    wchar_t wide[2048];
    char oem[4096];
    const int wideLength = MultiByteToWideChar(ansiCodePage, 0, bytes, static_cast<int>(size),
                                               wide, 2048);
    const int oemLength = wideLength > 0 ? WideCharToMultiByte(CP_OEMCP, 0, wide, wideLength,
                                                               oem, sizeof oem, nullptr, nullptr)
                                         : 0;
    DWORD written = 0;
    if (oemLength > 0) {
        ::WriteFile(handle, oem, static_cast<DWORD>(oemLength), &written, nullptr);
    } else {
        ::WriteFile(handle, bytes, size, &written, nullptr);
    }
}

namespace {

// An existing file shared for reading and writing with other processes.
std::int32_t OpenShared(const char* name, DWORD access, Handle& file) {
    wchar_t wide[MAX_PATH];
    if (!Widen(name, wide, MAX_PATH)) return LastCode();
    const HANDLE handle = sys.createFile(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return LastCode();
    file = FromHandle(handle);
    return 0;
}

}  // namespace

std::int32_t OpenExistingFile(const char* name, Handle& file) {
    return OpenShared(name, GENERIC_READ | GENERIC_WRITE, file);
}

std::int32_t FilePosition(Handle file, std::uint64_t& position) {
    LARGE_INTEGER zero{}, current{};
    if (!sys.setFilePointerEx(AsHandle(file), zero, &current, FILE_CURRENT)) return LastCode();
    position = static_cast<std::uint64_t>(current.QuadPart);
    return 0;
}

std::int32_t FileSize(Handle file, std::uint64_t& size) {
    LARGE_INTEGER bytes{};
    if (!sys.getFileSizeEx(AsHandle(file), &bytes)) return LastCode();
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return 0;
}

std::int32_t ReadFile(Handle file, void* buffer, std::uint32_t size, std::uint32_t& delivered) {
    return ReadStream(file, buffer, size, delivered);
}

std::int32_t WriteFile(Handle file, const void* bytes, std::uint32_t size,
                       std::uint32_t& accepted) {
    DWORD written = 0;
    const BOOL done = sys.writeFile(AsHandle(file), bytes, size, &written);
    accepted = done ? written : 0;
    return done ? 0 : LastCode();
}

std::int32_t CloseFile(Handle file) { return sys.closeHandle(AsHandle(file)) ? 0 : LastCode(); }

namespace {

constexpr std::int32_t InPlaceInstead = -1;

// A new file beside the target. InPlaceInstead when the old file exists and
// no new file can be made beside it.
std::int32_t BeginAside(Save& save, bool hadTarget) {
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        std::snprintf(save.temporaryName, sizeof save.temporaryName, "%s.%lu-%u.tmp",
                      save.targetName, GetCurrentProcessId(), attempt);
        wchar_t temporary[MAX_PATH];
        if (!Widen(save.temporaryName, temporary, MAX_PATH)) break;
        const HANDLE handle = sys.createFile(temporary, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
        if (handle != INVALID_HANDLE_VALUE) {
            save.file = FromHandle(handle);
            save.hadTarget = hadTarget;
            return 0;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS) continue;
        save.temporaryName[0] = '\0';
        // A directory that takes no new file: the old one is rewritten.
        if (hadTarget && error == ERROR_ACCESS_DENIED) return InPlaceInstead;
        return LastCode();
    }
    save.temporaryName[0] = '\0';
    return LastCode();  // a name that did not convert, or every name taken (ERROR_FILE_EXISTS)
}

std::int32_t BeginInPlace(Save& save, const wchar_t* target, bool regular) {
    const HANDLE handle = OpenForReadingAndWriting(target, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) return LastCode();
    save.file = FromHandle(handle);
    save.inPlace = true;
    save.regular = regular;
    return 0;
}

}  // namespace

std::int32_t BeginSave(const char* name, Save& save) {
    save = Save{};
    if (std::strlen(name) >= sizeof save.targetName) return 206;
    std::strcpy(save.targetName, name);
    wchar_t target[MAX_PATH];
    if (!Widen(name, target, MAX_PATH)) return LastCode();

    // The refusals an ordinary create would meet (read-only, a directory,
    // a process holding it without sharing), before anything is written.
    const HANDLE existing = OpenForReadingAndWriting(target, OPEN_EXISTING);
    if (existing == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return LastCode();
        return BeginAside(save, false);
    }
    // A hard link or a device would not survive a replacement.
    const DWORD type = sys.getFileType(existing);
    const bool regular = type == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION information{};
    std::int32_t code = 0;
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) code = LastCode();
    if (regular && !sys.getFileInformation(existing, &information)) code = LastCode();
    sys.closeHandle(existing);
    if (code != 0) return code;
    if (regular && information.nNumberOfLinks == 1) {
        code = BeginAside(save, true);
        if (code != InPlaceInstead) return code;
    }
    return BeginInPlace(save, target, regular);
}

std::int32_t CommitSave(Save& save) {
    std::int32_t code = 0;
    if ((!save.inPlace || save.regular) && !sys.flushFileBuffers(AsHandle(save.file))) code = LastCode();
    if (!sys.closeHandle(AsHandle(save.file)) && code == 0) code = LastCode();
    save.file = -1;
    if (save.inPlace) return code;
    wchar_t temporary[MAX_PATH], target[MAX_PATH];
    if (code == 0 && (!WidenFull(save.temporaryName, temporary, MAX_PATH) ||
                      !WidenFull(save.targetName, target, MAX_PATH)))
        code = LastCode();
    if (code == 0) {
        const BOOL moved = save.hadTarget ? sys.replaceFile(target, temporary)
                                          : sys.moveFileEx(temporary, target,
                                                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!moved) code = LastCode();
    }
    if (code != 0) AbandonSave(save);
    save.temporaryName[0] = '\0';
    return code;
}

void AbandonSave(Save& save) {
    if (save.file != -1) sys.closeHandle(AsHandle(save.file));
    save.file = -1;
    wchar_t temporary[MAX_PATH];
    if (!save.inPlace && save.temporaryName[0] != '\0' && Widen(save.temporaryName, temporary, MAX_PATH))
        DeleteFileW(temporary);
    save.temporaryName[0] = '\0';
}

bool DecodeCharacter(const unsigned char* bytes, int count, std::uint16_t& unit) {
    wchar_t character = 0;
    if (MultiByteToWideChar(ansiCodePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                            count, &character, 1) != 1)
        return false;
    unit = static_cast<std::uint16_t>(character);
    return true;
}

int WholeCharacterLength(const unsigned char* bytes, int count) {
    CPINFO info{};
    if (!GetCPInfo(ansiCodePage, &info) || info.MaxCharSize <= 1) return count;
    int whole = 0;
    while (whole < count) {
        int length = 1;
        const unsigned char lead = bytes[whole];
        if (ansiCodePage == CP_UTF8) {
            length = lead >= 0xC2 && lead <= 0xDF ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 1;
            for (int i = 1; i < length && whole + i < count; ++i) {
                if ((bytes[whole + i] & 0xC0) != 0x80) length = 1;  // no character: a byte of its own
            }
        } else if (IsDBCSLeadByteEx(ansiCodePage, lead)) {
            length = 2;
        }
        if (whole + length > count) break;  // the bytes end inside a character
        whole += length;
    }
    return whole;
}

void ExecutableName(char* buffer, std::uint32_t size) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = L"prac.exe";
    if (length > 0 && length < MAX_PATH) {
        const wchar_t* slash = std::wcsrchr(path, L'\\');
        const wchar_t* forward = std::wcsrchr(path, L'/');
        if (forward > slash) slash = forward;
        name = slash ? slash + 1 : path;
    }
    if (WideCharToMultiByte(ansiCodePage, 0, name, -1, buffer, static_cast<int>(size), nullptr,
                            nullptr) == 0)
        std::snprintf(buffer, size, "prac.exe");
}

std::uintptr_t ImageBase() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)); }

std::int32_t OpenFileForReading(const char* name, Handle& file) { return OpenShared(name, GENERIC_READ, file); }

std::int32_t CreateTemporaryFile(const char* suffix, char* path, std::uint32_t size, Handle& file) {
    wchar_t directory[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, directory);
    if (length == 0 || length >= MAX_PATH) return LastCode();
    char narrow[MAX_PATH * 2];
    if (WideCharToMultiByte(ansiCodePage, 0, directory, -1, narrow, sizeof narrow, nullptr, nullptr) == 0)
        return LastCode();
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const int written = std::snprintf(path, size, "%spracdat-%lu-%u%s", narrow, GetCurrentProcessId(),
                                          attempt, suffix);
        if (written < 0 || static_cast<std::uint32_t>(written) >= size) return ERROR_FILENAME_EXCED_RANGE;
        wchar_t wide[MAX_PATH];
        if (!Widen(path, wide, MAX_PATH)) return LastCode();
        const HANDLE handle = sys.createFile(wide, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
        if (handle != INVALID_HANDLE_VALUE) {
            file = FromHandle(handle);
            return 0;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return LastCode();
    }
    return ERROR_FILE_EXISTS;
}

std::int32_t RemoveFile(const char* name) {
    wchar_t wide[MAX_PATH];
    if (!Widen(name, wide, MAX_PATH)) return LastCode();
    return sys.deleteFile(wide) ? 0 : LastCode();
}

bool EnvironmentValue(const char* name, char* buffer, std::uint32_t size) {
    const DWORD length = GetEnvironmentVariableA(name, buffer, size);
    return length > 0 && length < size;
}

const char* DefaultEditor() { return "notepad"; }

std::int32_t RunEditor(const char* command, const char* file, int& status) {
    // The command as the user gave it, then the file as one quoted argument.
    char line[2048];
    const int length = std::snprintf(line, sizeof line, "%s \"%s\"", command, file);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof line) return ERROR_FILENAME_EXCED_RANGE;
    wchar_t wide[2048];
    if (MultiByteToWideChar(ansiCodePage, 0, line, -1, wide, 2048) == 0) return LastCode();
    DWORD exitCode = 0;
    if (!sys.runProcess(wide, &exitCode)) return LastCode();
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

}  // namespace

bool CharsetKnown(const char* charset) {
    const UINT page = CodePageOf(charset);
    return page != 0 && IsValidCodePage(page);
}

bool DecodeText(const char* charset, const unsigned char* bytes, std::uint32_t count, std::uint32_t* codePoints,
                std::uint32_t capacity, std::uint32_t& decoded) {
    decoded = 0;
    if (count == 0) return true;
    wchar_t units[2048];
    const int length = MultiByteToWideChar(CodePageOf(charset), MB_ERR_INVALID_CHARS,
                                           reinterpret_cast<const char*>(bytes), static_cast<int>(count), units, 2048);
    if (length <= 0) return false;
    for (int i = 0; i < length; ++i) {
        std::uint32_t point = units[i];
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00u);
        if (decoded == capacity) return false;
        codePoints[decoded++] = point;
    }
    return true;
}

bool EncodeText(const char* charset, const std::uint32_t* codePoints, std::uint32_t count, unsigned char* bytes,
                std::uint32_t capacity, std::uint32_t& encoded) {
    encoded = 0;
    if (count == 0) return true;
    wchar_t units[2048];
    int length = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t point = codePoints[i];
        if (length > 2040 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        if (point >= 0x10000) {
            units[length++] = static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
            units[length++] = static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            units[length++] = static_cast<wchar_t>(point);
        }
    }
    const UINT page = CodePageOf(charset);
    BOOL lossy = FALSE;
    const bool utf8 = page == CP_UTF8;
    const int written = WideCharToMultiByte(page, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, units, length,
                                            reinterpret_cast<char*>(bytes), static_cast<int>(capacity), nullptr,
                                            utf8 ? nullptr : &lossy);
    if (written <= 0 || lossy) return false;
    encoded = static_cast<std::uint32_t>(written);
    return true;
}

}  // namespace platform
