// The platform layer on Windows: start-up, the standard streams, files,
// characters and the executable. System error codes are already the
// program's codes and pass through unchanged. The save is in
// windows_save.cpp, what only pracdat needs in windows_pracdat.cpp.
//
// Every call that touches a file, a stream or a process goes through the
// table (windows_calls.h), so that the fault sweep reaches it. Made
// directly: those that read the process's own state or convert text and
// touch nothing (GetStdHandle, GetACP, GetOEMCP, GetCPInfo, GetConsoleCP,
// GetConsoleOutputCP, GetConsoleMode, the code-page conversions, GetModuleFileNameW, GetModuleHandleW, GetFullPathNameW,
// GetTempPathW, GetEnvironmentVariableA and W, GetUserDefaultUILanguage,
// LCIDToLocaleName, FormatMessageA, the security
// descriptor built in memory), and the error report's own write.
#include "platform/windows_internal.h"  // windows.h first: bcrypt.h builds on it

#include <aclapi.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/temporary_names.h"

namespace platform {
namespace {

// Plain functions, so that the table below needs no start-up code.
HANDLE CallCreateFile(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                      DWORD flags) {
    return CreateFileW(name, access, share, security, disposition, flags, nullptr);
}
BOOL CallReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, OVERLAPPED* at) {
    return ::ReadFile(file, buffer, size, read, at);
}
BOOL CallWriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written, OVERLAPPED* at) {
    return ::WriteFile(file, bytes, size, written, at);
}
BOOL CallSetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) {
    return SetFilePointerEx(file, distance, position, method);
}
BOOL CallGetFileSizeEx(HANDLE file, LARGE_INTEGER* size) { return GetFileSizeEx(file, size); }
BOOL CallCloseHandle(HANDLE handle) { return CloseHandle(handle); }
BOOL CallFlushFileBuffers(HANDLE file) { return FlushFileBuffers(file); }
BOOL CallSetEndOfFile(HANDLE file) { return SetEndOfFile(file); }
BOOL CallSetFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information, DWORD size) {
    return SetFileInformationByHandle(file, kind, information, size);
}
// One byte far past the end of any register is its lock: it keeps saves
// and readers apart by agreement, and no other program's reads.
BOOL CallLockFile(HANDLE file, BOOL exclusive) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    return LockFileEx(file, (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}
BOOL CallMoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) { return MoveFileExW(from, to, flags); }
// The replaced file's attributes and access control lists go to the replacement.
BOOL CallReplaceFile(LPCWSTR replaced, LPCWSTR replacement) {
    return ReplaceFileW(replaced, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}
BOOL CallGetFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    return GetFileInformationByHandle(file, information);
}
DWORD CallGetFileType(HANDLE handle) { return GetFileType(handle); }
BOOL CallDeleteFile(LPCWSTR name) { return DeleteFileW(name); }
BOOL CallCreateDirectory(LPCWSTR name, SECURITY_ATTRIBUTES* security) { return CreateDirectoryW(name, security); }
BOOL CallRemoveDirectory(LPCWSTR name) { return RemoveDirectoryW(name); }
HANDLE CallFindFirstFile(LPCWSTR pattern, WIN32_FIND_DATAW* found) { return FindFirstFileW(pattern, found); }
BOOL CallFindNextFile(HANDLE search, WIN32_FIND_DATAW* found) { return FindNextFileW(search, found); }
BOOL CallFindClose(HANDLE search) { return FindClose(search); }
DWORD CallInheritAccess(HANDLE file) {
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return GetLastError();
    return SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, &empty, nullptr);
}
BOOL CallRandomBytes(void* buffer, ULONG size) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), size, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}
BOOL CallSetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) { return SetConsoleCtrlHandler(handler, add); }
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
BOOL CallWriteConsole(HANDLE console, const wchar_t* text, DWORD length, DWORD* written) {
    return WriteConsoleW(console, text, length, written, nullptr);
}
void CallExitProcess(UINT status) { ::ExitProcess(status); }

}  // namespace

