// The commands of pracdat; each returns the exit status.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "pracdat/exchange.h"
#include "pracdat/options.h"
#include "pracdat/register_file.h"
#include "save/save.h"

namespace pracdat {

int Show(const Options& options);
int Check(const Options& options);
int Export(const Options& options);
int Import(const Options& options);
int Edit(const Options& options);
int Diff(const Options& options);
int Undo(const Options& options);

// Every command: its name, its options and operands, and which of the above runs it.
std::span<const Command> CommandTable();

// Shared by the commands.

// Reads the register a command works on: 0; with a message, 1 for a file
// that is plainly no register (unless `force`d), 2 when it cannot be read.
int ReadRegisterOf(const std::string& file, bool force, Register& content);
// The register as an exchange text for export or (`edit`) edit, with a
// warning when check would find anything; false, with a message for each
// name that cannot be written.
bool ExportForUser(const std::string& file, const Register& content, Format format, char separator,
                   const Charsets& charsets, bool bom, bool edit, std::string& text);

// The register as an exchange text, in the text's encoding (with a UTF-8
// byte-order mark first when `bom`): what prac loads, names converted where
// asked; false, with the records whose names cannot be written.
bool ExportText(const Register& content, Format format, char separator, const Charsets& charsets, bool bom,
                std::string& text, std::vector<Problem>& problems);
// The format of an input: as given, else by its name's ending, else by its text.
Format FormatOf(const std::string& name, const std::string& text, const std::optional<Format>& given);
// Every row of an exchange input as a record: its text read in its
// encoding, then by its format; false, with every problem in line order.
// `warnings` holds what was done to rows that are right (a name cut).
bool ReadWorkers(const std::string& bytes, const std::string& name, const std::optional<Format>& format,
                 const Charsets& charsets, LongNames longNames, std::vector<roster::TWorker>& workers,
                 std::vector<Problem>& problems, std::vector<Problem>& warnings);
// What a save did, on standard error: "FILE: saved 5 workers (before: 7)";
// and what a dry run would do.
void ReportSaved(const std::string& file, std::size_t saved, bool existed, std::size_t had);
void ReportWouldSave(const std::string& file, std::size_t saved, bool existed, std::size_t had);
// Where the register a save replaced is kept, and the command that puts it
// back (`undone`: the save was undo's); or that none could be kept, and
// why, said even when `quiet`.
void ReportStepBack(const std::string& file, const platform::StepBackOutcome& kept, bool undone, bool quiet);
// What is said of a register that was not saved: that it is unchanged, or,
// where there was none, that nothing is saved.
std::string UnchangedWords(const std::string& file, bool existed);
// Whether a file of that name exists, for those words.
bool Exists(const std::string& file);
// INPUT:LINE: field: what, a line each, on standard error.
void ReportProblems(const std::string& input, const std::vector<Problem>& problems);
// The device that Windows takes a name for, in any folder, whatever its
// extension, case, or trailing dots and blanks ("AUX" for "aux.dat",
// "Con .txt" or "nul."); empty for the name of a file.
std::string ReservedDeviceName(const std::string& path);
// Whether a register may be saved to `file`: on a system that takes such
// names for devices, never to a device's unless --force; false, with a
// message that says why, when not.
bool MaySaveTo(const std::string& file, const Options& options);

}  // namespace pracdat
