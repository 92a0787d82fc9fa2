// Linked only into the test binaries prac_faulty.exe and pracdat_faulty.exe:
// fails a chosen call of the Windows layer, as the environment asks
// (fault_plan.h says how; a signal is POSIX's alone).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/windows_calls.h"
#include "support/fault_plan.h"

namespace {

// Does for the Windows layer what a test asks through the environment: one chosen call fails with
// ERROR_IO_DEVICE, is cut short or is held at a marker file, and the rest go through. The original
// call table is saved in `real` before Install, at the end, replaces it with the wrappers. Each
// wrapper gives its kind to Fails, which consults the plan, and then returns the failure value of
// its own call or forwards to `real`. Exit adds the log line before the process ends. Several
// calls share one kind, so a kind can stand for more than one function.
platform::WindowsCalls real = platform::windowsCalls;
faults::Plan plan;

// Direct system calls, outside the replaced table, so a pause does not add to the count. The empty
// `raise` means that a "signal:S" plan lets the chosen call go ahead, though its kind is still
// logged.
const faults::Hooks hooks = {
    .makeMarker =
        [](const char* path) {
            // CREATE_NEW fails when the marker exists already, which leaves that file in place to
            // be waited for.
            const HANDLE marker =
                CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            // Closed at once: the handle was opened without sharing, and while it stayed open
            // nobody could remove the file to end the pause.
            if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
        },
    .markerExists = [](const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; },
    .nap = [] { Sleep(5); },
    .raise = [](int) {},
};

bool IsInput(HANDLE handle) { return handle == GetStdHandle(STD_INPUT_HANDLE); }
bool IsOutput(HANDLE handle) { return handle == GetStdHandle(STD_OUTPUT_HANDLE); }
bool IsError(HANDLE handle) { return handle == GetStdHandle(STD_ERROR_HANDLE); }

// The error of the call being failed: the plan's, else an I/O error.
DWORD FailingError() { return plan.failing != 0 ? static_cast<DWORD>(plan.failing) : ERROR_IO_DEVICE; }

// True when this call is the one to fail (with FailingError); `makeShort`
// for a read or write to be cut short instead.
bool Fails(const char* kind, bool shortable, bool& makeShort) {
    const faults::Verdict verdict = plan.Decide(kind, shortable, hooks);
    makeShort = verdict == faults::Verdict::Shorten;
    if (verdict != faults::Verdict::Fail) return false;
    SetLastError(FailingError());
    return true;
}

// For calls that cannot be cut short; a "short" plan lets them go ahead, so the flag is never true
// here.
bool Fails(const char* kind) {
    bool ignored;
    return Fails(kind, false, ignored);
}

// Whether the plan fails this call; a call without a kind never.
bool Chosen(const char* kind) { return kind != nullptr && Fails(kind); }

// Each call's kind, as windows_calls.inc names it.
constexpr struct {
#define PLATFORM_CALL(name, Result, parameters, implementation, kind, failure) const char* name = kind;
#include "platform/windows_calls.inc"
#undef PLATFORM_CALL
} kinds;

// The calls whose fault is more than a refusal: reads and writes that can
// be cut short, kinds told apart by handle, calls whose success the plan
// must know of, and the end.
BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD* read, OVERLAPPED* at) {
    bool makeShort;
    if (Fails(IsInput(file) ? "read-input" : kinds.readFile, true, makeShort)) return FALSE;
    return real.readFile(file, buffer, makeShort && size > 1 ? size / 2 : size, read, at);
}
BOOL Write(HANDLE file, const void* bytes, DWORD size, DWORD* written, OVERLAPPED* at) {
    bool makeShort;
    // A write at an offset (a journal's, a rewrite put back) is told apart,
    // as POSIX's pwrite is, and so are pracdat's words on standard error.
    const char* kind = IsOutput(file)  ? "write-output"
                       : IsError(file) ? "write-error"
                       : at != nullptr ? "write-at"
                                       : kinds.writeFile;
    if (Fails(kind, true, makeShort)) return FALSE;
    return real.writeFile(file, bytes, makeShort && size > 1 ? size / 2 : size, written, at);
}
// As the system does, a failed close still releases the handle.
BOOL Close(HANDLE handle) {
    const bool fails = Fails(kinds.closeHandle);
    const BOOL closed = real.closeHandle(handle);
    if (fails) SetLastError(FailingError());
    return fails ? FALSE : closed;
}
// The step back (the register's name and "~") takes its name before the
// new register does: its move is a kind of its own.
bool StepBack(LPCWSTR name) {
    const std::size_t length = std::wcslen(name);
    return length > 0 && name[length - 1] == L'~';
}
// Where a ReplaceFileW that failed with 1177 left the replaced file.
wchar_t movedAway[32768];
BOOL Move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (Fails(StepBack(to) ? "rename-step-back" : kinds.moveFileEx)) return FALSE;
    const BOOL moved = real.moveFileEx(from, to, flags);
    // The old register moved back is no new one placed.
    plan.placed = plan.placed || (moved && !StepBack(to) && std::wcscmp(from, movedAway) != 0);
    return moved;
}
// ReplaceFileW's own failures, as its documentation tells them, given a
// backup name: 1175 (the replaced file cannot be removed) and 1176 (the
// replacement cannot be moved) leave both files under their names; 1177
// has moved the replaced file to the backup name before it finds that the
// replacement cannot follow, and leaves the replaced file's name empty.
BOOL Replace(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup) {
    if (Fails(kinds.replaceFile)) return FALSE;
    if (plan.replaceFailure != 0) {
        if (plan.replaceFailure == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // (The save always names a backup: a plan it cannot follow is the test's mistake.)
            if (backup == nullptr || std::wcslen(backup) >= sizeof movedAway / sizeof movedAway[0]) std::abort();
            if (!real.moveFileEx(replaced, backup, MOVEFILE_REPLACE_EXISTING)) return FALSE;
            std::wcscpy(movedAway, backup);
        }
        SetLastError(static_cast<DWORD>(plan.replaceFailure));
        return FALSE;
    }
    const BOOL moved = real.replaceFile(replaced, replacement, backup);
    plan.placed = plan.placed || moved;
    return moved;
}
DWORD Type(HANDLE handle) {
    return Fails(IsOutput(handle) ? "stat-output" : kinds.getFileType) ? FILE_TYPE_UNKNOWN : real.getFileType(handle);
}
BOOL Delete(LPCWSTR name) {
    if (Fails(kinds.deleteFile)) return FALSE;
    const BOOL deleted = real.deleteFile(name);
    // A rewrite in place is final once its journal is gone.
    const std::size_t length = std::wcslen(name);
    constexpr wchar_t Journal[] = L"-journal";
    constexpr std::size_t JournalLength = sizeof Journal / sizeof Journal[0] - 1;
    if (deleted && length >= JournalLength && std::wcscmp(name + length - JournalLength, Journal) == 0)
        plan.placed = true;
    return deleted;
}

