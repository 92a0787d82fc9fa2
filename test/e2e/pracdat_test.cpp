// pracdat through its real binary: show against prac's own listing, the
// findings of check, export and import round trips, imports that are
// refused, the spreadsheet forms, the edit loop with a scripted editor, and
// the command line.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/expectations.h"
#include "e2e/harness.h"
#include "e2e/records.h"

#ifndef PRAC_E2E_SANITIZED
// The fallback for a build that does not define the macro itself. AWrongFileIsRefusedWithinBounds
// reads it: any value but 0 leaves out that test's limit on address space and the second, tighter
// run that goes with it.
#define PRAC_E2E_SANITIZED 0
#endif

namespace {

using e2e::Outcome;
using e2e::Record;
using e2e::RecordWithSalaryBits;

// The tests fill this by position, as in Pracdat({{"show"}, bytes, "", "C.UTF-8"}), so the order
// of the members is part of how it is used: a member added in the middle would move the values of
// the calls below. What a call leaves out takes its default: no register, empty standard input,
// the C locale, nothing prepared and no variables.
struct Call {
    std::vector<std::string> arguments;
    // No value means that there is no prac.dat at all, while an empty string means a prac.dat of 0
    // bytes. The two differ in what pracdat does: show fails on the first with the system's words,
    // and lists nothing with status 0 on the second.
    std::optional<std::string> registerBytes;
    std::string input;  // standard input
    std::string locale = "C";
    // Gets the directory that holds prac.dat, which is written by then: tests link it and change
    // its mode from here. Files put in dir + "/../side" stay out of run.entries, which is why the
    // editor's script goes there. After the run the two places are run.directory + "/work" and
    // run.directory + "/side".
    std::function<void(const std::string& dir)> prepare;
    // Name and value pairs. A table is filled before the run's directory has a name, so values say
    // @SIDE@ and @WORK@ for it: "@SIDE@edits" is the file that prepare writes as dir +
    // "/../side/edits".
    std::vector<std::pair<std::string, std::string>> environment;
};

// The register, the preparation and the variables are assigned after the session is built, so they
// replace whatever was in those fields. The Outcome returned owns the run's directory, and its
// destructor removes the tree: a test that reads files under run.directory must keep the Outcome
// in a variable while it does so, though a status may be taken from a temporary.
Outcome Pracdat(const Call& call) {
    e2e::Session session = e2e::Pracdat(call.arguments, call.input).InLocale(call.locale);
    session.registerBytes = call.registerBytes;
    session.prepare = call.prepare;
    session.environment = call.environment;
    return e2e::Run(session);
}

// One run of pracdat and all it must do, as most tables below state it.
struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::optional<std::string> registerBytes;  // before the run
    std::string input;                         // standard input
    int status = 0;
    // A plain string gives the text in full. An e2e::Piece is for a case that states only a part,
    // as "1:   jmeno:" does for a listing whose line goes on after it. The default asks for an
    // empty stream, so output that a case does not mention makes it fail.
    e2e::Text out = "";
    e2e::Text error = "";
    // By default the register must come out with the bytes it went in with, which is right for
    // commands that only read and for refusals. A case that saves gives the new bytes instead, and
    // std::nullopt says that there is no register afterwards.
    e2e::After after = e2e::Unchanged;
    std::vector<std::pair<std::string, std::string>> files = {};  // in the directory beside the register
};

// A case's run: its own parts over what `session` says (a locale, variables...).
Outcome RunCase(const Case& c, e2e::Session session = {}) {
    // The session comes by value, so a caller can prepare one and this run's changes stay here.
    // The binary, the arguments, the register and the input are replaced by the case's own; the
    // locale, the variables and the preparation pass through untouched. AClerksDayInCzech relies
    // on that to give its whole table one locale and one message catalogue.
    session.binary = e2e::PracdatBinary();
    session.arguments = c.arguments;
    session.registerBytes = c.registerBytes;
    session.input = c.input;
    // Added to the session's files and not put in their place: the clerk's diff case brings
    // leden.dat and unor.dat, and finds plat.csv and stary.dat beside them as the other cases do.
    session.files.insert(session.files.end(), c.files.begin(), c.files.end());
    return e2e::Run(session);
}

// Everything the case says of its run; `error` as the case compares it.
void Expect(const Case& c, const Outcome& run, const std::string& error) {
    // These are EXPECTs and not ASSERTs, so one run reports all that is wrong with it, and a
    // table's loop goes on to its next case. Each message begins with c.what, since a failure
    // inside a loop over a table does not otherwise say which row it belongs to.
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_TRUE(e2e::Shows(run.out, c.out)) << c.what << ": standard output";
    EXPECT_TRUE(e2e::Shows(error, c.error)) << c.what << ": standard error";
    // Needs the bytes before the run as well as those after it: with the default of `after` the
    // comparison is with c.registerBytes, and otherwise with what the case gives.
    EXPECT_TRUE(e2e::Leaves(run.registerBytes, c.registerBytes, c.after)) << c.what;
}
// For cases that state standard error as it is. Where a table leaves out the list of changed
// workers, the caller passes WithoutChanges(run.error) to the form with three arguments.
void Expect(const Case& c, const Outcome& run) { Expect(c, run, run.error); }

// Counts from 1, so that a worker's name, age and place agree: Records(3) holds W1, W2 and W3 with
// salaries 1000, 2000 and 3000, and a message about record 101 means W101. Records(0) is an empty
// register. Each record takes 40 bytes, so Records(101), of 4040 bytes, is the smallest register
// here that is too large for prac's 100.
std::string Records(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += Record("W" + std::to_string(i), i, 1000.0 * i);
    return bytes;
}

// Spells out padding whose width matters. Names are listed right-aligned in 20 columns, so a name
// of five letters needs Blanks(15) before it, and an empty name Blanks(20).
std::string Blanks(std::size_t count) { return std::string(count, ' '); }

// Lines of text as /etc/passwd has them, 81 bytes each: no register.
std::string PasswdLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "user" + std::to_string(i) + ":x:100" + std::to_string(i) + ":100:User:/home/u:/bin/sh" +
                std::string(40, ' ') + "\n";
    return text;
}

// Where a save says it kept the register it replaced.
std::string KeptLine(const std::string& file = "prac.dat") {
    // The default file is left out of the command, because undo takes prac.dat when no file is
    // named. Any other name is written as a word for the shell, as pracdat does so that the line
    // can be copied and run even if the name holds blanks.
    const std::string undo = file == "prac.dat" ? "pracdat undo" : "pracdat undo " + e2e::ShellWord(file);
    return "pracdat: " + file + ": the register replaced is kept in " + file + "~ ('" + undo + "' puts it back)\n";
}

// What import and edit say of a save: of a register that held `before`
// workers, or of a new one; and, where it replaced a file (a register
// unless said otherwise), where it kept it.
std::string Saved(std::size_t workers, std::optional<std::size_t> before, const std::string& file = "prac.dat",
                  std::optional<bool> replaced = std::nullopt) {
    // Only a count of exactly 1 is singular, so an emptied register reads "saved 0 workers".
    // Saved(1, 5) gives "saved 1 worker (before: 5)" and then the line about prac.dat~. Saved(0,
    // std::nullopt) gives "saved 0 workers (a new register)" and no second line, as nothing was
    // replaced.
    const std::string count = std::to_string(workers) + (workers == 1 ? " worker" : " workers");
    // `replaced` parts the two halves where they disagree. With false a register was replaced but
    // the line about keeping it is left out, for undo, which words that line its own way, and for
    // saves that could keep no copy. With true and no `before`, a file that was no register was
    // replaced by force: it counts as a new register, yet the old file is kept.
    return "pracdat: " + file + ": saved " + count +
           (before ? " (before: " + std::to_string(*before) + ")\n" : " (a new register)\n") +
           (replaced.value_or(before.has_value()) ? KeptLine(file) : "");
}

// The Czech header as a message in the C locale shows it: UTF-8 on POSIX,
// where the bytes pass; in Windows' ANSI code page for a pipe, ě as e.
std::string CzechHeaderShown() { return e2e::OnWindows() ? "jm\xE9no,vek,plat" : "jm\xC3\xA9no,v\xC4\x9Bk,plat"; }

// What import and edit say, but the changes they list (PracdatChanges
// checks those): a line about a register followed by indented lines, and
// those lines.
std::string WithoutChanges(const std::string& error) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < error.size();) {
        // std::min turns a missing line end into the end of the text. Without it, a last line with
        // no '\n' would give npos, npos + 1 would wrap to 0, and the loop would start over from
        // the beginning without end. With it, `at` becomes size + 1 and the loop stops.
        const std::size_t end = std::min(error.find('\n', at), error.size());
        lines.push_back(error.substr(at, end + 1 - at));
        at = end + 1;
    }
    std::string kept;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // A heading is known only by what follows it, so the lines are split first and judged
        // afterwards. From "pracdat: prac.dat: workers: 1 changed", "  2 'Svoboda': salary: ..."
        // and "pracdat: prac.dat: saved 2 workers ..." only the third is kept: the first has an
        // indented line after it and the second is indented. A line about a register with nothing
        // indented under it stays.
        const bool listing = k + 1 < lines.size() && lines[k + 1].compare(0, 2, "  ") == 0;
        if (lines[k].compare(0, 2, "  ") != 0 && !listing) kept += lines[k];
    }
    return kept;
}

// In an IEEE 754 double, an exponent of all ones with a fraction that is not zero is a NaN, and
// the top bit of the fraction tells the quiet kind from the signalling one. They are kept as bits
// and go into a record through RecordWithSalaryBits, because passing a signalling NaN about as a
// double may turn it into a quiet one on some processors.
const std::uint64_t QuietNaN = 0x7FF8000000000000u, SignallingNaN = 0x7FF0000000000001u;
// The plain register of most tests: 80 bytes, with a salary that has a fraction and one that has
// none. The texts that tests expect or edit, such as "25000.5", "Svoboda,41,18000" and "25000,5",
// are written after these values, so changing them here means changing those as well.
const std::string Two = Record("Novak", 35, 25000.5) + Record("Svoboda", 41, 18000);

// The first list of prac's report for a register, as prac writes it.
std::string PracListing(const std::string& registerBytes) {
    // No binary is named, so this session runs prac itself, with "A" as the answer to its question
    // whether to read the file. Taking the expected listing from a real run means that no test has
    // to write down by hand how prac lays out odd names, extreme numbers or an empty register.
    e2e::Session session{"A\r\n\r\n"};
    session.registerBytes = registerBytes;
    const Outcome run = e2e::Run(session);
    const std::string out = run.out;
    // The question is printed without a line end and the answer typed is not echoed into the
    // output, so the first list begins right after these characters.
    const std::size_t start = std::string("Cist ze souboru? A/N").size();
    // The count is the distance from there to the heading of the next part of the report. If that
    // heading is missing, find gives npos and the whole rest is returned, which shows in the
    // failing comparison. An output shorter than the question makes substr throw.
    return out.substr(start, out.find("Zaznam s nejvetsim platem:") - start);
}

TEST(PracdatShow, ListsTheWorkersAsPracDoes) {
    // Two extremes in one record: a name that fills all 20 bytes, and the smallest int. It is
    // written as -2147483647 - 1 because 2147483648 does not fit in an int, so a minus sign before
    // that literal would be applied to a wider type. The salary -0.0 checks that the sign of zero
    // is shown as prac shows it.
    std::string odd = Record("abcdefghijklmnopqrst", -2147483647 - 1, -0.0);
    // The last argument sets the length byte by hand. The name's 23 bytes start at offset 1 and so
    // run to offset 23, past the 20 that belong to it and into the gap at 21 to 23. This one
    // record therefore brings two findings, one for its length byte and one for the gap.
    odd += Record("abcdefghijklmnopqrstuvw", 123456, 1e20, 23);  // a length byte above 20
    odd += RecordWithSalaryBits("Inf", 0x7FF0000000000000u);
    // The name holds a letter of two bytes, quotes and a comma, which a listing must pass as they
    // are. The salary has two decimals when shown, so 9999999.996 is rounded up to 10000000.00 and
    // gains a digit before the point.
    odd += Record("\xc5\xa0imon \"x\", y", 7, 9999999.996);
    // What prac shows of an unclean register comes with check's findings.
    const std::string oddFindings =
        "pracdat: prac.dat: record 2: the name's length byte is 23, above 20; prac shows the first 20 bytes\n"
        "pracdat: prac.dat: record 2: bytes in the gap at offsets 21 to 23 that prac would write as zeros; "
        "prac ignores them\n"
        "pracdat: prac.dat: record 3: the salary is +Inf; prac shows it and sorts it to the end\n";
    const std::pair<std::string, std::string> registers[] = {
        {Two, ""}, {Records(1), ""}, {Records(100), ""}, {odd, oddFindings}, {"", ""}};
    // The findings must go to standard error and the list alone to standard output, so that the
    // list can be compared with prac's byte for byte. The status is 0 even for the register with
    // findings: show reports them, and it is check that turns them into a status.
    for (const auto& [registerBytes, findings] : registers) {
        const Outcome run = Pracdat({{"show"}, registerBytes});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.error, findings);
        EXPECT_EQ(run.out, PracListing(registerBytes));
        EXPECT_EQ(run.registerBytes, registerBytes);  // never written
    }
}

TEST(PracdatShow, ShowsWhatPracCannotAndSaysSo) {
    // A whole line, since prac has none to compare with: it would stop at this record. The age is
    // 30 because that is what RecordWithSalaryBits gives to the workers it makes.
    const std::string nanLine = "1:   jmeno:                    Q  vek:    30  plat:        Nan  <- not a number\r\n";
    const Case cases[] = {
        {"a quiet NaN among two",
         {"show"},
         RecordWithSalaryBits("Q", QuietNaN) + Record("E", 1, 1),
         "",
         0,
         e2e::Piece(nanLine),
         e2e::Piece("pracdat: prac.dat: record 1: the salary is not a number; prac stops with \"Invalid floating "
                    "point operation\" when it compares salaries\n")},
        {"a signalling NaN",
         {"show"},
         RecordWithSalaryBits("Q", SignallingNaN),
         "",
         0,
         nanLine,
         e2e::Piece("record 1: the salary is a signalling NaN")},
        {"records past the 100th",
         {"show"},
         Records(102),
         "",
         0,
         e2e::Piece("100:   jmeno:                 W100"),
         e2e::Piece("pracdat: prac.dat: record 101: 2 records past the 100th; prac loads only the first 100\n")},
        {"a partial record",
         {"show"},
         Records(1) + "abc",
         "",
         0,
         e2e::Piece("1:   jmeno:"),
         e2e::Piece("pracdat: prac.dat: record 2: a partial record of 3 bytes at the end; prac ignores it\n")},
        {"standard input",
         {"show", "-"},
         std::nullopt,
         Records(1),
         0,
         "1:   jmeno:                   W1  vek:     1  plat:    1000.00\r\n"},
        {"another file",
         {"show", "other.dat"},
         Records(1),
         "",
         1,
         "",
         e2e::Piece("pracdat: other.dat: " + e2e::NoSuchFile() + "\n")},
        {"no register",
         {"show"},
         std::nullopt,
         "",
         1,
         "",
         e2e::Piece("pracdat: prac.dat: " + e2e::NoSuchFile() + "\n")},
    };
    for (const Case& c : cases) Expect(c, RunCase(c));
}

TEST(PracdatShow, ConvertsNamesFromTheRegistersCharacterSet) {
    if (e2e::OnWindows()) GTEST_SKIP() << "the locale's character set is POSIX's";
    // Code page 852 has S with caron at 0xE6; the line pads by characters.
    const Outcome run = Pracdat({{"show", "--encoding", "CP852"}, Record("\xE6imon", 30, 100), "", "C.UTF-8"});
    // The message is added here because a system without the character set or the locale fails at
    // this point, and standard error then says which of them was missing.
    EXPECT_EQ(run.status, 0) << run.error;
    // Fifteen blanks and five letters fill the 20 columns. Counted in bytes the name is six long
    // in UTF-8, so padding by bytes would give only fourteen blanks, and padding by the register's
    // own bytes would be right only by chance.
    EXPECT_EQ(run.out, "1:   jmeno: " + Blanks(15) + "\xC5\xA0imon  vek:    30  plat:     100.00\r\n");
}

