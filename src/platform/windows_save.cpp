// The save's calls of Windows (save_system.h); the policy is src/save/,
// and the state in the Save its caller holds.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/save_system.h"
#include "platform/random_names.h"
#include "platform/windows_internal.h"

namespace platform {

using namespace windows;

namespace {

constexpr int MaxAttempts = 100;  // saves that replaced the file while this one waited
// Moves tried, 20 ms apart, to put a file back under a name ReplaceFileW
// left empty: within the 2 seconds a reader looks again for it.
constexpr int MaxPutBackTries = 50;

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
bool TargetPath(const save_system::Files& files, wchar_t (&path)[MaxPath]) { return SystemPath(files.name, path); }

bool PathWithSuffix(const save_system::Files& files, const char* suffixText, wchar_t (&path)[MaxPath]) {
    if (!TargetPath(files, path)) return false;
    const std::size_t length = std::wcslen(path);
    const std::size_t suffix = std::strlen(suffixText);
    if (length + suffix >= MaxPath) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    for (std::size_t i = 0; i <= suffix; ++i) path[length + i] = static_cast<wchar_t>(suffixText[i]);
    return true;
}

bool TemporaryPath(const save_system::Files& files, wchar_t (&path)[MaxPath]) {
    return PathWithSuffix(files, files.temporary, path);
}

bool StepBackTemporaryPath(const save_system::Files& files, wchar_t (&path)[MaxPath]) {
    return PathWithSuffix(files, files.stepBackTemporary, path);
}

bool StepBackPath(const save_system::Files& files, wchar_t (&path)[MaxPath]) {
    return PathWithSuffix(files, save_system::StepBackSuffix, path);
}

// The volume and index of the file `path` names itself (never through a
// link); false when there is none or it cannot be asked.
bool IdentityOf(const wchar_t* path, std::uint64_t (&identity)[2]) {
    const HANDLE file = sys.createFile(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool asked = sys.getFileInformation(file, &information) != FALSE;
    sys.closeHandle(file);
    identity[0] = information.dwVolumeSerialNumber;
    identity[1] = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return asked;
}

// What the system keeps of one save: the name the replaced file takes while
// ReplaceFileW works, so that it can be found again whatever that says.
struct SaveState {
    char backup[sizeof save_system::Files::temporary];  // empty: no backup left to remove
    std::uint64_t identity[2];                          // the old file's volume and index
};
static_assert(sizeof(SaveState) <= save_system::StateSize && alignof(SaveState) <= save_system::StateAlignment,
              "the save's state fits in its Files");

// The backup's name: the temporary file's form, with letters of its own,
// so that `pracdat check` names it if the save is killed meanwhile.
void ChooseBackupName(save_system::Files& files) {
    char* backup = save_system::StateOf<SaveState>(files).backup;
    std::memcpy(backup, files.temporary, sizeof files.temporary);
    unsigned char random[temporary::RandomLength];
    RandomBytes(random, temporary::RandomLength);
    temporary::LettersFrom(random, temporary::RandomLength, backup + 1);
}

// Windows' codes are the system's own: the reason is the code.
std::int32_t Refused(save_system::Files& files) {
    const std::int32_t code = LastCode();
    files.reason = code;
    return code;
}

// Every open the save makes lets others delete and rename the file, as
// POSIX does: a reader holding it never fails a save.
constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

namespace save_system {

void TemporaryStem(const Files&, const char*& stem, std::size_t& longestName) {
    stem = "";
    longestName = 0;
}

void RandomForNames(unsigned char* bytes, int count) { RandomBytes(bytes, count); }

// Another save may have put a new file in the old one's place while this
// one waited for the lock: then that one is taken instead.
std::int32_t OpenReplaced(Files& files) {
    MakeState<SaveState>(files);
    static wchar_t target[MaxPath];
    if (!TargetPath(files, target)) return Refused(files);
    for (int replaced = 0;; ++replaced) {
        // A process holding the file without sharing it is refused here too.
        const HANDLE old = sys.createFile(target, GENERIC_READ | GENERIC_WRITE, Sharing, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL);
        if (old == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND) return Refused(files);
            // A file was here and another save replaced it: a replacement
            // can leave the name empty for a moment (Wine's does), which is
            // no sign that the register is gone. Looked for again, a while.
            if (replaced == 0 || replaced == MaxAttempts) return 0;
            Sleep(20);
            continue;
        }
        files.old = FromHandle(old);
        const DWORD type = sys.getFileType(old);
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return Refused(files);
        files.regular = type == FILE_TYPE_DISK;
        if (!files.regular) return 0;  // a device: nothing to lock, nothing to replace
        if (const std::int32_t code = LockFile(old, true, files.name)) return files.reason = code;
        BY_HANDLE_FILE_INFORMATION information{}, named{};
        LARGE_INTEGER size{};
        if (!sys.getFileInformation(old, &information) || !sys.getFileSizeEx(old, &size)) return Refused(files);
        files.links = information.nNumberOfLinks;
        files.oldSize = static_cast<std::uint64_t>(size.QuadPart);
        SaveState& state = StateOf<SaveState>(files);
        state.identity[0] = information.dwVolumeSerialNumber;
        state.identity[1] = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
        const HANDLE again = sys.createFile(target, 0, Sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (again == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) return Refused(files);
        bool same = false;
        if (again != INVALID_HANDLE_VALUE) {
            same = sys.getFileInformation(again, &named) && SameFile(named, information);
            sys.closeHandle(again);
        }
        if (same) {
            // A save cut short after keeping its step back leaves the old
            // file under that name too: no other link of its own.
            static wchar_t stepBack[MaxPath];
            std::uint64_t kept[2] = {};
            files.stepBackIsOld = files.links > 1 && StepBackPath(files, stepBack) && IdentityOf(stepBack, kept) &&
                                  kept[0] == state.identity[0] && kept[1] == state.identity[1];
            return 0;
        }
        sys.closeHandle(old);
        files.old = NoHandle;
        if (replaced == MaxAttempts) return files.reason = CodeSharingViolation;
    }
}

bool CanWriteAside(const Files&) { return true; }

std::int32_t HoldInterruptions(Files& files) {
    static bool installed = false;
    if (!installed && !sys.setConsoleCtrlHandler(WaitForTheSave, TRUE)) return Refused(files);
    installed = true;
    InterlockedExchange(&saving, 1);
    return 0;
}

void ReleaseInterruptions(Files&) { InterlockedExchange(&saving, 0); }

std::int32_t CheckSizeLimit(Files&) { return 0; }  // Windows has no limit of a process's file size

std::int32_t CreateTemporary(Files& files) {
    static wchar_t temporary[MaxPath];
    if (!TemporaryPath(files, temporary)) return Refused(files);
    // Nobody else may open it: not shared, and only this user let in.
    const HANDLE file = sys.createFile(temporary, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, 0, OwnerOnly(), CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL);
    if (file != INVALID_HANDLE_VALUE) {
        files.aside = FromHandle(file);
        return 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS) return files.reason = CodeFileExists;
    if (error == ERROR_ACCESS_DENIED) return files.reason = CodeAccessDenied;
    return Refused(files);
}

// ReplaceFile gives the replacement the replaced file's attributes and
// access control lists when it puts it in place; a step back's copy is
// given them here.
bool CarryOver(Files& files, Handle file) {
    if (file == files.aside) return true;
    if (sys.copyAccess(AsHandle(files.old), AsHandle(file))) return true;
    files.reason = static_cast<int>(GetLastError());
    return false;
}

std::int32_t GiveNewFileItsMode(Files& files) {
    // What its directory gives a new file.
    const DWORD error = sys.inheritAccess(AsHandle(files.aside));
    return error == ERROR_SUCCESS ? 0 : files.reason = static_cast<std::int32_t>(error);
}

std::int32_t CloseTemporary(Files& files) {
    const HANDLE file = AsHandle(files.aside);
    files.aside = NoHandle;
    return sys.closeHandle(file) ? 0 : Refused(files);
}

namespace {

// The replaced file is kept under a backup name while ReplaceFileW works,
// so that whichever way it fails, the register's name is not left empty:
// 1175 and 1176 leave both files as they were; 1177 has moved the old file
// to the backup name and left the name empty, until one of the two is
// moved there. After a success the backup is the old register, which the
// step back holds too: removed.
std::int32_t Replace(Files& files, const wchar_t* target, const wchar_t* temporary) {
    static wchar_t backup[MaxPath];
    ChooseBackupName(files);
    if (!PathWithSuffix(files, StateOf<SaveState>(files).backup, backup)) return Refused(files);
    char* backupName = StateOf<SaveState>(files).backup;
    if (sys.replaceFile(target, temporary, backup)) {
        // The old register; tried again with the save's end.
        if (sys.deleteFile(backup)) backupName[0] = '\0';
        return 0;
    }
    const std::int32_t code = Refused(files);
    if (code != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        backupName[0] = '\0';
        return code;
    }
    for (int tries = 0; tries < MaxPutBackTries; ++tries) {
        if (tries > 0) Sleep(20);  // cannot fail
        // The old register back under its name, exactly itself; the new
        // one stays aside, removed with the save's end.
        if (sys.moveFileEx(backup, target, MOVEFILE_WRITE_THROUGH)) {
            backupName[0] = '\0';
            return code;
        }
        if (GetLastError() == ERROR_ALREADY_EXISTS) break;  // another program's file has the name
        // Else the new register, complete and synced (and given the old
        // file's attributes by ReplaceFileW), takes the name: saved.
        if (sys.moveFileEx(temporary, target, MOVEFILE_WRITE_THROUGH)) {
            files.temporary[0] = '\0';
            if (sys.deleteFile(backup)) backupName[0] = '\0';
            return 0;
        }
        if (GetLastError() == ERROR_ALREADY_EXISTS) break;
    }
    // Nothing went under the name: the old register stays under the
    // backup's, never removed.
    backupName[0] = '\0';
    return code;
}

}  // namespace

std::int32_t PutInPlace(Files& files, bool keep) {
    static wchar_t target[MaxPath], temporary[MaxPath];
    if (!TargetPath(files, target) || !TemporaryPath(files, temporary)) return Refused(files);
    if (files.old != NoHandle) return Replace(files, target, temporary);
    if (sys.moveFileEx(temporary, target, (keep ? 0 : MOVEFILE_REPLACE_EXISTING) | MOVEFILE_WRITE_THROUGH)) return 0;
    return GetLastError() == ERROR_ALREADY_EXISTS ? files.reason = CodeFileExists : Refused(files);
}

std::int32_t SyncPlacing(Files& files) {
    if (files.old == NoHandle) return 0;  // moved with MOVEFILE_WRITE_THROUGH
    // The file system's log holds the replacement; flushing the new file
    // commits it, so that status 0 survives a power loss.
    static wchar_t target[MaxPath];
    if (!TargetPath(files, target)) return Refused(files);
    const HANDLE placed = sys.createFile(target, GENERIC_WRITE, Sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (placed == INVALID_HANDLE_VALUE) return Refused(files);
    const std::int32_t code = sys.flushFileBuffers(placed) ? 0 : Refused(files);
    sys.closeHandle(placed);
    return code;
}

void RemoveTemporary(Files& files) {
    if (files.aside != NoHandle) sys.closeHandle(AsHandle(files.aside));
    files.aside = NoHandle;
    static wchar_t temporary[MaxPath];
    if (files.temporary[0] != '\0' && TemporaryPath(files, temporary)) sys.deleteFile(temporary);
    files.temporary[0] = '\0';
    char* backup = StateOf<SaveState>(files).backup;
    if (backup[0] != '\0' && PathWithSuffix(files, backup, temporary)) sys.deleteFile(temporary);
    backup[0] = '\0';
    RemoveStepBackTemporary(files);
}

std::int32_t Reserve(Files& files, std::uint32_t size) {
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = size;
    if (sys.setFileInformation(AsHandle(files.old), FileAllocationInfo, &allocation, sizeof allocation)) return 0;
    // A file system that cannot reserve still has the old bytes put back.
    const DWORD error = GetLastError();
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
                   error == ERROR_CALL_NOT_IMPLEMENTED
               ? 0
               : Refused(files);
}

std::int32_t PrepareDevice(Files&) { return 0; }  // a device takes the bytes as they come

std::int32_t ReadAt(Files& files, Handle file, std::uint64_t offset, void* buffer, std::uint32_t size,
                    std::uint32_t& done) {
    // A read at an offset moves the position, which a rewrite in place writes from: it is put back.
    LARGE_INTEGER zero{}, position{};
    if (!sys.setFilePointerEx(AsHandle(file), zero, &position, FILE_CURRENT)) return Refused(files);
    done = 0;
    std::int32_t code = 0;
    while (done < size) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD got = 0;
        if (!sys.readFile(AsHandle(file), static_cast<char*>(buffer) + done, size - done, &got, &at)) {
            if (GetLastError() != ERROR_HANDLE_EOF) code = Refused(files);
            break;
        }
        if (got == 0) break;
        done += got;
    }
    if (!sys.setFilePointerEx(AsHandle(file), position, nullptr, FILE_BEGIN) && code == 0) code = Refused(files);
    return code;
}

std::int32_t WriteAt(Files& files, Handle file, std::uint64_t offset, const void* bytes, std::uint32_t size) {
    for (std::uint32_t done = 0; done < size;) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD put = 0;
        if (!sys.writeFile(AsHandle(file), static_cast<const char*>(bytes) + done, size - done, &put, &at))
            return Refused(files);
        if (put == 0) return files.reason = CodeWriteFault;
        done += put;
    }
    return 0;
}

std::int32_t WriteNext(Files& files, Handle file, const void* bytes, std::uint32_t size, std::uint32_t& accepted) {
    DWORD written = 0;
    const BOOL done = sys.writeFile(AsHandle(file), bytes, size, &written, nullptr);
    accepted = done ? written : 0;
    return done ? 0 : Refused(files);
}

std::int32_t Truncate(Files& files, Handle file, std::uint64_t size) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    return sys.setFilePointerEx(AsHandle(file), end, nullptr, FILE_BEGIN) && sys.setEndOfFile(AsHandle(file))
               ? 0
               : Refused(files);
}

std::int32_t Sync(Files& files, Handle file) { return sys.flushFileBuffers(AsHandle(file)) ? 0 : Refused(files); }

void CloseReplaced(Files& files) {
    if (files.journal != NoHandle) sys.closeHandle(AsHandle(files.journal));
    files.journal = NoHandle;
    if (files.old != NoHandle) sys.closeHandle(AsHandle(files.old));
    files.old = NoHandle;
}

std::int32_t CreateJournal(Files& files) {
    static wchar_t path[MaxPath];
    if (!PathWithSuffix(files, JournalSuffix, path)) return Refused(files);
    // Nobody else may open it while it is written: not shared, and only this user let in.
    const HANDLE file =
        sys.createFile(path, GENERIC_READ | GENERIC_WRITE, 0, OwnerOnly(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS) return files.reason = CodeFileExists;
        if (error == ERROR_ACCESS_DENIED) return files.reason = CodeAccessDenied;
        return Refused(files);
    }
    files.journal = FromHandle(file);
    return 0;
}

std::int32_t LinkStepBack(Files& files) {
    static wchar_t target[MaxPath], link[MaxPath];
    if (!TargetPath(files, target) || !StepBackTemporaryPath(files, link)) return Refused(files);
    if (!sys.createHardLink(link, target)) {
        const DWORD error = GetLastError();
        files.reason = static_cast<int>(error);
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return CodeFileExists;
        // No hard links on this file system (FAT, some shares), none more
        // for this file, or none for this user: a copy instead.
        if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_TOO_MANY_LINKS ||
            error == ERROR_ACCESS_DENIED)
            return CodeNotSupported;
        return static_cast<std::int32_t>(error);
    }
    // Linked by its name: the old file still, unless a program that takes
    // no lock put another in its place meanwhile (that gives the save up:
    // the register is another program's now).
    std::uint64_t linked[2] = {};
    const SaveState& state = StateOf<SaveState>(files);
    const bool asked = IdentityOf(link, linked);
    if (asked && linked[0] == state.identity[0] && linked[1] == state.identity[1]) return 0;
    const std::int32_t code = asked ? files.reason = CodeSharingViolation : Refused(files);
    sys.deleteFile(link);
    files.stepBackTemporary[0] = '\0';
    return code;
}

std::int32_t CreateStepBack(Files& files) {
    static wchar_t path[MaxPath];
    if (!StepBackTemporaryPath(files, path)) return Refused(files);
    // Nobody else may open it while it is written; its access is the old file's once written.
    const HANDLE file = sys.createFile(path, GENERIC_READ | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER, 0, OwnerOnly(),
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS) return files.reason = CodeFileExists;
        if (error == ERROR_ACCESS_DENIED) return files.reason = CodeAccessDenied;
        return Refused(files);
    }
    files.stepBack = FromHandle(file);
    return 0;
}

