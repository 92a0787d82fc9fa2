#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "pracdat/command_line.h"
#include "pracdat/commands.h"
#include "pracdat/output.h"
#include "pracdat/words.h"

namespace pracdat {
namespace {

void SayLockWait(const char* name) {
    Message(Say("%1: another program is saving or reading it; waiting up to %2 seconds",
                {name, std::to_string(platform::LockWaitSeconds)}));
}

int Run(int argc, char** argv) {
    ChooseLanguage();
    platform::SetLockWaitNotice(SayLockWait);
    // File names as the user typed them, UTF-8 from here on.
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> words;
    for (std::string& argument : arguments) words.push_back(argument.data());
    words.push_back(nullptr);
    Options options;
    if (!ParseOptions(static_cast<int>(arguments.size()), words.data(), CommandTable(), options)) return 2;
    if (options.help) return WriteOutText(HelpText()) ? 0 : 1;
    if (options.version) return WriteOutText(VersionText()) ? 0 : 1;
    // pracdat's texts and tables are bounded, but memory may still run out:
    // said as any failure of the system is, and nothing is saved (a save
    // gives itself up when its check runs out).
    try {
        return options.run(options);
    } catch (const std::bad_alloc&) {
        Message(ErrorText(platform::CodeNotEnoughMemory));
        return 1;
    }
}

}  // namespace
}  // namespace pracdat

int main(int argc, char** argv) {
    platform::StartUp();
    platform::ExitProcess(pracdat::Run(argc, argv));
}
