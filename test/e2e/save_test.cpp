// How a new register is saved over what "prac.dat" is: replaced aside
// where nobody can tell, rewritten in place where a rename would change
// the file (links, owner, access control list, a device, a locked
// directory), refused where an ordinary create is refused; and what file-size
// limits and signals do to a save.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/expectations.h"
#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Outcome;
using e2e::Record;

constexpr unsigned Nobody = 65534;
constexpr unsigned Stranger = 1234;  // a user that owns nothing else here
const std::string Old = Record("Stary", 60, 1234.5);
const std::string New = Record("Eva", 30, 100);
const std::string Entry = "N\r\n1\r\nEva\r\n30\r\n100\r\n\r\n";
const std::string TwoWorkers = "N\r\n2\r\nEva\r\n30\r\n100\r\nAdam\r\n40\r\n200\r\n\r\n";

// What the test learns of the directory before the run.
struct Facts {
    ino_t inode = 0;  // of prac.dat
    std::string acl;  // its access control list, as the system stores it
};

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) ADD_FAILURE() << "no " << path;
    return status;
}

std::string AclOf(const std::string& path) {
    char bytes[1024];
    const ssize_t length = getxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
    return length < 0 ? std::string() : std::string(bytes, static_cast<std::size_t>(length));
}

// An access control list that gives one more user read and write access.
std::string AclForStranger() {
    std::string acl;
    auto put16 = [&](std::uint16_t value) { acl.append({char(value & 0xFF), char(value >> 8)}); };
    auto put32 = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) acl += static_cast<char>(value >> (8 * i));
    };
    auto entry = [&](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        put16(tag);
        put16(permissions);
        put32(id);
    };
    put32(2);                          // version
    entry(0x01, 6, 0xFFFFFFFF);        // the owner
    entry(0x02, 6, Stranger);          // one more user
    entry(0x04, 4, 0xFFFFFFFF);        // the owning group
    entry(0x10, 6, 0xFFFFFFFF);        // the mask
    entry(0x20, 4, 0xFFFFFFFF);        // others
    return acl;
}

void WriteRegister(const std::string& dir, Facts& facts, mode_t mode = 0644) {
    e2e::WriteFile(dir + "/prac.dat", Old);
    chmod((dir + "/prac.dat").c_str(), mode);
    facts.inode = StatusOf(dir + "/prac.dat").st_ino;
}

struct SaveCase {
    const char* name;
    std::string input;
    std::function<void(const std::string& dir, Facts& facts)> prepare;
    std::optional<unsigned> user;
    const char* message;  // the report's message; nullptr for a normal end
    std::function<void(const std::string& dir, const Outcome& run, const Facts& facts)> check;
    std::vector<std::string> entries = {"prac.dat"};
    bool posixOnly = true;
};

