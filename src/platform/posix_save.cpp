// The save's calls of a POSIX system (save_system.h); the policy is
// src/save/, and the state in the Save its caller holds.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_internal.h"
#include "platform/save_system.h"

namespace platform {

using namespace posix;

namespace {

constexpr int MaxAttempts = 100;  // saves that replaced the file while this one waited

// The most an attribute list or value may hold to be carried over; a larger
// one has the file rewritten in place instead.
constexpr std::size_t AttributeRoom = 4096;

bool Listed(const char* list, ssize_t length, const char* name) {
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(list + at)) + 1)
        if (std::strcmp(list + at, name) == 0) return true;
    return false;
}

ssize_t AttributeNames(int descriptor, char* list) {
    const ssize_t length = sys.flistxattr(descriptor, list, AttributeRoom);
    return length < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP) ? 0 : length;
}

// The new file's extended attributes made exactly the old file's: its
// access control list, which may be none (so nothing stays of the one a
// directory's default gave the new file), its security label, its user.*
// attributes. False when that cannot be done.
bool SameAttributes(int file, int old) {
    char oldNames[AttributeRoom], newNames[AttributeRoom];
    const ssize_t oldLength = AttributeNames(old, oldNames);
    const ssize_t newLength = AttributeNames(file, newNames);
    if (oldLength < 0 || newLength < 0) return false;
    for (ssize_t at = 0; at < oldLength; at += static_cast<ssize_t>(std::strlen(oldNames + at)) + 1) {
        const char* name = oldNames + at;
        char value[AttributeRoom], present[AttributeRoom];
        const ssize_t length = sys.fgetxattr(old, name, value, sizeof value);
        if (length < 0) return false;
        const ssize_t presentLength =
            Listed(newNames, newLength, name) ? sys.fgetxattr(file, name, present, sizeof present) : -1;
        if (presentLength == length && std::memcmp(present, value, static_cast<std::size_t>(length)) == 0) continue;
        if (sys.fsetxattr(file, name, value, static_cast<std::size_t>(length), 0) != 0) return false;
    }
    for (ssize_t at = 0; at < newLength; at += static_cast<ssize_t>(std::strlen(newNames + at)) + 1)
        if (!Listed(oldNames, oldLength, newNames + at) && sys.fremovexattr(file, newNames + at) != 0) return false;
    return true;
}

// The inode flags a user may set (chattr): kept with the register, or it is
// rewritten in place. Losing nodump would put it in every backup.
constexpr int CarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NOATIME_FL | FS_NODUMP_FL |
                             FS_NOTAIL_FL | FS_JOURNAL_DATA_FL | FS_NOCOW_FL;

bool SameFlags(int file, int old) {
    int oldFlags = 0, newFlags = 0;
    // A file system without the flags has none to carry.
    if (sys.getFlags(old, &oldFlags) != 0)
        return errno == ENOTTY || errno == EOPNOTSUPP || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS;
    if ((oldFlags & CarriedFlags) == 0) return true;
    if (sys.getFlags(file, &newFlags) != 0) return false;
    if ((newFlags & CarriedFlags) == (oldFlags & CarriedFlags)) return true;
    return sys.setFlags(file, (newFlags & ~CarriedFlags) | (oldFlags & CarriedFlags)) == 0;
}

// Gives the new file the old one's owner, group, attributes and mode (last,
// so that the bits are exactly the old ones); false when it cannot carry them all.
bool CarryOver(int file, int old, const struct stat& status) {
    return sys.fchown(file, status.st_uid, status.st_gid) == 0 && SameAttributes(file, old) && SameFlags(file, old) &&
           sys.fchmod(file, status.st_mode & 07777) == 0;
}

