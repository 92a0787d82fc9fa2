// The system calls that the design fixes: standard output in 128-byte
// blocks, standard input in blocks of at most 128, and the load asking the
// position and size before each 40-byte record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

std::string HundredWorkersDescending() {
    std::string input = "100\r\n";
    for (int i = 0; i < 100; ++i)
        input += "W" + std::to_string(i) + "\r\n30\r\n" + std::to_string(100000 - 1000 * i) + "\r\n";
    return input + "\r\n";
}

int Count(const std::string& log, const std::string& pattern) {
    const std::regex expression(pattern);
    int count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) count += std::regex_search(line, expression) ? 1 : 0;
    return count;
}

class SystemCalls : public ::testing::Test {
protected:
    void SetUp() override {
        if (e2e::OnWindows()) GTEST_SKIP() << "strace traces POSIX system calls";
        if (e2e::Target() != nullptr) GTEST_SKIP() << "the calls are this machine's own, by their names here";
        if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
        char pattern[] = "/tmp/prac-strace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        if (!directory.empty()) e2e::RemoveTree(directory);
    }

    // The trace of a run, from the first look at "prac.dat" on.
    std::string Trace(e2e::Session session, e2e::Outcome& run) {
        const std::string log = directory + "/trace";
        session.tracer = {"strace", "-o", log, "-e", "trace=openat,read,write,lseek,fstat,newfstatat,flock,close"};
        run = e2e::Run(session);
        const std::string all = e2e::ReadFile(log);
        const std::size_t start = all.find("\"prac.dat\"");
        return start == std::string::npos ? "" : all.substr(all.rfind('\n', start) + 1);
    }

    std::string directory;
};

TEST_F(SystemCalls, OutputLeavesInBlocksAndInputIsReadInBlocks) {
    const std::string input = HundredWorkersDescending();
    e2e::Outcome run;
    const std::string trace = Trace(e2e::Session{input}, run);
    ASSERT_EQ(run.status, 0);
    const std::size_t blocks = (run.out.size() + 127) / 128;
    EXPECT_EQ(Count(trace, "^write\\(1, "), static_cast<int>(blocks)) << run.out.size() << " bytes";
    EXPECT_EQ(Count(trace, "^write\\(1, .*\\) = 128$"), static_cast<int>(run.out.size() / 128));
    EXPECT_EQ(Count(trace, "^read\\(0, .*, 128\\)"), static_cast<int>((input.size() + 127) / 128));
}

// A prompt reaches a character device before the answer is read; a file
// gets it with its block, after.
TEST_F(SystemCalls, ACharacterDeviceTakesEachStatementAsItEnds) {
    for (const e2e::Stream out : {e2e::Stream::NullDevice, e2e::Stream::File}) {
        e2e::Session session{"1\r\nEva\r\n30\r\n100\r\n\r\n"};
        session.out = out;
        e2e::Outcome run;
        const std::string log = directory + "/trace";
        session.tracer = {"strace", "-o", log, "-e", "trace=read,write"};
        run = e2e::Run(session);
        ASSERT_EQ(run.status, 0);
        const std::string trace = e2e::ReadFile(log);
        const std::size_t prompt = trace.find("write(1, \"Zadej pocet pracovniku: \", 24)");
        const std::size_t firstRead = trace.find("read(0, ");
        ASSERT_NE(firstRead, std::string::npos);
        if (out == e2e::Stream::NullDevice) {
            EXPECT_LT(prompt, firstRead) << trace;
        } else {
            EXPECT_EQ(prompt, std::string::npos) << trace;  // it leaves inside a 128-byte block
        }
    }
}

