// The dialogue and the register, case by case, through the real binary.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "e2e/expectations.h"
#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Absent;
using e2e::After;
using e2e::Holds;
using e2e::Record;
using e2e::RecordWithSalaryBits;
using e2e::Unchanged;

// One row of the table: what the program is given and what it must leave behind. Rows are filled
// by position, so a field added in the middle shifts the values of the rows that reach past it.
// Fields from errorClass on have defaults, which lets a row for a normal end stop after the
// expected register.
struct Case {
    // Printed by PrintTo and turned into the test's name by CaseName, so two rows must still
    // differ once punctuation and blanks have become underscores.
    std::string name;
    // Raw bytes for standard input. Line ends are written out, because CR LF, LF alone and a
    // missing last line end are themselves under test.
    std::string input;
    // No value means there is no file at all, while an empty string means a file of zero bytes.
    // The dialogue differs: the rows answer the load question only when a register exists.
    std::optional<std::string> before;  // "prac.dat" before the run
    // Judged against before, so Unchanged needs no second copy of the old bytes in the row.
    After after;
    // Decides which half of the status check in the test applies: nullptr expects status 0 and an
    // empty error output, anything else status 1 and a report of this class.
    const char* errorClass = nullptr;  // nullptr: a normal end
    // Used only when errorClass is set. The rows escape full stops as in a regular expression.
    const char* message = "";
    // Each piece is looked for on its own over the whole output, so the order of pieces is not
    // checked. Text that must be adjacent belongs in one piece, as in "plat:
    // Nan\r\nZaznam".
    std::vector<std::string> shown = {};  // pieces standard output must hold
    // Changes where a long name is cut. A name of 19 bytes followed by a two-byte character has 21
    // bytes: under C.UTF-8 the whole character goes and 19 bytes remain, under "C" the cut falls
    // at byte 20 and keeps the character's first half.
    std::string locale = "C";
    bool posixOnly = false;  // the character set comes from the POSIX locale
};

// One worker entered by hand, then Enter.
std::string OneWorker(const std::string& name, const std::string& age, const std::string& salary) {
    // OneWorker("Eva", "30", "100") gives "1\r\nEva\r\n30\r\n100\r\n\r\n"; the empty line at the
    // end is the final Enter. The text starts at the count, so a case with an old register has to
    // put its answer to the load question in front.
    return "1\r\n" + name + "\r\n" + age + "\r\n" + salary + "\r\n\r\n";
}

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

// Workers W1, W2 and so on, with age i and salary 1000 * i: Records(2) holds W1, 1, 1000 and W2,
// 2, 2000. Salaries rise with the index, and the loading cases rely on that: nothing is swapped,
// so the list under "Razeni:" stays empty. A count of 0 gives an empty string.
std::string Records(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += Record("W" + std::to_string(i), i, 1000.0 * i);
    return bytes;
}

// Differs from the workers typed in the cases, so a register that was wrongly kept or wrongly
// replaced shows up. These constants must stay above Cases, which copies them while it is being
// initialised in order of definition.
const std::string Old = Record("Stary", 60, 1234.5);
// The name is right-aligned in 20 columns, the age in 5 and the salary in 10 with two decimals, so
// the blanks here count. Longer values widen the column, as the row for age 2147483647 shows.
const std::string EmptySlotLine = "1:   jmeno: " + Blanks(20) + "  vek:     0  plat:       0.00\r\n";
// With nobody in the register, the highest and the lowest salary are both reported from a zeroed
// first slot, while the list of swaps and the sorted list stay empty.
const std::string ReportOfNobody = "Zaznam s nejvetsim platem:\r\n" + EmptySlotLine + "Zaznam s nejmesim platem:\r\n" +
                                   EmptySlotLine + "\r\nRazeni:\r\n\r\nSerazene:\r\n";
// Kept as bit patterns because passing through a double can turn a signalling NaN into a quiet
// one. The top fraction bit tells them apart: set in the first, clear in the second, whose low bit
// keeps it from being an infinity.
const std::uint64_t QuietNaN = 0x7FF8000000000000u, SignallingNaN = 0x7FF0000000000001u;

