// How a new register is saved over what "prac.dat" is: replaced aside
// where nobody can tell, rewritten in place where a rename would change
// the file (links, owner, access control list, a device, a locked
// directory), refused where an ordinary create is refused; and what file-size
// limits and signals do to a save.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <optional>
#include <string>
#include <vector>

#include "e2e/expectations.h"
#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

using e2e::Outcome;
using e2e::Record;

// Cases that must run without root's privileges run the program as this user.
constexpr unsigned Nobody = 65534;
constexpr unsigned Stranger = 1234;  // a user that owns nothing else here
// SaveCases copies these strings while it is being initialised. Objects of one file are
// initialised in the order of their definitions, so they have to stay above the table.
const std::string Old = Record("Stary", 60, 1234.5);
const std::string New = Record("Eva", 30, 100);
// The lines are the answer N, the count, the name, age and salary, and an empty line for the last
// Enter. They have to agree with New. Entry.substr(3) drops "N\r\n" for the cases in which the
// question is not asked.
const std::string Entry = "N\r\n1\r\nEva\r\n30\r\n100\r\n\r\n";
// Saved, this makes two records, 80 bytes, where Old has 40.
const std::string TwoWorkers = "N\r\n2\r\nEva\r\n30\r\n100\r\nAdam\r\n40\r\n200\r\n\r\n";

// What the test learns of the directory before the run.
struct Facts {
    // A save that renames a new file into place changes this number, as both files exist for a
    // moment and cannot share one; a rewrite in place keeps it. The checks tell the two ways apart
    // by it.
    ino_t inode = 0;  // of prac.dat
    std::string acl;  // its access control list, as the system stores it
};

// Follows links, so for a linked prac.dat it describes the target. If the path is missing the test
// fails but goes on with a status of zeros.
struct stat StatusOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) ADD_FAILURE() << "no " << path;
    return status;
}

// A directory's names, sorted.
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(listing))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An empty string stands for no list as well as for a failed call. Linux stores no such attribute
// for a file whose mode bits say everything, so a plain file gives "".
std::string AclOf(const std::string& path) {
    char bytes[1024];
    const ssize_t length = getxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
    return length < 0 ? std::string() : std::string(bytes, static_cast<std::size_t>(length));
}

// An access control list that gives one more user read and write access.
std::string AclForStranger() {
    // The list is built in the layout the attribute holds: four bytes of version, then eight for
    // each entry (tag, permissions, id), all low byte first. Five entries make 4 + 5 * 8 = 44
    // bytes.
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
    put32(2);                    // version
    // Permissions are the usual bits, 4 to read and 2 to write, so 6 is both. The id 0xFFFFFFFF
    // means none; of these entries, just the one for a named user carries a real id. The kernel
    // wants the entries in this order of tags.
    entry(0x01, 6, 0xFFFFFFFF);  // the owner
    entry(0x02, 6, Stranger);    // one more user
    entry(0x04, 4, 0xFFFFFFFF);  // the owning group
    // The mask limits named users and the owning group, so it must allow 6 for Stranger's 6 to
    // count.
    entry(0x10, 6, 0xFFFFFFFF);  // the mask
    entry(0x20, 4, 0xFFFFFFFF);  // others
    return acl;
}

// A default access control list for a directory: the one above, passed
// on to what is made in it; others get nothing.
std::string DefaultAclForStranger() {
    std::string acl = AclForStranger();
    // The last entry starts at 36 of 44 bytes: tag at 36, permissions at 38, id at 40. 44 - 6 = 38
    // is the low byte of its permissions, so a change in the order or number of entries above must
    // be followed here.
    acl[acl.size() - 6] = 0;  // others: no access
    return acl;
}

// The flag 0 creates the attribute or replaces one already there.
void SetAttribute(const std::string& path, const char* name, const std::string& value) {
    if (setxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) ADD_FAILURE() << "setxattr " << name;
}

// A missing attribute and an empty one both come back as "", so a test should set a value that is
// not empty.
std::string AttributeOf(const std::string& path, const char* name) {
    char bytes[1024];
    const ssize_t length = getxattr(path.c_str(), name, bytes, sizeof bytes);
    return length < 0 ? std::string() : std::string(bytes, static_cast<std::size_t>(length));
}

