// The save on Windows. A process makes one save at a time, so its state
// lives here, where the console's control handler can see it.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/temporary_names.h"
#include "platform/windows_internal.h"

namespace platform {

using namespace windows;

namespace {

constexpr int MaxAttempts = 100;  // names taken by others before giving up
constexpr std::int32_t InPlaceInstead = -1;

struct SaveState {
    wchar_t target[MaxPath];
    wchar_t temporary[MaxPath];
    HANDLE old = INVALID_HANDLE_VALUE;   // the file replaced: locked until the save ends
    bool regular = false;
    DWORD links = 1;
    std::uint64_t oldSize = 0;
    HANDLE file = INVALID_HANDLE_VALUE;  // written aside: the temporary file
    bool inPlace = false;
    std::uint32_t size = 0;
    std::uint32_t keptSize = 0;
    unsigned char kept[MaxSaveSize];  // in place: the old content, all of any register
    const char* name = "";            // as the caller gave it, for what a wait says
    bool replaceAppeared = true;      // a register made since the save began is replaced
};
SaveState current;

// Set while a save runs. A console's Ctrl-C, Ctrl-Break or close waits for
// the save to end, then takes its usual course: the register is the old
// one or the new, never a part, and no temporary file is left.
volatile LONG saving = 0;

BOOL WINAPI WaitForTheSave(DWORD) {
    while (InterlockedCompareExchange(&saving, 0, 0) != 0) Sleep(1);  // neither can fail
    return FALSE;
}

std::int32_t GuardSave() {
    static bool installed = false;
    if (!installed && !sys.setConsoleCtrlHandler(WaitForTheSave, TRUE)) return LastCode();
    installed = true;
    InterlockedExchange(&saving, 1);
    return 0;
}

void Release(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE) sys.closeHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Opens the file to be replaced, if there is one, and locks it. Another
// save may have put a new file in its place while this one waited for the
// lock: then that one is taken instead.
std::int32_t OpenTarget() {
    constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (int replaced = 0;; ++replaced) {
        // What an ordinary create would refuse (read-only, a directory, a
        // process holding it without sharing) is refused here, before
        // anything is written.
        const HANDLE old = sys.createFile(current.target, GENERIC_READ | GENERIC_WRITE, Sharing, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (old == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : LastCode();
        current.old = old;
        const DWORD type = sys.getFileType(old);
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return LastCode();
        current.regular = type == FILE_TYPE_DISK;
        if (!current.regular) return 0;  // a device: nothing to lock, nothing to replace
        if (const std::int32_t code = LockFile(old, true, current.name)) return code;
        BY_HANDLE_FILE_INFORMATION information{}, named{};
        LARGE_INTEGER size{};
        if (!sys.getFileInformation(old, &information) || !sys.getFileSizeEx(old, &size)) return LastCode();
        current.links = information.nNumberOfLinks;
        current.oldSize = static_cast<std::uint64_t>(size.QuadPart);
        const HANDLE again = sys.createFile(current.target, 0, Sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (again == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) return LastCode();
        bool same = false;
        if (again != INVALID_HANDLE_VALUE) {
            same = sys.getFileInformation(again, &named) && SameFile(named, information);
            sys.closeHandle(again);
        }
        if (same) return 0;
        Release(current.old);
        if (replaced == MaxAttempts) return CodeSharingViolation;
    }
}

std::int32_t BeginInPlace() {
    current.inPlace = true;
    if (!current.regular) return 0;  // a device takes the bytes as they come
    if (current.size > current.oldSize) {
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = current.size;
        if (!sys.setFileInformation(current.old, FileAllocationInfo, &allocation, sizeof allocation)) {
            // A file system that cannot reserve still has the old bytes put back.
            const DWORD error = GetLastError();
            if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
                error != ERROR_CALL_NOT_IMPLEMENTED)
                return LastCode();
        }
    }
    // As much of the old content as a register holds: all of any register.
    const std::uint32_t wanted =
        current.oldSize < MaxSaveSize ? static_cast<std::uint32_t>(current.oldSize) : MaxSaveSize;
    while (current.keptSize < wanted) {
        OVERLAPPED at{};
        at.Offset = current.keptSize;
        DWORD got = 0;
        if (!sys.readFile(current.old, current.kept + current.keptSize, wanted - current.keptSize, &got, &at))
            return LastCode();
        if (got == 0) break;
        current.keptSize += got;
    }
    LARGE_INTEGER start{};
    return sys.setFilePointerEx(current.old, start, nullptr, FILE_BEGIN) ? 0 : LastCode();
}

// After a failed write in place: the old bytes back, the old size, on disk.
void PutBack() {
    if (!current.regular) return;
    OVERLAPPED at{};
    DWORD written = 0;
    if (current.keptSize > 0) sys.writeFile(current.old, current.kept, current.keptSize, &written, &at);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(current.oldSize);
    if (sys.setFilePointerEx(current.old, end, nullptr, FILE_BEGIN)) sys.setEndOfFile(current.old);
    sys.flushFileBuffers(current.old);
}

std::int32_t BeginAside() {
    // "<target>.<12 random letters and digits>.tmp"
    const std::size_t length = std::wcslen(current.target);
    if (length + names::SuffixLength >= MaxPath) return ERROR_FILENAME_EXCED_RANGE;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        unsigned char random[names::RandomLength];
        RandomBytes(random, names::RandomLength);
        char suffix[names::SuffixLength + 1];
        names::TemporarySuffix(random, suffix);
        std::wmemcpy(current.temporary, current.target, length);
        for (std::size_t i = 0; i <= names::SuffixLength; ++i)
            current.temporary[length + i] = static_cast<wchar_t>(suffix[i]);
        // Nobody else may open it: not shared, and only this user let in.
        const HANDLE file = sys.createFile(current.temporary, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, 0,
                                           OwnerOnly(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (file != INVALID_HANDLE_VALUE) {
            current.file = file;
            return 0;
        }
        const DWORD error = GetLastError();
        current.temporary[0] = L'\0';
        if (error == ERROR_FILE_EXISTS) continue;
        // A directory that takes no new file: the old one is rewritten.
        if (current.old != INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED) return InPlaceInstead;
        return LastCode();
    }
    return CodeFileExists;
}

void RemoveTemporary() {
    Release(current.file);
    if (current.temporary[0] != L'\0') sys.deleteFile(current.temporary);
    current.temporary[0] = L'\0';
}

void Finish() {
    if (current.file != INVALID_HANDLE_VALUE || current.temporary[0] != L'\0') RemoveTemporary();
    Release(current.old);
    current.inPlace = false;
    InterlockedExchange(&saving, 0);
}

std::int32_t CommitInPlace() {
    if (!current.regular) return 0;
    std::int32_t code = 0;
    bool shortened = false;
    if (current.oldSize > current.size) {
        LARGE_INTEGER end{};
        end.QuadPart = current.size;
        shortened = sys.setFilePointerEx(current.old, end, nullptr, FILE_BEGIN) && sys.setEndOfFile(current.old);
        if (!shortened) code = LastCode();
    }
    if (code == 0 && !sys.flushFileBuffers(current.old)) code = LastCode();
    // A failure puts the old content back, unless shortening the file took
    // bytes that were not kept (past any register's).
    if (code != 0 && (!shortened || current.keptSize == current.oldSize)) PutBack();
    return code;
}

std::int32_t CommitAside() {
    std::int32_t code = sys.flushFileBuffers(current.file) ? 0 : LastCode();
    const bool replacing = current.old != INVALID_HANDLE_VALUE;
    // A new register gets what its directory gives a new file; one that
    // replaces another gets the old one's from the replacement.
    if (code == 0 && !replacing) {
        const DWORD error = sys.inheritAccess(current.file);
        if (error != ERROR_SUCCESS) code = static_cast<std::int32_t>(error);
    }
    if (!sys.closeHandle(current.file) && code == 0) code = LastCode();
    current.file = INVALID_HANDLE_VALUE;
    if (code == 0) {
        // A register that another save made since this one found none is
        // kept unless the caller said otherwise.
        const DWORD replace = current.replaceAppeared ? MOVEFILE_REPLACE_EXISTING : 0;
        const BOOL moved = replacing ? sys.replaceFile(current.target, current.temporary)
                                     : sys.moveFileEx(current.temporary, current.target, replace | MOVEFILE_WRITE_THROUGH);
        if (!moved) code = GetLastError() == ERROR_ALREADY_EXISTS ? CodeFileExists : LastCode();
    }
    if (code != 0) return code;  // Finish removes the temporary file
    current.temporary[0] = L'\0';
    if (replacing) {
        // The file system's log holds the replacement; flushing the new
        // file commits it, so that status 0 survives a power loss.
        const HANDLE placed = sys.createFile(current.target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (placed == INVALID_HANDLE_VALUE) return LastCode();
        if (!sys.flushFileBuffers(placed)) code = LastCode();
        sys.closeHandle(placed);
    }
    return code;
}

}  // namespace

std::int32_t BeginSave(const char* name, std::uint32_t size, Save& save, bool replaceAppeared) {
    save = Save{};
    Finish();
    current.name = name;
    current.replaceAppeared = replaceAppeared;
    current.size = size;
    current.keptSize = 0;
    current.regular = false;
    current.links = 1;
    current.oldSize = 0;
    std::int32_t code = SystemPath(name, current.target) ? GuardSave() : LastCode();
    if (code == 0) code = OpenTarget();
    if (code == 0) {
        // Written aside only where the new file can stand for the old one unseen.
        const bool aside = current.old == INVALID_HANDLE_VALUE || (current.regular && current.links == 1);
        code = aside ? BeginAside() : InPlaceInstead;
        if (code == InPlaceInstead) code = BeginInPlace();
    }
    if (code != 0) {
        Finish();
        return code;
    }
    save.file = FromHandle(current.inPlace ? current.old : current.file);
    return 0;
}

std::int32_t ReadReplaced(const Save&, void* buffer, std::uint32_t capacity, std::uint32_t& delivered,
                          std::uint64_t& size, bool& existed) {
    delivered = 0;
    size = current.oldSize;
    existed = current.old != INVALID_HANDLE_VALUE;
    if (!existed || !current.regular) return 0;
    while (delivered < capacity) {
        OVERLAPPED at{};
        at.Offset = delivered;
        DWORD got = 0;
        if (!sys.readFile(current.old, static_cast<char*>(buffer) + delivered, capacity - delivered, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return LastCode();
        }
        if (got == 0) break;
        delivered += got;
    }
    // A read at an offset moves the file's position, which a rewrite in place writes from.
    LARGE_INTEGER start{};
    if (current.inPlace && !sys.setFilePointerEx(current.old, start, nullptr, FILE_BEGIN)) return LastCode();
    return 0;
}

std::int32_t CommitSave(Save& save) {
    const std::int32_t code = current.inPlace ? CommitInPlace() : CommitAside();
    Finish();
    save.file = -1;
    return code;
}

void AbandonSave(Save& save) {
    if (current.inPlace) PutBack();
    Finish();
    save.file = -1;
}

std::int32_t FindLeftovers(const char* name, void (*found)(const char* path, void* context), void* context) {
    static wchar_t target[MaxPath], pattern[MaxPath];
    if (!SystemPath(name, target)) return LastCode();
    if (std::wcslen(target) + 8 >= MaxPath) return ERROR_FILENAME_EXCED_RANGE;
    std::swprintf(pattern, MaxPath, L"%ls.*.tmp", target);
    WIN32_FIND_DATAW entry{};
    const HANDLE search = sys.findFirstFile(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ? 0 : LastCode();
    // The name as given, up to its last separator, then the file found.
    const char* slash = std::strrchr(name, '\\');
    const char* forward = std::strrchr(name, '/');
    if (forward > slash) slash = forward;
    const std::size_t directory = slash != nullptr ? static_cast<std::size_t>(slash - name) + 1 : 0;
    const char* last = name + directory;
    do {
        char found8[MAX_PATH * 4];
        if (WideCharToMultiByte(ansiCodePage, 0, entry.cFileName, -1, found8, sizeof found8, nullptr, nullptr) == 0)
            continue;
        if (!names::IsTemporaryOf(last, std::strlen(last), found8)) continue;
        char path[MAX_PATH * 8];
        std::snprintf(path, sizeof path, "%.*s%s", static_cast<int>(directory), name, found8);
        found(path, context);
    } while (sys.findNextFile(search, &entry));
    sys.findClose(search);
    return 0;
}

}  // namespace platform
