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

// What pracdat needs beyond prac: files read whole, temporary files, an
// editor, and character sets by name.

// An existing file, opened for reading only.
std::int32_t OpenFileForReading(const char* name, Handle& file);
// A new file that only this user may read, in the system's directory for
// temporary files, its name ending in `suffix`; `path` receives the name.
std::int32_t CreateTemporaryFile(const char* suffix, char* path, std::uint32_t size, Handle& file);
std::int32_t RemoveFile(const char* name);
// The value of an environment variable, NUL-terminated; false when unset,
// empty or longer than the buffer.
bool EnvironmentValue(const char* name, char* buffer, std::uint32_t size);
// The editor used when the environment names none.
const char* DefaultEditor();
// Runs an editor's command (as the user's shell reads it) on a file and
// waits for it; `status` is its exit status, or -1 when it did not exit.
std::int32_t RunEditor(const char* command, const char* file, int& status);

// Character sets by name ("UTF-8", "CP1250", "ISO-8859-2"...); the empty
// name is the locale's (on Windows, the ANSI code page).
bool CharsetKnown(const char* charset);
// Bytes to Unicode code points; false when they are not text in the set.
bool DecodeText(const char* charset, const unsigned char* bytes, std::uint32_t count,
                std::uint32_t* codePoints, std::uint32_t capacity, std::uint32_t& decoded);
// Code points to bytes; false when the set lacks one of them.
bool EncodeText(const char* charset, const std::uint32_t* codePoints, std::uint32_t count,
                unsigned char* bytes, std::uint32_t capacity, std::uint32_t& encoded);

}  // namespace platform
