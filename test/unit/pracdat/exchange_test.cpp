// pracdat's exchange formats in process: every clean register goes out and
// comes back byte for byte in each form, and the readers take what
// spreadsheets and people write, or say where it is wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pracdat/commands.h"
#include "pracdat/csv.h"
#include "pracdat/json.h"
#include "support/fake_platform.h"
#include "unit/pracdat/workers.h"

using namespace roster;

namespace {

using pracdat::Charsets;
using pracdat::Format;
using pracdat::Problem;
using pracdat::Register;

// A register that check finds clean: names of any bytes, any age, any
// finite salary, zeros wherever prac writes zeros.
Register RandomRegister(std::mt19937_64& random) {
    // Separators, quotes, line ends, blanks, control and high bytes, and two plain letters. The
    // list has no closing NUL of its own, so sizeof hard is exactly the number of choices.
    static const char hard[] = {',', ';', '"', '\r', '\n', ' ', '\t', '\0', '\x7f', '\xc5', '\xa0', '\xff', 'a', 'Z'};
    Register content;
    const std::size_t count = random() % 8 == 0 ? 100 : random() % 6;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        // Names run from 0 to 20 bytes, 20 being the most the register holds. About half the bytes
        // come from the hard list and the rest from all 256 values.
        for (std::size_t k = random() % 21; k > 0; --k)
            name += random() % 2 ? hard[random() % sizeof hard] : static_cast<char>(random() % 256);
        std::uint64_t bits = random();
        if (random() % 3 == 0) bits &= 0x800FFFFFFFFFFFFFu;  // subnormal, and zeros of both signs
        // Replaces the bits whatever the line above did. The product stays under 2^52, so the
        // exponent is 0 and the salary is zero or a positive subnormal whose low 16 bits are
        // clear.
        if (random() % 3 == 0) bits = (random() % 10000000) * 0x10000u;
        double salary;
        std::memcpy(&salary, &bits, sizeof salary);
        // An exponent of all ones means infinity or NaN; such a salary is swapped for one from 0
        // to 999.99, since the reader refuses NaN and the register would not come back.
        if (!std::isfinite(salary)) salary = static_cast<double>(random() % 100000) / 100;
        content.records.push_back(Worker(name, static_cast<std::int32_t>(random()), salary));
    }
    return content;
}

// The registers that catch a writer or reader out, beside random ones:
// none, the extremes of each field, every separator, quote and line end
// in a name, blanks at its ends, a formula's lead, salaries whose shortest
// text is long or rounds, a Czech name in UTF-8 and bytes that are no text.
std::vector<Register> HardRegisters() {
    double subnormal;
    // The bit pattern 1 is the smallest positive double, about 4.9e-324.
    const std::uint64_t smallest = 1;
    std::memcpy(&subnormal, &smallest, sizeof subnormal);
    const auto of = [](std::vector<TWorker> records) {
        Register content;
        content.records = std::move(records);
        return content;
    };
    // The 20 letters fill the name field to its limit. The lowest age is written as -2147483647 -
    // 1 because 2147483648 does not fit an int. The name with a NUL in it is built with its
    // length, 4, or it would end after \xff.
    return {
        of({}),
        of({Worker("", 0, -0.0), Worker("abcdefghijklmnopqrst", -2147483647 - 1, 1.7976931348623157e308)}),
        of({Worker("a,b;c \"d\"", 2147483647, subnormal), Worker(" lead", 1, -2.5e-300), Worker("trail ", 2, 0.1)}),
        of({Worker("line\r\nend", 3, 123456789012345680000.0), Worker("\t=tab", 4, 1e21), Worker("x\ny", 5, 2.675)}),
        of({Worker("\xc5\xa0imon", 6, 25000.5), Worker(std::string("\x8a\xff\x00z", 4), 7, 0.015)}),
    };
}

