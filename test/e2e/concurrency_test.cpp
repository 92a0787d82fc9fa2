// Saves of one register at the same time, from prac and from pracdat: each
// waits for the one that holds the lock, so the register always holds one
// of them whole. A hard-linked register is rewritten in place, where nothing but
// the lock keeps two saves apart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Record;

// Starts a program in `directory` with standard input from `input`,
// standard error to `errors` (what a failed one said), standard output to
// `output`, and the fault layer's `faults` (fault_plan.h).
pid_t Start(const std::string& directory, const std::string& binary, const std::vector<std::string>& arguments,
            const std::string& input, const std::string& errors,
            const std::vector<std::pair<std::string, std::string>>& faults, const std::string& output = "/dev/null") {
    const pid_t child = fork();
    if (child != 0) return child;
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || error < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(error, 2) < 0 ||
        chdir(directory.c_str()) != 0)
        _exit(120);
    for (const auto& [name, value] : faults) setenv(name.c_str(), value.c_str(), 1);
    setenv("LC_ALL", "C", 1);
    std::vector<char*> words;
    if (e2e::Launcher() != nullptr) words.push_back(const_cast<char*>(e2e::Launcher()));
    words.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& word : arguments) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    _exit(127);
}

// Waits until `path` exists: "" then, or why it did not within a minute.
std::string AwaitMarker(const std::string& path, pid_t child) {
    for (int waited = 0; waited < 60 * 200; ++waited) {
        if (access(path.c_str(), F_OK) == 0) return "";
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return "it ended first, status " + std::to_string(status);
        usleep(5000);
    }
    return "it ran a minute without making it";
}

struct Register {
    std::string input;  // what the program reads
    std::string bytes;  // what it saves
};

Register Workers(char letter, bool csv, int count = 100) {
    Register made{csv ? "name,age,salary\r\n" : "N\r\n" + std::to_string(count) + "\r\n", ""};
    for (int i = 1; i <= count; ++i) {
        const std::string name = letter + std::to_string(i);
        made.input += csv ? name + "," + std::to_string(i) + "," + std::to_string(i) + "\r\n"
                          : name + "\r\n" + std::to_string(i) + "\r\n" + std::to_string(i) + "\r\n";
        made.bytes += Record(name, i, i);
    }
    if (!csv) made.input += "\r\n";
    return made;
}