TEST(PracdatCheck, ReportsEveryFindingAndWhetherPracStops) {
    std::string nameTail = Record("Eva", 1, 1);
    // "Eva" takes offsets 1 to 3, so the rest of the name's field is 4 to 20, and offset 10 lies
    // inside it. The message names the whole range and not the byte found: one finding stands for
    // the field however many bytes in it are set.
    nameTail[10] = 'x';
    std::string gaps = Record("Eva", 1, 1);
    // Offsets 22 and 30 lie in different gaps, 21 to 23 before the age and 28 to 31 before the
    // salary, so this register must bring two findings. Together with the other messages they give
    // the layout of a record: a length byte, 20 bytes of name, a gap, 4 bytes of age at 24, a gap,
    // and 8 bytes of salary at 32.
    gaps[22] = '\1';
    gaps[30] = '\2';
    const struct {
        const char* what;
        std::string registerBytes;
        // All of standard output, and what decides the status expected below: a case has no field
        // for it, as a report that is not empty means 1. The lines carry no "pracdat: " before the
        // file's name, because here the findings are the result asked for and not messages about
        // it.
        std::string report;
    } cases[] = {
        {"a clean register", Two, ""},
        {"an empty register", "", ""},
        {"a partial record", Two + "0123456789",
         "prac.dat: record 3: a partial record of 10 bytes at the end; prac ignores it\n"},
        {"past the 100th", Records(101),
         "prac.dat: record 101: 1 record past the 100th; prac loads only the first 100\n"},
        {"a long name", Record("abc", 1, 1, 21),
         "prac.dat: record 1: the name's length byte is 21, above 20; prac shows the first 20 bytes\n"},
        {"bytes after the name", nameTail,
         "prac.dat: record 1: bytes after the name that prac would write as zeros (offsets 4 to 20); prac ignores "
         "them\n"},
        {"bytes in the gaps", gaps,
         "prac.dat: record 1: bytes in the gap at offsets 21 to 23 that prac would write as zeros; prac ignores "
         "them\nprac.dat: record 1: bytes in the gap at offsets 28 to 31 that prac would write as zeros; prac "
         "ignores them\n"},
        {"a quiet NaN among two", Record("A", 1, 1) + RecordWithSalaryBits("Q", QuietNaN),
         "prac.dat: record 2: the salary is not a number; prac stops with \"Invalid floating point operation\" "
         "when it compares salaries (prac stops)\n"},
        {"a quiet NaN alone", RecordWithSalaryBits("Q", QuietNaN),
         "prac.dat: record 1: the salary is not a number; prac shows it as Nan\n"},
        {"a signalling NaN", RecordWithSalaryBits("S", SignallingNaN),
         "prac.dat: record 1: the salary is a signalling NaN; prac stops with \"Invalid floating point "
         "operation\" when it lists it (prac stops)\n"},
        {"infinities", RecordWithSalaryBits("P", 0x7FF0000000000000u) + RecordWithSalaryBits("N", 0xFFF0000000000000u),
         "prac.dat: record 1: the salary is +Inf; prac shows it and sorts it to the end\n"
         "prac.dat: record 2: the salary is -Inf; prac shows it and sorts it to the start\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = Pracdat({{"check"}, c.registerBytes});
        EXPECT_EQ(run.out, c.report) << c.what;
        // Status 1 says that something was found and is kept apart from 2, which says that nothing
        // could be checked, as for the missing file below. A script can then tell a register with
        // findings from one that was not read.
        EXPECT_EQ(run.status, c.report.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(run.error, "") << c.what;
    }
    const Outcome missing = Pracdat({{"check", "missing.dat"}});
    EXPECT_EQ(missing.status, 2);
    // Trouble goes to standard error with the program's name before it, unlike the findings above,
    // and uses the system's own words for a file that is not there.
    EXPECT_EQ(missing.error, "pracdat: missing.dat: " + e2e::NoSuchFile() + "\n");
}

// Registers that check finds clean, with the names and salaries that are
// hardest to carry through text.
// The programs' side of the round trip: files, locales and options. The
// variety of registers (extremes, separators, line ends, bytes that are no
// text) is the unit table's (Exchange.EveryCleanRegisterComesBack...).
std::vector<std::string> CleanRegisters() {
    // Salaries such as 0.1, 2.675 and 0.015 have no exact binary form, so they come back with the
    // same bits only if the text carries enough digits. The first pair also has both separators
    // and quotes in one name and a line end inside the other, which CSV can carry only in a quoted
    // field. The empty register checks that a header alone is enough.
    return {"", Two, Records(100), Record("a,b;c \"d\"", 2147483647, 0.1) + Record("line\r\nend", 3, 2.675),
            Record("\xc5\xa0imon", 6, 25000.5) + Record("\x8a\xff\x00z", 7, 0.015)};
}

TEST(PracdatRoundTrip, ExportThenImportGivesBackEveryCleanRegister) {
    // The three forms are the default CSV, CSV split by ';' and JSON. An entry is either empty or
    // an option followed by its value, which the test below uses when it looks at the second item.
    const struct { std::vector<std::string> options; } forms[] = {{{}}, {{"--separator", ";"}}, {{"--format", "json"}}};
    for (const std::string& registerBytes : CleanRegisters()) {
        // A register with findings cannot be expected back byte for byte: bytes in the gaps, for
        // example, have no place in the text. The check comes first and stops the test, so that an
        // unfit register added to CleanRegisters is not taken for a failing round trip.
        ASSERT_EQ(Pracdat({{"check"}, registerBytes}).status, 0);
        for (const auto& form : forms) {
            for (const char* locale : {"C", "C.UTF-8"}) {
                // Item 1 exists only where the options are not empty, so the size is tested first.
                // The separator's form has ";" there and counts as CSV.
                const bool json = !form.options.empty() && form.options[1] == "json";
                // In a UTF-8 locale, CSV holds text: names of any bytes go
                // through as Latin-1, which has a character for every byte.
                std::vector<std::string> encoding;
                if (!json && std::string(locale) != "C")
                    encoding = {"--encoding", "ISO-8859-1", "--file-encoding", "UTF-8"};
                // Windows takes names to be the console's (CP437 here), whose
                // every byte CSV in the ANSI code page cannot hold: a register
                // in the ANSI code page goes through as its bytes.
                if (!json && e2e::OnWindows()) encoding = {"--encoding", "CP1252"};
                std::vector<std::string> exportArguments = {"export"};
                exportArguments.insert(exportArguments.end(), form.options.begin(), form.options.end());
                exportArguments.insert(exportArguments.end(), encoding.begin(), encoding.end());
                const Outcome exported = Pracdat({exportArguments, registerBytes, "", locale});
                // Stops the test, because importing the output of a failed export would only add a
                // second failure that says nothing about import.
                ASSERT_EQ(exported.status, 0) << exported.error;
                // --allow-empty is there for the empty register: its text has no worker, and
                // import would refuse to empty the register that stands in its way. The form is
                // named outright instead of left to be guessed, and the encodings must be those
                // used for the export, or the names would come back as other bytes.
                std::vector<std::string> importArguments = {"import", "--allow-empty", "--format",
                                                            json ? "json" : "csv"};
                importArguments.insert(importArguments.end(), encoding.begin(), encoding.end());
                // The target already holds a worker named Old. If import did nothing, the
                // comparison below would fail even for the empty register, so a pass shows that
                // the bytes were written and not merely left alone.
                const Outcome imported = Pracdat({importArguments, Record("Old", 1, 1), exported.out, locale});
                EXPECT_EQ(imported.status, 0) << imported.error << exported.out;
                EXPECT_EQ(imported.registerBytes, registerBytes) << locale << " " << exported.out;
            }
        }
    }
}

TEST(PracdatExport, WritesTheFormsAsDocumented) {
    // Each record holds one thing the forms must treat with care: a salary with a fraction, a
    // comma in a name beside a negative age and a negative zero, an infinity, and a name of the
    // single byte E9 beside a number short enough to be written as 1e-7.
    const std::string registerBytes = Record("Novak", 35, 25000.5) + Record("a,b", -5, -0.0) +
                                      RecordWithSalaryBits("N", 0xFFF0000000000000u) + Record("\xe9", 1, 1e-7);
    const struct {
        std::vector<std::string> arguments;
        std::string locale;
        // The two CSV forms differ in more than the separator. With ';' the salary is written
        // 25000,5, and the name a,b goes without quotes since its comma splits nothing there; with
        // ',' the name is quoted and the salary has a point. In JSON the infinity must be a
        // string, because JSON has no number for it.
        std::string out;
    } cases[] = {
        {{"export"}, "C", "name,age,salary\r\nNovak,35,25000.5\r\n\"a,b\",-5,-0\r\nN,30,-inf\r\n\xe9,1,1e-7\r\n"},
        {{"export", "--separator=;"},
         "C",
         "name;age;salary\r\nNovak;35;25000,5\r\na,b;-5;-0\r\nN;30;-inf\r\n\xe9;1;1e-7\r\n"},
        // The C locale has no character for the byte E9; Windows' ANSI code page has.
        {{"export", "--format=json"},
         "C",
         "[\n  {\"name\": \"Novak\", \"age\": 35, \"salary\": 25000.5},\n  {\"name\": \"a,b\", \"age\": -5, "
         "\"salary\": -0},\n  {\"name\": \"N\", \"age\": 30, \"salary\": \"-inf\"},\n  " +
             std::string(e2e::OnWindows() ? "{\"name\": \"\xc3\xa9\"" : "{\"name_hex\": \"e9\"") +
             ", \"age\": 1, \"salary\": 1e-7}\n]\n"},
        {{"export", "--format=json", "--encoding=ISO-8859-1"},
         "C.UTF-8",
         "[\n  {\"name\": \"Novak\", \"age\": 35, \"salary\": 25000.5},\n  {\"name\": \"a,b\", \"age\": -5, "
         "\"salary\": -0},\n  {\"name\": \"N\", \"age\": 30, \"salary\": \"-inf\"},\n  {\"name\": \"\xc3\xa9\", "
         "\"age\": 1, \"salary\": 1e-7}\n]\n"},
    };
    for (const auto& c : cases) {
        // The rows that need a UTF-8 locale are passed over on Windows, where there is none to run
        // them in; the rows in the C locale are still run there.
        if (c.locale != "C" && e2e::OnWindows()) continue;
        std::vector<std::string> arguments = c.arguments;
        // Windows takes names to be the console's (CP437 here): E9 is é in the ANSI code page.
        if (e2e::OnWindows()) arguments.push_back("--encoding=CP1252");
        const Outcome run = Pracdat({arguments, registerBytes, "", c.locale});
        EXPECT_EQ(run.status, 0) << run.error;
        EXPECT_EQ(run.out, c.out);
    }
}

// Export's CSV is the one the user's spreadsheet reads: where numbers have a
// decimal comma, fields split by ';'. --separator fixes the form.
TEST(PracdatExport, TheDefaultFormFollowsTheLocalesNumbers) {
    if (e2e::OnWindows()) GTEST_SKIP() << "Windows' own settings: see WindowsCzechConsole";
    const std::string comma = "name,age,salary\r\nNovak,35,25000.5\r\nSvoboda,41,18000\r\n";
    // The same register as `comma` in the form that goes with a decimal comma. The two always
    // change together: a ',' between fields could not be told from the one in 25000,5 without
    // quoting each salary.
    const std::string semicolon = "name;age;salary\r\nNovak;35;25000,5\r\nSvoboda;41;18000\r\n";
    const struct {
        std::string locale;
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {"C", {}, comma},
        {"C.UTF-8", {}, comma},
        {"cs_CZ.UTF-8", {}, semicolon},
        {"cs_CZ.UTF-8", {"--separator=,"}, comma},
        {"C", {"--separator=;"}, semicolon},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"export"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // The last two rows of the table show that --separator wins over the locale in both
        // directions: the Czech locale can be made to write commas, and the C locale semicolons.
        const Outcome run = Pracdat({arguments, Two, "", c.locale});
        EXPECT_EQ(run.status, 0) << c.locale << ": " << run.error;
        EXPECT_EQ(run.out, c.out) << c.locale;
        // What it wrote reads back, in the same locale.
        const Outcome back = Pracdat({{"import", "-q"}, Record("Old", 1, 1), run.out, c.locale});
        // Import is given no separator, so it has to find the form from the text itself. -q leaves
        // standard error for real problems, which the message then shows.
        EXPECT_EQ(back.registerBytes, Two) << c.locale << ": " << back.error;
    }
}

TEST(PracdatImport, ReadsWhatSpreadsheetsAndPeopleWrite) {
    const struct {
        const char* what;
        std::string input;
        std::vector<std::string> options;
        std::string locale;
        // What the input must become, byte for byte. RecordWithSalaryBits takes no age, so the
        // rows with infinities put theirs in afterwards at offset 24, as four bytes with the
        // lowest first: "\2\0\0\0" is 2 and four bytes of FF are -1. The length 4 is given to
        // std::string because the zeros would otherwise end it.
        std::string registerBytes;
    } cases[] = {
        {"a continental spreadsheet: mark, semicolons, decimal comma, LF",
         "\xEF\xBB\xBFname;age;salary\nNovak;35;25000,5\n\"Svo;boda\";41;1,5e3\n",
         {},
         "C",
         Record("Novak", 35, 25000.5) + Record("Svo;boda", 41, 1500)},
        {"a decimal comma in a quoted field of a comma file",
         "Name,Age,Salary\r\nEva,30,\"1,25\"\r\n",
         {},
         "C",
         Record("Eva", 30, 1.25)},
        {"empty lines, blanks around numbers, a quote in a name",
         "name,age,salary\r\n\r\n\"Jo \"\"J\"\"\", 7 , 1e2 \r\n\r\n",
         {},
         "C",
         Record("Jo \"J\"", 7, 100)},
        {"the words for the infinities",
         "name,age,salary\nB,2,Infinity\nC,3,-inf\n",
         {},
         "C",
         RecordWithSalaryBits("B", 0x7FF0000000000000u).replace(24, 4, std::string("\2\0\0\0", 4)) +
             RecordWithSalaryBits("C", 0xFFF0000000000000u).replace(24, 4, std::string("\3\0\0\0", 4))},
        {"JSON with escapes and bytes",
         "[{\"name\": \"A\\u00e9\\\"\", \"age\": 1, \"salary\": 2},"
         " {\"name_hex\": \"FF00\", \"age\": -1, \"salary\": \"-inf\"}]",
         {},
         "C.UTF-8",
         Record("A\xc3\xa9\"", 1, 2) + RecordWithSalaryBits(std::string("\xff\0", 2), 0xFFF0000000000000u)
                                           .replace(24, 4, std::string("\xff\xff\xff\xff", 4))},
        {"names converted to the register's character set",
         "name,age,salary\n\xc5\xa0imon,30,100\n",
         {"--encoding", "CP852"},
         "C.UTF-8",
         Record("\xE6imon", 30, 100)},
        {"nothing but the header, emptying as asked", "name,age,salary\r\n", {"--allow-empty"}, "C", ""},
        {"digits grouped by a no-break space",
         "name;age;salary\r\nEva;30;1\xC2\xA0"
         "200,50\r\n",
         {},
         "C.UTF-8",
         Record("Eva", 30, 1200.5)},
    };
    for (const auto& c : cases) {
        if (c.locale != "C" && e2e::OnWindows()) continue;
        std::vector<std::string> arguments = {"import"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // The register holds one old worker in each case, so that every row also tests a
        // replacement. For the row that has only a header this is what makes --allow-empty
        // necessary.
        const Outcome run = Pracdat({arguments, Record("Old", 1, 1), c.input, c.locale});
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.error;
        EXPECT_EQ(run.registerBytes, c.registerBytes) << c.what;
        // A successful import keeps the bytes it replaced, whatever the input looked like.
        EXPECT_EQ(run.stepBackBytes, Record("Old", 1, 1)) << c.what;
        // The list is exact, so it also shows that the save left no temporary file of its own
        // beside the register.
        EXPECT_EQ(run.entries, (std::vector<std::string>{"prac.dat", "prac.dat~"})) << c.what;
    }
}

TEST(PracdatImport, RefusesAnInvalidInputWholeAndSaysWhereEveryProblemIs) {
    std::string hundredAndOne = "name,age,salary\n";
    for (int i = 1; i <= 101; ++i) hundredAndOne += "W" + std::to_string(i) + "," + std::to_string(i) + ",1\n";
    const struct {
        const char* what;
        std::string input;
        std::string problems;
    } cases[] = {
        {"every field wrong, on every line",
         "name,age,salary\r\nabcdefghijklmnopqrstu,12abc,1.2.3\r\nEva,2147483648,1e999\r\nOk,1,1\r\nX,1\r\n",
         "standard input:2: name: 'abcdefghijklmnopqrstu' has 21 bytes, at most 20 fit (--cut-names cuts it)\n"
         "standard input:2: age: not a whole number: 12abc\n"
         "standard input:2: salary: not a number: 1.2.3\nstandard input:3: age: outside -2147483648 to 2147483647: 2147483648\n"
         "standard input:3: salary: too large for a double: 1e999\nstandard input:5: the row has 2 fields; 3 are expected\n"},
        {"no header", "Eva,30,100\r\n",
         "standard input:1: header: expected name,age,salary or " + CzechHeaderShown() +
             " (or with ';' or tabs between)\n"},
        {"a quote that never closes", "name,age,salary\r\nEva,1,1\r\n\"Adam,2,2\r\n",
         "standard input:3: quotes opened here are never closed\n"},
        {"an emptied row", "name;age;salary\r\nEva;1;1\r\n;;\r\n",
         "standard input:3: an emptied row: every cell is empty; delete the row itself\n"},
        {"a salary split at its decimal comma", "name,age,salary\r\nNovak,50,25000,5\r\n",
         "standard input:2: salary: seems split at its decimal comma into '25000' and '5'; open the original CSV in "
         "the spreadsheet with ';' alone as the separator, not ',' too, and save it again\n"},
        {"a header split with the salaries", "name,age,salary,\r\nNovak,50,25000,\r\n",
         "standard input:1: header: empty columns after the third: the salaries seem split at their decimal comma; "
         "open the original CSV in the spreadsheet with ';' alone as the separator, not ',' too, and save it again\n"},
        {"thousands grouped by the other mark", "name;age;salary\r\nEva;1;25.000,50\r\n",
         "standard input:2: salary: '25.000,50': its thousands are grouped by '.'; write 25000,50\n"},
        {"a register where a CSV was expected", Two,
         "standard input:1: a register of prac (records of 40 bytes), not CSV or JSON text; 'pracdat export' writes "
         "its workers as text\n"},
        {"an empty age and salary", "name,age,salary\r\nEva,,\r\n",
         "standard input:2: age: missing\nstandard input:2: salary: missing\n"},
        {"101 workers", hundredAndOne,
         "standard input:102: row: more than 100 workers; a register holds at most 100\n"},
        {"JSON that is not an array", "{\"name\": \"x\"}", "standard input:1: syntax: expected an array of workers\n"},
        {"JSON fields wrong",
         "[\n {\"name\": \"Eva\", \"age\": \"30\", \"salary\": \"lots\"},\n {\"age\": 1, \"salary\": 1, \"pay\": 2},\n"
         " {\"name\": \"X\", \"name\": \"Y\", \"age\": 1.5, \"salary\": 1}\n]",
         "standard input:2: [0].age: must be a number, not the string '30'\n"
         "standard input:2: [0].salary: must be a number (or \"inf\" or \"-inf\"), not the string 'lots'\n"
         "standard input:3: [1].pay: unknown item 'pay'; a worker has the items name, name_hex, age, salary\n"
         "standard input:3: [1].name: missing (or name_hex)\nstandard input:4: [2].name: given twice\n"},
        {"a salary that is not a number", "name,age,salary\nA,1,NaN\n",
         "standard input:2: salary: not a number; prac stops with \"Invalid floating point operation\" when it compares "
         "salaries\n"},
        {"JSON with bad syntax", "[\n {\"name\": \"Eva\", \"age\": 30, \"salary\": 01}\n]",
         "standard input:2: syntax: expected ',' or '}'\n"},
        {"JSON that is not UTF-8", "[\n {\"name\": \"\xff\", \"age\": 1, \"salary\": 1}\n]",
         // Windows takes JSON as UTF-8 text first; in the C locale the reader checks.
         e2e::OnWindows() ? "standard input:2: not UTF-8 text\n" : "standard input:2: syntax: not UTF-8 text\n"},
    };
    for (const auto& c : cases) {
        // One old worker stands in the register, and most of these inputs would be partly usable.
        // "Ok,1,1" in the first case is a valid row, and the checks below make sure that it is not
        // saved while other rows are wrong.
        const Outcome run = Pracdat({{"import"}, Record("Old", 1, 1), c.input});
        EXPECT_EQ(run.status, 1) << c.what;
        // Problems with the text begin with the place in the input, and the closing line with the
        // program's name. That line says what became of the register, so a user need not look for
        // it.
        EXPECT_EQ(run.error, c.problems + "pracdat: prac.dat is unchanged\n") << c.what;
        EXPECT_EQ(run.registerBytes, Record("Old", 1, 1)) << c.what;
        // With prac.dat alone in the directory, a refusal has made neither a step back nor a
        // temporary file.
        EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"}) << c.what;
    }
}

// Registers from Czech Windows and its spreadsheets: the text's own
// encoding, number marks that could be misread, names that grow in UTF-8.
const std::string JiriUtf8 = "Ji\xc5\x99\xc3\xad Nov\xc3\xa1k", Jiri1250 = "Ji\xf8\xed Nov\xe1k",
                  Jiri852 = "Ji\xfd\xa1 Nov\xa0k";

TEST(PracdatImport, ReadsTheTextInItsOwnEncodingAndRefusesMisreadings) {
    const std::string unchanged = "pracdat: prac.dat is unchanged\n";
    const std::string utf16 = std::string("\xff\xfe", 2) + [] {
        // name<TAB>age<TAB>salary, as spreadsheets save "Unicode text".
        std::string units;
        // Each byte here is a character up to U+00FF, and its UTF-16 unit in little-endian order
        // is that byte followed by a zero: 'n' becomes 6E 00 and E1 becomes E1 00. The mark FF FE
        // in front tells the reader this order. The bytes 01 and 59 only hold the place of the one
        // letter that does not fit this rule.
        for (const char c : std::string("name\tage\tsalary\r\nJi\x01\x59\xed Nov\xe1k\t30\t25000,5\r\n")) {
            units += c;
            units += '\0';
        }
        // The one character above U+00FF: r with caron, U+0159.
        const std::size_t at = units.find(std::string("\x01\0\x59\0", 4));
        // The two placeholders have become 01 00 59 00 by now. U+0159 is the single unit 59 01, so
        // four bytes give way to two.
        return units.replace(at, 4, std::string("\x59\x01", 2));
    }();
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        std::string locale;
        int status;
        std::optional<std::string> registerBytes;  // none: the old one stays
        // Standard error without the list of changes and without the line about the save, which
        // the check below adds for status 0. The cut name shows why it can be filled on success
        // too: 7 bytes for the first word, a blank and 12 letters make exactly 20, and the last
        // letter would need two bytes more, so it is dropped and the import goes on with a
        // warning.
        std::string error;
    } cases[] = {
        {"CP1250 from a Czech spreadsheet, read as the locale's UTF-8",
         {"import"},
         "name,age,salary\r\n" + Jiri1250 + ",30,25000\r\n",
         "C.UTF-8",
         1,
         std::nullopt,
         "standard input:2: not UTF-8 text (CP1250? try --file-encoding=CP1250)\n" + unchanged},
        {"CP1250 named",
         {"import", "--file-encoding=CP1250"},
         "name,age,salary\r\n" + Jiri1250 + ",30,25000\r\n",
         "C.UTF-8",
         0,
         Record(JiriUtf8, 30, 25000),
         ""},
        {"CP852 from a Czech console, read as the locale's UTF-8",
         {"import"},
         "name,age,salary\r\n" + Jiri852 + ",30,25000\r\n",
         "C.UTF-8",
         1,
         std::nullopt,
         "standard input:2: not UTF-8 text (CP852? try --file-encoding=CP852)\n" + unchanged},
        {"bytes that no Czech code page reads as a Czech letter",
         {"import"},
         "name,age,salary\r\n\xff,1,1\r\n",
         "C.UTF-8",
         1,
         std::nullopt,
         "standard input:2: not UTF-8 text\n" + unchanged},
        {"CP852 text into a CP852 register",
         {"import", "--file-encoding=CP852", "--encoding=CP852"},
         "name,age,salary\r\n" + Jiri852 + ",30,25000\r\n",
         "C",
         0,
         Record(Jiri852, 30, 25000),
         ""},
        {"UTF-16 with its mark, tabs and a decimal comma",
         {"import"},
         utf16,
         "C.UTF-8",
         0,
         Record(JiriUtf8, 30, 25000.5),
         ""},
        {"UTF-16 into a CP1250 register",
         {"import", "--encoding=CP1250"},
         utf16,
         "C",
         0,
         Record(Jiri1250, 30, 25000.5),
         ""},
        {"a thousands group in a comma file",
         {"import"},
         "name,age,salary\nA,1,\"25,000\"\nB,2,\"25,5\"\n",
         "C",
         1,
         std::nullopt,
         "standard input:2: salary: ambiguous: '25,000' could be 25000, or 25 with three decimals; write 25000, or "
         "25.000 with a decimal point\n" +
             unchanged},
        {"a thousands group in a semicolon file",
         {"import"},
         "name;age;salary\nA;1;25.000\nB;2;25,5\n",
         "C",
         1,
         std::nullopt,
         "standard input:2: salary: ambiguous: '25.000' could be 25000, or 25 with three decimals; write 25000, or "
         "25,000 with a decimal comma\n" +
             unchanged},
        {"marks that cannot be misread",
         {"import"},
         "name,age,salary\nA,1,\"25,5\"\nB,2,25.000\nC,3,\"1,2345\"\n",
         "C",
         0,
         Record("A", 1, 25.5) + Record("B", 2, 25) + Record("C", 3, 1.2345),
         ""},
        {"a name that grows past 20 bytes in UTF-8, cut",
         {"import", "--cut-names"},
         "name,age,salary\nZden\xc4\x9bk Krasoprstick\xc3\xbd,1,1\n",
         "C.UTF-8",
         0,
         Record("Zden\xc4\x9bk Krasoprstick", 1, 1),
         "standard input:2: name: 'Zden\xc4\x9bk Krasoprstick\xc3\xbd' has 22 bytes, at most 20 fit: cut to "
         "'Zden\xc4\x9bk Krasoprstick'\n"},
    };
    for (const auto& c : cases) {
        if (c.locale != "C" && e2e::OnWindows()) continue;  // Windows has no UTF-8 locale
        const Outcome run = Pracdat({c.arguments, Record("Old", 1, 1), c.input, c.locale});
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.registerBytes, c.registerBytes.value_or(Record("Old", 1, 1))) << c.what;
        // A record is 40 bytes, so the expected register gives the number of workers that the
        // message must name. For a case with no expected register this is 0 and goes unused, as
        // its status is not 0.
        const std::size_t saved = c.registerBytes.value_or("").size() / 40;
        // The 1 is the worker named Old, who is in the register before each of these runs.
        EXPECT_EQ(WithoutChanges(run.error), c.error + (c.status == 0 ? Saved(saved, 1) : "")) << c.what;
        // Nothing refused leaves a step back.
        EXPECT_EQ(run.stepBackBytes, c.status == 0 ? std::optional(Record("Old", 1, 1)) : std::nullopt) << c.what;
        // The step back appears only beside a register that was saved, so the names expected
        // follow from the status alone.
        const std::vector<std::string> names =
            c.status == 0 ? std::vector<std::string>{"prac.dat", "prac.dat~"} : std::vector<std::string>{"prac.dat"};
        EXPECT_EQ(run.entries, names) << c.what;
    }
}

TEST(PracdatExport, WritesTheTextInTheEncodingAsked) {
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string registerBytes;
        std::string locale;
        int status;
        std::string out;
        std::string error;
    } cases[] = {
        {"CP1250 for a Czech spreadsheet",
         {"export", "--file-encoding=CP1250"},
         Record(JiriUtf8, 30, 25000),
         "C.UTF-8",
         0,
         "name,age,salary\r\n" + Jiri1250 + ",30,25000\r\n",
         ""},
        {"a byte-order mark that spreadsheets know UTF-8 by",
         {"export", "--bom"},
         Record(JiriUtf8, 30, 25000),
         "C.UTF-8",
         0,
         "\xef\xbb\xbfname,age,salary\r\n" + JiriUtf8 + ",30,25000\r\n",
         ""},
        {"a CP852 register as CP1250 text",
         {"export", "--encoding=CP852", "--file-encoding=CP1250"},
         Record(Jiri852, 30, 25000),
         "C",
         0,
         "name,age,salary\r\n" + Jiri1250 + ",30,25000\r\n",
         ""},
        {"a name that the text's encoding cannot hold",
         {"export", "--file-encoding=ASCII"},
         Record(JiriUtf8, 30, 25000),
         "C.UTF-8",
         1,
         "",
         "pracdat: prac.dat: record 1: name: has characters that ASCII lacks\n"},
    };
    for (const auto& c : cases) {
        if (c.locale != "C" && e2e::OnWindows()) continue;
        const Outcome run = Pracdat({c.arguments, c.registerBytes, "", c.locale});
        EXPECT_EQ(run.status, c.status) << c.what;
        // For the name that ASCII cannot hold, nothing at all may be written, not even the header:
        // a reader further down a pipe then gets no text that looks whole but lacks workers.
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.error, c.error) << c.what;
    }
}

