/*
 * Checks a source tree's includes and system calls against the folder table in ARCHITECTURE.md and
 * gives back the problems found as lines of text. ReadTree loads the table and the sources from
 * disk; Check works on that in-memory Tree alone, so a tree put together by hand serves as well.
 * Blank removes comments but keeps newlines, and IncludesOf and CheckCalls then scan the remaining
 * text without a preprocessor, so both branches of an #if count. Check builds one graph of folders
 * from the table and one of units from the includes, and Cycles and CycleThrough turn a loop in
 * either into a readable path.
 */
#include "rules/layering.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace rules {
namespace {

// The words of a list written as one text.
std::set<std::string> Words(const std::string& text) {
    // Adjacent string literals are joined with nothing between them, so every piece of a list but
    // the last must end in a space; otherwise its last word and the next piece's first become one
    // word that matches nothing.
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.insert(word);
    return words;
}

// The headers of the C++ library that any folder may include: all but
// those whose purpose is the system's files, processes, signals, locale or
// clock (<filesystem>, <fstream>, <iostream>, <thread>, <future>,
// <chrono>, <random>, <csignal>, <clocale>, <locale>, <ctime>).
const std::set<std::string> StandardHeaders = Words(
    "algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv cinttypes climits "
    "cmath compare complex concepts condition_variable coroutine csetjmp cstdarg cstddef cstdint cstdio cstdlib "
    "cstring cuchar cwchar cwctype deque exception execution format forward_list functional initializer_list "
    "iomanip ios iosfwd istream iterator latch limits list map memory memory_resource mutex new numbers "
    "numeric optional ostream queue ranges ratio regex scoped_allocator semaphore set shared_mutex source_location "
    "span sstream stack stdexcept stop_token streambuf string string_view syncstream system_error tuple type_traits "
    "typeindex typeinfo unordered_map unordered_set utility valarray variant vector version");
// What differs between compilers is src/portability/'s to know: these
// are the compilers' own headers, not the system's.
const std::set<std::string> CompilerHeaders = {"intrin.h", "sanitizer/lsan_interface.h"};
// Compared with Unit::folder, so written without "src/" and without a slash.
const char* const PlatformFolder = "platform";
const char* const PortabilityFolder = "portability";

// Functions that ask the system for something (files, processes, signals,
// the environment, the console, the clock), of POSIX, Windows and of the C
// library, whose headers declare many of POSIX's too. Only src/platform/
// calls them; what is everybody's (snprintf, strtod, abort) is not here.
const std::set<std::string> SystemCalls = Words(
    // The C library.
    "fopen freopen fclose fflush fread fwrite fgetc getc getchar fgets fputc putc putchar fputs puts printf fprintf "
    "vprintf vfprintf scanf fscanf vscanf perror rename tmpfile tmpnam setvbuf setbuf ungetc fseek ftell rewind "
    "fgetpos fsetpos getenv system exit _Exit quick_exit atexit at_quick_exit signal raise setlocale localeconv "
    "time clock localtime gmtime mktime wprintf fwprintf "
    // POSIX.
    "open openat creat read write close pread pwrite readv writev lseek fstat stat lstat fstatat access faccessat "
    "unlink unlinkat link linkat symlink readlink readlinkat mkdir mkdirat rmdir renameat renameat2 chmod fchmod "
    "chown fchown lchown fsync fdatasync sync truncate ftruncate fallocate posix_fallocate flock fcntl ioctl dup "
    "dup2 dup3 pipe pipe2 fork vfork execl execlp execle execv execve execvp execvpe posix_spawn posix_spawnp wait "
    "waitpid kill getpid getppid getuid geteuid getgid getegid isatty ttyname poll select pselect sigaction "
    "sigprocmask pthread_sigmask sigsuspend mmap munmap syscall _exit sleep usleep nanosleep alarm opendir "
    "fdopendir readdir closedir getrandom getentropy umask chdir fchdir getcwd setenv unsetenv putenv secure_getenv "
    "fdopen popen pclose fileno mkstemp mkdtemp realpath dlopen dlsym iconv iconv_open nl_langinfo newlocale "
    "gettext dgettext bindtextdomain "
    // Windows (those whose names the programs' own functions do not share).
    "CreateFileA CreateFileW CloseHandle GetLastError SetLastError ExitProcess GetStdHandle WriteConsoleW "
    "ReadConsoleW CreateProcessW DeleteFileW MoveFileExW GetModuleFileNameW GetEnvironmentVariableW LoadLibraryA "
    "LoadLibraryW GetProcAddress");
// Words before a name that still make it a call, not a declaration.
const std::set<std::string> CallingKeywords =
    Words("return else do case throw co_return co_yield co_await not and or new");

// The cast matters: isalnum is undefined for a negative char, which a byte of UTF-8 text can be.
bool IsIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with its comments blanked (and, with `literals`, its string and
// character literals too), every newline kept, so that line numbers hold
// and what is left is code.
std::string Blank(const std::string& text, bool literals) {
    // The scan reads `text` and only `out` is changed, at equal length, so what has been blanked
    // cannot alter how the rest is read and positions agree in both.
    std::string out = text;
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < out.size(); ++i)
            if (out[i] != '\n') out[i] = ' ';
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '/' && next == '/') {
            // The newline stays outside the blanked range. Without one, find gives npos and min
            // turns it into the end of the text.
            const std::size_t end = std::min(text.find('\n', i), text.size());
            blank(i, end);
            i = end;
        } else if (c == '/' && next == '*') {
            const std::size_t close = text.find("*/", i + 2);
            const std::size_t end = close == std::string::npos ? text.size() : close + 2;
            blank(i, end);
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c)) && (i == 0 || !IsIdentifierCharacter(text[i - 1]))) {
            // A number, whose digit separators (1'000) are no quotes.
            while (i < text.size() && (IsIdentifierCharacter(text[i]) || text[i] == '.' || text[i] == '\'')) ++i;
        } else if (c == 'R' && next == '"' &&
                   (i == 0 || !IsIdentifierCharacter(text[i - 1]) || text[i - 1] == '8' || text[i - 1] == 'u' ||
                    text[i - 1] == 'U' || text[i - 1] == 'L')) {
            // A raw literal ends only at its own delimiter: for R"x(a)x" the closing text is )x",
            // so quotes, backslashes and // inside it are passed over. With no parenthesis after
            // the quote the scan stops and the rest is returned as it stands.
            const std::size_t open = text.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string closing = ")" + text.substr(i + 2, open - (i + 2)) + "\"";
            const std::size_t close = text.find(closing, open);
            const std::size_t end = close == std::string::npos ? text.size() : close + closing.size();
            if (literals) blank(i + 1, end);
            i = end;
        } else if (c == '"' || c == '\'') {
            // A backslash takes the next character with it, so an escaped quote does not close the
            // literal. A newline also ends the scan, which keeps a stray quote from swallowing the
            // lines after it. The escape step can overshoot the text, hence the min below.
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != c && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
            if (literals) blank(i, end);
            i = end;
        } else if (IsIdentifierCharacter(c)) {
            while (i < text.size() && IsIdentifierCharacter(text[i])) ++i;
        } else {
            ++i;
        }
    }
    return out;
}