TEST(Exchange, EveryCleanRegisterComesBackByteForByteInEachForm) {
    fake::Reset();
    // The seed is fixed and values are drawn with % from the engine, whose sequence the C++
    // standard lays down, so a failing register comes up again on every run.
    std::mt19937_64 random(21);
    // Names of any bytes pass as bytes in the C locale, and as text when
    // their character set is named; JSON carries what is no text as hex.
    const struct {
        Format format;
        char separator;
        // Character set the register's names are taken to be in. ISO-8859-1 has a character for
        // each of the 256 bytes, so random names survive the way to UTF-8 and back.
        const char* charset;
        const char* locale;
    } forms[] = {{Format::Csv, ',', "", ""},
                 {Format::Csv, ';', "", ""},
                 {Format::Json, ',', "", "UTF-8"},
                 {Format::Json, ',', "", ""},
                 {Format::Csv, ',', "ISO-8859-1", "UTF-8"},
                 {Format::Json, ',', "ISO-8859-1", "UTF-8"}};
    std::vector<Register> registers = HardRegisters();
    for (int round = 0; round < 300; ++round) registers.push_back(RandomRegister(random));
    for (const Register& content : registers) {
        for (const auto& form : forms) {
            // Set ahead of both calls, so that the writer and the reader work under the same
            // locale.
            fake::state.localeCharset = form.locale;
            const Charsets charsets{form.charset, ""};
            std::string text;
            std::vector<Problem> problems, warnings;
            ASSERT_TRUE(pracdat::ExportText(content, form.format, form.separator, charsets, false, text, problems));
            std::vector<TWorker> workers;
            const bool read = pracdat::ReadWorkers(text, "-", form.format, charsets, pracdat::LongNames::Refused,
                                                   workers, problems, warnings);
            ASSERT_TRUE(read) << text << (problems.empty() ? "" : problems[0].field + ": " + problems[0].what);
            // The bytes are compared rather than the values, because -0.0 == 0.0 would hide a lost
            // sign.
            ASSERT_EQ(Bytes(workers), Bytes(content.records)) << text;
        }
    }
}

// Reads with default character sets and long names refused. The return value and the warnings are
// dropped, so callers judge by the workers and by problems, which they pass in empty.
std::vector<TWorker> Read(const std::string& text, Format format, std::vector<Problem>& problems) {
    std::vector<TWorker> workers;
    std::vector<Problem> warnings;
    pracdat::ReadWorkers(text, "-", format, Charsets{}, pracdat::LongNames::Refused, workers, problems, warnings);
    return workers;
}

// A name that a spreadsheet would run as a formula goes out with one
// apostrophe more, which it shows as text, and comes back as it was; a
// name with apostrophes but no formula's lead goes as it is.
TEST(Exchange, NamesThatASpreadsheetWouldRunGoOutAsTextAndComeBack) {
    fake::Reset();
    const struct {
        std::string name;
        std::string line;  // its line in a ',' export
    } cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\",1,2\r\n"},
        {"+1+1", "'+1+1,1,2\r\n"},
        {"-1+1", "'-1+1,1,2\r\n"},
        {"@SUM(1+1)", "'@SUM(1+1),1,2\r\n"},
        {"\tNovak", "'\tNovak,1,2\r\n"},
        {"\rNovak", "\"'\rNovak\",1,2\r\n"},
        {"'=1", "''=1,1,2\r\n"},
        {"''-1", "'''-1,1,2\r\n"},
        {"'''@", "''''@,1,2\r\n"},
        {"=", "'=,1,2\r\n"},
        // No formula's lead after the apostrophes: as it is.
        {"'Novak", "'Novak,1,2\r\n"},
        {"''", "'',1,2\r\n"},
        {"'", "',1,2\r\n"},
        {"Novak-Svoboda", "Novak-Svoboda,1,2\r\n"},
        {" =1", "\" =1\",1,2\r\n"},
        // Blanks at either end are quoted: a spreadsheet trims them otherwise.
        {"Novak ", "\"Novak \",1,2\r\n"},
        {"", ",1,2\r\n"},
    };
    for (const auto& c : cases) {
        Register content;
        content.records = {Worker(c.name, 1, 2)};
        for (const char separator : {',', ';'}) {
            std::string text;
            std::vector<Problem> problems, warnings;
            ASSERT_TRUE(pracdat::ExportText(content, Format::Csv, separator, Charsets{}, false, text, problems));
            if (separator == ',') {
                EXPECT_EQ(text, "name,age,salary\r\n" + c.line) << c.name;
            }
            std::vector<TWorker> workers;
            ASSERT_TRUE(pracdat::ReadWorkers(text, "-", Format::Csv, Charsets{}, pracdat::LongNames::Refused, workers,
                                             problems, warnings))
                << c.name;
            EXPECT_EQ(Bytes(workers), Bytes(content.records)) << c.name;
        }
    }
    // JSON carries names as they are: no spreadsheet runs it.
    Register formula;
    formula.records = {Worker("=1+1", 1, 2)};
    std::string json;
    std::vector<Problem> problems;
    ASSERT_TRUE(pracdat::ExportText(formula, Format::Json, ',', Charsets{}, false, json, problems));
    EXPECT_NE(json.find("\"name\": \"=1+1\""), std::string::npos) << json;
}

