// The crash layer: every state a power loss can leave of a save, built from
// what the save's policy asked of the disk (the scripted system records it,
// fake::DiskOp), the way ALICE builds them: a crash after each call, and of
// what was not yet synced, whatever the disk may have kept.
//
// What the disk may keep, under either ordering: of each 512-byte sector,
// its writes up to some point (a page goes out as it stands when it goes);
// of each file, its size and its mode as after some of their changes;
// everything before a sync of the file, or of the directory for names, is
// kept. Under plain POSIX ordering the names' changes may be kept in any
// combination and each file on its own; under ext4's ordered mode, the
// journal commits names, sizes and modes in the order made, and a commit
// first writes all data written before it.
//
// Each state, after the reader's rollback of a journal that every reader
// and save makes, must be the old register or the new one, a new file
// among them with its final mode, with nothing beside it but its step back
// and temporary files that `pracdat check` names. Beside the old register
// the step back is the previous one, the old register, or none; beside the
// new one, the old register, never another (none, where the save can keep
// none). Without a journal (no file can be made beside the register), each
// must be one that SECURITY.md names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "register/records.h"
#include "save/save.h"
#include "save/temporary_names.h"
#include "support/fake_platform.h"

using namespace roster;

namespace {

using fake::DiskOp;

constexpr std::uint64_t Sector = 512;

std::string Records(int count, char fill) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        TWorker worker{};
        worker.Name.Length = 1;
        worker.Name.Chars[0] = static_cast<std::uint8_t>(fill);
        worker.Age = i;
        worker.Salary = i + 0.5;
        bytes.append(reinterpret_cast<const char*>(&worker), sizeof worker);
    }
    return bytes;
}

const std::string StepBackName = std::string("prac.dat") + platform::save_system::StepBackSuffix;

// One disk as the crash left it.
struct Image {
    std::map<std::string, std::string> names;     // name -> file
    std::map<std::string, std::string> contents;  // file -> bytes
    std::map<std::string, bool> finalMode;        // file -> given its mode
};

// The disk as the save found it: the register, if any, and a step back of
// an earlier save ("previous"), or the register's own file under that name
// too, or none.
Image Before(const std::optional<std::string>& old, const std::optional<std::string>& previous, bool stepBackIsOld) {
    Image image;
    if (old) {
        image.names["prac.dat"] = "register";
        image.contents["register"] = *old;
        image.finalMode["register"] = true;
        if (stepBackIsOld) image.names[StepBackName] = "register";
    }
    if (previous) {
        image.names[StepBackName] = "previous";
        image.contents["previous"] = *previous;
        image.finalMode["previous"] = true;
    }
    return image;
}

// A piece of a write within one sector.
struct Piece {
    std::size_t op;
    std::uint64_t offset;
    std::string bytes;
};

// What of the first `crash` ops the disk may or must keep, and every image
// that follows, each given to `check`.
class Crash {
public:
    Crash(const std::vector<DiskOp>& made, std::size_t crashAfter, const Image& before, bool inOrder)
        : ops(made), crash(crashAfter), start(before), ordered(inOrder) {
        for (std::size_t i = 0; i < crash; ++i) {
            const DiskOp& op = ops[i];
            if (op.kind == DiskOp::Sync) syncedUpTo[op.file] = i;
            if (op.kind == DiskOp::SyncDirectory) namesSyncedUpTo = i;
        }
        // The size each write or truncate leaves, file by file, and the
        // pieces of each sector.
        std::map<std::string, std::uint64_t> size;
        for (const auto& [file, bytes] : start.contents) size[file] = bytes.size();
        for (std::size_t i = 0; i < crash; ++i) {
            const DiskOp& op = ops[i];
            switch (op.kind) {
            case DiskOp::Write: {
                for (std::uint64_t at = op.offset; at < op.offset + op.bytes.size();) {
                    const std::uint64_t end =
                        std::min<std::uint64_t>((at / Sector + 1) * Sector, op.offset + op.bytes.size());
                    sectors[{op.file, at / Sector}].push_back({i, at, op.bytes.substr(at - op.offset, end - at)});
                    at = end;
                }
                if (op.offset + op.bytes.size() > size[op.file]) {
                    size[op.file] = op.offset + op.bytes.size();
                    metadata.push_back(i);
                }
                break;
            }
            case DiskOp::Truncate:
                size[op.file] = op.offset;
                metadata.push_back(i);
                break;
            case DiskOp::Create:
            case DiskOp::Rename:
            case DiskOp::Link:
            case DiskOp::Remove:
            case DiskOp::Mode: metadata.push_back(i); break;
            case DiskOp::Sync:
            case DiskOp::SyncDirectory: break;
            }
        }
    }

