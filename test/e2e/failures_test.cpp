// Refusals from the system: broken streams, a register held by another
// process; and the place in the report.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <regex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "e2e/expectations.h"
#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Outcome;
using e2e::Record;
using e2e::Session;
using e2e::Stream;

const std::string Old = Record("Stary", 60, 1234.5);
const std::string OneWorker = "1\r\nEva\r\n30\r\n100\r\n\r\n";

struct StreamCase {
    const char* name;
    Stream in, out;
    std::optional<std::string> before;
    std::string input;
    const char* message;
    std::optional<std::string> after;
    bool posixOnly = false;
};

TEST(BrokenStreams, EndTheRunWithTheSystemsCode) {
    const StreamCase cases[] = {
        // A character device takes every statement as it ends: the first
        // prompt fails, before anything is read or saved.
        {"output to a full device", Stream::File, Stream::FullDevice, std::nullopt, OneWorker, "I/O error 112\\.",
         std::nullopt},
        {"output to a full device, a count of 0", Stream::File, Stream::FullDevice, std::nullopt, "0\r\n",
         "I/O error 112\\.", std::nullopt},
        // Windows says 232, Wine 233, for a pipe with no reader.
        {"output to a closed pipe", Stream::File, Stream::BrokenPipe, std::nullopt, OneWorker,
         e2e::OnWindows() ? "I/O error 23[23]\\." : "I/O error 232\\.", Record("Eva", 30, 100)},
        {"output to a full device in the dialogue", Stream::File, Stream::FullDevice, Old,
         "N\r\n2\r\nEva\r\n30\r\n100\r\nAdam\r\n40\r\n200\r\n", "I/O error 112\\.", Old},
        {"output closed", Stream::File, Stream::Closed, std::nullopt, OneWorker, "I/O error 105\\.", std::nullopt,
         true},
        {"output closed, with a register", Stream::File, Stream::Closed, Old, "A\r\n", "I/O error 105\\.", Old, true},
        {"input closed", Stream::Closed, Stream::File, std::nullopt, OneWorker, "I/O error 104\\.", std::nullopt, true},
        // The register must not take the closed descriptor's number.
        {"input closed, with a register", Stream::Closed, Stream::File, Old, "A\r\n", "I/O error 104\\.", Old, true},
        {"input a directory", Stream::Directory, Stream::File, std::nullopt, "", "File access denied\\.", std::nullopt,
         true},
    };
    for (const StreamCase& c : cases) {
        if (c.posixOnly && e2e::OnWindows()) continue;  // descriptors and devices of POSIX
        Session session{c.input};
        session.in = c.in;
        session.out = c.out;
        session.registerBytes = c.before;
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", c.message)) << c.name;
        EXPECT_EQ(run.registerBytes, c.after) << c.name;
    }
}

TEST(BrokenStreams, OutputWrittenBeforeAFailureIsKept) {
    Session session{"N\r\n1\r\nEva\r\nabc\r\n"};
    session.registerBytes = Old;
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "Cist ze souboru? A/NZadej pocet pracovniku: Zadej zaznam cislo: 1\r\n"
              "  Zadej jmeno:   Zadej vek: ");
    EXPECT_EQ(run.registerBytes, Old);
}

TEST(BrokenStreams, AClosedStandardErrorLosesOnlyTheReport) {
    Session session{"1\r\nEva\r\nabc\r\n"};
    session.errorClosed = true;
    EXPECT_EQ(e2e::Run(session).status, 1);
    Session normal{OneWorker};
    normal.errorClosed = true;
    EXPECT_EQ(e2e::Run(normal).status, 0);
    // A read that fails while the trial open holds the register: had the
    // register taken the closed descriptor's number, the report would go
    // into it.
    if (e2e::OnWindows()) return;  // descriptors and directories of POSIX
    Session held{""};
    held.in = Stream::Directory;
    held.registerBytes = Old;
    held.errorClosed = true;
    const Outcome run = e2e::Run(held);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.registerBytes, Old);
}