// `file` stays empty for an angled include and for a quoted one that matches no file of the tree.
// Check reports the second kind, and the loops that follow includes skip both by that one test.
struct Include {
    int line;
    bool angled;       // <...>: the C++ library's or the system's
    std::string name;  // as written
    std::string file;  // for "...": the file of the tree it names, when there is one
};

struct Unit {
    std::string folder;
    std::string name;  // "folder/stem": a header and its source together
};

// Where a file lies: "src/prac/run.cpp" is in folder "prac", of unit "prac/run".
Unit UnitOf(const std::string& path) {
    // Drops "src/", so the path must begin with it, as those from ReadTree do.
    const std::string inSrc = path.substr(4);
    const std::size_t slash = inSrc.find('/');
    const std::string folder = slash == std::string::npos ? "" : inSrc.substr(0, slash);
    const std::size_t dot = inSrc.rfind('.');
    // A dot before the slash belongs to the folder's name and starts no extension: "v1.2/run"
    // stays whole.
    return {folder, inSrc.substr(0, dot == std::string::npos || dot < slash ? inSrc.size() : dot)};
}

// Keeps the trailing slash, so a file name can be appended directly: "src/prac/run.cpp" gives
// "src/prac/".
std::string Directory(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Finds the include lines by hand and resolves the quoted ones against `paths`. Both sets must
// already cover the whole tree, or an include of a file not yet listed would seem to name nothing.
std::vector<Include> IncludesOf(const SourceFile& file, const std::set<std::string>& paths,
                                const std::set<std::string>& folders) {
    std::vector<Include> includes;
    // Literals are kept here, because the name in a quoted include would be blanked as one.
    // Comments go, so an include that is commented out does not count.
    std::istringstream lines(Blank(file.text, false));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] != '#') continue;
        at = line.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
        at = line.find_first_not_of(" \t", at + 7);
        // Only a bracket or a quote may follow the word, which also drops #include_next and an
        // include whose name is a macro.
        if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) continue;
        const std::size_t end = line.find(line[at] == '<' ? '>' : '"', at + 1);
        if (end == std::string::npos) continue;
        Include include{number, line[at] == '<', line.substr(at + 1, end - at - 1), ""};
        if (!include.angled) {
            // "folder/name.h" from src/; a bare "name.h" beside the file.
            const std::size_t slash = include.name.find('/');
            // In src/prac/run.cpp, "platform/file.h" becomes "src/platform/file.h" when platform
            // is a folder of the tree, and "run.h" becomes "src/prac/run.h". The text is compared
            // as written, so a name with ".." matches no path and is left unresolved.
            const bool fromSrc = slash != std::string::npos && folders.count(include.name.substr(0, slash)) != 0;
            const std::string candidate = fromSrc ? "src/" + include.name : Directory(file.path) + include.name;
            if (paths.count(candidate) != 0) include.file = candidate;
        }
        includes.push_back(include);
    }
    return includes;
}

