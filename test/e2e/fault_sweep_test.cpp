// Every system call of a session failed in turn, one run per call: the run
// must end as promised and "prac.dat" must be the old register or the
// complete new one, with no temporary file left, whether the new register
// is written aside or, for a hard link or in a directory that takes no new
// file, in place; and beside it the old register as its step back, or
// none, never another. On Windows the same again with every ReplaceFileW
// failing in each way it can: the old register stays, or the new one goes
// in, and its name is never left empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/expectations.h"
#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Record;

struct Sweep {
    const char* name;
    std::string input;
    std::string before;
    std::string after;        // the register after a run without faults
    bool linked = false;      // "prac.dat" has a second name, "other.dat"
    bool pracdat = false;     // the session is pracdat import, the input its CSV
    bool locked = false;      // an ordinary user's register in a directory it cannot add to
    long replaceFailure = 0;  // on Windows, every ReplaceFileW fails with this code
};

constexpr unsigned Nobody = 65534;

struct Logged {
    long calls = 0;
    std::string failedKind;
    bool placedBefore = false;  // the new register was in place before the failed call
};

Logged ReadLog(const std::string& path) {
    Logged log;
    std::istringstream line(e2e::ReadFile(path));
    int placed = 0;
    line >> log.calls >> log.failedKind >> placed;
    log.placedBefore = placed != 0;
    return log;
}

// The message a failure of this kind of call must give, or that of a
// ReplaceFileW that fails when the failed call did not stop the save first.
std::set<std::string> MessagesFor(const std::string& kind, bool shortFault, long replaceFailure) {
    std::set<std::string> messages;
    if (shortFault)
        messages = {kind == "read" ? "Read beyond end of file\\." : "Disk full\\."};
    else if (kind == "stat-output")
        messages = {"I/O error 105\\."};
    // A refused trial open (or its look at what it opened) counts as a
    // missing register: the answer line is then read as the count.
    else if (kind == "open" || kind == "size")
        messages = {"I/O error 1117\\.", "Invalid numeric input\\."};
    else
        messages = {"I/O error 1117\\."};
    if (replaceFailure != 0) messages.insert("I/O error " + std::to_string(replaceFailure) + "\\.");
    return messages;
}

// Whether `pracdat check`, beside a register (if any) with these files,
// names each of them.
bool CheckNames(const std::vector<std::string>& files, const std::optional<std::string>& held) {
    e2e::Session s{""};
    s.binary = e2e::PracdatBinary();
    s.arguments = {"check"};
    s.registerBytes = held;
    s.prepare = [&files](const std::string& dir) {
        for (const std::string& name : files) e2e::WriteFile(dir + "/" + name, "");
    };
    const e2e::Outcome checked = e2e::Run(s);
    bool named = checked.status == 1;
    for (const std::string& name : files) named = named && checked.out.find(name + " was left") != std::string::npos;
    return named;
}

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

class FaultSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FaultSweep, EveryCallFailedInTurn) {
    const Sweep& sweep = GetParam();
    if (sweep.locked && (e2e::OnWindows() || geteuid() != 0))
        GTEST_SKIP() << "needs root to run the program as an ordinary user, and POSIX modes";
    if (sweep.replaceFailure != 0 && !e2e::OnWindows()) GTEST_SKIP() << "Windows' ReplaceFileW";
    char logDirectory[] = "/tmp/prac-faults-XXXXXX";
    ASSERT_NE(mkdtemp(logDirectory), nullptr);
    chmod(logDirectory, 0777);  // the program may run as another user
    const struct Removed {
        std::string path;
        ~Removed() { e2e::RemoveTree(path); }
    } removed{logDirectory};
    const std::string log = std::string(logDirectory) + "/log";

    auto session = [&](const std::string& at, const std::string& fault, bool replaceFails = true) {
        e2e::Session s{sweep.input};
        s.registerBytes = sweep.before;
        s.binary = sweep.pracdat ? e2e::PracdatFaultyBinary() : e2e::FaultyBinary();
        if (sweep.pracdat) s.arguments = {"import"};
        s.environment = {{"PRAC_FAULT_AT", at}, {"PRAC_FAULT", fault}, {"PRAC_FAULT_LOG", log}};
        if (sweep.replaceFailure != 0 && replaceFails)
            s.environment.push_back({"PRAC_FAULT_REPLACE", std::to_string(sweep.replaceFailure)});
        if (sweep.linked) {
            s.prepare = [](const std::string& dir) {
                if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE();
            };
        }
        if (sweep.locked) {
            s.user = Nobody;
            s.prepare = [](const std::string& dir) {
                if (chown((dir + "/prac.dat").c_str(), Nobody, Nobody) != 0) ADD_FAILURE();
                chmod(dir.c_str(), 0555);
            };
        }
        return s;
    };
    const e2e::Outcome clean = e2e::Run(session("0", "io", false));
    ASSERT_EQ(clean.status, 0) << clean.error;
    ASSERT_EQ(clean.registerBytes, sweep.after);
    long calls = ReadLog(log).calls;
    const std::string faultyModule = e2e::OnWindows() ? "prac_faulty.exe" : "prac_faulty";
    if (sweep.replaceFailure != 0) {
        // ReplaceFileW's failure alone: said, and the old register stays, with its step back beside it.
        const e2e::Outcome failed = e2e::Run(session("0", "io"));
        EXPECT_EQ(failed.status, 1) << failed.error;
        EXPECT_EQ(failed.registerBytes, sweep.before);
        EXPECT_EQ(failed.stepBackBytes, sweep.before);
        EXPECT_EQ(failed.entries, (std::vector<std::string>{"prac.dat", "prac.dat~"}));
        if (sweep.pracdat) {
            EXPECT_EQ(failed.error.compare(0, 19, "pracdat: prac.dat: "), 0) << failed.error;
        } else {
            EXPECT_TRUE(e2e::IsReport(failed.error, "EInOutError",
                                      "I/O error " + std::to_string(sweep.replaceFailure) + "\\.", faultyModule))
                << failed.error;
        }
        calls = ReadLog(log).calls;
    }
    ASSERT_GT(calls, 5);

