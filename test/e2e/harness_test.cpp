// The harness itself: what a failure shows of a run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Outcome;

// A program of this machine, not the one under test.
e2e::Session Native(std::vector<std::string> words) {
    e2e::Session session;
    session.binary = words.front();
    session.native = true;
    session.arguments.assign(words.begin() + 1, words.end());
    return session;
}

// Run on its own by the case below: a run that ends badly, and an
// expectation of it that fails.
TEST(HarnessFailing, ShowsItsRun) {
    if (std::getenv("PRAC_E2E_FAILING") == nullptr) GTEST_SKIP() << "fails on purpose, run by Harness.*";
    const Outcome run = e2e::Run(
        Native({"/bin/sh", "-c", "echo to the output; echo to the error >&2; echo x >leftover; kill -TERM $$"}));
    EXPECT_EQ(run.status, 0);
}

// A failing expectation shows the runs its test holds: how each ended (its
// signal by name), both its streams and what its directory holds.
TEST(Harness, AFailureShowsHowTheRunEndedWhatItWroteAndItsDirectory) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    e2e::Session session =
        Native({std::string(self, static_cast<std::size_t>(length)), "--gtest_filter=HarnessFailing.ShowsItsRun"});
    session.WithVariable("PRAC_E2E_FAILING", "1").WritingTo(e2e::Stream::Pipe);
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 1);
    for (const char* piece : {"ended by SIGTERM (Terminated)", "standard output: \"to the output\\n\"",
                              "standard error: \"to the error\\n\"", "work/leftover "})
        EXPECT_NE(run.out.find(piece), std::string::npos) << piece;
}

}  // namespace