// What people and spreadsheets write themselves: one apostrophe before a
// formula's lead is the spreadsheet's mark of text and is taken off; any
// other apostrophe is the name's.
TEST(Exchange, OneApostropheBeforeAFormulasLeadIsTakenOff) {
    fake::Reset();
    const struct {
        std::string cell;
        std::string name;
    } cases[] = {
        {"=1+1", "=1+1"},    {"'=1+1", "=1+1"},    {"''=1+1", "'=1+1"},  {"'-5", "-5"},
        {"\"'\tx\"", "\tx"}, {"'Novak", "'Novak"}, {"O'Neil", "O'Neil"}, {"''", "''"},
    };
    for (const auto& c : cases) {
        std::vector<Problem> problems;
        const std::vector<TWorker> workers = Read("name,age,salary\n" + c.cell + ",1,2\n", Format::Csv, problems);
        EXPECT_TRUE(problems.empty()) << c.cell;
        EXPECT_EQ(Bytes(workers), Bytes({Worker(c.name, 1, 2)})) << c.cell;
    }
    std::vector<Problem> problems;
    const std::vector<TWorker> workers =
        Read("[{\"name\": \"'=1\", \"age\": 1, \"salary\": 2}]", Format::Json, problems);
    EXPECT_EQ(Bytes(workers), Bytes({Worker("'=1", 1, 2)})) << "JSON takes names as they are";
}

TEST(Exchange, CsvFieldsAsRfc4180QuotesThem) {
    fake::Reset();
    // In the first case the doubled quotes become single ones, and the line end and comma inside
    // the outer quotes stay in the name. With a header parted by semicolons, a,b is one name and
    // 2,5 is the number 2.5.
    const struct {
        const char* what;
        std::string text;
        std::vector<TWorker> workers;
    } cases[] = {
        {"a quoted line end, quote and separator",
         "name,age,salary\r\n\"a\r\n\"\"b\"\",c\",1,2\r\n",
         {Worker("a\r\n\"b\",c", 1, 2)}},
        {"a lone CR is part of a name", "name,age,salary\nx\ry,1,2\n", {Worker("x\ry", 1, 2)}},
        {"the last line without its end", "name,age,salary\r\nEva,30,100", {Worker("Eva", 30, 100)}},
        {"a header in capitals, with blanks", " NAME , Age ,SALARY\r\nEva,30,100\r\n", {Worker("Eva", 30, 100)}},
        {"a semicolon header decides the separator", "name;age;salary\r\na,b;1;2,5\r\n", {Worker("a,b", 1, 2.5)}},
        {"blanks of a name are kept", "name,age,salary\r\n  Eva ,30,100\r\n", {Worker("  Eva ", 30, 100)}},
    };
    for (const auto& c : cases) {
        std::vector<Problem> problems;
        const std::vector<TWorker> workers = Read(c.text, Format::Csv, problems);
        EXPECT_TRUE(problems.empty()) << c.what << ": " << (problems.empty() ? "" : problems[0].what);
        EXPECT_EQ(Bytes(workers), Bytes(c.workers)) << c.what;
    }
}

