// The save's policy (src/save/) over the scripted system of
// support/fake_platform.cpp, on the rules of both systems: which way each
// register is saved and what it keeps as its step back, every call failing
// in turn, interruptions held over every change, a register made
// meanwhile, and the save's states.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "register/records.h"
#include "save/save.h"
#include "save/temporary_names.h"
#include "support/fake_platform.h"

using namespace roster;

namespace {

using Entries = std::map<std::string, std::string>;

std::string Records(int count, char fill) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        TWorker worker{};
        worker.Name.Length = 1;
        worker.Name.Chars[0] = static_cast<std::uint8_t>(fill);
        worker.Age = i;
        worker.Salary = i * 100.0;
        bytes.append(reinterpret_cast<const char*>(&worker), sizeof worker);
    }
    return bytes;
}

const std::string Old = Records(3, 'o');
const std::string New = Records(2, 'n');
const std::string Previous = Records(1, 'p');  // the step back of an earlier save
const std::string Journal = std::string("prac.dat") + platform::save_system::JournalSuffix;
const std::string StepBackName = std::string("prac.dat") + platform::save_system::StepBackSuffix;

// The register's file as a test lays it out before the save.
struct Layout {
    const char* what;
    bool exists = true;
    bool device = false;
    std::uint32_t links = 1;
    bool directoryReadable = true;
    bool carriesOver = true;
    bool takesNewFiles = true;
};

void Lay(const Layout& layout, bool windows) {
    fake::Reset();
    fake::state.windowsRules = windows;
    if (layout.exists) fake::state.file = Old;
    fake::state.registerIsDevice = layout.device;
    fake::state.registerLinks = layout.links;
    fake::state.directoryReadable = layout.directoryReadable;
    fake::state.carriesOver = layout.carriesOver;
    fake::state.takesNewFiles = layout.takesNewFiles;
}

struct Outcome {
    std::int32_t code;
    int reason;
    platform::StepBackOutcome stepBack;
};

// The new register through the one save loop of both programs.
Outcome SaveNew(bool replaceAppeared = true, SaveCheck check = nullptr) {
    TWorker workers[2];
    std::memcpy(workers, New.data(), New.size());
    int reason = -1;
    platform::StepBackOutcome stepBack;
    stepBack.olderLeft = true;  // to see it set
    const std::int32_t code = SaveRecords("prac.dat", workers, 2, check, nullptr, replaceAppeared, &reason, &stepBack);
    return {code, reason, stepBack};
}

// The step back beside the register, or "(none)".
std::string StepBackNow() {
    const auto found = fake::state.beside.find(StepBackName);
    return found == fake::state.beside.end() ? "(none)" : found->second;
}

bool Called(const char* name) {
    for (const fake::SaveCall& call : fake::state.saveCalls)
        if (call.name == name) return true;
    return false;
}

int Count(const char* name) {
    int count = 0;
    for (const fake::SaveCall& call : fake::state.saveCalls) count += call.name == name;
    return count;
}

// What holds after every save, whatever it met: nothing left beside the
// register but its step back, nothing held open, interruptions let go, and
// every change made while they were held.
void ExpectEnded(const std::string& what) {
    Entries left = fake::state.beside;
    left.erase(StepBackName);
    EXPECT_EQ(left, Entries{}) << what;
    EXPECT_FALSE(fake::state.replacementOpen) << what;
    EXPECT_FALSE(fake::state.held) << what;
    for (const fake::SaveCall& call : fake::state.saveCalls)
        EXPECT_TRUE(!call.changes || call.held) << what << ": " << call.name << " while interruptions were let in";
}

const Layout Layouts[] = {
    {"no register", false},
    {"a register", true},
    {"a hard link", true, false, 2},
    {"a directory that cannot be synced", true, false, 1, false},
    {"an owner that cannot be carried", true, false, 1, true, false},
    {"a directory that takes no new file", true, false, 1, true, true, false},
    {"a device", true, true},
};