WindowsCalls windowsCalls = {
    .createFile = CallCreateFile,
    .readFile = CallReadFile,
    .writeFile = CallWriteFile,
    .setFilePointerEx = CallSetFilePointerEx,
    .getFileSizeEx = CallGetFileSizeEx,
    .closeHandle = CallCloseHandle,
    .flushFileBuffers = CallFlushFileBuffers,
    .setEndOfFile = CallSetEndOfFile,
    .setFileInformation = CallSetFileInformation,
    .lockFile = CallLockFile,
    .moveFileEx = CallMoveFileEx,
    .replaceFile = CallReplaceFile,
    .getFileInformation = CallGetFileInformation,
    .getFileType = CallGetFileType,
    .deleteFile = CallDeleteFile,
    .createDirectory = CallCreateDirectory,
    .removeDirectory = CallRemoveDirectory,
    .findFirstFile = CallFindFirstFile,
    .findNextFile = CallFindNextFile,
    .findClose = CallFindClose,
    .inheritAccess = CallInheritAccess,
    .randomBytes = CallRandomBytes,
    .setConsoleCtrlHandler = CallSetConsoleCtrlHandler,
    .runProcess = CallRunProcess,
    .writeConsole = CallWriteConsole,
    .exitProcess = CallExitProcess,
};

namespace windows {

UINT ansiCodePage = CP_ACP;

std::int32_t LastCode() {
    const DWORD code = GetLastError();
    return code == 0 ? CodeGeneralFailure : static_cast<std::int32_t>(code);
}

bool SystemPath(const char* name, wchar_t (&path)[MaxPath]) {
    // Full, since not every call takes a relative path (Wine's ReplaceFileW
    // refuses one). (Neither call touches the file system.)
    static wchar_t wide[MaxPath], full[MaxPath];
    if (MultiByteToWideChar(ansiCodePage, 0, name, -1, wide, MaxPath) == 0) return false;
    const DWORD length = GetFullPathNameW(wide, MaxPath, full, nullptr);
    if (length == 0 || length >= MaxPath - 8) {
        if (length != 0) SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // The old limit, less room for a temporary file's ending.
    if (length < MAX_PATH - 24 || std::wcsncmp(full, L"\\\\?\\", 4) == 0) {
        std::wcscpy(path, full);
        return true;
    }
    if (full[0] == L'\\' && full[1] == L'\\') {  // \\server\share: \\?\UNC\server\share
        std::swprintf(path, MaxPath, L"\\\\?\\UNC\\%ls", full + 2);
    } else {
        std::swprintf(path, MaxPath, L"\\\\?\\%ls", full);
    }
    return true;
}

void RandomBytes(unsigned char* bytes, int count) {
    if (sys.randomBytes(bytes, static_cast<ULONG>(count))) return;
    // No random source: neither call can fail.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    names::MixedBytes(
        static_cast<std::uint64_t>(now.QuadPart) ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40), bytes,
        count);
}

SECURITY_ATTRIBUTES* OwnerOnly() {
    // The user this process runs as, alone, and nothing passed on from the
    // directory: made once (the calls only fill the buffers given them).
    static SECURITY_DESCRIPTOR descriptor;
    static union {
        ACL acl;
        unsigned char room[256];
    } list;
    static union {
        TOKEN_USER user;
        unsigned char room[256];
    } token;
    static SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    static int made = 0;  // 0 not yet, 1 made, -1 not possible
    if (made == 0) {
        HANDLE process = nullptr;
        DWORD size = 0;
        const bool user = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process) &&
                          GetTokenInformation(process, TokenUser, &token, sizeof token, &size);
        if (process != nullptr) CloseHandle(process);
        made = user && InitializeAcl(&list.acl, sizeof list, ACL_REVISION) &&
                       AddAccessAllowedAce(&list.acl, ACL_REVISION, FILE_ALL_ACCESS, token.user.User.Sid) &&
                       InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                       SetSecurityDescriptorDacl(&descriptor, TRUE, &list.acl, FALSE) &&
                       SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)
                   ? 1
                   : -1;
    }
    return made == 1 ? &attributes : nullptr;
}

}  // namespace windows

using namespace windows;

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

bool InputIsTerminal(Handle input) { return sys.getFileType(AsHandle(input)) == FILE_TYPE_CHAR; }

