#include "console/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/io_error.h"
#include "support/fake_platform.h"

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    // Standard input delivering these blocks, one per read.
    static void Deliver(const std::vector<std::string>& blocks) {
        for (const std::string& block : blocks) fake::state.reads.push_back({block, 0});
    }

    static std::string ReadName(int maxLength = 20) {
        TShortName name{};
        ReadShortText(name, maxLength);
        SkipLine();
        return std::string(reinterpret_cast<const char*>(name.Chars), name.Length);
    }
};

struct NameCase {
    std::vector<std::string> blocks;
    std::string first;   // the name read from the first line
    std::string second;  // the name read after it
};

TEST_F(InputTest, NamesAreRawBytesUpToTheLineEnd) {
    const NameCase cases[] = {
        {{"Novak\r\nAdam\r\n"}, "Novak", "Adam"},
        {{"Novak\nAdam\n"}, "Novak", "Adam"},
        {{"\r\nAdam\r\n"}, "", "Adam"},
        {{"  Jan\tNovak  \r\nX\r\n"}, "  Jan\tNovak  ", "X"},
        {{"\xc5\xa0imon \x9a\xff\r\nX\r\n"}, "\xc5\xa0imon \x9a\xff", "X"},
        {{"abcdefghijklmnopqrstuvwxy\r\nX\r\n"}, "abcdefghijklmnopqrst", "X"},  // 25: 20 kept
        {{"ab\rcd\r\nX\r\n"}, "abcd", "X"},         // a lone CR is dropped
        {{"ab\r\rcd\r\nX\r\n"}, "abcd", "X"},
        {{"Nov", "ak\r", "\nAdam\r\n"}, "Novak", "Adam"},  // CR LF across blocks
        {{"ab\x1a" "cd\r\n"}, "ab", ""},             // Ctrl-Z ends the input for good
        {{"Eva"}, "Eva", ""},                        // end of input without a line end
        {{std::string("a\0b\r\nX\r\n", 7)}, std::string("a\0b", 3), "X"},
    };
    for (const NameCase& c : cases) {
        fake::Reset();
        Deliver(c.blocks);
        EXPECT_EQ(ReadName(), c.first);
        EXPECT_EQ(ReadName(), c.second);
        EXPECT_EQ(IoError, 0);
    }
}

TEST_F(InputTest, BytesDeliveredAheadWaitForLaterReads) {
    Deliver({"3\r\nNovak\r\n35\r\n25000.5\r\n"});
    EXPECT_EQ(ReadInteger(), 3);
    SkipLine();
    EXPECT_EQ(ReadName(), "Novak");
    EXPECT_EQ(ReadInteger(), 35);
    SkipLine();
    double salary;
    ASSERT_TRUE(ToDouble(ReadReal(), salary));
    EXPECT_EQ(salary, 25000.5);
    EXPECT_EQ(fake::state.readCalls, 1);
}

TEST_F(InputTest, ReadsAtMost128BytesAtATime) {
    Deliver({std::string(300, 'x') + "\r\n"});
    SkipLine();
    EXPECT_EQ(fake::state.readCalls, 3);  // 128 + 128 + 46
}

// Two numbers, each read and its line discarded.
TEST_F(InputTest, IntegersAndTheRestOfTheirLines) {
    const struct {
        const char* what;
        std::string input;
        std::int32_t first, second;
    } cases[] = {
        {"blank lines are skipped, a word after the number dropped", "\r\n\r\n   42 years\r\n7\r\n", 42, 7},
        {"a CR at the end of input ends the line", "5\r", 5, 0},
        // Only 32 characters form the token; SkipLine discards the 7.
        {"a token is at most 32 characters", std::string(32, '0') + "7\r\n5\r\n", 0, 5},
    };
    for (const auto& c : cases) {
        fake::Reset();
        Deliver({c.input});
        EXPECT_EQ(ReadInteger(), c.first) << c.what;
        SkipLine();
        EXPECT_EQ(ReadInteger(), c.second) << c.what;
        EXPECT_EQ(IoError, 0) << c.what;
    }
}

TEST_F(InputTest, ARejectedTokenSets106AndSkipLineStillRuns) {
    Deliver({"12abc def\r\n9\r\n"});
    ReadInteger();
    EXPECT_EQ(IoError, CodeInvalidNumber);
    SkipLine();
    IoError = 0;
    EXPECT_EQ(ReadInteger(), 9);
}

TEST_F(InputTest, EndOfInputGivesEmptyValuesWithoutError) {
    Deliver({"5"});
    EXPECT_EQ(ReadInteger(), 5);
    EXPECT_EQ(ReadInteger(), 0);
    EXPECT_EQ(ReadReal().significand, 0u);
    EXPECT_EQ(ReadCharacter(), 26);
    EXPECT_EQ(ReadName(), "");
    SkipLine();
    EXPECT_EQ(IoError, 0);
    EXPECT_EQ(fake::state.readCalls, 2);  // never read again after the end
}

TEST_F(InputTest, TheAnswerCharacterIsTheFirstByteOfTheLine) {
    const struct {
        std::string input;
        std::uint16_t answer;
        std::string nextName;
    } cases[] = {
        {"A\r\nX\r\n", 'A', "X"},
        {"ano\r\nX\r\n", 'a', "X"},
        {" A\r\nX\r\n", ' ', "X"},
        {"\r\nX\r\n", 13, "X"},
        {"\nX\nY\n", 10, "Y"},  // LF alone: SkipLine then takes the whole next line
        {"", 26, ""},
        {"\x1a", 26, ""},
    };
    for (const auto& c : cases) {
        fake::Reset();
        Deliver({c.input});
        EXPECT_EQ(ReadCharacter(), c.answer) << c.input;
        SkipLine();
        EXPECT_EQ(ReadName(), c.nextName) << c.input;
        EXPECT_EQ(IoError, 0);
    }
}

TEST_F(InputTest, ARefusedReadSetsItsCodeForThatTakeOnly) {
    fake::state.reads.push_back({"", 6});
    Deliver({"42\r\n"});
    EXPECT_EQ(ReadInteger(), 0);
    EXPECT_EQ(IoError, 6);
    IoError = 0;
    EXPECT_EQ(ReadInteger(), 42);  // the next take reads again
}

TEST_F(InputTest, ABrokenPipeIsTheEndOfInput) {
    fake::state.reads.push_back({"", 109});
    Deliver({"42\r\n"});
    EXPECT_EQ(ReadInteger(), 0);
    EXPECT_EQ(ReadInteger(), 0);
    EXPECT_EQ(IoError, 0);
}

TEST_F(InputTest, ARefusedStandardInputGives104AndEndOfInput) {
    fake::state.inputRefused = true;
    EXPECT_EQ(ReadInteger(), 0);
    EXPECT_EQ(IoError, CodeInputRefused);
}

}  // namespace
