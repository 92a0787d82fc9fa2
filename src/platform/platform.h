// The thin operating-system layer: the only code that calls the system.
//
// Every call that can be refused returns an error code in the Windows
// numbering (0 = success), because those numbers are what the program
// reports. Nothing here keeps program state beyond what the system needs.
#pragma once

#include <cstdint>

#include "platform/portability.h"

namespace platform {

using Handle = std::intptr_t;

// Codes the layers above need to recognise by number.
constexpr std::int32_t CodeFileNotFound = 2;
constexpr std::int32_t CodeAccessDenied = 5;
constexpr std::int32_t CodeBrokenPipe = 109;

// Process start-up: makes the standard handles safe to use, and has broken
// pipes and file-size limits refuse the write instead of ending the process.
void StartUp();

// Ends the process with the given status. Nothing buffered is written.
PRAC_NORETURN void ExitProcess(int status);

// Standard streams. False: the handle is refused (closed, or cannot be
// inspected at all).
bool OpenStandardInput(Handle& input);
bool OpenStandardOutput(Handle& output, bool& isConsole);

// Reads at most `size` bytes; `delivered` 0 is the end of input.
std::int32_t ReadStream(Handle input, void* buffer, std::uint32_t size,
                        std::uint32_t& delivered);
// Hands all `size` bytes to the system.
std::int32_t WriteStream(Handle output, const void* bytes, std::uint32_t size);
// The error report: unbuffered, failures ignored.
void WriteStandardError(const char* bytes, std::uint32_t size);

// An existing file, opened for reading and writing.
std::int32_t OpenExistingFile(const char* name, Handle& file);
std::int32_t FilePosition(Handle file, std::uint64_t& position);
std::int32_t FileSize(Handle file, std::uint64_t& size);
std::int32_t ReadFile(Handle file, void* buffer, std::uint32_t size,
                      std::uint32_t& delivered);
std::int32_t WriteFile(Handle file, const void* bytes, std::uint32_t size,
                       std::uint32_t& accepted);
std::int32_t CloseFile(Handle file);

// Saving a file whole. Where nobody can tell the difference, the new content
// is written aside, made durable and put in the old file's place in one
// step, so the old content survives any failure. Where that would change
// what the file is (a hard link, an owner, group, mode or access control
// list the new file cannot carry, a device, a directory that cannot take a
// new file), the file is rewritten in place, as an ordinary create does.
struct Save {
    Handle file = -1;
    bool inPlace = false;
    bool regular = false;    // in place: a regular file, which is synced
    bool hadTarget = false;  // aside: an old file is replaced
    char temporaryName[512] = {};
    char targetName[512] = {};
};
// Refuses what an ordinary create would refuse (a read-only file, a
// directory), chooses the way, and opens the file that receives the content.
std::int32_t BeginSave(const char* name, Save& save);
// Makes the new content durable and, written aside, puts it in place.
std::int32_t CommitSave(Save& save);
// Gives up: a file written aside is removed and the old one stays as it
// was; a file rewritten in place keeps what was written.
void AbandonSave(Save& save);

// Decodes the bytes by the character set of the environment's locale (on
// Windows, the system's ANSI code page); true when they form exactly one
// UTF-16 code unit.
bool DecodeCharacter(const unsigned char* bytes, int count, std::uint16_t& unit);
// The length of the longest prefix of the bytes that ends between two
// characters of the same character set; bytes that form no character count
// as characters of their own. `count` itself in a single-byte character set.
int WholeCharacterLength(const unsigned char* bytes, int count);

// The executable's file name without its directory, NUL-terminated.
void ExecutableName(char* buffer, std::uint32_t size);
// The address at which the executable was loaded.
std::uintptr_t ImageBase();

}  // namespace platform