// Which way each register goes, on each system's rules: aside (a temporary
// file made and renamed) or in place (the old file written), and the bytes.
TEST(SavePolicy, EachRegisterIsSavedItsWay) {
    using platform::StepBack;
    const struct {
        const char* layout;
        bool windows;
        bool aside;
        StepBack kept;  // the old register beside the new, or why not
    } cases[] = {
        {"no register", false, true, StepBack::None},
        {"no register", true, true, StepBack::None},
        {"a register", false, true, StepBack::Kept},
        {"a register", true, true, StepBack::Kept},
        {"a hard link", false, false, StepBack::Kept},
        {"a hard link", true, false, StepBack::Kept},
        {"a directory that cannot be synced", false, false, StepBack::NoRoom},
        {"a directory that cannot be synced", true, true, StepBack::Kept},  // Windows syncs by the file
        {"an owner that cannot be carried", false, false, StepBack::NotCarried},
        {"an owner that cannot be carried", true, true, StepBack::Kept},  // ReplaceFileW carries it
        {"a directory that takes no new file", false, false, StepBack::NoRoom},
        {"a directory that takes no new file", true, false, StepBack::NoRoom},
        {"a device", false, false, StepBack::Device},
        {"a device", true, false, StepBack::Device},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.layout) + (c.windows ? " (Windows)" : " (POSIX)");
        for (const Layout& layout : Layouts) {
            if (std::strcmp(layout.what, c.layout) != 0) continue;
            Lay(layout, c.windows);
            const Outcome outcome = SaveNew();
            EXPECT_EQ(outcome.code, 0) << what;
            EXPECT_EQ(outcome.reason, 0) << what;
            EXPECT_EQ(Called("PutInPlace"), c.aside) << what;
            EXPECT_EQ(Called("Truncate"), !c.aside && !layout.device && Old.size() > New.size()) << what;
            // A device keeps nothing: what is left under the name is the old.
            EXPECT_EQ(fake::state.file, layout.device ? Old : New) << what;
            EXPECT_EQ(outcome.stepBack.kind, c.kept) << what;
            EXPECT_EQ(StepBackNow(), c.kept == StepBack::Kept ? Old : "(none)") << what;
            // Aside, the step back is the old file itself, never a copy.
            EXPECT_EQ(Called("LinkStepBack"), c.aside && layout.exists) << what;
            EXPECT_EQ(Called("CreateStepBack"), !c.aside && !layout.device) << what;
            ExpectEnded(what);
        }
    }
}

// Every call of the save failing in turn, for every layout on both systems'
// rules, with a step back of an earlier save beside the register and
// without: the register is the old one or the new, never a mixture; the
// save says which (0 only when new); the failure's own reason comes back
// with its code; and the step back is one the promise names.
TEST(SavePolicy, EachCallFailingInTurnLeavesTheOldRegisterOrTheNew) {
    int sweeps = 0;
    for (const bool windows : {false, true}) {
        for (const Layout& layout : Layouts) {
            for (const bool earlier : {false, true}) {
                const auto lay = [&] {
                    Lay(layout, windows);
                    if (earlier) fake::state.beside[StepBackName] = Previous;
                };
                lay();
                SaveNew();
                const std::vector<fake::SaveCall> calls = fake::state.saveCalls;
                const std::string previous = earlier ? Previous : "(none)";
                for (std::size_t failing = 0; failing < calls.size(); ++failing) {
                    const std::string what = std::string(layout.what) + (windows ? " (Windows)" : " (POSIX)") +
                                             (earlier ? ", a step back beside it" : "") + ", failing " +
                                             calls[failing].name + " #" + std::to_string(failing);
                    lay();
                    fake::state.failSaveCalls.insert(static_cast<int>(failing));
                    const Outcome outcome = SaveNew();
                    const std::optional<std::string> before = layout.exists ? std::optional(Old) : std::nullopt;
                    const std::optional<std::string> after = layout.device ? before : std::optional(New);
                    // The directory's sync that follows the new register in
                    // place (or the journal's removal), if any.
                    std::size_t lastPlacing = calls.size();
                    bool placed = false;
                    for (std::size_t i = 0; i < calls.size(); ++i) {
                        placed = placed || calls[i].name == "PutInPlace" || calls[i].name == "RemoveJournal";
                        if (placed && calls[i].name == "SyncPlacing") lastPlacing = i;
                    }
                    if (outcome.code == 0) {
                        EXPECT_EQ(fake::state.file, after) << what;
                        EXPECT_EQ(outcome.reason, 0) << what;
                    } else if (failing == lastPlacing) {
                        EXPECT_EQ(fake::state.file, after) << what << ": in place, not yet durable";
                    } else {
                        EXPECT_EQ(fake::state.file, before) << what;
                    }
                    if (outcome.code == fake::state.failSaveCode) {
                        EXPECT_EQ(outcome.reason, 1000 + static_cast<int>(failing)) << what;
                    }
                    // Beside the old register, the step back is the previous one,
                    // the old, or none; beside the new one, the old when the save
                    // says it kept it, else none (or, it says, the previous one
                    // that could not be removed); untouched where none was replaced.
                    const std::string stepBack = StepBackNow();
                    if (fake::state.file == before) {
                        EXPECT_TRUE(stepBack == previous || stepBack == Old || stepBack == "(none)") << what;
                    } else if (!layout.exists || layout.device) {
                        EXPECT_EQ(stepBack, previous) << what;
                    } else if (outcome.stepBack.kind == platform::StepBack::Kept) {
                        EXPECT_EQ(stepBack, Old) << what;
                    } else {
                        EXPECT_EQ(stepBack, outcome.stepBack.olderLeft ? previous : "(none)") << what;
                    }
                    ExpectEnded(what);
                    ++sweeps;
                }
            }
        }
    }
    EXPECT_GT(sweeps, 100);
}

