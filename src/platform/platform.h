// The thin operating-system layer: the only code that calls the system.
//
// Every call that can be refused returns a Result: 0 for success, or an
// error code in the Windows numbering, because those numbers are what the
// program reports, with the system's own reason for it. Nothing here keeps
// program state beyond what the system needs.
#pragma once

#include <cstdint>

#include "portability/portability.h"

namespace platform {

using Handle = std::intptr_t;
// No file or stream: what a Handle holds before one is opened and after it
// is closed (0 is standard input on POSIX).
constexpr Handle NoHandle = -1;

// The system's refusals, in the Windows numbering whatever the system.
constexpr std::int32_t CodeFileNotFound = 2;
constexpr std::int32_t CodePathNotFound = 3;
constexpr std::int32_t CodeTooManyOpenFiles = 4;
constexpr std::int32_t CodeAccessDenied = 5;  // also a directory, a read-only file
constexpr std::int32_t CodeInvalidHandle = 6;
constexpr std::int32_t CodeNotEnoughMemory = 8;
constexpr std::int32_t CodeWriteFault = 29;      // a write that made no progress
constexpr std::int32_t CodeGeneralFailure = 31;  // what has no code of its own
constexpr std::int32_t CodeSharingViolation = 32;
// A new file cannot be put in place without the risk of replacing one made
// meanwhile: the file system has neither a rename that keeps the name nor hard links.
constexpr std::int32_t CodeNotSupported = 50;
constexpr std::int32_t CodeLockViolation = 33;  // a register locked for longer than anyone waits
constexpr std::int32_t CodeFileExists = 80;
constexpr std::int32_t CodeInvalidParameter = 87;
constexpr std::int32_t CodeDiskFull = 112;
constexpr std::int32_t CodeNameTooLong = 206;
constexpr std::int32_t CodeFileTooLarge = 223;  // a file-size limit
constexpr std::int32_t CodePipeClosed = 232;    // a write to a pipe nobody reads
constexpr std::int32_t CodeDeviceError = 1117;  // an input/output error of the device
constexpr std::int32_t CodeTooManyLinks = 1921;

// The programs' own conditions, beside the system's refusals.
constexpr std::int32_t CodeReadBeyondEnd = 100;  // a record read came up short, or the input ended before a field
constexpr std::int32_t CodeShortWrite = 101;     // a record write was cut short
constexpr std::int32_t CodeInputRefused = 104;   // standard input cannot be opened
constexpr std::int32_t CodeOutputRefused = 105;  // standard output cannot be opened
constexpr std::int32_t CodeInvalidNumber = 106;  // a number, or an answer, not of its form

// What a call that can be refused gives back: its code, and with a refusal
// the system's own reason for it (errno on POSIX, where several reasons
// share a code; on Windows its error number, which is the code), so that
// what is said of a refusal is its own, whatever was refused after it; 0
// when the layer refused by a rule of its own, which has the code's usual
// words. Read as the code alone where no words are wanted (prac's come from
// its codes): two 32-bit numbers, one register on a 64-bit processor.
struct Result {
    std::int32_t code = 0;
    std::int32_t reason = 0;

