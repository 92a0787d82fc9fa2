// The same bytes on every processor: random sessions, of the kind the
// dialogue's fuzz target makes, through the programs under test and
// through the build of this machine (PRAC_E2E_REFERENCE names its prac,
// with pracdat beside it), compared whole: standard output, the error
// report but for its place, the status, and the register after the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Outcome;
using e2e::Session;

using Random = std::mt19937_64;

// Gives 0 to count - 1, so count must not be zero. A plain remainder is used because the standard
// fixes the generator's numbers but leaves the algorithms of its distributions to each library.
std::size_t Below(Random& random, std::size_t count) { return static_cast<std::size_t>(random() % count); }

// N is deduced from the array, so the draw cannot run past its end. The result refers into the
// array, which must outlive it; the tables drawn from here are static.
template <typename T, std::size_t N>
const T& OneOf(Random& random, const T (&choices)[N]) {
    return choices[Below(random, N)];
}

// Salaries that tell processors apart, and any bits at all.
std::uint64_t SalaryBits(Random& random) {
    static const std::uint64_t special[] = {
        0x0000000000000000u, 0x8000000000000000u,  // zeros
        0x7FF0000000000000u, 0xFFF0000000000000u,  // infinities
        0x7FF8000000000000u, 0xFFF8000000000001u,  // quiet NaNs
        0x7FF0000000000001u, 0x7FF4000000000000u,  // signalling NaNs
        0x0000000000000001u, 0x000FFFFFFFFFFFFFu,  // subnormals
        0x4778000000000000u, 0x4777FFFFFFFFFFFFu,  // 2^120 and below
        0x7FEFFFFFFFFFFFFFu,                       // the largest double
        0x3F8EB851EB851EB8u, 0x4005666666666666u,  // 0.015, 2.675
        0x416312CFFFF5C28Fu,                       // 9999999.995
    };
    // Of the four draws, 0 picks from the table, 1 takes raw bits, and 2 and 3 both fall to the
    // default, so half the salaries are ordinary ones.
    switch (Below(random, 4)) {
    case 0: return OneOf(random, special);
    case 1: return random();
    default: {  // a salary of people: a few decimals, a moderate size
        // The range is 0.00 to 999999.99, and one in eight is made negative: a draw of 2500050
        // gives 25000.5.
        const double salary = static_cast<double>(Below(random, 100000000)) / 100.0 * (Below(random, 8) ? 1 : -1);
        std::uint64_t bits;
        std::memcpy(&bits, &salary, sizeof bits);
        return bits;
    }
    }
}

// Gives zero to six records, some damaged on purpose. With none the result may be an empty string,
// which is still a register that exists, unlike a session with no register at all.
std::string RandomRegister(Random& random) {
    std::string bytes;
    const std::size_t records = Below(random, 7);
    for (std::size_t i = 0; i < records; ++i) {
        std::string name;
        for (std::size_t n = Below(random, 22); n > 0; --n) name += static_cast<char>(32 + Below(random, 95));
        // The loop draws up to 21 characters and the name field holds 20, so draws of 20 and 21
        // both end as a full field.
        if (name.size() > 20) name.resize(20);
        std::string record = e2e::RecordWithSalaryBits(name, SalaryBits(random));
        // The smallest value is written as a difference because 2147483648 does not fit an int.
        static const std::int32_t ages[] = {0, 35, -5, 123456, -2147483647 - 1, 2147483647};
        const auto age = static_cast<std::uint32_t>(OneOf(random, ages));
        // This overwrites the age of 30 that RecordWithSalaryBits put at offset 24, again low byte
        // first.
        for (int b = 0; b < 4; ++b) record[24 + static_cast<std::size_t>(b)] = static_cast<char>(age >> (8 * b));
        if (Below(random, 8) == 0) record[0] = static_cast<char>(21 + Below(random, 235));  // a length above 20
        // The name field ends at byte 20 and the age starts at 24, so byte 22 belongs to no field.
        if (Below(random, 8) == 0) record[22] = 'x';                                        // a gap not zero
        bytes += record;
    }
    // Four more bytes make the size no multiple of 40, so the register ends in a broken record.
    if (Below(random, 8) == 0) bytes += "tail";
    return bytes;
}

