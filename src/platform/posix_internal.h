// What the files of the POSIX layer share: the call table under its short
// name, error codes in the program's numbering, and paths followed as the
// kernel follows them.
#pragma once

#include <fcntl.h>
#include <limits.h>

#include <cerrno>
#include <cstdint>

#include "platform/platform.h"
#include "platform/posix_calls.h"

namespace platform::posix {

inline PosixCalls& sys = posixCalls;

// Where a path leads: a directory, by descriptor (AT_FDCWD for the current
// one), and a name in it. `text` spells the directory for messages.
struct Place {
    int directory = AT_FDCWD;
    bool readable = false;  // opened for reading, so that it can be synced
    char name[NAME_MAX + 1] = {};
    char text[PATH_MAX] = {};
};

// A refusal for an errno value: the program's code (Windows numbering),
// with the value as its reason, for the system's own words.
Result CodeFromErrno(int error);
// The code alone.
std::int32_t CodeOfErrno(int error);
// The refusal of the call just made, by errno.
Result LastCode();

// A descriptor for the program's own use (never a controlling terminal, not
// inherited), opened again when a signal interrupts; -1 with errno set.
int OpenAt(int directory, const char* path, int flags, mode_t mode = 0);
// Closes a descriptor of the program's own, when it has one.
void Release(int& descriptor);

// As many symbolic links as the kernel follows in one path.
constexpr int MaxLinks = 40;

// Opens the directory part of `path` and keeps its last name. With
// `forSync`, the directory is opened for reading where it can be (the
// current one too); otherwise only as far as lookups need.
Result EnterDirectory(int from, const char* path, bool forSync, Place& place);

// The place's name is a symbolic link: follows it one step, as the
// kernel's protected-symlinks rule allows (in a sticky directory that others
// may write, only a link of this user or of the directory's owner; any
// other is refused as access denied).
Result FollowLink(Place& place, bool forSync);

// Refuses (access denied) an entry of a sticky directory that others may
// write, owned by neither this user nor the directory's owner: what another
// user planted there, as the kernel's protected-symlinks, -regular and
// -fifos rules see it.
Result RefusePlanted(int directory, const struct stat& entry);

// Opens `path` with `flags`, following links as above; on success `place`
// holds where the file was found (and stays open for the caller).
Result OpenFollowing(const char* path, int flags, bool forSync, Place& place, int& descriptor);

void LeavePlace(Place& place);

// Takes the lock of a register's file: exclusive for a save, shared for a
// reader. Waits at most LockWaitSeconds, saying at a terminal what it waits
// for; then CodeLockViolation. A file system without locks is done without.
Result LockFile(int descriptor, bool exclusive, const char* name);

// Bytes that nobody can guess, for names others must not take first.
void RandomBytes(unsigned char* bytes, int count);

// The signals that end a process (interrupt, termination, hang-up, quit,
// the user's, the timers', the real-time ones, and the faults as another
// program sends them: every one but the stops and those ignored by
// default). Files that should not outlive the process are removed by them
// first; make one known, or forgotten, while the signals are held.
enum CleanupSlot { ScratchFile, ScratchDirectory, CleanupSlots };
Result GuardOnEnd();
void RemoveOnEnd(CleanupSlot slot, int directory, const char* name);
void KeepOnEnd(CleanupSlot slot);
// Words (UTF-8) written to standard error as one of them ends the process;
// none when `size` is 0. Given while the signals are held.
void SayOnEnd(const char* utf8, std::uint32_t size);
// Holds them off until RestoreSignals; `previous` is the mask to restore.
Result HoldEndingSignals(sigset_t& previous);
// Holds off every signal that can be held: those that end the process and
// those that stop it.
Result HoldAllSignals(sigset_t& previous);
void RestoreSignals(const sigset_t& previous);
// Whether one of the ending signals waits, held.
bool EndingSignalPending();

// Calls `call` again for as long as a signal interrupts it (it fails with
// EINTR); its result then. Every system call that a signal can cut short
// goes through this one retry.
template <typename Call>
auto Uninterrupted(Call call) {
    auto result = call();
    while (result == static_cast<decltype(result)>(-1) && errno == EINTR) result = call();
    return result;
}

// Takes the environment's character set (LC_CTYPE) for the process, once:
// the one place that sets the locale's characters.
void TakeLocale();

// The dispositions the process started with for the signals that StartUp
// changes: a program started from here gets them back.
struct StartingSignals {
    struct sigaction pipe {
    }, fileSize{};
};
extern StartingSignals startingSignals;

// A text of the system's in the locale's character set, made UTF-8 in place.
void LocaleToUtf8(char* text, std::uint32_t size);
// UTF-8 text as WriteText writes it, in the locale's set (UTF-8 that does
// not convert goes as it is), into `out`; its length, or 0 when it does not fit.
std::uint32_t TextForReader(const char* utf8, std::uint32_t size, char* out, std::uint32_t capacity);

}  // namespace platform::posix