// A link that `owner` owns, in a directory others may write (and the
// kernel itself follows every link: the program must hold to the rule).
void PlantLink(const std::string& dir, const std::string& target, unsigned owner, unsigned directoryOwner) {
    // 01777 is sticky and writable by all. There the rule lets a link be followed if its owner is
    // the user following it or the owner of the directory. The three cases that use this function
    // vary `owner` and `directoryOwner` to meet neither condition, the second, and the first.
    if (chmod(dir.c_str(), 01777) != 0 || chown(dir.c_str(), directoryOwner, directoryOwner) != 0) ADD_FAILURE();
    e2e::WriteFile(dir + "/victim.dat", Old);
    if (symlink(target.c_str(), (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE() << "symlink";
    // lchown changes the link itself; chown would follow it and change the owner of the victim
    // instead.
    if (lchown((dir + "/prac.dat").c_str(), owner, owner) != 0) ADD_FAILURE() << "lchown";
}

void WriteRegister(const std::string& dir, Facts& facts, mode_t mode = 0644) {
    e2e::WriteFile(dir + "/prac.dat", Old);
    // The mode is set apart from the writing, so the umask has no say in it.
    chmod((dir + "/prac.dat").c_str(), mode);
    facts.inode = StatusOf(dir + "/prac.dat").st_ino;
}

// What the save keeps of the register it replaces, beside the file the
// register's links lead to.
enum class Kept {
    Nothing,  // there was none, the save was refused, or none can be had
    OldFile,  // the old file itself, under the step back's name
    Copy,     // a copy of its bytes, with all that says who may read it
};

struct SaveCase {
    const char* name;
    std::string input;
    std::function<void(const std::string& dir, Facts& facts)> prepare;
    std::optional<unsigned> user;
    const char* message;  // the report's message; nullptr for a normal end
    std::function<void(const std::string& dir, const Outcome& run, const Facts& facts)> check;
    std::vector<std::string> entries = {"prac.dat", "prac.dat~"};
    bool posixOnly = true;
    Kept kept = Kept::OldFile;
    const char* stepBack = "prac.dat~";  // where, from the working directory
};

const SaveCase SaveCases[] = {
    {"a regular file is replaced aside, keeping its mode", Entry,
     [](const std::string& dir, Facts& facts) { WriteRegister(dir, facts, 0604); }, std::nullopt, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         const struct stat status = StatusOf(dir + "/prac.dat");
         EXPECT_NE(status.st_ino, facts.inode);
         // 0604 is not what a create under a common umask gives (022 makes 0644), so it can be
         // here just because it was carried over.
         EXPECT_EQ(status.st_mode & 07777, 0604u);
         EXPECT_EQ(run.registerBytes, New);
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
         // A file made by root belongs to root, so Stranger as owner shows that the ownership was
         // handed to the new file.
         EXPECT_EQ(status.st_uid, Stranger);
         EXPECT_EQ(status.st_gid, Stranger);
         EXPECT_EQ(status.st_mode & 07777, 0600u);
         EXPECT_EQ(run.registerBytes, New);
     }},
    {"an access control list goes with the register", Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         const std::string acl = AclForStranger();
         if (setxattr((dir + "/prac.dat").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
             ADD_FAILURE() << "setxattr";
         // The list is read back from the system, so the check compares two lists that came the
         // same way.
         facts.acl = AclOf(dir + "/prac.dat");
     },
     std::nullopt, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         // Without this, a list that could not be set would compare "" with "" and pass.
         EXPECT_FALSE(facts.acl.empty());
         EXPECT_EQ(AclOf(dir + "/prac.dat"), facts.acl);
         EXPECT_NE(StatusOf(dir + "/prac.dat").st_ino, facts.inode);
         EXPECT_EQ(run.registerBytes, New);
     }},
    {"a hard link is rewritten in place and stays a link",
     Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE() << "link";
     },
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         const struct stat status = StatusOf(dir + "/prac.dat");
         EXPECT_EQ(status.st_ino, facts.inode);
         // A rename would have parted the two names: prac.dat would have one link, and other.dat
         // would keep the old bytes.
         EXPECT_EQ(status.st_nlink, 2u);
         EXPECT_EQ(run.registerBytes, New);
         EXPECT_EQ(e2e::ReadFile(dir + "/other.dat"), New);
     },
     {"other.dat", "prac.dat", "prac.dat~"},
     false,
     Kept::Copy},
    // No copy can have another user's owner: nothing is kept.
    {"another user's register, writable by others, keeps its owner",
     Entry,
     [](const std::string& dir, Facts& facts) { WriteRegister(dir, facts, 0666); },
     Nobody,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         const struct stat status = StatusOf(dir + "/prac.dat");
         // Nobody may write this file but cannot give a new one to root, so keeping the owner
         // requires the same inode.
         EXPECT_EQ(status.st_ino, facts.inode);
         EXPECT_EQ(status.st_uid, 0u);
         EXPECT_EQ(status.st_mode & 07777, 0666u);
         EXPECT_EQ(run.registerBytes, New);
     },
     {"prac.dat"},
     true,
     Kept::Nothing},
    {"a writable register in a locked directory is rewritten in place",
     Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         if (chown((dir + "/prac.dat").c_str(), Nobody, Nobody) != 0) ADD_FAILURE() << "chown";
         // 0555 keeps Nobody from making a second file in the directory, while owning the register
         // with mode 0644 still lets it write there.
         chmod(dir.c_str(), 0555);
     },
     Nobody,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         EXPECT_EQ(StatusOf(dir + "/prac.dat").st_ino, facts.inode);
         EXPECT_EQ(run.registerBytes, New);
     },
     {"prac.dat"},
     true,
     Kept::Nothing},
    {"a link to /dev/null asks, and takes the register",
     Entry,
     [](const std::string& dir, Facts&) {
         if (symlink("/dev/null", (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE() << "symlink";
     },
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.out.substr(0, 20), "Cist ze souboru? A/N");
         char target[64] = {};
         EXPECT_GT(readlink((dir + "/prac.dat").c_str(), target, sizeof target - 1), 0);
         EXPECT_STREQ(target, "/dev/null");
         EXPECT_TRUE(S_ISCHR(StatusOf("/dev/null").st_mode));
         EXPECT_NE(access("/dev/null~", F_OK), 0) << "a device keeps no step back";
     },
     {"prac.dat"},
     true,
     Kept::Nothing},
    {"a link to a register elsewhere is replaced through",
     Entry,
     [](const std::string& dir, Facts&) {
         mkdir((dir + "/elsewhere").c_str(), 0755);
         e2e::WriteFile(dir + "/elsewhere/real.dat", Old);
         // The target is relative, and so is resolved from the directory that holds the link, not
         // from where the program was started.
         if (symlink("elsewhere/real.dat", (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE() << "symlink";
     },
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome&, const Facts&) {
         struct stat link {};
         // lstat looks at the link itself; stat would report the register behind it and hide a
         // link that had been replaced by a file.
         ASSERT_EQ(lstat((dir + "/prac.dat").c_str(), &link), 0);
         EXPECT_TRUE(S_ISLNK(link.st_mode));
         EXPECT_EQ(e2e::ReadFile(dir + "/elsewhere/real.dat"), New);
     },
     {"elsewhere", "prac.dat"},
     true,
     Kept::OldFile,
     "elsewhere/real.dat~"},
    {"a dangling link is created through",
     Entry.substr(3),
     [](const std::string& dir, Facts&) {
         if (symlink("target.dat", (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE() << "symlink";
     },
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");
         EXPECT_EQ(e2e::ReadFile(dir + "/target.dat"), New);
     },
     {"prac.dat", "target.dat"},
     true,
     Kept::Nothing},
    // Links as the kernel's protected-symlinks rule follows them.
    {"a link another user planted in a sticky directory is refused",
     Entry.substr(3),
     [](const std::string& dir, Facts&) { PlantLink(dir, "victim.dat", Stranger, 0); },
     std::nullopt,
     "File access denied\\.",
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");  // not even opened to ask
         EXPECT_EQ(e2e::ReadFile(dir + "/victim.dat"), Old);
     },
     {"prac.dat", "victim.dat"},
     true,
     Kept::Nothing},
    {"the link of a sticky directory's owner is followed",
     Entry,
     [](const std::string& dir, Facts&) { PlantLink(dir, "victim.dat", Stranger, Stranger); },
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.out.substr(0, 20), "Cist ze souboru? A/N");
         EXPECT_EQ(e2e::ReadFile(dir + "/victim.dat"), New);
     },
     {"prac.dat", "victim.dat", "victim.dat~"},
     true,
     Kept::OldFile,
     "victim.dat~"},
    {"this user's own link in a sticky directory is followed",
     Entry,
     [](const std::string& dir, Facts&) { PlantLink(dir, "victim.dat", 0, Stranger); },
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome&, const Facts&) { EXPECT_EQ(e2e::ReadFile(dir + "/victim.dat"), New); },
     {"prac.dat", "victim.dat", "victim.dat~"},
     true,
     Kept::OldFile,
     "victim.dat~"},
    // Nobody gains access through the save.
    {"a directory's default access control list gives the new register nothing the old did not have", Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts, 0600);  // with no list of its own
         // A file created in the directory from now on inherits this list, including one that a
         // save makes beside the register. Set after the register is written, it leaves the old
         // file without a list.
         SetAttribute(dir, "system.posix_acl_default", DefaultAclForStranger());
     },
     std::nullopt, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         EXPECT_NE(StatusOf(dir + "/prac.dat").st_ino, facts.inode);
         // Neither the inherited list nor the access it gives Stranger may remain on the
         // replacement.
         EXPECT_EQ(AclOf(dir + "/prac.dat"), "");
         EXPECT_EQ(StatusOf(dir + "/prac.dat").st_mode & 07777, 0600u);
         EXPECT_EQ(run.registerBytes, New);
     }},
    {"a new register gets what an ordinary create gets under a default access control list",
     Entry.substr(3),
     [](const std::string& dir, Facts&) {
         SetAttribute(dir, "system.posix_acl_default", DefaultAclForStranger());
         const int reference = open((dir + "/reference").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
         if (reference < 0) ADD_FAILURE() << "reference";
         close(reference);
     },
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_FALSE(AclOf(dir + "/reference").empty());
         EXPECT_EQ(AclOf(dir + "/prac.dat"), AclOf(dir + "/reference"));
         EXPECT_EQ(StatusOf(dir + "/prac.dat").st_mode & 07777, StatusOf(dir + "/reference").st_mode & 07777);
         EXPECT_EQ(run.registerBytes, New);
     },
     {"prac.dat", "reference"},
     true,
     Kept::Nothing},
    {"a new register gets an ordinary create's mode",
     Entry.substr(3),
     [](const std::string&, Facts&) {},
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts&) {
         const mode_t mask = umask(0);
         umask(mask);
         EXPECT_EQ(StatusOf(dir + "/prac.dat").st_mode & 07777, 0666u & ~mask);
         EXPECT_EQ(run.registerBytes, New);
     },
     {"prac.dat"},
     true,
     Kept::Nothing},
    {"other extended attributes go with the register", Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         SetAttribute(dir + "/prac.dat", "user.note", "kept");
     },
     std::nullopt, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         EXPECT_NE(StatusOf(dir + "/prac.dat").st_ino, facts.inode);
         EXPECT_EQ(AttributeOf(dir + "/prac.dat", "user.note"), "kept");
         EXPECT_EQ(run.registerBytes, New);
     }},
    {"a register more than 512 bytes away, through a link",
     Entry,
     [](const std::string& dir, Facts&) {
         std::string path = dir, target;
         for (int i = 0; i < 12; ++i) {
             const std::string step = std::string(60, static_cast<char>('a' + i));
             path += "/" + step;
             target += step + "/";
             mkdir(path.c_str(), 0755);
         }
         e2e::WriteFile(path + "/real.dat", Old);
         if (symlink((target + "real.dat").c_str(), (dir + "/prac.dat").c_str()) != 0) ADD_FAILURE();
     },
     std::nullopt,
     nullptr,
     [](const std::string&, const Outcome& run, const Facts&) { EXPECT_EQ(run.registerBytes, New); },
     {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "prac.dat"},
     true,
     Kept::OldFile,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/"
     "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc/dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd/"
     "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee/ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff/"
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg/hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh/"
     "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii/jjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjj/"
     "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk/llllllllllllllllllllllllllllllllllllllllllllllllllllllllllll/"
     "real.dat~"},
    {"a read-only register is refused after the dialogue",
     Entry.substr(3),
     [](const std::string& dir, Facts& facts) { WriteRegister(dir, facts, 0444); },
     Nobody,
     "File access denied\\.",
     [](const std::string&, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");  // no question
         EXPECT_EQ(run.registerBytes, Old);
     },
     {"prac.dat"},
     false,
     Kept::Nothing},
    {"a directory named prac.dat is refused after the dialogue",
     Entry.substr(3),
     [](const std::string& dir, Facts&) {
         mkdir((dir + "/prac.dat").c_str(), 0755);
         e2e::WriteFile(dir + "/prac.dat/inside", "keep");
     },
     std::nullopt,
     "File access denied\\.",
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.out.substr(0, 24), "Zadej pocet pracovniku: ");
         EXPECT_NE(run.out.find("  Zadej plat: "), std::string::npos);  // the whole dialogue
         EXPECT_EQ(e2e::ReadFile(dir + "/prac.dat/inside"), "keep");
     },
     {"prac.dat"},
     false,
     Kept::Nothing},
    // The step back's own name, as another user or a crash may have left it.
    {"another user's file under the step back's name in a sticky directory is left as it is",
     Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         if (chmod(dir.c_str(), 01777) != 0) ADD_FAILURE() << "chmod";
         e2e::WriteFile(dir + "/prac.dat~", "theirs");
         if (chown((dir + "/prac.dat~").c_str(), Stranger, Stranger) != 0) ADD_FAILURE() << "chown";
     },
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.registerBytes, New);
         EXPECT_EQ(run.stepBackBytes, "theirs");
         EXPECT_EQ(StatusOf(dir + "/prac.dat~").st_uid, Stranger);
     },
     {"prac.dat", "prac.dat~"},
     true,
     Kept::Nothing},
    {"another user's link under the step back's name in a sticky directory is neither followed nor replaced",
     Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         if (chmod(dir.c_str(), 01777) != 0) ADD_FAILURE() << "chmod";
         e2e::WriteFile(dir + "/victim.dat", "victim");
         if (symlink("victim.dat", (dir + "/prac.dat~").c_str()) != 0 ||
             lchown((dir + "/prac.dat~").c_str(), Stranger, Stranger) != 0)
             ADD_FAILURE() << "symlink";
     },
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome& run, const Facts&) {
         EXPECT_EQ(run.registerBytes, New);
         EXPECT_EQ(e2e::ReadFile(dir + "/victim.dat"), "victim");
         struct stat link {};
         EXPECT_EQ(lstat((dir + "/prac.dat~").c_str(), &link), 0);
         EXPECT_TRUE(S_ISLNK(link.st_mode));
     },
     {"prac.dat", "prac.dat~", "victim.dat"},
     true,
     Kept::Nothing},
    {"this user's link under the step back's name is replaced, never followed",
     Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         e2e::WriteFile(dir + "/victim.dat", "victim");
         if (symlink("victim.dat", (dir + "/prac.dat~").c_str()) != 0) ADD_FAILURE() << "symlink";
     },
     std::nullopt,
     nullptr,
     [](const std::string& dir, const Outcome&, const Facts&) {
         EXPECT_EQ(e2e::ReadFile(dir + "/victim.dat"), "victim");
     },
     {"prac.dat", "prac.dat~", "victim.dat"}},
    {"a step back that is the register's own file, as a save cut short leaves it, stays the old one", Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         if (link((dir + "/prac.dat").c_str(), (dir + "/prac.dat~").c_str()) != 0) ADD_FAILURE() << "link";
     },
     std::nullopt, nullptr,
     [](const std::string& dir, const Outcome& run, const Facts& facts) {
         EXPECT_NE(StatusOf(dir + "/prac.dat").st_ino, facts.inode) << "written aside, not in place";
         EXPECT_EQ(StatusOf(dir + "/prac.dat~").st_nlink, 1u);
         EXPECT_EQ(run.registerBytes, New);
     }},
    {"a step back of an earlier save is replaced by the register this one replaces", Entry,
     [](const std::string& dir, Facts& facts) {
         WriteRegister(dir, facts);
         e2e::WriteFile(dir + "/prac.dat~", Record("Prvni", 1, 1));
     },
     std::nullopt, nullptr,
     [](const std::string&, const Outcome& run, const Facts&) { EXPECT_EQ(run.registerBytes, New); }},
};

