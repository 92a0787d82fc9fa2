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

// Process start-up: makes the standard handles safe to use and ignores
// broken pipe signals.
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

// Replacing a file whole: the new content is written aside and takes the
// old file's place in one step, so the old content survives any failure.
struct Replacement {
    Handle file = -1;
    char temporaryName[512] = {};
    char targetName[512] = {};
    bool hadTarget = false;
    std::uint32_t targetMode = 0;
    std::uint32_t targetOwner = 0;
    std::uint32_t targetGroup = 0;
};
// Refuses what an ordinary create would refuse (a read-only file, a
// directory) and opens a new temporary file beside the target.
std::int32_t BeginReplacement(const char* name, Replacement& replacement);
// Makes the new content durable and puts it in place of the target.
std::int32_t CommitReplacement(Replacement& replacement);
// Removes the temporary file; the target stays as it was.
void AbandonReplacement(Replacement& replacement);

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