    int points = 0;
    for (const bool shortFault : {false, true}) {
        for (long at = 1; at <= calls; ++at) {
            const e2e::Outcome run = e2e::Run(session(std::to_string(at), shortFault ? "short" : "io"));
            const Logged logged = ReadLog(log);
            const std::string& kind = logged.failedKind;
            const std::string where =
                std::string(shortFault ? "short " : "failed ") + kind + " at call " + std::to_string(at);
            if (kind != "none") ++points;
            ASSERT_TRUE(run.status == 0 || run.status == 1) << where;
            const std::string& held = run.registerBytes.value_or("(none)");
            EXPECT_TRUE(held == sweep.before || held == sweep.after) << where;
            // A save that replaced the register and ended well kept it (a
            // directory that takes no new file keeps none), unless what the
            // copy must carry could not be given; one that failed may have
            // kept it before it failed.
            const bool keeps = sweep.before != sweep.after && !sweep.locked;
            const std::set<std::string> carrying = {"chown",    "chmod",    "listxattr", "getxattr",
                                                    "setxattr", "getflags", "setflags",  "removexattr"};
            if (run.stepBackBytes) {
                EXPECT_TRUE(keeps) << where;
                EXPECT_EQ(*run.stepBackBytes, sweep.before) << where;
            } else if (keeps && run.status == 0) {
                EXPECT_EQ(carrying.count(kind), 1u) << where << ": saved, and nothing kept";
                if (sweep.pracdat) {
                    EXPECT_NE(run.error.find("this save cannot be undone"), std::string::npos) << where << run.error;
                }
            }
            std::vector<std::string> names = {"prac.dat"};
            if (sweep.linked) names.insert(names.begin(), "other.dat");
            if (run.stepBackBytes) names.push_back("prac.dat~");
            std::vector<std::string> kept, left;
            for (const std::string& entry : run.entries)
                (std::find(names.begin(), names.end(), entry) != names.end() ? kept : left).push_back(entry);
            EXPECT_EQ(kept, names) << where;
            // A file is left beside only where its removal was refused
            // after another failure, and `pracdat check` names it.
            if (!left.empty()) {
                EXPECT_EQ(kind, "unlink") << where << ": " << left.front() << " left";
                EXPECT_TRUE(CheckNames(left, run.registerBytes)) << where << ": " << left.front() << " unnamed";
            }
            if (sweep.linked) {
                EXPECT_EQ(e2e::ReadFile(run.directory + "/work/other.dat"), held) << where;
            }
            if (run.status == 1 && sweep.pracdat) {
                // pracdat says what failed (unless saying it failed too), and
                // has written nothing, unless what failed was making sure of
                // the new register in place.
                if (kind != "write-error") {
                    EXPECT_EQ(run.error.compare(0, 9, "pracdat: "), 0) << where << ": " << run.error;
                }
                EXPECT_TRUE(held == sweep.before || logged.placedBefore) << where;
            } else if (run.status == 1) {
                bool matched = false;
                for (const std::string& message : MessagesFor(kind, shortFault, sweep.replaceFailure))
                    matched = matched || e2e::IsReport(run.error, "EInOutError", message, faultyModule);
                EXPECT_TRUE(matched) << where << ": " << run.error;
                const bool samePath = run.error.find("Invalid numeric input") == std::string::npos;
                if (kind != "write-output" && samePath) {
                    EXPECT_EQ(clean.out.compare(0, run.out.size(), run.out), 0) << where;
                }
            } else {
                EXPECT_EQ(run.registerBytes, sweep.after) << where;
                if (kind != "write-output") {
                    EXPECT_EQ(run.out, clean.out) << where;
                }
            }
            if (HasFailure()) break;
        }
    }
    std::cout << "fault sweep, " << sweep.name << ": " << points << " fault points exercised; every one ended in "
              << "the old or the complete new register\n";
}