// Whether a folder other than src/platform/ may include this header of
// the C++ library, the compiler or the system.
bool AllowedOutsidePlatform(const std::string& header, const std::string& folder) {
    // Check also asks this with the platform folder itself, to tell which of its includes are
    // system headers; the compilers' own headers count as such there, since only the portability
    // folder is granted them.
    return StandardHeaders.count(header) != 0 || (folder == PortabilityFolder && CompilerHeaders.count(header) != 0);
}

// ARCHITECTURE.md's table: each folder of src/ and the folders it uses.
struct Row {
    int line;
    std::set<std::string> uses;
};

// A row is a line that starts exactly with "| `src/"; its first cell names the folder and its last
// the folders used. "| `src/prac/` | Runs | numeric (`a.h`), platform |" gives prac with numeric
// and platform.
std::map<std::string, Row> ReadTable(const std::string& architecture) {
    std::map<std::string, Row> table;
    std::istringstream lines(architecture);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.rfind("| `src/", 0) != 0) continue;
        std::vector<std::string> cells;
        std::size_t from = 1;
        // A cell is what a bar closes. Text after the last bar is dropped, so a row without its
        // closing bar loses its last column and, if that leaves fewer than three cells, is
        // skipped.
        for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
            cells.push_back(line.substr(from, bar - from));
        if (cells.size() < 3) continue;
        const std::size_t open = cells[0].find("`src/") + 5;
        const std::string folder = cells[0].substr(open, cells[0].find('/', open) - open);
        // "numeric (`number_forms.h`), platform": the parentheses say how, not what.
        std::string uses;
        int depth = 0;
        for (const char c : cells.back()) {
            // An opening parenthesis raises the depth before the test, so it is dropped with its
            // contents, commas included. The closing one brings the depth back to 0 first and
            // therefore needs its own exclusion below.
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            if (depth == 0 && c != ')' && c != '`') uses += c;
        }
        Row row{number, {}};
        std::istringstream names(uses);
        for (std::string name; std::getline(names, name, ',');) {
            // For a name of spaces alone, the first erase gets npos and clears it; in the second,
            // npos + 1 wraps to 0, which is harmless on the empty string.
            name.erase(0, name.find_first_not_of(' '));
            name.erase(name.find_last_not_of(' ') + 1);
            // A dash says that the folder uses nothing. The row is still stored, so the folder
            // counts as listed.
            if (!name.empty() && name != "—" && name != "-") row.uses.insert(name);
        }
        // A second row for the same folder replaces the first.
        table[folder] = row;
    }
    return table;
}