TEST(PracdatWords, FollowTheLanguageOfTheLocale) {
    // "pracdat: prac.dat zustava beze zmeny", with its diacritics where the
    // output can hold them; Windows follows LANGUAGE in any locale.
    const std::vector<std::pair<std::string, std::string>> czech = {{"LANGUAGE", "cs"},
                                                                    {"PRACDAT_LOCALEDIR", e2e::CatalogDirectory()}};
    // A row where the header should be is the shortest input that brings both kinds of message:
    // one with a place in the input, and the closing one about the register.
    const std::string badHeader = "Eva,1,1\n";
    // Run without the Czech variables, to have the English text that the last check of this test
    // compares with.
    const Outcome english = Pracdat({{"import"}, Record("Old", 1, 1), badHeader, "C"});
    EXPECT_EQ(english.error, "standard input:1: header: expected name,age,salary or " + CzechHeaderShown() +
                                 " (or with ';' or tabs between)\n"
                                 "pracdat: prac.dat is unchanged\n");
    if (e2e::OnWindows()) {
        const Outcome run = Pracdat({{"import"}, Record("Old", 1, 1), badHeader, "C", nullptr, czech});
        EXPECT_EQ(run.status, 1);
        // Only parts without diacritics are looked for, because the letters between them depend on
        // the code page that the message is written in. "z" and "beze zm" come from the Czech
        // words and do not stand in the English ones.
        EXPECT_NE(run.error.find("pracdat: prac.dat z"), std::string::npos) << run.error;
        EXPECT_NE(run.error.find("beze zm"), std::string::npos) << run.error;
        // The user's display language, which Wine takes from the locale;
        // the words in its ANSI code page, CP1250.
        const Outcome byUser = Pracdat({{"--help"}, std::nullopt, "", "cs_CZ.UTF-8"});
        EXPECT_EQ(byUser.out.substr(0, byUser.out.find('\n')),
                  "Pou\x9eit\xed: pracdat P\xd8\xcdKAZ [VOLBA]... [SOUBOR]");
        // The rest expects UTF-8 bytes and gettext's rules for the C locale, which are those of
        // POSIX systems.
        return;
    }
    // The locale itself is not Czech here. LANGUAGE alone chooses the words, and the UTF-8
    // character set of the locale lets them keep their diacritics.
    const Outcome byLanguage = Pracdat({{"import"}, Record("Old", 1, 1), badHeader, "C.UTF-8", nullptr, czech});
    EXPECT_EQ(byLanguage.status, 1);
    EXPECT_EQ(byLanguage.error,
              "standardn\xc3\xad vstup:1: z\xc3\xa1hlav\xc3\xad: m\xc3\xa1 b\xc3\xbdt name,age,salary nebo "
              "jm\xc3\xa9no,v\xc4\x9bk,plat (nebo se st\xc5\x99"
              "edn\xc3\xadky \xc4\x8di tabul\xc3\xa1tory m\xc3\xadsto \xc4\x8d\xc3\xa1rek)\n"
              "pracdat: prac.dat z\xc5\xafst\xc3\xa1v\xc3\xa1 beze zm\xc4\x9bny\n");
    // The other way to Czech: no LANGUAGE, only the locale's own name. The catalogue's directory
    // still has to be given, since the tests run against a build that need not be installed.
    const Outcome byLocale = Pracdat(
        {{"--help"}, std::nullopt, "", "cs_CZ.UTF-8", nullptr, {{"PRACDAT_LOCALEDIR", e2e::CatalogDirectory()}}});
    EXPECT_EQ(byLocale.status, 0);
    EXPECT_EQ(byLocale.out.substr(0, byLocale.out.find('\n')),
              "Pou\xc5\xbeit\xc3\xad: pracdat P\xc5\x98\xc3\x8dKAZ [VOLBA]... [SOUBOR]");
    // The C locale speaks English whatever LANGUAGE says, as gettext does.
    EXPECT_EQ(Pracdat({{"import"}, Record("Old", 1, 1), badHeader, "C", nullptr, czech}).error, english.error);
}

// A Czech clerk's day: LibreOffice's CSV saved "as shown" in Czech settings
// (a Czech header, ';', digits grouped by no-break spaces, a decimal comma),
// and every word in Czech.
TEST(PracdatWords, AClerksDayInCzech) {
    if (e2e::OnWindows()) GTEST_SKIP() << "the Czech locale is POSIX's; see WindowsCzechConsole";
    const std::vector<std::pair<std::string, std::string>> czech = {{"PRACDAT_LOCALEDIR", e2e::CatalogDirectory()}};
    // The bytes of U+00A0 in UTF-8. It stands between the digits of 25 000,50 in the text below,
    // as spreadsheets in Czech settings group them, so the reader has to take it for a part of the
    // number and not for a mistake.
    const std::string nbsp = "\xC2\xA0";
    const std::string libreOffice =
        "jm\xC3\xA9no;v\xC4\x9Bk;plat\n"
        "Ji\xC5\x99\xC3\xAD Nov\xC3\xA1k;35;25" +
        nbsp +
        "000,50\n"
        "Eva Dvo\xC5\x99\xC3\xA1kov\xC3\xA1;41;18" +
        nbsp + "000,00\n";
    const std::string saved = Record("Ji\xC5\x99\xC3\xAD Nov\xC3\xA1k", 35, 25000.5) +
                              Record("Eva Dvo\xC5\x99\xC3\xA1kov\xC3\xA1", 41, 18000);
    // The literals are cut after some bytes because a \x escape takes in every hexadecimal digit
    // that follows: "\xBEeni" would read the e as part of the number. Starting a new literal ends
    // the escape. The same cut is needed wherever a letter from a to f, or a digit, comes next.
    const std::string savedTwo =
        "pracdat: prac.dat: ulo\xC5\xBE"
        "eni 2 pracovn\xC3\xAD"
        "ci (p\xC5\x99"
        "edt\xC3\xADm 2)\n";
    // The rows tell one story but do not share files: each starts in a fresh directory with the
    // register it names. Messages of success and of refusal are both here, so that the Czech
    // catalogue is tested for plural forms, quoted names and words whose order differs from the
    // English.
    const Case cases[] = {
        {"LibreOffice's CSV comes in",
         {"import"},
         Two,
         libreOffice,
         0,
         "",
         savedTwo + "pracdat: prac.dat: nahrazen\xC3\xBD rejst\xC5\x99\xC3\xADk je uschov\xC3\xA1n v prac.dat~ "
                    "(vr\xC3\xA1t\xC3\xAD ho \xE2\x80\x9Epracdat undo\xE2\x80\x9C)\n",
         saved},
        {"and goes back to what it was",
         {"undo"},
         saved,
         "",
         0,
         "",
         savedTwo + "pracdat: prac.dat: rejst\xC5\x99\xC3\xADk p\xC5\x99"
                    "ed vr\xC3\xA1"
                    "cen\xC3\xADm je uschov\xC3\xA1n v "
                    "prac.dat~ (znovu ho vr\xC3\xA1t\xC3\xAD \xE2\x80\x9Epracdat undo\xE2\x80\x9C)\n",
         Two},
        {"and goes out as Czech spreadsheets read it",
         {"export"},
         saved,
         "",
         0,
         "name;age;salary\r\nJi\xC5\x99\xC3\xAD Nov\xC3\xA1k;35;25000,5\r\nEva Dvo\xC5\x99\xC3\xA1kov\xC3\xA1;41;18000\r\n",
         "",
         saved},
        {"a header alone does not empty it",
         {"import"},
         saved,
         "jm\xC3\xA9no;v\xC4\x9Bk;plat\n",
         1,
         "",
         "pracdat: prac.dat: ve vstupu nen\xC3\xAD \xC5\xBE\xC3\xA1"
         "dn\xC3\xBD pracovn\xC3\xADk a rejst\xC5\x99\xC3\xADk, kter\xC3\xBD m\xC3\xA1 2 pracovn\xC3\xADky, by se vypr\xC3\xA1zdnil; vypr\xC3\xA1zdn\xC3\xAD ho volba --allow-empty\npracdat: prac.dat z\xC5\xAFst\xC3\xA1v\xC3\xA1 beze zm\xC4\x9Bny\n",
         saved},
        {"a name cut names the worker",
         {"import", "--cut-names"},
         std::nullopt,
         "jm\xC3\xA9no;v\xC4\x9Bk;plat\nZden\xC4\x9Bk Krasoprstick\xC3\xBD;41;18" + nbsp + "000\n",
         0,
         "",
         "standardn\xC3\xAD vstup:2: jm\xC3\xA9no: \xE2\x80\x9EZden\xC4\x9Bk Krasoprstick\xC3\xBD\xE2\x80\x9C m\xC3\xA1 22 bajt\xC5\xAF, sm\xC3\xAD m\xC3\xADt nejv\xC3\xBD\xC5\xA1 20: zkr\xC3\xA1"
         "ceno na \xE2\x80\x9EZden\xC4\x9Bk Krasoprstick\xE2\x80\x9C\n"
         "pracdat: prac.dat: ulo\xC5\xBE"
         "en 1 pracovn\xC3\xADk (nov\xC3\xBD rejst\xC5\x99\xC3\xADk)\n",
         Record("Zden\xC4\x9Bk Krasoprstick", 41, 18000)},
        {"a currency is named",
         {"import"},
         std::nullopt,
         "jm\xC3\xA9no;v\xC4\x9Bk;plat\nEva;30;25 000 K\xC4\x8D\n",
         1,
         "",
         "standardn\xC3\xAD vstup:2: plat: \xE2\x80\x9E"
         "25 000 K\xC4\x8D\xE2\x80\x9C: \xE2\x80\x9EK\xC4\x8D\xE2\x80\x9C nepat\xC5\x99\xC3\xAD k \xC4\x8D\xC3\xADslu; napi\xC5\xA1te jen \xC4\x8D\xC3\xADslo\npracdat: nic se neulo\xC5\xBEilo\n",
         std::nullopt},
        {"a spreadsheet's mistakes are named in Czech",
         {"import"},
         std::nullopt,
         "jm\xC3\xA9no;v\xC4\x9Bk;plat\n;;\nNov\xC3\xA1k;50;25000;5\nEva;t\xC5\x99icet;1\nIva;30;25.000,50\n",
         1,
         "",
         "standardn\xC3\xAD vstup:2: vypr\xC3\xA1zdn\xC4\x9Bn\xC3\xBD \xC5\x99\xC3\xA1"
         "dek: v\xC5\xA1"
         "echny jeho bu\xC5\x88ky jsou pr\xC3\xA1zdn\xC3\xA9; sma\xC5\xBEte cel\xC3\xBD \xC5\x99\xC3\xA1"
         "dek\nstandardn\xC3\xAD vstup:3: plat: je nejsp\xC3\xAD\xC5\xA1 rozd\xC4\x9Blen\xC3\xBD v m\xC3\xADst\xC4\x9B desetinn\xC3\xA9 \xC4\x8D\xC3\xA1rky na \xE2\x80\x9E"
         "25000\xE2\x80\x9C a \xE2\x80\x9E"
         "5\xE2\x80\x9C; otev\xC5\x99"
         "ete p\xC5\xAFvodn\xC3\xAD CSV v tabulkov\xC3\xA9m procesoru jen se st\xC5\x99"
         "edn\xC3\xADkem jako odd\xC4\x9Blova\xC4\x8D"
         "em, bez \xC4\x8D\xC3\xA1rky, a ulo\xC5\xBEte ho znovu\nstandardn\xC3\xAD vstup:4: v\xC4\x9Bk: nen\xC3\xAD cel\xC3\xA9 \xC4\x8D\xC3\xADslo: t\xC5\x99icet\nstandardn\xC3\xAD vstup:5: plat: \xE2\x80\x9E"
         "25.000,50\xE2\x80\x9C: tis\xC3\xAD"
         "ce jsou odd\xC4\x9Blen\xC3\xA9 znakem \xE2\x80\x9E.\xE2\x80\x9C; napi\xC5\xA1te 25000,50\npracdat: nic se neulo\xC5\xBEilo\n",
         std::nullopt},
        {"a header split with the salaries",
         {"import"},
         std::nullopt,
         "jm\xC3\xA9no;v\xC4\x9Bk;plat;\nEva;30;18500;\n",
         1,
         "",
         "standardn\xC3\xAD vstup:1: z\xC3\xA1hlav\xC3\xAD: za t\xC5\x99"
         "et\xC3\xADm sloupcem jsou pr\xC3\xA1zdn\xC3\xA9 sloupce: platy jsou nejsp\xC3\xAD\xC5\xA1 rozd\xC4\x9Blen\xC3\xA9 v m\xC3\xADst\xC4\x9B desetinn\xC3\xA9 \xC4\x8D\xC3\xA1rky; otev\xC5\x99"
         "ete p\xC5\xAFvodn\xC3\xAD CSV v tabulkov\xC3\xA9m procesoru jen se st\xC5\x99"
         "edn\xC3\xADkem jako odd\xC4\x9Blova\xC4\x8D"
         "em, bez \xC4\x8D\xC3\xA1rky, a ulo\xC5\xBEte ho znovu\npracdat: nic se neulo\xC5\xBEilo\n",
         std::nullopt},
        {"a register where a CSV was expected",
         {"import", "stary.dat"},
         std::nullopt,
         "",
         1,
         "",
         "stary.dat:1: rejst\xC5\x99\xC3\xADk programu prac (z\xC3\xA1znamy po 40 bajtech), ne text CSV nebo JSON; jeho pracovn\xC3\xADky zap\xC3\xAD\xC5\xA1"
         "e jako text \xE2\x80\x9Epracdat export\xE2\x80\x9C\npracdat: nic se neulo\xC5\xBEilo\n",
         std::nullopt},
        // Each kind of change, its places inside the Czech words.
        {"a diff says what became of each worker",
         {"diff", "leden.dat", "unor.dat"},
         Two,
         "",
         1,
         "pracovn\xC3\xAD"
         "ci: p\xC5\x99id\xC3\xA1no 1, odebr\xC3\xA1no 1, zm\xC4\x9Bn\xC4\x9Bno 1, p\xC5\x99"
         "esunuto 1\n"
         "  \xE2\x80\x9EJana\xE2\x80\x9C (d\xC5\x99\xC3\xADve na 4. m\xC3\xADst\xC4\x9B): odebran\xC3\xBD pracovn\xC3\xADk, "
         "v\xC4\x9Bk 40, plat 200\n"
         "  2 \xE2\x80\x9ENovak\xE2\x80\x9C (d\xC5\x99\xC3\xADve na 1. m\xC3\xADst\xC4\x9B): plat: 25000,5 -> 26000\n"
         "  3 \xE2\x80\x9ESvoboda\xE2\x80\x9C: p\xC5\x99"
         "esun z 2. m\xC3\xADsta\n"
         "  4 \xE2\x80\x9E"
         "Eva Dvo\xC5\x99\xC3\xA1kov\xC3\xA1\xE2\x80\x9C: nov\xC3\xBD pracovn\xC3\xADk, v\xC4\x9Bk 30, plat 100\n",
         "",
         Two,
         {{"leden.dat", Record("Novak", 35, 25000.5) + Record("Svoboda", 41, 18000) +
                            Record("Kubov\xC3\xA1", 50, 30000) + Record("Jana", 40, 200)},
          {"unor.dat", Record("Kubov\xC3\xA1", 50, 30000) + Record("Novak", 35, 26000) + Record("Svoboda", 41, 18000) +
                           Record("Eva Dvo\xC5\x99\xC3\xA1kov\xC3\xA1", 30, 100)}}},
        {"a character the register lacks",
         {"import", "--encoding=CP852"},
         std::nullopt,
         "jm\xC3\xA9no;v\xC4\x9Bk;plat\nEva \xE2\x82\xAC;1;2\n",
         1,
         "",
         "standardn\xC3\xAD vstup:2: jm\xC3\xA9no: obsahuje znak, kter\xC3\xBD CP852 nem\xC3\xA1: \xE2\x80\x9E\xE2\x82\xAC\xE2\x80\x9C (U+20AC), v textu \xC4\x8Dten\xC3\xA9m jako UTF-8\npracdat: nic se neulo\xC5\xBEilo\n",
         std::nullopt},
        {"names that a spreadsheet would run go out as text",
         {"export"},
         Record("=1+1", 30, 1) + Record("'-5", 31, 2),
         "",
         0,
         "name;age;salary\r\n'=1+1;30;1\r\n''-5;31;2\r\n",
         "",
         Record("=1+1", 30, 1) + Record("'-5", 31, 2)},
        {"a spreadsheet is not a register",
         {"show", "plat.csv"},
         std::nullopt,
         "",
         1,
         "",
         "pracdat: plat.csv: text CSV nebo JSON, ne rejst\xC5\x99\xC3\xADk; na\xC4\x8Dte ho \xE2\x80\x9Epracdat import\xE2\x80\x9C "
         "(s volbou --force se p\xC5\x99"
         "esto pou\xC5\xBEije)\n",
         std::nullopt},
        {"an option without its command",
         {"--bom"},
         std::nullopt,
         "",
         2,
         "",
         "pracdat: nebyl zad\xC3\xA1n p\xC5\x99\xC3\xADkaz; volba \xE2\x80\x9E--bom\xE2\x80\x9C pat\xC5\x99\xC3\xAD k "
         "p\xC5\x99\xC3\xADkazu export\nV\xC3\xAD"
         "ce informac\xC3\xAD vyp\xC3\xAD\xC5\xA1"
         "e \xE2\x80\x9Epracdat "
         "--help\xE2\x80\x9C.\n",
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Both files are there for every row, though only some name them: plat.csv is the
        // spreadsheet's text, and stary.dat a register that one row tries to import as if it were
        // text.
        e2e::Session session = e2e::Session().InLocale("cs_CZ.UTF-8").WithFile("plat.csv", libreOffice);
        // The assignment goes through what WithFile returns and has to reach `session` itself, for
        // the variables are what make the messages Czech.
        session.WithFile("stary.dat", Two).environment = czech;
        // What the import before left beside the register.
        if (c.arguments[0] == "undo") session.WithFile("prac.dat~", Two);
        const Outcome run = RunCase(c, session);
        // The list of changes is cut out, since the rows state only the lines around it. The row
        // for diff loses nothing by this, as diff writes its list to standard output.
        Expect(c, run, WithoutChanges(run.error));
    }
}

// A file that is plainly no register is neither listed nor checked unless
// forced: its rows would be garbage.
TEST(PracdatShow, AFileThatIsNoRegisterIsRefusedUnlessForced) {
    // Lines made up of text alone. Like any file without a single zero byte, they cannot be
    // records, whatever their number and size.
    const std::string text = PasswdLines(5);
    const struct {
        const char* what;
        std::string file;
        std::string why;  // empty: a register
    } cases[] = {
        {"CSV", "name,age,salary\r\nEva,30,100\r\n", "CSV or JSON text, not a register; 'pracdat import' reads it"},
        // A Czech header is CSV in every locale.
        {"CSV with a Czech header", "jm\xC3\xA9no;v\xC4\x9Bk;plat\r\n",
         "CSV or JSON text, not a register; 'pracdat import' reads it"},
        {"JSON", "[{\"name\": \"Eva\", \"age\": 30, \"salary\": 100}]\n",
         "CSV or JSON text, not a register; 'pracdat import' reads it"},
        {"CSV after a byte-order mark", "\xEF\xBB\xBFname;age;salary\r\n",
         "CSV or JSON text, not a register; 'pracdat import' reads it"},
        {"lines of text", text, "text, not a register"},
        // Every record prac writes has zeros between its fields: without a
        // single one, no size makes it a register.
        {"lines of text of 40 records' size", PasswdLines(40), "text, not a register"},
        {"40 bytes of text", std::string(40, 'x'), "text, not a register"},
        {"40 bytes with no zero that are no text", std::string(40, '\x01'),
         "no zero byte at all, which every record of prac has between its fields"},
        // Its length byte, 10, is a line end: a register all the same.
        {"a register whose first name begins with \"name\"", Record("name-cards", 30, 100), ""},
        {"a register with a partial record", Records(2) + "ab", ""},
        {"40 bytes of text with one zero", std::string(30, 'x') + '\0' + std::string(9, 'x'), ""},
    };
    for (const auto& c : cases) {
        // The file is named "given" and is the only one in the directory, so no answer can come
        // from a prac.dat by mistake. The bytes go through WriteFile because some of the files
        // hold zeros.
        const auto file = [&](const std::string& dir) { e2e::WriteFile(dir + "/given", c.file); };
        const std::string refusal = "pracdat: given: " + c.why + " (--force takes it all the same)\n";
        // The three commands that read one register and write none share the same gate, so each
        // file is tried with all of them.
        for (const char* command : {"show", "check", "export"}) {
            const Outcome run = Pracdat({{command, "given"}, std::nullopt, "", "C", file});
            if (c.why.empty()) {
                // For a real register only the refusal is ruled out. The status and the rest of
                // standard error are left open, because one of these files ends in a partial
                // record and another has text in its gaps, which the commands report in their own
                // ways.
                EXPECT_EQ(run.error.find("not a register"), std::string::npos) << c.what << " " << command;
                continue;
            }
            EXPECT_EQ(run.status, 1) << c.what << " " << command;
            EXPECT_EQ(run.out, "") << c.what << " " << command;
            EXPECT_EQ(run.error, refusal) << c.what << " " << command;
            // Forced, it is what prac would load.
            const Outcome forced = Pracdat({{command, "given", "--force"}, std::nullopt, "", "C", file});
            // With --force the file is taken as records, so findings about them may well appear
            // here. Only the words of the refusal must be gone.
            EXPECT_EQ(forced.error.find("not a register"), std::string::npos) << c.what << " " << command;
            if (std::string(command) == "show") {
                // Only show writes a list that prac has a counterpart for, so only there can the
                // output be compared with prac's run on the same bytes.
                EXPECT_EQ(forced.out, PracListing(c.file)) << c.what;
            }
        }
        // From standard input, as from a file.
        const Outcome piped = Pracdat({{"show", "-"}, std::nullopt, c.file});
        // The name in the message is the only difference: "standard input" in place of the file's.
        // Nothing is asked of the registers here, as the tests of show cover them.
        if (!c.why.empty()) {
            EXPECT_EQ(piped.error, "pracdat: standard input: " + c.why + " (--force takes it all the same)\n")
                << c.what;
        }
    }
}

// What a save changes is shown before or as it is made, and diff shows
// the same of any two registers.
TEST(PracdatChanges, ImportDryRunAndDiffShowWhatChanges) {
    const std::string header = "name,age,salary\r\n";
    // Novak is repeated as he stands in Two and only Svoboda's salary differs, so the summary must
    // count 1 changed and say nothing about the first worker.
    const std::string raise = header + "Novak,35,25000.5\r\nSvoboda,41,18500.25\r\n";
    const std::string unchanged = "pracdat: prac.dat is unchanged\n";
    // The 2 is the worker's place in the register. This text is expected from the dry run and
    // again from the real save, so the two cannot drift apart in what they announce.
    const std::string raised = "pracdat: prac.dat: workers: 1 changed\n  2 'Svoboda': salary: 18000 -> 18500.25\n";
    const std::string passwd = PasswdLines(3);
    // The statuses of diff are those of the usual diff tools: 0 for registers that are the same, 1
    // for ones that differ, and 2 when one of them is missing or is no register. A dry run has
    // import's own statuses instead, so it fails where the real import would. In each of these
    // rows the register must come out as the last value says.
    const Case cases[] = {
        {"a dry run saves nothing",
         {"import", "-n"},
         Two,
         raise,
         0,
         "",
         raised + "pracdat: prac.dat: would save 2 workers (before: 2); nothing is saved\n",
         Two},
        {"a dry run for a new register makes none",
         {"import", "--dry-run"},
         std::nullopt,
         header + "Eva,30,100\r\n",
         0,
         "",
         "pracdat: prac.dat: workers: 1 added\n  1 'Eva': added, age 30, salary 100\n"
         "pracdat: prac.dat: would save 1 worker (a new register); nothing is saved\n",
         std::nullopt},
        {"a dry run, quietly", {"import", "-n", "-q"}, Two, raise, 0, "", "", Two},
        // The refusals of a real import, with their status.
        {"a dry run of an input with problems",
         {"import", "-n"},
         Two,
         header + "Eva,x,1\r\n",
         1,
         "",
         "standard input:2: age: not a whole number: x\n" + unchanged,
         Two},
        {"a dry run over a file that is no register",
         {"import", "-n"},
         passwd,
         raise,
         1,
         "",
         "pracdat: prac.dat: text, not a register; --force replaces it\n" + unchanged,
         passwd},
        {"a dry run that would empty a register",
         {"import", "-n"},
         Two,
         header,
         1,
         "",
         "pracdat: prac.dat: there is no worker in the input, and this would empty a register of 2 workers; "
         "--allow-empty empties it\n" +
             unchanged,
         Two},
        {"the save says what it changed",
         {"import"},
         Two,
         raise,
         0,
         "",
         raised + Saved(2, 2),
         Record("Novak", 35, 25000.5) + Record("Svoboda", 41, 18500.25)},
        {"one removed row leaves the rows after it unchanged",
         {"import"},
         Records(3),
         header + "W1,1,1000\r\nW3,3,3000\r\n",
         0,
         "",
         "pracdat: prac.dat: workers: 1 removed\n  'W2' (was 2): removed, age 2, salary 2000\n" + Saved(2, 3),
         Record("W1", 1, 1000) + Record("W3", 3, 3000)},
        {"diff of a register and itself", {"diff", "prac.dat", "prac.dat"}, Two, "", 0, "", "", Two},
        {"diff of two registers",
         {"diff", "prac.dat", "new.dat"},
         Two,
         "",
         1,
         "workers: 1 added, 1 moved\n  2 'Novak': moved from 1\n  3 'Eva': added, age 30, salary 100\n",
         "",
         Two,
         {{"new.dat", Record("Svoboda", 41, 18000) + Record("Novak", 35, 25000.5) + Record("Eva", 30, 100)}}},
        {"diff from standard input", {"diff", "-", "prac.dat"}, Two, Two, 0, "", "", Two},
        {"diff of a missing register",
         {"diff", "prac.dat", "missing.dat"},
         Two,
         "",
         2,
         "",
         "pracdat: missing.dat: " + e2e::NoSuchFile() + "\n",
         Two},
        {"diff of a file that is no register",
         {"diff", "text", "prac.dat"},
         Two,
         "",
         2,
         "",
         "pracdat: text: text, not a register (--force takes it all the same)\n",
         Two,
         {{"text", passwd}}},
    };
    for (const Case& c : cases) Expect(c, RunCase(c));
}

TEST(PracdatChanges, DiffOfARegisterThatCannotBeReadIsTrouble) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX modes";
    e2e::Session session;
    session.binary = e2e::PracdatBinary();
    session.arguments = {"diff", "prac.dat", "secret.dat"};
    session.registerBytes = Two;
    session.user = 65534;
    // Run before pracdat starts and as the user of the tests, so secret.dat belongs to that user
    // and not to the one set above.
    session.prepare = [](const std::string& dir) {
        e2e::WriteFile(dir + "/secret.dat", Two);
        // Mode 0600 shuts out the user that pracdat runs as. The mode is set after the writing
        // because WriteFile takes no mode.
        chmod((dir + "/secret.dat").c_str(), 0600);
        // The directory is opened to all, so that the refusal can come only from the mode of
        // secret.dat and not from the way to it.
        chmod(dir.c_str(), 0777);
    };
    const Outcome run = e2e::Run(session);
    // Not 1: that would tell a script that the two registers differ, when in fact they were not
    // compared.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.error, "pracdat: secret.dat: " + e2e::AccessDenied() + "\n");
}

