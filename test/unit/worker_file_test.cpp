/*
 * Checks how the worker register is loaded, entered and saved, over a faked platform that holds
 * the file, the input and the output in memory. A test sets the fake's file and any failures,
 * passes the typed answers to Dialogue, then looks at the returned status, the global Workers and
 * WorkerCount, the prompts and the file's bytes. The fake's state is shared, so it is reset before
 * each test and again for each case in a table; input queued by one case could otherwise reach the
 * next.
 */
#include "prac/worker_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "prac/output.h"
#include "prac/run.h"
#include "support/fake_platform.h"
#include "support/run_capture.h"

using namespace prac;
using namespace roster;

namespace {

// One 40-byte record as the program writes it.
std::string Record(const std::string& name, std::int32_t age, double salary) {
    // The braces zero the characters past the name, so equal workers give equal text there and the
    // register can be compared byte for byte. The name must fit in Chars, since its length is not
    // checked here.
    TWorker worker{};
    worker.Name.Length = static_cast<std::uint8_t>(name.size());
    std::memcpy(worker.Name.Chars, name.data(), name.size());
    worker.Age = age;
    worker.Salary = salary;
    return std::string(reinterpret_cast<const char*>(&worker), sizeof worker);
}

class WorkerFileTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    // Queues the input as a single read with code 0 and runs the dialogue to its end or its exit.
    // The result is empty when the dialogue returns normally and holds the exit status, 1 in these
    // tests, when it stops on an error.
    static std::optional<int> Dialogue(const std::string& input) {
        fake::state.reads.push_back({input, 0});
        return RunPiece([] { LoadOrEnterWorkers(Workers, WorkerCount); });
    }

    // Flushes first, because output still in the program's own buffer would be missing from what
    // the fake has collected.
    static std::string Text() {
        FlushStandardOutput();
        return fake::Output();
    }
};

// The count comes first, then name, age and salary for each worker. Neither ages (30, 20, 25) nor
// salaries (300, 100, 200) are in order, so a register sorted by either would not match
// ThreeRecords.
const std::string ThreeWorkers = "3\r\nAdam\r\n30\r\n300\r\nBara\r\n20\r\n100\r\nCyril\r\n25\r\n200\r\n";
const std::string ThreeRecords = Record("Adam", 30, 300) + Record("Bara", 20, 100) + Record("Cyril", 25, 200);

TEST_F(WorkerFileTest, WithoutARegisterTheCountIsAskedAndTheNewRegisterSaved) {
    EXPECT_EQ(Dialogue(ThreeWorkers), std::nullopt);
    EXPECT_EQ(WorkerCount, 3);
    // The count's prompt being the very first output shows that the question about loading was not
    // put.
    EXPECT_EQ(Text().substr(0, 24), "Zadej pocet pracovniku: ");
    EXPECT_EQ(fake::state.file, ThreeRecords);
}

TEST_F(WorkerFileTest, TheAnswerDecidesBetweenLoadAndEntry) {
    // The first character alone decides, in either case: "ano" loads, while " A" does not, as the
    // leading space is not skipped.
    const struct {
        std::string answer;
        bool loads;
    } cases[] = {{"A", true},  {"a", true},  {"ano", true}, {"Ano", true},
                 {"N", false}, {"n", false}, {"", false},   {" A", false}};
    for (const auto& c : cases) {
        fake::Reset();
        fake::state.file = Record("Old", 50, 5);
        // The workers follow every answer. A load leaves them unread; were it to go on to entry,
        // WorkerCount would be 3 instead of 1.
        EXPECT_EQ(Dialogue(c.answer + "\r\n" + ThreeWorkers), std::nullopt);
        EXPECT_EQ(Text().substr(0, 20), "Cist ze souboru? A/N") << c.answer;
        if (c.loads) {
            EXPECT_EQ(WorkerCount, 1) << c.answer;
            EXPECT_EQ(fake::state.fileWrites, 0) << c.answer;
        } else {
            EXPECT_EQ(WorkerCount, 3) << c.answer;
            EXPECT_EQ(fake::state.file, ThreeRecords) << c.answer;
        }
    }
}

TEST_F(WorkerFileTest, AnEmptyAnswerEndsItsLineAtATerminalAndTakesTheNextOneElsewhere) {
    // LF alone after Enter: at a terminal that is the whole answer line, so
    // the count follows at once; from a pipe or a file the line after it
    // goes too, as it always has, and scripts count on it.
    const struct {
        const char* what;
        bool terminal;
        // In the pipe case the empty answer also takes "skipped", so 3 is read as the count; were
        // that line kept, "skipped" would be taken for the count.
        std::string input;
        std::int32_t count;
    } cases[] = {
        {"Enter at a terminal", true, "\n3\nAdam\n30\n300\nBara\n20\n100\nCyril\n25\n200\n", 3},
        {"LF from a pipe", false, "\nskipped\n3\nAdam\n30\n300\nBara\n20\n100\nCyril\n25\n200\n", 3},
        {"CR LF at a terminal", true, "\r\n" + ThreeWorkers, 3},
        {"N and LF at a terminal", true, "N\n3\nAdam\n30\n300\nBara\n20\n100\nCyril\n25\n200\n", 3},
        {"LF then nothing at a terminal", true, "\n", 0},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::state.file = Record("Old", 50, 5);
        fake::state.inputIsTerminal = c.terminal;
        const std::optional<int> status = Dialogue(c.input);
        EXPECT_EQ(WorkerCount, c.count) << c.what;
        if (c.count == 3) {
            EXPECT_EQ(status, std::nullopt) << c.what;
            EXPECT_EQ(fake::state.file, ThreeRecords) << c.what;
        } else {
            // The count's field met the end of input: nothing is saved.
            EXPECT_EQ(status, 1) << c.what;
            EXPECT_EQ(fake::state.file, Record("Old", 50, 5)) << c.what;
        }
    }
}

