/*
 * Feeds the fake platform blocks of bytes as standard input and checks what the read functions
 * make of them: the value, the code left in IoError and the number of platform reads. A read
 * function takes its field from the buffered bytes and SkipLine then discards the rest of that
 * line, so the two are called in turn. The queue of blocks and IoError are global, which is why
 * tables call fake::Reset before each case and only then set options and deliver input.
 */
#include "prac/input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "prac/io_error.h"
#include "support/fake_platform.h"

using namespace numeric;
using namespace prac;
using namespace roster;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    // Standard input delivering these blocks, one per read.
    static void Deliver(const std::vector<std::string>& blocks) {
        // The 0 is the read's code, meaning success. Blocks are appended, so a test can queue a
        // failing read first and deliver good input behind it.
        for (const std::string& block : blocks) fake::state.reads.push_back({block, 0});
    }

    // Reads one whole line as a name: SkipLine drops what the limit left over as well as the line
    // end, so the next call starts on a new line. The result is built from Length, not from a
    // terminator, so a NUL inside a name survives.
    static std::string ReadName(int maxLength = 20) {
        TShortName name{};
        ReadShortText(name, maxLength);
        SkipLine();
        return std::string(reinterpret_cast<const char*>(name.Chars), name.Length);
    }
};

struct NameCase {
    std::vector<std::string> blocks;
    std::string first;                  // the name read from the first line
    std::optional<std::string> second;  // the name read after it; none: the input had ended
};

// LF is what ends a line; a CR is dropped wherever it stands, and blanks and tabs belong to the
// name. Each input is read twice, so that bytes left over from the first line would show up in the
// second name.
TEST_F(InputTest, NamesAreRawBytesUpToTheLineEnd) {
    // Literals are split after \x1a because the letters c and d would otherwise be taken as
    // further hex digits. The explicit length in the last row keeps the NUL, and 7 leaves out the
    // final LF, so its X is ended by a CR and the end of input.
    const NameCase cases[] = {
        {{"Novak\r\nAdam\r\n"}, "Novak", "Adam"},
        {{"Novak\nAdam\n"}, "Novak", "Adam"},
        {{"\r\nAdam\r\n"}, "", "Adam"},
        {{"  Jan\tNovak  \r\nX\r\n"}, "  Jan\tNovak  ", "X"},
        {{"\xc5\xa0imon \x9a\xff\r\nX\r\n"}, "\xc5\xa0imon \x9a\xff", "X"},
        {{"abcdefghijklmnopqrstuvwxy\r\nX\r\n"}, "abcdefghijklmnopqrst", "X"},  // 25: 20 kept
        {{"ab\rcd\r\nX\r\n"}, "abcd", "X"},                                     // a lone CR is dropped
        {{"ab\r\rcd\r\nX\r\n"}, "abcd", "X"},
        {{"Nov", "ak\r", "\nAdam\r\n"}, "Novak", "Adam"},  // CR LF across blocks
        {{"ab\x1a"
          "cd\r\n"},
         "ab",
         std::nullopt},                  // Ctrl-Z ends the input for good
        {{"Eva"}, "Eva", std::nullopt},  // end of input without a line end
        {{std::string("a\0b\r\nX\r\n", 7)}, std::string("a\0b", 3), "X"},
    };
    for (const NameCase& c : cases) {
        fake::Reset();
        Deliver(c.blocks);
        EXPECT_EQ(ReadName(), c.first);
        EXPECT_EQ(IoError, 0);
        // An ended input gives an empty name, just as an empty line does; only the code on the
        // next line tells them apart.
        EXPECT_EQ(ReadName(), c.second.value_or(""));
        EXPECT_EQ(IoError, c.second ? 0 : platform::CodeReadBeyondEnd);
    }
}

