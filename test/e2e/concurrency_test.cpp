// Saves of one register at the same time, from prac and from pracdat: each
// waits for the one that holds the lock, so the register always holds one
// of them whole. A hard-linked register is rewritten in place, where nothing but
// the lock keeps two saves apart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Record;

// Starts a program in `directory` with standard input from `input`,
// standard error to `errors` (what a failed one said) and the fault
// layer's `faults` (fault_plan.h).
pid_t Start(const std::string& directory, const std::string& binary, const std::vector<std::string>& arguments,
            const std::string& input, const std::string& errors,
            const std::vector<std::pair<std::string, std::string>>& faults) {
    const pid_t child = fork();
    if (child != 0) return child;
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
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

Register Workers(char letter, bool csv) {
    Register made{csv ? "name,age,salary\r\n" : "N\r\n100\r\n", ""};
    for (int i = 1; i <= 100; ++i) {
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

}  // namespace
