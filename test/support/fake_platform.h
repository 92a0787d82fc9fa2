// A scripted platform for unit tests: standard input delivered in chosen
// blocks, standard output and error captured, one in-memory "prac.dat",
// and any call made to fail with a chosen code.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake {

// What one read of standard input delivers: bytes, or a refusal.
struct Read {
    std::string bytes;
    std::int32_t code = 0;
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
    std::vector<std::string> handOvers;        // one entry per hand-over
    std::map<int, std::int32_t> failHandOver;  // 0-based hand-over -> code

    std::string standardError;
    std::optional<int> exitStatus;

    // "prac.dat": absent when empty.
    std::optional<std::string> file;
    std::int32_t openCode = 0;                  // refuse opens of an existing file
    std::int32_t replaceCode = 0;               // refuse BeginSave
    std::int32_t commitCode = 0;                // refuse CommitSave
    std::map<int, std::int32_t> failFileWrite;  // 0-based record write -> code; 0 = short
    int fileWrites = 0;
    bool replacementOpen = false;
    std::string pending;  // the new content being written aside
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
