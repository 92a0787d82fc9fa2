#include <string>

#include "numeric/salary_text.h"
#include "platform/platform.h"
#include "pracdat/commands.h"
#include "pracdat/detect.h"
#include "pracdat/findings.h"
#include "pracdat/output.h"
#include "pracdat/register_file.h"
#include "pracdat/words.h"
#include "register/worker_text.h"

namespace pracdat {

using namespace numeric;
using namespace roster;

namespace {

// The line of a worker as prac lists it; as text (`asText`), the name
// read in its set, padded to 20 characters in place of its bytes.
std::string Line(std::size_t slot, const TWorker& worker, const Charsets& charsets, bool asText) {
    WorkerLine line;
    FormatWorkerLine(static_cast<std::int32_t>(slot), worker, line);
    const std::string text(line.text, line.Length());
    if (!asText) return text;
    std::size_t characters = 0;
    const std::string name = NameForDisplay(charsets, NameOf(worker), characters);
    const std::size_t blanks = characters < NameWidth ? NameWidth - characters : 0;
    return text.substr(0, line.Begin(NameItem)) + std::string(blanks, ' ') + name + text.substr(line.ends[NameItem]);
}

}  // namespace

int Show(const Options& options) {
    const std::string file = RegisterOperand(options);
    Register content;
    if (ReadRegisterOf(file, options.force, content) != 0) return 1;
    const std::string shown = Shown(file);
    // prac's bytes, to a file or a pipe; characters, where the names' set is
    // named or a Windows console shows them.
    const bool asText = options.charsets.Converting() || platform::StreamIsConsole(platform::Stream::Output);
    std::string listing;
    const std::size_t loaded = content.records.size();
    for (std::size_t i = 0; i < loaded; ++i) {
        std::string line = Line(i + 1, content.records[i], options.charsets, asText);
        // prac could not go on with this one: shown all the same, and marked.
        if (IsNaN(content.records[i].Salary)) line.insert(line.size() - 2, "  <- " + Say("not a number"));
        listing += line;
    }
    // The listing is prac's; what check finds, prac would not have written.
    for (const Finding& finding : FindingsOf(content)) Message(RecordLine(shown, finding.record, finding.what));
    const NamesVerdict verdict = JudgeNames(NamesOf(content.records), RegisterCharset(options.charsets));
    if (verdict.kind != NamesVerdict::Fine) Message(VerdictWords(shown, verdict));
    return (asText ? WriteOutText(listing) : WriteOut(listing)) ? 0 : 1;
}

}  // namespace pracdat