// Each round has one save hold the register's lock mid-save (paused before
// it makes its content durable), and two more reach the lock meanwhile:
// each is held at its second try, which comes only after the first found
// the lock taken. So the three overlap in every round, with nothing left
// to timing; then the first goes on, and the other two in whatever order
// they take the lock. Either program may be the one that holds it.
TEST(ConcurrentSaves, EverySaveOfOneRegisterComesOutWhole) {
    const Register fromPrac = Workers('A', false), first = Workers('B', true), second = Workers('C', true);
    const std::string old = Record("Stary", 60, 1234.5);
    const std::vector<std::pair<std::string, std::string>> heldMidSave = {{"PRAC_FAULT_ON", "flush"},
                                                                          {"PRAC_FAULT", "pause:holds.marker"}};
    const auto waitsAtLock = [](const std::string& marker) {
        return std::vector<std::pair<std::string, std::string>>{
            {"PRAC_FAULT_ON", "lock"}, {"PRAC_FAULT_AFTER", "lock"}, {"PRAC_FAULT", "pause:" + marker}};
    };
    int mixed = 0, whole = 0;
    for (const bool linked : {true, false}) {
        for (const bool pracHolds : {true, false}) {
            const std::string where =
                std::string(linked ? "in place" : "aside") + (pracHolds ? ", prac" : ", pracdat") + " holding the lock";
            char pattern[] = "/tmp/prac-concurrent-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            const std::string directory = pattern;
            e2e::WriteFile(directory + "/prac.dat", old);
            if (linked) {
                ASSERT_EQ(link((directory + "/prac.dat").c_str(), (directory + "/other.dat").c_str()), 0);
            }
            e2e::WriteFile(directory + "/a.txt", fromPrac.input);
            e2e::WriteFile(directory + "/b.csv", first.input);
            e2e::WriteFile(directory + "/c.csv", second.input);
            // Each one's marker names the file its standard error goes to.
            const auto prac = [&](const std::string& marker, const auto& faults) {
                return Start(directory, e2e::FaultyBinary(), {}, directory + "/a.txt",
                             directory + "/" + marker + ".err", faults);
            };
            const auto import = [&](const char* file, const std::string& marker, const auto& faults) {
                return Start(directory, e2e::PracdatFaultyBinary(), {"import", file}, "/dev/null",
                             directory + "/" + marker + ".err", faults);
            };
            const auto said = [&](const std::string& marker) {
                return where + ", " + marker + ", which said: " + e2e::ReadFile(directory + "/" + marker + ".err");
            };
            const pid_t holder = pracHolds ? prac("holds", heldMidSave) : import("b.csv", "holds", heldMidSave);
            ASSERT_EQ(AwaitMarker(directory + "/holds.marker", holder), "") << said("holds");
            const struct {
                pid_t child;
                const char* marker;
            } waiters[] = {{pracHolds ? import("b.csv", "waits1", waitsAtLock("waits1.marker"))
                                      : prac("waits1", waitsAtLock("waits1.marker")),
                            "waits1"},
                           {import("c.csv", "waits2", waitsAtLock("waits2.marker")), "waits2"}};
            for (const auto& waiter : waiters) {
                EXPECT_EQ(AwaitMarker(directory + "/" + waiter.marker + ".marker", waiter.child), "")
                    << said(waiter.marker) << ": no wait for the lock";
            }
            // The holder goes on; then the two that wait for it.
            unlink((directory + "/holds.marker").c_str());
            int status = 0;
            ASSERT_EQ(waitpid(holder, &status, 0), holder);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said("holds");
            unlink((directory + "/waits1.marker").c_str());
            unlink((directory + "/waits2.marker").c_str());
            for (const auto& waiter : waiters) {
                ASSERT_EQ(waitpid(waiter.child, &status, 0), waiter.child);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said(waiter.marker);
            }
            const std::string held = e2e::ReadFile(directory + "/prac.dat");
            const bool one = held == fromPrac.bytes || held == first.bytes || held == second.bytes;
            EXPECT_TRUE(one) << where;
            (one ? whole : mixed) += 1;
            if (linked) {
                EXPECT_EQ(e2e::ReadFile(directory + "/other.dat"), held) << where;
            }
            EXPECT_TRUE(e2e::RemoveTree(directory));
        }
    }
    std::cout << "concurrent saves: " << whole << " rounds of three overlapping saves ended whole, " << mixed
              << " mixed\n";
}