    constexpr Result() = default;
    constexpr Result(std::int32_t theCode, std::int32_t theReason = 0) : code(theCode), reason(theReason) {}
    constexpr operator std::int32_t() const { return code; }
};

// Process start-up: makes the standard handles safe to use, and has broken
// pipes and file-size limits refuse the write instead of ending the process.
void StartUp();

// Ends the process with the given status. Nothing buffered is written.
PRAC_NORETURN void ExitProcess(int status);

// Standard streams. False: the handle is refused (closed, or cannot be
// inspected at all).
bool OpenStandardInput(Handle& input);
bool OpenStandardOutput(Handle& output, bool& isConsole);

// Whether the input is a terminal (a console on Windows), where a person
// types and Enter ends each line.
bool InputIsTerminal(Handle input);
// Reads at most `size` bytes of a stream or a file; `delivered` 0 is the end.
Result ReadStream(Handle input, void* buffer, std::uint32_t size, std::uint32_t& delivered);
// Hands all `size` bytes to the system.
Result WriteStream(Handle output, const void* bytes, std::uint32_t size);
// The error report: unbuffered, failures ignored.
void WriteStandardError(const char* bytes, std::uint32_t size);

// An existing file, opened for reading and writing. A named pipe that
// another user planted where anyone may write is refused (access denied).
Result OpenExistingFile(const char* name, Handle& file);
// Takes a reader's share of a register's lock, held until the file is
// closed: a save of it waits, and it waits for a save that runs. Either
// waits LockWaitSeconds at most, saying at a terminal what it waits for
// (the notice given here, once); then CodeLockViolation.
constexpr int LockWaitSeconds = 5;
Result LockForReading(Handle file, const char* name);
// What a wait for a lock says at a terminal, of the register `name`, or
// nothing (the default). The programs each say it in their own words.
void SetLockWaitNotice(void (*notice)(const char* name));
Result FilePosition(Handle file, std::uint64_t& position);
Result FileSize(Handle file, std::uint64_t& size);
Result WriteFile(Handle file, const void* bytes, std::uint32_t size, std::uint32_t& accepted);
Result CloseFile(Handle file);

// Saving a file whole is src/save/save.h, over the calls of save_system.h.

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
// The directory the executable was started from, NUL-terminated; false
// when the system does not say or it does not fit.
bool ExecutableDirectory(char* buffer, std::uint32_t size);
// The address at which the executable was loaded.
std::uintptr_t ImageBase();

// What pracdat needs beyond prac: files read, a scratch file for an
// editor, the editor itself, and character sets by name.

enum class FileKind { Regular, Device, NamedPipe, Other };

// An existing file, opened for reading only. A named pipe is waited for
// only with `waitForWriter`; otherwise it opens at once, told apart by its kind.
Result OpenFileForReading(const char* name, bool waitForWriter, Handle& file, FileKind& kind);

// A file made for the user to edit, in a fresh directory of its own that
// only this user may enter, where a reboot does not empty it: under the
// user's state directory ($XDG_STATE_HOME, else ~/.local/state, on POSIX;
// %LOCALAPPDATA% on Windows), in "pracdat", made for this user alone where
// missing; in the system's directory for temporary files only where no such
// place can be had. It is read back through that directory, never by its
// path, which others might redirect; a signal that ends the process removes
// both, but from the editor's start on (see RunEditor), and keeps both
// once they hold an edit (KeepScratchOnEnd).
struct Scratch {
    Handle parent = NoHandle;     // the directory the scratch directory is made in
    Handle directory = NoHandle;  // the scratch file's own
    char path[4096] = {};         // the file's, for the editor
};
Result CreateScratchFile(const char* name, Scratch& scratch, Handle& file);
Result OpenScratchFile(const Scratch& scratch, Handle& file);
// Removes the file and its directory; with `keep`, leaves both for the user.
void ReleaseScratch(Scratch& scratch, bool keep);
// From now until ReleaseScratch the file holds what the user typed: a
// signal that ends the process keeps it and its directory, and where it
// comes while the user is asked (AskingUser), writes `words` (UTF-8: where
// the edit is kept, and how to take it in) to standard error as it ends.
void KeepScratchOnEnd(const char* words);

// The length of an environment variable's value (0 when unset or empty),
// and as much of it as fits in `buffer`, NUL-terminated; as UTF-8 on
// Windows.
std::uint32_t EnvironmentValue(const char* name, char* buffer, std::uint32_t size);
// The command line as the system gave it, as UTF-8 text, where the system
// gives it whole: on Windows, whose main() has the arguments in the ANSI
// code page, with every character that page lacks lost. False elsewhere,
// where main()'s arguments are what the program was given. `length` is its
// length in bytes; it is written, NUL-terminated, when `size` has room.
bool CommandLineText(char* buffer, std::uint32_t size, std::uint32_t& length);
// The editor used when the environment names none.
const char* DefaultEditor();
// Runs an editor's command (as the user's shell reads it) on a file and
// waits for it; `status` is its exit status, or -1 when it did not exit
// (it was killed or ended by a signal, which the shell reports as a status
// above 128; on Windows, it ended with an error status such as a crash's).
// The editor starts with the signal dispositions this process started
// with. While it runs, the keys that interrupt and quit are the editor's
// alone, as with system(). Every other signal that would end this process
// (a hang-up, a termination; on Windows the console's closing) waits from
// the editor's start until LetSignalsIn, so that the caller can keep what
// was edited: `interrupted` says that one came while the editor ran, and
// EndingSignalWaits that one waits at any time.
Result RunEditor(const char* command, const char* file, int& status, bool& interrupted);
bool EndingSignalWaits();
// While the user is asked a question (true) the signals that wait are let
// in, and end the process as KeepScratchOnEnd says; then (false) they wait again.
void AskingUser(bool asking);
// The edit is dealt with: a signal that waited takes its course, and ends
// the process as it would have (on Windows, as the console's closing does).
void LetSignalsIn();

// The system's own words for a refusal, by its code and the reason that
// came with it (a call's Result, or a save's Save::Reason): "Is a
// directory", as UTF-8. A reason of 0, or one that is not the code's, gives
// the code's usual words.
void SystemErrorText(std::int32_t code, std::int32_t reason, char* text, std::uint32_t size);

// A catalog of messages built into a program, as msgfmt writes one (a .mo
// image), for one language ("cs").
struct BuiltInCatalog {
    const char* language;
    const unsigned char* image;
    std::uint32_t size;
};
// Messages in the user's language, chosen once, at start. POSIX: gettext's
// catalog of `domain` in `directory`, for the locale and LANGUAGE. Windows,
// which has no gettext: the built-in catalog of the language that LANGUAGE
// names first, or else of the user's interface language.
void ChooseLanguage(const char* domain, const char* directory, const BuiltInCatalog* catalogs, std::uint32_t count);
// The words for `text` in the language chosen, as UTF-8 (WriteText puts
// them in the reader's character set); `text` itself when none.
const char* Translate(const char* text);
// The same for a message whose words follow a number `n`: its form for n
// by the language's rule; `singular` or `plural` by English's when none.
const char* TranslatePlural(const char* singular, const char* plural, std::uint64_t n);

// The locale's character set by name ("UTF-8"); false in the C locale, which
// names none (on Windows, the ANSI code page, always). Files of text are
// in it unless they say otherwise.
bool LocaleCharset(char* name, std::uint32_t size);
// Whether the user writes numbers with a decimal comma, as the user's
// spreadsheets then read them (and split CSV by ';'): the locale's
// LC_NUMERIC on POSIX; on Windows the user's decimal mark, or a list
// separator of ';'.
bool DecimalComma();
// The character set that names typed at this system arrive in, which prac
// stores as they come: the locale's on POSIX (false in the C locale, where
// they are bytes); on Windows the console's input code page, or the OEM
// code page when there is no console.
bool TypedCharset(char* name, std::uint32_t size);

// Text for a person on standard output or standard error, given as UTF-8
// (bytes that are no UTF-8 are taken as the locale's). On a Windows console
// it is written as Unicode characters, right in any code page; elsewhere in
// the character set the reader expects (TextCharset), a character that set
// lacks as '?'. In the C locale the bytes go as they are.
enum class Stream { Output, Error };
Result WriteText(Stream stream, const char* utf8, std::uint32_t size);
// Whether the stream is a Windows console, which shows characters rather
// than bytes: text for it goes through WriteText. False on POSIX, where a
// terminal reads the locale's bytes.
bool StreamIsConsole(Stream stream);
// The character set of text written to a standard stream that is not a
// console: the locale's on POSIX (false in the C locale); on Windows the
// console's output code page, or the ANSI one without a console.
bool TextCharset(char* name, std::uint32_t size);

// Character sets by name ("UTF-8", "CP1250", "ISO-8859-2"...); the empty
// name is the locale's (on Windows, the ANSI code page).
bool CharsetKnown(const char* charset);
// Bytes to Unicode code points; false when they are not text in the set.
bool DecodeText(const char* charset, const unsigned char* bytes, std::uint32_t count, std::uint32_t* codePoints,
                std::uint32_t capacity, std::uint32_t& decoded);
// Code points to bytes; false when the set lacks one of them.
bool EncodeText(const char* charset, const std::uint32_t* codePoints, std::uint32_t count, unsigned char* bytes,
                std::uint32_t capacity, std::uint32_t& encoded);

}  // namespace platform