// A name longer than 20 bytes keeps its whole characters only.
TEST_F(InputTest, ALongNameIsCutBetweenCharacters) {
    // Fillers that place a character at the limit: 19 + 2 bytes is 21, so the two-byte character
    // goes and 19 remain; 18 + 4 is 22 and leaves 18; 18 + 2 is exactly 20 and is kept.
    const std::string nineteen(19, 'x'), eighteen(18, 'x');
    const struct {
        const char* what;
        bool utf8;
        std::string line;
        std::string name;
    } cases[] = {
        {"a two-byte character across the limit", true,
         nineteen + "\xc4\x8d"
                    "ek",
         nineteen},
        {"a four-byte character across the limit", true, eighteen + "\xf0\x9f\x98\x80", eighteen},
        {"a whole character at the limit, more after it", true,
         eighteen + "\xc4\x8d"
                    "ab",
         eighteen + "\xc4\x8d"},
        {"an incomplete character that ends the line stays as typed", true, nineteen + "\xc4", nineteen + "\xc4"},
        {"a byte that forms no character is one of its own", true,
         nineteen + "\xff"
                    "ab",
         nineteen + "\xff"},
        {"a single-byte character set cuts at 20 bytes", false,
         nineteen + "\xc4\x8d"
                    "ek",
         nineteen + "\xc4"},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::state.utf8 = c.utf8;
        Deliver({c.line + "\r\nNext\r\n"});
        EXPECT_EQ(ReadName(), c.name) << c.what;
        // Finding "Next" proves that the bytes cut from the long name went with its line and did
        // not become the next name.
        EXPECT_EQ(ReadName(), "Next") << c.what;
        EXPECT_EQ(IoError, 0) << c.what;
    }
}

TEST_F(InputTest, TheBytesPastACutNameStayAsTheyWere) {
    fake::state.utf8 = true;
    Deliver({std::string(19, 'x') + "\xc4\x8d\r\n"});
    // Zeroed beforehand, so that the first byte of the split character, had it been stored at
    // index 19, would be visible below.
    TShortName name{};
    ReadShortText(name, 20);
    EXPECT_EQ(name.Length, 19);
    EXPECT_EQ(name.Chars[19], 0);
}

TEST_F(InputTest, BytesDeliveredAheadWaitForLaterReads) {
    // All 23 bytes fit one read, so everything after the 3 has to stay buffered between calls; the
    // single read counted at the end confirms it.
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
    // With CR LF the line is 302 bytes. Its LF arrives as the last byte of the third read, so no
    // fourth is needed.
    Deliver({std::string(300, 'x') + "\r\n"});
    SkipLine();
    EXPECT_EQ(fake::state.readCalls, 3);  // 128 + 128 + 46
}

