#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The bounds of a run count only the time in which it could go on but does
// not (Session::timeLimit): a loaded machine slows a run, a hung program
// still fails as soon as on an idle one. A dialogue quiet for this long,
// its prompt not shown, answers regardless.
constexpr auto PromptWait = std::chrono::seconds(2);
// How often the run's processes are looked at.
constexpr auto LookEvery = std::chrono::milliseconds(100);

// mkdtemp writes the chosen name into the array, so pattern cannot be a literal. It creates the
// directory with mode 0700, and chmod, unlike mkdir, is not cut down by the umask.
std::string MakeDirectory() {
    char pattern[] = "/tmp/prac-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    chmod(pattern, 0777);  // an unprivileged run may need to write here
    return pattern;
}

// "prac.dat" of a working directory (or another file of it), when it is a regular file.
std::optional<std::string> RegisterBytes(const std::string& work, const char* name = "prac.dat") {
    struct stat status {};
    const std::string path = work + "/" + name;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return ReadFile(path);
}

// Turns off echo as well: otherwise answers written to the master would come back mixed into the
// program's output.
void MakeRaw(int descriptor) {
    termios mode;
    tcgetattr(descriptor, &mode);
    cfmakeraw(&mode);
    tcsetattr(descriptor, TCSANOW, &mode);
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What a terminal shows of a byte stream: without escape sequences (a
// Windows console draws its screen with them) and without trailing blanks.
std::string Visible(const std::string& bytes) {
    std::string shown;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1B' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            // Skips to the final byte of the sequence, which lies between '@' and '~'. In ESC [ 2
            // 5 l, i goes to '2', the loop stops at 'l', and the outer ++i steps past it. A
            // sequence cut off at the end of the bytes is dropped.
            i += 2;
            while (i < bytes.size() && (bytes[i] < '@' || bytes[i] > '~')) ++i;
            continue;
        }
        shown += bytes[i];
    }
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown;
}

// The environment's choice, or what this build made.
const char* Chosen(const char* variable, const char* built) {
    const char* chosen = std::getenv(variable);
    // A variable set to nothing counts as not set. With a null default the result may be null,
    // which is how Launcher and Target say that there is none.
    return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

// What the processes of a run are doing: the program, whatever it started,
// and (on a terminal, where it leads a session) its session.
struct Activity {
    bool busy = false;            // the first thread of one of them runs, waits for a processor or a disk
    Clock::duration processor{};  // the processor time they used, with that of those they waited for
};

Activity Watch(pid_t program) {
    struct Process {
        pid_t parent;
        pid_t session;
        char state;
        long long ticks;
        bool server;  // Wine's server, which every program under Wine waits for
    };
    std::map<pid_t, Process> processes;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
            const std::size_t name = stat.rfind(')');  // the command's name may hold anything
            if (name == std::string::npos) continue;
            std::istringstream fields(stat.substr(name + 2));
            Process process{};
            process.server = OnWindows() && stat.compare(stat.find('(') + 1, 11, "wineserver)") == 0;
            long long skipped, user = 0, system = 0, childrenUser = 0, childrenSystem = 0;
            fields >> process.state >> process.parent >> skipped >> process.session;
            for (int field = 7; field <= 13; ++field) fields >> skipped;
            fields >> user >> system >> childrenUser >> childrenSystem;
            process.ticks = user + system + childrenUser + childrenSystem;
            processes[pid] = process;
        }
        closedir(proc);
    }
    std::vector<pid_t> run = {program};
    for (std::size_t next = 0; next < run.size(); ++next)
        for (const auto& [pid, process] : processes)
            if ((process.parent == run[next] || process.session == program) &&
                std::find(run.begin(), run.end(), pid) == run.end())
                run.push_back(pid);
    Activity activity;
    for (const auto& [pid, process] : processes)  // (its time is every run's: not counted)
        activity.busy = activity.busy || (process.server && (process.state == 'R' || process.state == 'D'));
    long long ticks = 0;
    for (const pid_t pid : run) {
        const auto found = processes.find(pid);
        if (found == processes.end()) continue;
        activity.busy = activity.busy || found->second.state == 'R' || found->second.state == 'D';
        ticks += found->second.ticks;
    }
    activity.processor = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK))));
    return activity;
}

}  // namespace