    void EachImage(const std::function<void(const Image&)>& check) {
        if (ordered) {
            // A prefix of the metadata, all data before its last, any of the rest.
            for (std::size_t kept = 0; kept <= metadata.size(); ++kept) {
                std::set<std::size_t> chosen(metadata.begin(), metadata.begin() + static_cast<long>(kept));
                if (!Allowed(chosen)) continue;
                const std::size_t dataBefore = kept == 0 ? 0 : metadata[kept - 1];
                EachData(chosen, dataBefore, check);
            }
        } else {
            // Any of the names' changes; of each file's sizes and of its
            // modes, those up to some point; always what was synced.
            std::vector<std::size_t> names;
            std::map<std::string, std::vector<std::size_t>> streams;
            for (const std::size_t i : metadata) {
                const DiskOp& op = ops[i];
                if (NameChange(op)) {
                    names.push_back(i);
                } else {
                    streams[op.file + (op.kind == DiskOp::Mode ? "/mode" : "/size")].push_back(i);
                }
            }
            std::vector<const std::vector<std::size_t>*> lists;
            for (const auto& [key, list] : streams) lists.push_back(&list);
            std::set<std::size_t> chosen;
            const std::function<void(std::size_t)> eachStream = [&](std::size_t stream) {
                if (stream == lists.size()) {
                    if (Allowed(chosen)) EachData(chosen, 0, check);
                    return;
                }
                const std::vector<std::size_t>& list = *lists[stream];
                for (std::size_t kept = 0; kept <= list.size(); ++kept) {
                    for (std::size_t k = 0; k < kept; ++k) chosen.insert(list[k]);
                    eachStream(stream + 1);
                    for (std::size_t k = 0; k < kept; ++k) chosen.erase(list[k]);
                }
            };
            for (std::uint64_t mask = 0; mask < (1ull << names.size()); ++mask) {
                for (std::size_t bit = 0; bit < names.size(); ++bit)
                    if ((mask >> bit) & 1u) chosen.insert(names[bit]);
                eachStream(0);
                for (const std::size_t i : names) chosen.erase(i);
            }
        }
    }

    int images = 0;

private:
    static bool NameChange(const DiskOp& op) {
        return op.kind == DiskOp::Create || op.kind == DiskOp::Rename || op.kind == DiskOp::Link ||
               op.kind == DiskOp::Remove;
    }

    bool Forced(std::size_t i) const {
        const DiskOp& op = ops[i];
        if (NameChange(op)) return namesSyncedUpTo && *namesSyncedUpTo > i;
        const auto synced = syncedUpTo.find(op.file);
        return synced != syncedUpTo.end() && synced->second > i;
    }

    // Every op that a sync made durable is kept; under POSIX, the sizes
    // and modes of one file go out as they stood at some moment.
    bool Allowed(const std::set<std::size_t>& chosen) const {
        for (const std::size_t i : metadata)
            if (Forced(i) && chosen.count(i) == 0) return false;
        if (ordered) return true;
        std::map<std::string, bool> gap;
        for (const std::size_t i : metadata) {
            const DiskOp& op = ops[i];
            if (NameChange(op)) continue;
            const std::string key = op.file + (op.kind == DiskOp::Mode ? "/mode" : "/size");
            if (chosen.count(i) == 0) {
                gap[key] = true;
            } else if (gap[key]) {
                return false;
            }
        }
        return true;
    }

