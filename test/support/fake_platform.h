// A scripted platform for unit tests: standard input delivered in chosen
// blocks, standard output and error captured, one in-memory "prac.dat" in
// a directory of its own, the save's system calls (save_system.h) under the
// real policy, and any call made to fail with a chosen code, and with a
// reason for it where the words are pracdat's to say.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

// One call of the save's system, as the policy made it.
struct SaveCall {
    std::string name;  // "OpenReplaced", "WriteNext"...
    bool held;         // made while interruptions were held
    bool changes;      // it changes a file or a name on the disk
};

// What a save asks of the disk, in order, for the crash layer: files are
// "register" (the one found), "temporary", "journal" and "stepback" (a
// copy); names are the directory's.
struct DiskOp {
    enum Kind { Create, Write, Truncate, Mode, Sync, Rename, Link, Remove, SyncDirectory } kind;
    std::string file;          // Write, Truncate, Mode, Sync: the file; Create, Rename, Link, Remove: the name
    std::string to;            // Create: the file made; Rename, Link: the new name
    std::uint64_t offset = 0;  // Write: where; Truncate: the size
    std::string bytes;         // Write
};

// What one read of standard input delivers: bytes, or a refusal (a code
// and the system's reason for it).
struct Read {
    std::string bytes;
    platform::Result refusal = 0;
};

struct Platform {
    bool inputRefused = false;
    bool inputIsTerminal = false;         // a person at a terminal, whose Enter gives LF alone
    bool utf8 = false;                    // names are cut by UTF-8 characters
    std::string localeCharset = "UTF-8";  // the locale's character set; empty: the C locale
    std::deque<Read> reads;               // when empty, reads deliver 0 bytes
    int readCalls = 0;

    bool outputRefused = false;
    bool outputIsConsole = false;
    std::vector<std::string> handOvers;            // one entry per hand-over
    std::map<int, platform::Result> failHandOver;  // 0-based hand-over -> refusal

    std::string standardError;
    std::optional<int> exitStatus;

    // "prac.dat": absent when empty.
    std::optional<std::string> file;
    platform::Result openCode = 0;              // refuse opens of an existing file
    std::int32_t replaceCode = 0;               // refuse the save's open of the register
    std::int32_t commitCode = 0;                // refuse the save's first sync
    std::map<int, std::int32_t> failFileWrite;  // 0-based record write -> code; 0 = short
    int fileWrites = 0;
    bool replacementOpen = false;  // a save holds the register (or its place) open
    std::string pending;           // the new content being written aside

    // The save's system. Beside "prac.dat", what saves make, by name.
    std::map<std::string, std::string> beside;
    bool windowsRules = false;        // the calls as Windows gives them
    bool registerIsDevice = false;    // "prac.dat" is a device: it takes bytes, keeps none
    std::uint32_t registerLinks = 1;  // its hard links
    bool directoryReadable = true;    // POSIX: it can be synced, so a file may be written aside
    bool carriesOver = true;          // the old file's owner, mode... can be given to a new one
    bool takesNewFiles = true;        // the directory takes a new file
    bool noExclusiveRename = false;   // neither a rename that keeps the name nor hard links
    bool journalForeign = false;      // a journal beside it is another user's
    // "prac.dat~" in `beside` is another link of the register's file (a save
    // cut short after keeping it): it changes with the register.
    bool stepBackIsRegister = false;
    bool linksFiles = true;              // the file system links a file twice
    bool stepBackForeign = false;        // what holds "prac.dat~" is not this user's to replace
    std::uint64_t registerIdentity = 1;  // what tells the register's file from another
    std::uint64_t sizeLimit = std::numeric_limits<std::uint64_t>::max();
    std::vector<SaveCall> saveCalls;  // every call, in order
    std::vector<DiskOp> disk;         // every change and sync it made, in order
    // 0-based indexes of the calls that fail (a bool call says false), each
    // with failSaveCode and the reason 1000 + its index.
    std::set<int> failSaveCalls;
    std::int32_t failSaveCode = 112;
    bool held = false;    // interruptions held now
    int randomCalls = 0;  // names drawn
    // Run before each call of the save's system, with its index and name:
    // another program's doings meanwhile.
    std::function<void(int index, const std::string& call)> beforeSaveCall;
};

extern Platform state;

// Where ExitProcess goes back to, so that a test can see the end of a run
// (set by RunPiece). The code under test is built without exceptions:
// nothing is thrown through it.
extern std::jmp_buf* exitPoint;

// A fresh platform and fresh program state (channels, IoError, register).
void Reset();

// Everything handed to standard output so far.
std::string Output();

}  // namespace fake