// GoogleTest finds this function by the type of its argument. Without it, a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveWays : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveWays, KeepWhatTheFileIs) {
    const SaveCase& c = GetParam();
    if (c.posixOnly && e2e::OnWindows()) GTEST_SKIP() << "POSIX owners, modes, links and devices";
    if (c.user && geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    Facts facts;
    e2e::Session session{c.input};
    session.user = c.user;
    struct stat old {};
    std::string oldAcl, oldNote;
    session.prepare = [&](const std::string& dir) {
        c.prepare(dir, facts);
        // The file the register leads to, as the save finds it.
        const std::string target = dir + "/" + std::string(c.stepBack).substr(0, std::strlen(c.stepBack) - 1);
        if (c.kept != Kept::Nothing && stat(target.c_str(), &old) != 0) ADD_FAILURE() << "no " << target;
        oldAcl = AclOf(target);
        oldNote = AttributeOf(target, "user.note");
    };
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
    // The register replaced, beside it, with exactly its bytes, owner,
    // group, mode, access list and attributes: the very file where it was
    // written aside.
    if (c.kept != Kept::Nothing) {
        const std::string stepBack = run.directory + "/work/" + c.stepBack;
        struct stat kept {};
        ASSERT_EQ(lstat(stepBack.c_str(), &kept), 0) << "no step back " << c.stepBack;
        EXPECT_TRUE(S_ISREG(kept.st_mode));
        EXPECT_EQ(e2e::ReadFile(stepBack), Old);
        EXPECT_EQ(kept.st_ino == old.st_ino, c.kept == Kept::OldFile);
        // (Windows gives a copy the old file's access list; what Wine makes of
        // that in POSIX modes is its own.)
        if (!e2e::OnWindows()) {
            EXPECT_EQ(kept.st_uid, old.st_uid);
            EXPECT_EQ(kept.st_gid, old.st_gid);
            EXPECT_EQ(kept.st_mode & 07777, old.st_mode & 07777);
            EXPECT_EQ(AclOf(stepBack), oldAcl);
            EXPECT_EQ(AttributeOf(stepBack, "user.note"), oldNote);
        }
    } else if (std::string(c.stepBack) == "prac.dat~" && c.message == nullptr && run.registerBytes == New) {
        EXPECT_NE(run.stepBackBytes, Old) << "nothing was to be kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveWays, ::testing::ValuesIn(SaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& param) {
                             std::string name;
                             // A test name may hold letters, digits and underscores, so other
                             // characters become "_": "a link to /dev/null asks" gives
                             // "a_link_to__dev_null_asks". Two rows whose names differ just in
                             // punctuation would collide. The cast is needed because isalnum is
                             // undefined for negative values.
                             for (const char* p = param.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// fs.protected_symlinks as the test found it, then (where it may be set)
// the other value for a while: the program holds to the rule either way.
// Restored however the cases end; other cases running meanwhile plant
// links only where the program refuses them itself.
class SymlinkSetting {
public:
    SymlinkSetting() : found_(e2e::ReadFile(Path)) {}
    ~SymlinkSetting() {
        if (changed_) e2e::WriteFile(Path, found_);
    }
    std::vector<std::string> Values() const { return {found_.substr(0, 1), found_[0] == '0' ? "1" : "0"}; }
    bool Set(const std::string& value) {
        if (value == found_.substr(0, 1)) return true;
        std::ofstream file(Path);
        file << value << "\n";
        file.close();
        changed_ = changed_ || file.good();
        return file.good() && e2e::ReadFile(Path).substr(0, 1) == value;
    }

private:
    static constexpr const char* Path = "/proc/sys/fs/protected_symlinks";
    std::string found_;
    bool changed_ = false;
};

// A directory on the way to the register may be a link, followed as the
// kernel's protected-symlinks rule allows whatever the system's setting:
// in a sticky directory that others may write ("shared", owned by a third
// user), only a link of this user or of the directory's owner. "team" is
// such a link to "elsewhere", where its owner would read the register.
TEST(SaveLinks, ALinkOnTheWayIsFollowedOnlyAsTheRuleAllows) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX links";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give links and directories their owners";
    constexpr unsigned SharedOwner = 4321;
    const std::string csv = "name,age,salary\nEva,30,100\n";
    const struct {
        const char* what;
        unsigned linkOwner;
        bool followed;
        std::vector<std::string> arguments;  // pracdat's; prac through its own link when empty
    } cases[] = {
        {"prac, through its own link, past another user's", Stranger, false, {}},
        {"prac, through its own link, past the directory owner's", SharedOwner, true, {}},
        {"import --to, past another user's link", Stranger, false, {"import", "--to=shared/team/prac.dat"}},
        {"import --to, past its own link", 0, true, {"import", "--to=shared/team/prac.dat"}},
        {"import --to, past another user's link twice removed",
         Stranger,
         false,
         {"import", "--to=shared/../shared/team/./prac.dat"}},
        {"show, past another user's link", Stranger, false, {"show", "shared/team/prac.dat"}},
        {"show, past the directory owner's link", SharedOwner, true, {"show", "shared/team/prac.dat"}},
    };
    SymlinkSetting setting;
    for (const std::string& value : setting.Values()) {
        if (!setting.Set(value)) {
            std::cout << "fs.protected_symlinks cannot be set to " << value << " here: not tried\n";
            continue;
        }
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + ", fs.protected_symlinks=" + value;
            const bool prac = c.arguments.empty();
            const bool show = !prac && c.arguments[0] == "show";
            e2e::Session session{prac ? (c.followed ? Entry : Entry.substr(3)) : show ? "" : csv};
            if (!prac) {
                session.binary = e2e::PracdatBinary();
                session.arguments = c.arguments;
            }
            session.prepare = [&c, prac](const std::string& dir) {
                mkdir((dir + "/elsewhere").c_str(), 0755);
                e2e::WriteFile(dir + "/elsewhere/prac.dat", Old);
                mkdir((dir + "/shared").c_str(), 0755);
                if (chmod((dir + "/shared").c_str(), 01777) != 0 ||
                    chown((dir + "/shared").c_str(), SharedOwner, SharedOwner) != 0)
                    ADD_FAILURE() << "shared";
                if (symlink("../elsewhere", (dir + "/shared/team").c_str()) != 0 ||
                    lchown((dir + "/shared/team").c_str(), c.linkOwner, c.linkOwner) != 0)
                    ADD_FAILURE() << "team";
                if (prac && symlink("shared/team/prac.dat", (dir + "/prac.dat").c_str()) != 0)
                    ADD_FAILURE() << "prac.dat";
            };
            const Outcome run = e2e::Run(session);
            const std::string after = e2e::ReadFile(run.directory + "/work/elsewhere/prac.dat");
            if (show) {
                EXPECT_EQ(run.status, c.followed ? 0 : 1) << what << ": " << run.error;
                EXPECT_EQ(run.out.empty(), !c.followed) << what;
            } else if (prac) {
                EXPECT_EQ(run.status, c.followed ? 0 : 1) << what;
                if (!c.followed) {
                    EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", "File access denied\\.")) << what;
                }
                // Refused, it is not even opened to ask.
                EXPECT_EQ(run.out.substr(0, 4), c.followed ? "Cist" : "Zade") << what;
                EXPECT_EQ(after, c.followed ? New : Old) << what;
            } else {
                EXPECT_EQ(run.status, c.followed ? 0 : 1) << what << ": " << run.error;
                if (!c.followed) {
                    EXPECT_NE(run.error.find(e2e::AccessDenied()), std::string::npos) << what;
                }
                EXPECT_EQ(after, c.followed ? New : Old) << what;
            }
            // A save that went through keeps the old register beside it.
            const std::vector<std::string> names = c.followed && !show
                                                       ? std::vector<std::string>{"prac.dat", "prac.dat~"}
                                                       : std::vector<std::string>{"prac.dat"};
            EXPECT_EQ(Entries(run.directory + "/work/elsewhere"), names) << what;
        }
    }
}

// A file-size limit that the new register would pass is reported before
// anything is written: the old register stays, aside or in place. The new
// register is 80 bytes: a limit of 79 refuses it, one of exactly 80 does not.
TEST(SaveLimits, AFileSizeLimitIsReportedAndTheOldRegisterKept) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX resource limits";
    for (const bool linked : {false, true}) {
        for (const unsigned long limit : {79ul, 80ul}) {
            const std::string what = (linked ? "in place, limit " : "aside, limit ") + std::to_string(limit);
            e2e::Session session{TwoWorkers};
            session.registerBytes = Old;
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
            if (!fits) {
                EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", "I/O error 223\\.")) << what << run.error;
            }
            EXPECT_EQ(run.registerBytes, fits ? Record("Eva", 30, 100) + Record("Adam", 40, 200) : Old) << what;
            // The old register, smaller than the limit, is kept all the same.
            EXPECT_EQ(run.stepBackBytes, fits ? std::optional(Old) : std::nullopt) << what;
            EXPECT_EQ(run.entries.size(), (linked ? 2u : 1u) + (fits ? 1u : 0u)) << what;
        }
    }
}