    // Each sector's writes kept up to some point: at least those synced,
    // and (ordered) those before `dataBefore`.
    void EachData(const std::set<std::size_t>& chosen, std::size_t dataBefore,
                  const std::function<void(const Image&)>& check) {
        std::vector<std::pair<std::size_t, std::size_t>> ranges;  // per sector: fewest kept, all
        std::vector<const std::vector<Piece>*> pieces;
        for (const auto& [key, list] : sectors) {
            std::size_t least = 0;
            for (std::size_t k = 0; k < list.size(); ++k)
                if (Forced(list[k].op) || list[k].op < dataBefore) least = k + 1;
            ranges.push_back({least, list.size()});
            pieces.push_back(&list);
        }
        std::vector<std::size_t> kept(ranges.size());
        for (std::size_t s = 0; s < ranges.size(); ++s) kept[s] = ranges[s].first;
        for (;;) {
            std::set<std::pair<std::size_t, std::uint64_t>> keptPieces;
            for (std::size_t s = 0; s < ranges.size(); ++s)
                for (std::size_t k = 0; k < kept[s]; ++k)
                    keptPieces.insert({(*pieces[s])[k].op, (*pieces[s])[k].offset});
            check(Build(chosen, keptPieces));
            ++images;
            std::size_t s = 0;
            while (s < ranges.size() && kept[s] == ranges[s].second) {
                kept[s] = ranges[s].first;
                ++s;
            }
            if (s == ranges.size()) break;
            ++kept[s];
        }
    }

    Image Build(const std::set<std::size_t>& chosen, const std::set<std::pair<std::size_t, std::uint64_t>>& pieces) {
        Image image = start;
        std::map<std::string, std::uint64_t> size;
        for (const auto& [file, bytes] : start.contents) size[file] = bytes.size();
        for (std::size_t i = 0; i < crash; ++i) {
            const DiskOp& op = ops[i];
            const bool kept = chosen.count(i) != 0;
            switch (op.kind) {
            case DiskOp::Create:
                if (kept) {
                    image.names[op.file] = op.to;
                    image.contents.try_emplace(op.to);
                    image.finalMode.try_emplace(op.to, false);
                }
                break;
            case DiskOp::Rename:
                // (Onto another name of the same file, a rename does nothing.)
                if (kept && image.names.count(op.file) != 0 &&
                    (image.names.count(op.to) == 0 || image.names[op.to] != image.names[op.file])) {
                    image.names[op.to] = image.names[op.file];
                    image.names.erase(op.file);
                }
                break;
            case DiskOp::Link:
                if (kept && image.names.count(op.file) != 0) image.names[op.to] = image.names[op.file];
                break;
            case DiskOp::Remove:
                if (kept) image.names.erase(op.file);
                break;
            case DiskOp::Mode:
                if (kept) image.finalMode[op.file] = true;
                break;
            case DiskOp::Write: {
                std::string& bytes = image.contents[op.file];
                for (std::uint64_t at = op.offset; at < op.offset + op.bytes.size(); at = (at / Sector + 1) * Sector) {
                    if (pieces.count({i, at}) == 0) continue;
                    const std::uint64_t end =
                        std::min<std::uint64_t>((at / Sector + 1) * Sector, op.offset + op.bytes.size());
                    if (bytes.size() < end) bytes.resize(end, '\0');
                    bytes.replace(at, end - at, op.bytes, at - op.offset, end - at);
                }
                if (kept) size[op.file] = std::max<std::uint64_t>(size[op.file], op.offset + op.bytes.size());
                break;
            }
            case DiskOp::Truncate:
                if (kept) size[op.file] = op.offset;
                break;
            case DiskOp::Sync:
            case DiskOp::SyncDirectory: break;
            }
        }
        // Bytes past a file's size are not the file's; a size past its bytes reads as zeros.
        for (auto& [file, bytes] : image.contents) bytes.resize(size[file], '\0');
        return image;
    }

    const std::vector<DiskOp>& ops;
    const std::size_t crash;
    const Image start;
    const bool ordered;
    std::map<std::string, std::size_t> syncedUpTo;
    std::optional<std::size_t> namesSyncedUpTo;
    std::vector<std::size_t> metadata;  // indexes of names', sizes' and modes' changes
    std::map<std::pair<std::string, std::uint64_t>, std::vector<Piece>> sectors;
};

