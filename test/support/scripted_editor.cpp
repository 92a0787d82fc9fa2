// A stand-in for the user's editor in the tests of pracdat edit, built for
// Linux and for Windows: each run takes the first line of the script that
// PRAC_TEST_EDITS names and does it to the file it is given:
//   FROM<TAB>TO   replace the first FROM by TO ("\n" in either is a line end)
//   exit N        change nothing and end with status N
//   keep          change nothing
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string ReadAll(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteAll(const char* path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string LineEnds(std::string text) {
    for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const char* script = std::getenv("PRAC_TEST_EDITS");
    if (argc != 2 || script == nullptr) return 90;
    const std::string lines = ReadAll(script);
    const std::size_t end = lines.find('\n');
    const std::string step = lines.substr(0, end);
    WriteAll(script, end == std::string::npos ? "" : lines.substr(end + 1));
    if (step.compare(0, 5, "exit ") == 0) return std::atoi(step.c_str() + 5);
    if (step == "keep") return 0;
    const std::size_t tab = step.find('\t');
    if (tab == std::string::npos) return 91;
    std::string text = ReadAll(argv[1]);
    const std::string from = LineEnds(step.substr(0, tab)), to = LineEnds(step.substr(tab + 1));
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return 92;
    text.replace(at, from.size(), to);
    WriteAll(argv[1], text);
    return 0;
}
