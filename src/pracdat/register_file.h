// Registers and texts as pracdat reads them: a register no further than
// prac loads it (100 records, and one byte more to tell that more follow),
// every byte as it is, damaged ones too; an input text whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "register/worker.h"
#include "register/records.h"

namespace pracdat {

constexpr std::uint32_t MaxRegisterRead = roster::MaxWorkers * roster::RecordSize + 1;
// The longest text a register can be: 100 workers as JSON laid out with
// indentation, each name byte escaped ("\u0001", 6 characters), the
// longest age (-2147483648) and the longest salary (-2.2250738585072014e-308)
// that export writes, with room for the keys, quotes, commas and blanks of
// each worker; in an encoding of four bytes a character (UTF-32), the
// widest there is.
constexpr std::uint32_t LongestWorkerText = roster::MaxNameLength * 6 + 11 + 24 + 80;
constexpr std::uint32_t LongestRegisterText = 4 * (roster::MaxWorkers * LongestWorkerText + 64);
// An input longer than this is no register's text, and is refused before it
// is read whole: a wrong file costs no more time and memory than this.
constexpr std::uint32_t MaxTextSize = 1024 * 1024;
static_assert(MaxTextSize >= 8 * LongestRegisterText, "far above any register's text");

struct Register {
    std::string head;                      // its first bytes: all of them, or MaxRegisterRead
    std::uint64_t size = 0;                // all its bytes, when known
    bool sizeKnown = true;                 // false for a stream longer than MaxRegisterRead
    bool device = false;                   // a named device, such as /dev/zero
    std::vector<roster::TWorker> records;  // the whole records of the head, at most 100: what prac loads
};

// Reads a register ("-": standard input); 0 or a code, with the system's
// reason for it. A named pipe or a socket is refused at once, never waited for.
platform::Result ReadRegister(const std::string& name, Register& content);

// The register a save replaces, as the save found it under its lock; 0 or
// a code. `existed` false when there was none.
std::int32_t ReadReplacedRegister(const platform::Save& save, Register& content, bool& existed);

// The register as a command read it before it saves (edit, undo): the
// save goes ahead only while it still holds exactly that (StillAsBefore,
// a SaveCheck whose context is this), and `found` receives it as the save
// finds it, for what changes.
struct RegisterAsFound {
    bool existed;
    const Register& content;
    bool wasRegister;  // false for a file that was plainly none, replaced by force
    Register* found;
};
std::int32_t StillAsBefore(const platform::Save& save, void* context);

// Reads the step back of the register `name` (platform::OpenStepBack), as
// a register is read; 0, or a code with its reason: CodeFileNotFound when
// there is none.
platform::Result ReadStepBack(const std::string& name, Register& content);

// The whole records of a register's first bytes, at most 100: what prac loads.
std::vector<roster::TWorker> RecordsOf(const std::string& head);
// The register that a save of these records writes.
Register RegisterOf(const std::vector<roster::TWorker>& records);
// A record's name as prac shows it (no further than 20 bytes), and all of them.
std::string NameOf(const roster::TWorker& worker);
std::vector<std::string> NamesOf(const std::vector<roster::TWorker>& records);

// Reads an input text whole ("-": standard input); 0 or a code, with the
// system's reason for it.
platform::Result ReadText(const std::string& name, std::string& bytes);

}  // namespace pracdat