// A full disk leaves the old register, written aside or in place, whether
// the file system can reserve space (tmpfs) or not (ext2, where a failed
// write has the old bytes put back). Each case mounts a small file system of
// its own over the working directory, so it runs as root only.
TEST(SaveLimits, AFullDiskLeavesTheOldRegister) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX mounts";
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    if (std::system("command -v mkfs.ext2 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mkfs.ext2";
    // A hundred records are 4000 bytes, far more than the old register's single block on ext2 can
    // take, so the save needs space that the full disk does not have.
    std::string hundred = "N\r\n100\r\n";
    for (int i = 1; i <= 100; ++i) hundred += "W" + std::to_string(i) + "\r\n30\r\n" + std::to_string(i) + "\r\n";
    hundred += "\r\n";
    for (const char* kind : {"ext2", "tmpfs"}) {
        // tmpfs gives whole pages: an old register that has one already has
        // room for any new one.
        const std::string old = std::string(kind) == "ext2" ? Old + Record("Mlady", 20, 500) : "";
        for (const bool linked : {false, true}) {
            const std::string what = std::string(kind) + (linked ? ", in place" : ", aside");
            // Stays empty when the mount fails. It tells the code after the run whether there is
            // anything to judge and to unmount.
            std::string mounted;
            e2e::Session session{hundred};
            session.prepare = [&](const std::string& dir) {
                // The image lies beside the working directory, so the mount does not cover it and
                // the listing does not show it.
                const std::string image = dir + "/../disk.img";
                const std::string command = std::string(kind) == "ext2"
                                                ? "truncate -s 256K '" + image + "' && mkfs.ext2 -q -m 0 -b 1024 '" +
                                                      image + "' && mount -o loop '" + image + "' '" + dir + "'"
                                                : "mount -t tmpfs -o size=64k tmpfs '" + dir + "'";
                // Leaves before anything is written. The program still runs, but its outcome is
                // thrown away below.
                if (std::system(command.c_str()) != 0) return;
                mounted = dir;
                chmod(dir.c_str(), 0777);
                // The register and its second name have to be made before the filler, which leaves
                // no room for either.
                e2e::WriteFile(dir + "/prac.dat", old);
                if (linked && link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE();
                // Every block taken, the last ones a byte at a time.
                const int filler = open((dir + "/filler").c_str(), O_CREAT | O_WRONLY, 0644);
                const std::string block(1024, 'f');
                // Whole blocks go first for speed. The loop ends when a write fails; the next one
                // then uses up whatever is left, one byte at a time.
                while (write(filler, block.data(), block.size()) > 0) {
                }
                while (write(filler, "f", 1) > 0) {
                }
                close(filler);
            };
            const Outcome run = e2e::Run(session);
            if (mounted.empty()) {
                ADD_FAILURE() << what << ": could not mount a small file system";
                continue;
            }
            EXPECT_EQ(run.status, 1) << what;
            EXPECT_TRUE(e2e::IsReport(run.error, "EInOutError", "(I/O error 112|Disk full)\\.")) << what << run.error;
            EXPECT_EQ(run.registerBytes, old) << what;
            if (linked) {
                // The second name is read straight from the mounted file system, so this has to
                // come before the umount.
                EXPECT_EQ(e2e::ReadFile(mounted + "/other.dat"), old) << what;
            }
            std::vector<std::string> expected = {"filler", "prac.dat"};
            // Both insertions go to position 1 and in this order, which keeps the list sorted:
            // filler, lost+found, other.dat, prac.dat. mkfs.ext2 makes lost+found itself; tmpfs
            // has none.
            if (linked) expected.insert(expected.begin() + 1, "other.dat");
            if (std::string(kind) == "ext2") expected.insert(expected.begin() + 1, "lost+found");
            EXPECT_EQ(run.entries, expected) << what;
            // The checks above are EXPECTs, which do not leave the function, so a failing case
            // still gets here and is unmounted before the next one mounts.
            if (std::system(("umount '" + mounted + "'").c_str()) != 0) ADD_FAILURE() << "umount " << mounted;
        }
    }
}

// Signals sent to a save of two workers over three, by prac's dialogue or
// by pracdat import, written aside or in place (the register has a second
// name): each arrives just before the first call of a kind, or the first
// after a call of another kind.
struct SignalPoint {
    const char* during;
    const char* after = nullptr;
};

const std::string TwoSaved = Record("Eva", 30, 100) + Record("Adam", 40, 200);
const std::string ThreeOld = Old + Old + Old;  // so that the new register is shorter

e2e::Session SignalledSave(bool pracdat, bool inPlace, const SignalPoint& point, int signal) {
    e2e::Session session =
        pracdat ? e2e::Pracdat({"import", "-q"}, "name,age,salary\nEva,30,100\nAdam,40,200\n") : e2e::Prac(TwoWorkers);
    session.WithRegister(ThreeOld).Failing(point.during, "signal:" + std::to_string(signal), point.after);
    // Under the sanitizers, SIGSEGV, SIGBUS and SIGFPE as the kernel delivers
    // them, not as a report of a fault.
    const char* options = std::getenv("ASAN_OPTIONS");
    session.environment.push_back({"ASAN_OPTIONS", (options != nullptr ? std::string(options) + ":" : "") +
                                                       "handle_segv=0:handle_sigbus=0:handle_sigfpe=0"});
    session.continueWhenStopped = signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
    if (inPlace) {
        session.prepare = [](const std::string& dir) {
            if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE();
        };
    }
    return session;
}

// The names once a save over ThreeOld is done (or, `saved` false, none was).
std::vector<std::string> SavedNames(bool inPlace, bool saved = true) {
    std::vector<std::string> names = {"prac.dat"};
    if (inPlace) names.insert(names.begin(), "other.dat");
    if (saved) names.push_back("prac.dat~");
    return names;
}

// A signal that arrived during the save takes its course once the new
// register is whole and in place, with nothing beside it: a stop stops
// the program then, a signal ignored by default or by the program (a
// closed pipe, a size limit) passes, and any other ends it.
void ExpectHeldToTheEnd(const Outcome& run, int signal, bool inPlace, const std::string& what) {
    const bool stops = signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
    const bool passes = stops || signal == SIGCHLD || signal == SIGCONT || signal == SIGURG || signal == SIGWINCH ||
                        signal == SIGPIPE || signal == SIGXFSZ;
    EXPECT_EQ(run.stopped, stops) << what;
    EXPECT_EQ(run.signal, passes ? 0 : signal) << what;
    EXPECT_EQ(run.status, passes ? 0 : -1) << what << ": " << run.error;
    EXPECT_EQ(run.registerBytes, TwoSaved) << what;
    EXPECT_EQ(run.stepBackBytes, ThreeOld) << what;
    EXPECT_EQ(run.entries, SavedNames(inPlace)) << what;
}

std::string Describe(int signal, const SignalPoint& point, bool pracdat, bool inPlace) {
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ") at " + point.during +
           (point.after != nullptr ? std::string(" after ") + point.after : "") + (inPlace ? ", in place" : ", aside") +
           (pracdat ? ", pracdat import" : ", prac");
}

// Every signal the kernel lets a process hold is held from the lock to the
// end of the save: the kernel's real-time ones (32 and 33 too, which the C
// library keeps for itself), SIGILL, SIGBUS, SIGFPE and SIGSEGV sent from
// outside, the stops. Whether one is held is the mask's alone, the same at
// every call: so every signal is sent at one write of each way, and a
// representative few at each call of the save, for both programs.
TEST(SaveSignals, EverySignalWaitsForTheSaveToEnd) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX signals";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "signals are the system's, not the processor's: run natively";
    for (const bool inPlace : {false, true}) {
        for (int signal = 1; signal <= SIGRTMAX; ++signal) {
            if (signal == SIGKILL || signal == SIGSTOP) continue;
            const SignalPoint point{"write"};
            const Outcome run = e2e::Run(SignalledSave(false, inPlace, point, signal));
            ExpectHeldToTheEnd(run, signal, inPlace, Describe(signal, point, false, inPlace));
        }
    }
    const SignalPoint aside[] = {{"write"},  {"write", "write"},   {"flush"},
                                 {"link"},   {"rename-step-back"}, {"flush", "link"},
                                 {"rename"}, {"flush", "rename"}};
    const SignalPoint inPlace[] = {{"write"},    {"write", "write"}, {"write-at"}, {"rename-step-back"},
                                   {"truncate"}, {"flush"}};
    for (const bool pracdat : {false, true}) {
        for (const bool linked : {false, true}) {
            for (const SignalPoint& point : linked ? std::vector<SignalPoint>(std::begin(inPlace), std::end(inPlace))
                                                   : std::vector<SignalPoint>(std::begin(aside), std::end(aside))) {
                for (const int signal : {SIGTERM, 32, 33, SIGRTMAX, SIGSEGV, SIGTSTP}) {
                    const Outcome run = e2e::Run(SignalledSave(pracdat, linked, point, signal));
                    ExpectHeldToTheEnd(run, signal, linked, Describe(signal, point, pracdat, linked));
                }
            }
        }
    }
}

// Before the save, and when the program was started to ignore it, a signal
// keeps its way; after the save every signal is let in again, so that one
// left held fails here, in the quick tier.
TEST(SaveSignalWays, ASignalBeforeOrAfterTheSaveKeepsItsWay) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX signals";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "signals are the system's, not the processor's: run natively";
    const struct {
        int signal;
        SignalPoint point;
        bool inPlace;
        bool ignored;  // from the program's start
        int endedBy;
        bool saved;
    } ways[] = {
        {SIGTERM, {"read-input"}, false, false, SIGTERM, false},             // before the save: nothing saved
        {SIGINT, {"flush"}, false, true, 0, true},                           // started to ignore it
        {SIGTERM, {"write-output", "rename"}, false, false, SIGTERM, true},  // after the save
        {33, {"write-output", "rename"}, false, false, 33, true},
        {SIGSEGV, {"write-output", "rename"}, false, false, SIGSEGV, true},
        {SIGRTMAX, {"write-output", "truncate"}, true, false, SIGRTMAX, true},
    };
    for (const auto& c : ways) {
        const std::string what = Describe(c.signal, c.point, false, c.inPlace);
        e2e::Session session = SignalledSave(false, c.inPlace, c.point, c.signal);
        if (c.ignored) session.ignoredSignals = {c.signal};
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.signal, c.endedBy) << what;
        EXPECT_EQ(run.registerBytes, c.saved ? TwoSaved : ThreeOld) << what;
        EXPECT_EQ(run.stepBackBytes, c.saved ? std::optional(ThreeOld) : std::nullopt) << what;
        EXPECT_EQ(run.entries, SavedNames(c.inPlace, c.saved)) << what;
    }
}