TEST(Exchange, ProblemsComeWithTheLineWhereTheirRowStarts) {
    fake::Reset();
    const struct {
        const char* what;
        std::string text;
        Format format;
        std::vector<std::string> problems;  // "line field: what"
    } cases[] = {
        {"a row after a field with line ends",
         "name,age,salary\n\"a\nb\nc\",1,2\nx,y,3\n",
         Format::Csv,
         {"5 age: not a whole number: y"}},
        {"text after a closing quote",
         "name,age,salary\n\"a\"b,1,2\n",
         Format::Csv,
         {"2 : text after a closing quote"}},
        {"a JSON surrogate pair and a lone one",
         "[{\"name\": \"\\ud83d\\ude00\", \"age\": 1, \"salary\": 1},\n{\"name\": \"\\ud83d\", \"age\": 1, \"salary\": 1}]",
         Format::Json,
         {"2 syntax: a lone surrogate in a string"}},
        {"a JSON high surrogate before an escape of no low one",
         "[{\"name\": \"\\ud83d\\u0041\", \"age\": 1, \"salary\": 1}]",
         Format::Json,
         {"1 syntax: a lone surrogate in a string"}},
        {"JSON numbers that are not JSON",
         "[{\"name\": \"a\", \"age\": 1, \"salary\": .5}]",
         Format::Json,
         {"1 syntax: expected a string or a number for salary"}},
        {"JSON text after the array", "[]\n[]", Format::Json, {"2 syntax: text after the array"}},
        {"a JSON name the register cannot hold",
         "[{\"name\": \"\\u00e9\\u00e9\\u00e9\\u00e9\\u00e9\\u00e9\\u00e9"
         "\\u00e9\\u00e9\\u00e9\\u00e9\", \"age\": 1, \"salary\": 1}]",
         Format::Json,
         {"1 [0].name: '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9' has 22 bytes, at most 20 fit"}},
        {"name_hex that is not hexadecimal",
         "[{\"name_hex\": \"4g\", \"age\": 1, \"salary\": 1}]",
         Format::Json,
         {"1 [0].name_hex: not pairs of hexadecimal digits"}},
    };
    for (const auto& c : cases) {
        std::vector<Problem> problems;
        Read(c.text, c.format, problems);
        EXPECT_EQ(Seen(problems), c.problems) << c.what;
    }
}

// Rows as spreadsheets leave them after a user's mistake, each named for
// what it is, with what to do about it.
TEST(Exchange, RowsASpreadsheetBrokeAreNamedForWhatTheyAre) {
    const std::string remedy =
        "open the original CSV in the spreadsheet with ';' alone as the separator, not ',' too, and save it again";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> problems;
    } cases[] = {
        {"an emptied row",
         "name;age;salary\nEva;1;2\n;;\nIva;3;4\n",
         {"3 : an emptied row: every cell is empty; delete the row itself"}},
        {"an emptied row of blanks and more cells",
         "name,age,salary\n , ,,\n",
         {"2 : an emptied row: every cell is empty; delete the row itself"}},
        // Cells past the first few are counted, not kept: what they held still counts.
        {"an emptied row of more cells than are kept",
         "name,age,salary\n,,, ,,\t,\n",
         {"2 : an emptied row: every cell is empty; delete the row itself"}},
        {"text past the cells kept is no emptied row",
         "name,age,salary\n,,,,,x\n",
         {"2 : the row has 6 fields; 3 are expected"}},
        {"a long salary split at its decimal comma",
         "name,age,salary\nEva,30,1234567890123456789012345678901234567890123,5\n",
         {"2 salary: seems split at its decimal comma into '1234567890123456789012345678901234567890...' and '5'; " +
          remedy}},
        {"a salary split at its decimal comma, the header whole",
         "name,age,salary\nNov\xC3\xA1k,50,25000,5\nEva,30,18500\n",
         {"2 salary: seems split at its decimal comma into '25000' and '5'; " + remedy}},
        {"the header split too, and a whole salary beside it",
         "name;age;salary;\nNov\xC3\xA1k;50;-25000;25\nEva;30;18500;\n",
         {"1 header: empty columns after the third: the salaries seem split at their decimal comma; " + remedy,
          "2 salary: seems split at its decimal comma into '-25000' and '25'; " + remedy}},
        {"the header split into many empty columns",
         "name;age;salary;;;;\nEva;30;18500;;;;\n",
         {"1 header: empty columns after the third: the salaries seem split at their decimal comma; " + remedy}},
        {"a header with text past the cells kept",
         "name;age;salary;;x\nEva;30;18500\n",
         {"1 header: expected name,age,salary or jm\xC3\xA9no,v\xC4\x9Bk,plat (or with ';' or tabs between)"}},
        {"four cells that are no split salary",
         "name,age,salary\nEva,30,18500,x\n",
         {"2 : the row has 4 fields; 3 are expected"}},
        {"a name cut at its comma",
         "name,age,salary\nNovak, Jan,30,18500\n",
         {"2 : the row has 4 fields; 3 are expected"}},
        {"too few cells", "name,age,salary\nEva,30\n", {"2 : the row has 2 fields; 3 are expected"}},
        {"one cell", "name,age,salary\nEva\n", {"2 : the row has 1 field; 3 are expected"}},
        {"quotes that never close",
         "name,age,salary\nEva,1,2\n\"Iva,3,4\n",
         {"3 : quotes opened here are never closed"}},
        {"no header",
         "Eva,1,2\n",
         {"1 header: expected name,age,salary or jm\xC3\xA9no,v\xC4\x9Bk,plat (or with ';' or tabs between)"}},
    };
    for (const auto& c : cases) {
        fake::Reset();
        std::vector<Problem> problems;
        Read(c.text, Format::Csv, problems);
        EXPECT_EQ(Seen(problems), c.problems) << c.what;
    }
}

