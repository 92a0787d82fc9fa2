// Saving a register whole, the same way on every system, over the calls of
// platform/save_system.h. One save at a time in a process.
//
// Where nobody can tell the difference, the new content is written aside in
// a file that nobody else can open, made durable, put in the old file's
// place in one step, and the directory synced. Where that would change what
// the file is (a hard link, an owner, group, mode, access control list or
// attribute the new file cannot carry, a device, a directory that takes no
// new file), the file is rewritten in place: space reserved, the size limit
// checked and interruptions held off before any byte changes, the old bytes
// kept in a rollback journal beside it (where a file can be made there) and
// synced, then written from the start, shortened last and flushed, and the
// journal removed; a failed write puts the old bytes back, and a reader or
// save that finds a journal after a crash rolls it back first. Either way
// the register replaced is kept beside it as its step back (its name and
// "~"): written aside, the old file itself under a second name; in place, a
// copy with all that the old file has; durable before the register
// changes, so that a crash leaves the old register or the new one with the
// old beside it. Where no step back can be had (a device, no file beside
// the register, what a copy cannot carry), the save goes on without, and
// says so; any other failure to keep it gives the save up, the register
// untouched. Either way the old file is locked from its open to the end of
// the save, so that saves of one register never mix and readers see the
// old register or the new; and nothing but SIGKILL (or a crash) stops or
// ends the process from then on. Symbolic links are followed as the
// kernel's protected-symlinks rule allows: in a sticky directory that
// others may write, only links of this user or of the directory's owner; a
// file or named pipe another user planted there is refused, as the kernel
// would refuse to create over it.
//
// A save's life, and the calls that move it:
//
//              BeginSave                 WriteSave*, ReadReplaced
//     Idle ──────────────┬──> Aside ─────┐
//      ^   (a code: Idle)├──> InPlace ───┤   CommitSave: 0, the new content in place;
//      │                 └──> Device ────┤     a code, the old content stays
//      │                                 │   AbandonSave: the old content stays, or
//      └─────────────────────────────────┘     is put back
//
// Every way back to Idle ends the save whole: the temporary file gone, the
// old file closed with its lock, held interruptions let in. CommitSave and
// AbandonSave on a save that is Idle do nothing. BeginSave on a save that is
// not Idle, or while another save of the process is, ends the process with
// SIGABRT: two saves at once are a mistake of the program's own.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/save_system.h"

namespace platform {

constexpr std::uint32_t MaxSaveSize = 4000;  // the most a save writes (and keeps to restore)

// What a save kept of the register it replaced.
enum class StepBack : std::uint8_t {
    None,        // it replaced none, or it did not get so far
    Kept,        // beside the register, under its name and "~"
    Device,      // a device keeps nothing to go back to
    NoRoom,      // no file can be made beside the register, synced there, or as large
    NotCarried,  // a copy could not have the old file's owner, group, mode, access list and flags
    TooLarge,    // rewritten in place, and larger than any register a copy is made of
    NameTaken,   // the step back's name holds what this user must not replace
};
struct StepBackOutcome {
    StepBack kind = StepBack::None;
    // Without a new one, a step back older than the register stays beside
    // it, since it could not be removed.
    bool olderLeft = false;
};

class Save {
public:
    Save() = default;
    Save(const Save&) = delete;
    Save& operator=(const Save&) = delete;

    bool Begun() const { return state != State::Idle; }
    // The system's own reason for the code that the last failing call of
    // this save gave (for SystemErrorText); 0 when it has none. Kept until
    // the next BeginSave, so that a failure's words are its own, whatever
    // putting things back made of the system's errors afterwards.
    int Reason() const { return reason; }
    // What the save kept of the register it replaced; read after its end,
    // kept until the next BeginSave.
    const StepBackOutcome& StepBackKept() const { return stepBack; }

private:
    friend struct SaveSteps;
    friend std::int32_t BeginSave(const char* name, std::uint32_t size, Save& save, bool replaceAppeared);
    friend std::int32_t WriteSave(Save& save, const void* bytes, std::uint32_t size);
    friend std::int32_t ReadReplaced(const Save& save, void* buffer, std::uint32_t capacity, std::uint32_t& delivered,
                                     std::uint64_t& size, bool& existed);
    friend std::int32_t CommitSave(Save& save);
    friend void AbandonSave(Save& save);
    enum class State : std::uint8_t { Idle, Aside, InPlace, Device };
    State state = State::Idle;
    bool replaceAppeared = true;  // a register made since the save began is replaced
    bool interruptionsHeld = false;
    bool holdsProcess = false;  // this save took the process's one turn
    bool journaled = false;     // in place, with the old bytes in a journal
    bool stepBackDone = false;  // the step back kept, or found impossible
    StepBackOutcome stepBack;
    // A look at the old file (ReadReplaced, on a save given as const) still
    // records the system's reason for a refusal.
    mutable int reason = 0;
    std::uint32_t keptSize = 0;
    mutable save_system::Files files;
    unsigned char kept[MaxSaveSize] = {};  // in place: the old content, all of any register
};

// Refuses what an ordinary create would refuse (a read-only file, a
// directory), chooses the way, and readies the file that receives the
// `size` bytes of the new content. Without `replaceAppeared`, a register
// that did not exist as the save began and that another program made
// meanwhile is kept, and the commit refused with CodeFileExists.
std::int32_t BeginSave(const char* name, std::uint32_t size, Save& save, bool replaceAppeared = true);
// The next bytes of the new content: 0, a code, or CodeShortWrite when the
// system took fewer.
std::int32_t WriteSave(Save& save, const void* bytes, std::uint32_t size);
// The old file's first bytes (at most `capacity`) and its size, as the save
// found it under its lock; `existed` false when there was none.
std::int32_t ReadReplaced(const Save& save, void* buffer, std::uint32_t capacity, std::uint32_t& delivered,
                          std::uint64_t& size, bool& existed);
// Makes the new content durable and, written aside, puts it in place.
std::int32_t CommitSave(Save& save);
// Gives up: the old content stays, or is put back, as it was.
void AbandonSave(Save& save);
// Each file that a save of `name` left beside it when it was killed.
std::int32_t FindLeftovers(const char* name, void (*found)(const char* path, void* context), void* context);

// A reader's first step: a journal that a rewrite in place left beside the
// register when it was cut short is rolled back, under the save's lock, so
// that the register is the old one again. Nothing to do costs a look or
// two; a journal this user may not roll back (another's, a register it may
// not write) is left for `pracdat check` to name. 0, or the code that
// stopped the rollback (the lock's wait among them), with its reason.
Result RecoverRegister(const char* name);
// Whether a journal is still beside the register `name`, and its path.
bool FindJournal(const char* name, char* path, std::uint32_t size);
// Whether a step back is beside the register `name`, and its path as the
// user wrote the name (given either way, when `size` allows).
bool FindStepBack(const char* name, char* path, std::uint32_t size);
// Opens the step back of the register `name` for reading: never through a
// link, never one planted by another user where anyone may write
// (CodeAccessDenied), CodeFileNotFound when there is none. A step back is
// only ever renamed into place, so what is read is whole.
Result OpenStepBack(const char* name, Handle& file, FileKind& kind);

}  // namespace platform