const std::string OldRegister = Record("Stary", 60, 1234.5) + Record("Mlady", 20, 500);
const std::string NewRegister = Record("Adam", 30, 300) + Record("Bara", 20, 100) + Record("Cyril", 25, 200);

const std::string Entry = "N\r\n3\r\nAdam\r\n30\r\n300\r\nBara\r\n20\r\n100\r\nCyril\r\n25\r\n200\r\n\r\n";
const std::string Imported = "name,age,salary\r\nAdam,30,300\r\nBara,20,100\r\nCyril,25,200\r\n";

const Sweep Sweeps[] = {
    {"entry", Entry, OldRegister, NewRegister},
    {"load", "A\r\n\r\n", NewRegister, NewRegister},
    {"entry over a hard link, in place", Entry, OldRegister, NewRegister, true},
    {"entry in a locked directory, in place", "N\r\n1\r\nAdam\r\n30\r\n300\r\n\r\n", OldRegister,
     Record("Adam", 30, 300), false, false, true},
    {"pracdat import over a hard link, in place", "name,age,salary\r\nAdam,30,300\r\n", OldRegister,
     Record("Adam", 30, 300), true, true},
    {"pracdat import", Imported, OldRegister, NewRegister, false, true},
    // ReplaceFileW: the old file cannot be removed, the new one cannot be
    // moved, or the old one is moved away and the new one cannot follow.
    {"entry, ReplaceFileW failing with 1175", Entry, OldRegister, NewRegister, false, false, false, 1175},
    {"entry, ReplaceFileW failing with 1176", Entry, OldRegister, NewRegister, false, false, false, 1176},
    {"entry, ReplaceFileW failing with 1177", Entry, OldRegister, NewRegister, false, false, false, 1177},
    {"pracdat import, ReplaceFileW failing with 1175", Imported, OldRegister, NewRegister, false, true, false, 1175},
    {"pracdat import, ReplaceFileW failing with 1176", Imported, OldRegister, NewRegister, false, true, false, 1176},
    {"pracdat import, ReplaceFileW failing with 1177", Imported, OldRegister, NewRegister, false, true, false, 1177},
};

// After ReplaceFileW's 1177 the register's name is empty until the save
// moves a file there: the old register back, else the new one in, both
// tried again a while when refused. Refused every time, the save fails
// and leaves the old register as its step back and under the backup name.
TEST(ReplaceFileW, AfterMovingTheOldFileAwayTheSavePutsARegisterUnderItsName) {
    if (!e2e::OnWindows()) GTEST_SKIP() << "Windows' ReplaceFileW";
    const struct {
        int refused;  // moves refused after ReplaceFileW's failure
        std::optional<std::string> after;
    } cases[] = {
        {2, OldRegister},      // the old one back at the second try
        {3, NewRegister},      // the new one in at the second try
        {1000, std::nullopt},  // every one
    };
    for (const bool pracdat : {false, true}) {
        for (const auto& c : cases) {
            const std::string what =
                std::string(pracdat ? "pracdat import" : "prac") + ", " + std::to_string(c.refused) + " moves refused";
            e2e::Session s{pracdat ? Imported : Entry};
            s.registerBytes = OldRegister;
            s.binary = pracdat ? e2e::PracdatFaultyBinary() : e2e::FaultyBinary();
            if (pracdat) s.arguments = {"import"};
            // Armed by ReplaceFileW, whose kind is "rename" too: the moves after it refused.
            s.environment = {{"PRAC_FAULT_REPLACE", "1177"},
                             {"PRAC_FAULT_ON", "rename"},
                             {"PRAC_FAULT_AFTER", "rename"},
                             {"PRAC_FAULT_TIMES", std::to_string(c.refused)},
                             {"PRAC_FAULT", "io"}};
            const e2e::Outcome run = e2e::Run(s);
            const bool saved = c.after == NewRegister;
            EXPECT_EQ(run.status, saved ? 0 : 1) << what << ": " << run.error;
            if (!saved && pracdat) {
                EXPECT_EQ(run.error.compare(0, 19, "pracdat: prac.dat: "), 0) << what << ": " << run.error;
            } else if (!saved) {
                EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", "I/O error 1177\\.", "prac_faulty.exe"))
                    << what << ": " << run.error;
            }
            EXPECT_EQ(run.registerBytes, c.after) << what;
            EXPECT_EQ(run.stepBackBytes, OldRegister) << what;
            if (c.after) {
                EXPECT_EQ(run.entries, (std::vector<std::string>{"prac.dat", "prac.dat~"})) << what;
            } else {
                ASSERT_EQ(run.entries.size(), 2u) << what;
                EXPECT_EQ(run.entries[1], "prac.dat~") << what;
                EXPECT_EQ(e2e::ReadFile(run.directory + "/work/" + run.entries[0]), OldRegister) << what;
                EXPECT_TRUE(CheckNames({run.entries[0]}, OldRegister)) << what << ": " << run.entries[0];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, FaultSweep, ::testing::ValuesIn(Sweeps),
                         [](const ::testing::TestParamInfo<Sweep>& param) {
                             std::string name = param.param.name;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
