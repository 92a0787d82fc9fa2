// The calls a save makes of its system: what save.cpp's policy stands on,
// implemented once per system (posix_save.cpp, windows_save.cpp). Each
// works on the Save its caller holds, and gives 0 or a code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform::save_system {

// A temporary file is named after `stem`, cut to `maxStem` bytes: the
// register's own name on POSIX; nothing on Windows, where the suffix
// follows the register's whole path.
void TemporaryStem(const Save& save, const char*& stem, std::size_t& maxStem);
// Bytes that nobody can guess, for the names.
void RandomForNames(unsigned char* bytes, int count);

// Opens the file the save replaces, if there is one (save.old stays -1
// otherwise), as an ordinary create would open it: what that refuses (a
// read-only file, a directory, a file or pipe another user planted where
// anyone may write) is refused here. Takes its exclusive lock, waiting a
// bounded time, and learns what it is: regular, its links and size.
std::int32_t OpenReplaced(Save& save);
// Whether a new file written aside can stand for the old one unseen, and
// its directory be synced after the rename.
bool CanWriteAside(const Save& save);
// Holds off whatever could end or stop the process, until released.
std::int32_t HoldInterruptions(Save& save);
void ReleaseInterruptions(Save& save);
// A file-size limit the new content would pass, refused before anything is written.
std::int32_t CheckSizeLimit(const Save& save);

// The temporary file of the name in save.temporary, made so that nobody
// else may open it: 0, CodeFileExists when the name is taken, or
// CodeAccessDenied when the directory takes no new file.
std::int32_t CreateTemporary(Save& save);
// The old file's owner, group, attributes, flags and mode given to the
// temporary file; false when not all of them can be.
bool CarryOver(Save& save);
// What an ordinary create gives a new file, given to the temporary one.
std::int32_t GiveNewFileItsMode(Save& save);
std::int32_t CloseTemporary(Save& save);
// The temporary file put in the register's place in one step; with `keep`,
// never over a register that another program made meanwhile (CodeFileExists).
std::int32_t PutInPlace(Save& save, bool keep);
// What makes the rename durable: the directory's sync on POSIX.
std::int32_t SyncPlacing(Save& save);
void RemoveTemporary(Save& save);

// In place: space for `size` bytes reserved where the file system can
// reserve (a failure that only says it cannot is no failure), and a device
// made to take the bytes as they come.
std::int32_t Reserve(Save& save, std::uint32_t size);
std::int32_t PrepareDevice(Save& save);

// Reads and writes at an offset, the file's position unchanged; whole, or
// fewer bytes only at the end of the file (read) or on a failure.
std::int32_t ReadAt(Handle file, std::uint64_t offset, void* buffer, std::uint32_t size, std::uint32_t& done);
std::int32_t WriteAt(Handle file, std::uint64_t offset, const void* bytes, std::uint32_t size);
std::int32_t Truncate(Handle file, std::uint64_t size);
std::int32_t Sync(Handle file);
// Closes the old file, which lets its lock go.
void CloseReplaced(Save& save);

}  // namespace platform::save_system
