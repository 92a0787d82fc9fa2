// The calls a save makes of its system: what the save's policy (src/save/)
// stands on, implemented once per system (posix_save.cpp, windows_save.cpp)
// and by the scripted platform of the unit tests. Each works on the Files
// of one save, and gives 0 or a code; a call that fails leaves the system's
// own reason for it in `Files::reason`, so that the code and its words
// travel together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/platform.h"

namespace platform::save_system {

// Room for what a system keeps of a save while it runs (POSIX: the
// directory, the old file's status, the signal mask held). Opaque above;
// each system's file checks with a static_assert that its state fits.
constexpr std::size_t StateSize = 4864;
constexpr std::size_t StateAlignment = 16;

// A save's files, as the policy and the system share them.
struct Files {
    const char* name = nullptr;  // the register's, as the caller gave it
    std::uint32_t size = 0;      // of the new content
    Handle old = NoHandle;       // the file replaced, locked until the save ends; NoHandle: none
    bool regular = false;        // a regular file, not a device
    std::uint32_t links = 1;
    std::uint64_t oldSize = 0;
    Handle aside = NoHandle;    // written aside: the temporary file
    char temporary[256] = {};   // its name (POSIX) or what follows the register's path (Windows)
    Handle journal = NoHandle;  // in place: the old bytes, kept beside the register until it is whole
    // The step back: the replaced file kept beside the register, under its
    // name and StepBackSuffix. OpenReplaced says whether that name is
    // already another link of the old file (a save cut short after keeping
    // it); the step back is made under a temporary name of its own, as a
    // link of the old file or a copy of its bytes, before it takes its name.
    bool stepBackIsOld = false;
    Handle stepBack = NoHandle;        // the copy, while it is written
    char stepBackTemporary[256] = {};  // its name while it is made, as `temporary`
    int reason = 0;                    // the system's own reason for the last refusal (errno on POSIX)
    alignas(StateAlignment) unsigned char system[StateSize] = {};
};

// The system's own state of a save, made afresh by OpenReplaced.
template <typename State>
State& MakeState(Files& files) {
    static_assert(sizeof(State) <= StateSize && alignof(State) <= StateAlignment, "a system's save state fits");
    return *new (files.system) State{};
}
template <typename State>
State& StateOf(Files& files) {
    return *std::launder(reinterpret_cast<State*>(files.system));
}
template <typename State>
const State& StateOf(const Files& files) {
    return *std::launder(reinterpret_cast<const State*>(files.system));
}

// A temporary file is named after `stem`, cut so that the whole stays
// within `longestName` bytes: the register's own name on POSIX; nothing on
// Windows, where the suffix follows the register's whole path.
void TemporaryStem(const Files& files, const char*& stem, std::size_t& longestName);
// Bytes that nobody can guess, for the names.
void RandomForNames(unsigned char* bytes, int count);

// Opens the file the save replaces, if there is one (files.old stays
// NoHandle otherwise), as an ordinary create would open it: what that
// refuses (a read-only file, a directory, a file or pipe another user
// planted where anyone may write) is refused here. Takes its exclusive
// lock, waiting a bounded time, and learns what it is: regular, its links
// and size. The first call of every save: it makes the system's state.
std::int32_t OpenReplaced(Files& files);
// Whether a new file written aside can stand for the old one unseen, and
// its directory be synced after the rename.
bool CanWriteAside(const Files& files);
// Holds off whatever could end or stop the process, until released.
std::int32_t HoldInterruptions(Files& files);
void ReleaseInterruptions(Files& files);
// A file-size limit the new content would pass, refused before anything is written.
std::int32_t CheckSizeLimit(Files& files);

// The temporary file of the name in files.temporary, made so that nobody
// else may open it: 0, CodeFileExists when the name is taken, or
// CodeAccessDenied when the directory takes no new file.
std::int32_t CreateTemporary(Files& files);
// The old file's owner, group, attributes, flags and mode given to `file`
// (the temporary file, or the step back's copy); false when not all of them
// can be.
bool CarryOver(Files& files, Handle file);
// What an ordinary create gives a new file, given to the temporary one.
std::int32_t GiveNewFileItsMode(Files& files);
std::int32_t CloseTemporary(Files& files);
// The temporary file put in the register's place in one step; with `keep`,
// never over a register that another program made meanwhile
// (CodeFileExists). Where the system has no such step (neither a rename
// that keeps the name nor a hard link), CodeNotSupported.
std::int32_t PutInPlace(Files& files, bool keep);
// What makes the rename durable: the directory's sync on POSIX.
std::int32_t SyncPlacing(Files& files);
// Removes what is left aside: the temporary file, if any, the step back's
// temporary name, and whatever the system made beside it for the save
// (Windows' backup of the replaced file, when its removal failed). Called
// at every save's end.
void RemoveTemporary(Files& files);

// In place: space for `size` bytes reserved where the file system can
// reserve (a failure that only says it cannot is no failure), and a device
// made to take the bytes as they come.
std::int32_t Reserve(Files& files, std::uint32_t size);
std::int32_t PrepareDevice(Files& files);

// Reads and writes at an offset, the file's position unchanged; whole, or
// fewer bytes only at the end of the file (read) or on a failure.
std::int32_t ReadAt(Files& files, Handle file, std::uint64_t offset, void* buffer, std::uint32_t size,
                    std::uint32_t& done);
std::int32_t WriteAt(Files& files, Handle file, std::uint64_t offset, const void* bytes, std::uint32_t size);
// Writes at the file's position, as a stream is written (a device takes no
// offset): `accepted` may be fewer than `size`.
std::int32_t WriteNext(Files& files, Handle file, const void* bytes, std::uint32_t size, std::uint32_t& accepted);
std::int32_t Truncate(Files& files, Handle file, std::uint64_t size);
std::int32_t Sync(Files& files, Handle file);
// Closes the old file, which lets its lock go, and whatever else the system kept.
void CloseReplaced(Files& files);

// The journal of a rewrite in place: beside the file the register's links
// lead to, under its name and JournalSuffix (the name cut to fit), made so
// that nobody else may open it: 0, CodeFileExists when the name is taken,
// or another code when no file can be made there.
constexpr char JournalSuffix[] = "-journal";
std::int32_t CreateJournal(Files& files);
// The step back of a register: beside the file the register's links lead
// to, under its name and StepBackSuffix (the name cut to fit).
constexpr char StepBackSuffix[] = "~";
// The old file under files.stepBackTemporary as well, the same file: 0,
// CodeFileExists when the name is taken, CodeNotSupported where the file
// system links no file twice, or another code.
std::int32_t LinkStepBack(Files& files);
// A new file under files.stepBackTemporary for a copy of the old bytes,
// made so that nobody else may open it (files.stepBack): 0, CodeFileExists
// when the name is taken, or another code when no file can be made there.
std::int32_t CreateStepBack(Files& files);
std::int32_t CloseStepBack(Files& files);
// What files.stepBackTemporary holds takes the step back's name in one
// step, durable once SyncPlacing has followed. Never over what this user
// must not replace: a file, link or pipe another user planted where anyone
// may write, or a directory (CodeAccessDenied).
std::int32_t PlaceStepBack(Files& files);
// Removes a step back of this user's (or the register's owner's), so that
// none older than the register stays beside it: 0 when none is left,
// CodeAccessDenied when what holds the name is no step back of theirs (it
// stays), or the code that stopped the removal.
std::int32_t RemoveStepBack(Files& files);
// Opens the step back of the register `name` to read it, never through a
// link, and never one that another user planted where anyone may write
// (CodeAccessDenied); CodeFileNotFound when there is none. With a
// refusal, the system's reason for it.
Result OpenStepBack(const char* name, Handle& file, FileKind& kind);
// Closes a step back's temporary copy or link, if any, and removes its name.
void RemoveStepBackTemporary(Files& files);

// A journal found beside the register the save holds open and locked.
enum class JournalFound {
    None,
    Usable,   // opened: a regular file of one link, of this user or the register's owner, that others may not write
    Foreign,  // another user's, a link or the like: never rolled back, never removed
};
std::int32_t OpenJournal(Files& files, JournalFound& found);
// Closes the journal and removes it, with nothing else of the directory.
std::int32_t RemoveJournal(Files& files);
// What tells the old file from any other: its device and file number, or
// volume and file index.
void ReplacedIdentity(const Files& files, std::uint64_t (&identity)[2]);
// Whether the register's name with `suffix` (JournalSuffix,
// StepBackSuffix) lies beside the file `name` leads to, and its path as the
// user wrote the name: a reader's look before it reads, a few calls at most.
bool NameBeside(const char* name, const char* suffix, char* path, std::size_t size);

// The entries of the directory that holds the file `name` leads to (its
// links followed as a save follows them), each given to `found` with the
// path's directory part as written ("" or ending in a separator) and the
// register's own name there.
struct Entry {
    const char* directory;
    const char* target;
    std::size_t longestName;  // as TemporaryStem gives it for that name
    const char* name;
};
std::int32_t ListBeside(const char* name, void (*found)(const Entry& entry, void* context), void* context);

}  // namespace platform::save_system
