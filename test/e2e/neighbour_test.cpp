// What another local user or program can do to a register while it is
// read or saved: plant an entry under its name where anyone may write,
// hold its lock, read it in the middle of a save, make it while a save
// runs, or fail the directory's sync after the rename; and inode flags that
// must stay with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/expectations.h"
#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Outcome;
using e2e::Record;

constexpr unsigned Nobody = 65534;
const std::string Old = Record("Stary", 60, 1234.5);
const std::string Entry = "N\r\n1\r\nEva\r\n30\r\n100\r\n\r\n";
const std::string New = Record("Eva", 30, 100);

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Waits until `path` exists: the faulty program has reached its pause.
bool AwaitPause(const std::string& path) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (Exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A scratch directory outside the sessions', for pause markers.
struct Scratch {
    std::string path;
    Scratch() {
        char pattern[] = "/tmp/prac-neighbour-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
        chmod(path.c_str(), 0777);
    }
    ~Scratch() { e2e::RemoveTree(path); }
};

// Entries that another user made under the register's name in a sticky
// directory anyone may write. A save never writes into one (the kernel
// refuses an ordinary create over a file or pipe there), and nothing is
// loaded from a pipe, which could feed anything or wait for ever. A file
// planted there may be read: it is what it is to anyone who asks.
TEST(Planted, EntriesOfAnotherUserInASharedDirectory) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX owners and sticky directories";
    if (geteuid() != 0) GTEST_SKIP() << "planting as another user needs root";
    enum Kind { File, Pipe, Link, Directory, Socket };
    const struct {
        const char* what;
        Kind kind;
        unsigned owner;
    } cases[] = {
        {"a file", File, Nobody},
        {"a named pipe", Pipe, Nobody},
        {"a link", Link, Nobody},
        {"a directory", Directory, Nobody},
        {"a socket", Socket, Nobody},
        // The user's own, and the directory owner's, are theirs to use.
        {"a file of the user's own", File, 0},
        {"a named pipe of the user's own", Pipe, 0},
    };
    const auto plant = [](Kind kind, unsigned owner) {
        return [kind, owner](const std::string& dir) {
            if (chmod(dir.c_str(), 01777) != 0) ADD_FAILURE();
            const std::string name = dir + "/prac.dat";
            switch (kind) {
            case File:
                e2e::WriteFile(name, Old);
                chmod(name.c_str(), 0666);
                break;
            case Pipe:
                if (mkfifo(name.c_str(), 0666) != 0) ADD_FAILURE();
                break;
            case Link:
                e2e::WriteFile(dir + "/victim.dat", Old);
                if (symlink("victim.dat", name.c_str()) != 0) ADD_FAILURE();
                break;
            case Directory: mkdir(name.c_str(), 0777); break;
            case Socket: {
                const int s = socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
                if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "bind";
                close(s);
                break;
            }
            }
            if (lchown(name.c_str(), owner, owner) != 0) ADD_FAILURE() << "lchown";
        };
    };
    for (const auto& c : cases) {
        const bool others = c.owner != 0;
        if (!others && c.kind == Pipe) continue;  // a pipe of one's own is written as a device
        // Saving over it, after the dialogue: refused as access denied. Only
        // a file that opens is asked about first.
        e2e::Session save{c.kind == File ? Entry : Entry.substr(3)};
        save.prepare = plant(c.kind, c.owner);
        const Outcome saved = e2e::Run(save);
        struct stat after {};
        const bool still = lstat((saved.directory + "/work/prac.dat").c_str(), &after) == 0;
        if (others) {
            EXPECT_EQ(saved.status, 1) << c.what;
            EXPECT_TRUE(still) << c.what;
            if (c.kind == File) {
                EXPECT_EQ(saved.registerBytes, Old) << c.what;
            }
            if (c.kind == Pipe) {
                EXPECT_TRUE(S_ISFIFO(after.st_mode)) << c.what;
            }
            if (c.kind == File || c.kind == Pipe || c.kind == Link) {
                EXPECT_TRUE(e2e::IsReport(saved.error, "EInOutError", "File access denied\\."))
                    << c.what << saved.error;
            }
        } else if (c.kind == File) {
            EXPECT_EQ(saved.status, 0) << c.what << saved.error;
            EXPECT_EQ(saved.registerBytes, New) << c.what;
        }
        // Reading it: a pipe of another's is refused at once.
        if (c.kind == Pipe || c.kind == File) {
            e2e::Session show;
            show.binary = e2e::PracdatBinary();
            show.arguments = {"show"};
            show.prepare = plant(c.kind, c.owner);
            const Outcome shown = e2e::Run(show);
            EXPECT_EQ(shown.status, c.kind == File ? 0 : 1) << c.what << ": " << shown.error;
            if (c.kind == File) {
                EXPECT_NE(shown.out.find("Stary"), std::string::npos) << c.what;
            }
            if (c.kind == Pipe) {
                EXPECT_EQ(shown.error, "pracdat: prac.dat: " + e2e::AccessDenied() + "\n") << c.what;
            }
        }
    }
}