std::string Joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "nothing" : text;
}

// A shortest way from `from` back to itself through `edges`; empty when
// there is none.
std::vector<std::string> CycleThrough(const std::string& from,
                                      const std::map<std::string, std::set<std::string>>& edges) {
    // Maps each node reached to the one before it. `from` is not entered at the start, so that
    // coming back to it counts as an arrival and ends the search; going layer by layer makes the
    // first return a shortest one.
    std::map<std::string, std::string> cameFrom;
    std::vector<std::string> frontier = {from};
    while (!frontier.empty()) {
        std::vector<std::string> next;
        for (const std::string& node : frontier) {
            const auto out = edges.find(node);
            if (out == edges.end()) continue;
            for (const std::string& to : out->second) {
                if (cameFrom.count(to) != 0) continue;
                cameFrom[to] = node;
                if (to == from) {
                    // The way is collected backwards and its middle reversed. For a -> b -> c -> a
                    // it is first a, c, b, a and then a, b, c, a. An edge from a node to itself
                    // gives just a, a.
                    std::vector<std::string> path = {from};
                    for (std::string at = cameFrom[from]; at != from; at = cameFrom[at]) path.push_back(at);
                    path.push_back(from);
                    std::reverse(path.begin() + 1, path.end() - 1);
                    return path;
                }
                next.push_back(to);
            }
        }
        frontier = next;
    }
    return {};
}

// The groups of nodes that reach each other (Tarjan's components), of two
// or more: each holds at least one cycle.
std::vector<std::set<std::string>> Cycles(const std::map<std::string, std::set<std::string>>& edges) {
    // `index` is the order of the first visit; `low` is the smallest index known to be reachable
    // among the nodes still on the stack. A node whose two values stay equal is the first visited
    // of its group.
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::set<std::string>> groups;
    int counter = 0;
    // A std::function, since the lambda has to call itself by name. The recursion goes as deep as
    // the longest chain of first visits.
    std::function<void(const std::string&)> visit = [&](const std::string& node) {
        index[node] = low[node] = counter++;
        stack.push_back(node);
        onStack.insert(node);
        const auto out = edges.find(node);
        if (out != edges.end()) {
            for (const std::string& to : out->second) {
                if (index.count(to) == 0) {
                    visit(to);
                    low[node] = std::min(low[node], low[to]);
                } else if (onStack.count(to) != 0) {
                    // Only a node still on the stack may lower the value. One already taken off
                    // belongs to a finished group that cannot lead back here, and counting it
                    // would merge separate groups.
                    low[node] = std::min(low[node], index[to]);
                }
            }
        }
        if (low[node] != index[node]) return;
        std::set<std::string> group;
        std::string member;
        // What lies above `node` on the stack was reached from it and not closed off as a group of
        // its own, so it forms the group together with `node`.
        do {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            group.insert(member);
        } while (member != node);
        // A single node is dropped even if it has an edge to itself.
        if (group.size() > 1) groups.push_back(group);
    };
    // Starting from each unvisited node covers graphs in several pieces. A name that occurs only
    // as a target is visited on the way and has no edges out.
    for (const auto& [node, out] : edges)
        if (index.count(node) == 0) visit(node);
    return groups;
}

std::string Arrows(const std::vector<std::string>& path) {
    std::string text;
    for (const std::string& node : path) text += (text.empty() ? "" : " -> ") + node;
    return text;
}