// Where undo says it kept the register it replaced.
std::string UndoneLine(const std::string& file = "prac.dat") {
    // Built like the line of KeptLine but worded for undo, which ends with "puts it back again".
    // Tests of undo therefore pass false to Saved, to leave out the line of a normal save, and add
    // this one.
    const std::string undo = file == "prac.dat" ? "pracdat undo" : "pracdat undo " + e2e::ShellWord(file);
    return "pracdat: " + file + ": the register undone is kept in " + file + "~ ('" + undo + "' puts it back again)\n";
}

// Undo puts the step back in the register's place through a save like any
// other, which keeps the register it replaces as the step back then: undo
// undoes itself. It shows what changes, as import does; what import would
// refuse, it refuses; and what it cannot find, it says.
TEST(PracdatUndo, PutsBackTheStepBackAndKeepsTheRegisterItReplaces) {
    const std::string old = Records(3), now = Record("Eva", 30, 100), passwd = PasswdLines(2);
    const std::string unchanged = "pracdat: prac.dat is unchanged\n";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        // Either may be missing. Without a step back there is nothing to do, while without a
        // register the step back is put in its place and counts as a new one.
        std::optional<std::string> registerBytes, stepBack;  // before
        int status;
        std::string error;  // what changes left out, but in the dry run
        // After a successful undo the two have changed places, as in the first row: `now` and
        // `old` go in, `old` and `now` come out. Two rows differ: where there was no register, the
        // step back stays as it was, and where both hold the same bytes, nothing is written.
        std::optional<std::string> after, stepBackAfter;
    } cases[] = {
        {"the step back put back", {"undo"}, now, old, 0, Saved(3, 1, "prac.dat", false) + UndoneLine(), old, now},
        {"the step back of a full register",
         {"undo"},
         now,
         Records(100),
         0,
         Saved(100, 1, "prac.dat", false) + UndoneLine(),
         Records(100),
         now},
        {"one of a record more, forced: larger than any register",
         {"undo", "--force"},
         now,
         Records(101),
         1,
         "pracdat: prac.dat~: it is larger than any register, and cannot be put back\n" + unchanged,
         now,
         Records(101)},
        {"a dry run shows what would change and saves nothing",
         {"undo", "-n"},
         now,
         old,
         0,
         "pracdat: prac.dat: workers: 3 added, 1 removed\n"
         "  'Eva' (was 1): removed, age 30, salary 100\n"
         "  1 'W1': added, age 1, salary 1000\n"
         "  2 'W2': added, age 2, salary 2000\n"
         "  3 'W3': added, age 3, salary 3000\n"
         "pracdat: prac.dat: would save 3 workers (before: 1); nothing is saved\n",
         now,
         old},
        {"no step back",
         {"undo"},
         now,
         std::nullopt,
         1,
         "pracdat: prac.dat: there is no step back to put back (prac.dat~ is not there)\n",
         now,
         std::nullopt},
        {"a step back that is no register",
         {"undo"},
         now,
         passwd,
         1,
         "pracdat: prac.dat~: text, not a register; --force puts it back\n" + unchanged,
         now,
         passwd},
        {"a step back that is no register, forced: put back whole",
         {"undo", "--force"},
         now,
         passwd,
         0,
         "pracdat: prac.dat: put back prac.dat~ whole, though it is no register\n" + UndoneLine(),
         passwd,
         now},
        {"a step back of a register that is no longer there",
         {"undo"},
         std::nullopt,
         old,
         0,
         Saved(3, std::nullopt),
         old,
         old},
        {"a register that holds its step back already",
         {"undo"},
         old,
         old,
         0,
         "pracdat: prac.dat holds the same as prac.dat~: there is nothing to undo\n",
         old,
         old},
        {"a register that is no register",
         {"undo"},
         passwd,
         old,
         1,
         "pracdat: prac.dat: text, not a register; --force replaces it\n" + unchanged,
         passwd,
         old},
    };
    for (const auto& c : cases) {
        Call call{c.arguments, c.registerBytes};
        // The step back is written here because a Call has a field only for the register. The
        // capture by reference is good for the run, which ends inside this turn of the loop.
        call.prepare = [&c](const std::string& dir) {
            if (c.stepBack) e2e::WriteFile(dir + "/prac.dat~", *c.stepBack);
        };
        const Outcome run = Pracdat(call);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.error;
        // The dry run is the row that states the changed workers in full, so its text is compared
        // as it is. The others go through WithoutChanges. The size is tested first because "undo"
        // may be the only argument.
        EXPECT_EQ(c.arguments.size() > 1 && c.arguments[1] == "-n" ? run.error : WithoutChanges(run.error), c.error)
            << c.what;
        EXPECT_EQ(run.registerBytes, c.after) << c.what;
        EXPECT_EQ(run.stepBackBytes, c.stepBackAfter) << c.what;
    }
}

// A step back made by each save that replaces a register (prac's
// dialogue, import, edit), undone and undone again, in the same files all
// the way: each keeps the register it replaced, its mode with it.
TEST(PracdatUndo, EverySaveCanBeUndoneAndUndoUndoesItself) {
    // Each value is the register after one step and the step back after the next, so all four must
    // differ. Otherwise a save that kept the wrong one could pass.
    const std::string old = Record("Stary", 60, 1234.5), typed = Record("Eva", 30, 100),
                      imported = Record("Adam", 40, 200) + Record("Bara", 20, 300),
                      edited = Record("Adam", 40, 250) + Record("Bara", 20, 300);
    const struct {
        const char* what;
        std::vector<std::string> pracdat;  // none: prac's dialogue
        // `input` is what prac or import reads on standard input. `edits` is the script for the
        // editor, in which "200\t250" means that the first text is replaced by the second.
        std::string input, edits;
        std::string after, stepBack;
    } steps[] = {
        {"prac's dialogue", {}, "N\r\n1\r\nEva\r\n30\r\n100\r\n\r\n", "", typed, old},
        {"import", {"import", "-q"}, "name,age,salary\nAdam,40,200\nBara,20,300\n", "", imported, typed},
        {"edit", {"edit", "-q"}, "", "200\t250\n", edited, imported},
        {"undo", {"undo"}, "", "", imported, edited},
        {"undo again", {"undo"}, "", "", edited, imported},
    };
    // Keeps the last run alive into the next step: its destructor would remove the directory that
    // the two files still have to be moved from.
    std::optional<Outcome> previous;
    for (const auto& step : steps) {
        // With no binary set this runs prac, whose dialogue is the first step. The steps after it
        // set pracdat.
        e2e::Session session{step.input};
        if (!step.pracdat.empty()) {
            session.binary = e2e::PracdatBinary();
            session.arguments = step.pracdat;
        }
        // VISUAL is emptied so that one set where the tests are run cannot take the place of the
        // scripted editor. The variables go to all the steps, though only edit uses them.
        session.environment = {{"VISUAL", ""}, {"EDITOR", e2e::EditorCommand()}, {"PRAC_TEST_EDITS", "@SIDE@edits"}};
        session.prepare = [&](const std::string& dir) {
            e2e::WriteFile(dir + "/../side/edits", step.edits);
            if (!previous) {
                e2e::WriteFile(dir + "/prac.dat", old);
                // Mode 0640 is unlike what a new file usually gets, so it shows at the end whether
                // a save carried the mode over to the new register and to the step back. It is set
                // once, and every later step has to pass it on.
                chmod((dir + "/prac.dat").c_str(), 0640);
                return;
            }
            // The same files, moved on from the step before.
            for (const char* name : {"prac.dat", "prac.dat~"})
                if (rename((previous->directory + "/work/" + name).c_str(), (dir + "/" + name).c_str()) != 0)
                    ADD_FAILURE() << step.what << ": " << name;
        };
        // Not const, as it is moved into `previous` below. The bytes and the names compared here
        // are held by the Outcome itself, so they stay valid when the next step moves the files
        // away.
        Outcome run = e2e::Run(session);
        EXPECT_EQ(run.status, 0) << step.what << ": " << run.error;
        EXPECT_EQ(run.registerBytes, step.after) << step.what;
        EXPECT_EQ(run.stepBackBytes, step.stepBack) << step.what;
        EXPECT_EQ(run.entries, (std::vector<std::string>{"prac.dat", "prac.dat~"})) << step.what;
        if (!e2e::OnWindows()) {
            for (const char* name : {"prac.dat", "prac.dat~"}) {
                struct stat status {};
                EXPECT_EQ(stat((run.directory + "/work/" + name).c_str(), &status), 0) << step.what;
                // Both files are checked after every step. The register is often a new file put in
                // the old one's place, so its mode is kept only if the save sets it.
                EXPECT_EQ(status.st_mode & 07777, 0640u) << step.what << ": " << name;
            }
        }
        // The move assignment first removes the directory that `previous` owned until now, then
        // takes over this run's. That is safe for the files, because the preparation of this step
        // has already moved them out of the old directory.
        previous = std::move(run);
    }
}

// Where no step back can be had, the save goes on and says so, and undo
// finds none; another user's file under the step back's name in a sticky
// directory is never replaced, nor read as one, as the register's own
// name is refused there; a hard-linked register is put back in place.
TEST(PracdatUndo, WhatCannotBeKeptIsSaidAndNothingElseIsTakenForIt) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX owners, modes, sticky directories and devices";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files their owners and run as another user";
    // Two users other than root. Pracdat runs as the first where it must meet a user's limits; the
    // second only owns files that were put in the way, so that they belong neither to the user
    // running pracdat nor to the directory's owner.
    constexpr unsigned Nobody = 65534, Stranger = 1234;
    const std::string old = Records(2), csv = "name,age,salary\nEva,30,100\n", saved = Record("Eva", 30, 100);
    const struct {
        const char* what;
        std::function<void(const std::string& dir)> prepare;
        // No value runs pracdat as root, like the test itself. The rows for sticky directories use
        // this on purpose: even a user whom no mode stops must not replace or follow what a
        // stranger put there.
        std::optional<unsigned> user;
        std::vector<std::string> arguments;
        int status;
        std::string error;  // what changes left out
        std::string after;  // the register
        // What is found under the step back's name after the run, whoever it belongs to. In the
        // rows with a stranger's file it must still hold the stranger's bytes.
        std::optional<std::string> stepBack;
    } cases[] = {
        {"another user's register",
         [](const std::string& dir) { chmod((dir + "/prac.dat").c_str(), 0666); },
         Nobody,
         {"import"},
         0,
         Saved(1, 2, "prac.dat", false) +
             "pracdat: prac.dat: no step back is kept (a copy could not have its owner, group, mode, access list "
             "and flags); this save cannot be undone\n",
         saved,
         std::nullopt},
        {"a directory that takes no new file",
         [](const std::string& dir) {
             // The register is given to the user who runs pracdat, so that it can be written.
             // Without this the run would fail on the register itself and not on the directory,
             // which is what the row is about.
             if (chown((dir + "/prac.dat").c_str(), Nobody, Nobody) != 0) ADD_FAILURE() << "chown";
             // With 0555 nobody but root can make a file in the directory, so neither a temporary
             // file nor a step back is possible. The register can still be rewritten in place, and
             // the import therefore succeeds with a warning.
             chmod(dir.c_str(), 0555);
         },
         Nobody,
         {"import"},
         0,
         Saved(1, 2, "prac.dat", false) +
             "pracdat: prac.dat: no step back is kept (no file can be made beside it); this save cannot be undone\n",
         saved,
         std::nullopt},
        {"... where undo then finds none",
         [](const std::string& dir) {
             if (chown((dir + "/prac.dat").c_str(), Nobody, Nobody) != 0) ADD_FAILURE() << "chown";
             chmod(dir.c_str(), 0555);
         },
         Nobody,
         {"undo"},
         1,
         "pracdat: prac.dat: there is no step back to put back (prac.dat~ is not there)\n",
         old,
         std::nullopt},
        {"another user's file under the step back's name in a sticky directory",
         [&saved](const std::string& dir) {
             // The sticky bit, as on /tmp: anyone may make files here, but a file may be removed
             // or renamed only by its owner, by the directory's owner or by root.
             chmod(dir.c_str(), 01777);
             e2e::WriteFile(dir + "/prac.dat~", saved);
             // Given away only after it is written. The bytes are those of a valid register, so
             // undo cannot refuse them for their content, and only the owner is left as the
             // reason.
             if (chown((dir + "/prac.dat~").c_str(), Stranger, Stranger) != 0) ADD_FAILURE() << "chown";
         },
         std::nullopt,
         {"import"},
         0,
         Saved(1, 2, "prac.dat", false) +
             "pracdat: prac.dat: no step back is kept (prac.dat~ is not this user's to replace); this save cannot "
             "be undone\n",
         saved,
         saved},
        {"... which undo refuses to put back",
         [&saved](const std::string& dir) {
             chmod(dir.c_str(), 01777);
             e2e::WriteFile(dir + "/prac.dat~", saved);
             if (chown((dir + "/prac.dat~").c_str(), Stranger, Stranger) != 0) ADD_FAILURE() << "chown";
         },
         std::nullopt,
         {"undo"},
         1,
         "pracdat: prac.dat~: " + e2e::AccessDenied() + "\npracdat: prac.dat is unchanged\n",
         old,
         saved},
        {"another user's link under the step back's name in a sticky directory, never followed",
         [&saved](const std::string& dir) {
             chmod(dir.c_str(), 01777);
             // A good register, and root's own, under another name. If undo followed the link, it
             // would find nothing wrong with these bytes and put them back.
             e2e::WriteFile(dir + "/theirs.dat", saved);
             // lchown changes the owner of the link itself, while chown would follow it and give
             // theirs.dat away instead. The row needs a link that a stranger owns and a target
             // that he does not.
             if (symlink("theirs.dat", (dir + "/prac.dat~").c_str()) != 0 ||
                 lchown((dir + "/prac.dat~").c_str(), Stranger, Stranger) != 0)
                 ADD_FAILURE() << "symlink";
         },
         std::nullopt,
         {"undo"},
         1,
         "pracdat: prac.dat~: " + e2e::AccessDenied() + "\npracdat: prac.dat is unchanged\n",
         old,
         saved},
        {"a hard-linked register, put back in place",
         [&saved](const std::string& dir) {
             e2e::WriteFile(dir + "/prac.dat~", saved);
             // With a second name for the same file, putting a new file in the register's place
             // would cut the two names apart. The save must write into the old file, and the check
             // after the run reads the other name to see that it did.
             if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE() << "link";
         },
         std::nullopt,
         {"undo"},
         0,
         Saved(1, 2, "prac.dat", false) + UndoneLine(),
         saved,
         old},
    };
    for (const auto& c : cases) {
        // All rows get the CSV on standard input. The rows for undo do not read it.
        e2e::Session session{csv};
        session.binary = e2e::PracdatBinary();
        session.arguments = c.arguments;
        session.registerBytes = old;
        session.user = c.user;
        session.prepare = c.prepare;
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.error;
        EXPECT_EQ(WithoutChanges(run.error), c.error) << c.what;
        EXPECT_EQ(run.registerBytes, c.after) << c.what;
        EXPECT_EQ(run.stepBackBytes, c.stepBack) << c.what;
        // A hard link stays one: its other name holds what the register holds.
        const std::string other = run.directory + "/work/other.dat";
        // The other name exists only in the row with the hard link, so its presence serves as the
        // condition and the table needs no extra field.
        if (access(other.c_str(), F_OK) == 0) {
            EXPECT_EQ(e2e::ReadFile(other), c.after) << c.what;
        }
    }
}

// A save to a device keeps nothing to go back to, and says so.
TEST(PracdatUndo, ADeviceKeepsNoStepBack) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX devices";
    const Outcome run = Pracdat({{"import", "--to=/dev/null"}, std::nullopt, "name,age,salary\nEva,30,100\n"});
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_NE(run.error.find("pracdat: /dev/null: a device keeps no step back; this save cannot be undone\n"),
              std::string::npos)
        << run.error;
    // A step back for /dev/null would be a plain file made in /dev, which a run as root could
    // really leave behind.
    EXPECT_NE(access("/dev/null~", F_OK), 0);
}

// An input larger than any register's text is refused unread, whatever it
// holds; one up to that bound, to the byte, is judged in little memory, its
// problems bounded: natively under a limit of address space far below what a
// 32-bit build has (a sanitized build, Wine and an emulator reserve more than it).
TEST(PracdatImport, AWrongFileIsRefusedWithinBounds) {
    const std::size_t bound = 1024 * 1024;  // what the message names
    // Five texts of about `size` bytes, each heavy in a different way: many small objects, many
    // short lines, many valid rows, one line of countless fields, and one huge cell. The tables
    // below name them by index, so their order matters.
    const auto inputs = [](std::size_t size) {
        std::string json = "[";
        while (json.size() + 4 < size) json += "{},";
        json += "{}]";
        std::string column = "name\n", rows = "name,age,salary\n";
        while (column.size() < size) column += "x\n";
        while (rows.size() < size) rows += "Eva,30,100\n";
        return std::vector<std::string>{json, column, rows, "name,age,salary\n" + std::string(size, ','),
                                        "name,age,salary\nEva," + std::string(size, '1') + ",1\n"};
    };
    // The 64 bytes taken off leave room for what the texts add beyond the size asked for. The last
    // one adds most, 20 bytes in front of its digits and 3 after them, so it ends 41 bytes below
    // the bound.
    const std::vector<std::string> large = inputs(16 * 1024 * 1024 - 64), near = inputs(bound - 64);
    // Rows up to the bound to the byte (the last cut short), and one byte past it.
    const std::string exact = inputs(bound)[2].substr(0, bound), over = exact + "E";
    const std::string unchanged = "pracdat: prac.dat is unchanged\n";
    const struct {
        const char* what;
        // References, so that the texts of 16 MiB are not copied into the table. The vectors they
        // belong to are declared above and live as long as it does.
        const std::string& input;
        bool viaStandardInput;
        std::string first;  // the first line of standard error
        // 2 is one problem and the closing line about the register. The array of empty objects is
        // wrong in each of its several hundred thousand items, and 32 lines show that the list of
        // problems is cut off and does not grow with the input.
        std::size_t lines;  // of standard error
    } cases[] = {
        {"16 MiB of empty objects", large[0], false, "pracdat: input.json: larger than any register's text (1 MiB)", 2},
        {"16 MiB of one column", large[1], false, "pracdat: input.csv: larger than any register's text (1 MiB)", 2},
        {"16 MiB of rows", large[2], false, "pracdat: input.csv: larger than any register's text (1 MiB)", 2},
        {"16 MiB of separators", large[3], false, "pracdat: input.csv: larger than any register's text (1 MiB)", 2},
        {"16 MiB of one cell", large[4], false, "pracdat: input.csv: larger than any register's text (1 MiB)", 2},
        {"16 MiB on standard input", large[2], true, "pracdat: standard input: larger than any register's text (1 MiB)",
         2},
        {"an array of empty objects", near[0], false, "input.json:1: [0].name: missing (or name_hex)", 32},
        {"one column", near[1], false,
         "input.csv:1: header: expected name,age,salary or " + CzechHeaderShown() + " (or with ';' or tabs between)",
         2},
        {"rows past a register's", near[2], false,
         "input.csv:102: row: more than 100 workers; a register holds at most 100", 2},
        {"a row of separators", near[3], false,
         "input.csv:2: an emptied row: every cell is empty; delete the row itself", 2},
        {"one long cell", near[4], false,
         "input.csv:2: age: outside -2147483648 to 2147483647: " + std::string(40, '1') + "...", 2},
        {"rows on standard input", near[2], true,
         "standard input:102: row: more than 100 workers; a register holds at most 100", 2},
        {"rows of the bound exactly", exact, false,
         "input.csv:102: row: more than 100 workers; a register holds at most 100", 2},
        {"a byte past the bound", over, false, "pracdat: input.csv: larger than any register's text (1 MiB)", 2},
        {"the bound exactly on standard input", exact, true,
         "standard input:102: row: more than 100 workers; a register holds at most 100", 2},
        {"a byte past it on standard input", over, true,
         "pracdat: standard input: larger than any register's text (1 MiB)", 2},
    };
    // All three conditions must hold: a POSIX system, a program built for this machine and not run
    // under an emulator, and no sanitizer. In any other case the runs are made without a limit,
    // and the texts of the messages are still checked.
    const bool limited = !e2e::OnWindows() && e2e::Target() == nullptr && !PRAC_E2E_SANITIZED;
    for (const auto& c : cases) {
        // JSON is told by its first character. The name matters in the messages expected above,
        // which begin with input.json or input.csv.
        const std::string name = c.input[0] == '[' ? "input.json" : "input.csv";
        e2e::Session session{c.viaStandardInput ? c.input : ""};
        session.binary = e2e::PracdatBinary();
        session.arguments = {"import", c.viaStandardInput ? "-" : name};
        session.registerBytes = Two;
        session.prepare = [&](const std::string& dir) {
            if (!c.viaStandardInput) e2e::WriteFile(dir + "/" + name, c.input);
        };
        // 16 MiB of address space for the program, its libraries and its data together. The large
        // inputs are only 64 bytes short of that by themselves, so a run that tried to hold one
        // whole could not pass.
        if (limited) session.memoryLimit = 16ul << 20;
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.status, 1) << c.what;
        // Only the first line is compared, since the array of empty objects would need 32 of them
        // in its row. The count and the ending are checked on their own.
        EXPECT_EQ(run.error.substr(0, run.error.find('\n')), c.first) << c.what;
        EXPECT_EQ(static_cast<std::size_t>(std::count(run.error.begin(), run.error.end(), '\n')), c.lines) << c.what;
        // std::min keeps the position from wrapping below zero when the program said less than the
        // ending is long. The comparison then fails with what was said.
        EXPECT_EQ(run.error.substr(run.error.size() - std::min(run.error.size(), unchanged.size())), unchanged)
            << c.what;
        EXPECT_EQ(run.registerBytes, Two) << c.what;
        // The tighter run is made for files alone, whose size can be asked before anything is
        // read. An input from a pipe would have to be read first to learn how large it is.
        if (!limited || c.viaStandardInput) continue;
        // Where even an input below the bound does not fit, the system's
        // words, and nothing saved; one above it is refused all the same.
        session.memoryLimit = 6ul << 20;
        const Outcome starved = e2e::Run(session);
        EXPECT_EQ(starved.status, 1) << c.what;
        // substr(9) takes off "pracdat: ", which the next line puts in front of both texts. Above
        // the bound the answer must be the same as with more memory, because the size is judged
        // before memory is asked for; at or below it the system's own words for a lack of memory
        // are expected.
        const std::string said = c.input.size() > bound ? c.first.substr(9) : name + ": Cannot allocate memory";
        EXPECT_EQ(starved.error, "pracdat: " + said + "\n" + unchanged) << c.what;
        EXPECT_EQ(starved.registerBytes, Two) << c.what;
    }
}