const SaveCase SaveCases[] = {
    {"a regular file is replaced aside, keeping its mode", Entry,
     [](const std::string& dir, Facts& facts) { WriteRegister(dir, facts, 0604); }, std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         const struct stat status = StatusOf(dir + "/prac.dat");
         EXPECT_NE(status.st_ino, facts.inode);
         EXPECT_EQ(status.st_mode & 07777, 0604u);
         EXPECT_EQ(run.register_, New);
     }},
    {"root keeps another user's ownership as it replaces aside", Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts, 0600);
         if (chown((dir + "/prac.dat").c_str(), Stranger, Stranger) != 0) ADD_FAILURE() << "chown";
     },
     std::nullopt, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         const struct stat status = StatusOf(dir + "/prac.dat");
         EXPECT_NE(status.st_ino, facts.inode);
         EXPECT_EQ(status.st_uid, Stranger);
         EXPECT_EQ(status.st_gid, Stranger);
         EXPECT_EQ(status.st_mode & 07777, 0600u);
         EXPECT_EQ(run.register_, New);
     }},
    {"an access control list goes with the register", Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         const std::string acl = AclForStranger();
         if (setxattr((dir + "/prac.dat").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
             ADD_FAILURE() << "setxattr";
         facts.acl = AclOf(dir + "/prac.dat");
     },
     std::nullopt, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         EXPECT_FALSE(facts.acl.empty());
         EXPECT_EQ(AclOf(dir + "/prac.dat"), facts.acl);
         EXPECT_NE(StatusOf(dir + "/prac.dat").st_ino, facts.inode);
         EXPECT_EQ(run.register_, New);
     }},
    {"a hard link is rewritten in place and stays a link", Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE() << "link";
     },
     std::nullopt, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         const struct stat status = StatusOf(dir + "/prac.dat");
         EXPECT_EQ(status.st_ino, facts.inode);
         EXPECT_EQ(status.st_nlink, 2u);
         EXPECT_EQ(run.register_, New);
         EXPECT_EQ(e2e::ReadFile(dir + "/other.dat"), New);
     },
     {"other.dat", "prac.dat"}, false},
    {"another user's register, writable by others, keeps its owner", Entry,
     [](const std::string& dir, Facts& facts) { WriteRegister(dir, facts, 0666); }, Nobody, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         const struct stat status = StatusOf(dir + "/prac.dat");
         EXPECT_EQ(status.st_ino, facts.inode);
         EXPECT_EQ(status.st_uid, 0u);
         EXPECT_EQ(status.st_mode & 07777, 0666u);
         EXPECT_EQ(run.register_, New);
     }},
    {"a writable register in a locked directory is rewritten in place", Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         if (chown((dir + "/prac.dat").c_str(), Nobody, Nobody) != 0) ADD_FAILURE() << "chown";
         chmod(dir.c_str(), 0555);
     },
     Nobody, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         EXPECT_EQ(StatusOf(dir + "/prac.dat").st_ino, facts.inode);
         EXPECT_EQ(run.register_, New);
     }},
    {"a link to /dev/null asks, and takes the register", Entry,
     [](const std::string& dir, Facts&) {
         if (symlink("/dev/null", (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE() << "symlink";
     },
     std::nullopt, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.out.substr(0, 20), "Cist ze souboru? A/N");
         char target[64] = {};
         EXPECT_GT(readlink((dir + "/prac.dat").c_str(), target, sizeof target - 1), 0);
         EXPECT_STREQ(target, "/dev/null");
         EXPECT_TRUE(S_ISCHR(StatusOf("/dev/null").st_mode));
     }},
    {"a link to a register elsewhere is replaced through", Entry,
     [](const std::string& dir, Facts&) {
         mkdir((dir + "/elsewhere").c_str(), 0755);
         e2e::WriteFile(dir + "/elsewhere/real.dat", Old);
         if (symlink("elsewhere/real.dat", (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE() << "symlink";
     },
     std::nullopt, nullptr,
     [](const std::string& dir, const Outcome&, const Facts&) {
         struct stat link {};
         ASSERT_EQ(lstat((dir + "/prac.dat").c_str(), &link), 0);
         EXPECT_TRUE(S_ISLNK(link.st_mode));
         EXPECT_EQ(e2e::ReadFile(dir + "/elsewhere/real.dat"), New);
     },
     {"elsewhere", "prac.dat"}},
    {"a dangling link is created through", Entry.substr(3),
     [](const std::string& dir, Facts&) {
         if (symlink("target.dat", (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE() << "symlink";
     },
     std::nullopt, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");
         EXPECT_EQ(e2e::ReadFile(dir + "/target.dat"), New);
     },
     {"prac.dat", "target.dat"}},
    {"a read-only register is refused after the dialogue", Entry.substr(3),
     [](const std::string& dir, Facts& facts) { WriteRegister(dir, facts, 0444); }, Nobody,
     "File access denied\\.",
     [](const std::string&, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");  // no question
         EXPECT_EQ(run.register_, Old);
     },
     {"prac.dat"}, false},
    {"a directory named prac.dat is refused after the dialogue", Entry.substr(3),
     [](const std::string& dir, Facts&) {
         mkdir((dir + "/prac.dat").c_str(), 0755);
         e2e::WriteFile(dir + "/prac.dat/inside", "keep");
     },
     std::nullopt, "File access denied\\.",
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");
         EXPECT_NE(run.out.find("  Zadej plat: "), std::string::npos);  // the whole dialogue
         EXPECT_EQ(e2e::ReadFile(dir + "/prac.dat/inside"), "keep");
     },
     {"prac.dat"}, false},
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveWays : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveWays, KeepWhatTheFileIs) {
    const SaveCase& c = GetParam();
    if (c.posixOnly && e2e::OnWindows()) GTEST_SKIP() << "POSIX owners, modes, links and devices";
    if (c.user && geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    Facts facts;
    e2e::Session session{c.input};
    session.user = c.user;
    session.prepare = [&](const std::string& dir) { c.prepare(dir, facts); };
    const Outcome run = e2e::Run(session);
    if (c.message == nullptr) {
        EXPECT_EQ(run.status, 0) << run.error;
        EXPECT_EQ(run.error, "");
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", c.message));
    }
    c.check(run.directory + "/work", run, facts);
    EXPECT_EQ(run.entries, c.entries);  // never a temporary file left
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveWays, ::testing::ValuesIn(SaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A file-size limit that the new register would pass, whatever it is, is
// reported before anything is written: the old register stays, aside or in place.
TEST(SaveLimits, AFileSizeLimitIsReportedAndTheOldRegisterKept) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX resource limits";
    for (const bool linked : {false, true}) {
        for (const unsigned long limit : {40ul, 60ul, 79ul, 100ul}) {
            const std::string what = (linked ? "in place, limit " : "aside, limit ") + std::to_string(limit);
            e2e::Session session{TwoWorkers};
            session.register_ = Old;
            session.out = e2e::Stream::Pipe;  // the limit holds for every file the program writes
            session.fileSizeLimit = limit;
            if (linked) {
                session.prepare = [](const std::string& dir) {
                    if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE();
                };
            }
            const Outcome run = e2e::Run(session);
            const bool fits = limit >= 80;  // two records
            EXPECT_EQ(run.status, fits ? 0 : 1) << what;
            EXPECT_EQ(run.signal, 0) << what;
            if (!fits) EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", "I/O error 223\\.")) << what << run.error;
            EXPECT_EQ(run.register_, fits ? Record("Eva", 30, 100) + Record("Adam", 40, 200) : Old) << what;
            EXPECT_EQ(run.entries.size(), linked ? 2u : 1u) << what;
        }
    }
}

// A signal that arrives while the new register is written aside removes
// it and ends the process as that signal does; outside the save, and when
// the program was started to ignore it, the signal keeps its way.
TEST(SaveSignals, AnInterruptedSaveLeavesTheOldRegisterAndNoTemporaryFile) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX signals";
    const struct {
        int signal;
        const char* during;  // the first call of this kind receives the signal,
        const char* after;   // after a call of this kind when one is named
        bool ignored;
        int endedBy;         // 0: the run ended normally
        bool saved;          // the new register is in place
    } cases[] = {
        {SIGINT, "flush", nullptr, false, SIGINT, false},
        {SIGTERM, "flush", nullptr, false, SIGTERM, false},
        {SIGHUP, "flush", nullptr, false, SIGHUP, false},
        {SIGQUIT, "flush", nullptr, false, SIGQUIT, false},
        {SIGTERM, "write", nullptr, false, SIGTERM, false},
        {SIGTERM, "read-input", nullptr, false, SIGTERM, false},
        {SIGINT, "flush", nullptr, true, 0, true},
        {SIGTERM, "write-output", "rename", false, SIGTERM, true},  // after the save
    };
    for (const auto& c : cases) {
        const std::string what = std::string(strsignal(c.signal)) + " at " + c.during +
                                 (c.ignored ? ", ignored" : "");
        e2e::Session session{Entry};
        session.register_ = Old;
        session.binary = e2e::FaultyBinary();
        session.environment = {{"PRAC_FAULT_ON", c.during},
                               {"PRAC_FAULT", "signal:" + std::to_string(c.signal)}};
        if (c.after != nullptr) session.environment.push_back({"PRAC_FAULT_AFTER", c.after});
        if (c.ignored) session.ignoredSignals = {c.signal};
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.signal, c.endedBy) << what;
        EXPECT_EQ(run.status, c.endedBy == 0 ? 0 : -1) << what;
        EXPECT_EQ(run.register_, c.saved ? New : Old) << what;
        EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"}) << what;
    }
}

}  // namespace
