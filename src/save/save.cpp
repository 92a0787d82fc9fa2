// The save's policy, the same on every system: write aside where nobody can
// tell the difference, else rewrite in place without truncating first; the
// lock, the names of temporary files, space reserved, the old bytes kept
// and put back, the file shortened last. The system's part is
// platform/save_system.h.
#include "save/save.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/save_system.h"
#include "save/temporary_names.h"

namespace platform {

using namespace save_system;

namespace {

constexpr int MaxAttempts = 100;  // names taken by others before giving up
constexpr std::int32_t InPlaceInstead = -1;

// One save at a time in a process: interruptions are held for it, and a
// second before the first has ended is a mistake of the program's own.
bool processSaving = false;

// How much of the register's name a temporary file keeps, so that the
// whole stays within the longest name the system takes.
std::size_t StemRoom(std::size_t longestName) {
    return longestName > temporary::SuffixLength ? longestName - temporary::SuffixLength : 0;
}

}  // namespace

struct SaveSteps {
    using State = Save::State;

    // Every field as a save that never began has it; the reason of the
    // last failure stays for the caller's report.
    static void Reset(Save& save, bool keepReason) {
        const int reason = keepReason ? save.reason : 0;
        save.state = State::Idle;
        save.replaceAppeared = true;
        save.interruptionsHeld = false;
        save.holdsProcess = false;
        save.reason = reason;
        save.written = 0;
        save.keptSize = 0;
        save.files = Files{};
        std::memset(save.kept, 0, sizeof save.kept);
    }

    // The code a step gives, with the system's reason for it.
    static std::int32_t Failed(Save& save, std::int32_t code) {
        if (code != 0) save.reason = save.files.reason;
        return code;
    }

    // A temporary file's name: the register's cut so that the whole stays a
    // name the system takes, then ".<12 random letters and digits>.tmp".
    static void ChooseTemporaryName(Files& files) {
        const char* stem = "";
        std::size_t longestName = 0;
        TemporaryStem(files, stem, longestName);
        const std::size_t maxStem = StemRoom(longestName);
        std::size_t length = 0;
        while (stem[length] != '\0' && length < maxStem) ++length;
        std::memcpy(files.temporary, stem, length);
        unsigned char random[temporary::RandomLength];
        RandomForNames(random, temporary::RandomLength);
        char suffix[temporary::SuffixLength + 1];
        temporary::TemporarySuffix(random, suffix);
        std::memcpy(files.temporary + length, suffix, sizeof suffix);
    }

    static std::int32_t BeginAside(Save& save) {
        Files& files = save.files;
        for (int attempt = 0; attempt < MaxAttempts && files.aside == NoHandle; ++attempt) {
            ChooseTemporaryName(files);
            const std::int32_t code = CreateTemporary(files);
            if (code == 0) break;
            files.temporary[0] = '\0';
            if (code == CodeFileExists) continue;
            // A directory that takes no new file: the old one is rewritten.
            if (code == CodeAccessDenied && files.old != NoHandle) return InPlaceInstead;
            return code;
        }
        if (files.aside == NoHandle) return CodeFileExists;
        if (files.old != NoHandle && !CarryOver(files)) {
            RemoveTemporary(files);
            return InPlaceInstead;
        }
        save.state = State::Aside;
        return 0;
    }

    static std::int32_t BeginInPlace(Save& save) {
        Files& files = save.files;
        // A device takes the bytes as they come: nothing to reserve, keep or shorten.
        if (!files.regular) {
            const std::int32_t code = PrepareDevice(files);
            if (code == 0) save.state = State::Device;
            return code;
        }
        if (files.size > files.oldSize) {
            if (const std::int32_t code = Reserve(files, files.size)) return code;
        }
        // As much of the old content as a register holds: all of any register.
        const std::uint32_t wanted =
            files.oldSize < MaxSaveSize ? static_cast<std::uint32_t>(files.oldSize) : MaxSaveSize;
        const std::int32_t code = ReadAt(files, files.old, 0, save.kept, wanted, save.keptSize);
        if (code == 0) save.state = State::InPlace;
        return code;
    }

    // The old bytes back, the old size, on disk: after a failure in place.
    static void PutBack(Save& save) {
        Files& files = save.files;
        WriteAt(files, files.old, 0, save.kept, save.keptSize);
        Truncate(files, files.old, files.oldSize);
        Sync(files, files.old);
    }

    // Ends a save, given up or done, and makes it Idle: the temporary file
    // gone, the lock with the old file, held interruptions let in once all
    // is in order.
    static void Finish(Save& save) {
        Files& files = save.files;
        if (files.aside != NoHandle || files.temporary[0] != '\0') RemoveTemporary(files);
        CloseReplaced(files);
        if (save.interruptionsHeld) ReleaseInterruptions(files);
        if (save.holdsProcess) processSaving = false;
        Reset(save, true);
    }

