// The layering checker over small trees: a clean one, and the same with
// one rule broken at a time, each of which it must name.
#include "rules/layering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string Architecture = R"(# Architecture

| Folder | What it is | Uses |
|---|---|---|
| `src/app/` | the program (`main.cpp`) | lib, platform |
| `src/lib/` | what it shares | platform (headers), portability |
| `src/platform/` | the door to the system | portability |
| `src/portability/` | the compilers' differences | — |
| `po/` | catalogs | — |
)";

// A tree that keeps every rule: the cases below break one each.
const std::map<std::string, std::string> CleanFiles = {
    {"src/app/main.cpp",
     "#include \"app/run.h\"\n#include \"lib/text.h\"\n\n#include <cstdio>\n\n"
     "int main() { return Run(); }\n"},
    {"src/app/run.h", "#pragma once\n#include \"platform/platform.h\"\nint Run();\n"},
    {"src/app/run.cpp", "#include \"app/run.h\"\nint Run() { return platform::Write(1); }\n"},
    {"src/lib/text.h", "#pragma once\n#include <string>\n#include \"portability/portability.h\"\n"},
    {"src/lib/text.cpp", "#include \"lib/text.h\"\n#include \"platform/platform.h\"\n"},
    {"src/platform/platform.h", "#pragma once\n#include <cstdint>\n#include \"portability/portability.h\"\n"},
    {"src/platform/internal.h", "#pragma once\n#include <fcntl.h>\n"},
    {"src/platform/posix.cpp",
     "#include <unistd.h>\n\n#include \"internal.h\"\n#include \"platform/platform.h\"\n"
     "int Write(int d) { return ::write(d, \"\", 0); }\n"},
    {"src/portability/portability.h", "#pragma once\n#ifdef _MSC_VER\n#include <intrin.h>\n#endif\n"},
};

// One run of the checker: what differs from the clean tree and what must be said about it. Cases
// fills the members by position, so their order matters.
struct Case {
    // Becomes the test's name once spaces and signs are replaced, so two cases must still differ
    // after that.
    const char* name;
    std::map<std::string, std::string> files;  // replaced or added; an empty text removes the file
    // Their number counts too: a problem beside the expected ones fails the case, so a change that
    // breaks two rules at once lists both.
    std::vector<std::string> problems;         // a part of each problem expected, in any order
    // Cases is filled at start-up in the order of the source, so Architecture has to stand above
    // it.
    std::string architecture = Architecture;
};

std::string Line(const std::string& code) { return "#include \"app/run.h\"\nvoid F() {\n" + code + "\n}\n"; }