// A register that another program made while a save of none ran is kept
// where the caller says so (pracdat), and replaced where it does not (prac).
TEST(SavePolicy, ARegisterMadeMeanwhileIsKeptWhenAsked) {
    const struct {
        bool windows;
        bool replaceAppeared;
        std::int32_t code;
        const char* after;
    } cases[] = {
        {false, false, platform::CodeFileExists, "theirs"},
        {true, false, platform::CodeFileExists, "theirs"},
        {false, true, 0, "ours"},
        {true, true, 0, "ours"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.windows ? "Windows" : "POSIX") + (c.replaceAppeared ? ", replaced" : "");
        // A file system that cannot keep the name says so, and nothing is made.
        Lay({"none", false}, c.windows);
        fake::state.noExclusiveRename = true;
        EXPECT_EQ(SaveNew(c.replaceAppeared).code, c.replaceAppeared ? 0 : platform::CodeNotSupported) << what;
        EXPECT_EQ(fake::state.file, c.replaceAppeared ? std::optional(New) : std::nullopt) << what;
        ExpectEnded(what);

        Lay({"none", false}, c.windows);
        fake::state.beforeSaveCall = [](int, const std::string& call) {
            if (call == "PutInPlace") fake::state.file = "theirs";
        };
        EXPECT_EQ(SaveNew(c.replaceAppeared).code, c.code) << what;
        EXPECT_EQ(fake::state.file, std::string(c.after) == "ours" ? New : "theirs") << what;
        ExpectEnded(what);
    }
}

// A look under the lock that refuses the save (pracdat's checks) leaves
// the old register and its step back: in place, its bytes put back once,
// by the loop alone.
TEST(SavePolicy, ARefusalUnderTheLockGivesTheSaveUpOnce) {
    for (const bool inPlace : {false, true}) {
        Lay({"a register", true, false, inPlace ? 2u : 1u}, false);
        fake::state.beside[StepBackName] = Previous;
        const auto refuse = [](const platform::Save&, void*) -> std::int32_t { return 4321; };
        EXPECT_EQ(SaveNew(true, refuse).code, 4321) << inPlace;
        EXPECT_EQ(fake::state.file, Old) << inPlace;
        EXPECT_EQ(StepBackNow(), Previous) << inPlace;
        EXPECT_EQ(Count("WriteAt"), inPlace ? 1 : 0) << inPlace;
        EXPECT_EQ(Count("WriteAtJournal"), inPlace ? 2 : 0) << inPlace;
        EXPECT_EQ(Count("CloseReplaced"), 1) << inPlace;
        ExpectEnded(inPlace ? "in place" : "aside");
    }
}

