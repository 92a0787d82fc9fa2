/*
 * Decides whether a file's bytes are a register at all, and lists what in a register differs from
 * what prac itself would write. NotARegister judges the file as a whole from its first bytes and,
 * when strict, its size and length bytes, and gives the first reason as text. FindingsOf goes
 * through the loaded records one by one, then looks at what lies past them, and gathers everything
 * it meets. Both only read the register they are given.
 */
#include "pracdat/findings.h"

#include <cmath>
#include <cstring>

#include "numeric/salary_text.h"
#include "pracdat/csv.h"
#include "pracdat/exchange.h"
#include "pracdat/strings.h"
#include "pracdat/words.h"

namespace pracdat {

using namespace numeric;
using namespace roster;

namespace {

// True for a count of 0, so a name that fills all its bytes has no tail to complain of.
bool AllZero(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// Both ends are included: a 19-byte name leaves only offset 20, which reads "offset 20", not
// "offsets 20 to 20".
std::string Range(std::size_t from, std::size_t to) {
    return from == to ? Say("offset %1", {std::to_string(from)})
                      : Say("offsets %1 to %2", {std::to_string(from), std::to_string(to)});
}

std::string Capacity() { return std::to_string(MaxWorkers); }

// Whether the first bytes begin as an exchange text does: a byte-order
// mark, JSON, or a CSV header in English or in the user's language. No
// register does: its first byte is a name's length, at most 20, as a tab
// or a line end is too.
bool StartsAsExchangeText(const std::string& head) {
    if (head.empty() || static_cast<unsigned char>(head[0]) <= MaxNameLength) return false;
    if (Utf8MarkLength(head) != 0 || head.compare(0, 2, "\xFF\xFE") == 0 || head.compare(0, 2, "\xFE\xFF") == 0)
        return true;
    // A space can still come first here, since it is above the length limit, and blanks of other
    // kinds may follow it before the bracket or the header.
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    if (head[first] == '[' || head[first] == '{') return true;
    // Only the first column's word of each header is compared, in lower case, so 16 bytes have to
    // hold that word whole; a longer one would never match.
    const std::string start = Lower(head.substr(first, 16));
    for (const std::vector<std::string>& words : HeaderWords())
        if (start.compare(0, words[0].size(), words[0]) == 0) return true;
    return false;
}

// Bytes a person could have typed: no NUL and no control byte but the
// tab and the line ends.
bool TextLike(const std::string& head) {
    for (const char c : head) {
        // Where char is signed, a byte from 0x80 up would be negative and fail the test below; as
        // unsigned it passes, so accented letters in any encoding count as text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
        if (byte == 0x7F) return false;
    }
    return !head.empty();
}

}  // namespace

// An empty string means no objection. The checks before `strict` is asked look at the kind of file
// and its first bytes, and an empty head passes them; the strict ones add size, number of records
// and length bytes.
std::string NotARegister(const Register& content, bool strict) {
    if (content.device) return Say("a device, not a register file");
    if (StartsAsExchangeText(content.head)) return Say("CSV or JSON text, not a register; 'pracdat import' reads it");
    // prac writes seven zero bytes into the gaps of every record: bytes
    // without one are no register, whatever their size.
    if (!content.head.empty() && content.head.find('\0') == std::string::npos)
        return TextLike(content.head) ? Say("text, not a register")
                                      : Say("no zero byte at all, which every record of prac has between its fields");
    const bool whole = content.sizeKnown && content.size % RecordSize == 0;
    if (!strict) return "";
    // An unknown size is worded as too many records, the same thing FindingsOf says of it.
    if (!whole)
        return content.sizeKnown ? Say("its size is not a multiple of %1 bytes", {std::to_string(RecordSize)})
                                 : Say("more than %1 records", {Capacity()});
    // The size is known and an exact multiple here, so the division gives the true number of
    // records.
    if (content.size / RecordSize > static_cast<std::uint64_t>(MaxWorkers))
        return Say("more than %1 records", {Capacity()});
    for (std::size_t i = 0; i < content.records.size(); ++i)
        if (content.records[i].Name.Length > MaxNameLength)
            return Say("record %1 has a name's length byte of %2",
                       {std::to_string(i + 1), std::to_string(content.records[i].Name.Length)});
    return "";
}

std::vector<Finding> FindingsOf(const Register& content) {
    std::vector<Finding> findings;
    const std::size_t loaded = content.records.size();
    for (std::size_t i = 0; i < loaded; ++i) {
        const TWorker& worker = content.records[i];
        const std::size_t record = i + 1;
        std::uint8_t image[sizeof(TWorker)];
        // The checks below go by offset: the length at 0, the name at 1 to 20, gaps at 21 to 23
        // and 28 to 31. TWorker has to keep that layout.
        std::memcpy(image, &worker, sizeof image);
        // This has to come before the tail check, whose count, the limit minus the length, would
        // go below zero for a longer name. With a length of 5 the tail check covers 15 bytes,
        // offsets 6 to 20.
        if (worker.Name.Length > MaxNameLength) {
            findings.push_back({record,
                                Say("the name's length byte is %1, above %2; prac shows the first %2 bytes",
                                    {std::to_string(worker.Name.Length), std::to_string(MaxNameLength)}),
                                false});
        } else if (!AllZero(image + 1 + worker.Name.Length, MaxNameLength - worker.Name.Length)) {
            findings.push_back({record,
                                Say("bytes after the name that prac would write as zeros (%1); prac ignores them",
                                    {Range(1u + worker.Name.Length, 20)}),
                                false});
        }
        if (!AllZero(image + 21, 3))
            findings.push_back(
                {record,
                 Say("bytes in the gap at %1 that prac would write as zeros; prac ignores them", {Range(21, 23)}),
                 false});
        if (!AllZero(image + 28, 4))
            findings.push_back(
                {record,
                 Say("bytes in the gap at %1 that prac would write as zeros; prac ignores them", {Range(28, 31)}),
                 false});
        // Asked before IsNaN, as a signalling NaN is a NaN too and would get the milder words. The
        // last value of a finding is true just where prac stops on the record.
        if (IsSignallingNaN(worker.Salary)) {
            findings.push_back({record,
                                Say("the salary is a signalling NaN; prac stops with \"Invalid floating point "
                                    "operation\" when it lists it"),
                                true});
        } else if (IsNaN(worker.Salary)) {
            // A quiet NaN stops prac only when salaries are compared, which takes two workers; a
            // single one is merely shown.
            findings.push_back(
                // TRANSLATORS: %1 is "not a number; prac stops with ..." above.
                loaded >= 2 ? Finding{record, Say("the salary is %1", {NotANumberWords()}), true}
                            : Finding{record, Say("the salary is not a number; prac shows it as Nan"), false});
        } else if (std::isinf(worker.Salary)) {
            findings.push_back({record,
                                worker.Salary > 0 ? Say("the salary is +Inf; prac shows it and sorts it to the end")
                                                  : Say("the salary is -Inf; prac shows it and sorts it to the start"),
                                false});
        }
    }
    const std::uint64_t whole = content.size / RecordSize;
    if (!content.sizeKnown) {
        findings.push_back(
            {loaded + 1, Say("records past the %1th; prac loads only the first %1", {Capacity()}), false});
    } else if (whole > loaded) {
        // Were 100 loaded out of 105 whole records, this would be 5, reported once at record 101
        // rather than five times.
        const std::uint64_t past = whole - loaded;
        findings.push_back({loaded + 1,
                            SayCount("%1 record past the %2th; prac loads only the first %2",
                                     "%1 records past the %2th; prac loads only the first %2", past, {Capacity()}),
                            false});
    }
    const std::uint64_t partial = content.size % RecordSize;
    // The leftover bytes belong to the record after the last whole one: 3 whole records and 5
    // bytes give a finding at record 4. With an unknown size the remainder says nothing about the
    // file's end.
    if (content.sizeKnown && partial != 0)
        findings.push_back({static_cast<std::size_t>(whole + 1),
                            SayCount("a partial record of %1 byte at the end; prac ignores it",
                                     "a partial record of %1 bytes at the end; prac ignores it", partial),
                            false});
    return findings;
}

}  // namespace pracdat
