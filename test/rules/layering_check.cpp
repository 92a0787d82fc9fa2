// Checks the layering rules over a source tree: prints every rule broken
// and fails when there is one.
// Usage: layering_check SOURCE_DIR
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "rules/layering.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layering_check SOURCE_DIR\n");
        return 2;
    }
    try {
        const std::vector<std::string> problems = rules::Check(rules::ReadTree(argv[1]));
        for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
        if (!problems.empty()) {
            std::printf("The rules are ARCHITECTURE.md's table and HACKING.md's \"How the rules are checked\".\n");
            return 1;
        }
        std::printf("src/ keeps the layering of ARCHITECTURE.md\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "layering_check: %s\n", error.what());
        return 2;
    }
}