// The image on the scripted system, as the next reader finds it: the
// register's file told from any other by its identity.
void Load(const Image& image, bool journalWanted) {
    fake::Reset();
    fake::state.takesNewFiles = journalWanted;
    for (const auto& [name, file] : image.names) {
        if (name == "prac.dat") {
            fake::state.file = image.contents.at(file);
            fake::state.registerIdentity = file == "register" ? 1 : 2;
        } else {
            fake::state.beside[name] = image.contents.at(file);
        }
    }
    const auto named = image.names.find("prac.dat");
    const auto kept = image.names.find(StepBackName);
    fake::state.stepBackIsRegister =
        named != image.names.end() && kept != image.names.end() && named->second == kept->second;
}

void Found(const char* path, void* context) { static_cast<std::set<std::string>*>(context)->insert(path); }

// A register in place without a journal, as SECURITY.md lists what a crash
// may leave: a length from the old to the new (a growing register grows
// record by record), and each byte the old one or the new one (a record
// that straddles two sectors may be half of each), or zero where a longer
// register's records had not reached the disk.
bool InTheWindow(const std::string& found, const std::string& old, const std::string& made) {
    if (found.size() < std::min(old.size(), made.size()) || found.size() > std::max(old.size(), made.size()))
        return false;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!(i < old.size() && found[i] == old[i]) && !(i < made.size() && found[i] == made[i]) && found[i] != '\0')
            return false;
    return true;
}

struct CrashCase {
    const char* what;
    int oldRecords;  // -1: no register
    int newRecords;
    bool inPlace;
    bool journal;  // a file can be made beside the register: a journal, and a step back
    // Beside the register before the save: a step back of an earlier save,
    // or the register's own file under that name (a save cut short).
    bool previous = false;
    bool stepBackIsOld = false;
};

