#include <string>

#include "pracdat/commands.h"
#include "pracdat/findings.h"
#include "pracdat/output.h"
#include "pracdat/register_file.h"

namespace pracdat {

int Check(const Options& options) {
    const std::string file = RegisterOperand(options);
    Register content;
    if (!ReadRegisterOf(file, content)) return 2;
    std::string report;
    const std::vector<Finding> findings = FindingsOf(content);
    for (const Finding& finding : findings)
        report += file + ": record " + std::to_string(finding.record) + ": " + finding.what +
                  (finding.pracStops ? " (prac stops)" : "") + "\n";
    if (!WriteOut(report)) return 2;
    return findings.empty() ? 0 : 1;
}

}  // namespace pracdat
