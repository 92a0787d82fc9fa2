// Files on Windows, outside the save (windows_save.cpp): opened, locked,
// read and written.
#include "platform/windows_internal.h"

#include <cwchar>

#include "platform/platform.h"
#include "platform/random_names.h"

namespace platform {

using namespace windows;

namespace {

// A register's readers, and prac while it waits at its question, let a
// save replace the file under them, as a POSIX rename would: without
// FILE_SHARE_DELETE every ReplaceFileW of the register fails while one of
// them holds it. What they hold stays the old file, whole.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How often, 20 ms apart, a name that a save's replace left empty is
// looked for again: as long as a save looks for it.
constexpr int MaxReplaceWaits = 100;

bool LetterOrDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Whether a save of the file at `path` is between the two steps of its
// replace: the system moves the old file away before it moves the new one
// in, so for that moment the name is empty while the save's temporary file
// (the path, then ".<12 letters and digits>.tmp") is still there.
bool BeingReplaced(const wchar_t* path) {
    static wchar_t pattern[MaxPath];
    const std::size_t length = std::wcslen(path);
    if (length + temporary::SuffixLength >= MaxPath) return false;
    std::swprintf(pattern, MaxPath, L"%ls.*.tmp", path);
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    const std::size_t last = slash != nullptr ? length - static_cast<std::size_t>(slash + 1 - path) : length;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = sys.findFirstFile(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    do {
        if (std::wcslen(entry.cFileName) != last + temporary::SuffixLength) continue;
        found = true;
        for (int i = 0; i < temporary::RandomLength; ++i) found = found && LetterOrDigit(entry.cFileName[last + 1 + i]);
    } while (!found && sys.findNextFile(search, &entry));
    sys.findClose(search);
    return found;
}

// An existing file, shared as a POSIX file is. A name found empty while a
// save replaces the file is looked for again, so that a reader finds the
// old register or the new, never none.
HANDLE OpenShared(const wchar_t* path, DWORD access) {
    for (int waits = 0;; ++waits) {
        const HANDLE handle = sys.createFile(path, access, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND || waits == MaxReplaceWaits)
            return handle;
        const bool replacing = BeingReplaced(path);
        // A replace that ended meanwhile has put the new file in place.
        if (!replacing) return sys.createFile(path, access, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        Sleep(20);  // cannot fail
    }
}

}  // namespace

Result OpenExistingFile(const char* name, Handle& file) {
    static wchar_t path[MaxPath];
    if (!SystemPath(name, path)) return LastCode();
    const HANDLE handle = OpenShared(path, GENERIC_READ | GENERIC_WRITE);
    if (handle == INVALID_HANDLE_VALUE) return LastCode();
    file = FromHandle(handle);
    return 0;
}

namespace {
void (*lockWaitNotice)(const char* name) = nullptr;
}  // namespace

void SetLockWaitNotice(void (*notice)(const char* name)) { lockWaitNotice = notice; }

Result windows::LockFile(HANDLE file, bool exclusive, const char* name) {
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

Result LockForReading(Handle file, const char* name) { return LockFile(AsHandle(file), false, name); }

Result FilePosition(Handle file, std::uint64_t& position) {
    LARGE_INTEGER zero{}, current{};
    if (!sys.setFilePointerEx(AsHandle(file), zero, &current, FILE_CURRENT)) return LastCode();
    position = static_cast<std::uint64_t>(current.QuadPart);
    return 0;
}

Result FileSize(Handle file, std::uint64_t& size) {
    LARGE_INTEGER bytes{};
    if (!sys.getFileSizeEx(AsHandle(file), &bytes)) return LastCode();
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return 0;
}

Result WriteFile(Handle file, const void* bytes, std::uint32_t size, std::uint32_t& accepted) {
    DWORD written = 0;
    const BOOL done = sys.writeFile(AsHandle(file), bytes, size, &written, nullptr);
    accepted = done ? written : 0;
    return done ? Result{} : LastCode();
}

Result CloseFile(Handle file) { return sys.closeHandle(AsHandle(file)) ? Result{} : LastCode(); }

FileKind windows::KindOfFile(HANDLE file) {
    const DWORD type = sys.getFileType(file);
    return type == FILE_TYPE_DISK   ? FileKind::Regular
           : type == FILE_TYPE_CHAR ? FileKind::Device
           : type == FILE_TYPE_PIPE ? FileKind::NamedPipe
                                    : FileKind::Other;
}

Result OpenFileForReading(const char* name, bool, Handle& file, FileKind& kind) {
    // Opening a named pipe does not wait for its writer here.
    static wchar_t path[MaxPath];
    if (!SystemPath(name, path)) return LastCode();
    const HANDLE handle = OpenShared(path, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) return LastCode();
    kind = KindOfFile(handle);
    file = FromHandle(handle);
    return 0;
}

}  // namespace platform