std::uint32_t LittleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// A new file as an ordinary create makes it, given just before the rename:
// 0666 less the umask, or, where the directory has a default access control
// list, that list with the owner, group class and others held to 0666.
Result NewFileMode(int file, const Place& place) {
    unsigned char acl[AttributeRoom];
    // (A directory that may be searched but not read cannot be asked.)
    const ssize_t length =
        place.readable ? sys.fgetxattr(place.directory, "system.posix_acl_default", acl, sizeof acl) : -1;
    if (length < 0 && place.readable && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP) return LastCode();
    if (length <= 4) {
        const mode_t mask = umask(0);  // asked by setting it; neither call can fail
        umask(mask);
        return sys.fchmod(file, 0666 & ~mask) == 0 ? Result{} : LastCode();
    }
    // Entries of 8 bytes after a 4-byte version: tag, permissions, id (little-endian).
    constexpr std::uint32_t UserObject = 0x01, GroupObject = 0x04, Mask = 0x10, Other = 0x20;
    bool hasMask = false;
    for (ssize_t at = 4; at + 8 <= length; at += 8) hasMask = hasMask || LittleEndian(acl + at, 2) == Mask;
    for (ssize_t at = 4; at + 8 <= length; at += 8) {
        const std::uint32_t tag = LittleEndian(acl + at, 2);
        if (tag == UserObject || tag == Other || tag == Mask || (tag == GroupObject && !hasMask)) acl[at + 2] &= 6;
    }
    return sys.fsetxattr(file, "system.posix_acl_access", acl, static_cast<std::size_t>(length), 0) == 0 ? Result{}
                                                                                                         : LastCode();
}

int Descriptor(Handle handle) { return static_cast<int>(handle); }

bool CannotDo(int error) { return error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EINVAL; }

// What the system keeps of one save, inside its Files.
struct SaveState {
    Place place;  // the directory, and the target's name in it
    struct stat oldStatus {};
    sigset_t previousMask{};
};
static_assert(sizeof(SaveState) <= save_system::StateSize && alignof(SaveState) <= save_system::StateAlignment,
              "the save's state fits in its Files");

SaveState& State(save_system::Files& files) { return save_system::StateOf<SaveState>(files); }
const SaveState& State(const save_system::Files& files) { return save_system::StateOf<SaveState>(files); }

// A name beside the register's `target` name: the journal's, the step
// back's, the target's cut to leave room for the suffix.
void SuffixedName(const char* target, const char* suffix, char (&name)[NAME_MAX + 1]) {
    const std::size_t suffixLength = std::strlen(suffix);
    const std::size_t length = strnlen(target, NAME_MAX - suffixLength);
    std::memcpy(name, target, length);
    std::memcpy(name + length, suffix, suffixLength + 1);
}
void JournalName(const char* target, char (&name)[NAME_MAX + 1]) {
    SuffixedName(target, save_system::JournalSuffix, name);
}
void StepBackName(const char* target, char (&name)[NAME_MAX + 1]) {
    SuffixedName(target, save_system::StepBackSuffix, name);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The directory of the file `name` leads to, its links followed as a save
// follows them; `place` holds it and the file's name there.
Result EnterTarget(const char* name, Place& place) {
    Result code = EnterDirectory(AT_FDCWD, name, false, place);
    for (int links = 0; code == 0; ++links) {
        struct stat status {};
        if (sys.fstatat(place.directory, place.name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode))
            break;
        code = links == MaxLinks ? CodeFromErrno(ELOOP) : FollowLink(place, false);
    }
    return code;
}

// A refusal's code, its reason kept with the save: of the layer's own
// path, lock and signal functions, or of a call just made.
std::int32_t Noted(save_system::Files& files, Result result) {
    if (result != 0) files.reason = result.reason;
    return result;
}
std::int32_t Refused(save_system::Files& files) { return Noted(files, LastCode()); }
std::int32_t Refused(save_system::Files& files, int error) { return Noted(files, CodeFromErrno(error)); }

}  // namespace

