// Runs the real prac binary the way a user or a script would: in a fresh
// temporary directory, with standard input and output as files, pipes or
// a pseudo-terminal, and reports every byte it wrote.
//
// A case says what it runs in one expression, and states the rest:
//
//     const Outcome run = e2e::Run(e2e::Pracdat({"import"}, csv).WithRegister(Old).InLocale("cs_CZ.UTF-8"));
//
// When an expectation fails while a test holds an Outcome, the failure
// shows how that run ended (its status, or its signal by name), what it
// wrote to both streams and what its directory holds.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

enum class Stream { File, Pipe, Terminal, Closed, FullDevice, NullDevice, BrokenPipe, Directory };

struct Session {
    Session() = default;
    // A session that types `typed`; every other field as it stands below.
    Session(std::string typed) : input(std::move(typed)) {}

    std::string input;                         // standard input bytes
    std::optional<std::string> registerBytes;  // "prac.dat" before the run
    // Other files of the working directory before the run: name and bytes.
    std::vector<std::pair<std::string, std::string>> files;
    Stream in = Stream::File;
    Stream out = Stream::File;
    bool errorClosed = false;
    std::string locale = "C";                    // LC_ALL for the run
    std::optional<unsigned> user;                // run as this uid (and gid) instead of root, from a
                                                 // copy of the program that the user can reach
    std::optional<unsigned long> fileSizeLimit;  // bytes, as ulimit -f sets it
    std::optional<unsigned long> memoryLimit;    // bytes of address space, as ulimit -v sets it
    std::vector<int> ignoredSignals;             // ignored when the program starts; every other
                                                 // signal has its default action, none held
    // Arranges the working directory before the run (links, modes...),
    // after the register and the files above are written.
    std::function<void(const std::string& directory)> prepare;
    // On a terminal: answers given only once the output ends with the prompt.
    std::vector<std::pair<std::string, std::string>> dialogue;
    std::string binary;   // the program to run; the shipped prac when empty
    bool native = false;  // a program of this machine: started without the launcher
    std::vector<std::string> arguments;
    std::vector<std::string> tracer;  // a command that runs the program (strace ...)
    // Variables for the run; "@SIDE@" in a value stands for a directory
    // beside the working one, and "@WORK@" for the working one, as the
    // program names them.
    std::vector<std::pair<std::string, std::string>> environment;
    // A program that stops is continued, as a shell's fg would. It runs in a
    // process group of its own, as a shell's job does: in an orphaned group
    // (a script run without job control) the kernel discards a stop.
    bool continueWhenStopped = false;
    // A process group of its own, as a shell's job has: what is sent to the
    // group (a hang-up) reaches the program and what it started, not the tests.
    bool ownProcessGroup = false;
    // Once standard error ends with `signalAtError->first` (a question),
    // the signal `signalAtError->second` is sent to the program, and to its
    // whole process group with ownProcessGroup, as from another terminal.
    // Standard input through a pipe stays open to the end, as a terminal's
    // would: only the signal ends a wait for it.
    std::optional<std::pair<std::string, int>> signalAtError;
    // A file that the faulty binary makes beside the working directory when
    // it pauses (PRAC_FAULT=pause:@SIDE@NAME, fault_plan.h): the output
    // written by then is kept in Outcome::outAtPause, then the file is
    // removed and the program goes on.
    std::string pauseMarker;
    // At that pause the program is killed outright instead (SIGKILL), as a
    // crash of the machine would end it there.
    bool killAtPause = false;
    // The run is ended (SIGKILL, Outcome::timedOut) once it has been quiet
    // this long, its processes all asleep and nothing coming from them, or
    // has used this much processor time. Time spent waiting for a processor
    // is not counted: the bound holds on a busy machine as on an idle one.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(20);

    // Builders, each setting what its name says and giving the session back.
    Session& WithRegister(std::string bytes);
    Session& WithFile(std::string name, std::string bytes);
    Session& WithVariable(std::string name, std::string value);
    Session& InLocale(std::string name);
    Session& AsUser(unsigned uid);
    Session& ReadingFrom(Stream stream);
    Session& WritingTo(Stream stream);
    // The same program over the layer that fails a chosen call
    // (fault_plan.h): `how` ("io", "short", "signal:S", "pause:FILE") at the
    // first call of kind `on`, or the first after a call of kind `after`.
    Session& Failing(const std::string& on, const std::string& how, const char* after = nullptr);
};