std::int32_t ReadStream(Handle input, void* buffer, std::uint32_t size, std::uint32_t& delivered) {
    DWORD read = 0;
    const BOOL done = sys.readFile(AsHandle(input), buffer, size, &read, nullptr);
    delivered = done ? read : 0;
    // A pipe whose writer has gone has simply ended.
    if (!done && GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return done ? 0 : LastCode();
}

std::int32_t WriteStream(Handle output, const void* bytes, std::uint32_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD written = 0;
        if (!sys.writeFile(AsHandle(output), next, size, &written, nullptr)) return LastCode();
        if (written == 0) return CodeWriteFault;  // no progress
        next += written;
        size -= written;
    }
    return 0;
}

void WriteStandardError(const char* bytes, std::uint32_t size) {
    // Straight to the system: the report must go out whatever the table does.
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
    // The report is read in a console, whose code page is the OEM one.
    wchar_t wide[2048];
    char oem[4096];
    const int wideLength = MultiByteToWideChar(ansiCodePage, 0, bytes, static_cast<int>(size), wide, 2048);
    const int oemLength =
        wideLength > 0 ? WideCharToMultiByte(CP_OEMCP, 0, wide, wideLength, oem, sizeof oem, nullptr, nullptr) : 0;
    DWORD written = 0;
    if (oemLength > 0) {
        ::WriteFile(handle, oem, static_cast<DWORD>(oemLength), &written, nullptr);
    } else {
        ::WriteFile(handle, bytes, size, &written, nullptr);
    }
}

std::int32_t OpenExistingFile(const char* name, Handle& file) {
    static wchar_t path[MaxPath];
    if (!SystemPath(name, path)) return LastCode();
    const HANDLE handle = sys.createFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return LastCode();
    file = FromHandle(handle);
    return 0;
}

namespace {
void (*lockWaitNotice)(const char* name) = nullptr;
}  // namespace

void SetLockWaitNotice(void (*notice)(const char* name)) { lockWaitNotice = notice; }

std::int32_t windows::LockFile(HANDLE file, bool exclusive, const char* name) {
    // Polled, so that the wait has an end; the clock and the pauses cannot fail.
    const ULONGLONG start = GetTickCount64();
    bool told = false;
    for (;;) {
        if (sys.lockFile(file, exclusive)) return 0;
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return 0;
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return LastCode();
        if (GetTickCount64() - start >= LockWaitSeconds * 1000ull) return CodeLockViolation;
        const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
        if (!told && lockWaitNotice != nullptr && sys.getFileType(standardError) == FILE_TYPE_CHAR)
            lockWaitNotice(name);
        told = true;
        Sleep(20);
    }
}

std::int32_t LockForReading(Handle file, const char* name) { return LockFile(AsHandle(file), false, name); }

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

std::int32_t WriteFile(Handle file, const void* bytes, std::uint32_t size, std::uint32_t& accepted) {
    DWORD written = 0;
    const BOOL done = sys.writeFile(AsHandle(file), bytes, size, &written, nullptr);
    accepted = done ? written : 0;
    return done ? 0 : LastCode();
}

std::int32_t CloseFile(Handle file) { return sys.closeHandle(AsHandle(file)) ? 0 : LastCode(); }

bool DecodeCharacter(const unsigned char* bytes, int count, std::uint16_t& unit) {
    wchar_t character = 0;
    if (MultiByteToWideChar(ansiCodePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes), count, &character,
                            1) != 1)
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
            length = lead >= 0xC2 && lead <= 0xDF   ? 2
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

bool ExecutableDirectory(char*, std::uint32_t) { return false; }  // its catalogs are built in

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
    if (WideCharToMultiByte(ansiCodePage, 0, name, -1, buffer, static_cast<int>(size), nullptr, nullptr) == 0)
        std::snprintf(buffer, size, "prac.exe");
}

std::uintptr_t ImageBase() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)); }

void SystemErrorText(std::int32_t code, char* text, std::uint32_t size) {
    wchar_t wide[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, wide, 512, nullptr);
    // Without the line end and full stop the system puts after its words.
    while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L' ' ||
                          wide[length - 1] == L'.'))
        --length;
    const int written = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text,
                                                         static_cast<int>(size) - 1, nullptr, nullptr)
                                   : 0;
    if (written <= 0) {
        std::snprintf(text, size, "system error %ld", static_cast<long>(code));
        return;
    }
    text[written] = '\0';
}

}  // namespace platform