// What each save keeps as its step back, with one of an earlier save
// beside the register, on the rules of both systems: the old file itself
// where it is written aside, a copy where it is rewritten in place or the
// file system links no file twice; none, said why, where none can be had,
// and then none older either, unless it cannot be removed. Those save the
// new register all the same; any other failure gives the save up, and
// leaves both as they were.
TEST(SavePolicy, EachSaveKeepsTheRegisterItReplacedOrSaysWhyNot) {
    using platform::StepBack;
    const std::string large(4040, 'x');  // larger than any register
    const std::string full = Records(100, 'f');
    const struct {
        const char* what;
        Layout layout;
        std::function<void()> arrange;
        StepBack kept;
        std::string after;  // the step back once the save is done
        bool copied = false;
        bool olderLeft = false;
        std::int32_t code = 0;  // the save's
    } cases[] = {
        {"aside: the old file itself", {"", true}, [] {}, StepBack::Kept, Old},
        {"aside, where no file has two links: a copy",
         {"", true},
         [] { fake::state.linksFiles = false; },
         StepBack::Kept,
         Old,
         true},
        {"aside, the step back the old file already (a save cut short)",
         {"", true, false, 2},
         [] {
             fake::state.beside[StepBackName] = Old;
             fake::state.stepBackIsRegister = true;
         },
         StepBack::Kept,
         Old},
        {"in place: a copy", {"", true, false, 2}, [] {}, StepBack::Kept, Old, true},
        {"in place, the step back a link of the register: a copy in its stead",
         {"", true, false, 3},
         [] {
             fake::state.beside[StepBackName] = Old;
             fake::state.stepBackIsRegister = true;
         },
         StepBack::Kept,
         Old,
         true},
        {"in place, no room beside it, the step back a link of the register: removed",
         {"", true, false, 3, true, true, false},
         [] {
             fake::state.beside[StepBackName] = Old;
             fake::state.stepBackIsRegister = true;
         },
         StepBack::NoRoom,
         "(none)"},
        {"a device", {"", true, true}, [] {}, StepBack::Device, Previous},
        {"a directory that takes no new file",
         {"", true, false, 1, true, true, false},
         [] {},
         StepBack::NoRoom,
         "(none)"},
        {"an owner a copy cannot have", {"", true, false, 2, true, false}, [] {}, StepBack::NotCarried, "(none)"},
        {"in place, a full register: a copy",
         {"", true, false, 2},
         [&full] { fake::state.file = full; },
         StepBack::Kept,
         full,
         true},
        {"in place, larger than any register",
         {"", true, false, 2},
         [&large] { fake::state.file = large; },
         StepBack::TooLarge,
         "(none)"},
        {"another user's file under its name",
         {"", true},
         [] { fake::state.stepBackForeign = true; },
         StepBack::NameTaken,
         Previous},
        {"the copy's write refused by a full disk",
         {"", true, false, 2},
         [] {
             fake::state.failSaveCode = platform::CodeDiskFull;
             fake::state.beforeSaveCall = [](int index, const std::string& call) {
                 if (call == "WriteAtStepBack") fake::state.failSaveCalls.insert(index);
             };
         },
         StepBack::NoRoom,
         "(none)"},
        {"the copy's sync refused",
         {"", true, false, 2},
         [] {
             fake::state.failSaveCode = platform::CodeDeviceError;
             fake::state.beforeSaveCall = [](int index, const std::string& call) {
                 if (call == "SyncStepBack") fake::state.failSaveCalls.insert(index);
             };
         },
         StepBack::None,
         Previous,
         false,
         false,
         platform::CodeDeviceError},
        {"no room, and the older one cannot be removed",
         {"", true, false, 1, true, true, false},
         [] {
             fake::state.failSaveCode = platform::CodeDeviceError;
             fake::state.beforeSaveCall = [](int index, const std::string& call) {
                 if (call == "RemoveStepBack") fake::state.failSaveCalls.insert(index);
             };
         },
         StepBack::NoRoom,
         Previous,
         false,
         true},
    };
    for (const auto& c : cases) {
        for (const bool windows : {false, true}) {
            const std::string what = std::string(c.what) + (windows ? " (Windows)" : " (POSIX)");
            Lay(c.layout, windows);
            fake::state.beside[StepBackName] = Previous;
            c.arrange();
            const Outcome outcome = SaveNew();
            fake::state.beforeSaveCall = nullptr;
            EXPECT_EQ(outcome.code, c.code) << what;
            EXPECT_EQ(fake::state.file, c.layout.device || c.code != 0 ? Old : New) << what;
            EXPECT_EQ(outcome.stepBack.kind, c.kept) << what;
            EXPECT_EQ(StepBackNow(), c.after) << what;
            EXPECT_EQ(Called("CreateStepBack") && c.kept == StepBack::Kept, c.copied) << what;
            EXPECT_EQ(outcome.stepBack.olderLeft, c.olderLeft) << what;
            if (c.code != 0) {
                EXPECT_GE(outcome.reason, 1000) << what << ": the system's own reason";
            }
            // Durable under its name before the register changed.
            if (c.kept == StepBack::Kept) {
                std::size_t kept = 0, synced = 0, changed = 0;
                for (std::size_t i = 0; i < fake::state.disk.size(); ++i) {
                    const fake::DiskOp& op = fake::state.disk[i];
                    if (op.kind == fake::DiskOp::Rename && op.to == StepBackName) kept = i + 1;
                    if (op.kind == fake::DiskOp::SyncDirectory && kept != 0 && synced == 0) synced = i + 1;
                    if (changed == 0 &&
                        ((op.kind == fake::DiskOp::Rename && op.to == "prac.dat") ||
                         (op.kind != fake::DiskOp::Rename && op.file == "register" && op.kind != fake::DiskOp::Sync)))
                        changed = i + 1;
                }
                if (kept != 0) {
                    EXPECT_LT(kept, synced) << what;
                    EXPECT_LT(synced, changed) << what;
                }
            }
            ExpectEnded(what);
        }
    }
}

