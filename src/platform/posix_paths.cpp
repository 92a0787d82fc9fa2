// Paths on POSIX systems: a file found through its directory's descriptor,
// symbolic links followed one step at a time, as the kernel would follow
// them, so that a link planted by another user cannot redirect a register.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_internal.h"

namespace platform::posix {

namespace {

bool Append(char* text, std::size_t size, const char* piece, std::size_t count) {
    const std::size_t length = std::strlen(text);
    if (length + count >= size) return false;
    std::memcpy(text + length, piece, count);
    text[length + count] = '\0';
    return true;
}

// A directory for lookups, or for reading where a sync needs it: one that
// may be searched but not read is kept for lookups alone. Never through a
// link: the walk below follows links itself.
int OpenDirectory(int from, const char* path, bool forSync, bool& readable) {
    readable = false;
    if (forSync) {
        const int descriptor = OpenAt(from, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (descriptor >= 0 || errno != EACCES) {
            readable = descriptor >= 0;
            return descriptor;
        }
    }
#ifdef O_PATH
    return OpenAt(from, path, O_PATH | O_DIRECTORY | O_NOFOLLOW);
#else
    return OpenAt(from, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
#endif
}

// Opens the directory `path` from `from` one name at a time, as the kernel
// walks a path, but following each symbolic link on the way here, as the
// protected-symlinks rule allows whatever the system's setting: so that a
// link another user planted in a shared directory leads nowhere. `opened`
// is -1 when the path names `from` itself.
Result WalkDirectories(int from, const char* path, bool forSync, int& opened, bool& readable) {
    char rest[PATH_MAX];
    if (std::strlen(path) >= sizeof rest) return CodeFromErrno(ENAMETOOLONG);
    std::strcpy(rest, path);
    opened = -1;
    readable = false;
    std::size_t at = 0;
    int links = 0;
    Result code = 0;
    // The root, for a path that starts there (or a link's target that does).
    const auto fromRoot = [&]() -> Result {
        while (rest[at] == '/') ++at;
        const int root = OpenDirectory(AT_FDCWD, "/", forSync && rest[at] == '\0', readable);
        if (root < 0) return LastCode();
        Release(opened);
        opened = root;
        return 0;
    };
    if (rest[0] == '/') code = fromRoot();
    while (code == 0 && rest[at] != '\0') {
        const std::size_t length = std::strcspn(rest + at, "/");
        std::size_t next = at + length;
        while (rest[next] == '/') ++next;
        char name[NAME_MAX + 1];
        if (length > NAME_MAX) {
            code = CodeFromErrno(ENAMETOOLONG);
            break;
        }
        std::memcpy(name, rest + at, length);
        name[length] = '\0';
        const int base = opened >= 0 ? opened : from;
        bool stepReadable = false;
        const int step = OpenDirectory(base, name, forSync && rest[next] == '\0', stepReadable);
        if (step >= 0) {
            Release(opened);
            opened = step;
            readable = stepReadable;
            at = next;
            continue;
        }
        // A link answers as no directory (FreeBSD: EMLINK, others ELOOP).
        const int error = errno;
        struct stat link {};
        if ((error != ENOTDIR && error != ELOOP && error != EMLINK) ||
            sys.fstatat(base, name, &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) {
            code = CodeFromErrno(error);
            break;
        }
        if (++links > MaxLinks) {
            code = CodeFromErrno(ELOOP);
            break;
        }
        if ((code = RefusePlanted(base, link)) != 0) break;
        // The link's target takes its place in what is left to walk.
        char target[PATH_MAX];
        const ssize_t targetLength = sys.readlinkat(base, name, target, sizeof target);
        if (targetLength <= 0) {  // an empty target leads nowhere, as the kernel says
            code = targetLength < 0 ? LastCode() : CodeFromErrno(ENOENT);
            break;
        }
        const auto used = static_cast<std::size_t>(targetLength);
        const std::size_t left = std::strlen(rest + next);
        if (used + 1 + left >= sizeof rest) {
            code = CodeFromErrno(ENAMETOOLONG);
            break;
        }
        std::memmove(rest + used + 1, rest + next, left + 1);
        std::memcpy(rest, target, used);
        rest[used] = '/';
        at = 0;
        if (rest[0] == '/') code = fromRoot();
    }
    if (code != 0) Release(opened);
    return code;
}

}  // namespace

void LeavePlace(Place& place) {
    if (place.directory != AT_FDCWD) Release(place.directory);
    place.directory = AT_FDCWD;
    place.readable = false;
}

Result EnterDirectory(int from, const char* path, bool forSync, Place& place) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    const std::size_t nameLength = std::strlen(name);
    if (nameLength > NAME_MAX) return CodeFromErrno(ENAMETOOLONG);
    if (nameLength == 0) return CodeFromErrno(*path == '\0' ? ENOENT : EISDIR);
    int opened = -1;
    bool readable = false;
    if (slash != nullptr) {
        char directory[PATH_MAX];
        const auto length = static_cast<std::size_t>(slash - path);
        if (length >= sizeof directory) return CodeFromErrno(ENAMETOOLONG);
        std::memcpy(directory, path, length);
        directory[length] = '\0';
        if (length == 0) std::strcpy(directory, "/");
        if (const Result code = WalkDirectories(from, directory, forSync, opened, readable)) return code;
        // The directory's spelling for messages; kept short rather than cut.
        if (directory[0] == '/') place.text[0] = '\0';
        if ((place.text[0] != '\0' && !Append(place.text, sizeof place.text, "/", 1)) ||
            !Append(place.text, sizeof place.text, directory, length == 0 ? 1 : length))
            place.text[0] = '\0';
    }
    // A name in the directory walked from ("prac.dat", "./prac.dat"): opened
    // again only where a sync needs it readable.
    if (opened < 0 && forSync && !place.readable) {
        opened = OpenDirectory(place.directory, ".", true, readable);
        if (opened < 0) return LastCode();
    }
    if (opened >= 0) {
        if (place.directory != AT_FDCWD) Release(place.directory);
        place.directory = opened;
        place.readable = readable;
    }
    std::memcpy(place.name, name, nameLength + 1);
    return 0;
}

Result RefusePlanted(int directory, const struct stat& entry) {
    struct stat parent;
    if (sys.fstatat(directory, ".", &parent, 0) != 0) return LastCode();
    // geteuid cannot fail, so the fault layer has nothing to fail there.
    const bool shared = (parent.st_mode & S_ISVTX) != 0 && (parent.st_mode & S_IWOTH) != 0;
    return shared && entry.st_uid != geteuid() && entry.st_uid != parent.st_uid ? CodeFromErrno(EACCES) : Result{};
}

Result FollowLink(Place& place, bool forSync) {
    struct stat link;
    if (sys.fstatat(place.directory, place.name, &link, AT_SYMLINK_NOFOLLOW) != 0) return LastCode();
    if (const Result code = RefusePlanted(place.directory, link)) return code;
    char target[PATH_MAX];
    const ssize_t length = sys.readlinkat(place.directory, place.name, target, sizeof target);
    if (length < 0) return LastCode();
    if (static_cast<std::size_t>(length) >= sizeof target) return CodeFromErrno(ENAMETOOLONG);
    target[length] = '\0';
    return EnterDirectory(place.directory, target, forSync, place);
}

Result OpenFollowing(const char* path, int flags, bool forSync, Place& place, int& descriptor) {
    Result code = EnterDirectory(AT_FDCWD, path, forSync, place);
    for (int links = 0; code == 0; ++links) {
        descriptor = OpenAt(place.directory, place.name, flags | O_NOFOLLOW);
        if (descriptor >= 0) return 0;
        // The last name is a link (FreeBSD says EMLINK); the kernel follows
        // no more than MaxLinks of them.
        if (errno != ELOOP && errno != EMLINK) return LastCode();
        if (links == MaxLinks) return CodeFromErrno(ELOOP);
        code = FollowLink(place, forSync);
    }
    return code;
}

}  // namespace platform::posix