const char* Binary() { return Chosen("PRAC_E2E_BINARY", PRAC_BINARY); }
const char* FaultyBinary() { return Chosen("PRAC_E2E_FAULTY_BINARY", PRAC_FAULTY_BINARY); }
const char* PracdatBinary() { return Chosen("PRAC_E2E_PRACDAT_BINARY", PRAC_PRACDAT_BINARY); }
const char* PracdatFaultyBinary() { return Chosen("PRAC_E2E_PRACDAT_FAULTY_BINARY", PRAC_PRACDAT_FAULTY_BINARY); }
const char* EditorBinary() { return Chosen("PRAC_E2E_EDITOR", PRAC_EDITOR_BINARY); }

// The compiled catalogs hold no machine's words: one build's serve every target.
std::string CatalogDirectory() { return PathForProgram(Chosen("PRAC_E2E_CATALOGS", PRAC_CATALOG_DIR)); }

std::string PathForProgram(const std::string& path) {
    // Wine maps drive Z: to the root directory, so an absolute "/tmp/x" becomes "Z:\tmp\x". The
    // path must be absolute for the drive letter to make sense.
    if (!OnWindows()) return path;
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

const char* Launcher() { return Chosen("PRAC_E2E_LAUNCHER", nullptr); }

// Judged by the program under test, not by the machine the tests run on: the harness itself uses
// POSIX calls in either case. Setting PRAC_E2E_BINARY to an .exe therefore switches paths,
// expected messages and tools together.
bool OnWindows() {
    const std::string binary = Binary();
    return binary.size() > 4 && binary.compare(binary.size() - 4, 4, ".exe") == 0;
}

// "/build/prac" gives "prac", the name the error report is expected to carry as its module.
// IsReport takes it as its default.
std::string ModuleName() {
    const std::string binary = Binary();
    const std::size_t slash = binary.find_last_of('/');
    return slash == std::string::npos ? binary : binary.substr(slash + 1);
}

const char* Target() { return Chosen("PRAC_E2E_TARGET", nullptr); }

std::string EditorCommand() {
    const std::string editor = PathForProgram(EditorBinary());
    return Launcher() != nullptr && !OnWindows() ? std::string(Launcher()) + " " + editor : editor;
}

std::string Addr2line() {
    return Chosen("PRAC_E2E_ADDR2LINE", OnWindows() ? "x86_64-w64-mingw32-addr2line" : "addr2line");
}

unsigned long LinkedImageBase() {
    // A PE image's addresses start at its preferred base; an ELF one's at 0.
    const char* base = Chosen("PRAC_E2E_IMAGE_BASE", OnWindows() ? "140000000" : "0");
    // The digits are hexadecimal without a prefix. With base 140000000 and a report place of 1A40,
    // FunctionsAt asks addr2line about 0x140001A3F, one byte back.
    return std::strtoul(base, nullptr, 16);
}

// A file that cannot be opened reads as an empty string, so a caller that must tell a missing file
// from an empty one has to check first, as RunOnce does for the register.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Uses the error_code form of remove_all because destructors call this, and an exception leaving
// one would end the test process. A path that does not exist counts as removed.
bool RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}

// Sorted because readdir promises no order and the tests compare the list with exact vectors. A
// directory that cannot be opened gives an empty list, as an empty one does.
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Prepare: the run's own directory, holding what the session asks for.
struct Place {
    std::string work;    // the program's working directory
    std::string side;    // files the program must not see: its input and output
    std::string binary;  // the program, as run
};

