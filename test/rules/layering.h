// The rules of the tree's layout, checked over the sources as written:
// which folder of src/ may include which (the "Uses" column of
// ARCHITECTURE.md's table, read from the document itself, so that the two
// cannot drift apart), no include cycle between units (a header and its
// source together), and nothing outside src/platform/ that includes a
// system header, reaches one through the headers it includes, or calls
// the system through the C library.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rules {

struct SourceFile {
    std::string path;  // from the tree's root, as "src/prac/run.cpp"
    std::string text;
};

struct Tree {
    std::string architecture;  // ARCHITECTURE.md
    std::vector<SourceFile> files;
};

// ARCHITECTURE.md and every C++ file under src/.
Tree ReadTree(const std::filesystem::path& root);

// Every rule the tree breaks, one line each ("where: what"); none when it
// keeps them all.
std::vector<std::string> Check(const Tree& tree);

}  // namespace rules