    static std::int32_t CommitInPlace(Save& save) {
        Files& files = save.files;
        std::int32_t code = 0;
        bool shortened = false;
        if (files.oldSize > files.size) {
            code = Truncate(files, files.old, files.size);
            shortened = code == 0;
        }
        if (code == 0) code = Sync(files, files.old);
        if (code == 0) return 0;
        // The old content back, unless shortening the file took bytes that
        // were not kept (past any register's).
        const int reason = files.reason;
        if (!shortened || save.keptSize == files.oldSize) PutBack(save);
        files.reason = reason;
        return code;
    }

    static std::int32_t CommitAside(Save& save) {
        Files& files = save.files;
        // A new register's mode before its sync: no ordering of the disk's
        // writes can leave it with the temporary file's.
        std::int32_t code = files.old == NoHandle ? GiveNewFileItsMode(files) : 0;
        if (code == 0) code = Sync(files, files.aside);
        const int reason = files.reason;
        const std::int32_t closed = CloseTemporary(files);
        if (code == 0)
            code = closed;
        else
            files.reason = reason;
        // The content is durable; it goes in place in one step, never over a
        // register that appeared since none was found, unless the caller said so.
        if (code == 0) code = PutInPlace(files, files.old == NoHandle && !save.replaceAppeared);
        if (code != 0) return code;  // Finish removes the temporary file
        files.temporary[0] = '\0';
        // So that status 0 means the new register survives a power loss. A
        // failure here is reported, though the new register is in place.
        return SyncPlacing(files);
    }
};

std::int32_t BeginSave(const char* name, std::uint32_t size, Save& save, bool replaceAppeared) {
    // A save still running: the program's mistake, never the user's.
    if (processSaving || save.Begun()) std::abort();
    SaveSteps::Reset(save, false);
    processSaving = save.holdsProcess = true;
    save.replaceAppeared = replaceAppeared;
    Files& files = save.files;
    files.name = name;
    files.size = size;
    std::int32_t code = OpenReplaced(files);
    // From here to its end nothing stops or ends the save but SIGKILL: no
    // mixture in place, no temporary file left, no lock held by a stopped save.
    if (code == 0) {
        code = HoldInterruptions(files);
        save.interruptionsHeld = code == 0;
    }
    if (code == 0 && (files.old == NoHandle || files.regular)) code = CheckSizeLimit(files);
    if (code == 0) {
        // Written aside only where the new file can stand for the old one unseen.
        const bool aside = files.old == NoHandle || (files.regular && files.links == 1 && CanWriteAside(files));
        code = aside ? SaveSteps::BeginAside(save) : InPlaceInstead;
        if (code == InPlaceInstead) code = SaveSteps::BeginInPlace(save);
    }
    if (code != 0) {
        SaveSteps::Failed(save, code);
        SaveSteps::Finish(save);
    }
    return code;
}

std::int32_t WriteSave(Save& save, const void* bytes, std::uint32_t size) {
    if (!save.Begun()) return CodeInvalidHandle;
    Files& files = save.files;
    const Handle file = save.state == Save::State::Aside ? files.aside : files.old;
    std::uint32_t accepted = 0;
    files.reason = 0;
    std::int32_t code = WriteNext(files, file, bytes, size, accepted);
    save.written += accepted;
    if (code == 0 && accepted < size) code = CodeShortWrite;
    return SaveSteps::Failed(save, code);
}

std::int32_t ReadReplaced(const Save& save, void* buffer, std::uint32_t capacity, std::uint32_t& delivered,
                          std::uint64_t& size, bool& existed) {
    const Files& files = save.files;
    delivered = 0;
    existed = files.old != NoHandle;
    size = existed ? files.oldSize : 0;
    if (!save.Begun() || !existed || !files.regular) return 0;
    const std::int32_t code = ReadAt(save.files, files.old, 0, buffer, capacity, delivered);
    if (code != 0) save.reason = save.files.reason;
    return code;
}

std::int32_t CommitSave(Save& save) {
    // Nothing begun, nothing committed: said, never taken for success.
    if (!save.Begun()) return CodeInvalidHandle;
    std::int32_t code = 0;
    switch (save.state) {
    case Save::State::Aside: code = SaveSteps::CommitAside(save); break;
    case Save::State::InPlace: code = SaveSteps::CommitInPlace(save); break;
    case Save::State::Device:
    case Save::State::Idle: break;  // a device has nothing to sync
    }
    SaveSteps::Failed(save, code);
    SaveSteps::Finish(save);
    return code;
}

void AbandonSave(Save& save) {
    if (!save.Begun()) return;
    if (save.state == Save::State::InPlace) SaveSteps::PutBack(save);
    SaveSteps::Finish(save);
}

namespace {

struct LeftoverSearch {
    void (*found)(const char* path, void* context);
    void* context;
};

void Leftover(const Entry& entry, void* context) {
    if (!temporary::IsTemporaryOf(entry.target, StemRoom(entry.longestName), entry.name)) return;
    const LeftoverSearch& search = *static_cast<const LeftoverSearch*>(context);
    char path[16384];
    std::snprintf(path, sizeof path, "%s%s", entry.directory, entry.name);
    search.found(path, search.context);
}

}  // namespace

std::int32_t FindLeftovers(const char* name, void (*found)(const char* path, void* context), void* context) {
    LeftoverSearch search{found, context};
    return ListBeside(name, Leftover, &search);
}

}  // namespace platform
