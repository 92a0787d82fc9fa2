// The save on POSIX systems. A process makes one save at a time, so its
// state lives here.
#include <fcntl.h>
#include <sys/file.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_internal.h"
#include "platform/temporary_names.h"

namespace platform {

using namespace posix;

namespace {

// A temporary file is named "<target>.<12 random letters and digits>.tmp",
// the target's name cut so that the whole stays a name the system takes.
constexpr std::size_t MaxStemLength = NAME_MAX - names::SuffixLength;
constexpr int MaxAttempts = 100;  // names taken by others before giving up

// The most an attribute list or value may hold to be carried over; a larger
// one has the file rewritten in place instead.
constexpr std::size_t AttributeRoom = 4096;

constexpr std::int32_t InPlaceInstead = -1;

struct SaveState {
    Place place;             // the directory, and the target's name in it
    int old = -1;            // the file replaced: locked until the save ends
    struct stat oldStatus {};
    int file = -1;           // written aside: the temporary file
    bool inPlace = false;
    std::uint32_t size = 0;  // of the new content
    std::uint32_t keptSize = 0;
    unsigned char kept[MaxSaveSize] = {};  // in place: the old content, all of any register
    char temporary[NAME_MAX + 1] = {};
    sigset_t previousMask {};
    bool signalsHeld = false;
    bool replaceAppeared = true;  // a register made since the save began is replaced
};
SaveState current;

void MakeTemporaryName(const char* target, char* name) {
    std::size_t length = std::strlen(target);
    if (length > MaxStemLength) length = MaxStemLength;
    std::memcpy(name, target, length);
    unsigned char random[names::RandomLength];
    RandomBytes(random, names::RandomLength);
    char suffix[names::SuffixLength + 1];
    names::TemporarySuffix(random, suffix);
    std::memcpy(name + length, suffix, sizeof suffix);
}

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

std::uint32_t Little(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// A new file as an ordinary create makes it, given just before the rename:
// 0666 less the umask, or, where the directory has a default access control
// list, that list with the owner, group class and others held to 0666.
std::int32_t GiveNewFileItsMode(int file, const Place& place) {
    unsigned char acl[AttributeRoom];
    // (A directory that may be searched but not read cannot be asked.)
    const ssize_t length =
        place.readable ? sys.fgetxattr(place.directory, "system.posix_acl_default", acl, sizeof acl) : -1;
    if (length < 0 && place.readable && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP)
        return LastCode();
    if (length <= 4) {
        const mode_t mask = umask(0);  // asked by setting it; neither call can fail
        umask(mask);
        return sys.fchmod(file, 0666 & ~mask) == 0 ? 0 : LastCode();
    }
    // Entries of 8 bytes after a 4-byte version: tag, permissions, id (little-endian).
    constexpr std::uint32_t UserObject = 0x01, GroupObject = 0x04, Mask = 0x10, Other = 0x20;
    bool hasMask = false;
    for (ssize_t at = 4; at + 8 <= length; at += 8) hasMask = hasMask || Little(acl + at, 2) == Mask;
    for (ssize_t at = 4; at + 8 <= length; at += 8) {
        const std::uint32_t tag = Little(acl + at, 2);
        if (tag == UserObject || tag == Other || tag == Mask || (tag == GroupObject && !hasMask))
            acl[at + 2] &= 6;
    }
    return sys.fsetxattr(file, "system.posix_acl_access", acl, static_cast<std::size_t>(length), 0) == 0
               ? 0
               : LastCode();
}

void RemoveTemporary() {
    Release(current.file);
    if (current.temporary[0] != '\0') sys.unlinkat(current.place.directory, current.temporary, 0);
    current.temporary[0] = '\0';
}

// Ends a save, given up or done: the lock goes with the old file's
// descriptor, and held signals arrive once all is in order.
void Finish() {
    if (current.file >= 0 || current.temporary[0] != '\0') RemoveTemporary();
    Release(current.old);
    LeavePlace(current.place);
    if (current.signalsHeld) RestoreSignals(current.previousMask);
    current.signalsHeld = false;
    current.inPlace = false;
}


// Opens the file to be replaced, if there is one, and locks it. Another
// save may have put a new file in its place while this one waited for the
// lock: then that one is taken instead.
std::int32_t OpenTarget(const char* name) {
    Place& place = current.place;
    std::int32_t code = EnterDirectory(AT_FDCWD, name, true, place);
    for (int links = 0, replaced = 0; code == 0;) {
        // What an ordinary create would refuse (read-only, a directory) is
        // refused here, before anything is written; a named pipe is not waited for.
        const int old = OpenAt(place.directory, place.name, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
        if (old < 0) {
            if (errno == ENOENT) return 0;
            if (errno != ELOOP && errno != EMLINK) return LastCode();
            if (++links > MaxLinks) return CodeFromErrno(ELOOP);
            code = FollowLink(place, true);
            continue;
        }
        current.old = old;
        struct stat named {};
        if (sys.fstat(old, &current.oldStatus) != 0) return LastCode();
        // A file or pipe planted by another user where anyone may write: the
        // kernel refuses to create over it (protected_regular, protected_fifos).
        if ((S_ISREG(current.oldStatus.st_mode) || S_ISFIFO(current.oldStatus.st_mode)) &&
            (code = RefusePlanted(place.directory, current.oldStatus)) != 0)
            return code;
        if ((code = LockFile(old, true, place.name)) != 0) return code;
        if (sys.fstat(old, &current.oldStatus) != 0) return LastCode();
        if (sys.fstatat(place.directory, place.name, &named, AT_SYMLINK_NOFOLLOW) == 0) {
            if (named.st_dev == current.oldStatus.st_dev && named.st_ino == current.oldStatus.st_ino) return 0;
        } else if (errno != ENOENT) {
            return LastCode();
        }
        Release(current.old);
        if (++replaced > MaxAttempts) return CodeSharingViolation;
    }
    return code;
}

std::int32_t BeginInPlace() {
    current.inPlace = true;
    const int file = current.old;
    if (!S_ISREG(current.oldStatus.st_mode)) {
        // A device takes the bytes as they come: nothing to reserve, keep or
        // shorten. Its writes may wait, as an ordinary open's would.
        const int flags = sys.fcntl(file, F_GETFL, 0);
        if (flags < 0 || sys.fcntl(file, F_SETFL, flags & ~O_NONBLOCK) < 0) return LastCode();
    } else {
        if (current.size > 0) {
            int reserved;
            do {
                reserved = sys.reserve(file, static_cast<off_t>(current.size));
            } while (reserved != 0 && errno == EINTR);
            // A file system that cannot reserve still has the old bytes put back.
            if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOTSUP && errno != ENOSYS && errno != EINVAL)
                return LastCode();
        }
        // As much of the old content as a register holds: all of any register.
        const auto oldSize = static_cast<std::uint64_t>(current.oldStatus.st_size);
        const std::uint32_t wanted = oldSize < MaxSaveSize ? static_cast<std::uint32_t>(oldSize) : MaxSaveSize;
        while (current.keptSize < wanted) {
            const ssize_t got = sys.pread(file, current.kept + current.keptSize, wanted - current.keptSize,
                                          static_cast<off_t>(current.keptSize));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return LastCode();
            if (got == 0) break;
            current.keptSize += static_cast<std::uint32_t>(got);
        }
    }
    return 0;
}

// After a failed write in place: the old bytes back, the old size, on disk.
void PutBack() {
    if (!S_ISREG(current.oldStatus.st_mode)) return;
    for (std::uint32_t done = 0; done < current.keptSize;) {
        const ssize_t put =
            sys.pwrite(current.old, current.kept + done, current.keptSize - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::uint32_t>(put);
    }
    sys.ftruncate(current.old, current.oldStatus.st_size);
    sys.fsync(current.old);
}

std::int32_t BeginAside() {
    Place& place = current.place;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        MakeTemporaryName(place.name, current.temporary);
        // The signals are held: nothing ends the process while the file exists.
        const int file = OpenAt(place.directory, current.temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        const int error = errno;
        if (file >= 0) {
            current.file = file;
            break;
        }
        current.temporary[0] = '\0';
        if (error == EEXIST) continue;
        // A directory that takes no new file: the old one is rewritten.
        if (current.old >= 0 && (error == EACCES || error == EPERM)) return InPlaceInstead;
        return CodeFromErrno(error == ENOENT ? ENOTDIR : error);
    }
    if (current.file < 0) return CodeFileExists;
    if (current.old >= 0 && !CarryOver(current.file, current.old, current.oldStatus)) {
        RemoveTemporary();
        return InPlaceInstead;
    }
    return 0;
}

std::int32_t CommitInPlace() {
    if (!S_ISREG(current.oldStatus.st_mode)) return 0;  // a device has nothing to sync
    const auto oldSize = static_cast<std::uint64_t>(current.oldStatus.st_size);
    std::int32_t code = 0;
    bool shortened = false;
    if (oldSize > current.size) {
        shortened = sys.ftruncate(current.old, static_cast<off_t>(current.size)) == 0;
        if (!shortened) code = LastCode();
    }
    if (code == 0 && sys.fsync(current.old) != 0) code = LastCode();
    // A failure puts the old content back, unless shortening the file took
    // bytes that were not kept (past any register's).
    if (code != 0 && (!shortened || current.keptSize == oldSize)) PutBack();
    return code;
}

std::int32_t CommitAside() {
    Place& place = current.place;
    std::int32_t code = 0;
    if (sys.fsync(current.file) != 0) code = LastCode();
    if (code == 0 && current.old < 0) code = GiveNewFileItsMode(current.file, place);
    const int file = current.file;
    current.file = -1;
    if (sys.close(file) != 0 && errno != EINTR && code == 0) code = LastCode();
    // The content is durable; the rename puts it in place in one step. A
    // register that another save made since this one found none is kept
    // unless the caller said otherwise.
    if (code == 0) {
        const bool keep = current.old < 0 && !current.replaceAppeared;
        const int renamed = keep ? sys.renameNoReplace(place.directory, current.temporary, place.directory, place.name)
                                 : sys.renameat(place.directory, current.temporary, place.directory, place.name);
        if (renamed != 0) code = LastCode();
    }
    if (code != 0) return code;  // Finish removes the temporary file
    current.temporary[0] = '\0';
    // And the directory, so that status 0 means the new register survives a
    // power loss. A failure here is reported, though the new register is in place.
    if (place.readable && sys.fsync(place.directory) != 0) return LastCode();
    return 0;
}

// A file-size limit that the new content would pass is reported before
// anything is written, whatever the limit.
std::int32_t CheckSizeLimit() {
    if (current.old >= 0 && !S_ISREG(current.oldStatus.st_mode)) return 0;
    rlimit limit {};
    if (sys.getrlimit(RLIMIT_FSIZE, &limit) != 0) return LastCode();
    if (limit.rlim_cur != RLIM_INFINITY && current.size > limit.rlim_cur) return CodeFromErrno(EFBIG);
    return 0;
}

}  // namespace

std::int32_t BeginSave(const char* name, std::uint32_t size, Save& save, bool replaceAppeared) {
    save = Save{};
    Finish();
    current.size = size;
    current.keptSize = 0;
    current.replaceAppeared = replaceAppeared;
    std::int32_t code = OpenTarget(name);
    // From here to its end nothing stops or ends the save but SIGKILL: no
    // mixture in place, no temporary file left, no lock held by a stopped save.
    if (code == 0) {
        code = HoldAllSignals(current.previousMask);
        current.signalsHeld = code == 0;
    }
    if (code == 0) code = CheckSizeLimit();
    if (code == 0) {
        const struct stat& old = current.oldStatus;
        // Written aside only where the new file can stand for the old one
        // unseen, and the directory can be synced after the rename.
        const bool aside = current.old < 0 || (S_ISREG(old.st_mode) && old.st_nlink == 1 && current.place.readable);
        code = aside ? BeginAside() : InPlaceInstead;
        if (code == InPlaceInstead) code = BeginInPlace();
    }
    if (code != 0) {
        Finish();
        return code;
    }
    save.file = current.inPlace ? current.old : current.file;
    return 0;
}

std::int32_t ReadReplaced(const Save&, void* buffer, std::uint32_t capacity, std::uint32_t& delivered,
                          std::uint64_t& size, bool& existed) {
    delivered = 0;
    size = 0;
    existed = current.old >= 0;
    if (!existed) return 0;
    size = static_cast<std::uint64_t>(current.oldStatus.st_size);
    // In place, what the save keeps is the old content.
    while (delivered < capacity) {
        const ssize_t got = sys.pread(current.old, static_cast<char*>(buffer) + delivered, capacity - delivered,
                                      static_cast<off_t>(delivered));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return LastCode();
        if (got == 0) break;
        delivered += static_cast<std::uint32_t>(got);
    }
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
    Place place;
    std::int32_t code = EnterDirectory(AT_FDCWD, name, false, place);
    // Beside the file the register's links lead to, as a save would find it.
    for (int links = 0; code == 0; ++links) {
        struct stat status {};
        if (sys.fstatat(place.directory, place.name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode))
            break;
        if (links == MaxLinks) code = CodeFromErrno(ELOOP);
        if (code == 0) code = FollowLink(place, false);
    }
    const int listing = code == 0 ? OpenAt(place.directory, ".", O_RDONLY | O_DIRECTORY) : -1;
    if (code == 0 && listing < 0) code = LastCode();
    DIR* directory = listing >= 0 ? sys.fdopendir(listing) : nullptr;
    if (listing >= 0 && directory == nullptr) {
        code = LastCode();
        sys.close(listing);
    }
    if (directory != nullptr) {
        while (const dirent* entry = sys.readdir(directory)) {
            if (!names::IsTemporaryOf(place.name, MaxStemLength, entry->d_name)) continue;
            char path[PATH_MAX + NAME_MAX + 2];
            const std::size_t length = std::strlen(place.text);
            const bool joined = length == 0 || place.text[length - 1] == '/';
            std::snprintf(path, sizeof path, "%s%s%s", place.text, joined ? "" : "/", entry->d_name);
            found(path, context);
        }
        sys.closedir(directory);
    }
    LeavePlace(place);
    return code;
}

}  // namespace platform