// Every import says what it saved; one that would empty a register with
// workers needs asking; a file that is plainly no register is not replaced.
TEST(PracdatImport, SaysWhatItSavedAndReplacesOnlyWhatItShould) {
    const std::string header = "name,age,salary\r\n", one = header + "Eva,30,100\r\n";
    const std::string passwd = PasswdLines(3);
    const std::string unchanged = "pracdat: prac.dat is unchanged\n";
    const struct {
        const char* what;
        std::vector<std::string> options;
        // No value stands for a register that is not there, and an empty string for one with no
        // workers. An import that would leave either without workers is allowed, because nobody is
        // removed by it.
        std::optional<std::string> registerBytes;
        std::string input;
        int status;
        std::optional<std::string> after;
        // Where a file that is no register is replaced by force, the message calls the result a
        // new register, as there was no number of workers before, and still names the file kept.
        // That is why this row passes true as the last argument of Saved.
        std::string error;
    } cases[] = {
        {"over a register of five", {}, Records(5), one, 0, Record("Eva", 30, 100), Saved(1, 5)},
        {"over a full register", {}, Records(100), one, 0, Record("Eva", 30, 100), Saved(1, 100)},
        {"a new register",
         {},
         std::nullopt,
         one + "Ivo,40,200\r\n",
         0,
         Record("Eva", 30, 100) + Record("Ivo", 40, 200),
         Saved(2, std::nullopt)},
        {"quietly", {"-q"}, Records(5), one, 0, Record("Eva", 30, 100), ""},
        {"quietly, in full", {"--quiet"}, std::nullopt, one, 0, Record("Eva", 30, 100), ""},
        {"a header alone over workers",
         {},
         Records(5),
         header,
         1,
         Records(5),
         "pracdat: prac.dat: there is no worker in the input, and this would empty a register of 5 workers; --allow-empty "
         "empties it\n" +
             unchanged},
        {"JSON [] over one worker",
         {"--format=json"},
         Records(1),
         "[]",
         1,
         Records(1),
         "pracdat: prac.dat: there is no worker in the input, and this would empty a register of 1 worker; --allow-empty "
         "empties it\n" +
             unchanged},
        {"emptied when asked", {"--allow-empty"}, Records(5), header, 0, "", Saved(0, 5)},
        {"an empty register stays empty", {}, "", header, 0, "", Saved(0, 0)},
        {"a new empty register", {}, std::nullopt, "[]", 0, "", Saved(0, std::nullopt)},
        {"an input with problems and no register",
         {},
         std::nullopt,
         header + "Eva,x,1\r\n",
         1,
         std::nullopt,
         "standard input:2: age: not a whole number: x\npracdat: nothing is saved\n"},
        {"an input that cannot be read and no register",
         {"missing.csv"},
         std::nullopt,
         "",
         1,
         std::nullopt,
         "pracdat: missing.csv: " + e2e::NoSuchFile() + "\npracdat: nothing is saved\n"},
        // Targets that are plainly no register.
        {"a CSV target",
         {},
         one,
         one,
         1,
         one,
         "pracdat: prac.dat: CSV or JSON text, not a register; 'pracdat import' reads it; --force replaces it\n" +
             unchanged},
        {"a JSON target",
         {},
         "[]\n",
         one,
         1,
         "[]\n",
         "pracdat: prac.dat: CSV or JSON text, not a register; 'pracdat import' reads it; --force replaces it\n" +
             unchanged},
        {"a text target",
         {},
         passwd,
         one,
         1,
         passwd,
         "pracdat: prac.dat: text, not a register; --force replaces it\n" + unchanged},
        {"a target with a partial record",
         {},
         Records(2) + "abc",
         one,
         1,
         Records(2) + "abc",
         "pracdat: prac.dat: its size is not a multiple of 40 bytes; --force replaces it\n" + unchanged},
        {"a target of 101 records",
         {},
         Records(101),
         one,
         1,
         Records(101),
         "pracdat: prac.dat: more than 100 records; --force replaces it\n" + unchanged},
        {"a target with a name's length above 20",
         {},
         Records(1) + Record("abcdefghijklmnopqrstuvw", 1, 1, 23),
         one,
         1,
         Records(1) + Record("abcdefghijklmnopqrstuvw", 1, 1, 23),
         "pracdat: prac.dat: record 2 has a name's length byte of 23; --force replaces it\n" + unchanged},
        {"a forced replacement",
         {"--force"},
         passwd,
         one,
         0,
         Record("Eva", 30, 100),
         Saved(1, std::nullopt, "prac.dat", true)},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"import"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Where the options name no file, the text comes through standard input, and import judges
        // from its content whether it is CSV or JSON.
        const Outcome run = Pracdat({arguments, c.registerBytes, c.input});
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(WithoutChanges(run.error), c.error) << c.what;
        EXPECT_EQ(run.registerBytes, c.after) << c.what;
        // What a save replaced, register or not, is kept; a refusal keeps nothing.
        EXPECT_EQ(run.stepBackBytes, c.status == 0 ? c.registerBytes : std::nullopt) << c.what;
    }
}

TEST(PracdatImport, SavesAsPracDoesToTheFileAsked) {
    const auto input = [](const std::string& dir) { e2e::WriteFile(dir + "/workers.json", "[]"); };
    // --to sends the workers to other.dat, while a prac.dat with a worker lies beside it. That
    // register must neither be read as the target nor stand in the way of an input without
    // workers.
    const Outcome run = Pracdat({{"import", "workers.json", "--to", "other.dat"}, Record("Old", 1, 1), "", "C", input});
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error, Saved(0, std::nullopt, "other.dat"));
    EXPECT_EQ(e2e::ReadFile(run.directory + "/work/other.dat"), "");
    EXPECT_EQ(run.registerBytes, Record("Old", 1, 1));
    // No other.dat~ is in the list: the target was new, so there was nothing to keep.
    EXPECT_EQ(run.entries, (std::vector<std::string>{"other.dat", "prac.dat", "workers.json"}));
    // A register more than 512 bytes away.
    std::string deep;
    // Twelve names of 60 letters with a '/' after each make 732 bytes, more than the 512 in
    // question, while each name stays below the 255 bytes that file systems commonly allow.
    for (int i = 0; i < 12; ++i) deep += std::string(60, static_cast<char>('a' + i)) + "/";
    const Outcome far =
        Pracdat({{"import", "--to", deep + "far.dat"},
                 std::nullopt,
                 "name,age,salary\nEva,30,100\n",
                 "C",
                 [deep](const std::string& dir) {
                     // mkdir makes one level at a time, so the path is cut at each '/' in turn and
                     // the parents come before their children.
                     for (std::size_t at = deep.find('/'); at != std::string::npos; at = deep.find('/', at + 1))
                         mkdir((dir + "/" + deep.substr(0, at)).c_str(), 0755);
                 }});
    EXPECT_EQ(far.status, 0) << far.error;
    // The file is read back through the same long path, which shows that the name was not cut
    // short somewhere on the way.
    EXPECT_EQ(e2e::ReadFile(far.directory + "/work/" + deep + "far.dat"), Record("Eva", 30, 100));
    if (e2e::OnWindows()) return;
    // A hard-linked register is rewritten in place, as prac rewrites it.
    const Outcome linked =
        Pracdat({{"import"}, Record("Old", 1, 1), "name,age,salary\nEva,30,100\n", "C", [](const std::string& dir) {
                     link((dir + "/prac.dat").c_str(), (dir + "/b.dat").c_str());
                 }});
    EXPECT_EQ(linked.status, 0);
    // b.dat was only a second name of the old register. It can hold the new worker only if the
    // save wrote into that same file; putting a new one in its place would have left Old here.
    EXPECT_EQ(e2e::ReadFile(linked.directory + "/work/b.dat"), Record("Eva", 30, 100));
}

// A directory that cannot be opened gives an empty list, so "nothing is left" also holds where
// pracdat never made the directory. The names come in the order of readdir, which is not sorted:
// compare the result with an empty list or look at its size, but do not expect an order.
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Where the user's state lives, which an edit's scratch file goes under.
std::string StateVariable() { return e2e::OnWindows() ? "LOCALAPPDATA" : "XDG_STATE_HOME"; }

// The file of an edit that a message says is kept, as pracdat names it,
// and as this machine does.
std::string KeptAsNamed(const std::string& error) {
    const std::string said = "the edit is kept in ";
    // The path is taken from the text because pracdat makes up a part of it for each edit, and a
    // test cannot know it beforehand. An empty result means that no edit was said to be kept.
    const std::size_t at = error.find(said);
    if (at == std::string::npos) return "";
    return error.substr(at + said.size(), error.find('\n', at) - at - said.size());
}

std::string KeptEdit(const std::string& error) {
    std::string kept = KeptAsNamed(error);
    if (kept.empty()) return "";
    if (e2e::OnWindows()) {  // Wine names /tmp as Z:\tmp, and its prefix's drive_c as C:
        const char* prefix = std::getenv("WINEPREFIX");
        // The first two characters are the drive and its colon. Z:\tmp\x becomes \tmp\x and, after
        // the next line, /tmp/x. For C: the prefix's drive_c directory is put in front, as that is
        // where Wine keeps the drive.
        kept = (kept[0] == 'C' && prefix != nullptr ? std::string(prefix) + "/drive_c" : "") + kept.substr(2);
        std::replace(kept.begin(), kept.end(), '\\', '/');
    }
    return kept;
}

// The editor is a stand-in that follows a script, one step per run of it.
TEST(PracdatEdit, SavesOnlyAValidChangedRegisterAndKeepsWhatWasTyped) {
    const std::string textNotRegister = "name,age,salary\r\nEva,30,100\r\n";
    // An edit that grows the file given (53 bytes) to `size` with rows past
    // a register's, the last cut short; written as the editor's script
    // writes a line end.
    const auto grownTo = [](std::size_t size) {
        // The 53 bytes are those of Two as CSV: 17 for the header and 18 for each of the two rows,
        // line ends included. What is added here fills the rest of the wanted size.
        std::string added;
        while (added.size() < size - 53) added += "\nEva,30,100";
        // The loop overshoots by up to one row, and this cuts the text back to the exact byte. The
        // two rows that use it differ by a single byte, on either side of what is still read, so
        // the size must be exact.
        added.resize(size - 53);
        std::string step = "Svoboda,41,18000\tSvoboda,41,18000";
        // Each line of the script is one run of the editor, so a real line end here would begin
        // another step. The editor turns the two characters \n back into one.
        for (const char c : added) step += c == '\n' ? std::string("\\n") : std::string(1, c);
        return step + "\n";
    };
    const struct {
        const char* what;
        std::optional<std::string> registerBytes;
        std::string steps;    // one line per run of the editor
        std::string answers;  // to "edit again?"
        int status;
        std::optional<std::string> after;
        std::string error;  // a piece of standard error; all of it where @KEPT@ names the kept file
                            // (@QUOTED@: as a word for the shell)
        std::string kept;   // a piece of the edit kept for the user
        // Put after "edit" on the command line. They come last in the table because few rows have
        // any.
        std::vector<std::string> options;
    } cases[] = {
        {"a changed salary is saved",
         Two,
         "25000.5\t26000\n",
         "",
         0,
         Record("Novak", 35, 26000) + Record("Svoboda", 41, 18000),
         Saved(2, 2),
         "",
         {}},
        {"a full register",
         Records(100),
         "W100,100,100000\tW100,100,5\n",
         "",
         0,
         Records(99) + Record("W100", 100, 5),
         Saved(100, 100),
         "",
         {}},
        {"quietly",
         Two,
         "25000.5\t26000\n",
         "",
         0,
         Record("Novak", 35, 26000) + Record("Svoboda", 41, 18000),
         "",
         "",
         {"-q"}},
        {"no change, no save", Two, "keep\n", "", 0, Two, "pracdat: prac.dat: no changes made\n", "", {}},
        {"a new worker in a register yet to be made",
         std::nullopt,
         "salary\tsalary\\nEva,30,100\n",
         "",
         0,
         Record("Eva", 30, 100),
         Saved(1, std::nullopt),
         "",
         {}},
        {"an error, then edited again and mended",
         Two,
         "25000.5\t25x\n25x\t1\n",
         "y\n",
         0,
         Record("Novak", 35, 1) + Record("Svoboda", 41, 18000),
         ".csv:2: salary: '25x': 'x' is no part of a number; write the number alone\n",
         "",
         {}},
        {"an error, then given up: the edit is kept",
         Two,
         "41\t4x1\n",
         "n\n",
         1,
         Two,
         "pracdat: prac.dat is unchanged; the edit is kept in ",
         "Svoboda,4x1,18000",
         {}},
        {"given up on a register yet to be made",
         std::nullopt,
         "salary\tsalary\\nEva,x,1\n",
         "n\n",
         1,
         std::nullopt,
         "pracdat: nothing is saved; the edit is kept in ",
         "Eva,x,1",
         {}},
        {"an error, and no answer", Two, "41\t4x1\n", "", 1, Two, "pracdat: edit again? (y/n) ", "Svoboda,4x1", {}},
        {"an edit of 1 MiB exactly is read and judged",
         Two,
         grownTo(1024 * 1024),
         "n\n",
         1,
         Two,
         ".csv:102: row: more than 100 workers; a register holds at most 100\n",
         "Eva,30,100",
         {}},
        {"one a byte larger is not, and is kept",
         Two,
         grownTo(1024 * 1024 + 1),
         "",
         1,
         Two,
         ".csv: larger than any register's text (1 MiB)\npracdat: prac.dat is unchanged; the edit is kept in ",
         "Eva,30,100",
         {}},
        {"an edit the editor removed: nothing to keep",
         Two,
         "remove\n",
         "",
         1,
         Two,
         "pracdat: prac.dat is unchanged\n",
         "",
         {}},
        {"the editor fails",
         Two,
         "exit 3\n",
         "",
         1,
         Two,
         "ended with status 3\npracdat: prac.dat is unchanged\n",
         "",
         {}},
        {"the editor fails on a register yet to be made",
         std::nullopt,
         "exit 3\n",
         "",
         1,
         std::nullopt,
         "ended with status 3\npracdat: nothing is saved\n",
         "",
         {}},
        {"a file that is plainly no register is not edited",
         textNotRegister,
         "keep\n",
         "",
         1,
         textNotRegister,
         "pracdat: prac.dat: CSV or JSON text, not a register; 'pracdat import' reads it; --force replaces it\n"
         "pracdat: prac.dat is unchanged\n",
         "",
         {}},
        {"unless forced",
         textNotRegister,
         "keep\n",
         "",
         0,
         textNotRegister,
         "pracdat: prac.dat: no changes made\n",
         "",
         {"--force"}},
        // An edit that leaves no worker asks first, as import refuses it.
        {"emptied, answered yes",
         Record("Eva", 30, 100),
         "Eva,30,100\t\n",
         "y\n",
         0,
         "",
         "pracdat: prac.dat: the edit leaves no worker (there was 1); save the register empty? (y/n) "
         "pracdat: prac.dat: workers: 1 removed\n  'Eva' (was 1): removed, age 30, salary 100\n" +
             Saved(0, 1),
         "",
         {}},
        {"emptied, answered no",
         Record("Eva", 30, 100),
         "Eva,30,100\t\n",
         "n\n",
         1,
         Record("Eva", 30, 100),
         "pracdat: prac.dat: the edit leaves no worker (there was 1); save the register empty? (y/n) "
         "pracdat: prac.dat is unchanged; the edit is kept in @KEPT@\n"
         "pracdat: to take it in: pracdat import @QUOTED@\n",
         "name,age,salary",
         {}},
        {"emptied, and no answer",
         Record("Eva", 30, 100),
         "Eva,30,100\t\n",
         "",
         1,
         Record("Eva", 30, 100),
         "pracdat: prac.dat: the edit leaves no worker (there was 1); save the register empty? (y/n) "
         "pracdat: prac.dat is unchanged; the edit is kept in @KEPT@\n"
         "pracdat: to take it in: pracdat import @QUOTED@\n",
         "name,age,salary",
         {}},
        {"emptied as allowed", Record("Eva", 30, 100), "Eva,30,100\t\n", "", 0, "", Saved(0, 1), "", {"--allow-empty"}},
    };
    for (const auto& c : cases) {
        Call call{{"edit"}, c.registerBytes, c.answers};
        call.arguments.insert(call.arguments.end(), c.options.begin(), c.options.end());
        // Written beside the working directory and not in it, so that the script does not show up
        // in run.entries.
        call.prepare = [&c](const std::string& dir) { e2e::WriteFile(dir + "/../side/edits", c.steps); };
        // The state directory is set to a place inside the run's own tree. Kept edits can be found
        // there afterwards, the checks can see that nothing was left, and the home of whoever runs
        // the tests is not touched.
        call.environment = {{"VISUAL", ""},
                            {"EDITOR", e2e::EditorCommand()},
                            {"PRAC_TEST_EDITS", "@SIDE@edits"},
                            {StateVariable(), "@SIDE@state"}};
        const Outcome run = Pracdat(call);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.error;
        EXPECT_EQ(run.registerBytes, c.after) << c.what;
        // These rows state standard error in full, down to the command that takes the edit in. Its
        // path is not known beforehand, so the marks are filled in from what the program itself
        // said.
        if (c.error.find("@KEPT@") != std::string::npos) {
            std::string whole = c.error;
            // cmd knows only double quotes, and a POSIX shell is given single ones, inside which
            // nothing is expanded.
            const std::string kept = KeptAsNamed(run.error), quote = e2e::OnWindows() ? "\"" : "'";
            // Each mark is searched for from the beginning again until none is left. This ends
            // because neither value holds a mark itself.
            for (const auto& [mark, value] : {std::pair{"@KEPT@", kept}, std::pair{"@QUOTED@", quote + kept + quote}})
                for (std::size_t at; (at = whole.find(mark)) != std::string::npos;)
                    whole.replace(at, std::string(mark).size(), value);
            EXPECT_EQ(run.error, whole) << c.what;
        }
        EXPECT_NE(run.error.find(c.error.substr(0, c.error.find("@KEPT@"))), std::string::npos)
            << c.what << ": " << run.error;
        // An empty piece is found in any text, so the check above would pass whatever was said.
        // The quiet row needs this one to prove that nothing was.
        if (c.error.empty()) {
            EXPECT_EQ(run.error, "") << c.what;
        }
        // A save that replaced the register keeps it beside the new one.
        const bool replaced = c.registerBytes && c.after != c.registerBytes;
        // Compares with the old register only where its bytes changed. A new register has none to
        // keep, and an edit without a change makes no step back.
        EXPECT_EQ(run.stepBackBytes, replaced ? c.registerBytes : std::nullopt) << c.what;
        std::vector<std::string> names;
        if (c.after) names.push_back("prac.dat");
        if (replaced) names.push_back("prac.dat~");
        EXPECT_EQ(run.entries, names) << c.what;
        // What was typed stays where the message says, and only then.
        if (c.kept.empty()) {
            EXPECT_EQ(run.error.find("the edit is kept"), std::string::npos) << c.what;
            if (!e2e::OnWindows()) {
                // Every edit works on a scratch file under this directory. An empty list shows
                // that it was removed again, also where the editor failed or took the file away
                // itself.
                EXPECT_EQ(Entries(run.directory + "/side/state/pracdat"), std::vector<std::string>{}) << c.what;
            }
        } else {
            // Reads the file under the very name in the message, turned into a path of this
            // machine, so a message that named the wrong file would fail here.
            const std::string kept = e2e::ReadFile(KeptEdit(run.error));
            EXPECT_NE(kept.find(c.kept), std::string::npos) << c.what << ": " << run.error;
        }
    }
}

// Without VISUAL and EDITOR, Debian's way to the user's editor, then the
// system's, then vi; an editor that cannot be run is said to be so.
TEST(PracdatEdit, TheEditorFallsBackAsDebianDoes) {
    if (e2e::OnWindows()) GTEST_SKIP() << "Windows' editor is Notepad";
    if (e2e::Launcher() != nullptr) GTEST_SKIP() << "the launcher is found through PATH, which this test sets";
    const struct {
        const char* what;
        // The names that get a script in the only directory of PATH. What is not listed here does
        // not exist for pracdat, whatever the machine has installed.
        std::vector<std::string> present;  // editors in PATH
        std::string editorVariable;
        int status;
        std::string used;
        std::string error;
    } cases[] = {
        {"sensible-editor first",
         {"sensible-editor", "editor"},
         "",
         0,
         "sensible-editor\n",
         "pracdat: prac.dat: no changes made\n"},
        {"then editor", {"editor"}, "", 0, "editor\n", "pracdat: prac.dat: no changes made\n"},
        {"then vi", {}, "", 1, "", "pracdat: the editor 'vi' cannot be run\npracdat: prac.dat is unchanged\n"},
        {"EDITOR before them",
         {"sensible-editor"},
         "editor-of-choice",
         0,
         "editor-of-choice\n",
         "pracdat: prac.dat: no changes made\n"},
        {"an editor that does not exist",
         {},
         "no-such-editor --wait",
         1,
         "",
         "pracdat: the editor 'no-such-editor --wait' cannot be run\npracdat: prac.dat is unchanged\n"},
    };
    for (const auto& c : cases) {
        Call call{{"edit"}, Two};
        // Makes side/bin with a small shell script for each editor. A script adds its own name to
        // side/used when it runs, which tells afterwards which one was chosen and that it ran
        // once. It leaves the register's text alone, so the run ends with "no changes made".
        call.prepare = [&c](const std::string& dir) {
            const std::string bin = dir + "/../side/bin";
            mkdir(bin.c_str(), 0755);
            std::vector<std::string> editors = c.present;
            // A variable with a blank in it is a command with arguments, and the row that has one
            // is about an editor that is not there. It gets no script; a plain name does.
            if (!c.editorVariable.empty() && c.editorVariable.find(' ') == std::string::npos)
                editors.push_back(c.editorVariable);
            for (const std::string& editor : editors) {
                e2e::WriteFile(bin + "/" + editor, "#!/bin/sh\necho " + editor + " >> \"" + dir + "/../side/used\"\n");
                chmod((bin + "/" + editor).c_str(), 0755);
            }
        };
        // PATH holds nothing but the directory made above, so an editor of the machine cannot be
        // found by accident. The scripts still work, since they name /bin/sh by its full path and
        // echo is built into the shell.
        call.environment = {{"VISUAL", ""}, {"EDITOR", c.editorVariable}, {"PATH", "@SIDE@bin"}};
        const Outcome run = Pracdat(call);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.error;
        // The shell may say first why it could not run the command.
        EXPECT_EQ(run.error.substr(run.error.size() - std::min(run.error.size(), c.error.size())), c.error) << c.what;
        // Where no editor could be run, nothing was noted, and the text expected is empty.
        EXPECT_EQ(e2e::ReadFile(run.directory + "/side/used"), c.used) << c.what;
        EXPECT_EQ(run.registerBytes, Two) << c.what;
    }
}

