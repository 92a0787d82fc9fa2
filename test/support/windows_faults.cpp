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

platform::WindowsCalls real = platform::windowsCalls;
faults::Plan plan;

const faults::Hooks hooks = {
    .makeMarker =
        [](const char* path) {
            const HANDLE marker =
                CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
        },
    .markerExists = [](const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; },
    .nap = [] { Sleep(5); },
    .raise = [](int) {},
};

bool IsInput(HANDLE handle) { return handle == GetStdHandle(STD_INPUT_HANDLE); }
bool IsOutput(HANDLE handle) { return handle == GetStdHandle(STD_OUTPUT_HANDLE); }

// True when this call is the one to fail (with an I/O error); `makeShort`
// for a read or write to be cut short instead.
bool Fails(const char* kind, bool shortable, bool& makeShort) {
    const faults::Verdict verdict = plan.Decide(kind, shortable, hooks);
    makeShort = verdict == faults::Verdict::Shorten;
    if (verdict != faults::Verdict::Fail) return false;
    SetLastError(ERROR_IO_DEVICE);
    return true;
}

bool Fails(const char* kind) {
    bool ignored;
    return Fails(kind, false, ignored);
}

HANDLE Open(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags) {
    return Fails("open") ? INVALID_HANDLE_VALUE : real.createFile(name, access, share, security, disposition, flags);
}
BOOL Read(HANDLE file, void* buffer, DWORD size, DWORD* read, OVERLAPPED* at) {
    bool makeShort;
    if (Fails(IsInput(file) ? "read-input" : "read", true, makeShort)) return FALSE;
    return real.readFile(file, buffer, makeShort && size > 1 ? size / 2 : size, read, at);
}
BOOL Write(HANDLE file, const void* bytes, DWORD size, DWORD* written, OVERLAPPED* at) {
    bool makeShort;
    // A write at an offset (a journal's, a rewrite put back) is told apart, as POSIX's pwrite is.
    if (Fails(IsOutput(file) ? "write-output" : at != nullptr ? "write-at" : "write", true, makeShort)) return FALSE;
    return real.writeFile(file, bytes, makeShort && size > 1 ? size / 2 : size, written, at);
}
BOOL Position(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) {
    return Fails("position") ? FALSE : real.setFilePointerEx(file, distance, position, method);
}
BOOL Size(HANDLE file, LARGE_INTEGER* size) { return Fails("size") ? FALSE : real.getFileSizeEx(file, size); }
// As the system does, a failed close still releases the handle.
BOOL Close(HANDLE handle) {
    const bool fails = Fails("close");
    const BOOL closed = real.closeHandle(handle);
    if (fails) SetLastError(ERROR_IO_DEVICE);
    return fails ? FALSE : closed;
}
BOOL Flush(HANDLE file) { return Fails("flush") ? FALSE : real.flushFileBuffers(file); }
BOOL EndOfFile(HANDLE file) { return Fails("truncate") ? FALSE : real.setEndOfFile(file); }
BOOL Information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information, DWORD size) {
    return Fails("reserve") ? FALSE : real.setFileInformation(file, kind, information, size);
}
BOOL Lock(HANDLE file, BOOL exclusive) { return Fails("lock") ? FALSE : real.lockFile(file, exclusive); }
BOOL Move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (Fails("rename")) return FALSE;
    const BOOL moved = real.moveFileEx(from, to, flags);
    plan.placed = plan.placed || moved;
    return moved;
}
BOOL Replace(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup) {
    if (Fails("rename")) return FALSE;
    const BOOL moved = real.replaceFile(replaced, replacement, backup);
    plan.placed = plan.placed || moved;
    return moved;
}
BOOL FileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    return Fails("size") ? FALSE : real.getFileInformation(file, information);
}
DWORD Type(HANDLE handle) {
    return Fails(IsOutput(handle) ? "stat-output" : "size") ? FILE_TYPE_UNKNOWN : real.getFileType(handle);
}
BOOL Delete(LPCWSTR name) {
    if (Fails("unlink")) return FALSE;
    const BOOL deleted = real.deleteFile(name);
    // A rewrite in place is final once its journal is gone.
    const std::size_t length = std::wcslen(name);
    constexpr wchar_t Journal[] = L"-journal";
    constexpr std::size_t JournalLength = sizeof Journal / sizeof Journal[0] - 1;
    if (deleted && length >= JournalLength && std::wcscmp(name + length - JournalLength, Journal) == 0)
        plan.placed = true;
    return deleted;
}
BOOL MakeDirectory(LPCWSTR name, SECURITY_ATTRIBUTES* security) {
    return Fails("mkdir") ? FALSE : real.createDirectory(name, security);
}
BOOL RemoveDirectory(LPCWSTR name) { return Fails("rmdir") ? FALSE : real.removeDirectory(name); }
HANDLE FindFirst(LPCWSTR pattern, WIN32_FIND_DATAW* found) {
    return Fails("readdir") ? INVALID_HANDLE_VALUE : real.findFirstFile(pattern, found);
}
BOOL FindNext(HANDLE search, WIN32_FIND_DATAW* found) {
    return Fails("readdir") ? FALSE : real.findNextFile(search, found);
}
BOOL FindEnd(HANDLE search) { return Fails("closedir") ? FALSE : real.findClose(search); }
DWORD Inherit(HANDLE file) { return Fails("chmod") ? ERROR_IO_DEVICE : real.inheritAccess(file); }
BOOL OwnedHere(HANDLE file, HANDLE other) { return Fails("size") ? FALSE : real.ownedHere(file, other); }
BOOL Random(void* buffer, ULONG size) { return Fails("random") ? FALSE : real.randomBytes(buffer, size); }
BOOL Handler(PHANDLER_ROUTINE handler, BOOL add) {
    return Fails("sigaction") ? FALSE : real.setConsoleCtrlHandler(handler, add);
}
BOOL Run(LPWSTR commandLine, DWORD* exitCode) { return Fails("fork") ? FALSE : real.runProcess(commandLine, exitCode); }
BOOL Console(HANDLE console, const wchar_t* text, DWORD length, DWORD* written) {
    return Fails("write-output") ? FALSE : real.writeConsole(console, text, length, written);
}

void Exit(UINT status) {
    char line[64];
    int length = 0;
    if (plan.LogLine(line, length)) {
        const HANDLE file = CreateFileA(std::getenv("PRAC_FAULT_LOG"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written;
            WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
            CloseHandle(file);
        }
    }
    real.exitProcess(status);
}

struct Install {
    Install() {
        plan.Read();
        platform::windowsCalls = {
            .createFile = Open,
            .readFile = Read,
            .writeFile = Write,
            .setFilePointerEx = Position,
            .getFileSizeEx = Size,
            .closeHandle = Close,
            .flushFileBuffers = Flush,
            .setEndOfFile = EndOfFile,
            .setFileInformation = Information,
            .lockFile = Lock,
            .moveFileEx = Move,
            .replaceFile = Replace,
            .getFileInformation = FileInformation,
            .getFileType = Type,
            .deleteFile = Delete,
            .createDirectory = MakeDirectory,
            .removeDirectory = RemoveDirectory,
            .findFirstFile = FindFirst,
            .findNextFile = FindNext,
            .findClose = FindEnd,
            .inheritAccess = Inherit,
            .ownedHere = OwnedHere,
            .randomBytes = Random,
            .setConsoleCtrlHandler = Handler,
            .runProcess = Run,
            .writeConsole = Console,
            .exitProcess = Exit,
        };
    }
} install;

}  // namespace
