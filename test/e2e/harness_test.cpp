// The harness itself: what a program starts with, what ends a run that
// hangs, when a dialogue answers, and what a failure shows of a run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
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

// What started the tests does not reach the program: a script in the
// background ignores Ctrl-C, nohup a hang-up, and a held signal would be
// held in the program too. Only what the case ignores is ignored.
TEST(Harness, AProgramStartsWithDefaultSignalsWhateverStartedTheTests) {
    struct sigaction ignore {
    }, interrupt{}, hangUp{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &interrupt);
    sigaction(SIGHUP, &ignore, &hangUp);
    sigset_t held, before;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    e2e::Session session = Native({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"});
    session.ignoredSignals = {SIGUSR1};
    const Outcome run = e2e::Run(session);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGHUP, &hangUp, nullptr);
    EXPECT_EQ(run.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000200\n");  // SIGUSR1 alone
}

// A program that never ends is ended once it has been asleep for the
// time limit, or has used that much processor time, and the outcome says so.
TEST(Harness, AProgramThatNeverEndsIsEndedAtItsLimit) {
    const struct {
        const char* what;
        std::vector<std::string> words;
    } cases[] = {
        {"asleep", {"/bin/sleep", "600"}},
        {"busy", {"/bin/sh", "-c", "while :; do :; done"}},
    };
    for (const auto& c : cases) {
        e2e::Session session = Native(c.words);
        session.timeLimit = std::chrono::seconds(1);
        const Outcome run = e2e::Run(session);
        EXPECT_TRUE(run.timedOut) << c.what;
        EXPECT_EQ(run.signal, SIGKILL) << c.what;
        EXPECT_GE(run.elapsed, std::chrono::seconds(1)) << c.what;
    }
}

// On a terminal an answer waits for its prompt; one never shown is given
// once the program waits for it, and the outcome says it came early.
TEST(Harness, ADialogueAnswersWhenThePromptShowsOrTheProgramWaits) {
    const struct {
        const char* what;
        std::string script;
        bool seen;
    } cases[] = {
        {"the prompt shown", "printf 'Name: '; read answer; echo \"got $answer\"", true},
        {"no prompt", "read answer; echo \"got $answer\"", false},
    };
    for (const auto& c : cases) {
        e2e::Session session = Native({"/bin/sh", "-c", c.script});
        session.ReadingFrom(e2e::Stream::Terminal).WritingTo(e2e::Stream::Terminal);
        session.dialogue = {{"Name: ", "Eva\n"}};
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.promptsSeenBeforeAnswers, c.seen) << c.what;
        EXPECT_NE(run.out.find("got Eva"), std::string::npos) << c.what;
        EXPECT_EQ(run.status, 0) << c.what;
    }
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