// Reached only when the program ends through the table; a process terminated otherwise writes no
// log.
void Exit(UINT status) {
    char line[64];
    int length = 0;
    if (plan.LogLine(line, length)) {
        // Called directly, so the log is neither counted nor failed. LogLine has already found the
        // variable set, and CREATE_ALWAYS replaces the line of an earlier run.
        const HANDLE file = CreateFileA(std::getenv("PRAC_FAULT_LOG"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written;
            // WriteFile needs somewhere to put the count when no OVERLAPPED is given, even though
            // it is not used.
            WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
            CloseHandle(file);
        }
    }
    real.exitProcess(status);
}

struct Install {
    Install() {
        plan.Read();
        // Every call refused as its line in windows_calls.inc says, when the
        // plan chooses it; made, when not.
        platform::windowsCalls = {
#define PLATFORM_CALL(name, Result, parameters, implementation, kind, failure) \
    .name = [](auto... arguments) -> Result {                                  \
        if (Chosen(kinds.name)) return failure;                                \
        return real.name(arguments...);                                        \
    },
#include "platform/windows_calls.inc"
#undef PLATFORM_CALL
        };
        platform::windowsCalls.readFile = Read;
        platform::windowsCalls.writeFile = Write;
        platform::windowsCalls.closeHandle = Close;
        platform::windowsCalls.moveFileEx = Move;
        platform::windowsCalls.replaceFile = Replace;
        platform::windowsCalls.getFileType = Type;
        platform::windowsCalls.deleteFile = Delete;
        platform::windowsCalls.exitProcess = Exit;
    }
} install;

}  // namespace
