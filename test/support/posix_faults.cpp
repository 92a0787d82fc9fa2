// Linked only into the test binaries prac_faulty and pracdat_faulty: fails
// a chosen system call of the POSIX layer, as the environment asks
// (fault_plan.h says how).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_calls.h"
#include "support/fault_plan.h"

namespace {

// Lets a test make one chosen system call of the program fail, come back short, pause or meet a
// signal, while the others reach the system unchanged. At start-up the table of call pointers the
// program uses is copied into `real` and then overwritten with the wrappers below. Each wrapper
// names its kind of call to Fails, which asks the shared plan for a verdict, and then either
// reports failure or forwards to `real`. Exit writes the plan's log line before it ends the
// process. The copy must be taken before the table is overwritten, or the wrappers would call
// themselves.
platform::PosixCalls real = platform::posixCalls;
faults::Plan plan;

// These go straight to the system or through `real`, never through a wrapper, so making and
// watching a marker is not counted as a call of the program.
const faults::Hooks hooks = {
    .makeMarker =
        [](const char* path) {
            // O_EXCL leaves a marker that is already there alone; the wait then still lasts until
            // that file is removed. If no marker can be made, the first check finds none and the
            // call goes ahead at once.
            const int marker = real.openat(AT_FDCWD, path, O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (marker >= 0) real.close(marker);
        },
    .markerExists = [](const char* path) { return access(path, F_OK) == 0; },
    .nap = [] { usleep(5000); },
    .raise = [](int signal) { kill(getpid(), signal); },
};

// The errno of the call being failed: the plan's, else EIO.
int FailingErrno() { return plan.failing != 0 ? plan.failing : EIO; }

// True when this call is the one to fail (with FailingErrno); `makeShort`
// for a read or write to be cut short instead.
bool Fails(const char* kind, bool shortable, bool& makeShort) {
    const faults::Verdict verdict = plan.Decide(kind, shortable, hooks);
    makeShort = verdict == faults::Verdict::Shorten;
    if (verdict != faults::Verdict::Fail) return false;
    errno = FailingErrno();
    return true;
}

// For calls that have no size to cut. Under a "short" fault Decide lets these go ahead, so the
// flag can be dropped; if PRAC_FAULT_AT lands on one, nothing is changed and the log says "none".
bool Fails(const char* kind) {
    bool ignored;
    return Fails(kind, false, ignored);
}

// Whether the plan fails this call; a call without a kind never.
bool Chosen(const char* kind) { return kind != nullptr && Fails(kind); }

// Each call's kind, as posix_calls.inc names it.
constexpr struct {
#define PLATFORM_CALL(name, Result, parameters, implementation, kind, failure) const char* name = kind;
#include "platform/posix_calls.inc"
#undef PLATFORM_CALL
} kinds;

// The calls whose fault is more than a refusal: reads and writes that can
// be cut short, kinds told apart by descriptor, calls whose success the
// plan must know of, and the end.
ssize_t Read(int descriptor, void* buffer, size_t size) {
    bool makeShort;
    if (Fails(descriptor == 0 ? "read-input" : kinds.read, true, makeShort)) return -1;
    return real.read(descriptor, buffer, makeShort && size > 1 ? size / 2 : size);
}

ssize_t Write(int descriptor, const void* bytes, size_t size) {
    if (descriptor == 2) return real.write(descriptor, bytes, size);  // the report itself
    bool makeShort;
    if (Fails(descriptor == 1 ? "write-output" : kinds.write, true, makeShort)) return -1;
    return real.write(descriptor, bytes, makeShort && size > 1 ? size / 2 : size);
}

ssize_t ReadAt(int descriptor, void* buffer, size_t size, off_t offset) {
    bool makeShort;
    if (Fails(kinds.pread, true, makeShort)) return -1;
    return real.pread(descriptor, buffer, makeShort && size > 1 ? size / 2 : size, offset);
}
ssize_t WriteAt(int descriptor, const void* bytes, size_t size, off_t offset) {
    bool makeShort;
    if (Fails(kinds.pwrite, true, makeShort)) return -1;
    return real.pwrite(descriptor, bytes, makeShort && size > 1 ? size / 2 : size, offset);
}

int Stat(int descriptor, struct stat* status) {
    return Fails(descriptor == 1 ? "stat-output" : kinds.fstat) ? -1 : real.fstat(descriptor, status);
}
// As the system does, a failed close still releases the descriptor.
int Close(int descriptor) {
    const bool fails = Fails(kinds.close);
    const int closed = real.close(descriptor);
    if (fails) errno = FailingErrno();
    return fails ? -1 : closed;
}
int CloseDirectory(DIR* directory) {
    const bool fails = Fails(kinds.closedir);
    const int closed = real.closedir(directory);
    if (fails) errno = FailingErrno();
    return fails ? -1 : closed;
}
// The step back (the register's name and "~") takes its name before the
// new register does: its rename is a kind of its own.
bool StepBack(const char* name) {
    const std::size_t length = std::strlen(name);
    return length > 0 && name[length - 1] == '~';
}
int Rename(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (Fails(StepBack(to) ? "rename-step-back" : kinds.renameat)) return -1;
    const int renamed = real.renameat(fromDirectory, from, toDirectory, to);
    plan.placed = plan.placed || (renamed == 0 && !StepBack(to));
    return renamed;
}
int RenameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (Fails(kinds.renameNoReplace)) return -1;
    const int renamed = real.renameNoReplace(fromDirectory, from, toDirectory, to);
    plan.placed = plan.placed || renamed == 0;
    return renamed;
}
int Unlink(int directory, const char* path, int flags) {
    if (Fails(kinds.unlinkat)) return -1;
    const int removed = real.unlinkat(directory, path, flags);
    // A rewrite in place is final once its journal is gone.
    const std::size_t length = std::strlen(path);
    constexpr char Journal[] = "-journal";
    if (removed == 0 && length >= sizeof Journal - 1 && std::strcmp(path + length - (sizeof Journal - 1), Journal) == 0)
        plan.placed = true;
    return removed;
}

// The log is written only when the process ends through this entry; a process killed by a signal
// leaves none. A run of 12 calls whose flush failed after the rename gives "12 flush 1".
void Exit(int status) {
    char line[64];
    int length = 0;
    if (plan.LogLine(line, length)) {
        // Uses `real`, so writing the log cannot itself be failed or counted. LogLine returned
        // true, so the variable is known to be set. O_TRUNC keeps only the line of the process
        // that ended last.
        const int file = real.openat(AT_FDCWD, std::getenv("PRAC_FAULT_LOG"), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file >= 0) {
            real.write(file, line, static_cast<size_t>(length));
            real.close(file);
        }
    }
    real.exit(status);
}

struct Install {
    Install() {
        plan.Read();
        // Every call refused as its line in posix_calls.inc says, when the
        // plan chooses it; made, when not.
        platform::posixCalls = {
#define PLATFORM_CALL(name, Result, parameters, implementation, kind, failure) \
    .name = [](auto... arguments) -> Result {                                  \
        if (Chosen(kinds.name)) return failure;                                \
        return real.name(arguments...);                                        \
    },
#include "platform/posix_calls.inc"
#undef PLATFORM_CALL
        };
        platform::posixCalls.read = Read;
        platform::posixCalls.write = Write;
        platform::posixCalls.pread = ReadAt;
        platform::posixCalls.pwrite = WriteAt;
        platform::posixCalls.fstat = Stat;
        platform::posixCalls.close = Close;
        platform::posixCalls.closedir = CloseDirectory;
        platform::posixCalls.renameat = Rename;
        platform::posixCalls.renameNoReplace = RenameNoReplace;
        platform::posixCalls.unlinkat = Unlink;
        platform::posixCalls.exit = Exit;
    }
} install;

}  // namespace