std::int32_t CloseStepBack(Files& files) {
    const HANDLE file = AsHandle(files.stepBack);
    files.stepBack = NoHandle;
    return sys.closeHandle(file) ? 0 : Refused(files);
}

std::int32_t PlaceStepBack(Files& files) {
    static wchar_t made[MaxPath], stepBack[MaxPath];
    if (!StepBackTemporaryPath(files, made) || !StepBackPath(files, stepBack)) return Refused(files);
    if (sys.moveFileEx(made, stepBack, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    // A directory, a read-only file, or one held open without sharing its
    // deletion: this user's to leave.
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) return files.reason = CodeAccessDenied;
    return Refused(files);
}

std::int32_t RemoveStepBack(Files& files) {
    static wchar_t path[MaxPath];
    if (!StepBackPath(files, path)) return Refused(files);
    const HANDLE file =
        sys.createFile(path, 0, Sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : Refused(files);
    }
    // A step back is a plain file of this user or of the register's owner,
    // as a save makes it; anything else under the name is left.
    BY_HANDLE_FILE_INFORMATION information{};
    const bool plain =
        sys.getFileInformation(file, &information) &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
        sys.getFileType(file) == FILE_TYPE_DISK;
    const bool ours = plain && sys.ownedHere(file, AsHandle(files.old));
    sys.closeHandle(file);
    if (!ours) return files.reason = CodeFileExists;
    if (sys.deleteFile(path)) return 0;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : Refused(files);
}

void RemoveStepBackTemporary(Files& files) {
    if (files.stepBack != NoHandle) sys.closeHandle(AsHandle(files.stepBack));
    files.stepBack = NoHandle;
    static wchar_t path[MaxPath];
    if (files.stepBackTemporary[0] != '\0' && StepBackTemporaryPath(files, path)) sys.deleteFile(path);
    files.stepBackTemporary[0] = '\0';
}

Result OpenStepBack(const char* name, Handle& file, FileKind& kind) {
    static wchar_t path[MaxPath];
    if (!SystemPath(name, path)) return LastCode();
    const std::size_t length = std::wcslen(path);
    if (length + 1 >= MaxPath) return CodeNameTooLong;
    path[length] = L'~';
    path[length + 1] = L'\0';
    const HANDLE handle = sys.createFile(path, GENERIC_READ, Sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return LastCode();
    kind = KindOfFile(handle);
    file = FromHandle(handle);
    return 0;
}

std::int32_t OpenJournal(Files& files, JournalFound& found) {
    found = JournalFound::None;
    static wchar_t path[MaxPath];
    if (!PathWithSuffix(files, JournalSuffix, path)) return Refused(files);
    const HANDLE file = sys.createFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            found = JournalFound::Foreign;
            return 0;
        }
        return Refused(files);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!sys.getFileInformation(file, &information)) {
        const std::int32_t code = Refused(files);
        sys.closeHandle(file);
        return code;
    }
    // Made by a save of this user or of the register's owner, as a save
    // makes it: what anyone else planted under the name is never rolled in.
    const bool plain = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                       information.nNumberOfLinks == 1 && sys.getFileType(file) == FILE_TYPE_DISK;
    if (!plain || !sys.ownedHere(file, AsHandle(files.old))) {
        sys.closeHandle(file);
        found = JournalFound::Foreign;
        return 0;
    }
    files.journal = FromHandle(file);
    found = JournalFound::Usable;
    return 0;
}

