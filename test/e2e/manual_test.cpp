// The manual's examples run as shown: every command of the EXAMPLES section,
// in order, in one shell, must print exactly the lines the manual shows
// under it. They run from an empty directory and again from one that holds
// a register, since a reader may try them anywhere. So do the README's
// shell sessions, each section's in one shell, where its text starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/records.h"

namespace {

struct Example {
    std::string command;
    std::vector<std::string> output;
};

std::string Capture(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "$ command" lines, each followed by its output; a here-document runs on
// to its terminator.
std::vector<Example> ExamplesIn(const std::vector<std::string>& block) {
    std::vector<Example> examples;
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (block[i].compare(0, 2, "$ ") == 0) {
            Example example{block[i].substr(2), {}};
            std::smatch found;
            if (std::regex_search(example.command, found, std::regex("<<'([A-Z]+)'"))) {
                const std::string terminator = found[1];
                while (++i < block.size() && block[i] != terminator) example.command += "\n" + block[i];
                example.command += "\n" + terminator;
            }
            examples.push_back(example);
        } else if (!examples.empty()) {
            examples.back().output.push_back(block[i]);
        }
    }
    return examples;
}

// The commands and their output, from the page as a reader sees it: in the
// section of examples ("EXAMPLES", in Czech "PŘÍKLADY"), indented blocks.
std::vector<Example> ExamplesOf(const std::string& page, const std::string& heading, bool utf8) {
    const std::vector<std::string> lines = Lines(Capture(
        std::string("groff ") + (utf8 ? "-k -man -Tutf8" : "-man -Tascii") + " -t -P-cbou '" + page + "' 2>/dev/null"));
    const std::string indent(14, ' ');
    std::vector<std::string> block;
    bool inExamples = false, inBlock = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!line.empty() && line[0] != ' ') {
            inExamples = line == heading;
            continue;
        }
        if (!inExamples) continue;
        if (line.compare(0, indent.size(), indent) == 0) {
            block.push_back(line.substr(indent.size()));
            inBlock = true;
        } else if (!line.empty()) {
            inBlock = false;  // the text between two blocks
        } else if (inBlock) {
            // An empty line belongs to a block when the block goes on after it.
            std::size_t next = i;
            while (next < lines.size() && lines[next].empty()) ++next;
            if (next < lines.size() && lines[next].compare(0, indent.size(), indent) == 0) block.push_back("");
        }
    }
    return ExamplesIn(block);
}

// The commands and their output in the shell blocks of one section of a
// Markdown file (a "## " heading).
std::vector<Example> ExamplesOfSection(const std::string& file, const std::string& heading) {
    std::vector<std::string> block;
    bool inSection = false, inBlock = false;
    for (const std::string& line : Lines(e2e::ReadFile(file))) {
        if (line.compare(0, 3, "## ") == 0) inSection = line == "## " + heading;
        if (!inSection) continue;
        if (line.compare(0, 3, "```") == 0) {
            inBlock = !inBlock && line == "```sh";
        } else if (inBlock) {
            block.push_back(line);
        }
    }
    return ExamplesIn(block);
}

// A line of the manual matches a line of output; an italic "offset" in the
// page (in Czech "posun") stands for the eight hexadecimal digits of a report.
bool Matches(const std::string& shown, const std::string& printed) {
    std::size_t at = std::string::npos;
    for (const char* wildcard : {" at offset.", " at posun."})
        if (at == std::string::npos) at = shown.find(wildcard);
    if (at == std::string::npos) return shown == printed;
    const std::string head = shown.substr(0, at) + " at ";
    return printed.size() == head.size() + 9 && printed.compare(0, head.size(), head) == 0 &&
           std::regex_match(printed.substr(head.size()), std::regex("[0-9A-F]{8}\\."));
}