// Calls of the system's functions in code outside src/platform/.
void CheckCalls(const SourceFile& file, std::vector<std::string>& problems) {
    // String literals are blanked too, so a name followed by a parenthesis inside a message is not
    // taken for a call.
    const std::string code = Blank(file.text, true);
    int line = 1;
    for (std::size_t i = 0; i < code.size();) {
        if (code[i] == '\n') ++line;
        // Stops only at the first character of a word. Identifiers hold no newline, so jumping
        // over a whole one keeps the line count right.
        if (!IsIdentifierCharacter(code[i]) || (i > 0 && IsIdentifierCharacter(code[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < code.size() && IsIdentifierCharacter(code[end])) ++end;
        const std::string name = code.substr(i, end - i);
        const std::size_t after = code.find_first_not_of(" \t\n", end);
        const std::size_t start = i;
        i = end;
        if (SystemCalls.count(name) == 0 || after == std::string::npos || code[after] != '(') continue;
        // What stands before the name: a member's access, a namespace, a type.
        std::size_t before = code.find_last_not_of(" \t\n", start == 0 ? 0 : start - 1);
        // At the very start of the text the search above has only the name's own first letter to
        // look at, so its answer is replaced by "nothing before".
        if (start == 0) before = std::string::npos;
        bool qualified = false;
        // A member reached by a dot or an arrow is some object's own function, whatever its name.
        if (before != std::string::npos && code[before] == '.') continue;
        if (before != std::string::npos && before > 0 && code[before] == '>' && code[before - 1] == '-') continue;
        if (before != std::string::npos && before > 0 && code[before] == ':' && code[before - 1] == ':') {
            qualified = true;
            // Looks past the two colons for a scope. `::open(` has none, and in `return ::open(`
            // the word found is a keyword, so both are reported, as is `std::rename(`; another
            // scope, as in `ours::open(`, makes it someone else's function.
            const std::size_t scope = before < 2 ? std::string::npos : code.find_last_not_of(" \t\n", before - 2);
            if (scope != std::string::npos && IsIdentifierCharacter(code[scope])) {
                std::size_t scopeStart = scope;
                while (scopeStart > 0 && IsIdentifierCharacter(code[scopeStart - 1])) --scopeStart;
                const std::string scopeName = code.substr(scopeStart, scope + 1 - scopeStart);
                if (scopeName != "std" && CallingKeywords.count(scopeName) == 0) continue;  // a namespace of ours
            }
        } else if (before != std::string::npos && IsIdentifierCharacter(code[before])) {
            std::size_t wordStart = before;
            while (wordStart > 0 && IsIdentifierCharacter(code[wordStart - 1])) --wordStart;
            // Two words in a row read as a type and a name: `int open(` declares, while `return
            // open(` calls.
            if (CallingKeywords.count(code.substr(wordStart, before + 1 - wordStart)) == 0) continue;  // declared
        }
        // A name the file gives a value of its own (a lambda, a pointer) is its own.
        if (!qualified) {
            // Looks for the name followed by a single '=', as in `auto read = [](...)`. The search
            // covers the whole file without regard to scope, so one such binding exempts every
            // unqualified call of that name there; qualified calls are still reported. A longer
            // word such as `reader` fails the test, as its next letter is no '='.
            bool bound = false;
            for (std::size_t at = code.find(name); at != std::string::npos && !bound; at = code.find(name, at + 1)) {
                if (at > 0 && IsIdentifierCharacter(code[at - 1])) continue;
                const std::size_t next = code.find_first_not_of(" \t\n", at + name.size());
                bound =
                    next != std::string::npos && next + 1 < code.size() && code[next] == '=' && code[next + 1] != '=';
            }
            if (bound) continue;
        }
        problems.push_back(file.path + ":" + std::to_string(line) + ": calls " + name +
                           "(), which asks the system: only src/platform/ does");
    }
}

}  // namespace

Tree ReadTree(const std::filesystem::path& root) {
    // A file that cannot be opened reads as empty text, so a missing ARCHITECTURE.md shows up in
    // Check as a missing table. A missing src/ makes the directory iterator below throw instead.
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    Tree tree{read(root / "ARCHITECTURE.md"), {}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".inc")) continue;
        // Paths are relative to the root with forward slashes on every system, such as
        // "src/prac/run.cpp"; UnitOf and the resolving of includes count on that form.
        tree.files.push_back({std::filesystem::relative(entry.path(), root).generic_string(), read(entry.path())});
    }
    // Directory iteration has no fixed order; sorting makes the problems come out in the same
    // order on each run.
    std::sort(tree.files.begin(), tree.files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return tree;
}

// An empty result means that no problem was found. The table is checked against itself and the
// folders first, then the includes against the table, then the unit cycles, and last what files
// outside the platform folder reach and call.
std::vector<std::string> Check(const Tree& tree) {
    std::vector<std::string> problems;
    const std::map<std::string, Row> table = ReadTable(tree.architecture);
    // Stops here, since without a table each folder would be reported as having no row.
    if (table.empty()) return {"ARCHITECTURE.md: no table of the folders of src/ and what each uses"};

    // Both sets are filled in a pass of their own, because IncludesOf needs them complete.
    std::set<std::string> paths, folders;
    for (const SourceFile& file : tree.files) {
        paths.insert(file.path);
        folders.insert(UnitOf(file.path).folder);
    }
    for (const std::string& folder : folders)
        if (table.count(folder) == 0) problems.push_back("ARCHITECTURE.md: no row for src/" + folder + "/");
    for (const auto& [folder, row] : table)
        if (folders.count(folder) == 0)
            problems.push_back("ARCHITECTURE.md:" + std::to_string(row.line) + ": a row for src/" + folder +
                               "/, which has no file");
    std::map<std::string, std::set<std::string>> folderUses;
    for (const auto& [folder, row] : table) {
        for (const std::string& used : row.uses)
            if (table.count(used) == 0)
                problems.push_back("ARCHITECTURE.md:" + std::to_string(row.line) + ": " + folder + " uses \"" + used +
                                   "\", which is no folder of the table");
        folderUses[folder] = row.uses;
    }
    // The message shows a shortest loop through the group's first folder in sorted order, so a
    // larger group may have members that it does not name.
    for (const std::set<std::string>& group : Cycles(folderUses))
        problems.push_back("ARCHITECTURE.md: folders that use each other: " +
                           Arrows(CycleThrough(*group.begin(), folderUses)));

    std::map<std::string, std::vector<Include>> includes;
    for (const SourceFile& file : tree.files) includes[file.path] = IncludesOf(file, paths, folders);

    std::map<std::string, std::set<std::string>> used;  // folder -> the other folders it includes
    std::map<std::string, std::set<std::string>> unitEdges;
    std::map<std::pair<std::string, std::string>, std::string> edgeWhere;  // (unit, unit) -> the line that joins them
    for (const SourceFile& file : tree.files) {
        const Unit unit = UnitOf(file.path);
        const auto row = table.find(unit.folder);
        // The bare subscript enters the unit in the graph even if it includes nothing.
        unitEdges[unit.name];
        for (const Include& include : includes[file.path]) {
            const std::string where = file.path + ":" + std::to_string(include.line);
            if (include.angled) {
                if (unit.folder != PlatformFolder && !AllowedOutsidePlatform(include.name, unit.folder))
                    problems.push_back(where + ": includes <" + include.name +
                                       ">, a system header: only src/platform/ includes those");
                // Angled includes end here: they are not looked up in the tree and add no edge to
                // either record of uses.
                continue;
            }
            if (include.file.empty()) {
                problems.push_back(where + ": includes \"" + include.name + "\", which is no file of src/");
                continue;
            }
            const Unit target = UnitOf(include.file);
            if (target.name != unit.name) {
                unitEdges[unit.name].insert(target.name);
                // emplace keeps the first line that joined the two units; later ones leave it
                // unchanged.
                edgeWhere.emplace(std::make_pair(unit.name, target.name), where + " includes " + include.name);
            }
            if (target.folder == unit.folder) continue;
            // Recorded whether or not the table allows it, so the check for unused entries below
            // sees what is really included.
            used[unit.folder].insert(target.folder);
            // A folder without a row was reported above, so its includes are not reported one by
            // one as well.
            if (row != table.end() && row->second.uses.count(target.folder) == 0)
                problems.push_back(where + ": " + unit.folder + " includes " + include.name +
                                   ", but ARCHITECTURE.md lets it use only " + Joined(row->second.uses));
        }
    }
    for (const auto& [folder, row] : table) {
        // The other direction: a use that the table grants but no include needs. Rows without
        // files and names that are no folder are passed over, as they have been reported already.
        for (const std::string& listed : row.uses)
            if (folders.count(folder) != 0 && table.count(listed) != 0 && used[folder].count(listed) == 0)
                problems.push_back("ARCHITECTURE.md:" + std::to_string(row.line) + ": " + folder + " is said to use " +
                                   listed + ", but includes nothing of it");
    }
    for (const std::set<std::string>& group : Cycles(unitEdges)) {
        const std::vector<std::string> cycle = CycleThrough(*group.begin(), unitEdges);
        std::string how;
        // The path repeats its first unit at the end, so each neighbouring pair is one edge: a, b,
        // a gives the lines for a to b and b to a.
        for (std::size_t i = 0; i + 1 < cycle.size(); ++i)
            how += (how.empty() ? "" : "; ") + edgeWhere[{cycle[i], cycle[i + 1]}];
        problems.push_back("include cycle: " + Arrows(cycle) + " (" + how + ")");
    }

    // Nor may the platform's headers that a file outside it includes bring a
    // system header with them (said where the file enters the platform).
    std::map<std::string, std::string> systemHeaderOf;  // a platform file -> the first system header it includes
    // Holds only what a platform file includes directly; the search below finds what it brings in
    // through others.
    for (const SourceFile& file : tree.files) {
        if (UnitOf(file.path).folder != PlatformFolder) continue;
        for (const Include& include : includes[file.path])
            if (include.angled && !AllowedOutsidePlatform(include.name, PlatformFolder)) {
                systemHeaderOf[file.path] = include.name;
                break;
            }
    }
    for (const SourceFile& file : tree.files) {
        if (UnitOf(file.path).folder == PlatformFolder) continue;
        for (const Include& include : includes[file.path]) {
            if (include.file.empty() || UnitOf(include.file).folder != PlatformFolder) continue;
            // The first platform file with a system header that this line reaches, and the way there.
            std::map<std::string, std::string> cameFrom = {{include.file, ""}};
            // A breadth-first walk from the included file, which is itself looked at first, so the
            // way reported is a shortest one.
            std::vector<std::string> queue = {include.file};
            std::string found;
            for (std::size_t next = 0; next < queue.size() && found.empty(); ++next) {
                if (systemHeaderOf.count(queue[next]) != 0) {
                    found = queue[next];
                    break;
                }
                // emplace succeeds only for a file not met before, which ends the walk even when
                // headers include each other, and its value remembers where the file was reached
                // from.
                for (const Include& further : includes[queue[next]])
                    if (!further.file.empty() && cameFrom.emplace(further.file, queue[next]).second)
                        queue.push_back(further.file);
            }
            if (found.empty()) continue;
            std::vector<std::string> way;
            // Walks back to the entry file, whose predecessor is the empty string, inserting each
            // step at the front. The substr drops "src/", so the way reads "platform/a.h ->
            // platform/b.h".
            for (std::string at = found; !at.empty(); at = cameFrom[at]) way.insert(way.begin(), at.substr(4));
            problems.push_back(file.path + ":" + std::to_string(include.line) + ": reaches <" + systemHeaderOf[found] +
                               ">, a system header, through " + Arrows(way));
        }
        // Platform files have left the loop by the `continue` above, so their calls are not
        // examined.
        CheckCalls(file, problems);
    }
    return problems;
}

}  // namespace rules