// The edit cannot be led astray: not by another user who may write the
// directory for temporary files, not by a save of the register while the
// editor is open, not by a signal, and the editor is the user's however long.
Call EditCall(const std::string& steps) {
    Call call{{"edit"}, Two};
    // The steps are captured by value: the function is stored in the Call and runs after EditCall
    // has returned, when a reference to its parameter might no longer be valid.
    call.prepare = [steps](const std::string& dir) {
        e2e::WriteFile(dir + "/../side/edits", steps);
        // The mode given to mkdir is reduced by the umask of the process, so chmod has to follow
        // to make the directory really open to everyone.
        mkdir((dir + "/../side/tmp").c_str(), 0777);
        chmod((dir + "/../side/tmp").c_str(), 0777);  // anyone may write here, and it is not sticky
    };
    // Tests replace entries of this list by their index: 1 is EDITOR, 3 the state directory and,
    // on POSIX systems, 4 is HOME. New variables have to be added at the end, or those tests would
    // change the wrong one.
    call.environment = {{"VISUAL", ""}, {"EDITOR", e2e::EditorCommand()}, {"PRAC_TEST_EDITS", "@SIDE@edits"}};
    // No state directory to be had (as for a user without a home): the
    // directory for temporary files, where others may write, then. Wine
    // itself keeps to TMPDIR; Windows programs take TMP.
    call.environment.push_back({StateVariable(), ""});
    // HOME is the second place where a state directory could be made. Emptying it as well leaves
    // only the directory for temporary files.
    if (!e2e::OnWindows()) call.environment.push_back({"HOME", ""});
    call.environment.push_back({e2e::OnWindows() ? "TMP" : "TMPDIR", "@SIDE@tmp"});
    return call;
}

TEST(PracdatEdit, AnotherUsersFileInTheTemporaryDirectoryIsNeverRead) {
    // The editor's script puts a file of its own making, with a worker named Mallory, in the place
    // of the scratch file, as another user could in a directory open to all. The register must
    // come out unchanged, and the name must not even appear in a message, which would show that
    // the planted text was read.
    const Outcome run = Pracdat(EditCall("plant\tname,age,salary\nMallory,1,1000000\n"));
    EXPECT_EQ(run.registerBytes, Two);
    EXPECT_EQ(run.error.find("Mallory"), std::string::npos);
    if (e2e::OnWindows()) {
        // The directory is held open: nobody can move it.
        EXPECT_NE(run.error.find("ended with status 93"), std::string::npos) << run.error;
    } else {
        EXPECT_EQ(run.status, 0) << run.error;
        // The scratch file that pracdat itself made still holds what it held at the start, so the
        // edit counts as one without a change and not as a failure.
        EXPECT_EQ(run.error, "pracdat: prac.dat: no changes made\n");
    }
}

// Another program saved the register while the editor ran: nothing is
// saved over it, whether its size told or only its bytes do.
TEST(PracdatEdit, ARegisterSavedMeanwhileIsNotOverwritten) {
    std::string sameSize = Two;
    // Turns the lowest bit of the last byte, which belongs to the salary of the second worker. The
    // size stays the same, so only a comparison of the bytes can notice the change.
    sameSize.back() = static_cast<char>(sameSize.back() ^ 1);
    const struct {
        const char* what;
        // Tells the scripted editor how to alter the register while it runs: with an empty value
        // it adds a byte, and with "same" it keeps the size.
        const char* size;  // PRAC_TEST_TOUCH_SIZE
        std::string after;
    } ways[] = {
        {"grown by a byte", "", Two + "x"},
        {"as large as before", "same", sameSize},
    };
    for (const auto& way : ways) {
        Call call = EditCall("25000.5\t26000\n");
        // The register is touched by the editor itself, which puts the change between the moment
        // when pracdat read the register and the moment when it would save, with no need for
        // timing.
        call.environment.push_back({"PRAC_TEST_TOUCH", "@WORK@prac.dat"});
        call.environment.push_back({"PRAC_TEST_TOUCH_SIZE", way.size});
        const Outcome run = Pracdat(call);
        EXPECT_EQ(run.status, 1) << way.what;
        // The bytes of the other program must be there, not those from before the edit: nothing is
        // put back either.
        EXPECT_EQ(run.registerBytes, way.after) << way.what;
        const std::string said =
            "pracdat: prac.dat: changed while it was being edited; nothing is saved, and the edit is "
            "kept in ";
        // An ASSERT, because the next line takes the name of the kept file from this message and
        // has nothing to read without it.
        ASSERT_EQ(run.error.compare(0, said.size(), said), 0) << way.what << ": " << run.error;
        // The salary typed in the editor is in the kept file, so the work is not lost although it
        // could not be saved.
        EXPECT_NE(e2e::ReadFile(KeptEdit(run.error)).find("Novak,35,26000\r\n"), std::string::npos) << run.error;
    }
}

// An edit is never lost: a signal that would end pracdat while the editor
// runs (a hang-up of the whole terminal, a termination, a fault signal sent
// from outside) waits for the editor, then ends pracdat with what was typed
// kept where a reboot leaves it, named with the command that takes it in;
// so does an editor that is killed, and so does a signal at any question
// asked afterwards. What was not changed is removed, as it always was; the
// keys that interrupt are the editor's while it runs.
TEST(PracdatEdit, ASignalOrAKilledEditorNeverLosesWhatWasTyped) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX signals";
    // `change` begins with a tab because it is added to a command of the script:
    // "hangup\t25000.5\t26000" makes the change and then sends the signal. Without it the same
    // command sends the signal with nothing typed, which gives each kind of ending its second row.
    const std::string change = "\t25000.5\t26000", wrongAge = "35\tzz",
                      emptied = "Novak,35,25000.5\r\\nSvoboda,41,18000\t";
    const std::string again = "edit again? (y/n) ", empty = "save the register empty? (y/n) ";
    const std::string changed = Record("Novak", 35, 26000) + Record("Svoboda", 41, 18000);
    const struct {
        const char* what;
        std::string step;
        // Where this is set, the editor only makes a faulty or an empty edit, and the signal comes
        // when the question appears on standard error. The text is also the start of the last
        // words expected from the program.
        std::string question;  // at which the signal is sent; none: the editor sends it
        int sent;
        // A program ended by a signal has no exit status, and the rows say -1 for it. In the rows
        // with 0 here, pracdat outlives the signal or the death of the editor and ends by itself.
        int signal;        // that ends pracdat; 0: it ends with `status`
        std::string kept;  // in the kept file; empty: nothing kept
        int status;
        std::string after;
    } cases[] = {
        {"the terminal hangs up after a save", "hangup" + change, "", 0, SIGHUP, "Novak,35,26000\r\n", -1, Two},
        {"the terminal hangs up before any", "hangup", "", 0, SIGHUP, "", -1, Two},
        {"pracdat is terminated after a save", "signal 15" + change, "", 0, SIGTERM, "Novak,35,26000\r\n", -1, Two},
        {"pracdat is terminated before any", "signal 15", "", 0, SIGTERM, "", -1, Two},
        {"a real-time signal glibc keeps for itself", "signal 32" + change, "", 0, 32, "Novak,35,26000\r\n", -1, Two},
        {"SIGSEGV sent from outside", "signal 11" + change, "", 0, SIGSEGV, "Novak,35,26000\r\n", -1, Two},
        {"SIGILL sent from outside", "signal 4" + change, "", 0, SIGILL, "Novak,35,26000\r\n", -1, Two},
        {"SIGBUS sent from outside", "signal 7" + change, "", 0, SIGBUS, "Novak,35,26000\r\n", -1, Two},
        {"SIGFPE sent from outside", "signal 8" + change, "", 0, SIGFPE, "Novak,35,26000\r\n", -1, Two},
        {"SIGSEGV sent from outside before any", "signal 11", "", 0, SIGSEGV, "", -1, Two},
        {"the editor is killed after a save", "killed" + change, "", 0, 0, "Novak,35,26000\r\n", 1, Two},
        {"the editor is killed before any", "killed", "", 0, 0, "", 1, Two},
        {"Ctrl-C in the editor is the editor's", "signal 2" + change, "", 0, 0, "", 0, changed},
        {"a hang-up at the question after an invalid edit", wrongAge, again, SIGHUP, SIGHUP, "Novak,zz,", -1, Two},
        {"a termination there", wrongAge, again, SIGTERM, SIGTERM, "Novak,zz,", -1, Two},
        {"Ctrl-C there", wrongAge, again, SIGINT, SIGINT, "Novak,zz,", -1, Two},
        {"SIGSEGV sent from outside there", wrongAge, again, SIGSEGV, SIGSEGV, "Novak,zz,", -1, Two},
        {"SIGFPE sent from outside there", wrongAge, again, SIGFPE, SIGFPE, "Novak,zz,", -1, Two},
        {"a hang-up at the question before emptying", emptied, empty, SIGHUP, SIGHUP, "name,age,salary\r\n\r\n", -1,
         Two},
        {"SIGBUS sent from outside there", emptied, empty, SIGBUS, SIGBUS, "name,age,salary\r\n\r\n", -1, Two},
    };
    for (const auto& c : cases) {
        // qemu-user numbers the real-time signals as its host does, and
        // takes a fault signal sent from outside for one of its own: the
        // program under it never sees that one wait.
        const bool fault = c.signal == SIGSEGV || c.signal == SIGBUS || c.signal == SIGILL || c.signal == SIGFPE;
        // Such a row is passed over only when the programs run under an emulator. Natively, all of
        // them are run.
        if ((c.signal >= 32 || fault) && e2e::Target() != nullptr) continue;
        Call call = EditCall(c.step + "\n");
        // EditCall leaves the state directory empty, to force the use of the temporary one. Here
        // it gets a real place, since the test is about where an edit is kept.
        call.environment[3] = {StateVariable(), "@SIDE@state"};
        // Built by hand and not through Pracdat, because a Call has no fields for the process
        // group, the pipe or the signal to send.
        e2e::Session session{""};
        session.binary = e2e::PracdatBinary();
        session.arguments = call.arguments;
        session.registerBytes = call.registerBytes;
        session.prepare = call.prepare;
        session.environment = call.environment;
        session.ownProcessGroup = true;  // the hang-up goes to the whole group
        if (!c.question.empty()) {
            session.in = e2e::Stream::Pipe;  // the question waits for an answer
            // The signal is tied to the text of the question and not to a delay, so it arrives
            // when pracdat is waiting for the answer, however slow the machine is.
            session.signalAtError = {{c.question, c.sent}};
        }
        const Outcome run = e2e::Run(session);
        // The program must end by the very signal it got, after it has put the edit in its place,
        // so that whoever started it sees the true cause.
        EXPECT_EQ(run.signal, c.signal) << c.what << ": " << run.error;
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.error;
        EXPECT_EQ(run.registerBytes, c.after) << c.what;
        const std::string state = run.directory + "/side/state/pracdat";
        if (c.kept.empty()) {
            EXPECT_EQ(run.error.find("the edit is kept"), std::string::npos) << c.what << ": " << run.error;
            // Nothing was typed, so the scratch file has to be gone in spite of the signal.
            EXPECT_EQ(Entries(state), std::vector<std::string>{}) << c.what;
            continue;
        }
        // Kept under the state directory, for this user alone.
        const std::string kept = KeptEdit(run.error);
        struct stat file {
        }, directory{}, parent{};
        // Four things are asked in a row: the path lies under the state directory, and the file,
        // its own directory and the state directory exist. If one fails, the structures would hold
        // zeros and the checks below would only report wrong modes, so the case ends here with its
        // message.
        if (kept.compare(0, state.size() + 1, state + "/") != 0 || stat(kept.c_str(), &file) != 0 ||
            stat(kept.substr(0, kept.rfind('/')).c_str(), &directory) != 0 || stat(state.c_str(), &parent) != 0) {
            ADD_FAILURE() << c.what << ": not kept under " << state << ": " << run.error;
            continue;
        }
        EXPECT_NE(e2e::ReadFile(kept).find(c.kept), std::string::npos) << c.what;
        // 0600 for the file and 0700 for the two directories above it keep names and salaries from
        // other users of the machine, whatever the umask is.
        EXPECT_EQ(file.st_mode & 07777, 0600u) << c.what;
        EXPECT_EQ(directory.st_mode & 07777, 0700u) << c.what;
        EXPECT_EQ(parent.st_mode & 07777, 0700u) << c.what;
        // The last words name it, and the command that takes it in, right
        // after the question where one was asked.
        const std::string said = c.question + "pracdat: prac.dat is unchanged; the edit is kept in " + kept +
                                 "\npracdat: to take it in: pracdat import '" + kept + "'\n";
        // Only the end is compared, since the signal or the faulty edit may have brought other
        // lines before it.
        EXPECT_EQ(run.error.substr(run.error.size() - std::min(said.size(), run.error.size())), said) << c.what;
        // The command that the message offers is now run for real against the old register, which
        // shows that the kept file can be used and is not just there.
        Call taking{{"import", kept}, Two};
        if (c.kept == "Novak,zz,") {  // mended first, as the user would
            e2e::WriteFile(kept, "name,age,salary\nNovak,35,26000\nSvoboda,41,18000\n");
        } else if (!c.question.empty()) {  // emptying, as the user then asks
            taking.arguments.push_back("--allow-empty");
        }
        const Outcome taken = Pracdat(taking);
        EXPECT_EQ(taken.status, 0) << c.what << ": " << taken.error;
        // Either the register is emptied, as the user had meant to, or it has the raised salary.
        // Both are what the edit would have saved without the signal.
        EXPECT_EQ(taken.registerBytes, c.kept == "name,age,salary\r\n\r\n" ? "" : changed) << c.what;
    }
}

// Without a state directory of its own, the user's home has one made.
TEST(PracdatEdit, AKeptEditLivesInTheHomesStateDirectory) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX homes";
    Call call = EditCall("41\t4x1\n");
    // Index 3 stays empty, so that no state directory is named, and index 4 gives a home. This is
    // the usual state of a user who has set neither by hand.
    call.environment[3] = {StateVariable(), ""};
    call.environment[4] = {"HOME", "@SIDE@home"};
    // Takes the place of the preparation from EditCall, so the script has to be written again
    // here. Only the home itself is made; everything below it is left for pracdat to make.
    call.prepare = [](const std::string& dir) {
        e2e::WriteFile(dir + "/../side/edits", "41\t4x1\n");
        mkdir((dir + "/../side/home").c_str(), 0755);
    };
    call.input = "n\n";  // not edited again: kept
    const Outcome run = Pracdat(call);
    EXPECT_EQ(run.status, 1) << run.error;
    const std::string state = run.directory + "/side/home/.local/state/pracdat/";
    const std::string kept = KeptEdit(run.error);
    ASSERT_EQ(kept.compare(0, state.size(), state), 0) << run.error;
    EXPECT_NE(e2e::ReadFile(kept).find("Svoboda,4x1,18000"), std::string::npos);
    // Each level is looked at on its own: 0700 on the last one would not show whether those above
    // it were made with a wider mode.
    for (const std::string made : {"/side/home/.local", "/side/home/.local/state", "/side/home/.local/state/pracdat"}) {
        struct stat status {};
        ASSERT_EQ(stat((run.directory + made).c_str(), &status), 0) << made;
        EXPECT_EQ(status.st_mode & 07777, 0700u) << made;
    }
}

// The editor starts with no signal held and none ignored but what pracdat
// was started to ignore: under nohup a hang-up ends neither, though pracdat
// catches the signals it cleans up after.
TEST(PracdatEdit, TheEditorStartsWithTheSignalDispositionsPracdatWasGivenHoweverLongItsCommand) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX signals";
    if (e2e::Launcher() != nullptr) GTEST_SKIP() << "the editor's dispositions would be its launcher's";
    const struct {
        std::vector<int> ignored;  // when pracdat starts
        // The two lines in the form of Linux's /proc/self/status. Each mask is hexadecimal with
        // bit 0 for signal 1, so the 1 at the end means that SIGHUP alone is ignored. Any signal
        // that pracdat had blocked or set to be ignored for itself, and not put back for the
        // editor, would show as another bit.
        const char* report;
    } cases[] = {
        {{}, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"},
        {{SIGHUP}, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000001\n"},
    };
    for (const auto& c : cases) {
        Call call = EditCall("dispositions\n");
        // A command of 2,000 bytes: a variable for the editor, then the editor.
        call.environment[1].second = "PRAC_TEST_PAD=" + std::string(2000, 'x') + " " + e2e::EditorCommand();
        call.environment.push_back({"PRAC_TEST_REPORT", "@SIDE@report"});
        e2e::Session session{""};
        session.binary = e2e::PracdatBinary();
        session.arguments = call.arguments;
        session.registerBytes = call.registerBytes;
        session.prepare = call.prepare;
        session.environment = call.environment;
        // Set before pracdat starts, as nohup does for a hang-up. A program hands ignored signals
        // on to what it runs, while signals that it catches return to their default there, so
        // pracdat has to remember that this one was ignored.
        session.ignoredSignals = c.ignored;
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.status, 0) << run.error;
        EXPECT_EQ(e2e::ReadFile(run.directory + "/side/report"), c.report);
        // Nothing was changed in this edit, so its scratch file must be gone from the temporary
        // directory too.
        EXPECT_EQ(Entries(run.directory + "/side/tmp"), std::vector<std::string>{});
    }
}

// A register that is no file is not waited for, and one without end is
// read no further than prac loads it.
TEST(PracdatShow, ANamedPipeIsNotWaitedForAndAnEndlessDeviceNotReadWhole) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX named pipes and devices";
    // Opening a named pipe to read normally waits until somebody opens it to write, and nobody
    // does here. A pracdat that opened it in the plain way would hang until the harness ended it.
    const Outcome pipe = Pracdat(
        {{"show"}, std::nullopt, "", "C", [](const std::string& dir) { mkfifo((dir + "/prac.dat").c_str(), 0644); }});
    EXPECT_EQ(pipe.status, 1);
    EXPECT_EQ(pipe.error, "pracdat: prac.dat: a named pipe, not a register file\n");
    // The system's own words for what it refused.
    const Outcome directory = Pracdat(
        {{"show"}, std::nullopt, "", "C", [](const std::string& dir) { mkdir((dir + "/prac.dat").c_str(), 0755); }});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.error, "pracdat: prac.dat: Is a directory\n");
    // A link under the register's name to a device that gives zeros without end. Reading "to the
    // end of the file" would never finish.
    const auto zeros = [](const std::string& dir) {
        if (symlink("/dev/zero", (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE();
    };
    std::string listing;
    // Forty zero bytes are a valid record: a name of length 0, age 0 and salary 0. The device
    // therefore looks like a full register, and forced, show must list 100 such workers and then
    // stop.
    for (int i = 1; i <= 100; ++i)
        listing += std::to_string(i) + ":   jmeno: " + Blanks(20) + "  vek:     0  plat:       0.00\r\n";
    // A device is no register: refused, unless forced.
    const std::string device = "pracdat: prac.dat: a device, not a register file (--force takes it all the same)\n";
    for (const char* command : {"show", "check"}) {
        const Outcome refused = Pracdat({{command}, std::nullopt, "", "C", zeros});
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_EQ(refused.out, "") << command;
        EXPECT_EQ(refused.error, device) << command;
    }
    const Outcome show = Pracdat({{"show", "--force"}, std::nullopt, "", "C", zeros});
    EXPECT_EQ(show.status, 0);
    EXPECT_EQ(show.out, listing);
    // The message says "records past the 100th" without a number. For a file the number is counted
    // from its size, as in "2 records past the 100th", but here there is none to count.
    EXPECT_EQ(show.error, "pracdat: prac.dat: record 101: records past the 100th; prac loads only the first 100\n");
    const Outcome check = Pracdat({{"check", "--force"}, std::nullopt, "", "C", zeros});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "prac.dat: record 101: records past the 100th; prac loads only the first 100\n");
}

// The system's words are those of the refusal reported, though another
// refusal, of another reason with the same code, came before they were said:
// the close after a failed read or write (which a network file system may
// refuse as well), or the old bytes put back after a save's failed write.
TEST(PracdatWords, TheSystemsWordsAreThoseOfTheRefusalReported) {
    if (e2e::OnWindows()) GTEST_SKIP() << "errno values; Windows' words are those of its codes";
    // Each pair shares a code: 5 and 112.
    const std::string directory = "error:" + std::to_string(EISDIR), closeDenied = "close:" + std::to_string(EACCES);
    // The same idea for writing: the refusal to report comes first, and a second one follows with
    // words of its own.
    const std::string quota = "error:" + std::to_string(EDQUOT), closeFull = "close:" + std::to_string(ENOSPC);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        // Read by the build of pracdat made for these tests. PRAC_FAULT_ON names the kind of call
        // that fails and PRAC_FAULT how, PRAC_FAULT_AFTER delays this until another kind of call
        // was made, and PRAC_FAULT_THEN gives the second failure, which must not take over the
        // message.
        std::vector<std::pair<std::string, std::string>> fault;
        std::string error;      // the end of standard error
        bool inPlace = false;   // the register has a second link: a save rewrites it in place
        bool stepBack = false;  // a step back of one worker beside it
    } cases[] = {
        {"show's read of the register",
         {"show"},
         {{"PRAC_FAULT_ON", "read"}, {"PRAC_FAULT", directory}, {"PRAC_FAULT_THEN", closeDenied}},
         "pracdat: prac.dat: Is a directory\n"},
        {"import's read of its input",
         {"import", "in.csv"},
         {{"PRAC_FAULT_ON", "read"}, {"PRAC_FAULT", directory}, {"PRAC_FAULT_THEN", closeDenied}},
         "pracdat: in.csv: Is a directory\npracdat: prac.dat is unchanged\n"},
        {"a dry run's read of the register, after its lock",
         {"import", "--dry-run", "in.csv"},
         {{"PRAC_FAULT_ON", "read"},
          {"PRAC_FAULT_AFTER", "lock"},
          {"PRAC_FAULT", directory},
          {"PRAC_FAULT_THEN", closeDenied}},
         "pracdat: prac.dat: Is a directory\n"},
        {"edit's write of the file to edit",
         {"edit"},
         {{"PRAC_FAULT_ON", "write"}, {"PRAC_FAULT", quota}, {"PRAC_FAULT_THEN", closeFull}},
         "/prac.csv: Disk quota exceeded\n"},
        {"import's save in place: a record's write, then the old bytes put back",
         {"import", "in.csv"},
         {{"PRAC_FAULT_ON", "write"}, {"PRAC_FAULT", quota}, {"PRAC_FAULT_THEN", "write-at:" + std::to_string(ENOSPC)}},
         "pracdat: prac.dat: Disk quota exceeded\n",
         true},
        {"import's save in place: its last sync, then the sync of the old bytes put back",
         {"import", "in.csv"},
         {{"PRAC_FAULT_ON", "flush"},
          {"PRAC_FAULT_AFTER", "truncate"},
          {"PRAC_FAULT", quota},
          {"PRAC_FAULT_THEN", "flush:" + std::to_string(ENOSPC)}},
         "pracdat: prac.dat: Disk quota exceeded\n",
         true},
        {"undo's read of the step back",
         {"undo"},
         {{"PRAC_FAULT_ON", "read"}, {"PRAC_FAULT", directory}, {"PRAC_FAULT_THEN", closeDenied}},
         "pracdat: prac.dat~: Is a directory\npracdat: prac.dat is unchanged\n",
         false,
         true},
    };
    for (const auto& c : cases) {
        // Not the binary that the other tests run: only this one obeys the variables above.
        e2e::Session session;
        session.binary = e2e::PracdatFaultyBinary();
        session.arguments = c.arguments;
        session.registerBytes = Two;
        session.prepare = [&c](const std::string& dir) {
            e2e::WriteFile(dir + "/in.csv", "name,age,salary\nEva,30,100\n");
            // A second name makes the save rewrite the register in place, which is the way that
            // has old bytes to put back when a write fails. Without the link the rows marked so
            // would take another path and test nothing new.
            if (c.inPlace && link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0)
                ADD_FAILURE() << "link";
            if (c.stepBack) e2e::WriteFile(dir + "/prac.dat~", Record("Eva", 30, 100));
        };
        session.environment = c.fault;
        // Should edit get past the failing write, it would start this command, which ends with a
        // failure at once instead of opening a real editor and waiting for somebody.
        session.environment.push_back({"EDITOR", "false"});
        session.environment.push_back({StateVariable(), "@SIDE@state"});
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.status, 1) << c.what;
        // Also for the saves in place: the failed write may already have changed a part of the
        // register, so this shows that the old bytes were put back in full, although a second
        // failure was reported on the way.
        EXPECT_EQ(run.registerBytes, Two) << c.what;
        EXPECT_EQ(run.error.compare(0, 9, "pracdat: "), 0) << c.what << ": " << run.error;
        // Guards the next line, where a message shorter than the expected one would make the
        // subtraction of sizes wrap.
        ASSERT_GE(run.error.size(), c.error.size()) << c.what << ": " << run.error;
        EXPECT_EQ(run.error.substr(run.error.size() - c.error.size()), c.error) << c.what << ": " << run.error;
        // The end of the text alone could hide a line in front of it. With the same number of line
        // ends as expected, the second failure cannot have been reported on a line of its own.
        EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'),
                  std::count(c.error.begin(), c.error.end(), '\n'))
            << c.what << ": " << run.error;
    }
}

