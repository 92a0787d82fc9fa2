/*
 * Runs the whole program on scripted input with a count of zero and checks its exit status, its
 * exact output and how that output was handed over in pieces.
 */
#include "prac/run.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"
#include "support/run_capture.h"

using namespace prac;

namespace {

// Has to stay above ReportOfNobody, which copies it while the file's globals are initialised in
// order.
const std::string EmptySlotLine = "1:   jmeno:                       vek:     0  plat:       0.00\r\n";
const std::string ReportOfNobody = "Zaznam s nejvetsim platem:\r\n" + EmptySlotLine + "Zaznam s nejmesim platem:\r\n" +
                                   EmptySlotLine + "\r\nRazeni:\r\n\r\nSerazene:\r\n";

TEST(Run, ACountOfZeroReportsTheEmptyFirstSlot) {
    fake::Reset();
    fake::state.reads.push_back({"0\r\n\r\n", 0});
    EXPECT_EQ(RunPiece([] { ::Run(); }), 0);
    EXPECT_EQ(fake::Output(), "Zadej pocet pracovniku: " + ReportOfNobody);
    EXPECT_EQ(fake::state.file, std::string());
}

TEST(Run, ARefusedLastHandOverAtTheNormalEndKeepsStatusZero) {
    fake::Reset();
    fake::state.reads.push_back({"0\r\n\r\n", 0});
    // The text is 211 bytes: one full block, then the last piece at the end.
    fake::state.failHandOver[1] = 112;
    EXPECT_EQ(RunPiece([] { ::Run(); }), 0);
    EXPECT_TRUE(fake::state.standardError.empty());
    // The refused piece is recorded too: 211 bytes make 128 and then 83.
    ASSERT_EQ(fake::state.handOvers.size(), 2u);
    EXPECT_EQ(fake::state.handOvers[0].size(), 128u);
}

}  // namespace
