// Saves of one register at the same time, from prac and from pracdat: each
// waits for the one before it, so the register always holds one of them
// whole. A hard-linked register is rewritten in place, where nothing but
// the lock keeps two saves apart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Record;

// Starts a program in `directory` with standard input from `input`, its
// writes to files slowed so that saves overlap.
pid_t Start(const std::string& directory, const std::string& binary, const std::vector<std::string>& arguments,
            const std::string& input) {
    const pid_t child = fork();
    if (child != 0) return child;
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(directory.c_str()) != 0)
        _exit(120);
    setenv("PRAC_FAULT_SLOW", "1000", 1);
    setenv("LC_ALL", "C", 1);
    std::vector<char*> words;
    if (e2e::Launcher() != nullptr) words.push_back(const_cast<char*>(e2e::Launcher()));
    words.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& word : arguments) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    _exit(127);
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

TEST(ConcurrentSaves, EverySaveOfOneRegisterComesOutWhole) {
    const Register fromPrac = Workers('A', false), first = Workers('B', true), second = Workers('C', true);
    const std::string old = Record("Stary", 60, 1234.5);
    const int rounds = e2e::OnWindows() ? 4 : 12;
    int mixed = 0, whole = 0;
    for (const bool linked : {true, false}) {
        for (int round = 0; round < rounds; ++round) {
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
            const pid_t children[] = {
                Start(directory, e2e::FaultyBinary(), {}, directory + "/a.txt"),
                Start(directory, e2e::PracdatFaultyBinary(), {"import", "b.csv"}, "/dev/null"),
                Start(directory, e2e::PracdatFaultyBinary(), {"import", "c.csv"}, "/dev/null"),
            };
            for (const pid_t child : children) {
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
            }
            const std::string held = e2e::ReadFile(directory + "/prac.dat");
            const bool one = held == fromPrac.bytes || held == first.bytes || held == second.bytes;
            EXPECT_TRUE(one) << (linked ? "in place" : "aside") << ", round " << round;
            (one ? whole : mixed) += 1;
            if (linked) {
                EXPECT_EQ(e2e::ReadFile(directory + "/other.dat"), held);
            }
            EXPECT_EQ(std::system(("rm -rf '" + directory + "'").c_str()), 0);
        }
    }
    std::cout << "concurrent saves: " << whole << " rounds of three saves ended whole, " << mixed << " mixed\n";
}

}  // namespace