namespace save_system {

void TemporaryStem(const Files& files, const char*& stem, std::size_t& longestName) {
    stem = State(files).place.name;
    longestName = NAME_MAX;
}

void RandomForNames(unsigned char* bytes, int count) { RandomBytes(bytes, count); }

// Another save may have put a new file in the old one's place while this
// one waited for the lock: then that one is taken instead.
std::int32_t OpenReplaced(Files& files) {
    SaveState& state = MakeState<SaveState>(files);
    Place& place = state.place;
    struct stat& status = state.oldStatus;
    std::int32_t code = Noted(files, EnterDirectory(AT_FDCWD, files.name, true, place));
    for (int links = 0, replaced = 0; code == 0;) {
        // A named pipe is not waited for.
        const int old = OpenAt(place.directory, place.name, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
        if (old < 0) {
            if (errno == ENOENT) return 0;
            if (errno != ELOOP && errno != EMLINK) return Refused(files);
            if (++links > MaxLinks) return Refused(files, ELOOP);
            code = Noted(files, FollowLink(place, true));
            continue;
        }
        files.old = old;
        if (sys.fstat(old, &status) != 0) return Refused(files);
        // A file or pipe planted by another user where anyone may write: the
        // kernel refuses to create over it (protected_regular, protected_fifos).
        if ((S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode)) &&
            (code = Noted(files, RefusePlanted(place.directory, status))) != 0)
            return code;
        if ((code = Noted(files, LockFile(old, true, place.name))) != 0) return code;
        if (sys.fstat(old, &status) != 0) return Refused(files);
        files.regular = S_ISREG(status.st_mode);
        files.links = static_cast<std::uint32_t>(status.st_nlink);
        files.oldSize = static_cast<std::uint64_t>(status.st_size);
        struct stat named {};
        if (sys.fstatat(place.directory, place.name, &named, AT_SYMLINK_NOFOLLOW) == 0) {
            if (SameFile(named, status)) {
                // A save cut short after keeping its step back leaves the
                // old file under that name too: no other link of its own.
                if (!files.regular || files.links < 2) return 0;
                char stepBack[NAME_MAX + 1];
                StepBackName(place.name, stepBack);
                struct stat kept {};
                if (sys.fstatat(place.directory, stepBack, &kept, AT_SYMLINK_NOFOLLOW) == 0)
                    files.stepBackIsOld = SameFile(kept, status);
                else if (errno != ENOENT)
                    return Refused(files);
                return 0;
            }
        } else if (errno != ENOENT) {
            return Refused(files);
        }
        int replacedFile = Descriptor(files.old);
        Release(replacedFile);
        files.old = NoHandle;
        if (++replaced > MaxAttempts) return CodeSharingViolation;
    }
    return code;
}

bool CanWriteAside(const Files& files) { return State(files).place.readable; }

std::int32_t HoldInterruptions(Files& files) { return Noted(files, HoldAllSignals(State(files).previousMask)); }

void ReleaseInterruptions(Files& files) { RestoreSignals(State(files).previousMask); }

std::int32_t CheckSizeLimit(Files& files) {
    rlimit limit{};
    if (sys.getrlimit(RLIMIT_FSIZE, &limit) != 0) return Refused(files);
    if (limit.rlim_cur != RLIM_INFINITY && files.size > limit.rlim_cur) return Refused(files, EFBIG);
    return 0;
}

std::int32_t CreateTemporary(Files& files) {
    const int file =
        OpenAt(State(files).place.directory, files.temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (file >= 0) {
        files.aside = file;
        return 0;
    }
    const int error = errno;
    files.reason = error;
    if (error == EEXIST) return CodeFileExists;
    if (error == EACCES || error == EPERM) return CodeAccessDenied;
    return Refused(files, error == ENOENT ? ENOTDIR : error);
}

bool CarryOver(Files& files, Handle file) {
    return platform::CarryOver(Descriptor(file), Descriptor(files.old), State(files).oldStatus);
}

std::int32_t GiveNewFileItsMode(Files& files) {
    return Noted(files, NewFileMode(Descriptor(files.aside), State(files).place));
}

std::int32_t CloseTemporary(Files& files) {
    const int file = Descriptor(files.aside);
    files.aside = NoHandle;
    return sys.close(file) != 0 && errno != EINTR ? Refused(files) : 0;
}

std::int32_t PutInPlace(Files& files, bool keep) {
    const Place& place = State(files).place;
    const int renamed = keep ? sys.renameNoReplace(place.directory, files.temporary, place.directory, place.name)
                             : sys.renameat(place.directory, files.temporary, place.directory, place.name);
    if (renamed == 0) return 0;
    if (keep && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
        files.reason = errno;
        return CodeNotSupported;
    }
    return Refused(files);
}

std::int32_t SyncPlacing(Files& files) {
    const Place& place = State(files).place;
    return place.readable && sys.fsync(place.directory) != 0 ? Refused(files) : 0;
}

void RemoveTemporary(Files& files) {
    if (files.aside != NoHandle) sys.close(Descriptor(files.aside));
    files.aside = NoHandle;
    if (files.temporary[0] != '\0') sys.unlinkat(State(files).place.directory, files.temporary, 0);
    files.temporary[0] = '\0';
    RemoveStepBackTemporary(files);
}

std::int32_t Reserve(Files& files, std::uint32_t size) {
    const int reserved = Uninterrupted([&] { return sys.reserve(Descriptor(files.old), static_cast<off_t>(size)); });
    // A file system that cannot reserve still has the old bytes put back.
    return reserved != 0 && !CannotDo(errno) ? Refused(files) : 0;
}

std::int32_t PrepareDevice(Files& files) {
    // Its writes may wait, as an ordinary open's would.
    const int flags = sys.fcntl(Descriptor(files.old), F_GETFL, 0);
    if (flags < 0 || sys.fcntl(Descriptor(files.old), F_SETFL, flags & ~O_NONBLOCK) < 0) return Refused(files);
    return 0;
}

std::int32_t ReadAt(Files& files, Handle file, std::uint64_t offset, void* buffer, std::uint32_t size,
                    std::uint32_t& done) {
    done = 0;
    while (done < size) {
        const ssize_t got = Uninterrupted([&] {
            return sys.pread(Descriptor(file), static_cast<char*>(buffer) + done, size - done,
                             static_cast<off_t>(offset + done));
        });
        if (got < 0) return Refused(files);
        if (got == 0) break;
        done += static_cast<std::uint32_t>(got);
    }
    return 0;
}

std::int32_t WriteAt(Files& files, Handle file, std::uint64_t offset, const void* bytes, std::uint32_t size) {
    for (std::uint32_t done = 0; done < size;) {
        const ssize_t put = Uninterrupted([&] {
            return sys.pwrite(Descriptor(file), static_cast<const char*>(bytes) + done, size - done,
                              static_cast<off_t>(offset + done));
        });
        if (put < 0) return Refused(files);
        if (put == 0) return CodeWriteFault;
        done += static_cast<std::uint32_t>(put);
    }
    return 0;
}

std::int32_t WriteNext(Files& files, Handle file, const void* bytes, std::uint32_t size, std::uint32_t& accepted) {
    const ssize_t result = Uninterrupted([&] { return sys.write(Descriptor(file), bytes, size); });
    accepted = result > 0 ? static_cast<std::uint32_t>(result) : 0;
    return result < 0 ? Refused(files) : 0;
}

std::int32_t Truncate(Files& files, Handle file, std::uint64_t size) {
    return sys.ftruncate(Descriptor(file), static_cast<off_t>(size)) == 0 ? 0 : Refused(files);
}

std::int32_t Sync(Files& files, Handle file) { return sys.fsync(Descriptor(file)) == 0 ? 0 : Refused(files); }

void CloseReplaced(Files& files) {
    int journal = Descriptor(files.journal);
    Release(journal);
    files.journal = NoHandle;
    int old = Descriptor(files.old);
    Release(old);
    files.old = NoHandle;
    LeavePlace(State(files).place);
}

std::int32_t CreateJournal(Files& files) {
    const Place& place = State(files).place;
    // Only where the directory can be synced: a journal whose name may be
    // lost in a crash protects nothing.
    if (!place.readable) return Refused(files, EACCES);
    char name[NAME_MAX + 1];
    JournalName(place.name, name);
    const int file = OpenAt(place.directory, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (file < 0) return Refused(files);
    files.journal = file;
    return 0;
}

std::int32_t LinkStepBack(Files& files) {
    const SaveState& state = State(files);
    const Place& place = state.place;
    // Only where the directory can be synced: a step back whose name a
    // crash may lose could leave the new register beside an older one.
    if (!place.readable) return Refused(files, EACCES);
    if (sys.linkat(place.directory, place.name, place.directory, files.stepBackTemporary, 0) != 0) {
        const int error = errno;
        files.reason = error;
        if (error == EEXIST) return CodeFileExists;
        // No hard links here, none more for this file, or none for this
        // user (protected_hardlinks): a copy instead.
        if (error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == EMLINK) return CodeNotSupported;
        return CodeFromErrno(error);
    }
    // Linked by its name: the old file still, unless a program that takes
    // no lock put another in its place meanwhile.
    // (That gives the save up: the register is another program's now.)
    struct stat linked {};
    const bool asked = sys.fstatat(place.directory, files.stepBackTemporary, &linked, AT_SYMLINK_NOFOLLOW) == 0;
    if (asked && SameFile(linked, state.oldStatus)) return 0;
    const std::int32_t code = asked ? CodeSharingViolation : Refused(files);
    sys.unlinkat(place.directory, files.stepBackTemporary, 0);
    files.stepBackTemporary[0] = '\0';
    return code;
}

std::int32_t CreateStepBack(Files& files) {
    const Place& place = State(files).place;
    if (!place.readable) return Refused(files, EACCES);
    const int file = OpenAt(place.directory, files.stepBackTemporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (file < 0) return Refused(files);
    files.stepBack = file;
    return 0;
}

std::int32_t CloseStepBack(Files& files) {
    const int file = Descriptor(files.stepBack);
    files.stepBack = NoHandle;
    return sys.close(file) != 0 && errno != EINTR ? Refused(files) : 0;
}

std::int32_t PlaceStepBack(Files& files) {
    const Place& place = State(files).place;
    char name[NAME_MAX + 1];
    StepBackName(place.name, name);
    // What another user planted where anyone may write is never replaced,
    // as the register's own name is refused; nor is a directory. (A link
    // is replaced, never followed: rename takes the name itself.)
    struct stat held {};
    if (sys.fstatat(place.directory, name, &held, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(held.st_mode)) return files.reason = EISDIR, CodeAccessDenied;
        if (const std::int32_t code = Noted(files, RefusePlanted(place.directory, held))) return code;
    } else if (errno != ENOENT) {
        return Refused(files);
    }
    return sys.renameat(place.directory, files.stepBackTemporary, place.directory, name) == 0 ? 0 : Refused(files);
}

std::int32_t RemoveStepBack(Files& files) {
    const SaveState& state = State(files);
    char name[NAME_MAX + 1];
    StepBackName(state.place.name, name);
    struct stat held {};
    if (sys.fstatat(state.place.directory, name, &held, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : Refused(files);
    // A step back is a plain file of this user or of the register's owner,
    // as a save makes it; anything else under the name is left. (geteuid
    // cannot fail.)
    if (!S_ISREG(held.st_mode) || (held.st_uid != geteuid() && held.st_uid != state.oldStatus.st_uid))
        return files.reason = EEXIST, CodeFileExists;
    return sys.unlinkat(state.place.directory, name, 0) == 0 || errno == ENOENT ? 0 : Refused(files);
}

void RemoveStepBackTemporary(Files& files) {
    int copy = Descriptor(files.stepBack);
    Release(copy);
    files.stepBack = NoHandle;
    if (files.stepBackTemporary[0] != '\0') sys.unlinkat(State(files).place.directory, files.stepBackTemporary, 0);
    files.stepBackTemporary[0] = '\0';
}

Result OpenStepBack(const char* name, Handle& file, FileKind& kind) {
    Place place;
    Result code = EnterTarget(name, place);
    char stepBack[NAME_MAX + 1];
    StepBackName(place.name, stepBack);
    if (code == 0) std::memcpy(place.name, stepBack, sizeof stepBack);
    // Links under the step back's name are followed as the register's are:
    // another user's where anyone may write, never.
    int descriptor = -1;
    for (int links = 0; code == 0; ++links) {
        descriptor = OpenAt(place.directory, place.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor >= 0) break;
        if (errno != ELOOP && errno != EMLINK)
            code = LastCode();
        else if (links == MaxLinks)
            code = CodeFromErrno(ELOOP);
        else
            code = FollowLink(place, false);
    }
    struct stat status {};
    if (code == 0 && sys.fstat(descriptor, &status) != 0) code = LastCode();
    // What another user planted where anyone may write is theirs, not a
    // step back of this register.
    if (code == 0 && (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode)))
        code = RefusePlanted(place.directory, status);
    if (code == 0 && S_ISDIR(status.st_mode)) code = CodeFromErrno(EISDIR);
    LeavePlace(place);
    if (code != 0) {
        if (descriptor >= 0) sys.close(descriptor);
        return code;
    }
    kind = S_ISREG(status.st_mode)    ? FileKind::Regular
           : S_ISCHR(status.st_mode)  ? FileKind::Device
           : S_ISFIFO(status.st_mode) ? FileKind::NamedPipe
                                      : FileKind::Other;
    file = descriptor;
    return 0;
}

std::int32_t OpenJournal(Files& files, JournalFound& found) {
    found = JournalFound::None;
    const SaveState& state = State(files);
    char name[NAME_MAX + 1];
    JournalName(state.place.name, name);
    const int file = OpenAt(state.place.directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (file < 0) {
        if (errno == ENOENT) return 0;
        // A link, or a file this user may not read: nothing of ours.
        if (errno == ELOOP || errno == EMLINK || errno == EACCES || errno == EPERM) {
            found = JournalFound::Foreign;
            return 0;
        }
        return Refused(files);
    }
    struct stat status {};
    if (sys.fstat(file, &status) != 0) {
        const std::int32_t code = Refused(files);
        sys.close(file);
        return code;
    }
    // Made by a save of this user or of the register's owner, as a save
    // makes it: what anyone else planted under the name is never rolled in.
    // (geteuid cannot fail.)
    const bool ours = status.st_uid == geteuid() || status.st_uid == state.oldStatus.st_uid;
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || !ours || (status.st_mode & 022) != 0) {
        sys.close(file);
        found = JournalFound::Foreign;
        return 0;
    }
    files.journal = file;
    found = JournalFound::Usable;
    return 0;
}

std::int32_t RemoveJournal(Files& files) {
    int journal = Descriptor(files.journal);
    Release(journal);
    files.journal = NoHandle;
    const Place& place = State(files).place;
    char name[NAME_MAX + 1];
    JournalName(place.name, name);
    return sys.unlinkat(place.directory, name, 0) == 0 ? 0 : Refused(files);
}

void ReplacedIdentity(const Files& files, std::uint64_t (&identity)[2]) {
    const struct stat& status = State(files).oldStatus;
    identity[0] = static_cast<std::uint64_t>(status.st_dev);
    identity[1] = static_cast<std::uint64_t>(status.st_ino);
}

bool NameBeside(const char* name, const char* suffix, char* path, std::size_t size) {
    Place place;
    const std::int32_t code = EnterTarget(name, place);
    char beside[NAME_MAX + 1];
    SuffixedName(place.name, suffix, beside);
    struct stat status {};
    const bool found = code == 0 && sys.fstatat(place.directory, beside, &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (code == 0 && size > 0) {
        const std::size_t length = std::strlen(place.text);
        const bool joined = length == 0 || place.text[length - 1] == '/';
        std::snprintf(path, size, "%s%s%s", place.text, joined ? "" : "/", beside);
    }
    LeavePlace(place);
    return found;
}

std::int32_t ListBeside(const char* name, void (*found)(const Entry& entry, void* context), void* context) {
    Place place;
    // Beside the file the register's links lead to, as a save would find it.
    std::int32_t code = EnterTarget(name, place);
    const int listing = code == 0 ? OpenAt(place.directory, ".", O_RDONLY | O_DIRECTORY) : -1;
    if (code == 0 && listing < 0) code = LastCode();
    DIR* directory = listing >= 0 ? sys.fdopendir(listing) : nullptr;
    if (listing >= 0 && directory == nullptr) {
        code = LastCode();
        sys.close(listing);
    }
    if (directory != nullptr) {
        char prefix[PATH_MAX + 1];
        const std::size_t length = std::strlen(place.text);
        const bool joined = length == 0 || place.text[length - 1] == '/';
        std::snprintf(prefix, sizeof prefix, "%s%s", place.text, joined ? "" : "/");
        while (const dirent* entry = sys.readdir(directory))
            found({prefix, place.name, NAME_MAX, entry->d_name}, context);
        sys.closedir(directory);
    }
    LeavePlace(place);
    return code;
}

}  // namespace save_system

}  // namespace platform