// 32-bit Windows' addr2line takes the target's leading underscore off the
// debugging information's linkage names too, which carry none, and then
// cannot demangle them ("Z7CheckIoi"): such a name is demangled here.
std::string Demangled(const std::string& name) {
    if (name.size() < 2 || name[0] != 'Z' || !(name[1] == 'N' || (name[1] >= '1' && name[1] <= '9'))) return name;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(("_" + name).c_str(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && plain ? std::string(plain.get()) : name;
}

// The place in the report is an offset into the executable. The documented
// recipe resolves it: one byte back (into the call that detected the
// failure), with addr2line -f -i -C, which names the function whose
// statement failed, and the functions it was inlined into.
std::vector<std::string> FunctionsAt(unsigned long place) {
    char command[512];
    std::snprintf(command, sizeof command, "%s -f -C -i -e '%s' 0x%lx", e2e::Addr2line().c_str(), e2e::Binary(),
                  e2e::LinkedImageBase() + place - 1);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command, "r"), pclose);
    std::vector<std::string> names;
    std::array<char, 512> line{};
    for (bool name = true; pipe && std::fgets(line.data(), line.size(), pipe.get()); name = !name) {
        if (!name) continue;  // every other line is the file and line number
        std::string function = line.data();
        function = Demangled(function.substr(0, function.find('\n')));
        const std::string anonymous = "(anonymous namespace)::";
        for (std::size_t at; (at = function.find(anonymous)) != std::string::npos;)
            function.erase(at, anonymous.size());
        function = function.substr(0, function.find_first_of("(\n"));
        const std::size_t scope = function.rfind("::");
        names.push_back(scope == std::string::npos ? function : function.substr(scope + 2));
    }
    return names;
}

TEST(ReportPlace, NamesTheFunctionThatMadeTheFailingStatement) {
    const std::string nan = e2e::RecordWithSalaryBits("Q", 0x7FF8000000000000u) + Old;
    const std::string signalling = e2e::RecordWithSalaryBits("S", 0x7FF0000000000001u);
    const struct {
        std::string input;
        std::optional<std::string> before;
        bool directory;
        const char* function;
        Stream out = Stream::File;
    } cases[] = {
        {"1\r\nEva\r\nabc\r\n", std::nullopt, false, "EnterWorker"},
        {"1\r\nEva\r\n30\r\n1e400\r\n", std::nullopt, false, "EnterWorker"},
        {"1\r\nEva\r\n30\r\n1e5000\r\n", std::nullopt, false, "ReadReal"},
        {"1\r\nEva\r\n", std::nullopt, false, "EnterWorker"},
        {"101\r\n", std::nullopt, false, "EnterWorkers"},
        {"", std::nullopt, false, "EnterWorkers"},
        {OneWorker, std::nullopt, false, "EnterWorkers", Stream::FullDevice},
        {"A\r\n", nan, false, "HighestSalaryIndex"},
        {"A\r\n", signalling, false, "PrintWorker"},
        {OneWorker, std::nullopt, true, "SaveWorkers"},
    };
    for (const auto& c : cases) {
        Session session{c.input};
        session.registerBytes = c.before;
        session.out = c.out;
        if (c.directory) session.prepare = [](const std::string& dir) { mkdir((dir + "/prac.dat").c_str(), 0755); };
        const Outcome run = e2e::Run(session);
        ASSERT_EQ(run.status, 1) << c.function;
        const std::vector<std::string> functions = FunctionsAt(e2e::Place(run.error));
        const std::regex expected(c.function);
        EXPECT_TRUE(std::any_of(functions.begin(), functions.end(),
                                [&](const std::string& name) { return std::regex_match(name, expected); }))
            << c.function << " at " << run.error << ::testing::PrintToString(functions);
    }
}

// Each statement has a place of its own: failures of the name, the age and
// the salary of one worker are three places in EnterWorker.
TEST(ReportPlace, TellsTheStatementsOfAFunctionApart) {
    std::vector<unsigned long> places;
    for (const std::string input : {"1\r\n", "1\r\nEva\r\nabc\r\n", "1\r\nEva\r\n30\r\nx\r\n"}) {
        const Outcome run = e2e::Run(Session{input});
        ASSERT_EQ(run.status, 1);
        places.push_back(e2e::Place(run.error));
        const std::vector<std::string> functions = FunctionsAt(places.back());
        EXPECT_NE(std::find(functions.begin(), functions.end(), "EnterWorker"), functions.end()) << run.error;
    }
    EXPECT_NE(places[0], places[1]);
    EXPECT_NE(places[1], places[2]);
    EXPECT_NE(places[0], places[2]);
}

// Another process holds "prac.dat" open and shares nothing with it.
TEST(RegisterRefused, WindowsSharingViolation) {
    if (!e2e::OnWindows() || std::getenv("PRAC_E2E_HOLD") == nullptr) GTEST_SKIP() << "for the Windows build";
    Session session{OneWorker};
    session.registerBytes = Old;
    e2e::Holder holder;
    session.prepare = [&](const std::string& dir) { ASSERT_TRUE(holder.Hold(dir, {})); };
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");  // no question
    EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", "I/O error 32\\."));
    EXPECT_EQ(run.registerBytes, Old);
    EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"});
}

}  // namespace