// A case replaces a file whole, so the new text has to keep the includes that other rules ask for.
// In the clean tree text.cpp is the one file of lib that includes platform, so the case that drops
// this include expects "lib is said to use platform" as well.
const Case Cases[] = {
    {"clean", {}, {}},
    // What a folder may use.
    {"folder used that may not be",
     {{"src/lib/text.cpp", "#include \"lib/text.h\"\n#include \"app/run.h\"\n"}},
     {"src/lib/text.cpp:2: lib includes app/run.h, but ARCHITECTURE.md lets it use only platform, portability",
      "lib is said to use platform, but includes nothing of it"}},
    {"folder used through a header",
     {{"src/lib/text.h", "#pragma once\n#include \"app/run.h\"\n#include \"portability/portability.h\"\n"}},
     {"src/lib/text.h:2: lib includes app/run.h"}},
    {"folder said to be used, not used",
     {{"src/app/main.cpp", "#include \"app/run.h\"\nint main() { return Run(); }\n"}},
     {"ARCHITECTURE.md:5: app is said to use lib, but includes nothing of it"}},
    {"folder without a row", {{"src/extra/extra.h", "#pragma once\n"}}, {"ARCHITECTURE.md: no row for src/extra/"}},
    {"row without a folder",
     {},
     {"ARCHITECTURE.md:10: a row for src/gone/, which has no file"},
     Architecture + "| `src/gone/` | nothing now | — |\n"},
    {"use of a folder the table does not have",
     {},
     {"lib uses \"numbers\", which is no folder of the table"},
     std::string(Architecture).replace(Architecture.find("platform (headers)"), 0, "numbers, ")},
    {"folders that use each other in the table",
     {},
     {"folders that use each other: platform -> portability -> platform",
      "portability is said to use platform, but includes nothing of it"},
     std::string(Architecture).replace(Architecture.find("| — |"), std::string("| — |").size(), "| platform |")},
    {"include of no file",
     {{"src/app/run.cpp", "#include \"app/run.h\"\n#include \"lib/gone.h\"\nint Run() { return 0; }\n"}},
     {"src/app/run.cpp:2: includes \"lib/gone.h\", which is no file of src/"}},
    {"include in a comment is none",
     {{"src/lib/text.cpp",
       "#include \"lib/text.h\"\n#include \"platform/platform.h\"\n/*\n#include \"app/run.h\"\n*/\n"
       "// #include <unistd.h>\n"}},
     {}},
    // Cycles between units, a header and its source together.
    {"cycle through sources",
     {{"src/lib/words.h", "#pragma once\n"},
      {"src/lib/words.cpp", "#include \"lib/words.h\"\n#include \"lib/text.h\"\n"},
      {"src/lib/text.cpp", "#include \"lib/text.h\"\n#include \"lib/words.h\"\n#include \"platform/platform.h\"\n"}},
     {"include cycle: lib/text -> lib/words -> lib/text (src/lib/text.cpp:2 includes lib/words.h; "
      "src/lib/words.cpp:2 includes lib/text.h)"}},
    {"cycle of three headers",
     {{"src/lib/a.h", "#pragma once\n#include \"lib/b.h\"\n"},
      {"src/lib/b.h", "#pragma once\n#include \"c.h\"\n"},
      {"src/lib/c.h", "#pragma once\n#include \"lib/a.h\"\n"}},
     {"include cycle: lib/a -> lib/b -> lib/c -> lib/a"}},
    // System headers outside src/platform/, and what reaches them.
    {"unistd.h in the program",
     {{"src/app/run.cpp", "#include \"app/run.h\"\n#include <unistd.h>\n"}},
     {"src/app/run.cpp:2: includes <unistd.h>, a system header: only src/platform/ includes those"}},
    {"sys/stat.h in what is shared",
     {{"src/lib/text.cpp", "#include \"lib/text.h\"\n#include \"platform/platform.h\"\n#include <sys/stat.h>\n"}},
     {"src/lib/text.cpp:3: includes <sys/stat.h>, a system header"}},
    {"windows.h behind a condition",
     {{"src/lib/text.h",
       "#pragma once\n#include \"portability/portability.h\"\n#ifdef _WIN32\n#include <windows.h>\n"
       "#endif\n"}},
     {"src/lib/text.h:4: includes <windows.h>, a system header"}},
    {"a C header in its C form",
     {{"src/app/run.h", "#pragma once\n#include <stdio.h>\n#include \"platform/platform.h\"\n"}},
     {"src/app/run.h:2: includes <stdio.h>, a system header"}},
    {"the C++ library's door to files",
     {{"src/app/run.h", "#pragma once\n#include <fstream>\n#include \"platform/platform.h\"\n"}},
     {"src/app/run.h:2: includes <fstream>, a system header"}},
    {"a compiler's header outside portability",
     {{"src/app/run.h", "#pragma once\n#include <intrin.h>\n#include \"platform/platform.h\"\n"}},
     {"src/app/run.h:2: includes <intrin.h>, a system header"}},
    {"platform's internal header",
     {{"src/app/run.h", "#pragma once\n#include \"platform/platform.h\"\n#include \"platform/internal.h\"\n"}},
     {"src/app/run.h:3: reaches <fcntl.h>, a system header, through platform/internal.h"}},
    {"a system header behind platform's public one",
     {{"src/platform/platform.h", "#pragma once\n#include \"portability/portability.h\"\n#include \"internal.h\"\n"}},
     {"src/app/run.h:2: reaches <fcntl.h>, a system header, through platform/platform.h -> platform/internal.h",
      "src/lib/text.cpp:2: reaches <fcntl.h>"}},
    // Calls of the system outside src/platform/.
    {"write called",
     {{"src/app/run.cpp", Line("    write(1, \"x\", 1);")}},
     {"src/app/run.cpp:3: calls write(), which asks the system: only src/platform/ does"}},
    {"global close", {{"src/app/run.cpp", Line("    ::close(3);")}}, {"calls close()"}},
    {"returned", {{"src/app/run.cpp", Line("    return write(1, \"\", 0);")}}, {"calls write()"}},
    {"returned from the global namespace",
     {{"src/app/run.cpp", Line("    return ::write(1, \"\", 0);")}},
     {"calls write()"}},
    {"the C library's getenv",
     {{"src/app/run.cpp", Line("    const char* home = std::getenv(\"HOME\");")}},
     {"calls getenv()"}},
    {"in a condition", {{"src/app/run.cpp", Line("    if (fork() == 0) return;")}}, {"calls fork()"}},
    {"after a number with separators",
     {{"src/app/run.cpp", Line("    const int big = 1'000; std::exit(big); const char q = '\\'';")}},
     {"calls exit()"}},
    {"members, namespaces, comments and strings are no calls",
     {{"src/app/run.cpp", Line("    file.write(1);\n    stream->read(2);\n    platform::Exit(1);\n"
                               "    words::open(\"x\");\n    // write(1);\n    Say(\"write(1) failed\");\n"
                               "    /* close(2); */\n    ReadRegister(\"prac.dat\");")}},
     {}},
    {"a name of the file's own",
     {{"src/app/run.cpp", Line("    auto read = [](int) { return 0; };\n    read(1);")}},
     {}},
    {"a declaration",
     {{"src/app/run.h", "#pragma once\n#include \"platform/platform.h\"\nint Run();\nint time(int);\n"}},
     {}},
    {"platform calls the system", {{"src/platform/posix.cpp", "#include <unistd.h>\nvoid F() { close(3); }\n"}}, {}},
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages, where
// it would otherwise print the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Layering : public ::testing::TestWithParam<Case> {};

// Builds the tree in memory, without ReadTree, and compares both ways: the count shows that
// nothing more was found than expected, the loop that each expected part is in some problem.
TEST_P(Layering, NamesWhatBreaksARule) {
    const Case& c = GetParam();
    std::map<std::string, std::string> files = CleanFiles;
    for (const auto& [path, text] : c.files) {
        // The empty text is the sign to remove a file, so a case cannot try a file that is there
        // but empty.
        if (text.empty())
            files.erase(path);
        else
            files[path] = text;
    }
    rules::Tree tree{c.architecture, {}};
    for (const auto& [path, text] : files) tree.files.push_back({path, text});
    const std::vector<std::string> problems = rules::Check(tree);

    std::string all;
    for (const std::string& problem : problems) all += "\n  " + problem;
    // An EXPECT, so that the loop below still runs and names the part that is missing. For the
    // case "clean", with no part to look for, this is the whole test.
    EXPECT_EQ(problems.size(), c.problems.size()) << "found:" << all;
    for (const std::string& expected : c.problems) {
        bool found = false;
        // A part is enough, in whatever order the checker reports: "calls close()" is found
        // without the path and line in front of it.
        for (const std::string& problem : problems) found = found || problem.find(expected) != std::string::npos;
        EXPECT_TRUE(found) << "expected: " << expected << "\nfound:" << all;
    }
}

// Makes one test of each case. GoogleTest takes only letters, digits and underscores in a name and
// refuses two that are equal.
INSTANTIATE_TEST_SUITE_P(Trees, Layering, ::testing::ValuesIn(Cases), [](const ::testing::TestParamInfo<Case>& param) {
    std::string name = param.param.name;
    // "sys/stat.h in what is shared" becomes "sys_stat_h_in_what_is_shared". The cast is needed
    // because isalnum is undefined for a negative char.
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// The tree as read from a directory: C++ files under src/ alone, with
// their paths from the root.
TEST(LayeringTree, ReadFromADirectory) {
    // An array and not a pointer to the literal, because mkdtemp writes the directory's name over
    // the six X.
    char directory[] = "/tmp/prac-layering-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::filesystem::path root = directory;
    // The folders are made first, as ofstream makes none. The stream is a temporary, closed at the
    // end of its statement, so the text is on disk before ReadTree looks.
    auto write = [&](const std::string& path, const std::string& text) {
        std::filesystem::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    };
    write("ARCHITECTURE.md", Architecture);
    for (const auto& [path, text] : CleanFiles) write(path, text);
    // Neither this file nor the next may be read: one is under src/ but no C++ file, the other a
    // C++ file outside src/. Reading either would change the number of files.
    write("src/app/notes.txt", "#include <unistd.h>\n");
    write("test/app_test.cpp", "#include <unistd.h>\n#include \"app/run.h\"\n");
    // Written over the clean run.cpp, so the number of files stays that of CleanFiles while one
    // rule is broken.
    write("src/app/run.cpp", "#include \"app/run.h\"\n#include <sys/wait.h>\n");

    const rules::Tree tree = rules::ReadTree(root);
    const std::vector<std::string> problems = rules::Check(tree);
    // Done before the expectations, since a failing ASSERT ends the test at once and would leave
    // the directory behind.
    std::filesystem::remove_all(root);
    EXPECT_EQ(tree.architecture, Architecture);
    EXPECT_EQ(tree.files.size(), CleanFiles.size());
    ASSERT_EQ(problems.size(), 1u);
    // The whole message is compared here, which also shows that the path starts at src/ and not at
    // the temporary directory.
    EXPECT_EQ(problems[0],
              "src/app/run.cpp:2: includes <sys/wait.h>, a system header: only src/platform/ includes those");
}

}  // namespace