// A register holds 100 workers: the reading stops at the 101st row meant
// for one. Emptied rows are no workers, so they neither reach that bound
// nor hide behind it, but there are no more than 101 of them either.
TEST(Exchange, TheReadingStopsAtTheHundredAndFirstWorker) {
    const auto rows = [](std::size_t count, const std::string& row) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += row;
        return text;
    };
    const std::string header = "name,age,salary\n", worker = "Eva,30,100\n", emptied = ",,\n";
    const std::string bound = "row: more than 100 workers; a register holds at most 100";
    const std::string emptiedRow = " : an emptied row: every cell is empty; delete the row itself";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> problems;  // the first and the last
        std::size_t count;                  // of problems
    } cases[] = {
        {"100 workers", header + rows(100, worker), {}, 0},
        {"101 workers", header + rows(101, worker), {"102 " + bound, "102 " + bound}, 1},
        {"100 workers in rows of the wrong size and more",
         header + rows(100, "Eva,30\n") + rows(5, worker),
         {"2 : the row has 2 fields; 3 are expected", "102 " + bound},
         101},
        {"100 workers and emptied rows after them",
         header + rows(100, worker) + rows(2, emptied),
         {"102" + emptiedRow, "103" + emptiedRow},
         2},
        {"100 workers around an emptied row",
         header + rows(50, worker) + emptied + rows(50, worker),
         {"52" + emptiedRow, "52" + emptiedRow},
         1},
        {"emptied rows without end", header + rows(500, emptied), {"2" + emptiedRow, "102" + emptiedRow}, 101},
    };
    for (const auto& c : cases) {
        fake::Reset();
        std::vector<Problem> problems;
        Read(c.text, Format::Csv, problems);
        const std::vector<std::string> seen = Seen(problems);
        EXPECT_EQ(seen.size(), c.count) << c.what;
        if (seen.empty() || c.problems.empty()) continue;
        EXPECT_EQ(seen.front(), c.problems.front()) << c.what;
        EXPECT_EQ(seen.back(), c.problems.back()) << c.what;
    }
}

// The Czech header is a header whatever the locale: with its diacritics in
// UTF-8 or in a Czech code page, in capitals, or without diacritics as
// prac's dialogue writes the words.
TEST(Exchange, TheCzechHeaderIsReadInEveryLocale) {
    const struct {
        const char* header;
        const char* locale;
    } cases[] = {
        {"jm\xC3\xA9no;v\xC4\x9Bk;plat", "UTF-8"},
        {"jm\xC3\xA9no;v\xC4\x9Bk;plat", ""},
        {" JM\xC3\x89NO ; V\xC4\x9AK ; Plat ", "UTF-8"},
        {"jmeno,vek,plat", ""},
        {"jm\xE9no;v\xECk;plat", ""},  // CP1250 or ISO-8859-2 bytes in the C locale
        {"jm\x82no;v\xD8k;plat", ""},  // CP852 bytes
        {"jm\xE9no;v\xECk;plat", "ISO-8859-2"},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::state.localeCharset = c.locale;
        const std::string separator = std::string(c.header).find(';') != std::string::npos ? ";" : ",";
        std::vector<Problem> problems;
        const std::vector<TWorker> workers =
            Read(std::string(c.header) + "\nEva" + separator + "1" + separator + "2\n", Format::Csv, problems);
        EXPECT_EQ(Seen(problems), std::vector<std::string>{}) << c.header << " in " << c.locale;
        EXPECT_EQ(Bytes(workers), Bytes({Worker("Eva", 1, 2)})) << c.header;
    }
}