// The save's states: a save that is not begun is neither committed nor
// abandoned again, and touches nothing.
TEST(SavePolicy, OnlyABegunSaveIsCommittedOrAbandoned) {
    for (const bool inPlace : {false, true}) {
        Lay({"a register", true, false, inPlace ? 2u : 1u}, false);
        platform::Save save;
        EXPECT_FALSE(save.Begun());
        EXPECT_EQ(platform::CommitSave(save), platform::CodeInvalidHandle);
        platform::AbandonSave(save);
        EXPECT_TRUE(fake::state.saveCalls.empty());

        ASSERT_EQ(platform::BeginSave("prac.dat", static_cast<std::uint32_t>(New.size()), save), 0);
        EXPECT_TRUE(save.Begun());
        ASSERT_EQ(platform::WriteSave(save, New.data(), static_cast<std::uint32_t>(New.size())), 0);
        ASSERT_EQ(platform::CommitSave(save), 0);
        EXPECT_FALSE(save.Begun());
        const std::size_t calls = fake::state.saveCalls.size();
        platform::AbandonSave(save);  // after the commit: nothing to put back
        EXPECT_EQ(platform::CommitSave(save), platform::CodeInvalidHandle);
        EXPECT_EQ(platform::WriteSave(save, "x", 1), platform::CodeInvalidHandle);
        EXPECT_EQ(fake::state.saveCalls.size(), calls) << inPlace;
        EXPECT_EQ(fake::state.file, New) << inPlace;
        ExpectEnded(inPlace ? "in place" : "aside");
    }
}

// A failure in place whose putting back fails too: the report keeps the
// first failure's own reason, not the sync's that came after it; and the
// journal, which alone can still put the old bytes back, stays for the
// next reader.
TEST(SavePolicy, PuttingBackKeepsTheReasonOfTheFailureReported) {
    Lay({"a hard link", true, false, 2}, false);
    fake::state.beforeSaveCall = [](int index, const std::string& call) {
        static int writes = 0;
        if (index == 0) writes = 0;
        if (call == "WriteNext" && ++writes == 2) fake::state.failSaveCalls.insert(index);
        if (call == "Sync" && writes >= 2) fake::state.failSaveCalls.insert(index);
    };
    const Outcome outcome = SaveNew();
    EXPECT_EQ(outcome.code, fake::state.failSaveCode);
    ASSERT_EQ(fake::state.saveCalls.size() > 0, true);
    int failedWrite = -1;
    for (std::size_t i = 0; i < fake::state.saveCalls.size(); ++i)
        if (fake::state.saveCalls[i].name == "WriteNext") failedWrite = static_cast<int>(i);
    EXPECT_EQ(outcome.reason, 1000 + failedWrite);
    EXPECT_TRUE(Called("Sync"));
    EXPECT_EQ(fake::state.beside.count(Journal), 1u);
    fake::state.beforeSaveCall = nullptr;
    EXPECT_EQ(platform::RecoverRegister("prac.dat"), 0);
    EXPECT_EQ(fake::state.file, Old);
    ExpectEnded("a failed write, then a failed sync");
}

