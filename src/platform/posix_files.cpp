// Files on a POSIX system, outside the save (posix_save.cpp): opened as
// the kernel would open them for this user, locked, read and written.
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix_internal.h"

namespace platform {

using namespace posix;

Result OpenExistingFile(const char* name, Handle& file) {
    Place place;
    int descriptor = -1;
    Result code = OpenFollowing(name, O_RDWR, false, place, descriptor);
    // A pipe another user planted would feed the register, or wait for ever.
    struct stat status {};
    if (code == 0 && sys.fstat(descriptor, &status) != 0) code = LastCode();
    if (code == 0 && S_ISFIFO(status.st_mode)) code = RefusePlanted(place.directory, status);
    LeavePlace(place);
    if (code == 0) {
        file = descriptor;
    } else if (descriptor >= 0) {
        sys.close(descriptor);
    }
    return code;
}

namespace {
void (*lockWaitNotice)(const char* name) = nullptr;
}  // namespace

void SetLockWaitNotice(void (*notice)(const char* name)) { lockWaitNotice = notice; }

Result posix::LockFile(int descriptor, bool exclusive, const char* name) {
    // Polled, so that the wait has an end; the clock and the pauses cannot fail.
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool told = false;
    for (;;) {
        if (Uninterrupted([&] { return sys.flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); }) == 0)
            return 0;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOTSUP || errno == EINVAL) return 0;
        if (errno != EWOULDBLOCK) return LastCode();
        clock_gettime(CLOCK_MONOTONIC, &now);
        // In milliseconds: whole seconds compared gave up to a second early.
        const long long waited = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / (1000 * 1000);
        if (waited >= LockWaitSeconds * 1000LL) return CodeLockViolation;
        if (!told && lockWaitNotice != nullptr && sys.isatty(STDERR_FILENO) == 1) lockWaitNotice(name);
        told = true;
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

Result LockForReading(Handle file, const char* name) { return LockFile(static_cast<int>(file), false, name); }

Result FilePosition(Handle file, std::uint64_t& position) {
    const off_t result = sys.lseek(static_cast<int>(file), 0, SEEK_CUR);
    if (result < 0) return LastCode();
    position = static_cast<std::uint64_t>(result);
    return 0;
}

Result FileSize(Handle file, std::uint64_t& size) {
    struct stat status;
    if (sys.fstat(static_cast<int>(file), &status) != 0) return LastCode();
    size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

Result WriteFile(Handle file, const void* bytes, std::uint32_t size, std::uint32_t& accepted) {
    const ssize_t result = Uninterrupted([&] { return sys.write(static_cast<int>(file), bytes, size); });
    accepted = result > 0 ? static_cast<std::uint32_t>(result) : 0;
    return result < 0 ? LastCode() : Result{};
}

Result CloseFile(Handle file) {
    // On Linux the descriptor is gone even when close reports EINTR.
    if (sys.close(static_cast<int>(file)) != 0 && errno != EINTR) return LastCode();
    return 0;
}

Result OpenFileForReading(const char* name, bool waitForWriter, Handle& file, FileKind& kind) {
    Place place;
    int descriptor = -1;
    Result code = OpenFollowing(name, waitForWriter ? O_RDONLY : O_RDONLY | O_NONBLOCK, false, place, descriptor);
    struct stat status {};
    if (code == 0 && sys.fstat(descriptor, &status) != 0) code = LastCode();
    // A pipe another user planted where anyone may write feeds what they like.
    if (code == 0 && S_ISFIFO(status.st_mode)) code = RefusePlanted(place.directory, status);
    LeavePlace(place);
    if (code != 0) {
        if (descriptor >= 0) sys.close(descriptor);
        return code;
    }
    if (S_ISDIR(status.st_mode)) {
        sys.close(descriptor);
        return CodeFromErrno(EISDIR);
    }
    kind = S_ISREG(status.st_mode)    ? FileKind::Regular
           : S_ISCHR(status.st_mode)  ? FileKind::Device
           : S_ISFIFO(status.st_mode) ? FileKind::NamedPipe
                                      : FileKind::Other;
    // A device is read as an ordinary open reads it.
    const bool blocking = kind == FileKind::Device && !waitForWriter;
    const int flags = blocking ? sys.fcntl(descriptor, F_GETFL, 0) : 0;
    if (blocking && (flags < 0 || sys.fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0)) {
        const Result failed = LastCode();
        sys.close(descriptor);
        return failed;
    }
    file = descriptor;
    return 0;
}

}  // namespace platform