// A salary mark that a spreadsheet may have written between thousands is
// refused, never read as a decimal mark: a salary 1,000 times too small.
// Digits grouped by blanks or apostrophes are one number where the decimal
// mark is a comma (a ';' file), and only when grouped by threes.
TEST(Exchange, SalaryGroupsAndMarksAreReadOnlyWhereUnambiguous) {
    const std::string nbsp = "\xC2\xA0", narrow = "\xE2\x80\xAF";
    const struct {
        std::string header;  // decides the separator
        std::string salary;  // as the file has it
        double read;         // or 0 when refused
        std::string problem;
    } cases[] = {
        {"name,age,salary", "\"25,000\"", 0,
         "2 salary: ambiguous: '25,000' could be 25000, or 25 with three decimals; write 25000, or 25.000 with a decimal point"},
        {"name,age,salary", "\" -1,500 \"", 0,
         "2 salary: ambiguous: '-1,500' could be -1500, or -1 with three decimals; write -1500, or -1.500 with a decimal point"},
        {"name,age,salary", "25.000", 25, ""},
        {"name,age,salary", "\"25,5\"", 25.5, ""},
        {"name,age,salary", "\"25,0000\"", 25, ""},
        {"name,age,salary", "\"1,000,000\"", 0,
         "2 salary: '1,000,000': its thousands are grouped by ','; write 1000000"},
        // Thousands grouped by the other mark, as spreadsheets write them.
        {"name;age;salary", "25.000,50", 0, "2 salary: '25.000,50': its thousands are grouped by '.'; write 25000,50"},
        {"name;age;salary", "-1.234.567,5", 0,
         "2 salary: '-1.234.567,5': its thousands are grouped by '.'; write -1234567,5"},
        {"name,age,salary", "\"25,000.50\"", 0,
         "2 salary: '25,000.50': its thousands are grouped by ','; write 25000.50"},
        {"name;age;salary", "1.000.000", 0, "2 salary: '1.000.000': its thousands are grouped by '.'; write 1000000"},
        {"name;age;salary", "1.00.000", 0, "2 salary: not a number: 1.00.000"},
        // A long salary is quoted by its start, and so is the number to write.
        {"name;age;salary", "1.000.000.000.000.000.000.000.000.000.000.000.000.000.000.000,5", 0,
         "2 salary: '1.000.000.000.000.000.000.000.000.000.00...': its thousands are grouped by '.'; write "
         "1000000000000000000000000000000000000000..."},
        {"name;age;salary", "1.000,5,0", 0, "2 salary: not a number: 1.000,5,0"},
        {"name;age;salary", "1,5.5", 0, "2 salary: not a number: 1,5.5"},
        {"name;age;salary", "25.000", 0,
         "2 salary: ambiguous: '25.000' could be 25000, or 25 with three decimals; write 25000, or 25,000 with a decimal comma"},
        {"name;age;salary", "25,000", 25, ""},
        {"name;age;salary", "25,5", 25.5, ""},
        {"name;age;salary", "25.5", 25.5, ""},
        {"name\tage\tsalary", "25.000", 0,
         "2 salary: ambiguous: '25.000' could be 25000, or 25 with three decimals; write 25000, or 25.0000 with a decimal point"},
        {"name\tage\tsalary", "25,000", 0,
         "2 salary: ambiguous: '25,000' could be 25000, or 25 with three decimals; write 25000, or 25,0000 with a decimal comma"},
        {"name\tage\tsalary", "25,50", 25.5, ""},
        {"name\tage\tsalary", "25000", 25000, ""},
        // Groups, as Czech spreadsheets save numbers "as shown".
        {"name;age;salary", "1" + nbsp + "200,00", 1200, ""},
        {"name;age;salary", "-12" + narrow + "345" + narrow + "678,5", -12345678.5, ""},
        {"name;age;salary", "25 000", 25000, ""},
        {"name;age;salary", "1'000'000", 1000000, ""},
        {"name;age;salary", "1 200.5", 1200.5, ""},
        {"name;age;salary", "123 456,5", 123456.5, ""},
        {"name;age;salary", "+123 456", 123456, ""},
        {"name;age;salary", "12 00", 0, "2 salary: '12 00': digits grouped by a space, but not by threes"},
        {"name;age;salary", "1 2345", 0, "2 salary: '1 2345': digits grouped by a space, but not by threes"},
        {"name;age;salary", "1234" + nbsp + "567", 0,
         "2 salary: '1234" + nbsp + "567': digits grouped by a no-break space (U+00A0), but not by threes"},
        {"name;age;salary", "1 000" + nbsp + "000", 0,
         "2 salary: '1 000" + nbsp + "000': digits grouped by a space, but not by threes"},
        {"name;age;salary", "1,000 5", 0, "2 salary: '1,000 5': digits grouped by a space, but not by threes"},
        {"name,age,salary", "1 200.50", 0,
         "2 salary: '1 200.50': digits grouped by a space; groups are read only in a ';' file, whose decimal mark "
         "is a comma"},
        {"name\tage\tsalary", "1'200", 0,
         "2 salary: '1'200': digits grouped by an apostrophe; groups are read only in a ';' file, whose decimal "
         "mark is a comma"},
        // A currency beside the number is named, not taken for part of it.
        {"name;age;salary", "25 000 K\xC4\x8D", 0,
         "2 salary: '25 000 K\xC4\x8D': 'K\xC4\x8D' is no part of a number; write the number alone"},
        {"name,age,salary", "EUR 100", 0, "2 salary: 'EUR 100': 'EUR' is no part of a number; write the number alone"},
        {"name,age,salary", "12abc", 0, "2 salary: '12abc': 'abc' is no part of a number; write the number alone"},
    };
    for (const auto& c : cases) {
        fake::Reset();
        const char separator = c.header[4];
        const std::string text = c.header + "\nEva" + separator + "30" + separator + c.salary + "\n";
        std::vector<Problem> problems;
        const std::vector<TWorker> workers = Read(text, Format::Csv, problems);
        EXPECT_EQ(Seen(problems), c.problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.problem})
            << c.header << " " << c.salary;
        if (c.problem.empty() && workers.size() == 1) {
            EXPECT_EQ(workers[0].Salary, c.read) << c.salary;
        }
    }
}

