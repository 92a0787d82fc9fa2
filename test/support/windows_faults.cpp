// Linked only into the test binary prac_faulty.exe: fails the Nth kernel32
// call of the Windows layer, as the environment asks (the same variables as
// the POSIX layer's: PRAC_FAULT_AT, PRAC_FAULT = io or short, PRAC_FAULT_LOG).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/windows_calls.h"

namespace {

long failAt = 0;
bool shortFault = false;
long calls = 0;
const char* failedKind = "none";

bool IsInput(HANDLE handle) { return handle == GetStdHandle(STD_INPUT_HANDLE); }
bool IsOutput(HANDLE handle) { return handle == GetStdHandle(STD_OUTPUT_HANDLE); }

// True when this call is the one to fail; a short fault shortens reads and
// writes and leaves other calls alone.
bool Fails(const char* kind, bool shortable, bool& makeShort) {
    makeShort = false;
    if (++calls != failAt) return false;
    if (shortFault) {
        if (!shortable) return false;
        failedKind = kind;
        makeShort = true;
        return false;
    }
    failedKind = kind;
    SetLastError(ERROR_IO_DEVICE);
    return true;
}

bool Fails(const char* kind) {
    bool ignored;
    return Fails(kind, false, ignored);
}

HANDLE Open(LPCWSTR name, DWORD access, DWORD share, DWORD disposition) {
    if (Fails("open")) return INVALID_HANDLE_VALUE;
    return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD* read) {
    bool makeShort;
    if (Fails(IsInput(file) ? "read-input" : "read", true, makeShort)) return FALSE;
    return ReadFile(file, buffer, makeShort && size > 1 ? size / 2 : size, read, nullptr);
}

BOOL Write(HANDLE file, const void* bytes, DWORD size, DWORD* written) {
    bool makeShort;
    if (Fails(IsOutput(file) ? "write-output" : "write", true, makeShort)) return FALSE;
    return WriteFile(file, bytes, makeShort && size > 1 ? size / 2 : size, written, nullptr);
}

BOOL Position(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) {
    return Fails("position") ? FALSE : SetFilePointerEx(file, distance, position, method);
}
BOOL Size(HANDLE file, LARGE_INTEGER* size) { return Fails("size") ? FALSE : GetFileSizeEx(file, size); }
// As the system does, a failed close still releases the handle.
BOOL Close(HANDLE handle) {
    const bool fails = Fails("close");
    const BOOL closed = CloseHandle(handle);
    if (fails) SetLastError(ERROR_IO_DEVICE);
    return fails ? FALSE : closed;
}
BOOL Flush(HANDLE file) { return Fails("flush") ? FALSE : FlushFileBuffers(file); }
BOOL Move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    return Fails("rename") ? FALSE : MoveFileExW(from, to, flags);
}
BOOL Replace(LPCWSTR replaced, LPCWSTR replacement) {
    return Fails("rename") ? FALSE
                           : ReplaceFileW(replaced, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                          nullptr, nullptr);
}
BOOL Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    return Fails("size") ? FALSE : GetFileInformationByHandle(file, information);
}
DWORD Type(HANDLE handle) {
    return Fails(IsOutput(handle) ? "stat-output" : "size") ? FILE_TYPE_UNKNOWN : GetFileType(handle);
}

BOOL Delete(LPCWSTR name) { return Fails("unlink") ? FALSE : DeleteFileW(name); }
BOOL Run(LPWSTR commandLine, DWORD* exitCode) {
    if (Fails("fork")) return FALSE;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return FALSE;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return TRUE;
}

void Exit(UINT status) {
    if (const char* log = std::getenv("PRAC_FAULT_LOG")) {
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%ld %s\n", calls, failedKind);
        const HANDLE file = CreateFileA(log, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written;
            WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
            CloseHandle(file);
        }
    }
    ExitProcess(status);
}

struct Install {
    Install() {
        const char* at = std::getenv("PRAC_FAULT_AT");
        const char* fault = std::getenv("PRAC_FAULT");
        failAt = at ? std::atol(at) : 0;
        shortFault = fault && std::strcmp(fault, "short") == 0;
        platform::windowsCalls = {Open,  Read,    Write,       Position,    Size,   Close,
                                  Flush, Move,    Replace,     Information, Type,   Delete,
                                  Run,   Exit};
    }
} install;

}  // namespace