TEST_F(WorkerFileTest, LoadingTakesWholeRecordsOnlyAndAtMost100) {
    const struct {
        std::size_t records;
        std::size_t trailing;
        // Whole 40-byte records, capped at 100: 3 records and 17 bytes make 137 bytes and load 3,
        // while 39 bytes alone load none.
        std::int32_t loaded;
    } cases[] = {{0, 0, 0}, {0, 39, 0}, {3, 0, 3}, {3, 17, 3}, {100, 0, 100}, {101, 5, 100}, {250, 0, 100}};
    for (const auto& c : cases) {
        fake::Reset();
        std::string content;
        for (std::size_t i = 0; i < c.records; ++i) {
            // Each record differs in name, age and salary, so one loaded into the wrong place is
            // noticed.
            std::string record = Record("W" + std::to_string(i), static_cast<int>(i), static_cast<double>(i));
            record[22] = '\xEE';  // gap bytes and bytes past the name come in untouched
            record[30] = '\xDD';
            record[20] = '\xCC';
            content += record;
        }
        content += std::string(c.trailing, '\x7f');
        fake::state.file = content;
        EXPECT_EQ(Dialogue("A\r\n"), std::nullopt);
        EXPECT_EQ(WorkerCount, c.loaded);
        if (c.loaded > 0) {
            // The last record loaded is compared, at offset 3960 when 100 are loaded, so a drift
            // in the record size would show. All 40 bytes count, the gap bytes included.
            EXPECT_EQ(std::memcmp(&Workers[c.loaded - 1], content.data() + 40 * (c.loaded - 1), 40), 0);
        }
        EXPECT_EQ(fake::state.file, content);
    }
}

TEST_F(WorkerFileTest, ACountAbove100IsRefusedBeforeAnythingIsAsked) {
    fake::state.file = ThreeRecords;
    EXPECT_EQ(Dialogue("N\r\n101\r\nAdam\r\n"), 1);
    // The whole output is compared, so a prompt for the first worker after the refused count would
    // fail here.
    EXPECT_EQ(Text(), "Cist ze souboru? A/NZadej pocet pracovniku: ");
    EXPECT_NE(fake::state.standardError.find("Invalid numeric input."), std::string::npos);
    EXPECT_EQ(fake::state.file, ThreeRecords);
}

TEST_F(WorkerFileTest, ACountOfZeroSavesAnEmptyRegisterAndANegativeOneNothing) {
    const struct {
        const char* count;
        std::optional<int> status;
        // What the register holds afterwards: zero workers replace it with an empty file, while a
        // refused count leaves the three records.
        std::string after;
    } cases[] = {
        {"0", std::nullopt, ""},
        {"-7", 1, ThreeRecords},
        {"-2147483648", 1, ThreeRecords},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::state.file = ThreeRecords;
        EXPECT_EQ(Dialogue(std::string("N\r\n") + c.count + "\r\n"), c.status) << c.count;
        if (c.status) {
            EXPECT_NE(fake::state.standardError.find("Invalid numeric input."), std::string::npos);
        }
        EXPECT_EQ(fake::state.file, c.after) << c.count;
        EXPECT_FALSE(fake::state.replacementOpen) << c.count;
    }
}

TEST_F(WorkerFileTest, AFailedSaveLeavesTheOldRegister) {
    const struct {
        const char* what;
        std::int32_t replaceCode, commitCode;
        // The write that is to fail, or -1 for none. A failing write with writeCode 0 is the short
        // one, reported as a full disk; 112 is reported by its number.
        int failedWrite;
        std::int32_t writeCode;
        const char* message;
    } cases[] = {
        {"refused create", 5, 0, -1, 0, "File access denied."},
        {"refused write", 0, 0, 1, 112, "I/O error 112."},
        {"short write", 0, 0, 2, 0, "Disk full."},
        {"refused commit", 0, 112, -1, 0, "I/O error 112."},
    };
    for (const auto& c : cases) {
        fake::Reset();
        const std::string old = Record("Old", 50, 5);
        fake::state.file = old;
        fake::state.replaceCode = c.replaceCode;
        fake::state.commitCode = c.commitCode;
        if (c.failedWrite >= 0) fake::state.failFileWrite[c.failedWrite] = c.writeCode;
        EXPECT_EQ(Dialogue("N\r\n" + ThreeWorkers), 1) << c.what;
        // The old bytes must survive even when the new records were all written and only the
        // commit was refused.
        EXPECT_EQ(fake::state.file, old) << c.what;
        // A failure must also close the replacement, not just leave the register alone.
        EXPECT_FALSE(fake::state.replacementOpen) << c.what;
        EXPECT_NE(fake::state.standardError.find(c.message), std::string::npos) << c.what;
    }
}

}  // namespace
