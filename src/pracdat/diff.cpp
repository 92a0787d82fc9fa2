// pracdat diff: how one register differs from another, as import and edit
// say it of a save, with diff's statuses.
#include <string>

#include "pracdat/changes.h"
#include "pracdat/commands.h"
#include "pracdat/output.h"
#include "pracdat/register_file.h"
#include "pracdat/words.h"

namespace pracdat {

int Diff(const Options& options) {
    const std::string& old = options.operands[0];
    const std::string& now = options.operands[1];
    if (old == "-" && now == "-") return UsageError(Say("standard input can be only one of the registers"));
    Register before, after;
    // 2 for trouble, as diff has it: a file that cannot be read or is no register.
    if (ReadRegisterOf(old, options.force, before) != 0 || ReadRegisterOf(now, options.force, after) != 0) return 2;
    const Comparison comparison = CompareRegisters(before, after);
    std::string text;
    for (const std::string& line : ChangeLines(before, after, comparison, options.charsets, 0)) text += line + "\n";
    if (!WriteOutText(text)) return 2;
    return comparison.Same() ? 0 : 1;
}

}  // namespace pracdat
