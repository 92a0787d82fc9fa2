// Files on Windows, outside the save (windows_save.cpp): opened, locked,
// read and written.
#include "platform/windows_internal.h"

#include "platform/platform.h"

namespace platform {

using namespace windows;

// Deletion is not shared, so while the handle is open nobody else can delete or rename the file.
// `file` is set only on success.
std::int32_t OpenExistingFile(const char* name, Handle& file) {
    // Static, so each call overwrites the last one's path: two threads must not be in here at
    // once.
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

// Returns 0 once the lock is held, or at once where the file system has no locks, so 0 does not
// prove that others are kept out.
std::int32_t windows::LockFile(HANDLE file, bool exclusive, const char* name) {
    // Polled, so that the wait has an end; the clock and the pauses cannot fail.
    const ULONGLONG start = GetTickCount64();
    bool told = false;
    for (;;) {
        if (sys.lockFile(file, exclusive)) return 0;
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return 0;
        // These two mean that another holder has the lock, which may pass; any other error ends
        // the wait.
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return LastCode();
        // Checked after a try, so even a wait of zero seconds makes one attempt.
        if (GetTickCount64() - start >= LockWaitSeconds * 1000ull) return CodeLockViolation;
        const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
        if (!told && lockWaitNotice != nullptr && sys.getFileType(standardError) == FILE_TYPE_CHAR)
            lockWaitNotice(name);
        // Set even when no notice went out, so the check is made after the first failed try only.
        told = true;
        Sleep(20);
    }
}

std::int32_t LockForReading(Handle file, const char* name) { return LockFile(AsHandle(file), false, name); }

// A move by zero from the current place reports the position and leaves it unchanged.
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

// One write, with no loop as in WriteStream: `accepted` may be less than `size` on success, and is
// 0 on failure.
std::int32_t WriteFile(Handle file, const void* bytes, std::uint32_t size, std::uint32_t& accepted) {
    DWORD written = 0;
    const BOOL done = sys.writeFile(AsHandle(file), bytes, size, &written, nullptr);
    accepted = done ? written : 0;
    return done ? 0 : LastCode();
}

std::int32_t CloseFile(Handle file) { return sys.closeHandle(AsHandle(file)) ? 0 : LastCode(); }

std::int32_t OpenFileForReading(const char* name, bool, Handle& file, FileKind& kind) {
    // Opening a named pipe does not wait for its writer here.
    static wchar_t path[MaxPath];
    if (!SystemPath(name, path)) return LastCode();
    const HANDLE handle = sys.createFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return LastCode();
    const DWORD type = sys.getFileType(handle);
    // The kind is known only once the file is open. An unknown type becomes Other, not an error,
    // and the caller still gets a handle to close.
    kind = type == FILE_TYPE_DISK   ? FileKind::Regular
           : type == FILE_TYPE_CHAR ? FileKind::Device
           : type == FILE_TYPE_PIPE ? FileKind::NamedPipe
                                    : FileKind::Other;
    file = FromHandle(handle);
    return 0;
}

}  // namespace platform
