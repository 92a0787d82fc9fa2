// Refusals from the system: broken streams, a register that cannot be
// written, links; and the place in the report.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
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

constexpr unsigned Nobody = 65534;
const std::string Old = Record("Stary", 60, 1234.5);
const std::string OneWorker = "1\r\nEva\r\n30\r\n100\r\n\r\n";

struct StreamCase {
    const char* name;
    Stream in, out;
    std::optional<std::string> before;
    std::string input;
    const char* message;
    std::optional<std::string> after;
};

TEST(BrokenStreams, EndTheRunWithTheSystemsCode) {
    const StreamCase cases[] = {
        // One worker's dialogue fits one block: the refusal comes in the report.
        {"output to a full disk", Stream::File, Stream::FullDevice, std::nullopt, OneWorker,
         "I/O error 112\\.", Record("Eva", 30, 100)},
        {"output to a closed pipe", Stream::File, Stream::BrokenPipe, std::nullopt, OneWorker,
         "I/O error 232\\.", Record("Eva", 30, 100)},
        {"output to a full disk in the dialogue", Stream::File, Stream::FullDevice, Old,
         "N\r\n2\r\nEva\r\n30\r\n100\r\nAdam\r\n40\r\n200\r\n", "I/O error 112\\.", Old},
        {"output closed", Stream::File, Stream::Closed, std::nullopt, OneWorker,
         "I/O error 105\\.", std::nullopt},
        {"output closed, with a register", Stream::File, Stream::Closed, Old, "A\r\n",
         "I/O error 105\\.", Old},
        {"input closed", Stream::Closed, Stream::File, std::nullopt, OneWorker,
         "I/O error 104\\.", std::nullopt},
        // The register must not take the closed descriptor's number.
        {"input closed, with a register", Stream::Closed, Stream::File, Old, "A\r\n",
         "I/O error 104\\.", Old},
        {"input a directory", Stream::Directory, Stream::File, std::nullopt, "",
         "File access denied\\.", std::nullopt},
    };
    for (const StreamCase& c : cases) {
        Session session{c.input};
        session.in = c.in;
        session.out = c.out;
        session.register_ = c.before;
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", c.message)) << c.name;
        EXPECT_EQ(run.register_, c.after) << c.name;
    }
}

TEST(BrokenStreams, OutputWrittenBeforeAFailureIsKept) {
    Session session{"N\r\n1\r\nEva\r\nabc\r\n"};
    session.register_ = Old;
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Cist ze souboru? A/NZadej pocet pracovniku: Zadej zaznam cislo: 1\r\n"
                       "  Zadej jmeno:   Zadej vek: ");
    EXPECT_EQ(run.register_, Old);
}

TEST(BrokenStreams, AClosedStandardErrorLosesOnlyTheReport) {
    Session session{"1\r\nEva\r\nabc\r\n"};
    session.errorClosed = true;
    EXPECT_EQ(e2e::Run(session).status, 1);
    Session normal{OneWorker};
    normal.errorClosed = true;
    EXPECT_EQ(e2e::Run(normal).status, 0);
}

bool Root() { return geteuid() == 0; }

TEST(RegisterRefused, ADirectoryNamedPracDat) {
    Session session{OneWorker};
    session.prepare = [](const std::string& dir) {
        mkdir((dir + "/prac.dat").c_str(), 0755);
        e2e::WriteFile(dir + "/prac.dat/inside", "keep");
    };
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");  // no question
    EXPECT_NE(run.out.find("  Zadej plat: "), std::string::npos);  // the whole dialogue
    EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", "File access denied\\."));
    EXPECT_EQ(e2e::ReadFile(run.directory + "/work/prac.dat/inside"), "keep");
    EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"});
}

TEST(RegisterRefused, ReadOnlyForAnOrdinaryUser) {
    if (!Root()) GTEST_SKIP() << "needs root to run the program as another user";
    Session session{OneWorker};
    session.register_ = Old;
    session.user = Nobody;
    session.prepare = [](const std::string& dir) { chmod((dir + "/prac.dat").c_str(), 0444); };
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");
    EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", "File access denied\\."));
    EXPECT_EQ(run.register_, Old);
    EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"});
}

TEST(RegisterRefused, ADirectoryWithoutWritePermission) {
    if (!Root()) GTEST_SKIP() << "needs root to run the program as another user";
    Session session{"N\r\n" + OneWorker};
    session.register_ = Old;
    session.user = Nobody;
    session.prepare = [](const std::string& dir) {
        if (chown((dir + "/prac.dat").c_str(), Nobody, Nobody) != 0) ADD_FAILURE() << "chown";
        chmod(dir.c_str(), 0555);
    };
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", "File access denied\\."));
    EXPECT_EQ(run.register_, Old);
    EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"});
}

