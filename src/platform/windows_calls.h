// The calls that the Windows layer makes of the system, gathered in one
// table so that a test build can put a failing layer beneath it. The
// program itself never changes the table.
//
// Made outside it: the calls that read the process's own state or convert
// text and touch nothing (GetStdHandle, GetACP, GetOEMCP, GetCPInfo,
// GetConsoleCP, GetConsoleOutputCP, GetConsoleMode, the code-page
// conversions, GetModuleFileNameW, GetModuleHandleW, GetFullPathNameW,
// GetTempPathW, GetEnvironmentVariableW, GetCommandLineW,
// GetUserDefaultUILanguage, LCIDToLocaleName, GetLocaleInfoEx,
// FormatMessageW, the heap, the security descriptor built in memory), and
// the error report's own write.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

struct WindowsCalls {
    // Files and directories.
    // clang-format takes HANDLE for a macro's name here.
    // clang-format off
    HANDLE (*createFile)(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                         DWORD flags);
    // clang-format on
    BOOL (*readFile)(HANDLE file, void* buffer, DWORD size, DWORD* read, OVERLAPPED* at);
    BOOL (*writeFile)(HANDLE file, const void* bytes, DWORD size, DWORD* written, OVERLAPPED* at);
    BOOL (*setFilePointerEx)(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method);
    BOOL (*getFileSizeEx)(HANDLE file, LARGE_INTEGER* size);
    BOOL (*closeHandle)(HANDLE handle);
    BOOL (*flushFileBuffers)(HANDLE file);
    BOOL (*setEndOfFile)(HANDLE file);
    BOOL (*setFileInformation)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information, DWORD size);
    // Takes, without waiting, the lock of a register: a byte far past any
    // register's end, exclusive for a save, shared for a reader.
    BOOL (*lockFile)(HANDLE file, BOOL exclusive);
    BOOL (*moveFileEx)(LPCWSTR from, LPCWSTR to, DWORD flags);
    // The replaced file kept under `backup` until the replacement is in place.
    BOOL (*replaceFile)(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup);
    BOOL (*getFileInformation)(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
    DWORD (*getFileType)(HANDLE handle);
    BOOL (*deleteFile)(LPCWSTR name);
    BOOL (*createDirectory)(LPCWSTR name, SECURITY_ATTRIBUTES* security);
    BOOL (*removeDirectory)(LPCWSTR name);
    HANDLE (*findFirstFile)(LPCWSTR pattern, WIN32_FIND_DATAW* found);
    BOOL (*findNextFile)(HANDLE search, WIN32_FIND_DATAW* found);
    BOOL (*findClose)(HANDLE search);
    // Gives a file the access its directory passes on, as a new file has.
    DWORD (*inheritAccess)(HANDLE file);
    // Whether a file belongs to the user this process runs as, or to the owner of `other`.
    BOOL (*ownedHere)(HANDLE file, HANDLE other);
    // The process.
    BOOL (*randomBytes)(void* buffer, ULONG size);
    BOOL (*setConsoleCtrlHandler)(PHANDLER_ROUTINE handler, BOOL add);
    // Starts a process with the standard handles, waits for it, and gives its exit code.
    BOOL (*runProcess)(LPWSTR commandLine, DWORD* exitCode);
    // Characters to a console, whatever its code page.
    BOOL (*writeConsole)(HANDLE console, const wchar_t* text, DWORD length, DWORD* written);
    void (*exitProcess)(UINT status);
};

extern WindowsCalls windowsCalls;

}  // namespace platform