// Types the same workers that Records(100) builds as bytes, so the two must change together. It
// opens with the count and therefore suits a run without an old register.
std::string HundredWorkers() {
    std::string input = "100\r\n";
    for (int i = 1; i <= 100; ++i)
        input += "W" + std::to_string(i) + "\r\n" + std::to_string(i) + "\r\n" + std::to_string(1000 * i) + "\r\n";
    // The last line end is the final Enter, not part of worker 100.
    return input + "\r\n";
}

// Some rows hinge on spelling. $FFFFFFFF fills 32 bits and reads as -1, while $100000000 needs a
// 33rd and is refused. Thirty-two zeros and a 7 give age 0, as the 33rd character is not read. The
// Ctrl-Z name is split into two literals because \x1a followed by a would be taken as one longer
// hex escape. In the 1e5120 row, replace(24, 4, ...) writes age 1 as four little-endian bytes,
// with an explicit length because of the zero bytes.
const Case Cases[] = {
    // The start-up answer.
    {"answer A loads",
     "A\r\n\r\n",
     Old,
     Unchanged,
     nullptr,
     "",
     {"Cist ze souboru? A/N1:   jmeno:                Stary  vek:    60  plat:    1234.50\r\n"}},
    {"answer a loads", "a\r\n\r\n", Old, Unchanged, nullptr, "", {"A/N1:   jmeno:"}},
    {"answer ano loads", "ano\r\n\r\n", Old, Unchanged, nullptr, "", {"A/N1:   jmeno:"}},
    {"a blank before A enters",
     " A\r\n" + OneWorker("Eva", "30", "100"),
     Old,
     Holds(Record("Eva", 30, 100)),
     nullptr,
     "",
     {"A/NZadej pocet pracovniku: "}},
    {"an empty answer enters", "\r\n" + OneWorker("Eva", "30", "100"), Old, Holds(Record("Eva", 30, 100))},
    {"answer N enters", "N\r\n" + OneWorker("Eva", "30", "100"), Old, Holds(Record("Eva", 30, 100))},
    {"end of input at the answer asks the count, which ends the run",
     "",
     Old,
     Unchanged,
     "EInOutError",
     "Read beyond end of file\\.",
     {"A/NZadej pocet pracovniku: "}},
    {"LF line ends: an empty answer takes the next line along", "\nzzz\n1\nEva\n30\n100\n\n", Old,
     Holds(Record("Eva", 30, 100))},

    // The count.
    {"count 0", "0\r\n\r\n", std::nullopt, Holds(""), nullptr, "", {"Zadej pocet pracovniku: " + ReportOfNobody}},
    // A count below 0 is a slip, not a wish for an empty register.
    {"a negative count is refused and leaves the register",
     "N\r\n-3\r\n\r\n",
     Old,
     Unchanged,
     "EInOutError",
     "Invalid numeric input\\.",
     {"Zadej pocet pracovniku: "}},
    {"the most negative count is refused", "-2147483648\r\n\r\n", std::nullopt, Absent, "EInOutError",
     "Invalid numeric input\\."},
    {"count 100",
     HundredWorkers(),
     std::nullopt,
     Holds(Records(100)),
     nullptr,
     "",
     {"Zadej zaznam cislo: 100\r\n", "100:   jmeno: " + Blanks(16) + "W100  vek:   100  plat:  100000.00\r\n"}},
    {"count 101 is refused", "101\r\nEva\r\n", std::nullopt, Absent, "EInOutError", "Invalid numeric input\\."},
    {"count 101 leaves the old register", "N\r\n101\r\n", Old, Unchanged, "EInOutError", "Invalid numeric input\\."},
    {"a typed count of 0 over a register saves it empty",
     "N\r\n0\r\n",
     Old,
     Holds(""),
     nullptr,
     "",
     {"Zadej pocet pracovniku: " + ReportOfNobody}},

    // Names.
    {"an empty name", OneWorker("", "30", "100"), std::nullopt, Holds(Record("", 30, 100))},
    {"a name of 20 bytes",
     OneWorker("abcdefghijklmnopqrst", "30", "100"),
     std::nullopt,
     Holds(Record("abcdefghijklmnopqrst", 30, 100)),
     nullptr,
     "",
     {"jmeno: abcdefghijklmnopqrst  vek:"}},
    {"a name of 25 bytes keeps 20", OneWorker("abcdefghijklmnopqrstuvwxy", "30", "100"), std::nullopt,
     Holds(Record("abcdefghijklmnopqrst", 30, 100))},
    {"blanks and a tab are kept", OneWorker("  Jan\tNovak ", "30", "100"), std::nullopt,
     Holds(Record("  Jan\tNovak ", 30, 100))},
    {"high bytes travel raw",
     OneWorker("\xc5\xa0imon\x9a\xff", "30", "100"),
     std::nullopt,
     Holds(Record("\xc5\xa0imon\x9a\xff", 30, 100)),
     nullptr,
     "",
     {"\xc5\xa0imon\x9a\xff  vek:"}},
    {"a lone CR is dropped", OneWorker("Ja\rna", "30", "100"), std::nullopt, Holds(Record("Jana", 30, 100))},
    {"Ctrl-Z ends the input inside a name",
     "N\r\n2\r\nEv\x1a"
     "a\r\n30\r\n100\r\n",
     Old,
     Unchanged,
     "EInOutError",
     "Read beyond end of file\\.",
     {"Zadej jmeno:   Zadej vek: "}},
    {"UTF-8: a long name is cut after its last whole character",
     OneWorker("Zdenek Krasoprsticky\xc5\xa1", "30", "100"),
     std::nullopt,
     Holds(Record("Zdenek Krasoprsticky", 30, 100)),
     nullptr,
     "",
     {},
     "C.UTF-8",
     true},
    {"UTF-8: a two-byte character across the limit is left out",
     OneWorker("Zdenek Krasoprstick\xc3\xbd", "30", "100"),
     std::nullopt,
     Holds(Record("Zdenek Krasoprstick", 30, 100)),
     nullptr,
     "",
     {},
     "C.UTF-8",
     true},
    {"single-byte: a long name is cut at 20 bytes", OneWorker("Zdenek Krasoprstick\xc3\xbd", "30", "100"), std::nullopt,
     Holds(Record("Zdenek Krasoprstick\xc3", 30, 100))},

    // Ages.
    {"age after blanks", OneWorker("E", "   42", "1"), std::nullopt, Holds(Record("E", 42, 1))},
    {"age +42", OneWorker("E", "+42", "1"), std::nullopt, Holds(Record("E", 42, 1))},
    {"age 42 and a word", OneWorker("E", "42 let", "1"), std::nullopt, Holds(Record("E", 42, 1))},
    {"age -5", OneWorker("E", "-5", "1"), std::nullopt, Holds(Record("E", -5, 1)), nullptr, "", {"vek:    -5  plat:"}},
    {"age $1F", OneWorker("E", "$1F", "1"), std::nullopt, Holds(Record("E", 31, 1))},
    {"age x1F", OneWorker("E", "x1F", "1"), std::nullopt, Holds(Record("E", 31, 1))},
    {"age 0x1F", OneWorker("E", "0x1F", "1"), std::nullopt, Holds(Record("E", 31, 1))},
    {"age 0X1f", OneWorker("E", "0X1f", "1"), std::nullopt, Holds(Record("E", 31, 1))},
    {"age $FFFFFFFF", OneWorker("E", "$FFFFFFFF", "1"), std::nullopt, Holds(Record("E", -1, 1))},
    {"age 2147483647",
     OneWorker("E", "2147483647", "1"),
     std::nullopt,
     Holds(Record("E", 2147483647, 1)),
     nullptr,
     "",
     {"vek: 2147483647  plat:"}},
    {"age -2147483648",
     OneWorker("E", "-2147483648", "1"),
     std::nullopt,
     Holds(Record("E", -2147483647 - 1, 1)),
     nullptr,
     "",
     {"vek: -2147483648  plat:"}},
    {"age of 33 characters", OneWorker("E", std::string(32, '0') + "7", "1"), std::nullopt, Holds(Record("E", 0, 1))},
    {"empty lines before the age", "1\r\nE\r\n\r\n\r\n42\r\n1\r\n\r\n", std::nullopt, Holds(Record("E", 42, 1))},
    {"age 12abc",
     "N\r\n" + OneWorker("E", "12abc", "1"),
     Old,
     Unchanged,
     "EInOutError",
     "Invalid numeric input\\.",
     {"  Zadej vek: "}},
    {"age 2147483648", OneWorker("E", "2147483648", "1"), std::nullopt, Absent, "EInOutError",
     "Invalid numeric input\\."},
    {"age -2147483649", OneWorker("E", "-2147483649", "1"), std::nullopt, Absent, "EInOutError",
     "Invalid numeric input\\."},
    {"age $100000000", OneWorker("E", "$100000000", "1"), std::nullopt, Absent, "EInOutError",
     "Invalid numeric input\\."},

    // Salaries.
    {"salary 1 point 5", OneWorker("E", "1", "1.5"), std::nullopt, Holds(Record("E", 1, 1.5))},
    {"salary 1e3", OneWorker("E", "1", "1e3"), std::nullopt, Holds(Record("E", 1, 1000))},
    {"salary 1E3", OneWorker("E", "1", "1E3"), std::nullopt, Holds(Record("E", 1, 1000))},
    {"salary 1e+3", OneWorker("E", "1", "1e+3"), std::nullopt, Holds(Record("E", 1, 1000))},
    {"salary point 5", OneWorker("E", "1", ".5"), std::nullopt, Holds(Record("E", 1, 0.5))},
    {"salary 5 point", OneWorker("E", "1", "5."), std::nullopt, Holds(Record("E", 1, 5))},
    {"salary -0",
     OneWorker("E", "1", "-0"),
     std::nullopt,
     Holds(Record("E", 1, -0.0)),
     nullptr,
     "",
     {"plat:      -0.00\r\n"}},
    {"salary 1e5120 is infinite",
     OneWorker("E", "1", "1e5120"),
     std::nullopt,
     Holds(RecordWithSalaryBits("E", 0x7FF0000000000000u).replace(24, 4, std::string("\1\0\0\0", 4))),
     nullptr,
     "",
     {"plat:       +Inf\r\n"}},
    {"salary 0e5120", OneWorker("E", "1", "0e5120"), std::nullopt, Holds(Record("E", 1, 0))},
    {"salary 1e-400", OneWorker("E", "1", "1e-400"), std::nullopt, Holds(Record("E", 1, 0))},
    {"salary 1 comma 5", "N\r\n" + OneWorker("E", "1", "1,5"), Old, Unchanged, "EInOutError",
     "Invalid numeric input\\."},
    {"salary 1e400 overflows", "N\r\n" + OneWorker("E", "1", "1e400"), Old, Unchanged, "EOverflow",
     "Floating point overflow\\."},
    {"salary 1e5000 overflows while scaling", OneWorker("E", "1", "1e5000"), std::nullopt, Absent, "EOverflow",
     "Floating point overflow\\."},

    // The dialogue as a whole.
    {"a last salary without a line end", "1\r\nEva\r\n30\r\n100", std::nullopt, Holds(Record("Eva", 30, 100))},
    {"blank lines, then the end, at the salary",
     "N\r\n1\r\nEva\r\n30\r\n\r\n \r\n",
     Old,
     Unchanged,
     "EInOutError",
     "Read beyond end of file\\.",
     {"  Zadej plat: "}},
    {"lines ended by LF alone", "1\nEva\n30\n100\n\n", std::nullopt, Holds(Record("Eva", 30, 100))},
    {"more lines after the last answer", OneWorker("Eva", "30", "100") + "x\r\ny\r\n", std::nullopt,
     Holds(Record("Eva", 30, 100))},

    // Loading.
    {"an empty register loads nobody",
     "A\r\n\r\n",
     std::string(),
     Unchanged,
     nullptr,
     "",
     {"Cist ze souboru? A/N" + ReportOfNobody}},
    {"a trailing piece is ignored",
     "A\r\n\r\n",
     Records(2) + "abcdefghijklmnopq",
     Unchanged,
     nullptr,
     "",
     {"Razeni:\r\n\r\nSerazene:\r\n"}},
    {"only the first 100 records load",
     "A\r\n\r\n",
     Records(120),
     Unchanged,
     nullptr,
     "",
     {"100:   jmeno:", "Serazene:\r\n1:   jmeno:                   W1"}},
    {"a quiet NaN is shown, then ends the run at the first comparison",
     "A\r\n\r\n",
     RecordWithSalaryBits("Q", QuietNaN) + Records(1),
     Unchanged,
     "EInvalidOp",
     "Invalid floating point operation\\.",
     {"plat:        Nan\r\n2:", "Zaznam s nejvetsim platem:\r\n"}},
    {"a quiet NaN alone is no fault",
     "A\r\n\r\n",
     RecordWithSalaryBits("Q", QuietNaN),
     Unchanged,
     nullptr,
     "",
     {"plat:        Nan\r\nZaznam"}},
    {"a signalling NaN ends the first list", "A\r\n\r\n", RecordWithSalaryBits("S", SignallingNaN), Unchanged,
     "EInvalidOp", "Invalid floating point operation\\."},
    {"infinite salaries sort to the ends",
     "A\r\n\r\n",
     RecordWithSalaryBits("P", 0x7FF0000000000000u) + RecordWithSalaryBits("N", 0xFFF0000000000000u),
     Unchanged,
     nullptr,
     "",
     {"Zamena P - N\r\n", "plat:       -Inf\r\n2:"}},
    {"a length byte above 20 shows 20 characters",
     "A\r\n\r\n",
     Record("abcdefghijklmnopqrst", 1, 1, 200),
     Unchanged,
     nullptr,
     "",
     {"jmeno: abcdefghijklmnopqrst  vek:"}},

    // The answer character by the locale.
    {"UTF-8: a two-byte answer is one character",
     "\xc3\xa1\r\n" + OneWorker("E", "1", "1"),
     Old,
     Holds(Record("E", 1, 1)),
     nullptr,
     "",
     {},
     "C.UTF-8"},
    {"UTF-8: bytes that form no character",
     "\xff\r\n" + OneWorker("E", "1", "1"),
     Old,
     Unchanged,
     "EInOutError",
     "Invalid numeric input\\.",
     {},
     "C.UTF-8",
     true},
    {"UTF-8: a character beyond U+FFFF is no single unit",
     "\xf0\x9f\x98\x80\r\nxyz",
     Old,
     Unchanged,
     "EInOutError",
     "Invalid numeric input\\.",
     {},
     "C.UTF-8",
     true},
    {"single-byte: every byte is a character", "\xff\r\n" + OneWorker("E", "1", "1"), Old, Holds(Record("E", 1, 1))},
    {"UTF-8: A loads", "A\r\n\r\n", Old, Unchanged, nullptr, "", {"A/N1:   jmeno:"}, "C.UTF-8"},
};