TEST(RegisterLinks, ALinkToARegisterElsewhereLoadsAndIsReplacedThrough) {
    const auto prepare = [](const std::string& dir) {
        mkdir((dir + "/elsewhere").c_str(), 0755);
        e2e::WriteFile(dir + "/elsewhere/real.dat", Old);
        if (symlink("elsewhere/real.dat", (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE() << "symlink";
    };
    Session load{"A\r\n\r\n"};
    load.prepare = prepare;
    const Outcome loaded = e2e::Run(load);
    EXPECT_EQ(loaded.status, 0);
    EXPECT_NE(loaded.out.find("Stary"), std::string::npos);

    Session replace{"N\r\n" + OneWorker};
    replace.prepare = prepare;
    const Outcome replaced = e2e::Run(replace);
    EXPECT_EQ(replaced.status, 0);
    struct stat link;
    ASSERT_EQ(lstat((replaced.directory + "/work/prac.dat").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(e2e::ReadFile(replaced.directory + "/work/elsewhere/real.dat"), Record("Eva", 30, 100));
    EXPECT_EQ(replaced.entries, (std::vector<std::string>{"elsewhere", "prac.dat"}));
}

TEST(RegisterLinks, ADanglingLinkIsTreatedAsMissingAndCreatedThrough) {
    Session session{OneWorker};
    session.prepare = [](const std::string& dir) {
        if (symlink("target.dat", (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE() << "symlink";
    };
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");
    EXPECT_EQ(e2e::ReadFile(run.directory + "/work/target.dat"), Record("Eva", 30, 100));
    EXPECT_EQ(run.entries, (std::vector<std::string>{"prac.dat", "target.dat"}));
}

TEST(RegisterReplaced, KeepsThePermissionBitsOfTheOldFile) {
    Session session{"N\r\n" + OneWorker};
    session.register_ = Old;
    session.prepare = [](const std::string& dir) { chmod((dir + "/prac.dat").c_str(), 0604); };
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 0);
    struct stat status;
    ASSERT_EQ(stat((run.directory + "/work/prac.dat").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(run.register_, Record("Eva", 30, 100));
}

// The place in the report is an offset into the executable that the
// symbolizer resolves to the function whose statement failed.
std::string FunctionAt(unsigned long place) {
    char command[512];
    std::snprintf(command, sizeof command, "addr2line -f -C -e '%s' 0x%lx", e2e::Binary(), place);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command, "r"), pclose);
    std::array<char, 512> line{};
    if (!pipe || std::fgets(line.data(), line.size(), pipe.get()) == nullptr) return "";
    return line.data();
}

TEST(ReportPlace, NamesTheFunctionThatMadeTheFailingStatement) {
    const std::string nan = e2e::RecordWithSalaryBits("Q", 0x7FF8000000000000u) + Old;
    const std::string signalling = e2e::RecordWithSalaryBits("S", 0x7FF0000000000001u);
    const struct {
        std::string input;
        std::optional<std::string> before;
        bool directory;
        const char* function;
    } cases[] = {
        {"1\r\nEva\r\nabc\r\n", std::nullopt, false, "EnterWorker("},
        {"1\r\nEva\r\n30\r\n1e400\r\n", std::nullopt, false, "EnterWorker("},
        {"1\r\nEva\r\n30\r\n1e5000\r\n", std::nullopt, false, "ReadReal("},
        {"101\r\n", std::nullopt, false, "EnterWorkers("},  // inlined or not: LoadOr...
        {"A\r\n", nan, false, "HighestSalaryIndex("},
        {"A\r\n", signalling, false, "PrintWorker("},
        {OneWorker, std::nullopt, true, "SaveWorkers("},
    };
    for (const auto& c : cases) {
        Session session{c.input};
        session.register_ = c.before;
        if (c.directory) session.prepare = [](const std::string& dir) { mkdir((dir + "/prac.dat").c_str(), 0755); };
        const Outcome run = e2e::Run(session);
        ASSERT_EQ(run.status, 1) << c.function;
        EXPECT_NE(FunctionAt(e2e::Place(run.error)).find(c.function), std::string::npos)
            << c.function << " at " << run.error;
    }
}

}  // namespace