// The save, call by call: the temporary file created exclusively with no
// access for others, the records, a new register's mode, its sync (after
// the mode, so that no crash leaves the new register 0600), its close, the
// rename, and the directory's sync; with an old register, its owner,
// attributes and mode carried before any record, and the old file linked
// under a temporary name of its own, renamed to be the step back and made
// durable before the new register takes its name.
TEST_F(SystemCalls, TheSaveMakesItsCallsInOrder) {
    for (const bool old : {false, true}) {
        e2e::Session session{std::string(old ? "N\r\n" : "") + "2\r\nEva\r\n30\r\n100\r\nAdam\r\n40\r\n200\r\n\r\n"};
        if (old) session.registerBytes = e2e::Record("Stary", 60, 1234.5);
        const std::string log = directory + "/trace";
        session.tracer = {"strace", "-o", log, "-e",
                          "trace=openat,write,fsync,close,renameat,renameat2,linkat,fchmod,fchown,fsetxattr,"
                          "fremovexattr"};
        const e2e::Outcome run = e2e::Run(session);
        ASSERT_EQ(run.status, 0) << run.error;
        const std::string trace = e2e::ReadFile(log);
        const std::regex create(
            "openat\\((\\d+), \"(prac\\.dat\\.[A-Za-z0-9]{12}\\.tmp)\", "
            "O_RDWR\\|O_CREAT\\|O_EXCL[^)]*, 0600\\) = (\\d+)");
        std::smatch made;
        ASSERT_TRUE(std::regex_search(trace, made, create)) << trace;
        const std::string dir = made[1], temporary = made[2], file = made[3];
        // The calls on the temporary file and the directory, in order.
        std::vector<std::string> calls;
        std::istringstream lines(trace.substr(static_cast<std::size_t>(made.position(0))));
        for (std::string line; std::getline(lines, line);) {
            for (const std::string& call : {"write(" + file + ",", "fsync(" + file + ")", "close(" + file + ")",
                                            "fchown(" + file + ",", "fchmod(" + file + ",", "fsync(" + dir + ")"}) {
                if (line.compare(0, call.size(), call) == 0) calls.push_back(call.substr(0, call.find('(')));
            }
            if (std::regex_search(
                    line, std::regex("^renameat2?\\(" + dir + ", \"" + temporary + "\", " + dir + ", \"prac\\.dat\"")))
                calls.push_back("rename");
            const std::string named = "\"prac\\.dat\\.[A-Za-z0-9]{12}\\.tmp\"";
            if (std::regex_search(line, std::regex("^linkat\\(" + dir + ", \"prac\\.dat\", " + dir + ", " + named)))
                calls.push_back("link");
            if (std::regex_search(line,
                                  std::regex("^renameat2?\\(" + dir + ", " + named + ", " + dir + ", \"prac\\.dat~\"")))
                calls.push_back("keep");
        }
        const std::vector<std::string> expected =
            old ? std::vector<std::string>{"fchown", "fchmod", "write", "write",  "fsync", "close",
                                           "link",   "keep",   "fsync", "rename", "fsync"}
                : std::vector<std::string>{"write", "write", "fchmod", "fsync", "close", "rename", "fsync"};
        EXPECT_EQ(calls, expected) << (old ? "over a register" : "a new register") << "\n" << trace;
    }
}

TEST_F(SystemCalls, TheLoadAsksPositionAndSizeBeforeEveryRecord) {
    for (const int records : {0, 1, 7, 100}) {
        std::string content;
        for (int i = 0; i < records; ++i) content += e2e::Record("W" + std::to_string(i), i, i);
        e2e::Session session{"A\r\n\r\n"};
        session.registerBytes = content + "tail";  // a trailing piece is never read
        e2e::Outcome run;
        std::string trace = Trace(session, run);
        ASSERT_EQ(run.status, 0);
        // From the second open, the load's own.
        trace = trace.substr(trace.find("\"prac.dat\"", trace.find("\"prac.dat\"") + 1));
        trace = trace.substr(0, trace.find("close(3)"));
        EXPECT_EQ(Count(trace, "^lseek\\(3, 0, SEEK_CUR\\)"), records + 1) << records;
        // One look at what was opened (a pipe planted by another user is
        // refused), and the reader's share of the lock, before the records.
        EXPECT_EQ(Count(trace, "^(fstat\\(3|newfstatat\\(3, \"\")"), records + 2) << records;
        EXPECT_EQ(Count(trace, "^flock\\(3, LOCK_SH\\|LOCK_NB\\) += 0"), 1) << records;
        EXPECT_EQ(Count(trace, "^read\\(3, .*, 40\\) = 40$"), records) << records;
        EXPECT_EQ(Count(trace, "\\(3"), 3 * records + 4) << "nothing more on the register: " << trace;
    }
}

}  // namespace
