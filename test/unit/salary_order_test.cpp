/*
 * Checks the search for the highest and lowest salary and the sort with its trace, all on the
 * global array Workers. The fixture resets the scripted platform, a test fills the first slots,
 * calls the code and then reads back the order of the names and the lines written. RunPiece wraps
 * the calls that may end the run: it gives the exit status, or nullopt when the piece simply
 * returns. The trace is part of the contract, so the order of the exchanges counts and not just
 * the sorted result.
 */
#include "prac/salary_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "prac/output.h"
#include "prac/run.h"
#include "support/fake_platform.h"
#include "support/run_capture.h"

using namespace prac;
using namespace roster;

namespace {

class SalaryOrderTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    // Slots 1.. hold workers named by one letter each, with these salaries.
    static void Fill(const std::string& names, const std::vector<double>& salaries) {
        // Only the name's length, its first letter and the salary are set; the rest of a slot
        // keeps what it held. There must be at least as many names as salaries.
        for (std::size_t i = 0; i < salaries.size(); ++i) {
            Workers[i].Name.Length = 1;
            Workers[i].Name.Chars[0] = static_cast<std::uint8_t>(names[i]);
            Workers[i].Salary = salaries[i];
        }
    }

    static std::string Order(int count) {
        std::string order;
        for (int i = 0; i < count; ++i) order += static_cast<char>(Workers[i].Name.Chars[0]);
        return order;
    }

    static std::string Trace() {
        // Lines may still be waiting in the output buffer, so they are flushed before the
        // platform's record of them is read.
        FlushStandardOutput();
        return fake::Output();
    }
};

const double Infinity = std::numeric_limits<double>::infinity();

TEST_F(SalaryOrderTest, ExtremesAreTheFirstSlotWithTheValue) {
    const struct {
        std::vector<double> salaries;
        // Slots are counted from 1, while the array in C++ starts at 0. Among equal salaries the
        // first slot wins, and 0.0 equals -0.0.
        std::int32_t highest, lowest;
    } cases[] = {
        {{300, 100, 200}, 1, 2},
        {{100, 200, 300}, 3, 1},  // the last slot is looked at too
        {{200, 300, 100}, 2, 3},
        {{1, 5, 2, 5, 1}, 2, 1},
        {{3, 1, 0, 2, 0}, 1, 3},
        {{7, 7, 7}, 1, 1},
        {{-0.0, 0.0}, 1, 1},
        {{0.0, -0.0}, 1, 1},
        {{5, Infinity, -Infinity, 1}, 2, 3},
    };
    for (const auto& c : cases) {
        fake::Reset();
        Fill("abcde", c.salaries);
        const auto count = static_cast<std::int32_t>(c.salaries.size());
        EXPECT_EQ(HighestSalaryIndex(Workers, count), c.highest);
        EXPECT_EQ(LowestSalaryIndex(Workers, count), c.lowest);
    }
}

TEST_F(SalaryOrderTest, BelowTwoWorkersBothExtremesAreSlotOne) {
    // The 9 in the second slot would be the highest if a count of 1 looked too far.
    Fill("ab", {1, 9});
    for (const std::int32_t count : {-5, 0, 1}) {
        EXPECT_EQ(HighestSalaryIndex(Workers, count), 1);
        EXPECT_EQ(LowestSalaryIndex(Workers, count), 1);
    }
}

TEST_F(SalaryOrderTest, SortsWithOneLinePerExchange) {
    const struct {
        std::string names;
        std::vector<double> salaries;
        std::string order;
        // For 300, 100, 200 the 300 of A first passes B and then C, giving BCA and two lines.
        // Equal salaries are not exchanged, so Y stays ahead of Z.
        std::string trace;
    } cases[] = {
        {"ABC", {300, 100, 200}, "BCA", "Zamena A - B\r\nZamena A - C\r\n"},
        {"XYZ", {200, 100, 100}, "YZX", "Zamena X - Y\r\nZamena X - Z\r\n"},
        {"abcd",
         {4, 3, 2, 1},
         "dcba",
         "Zamena a - b\r\nZamena a - c\r\nZamena a - d\r\n"
         "Zamena b - c\r\nZamena b - d\r\nZamena c - d\r\n"},
        {"abc", {1, 2, 3}, "abc", ""},
        {"ab", {0.0, -0.0}, "ab", ""},
        {"abc", {Infinity, 1, -Infinity}, "cba", "Zamena a - b\r\nZamena a - c\r\nZamena b - c\r\n"},
    };
    for (const auto& c : cases) {
        fake::Reset();
        Fill(c.names, c.salaries);
        SortBySalary(Workers, static_cast<std::int32_t>(c.salaries.size()));
        EXPECT_EQ(Order(static_cast<int>(c.salaries.size())), c.order);
        EXPECT_EQ(Trace(), c.trace);
    }
}