// Ctrl-Z during a save stops the program only once the save is done: when
// the stop is seen, the new register is already whole and in place, with
// nothing beside it.
TEST(SaveSignalWays, CtrlZStopsTheProgramOnlyOnceTheRegisterIsWhole) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX signals";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "signals are the system's, not the processor's: run natively";
    for (const bool pracdat : {false, true}) {
        for (const bool inPlace : {false, true}) {
            const SignalPoint point{"write"};
            const std::string what = Describe(SIGTSTP, point, pracdat, inPlace);
            const Outcome run = e2e::Run(SignalledSave(pracdat, inPlace, point, SIGTSTP));
            ASSERT_TRUE(run.stopped) << what;
            EXPECT_EQ(run.registerAtStop, TwoSaved) << what;
            EXPECT_EQ(run.entriesAtStop, SavedNames(inPlace)) << what;
            EXPECT_EQ(run.stepBackBytes, ThreeOld) << what;
            EXPECT_EQ(run.status, 0) << what << ": " << run.error;
            EXPECT_EQ(run.registerBytes, TwoSaved) << what;
        }
    }
}

// A save killed outright leaves its temporary file, and the old register
// whole; pracdat check names the file and says how to remove it.
TEST(SaveSignals, AKilledSaveLeavesTheOldRegisterAndAFileThatCheckNames) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX signals";
    e2e::Session session{Entry};
    session.registerBytes = Old;
    session.binary = e2e::FaultyBinary();
    // 9 is SIGKILL, which cannot be held or caught. It strikes at the first write, so the program
    // has no chance to remove its temporary file.
    session.environment = {{"PRAC_FAULT_ON", "write"}, {"PRAC_FAULT", "signal:9"}};
    const Outcome killed = e2e::Run(session);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(killed.registerBytes, Old);
    // This is an ASSERT because the second entry is read next and must exist.
    ASSERT_EQ(killed.entries.size(), 2u);
    // "prac.dat" sorts before the longer names that begin with it, so the leftover is the second
    // entry.
    const std::string left = killed.entries[1];
    EXPECT_TRUE(std::regex_match(left, std::regex("prac\\.dat\\.[A-Za-z0-9]{12}\\.tmp"))) << left;

    e2e::Session check;
    check.binary = e2e::PracdatBinary();
    check.arguments = {"check"};
    check.registerBytes = Old;
    // The file is planted empty: the expected line is made from its name alone.
    check.prepare = [&](const std::string& dir) { e2e::WriteFile(dir + "/" + left, ""); };
    const Outcome found = e2e::Run(check);
    EXPECT_EQ(found.status, 1);
    // The whole output is compared, so the old register itself must give no finding.
    EXPECT_EQ(found.out, "prac.dat: " + left +
                             " was left by a save that was killed; when no save is running, "
                             "remove it: rm -- '" +
                             left + "'\n");
}

