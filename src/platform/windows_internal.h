// What the files of the Windows layer share: the call table under its short
// name, the code pages, codes, handles and paths as the system takes them.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/windows_calls.h"

namespace platform::windows {

inline WindowsCalls& sys = windowsCalls;

// The system's ANSI code page, asked once at start.
extern UINT ansiCodePage;

// The last refusal's code, with the system's error number as its reason;
// never 0, since a refusal must not read as success.
Result LastCode();

inline HANDLE AsHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
inline Handle FromHandle(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

// The longest path the system takes, with the "\\?\" prefix.
constexpr int MaxPath = 32768;

// A name in UTF-8 as the system takes it: wide, made full and given the
// "\\?\" prefix where it is longer than the old limit, so that a path of any
// length the system accepts works. False with the system's code set when
// it is no UTF-8. (Names travel as UTF-8 everywhere above the layer, as the
// user typed them: the ANSI code page would lose what it lacks.)
bool SystemPath(const char* name, wchar_t (&path)[MaxPath]);

// What an open file is, as a reader tells a register from a device or a pipe.
FileKind KindOfFile(HANDLE file);

// Takes a register's lock: exclusive for a save, shared for a reader. Waits
// LockWaitSeconds at most, saying at a console what it waits for; then
// CodeLockViolation. A file system without locks is done without.
Result LockFile(HANDLE file, bool exclusive, const char* name);

// Bytes that nobody can guess, for names others must not take first.
void RandomBytes(unsigned char* bytes, int count);

// A security descriptor that lets the file's owner alone in: for files made
// where others could otherwise open them.
SECURITY_ATTRIBUTES* OwnerOnly();

}  // namespace platform::windows
