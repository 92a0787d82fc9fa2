// The save's policy, the same on every system: write aside where nobody can
// tell the difference, else rewrite in place without truncating first; the
// lock, the names of temporary files, space reserved, the old bytes kept
// and put back, the file shortened last, the register replaced kept as the
// step back. The system's part is platform/save_system.h.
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
// Why a copy cannot stand for the old file as its step back.
constexpr std::int32_t NotCarriedOver = -2;
constexpr std::int32_t LargerThanAnyRegister = -3;

// One save at a time in a process: interruptions are held for it, and a
// second before the first has ended is a mistake of the program's own.
bool processSaving = false;

// The journal of a rewrite in place: the old bytes as they were, then this
// trailer, all little-endian, so that what is cut short or belongs to
// another file is told apart. (The bytes come first: once a rewrite is
// done, they are the register that was replaced, as they stand.)
constexpr unsigned char JournalMagic[8] = {'P', 'R', 'A', 'C', 'J', 'R', 'N', '1'};
constexpr std::uint32_t TrailerSize = 8 + 8 + 8 + 8 + 8 + 8;  // magic, identity, old size, kept, checksum

void PutNumber(unsigned char* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
std::uint64_t NumberAt(const unsigned char* at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// FNV-1a over the trailer's facts and the bytes: a journal cut short, or
// written in part before a crash, does not pass for whole.
std::uint64_t Checksum(const std::uint64_t (&identity)[2], std::uint64_t oldSize, const unsigned char* bytes,
                       std::uint32_t size) {
    std::uint64_t hash = 14695981039346656037u;
    const auto mix = [&](unsigned char byte) { hash = (hash ^ byte) * 1099511628211u; };
    unsigned char facts[24];
    PutNumber(facts, identity[0]);
    PutNumber(facts + 8, identity[1]);
    PutNumber(facts + 16, oldSize);
    for (const unsigned char byte : facts) mix(byte);
    for (std::uint32_t i = 0; i < size; ++i) mix(bytes[i]);
    return hash;
}

void PutTrailer(unsigned char (&trailer)[TrailerSize], const std::uint64_t (&identity)[2], std::uint64_t oldSize,
                const unsigned char* bytes, std::uint32_t size) {
    std::memcpy(trailer, JournalMagic, sizeof JournalMagic);
    PutNumber(trailer + 8, identity[0]);
    PutNumber(trailer + 16, identity[1]);
    PutNumber(trailer + 24, oldSize);
    PutNumber(trailer + 32, size);
    PutNumber(trailer + 40, Checksum(identity, oldSize, bytes, size));
}

enum class JournalKind { Whole, CutShort, OtherFile };

// What a journal of `length` bytes holds, for the old file of `identity`.
JournalKind JudgeJournal(const unsigned char* journal, std::uint32_t length, const std::uint64_t (&identity)[2],
                         std::uint64_t& oldSize, std::uint32_t& keptSize) {
    if (length < TrailerSize) return JournalKind::CutShort;
    const unsigned char* trailer = journal + length - TrailerSize;
    keptSize = length - TrailerSize;
    oldSize = NumberAt(trailer + 24);
    const std::uint64_t wanted = oldSize < MaxSaveSize ? oldSize : MaxSaveSize;
    if (std::memcmp(trailer, JournalMagic, sizeof JournalMagic) != 0 || NumberAt(trailer + 32) != keptSize ||
        wanted != keptSize)
        return JournalKind::CutShort;
    const std::uint64_t recorded[2] = {NumberAt(trailer + 8), NumberAt(trailer + 16)};
    if (NumberAt(trailer + 40) != Checksum(recorded, oldSize, journal, keptSize)) return JournalKind::CutShort;
    return recorded[0] == identity[0] && recorded[1] == identity[1] ? JournalKind::Whole : JournalKind::OtherFile;
}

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
        save.journaled = false;
        save.stepBackDone = false;
        if (!keepReason) save.stepBack = StepBackOutcome{};
        save.reason = reason;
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
    static void ChooseTemporaryName(Files& files, char (&name)[sizeof Files::temporary]) {
        const char* stem = "";
        std::size_t longestName = 0;
        TemporaryStem(files, stem, longestName);
        const std::size_t maxStem = StemRoom(longestName);
        std::size_t length = 0;
        while (stem[length] != '\0' && length < maxStem) ++length;
        std::memcpy(name, stem, length);
        unsigned char random[temporary::RandomLength];
        RandomForNames(random, temporary::RandomLength);
        char suffix[temporary::SuffixLength + 1];
        temporary::TemporarySuffix(random, suffix);
        std::memcpy(name + length, suffix, sizeof suffix);
    }

    static std::int32_t BeginAside(Save& save) {
        Files& files = save.files;
        for (int attempt = 0; attempt < MaxAttempts && files.aside == NoHandle; ++attempt) {
            ChooseTemporaryName(files, files.temporary);
            const std::int32_t code = CreateTemporary(files);
            if (code == 0) break;
            files.temporary[0] = '\0';
            if (code == CodeFileExists) continue;
            // A directory that takes no new file: the old one is rewritten.
            if (code == CodeAccessDenied && files.old != NoHandle) return InPlaceInstead;
            return code;
        }
        if (files.aside == NoHandle) return CodeFileExists;
        if (files.old != NoHandle && !CarryOver(files, files.aside)) {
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
            save.stepBack.kind = StepBack::Device;
            save.stepBackDone = true;
            return code;
        }
        if (files.size > files.oldSize) {
            if (const std::int32_t code = Reserve(files, files.size)) return code;
        }
        // As much of the old content as a register holds: all of any register.
        const std::uint32_t wanted =
            files.oldSize < MaxSaveSize ? static_cast<std::uint32_t>(files.oldSize) : MaxSaveSize;
        std::int32_t code = ReadAt(files, files.old, 0, save.kept, wanted, save.keptSize);
        if (code == 0) code = Journal(save);
        if (code == 0) save.state = State::InPlace;
        return code;
    }

    // Where no journal can be had: no file can be made beside the register,
    // or none as large as its old bytes (a full disk, whose space went to
    // the register, or a file-size limit, which the journal's trailer can
    // pass where the register does not).
    static bool NoJournalHere(std::int32_t code) {
        return code == CodeAccessDenied || code == CodeFileExists || code == CodeNameTooLong ||
               code == CodeInvalidParameter || code == CodeGeneralFailure || code == CodeDiskFull ||
               code == CodeFileTooLarge;
    }

    // The old bytes in a journal beside the register, durable with its name
    // before any byte of the register changes. Where none can be had, the
    // rewrite goes on without (the window SECURITY.md names); any other
    // failure gives the save up, the register untouched.
    static std::int32_t Journal(Save& save) {
        Files& files = save.files;
        std::int32_t code = CreateJournal(files);
        if (NoJournalHere(code)) return 0;
        if (code != 0) return code;
        std::uint64_t identity[2];
        ReplacedIdentity(files, identity);
        unsigned char trailer[TrailerSize];
        PutTrailer(trailer, identity, files.oldSize, save.kept, save.keptSize);
        code = WriteAt(files, files.journal, 0, save.kept, save.keptSize);
        if (code == 0) code = WriteAt(files, files.journal, save.keptSize, trailer, TrailerSize);
        if (code == 0) code = Sync(files, files.journal);
        if (code == 0) code = SyncPlacing(files);
        if (code != 0) {
            const int reason = files.reason;
            const std::int32_t removed = RemoveJournal(files);
            files.reason = reason;
            // A journal that cannot be removed either stays, harmless: the
            // register is untouched and the journal whole or cut short.
            return NoJournalHere(code) && removed == 0 ? 0 : code;
        }
        save.journaled = true;
        return 0;
    }

    // The step back's temporary name given to a new file or link by `make`,
    // drawn again while names are taken.
    static std::int32_t UnderTemporaryName(Files& files, std::int32_t (*make)(Files& files)) {
        for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
            ChooseTemporaryName(files, files.stepBackTemporary);
            const std::int32_t code = make(files);
            if (code == 0) return 0;
            files.stepBackTemporary[0] = '\0';
            if (code != CodeFileExists) return code;
        }
        return CodeFileExists;
    }

    // A copy of the old bytes, with everything of the old file that says
    // who may read it, and durable, under the step back's temporary name.
    static std::int32_t CopyOld(Save& save) {
        Files& files = save.files;
        if (files.oldSize > MaxSaveSize) return LargerThanAnyRegister;
        // Written aside, the old bytes were not needed until now.
        if (save.state == State::Aside) {
            const std::int32_t code = ReadAt(files, files.old, 0, save.kept, MaxSaveSize, save.keptSize);
            if (code != 0) return code;
        }
        // Another program that takes no lock shortened it meanwhile.
        if (save.keptSize != files.oldSize) return CodeReadBeyondEnd;
        std::int32_t code = UnderTemporaryName(files, CreateStepBack);
        if (code == 0 && !CarryOver(files, files.stepBack)) code = NotCarriedOver;
        if (code == 0) code = WriteAt(files, files.stepBack, 0, save.kept, save.keptSize);
        if (code == 0) code = Sync(files, files.stepBack);
        if (code == 0) code = CloseStepBack(files);
        return code;
    }

    // The register replaced kept beside it, before any of its content is
    // replaced: written aside, the old file itself under a second name
    // (exactly its owner, mode, access list and flags: it is the same
    // file); in place, or where the file system links no file twice, a copy
    // given all of those. Durable under its name before the register
    // changes, so that a crash leaves the old register with its step back,
    // old or previous, or the new one with the old beside it. Where none can
    // be had, the save goes on without, and one older than the register is
    // removed: it would take the register two saves back. 0, or a code that
    // gives the save up (any other failure, as the journal's), the register
    // untouched.
    static std::int32_t KeepStepBack(Save& save, bool aside) {
        Files& files = save.files;
        StepBackOutcome& outcome = save.stepBack;
        save.stepBackDone = true;
        if (files.old == NoHandle) return 0;
        // A save cut short after keeping it: the name is the old file already.
        if (aside && files.stepBackIsOld) {
            outcome.kind = StepBack::Kept;
            return 0;
        }
        std::int32_t code = aside ? UnderTemporaryName(files, LinkStepBack) : CodeNotSupported;
        if (code == CodeNotSupported) code = CopyOld(save);
        const bool made = code == 0;
        if (made) code = PlaceStepBack(files);
        if (code == 0) {
            files.stepBackTemporary[0] = '\0';
            outcome.kind = StepBack::Kept;
            return SyncPlacing(files);
        }
        const int reason = files.reason;
        RemoveStepBackTemporary(files);
        files.reason = reason;
        if (code != NotCarriedOver && code != LargerThanAnyRegister && !NoJournalHere(code)) return code;
        outcome.kind = code == NotCarriedOver             ? StepBack::NotCarried
                       : code == LargerThanAnyRegister    ? StepBack::TooLarge
                       : made && code == CodeAccessDenied ? StepBack::NameTaken
                                                          : StepBack::NoRoom;
        if (outcome.kind == StepBack::NameTaken) return 0;
        const std::int32_t removed = RemoveStepBack(files);
        files.reason = reason;
        if (removed == 0) return SyncPlacing(files);
        outcome.olderLeft = removed != CodeFileExists;
        return 0;
    }

    // The journal's work is done: the register is whole, old or new, and on
    // disk. Its removal made durable too, so that no crash rolls a register
    // that was reported saved back to the old one. A journal that cannot be
    // removed is kept, and so is the save's failure.
    static std::int32_t DropJournal(Save& save) {
        if (!save.journaled) return 0;
        const std::int32_t code = RemoveJournal(save.files);
        if (code != 0) return code;
        save.journaled = false;
        return SyncPlacing(save.files);
    }

    // A journal beside the register the save holds locked: whole and of this
    // very file, its bytes are put back; cut short (the rewrite never began)
    // or of a file no longer under the name, it is removed. Another user's
    // is left alone.
    static std::int32_t RollBack(Save& save) {
        Files& files = save.files;
        if (files.old == NoHandle || !files.regular) return 0;
        JournalFound found = JournalFound::None;
        if (const std::int32_t code = OpenJournal(files, found)) return code;
        if (found != JournalFound::Usable) return 0;
        unsigned char journal[MaxSaveSize + TrailerSize + 1];
        std::uint32_t length = 0;
        std::int32_t code = ReadAt(files, files.journal, 0, journal, sizeof journal, length);
        if (code != 0) return code;
        std::uint64_t identity[2], oldSize = 0;
        std::uint32_t keptSize = 0;
        ReplacedIdentity(files, identity);
        if (JudgeJournal(journal, length, identity, oldSize, keptSize) == JournalKind::Whole) {
            code = WriteAt(files, files.old, 0, journal, keptSize);
            // A file larger than any register keeps what lay past its kept bytes.
            if (code == 0 && oldSize == keptSize) code = Truncate(files, files.old, oldSize);
            if (code == 0) code = Sync(files, files.old);
            if (code != 0) return code;  // the journal stays for the next try
            if (oldSize == keptSize) files.oldSize = oldSize;
        }
        save.journaled = true;
        return DropJournal(save);
    }

    // The old bytes back, the old size, on disk: after a failure in place.
    // The journal goes only once they are; otherwise it is left for the
    // next reader to roll back.
    static void PutBack(Save& save) {
        Files& files = save.files;
        if (WriteAt(files, files.old, 0, save.kept, save.keptSize) == 0 &&
            Truncate(files, files.old, files.oldSize) == 0 && Sync(files, files.old) == 0)
            DropJournal(save);
    }

    // Ends a save, given up or done, and makes it Idle: the temporary file
    // gone, the lock with the old file, held interruptions let in once all
    // is in order.
    static void Finish(Save& save) {
        Files& files = save.files;
        // (Always: the system may have more to remove than the policy knows of.)
        RemoveTemporary(files);
        CloseReplaced(files);
        if (save.interruptionsHeld) ReleaseInterruptions(files);
        if (save.holdsProcess) processSaving = false;
        Reset(save, true);
    }

    // A reader's rollback: the register opened and locked as a save opens
    // it, and its journal, if any, rolled back.
    static Result Recover(const char* name) {
        Save save;
        processSaving = save.holdsProcess = true;
        save.files.name = name;
        std::int32_t code = OpenReplaced(save.files);
        if (code == 0 && save.files.old != NoHandle) {
            code = HoldInterruptions(save.files);
            save.interruptionsHeld = code == 0;
            if (code == 0) code = RollBack(save);
        }
        Failed(save, code);
        Finish(save);
        return {code, save.Reason()};
    }

    static std::int32_t CommitInPlace(Save& save) {
        Files& files = save.files;
        // A register emptied: the step back before the file is shortened.
        std::int32_t code = save.stepBackDone ? 0 : KeepStepBack(save, false);
        if (code != 0) return code;
        bool shortened = false;
        if (files.oldSize > files.size) {
            code = Truncate(files, files.old, files.size);
            shortened = code == 0;
        }
        if (code == 0) code = Sync(files, files.old);
        if (code == 0 && !save.journaled) return 0;
        // A journal that stayed would roll the new register back after a
        // crash: when it cannot be removed, the old bytes go back now, and
        // the save has failed.
        if (code == 0) code = RemoveJournal(files);
        if (code == 0) {
            save.journaled = false;
            return SyncPlacing(files);
        }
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
        // The content is durable, and the old beside it; it goes in place in
        // one step, never over a register that appeared since none was found,
        // unless the caller said so.
        if (code == 0) code = KeepStepBack(save, true);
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
    // A rewrite in place that a crash cut short is undone before anything
    // else looks at the register.
    if (code == 0) code = SaveSteps::RollBack(save);
    if (code == 0 && (files.old == NoHandle || files.regular)) code = CheckSizeLimit(files);
    if (code == 0) {
        // Written aside only where the new file can stand for the old one
        // unseen. A step back that is the old file already is no other link.
        const std::uint32_t links = files.links - (files.stepBackIsOld && files.links > 1 ? 1 : 0);
        const bool aside = files.old == NoHandle || (files.regular && links == 1 && CanWriteAside(files));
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
    // In place, the step back before the first byte of the register changes.
    if (save.state == Save::State::InPlace && !save.stepBackDone) {
        if (const std::int32_t code = SaveSteps::KeepStepBack(save, false)) return SaveSteps::Failed(save, code);
    }
    const Handle file = save.state == Save::State::Aside ? files.aside : files.old;
    std::uint32_t accepted = 0;
    files.reason = 0;
    std::int32_t code = WriteNext(files, file, bytes, size, accepted);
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

Result RecoverRegister(const char* name) {
    if (!NameBeside(name, JournalSuffix, nullptr, 0)) return 0;
    // Within a save of this process the save itself has rolled back.
    if (processSaving) return 0;
    const Result recovered = SaveSteps::Recover(name);
    // A register this user may not write is read as it is.
    return recovered == CodeAccessDenied ? Result{} : recovered;
}

bool FindJournal(const char* name, char* path, std::uint32_t size) {
    return NameBeside(name, JournalSuffix, path, size);
}

bool FindStepBack(const char* name, char* path, std::uint32_t size) {
    return NameBeside(name, StepBackSuffix, path, size);
}

Result OpenStepBack(const char* name, Handle& file, FileKind& kind) {
    return save_system::OpenStepBack(name, file, kind);
}

}  // namespace platform