std::int32_t RemoveJournal(Files& files) {
    if (files.journal != NoHandle) sys.closeHandle(AsHandle(files.journal));
    files.journal = NoHandle;
    static wchar_t path[MaxPath];
    if (!PathWithSuffix(files, JournalSuffix, path)) return Refused(files);
    return sys.deleteFile(path) ? 0 : Refused(files);
}

void ReplacedIdentity(const Files& files, std::uint64_t (&identity)[2]) {
    const SaveState& state = StateOf<SaveState>(files);
    identity[0] = state.identity[0];
    identity[1] = state.identity[1];
}

bool NameBeside(const char* name, const char* suffixText, char* path, std::size_t size) {
    static wchar_t target[MaxPath];
    if (!SystemPath(name, target)) return false;
    if (size > 0) std::snprintf(path, size, "%s%s", name, suffixText);
    const std::size_t length = std::wcslen(target);
    const std::size_t suffix = std::strlen(suffixText);
    if (length + suffix >= MaxPath) return false;
    for (std::size_t i = 0; i <= suffix; ++i) target[length + i] = static_cast<wchar_t>(suffixText[i]);
    const HANDLE file = sys.createFile(target, 0, Sharing, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    const bool found = file != INVALID_HANDLE_VALUE ||
                       (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND);
    if (file != INVALID_HANDLE_VALUE) sys.closeHandle(file);
    return found;
}

std::int32_t ListBeside(const char* name, void (*found)(const Entry& entry, void* context), void* context) {
    static wchar_t target[MaxPath], pattern[MaxPath];
    if (!SystemPath(name, target)) return LastCode();
    // The directory of the full path, every entry in it.
    wchar_t* separator = std::wcsrchr(target, L'\\');
    if (separator == nullptr || static_cast<std::size_t>(separator - target) + 3 >= MaxPath) return CodePathNotFound;
    std::swprintf(pattern, MaxPath, L"%.*ls\\*", static_cast<int>(separator - target), target);
    WIN32_FIND_DATAW entry{};
    const HANDLE search = sys.findFirstFile(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ? 0 : LastCode().code;
    // The name as given, up to its last separator, then the file found.
    const char* slash = std::strrchr(name, '\\');
    const char* forward = std::strrchr(name, '/');
    if (forward > slash) slash = forward;
    const std::size_t directory = slash != nullptr ? static_cast<std::size_t>(slash - name) + 1 : 0;
    char prefix[MAX_PATH * 8];
    std::snprintf(prefix, sizeof prefix, "%.*s", static_cast<int>(directory), name);
    const char* last = name + directory;
    do {
        char found8[MAX_PATH * 4];
        if (WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, found8, sizeof found8, nullptr, nullptr) == 0)
            continue;
        found({prefix, last, static_cast<std::size_t>(-1), found8}, context);
    } while (sys.findNextFile(search, &entry));
    sys.findClose(search);
    return 0;
}

}  // namespace save_system

}  // namespace platform