// prac, typing `typed`.
Session Prac(std::string typed = "");
// pracdat with its arguments, reading `input` on standard input.
Session Pracdat(std::vector<std::string> arguments, std::string input = "");

// What a run left behind (Outcome adds what it does).
struct Ran {
    std::string out;
    std::string error;
    int status = -1;                           // exit status; -1 when killed or timed out
    int signal = 0;                            // the signal that ended the process
    std::optional<std::string> registerBytes;  // "prac.dat" after the run, when a regular file
    std::optional<std::string> stepBackBytes;  // its step back, "prac.dat~", likewise
    std::vector<std::string> entries;          // the directory's names after the run
    std::string directory;                     // removed when the Outcome is destroyed
    bool promptsSeenBeforeAnswers = true;      // for a terminal dialogue
    std::optional<std::string> outAtPause;     // see Session::pauseMarker
    bool stopped = false;                      // see Session::continueWhenStopped
    // When it stopped: "prac.dat" and the directory's names, as they were.
    std::optional<std::string> registerAtStop;
    std::vector<std::string> entriesAtStop;
    // The harness ended the run (SIGKILL): it made no progress for the
    // time limit, or spent that much processor time.
    bool timedOut = false;
    std::chrono::milliseconds elapsed{0};
    std::string command;  // what was run, as words
};

struct Outcome : Ran {
    // How the run ended, in words: "exit status 1", "ended by SIGKILL (Killed)".
    std::string Ending() const;
    // All a failure should show of the run: how it ended, both streams and
    // the directory's files.
    std::string Describe() const;
    // From now on, until it is destroyed, a failing expectation of the
    // current test shows this run (Run does this for every run).
    void ShowOnFailure();

    Outcome() = default;
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;
    Outcome(Outcome&& other) noexcept;
    Outcome& operator=(Outcome&& other) noexcept;
    ~Outcome();
};

Outcome Run(const Session& session);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Removes a directory and all it holds, as rm -rf does; false on a failure.
bool RemoveTree(const std::string& path);
// A directory's names, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string& directory);
// A signal by name: "SIGTERM (Terminated)".
std::string SignalName(int signal);

// Another program that holds "prac.dat" of a session's directory, started
// from Session::prepare and let go when destroyed: under Wine, the hold
// helper (PRAC_E2E_HOLD) with its arguments after the file's name.
class Holder {
public:
    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder();
    // False when the helper did not say it holds the file.
    bool Hold(const std::string& directory, const std::vector<std::string>& arguments);

private:
    int toHolder_ = -1, fromHolder_ = -1;
    int pid_ = -1;
};

// The path of the binary under test (PRAC_E2E_BINARY, or the prac built
// beside the tests), and of the same program over a POSIX layer that fails
// chosen system calls.
const char* Binary();
const char* FaultyBinary();
// pracdat, and a scripted stand-in for an editor (PRAC_E2E_PRACDAT_BINARY,
// PRAC_E2E_EDITOR), beside prac.
const char* PracdatBinary();
const char* PracdatFaultyBinary();
const char* EditorBinary();
// pracdat's compiled message catalogs (PRAC_E2E_CATALOGS), as the program names them.
std::string CatalogDirectory();
// A path as the program under test names it (under Wine, a Windows path).
std::string PathForProgram(const std::string& path);
// A program that starts the binary (PRAC_E2E_LAUNCHER, for instance Wine
// for prac.exe); none for a native binary.
const char* Launcher();
// The Windows build under Wine: cases that need POSIX alone are skipped.
bool OnWindows();
// The binary's file name, as the error report shows it.
std::string ModuleName();
// A build for another processor than this machine's (PRAC_E2E_TARGET names
// it): cases that watch this machine's own system calls, or run the
// programs by name from a shell, do not apply.
const char* Target();
// The scripted editor as a command for pracdat edit, with its launcher.
std::string EditorCommand();
// What resolves a place of the binary (PRAC_E2E_ADDR2LINE), and the address
// its image is linked at (PRAC_E2E_IMAGE_BASE, hexadecimal).
std::string Addr2line();
unsigned long LinkedImageBase();

}  // namespace e2e