void SaveAndCrashEverywhere(const CrashCase& c, bool ordered) {
    const std::string how = std::string(c.what) + (ordered ? " (ext4 ordered)" : " (POSIX)");
    const std::optional<std::string> old =
        c.oldRecords < 0 ? std::nullopt : std::optional<std::string>(Records(c.oldRecords, 'o'));
    const std::string made = Records(c.newRecords, 'n');
    const std::optional<std::string> previous = c.previous ? std::optional<std::string>(Records(4, 'p')) : std::nullopt;
    const Image start = Before(old, previous, c.stepBackIsOld);
    fake::Reset();
    fake::state.file = old;
    if (previous) fake::state.beside[StepBackName] = *previous;
    if (c.stepBackIsOld) fake::state.beside[StepBackName] = *old;
    fake::state.stepBackIsRegister = c.stepBackIsOld;
    fake::state.registerLinks = (c.inPlace ? 2 : 1) + (c.stepBackIsOld ? 1 : 0);
    fake::state.takesNewFiles = c.journal || !c.inPlace;
    std::vector<TWorker> workers(static_cast<std::size_t>(c.newRecords));
    std::memcpy(workers.data(), made.data(), made.size());
    platform::StepBackOutcome kept;
    ASSERT_EQ(SaveRecords("prac.dat", workers.data(), c.newRecords, nullptr, nullptr, true, nullptr, &kept), 0) << how;
    ASSERT_EQ(fake::state.file, made) << how;
    // Where a journal can be had, so can a step back; a new register replaces none.
    const bool keeps = old.has_value() && (c.journal || !c.inPlace);
    ASSERT_EQ(kept.kind, !old    ? platform::StepBack::None
                         : keeps ? platform::StepBack::Kept
                                 : platform::StepBack::NoRoom)
        << how;
    ASSERT_EQ(fake::state.beside.count(StepBackName) != 0 ? fake::state.beside[StepBackName] : "(none)",
              keeps              ? *old
              : previous && !old ? *previous
                                 : "(none)")
        << how;
    const std::vector<DiskOp> ops = fake::state.disk;
    bool journalSeen = false;
    for (const DiskOp& op : ops) journalSeen = journalSeen || op.to == "journal";
    ASSERT_EQ(journalSeen, c.inPlace && c.journal) << how;

    int images = 0, olds = 0, news = 0;
    for (std::size_t crash = 0; crash <= ops.size(); ++crash) {
        Crash disk(ops, crash, start, ordered);
        disk.EachImage([&](const Image& image) {
            const std::string at = how + ", crash after " + std::to_string(crash) + " of " +
                                   std::to_string(ops.size()) + " disk operations";
            Load(image, c.journal);
            const std::optional<std::string> before = fake::state.file;
            ASSERT_EQ(platform::RecoverRegister("prac.dat"), 0) << at;
            const std::optional<std::string>& after = fake::state.file;
            if (c.inPlace && !c.journal) {
                ASSERT_TRUE(after.has_value()) << at;
                EXPECT_TRUE(InTheWindow(*after, *old, made)) << at;
            } else {
                EXPECT_TRUE(after == old || after == made) << at;
            }
            olds += after == old;
            news += after == made;
            // The step back: beside the old register, the previous one, the
            // old itself or none; beside the new, the old (none where the
            // save keeps none, the previous one where it replaced none),
            // never another.
            const auto stepBack = fake::state.beside.find(StepBackName);
            const std::optional<std::string> back =
                stepBack == fake::state.beside.end() ? std::nullopt : std::optional(stepBack->second);
            if (after == made && after != old) {
                EXPECT_EQ(back, keeps ? old
                                : old ? std::nullopt
                                      : previous)
                    << at << ": the step back beside the new register";
            } else if (after == old) {
                EXPECT_TRUE(back == previous || back == old || !back)
                    << at << ": the step back beside the old register";
            } else {
                EXPECT_TRUE(back == previous || !back) << at << ": the step back beside a register in the window";
            }
            // A copy under the step back's name has all the old file's mode.
            const auto keptName = image.names.find(StepBackName);
            if (keptName != image.names.end() && back == old && old) {
                EXPECT_TRUE(image.finalMode.at(keptName->second)) << at << ": the step back kept the copy's mode";
            }
            // A new file under the register's name has its final mode.
            const auto named = image.names.find("prac.dat");
            if (named != image.names.end() && after == made && before == after) {
                EXPECT_TRUE(image.finalMode.at(named->second)) << at << ": the new register kept the temporary's mode";
            }
            // Nothing else beside it but what check names as a killed save's.
            std::set<std::string> leftovers;
            EXPECT_EQ(platform::FindLeftovers("prac.dat", Found, &leftovers), 0) << at;
            for (const auto& [name, bytes] : fake::state.beside) {
                if (name == StepBackName) continue;
                EXPECT_EQ(leftovers.count(name), 1u) << at << ": " << name << " left, and check would not name it";
            }
            ++images;
        });
    }
    // The layer saw both ends of the save, and much between.
    EXPECT_GT(olds, 0) << how;
    EXPECT_GT(news, 0) << how;
    EXPECT_GT(images, static_cast<int>(ops.size())) << how;
}

// Aside and in place, with a journal and without, growing and shrinking
// across sectors, under both orderings.
TEST(SaveCrash, EveryStateAPowerLossLeavesIsOneThePromiseNames) {
    const CrashCase cases[] = {
        {"aside over a register", 3, 2, false, true},
        {"aside, a new register", -1, 2, false, true},
        {"in place with a journal, shrinking", 15, 2, true, true},
        {"in place with a journal, growing", 2, 15, true, true},
        {"in place without a journal, shrinking", 15, 2, true, false},
        {"in place without a journal, growing", 2, 15, true, false},
        {"aside over a register, a step back beside it", 3, 2, false, true, true},
        {"aside, a new register beside a step back", -1, 2, false, true, true},
        {"aside over a register that is its step back too", 3, 2, false, true, false, true},
        {"in place with a journal, a step back beside it", 15, 2, true, true, true},
        {"in place with a journal, the step back a link of the register", 2, 15, true, true, false, true},
        {"in place without a journal, a step back beside it", 2, 15, true, false, true},
    };
    for (const CrashCase& c : cases)
        for (const bool ordered : {true, false}) SaveAndCrashEverywhere(c, ordered);
}

}  // namespace
