// Whole runs of the real binary: transcripts, streams and terminals.
#include <gtest/gtest.h>

#include <string>

#include "e2e/expectations.h"
#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Outcome;
using e2e::Record;
using e2e::Session;
using e2e::Stream;

const std::string Blanks(std::size_t count) { return std::string(count, ' '); }

const std::string NovakLine1 = "1:   jmeno: " + Blanks(15) + "Novak  vek:    35  plat:   25000.50\r\n";
const std::string SvobodaLine2 = "2:   jmeno: " + Blanks(13) + "Svoboda  vek:    41  plat:   18000.00\r\n";
const std::string SvobodaLine1 = "1:   jmeno: " + Blanks(13) + "Svoboda  vek:    41  plat:   18000.00\r\n";
const std::string NovakLine2 = "2:   jmeno: " + Blanks(15) + "Novak  vek:    35  plat:   25000.50\r\n";

const std::string FirstRunInput = "2\r\nNovak\r\n35\r\n25000.5\r\nSvoboda\r\n41\r\n18000\r\n\r\n";
const std::string Report = NovakLine1 + SvobodaLine2 + "Zaznam s nejvetsim platem:\r\n" + NovakLine1 +
                           "Zaznam s nejmesim platem:\r\n" + SvobodaLine2 +
                           "\r\nRazeni:\r\nZamena Novak - Svoboda\r\n\r\nSerazene:\r\n" + SvobodaLine1 + NovakLine2;
const std::string FirstRunOutput =
    "Zadej pocet pracovniku: "
    "Zadej zaznam cislo: 1\r\n  Zadej jmeno:   Zadej vek:   Zadej plat: "
    "Zadej zaznam cislo: 2\r\n  Zadej jmeno:   Zadej vek:   Zadej plat: " +
    Report;
const std::string TwoRecords = Record("Novak", 35, 25000.5) + Record("Svoboda", 41, 18000);

// The first run typed at a terminal: each answer given once its prompt
// shows, ended by the terminal's Enter; the last Enter after `lastLine`.
std::vector<std::pair<std::string, std::string>> FirstRunDialogue(const std::string& enter,
                                                                  const std::string& lastLine) {
    return {{"Zadej pocet pracovniku: ", "2" + enter},
            {"1\r\n  Zadej jmeno: ", "Novak" + enter},
            {"  Zadej vek: ", "35" + enter},
            {"  Zadej plat: ", "25000.5" + enter},
            {"2\r\n  Zadej jmeno: ", "Svoboda" + enter},
            {"  Zadej vek: ", "41" + enter},
            {"  Zadej plat: ", "18000" + enter},
            {lastLine, enter}};
}

TEST(Session, TheTypicalFirstRun) {
    const Outcome run = e2e::Run({FirstRunInput});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, FirstRunOutput);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.registerBytes, TwoRecords);
    EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"});
}

TEST(Session, TheSecondRunLoadsWithoutAskingMore) {
    Session session{"A\r\n\r\n"};
    session.registerBytes = TwoRecords;
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Cist ze souboru? A/N" + Report);
    EXPECT_EQ(run.registerBytes, TwoRecords);
}

TEST(Session, TheSameBytesThroughFilesPipesAndATerminal) {
    const Stream streams[][2] = {{Stream::File, Stream::Pipe},
                                 {Stream::Pipe, Stream::File},
                                 {Stream::Pipe, Stream::Pipe},
                                 {Stream::Terminal, Stream::Terminal},
                                 {Stream::File, Stream::Terminal}};
    for (const auto& pair : streams) {
        // A Windows console shows the text through its own screen rendering.
        if (e2e::OnWindows() && pair[1] == Stream::Terminal) continue;
        Session session{FirstRunInput};
        session.in = pair[0];
        session.out = pair[1];
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, FirstRunOutput);
        EXPECT_EQ(run.registerBytes, TwoRecords);
    }
}

// A pipe whose writer has gone is the end of input, not a failure (on
// Windows the read reports a broken pipe): the wait for Enter returns, and
// a field that the input ended before ends the run as the end of a file does.
TEST(Session, APipeThatEndsIsTheEndOfInput) {
    const std::string withoutEnter = FirstRunInput.substr(0, FirstRunInput.size() - 2);
    Session ended{withoutEnter};
    ended.in = Stream::Pipe;
    const Outcome run = e2e::Run(ended);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.out, FirstRunOutput);
    EXPECT_EQ(run.registerBytes, TwoRecords);

    Session early{"1\r\nEva\r\n30\r\n"};
    early.in = Stream::Pipe;
    const Outcome cut = e2e::Run(early);
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(e2e::IsReport(cut.error, "EInOutError", "Read beyond end of file\\.")) << cut.error;
    EXPECT_EQ(cut.registerBytes, std::nullopt);
}