// The disk as a save left it when it was cut short just before the
// `occurrence`th call named `call` (counting from 1), in place.
void CrashedBefore(const char* call, int occurrence) {
    Lay({"a hard link", true, false, 2}, false);
    std::optional<std::string> file;
    Entries beside;
    int seen = 0;
    fake::state.beforeSaveCall = [&](int, const std::string& name) {
        if (name == call && ++seen == occurrence) {
            file = fake::state.file;
            beside = fake::state.beside;
        }
    };
    SaveNew();
    ASSERT_EQ(seen >= occurrence, true) << call;
    Lay({"a hard link", true, false, 2}, false);
    fake::state.file = file;
    fake::state.beside = beside;
}

// A journal that a rewrite in place left, found by a reader (prac's load,
// every pracdat command that reads a register) or by the next save, under
// the save's lock: whole and of this file, it is rolled back and removed;
// cut short (the rewrite never began) or of a file no longer under the
// name, removed with the register as it is; another user's, never used.
TEST(SavePolicy, AJournalLeftByACrashIsRolledBackByTheNextReaderOrSave) {
    const std::string mixed = New.substr(0, RecordSize) + Old.substr(RecordSize);
    const struct {
        const char* what;
        const char* crashBefore;
        int occurrence;
        std::uint64_t identity;  // of the register found, 1 being the journal's
        bool foreign;
        std::string found;  // the register as the crash left it
        std::string after;  // and as the reader leaves it
        bool journalStays;
    } cases[] = {
        {"a whole journal, one record rewritten", "WriteNext", 2, 1, false, mixed, Old, false},
        {"a whole journal, the file shortened", "Sync", 1, 1, false, New, Old, false},
        {"a journal cut short", "WriteAtJournal", 2, 1, false, Old, Old, false},
        {"a journal of another file", "WriteNext", 2, 2, false, mixed, mixed, false},
        {"another user's journal", "WriteNext", 2, 1, true, mixed, mixed, true},
    };
    for (const auto& c : cases) {
        for (const bool bySave : {false, true}) {
            const std::string what =
                std::string(c.what) + (bySave ? ", found by the next save" : ", found by a reader");
            CrashedBefore(c.crashBefore, c.occurrence);
            ASSERT_EQ(fake::state.file, c.found) << what;
            ASSERT_EQ(fake::state.beside.count(Journal), 1u) << what;
            fake::state.registerIdentity = c.identity;
            fake::state.journalForeign = c.foreign;
            if (!bySave) {
                EXPECT_EQ(platform::RecoverRegister("prac.dat"), 0) << what;
                EXPECT_EQ(fake::state.file, c.after) << what;
            } else {
                // What the save's own look under the lock sees is the register rolled back.
                static std::string seen;
                const auto look = [](const platform::Save& save, void*) -> std::int32_t {
                    char bytes[200];
                    std::uint32_t delivered = 0;
                    std::uint64_t size = 0;
                    bool existed = false;
                    const std::int32_t code =
                        platform::ReadReplaced(save, bytes, sizeof bytes, delivered, size, existed);
                    seen.assign(bytes, delivered);
                    return code;
                };
                EXPECT_EQ(SaveNew(true, look).code, 0) << what;
                EXPECT_EQ(seen, c.after) << what;
                EXPECT_EQ(fake::state.file, New) << what;
            }
            EXPECT_EQ(fake::state.beside.count(Journal), c.journalStays ? 1u : 0u) << what;
            fake::state.beside.erase(Journal);
            ExpectEnded(what);
        }
    }
}

