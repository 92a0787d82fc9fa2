// The save's calls of Windows (save_system.h); the policy is in save.cpp,
// and the state in the Save its caller holds.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/save_system.h"
#include "platform/temporary_names.h"
#include "platform/windows_internal.h"

namespace platform {

using namespace windows;

namespace {

constexpr int MaxAttempts = 100;  // saves that replaced the file while this one waited

// Set while a save runs. A console's Ctrl-C, Ctrl-Break or close waits for
// the save to end, then takes its usual course: the register is the old
// one or the new, never a part, and no temporary file is left.
volatile LONG saving = 0;

BOOL WINAPI WaitForTheSave(DWORD) {
    while (InterlockedCompareExchange(&saving, 0, 0) != 0) Sleep(1);  // neither can fail
    return FALSE;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The register's path as the system takes it, made again from its name
// (the save keeps no path of 64 KiB), or the temporary file's: that, then
// the save's suffix.
bool TargetPath(const Save& save, wchar_t (&path)[MaxPath]) { return SystemPath(save.name, path); }

bool TemporaryPath(const Save& save, wchar_t (&path)[MaxPath]) {
    if (!TargetPath(save, path)) return false;
    const std::size_t length = std::wcslen(path);
    const std::size_t suffix = std::strlen(save.temporary);
    if (length + suffix >= MaxPath) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    for (std::size_t i = 0; i <= suffix; ++i) path[length + i] = static_cast<wchar_t>(save.temporary[i]);
    return true;
}

}  // namespace

namespace save_system {

void TemporaryStem(const Save&, const char*& stem, std::size_t& maxStem) {
    stem = "";
    maxStem = 0;
}

void RandomForNames(unsigned char* bytes, int count) { RandomBytes(bytes, count); }

// Another save may have put a new file in the old one's place while this
// one waited for the lock: then that one is taken instead.
std::int32_t OpenReplaced(Save& save) {
    constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    static wchar_t target[MaxPath];
    if (!TargetPath(save, target)) return LastCode();
    for (int replaced = 0;; ++replaced) {
        // A process holding the file without sharing it is refused here too.
        const HANDLE old = sys.createFile(target, GENERIC_READ | GENERIC_WRITE, Sharing, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL);
        if (old == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND) return LastCode();
            // A file was here and another save replaced it: a replacement
            // can leave the name empty for a moment (Wine's does), which is
            // no sign that the register is gone. Looked for again, a while.
            if (replaced == 0 || replaced == MaxAttempts) return 0;
            Sleep(20);
            continue;
        }
        save.old = FromHandle(old);
        const DWORD type = sys.getFileType(old);
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return LastCode();
        save.regular = type == FILE_TYPE_DISK;
        if (!save.regular) return 0;  // a device: nothing to lock, nothing to replace
        if (const std::int32_t code = LockFile(old, true, save.name)) return code;
        BY_HANDLE_FILE_INFORMATION information{}, named{};
        LARGE_INTEGER size{};
        if (!sys.getFileInformation(old, &information) || !sys.getFileSizeEx(old, &size)) return LastCode();
        save.links = information.nNumberOfLinks;
        save.oldSize = static_cast<std::uint64_t>(size.QuadPart);
        const HANDLE again = sys.createFile(target, 0, Sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (again == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) return LastCode();
        bool same = false;
        if (again != INVALID_HANDLE_VALUE) {
            same = sys.getFileInformation(again, &named) && SameFile(named, information);
            sys.closeHandle(again);
        }
        if (same) return 0;
        sys.closeHandle(old);
        save.old = NoHandle;
        if (replaced == MaxAttempts) return CodeSharingViolation;
    }
}

bool CanWriteAside(const Save&) { return true; }

std::int32_t HoldInterruptions(Save&) {
    static bool installed = false;
    if (!installed && !sys.setConsoleCtrlHandler(WaitForTheSave, TRUE)) return LastCode();
    installed = true;
    InterlockedExchange(&saving, 1);
    return 0;
}

void ReleaseInterruptions(Save&) { InterlockedExchange(&saving, 0); }

std::int32_t CheckSizeLimit(const Save&) { return 0; }  // Windows has no limit of a process's file size

std::int32_t CreateTemporary(Save& save) {
    static wchar_t temporary[MaxPath];
    if (!TemporaryPath(save, temporary)) return LastCode();
    // Nobody else may open it: not shared, and only this user let in.
    const HANDLE file = sys.createFile(temporary, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, 0, OwnerOnly(), CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL);
    if (file != INVALID_HANDLE_VALUE) {
        save.aside = FromHandle(file);
        return 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS) return CodeFileExists;
    if (error == ERROR_ACCESS_DENIED) return CodeAccessDenied;
    return LastCode();
}

// ReplaceFile gives the replacement the replaced file's attributes and
// access control lists when it puts it in place.
bool CarryOver(Save&) { return true; }

std::int32_t GiveNewFileItsMode(Save& save) {
    // What its directory gives a new file.
    const DWORD error = sys.inheritAccess(AsHandle(save.aside));
    return error == ERROR_SUCCESS ? 0 : static_cast<std::int32_t>(error);
}

std::int32_t CloseTemporary(Save& save) {
    const HANDLE file = AsHandle(save.aside);
    save.aside = NoHandle;
    return sys.closeHandle(file) ? 0 : LastCode();
}

std::int32_t PutInPlace(Save& save, bool keep) {
    static wchar_t target[MaxPath], temporary[MaxPath];
    if (!TargetPath(save, target) || !TemporaryPath(save, temporary)) return LastCode();
    const DWORD replace = keep ? 0 : MOVEFILE_REPLACE_EXISTING;
    const BOOL moved = save.old != NoHandle ? sys.replaceFile(target, temporary)
                                            : sys.moveFileEx(temporary, target, replace | MOVEFILE_WRITE_THROUGH);
    if (moved) return 0;
    return GetLastError() == ERROR_ALREADY_EXISTS ? CodeFileExists : LastCode();
}

std::int32_t SyncPlacing(Save& save) {
    if (save.old == NoHandle) return 0;  // moved with MOVEFILE_WRITE_THROUGH
    // The file system's log holds the replacement; flushing the new file
    // commits it, so that status 0 survives a power loss.
    static wchar_t target[MaxPath];
    if (!TargetPath(save, target)) return LastCode();
    const HANDLE placed = sys.createFile(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (placed == INVALID_HANDLE_VALUE) return LastCode();
    const std::int32_t code = sys.flushFileBuffers(placed) ? 0 : LastCode();
    sys.closeHandle(placed);
    return code;
}

void RemoveTemporary(Save& save) {
    if (save.aside != NoHandle) sys.closeHandle(AsHandle(save.aside));
    save.aside = NoHandle;
    static wchar_t temporary[MaxPath];
    if (save.temporary[0] != '\0' && TemporaryPath(save, temporary)) sys.deleteFile(temporary);
    save.temporary[0] = '\0';
}

std::int32_t Reserve(Save& save, std::uint32_t size) {
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = size;
    if (sys.setFileInformation(AsHandle(save.old), FileAllocationInfo, &allocation, sizeof allocation)) return 0;
    // A file system that cannot reserve still has the old bytes put back.
    const DWORD error = GetLastError();
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
                   error == ERROR_CALL_NOT_IMPLEMENTED
               ? 0
               : LastCode();
}

std::int32_t PrepareDevice(Save&) { return 0; }  // a device takes the bytes as they come

std::int32_t ReadAt(Handle file, std::uint64_t offset, void* buffer, std::uint32_t size, std::uint32_t& done) {
    // A read at an offset moves the position, which a rewrite in place writes from: it is put back.
    LARGE_INTEGER zero{}, position{};
    if (!sys.setFilePointerEx(AsHandle(file), zero, &position, FILE_CURRENT)) return LastCode();
    done = 0;
    std::int32_t code = 0;
    while (done < size) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD got = 0;
        if (!sys.readFile(AsHandle(file), static_cast<char*>(buffer) + done, size - done, &got, &at)) {
            if (GetLastError() != ERROR_HANDLE_EOF) code = LastCode();
            break;
        }
        if (got == 0) break;
        done += got;
    }
    if (!sys.setFilePointerEx(AsHandle(file), position, nullptr, FILE_BEGIN) && code == 0) code = LastCode();
    return code;
}

std::int32_t WriteAt(Handle file, std::uint64_t offset, const void* bytes, std::uint32_t size) {
    for (std::uint32_t done = 0; done < size;) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD put = 0;
        if (!sys.writeFile(AsHandle(file), static_cast<const char*>(bytes) + done, size - done, &put, &at))
            return LastCode();
        if (put == 0) return CodeWriteFault;
        done += put;
    }
    return 0;
}

std::int32_t Truncate(Handle file, std::uint64_t size) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    return sys.setFilePointerEx(AsHandle(file), end, nullptr, FILE_BEGIN) && sys.setEndOfFile(AsHandle(file))
               ? 0
               : LastCode();
}

std::int32_t Sync(Handle file) { return sys.flushFileBuffers(AsHandle(file)) ? 0 : LastCode(); }

void CloseReplaced(Save& save) {
    if (save.old != NoHandle) sys.closeHandle(AsHandle(save.old));
    save.old = NoHandle;
}

}  // namespace save_system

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
        if (WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, found8, sizeof found8, nullptr, nullptr) == 0)
            continue;
        if (!temporary::IsTemporaryOf(last, std::strlen(last), found8)) continue;
        char path[MAX_PATH * 8];
        std::snprintf(path, sizeof path, "%.*s%s", static_cast<int>(directory), name, found8);
        found(path, context);
    } while (sys.findNextFile(search, &entry));
    sys.findClose(search);
    return 0;
}

}  // namespace platform