// Two numbers, each read and its line discarded.
TEST_F(InputTest, IntegersAndTheRestOfTheirLines) {
    // In the second row a 33rd character would change the result from 0 to 7, so the limit shows
    // in the value itself.
    const struct {
        const char* what;
        std::string input;
        std::int32_t first, second;
    } cases[] = {
        {"blank lines are skipped, a word after the number dropped", "\r\n\r\n   42 years\r\n7\r\n", 42, 7},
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
    // The token runs up to the blank, so "12abc" is refused as a whole rather than read as 12; "
    // def" is left for SkipLine.
    Deliver({"12abc def\r\n9\r\n"});
    ReadInteger();
    EXPECT_EQ(IoError, platform::CodeInvalidNumber);
    SkipLine();
    IoError = 0;
    EXPECT_EQ(ReadInteger(), 9);
}

// A name, an age or a salary that finds the input ended has no value: code 100.
TEST_F(InputTest, AFieldThatFindsTheInputEndedSets100) {
    // Numbers skip blank lines while looking for a token and so can run into the end; a name takes
    // an empty line as its value. That is why "\r\n" gives 0 for a name while blank lines alone
    // give 100 for a number.
    enum Field { Name, Integer, Real };
    const struct {
        const char* what;
        Field field;
        std::string input;
        std::int32_t code;
    } cases[] = {
        {"a name at the end", Name, "", platform::CodeReadBeyondEnd},
        {"a name before Ctrl-Z", Name,
         "\x1a"
         "Eva\r\n",
         platform::CodeReadBeyondEnd},
        {"an empty name line is a name", Name, "\r\n", 0},
        {"a name without a line end is a name", Name, "Eva", 0},
        {"a lone CR before the end is a name", Name, "\r", 0},
        {"an integer at the end", Integer, "", platform::CodeReadBeyondEnd},
        {"an integer after blank lines", Integer, "\r\n  \r\n\t", platform::CodeReadBeyondEnd},
        {"an integer without a line end", Integer, "42", 0},
        {"a CR at the end of input ends the line", Integer, "42\r", 0},
        {"a real at the end", Real, "", platform::CodeReadBeyondEnd},
        {"a real after blank lines", Real, "\r\n\r\n", platform::CodeReadBeyondEnd},
        {"a real before Ctrl-Z", Real,
         "\r\n\x1a"
         "5\r\n",
         platform::CodeReadBeyondEnd},
        {"a real without a line end", Real, "2.5", 0},
    };
    for (const auto& c : cases) {
        fake::Reset();
        Deliver({c.input});
        TShortName name{};
        // The values are ignored, since only the code matters here.
        switch (c.field) {
        case Name: ReadShortText(name, 20); break;
        case Integer: ReadInteger(); break;
        case Real: ReadReal(); break;
        }
        // The discard may itself meet the end of input, and must neither add a code of its own nor
        // clear the one the field set.
        SkipLine();
        EXPECT_EQ(IoError, c.code) << c.what;
    }
}

TEST_F(InputTest, TheAnswerAndTheLineDiscardMeetTheEndWithoutError) {
    Deliver({"5"});
    EXPECT_EQ(ReadInteger(), 5);
    // 26 is the Ctrl-Z character, which ReadCharacter returns at the end of input instead of
    // setting a code.
    EXPECT_EQ(ReadCharacter(), 26);
    SkipLine();
    SkipLine();
    EXPECT_EQ(IoError, 0);
    EXPECT_EQ(fake::state.readCalls, 2);  // never read again after the end
}

// ReadCharacter consumes exactly one byte, even one of a line end. For "\r\n" it returns 13 and
// leaves the LF, which SkipLine then takes, so the X line is still whole.
TEST_F(InputTest, TheAnswerCharacterIsTheFirstByteOfTheLine) {
    const struct {
        std::string input;
        std::uint16_t answer;
        std::optional<std::string> nextName;  // none: the input has ended
    } cases[] = {
        {"A\r\nX\r\n", 'A', "X"}, {"ano\r\nX\r\n", 'a', "X"}, {" A\r\nX\r\n", ' ', "X"},
        {"\r\nX\r\n", 13, "X"},   {"\nX\nY\n", 10, "Y"},  // LF alone: SkipLine then takes the whole next line
        {"", 26, std::nullopt},   {"\x1a", 26, std::nullopt},
    };
    for (const auto& c : cases) {
        fake::Reset();
        Deliver({c.input});
        EXPECT_EQ(ReadCharacter(), c.answer) << c.input;
        SkipLine();
        EXPECT_EQ(IoError, 0) << c.input;
        EXPECT_EQ(ReadName(), c.nextName.value_or("")) << c.input;
        EXPECT_EQ(IoError, c.nextName ? 0 : platform::CodeReadBeyondEnd) << c.input;
    }
}

TEST_F(InputTest, ARefusedReadSetsItsCodeForThatTakeOnly) {
    // A read that brings no bytes and fails with code 6, queued ahead of the good block.
    fake::state.reads.push_back({"", 6});
    Deliver({"42\r\n"});
    // A failed read gives 0 and its own code; it is not remembered as the end of input, or the 42
    // below could not be read.
    EXPECT_EQ(ReadInteger(), 0);
    EXPECT_EQ(IoError, 6);
    IoError = 0;
    EXPECT_EQ(ReadInteger(), 42);  // the next take reads again
}

TEST_F(InputTest, ARefusedStandardInputGives104AndEndOfInput) {
    fake::state.inputRefused = true;
    EXPECT_EQ(ReadInteger(), 0);
    // The refusal's code remains, not the 100 that a number otherwise gets when it finds the input
    // ended.
    EXPECT_EQ(IoError, platform::CodeInputRefused);
}

}  // namespace