// Runs the faulty prac in `directory` on `input` and kills it with SIGKILL
// just before its second record write: a rewrite in place cut short, old
// and new records mixed, its journal beside them.
void KillMidRewrite(const std::string& directory, const std::string& input) {
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    const std::string binary = e2e::FaultyBinary();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(feed[0], 0);
        close(feed[0]);
        close(feed[1]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        if (chdir(directory.c_str()) != 0) _exit(126);
        setenv("LC_ALL", "C", 1);
        setenv("PRAC_FAULT_ON", "write", 1);
        setenv("PRAC_FAULT_AFTER", "write", 1);
        setenv("PRAC_FAULT", "signal:9", 1);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(feed[0]);
    EXPECT_EQ(write(feed[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(feed[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// A rewrite in place killed between two records leaves them mixed, with
// the old bytes in prac.dat-journal beside them. Whoever comes next and may
// write the register (prac's load, each pracdat reader, a dry run and a
// diff among them, the next save of either program) first rolls the journal
// back and removes it; the hard link stays one file. A reader who may not
// write it reads what is there, and check says why.
TEST(Journal, ARewriteCutShortIsRolledBackByWhoeverComesNext) {
    if (e2e::OnWindows())
        GTEST_SKIP() << "POSIX processes and users; see ARewriteKilledMidwayIsRolledBackOnEverySystem";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "the files are the system's, not the processor's: run natively";
    const std::string old = Old + Record("Druhy", 61, 2) + Record("Treti", 62, 3);
    const std::string mixed = New + old.substr(40);
    const std::string saved = Record("Eva", 30, 100) + Record("Adam", 40, 200);
    const struct {
        const char* what;
        std::vector<std::string> pracdat;  // none: prac
        std::string input;
        std::optional<unsigned> user;
        int status;
        std::string out;  // a piece of standard output
        std::string after;
        bool journalStays;
    } cases[] = {
        {"prac's load", {}, "A\r\n\r\n", {}, 0, "1:   jmeno:                Stary", old, false},
        {"pracdat show", {"show"}, "", {}, 0, "jmeno:                Stary", old, false},
        {"pracdat check", {"check"}, "", {}, 0, "", old, false},
        {"pracdat export", {"export", "--separator=,"}, "", {}, 0, "Stary,60,1234.5", old, false},
        {"pracdat edit, changing nothing", {"edit"}, "", {}, 0, "", old, false},
        {"pracdat diff", {"diff", "prac.dat", "other.dat"}, "", {}, 0, "", old, false},
        {"pracdat import's dry run", {"import", "-n"}, "name,age,salary\nEva,30,100\n", {}, 0, "", old, false},
        {"prac's next save", {}, TwoWorkers, {}, 0, "Serazene", saved, false},
        {"pracdat import", {"import", "-q"}, "name,age,salary\nEva,30,100\nAdam,40,200\n", {}, 0, "", saved, false},
        {"pracdat check by a user who may not write the register",
         {"check"},
         "",
         Nobody,
         1,
         "prac.dat: prac.dat-journal is the journal of a rewrite that was cut short",
         mixed,
         true},
    };
    for (const auto& c : cases) {
        e2e::Session session{c.input};
        session.registerBytes = old;
        if (!c.pracdat.empty()) {
            session.binary = e2e::PracdatBinary();
            session.arguments = c.pracdat;
        }
        session.user = c.user;
        const bool edit = c.pracdat == std::vector<std::string>{"edit"};
        if (edit)
            session.environment = {
                {"VISUAL", ""}, {"EDITOR", e2e::EditorCommand()}, {"PRAC_TEST_EDITS", "@SIDE@edits"}};
        session.prepare = [&](const std::string& dir) {
            if (edit) e2e::WriteFile(dir + "/../side/edits", "keep\n");
            if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE() << "link";
            KillMidRewrite(dir, TwoWorkers);
            EXPECT_EQ(e2e::ReadFile(dir + "/prac.dat"), mixed) << c.what;
            EXPECT_EQ(access((dir + "/prac.dat-journal").c_str(), F_OK), 0) << c.what;
        };
        const Outcome run = e2e::Run(session);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.error;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << c.what << ": " << run.out;
        EXPECT_EQ(run.registerBytes, c.after) << c.what;
        EXPECT_EQ(e2e::ReadFile(run.directory + "/work/other.dat"), c.after) << c.what;
        // The killed rewrite had kept the old register beside it; a save
        // after the rollback keeps the same.
        EXPECT_EQ(run.stepBackBytes, old) << c.what;
        const std::vector<std::string> entries =
            c.journalStays ? std::vector<std::string>{"other.dat", "prac.dat", "prac.dat-journal", "prac.dat~"}
                           : std::vector<std::string>{"other.dat", "prac.dat", "prac.dat~"};
        EXPECT_EQ(run.entries, entries) << c.what;
    }
}

// A rollback that fails is said by its own reason, as a reader's refusal
// is: a quota, which shares its code with a full disk, in its own words.
// The journal stays for the next reader; the register is as the cut-short
// rewrite left it.
TEST(Journal, ARollbackThatFailsIsSaidByItsOwnReason) {
    if (e2e::OnWindows()) GTEST_SKIP() << "errno values; Windows' words are those of its codes";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "the files are the system's, not the processor's: run natively";
    const std::string old = Old + Record("Druhy", 61, 2) + Record("Treti", 62, 3);
    e2e::Session session;
    session.registerBytes = old;
    session.binary = e2e::PracdatFaultyBinary();
    session.arguments = {"show"};
    // The rollback's first write puts the old bytes back.
    session.environment = {{"PRAC_FAULT_ON", "write-at"}, {"PRAC_FAULT", "error:" + std::to_string(EDQUOT)}};
    session.prepare = [](const std::string& dir) {
        if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE() << "link";
        KillMidRewrite(dir, TwoWorkers);
    };
    const Outcome run = e2e::Run(session);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.error, "pracdat: prac.dat: Disk quota exceeded\n");
    EXPECT_EQ(run.registerBytes, New + old.substr(40));
    EXPECT_EQ(run.entries, (std::vector<std::string>{"other.dat", "prac.dat", "prac.dat-journal", "prac.dat~"}));
}

// A journal that is not as this user's save leaves one (another user's,
// one that others may write, one of two names, a link to one) is never
// rolled in nor removed: anyone might have written it. The register is
// read as it is, and check names the journal.
TEST(Journal, OneThatNoSaveOfOursLeftIsNeverRolledIn) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX owners, modes and links";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "the files are the system's, not the processor's: run natively";
    const std::string old = Old + Record("Druhy", 61, 2) + Record("Treti", 62, 3);
    const std::string mixed = New + old.substr(40);
    const struct {
        const char* what;
        std::function<bool(const std::string& dir, const std::string& journal)> alter;
        bool needsRoot;
    } cases[] = {
        {"writable by its group", [](const std::string&, const std::string& j) { return chmod(j.c_str(), 0660) == 0; }},
        {"another user's",
         [](const std::string&, const std::string& j) { return lchown(j.c_str(), Nobody, Nobody) == 0; }, true},
        {"one of two names",
         [](const std::string& dir, const std::string& j) { return link(j.c_str(), (dir + "/copy").c_str()) == 0; }},
        {"a link to one",
         [](const std::string& dir, const std::string& j) {
             return rename(j.c_str(), (dir + "/elsewhere").c_str()) == 0 && symlink("elsewhere", j.c_str()) == 0;
         }},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && geteuid() != 0) continue;
        e2e::Session check;
        check.binary = e2e::PracdatBinary();
        check.arguments = {"check"};
        check.registerBytes = old;
        check.prepare = [&](const std::string& dir) {
            if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE() << "link";
            KillMidRewrite(dir, TwoWorkers);
            if (!c.alter(dir, dir + "/prac.dat-journal")) ADD_FAILURE() << c.what;
        };
        const Outcome run = e2e::Run(check);
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.error;
        EXPECT_NE(run.out.find("prac.dat: prac.dat-journal is the journal of a rewrite that was cut short, and it was "
                               "not rolled back"),
                  std::string::npos)
            << c.what << ": " << run.out;
        EXPECT_EQ(run.registerBytes, mixed) << c.what;
        EXPECT_NE(std::find(run.entries.begin(), run.entries.end(), "prac.dat-journal"), run.entries.end()) << c.what;
    }
}

// The same on every system, Windows among them: a rewrite in place killed
// outright between its first and second record, then prac answering A in
// the same files (moved, not copied, so that they stay the same files).
TEST(Journal, ARewriteKilledMidwayIsRolledBackOnEverySystem) {
    if (e2e::Target() != nullptr) GTEST_SKIP() << "the files are the system's, not the processor's: run natively";
    const std::string old = Old + Record("Druhy", 61, 2) + Record("Treti", 62, 3);
    e2e::Session killed{TwoWorkers};
    killed.registerBytes = old;
    killed.binary = e2e::FaultyBinary();
    killed.environment = {
        {"PRAC_FAULT_ON", "write"}, {"PRAC_FAULT_AFTER", "write"}, {"PRAC_FAULT", "pause:@SIDE@paused"}};
    killed.pauseMarker = "paused";
    killed.killAtPause = true;
    killed.prepare = [](const std::string& dir) {
        if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE() << "link";
    };
    const Outcome cut = e2e::Run(killed);
    ASSERT_TRUE(cut.outAtPause.has_value()) << cut.error;
    EXPECT_NE(cut.status, 0);
    EXPECT_EQ(cut.registerBytes, New + old.substr(40));
    // The step back was kept before the first record was written.
    EXPECT_EQ(cut.stepBackBytes, old);
    ASSERT_EQ(cut.entries, (std::vector<std::string>{"other.dat", "prac.dat", "prac.dat-journal", "prac.dat~"}));

    e2e::Session load{"A\r\n\r\n"};
    load.prepare = [&](const std::string& dir) {
        for (const char* name : {"prac.dat", "other.dat", "prac.dat-journal", "prac.dat~"})
            if (rename((cut.directory + "/work/" + name).c_str(), (dir + "/" + name).c_str()) != 0)
                ADD_FAILURE() << name;
    };
    const Outcome run = e2e::Run(load);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_NE(run.out.find("1:   jmeno:                Stary"), std::string::npos) << run.out;
    EXPECT_EQ(run.registerBytes, old);
    EXPECT_EQ(e2e::ReadFile(run.directory + "/work/other.dat"), old);
    EXPECT_EQ(run.stepBackBytes, old);
    EXPECT_EQ(run.entries, (std::vector<std::string>{"other.dat", "prac.dat", "prac.dat~"}));
}

// Signals from outside at random moments of a slowed save: every run ends
// with the old register or the complete new one, and nothing beside it.
// A signal that ends the process, just before each system call of a run in
// turn (the fault layer raises it there): whatever the moment, the
// register is the old one or the whole new one, and nothing is left beside.
TEST(SaveSignals, ASignalAtEveryCallNeverLeavesAMixture) {
    if (e2e::OnWindows()) GTEST_SKIP() << "POSIX signals";
    std::string ten = "N\r\n10\r\n", expected;
    for (int i = 1; i <= 10; ++i) {
        ten += "W" + std::to_string(i) + "\r\n" + std::to_string(i) + "\r\n1\r\n";
        expected += Record("W" + std::to_string(i), i, 1);
    }
    ten += "\r\n";
    const std::string old = Old + Old;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    char logDirectory[] = "/tmp/prac-signals-XXXXXX";
    ASSERT_NE(mkdtemp(logDirectory), nullptr);
    const std::string log = std::string(logDirectory) + "/log";
    int runs = 0, endedBySignal = 0, newInPlace = 0;
    for (const bool linked : {false, true}) {
        const auto session = [&](long at, int signal) {
            e2e::Session made{ten};
            made.registerBytes = old;
            made.binary = e2e::FaultyBinary();
            made.environment = {{"PRAC_FAULT_AT", std::to_string(at)},
                                {"PRAC_FAULT", "signal:" + std::to_string(signal)},
                                {"PRAC_FAULT_LOG", log}};
            if (linked) {
                made.prepare = [](const std::string& dir) {
                    if (link((dir + "/prac.dat").c_str(), (dir + "/other.dat").c_str()) != 0) ADD_FAILURE();
                };
            }
            return made;
        };
        const Outcome clean = e2e::Run(session(0, SIGTERM));
        ASSERT_EQ(clean.registerBytes, expected);
        const long calls = std::stol(e2e::ReadFile(log));
        ASSERT_GT(calls, 10);
        for (long at = 1; at <= calls; ++at, ++runs) {
            const int signal = signals[at % 4];
            const Outcome run = e2e::Run(session(at, signal));
            const std::string what = std::string(linked ? "in place" : "aside") + ", " + strsignal(signal) +
                                     " before call " + std::to_string(at);
            const std::string held = run.registerBytes.value_or("(none)");
            EXPECT_TRUE(held == old || held == expected) << what;
            if (run.signal == 0) {
                EXPECT_EQ(held, expected) << what << ": the run went on, so its save must be whole";
            }
            endedBySignal += run.signal != 0 ? 1 : 0;
            newInPlace += run.signal != 0 && held == expected ? 1 : 0;
            // Beside the new register the old one; beside the old, the old or none.
            if (held == expected) {
                EXPECT_EQ(run.stepBackBytes, old) << what;
            } else {
                EXPECT_TRUE(!run.stepBackBytes || run.stepBackBytes == old) << what;
            }
            std::vector<std::string> names = {"prac.dat"};
            if (linked) names.insert(names.begin(), "other.dat");
            if (run.stepBackBytes) names.push_back("prac.dat~");
            EXPECT_EQ(run.entries, names) << what;
        }
    }
    EXPECT_GT(endedBySignal, 0) << "no signal ended a run: the fault layer raised none";
    EXPECT_TRUE(e2e::RemoveTree(logDirectory));
    std::cout << "signals: one before each of " << runs << " calls; " << endedBySignal << " ended the run, "
              << newInPlace << " of them with the new register in place\n";
}

}  // namespace
