// pracdat's exchange formats in process: every clean register goes out and
// comes back byte for byte in each form, and the readers take what
// spreadsheets and people write, or say where it is wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pracdat/commands.h"
#include "pracdat/csv.h"
#include "pracdat/json.h"
#include "support/fake_platform.h"

namespace {

using pracdat::Charsets;
using pracdat::Format;
using pracdat::Problem;
using pracdat::Register;

TWorker Worker(const std::string& name, std::int32_t age, double salary) {
    TWorker worker{};
    worker.Name.Length = static_cast<std::uint8_t>(name.size());
    std::memcpy(worker.Name.Chars, name.data(), name.size());
    worker.Age = age;
    worker.Salary = salary;
    return worker;
}

std::string Bytes(const std::vector<TWorker>& workers) {
    return std::string(reinterpret_cast<const char*>(workers.data()), workers.size() * sizeof(TWorker));
}

// A register that check finds clean: names of any bytes, any age, any
// finite salary, zeros wherever prac writes zeros.
Register RandomRegister(std::mt19937_64& random) {
    static const char hard[] = {',', ';', '"', '\r', '\n', ' ', '\t', '\0', '\x7f', '\xc5', '\xa0', '\xff', 'a', 'Z'};
    Register content;
    const std::size_t count = random() % 8 == 0 ? 100 : random() % 6;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        for (std::size_t k = random() % 21; k > 0; --k)
            name += random() % 2 ? hard[random() % sizeof hard] : static_cast<char>(random() % 256);
        std::uint64_t bits = random();
        if (random() % 3 == 0) bits &= 0x800FFFFFFFFFFFFFu;  // subnormal, and zeros of both signs
        if (random() % 3 == 0) bits = (random() % 10000000) * 0x10000u;
        double salary;
        std::memcpy(&salary, &bits, sizeof salary);
        if (!std::isfinite(salary)) salary = static_cast<double>(random() % 100000) / 100;
        content.records.push_back(Worker(name, static_cast<std::int32_t>(random()), salary));
    }
    return content;
}

TEST(Exchange, EveryCleanRegisterComesBackByteForByteInEachForm) {
    fake::Reset();
    std::mt19937_64 random(21);
    const struct {
        Format format;
        char separator;
        const char* charset;
    } forms[] = {{Format::Csv, ',', ""}, {Format::Csv, ';', ""}, {Format::Json, ',', ""},
                 {Format::Csv, ',', "ISO-8859-1"}, {Format::Json, ',', "ISO-8859-1"}};
    for (int round = 0; round < 300; ++round) {
        const Register content = RandomRegister(random);
        for (const auto& form : forms) {
            const Charsets charsets{form.charset};
            std::string text;
            std::vector<Problem> problems;
            ASSERT_TRUE(pracdat::ExportText(content, form.format, form.separator, charsets, text, problems));
            std::vector<TWorker> workers;
            const bool read = pracdat::ReadWorkers(text, form.format, charsets, workers, problems);
            ASSERT_TRUE(read) << text << (problems.empty() ? "" : problems[0].field + ": " + problems[0].what);
            ASSERT_EQ(Bytes(workers), Bytes(content.records)) << text;
        }
    }
}

std::vector<TWorker> Read(const std::string& text, Format format, std::vector<Problem>& problems) {
    std::vector<TWorker> workers;
    pracdat::ReadWorkers(text, format, Charsets{}, workers, problems);
    return workers;
}

TEST(Exchange, CsvFieldsAsRfc4180QuotesThem) {
    fake::Reset();
    const struct {
        const char* what;
        std::string text;
        std::vector<TWorker> workers;
    } cases[] = {
        {"a quoted line end, quote and separator", "name,age,salary\r\n\"a\r\n\"\"b\"\",c\",1,2\r\n",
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
        {"a row after a field with line ends", "name,age,salary\n\"a\nb\nc\",1,2\nx,y,3\n", Format::Csv,
         {"5 age: not a whole number: y"}},
        {"text after a closing quote", "name,age,salary\n\"a\"b,1,2\n", Format::Csv, {"2 row: text after a closing quote"}},
        {"a JSON surrogate pair and a lone one",
         "[{\"name\": \"\\ud83d\\ude00\", \"age\": 1, \"salary\": 1},\n{\"name\": \"\\ud83d\", \"age\": 1, \"salary\": 1}]",
         Format::Json, {"2 syntax: a lone surrogate in a string"}},
        {"JSON numbers that are not JSON", "[{\"name\": \"a\", \"age\": 1, \"salary\": .5}]", Format::Json,
         {"1 syntax: expected a string or a number for salary"}},
        {"JSON text after the array", "[]\n[]", Format::Json, {"2 syntax: text after the array"}},
        {"a JSON name the register cannot hold", "[{\"name\": \"\\u00e9\\u00e9\\u00e9\\u00e9\\u00e9\\u00e9\\u00e9"
                                                 "\\u00e9\\u00e9\\u00e9\\u00e9\", \"age\": 1, \"salary\": 1}]",
         Format::Json, {"1 name: 22 bytes in the register, more than 20"}},
        {"name_hex that is not hexadecimal", "[{\"name_hex\": \"4g\", \"age\": 1, \"salary\": 1}]", Format::Json,
         {"1 name_hex: not pairs of hexadecimal digits"}},
    };
    for (const auto& c : cases) {
        std::vector<Problem> problems;
        Read(c.text, c.format, problems);
        std::vector<std::string> seen;
        for (const Problem& problem : problems)
            seen.push_back(std::to_string(problem.line) + " " + problem.field + ": " + problem.what);
        EXPECT_EQ(seen, c.problems) << c.what;
    }
}

}  // namespace