// A reader waits for a save that runs, and sees the old register or the
// new, never a part of each: prac answering A, pracdat show, export and
// check, each started while the save is held at one of its writes.
TEST(Readers, WaitForASaveAndSeeTheOldRegisterOrTheNew) {
    if (e2e::OnWindows()) GTEST_SKIP() << "the pause of the POSIX fault layer";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "threads of the harness under qemu";
    const std::string old = Old + Old + Old;
    const struct {
        const char* during;
        const char* after;
    } points[] = {{"write", nullptr}, {"write", "write"}, {"flush", nullptr}};
    for (const bool linked : {false, true}) {
        for (const auto& point : points) {
            const std::string where =
                std::string(point.during) + (point.after ? " after another" : "") + (linked ? ", in place" : ", aside");
            Scratch scratch;
            const std::string marker = scratch.path + "/paused";
            std::string registerPath;
            e2e::Session writer{"N\r\n2\r\nEva\r\n30\r\n100\r\nAdam\r\n40\r\n200\r\n\r\n"};
            writer.registerBytes = old;
            writer.binary = e2e::FaultyBinary();
            writer.environment = {{"PRAC_FAULT_ON", point.during}, {"PRAC_FAULT", "pause:" + marker}};
            if (point.after != nullptr) writer.environment.push_back({"PRAC_FAULT_AFTER", point.after});
            writer.prepare = [&](const std::string& dir) {
                registerPath = dir + "/prac.dat";
                if (linked && link(registerPath.c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE();
            };
            Outcome written;
            std::thread writing([&] { written = e2e::Run(writer); });
            ASSERT_TRUE(AwaitPause(marker)) << where;

            // Each reader is held at its second try for the lock, which
            // comes only after the first found it taken: so each has waited
            // for the save when the save goes on.
            const auto readerMarker = [&](std::size_t i) { return scratch.path + "/reader" + std::to_string(i); };
            const auto reader = [&](std::vector<std::string> arguments, std::size_t i) {
                e2e::Session session{"A\r\n\r\n"};
                session.environment = {{"PRAC_FAULT_ON", "lock"},
                                       {"PRAC_FAULT_AFTER", "lock"},
                                       {"PRAC_FAULT", "pause:" + readerMarker(i)}};
                if (!arguments.empty()) {
                    session.binary = e2e::PracdatFaultyBinary();
                    arguments.push_back(registerPath);
                    session.arguments = arguments;
                } else {
                    session.binary = e2e::FaultyBinary();
                    session.prepare = [&](const std::string& dir) {
                        if (symlink(registerPath.c_str(), (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE();
                    };
                }
                return session;
            };
            const std::vector<std::vector<std::string>> readers = {{}, {"show"}, {"export"}, {"check"}};
            std::vector<Outcome> read(readers.size());
            std::vector<std::thread> reading;
            for (std::size_t i = 0; i < readers.size(); ++i)
                reading.emplace_back([&, i] { read[i] = e2e::Run(reader(readers[i], i)); });
            for (std::size_t i = 0; i < readers.size(); ++i)
                EXPECT_TRUE(AwaitPause(readerMarker(i))) << where << ": reader " << i << " did not wait for the lock";
            std::remove(marker.c_str());
            writing.join();
            for (std::size_t i = 0; i < readers.size(); ++i) std::remove(readerMarker(i).c_str());
            for (std::thread& thread : reading) thread.join();

            EXPECT_EQ(written.status, 0) << where << written.error;
            EXPECT_EQ(written.registerBytes, New + Record("Adam", 40, 200)) << where;
            for (std::size_t i = 0; i < readers.size(); ++i) {
                const std::string who = where + ", " + (readers[i].empty() ? "prac" : "pracdat " + readers[i][0]);
                EXPECT_EQ(read[i].status, 0) << who << ": " << read[i].error;
                const bool oldSeen = read[i].out.find("Stary") != std::string::npos;
                const bool newSeen = read[i].out.find("Eva") != std::string::npos;
                if (readers[i].empty() || readers[i][0] != "check") {
                    EXPECT_TRUE(oldSeen != newSeen) << who << ": " << read[i].out;
                }
            }
        }
    }
}

// A lock that another program holds and never lets go: a save gives up
// after its wait, with the lock violation's code, and changes nothing; a
// reader gives up under a save's lock likewise. (On Windows the lock is a
// byte far past the register's end, held by a helper.)
TEST(Readers, ALockHeldForEverIsWaitedForAFewSecondsOnly) {
    if (e2e::OnWindows() && std::getenv("PRAC_E2E_HOLD") == nullptr) GTEST_SKIP() << "no helper to hold the lock";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "the lock is the system's, not the processor's: run natively";
    const struct {
        const char* what;
        bool exclusive;
        std::vector<std::string> arguments;  // pracdat's; none: prac's dialogue
        std::string input;
        int status;
        std::string error;  // a piece of standard error
    } cases[] = {
        {"prac saves under a reader's lock", false, {}, Entry, 1, "I/O error 33."},
        {"pracdat imports under a reader's lock",
         false,
         {"import"},
         "name,age,salary\nEva,30,100\n",
         1,
         "pracdat: prac.dat: locked by another program for longer than 5 seconds\n"},
        {"pracdat shows under a save's lock",
         true,
         {"show"},
         "",
         1,
         "pracdat: prac.dat: locked by another program for longer than 5 seconds\n"},
        {"prac loads under a save's lock", true, {}, "A\r\n\r\n", 1, "I/O error 33."},
    };
    for (const auto& c : cases) {
        int held = -1;
        e2e::Session session{c.input};
        session.registerBytes = Old;
        if (!c.arguments.empty()) {
            session.binary = e2e::PracdatBinary();
            session.arguments = c.arguments;
        }
        e2e::Holder holder;
        session.prepare = [&](const std::string& dir) {
            if (e2e::OnWindows()) {
                if (!holder.Hold(dir, {c.exclusive ? "exclusive" : "shared"})) ADD_FAILURE() << "hold";
                return;
            }
            held = open((dir + "/prac.dat").c_str(), O_RDONLY | O_CLOEXEC);
            if (held < 0 || flock(held, c.exclusive ? LOCK_EX : LOCK_SH) != 0) ADD_FAILURE() << "flock";
        };
        const auto started = std::chrono::steady_clock::now();
        const Outcome run = e2e::Run(session);
        const auto waited = std::chrono::steady_clock::now() - started;
        if (held >= 0) close(held);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_NE(run.error.find(c.error), std::string::npos) << c.what << ": " << run.error;
        EXPECT_EQ(run.registerBytes, Old) << c.what;
        EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"}) << c.what;
        // Never less than the promised bound (the clock of a wait measured
        // in whole seconds gave up early), and not much more.
        EXPECT_GE(waited, std::chrono::seconds(5)) << c.what;
        EXPECT_LT(waited, std::chrono::seconds(15)) << c.what;
    }
}

// A register that another program makes while a save of none runs: pracdat
// keeps it and the user's text, and says so; prac's dialogue, which has
// said it replaces the register, replaces it, as the last of two saves does.
TEST(AbsentRegister, MadeMeanwhileIsKeptByPracdat) {
    if (e2e::OnWindows()) GTEST_SKIP() << "the pause of the POSIX fault layer";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "threads of the harness under qemu";
    const std::string intruder = Record("Jiny", 50, 5);
    const struct {
        const char* what;
        bool pracdat;
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string after;
        std::string error;  // a piece of standard error
    } cases[] = {
        {"import",
         true,
         {"import"},
         "name,age,salary\nEva,30,100\n",
         1,
         intruder,
         "pracdat: prac.dat: made by another program meanwhile\npracdat: nothing is saved\n"},
        {"edit",
         true,
         {"edit"},
         "",
         1,
         intruder,
         "pracdat: prac.dat: made by another program meanwhile; nothing is saved, and the edit is kept in "},
        {"prac's dialogue", false, {}, Entry.substr(3), 0, New, ""},  // no register: no question
    };
    for (const auto& c : cases) {
        Scratch scratch;
        const std::string marker = scratch.path + "/paused";
        e2e::Session session{c.input};
        session.binary = c.pracdat ? e2e::PracdatFaultyBinary() : e2e::FaultyBinary();
        session.arguments = c.arguments;
        std::string directory;
        session.environment = {{"PRAC_FAULT_ON", "rename"}, {"PRAC_FAULT", "pause:" + marker}};
        if (c.arguments == std::vector<std::string>{"edit"}) {
            session.environment.push_back({"VISUAL", ""});
            session.environment.push_back({"EDITOR", e2e::EditorCommand()});
            session.environment.push_back({"PRAC_TEST_EDITS", "@SIDE@edits"});
        }
        session.prepare = [&](const std::string& dir) {
            directory = dir;
            e2e::WriteFile(dir + "/../side/edits", "salary\tsalary\\nEva,30,100\n");
        };
        Outcome run;
        std::thread running([&] { run = e2e::Run(session); });
        const bool paused = AwaitPause(marker);
        if (paused) e2e::WriteFile(directory + "/prac.dat", intruder);
        std::remove(marker.c_str());
        running.join();
        ASSERT_TRUE(paused) << c.what << ": " << run.error;
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.error;
        EXPECT_EQ(run.registerBytes, c.after) << c.what;
        EXPECT_NE(run.error.find(c.error), std::string::npos) << c.what << ": " << run.error;
        EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"}) << c.what;
    }
}

// A program that takes no lock puts another file under the register's
// name while a save waits to keep the old one as its step back: the save
// gives up rather than keep, or replace, another program's file; the
// intruder's file stays, and nothing else is taken for the step back.
TEST(ReplacedMeanwhile, TheStepBackIsTheOldFileOrTheSaveGivesUp) {
    if (e2e::OnWindows()) GTEST_SKIP() << "the pause of the POSIX fault layer";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "threads of the harness under qemu";
    const std::string intruder = Record("Jiny", 50, 5);
    for (const bool pracdat : {false, true}) {
        Scratch scratch;
        const std::string marker = scratch.path + "/paused";
        e2e::Session session{pracdat ? "name,age,salary\nEva,30,100\n" : Entry};
        session.registerBytes = Old;
        session.binary = pracdat ? e2e::PracdatFaultyBinary() : e2e::FaultyBinary();
        if (pracdat) session.arguments = {"import"};
        session.environment = {{"PRAC_FAULT_ON", "link"}, {"PRAC_FAULT", "pause:" + marker}};
        std::string directory;
        session.prepare = [&](const std::string& dir) { directory = dir; };
        Outcome run;
        std::thread running([&] { run = e2e::Run(session); });
        const bool paused = AwaitPause(marker);
        if (paused) {
            e2e::WriteFile(directory + "/intruder", intruder);
            std::rename((directory + "/intruder").c_str(), (directory + "/prac.dat").c_str());
        }
        std::remove(marker.c_str());
        running.join();
        ASSERT_TRUE(paused) << pracdat << ": " << run.error;
        EXPECT_EQ(run.status, 1) << pracdat;
        EXPECT_EQ(run.registerBytes, intruder) << pracdat;
        EXPECT_EQ(run.stepBackBytes, std::nullopt) << pracdat;
        EXPECT_EQ(run.entries, std::vector<std::string>{"prac.dat"}) << pracdat;
    }
}

// The directory's sync fails after the rename: the new register is in
// place, perhaps not yet on the disk, and the failure is reported.
TEST(AfterTheRename, AFailedDirectorySyncIsReportedWithTheNewRegisterInPlace) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX directories are synced";
    for (const bool pracdat : {false, true}) {
        e2e::Session session{pracdat ? "name,age,salary\nEva,30,100\n" : Entry};
        session.registerBytes = Old;
        session.binary = pracdat ? e2e::PracdatFaultyBinary() : e2e::FaultyBinary();
        if (pracdat) session.arguments = {"import"};
        session.environment = {{"PRAC_FAULT_ON", "flush"}, {"PRAC_FAULT_AFTER", "rename"}, {"PRAC_FAULT", "io"}};
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.status, 1) << pracdat;
        EXPECT_EQ(run.registerBytes, New) << pracdat;
        if (pracdat) {
            EXPECT_EQ(run.error.compare(0, 19, "pracdat: prac.dat: "), 0) << run.error;
        } else {
            EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", "I/O error 1117\\.", "prac_faulty")) << run.error;
        }
    }
}

// The flags a user sets with chattr stay with the register written aside
// (nodump above all, which keeps it out of backups).
TEST(InodeFlags, StayWithTheRegister) {
    if (e2e::OnWindows()) GTEST_SKIP() << "Linux inode flags";
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    if (std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mkfs.ext4";
    const int flags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_UNRM_FL;
    std::string mounted;
    int after = 0;
    ino_t before = 0, now = 0;
    e2e::Session session{Entry};
    session.prepare = [&](const std::string& dir) {
        const std::string image = dir + "/../disk.img";
        if (std::system(("truncate -s 4M '" + image + "' && mkfs.ext4 -q '" + image + "' && mount -o loop '" + image +
                         "' '" + dir + "'")
                            .c_str()) != 0)
            return;
        mounted = dir;
        rmdir((dir + "/lost+found").c_str());
        e2e::WriteFile(dir + "/prac.dat", Old);
        const int file = open((dir + "/prac.dat").c_str(), O_RDONLY);
        int set = 0;
        ioctl(file, FS_IOC_GETFLAGS, &set);
        set |= flags;
        if (ioctl(file, FS_IOC_SETFLAGS, &set) != 0) ADD_FAILURE() << "chattr";
        struct stat status {};
        fstat(file, &status);
        before = status.st_ino;
        close(file);
    };
    const Outcome run = e2e::Run(session);
    ASSERT_FALSE(mounted.empty()) << "could not mount a small ext4";
    const int file = open((mounted + "/prac.dat").c_str(), O_RDONLY);
    ioctl(file, FS_IOC_GETFLAGS, &after);
    struct stat status {};
    fstat(file, &status);
    now = status.st_ino;
    close(file);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.registerBytes, New);
    EXPECT_NE(now, before) << "written aside";
    EXPECT_EQ(after & flags, flags);
    if (std::system(("umount '" + mounted + "'").c_str()) != 0) ADD_FAILURE() << "umount";
}

}  // namespace