TEST(PracdatCheck, NamesWhatAKilledSaveLeftAndHowToRemoveIt) {
    // One leftover among three names that are close to it: one with too few characters in the
    // middle, one with '_' where the dot belongs, and one that belongs to another register. Naming
    // any of those would invite the user to remove a file that is his.
    const Outcome run = Pracdat({{"check"}, Two, "", "C", [](const std::string& dir) {
                                     e2e::WriteFile(dir + "/prac.dat.AbC123dEf456.tmp", "");
                                     e2e::WriteFile(dir + "/prac.dat.short.tmp", "");          // not a save's
                                     e2e::WriteFile(dir + "/prac.dat_AbC123dEf456.tmp", "");   // nor this
                                     e2e::WriteFile(dir + "/other.dat.XyZ123dEf456.tmp", "");  // another's
                                 }});
    EXPECT_EQ(run.status, 1);
    // The command is quoted for the shell of the platform. On POSIX systems "--" ends the options,
    // so that a file name that begins with '-' would still be taken as a name.
    const std::string remove =
        e2e::OnWindows() ? "del \"prac.dat.AbC123dEf456.tmp\"" : "rm -- 'prac.dat.AbC123dEf456.tmp'";
    EXPECT_EQ(run.out,
              "prac.dat: prac.dat.AbC123dEf456.tmp was left by a save that was killed; when no save is "
              "running, remove it: " +
                  remove + "\n");
    EXPECT_EQ(run.entries.size(), 5u);  // nothing removed
}

TEST(PracdatCommandLine, HelpVersionAndUsageErrors) {
    const Outcome help = Pracdat({{"--help"}});
    EXPECT_EQ(help.status, 0);
    // The 35 characters up to the blank after "[OPTION]... ". What follows is left open, so the
    // text of the help can change without touching this test.
    EXPECT_EQ(help.out.substr(0, 35), "Usage: pracdat COMMAND [OPTION]... ");
    const Outcome version = Pracdat({{"--version"}});
    EXPECT_EQ(version.status, 0);
    // Stops before the number, so that a new version does not break the test.
    EXPECT_EQ(version.out.substr(0, 15), "pracdat (prac) ");
    const struct {
        std::vector<std::string> arguments;
        // Only the middle of the text: each of these errors has the program's name in front and
        // the line about --help after it, which the loop adds.
        const char* message;
    } cases[] = {
        {{}, "no command given"},
        {{"list"}, "unknown command 'list'"},
        {{"show", "--loud"}, "unknown option '--loud'"},
        {{"show", "--verbose"}, "option '--verbose' does not apply to 'show'"},
        {{"diff", "a.dat"}, "'diff' compares two registers: pracdat diff OLD NEW"},
        {{"diff", "a.dat", "b.dat", "c.dat"}, "'diff' compares two registers: pracdat diff OLD NEW"},
        {{"diff", "-", "-"}, "standard input can be only one of the registers"},
        {{"edit", "-n"}, "option '--dry-run' does not apply to 'edit'"},
        {{"check", "--format=json"}, "option '--format' does not apply to 'check'"},
        {{"export", "--format=xml"}, "--format must be csv or json, not 'xml'"},
        {{"export", "--separator=|"}, "--separator must be ',' or ';', not '|'"},
        {{"export", "--format=json", "--separator=;"}, "--separator applies to CSV only"},
        {{"show", "--encoding=NO-SUCH-SET"}, "unknown character set 'NO-SUCH-SET'"},
        {{"import", "--to"}, "option '--to' needs a value"},
        {{"import", "--to="}, "--to needs a file name"},
        {{"export", "--bom=yes"}, "option '--bom' takes no value"},
        {{"show", "a.dat", "b.dat"}, "'show' takes at most one file"},
        {{"edit", "-"}, "'edit' needs a file; '-' cannot be used with it"},
        {{"undo", "-"}, "'undo' needs a file; '-' cannot be used with it"},
        {{"undo", "a.dat", "b.dat"}, "'undo' takes at most one file"},
        {{"undo", "-q"}, "option '--quiet' does not apply to 'undo'"},
        {{"--bom"}, "no command given; option '--bom' belongs to the command export"},
        {{"--encoding=CP852"},
         "no command given; option '--encoding' belongs to the commands show, check, export, "
         "import, edit, diff, undo"},
        {{"--force", "show"}, "option '--force' goes after the command: pracdat show --force"},
        {{"show", "-q"}, "option '--quiet' does not apply to 'show'"},
        {{"export", "--allow-empty"}, "option '--allow-empty' does not apply to 'export'"},
    };
    for (const auto& c : cases) {
        // A register is there in every case, so that a command wrongly accepted would have
        // something to list or to change, and the checks of the output and the register would
        // notice.
        const Outcome run = Pracdat({c.arguments, Two});
        // Status 2 marks a mistake on the command line, apart from 1, which the commands use when
        // they could not do what they were asked.
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.error, std::string("pracdat: ") + c.message + "\nTry 'pracdat --help' for more information.\n");
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(run.registerBytes, Two) << c.message;
    }
    // The C locale names no set (Windows always has its ANSI code page).
    if (!e2e::OnWindows()) {
        // A byte-order mark would claim that the text is UTF-8. In the C locale the names go out
        // as bytes of no known set, so pracdat refuses to make that claim and says which option
        // would make it true.
        EXPECT_EQ(Pracdat({{"export", "--bom"}, Two}).error,
                  "pracdat: --bom marks UTF-8 text; in the C locale this text is bytes in no named character set "
                  "(--file-encoding=UTF-8 makes it UTF-8)\nTry 'pracdat --help' for more information.\n");
    }
}

// One register of Czech names in each set such registers have been kept
// in, and the same names as UTF-8 text.
struct Typed {
    const char* charset;  // empty: ASCII, the same in every set
    std::string dvorak, stastna;
    // The default salary is that of the texts below. Tests pass 26000 when they want the same two
    // workers after a raise, so the register before and the one after differ in one salary and in
    // no name.
    std::string Register(double salary = 25000) const {
        return Record(dvorak, 40, salary) + Record(stastna, 30, 18000);
    }
};
// Declared before TypedNames, which copies it: objects of one source file are initialized in the
// order in which they stand.
const Typed Utf8Names{"UTF-8", "Dvo\xC5\x99\xC3\xA1k",
                      "\xC5\xA0\xC5\xA5"
                      "astn\xC3\xA1"};
// Tests pick entries by index: 0 is CP852, 1 is CP1250 and 2 is ISO-8859-2. The last two, UTF-8
// and plain ASCII, are the ones that a UTF-8 locale reads without being told anything. New sets go
// at the end.
const Typed TypedNames[] = {
    {"CP852", "Dvo\xFD\xA0k",
     "\xE6\x9C"
     "astn\xA0"},
    {"CP1250", "Dvo\xF8\xE1k",
     "\x8A\x9D"
     "astn\xE1"},
    {"ISO-8859-2", "Dvo\xF8\xE1k",
     "\xA9\xBB"
     "astn\xE1"},
    Utf8Names,
    {"", "Dvorak", "Stastna"},
};
const std::string CzechCsv =
    "name,age,salary\r\n" + Utf8Names.dvorak + ",40,25000\r\n" + Utf8Names.stastna + ",30,18000\r\n";
std::string CzechJson(const std::string& dvorak, const std::string& stastna) {
    return "[\n  {\"name\": \"" + dvorak + "\", \"age\": 40, \"salary\": 25000},\n  {\"name\": \"" + stastna +
           "\", \"age\": 30, \"salary\": 18000}\n]\n";
}

// In a UTF-8 locale, with no option and with the register's own set named:
// nothing reads a name in the wrong set, and nothing changes a register's
// set unasked.
TEST(PracdatCharsets, EachCommandKnowsTheSetOfTheNames) {
    if (e2e::OnWindows()) GTEST_SKIP() << "the locale's character set is POSIX's; see WindowsCzechConsole";
    for (const Typed& typed : TypedNames) {
        const std::string set = typed.charset;
        const std::string registerBytes = typed.Register();
        // True for the three sets of one byte per letter. In a UTF-8 locale their names are no
        // valid text, so commands that need to understand the names refuse them, and show, which
        // only passes bytes on, adds a warning.
        const bool foreign = !set.empty() && set != "UTF-8";
        const std::string said =
            "prac.dat: the names are not UTF-8 text; they look like " + set + ": try --encoding=" + set;
        // ASCII has no name of its own in the table. Any of the sets would read it the same, so
        // UTF-8 is named to give these rows something to pass.
        const std::string named = "--encoding=" + (set.empty() ? std::string("UTF-8") : set);
        const std::string csv = set.empty() ? "name,age,salary\r\nDvorak,40,25000\r\nStastna,30,18000\r\n" : CzechCsv;
        const struct {
            const char* what;
            std::vector<std::string> arguments;
            std::string input;
            int status;
            std::string out;
            std::string error;
            std::string after;  // the register after the run
            // Where this is empty, no editor is set up for the run. It stands last so that the
            // rows for the other commands can leave it out.
            std::string edits;  // for edit: the editor's script
        } cases[] = {
            {"show lists prac's bytes",
             {"show"},
             "",
             0,
             PracListing(registerBytes),
             foreign ? "pracdat: " + said + "\n" : "",
             registerBytes},
            {"show in the set named",
             {"show", named},
             "",
             0,
             "1:   jmeno:               " + (set.empty() ? std::string("Dvorak") : Utf8Names.dvorak) +
                 "  vek:    40  plat:   25000.00\r\n2:   jmeno:              " +
                 (set.empty() ? std::string("Stastna") : Utf8Names.stastna) + "  vek:    30  plat:   18000.00\r\n",
             "",
             registerBytes},
            {"check", {"check"}, "", foreign ? 1 : 0, foreign ? said + "\n" : "", "", registerBytes},
            {"check in the set named", {"check", named}, "", 0, "", "", registerBytes},
            {"export",
             {"export"},
             "",
             foreign ? 1 : 0,
             foreign ? "" : csv,
             foreign ? "pracdat: " + said + "\n" : "",
             registerBytes},
            {"export as JSON",
             {"export", "--format=json"},
             "",
             foreign ? 1 : 0,
             foreign       ? ""
             : set.empty() ? CzechJson("Dvorak", "Stastna")
                           : CzechJson(Utf8Names.dvorak, Utf8Names.stastna),
             foreign ? "pracdat: " + said + "\n" : "",
             registerBytes},
            {"export in the set named", {"export", named}, "", 0, csv, "", registerBytes},
            {"import of Czech names",
             {"import"},
             CzechCsv,
             foreign ? 1 : 0,
             "",
             foreign ? "pracdat: prac.dat: its names are in " + set +
                           ", and this would save names in UTF-8: --encoding=" + set +
                           " keeps the register's set, --encoding=UTF-8 makes the register UTF-8\n"
                           "pracdat: prac.dat is unchanged\n"
                     : "",
             foreign ? registerBytes : Utf8Names.Register()},
            {"import keeping the register's set",
             {"import", named},
             CzechCsv,
             0,
             "",
             "",
             set.empty() ? Utf8Names.Register() : registerBytes},
            {"import making the register UTF-8",
             {"import", "--encoding=UTF-8"},
             CzechCsv,
             0,
             "",
             "",
             Utf8Names.Register()},
            {"edit",
             {"edit"},
             "",
             foreign ? 1 : 0,
             "",
             foreign ? "pracdat: " + said + "\n" : "",
             foreign ? registerBytes : typed.Register(26000),
             "25000\t26000\n"},
            {"edit in the set named", {"edit", named}, "", 0, "", "", typed.Register(26000), "25000\t26000\n"},
        };
        for (const auto& c : cases) {
            Call call{c.arguments, registerBytes, c.input, "C.UTF-8"};
            if (!c.edits.empty()) {
                call.prepare = [&c](const std::string& dir) { e2e::WriteFile(dir + "/../side/edits", c.edits); };
                call.environment = {
                    {"VISUAL", ""}, {"EDITOR", e2e::EditorCommand()}, {"PRAC_TEST_EDITS", "@SIDE@edits"}};
            }
            const Outcome run = Pracdat(call);
            const std::string what = (set.empty() ? "ASCII" : set) + ": " + c.what;
            EXPECT_EQ(run.status, c.status) << what << ": " << run.error;
            EXPECT_EQ(run.out, c.out) << what;
            // The line about the save is not written in the rows, since it is the same in all of
            // them. It is added for the two commands that save, and only when they succeed.
            const bool saves = c.status == 0 && (c.arguments[0] == "import" || c.arguments[0] == "edit");
            EXPECT_EQ(WithoutChanges(run.error), c.error + (saves ? Saved(2, 2) : "")) << what;
            // The heart of the test: a refused import or edit leaves the foreign register as it
            // was, and a permitted one keeps its set unless --encoding=UTF-8 asked for the change.
            EXPECT_EQ(run.registerBytes, c.after) << what;
        }
    }
}

// Every CP852 byte is a CP1250 character too: names read in the wrong one of
// the two are text, and only their letters show that they are wrong.
TEST(PracdatCharsets, NamesThatReadFarBetterInAnotherSetAreSaidToBeWrong) {
    if (e2e::OnWindows()) GTEST_SKIP() << "the sets named by iconv; Windows' own default: see WindowsCzechConsole";
    // The register is in CP852 and the runs below name CP1250. Both sets have a character for each
    // of these bytes, so there is nothing invalid to trip over.
    const std::string registerBytes = TypedNames[0].Register();  // CP852
    const std::string said =
        "prac.dat: the names read as CP1250 look wrong; they look like CP852: try --encoding=CP852";
    const Outcome shown = Pracdat({{"show", "--encoding=CP1250"}, registerBytes, "", "C.UTF-8"});
    // show and check say the same words, but only check turns them into a status of 1, as it does
    // with its other findings.
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.error, "pracdat: " + said + "\n");
    const Outcome checked = Pracdat({{"check", "--encoding=CP1250"}, registerBytes, "", "C.UTF-8"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, said + "\n");
    // Named on the command line, the set is the user's word: said, and done.
    const Outcome exported = Pracdat({{"export", "--encoding=CP1250"}, registerBytes, "", "C.UTF-8"});
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.error, "pracdat: " + said + "\n");
    // The output really has the wrong letters: the byte FD, which is ř in CP852, is read as ý in
    // CP1250, and A0 becomes a no-break space. Export does as it was told and leaves the judgement
    // to the warning.
    EXPECT_EQ(exported.out,
              "name,age,salary\r\nDvo\xC3\xBD\xC2\xA0k,40,25000\r\n\xC4\x87\xC5\x9B"
              "astn\xC2\xA0,30,18000\r\n");
}

// A UTF-8 text without its byte-order mark, in a single-byte locale: read
// as UTF-8, with a line that says so, and saved in the locale's set; the
// locale's own text stays its own.
TEST(PracdatImport, Utf8WithoutItsMarkIsReadAsUtf8InASingleByteLocale) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX locales; see WindowsCzechConsole";
    const std::string locale = "cs_CZ.ISO-8859-2";  // made by scripts/setup --all
    // One expected register for all the rows: whether the text came in as UTF-8 or in the locale's
    // own set, the names are saved as ISO-8859-2.
    const std::string iso = TypedNames[2].Register();
    const struct {
        const char* what;
        std::string input;
        // LANGUAGE=en keeps the messages English in a Czech locale. The row without it shows the
        // same message in Czech, written in the bytes of ISO-8859-2.
        std::vector<std::pair<std::string, std::string>> environment;
        std::string error;
    } cases[] = {
        {"UTF-8 without its mark",
         CzechCsv,
         {{"LANGUAGE", "en"}},
         "standard input:1: read as UTF-8, not ISO-8859-2: its bytes are UTF-8 text, which ISO-8859-2 text hardly "
         "ever is (--file-encoding=ISO-8859-2 reads it as ISO-8859-2)\n" +
             Saved(2, 1)},
        // Czech words in the locale's set: "cte se jako UTF-8", "ulozeni".
        {"in Czech",
         CzechCsv,
         {{"PRACDAT_LOCALEDIR", e2e::CatalogDirectory()}},
         "standardn\xED vstup:1: \xE8te se jako UTF-8, ne jako ISO-8859-2: bajty jsou platn\xE9 UTF-8 a takov\xFD text v ISO-8859-2 t\xE9m\xEC\xF8 nikdy nevznikne (--file-encoding=ISO-8859-2 ho p\xF8"
         "e\xE8te jako ISO-8859-2)\npracdat: prac.dat: ulo\xBE"
         "eni 2 pracovn\xED"
         "ci (p\xF8"
         "edt\xEDm 1)\n"
         // The quotes this set lacks, as the C library writes them.
         "pracdat: prac.dat: nahrazen\xFD rejst\xF8\xEDk je uschov\xE1n v prac.dat~ (vr\xE1t\xED ho ,,pracdat undo\")\n"},
        {"the locale's own text",
         "name,age,salary\r\n" + TypedNames[2].dvorak + ",40,25000\r\n" + TypedNames[2].stastna + ",30,18000\r\n",
         {{"LANGUAGE", "en"}},
         Saved(2, 1)},
    };
    for (const auto& c : cases) {
        Call call{{"import"}, Record("Old", 1, 1), c.input, locale, nullptr, c.environment};
        const Outcome run = Pracdat(call);
        // The message asks about the locale because a system without it is the likeliest reason
        // for a failure here: the program would then run as in the C locale.
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.error << " (is " << locale << " made?)";
        EXPECT_EQ(WithoutChanges(run.error), c.error) << c.what;
        EXPECT_EQ(run.registerBytes, iso) << c.what;
    }
}

// In a single-byte locale names of another set are text too (every byte
// of CP852 is an ISO-8859-2 character), and only their letters show them
// wrong: an import over such a register is refused all the same, and over
// one in the locale's own set it saves.
TEST(PracdatCharsets, ASingleByteLocaleKeepsARegisterInAnotherSet) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX locales; see WindowsCzechConsoleImportsOverARegisterInItsSet";
    const std::string locale = "cs_CZ.ISO-8859-2";  // made by scripts/setup --all
    const Typed& iso = TypedNames[2];
    // The salary is 26000 against 25000 in the registers, so a save over the register in the
    // locale's set can be seen in its bytes, and a refusal in the others too.
    const std::string input = "name,age,salary\r\n" + iso.dvorak + ",40,26000\r\n" + iso.stastna + ",30,18000\r\n";
    const auto refused = [](const std::string& set) {
        return "pracdat: prac.dat: its names are in " + set +
               ", and this would save names in ISO-8859-2: --encoding=" + set +
               " keeps the register's set, --encoding=ISO-8859-2 makes the register ISO-8859-2\n"
               "pracdat: prac.dat is unchanged\n";
    };
    const struct {
        // The entry gives both the register before the run, through Register(), and the name of
        // its set for the messages of a failure.
        const Typed& typed;
        int status;
        std::string error;
        std::string after;
    } cases[] = {
        {iso, 0, Saved(2, 2), iso.Register(26000)},
        {TypedNames[0], 1, refused("CP852"), TypedNames[0].Register()},
        {TypedNames[1], 1, refused("CP1250"), TypedNames[1].Register()},
        {Utf8Names, 1, refused("UTF-8"), Utf8Names.Register()},
    };
    for (const auto& c : cases) {
        const Outcome run = Pracdat({{"import"}, c.typed.Register(), input, locale, nullptr, {{"LANGUAGE", "en"}}});
        const std::string what = std::string("over a register in ") + c.typed.charset;
        EXPECT_EQ(run.status, c.status) << what << ": " << run.error << " (is " << locale << " made?)";
        // The refusal offers two ways on, to keep the register's set or to change it, and both
        // name the option in full. The user need not know which set is which to copy one of them.
        EXPECT_EQ(WithoutChanges(run.error), c.error) << what;
        EXPECT_EQ(run.registerBytes, c.after) << what;
    }
}

