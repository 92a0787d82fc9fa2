// The kernel32 calls that the Windows layer makes for files and standard
// streams, gathered in one table so that a test build can put a failing
// layer beneath it. The program itself never changes the table.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

struct WindowsCalls {
    HANDLE (*createFile)(LPCWSTR name, DWORD access, DWORD share, DWORD disposition);
    BOOL (*readFile)(HANDLE file, void* buffer, DWORD size, DWORD* read);
    BOOL (*writeFile)(HANDLE file, const void* bytes, DWORD size, DWORD* written);
    BOOL (*setFilePointerEx)(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method);
    BOOL (*getFileSizeEx)(HANDLE file, LARGE_INTEGER* size);
    BOOL (*closeHandle)(HANDLE handle);
    BOOL (*flushFileBuffers)(HANDLE file);
    BOOL (*moveFileEx)(LPCWSTR from, LPCWSTR to, DWORD flags);
    BOOL (*replaceFile)(LPCWSTR replaced, LPCWSTR replacement);
    BOOL (*getFileInformation)(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
    DWORD (*getFileType)(HANDLE handle);
    BOOL (*deleteFile)(LPCWSTR name);
    // Starts a process with the standard handles, waits for it, and gives its exit code.
    BOOL (*runProcess)(LPWSTR commandLine, DWORD* exitCode);
    void (*exitProcess)(UINT status);
};

extern WindowsCalls windowsCalls;

}  // namespace platform