TEST(Exchange, ASalaryThatIsNotANumberIsRefusedAndInfinityIsNot) {
    const std::string nan =
        "not a number; prac stops with \"Invalid floating point operation\" when it compares salaries";
    // Capitals make no difference to nan. The second text has three rows but one problem, so inf
    // and -Infinity are taken. JSON has no literal for these values, hence the strings.
    const struct {
        std::string text;
        Format format;
        std::vector<std::string> problems;
    } cases[] = {
        {"name,age,salary\nEva,1,nan\n", Format::Csv, {"2 salary: " + nan}},
        {"name,age,salary\nEva,1,NaN\nIva,2,inf\nAda,3,-Infinity\n", Format::Csv, {"2 salary: " + nan}},
        {"[{\"name\": \"Eva\", \"age\": 1, \"salary\": \"nan\"}]", Format::Json, {"1 [0].salary: " + nan}},
        {"[{\"name\": \"Eva\", \"age\": 1, \"salary\": \"inf\"}]", Format::Json, {}},
    };
    for (const auto& c : cases) {
        fake::Reset();
        std::vector<Problem> problems;
        Read(c.text, c.format, problems);
        EXPECT_EQ(Seen(problems), c.problems) << c.text;
    }
}

TEST(Exchange, JsonProblemsNameTheWorkerByItsPlace) {
    fake::Reset();
    // One line, as pandas and jq -c write it.
    const std::string text =
        "[{\"name\":\"Eva\",\"age\":1,\"salary\":1},{\"name\":\"Iva\",\"age\":\"2\","
        "\"salary\":2},{\"name\":\"Ada\",\"age\":3,\"salary\":3,\"pay\":4},{\"age\":4}]";
    std::vector<Problem> problems;
    Read(text, Format::Json, problems);
    EXPECT_EQ(Seen(problems), (std::vector<std::string>{
                                  "1 [1].age: must be a number, not the string '2'",
                                  "1 [2].pay: unknown item 'pay'; a worker has the items name, name_hex, age, salary",
                                  "1 [3].name: missing (or name_hex)",
                                  "1 [3].salary: missing",
                              }));
}

