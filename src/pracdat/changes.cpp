#include "pracdat/changes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>

#include "platform/platform.h"
#include "pracdat/exchange.h"
#include "pracdat/output.h"
#include "pracdat/strings.h"
#include "pracdat/words.h"

namespace pracdat {

using namespace roster;

bool ShownAlike(const TWorker& a, const TWorker& b) {
    return NameOf(a) == NameOf(b) && a.Age == b.Age && std::memcmp(&a.Salary, &b.Salary, sizeof a.Salary) == 0;
}

namespace {

bool SameSalary(const TWorker& a, const TWorker& b) { return std::memcmp(&a.Salary, &b.Salary, sizeof a.Salary) == 0; }

// A worker that is not in the common sequence, and the gap between two
// workers of it where it stands.
struct Loose {
    std::size_t index;
    std::size_t gap;
    bool paired = false;
};

// One of the pairings of the loose workers: of one gap or of any, by
// `alike`; `changed` when the pair is a changed worker rather than a moved one.
template <typename Alike>
void Pair(std::vector<Loose>& removed, std::vector<Loose>& added, bool sameGap, WorkerChange::Kind kind,
          const Alike& alike, std::vector<WorkerChange>& changes) {
    for (Loose& after : added) {
        if (after.paired) continue;
        for (Loose& before : removed) {
            if (before.paired || (sameGap && before.gap != after.gap) || !alike(before.index, after.index)) continue;
            before.paired = after.paired = true;
            changes.push_back({kind, before.index + 1, after.index + 1});
            break;
        }
    }
}

}  // namespace

Comparison CompareWorkers(const std::vector<TWorker>& before, const std::vector<TWorker>& after) {
    const std::size_t n = before.size(), m = after.size();
    // The longest common sequence of workers shown alike, from the ends.
    std::vector<std::vector<std::uint16_t>> longest(n + 1, std::vector<std::uint16_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            longest[i][j] = ShownAlike(before[i], after[j]) ? static_cast<std::uint16_t>(longest[i + 1][j + 1] + 1)
                                                            : std::max(longest[i + 1][j], longest[i][j + 1]);
    // What lies outside it, with the gap of the sequence it lies in.
    std::vector<Loose> removed, added;
    std::vector<std::size_t> placeNow(n, 0);  // each old worker's place in the new register, from 1
    std::size_t gap = 0;
    for (std::size_t i = 0, j = 0; i < n || j < m;) {
        if (i < n && j < m && ShownAlike(before[i], after[j]) && longest[i][j] == longest[i + 1][j + 1] + 1) {
            placeNow[i++] = ++j;
            ++gap;
        } else if (i < n && (j == m || longest[i + 1][j] >= longest[i][j + 1])) {
            removed.push_back({i++, gap});
        } else {
            added.push_back({j++, gap});
        }
    }
    Comparison comparison;
    std::vector<WorkerChange>& changes = comparison.changes;
    // A worker found unchanged elsewhere has moved.
    Pair(
        removed, added, false, WorkerChange::Moved,
        [&](std::size_t b, std::size_t a) { return ShownAlike(before[b], after[a]); }, changes);
    // A worker of the same name is that worker changed: in one gap first,
    // then anywhere, changed as it moved.
    const auto sameName = [&](std::size_t b, std::size_t a) { return NameOf(before[b]) == NameOf(after[a]); };
    Pair(removed, added, true, WorkerChange::Changed, sameName, changes);
    Pair(removed, added, false, WorkerChange::Changed, sameName, changes);
    // In one gap, a worker that keeps its age or salary is that worker
    // renamed: the one that keeps both first, then the one nearest its place.
    for (;;) {
        Loose *gone = nullptr, *come = nullptr;
        std::tuple<int, std::size_t> best{0, 0};
        for (Loose& b : removed) {
            for (Loose& a : added) {
                if (b.paired || a.paired || b.gap != a.gap) continue;
                const int kept = (before[b.index].Age == after[a.index].Age ? 1 : 0) +
                                 (SameSalary(before[b.index], after[a.index]) ? 1 : 0);
                const std::size_t distance = b.index > a.index ? b.index - a.index : a.index - b.index;
                const std::tuple<int, std::size_t> score{kept, MaxWorkers * 2 - distance};
                if (kept > 0 && score > best) {
                    best = score;
                    gone = &b;
                    come = &a;
                }
            }
        }
        if (gone == nullptr) break;
        gone->paired = come->paired = true;
        changes.push_back({WorkerChange::Changed, gone->index + 1, come->index + 1});
    }
    for (const Loose& loose : removed)
        if (!loose.paired) changes.push_back({WorkerChange::Removed, loose.index + 1, 0});
    for (const Loose& loose : added)
        if (!loose.paired) changes.push_back({WorkerChange::Added, 0, loose.index + 1});
    for (const WorkerChange& change : changes) {
        switch (change.kind) {
        case WorkerChange::Added: ++comparison.added; break;
        case WorkerChange::Removed: ++comparison.removed; break;
        case WorkerChange::Changed: ++comparison.changed; break;
        case WorkerChange::Moved: ++comparison.moved; break;
        }
    }
    // In the new order; a removed worker after the one that stood before
    // it, in its old order.
    for (const WorkerChange& change : changes)
        if (change.before != 0 && change.after != 0) placeNow[change.before - 1] = change.after;
    const auto place = [&](const WorkerChange& change) {
        if (change.after != 0) return std::make_tuple(change.after, 1, std::size_t{0});
        std::size_t anchor = 0;
        for (std::size_t k = change.before - 1; k-- > 0 && anchor == 0;) anchor = placeNow[k];
        return std::make_tuple(anchor + 1, 0, change.before);
    };
    std::stable_sort(changes.begin(), changes.end(),
                     [&](const WorkerChange& a, const WorkerChange& b) { return place(a) < place(b); });
    return comparison;
}

namespace {

// The bytes of a record that prac neither shows nor writes: past the name's
// length, the length itself above 20, and the gaps.
bool HiddenAlike(const TWorker& a, const TWorker& b) {
    return a.Name.Length == b.Name.Length && std::memcmp(a.Name.Chars, b.Name.Chars, sizeof a.Name.Chars) == 0 &&
           std::memcmp(a.Gap1, b.Gap1, sizeof a.Gap1) == 0 && std::memcmp(a.Gap2, b.Gap2, sizeof a.Gap2) == 0;
}

}  // namespace

Comparison CompareRegisters(const Register& before, const Register& after) {
    Comparison comparison = CompareWorkers(before.records, after.records);
    // Workers left in place or moved are compared byte by byte too; a
    // worker whose shown fields changed is said to be changed already.
    std::vector<bool> paired(before.records.size(), false);
    for (const WorkerChange& change : comparison.changes)
        if (change.before != 0) paired[change.before - 1] = true;
    std::vector<bool> placed(after.records.size(), false);
    for (const WorkerChange& change : comparison.changes)
        if (change.after != 0) placed[change.after - 1] = true;
    std::size_t i = 0, j = 0;
    while (i < before.records.size() && j < after.records.size()) {
        if (paired[i]) {
            ++i;
        } else if (placed[j]) {
            ++j;
        } else {
            if (!HiddenAlike(before.records[i], after.records[j])) ++comparison.hidden;
            ++i, ++j;
        }
    }
    for (const WorkerChange& change : comparison.changes)
        if (change.kind == WorkerChange::Moved &&
            !HiddenAlike(before.records[change.before - 1], after.records[change.after - 1]))
            ++comparison.hidden;
    const auto pastRecords = [](const Register& content) {
        return content.head.substr(std::min(content.head.size(), content.records.size() * sizeof(TWorker)));
    };
    comparison.tailDiffers =
        before.size - before.records.size() * sizeof(TWorker) != after.size - after.records.size() * sizeof(TWorker) ||
        before.sizeKnown != after.sizeKnown || pastRecords(before) != pastRecords(after);
    return comparison;
}

namespace {

// A name as the register's character set reads it, in quotes; its bytes
// beside it when it is no text there, since '?' would hide what changed.
// Control characters are escaped, so that a line stays one line.
std::string NameWords(const Charsets& charsets, const std::string& name) {
    std::size_t characters = 0;
    std::string shown;
    for (const char c : NameForDisplay(charsets, name, characters)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? "\\x" + Hex(std::string(1, c)) : std::string(1, c);
    }
    std::vector<std::uint32_t> points;
    // TRANSLATORS: a name in quotes, as the language quotes it.
    if (RegisterCharset(charsets).empty() || NameToCodePoints(charsets, name, points)) return Say("'%1'", {shown});
    return Say("'%1' (bytes %2)", {shown, Hex(name)});
}

std::string Salary(double salary) { return SalaryText(salary, platform::DecimalComma() ? ',' : '.'); }

// The worker as a line begins: its place and its name.
std::string Who(std::size_t place, const TWorker& worker, const Charsets& charsets) {
    return std::to_string(place) + " " + NameWords(charsets, NameOf(worker));
}

void ChangedLines(const WorkerChange& change, const TWorker& old, const TWorker& now, const Charsets& charsets,
                  std::vector<std::string>& lines) {
    std::string who = Who(change.after, now, charsets);
    // TRANSLATORS: after a worker's place and name: the place it had before.
    if (change.after != change.before) who += " " + Say("(was %1)", {std::to_string(change.before)});
    // "2 'Novak': salary: 25000.5 -> 26000"
    const auto field = [&](const std::string& name, const std::string& was, const std::string& is) {
        lines.push_back(who + ": " + name + ": " + was + " -> " + is);
    };
    if (NameOf(old) != NameOf(now))
        field(FieldWords("name"), NameWords(charsets, NameOf(old)), NameWords(charsets, NameOf(now)));
    if (old.Age != now.Age) field(FieldWords("age"), std::to_string(old.Age), std::to_string(now.Age));
    if (!SameSalary(old, now)) field(FieldWords("salary"), Salary(old.Salary), Salary(now.Salary));
}

}  // namespace

std::vector<std::string> ChangeLines(const Register& before, const Register& after, const Comparison& comparison,
                                     const Charsets& charsets, std::size_t most) {
    std::vector<std::string> lines;
    if (comparison.Same()) return lines;
    std::vector<std::string> counts;
    if (comparison.added != 0) counts.push_back(Say("%1 added", {std::to_string(comparison.added)}));
    if (comparison.removed != 0) counts.push_back(Say("%1 removed", {std::to_string(comparison.removed)}));
    if (comparison.changed != 0) counts.push_back(Say("%1 changed", {std::to_string(comparison.changed)}));
    if (comparison.moved != 0) counts.push_back(Say("%1 moved", {std::to_string(comparison.moved)}));
    std::string summary;
    for (const std::string& count : counts) summary += (summary.empty() ? "" : ", ") + count;
    // TRANSLATORS: %1 is a list such as "1 added, 2 changed", of workers.
    if (!summary.empty()) lines.push_back(Say("workers: %1", {summary}));
    std::vector<std::string> details;
    for (const WorkerChange& change : comparison.changes) {
        const TWorker* old = change.before != 0 ? &before.records[change.before - 1] : nullptr;
        const TWorker* now = change.after != 0 ? &after.records[change.after - 1] : nullptr;
        switch (change.kind) {
        case WorkerChange::Added:
            details.push_back(Say("%1: added, age %2, salary %3",
                                  {Who(change.after, *now, charsets), std::to_string(now->Age), Salary(now->Salary)}));
            break;
        case WorkerChange::Removed:
            // TRANSLATORS: %1 is the worker's name, %2 its place in the old register.
            details.push_back(Say("%1 (was %2): removed, age %3, salary %4",
                                  {NameWords(charsets, NameOf(*old)), std::to_string(change.before),
                                   std::to_string(old->Age), Salary(old->Salary)}));
            break;
        case WorkerChange::Moved:
            details.push_back(
                Say("%1: moved from %2", {Who(change.after, *now, charsets), std::to_string(change.before)}));
            break;
        case WorkerChange::Changed: ChangedLines(change, *old, *now, charsets, details); break;
        }
    }
    const std::size_t shown = most == 0 ? details.size() : std::min(most, details.size());
    for (std::size_t k = 0; k < shown; ++k) lines.push_back("  " + details[k]);
    if (shown < details.size())
        lines.push_back("  " + SayCount("and %1 more change; --verbose lists every one",
                                        "and %1 more changes; --verbose lists every one", details.size() - shown));
    if (comparison.hidden != 0)
        lines.push_back(SayCount("%1 worker also differs in bytes that prac ignores (after the name, in the gaps)",
                                 "%1 workers also differ in bytes that prac ignores (after the name, in the gaps)",
                                 comparison.hidden));
    if (comparison.tailDiffers)
        lines.push_back(
            Say("the files also differ past the records that prac loads (records past the %1th, a "
                "partial record)",
                {std::to_string(MaxWorkers)}));
    return lines;
}

void ReportChanges(const std::string& file, const Register& replaced, const Register& saved, const Charsets& charsets,
                   bool all) {
    const Comparison comparison = CompareRegisters(replaced, saved);
    for (const std::string& line : ChangeLines(replaced, saved, comparison, charsets, all ? 0 : ScreenfulOfChanges)) {
        if (line.compare(0, 2, "  ") == 0)
            Error(line + "\n");
        else
            Message(file + ": " + line);
    }
}

}  // namespace pracdat
