#include <string>

#include "platform/platform.h"
#include "pracdat/commands.h"
#include "pracdat/detect.h"
#include "pracdat/findings.h"
#include "pracdat/output.h"
#include "pracdat/register_file.h"
#include "pracdat/strings.h"
#include "pracdat/words.h"
#include "save/save.h"

namespace pracdat {

namespace {

// A command that removes the file, for the user's own shell.
std::string RemoveCommand(const std::string& path) {
#ifdef _WIN32
    return "del " + ShellWord(path);
#else
    return "rm -- " + ShellWord(path);
#endif
}

void Leftover(const char* path, void* context) {
    auto& leftovers = *static_cast<std::vector<std::string>*>(context);
    leftovers.push_back(path);
}

}  // namespace

int Check(const Options& options) {
    const std::string file = RegisterOperand(options);
    Register content;
    if (const int read = ReadRegisterOf(file, options.force, content)) return read;
    const std::string shown = Shown(file);
    std::string report;
    const std::vector<Finding> findings = FindingsOf(content);
    for (const Finding& finding : findings)
        report += RecordLine(shown, finding.record,
                             finding.pracStops ? Say("%1 (prac stops)", {finding.what}) : finding.what) +
                  "\n";
    // Names in another set than the one they are taken for read wrong everywhere.
    const NamesVerdict verdict = JudgeNames(NamesOf(content.records), RegisterCharset(options.charsets));
    if (verdict.kind != NamesVerdict::Fine) report += VerdictWords(shown, verdict) + "\n";
    // What a killed save left beside the register; nothing removes it by itself.
    std::vector<std::string> leftovers;
    if (file != "-") platform::FindLeftovers(file.c_str(), Leftover, &leftovers);
    for (const std::string& path : leftovers)
        report += Say("%1: %2 was left by a save that was killed; when no save is running, remove it: %3",
                      {file, path, RemoveCommand(path)}) +
                  "\n";
    // A journal that reading the register could not roll back.
    char journal[8192];
    const bool journalLeft = file != "-" && platform::FindJournal(file.c_str(), journal, sizeof journal);
    if (journalLeft)
        report += Say("%1: %2 is the journal of a rewrite that was cut short, and it was not rolled back: it is "
                      "another user's, or this user may not write the register; the register may mix old and new "
                      "records until its owner reads it",
                      {file, journal}) +
                  "\n";
    if (!WriteOutText(report)) return 2;
    return findings.empty() && leftovers.empty() && !journalLeft && verdict.kind == NamesVerdict::Fine ? 0 : 1;
}

}  // namespace pracdat