Place Prepare(const Session& session, Outcome& outcome) {
    outcome.directory = MakeDirectory();
    Place place{outcome.directory + "/work", outcome.directory + "/side",
                session.binary.empty() ? Binary() : session.binary};
    mkdir(place.work.c_str(), 0777);
    mkdir(place.side.c_str(), 0777);
    chmod(place.work.c_str(), 0777);
    if (session.registerBytes) WriteFile(place.work + "/prac.dat", *session.registerBytes);
    for (const auto& [name, bytes] : session.files) WriteFile(place.work + "/" + name, bytes);
    if (session.prepare) session.prepare(place.work);
    WriteFile(place.side + "/input", session.input);
    // An ordinary user may not reach the build tree (under /root, say): it
    // runs a copy of the program placed beside its working directory.
    if (session.user) {
        const std::string bin = outcome.directory + "/bin";
        mkdir(bin.c_str(), 0755);
        chmod(bin.c_str(), 0755);
        const std::string copy = bin + place.binary.substr(place.binary.find_last_of('/'));
        WriteFile(copy, ReadFile(place.binary));
        chmod(copy.c_str(), 0755);
        place.binary = copy;
    }
    return place;
}

// The words that start the program: a tracer or a launcher, the program, its arguments.
std::vector<std::string> Command(const Session& session, const Place& place) {
    std::vector<std::string> words = session.tracer;
    if (session.tracer.empty() && !session.native && Launcher() != nullptr) words.push_back(Launcher());
    words.push_back(place.binary);
    words.insert(words.end(), session.arguments.begin(), session.arguments.end());
    return words;
}

// Start: the program running, and the harness's ends of its streams.
struct Started {
    pid_t child = -1;
    int inWriter = -1;     // standard input through a pipe or the terminal
    int outReader = -1;    // standard output through a pipe or the terminal
    int errorReader = -1;  // standard error, always a pipe
    int master = -1;       // the terminal's, when there is one
    Clock::time_point at;
};

