/*
 * Checks which bytes the output functions hand to the platform and at what moment. Items collect
 * in a 128-byte block that leaves when full; on a console the end of a statement also sends it,
 * and FlushStandardOutput sends what remains, so tests that compare whole texts flush first. The
 * worker tests fill the global Workers array and print from it. The fake platform keeps each
 * hand-over as a separate string, and fake::Reset starts it afresh.
 */
#include "prac/output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "prac/worker_line.h"
#include "register/worker_text.h"
#include "prac/io_error.h"
#include "prac/run.h"
#include "support/fake_platform.h"
#include "support/run_capture.h"

using namespace prac;
using namespace roster;

namespace {

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

// The copy stops at the 20 bytes that Chars holds, but Length takes the full size, so texts should
// be no longer than 20.
TShortName Name(const std::string& text) {
    TShortName name{};
    name.Length = static_cast<std::uint8_t>(text.size());
    std::memcpy(name.Chars, text.data(), text.size() < 20 ? text.size() : 20);
    return name;
}

// A block leaves as soon as it is full, the one that an item fills exactly
// too (the next item may come only after the program has waited for
// input); the rest leaves with the flush.
TEST_F(OutputTest, BlockModeHandsOverExactly128ByteBlocks) {
    const struct {
        std::uint32_t itemSize;
        std::uint32_t items;
    } cases[] = {
        {22, 10},  // 220 bytes: the block filled inside an item
        {32, 4},   // filled by the last item exactly
        {128, 1},
    };
    // As long as the largest item, since each item points into this same string.
    const std::string bytes(128, 'x');
    for (const auto& c : cases) {
        fake::Reset();
        for (std::uint32_t i = 0; i < c.items; ++i) {
            WriteItems(OutputItem{bytes.data(), c.itemSize, c.itemSize});
            EndStatement();
        }
        const std::uint32_t total = c.itemSize * c.items;
        // Counted before the flush: 220 bytes have sent one block and keep 92 back, and 4 x 32 =
        // 128 have sent their only block already.
        ASSERT_EQ(fake::state.handOvers.size(), total / 128) << total << " bytes, before the flush";
        EXPECT_EQ(fake::state.handOvers[0].size(), 128u) << total;
        FlushStandardOutput();
        // Rounds up: 220 bytes make two hand-overs, the last of 92. For 128 bytes the count stays
        // at one, so flushing an empty block must not hand over anything.
        ASSERT_EQ(fake::state.handOvers.size(), (total + 127) / 128) << total;
        EXPECT_EQ(fake::state.handOvers.back().size(), total % 128 == 0 ? 128 : total % 128) << total;
        EXPECT_EQ(IoError, 0);
    }
}

TEST_F(OutputTest, ConsoleHandsOverEveryStatementWhole) {
    fake::state.outputIsConsole = true;
    WriteText("  Zadej jmeno: ");
    EXPECT_TRUE(fake::state.handOvers.empty());  // not before the statement ends
    EndStatement();
    WriteText("Razeni:");
    // Ends the statement by itself: the line is handed over without a call of EndStatement.
    WriteLineEnd();
    ASSERT_EQ(fake::state.handOvers.size(), 2u);
    EXPECT_EQ(fake::state.handOvers[0], "  Zadej jmeno: ");
    EXPECT_EQ(fake::state.handOvers[1], "Razeni:\r\n");
}

TEST_F(OutputTest, IntegerAndNameFieldsPadOnTheLeftAndNeverCut) {
    WriteInteger(35, 5);
    WriteInteger(-5, 5);
    WriteInteger(123456, 5);
    // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    // Its eleven characters go out whole although the width is 5.
    WriteInteger(-2147483647 - 1, 5);
    WriteInteger(0, 0);
    WriteName(Name("Novak"), 20);
    WriteName(Name(""), 20);
    WriteName(Name("abcdefghijklmnopqrst"), 20);
    FlushStandardOutput();
    EXPECT_EQ(fake::Output(), std::string("   35   -5123456-21474836480") + std::string(15, ' ') + "Novak" +
                                  std::string(20, ' ') + "abcdefghijklmnopqrst");
}

TEST_F(OutputTest, ALoadedNameLengthAbove20WritesOnlyItsTwentyCharacters) {
    TShortName name = Name("abcdefghijklmnopqrst");
    // A length that Chars cannot hold. WriteName has to limit it both with a width and without
    // one, or it would read past the field.
    name.Length = 255;
    WriteName(name, 20);
    WriteName(name);
    FlushStandardOutput();
    EXPECT_EQ(fake::Output(), "abcdefghijklmnopqrstabcdefghijklmnopqrst");
}

TEST_F(OutputTest, ARefusedHandOverDropsItsBytesAndTheRestOfTheItem) {
    // The first hand-over fails with code 112.
    fake::state.failHandOver[0] = 112;
    const std::string long120(120, 'a');
    WriteItems(OutputItem{long120.data(), 120, 120});
    // 120 + 8 = 128, so the hand-over happens in the middle of this item. The block's bytes are
    // lost with it, and "89ABCDEFGHIJ" is not carried into the next block.
    WriteText("0123456789ABCDEFGHIJ");  // fills the block at "7", the rest is dropped
    WriteText("xyz");                   // later items of the statement still go in
    // The later item that went in has not cleared the code.
    EXPECT_EQ(IoError, 112);
    FlushStandardOutput();
    ASSERT_EQ(fake::state.handOvers.size(), 2u);
    EXPECT_EQ(fake::state.handOvers[0], "[refused]");
    EXPECT_EQ(fake::state.handOvers[1], "xyz");
}

TEST_F(OutputTest, ARefusedStandardOutputWritesNothingAndSets105) {
    fake::state.outputRefused = true;
    WriteText("Zadej pocet pracovniku: ");
    EndStatement();
    EXPECT_EQ(IoError, 105);
    FlushStandardOutput();
    EXPECT_TRUE(fake::state.handOvers.empty());
}

struct WorkerLineCase {
    const char* name;
    std::int32_t slot;
    std::int32_t age;
    double salary;
    const char* line;
};

// Fields are padded to a width but grow when the value needs more: 0.00 is padded to ten
// characters, while 10000000.00 takes eleven. A salary as large as -1.5e36 is shown with an
// exponent instead.
TEST_F(OutputTest, WorkerLines) {
    const WorkerLineCase cases[] = {
        {"Novak", 3, 35, 25000.5, "3:   jmeno:                Novak  vek:    35  plat:   25000.50\r\n"},
        {"", 1, 0, 0.0, "1:   jmeno:                       vek:     0  plat:       0.00\r\n"},
        {"abcdefghijklmnopqrst", 100, 123456, 10000000.0,
         "100:   jmeno: abcdefghijklmnopqrst  vek: 123456  plat: 10000000.00\r\n"},
        {"X", 7, -2147483647 - 1, -1.5e36, "7:   jmeno:                    X  vek: -2147483648  plat: -1.5E+0036\r\n"},
        {"Q", 2, 1, std::numeric_limits<double>::quiet_NaN(),
         "2:   jmeno:                    Q  vek:     1  plat:        Nan\r\n"},
    };
    for (const WorkerLineCase& c : cases) {
        fake::Reset();
        // Slots count from 1 and the array from 0, so slot 3 is Workers[2].
        Workers[c.slot - 1].Name = Name(c.name);
        Workers[c.slot - 1].Age = c.age;
        Workers[c.slot - 1].Salary = c.salary;
        PrintWorker(Workers, c.slot);
        FlushStandardOutput();
        EXPECT_EQ(fake::Output(), c.line);
        // The text that pracdat shows is the same line.
        WorkerLine line;
        FormatWorkerLine(c.slot, Workers[c.slot - 1], line);
        EXPECT_EQ(std::string(line.text, line.Length()), c.line);
    }
}

TEST_F(OutputTest, ASignallingNaNSalaryEndsTheLineAfterTheAge) {
    // All exponent bits set, the top fraction bit clear and a nonzero fraction: a signalling NaN.
    const std::uint64_t signalling = 0x7FF0000000000001u;
    // Copied as bytes, because passing it through floating-point operations could turn it into a
    // quiet NaN, which prints as Nan and raises nothing.
    std::memcpy(&Workers[0].Salary, &signalling, sizeof signalling);
    Workers[0].Name = Name("Eva");
    // The exception ends the run, so PrintWorker is run inside RunPiece, which gives back the exit
    // status.
    const auto status = RunPiece([] { PrintWorker(Workers, 1); });
    ASSERT_EQ(status, 1);
    // Nothing is flushed here: the ending run itself has to hand over the part of the line already
    // written.
    EXPECT_EQ(fake::Output(), "1:   jmeno:                  Eva  vek:     0");
    // These 30 characters stop before the details of the module; only this start and the message
    // further on are compared.
    EXPECT_EQ(fake::state.standardError.substr(0, 30), "Exception EInvalidOp in module");
    EXPECT_NE(fake::state.standardError.find("\r\nInvalid floating point operation.\r\n\r\n"), std::string::npos);
}

}  // namespace