void RunExamples(const std::vector<Example>& examples, const std::optional<std::string>& registerBytes,
                 const std::string& locale = "C") {
    ASSERT_GE(examples.size(), 3u) << "no examples found";

    char pattern[] = "/tmp/prac-manual-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string scratch = pattern;
    if (registerBytes) e2e::WriteFile(scratch + "/prac.dat", *registerBytes);
    std::string script;
    for (std::size_t i = 0; i < examples.size(); ++i)
        // The marker keeps the status of the command before it, for "echo $?".
        script += "status=$?; echo '@@ " + std::to_string(i) + "'; (exit $status)\n" + examples[i].command + "\n";
    e2e::WriteFile(scratch + "/.examples", script);
    const std::string binary = e2e::Binary();
    const std::string programs = binary.substr(0, binary.find_last_of('/'));
    const std::string printed =
        Capture("cd '" + scratch + "' && PATH='" + programs + "':\"$PATH\" TMPDIR='" + scratch + "' LC_ALL=" + locale +
                " PRACDAT_LOCALEDIR='" + e2e::CatalogDirectory() + "' sh .examples 2>&1");
    e2e::RemoveTree(scratch);

    std::vector<std::vector<std::string>> outputs;
    for (const std::string& line : Lines(printed)) {
        if (line.compare(0, 3, "@@ ") == 0) {
            outputs.emplace_back();
        } else if (!outputs.empty()) {
            outputs.back().push_back(line);
        }
    }
    ASSERT_EQ(outputs.size(), examples.size()) << printed;
    for (std::size_t i = 0; i < examples.size(); ++i) {
        const std::vector<std::string>& shown = examples[i].output;
        const std::vector<std::string>& got = outputs[i];
        bool same = shown.size() == got.size();
        for (std::size_t line = 0; same && line < shown.size(); ++line) same = Matches(shown[line], got[line]);
        EXPECT_TRUE(same) << "$ " << examples[i].command << "\nthe manual shows:\n"
                          << ::testing::PrintToString(shown) << "\nit printed:\n"
                          << ::testing::PrintToString(got);
    }
}

class ManualExamples : public ::testing::TestWithParam<const char*> {};

TEST_P(ManualExamples, RunAsShownFromAnEmptyDirectoryAndBesideARegister) {
    if (e2e::OnWindows()) GTEST_SKIP() << "the examples are POSIX shell sessions";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "the examples run the programs by name, as this machine's";
    if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "no groff";
    const std::string page = std::string(PRAC_MANUAL_DIR) + "/" + GetParam();
    // The Czech pages show what a Czech user sees: Czech words, Czech numbers.
    const bool czech = std::string(GetParam()).compare(0, 3, "cs/") == 0;
    const std::vector<Example> examples =
        czech ? ExamplesOf(page, "P\xc5\x98\xc3\x8dKLADY", true) : ExamplesOf(page, "EXAMPLES", false);
    const std::string locale = czech ? "cs_CZ.UTF-8" : "C";
    {
        SCOPED_TRACE("from an empty directory");
        RunExamples(examples, std::nullopt, locale);
    }
    {
        SCOPED_TRACE("beside a register");
        RunExamples(examples, e2e::Record("Stary", 60, 1234.5), locale);
    }
}

struct ReadmeSection {
    const char* heading;
    std::optional<std::string> registerBytes;  // what prac.dat holds before
    friend void PrintTo(const ReadmeSection& section, std::ostream* out) { *out << section.heading; }
};

class ReadmeSessions : public ::testing::TestWithParam<ReadmeSection> {};

TEST_P(ReadmeSessions, RunAsShown) {
    if (e2e::OnWindows()) GTEST_SKIP() << "the sessions are POSIX shell sessions";
    if (e2e::Target() != nullptr) GTEST_SKIP() << "the sessions run the programs by name, as this machine's";
    RunExamples(ExamplesOfSection(PRAC_README, GetParam().heading), GetParam().registerBytes, "C.UTF-8");
}

// The clerk's day starts where there is no register yet; the recipe for
// Czech Windows beside one typed on a Czech console, the names in CP852 and
// the second 20 bytes there.
INSTANTIATE_TEST_SUITE_P(Readme, ReadmeSessions,
                         ::testing::Values(ReadmeSection{"A clerk's day", std::nullopt},
                                           ReadmeSection{"Registers from Czech Windows",
                                                         e2e::Record("Ji\xfd\xa1 Nov\xa0k", 35, 25000.5) +
                                                             e2e::Record("Zden\xd8k Krasoprstick\xec", 41, 18000)}),
                         [](const ::testing::TestParamInfo<ReadmeSection>& param) {
                             std::string name;
                             for (const char* c = param.param.heading; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

INSTANTIATE_TEST_SUITE_P(Pages, ManualExamples, ::testing::Values("prac.1", "pracdat.1", "cs/prac.1", "cs/pracdat.1"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