// A name too long for the register: refused, or cut after its last whole
// character in the register's set, with a warning that names its line.
TEST(Exchange, LongNamesAreCutOnlyWhenAskedAndBetweenCharacters) {
    // Ž and the letters up to D take 19 bytes, and ř needs bytes 20 and 21, so a cut at 20 would
    // split it; the name kept has 19 bytes.
    const std::string czech =
        "\xC5\xBD"
        "ofie Nov\xC3\xA1kov\xC3\xA1 D\xC5\x99"
        "evo";                                                                               // 24 bytes of UTF-8
    // Each letter is one byte in Latin-1, but the five accented ones take two in UTF-8, 27 bytes
    // in all. The expected messages say 22, so the length is measured in the register's set, and
    // 20 bytes end at Müllero.
    const std::string german = "\xC3\x89va Nov\xC3\xA1kov\xC3\xA1-M\xC3\xBCllerov\xC3\xA1";  // 22 of Latin-1
    const struct {
        const char* what;
        std::string name;  // as the file has it
        const char* registerSet;
        pracdat::LongNames longNames;
        // In the register's own set, while the messages are in UTF-8: É is C9 here and C3 89 in
        // the warning.
        std::string kept;  // in the register
        std::vector<std::string> problems, warnings;
    } cases[] = {
        {"UTF-8, cut before a character that would not fit whole",
         czech,
         "",
         pracdat::LongNames::Cut,
         "\xC5\xBD"
         "ofie Nov\xC3\xA1kov\xC3\xA1 D",
         {},
         {"3 name: '" + czech +
          "' has 24 bytes, at most 20 fit: cut to '\xC5\xBD"
          "ofie Nov\xC3\xA1kov\xC3\xA1 D'"}},
        {"a single-byte set, cut at 20",
         german,
         "ISO-8859-1",
         pracdat::LongNames::Cut,
         "\xC9va Nov\xE1kov\xE1-M\xFCllero",
         {},
         {"3 name: '" + german +
          "' has 22 bytes, at most 20 fit: cut to '\xC3\x89va Nov\xC3\xA1kov\xC3\xA1-M\xC3\xBCllero'"}},
        {"refused by import, saying how to cut it",
         czech,
         "",
         pracdat::LongNames::RefusedSayingCut,
         "",
         {"3 name: '" + czech + "' has 24 bytes, at most 20 fit (--cut-names cuts it)"},
         {}},
        {"refused by edit",
         czech,
         "",
         pracdat::LongNames::Refused,
         "",
         {"3 name: '" + czech + "' has 24 bytes, at most 20 fit"},
         {}},
    };
    for (const auto& c : cases) {
        fake::Reset();
        const std::string text = "name,age,salary\nEva,1,1\n" + c.name + ",2,2\n";
        std::vector<TWorker> workers;
        std::vector<Problem> problems, warnings;
        // Called directly, since Read above always refuses long names and drops the warnings.
        pracdat::ReadWorkers(text, "-", Format::Csv, Charsets{c.registerSet, ""}, c.longNames, workers, problems,
                             warnings);
        EXPECT_EQ(Seen(problems), c.problems) << c.what;
        EXPECT_EQ(Seen(warnings), c.warnings) << c.what;
        if (c.problems.empty()) {
            ASSERT_EQ(workers.size(), 2u) << c.what;
            // Taken by its stored length, as a name may hold NULs.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(workers[1].Name.Chars), workers[1].Name.Length), c.kept)
                << c.what;
        }
    }
}

}  // namespace