// In the child: the program's streams, limits, user and variables, then the program.
[[noreturn]] void BecomeProgram(const Session& session, const Place& place, int in, int out, int error) {
    const bool terminal = session.in == Stream::Terminal || session.out == Stream::Terminal;
    if (terminal) {
        setsid();
        ioctl(session.in == Stream::Terminal ? in : out, TIOCSCTTY, 0);
    } else if (session.continueWhenStopped || session.ownProcessGroup) {
        setpgid(0, 0);
    }
    // Lift the descriptors above 2 first so that the moves cannot collide.
    error = fcntl(error, F_DUPFD, 10);
    in = in >= 0 ? fcntl(in, F_DUPFD, 10) : -1;
    out = out >= 0 ? fcntl(out, F_DUPFD, 10) : -1;
    close(0);
    close(1);
    close(2);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    if (!session.errorClosed) dup2(error, 2);
    for (int descriptor = 3; descriptor < 1024; ++descriptor) close(descriptor);
    // The signals as a shell's job gets them whatever started the tests (a
    // script in the background ignores Ctrl-C, nohup a hang-up): each with
    // its default action and none held, but those the case ignores.
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int ignored : session.ignoredSignals) ::signal(ignored, SIG_IGN);
    const rlimit noCore{0, 0};  // a signal that dumps core leaves no file behind
    setrlimit(RLIMIT_CORE, &noCore);
    if (session.fileSizeLimit) {
        const rlimit limit{*session.fileSizeLimit, *session.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
    }
    if (session.memoryLimit) {
        const rlimit limit{*session.memoryLimit, *session.memoryLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(122);
    }
    if (chdir(place.work.c_str()) != 0) _exit(120);
    if (session.user) {
        if (setgroups(0, nullptr) != 0 || setgid(*session.user) != 0 || setuid(*session.user) != 0) _exit(121);
    }
    // Wine keeps a prefix per user: an ordinary user needs one of its own.
    const char* userPrefix = std::getenv("PRAC_E2E_USER_WINEPREFIX");
    if (session.user && OnWindows() && userPrefix != nullptr) {
        setenv("WINEPREFIX", userPrefix, 1);
        setenv("HOME", userPrefix, 1);
    }
    setenv("LC_ALL", session.locale.c_str(), 1);
    for (const auto& variable : session.environment) {
        std::string value = variable.second;
        for (const auto& [mark, directory] : {std::pair{"@SIDE@", place.side}, std::pair{"@WORK@", place.work}}) {
            const std::size_t at = value.find(mark);
            if (at != std::string::npos) value.replace(at, 6, PathForProgram(directory + "/"));
        }
        setenv(variable.first.c_str(), value.c_str(), 1);
    }
    // LeakSanitizer stops the world by tracing the program, which a
    // tracer already does: a sanitized build skips its check there.
    if (!session.tracer.empty()) {
        const char* options = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", ((options != nullptr ? std::string(options) + ":" : "") + "detect_leaks=0").c_str(), 1);
    }
    const std::vector<std::string> command = Command(session, place);
    std::vector<char*> words;
    for (const std::string& word : command) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    _exit(127);
}

Started Start(const Session& session, const Place& place) {
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errorPipe[2] = {-1, -1};
    int master = -1, slave = -1;
    const bool terminal = session.in == Stream::Terminal || session.out == Stream::Terminal;
    if (terminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        MakeRaw(slave);  // the program's bytes, CR LF included, arrive untouched
    }
    if (session.in == Stream::Pipe && pipe(inPipe) != 0) throw std::runtime_error("pipe");
    if ((session.out == Stream::Pipe || session.out == Stream::BrokenPipe) && pipe(outPipe) != 0)
        throw std::runtime_error("pipe");
    if (pipe(errorPipe) != 0) throw std::runtime_error("pipe");
    if (session.out == Stream::BrokenPipe) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }

    Started started;
    started.at = Clock::now();
    started.child = fork();
    if (started.child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (started.child == 0) {
        int in = -1;
        switch (session.in) {
        case Stream::Pipe: in = inPipe[0]; break;
        case Stream::Terminal: in = slave; break;
        case Stream::Directory: in = open(place.side.c_str(), O_RDONLY); break;
        case Stream::Closed: break;
        default: in = open((place.side + "/input").c_str(), O_RDONLY); break;
        }
        int out = -1;
        switch (session.out) {
        case Stream::Pipe:
        case Stream::BrokenPipe: out = outPipe[1]; break;
        case Stream::Terminal: out = slave; break;
        case Stream::FullDevice: out = open("/dev/full", O_WRONLY); break;
        case Stream::NullDevice: out = open("/dev/null", O_WRONLY); break;
        case Stream::Closed: break;
        default: out = open((place.side + "/output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666); break;
        }
        BecomeProgram(session, place, in, out, errorPipe[1]);
    }

    if (slave >= 0) close(slave);
    if (inPipe[0] >= 0) close(inPipe[0]);
    if (outPipe[1] >= 0) close(outPipe[1]);
    close(errorPipe[1]);
    started.master = master;
    started.inWriter = session.in == Stream::Pipe ? inPipe[1] : session.in == Stream::Terminal ? master : -1;
    if (started.inWriter >= 0) fcntl(started.inWriter, F_SETFL, O_NONBLOCK);
    started.outReader = session.out == Stream::Terminal ? master : outPipe[0];
    started.errorReader = errorPipe[0];
    return started;
}

// Drive: standard input through a pipe or the terminal is written as the
// program reads it, a terminal dialogue waits for each prompt, and what
// the program writes is read as it comes, until both its streams end or
// the run is over its bounds.
class Drive {
public:
    Drive(const Session& session, const Place& place, Started& started, Outcome& outcome)
        : session_(session),
          place_(place),
          started_(started),
          outcome_(outcome),
          toSend_(session.dialogue.empty() ? session.input : ""),
          outOpen_(started.outReader >= 0),
          quietSince_(started.at),
          lookedAt_(started.at) {}

    // The program's status, when it was seen to end before its streams did.
    std::optional<int> ToTheEnd() {
        while ((outOpen_ || errorOpen_) && !outcome_.timedOut) {
            if (session_.continueWhenStopped && !ended_) ContinueIfStopped();
            LookAtTheRun();
            if (!session_.dialogue.empty()) NextAnswer();
            Exchange();
            if (!session_.pauseMarker.empty() && !outcome_.outAtPause &&
                access((place_.side + "/" + session_.pauseMarker).c_str(), F_OK) == 0)
                AtThePause();
        }
        if (nextAnswer_ != session_.dialogue.size()) outcome_.promptsSeenBeforeAnswers = false;
        return ended_;
    }

    // What came from the terminal.
    const std::string& TerminalOut() const { return terminalOut_; }

private:
    void ContinueIfStopped() {
        int status = 0;
        if (waitpid(started_.child, &status, WNOHANG | WUNTRACED) != started_.child) return;
        if (!WIFSTOPPED(status)) {
            ended_ = status;
            return;
        }
        if (!outcome_.stopped) {
            outcome_.registerAtStop = RegisterBytes(place_.work);
            outcome_.entriesAtStop = Entries(place_.work);
        }
        outcome_.stopped = true;
        kill(started_.child, SIGCONT);
    }

    // The time limit, counted as the bounds above say.
    void LookAtTheRun() {
        const auto now = Clock::now();
        if (now - lookedAt_ < LookEvery) return;
        lookedAt_ = now;
        // A child that was waited for is gone: its number may be another's now.
        const Activity activity = ended_ ? Activity{} : Watch(started_.child);
        // (Processor time spent since the last look shows a thread at work
        // that the state of a process's first one does not.)
        if (activity.busy || activity.processor > processor_) quietSince_ = now;
        processor_ = std::max(processor_, activity.processor);
        if (now - quietSince_ >= session_.timeLimit || activity.processor >= session_.timeLimit)
            outcome_.timedOut = true;
    }

    void NextAnswer() {
        if (nextAnswer_ >= session_.dialogue.size() || !toSend_.empty()) return;
        const std::string& seen = started_.outReader == started_.master ? terminalOut_ : outcome_.out;
        const bool shown = EndsWith(Visible(seen), Visible(session_.dialogue[nextAnswer_].first));
        if (!shown && Clock::now() - quietSince_ < PromptWait) return;
        if (!shown) outcome_.promptsSeenBeforeAnswers = false;
        toSend_ = session_.dialogue[nextAnswer_++].second;
        quietSince_ = Clock::now();
    }

    // One wait for the streams, and what they are ready for.
    void Exchange() {
        pollfd fds[3];
        int count = 0;
        if (outOpen_) fds[count++] = {started_.outReader, POLLIN, 0};
        if (errorOpen_) fds[count++] = {started_.errorReader, POLLIN, 0};
        if (started_.inWriter >= 0 && !toSend_.empty()) fds[count++] = {started_.inWriter, POLLOUT, 0};
        // (A stop shows only in waitpid: looked for often.)
        const int wait = session_.continueWhenStopped ? 5 : static_cast<int>(LookEvery.count());
        if (poll(fds, static_cast<nfds_t>(count), wait) < 0 && errno != EINTR) {
            outOpen_ = errorOpen_ = false;
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == started_.inWriter && (fds[i].revents & POLLOUT) && !toSend_.empty()) {
                Write();
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                (fds[i].fd == started_.errorReader ? errorOpen_ : outOpen_) = false;
                continue;
            }
            quietSince_ = Clock::now();
            if (fds[i].fd == started_.errorReader)
                ReadError(buffer, static_cast<std::size_t>(got));
            else if (fds[i].fd == started_.master)
                terminalOut_.append(buffer, static_cast<std::size_t>(got));
            else
                outcome_.out.append(buffer, static_cast<std::size_t>(got));
        }
        if (session_.in == Stream::Pipe && started_.inWriter >= 0 && toSend_.empty() && session_.dialogue.empty() &&
            !session_.signalAtError)
            CloseInput();
    }

    // What the program says; at the question that a case answers with a
    // signal, the signal.
    void ReadError(const char* bytes, std::size_t size) {
        outcome_.error.append(bytes, size);
        if (signalDue_ && EndsWith(outcome_.error, session_.signalAtError->first)) {
            kill(session_.ownProcessGroup ? -started_.child : started_.child, session_.signalAtError->second);
            signalDue_ = false;
        }
    }

    void Write() {
        const ssize_t written = write(started_.inWriter, toSend_.data(), toSend_.size());
        if (written > 0) toSend_.erase(0, static_cast<std::size_t>(written));
        if (written < 0 && errno != EAGAIN) toSend_.clear();
        if (toSend_.empty() && session_.in == Stream::Pipe && !session_.signalAtError &&
            (session_.dialogue.empty() || nextAnswer_ == session_.dialogue.size()))
            CloseInput();
    }

    void CloseInput() {
        close(started_.inWriter);
        started_.inWriter = -1;
    }

    // Held at its pause, the program writes nothing more: what it wrote
    // before is all in the pipe or the file now.
    void AtThePause() {
        if (session_.out == Stream::File) {
            outcome_.outAtPause = ReadFile(place_.side + "/output");
        } else {
            std::string& seen = started_.outReader == started_.master ? terminalOut_ : outcome_.out;
            for (pollfd ready{started_.outReader, POLLIN, 0}; outOpen_ && poll(&ready, 1, 0) > 0;) {
                char buffer[4096];
                const ssize_t got = read(started_.outReader, buffer, sizeof buffer);
                if (got <= 0) break;
                seen.append(buffer, static_cast<std::size_t>(got));
            }
            outcome_.outAtPause = seen;
        }
        if (session_.killAtPause) kill(started_.child, SIGKILL);
        unlink((place_.side + "/" + session_.pauseMarker).c_str());
    }

    const Session& session_;
    const Place& place_;
    Started& started_;
    Outcome& outcome_;
    std::string toSend_;
    std::size_t nextAnswer_ = 0;
    std::string terminalOut_;
    bool outOpen_, errorOpen_ = true;
    std::optional<int> ended_;
    bool signalDue_ = session_.signalAtError.has_value();
    Clock::time_point quietSince_, lookedAt_;
    Clock::duration processor_{};  // the run's, at the last look
};

// Collect: the program's end, and what it left.
void Collect(const Session& session, const Place& place, const Started& started, std::optional<int> ended,
             const std::string& terminalOut, Outcome& outcome) {
    if (outcome.timedOut && !ended) {
        // The whole job where it has a group of its own, as a shell's kill would.
        const bool group = session.in == Stream::Terminal || session.out == Stream::Terminal ||
                           session.continueWhenStopped || session.ownProcessGroup;
        kill(group ? -started.child : started.child, SIGKILL);
    }
    int status = ended.value_or(0);
    if (!ended) waitpid(started.child, &status, 0);
    outcome.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started.at);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (started.inWriter >= 0 && started.inWriter != started.master) close(started.inWriter);
    if (started.master >= 0) close(started.master);
    if (started.outReader >= 0 && started.outReader != started.master) close(started.outReader);
    close(started.errorReader);

    if (session.out == Stream::Terminal) outcome.out = terminalOut;
    if (session.out == Stream::File) outcome.out = ReadFile(place.side + "/output");
    outcome.registerBytes = RegisterBytes(place.work);
    outcome.stepBackBytes = RegisterBytes(place.work, "prac.dat~");
    outcome.entries = Entries(place.work);
}

Outcome RunOnce(const Session& session) {
    Outcome outcome;
    const Place place = Prepare(session, outcome);
    outcome.command = "LC_ALL=" + session.locale;
    for (const auto& [name, value] : session.environment) outcome.command += " " + name + "=" + value;
    for (const std::string& word : Command(session, place)) outcome.command += " " + word;
    if (session.user) outcome.command += " (as uid " + std::to_string(*session.user) + ")";
    Started started = Start(session, place);
    Drive drive(session, place, started, outcome);
    const std::optional<int> ended = drive.ToTheEnd();
    Collect(session, place, started, ended, drive.TerminalOut(), outcome);
    return outcome;
}

}  // namespace