TEST(Session, OnATerminalEveryPromptShowsBeforeTheProgramWaits) {
    if (e2e::OnWindows()) GTEST_SKIP() << "a Windows console: see WindowsConsole";
    Session session;
    session.in = session.out = Stream::Terminal;
    session.dialogue = FirstRunDialogue("\r\n", NovakLine2);
    const Outcome run = e2e::Run(session);
    EXPECT_TRUE(run.promptsSeenBeforeAnswers);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, FirstRunOutput);

    Session second;
    second.in = second.out = Stream::Terminal;
    second.registerBytes = TwoRecords;
    second.dialogue = {{"Cist ze souboru? A/N", "a\r\n"}, {NovakLine2, "\r\n"}};
    const Outcome loaded = e2e::Run(second);
    EXPECT_TRUE(loaded.promptsSeenBeforeAnswers);
    EXPECT_EQ(loaded.out, "Cist ze souboru? A/N" + Report);
}

// A Windows console (Wine shows a pseudo-terminal as one): the Enter key is
// a CR, the console delivers CR LF, and every prompt is on the screen
// before the program waits.
TEST(Session, WindowsConsoleShowsEveryPromptBeforeTheProgramWaits) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "for the Windows build";
    Session session;
    session.in = session.out = Stream::Terminal;
    session.dialogue = FirstRunDialogue("\r", "25000.50\r\n");
    const Outcome run = e2e::Run(session);
    EXPECT_TRUE(run.promptsSeenBeforeAnswers);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.registerBytes, TwoRecords);
}

// Enter alone at the start-up question: an empty answer, and the count
// prompt follows at once, at a terminal (LF) as on a Windows console (CR,
// given as CR LF). From a pipe, the LF answer takes the next line along.
TEST(Session, EnterAtTheStartUpQuestionOfATerminalIsAnEmptyAnswer) {
    const std::string enter = e2e::OnWindows() ? "\r" : "\n";
    Session session;
    session.in = session.out = Stream::Terminal;
    session.registerBytes = Record("Old", 1, 1);
    auto dialogue = FirstRunDialogue(enter, e2e::OnWindows() ? "25000.50\r\n" : NovakLine2);
    dialogue.insert(dialogue.begin(), {"Cist ze souboru? A/N", enter});
    session.dialogue = dialogue;
    const Outcome run = e2e::Run(session);
    EXPECT_TRUE(run.promptsSeenBeforeAnswers);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.registerBytes, TwoRecords);
    if (!e2e::OnWindows()) {
        EXPECT_EQ(run.out, "Cist ze souboru? A/N" + FirstRunOutput);
    }

    Session piped{"\nskipped\n" + FirstRunInput};
    piped.in = Stream::Pipe;
    piped.registerBytes = Record("Old", 1, 1);
    const Outcome scripted = e2e::Run(piped);
    EXPECT_EQ(scripted.status, 0) << scripted.error;
    EXPECT_EQ(scripted.registerBytes, TwoRecords);
}

// Held just before its first read of the input, the program has written
// nothing to a file or a pipe: the prompt waits in its block. A terminal
// has the prompt by then.
TEST(Session, ToAFileOrPipeAPromptWaitsForItsBlock) {
    const struct {
        const char* name;
        Stream stream;
        const char* shownAtTheRead;
    } cases[] = {{"a file", Stream::File, ""},
                 {"a pipe", Stream::Pipe, ""},
                 {"a terminal", Stream::Terminal, "Zadej pocet pracovniku: "}};
    for (const auto& [name, stream, shownAtTheRead] : cases) {
        if (stream == Stream::Terminal && e2e::OnWindows()) continue;  // see WindowsConsole
        Session session{FirstRunInput};
        session.in = session.out = stream;
        session.binary = e2e::FaultyBinary();
        session.environment = {{"PRAC_FAULT_ON", "read-input"}, {"PRAC_FAULT", "pause:@SIDE@paused"}};
        session.pauseMarker = "paused";
        const Outcome run = e2e::Run(session);
        const std::string what = std::string(name) + ": " + run.error;
        EXPECT_EQ(run.outAtPause, shownAtTheRead) << what;
        EXPECT_EQ(run.status, 0) << what;
        EXPECT_EQ(run.out, FirstRunOutput) << what;  // all of it, at the end
    }
}

TEST(Session, TheWaitForEnterEndsWithMoreLinesOrAtTheEndOfInput) {
    const std::string lastLine = "1:   jmeno: " + Blanks(17) + "Eva  vek:    30  plat:     100.00\r\n";
    for (const std::string& tail : {std::string("\r\nmore\r\nlines\r\n"), std::string()}) {
        const Outcome run = e2e::Run({"1\r\nEva\r\n30\r\n100\r\n" + tail});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.substr(run.out.size() - lastLine.size()), lastLine);
    }
}

}  // namespace