// `registerThere` must tell whether the session has a register: the answer to the opening question
// is written just in that case, and a wrong value would shift every later line by one prompt.
std::string RandomInput(Random& random, bool registerThere) {
    // Listing "\r\n" twice makes it two sessions in three. One line end is drawn for the whole
    // input.
    static const char* const lineEnds[] = {"\r\n", "\n", "\r\n"};
    const std::string end = OneOf(random, lineEnds);
    std::string input;
    static const char* const answers[] = {"A", "a", "ano", "N", "", " A", "\xC3\xA1"};
    if (registerThere) input += std::string(OneOf(random, answers)) + end;
    static const char* const counts[] = {"0", "1", "2", "3", "4", "$3", "x2", "+1", "-1", "101", "abc", "  2"};
    const std::string count = OneOf(random, counts);
    input += count + end;
    // Lines for four workers follow whatever the count says, so counts such as "0" or "1" leave
    // input over and "101" runs out of it.
    for (int worker = 0; worker < 4; ++worker) {
        std::string name;
        for (std::size_t n = Below(random, 25); n > 0; --n) {
            // About one byte in four is 128 to 255, so names are often not valid UTF-8. Up to 24
            // bytes are drawn, more than the 20 of the name field.
            const char c = static_cast<char>(Below(random, 4) == 0 ? 128 + Below(random, 128) : 32 + Below(random, 95));
            name += c;
        }
        static const char* const ages[] = {"30",         "-5",    "$FFFFFFFF", "0x1F", "2147483647",
                                           "2147483648", "12abc", "0012",      "",     "+42 years"};
        static const char* const salaries[] = {
            "25000.5", "1e3",    ".5",     "5.",    "-0",    "1,5",         "1e400",
            "1e5120",  "0e5120", "1e-400", "0.015", "2.675", "9999999.995", "123456789012345678901234567890",
            "1.3e36",  "x"};
        input += name + end + OneOf(random, ages) + end;
        std::string salary = OneOf(random, salaries);
        // One salary in three is a plain decimal instead. The fraction is not padded: 1234 and 5
        // give "1234.5".
        if (Below(random, 3) == 0)
            salary = std::to_string(Below(random, 1000000)) + "." + std::to_string(Below(random, 1000));
        input += salary + end;
    }
    if (Below(random, 4) != 0) input += end;  // Enter, or the end of the input at the wait
    return input;
}

// The report's place is the build's own.
std::string WithoutPlace(const std::string& error) {
    // Just the eight upper-case hexadecimal digits between " at " and the full stop are replaced,
    // so a difference elsewhere in the report still shows.
    return std::regex_replace(error, std::regex(" at [0-9A-F]{8}\\."), " at OFFSET.");
}

// Each round draws one session, runs it through both builds and compares the outcomes; every
// fourth round that has a register also puts it through pracdat.
TEST(SameBytes, RandomSessionsAgreeWithTheBuildOfThisMachine) {
    const char* reference = std::getenv("PRAC_E2E_REFERENCE");
    if (reference == nullptr || *reference == '\0')
        GTEST_SKIP() << "no build of this machine to compare with (PRAC_E2E_REFERENCE, set for a cross build)";
    // The last component of the path is exchanged: "/build/prac" becomes "/build/pracdat". The
    // variable has to hold a path with a slash in it.
    const std::string referencePracdat =
        std::string(reference).substr(0, std::string(reference).rfind('/')) + "/pracdat";
    // The seed is fixed so that a failing round comes up again on the next run. All draws share
    // this one generator, so adding or moving a draw changes every session after it.
    Random random(20261215);
    int sessions = 0, reports = 0;
    for (int round = 0; round < 200; ++round) {
        Session session;
        // One session in three has no register, and then registerBytes stays without a value.
        if (Below(random, 3) != 0) session.registerBytes = RandomRegister(random);
        session.input = RandomInput(random, session.registerBytes.has_value());
        session.locale = Below(random, 4) == 0 ? "C.UTF-8" : "C";
        // The copy differs in the binary and the native flag alone, so a difference in outcome
        // comes from the build and not from the session.
        Session native = session;
        native.binary = reference;
        native.native = true;
        const Outcome target = e2e::Run(session), here = e2e::Run(native);
        const std::string what =
            "round " + std::to_string(round) + ", input " + ::testing::PrintToString(session.input);
        EXPECT_EQ(target.out, here.out) << what;
        EXPECT_EQ(WithoutPlace(target.error), WithoutPlace(here.error)) << what;
        EXPECT_EQ(target.status, here.status) << what;
        EXPECT_EQ(target.registerBytes, here.registerBytes) << what;
        ++sessions;
        reports += here.status == 1 ? 1 : 0;
        // pracdat on the same register: its listing, findings and exchange texts.
        if (round % 4 == 0 && session.registerBytes) {
            static const std::vector<std::string> commands[] = {
                {"show"}, {"check"}, {"export"}, {"export", "--format=json"}, {"export", "--separator=;"}};
            for (const std::vector<std::string>& command : commands) {
                Session pracdat{""};
                pracdat.registerBytes = session.registerBytes;
                pracdat.binary = e2e::PracdatBinary();
                pracdat.arguments = command;
                Session nativePracdat = pracdat;
                nativePracdat.binary = referencePracdat;
                nativePracdat.native = true;
                const Outcome theirs = e2e::Run(pracdat), ours = e2e::Run(nativePracdat);
                // The last argument is enough to tell the five commands apart, as the three
                // exports end in different words.
                const std::string which = what + ", pracdat " + command.back();
                EXPECT_EQ(theirs.out, ours.out) << which;
                EXPECT_EQ(theirs.error, ours.error) << which;
                EXPECT_EQ(theirs.status, ours.status) << which;
            }
        }
        // One failing round is enough to look into, and its input is in the message.
        if (HasFailure()) break;
    }
    std::cout << "same bytes: " << sessions << " random sessions (" << reports
              << " ending in an error report) agree with the build of this machine\n";
}

}  // namespace