Outcome Run(const Session& session) {
    Outcome outcome = RunOnce(session);
    // Under load, Wine now and then ends a program it never started with
    // status 1 and not a byte written: no run of these programs with both
    // streams open ends so. That run is made again, once, and said.
    if (OnWindows() && !session.native && session.tracer.empty() && outcome.status == 1 && outcome.out.empty() &&
        outcome.error.empty() && !session.errorClosed &&
        (session.out == Stream::File || session.out == Stream::Pipe || session.out == Stream::Terminal)) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::cerr << "e2e: Wine ended the program with status 1 and no output; it is run again ("
                  << (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "no test") << ", "
                  << (session.binary.empty() ? Binary() : session.binary) << ")\n";
        outcome = RunOnce(session);
    }
    outcome.ShowOnFailure();
    return outcome;
}

Session& Session::WithRegister(std::string bytes) {
    registerBytes = std::move(bytes);
    return *this;
}

Session& Session::WithFile(std::string name, std::string bytes) {
    files.emplace_back(std::move(name), std::move(bytes));
    return *this;
}

Session& Session::WithVariable(std::string name, std::string value) {
    environment.emplace_back(std::move(name), std::move(value));
    return *this;
}

Session& Session::InLocale(std::string name) {
    locale = std::move(name);
    return *this;
}