// Where no file can be made beside the register, or none as large as its
// old bytes, the rewrite goes on without a journal, as it always could; a
// name taken by another's file too.
TEST(SavePolicy, WithoutRoomForAJournalTheRewriteGoesOnWithout) {
    const struct {
        const char* what;
        Layout layout;
        bool planted;
        int failingWrite = 0;  // of the journal, counted from 1: none
        std::int32_t code = 0;
    } cases[] = {
        {"a directory that takes no new file", {"", true, false, 1, true, true, false}, false},
        {"a directory that cannot be synced", {"", true, false, 1, false}, false},
        {"another user's file under the journal's name", {"", true, false, 2}, true},
        // The disk's space went to the register; the trailer passes a size limit the register does not.
        {"a disk that is full", {"", true, false, 2}, false, 1, platform::CodeDiskFull},
        {"a file-size limit", {"", true, false, 2}, false, 2, platform::CodeFileTooLarge},
    };
    for (const auto& c : cases) {
        Lay(c.layout, false);
        if (c.planted) {
            fake::state.beside[Journal] = "theirs";
            fake::state.journalForeign = true;
        }
        int journalWrites = 0;
        if (c.failingWrite != 0) {
            fake::state.failSaveCode = c.code;
            fake::state.beforeSaveCall = [&](int index, const std::string& call) {
                if (call == "WriteAtJournal" && ++journalWrites == c.failingWrite)
                    fake::state.failSaveCalls.insert(index);
            };
        }
        EXPECT_EQ(SaveNew().code, 0) << c.what;
        fake::state.beforeSaveCall = nullptr;
        EXPECT_EQ(fake::state.file, New) << c.what;
        EXPECT_EQ(journalWrites, c.failingWrite) << c.what;
        // (A journal that could not be had leaves room for a step back; another user's under its name too.)
        Entries left = c.planted ? Entries{{Journal, "theirs"}} : Entries{};
        if (c.planted || c.failingWrite != 0) left[StepBackName] = Old;
        EXPECT_EQ(fake::state.beside, left) << c.what;
        fake::state.beside.clear();
        ExpectEnded(c.what);
    }
}

// A temporary name that another file has is drawn again; when every name
// is taken the save gives up in the end, the register untouched, theirs too.
TEST(SavePolicy, ATakenTemporaryNameIsDrawnAgain) {
    // The scripted platform's draws: bytes 7 * draw + i, all 256 of them alike.
    const auto drawn = [](int draw) {
        unsigned char random[platform::temporary::RandomLength];
        for (int i = 0; i < platform::temporary::RandomLength; ++i)
            random[i] = static_cast<unsigned char>(draw * 7 + i);
        char suffix[platform::temporary::SuffixLength + 1];
        platform::temporary::TemporarySuffix(random, suffix);
        return "prac.dat" + std::string(suffix);
    };
    const struct {
        int taken;
        std::int32_t code;
    } cases[] = {{1, 0}, {256, platform::CodeFileExists}};
    for (const auto& c : cases) {
        Lay({"a register"}, false);
        Entries theirs;
        for (int draw = 0; draw < c.taken; ++draw) theirs[drawn(draw)] = "theirs";
        fake::state.beside = theirs;
        EXPECT_EQ(SaveNew().code, c.code) << c.taken << " taken";
        EXPECT_EQ(fake::state.file, c.code == 0 ? New : Old) << c.taken << " taken";
        // Theirs untouched, and the register replaced kept as the step back.
        Entries left = theirs;
        if (c.code == 0) left[StepBackName] = Old;
        EXPECT_EQ(fake::state.beside, left) << c.taken << " taken";
        fake::state.beside.clear();
        ExpectEnded(std::to_string(c.taken) + " taken");
    }
}

// A short write in place: the old bytes back, and the save says so.
TEST(SavePolicy, AShortWriteInPlacePutsTheOldBytesBack) {
    Lay({"a hard link", true, false, 2}, false);
    fake::state.failFileWrite[1] = 0;
    EXPECT_EQ(SaveNew().code, platform::CodeShortWrite);
    EXPECT_EQ(fake::state.file, Old);
    ExpectEnded("short write");
}

}  // namespace
