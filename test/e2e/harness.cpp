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
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

constexpr auto TimeLimit = std::chrono::seconds(20);
// How long a dialogue waits for a prompt before it answers regardless.
constexpr auto PromptWait = std::chrono::seconds(2);

std::string MakeDirectory() {
    char pattern[] = "/tmp/prac-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    chmod(pattern, 0777);  // an unprivileged run may need to write here
    return pattern;
}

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

// "prac.dat" of a working directory (or another file of it), when it is a regular file.
std::optional<std::string> RegisterBytes(const std::string& work, const char* name = "prac.dat") {
    struct stat status {};
    const std::string path = work + "/" + name;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return ReadFile(path);
}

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
    return chosen != nullptr && *chosen != '\0' ? chosen : built;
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
    if (!OnWindows()) return path;
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

const char* Launcher() { return Chosen("PRAC_E2E_LAUNCHER", nullptr); }

bool OnWindows() {
    const std::string binary = Binary();
    return binary.size() > 4 && binary.compare(binary.size() - 4, 4, ".exe") == 0;
}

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
    return std::strtoul(base, nullptr, 16);
}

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

bool RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}

Outcome::~Outcome() {
    if (!directory.empty()) RemoveTree(directory);
}

namespace {

Outcome RunOnce(const Session& session) {
    Outcome outcome;
    outcome.directory = MakeDirectory();
    const std::string work = outcome.directory + "/work";
    const std::string side = outcome.directory + "/side";  // files the program must not see
    mkdir(work.c_str(), 0777);
    mkdir(side.c_str(), 0777);
    chmod(work.c_str(), 0777);
    if (session.registerBytes) WriteFile(work + "/prac.dat", *session.registerBytes);
    if (session.prepare) session.prepare(work);
    WriteFile(side + "/input", session.input);
    // An ordinary user may not reach the build tree (under /root, say): it
    // runs a copy of the program placed beside its working directory.
    std::string binary = session.binary.empty() ? Binary() : session.binary;
    if (session.user) {
        const std::string bin = outcome.directory + "/bin";
        mkdir(bin.c_str(), 0755);
        chmod(bin.c_str(), 0755);
        const std::string copy = bin + binary.substr(binary.find_last_of('/'));
        WriteFile(copy, ReadFile(binary));
        chmod(copy.c_str(), 0755);
        binary = copy;
    }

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

    const pid_t child = fork();
    if (child == 0) {
        if (terminal) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
        } else if (session.continueWhenStopped || session.ownProcessGroup) {
            setpgid(0, 0);
        }
        int in = -1;
        switch (session.in) {
        case Stream::Pipe: in = inPipe[0]; break;
        case Stream::Terminal: in = slave; break;
        case Stream::Directory: in = open(side.c_str(), O_RDONLY); break;
        case Stream::Closed: break;
        default: in = open((side + "/input").c_str(), O_RDONLY); break;
        }
        int out = -1;
        switch (session.out) {
        case Stream::Pipe:
        case Stream::BrokenPipe: out = outPipe[1]; break;
        case Stream::Terminal: out = slave; break;
        case Stream::FullDevice: out = open("/dev/full", O_WRONLY); break;
        case Stream::NullDevice: out = open("/dev/null", O_WRONLY); break;
        case Stream::Closed: break;
        default: out = open((side + "/output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666); break;
        }
        // Lift the descriptors above 2 first so that the moves cannot collide.
        const int error = fcntl(errorPipe[1], F_DUPFD, 10);
        in = in >= 0 ? fcntl(in, F_DUPFD, 10) : -1;
        out = out >= 0 ? fcntl(out, F_DUPFD, 10) : -1;
        close(0);
        close(1);
        close(2);
        if (in >= 0) dup2(in, 0);
        if (out >= 0) dup2(out, 1);
        if (!session.errorClosed) dup2(error, 2);
        for (int descriptor = 3; descriptor < 1024; ++descriptor) close(descriptor);
        signal(SIGPIPE, SIG_DFL);
        for (const int ignored : session.ignoredSignals) signal(ignored, SIG_IGN);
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
        if (chdir(work.c_str()) != 0) _exit(120);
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
            for (const auto& [mark, directory] : {std::pair{"@SIDE@", side}, std::pair{"@WORK@", work}}) {
                const std::size_t at = value.find(mark);
                if (at != std::string::npos) value.replace(at, 6, PathForProgram(directory + "/"));
            }
            setenv(variable.first.c_str(), value.c_str(), 1);
        }
        // LeakSanitizer stops the world by tracing the program, which a
        // tracer already does: a sanitized build skips its check there.
        if (!session.tracer.empty()) {
            const char* options = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", ((options != nullptr ? std::string(options) + ":" : "") + "detect_leaks=0").c_str(),
                   1);
        }
        std::vector<char*> words;
        for (const std::string& word : session.tracer) words.push_back(const_cast<char*>(word.c_str()));
        if (session.tracer.empty() && !session.native && Launcher() != nullptr)
            words.push_back(const_cast<char*>(Launcher()));
        words.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& word : session.arguments) words.push_back(const_cast<char*>(word.c_str()));
        words.push_back(nullptr);
        execvp(words[0], words.data());
        _exit(127);
    }

    if (slave >= 0) close(slave);
    if (inPipe[0] >= 0) close(inPipe[0]);
    if (outPipe[1] >= 0) close(outPipe[1]);
    close(errorPipe[1]);

    // Standard input through a pipe or the terminal is written as the
    // program reads it; a terminal dialogue waits for each prompt.
    std::string toSend = session.dialogue.empty() ? session.input : "";
    std::size_t nextAnswer = 0;
    int inWriter = session.in == Stream::Pipe ? inPipe[1] : session.in == Stream::Terminal ? master : -1;
    if (inWriter >= 0) fcntl(inWriter, F_SETFL, O_NONBLOCK);
    const int outReader = session.out == Stream::Terminal ? master : outPipe[0];
    std::string terminalOut;

    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + TimeLimit;
    std::optional<int> ended;  // the status, when the loop saw the end
    auto promptDeadline = std::chrono::steady_clock::now() + PromptWait;
    bool outOpen = outReader >= 0, errorOpen = true;
    bool signalDue = session.signalAtError.has_value();
    while ((outOpen || errorOpen) && std::chrono::steady_clock::now() < deadline) {
        if (session.continueWhenStopped && !ended) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG | WUNTRACED) == child) {
                if (WIFSTOPPED(status)) {
                    if (!outcome.stopped) {
                        outcome.registerAtStop = RegisterBytes(work);
                        outcome.entriesAtStop = Entries(work);
                    }
                    outcome.stopped = true;
                    kill(child, SIGCONT);
                } else {
                    ended = status;
                }
            }
        }
        if (!session.dialogue.empty() && nextAnswer < session.dialogue.size() && toSend.empty()) {
            const std::string& seen = outReader == master ? terminalOut : outcome.out;
            const bool shown = EndsWith(Visible(seen), Visible(session.dialogue[nextAnswer].first));
            if (shown || std::chrono::steady_clock::now() > promptDeadline) {
                if (!shown) outcome.promptsSeenBeforeAnswers = false;
                toSend = session.dialogue[nextAnswer++].second;
                promptDeadline = std::chrono::steady_clock::now() + PromptWait;
            }
        }
        pollfd fds[3];
        int count = 0;
        if (outOpen) fds[count++] = {outReader, POLLIN, 0};
        if (errorOpen) fds[count++] = {errorPipe[0], POLLIN, 0};
        if (inWriter >= 0 && !toSend.empty()) fds[count++] = {inWriter, POLLOUT, 0};
        // (A stop shows only in waitpid: looked for often.)
        if (poll(fds, static_cast<nfds_t>(count), session.continueWhenStopped ? 5 : 100) < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inWriter && (fds[i].revents & POLLOUT) && !toSend.empty()) {
                const ssize_t written = write(inWriter, toSend.data(), toSend.size());
                if (written > 0) toSend.erase(0, static_cast<std::size_t>(written));
                if (written < 0 && errno != EAGAIN) toSend.clear();
                if (toSend.empty() && session.in == Stream::Pipe && !session.signalAtError &&
                    (session.dialogue.empty() || nextAnswer == session.dialogue.size())) {
                    close(inWriter);
                    inWriter = -1;
                }
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                if (fds[i].fd == errorPipe[0])
                    errorOpen = false;
                else
                    outOpen = false;
                continue;
            }
            if (fds[i].fd == errorPipe[0]) {
                outcome.error.append(buffer, static_cast<std::size_t>(got));
                if (signalDue && EndsWith(outcome.error, session.signalAtError->first)) {
                    kill(session.ownProcessGroup ? -child : child, session.signalAtError->second);
                    signalDue = false;
                }
            } else if (fds[i].fd == master) {
                terminalOut.append(buffer, static_cast<std::size_t>(got));
            } else {
                outcome.out.append(buffer, static_cast<std::size_t>(got));
            }
        }
        if (session.in == Stream::Pipe && inWriter >= 0 && toSend.empty() && session.dialogue.empty() &&
            !session.signalAtError) {
            close(inWriter);
            inWriter = -1;
        }
        if (!session.pauseMarker.empty() && !outcome.outAtPause &&
            access((side + "/" + session.pauseMarker).c_str(), F_OK) == 0) {
            // Held at its pause, the program writes nothing more: what it
            // wrote before is all in the pipe or the file now.
            if (session.out == Stream::File) {
                outcome.outAtPause = ReadFile(side + "/output");
            } else {
                for (pollfd ready{outReader, POLLIN, 0}; outOpen && poll(&ready, 1, 0) > 0;) {
                    char buffer[4096];
                    const ssize_t got = read(outReader, buffer, sizeof buffer);
                    if (got <= 0) break;
                    (outReader == master ? terminalOut : outcome.out).append(buffer, static_cast<std::size_t>(got));
                }
                outcome.outAtPause = outReader == master ? terminalOut : outcome.out;
            }
            if (session.killAtPause) kill(child, SIGKILL);
            unlink((side + "/" + session.pauseMarker).c_str());
        }
    }
    if (std::chrono::steady_clock::now() >= deadline) kill(child, SIGKILL);
    int status = ended.value_or(0);
    if (!ended) waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (inWriter >= 0 && inWriter != master) close(inWriter);
    if (master >= 0) close(master);
    if (outPipe[0] >= 0) close(outPipe[0]);
    close(errorPipe[0]);

    if (session.out == Stream::Terminal) outcome.out = terminalOut;
    if (session.out == Stream::File) outcome.out = ReadFile(side + "/output");
    if (nextAnswer != session.dialogue.size()) outcome.promptsSeenBeforeAnswers = false;
    outcome.registerBytes = RegisterBytes(work);
    outcome.stepBackBytes = RegisterBytes(work, "prac.dat~");
    outcome.entries = Entries(work);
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
    return outcome;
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
    return read(fromHolder_, word, 4) == 4;  // "held"
}

Holder::~Holder() {
    if (toHolder_ >= 0) close(toHolder_);
    if (fromHolder_ >= 0) close(fromHolder_);
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
}

}  // namespace e2e