Session& Session::AsUser(unsigned uid) {
    user = uid;
    return *this;
}

Session& Session::ReadingFrom(Stream stream) {
    in = stream;
    return *this;
}

Session& Session::WritingTo(Stream stream) {
    out = stream;
    return *this;
}

Session& Session::Failing(const std::string& on, const std::string& how, const char* after) {
    binary = binary == PracdatBinary()              ? PracdatFaultyBinary()
             : binary.empty() || binary == Binary() ? FaultyBinary()
                                                    : binary;
    environment.emplace_back("PRAC_FAULT_ON", on);
    environment.emplace_back("PRAC_FAULT", how);
    if (after != nullptr) environment.emplace_back("PRAC_FAULT_AFTER", after);
    return *this;
}

Session Prac(std::string typed) { return Session(std::move(typed)); }

Session Pracdat(std::vector<std::string> arguments, std::string input) {
    Session session(std::move(input));
    session.binary = PracdatBinary();
    session.arguments = std::move(arguments);
    return session;
}

bool Holder::Hold(const std::string& directory, const std::vector<std::string>& arguments) {
    const char* hold = std::getenv("PRAC_E2E_HOLD");
    int to[2], from[2];
    if (hold == nullptr || pipe(to) != 0 || pipe(from) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(to[0], 0);
        dup2(from[1], 1);
        close(to[1]);  // or the holder would never see its input end
        close(from[0]);
        if (chdir(directory.c_str()) != 0) _exit(120);
        std::vector<const char*> argv = {Launcher(), hold, "prac.dat"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        execv(Launcher(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(to[0]);
    close(from[1]);
    toHolder_ = to[1];
    fromHolder_ = from[0];
    char word[8] = {};
    // Waits until the holder has reported, so the test goes on only after that. A holder that ends
    // without a word closes its end of the pipe, and the read gives 0 and so false; this needs the
    // parent's copy of from[1] closed first.
    return read(fromHolder_, word, 4) == 4;  // "held"
}

Holder::~Holder() {
    // Closing the holder's input is its signal to finish, so it must precede waitpid, or the two
    // would wait for each other.
    if (toHolder_ >= 0) close(toHolder_);
    if (fromHolder_ >= 0) close(fromHolder_);
    int status = 0;
    // A failed fork leaves -1, with which waitpid would take any child of the test process.
    if (pid_ > 0) waitpid(pid_, &status, 0);
}

}  // namespace e2e
