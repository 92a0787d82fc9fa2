// The commands of pracdat; each returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "pracdat/exchange.h"
#include "pracdat/options.h"
#include "pracdat/register_file.h"

namespace pracdat {

int Show(const Options& options);
int Check(const Options& options);
int Export(const Options& options);
int Import(const Options& options);
int Edit(const Options& options);

// Shared by the commands.

// Reads the register a command works on; false, with a message, when it cannot.
bool ReadRegisterOf(const std::string& file, Register& content);
// The register as an exchange text for export or edit, with a warning when
// check would find anything (`holder` is what then holds only what prac
// loads); false, with a message for each name that cannot be written.
bool ExportForUser(const std::string& file, const Register& content, Format format, char separator,
                   const Charsets& charsets, const char* holder, std::string& text);

// The register as an exchange text: what prac loads, names converted where
// asked; false, with the records whose names cannot be written.
bool ExportText(const Register& content, Format format, char separator, const Charsets& charsets,
                std::string& text, std::vector<Problem>& problems);
// The format of an input: as given, else by its name's ending, else by its text.
Format FormatOf(const std::string& name, const std::string& text, const std::optional<Format>& given);
// Every row of an exchange text as a record; false, with every problem in line order.
bool ReadWorkers(const std::string& text, Format format, const Charsets& charsets, std::vector<TWorker>& workers,
                 std::vector<Problem>& problems);
// INPUT:LINE: field: what is wrong, a line each, on standard error.
void ReportProblems(const std::string& input, const std::vector<Problem>& problems);

}  // namespace pracdat