// The exit status of a program started by Start, or -1 when it did not exit.
int Finish(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A register's directory for the Windows cases below, removed at the end.
struct Folder {
    std::string path;
    Folder() {
        char pattern[] = "/tmp/prac-sharing-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~Folder() { e2e::RemoveTree(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A save that waited for the lock goes on with the register the save before
// it left, not with the file it found first: that one was replaced (written
// aside) and is gone. So the last save's register stays, and an import
// counts the workers of the register it replaced. One save at a time waits
// here, so the end is certain.
TEST(WaitingSaves, ReplaceTheRegisterTheSaveBeforeThemLeft) {
    const std::vector<std::pair<std::string, std::string>> heldMidSave = {{"PRAC_FAULT_ON", "flush"},
                                                                          {"PRAC_FAULT", "pause:holds.marker"}};
    const std::vector<std::pair<std::string, std::string>> waitsAtLock = {
        {"PRAC_FAULT_ON", "lock"}, {"PRAC_FAULT_AFTER", "lock"}, {"PRAC_FAULT", "pause:waits.marker"}};
    const Register typed = Workers('A', false, 3), imported = Workers('B', true, 2);
    for (const bool linked : {false, true}) {
        for (const bool pracHolds : {true, false}) {
            const std::string where = std::string(linked ? "in place" : "aside") +
                                      (pracHolds ? ", pracdat waiting for prac" : ", prac waiting for pracdat");
            Folder folder;
            e2e::WriteFile(folder / "prac.dat", Record("Stary", 60, 1234.5));
            if (linked) {
                ASSERT_EQ(link((folder / "prac.dat").c_str(), (folder / "other.dat").c_str()), 0);
            }
            e2e::WriteFile(folder / "typed.txt", typed.input);
            e2e::WriteFile(folder / "imported.csv", imported.input);
            const auto prac = [&](const std::string& marker, const auto& faults) {
                return Start(folder.path, e2e::FaultyBinary(), {}, folder / "typed.txt", folder / (marker + ".err"),
                             faults);
            };
            const auto import = [&](const std::string& marker, const auto& faults) {
                return Start(folder.path, e2e::PracdatFaultyBinary(), {"import", "imported.csv"}, "/dev/null",
                             folder / (marker + ".err"), faults);
            };
            const pid_t holder = pracHolds ? prac("holds", heldMidSave) : import("holds", heldMidSave);
            ASSERT_EQ(AwaitMarker(folder / "holds.marker", holder), "") << where;
            const pid_t waiter = pracHolds ? import("waits", waitsAtLock) : prac("waits", waitsAtLock);
            ASSERT_EQ(AwaitMarker(folder / "waits.marker", waiter), "") << where << ": no wait for the lock";
            std::remove((folder / "holds.marker").c_str());
            EXPECT_EQ(Finish(holder), 0) << where << ": " << e2e::ReadFile(folder / "holds.err");
            std::remove((folder / "waits.marker").c_str());
            EXPECT_EQ(Finish(waiter), 0) << where << ": " << e2e::ReadFile(folder / "waits.err");

            const std::string last = pracHolds ? imported.bytes : typed.bytes;
            EXPECT_EQ(e2e::ReadFile(folder / "prac.dat"), last) << where;
            if (linked) {
                EXPECT_EQ(e2e::ReadFile(folder / "other.dat"), last) << where;
            }
            if (pracHolds) {
                const std::string said = e2e::ReadFile(folder / "waits.err");
                EXPECT_NE(said.find("pracdat: prac.dat: saved 2 workers (before: 3)\n"), std::string::npos)
                    << where << ": " << said;
            }
        }
    }
}

const std::string Imported = Record("Novy", 30, 100), Typed = Record("Druhy", 40, 200);
const std::string ImportedCsv = "name,age,salary\r\nNovy,30,100\r\n",
                  TypedEntry = "N\r\n1\r\nDruhy\r\n40\r\n200\r\n\r\n";

// On Windows a file is shared only as every opener allows. prac waiting at
// its question, prac loading and pracdat reading all hold the register
// open; each lets a save's ReplaceFileW take the file from under it, so an
// import and a second prac's whole dialogue save meanwhile, and the one
// held goes on with what it opened.
TEST(WindowsSharing, SavesGoAheadWhileTheRegisterIsHeldOpen) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "Windows' sharing of open files";
    const std::string old = Record("Stary", 60, 1234.5);
    const struct {
        const char* what;
        std::string binary;
        std::vector<std::string> arguments;
        const char* heldAt;  // a call made with the register open
        const char* seen;    // in what it shows at the end: the old register or the last
    } holders[] = {
        // Answered, it loads what the last save left.
        {"prac at its question", e2e::FaultyBinary(), {}, "read-input", "Druhy"},
        {"prac loading", e2e::FaultyBinary(), {}, "lock", "Stary"},
        {"pracdat show", e2e::PracdatFaultyBinary(), {"show"}, "lock", "Stary"},
        {"pracdat export", e2e::PracdatFaultyBinary(), {"export"}, "lock", "Stary"},
    };
    for (const auto& holder : holders) {
        Folder folder;
        e2e::WriteFile(folder / "prac.dat", old);
        e2e::WriteFile(folder / "answer", "A\r\n\r\n");
        e2e::WriteFile(folder / "i.csv", ImportedCsv);
        e2e::WriteFile(folder / "entry", TypedEntry);
        const pid_t held =
            Start(folder.path, holder.binary, holder.arguments, folder / "answer", folder / "held.err",
                  {{"PRAC_FAULT_ON", holder.heldAt}, {"PRAC_FAULT", "pause:held.marker"}}, folder / "held.out");
        ASSERT_EQ(AwaitMarker(folder / "held.marker", held), "") << holder.what;

        const int imported = Finish(
            Start(folder.path, e2e::PracdatBinary(), {"import", "i.csv"}, "/dev/null", folder / "import.err", {}));
        EXPECT_EQ(imported, 0) << holder.what << ": " << e2e::ReadFile(folder / "import.err");
        EXPECT_EQ(e2e::ReadFile(folder / "prac.dat"), Imported) << holder.what;
        const int typed = Finish(Start(folder.path, e2e::Binary(), {}, folder / "entry", folder / "prac.err", {}));
        EXPECT_EQ(typed, 0) << holder.what << ": " << e2e::ReadFile(folder / "prac.err");
        EXPECT_EQ(e2e::ReadFile(folder / "prac.dat"), Typed) << holder.what;

        std::remove((folder / "held.marker").c_str());
        EXPECT_EQ(Finish(held), 0) << holder.what << ": " << e2e::ReadFile(folder / "held.err");
        const std::string shown = e2e::ReadFile(folder / "held.out");
        const bool first = shown.find("Stary") != std::string::npos, last = shown.find("Druhy") != std::string::npos;
        EXPECT_EQ(first, holder.seen == std::string("Stary")) << holder.what << ": " << shown;
        EXPECT_EQ(last, holder.seen == std::string("Druhy")) << holder.what << ": " << shown;
    }
}

// Windows' replace moves the old file away before it moves the new one in:
// for that moment the name is empty, and the save's temporary file is still
// there. A reader that finds the name empty then looks again.
TEST(WindowsSharing, AReaderLooksAgainForARegisterBeingPutInPlace) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "Windows' replace";
    Folder folder;
    const std::string temporary = folder / "prac.dat.AbC123dEf456.tmp";
    e2e::WriteFile(temporary, Imported);
    // Held at the open after it looked for the temporary file.
    const pid_t reader =
        Start(folder.path, e2e::PracdatFaultyBinary(), {"export"}, "/dev/null", folder / "reader.err",
              {{"PRAC_FAULT_ON", "open"}, {"PRAC_FAULT_AFTER", "closedir"}, {"PRAC_FAULT", "pause:reader.marker"}},
              folder / "reader.out");
    ASSERT_EQ(AwaitMarker(folder / "reader.marker", reader), "") << e2e::ReadFile(folder / "reader.err");
    ASSERT_EQ(std::rename(temporary.c_str(), (folder / "prac.dat").c_str()), 0);  // the replace ends
    std::remove((folder / "reader.marker").c_str());
    EXPECT_EQ(Finish(reader), 0) << e2e::ReadFile(folder / "reader.err");
    EXPECT_EQ(e2e::ReadFile(folder / "reader.out"), "name,age,salary\r\nNovy,30,100\r\n");
}

// Readers that never stop, pracdat and prac answering A, while 20 imports
// replace the register one after another: no import fails, and every
// reader sees one whole register.
TEST(WindowsSharing, ReadersInALoopNeverMakeAnImportFail) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "Windows' sharing of open files";
    constexpr int Imports = 20;
    Folder folder;
    e2e::WriteFile(folder / "prac.dat", Record("Stary", 60, 1234.5));
    e2e::WriteFile(folder / "answer", "A\r\n\r\n");
    for (int i = 1; i <= Imports; ++i)
        e2e::WriteFile(folder / (std::to_string(i) + ".csv"),
                       "name,age,salary\r\nNovy" + std::to_string(i) + ",30,100\r\n");
    std::atomic<bool> saving{true};
    const auto readLoop = [&](const std::string& name, std::string binary, std::vector<std::string> arguments,
                              std::vector<std::string>& failures, int& reads) {
        while (saving) {
            const int status = Finish(Start(folder.path, binary, arguments, folder / "answer", folder / (name + ".err"),
                                            {}, folder / (name + ".out")));
            const std::string out = e2e::ReadFile(folder / (name + ".out"));
            // One worker's line in the first listing, whichever register it was.
            const bool whole =
                out.find("1:   jmeno:") != std::string::npos && out.find("2:   jmeno:") == std::string::npos;
            if (status != 0 || !whole)
                failures.push_back(std::to_string(status) + ": " + e2e::ReadFile(folder / (name + ".err")) + out);
            ++reads;
        }
    };
    std::vector<std::string> showFailures, pracFailures;
    int shows = 0, pracs = 0;
    std::thread showing(readLoop, "show", e2e::PracdatBinary(), std::vector<std::string>{"show"},
                        std::ref(showFailures), std::ref(shows));
    std::thread loading(readLoop, "prac", e2e::Binary(), std::vector<std::string>{}, std::ref(pracFailures),
                        std::ref(pracs));
    for (int i = 1; i <= Imports; ++i) {
        const int status = Finish(Start(folder.path, e2e::PracdatBinary(), {"import", std::to_string(i) + ".csv"},
                                        "/dev/null", folder / "import.err", {}));
        EXPECT_EQ(status, 0) << "import " << i << ": " << e2e::ReadFile(folder / "import.err");
    }
    saving = false;
    showing.join();
    loading.join();
    EXPECT_EQ(e2e::ReadFile(folder / "prac.dat"), Record("Novy" + std::to_string(Imports), 30, 100));
    EXPECT_EQ(showFailures, std::vector<std::string>{}) << "of " << shows << " runs of pracdat show";
    EXPECT_EQ(pracFailures, std::vector<std::string>{}) << "of " << pracs << " runs of prac";
}

}  // namespace
