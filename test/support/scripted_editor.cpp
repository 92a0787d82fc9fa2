// A stand-in for the user's editor in the tests of pracdat edit, built for
// Linux and for Windows: each run takes the first line of the script that
// PRAC_TEST_EDITS names and does it to the file it is given:
//   FROM<TAB>TO   replace the first FROM by TO ("\n" in either is a line end)
//   exit N        change nothing and end with status N
//   keep          change nothing
//   remove        delete the file
//   plant<TAB>TEXT  as another user who may write the directory for
//                 temporary files would: move the file's directory away and
//                 put one with a file of TEXT in its place (93 when it cannot)
//   signal N[<TAB>FROM<TAB>TO]  make the change, if one is given, then send
//                 signal N to the pracdat that runs this editor (POSIX)
//   hangup[<TAB>FROM<TAB>TO]  make the change, if one is given, then send
//                 SIGHUP to the whole process group, as a terminal that
//                 closes does, and be ended by it (POSIX)
//   killed[<TAB>FROM<TAB>TO]  make the change, if one is given, then be
//                 ended by SIGKILL (POSIX)
//   dispositions  change nothing; write the ignored and blocked signals
//                 (/proc/self/status) to the file PRAC_TEST_REPORT names (POSIX)
// With PRAC_TEST_TOUCH set, every run first adds a byte to the file it
// names, as another program saving the register meanwhile would; with
// PRAC_TEST_TOUCH_SIZE=same too, it changes the file's last byte instead,
// as a save of as many workers would. On Windows it takes the file's name in
// UTF-16, as editors there do.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string LineEnds(const std::string& text) {
    std::string ended;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool escape = text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n';
        ended += escape ? '\n' : text[at];
        at += escape ? 1 : 0;
    }
    return ended;
}

#ifndef _WIN32
// Whether a process runs pracdat: one of its first words is the program
// (the first, or the one after a launcher such as qemu-user).
bool RunsPracdat(long process) {
    std::istringstream words(ReadAll("/proc/" + std::to_string(process) + "/cmdline"));
    std::string word;
    for (int i = 0; i < 2 && std::getline(words, word, '\0'); ++i) {
        const std::size_t slash = word.rfind('/');
        if (word.substr(slash == std::string::npos ? 0 : slash + 1) == "pracdat") return true;
    }
    return false;
}

// The nearest ancestor that runs pracdat (the shell may stand between).
long Pracdat() {
    long process = static_cast<long>(getppid());
    for (int depth = 0; depth < 4 && process > 1; ++depth) {
        if (RunsPracdat(process)) return process;
        const std::string stat = ReadAll("/proc/" + std::to_string(process) + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        rest >> state >> process;
    }
    return 0;
}
#endif

// Replaces the first FROM by TO in the file, for a step "FROM<TAB>TO".
bool Change(const std::filesystem::path& file, const std::string& step) {
    const std::size_t tab = step.find('\t');
    if (tab == std::string::npos) return false;
    std::string text = ReadAll(file);
    const std::string from = LineEnds(step.substr(0, tab)), to = LineEnds(step.substr(tab + 1));
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    WriteAll(file, text);
    return true;
}

}  // namespace

int Edit(int argc, const std::filesystem::path& file) {
    const char* script = std::getenv("PRAC_TEST_EDITS");
    if (argc != 2 || script == nullptr) return 90;
    if (const char* touch = std::getenv("PRAC_TEST_TOUCH")) {
        std::string bytes = ReadAll(touch);
        const char* size = std::getenv("PRAC_TEST_TOUCH_SIZE");
        if (size != nullptr && std::string(size) == "same" && !bytes.empty())
            bytes.back() = static_cast<char>(bytes.back() ^ 1);
        else
            bytes += "x";
        WriteAll(touch, bytes);
    }
    const std::string lines = ReadAll(script);
    const std::size_t end = lines.find('\n');
    const std::string step = lines.substr(0, end);
    WriteAll(script, end == std::string::npos ? "" : lines.substr(end + 1));
    if (step.compare(0, 5, "exit ") == 0) return std::atoi(step.c_str() + 5);
    if (step == "keep") return 0;
    if (step == "remove") {
        std::error_code error;
        return std::filesystem::remove(file, error) ? 0 : 94;
    }
    if (step.compare(0, 6, "plant\t") == 0) {
        const std::filesystem::path directory = file.parent_path();
        std::filesystem::path moved = directory;
        moved += ".moved";
        std::error_code error;
        std::filesystem::rename(directory, moved, error);
        if (error) return 93;
        std::filesystem::create_directory(directory, error);
        WriteAll(file, LineEnds(step.substr(6)));
        return 0;
    }
#ifndef _WIN32
    if (step.compare(0, 7, "signal ") == 0) {
        const long pracdat = Pracdat();
        if (pracdat == 0) return 95;
        const std::size_t tab = step.find('\t');
        if (tab != std::string::npos && !Change(file, step.substr(tab + 1))) return 92;
        kill(static_cast<pid_t>(pracdat), std::atoi(step.c_str() + 7));
        return 0;
    }
    if (step == "dispositions") {
        std::istringstream status(ReadAll("/proc/self/status"));
        std::string report;
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, 7, "SigIgn:") == 0 || line.compare(0, 7, "SigBlk:") == 0) report += line + "\n";
        const char* to = std::getenv("PRAC_TEST_REPORT");
        if (to == nullptr) return 96;
        WriteAll(to, report);
        return 0;
    }
#endif
#ifndef _WIN32
    for (const auto& [word, signal] : {std::pair{"hangup", SIGHUP}, std::pair{"killed", SIGKILL}}) {
        const std::string name = word;
        if (step.compare(0, name.size(), name) != 0) continue;
        if (step.size() > name.size() && !Change(file, step.substr(name.size() + 1))) return 92;
        if (signal == SIGHUP) kill(0, SIGHUP);
        raise(signal);
        return 97;  // not ended by it
    }
#endif
    if (step.find('\t') == std::string::npos) return 91;
    return Change(file, step) ? 0 : 92;
}

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return Edit(argc, argc > 1 ? argv[1] : L""); }
#else
int main(int argc, char** argv) { return Edit(argc, argc > 1 ? argv[1] : ""); }
#endif
