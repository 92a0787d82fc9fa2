// The save's policy, the same on every system: write aside where nobody can
// tell the difference, else rewrite in place without truncating first; the
// lock, the names of temporary files, space reserved, the old bytes kept
// and put back, the file shortened last. The system's part is save_system.h.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/save_system.h"
#include "platform/temporary_names.h"

namespace platform {

using namespace save_system;

namespace {

constexpr int MaxAttempts = 100;  // names taken by others before giving up
constexpr std::int32_t InPlaceInstead = -1;

// One save at a time in a process: interruptions are held for it, and a
// second before the first has ended is a mistake of the program's own.
bool saving = false;

// A temporary file's name: the register's cut so that the whole stays a
// name the system takes, then ".<12 random letters and digits>.tmp".
void ChooseTemporaryName(Save& save) {
    const char* stem = "";
    std::size_t maxStem = 0;
    TemporaryStem(save, stem, maxStem);
    std::size_t length = 0;
    while (stem[length] != '\0' && length < maxStem) ++length;
    for (std::size_t i = 0; i < length; ++i) save.temporary[i] = stem[i];
    unsigned char random[temporary::RandomLength];
    RandomForNames(random, temporary::RandomLength);
    char suffix[temporary::SuffixLength + 1];
    temporary::TemporarySuffix(random, suffix);
    for (std::size_t i = 0; i <= temporary::SuffixLength; ++i) save.temporary[length + i] = suffix[i];
}

std::int32_t BeginAside(Save& save) {
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        ChooseTemporaryName(save);
        const std::int32_t code = CreateTemporary(save);
        if (code == 0) break;
        save.temporary[0] = '\0';
        if (code == CodeFileExists) continue;
        // A directory that takes no new file: the old one is rewritten.
        if (code == CodeAccessDenied && save.old != NoHandle) return InPlaceInstead;
        return code;
    }
    if (save.aside == NoHandle) return CodeFileExists;
    if (save.old != NoHandle && !CarryOver(save)) {
        RemoveTemporary(save);
        return InPlaceInstead;
    }
    return 0;
}

std::int32_t BeginInPlace(Save& save) {
    save.inPlace = true;
    // A device takes the bytes as they come: nothing to reserve, keep or shorten.
    if (!save.regular) return PrepareDevice(save);
    if (save.size > save.oldSize) {
        if (const std::int32_t code = Reserve(save, save.size)) return code;
    }
    // As much of the old content as a register holds: all of any register.
    const std::uint32_t wanted = save.oldSize < MaxSaveSize ? static_cast<std::uint32_t>(save.oldSize) : MaxSaveSize;
    return ReadAt(save.old, 0, save.kept, wanted, save.keptSize);
}

// After a failed write in place: the old bytes back, the old size, on disk.
void PutBack(Save& save) {
    if (!save.regular) return;
    WriteAt(save.old, 0, save.kept, save.keptSize);
    Truncate(save.old, save.oldSize);
    Sync(save.old);
}

// Ends a save, given up or done: the temporary file gone, the lock with
// the old file, and held interruptions let in once all is in order.
void Finish(Save& save) {
    if (save.aside != NoHandle || save.temporary[0] != '\0') RemoveTemporary(save);
    CloseReplaced(save);
    if (save.interruptionsHeld) ReleaseInterruptions(save);
    save.interruptionsHeld = false;
    save.live = false;
    save.file = NoHandle;
    saving = false;
}

std::int32_t CommitInPlace(Save& save) {
    if (!save.regular) return 0;  // a device has nothing to sync
    std::int32_t code = 0;
    bool shortened = false;
    if (save.oldSize > save.size) {
        code = Truncate(save.old, save.size);
        shortened = code == 0;
    }
    if (code == 0) code = Sync(save.old);
    // A failure puts the old content back, unless shortening the file took
    // bytes that were not kept (past any register's).
    if (code != 0 && (!shortened || save.keptSize == save.oldSize)) PutBack(save);
    return code;
}

std::int32_t CommitAside(Save& save) {
    std::int32_t code = Sync(save.aside);
    if (code == 0 && save.old == NoHandle) code = GiveNewFileItsMode(save);
    const std::int32_t closed = CloseTemporary(save);
    if (code == 0) code = closed;
    // The content is durable; it goes in place in one step, never over a
    // register that appeared since none was found, unless the caller said so.
    if (code == 0) code = PutInPlace(save, save.old == NoHandle && !save.replaceAppeared);
    if (code != 0) return code;  // Finish removes the temporary file
    save.temporary[0] = '\0';
    // So that status 0 means the new register survives a power loss. A
    // failure here is reported, though the new register is in place.
    return SyncPlacing(save);
}

}  // namespace

std::int32_t BeginSave(const char* name, std::uint32_t size, Save& save, bool replaceAppeared) {
    if (saving || save.live) std::abort();  // a save still running: the program's mistake, never the user's
    save = Save{};
    save.live = saving = true;
    save.name = name;
    save.size = size;
    save.replaceAppeared = replaceAppeared;
    std::int32_t code = OpenReplaced(save);
    // From here to its end nothing stops or ends the save but SIGKILL: no
    // mixture in place, no temporary file left, no lock held by a stopped save.
    if (code == 0) {
        code = HoldInterruptions(save);
        save.interruptionsHeld = code == 0;
    }
    if (code == 0 && (save.old == NoHandle || save.regular)) code = CheckSizeLimit(save);
    if (code == 0) {
        // Written aside only where the new file can stand for the old one unseen.
        const bool aside = save.old == NoHandle || (save.regular && save.links == 1 && CanWriteAside(save));
        code = aside ? BeginAside(save) : InPlaceInstead;
        if (code == InPlaceInstead) code = BeginInPlace(save);
    }
    if (code != 0) {
        Finish(save);
        return code;
    }
    save.file = save.inPlace ? save.old : save.aside;
    return 0;
}

std::int32_t ReadReplaced(const Save& save, void* buffer, std::uint32_t capacity, std::uint32_t& delivered,
                          std::uint64_t& size, bool& existed) {
    delivered = 0;
    existed = save.old != NoHandle;
    size = existed ? save.oldSize : 0;
    if (!existed || !save.regular) return 0;
    return ReadAt(save.old, 0, buffer, capacity, delivered);
}

std::int32_t CommitSave(Save& save) {
    const std::int32_t code = save.inPlace ? CommitInPlace(save) : CommitAside(save);
    Finish(save);
    return code;
}

void AbandonSave(Save& save) {
    if (save.inPlace) PutBack(save);
    Finish(save);
}

}  // namespace platform