// A register typed at a Czech Windows console (CP852), under Wine in a Czech
// locale (ANSI code page 1250, OEM 852): through export, a spreadsheet's
// CP1250 text and import back, byte for byte, with no option given.
TEST(PracdatCharsets, WindowsCzechConsole) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "for the Windows build";
    const std::string locale = "cs_CZ.UTF-8";
    const Typed& console = TypedNames[0];
    const std::string registerBytes = console.Register();
    // Czech numbers have a decimal comma: the fields are split by ';', as Czech Excel splits them.
    const std::string ansiCsv =
        "name;age;salary\r\nDvo\xF8\xE1k;40;25000\r\n\x8A\x9D"
        "astn\xE1;30;18000\r\n";

    // No option names a set: the console's code page is taken for the names in the register and
    // the ANSI code page for the text, so two different sets are at work in this one run.
    const Outcome exported = Pracdat({{"export"}, registerBytes, "", locale});
    EXPECT_EQ(exported.status, 0) << exported.error;
    EXPECT_EQ(exported.out, ansiCsv);
    EXPECT_EQ(exported.error, "");
    const Outcome json = Pracdat({{"export", "--format=json"}, registerBytes, "", locale});
    EXPECT_EQ(json.status, 0) << json.error;
    // JSON is UTF-8 whatever the code pages are, and its numbers have a point.
    EXPECT_EQ(json.out, CzechJson(Utf8Names.dvorak, Utf8Names.stastna));
    // As Czech Excel saves "CSV (oddeleny strednikem)": CP1250, semicolons.
    const std::string excel =
        "name;age;salary\r\nDvo\xF8\xE1k;40;25000\r\n\x8A\x9D"
        "astn\xE1;30;18000\r\n";
    // Three texts, in CP1250 twice and once as JSON in UTF-8, must all give the same CP852
    // register. Import is told neither the form nor the set.
    for (const std::string& text : {exported.out, json.out, excel}) {
        const Outcome imported = Pracdat({{"import"}, Record("Old", 1, 1), text, locale});
        EXPECT_EQ(imported.status, 0) << imported.error;
        EXPECT_EQ(imported.registerBytes, registerBytes);
    }
    // UTF-8 without its mark, as Notepad and LibreOffice save it: read as
    // UTF-8, not as the ANSI code page, and said so.
    const Outcome utf8 = Pracdat({{"import"}, Record("Old", 1, 1), CzechCsv, locale, nullptr, {{"LANGUAGE", "en"}}});
    EXPECT_EQ(utf8.status, 0) << utf8.error;
    // The register is in CP852 again, so reading the text as UTF-8 has not changed the set that
    // the names are saved in.
    EXPECT_EQ(utf8.registerBytes, registerBytes);
    EXPECT_EQ(WithoutChanges(utf8.error),
              "standard input:1: read as UTF-8, not CP1250: its bytes are UTF-8 text, which CP1250 text hardly ever "
              "is (--file-encoding=CP1250 reads it as CP1250)\n" +
                  Saved(2, 1));
    // show lists prac's bytes, and finds nothing to say.
    const Outcome shown = Pracdat({{"show"}, registerBytes, "", locale});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, PracListing(registerBytes));
    EXPECT_EQ(shown.error, "");
    // edit: the CSV in the ANSI code page for Notepad, saved back in CP852.
    Call edit = EditCall("25000\t26000\n");
    // EditCall puts Two in the register; this replaces it with the Czech names, and the next line
    // sets the Czech locale. The script needs no change, as the salary 25000 is written the same
    // with a decimal comma.
    edit.registerBytes = registerBytes;
    edit.locale = locale;
    const Outcome edited = Pracdat(edit);
    EXPECT_EQ(edited.status, 0) << edited.error;
    EXPECT_EQ(edited.registerBytes, console.Register(26000));
    // A register saved in the ANSI code page (as 1.2.0's import did) reads
    // as CP852 text too, but plainly wrongly: refused, with both ways on.
    const Outcome ansi = Pracdat({{"export"}, TypedNames[1].Register(), "", locale, nullptr, {{"LANGUAGE", "en"}}});
    // Export refuses here because CP852 was only assumed.
    // NamesThatReadFarBetterInAnotherSetAreSaidToBeWrong has the other case, in which the user
    // named the set and the export goes on.
    EXPECT_EQ(ansi.status, 1);
    EXPECT_EQ(ansi.out, "");
    EXPECT_EQ(ansi.error,
              "pracdat: prac.dat: the names read as CP852 look wrong; they look like CP1250: try "
              "--encoding=CP1250, or --encoding=CP852 to write them as CP852 all the same\n");
    // A CP1250 file's Czech quoted in a message: converted once, to CP1250
    // for a pipe that no console reads.
    const Outcome quoted = Pracdat({{"import"}, registerBytes, "name,age,salary\r\nEva,\xE8ty\xF8icet,1\r\n", locale});
    EXPECT_EQ(quoted.status, 1);
    // The word is looked for in the bytes of CP1250, with the line end after it. Had it been
    // converted twice on its way to the message, its two accented letters would be other bytes.
    EXPECT_NE(quoted.error.find(": \xE8ty\xF8icet\n"), std::string::npos) << quoted.error;
    EXPECT_EQ(quoted.registerBytes, registerBytes);
}

// Imported over a register in the console's set (CP852), Czech names from
// Excel's CP1250, a UTF-8 file or JSON are saved in CP852, with no option
// given; over a register in another set they are refused, unless
// --encoding names the set to save them in.
TEST(PracdatCharsets, WindowsCzechConsoleImportsOverARegisterInItsSet) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "for the Windows build";
    const Typed &console = TypedNames[0], &ansi = TypedNames[1];
    const std::string inputs[] = {
        "name;age;salary\r\nDvo\xF8\xE1k;40;26000\r\n\x8A\x9D"
        "astn\xE1;30;18000\r\n",  // Excel's CP1250
        "\xEF\xBB\xBFname;age;salary\r\n" + Utf8Names.dvorak + ";40;26000\r\n" + Utf8Names.stastna +
            ";30;18000\r\n",  // UTF-8, with its mark
        "[\n  {\"name\": \"" + Utf8Names.dvorak + "\", \"age\": 40, \"salary\": 26000},\n  {\"name\": \"" +
            Utf8Names.stastna + "\", \"age\": 30, \"salary\": 18000}\n]\n",
    };
    // The same words as in the test for POSIX locales, with CP852 as the set that would be saved:
    // on Windows it is the console that decides, not the locale.
    const auto refused = [](const std::string& set) {
        return "pracdat: prac.dat: its names are in " + set +
               ", and this would save names in CP852: --encoding=" + set +
               " keeps the register's set, --encoding=CP852 makes the register CP852\n"
               "pracdat: prac.dat is unchanged\n";
    };
    const struct {
        const char* what;
        std::string registerBytes;
        std::vector<std::string> options;
        int status;
        std::string error;
        std::string after;
    } cases[] = {
        {"over a CP852 register", console.Register(), {}, 0, Saved(2, 2), console.Register(26000)},
        {"over a CP1250 register", ansi.Register(), {}, 1, refused("CP1250"), ansi.Register()},
        {"over a UTF-8 register", Utf8Names.Register(), {}, 1, refused("UTF-8"), Utf8Names.Register()},
        {"over a CP1250 register, kept in its set",
         ansi.Register(),
         {"--encoding=CP1250"},
         0,
         Saved(2, 2),
         ansi.Register(26000)},
    };
    // Three texts over four registers make twelve runs. The result may depend only on the register
    // and the options, so the table has no column for the input.
    for (const std::string& input : inputs) {
        for (const auto& c : cases) {
            // The array begins with '['. The text with a byte-order mark begins with the byte EF
            // and so counts as CSV, as it should.
            std::vector<std::string> arguments = {"import", input[0] == '[' ? "--format=json" : "--format=csv"};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            const Outcome run =
                Pracdat({arguments, c.registerBytes, input, "cs_CZ.UTF-8", nullptr, {{"LANGUAGE", "en"}}});
            const std::string what = std::string(c.what) + ", from " + input.substr(0, 12);
            EXPECT_EQ(run.status, c.status) << what;
            EXPECT_EQ(WithoutChanges(run.error), c.error) << what;
            EXPECT_EQ(run.registerBytes, c.after) << what;
        }
    }
}

// What pracdat writes to a Windows console reaches the screen right in any
// code page: Wine shows a pseudo-terminal as a console, and passes the
// characters on in the terminal's UTF-8.
TEST(PracdatCharsets, WindowsConsoleShowsCzechLetters) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "for the Windows build";
    // Both standard input and standard output are terminals, which makes Wine treat them as a
    // console. Standard error is left as it is, so messages about a failure still arrive apart
    // from the output.
    const auto onConsole = [](std::vector<std::string> arguments, const std::optional<std::string>& registerBytes) {
        e2e::Session session;
        session.binary = e2e::PracdatBinary();
        session.arguments = std::move(arguments);
        session.registerBytes = registerBytes;
        session.locale = "cs_CZ.UTF-8";
        session.in = session.out = e2e::Stream::Terminal;
        return e2e::Run(session);
    };
    const Outcome help = onConsole({"--help"}, std::nullopt);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Pou\xC5\xBEit\xC3\xAD: pracdat P\xC5\x98\xC3\x8DKAZ"), std::string::npos) << help.out;
    const Outcome shown = onConsole({"show"}, TypedNames[0].Register());
    EXPECT_EQ(shown.status, 0);
    // The register is in CP852, and what the terminal receives is UTF-8. Only a part of the line
    // is compared, because a terminal may put its own control sequences between the parts.
    EXPECT_NE(shown.out.find(Utf8Names.dvorak + "  vek:    40"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(Utf8Names.stastna + "  vek:    30"), std::string::npos) << shown.out;
    // A text longer than a name's buffer, to its last worker.
    std::string hundred;
    // The name of a worker ends in his number, so that the first and the last can be told apart in
    // the output. A salary of 1000.5 * i gives 1000.5 for the first and the whole number 100050
    // for the hundredth.
    for (int i = 1; i <= 100; ++i) hundred += Record(TypedNames[0].dvorak + std::to_string(i), i, 1000.5 * i);
    const Outcome exported = onConsole({"export"}, hundred);
    EXPECT_EQ(exported.status, 0) << exported.error;
    // Name and fields are matched as one text, "1;1;1000,5" right after the letters, so the
    // letters and the numbers must come from the same row.
    for (const char* last : {"1;1;1000,5", "100;100;100050"})
        EXPECT_NE(exported.out.find(Utf8Names.dvorak + last), std::string::npos) << exported.out;
}

// File names as the user typed them, under Wine in a Czech locale (ANSI
// code page 1250, console 852): from the command line in UTF-16, opened by
// their wide names, and named in Czech messages without a letter garbled.
// Written to a pipe, messages are in CP1250, and a letter it lacks is '?'.
const std::string Cestina =
                      "\xC4\x8D"
                      "e\xC5\xA1tina.csv",
                  Cestina1250 =
                      "\xE8"
                      "e\x9Atina.csv";
// Pi has no place in either code page, so it tests what happens to a letter that cannot be
// converted at all: it must survive in the file's name, and only a message through a pipe may show
// '?' for it.
const std::string Dvorak = "Dvo\xC5\x99\xC3\xA1k", Dvorak1250 = "Dvo\xF8\xE1k", Pi = "\xCF\x80";

// Whether text that should be CP1250 holds UTF-8 read as CP1250: the lead
// bytes of Czech letters in UTF-8 are "Ă", "Ä" and "Ĺ" there, which Czech never uses.
bool Garbled(const std::string& cp1250) { return cp1250.find_first_of("\xC3\xC4\xC5") != std::string::npos; }

TEST(PracdatWindows, FileNamesAreTakenAndShownAsTyped) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "Windows' command line and file names";
    const std::string eva = Record("Eva", 30, 100);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string csv;  // the file named Cestina
        int status;
        std::string error;  // how standard error begins
        // The file is looked up under its UTF-8 name, which shows that it was made with the
        // letters typed and not with the '?' that stands in the message.
        std::string file;   // a register that the run must leave, by its name
        std::string bytes;
    } cases[] = {
        {"a text named in Czech, with a problem",
         {"import", Cestina},
         "name;age;salary\r\nEva;x;100\r\n",
         1,
         Cestina1250 + ":2: ",
         "prac.dat",
         Two},
        {"a register named with a letter that CP1250 lacks",
         {"import", Cestina, "--to=" + Dvorak + " " + Pi + ".dat"},
         "name;age;salary\r\nEva;30;100\r\n",
         0,
         "pracdat: " + Dvorak1250 + " ?.dat: ",
         Dvorak + " " + Pi + ".dat",
         eva},
        {"a register that is not there",
         {"show",
          "\xC5\xBD\xC3\xA1"
          "dn\xC3\xBD.dat"},
         "",
         1,
         "pracdat: \x8E\xE1"
         "dn\xFD.dat: ",
         "prac.dat",
         Two},
    };
    for (const auto& c : cases) {
        Call call{c.arguments, Two, "", "cs_CZ.UTF-8", [&c](const std::string& dir) {
                      // Only the rows that import need the text. In the row for show the file is
                      // left out, as it plays no part there.
                      if (!c.csv.empty()) e2e::WriteFile(dir + "/" + Cestina, c.csv);
                  }};
        const Outcome run = Pracdat(call);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.error;
        // Only the beginning is compared, up to the name and the colon, because the rest is in
        // Czech and is tested elsewhere. Garbled then looks at the whole text.
        EXPECT_EQ(run.error.substr(0, c.error.size()), c.error) << c.what;
        EXPECT_FALSE(Garbled(run.error)) << c.what << ": " << run.error;
        EXPECT_EQ(e2e::ReadFile(run.directory + "/work/" + c.file), c.bytes) << c.what;
    }
    // Listed by such a name; and what check names on a console, whose
    // characters reach the screen whatever the code pages lack.
    const std::string name = Dvorak + " " + Pi + ".dat", leftover = name + ".AbC123dEf456.tmp";
    // Built by hand because the output has to go to a terminal: through a pipe the letter Pi would
    // have been lost before the test could look for it.
    e2e::Session session;
    session.binary = e2e::PracdatBinary();
    session.arguments = {"check", name};
    session.locale = "cs_CZ.UTF-8";
    session.in = session.out = e2e::Stream::Terminal;
    session.environment = {{"LANGUAGE", "en"}};
    session.prepare = [&](const std::string& dir) {
        // The register and a leftover of a killed save beside it, both named with Czech letters
        // and with Pi, so that check has to match one name against the other.
        e2e::WriteFile(dir + "/" + name, eva);
        e2e::WriteFile(dir + "/" + leftover, "");
    };
    const Outcome checked = e2e::Run(session);
    EXPECT_EQ(checked.status, 1) << checked.error;
    EXPECT_NE(checked.out.find(name + ": " + leftover + " was left by a save"), std::string::npos) << checked.out;
    // The command is checked with its quotes, which are needed here because the name has a blank
    // in it.
    EXPECT_NE(checked.out.find("del \"" + leftover + "\""), std::string::npos) << checked.out;
    const Outcome shown = Pracdat({{"show", name}, std::nullopt, "", "cs_CZ.UTF-8", [&](const std::string& dir) {
                                       e2e::WriteFile(dir + "/" + name, eva);
                                   }});
    EXPECT_EQ(shown.status, 0) << shown.error;
    // prac's list is taken from a run on the same bytes under its usual name, as the list does not
    // depend on what the register is called.
    EXPECT_EQ(shown.out, PracListing(eva));
}

// edit's scratch file lives under the user's LOCALAPPDATA (or TEMP), which
// a Czech user's name puts diacritics in (C:\Users\Dvořák\AppData\Local).
// Wine takes them from its registry, not from the environment it starts in:
// a console's "set" gives them to pracdat, as a user would.
TEST(PracdatWindows, EditWorksUnderATemporaryDirectoryNamedInCzech) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "Windows' TEMP";
    const auto editIn = [](const std::string& temporary, const std::string& file, const std::string& steps,
                           const std::string& answers) {
        // The answers are what the user types at pracdat's questions. They reach it through cmd,
        // which hands its standard input on to the program it starts.
        e2e::Session session{answers};
        session.binary = "cmd";
        // There is no blank before "&&" because cmd would take it into the value, and the
        // directory would then have a name that ends in a blank. The directory itself comes
        // through a variable of the tests' own, so that cmd expands it and the letters need not
        // stand in the command line.
        session.arguments = {
            "/c", "set TMP=%PRAC_TEST_TEMP%&& set TEMP=%PRAC_TEST_TEMP%&& set LOCALAPPDATA=%PRAC_TEST_TEMP%&& " +
                      e2e::PathForProgram(e2e::PracdatBinary()) + " edit " + file};
        session.locale = "cs_CZ.UTF-8";
        // Captured by value, since the function is stored in the session. The directory is made
        // here under its Czech name, before cmd points the three variables at it.
        session.prepare = [=](const std::string& dir) {
            e2e::WriteFile(dir + "/" + file, Two);
            e2e::WriteFile(dir + "/../side/edits", steps);
            mkdir((dir + "/../side/" + temporary).c_str(), 0700);
        };
        session.environment = {{"VISUAL", ""},
                               {"EDITOR", e2e::EditorCommand()},
                               {"PRAC_TEST_EDITS", "@SIDE@edits"},
                               {"PRAC_TEST_TEMP", "@SIDE@" + temporary}};
        return e2e::Run(session);
    };
    // Even a letter that the ANSI code page lacks.
    const std::string lacking = "tmp " + Dvorak + " " + Pi;
    // The script looks for "25000,5", with the decimal comma that the Czech settings give the text
    // to edit. With a point it would match nothing, and the run would end without a change.
    const Outcome saved = editIn(lacking, "prac.dat", "25000,5\t26000\n", "");
    EXPECT_EQ(saved.status, 0) << saved.error;
    EXPECT_EQ(saved.registerBytes, Record("Novak", 35, 26000) + Record("Svoboda", 41, 18000));
    EXPECT_FALSE(Garbled(saved.error)) << saved.error;
    // The path is read under its real UTF-8 name, so it also shows that pracdat did not make a
    // second directory under a garbled one.
    EXPECT_EQ(Entries(saved.directory + "/side/" + lacking + "/pracdat"), std::vector<std::string>{});  // nothing left
    // Given up: the edit is kept under its name, and every message names it.
    const std::string temporary = "tmp " + Dvorak;
    // Here the register has a Czech name as well, so the path of the kept edit holds such letters
    // twice, in its directory and in the name of the file.
    const Outcome kept = editIn(temporary, Dvorak + ".dat", "41\t4x1\n", "n\n");
    EXPECT_EQ(kept.status, 1) << kept.error;
    EXPECT_FALSE(Garbled(kept.error)) << kept.error;
    EXPECT_EQ(e2e::ReadFile(kept.directory + "/work/" + Dvorak + ".dat"), Two);
    const std::vector<std::string> scratch = Entries(kept.directory + "/side/" + temporary + "/pracdat");
    // Stops the test if there is not exactly one directory, as its name is needed below to build
    // the path that the messages should have.
    ASSERT_EQ(scratch.size(), 1u) << kept.error;
    const std::string keptPath = "tmp " + Dvorak1250 + "\\pracdat\\" + scratch[0] + "\\" + Dvorak1250 + ".csv";
    EXPECT_NE(kept.error.find(keptPath + ":3: "), std::string::npos) << kept.error;
    EXPECT_NE(kept.error.find(keptPath + "\n"), std::string::npos) << kept.error;
    // and the command that takes it in names it too, quoted for cmd.
    EXPECT_NE(kept.error.find("pracdat import --to=\"" + Dvorak1250 + ".dat\" \""), std::string::npos) << kept.error;
    // The last 2 characters are the closing quote and the line end. With these the path must be
    // the very last thing said, so the command can be copied as a whole.
    EXPECT_EQ(kept.error.substr(kept.error.size() - keptPath.size() - 2), keptPath + "\"\n") << kept.error;
    const std::string keptFile =
        kept.directory + "/side/" + temporary + "/pracdat/" + scratch[0] + "/" + Dvorak + ".csv";
    // The typed mistake is in the kept file, in the form with ';' that the Czech settings gave it,
    // so the command in the message reads it back the way it was written.
    EXPECT_NE(e2e::ReadFile(keptFile).find("Svoboda;4x1;18000"), std::string::npos) << keptFile;
}

// The help on Windows speaks of what a Windows user has: %EDITOR% and
// Notepad, the regional settings ("místní nastavení"), code pages; and of
// every command and option, as the help elsewhere does.
TEST(PracdatWindows, TheHelpSpeaksOfWindows) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "the Windows help";
    const Outcome english = Pracdat({{"--help"}, std::nullopt, "", "cs_CZ.UTF-8", nullptr, {{"LANGUAGE", "en"}}});
    const Outcome czech = Pracdat({{"--help"}, std::nullopt, "", "cs_CZ.UTF-8"});  // in CP1250, for a pipe
    const struct {
        // A reference to one of the two runs above, so that the table needs no copy; the runs stay
        // alive until the test ends.
        const Outcome& help;
        // `said` holds words that the help must have and `unsaid` those it must not: a $ before a
        // variable's name and the word for the locale belong to POSIX systems. The options in the
        // list show that adapting the text has not dropped any of them.
        std::vector<std::string> said, unsaid;
    } cases[] = {
        {english,
         {"%EDITOR%", "Notepad", "regional settings", "code page", "  diff OLD NEW ", "  -n, --dry-run ",
          "  -v, --verbose ", "has some (import, edit)", "without one"},
         {"$VISUAL", "$EDITOR", "locale"}},
        {czech,
         {"%EDITOR%", "Pozn\xE1mkov\xE9m bloku", "m\xEDstn\xEDm nastaven\xED",
          "k\xF3"
          "dov\xE9 str\xE1nce konzole",
          "  diff STAR\xDD NOV\xDD ", "  -n, --dry-run ", "  -v, --verbose ", "i bez n\xED"},
         {"$VISUAL", "$EDITOR",
          "n\xE1rodn\xEDho prost\xF8"
          "ed\xED"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.help.status, 0);
        for (const std::string& words : c.said) EXPECT_NE(c.help.out.find(words), std::string::npos) << words;
        for (const std::string& words : c.unsaid) EXPECT_EQ(c.help.out.find(words), std::string::npos) << words;
    }
}

// Windows takes "aux.dat", "NUL" or "Con .csv" for a device in any folder:
// no register is saved there unless forced, and nothing is made.
TEST(PracdatWindows, ADeviceNameIsNoRegister) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "Windows' device names";
    // The message gives the name as typed and the device in capitals without the extension, so
    // "Con .csv" with its blank is explained as CON.
    const auto refusal = [](const std::string& name, const std::string& device) {
        return "pracdat: " + name + ": Windows takes this name for the device " + device +
               ", in every folder and with any extension, so no file would be saved; choose another name (--force "
               "writes to the device all the same)\npracdat: nothing is saved\n";
    };
    // The forced row shows the other side: the save is made, the device counts as a register of 0
    // workers, and there can be no step back, which is said as for a device elsewhere.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    } cases[] = {
        {{"import", "--to=aux.dat"}, 1, refusal("aux.dat", "AUX")},
        {{"import", "--to=Con .csv"}, 1, refusal("Con .csv", "CON")},
        {{"edit", "com1.dat"}, 1, refusal("com1.dat", "COM1")},
        {{"import", "--to=nul", "--force"},
         0,
         "pracdat: nul: saved 1 worker (before: 0)\npracdat: nul: a device keeps no step back; this save cannot be "
         "undone\n"},
    };
    for (const auto& c : cases) {
        // All rows get the same valid text on standard input, so the name of the target is the
        // only reason left for a refusal. The editor is set for the row with edit, which must be
        // refused before it would run.
        const Outcome run = Pracdat({c.arguments,
                                     Two,
                                     "name,age,salary\r\nEva,30,100\r\n",
                                     "cs_CZ.UTF-8",
                                     nullptr,
                                     {{"LANGUAGE", "en"}, {"EDITOR", e2e::EditorCommand()}}});
        EXPECT_EQ(run.status, c.status) << c.arguments[1];
        EXPECT_EQ(WithoutChanges(run.error), c.error) << c.arguments[1];
        // Only the register that was there before is in the directory: neither a file of that name
        // nor a temporary one was made, also where the save was forced.
        EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"}) << c.arguments[1];
        EXPECT_EQ(run.registerBytes, Two) << c.arguments[1];
    }
}

}  // namespace