// The plain exchange sort, every pass over every pair, as the reference for
// the sort that stops each pass where the previous one last exchanged.
TEST_F(SalaryOrderTest, TheSameExchangesAsFullPasses) {
    // The fixed seed gives the same 500 rounds on each run, so a failing round can be repeated by
    // its number.
    std::mt19937_64 random(7);
    const double values[] = {-Infinity, -1, -0.0, 0.0, 1, 2, 2.5, 1e300, Infinity};
    for (int round = 0; round < 500; ++round) {
        fake::Reset();
        const int count = 1 + static_cast<int>(random() % 40);
        std::vector<double> salaries(static_cast<std::size_t>(count));
        // Odd rounds draw from the first three values only, which makes many ties; even rounds
        // draw from all nine.
        for (double& salary : salaries) salary = values[random() % (round % 2 ? 3 : 9)];
        std::string names;
        // Up to 40 distinct printable letters, from '!' to 'H', so each trace line tells which
        // workers it moved.
        for (int i = 0; i < count; ++i) names += static_cast<char>('!' + i);
        std::string order = names, trace;
        std::vector<double> sorted = salaries;
        for (bool exchanged = true; exchanged;) {
            exchanged = false;
            for (int j = 0; j + 1 < count; ++j) {
                // The comparison must be strict: exchanging equal salaries would add trace lines,
                // and the loop would never reach a pass without an exchange.
                if (sorted[static_cast<std::size_t>(j)] > sorted[static_cast<std::size_t>(j) + 1]) {
                    trace += std::string("Zamena ") + order[static_cast<std::size_t>(j)] + " - " +
                             order[static_cast<std::size_t>(j) + 1] + "\r\n";
                    std::swap(sorted[static_cast<std::size_t>(j)], sorted[static_cast<std::size_t>(j) + 1]);
                    std::swap(order[static_cast<std::size_t>(j)], order[static_cast<std::size_t>(j) + 1]);
                    exchanged = true;
                }
            }
        }
        Fill(names, salaries);
        SortBySalary(Workers, count);
        ASSERT_EQ(Trace(), trace) << round;
        ASSERT_EQ(Order(count), order) << round;
    }
}

TEST_F(SalaryOrderTest, ACountOfZeroOrLessSortsNothing) {
    Fill("ab", {2, 1});
    // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an
    // int before the minus is applied.
    for (const std::int32_t count : {0, -1, -2147483647 - 1}) {
        SortBySalary(Workers, count);
        EXPECT_EQ(Order(2), "ab");
    }
    EXPECT_EQ(Trace(), "");
}

TEST_F(SalaryOrderTest, ExchangesMoveAllFortyBytes) {
    // The marks below lie in the gaps and past the name, where an exchange that moved only the
    // meaningful values would lose them.
    Fill("ab", {2, 1});
    Workers[0].Gap1[1] = 0xAA;
    Workers[0].Gap2[3] = 0xBB;
    Workers[0].Name.Chars[19] = 0xCC;  // past the name's length
    Workers[0].Age = 41;
    TWorker first, second;
    std::memcpy(&first, &Workers[0], sizeof first);
    std::memcpy(&second, &Workers[1], sizeof second);
    SortBySalary(Workers, 2);
    EXPECT_EQ(std::memcmp(&Workers[0], &second, sizeof second), 0);
    EXPECT_EQ(std::memcmp(&Workers[1], &first, sizeof first), 0);
}

TEST_F(SalaryOrderTest, AnEmptyNameInTheTraceLine) {
    Fill("ab", {2, 1});
    // The letter 'a' is still in the slot, but the length decides what is printed, so two spaces
    // stand side by side.
    Workers[0].Name.Length = 0;
    SortBySalary(Workers, 2);
    EXPECT_EQ(Trace(), "Zamena  - b\r\n");
}

TEST_F(SalaryOrderTest, ComparingANaNEndsTheRunWithInvalidOp) {
    Fill("abc", {1, std::numeric_limits<double>::quiet_NaN(), 2});
    const auto status = RunPiece([] { HighestSalaryIndex(Workers, 3); });
    EXPECT_EQ(status, 1);
    EXPECT_NE(fake::state.standardError.find("EInvalidOp"), std::string::npos);
    // With a single worker nothing is compared.
    fake::Reset();
    Fill("a", {std::numeric_limits<double>::quiet_NaN()});
    EXPECT_EQ(RunPiece([] { SortBySalary(Workers, 1); }), std::nullopt);
}

TEST_F(SalaryOrderTest, ARefusedTraceLineLeavesTheRecordsInPlace) {
    // With a console the trace line is handed over within SortBySalary and not by a later flush.
    // The refusal therefore ends the run before the exchange, which shows that the line is written
    // first.
    fake::state.outputIsConsole = true;
    fake::state.failHandOver[0] = 232;
    Fill("ab", {2, 1});
    EXPECT_EQ(RunPiece([] { SortBySalary(Workers, 2); }), 1);
    EXPECT_EQ(Order(2), "ab");
    EXPECT_NE(fake::state.standardError.find("I/O error 232."), std::string::npos);
}

}  // namespace