// The input ends just before each field of a two-worker entry, with and
// without an old register: the run ends with code 100 and saves nothing.
std::vector<Case> EndsBeforeEachField() {
    // Each text stops after a complete line, so the read that meets the end of input is the one
    // for the named field.
    const struct {
        const char* field;
        // Starts at the count; the loop below adds the "N" line when there is a register to
        // decline.
        std::string answered;  // the answers given before the input ends
    } fields[] = {
        {"the count", ""},
        {"the first name", "2\r\n"},
        {"an age", "2\r\nEva\r\n"},
        {"a salary", "2\r\nEva\r\n30\r\n"},
        {"the second name", "2\r\nEva\r\n30\r\n100\r\n"},
        {"the last salary", "2\r\nEva\r\n30\r\n100\r\nAdam\r\n40\r\n"},
    };
    std::vector<Case> cases;
    for (const auto& field : fields) {
        // Six fields with and without a register make twelve cases.
        for (const bool withRegister : {false, true}) {
            // Sets name and input; the rest is assigned below. For "the count" the input is empty
            // without a register and "N\r\n" with one, so in both runs the count is the first
            // thing missing.
            Case c{std::string("end of input before ") + field.field + (withRegister ? ", over a register" : ""),
                   (withRegister ? "N\r\n" : "") + field.answered};
            // The explicit optional is needed: a string and nullopt have no common type for the
            // conditional operator.
            c.before = withRegister ? std::optional<std::string>(Old) : std::nullopt;
            // Both values say that nothing was saved. Without a register the failed run must not
            // create one either.
            c.after = withRegister ? Unchanged : Absent;
            c.errorClass = "EInOutError";
            c.message = "Read beyond end of file\\.";
            cases.push_back(c);
        }
    }
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Holds no state of its own; both instantiations at the end of the file feed it rows.
class Dialogue : public ::testing::TestWithParam<Case> {};

// Runs the program once per row, then checks status and error output, standard output, and the
// directory. The checks are EXPECT, so one failure does not hide the later ones.
TEST_P(Dialogue, Run) {
    const Case& c = GetParam();
    // GTEST_SKIP returns from the test body, so the program is not started for such a row.
    if (c.posixOnly && e2e::OnWindows()) GTEST_SKIP() << "Windows takes its code page from the system";
    e2e::Session session = e2e::Prac(c.input).InLocale(c.locale);
    // Has to be set before Run, as it is the register the program finds at its start.
    session.registerBytes = c.before;
    const e2e::Outcome run = e2e::Run(session);
    if (c.errorClass == nullptr) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.error, "");
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(e2e::IsReport(run.error, c.errorClass, c.message));
    }
    // PrintToString escapes control characters, which makes a wrong or missing \r\n visible in the
    // failure message.
    for (const std::string& piece : c.shown)
        EXPECT_NE(run.out.find(piece), std::string::npos)
            << "missing " << ::testing::PrintToString(piece) << " in " << ::testing::PrintToString(run.out);
    EXPECT_TRUE(e2e::Leaves(run.registerBytes, c.before, c.after));
    // A save that replaced a register keeps it beside the new one; nothing
    // else but the register is ever left in the directory.
    const bool replaced = c.after.kind == After::Bytes && c.before;
    // The kept copy must equal the old bytes exactly. After a first save, a load or a failed run
    // the expected value is nullopt, so a stray copy fails the test.
    EXPECT_EQ(run.stepBackBytes, replaced ? c.before : std::nullopt);
    // Entering Eva over Old leaves 2 entries, a first save or an untouched register 1, and a
    // refused count without a register 0. A forgotten temporary file would raise the number.
    EXPECT_EQ(run.entries.size(), (run.registerBytes ? 1u : 0u) + (replaced ? 1u : 0u));
}

// GoogleTest accepts letters, digits and underscores in these names and stops on duplicates.
// "salary 1e+3" becomes "salary_1e_3". Rows such as "salary 1 point 5" and "salary 1 comma 5"
// spell the sign out, since "1.5" and "1,5" would both end as "1_5".
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The prefix leads the full name, as in Cases/Dialogue.Run/answer_A_loads. ValuesIn copies the
// rows.
INSTANTIATE_TEST_SUITE_P(Cases, Dialogue, ::testing::ValuesIn(Cases), CaseName);
// A prefix of its own lets these cases be filtered apart, and names need to be unique only within
// one instantiation. The temporary vector may go, since ValuesIn keeps copies.
INSTANTIATE_TEST_SUITE_P(EndOfInput, Dialogue, ::testing::ValuesIn(EndsBeforeEachField()), CaseName);

}  // namespace
