// What import, edit and diff say changes between two registers: workers
// matched as diff matches lines, the spreadsheet's changes of untouched
// rows shown field by field, and the words of the list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pracdat/changes.h"
#include "support/fake_platform.h"
#include "unit/pracdat/workers.h"

using namespace roster;

namespace {

using pracdat::Comparison;
using pracdat::WorkerChange;

// A change as the table writes it: "changed 2 3" (from place 2 to 3),
// "added 4", "removed 1", "moved 1 3".
std::vector<std::string> Seen(const Comparison& comparison) {
    // The words keep the order of the comparison's own list, so a test that compares this vector
    // pins the order of the changes as well as their kinds and places.
    std::vector<std::string> seen;
    for (const WorkerChange& change : comparison.changes) {
        switch (change.kind) {
        // An added worker has a place only in the new register and a removed one only in the old,
        // so each of these two writes a single number. Places count from 1.
        case WorkerChange::Added: seen.push_back("added " + std::to_string(change.after)); break;
        case WorkerChange::Removed: seen.push_back("removed " + std::to_string(change.before)); break;
        case WorkerChange::Changed:
            seen.push_back("changed " + std::to_string(change.before) + " " + std::to_string(change.after));
            break;
        case WorkerChange::Moved:
            seen.push_back("moved " + std::to_string(change.before) + " " + std::to_string(change.after));
            break;
        }
    }
    return seen;
}

// No two of these share a name, an age or a salary, and the tests lean on that: Ivo in Svoboda's
// place must come out as "removed 2", "added 2". Give them a field in common and the pair could be
// matched as one changed worker.
const TWorker Novak = Worker("Novak", 35, 25000.5), Svoboda = Worker("Svoboda", 41, 18000),
              Adam = Worker("Adam", 40, 200), Eva = Worker("Eva", 30, 100), Ivo = Worker("Ivo", 52, 31000.25);

// A worker who only shifts because others came, went or moved gets no entry. In the row sorted by
// a spreadsheet the order is reversed, so just one worker can count as staying: Eva goes from 4 to
// 1 unreported, and the other three are listed against her.
TEST(Changes, WorkersAreMatchedAsDiffMatchesLines) {
    const struct {
        const char* what;
        std::vector<TWorker> before, after;
        // Expected entries in the words of Seen, in the order of the new register, a removed
        // worker standing before the one added at that place.
        std::vector<std::string> changes;
    } cases[] = {
        {"the same register", {Novak, Svoboda, Adam}, {Novak, Svoboda, Adam}, {}},
        {"two empty registers", {}, {}, {}},
        {"a new register", {}, {Novak, Svoboda}, {"added 1", "added 2"}},
        {"emptied", {Novak, Svoboda}, {}, {"removed 1", "removed 2"}},
        {"one added first: no other changed", {Novak, Svoboda}, {Eva, Novak, Svoboda}, {"added 1"}},
        {"one removed in the middle: no later one changed",
         {Novak, Svoboda, Adam, Eva},
         {Novak, Adam, Eva},
         {"removed 2"}},
        {"a salary changed in place", {Novak, Svoboda}, {Novak, Worker("Svoboda", 41, 18500.25)}, {"changed 2 2"}},
        {"one moved from first to last", {Novak, Svoboda, Adam}, {Svoboda, Adam, Novak}, {"moved 1 3"}},
        {"one removed before one changed: the change keeps the worker",
         {Novak, Svoboda, Adam},
         {Svoboda, Worker("Adam", 41, 200)},
         {"removed 1", "changed 3 2"}},
        {"another worker in the place of one, sharing nothing",
         {Novak, Svoboda},
         {Novak, Ivo},
         {"removed 2", "added 2"}},
        {"a rename keeps age and salary", {Novak, Svoboda}, {Novak, Worker("Svobodová", 41, 18000)}, {"changed 2 2"}},
        {"of two renamed, each is paired with the one at its place",
         {Worker("007", 30, 100), Worker("=1+1", 30, 100)},
         {Worker("7", 30, 100), Worker("2", 30, 100)},
         {"changed 1 1", "changed 2 2"}},
        {"a name found elsewhere is that worker, changed as it moved",
         {Novak, Svoboda, Adam},
         {Svoboda, Adam, Worker("Novak", 36, 25000.5)},
         {"changed 1 3"}},
        {"sorted by a spreadsheet, one salary changed",
         {Novak, Svoboda, Adam, Eva},
         {Eva, Adam, Worker("Svoboda", 41, 19000), Novak},
         {"moved 3 2", "changed 2 3", "moved 1 4"}},
    };
    for (const auto& c : cases) {
        const Comparison comparison = pracdat::CompareWorkers(c.before, c.after);
        EXPECT_EQ(Seen(comparison), c.changes) << c.what;
        // A worker who both moved and changed counts once: "changed 1 3" adds 1 to this sum, not
        // 2.
        std::size_t counted = comparison.added + comparison.removed + comparison.changed + comparison.moved;
        EXPECT_EQ(counted, c.changes.size()) << c.what;
    }
}

// What a spreadsheet did to rows nobody touched, each field as it was and
// as it is, in the order of the new register.
TEST(Changes, EachChangedFieldIsShownOldToNew) {
    // The character set of the faked locale is state shared by the tests, and it decides how names
    // are shown.
    fake::Reset();
    // Each of the first five rows differs from its new row in one field, so two fields still pair
    // them. The salary 1234567.2500000002 is the double next above 1234567.25, so the lines must
    // print enough digits to tell neighbours apart.
    const std::vector<TWorker> before = {Worker("007", 30, 100),
                                         Worker("=1+1", 41, 18000),
                                         Worker("Dvorak", 50, 1234567.2500000002),
                                         Worker("1e3", 25, 999),
                                         Ivo,
                                         Adam};
    const std::vector<TWorker> after = {
        Worker("7", 30, 100),    Worker("2", 41, 18000),      Worker("Dvorak", 50, 1234567.25),
        Worker("1000", 25, 999), Worker("Ivo", 53, 31000.25), Eva};
    // Both registers are kept, since the changes refer to workers by their places and ChangeLines
    // looks the fields up in the same two, in the same order.
    const pracdat::Register old = pracdat::RegisterOf(before), now = pracdat::RegisterOf(after);
    const Comparison comparison = pracdat::CompareRegisters(old, now);
    // A limit of 0 lists every change. The summary leaves out kinds that did not occur, here
    // "moved". Adam has no new place, so his line gives the old one as "(was 6)".
    EXPECT_EQ(pracdat::ChangeLines(old, now, comparison, {}, 0),
              (std::vector<std::string>{
                  "workers: 1 added, 1 removed, 5 changed",
                  "  1 '7': name: '007' -> '7'",
                  "  2 '2': name: '=1+1' -> '2'",
                  "  3 'Dvorak': salary: 1234567.2500000002 -> 1234567.25",
                  "  4 '1000': name: '1e3' -> '1000'",
                  "  5 'Ivo': age: 52 -> 53",
                  "  'Adam' (was 6): removed, age 40, salary 200",
                  "  6 'Eva': added, age 30, salary 100",
              }));
    // With nothing to tell there is no summary line either, rather than one full of zeros.
    EXPECT_TRUE(pracdat::ChangeLines(old, old, pracdat::CompareRegisters(old, old), {}, 0).empty());
}

TEST(Changes, NamesAreShownAsTheRegistersSetReadsThem) {
    fake::Reset();
    const struct {
        const char* what;
        const char* locale;
        std::string name;
        std::string shown;
    } cases[] = {
        {"UTF-8 text", "UTF-8", "Dvo\xC5\x99\xC3\xA1k", "'Dvo\xC5\x99\xC3\xA1k'"},
        // '?' alone would hide which bytes changed.
        {"bytes that are no UTF-8", "UTF-8", "Dvo\xF8\xE1k", "'Dvo??k' (bytes 44766ff8e16b)"},
        {"bytes, in the C locale", "", "Dvo\xF8\xE1k", "'Dvo\xF8\xE1k'"},
        {"a line end stays on its line", "UTF-8", "a\r\nb", "'a\\x0d\\x0ab'"},
    };
    for (const auto& c : cases) {
        fake::state.localeCharset = c.locale;
        // Age and salary stay equal, so the two are paired as one rename and not as a removal and
        // an addition.
        const pracdat::Register old = pracdat::RegisterOf({Worker("x", 1, 1)}),
                                now = pracdat::RegisterOf({Worker(c.name, 1, 1)});
        const std::vector<std::string> lines =
            pracdat::ChangeLines(old, now, pracdat::CompareRegisters(old, now), {}, 0);
        // One summary and one change. This must stop the test on failure, because lines[1] is read
        // next.
        ASSERT_EQ(lines.size(), 2u) << c.what;
        // The name appears twice, as the heading of the line and as the new value, and both must
        // be shown alike.
        EXPECT_EQ(lines[1], "  1 " + c.shown + ": name: 'x' -> " + c.shown) << c.what;
    }
}

TEST(Changes, MoreThanAScreenfulIsCountedAndBytesPracIgnoresAreSaidApart) {
    fake::Reset();
    std::vector<TWorker> before, after;
    // Name and age stay, so each of the 25 is paired in place with only its salary changed.
    for (int i = 0; i < 25; ++i) {
        before.push_back(Worker("W" + std::to_string(i), i, 1000));
        after.push_back(Worker("W" + std::to_string(i), i, 2000));
    }
    const pracdat::Register old = pracdat::RegisterOf(before), now = pracdat::RegisterOf(after);
    const Comparison comparison = pracdat::CompareRegisters(old, now);
    const std::vector<std::string> screenful = pracdat::ChangeLines(old, now, comparison, {}, 20);
    // The summary, 20 changes and the line that counts the rest: 1 + 20 + 1.
    ASSERT_EQ(screenful.size(), 22u);
    // Index 0 is the summary, so index 20 holds the 20th change; names start at W0, which makes it
    // W19.
    EXPECT_EQ(screenful[20], "  20 'W19': salary: 1000 -> 2000");
    EXPECT_EQ(screenful[21], "  and 5 more changes; --verbose lists every one");
    // The limit shortens only the text, so the same comparison gives all 25 changes and the
    // summary when asked without one.
    EXPECT_EQ(pracdat::ChangeLines(old, now, comparison, {}, 0).size(), 26u);

    // Alike as prac shows them: bytes past a name and in a gap, and a
    // partial record, differ all the same.
    pracdat::Register dirty = pracdat::RegisterOf({Novak, Svoboda});
    // "Novak" fills Chars[0] to Chars[4] and Length stays 5, so this byte lies outside the name as
    // it is read.
    dirty.records[0].Name.Chars[10] = 'x';
    dirty.records[1].Gap2[0] = 1;
    // Two bytes are too few for a record. The size is raised by the same two, to agree with the
    // longer head.
    dirty.head += "ab";
    dirty.size += 2;
    const pracdat::Register clean = pracdat::RegisterOf({Novak, Svoboda});
    const Comparison cleaned = pracdat::CompareRegisters(dirty, clean);
    // Same() covers the raw bytes while the list covers only names, ages, salaries and order, so
    // an empty list alone does not mean that the registers are equal.
    EXPECT_FALSE(cleaned.Same());
    EXPECT_TRUE(cleaned.changes.empty());
    // Without listed changes the "workers:" summary is left out too, and only the two notes on
    // bytes remain.
    EXPECT_EQ(pracdat::ChangeLines(dirty, clean, cleaned, {}, 0),
              (std::vector<std::string>{
                  "2 workers also differ in bytes that prac ignores (after the name, in the gaps)",
                  "the files also differ past the records that prac loads (records past the 100th, a partial "
                  "record)"}));
}

}  // namespace
