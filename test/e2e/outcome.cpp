// What an Outcome says of its run, and what a failing test shows of the
// runs it still holds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

// The outcomes that a failure shows: held by a test, newest last. Runs of
// one test may be made from several threads.
std::mutex heldLock;
std::vector<const Outcome*> held;
std::vector<const Outcome*> shown;  // in the current test

void Forget(const Outcome* run) {
    const std::lock_guard<std::mutex> lock(heldLock);
    for (auto* list : {&held, &shown}) list->erase(std::remove(list->begin(), list->end(), run), list->end());
}

// An outcome moved: what was held of it is held at its new place.
void Replace(const Outcome* from, const Outcome* to) {
    const std::lock_guard<std::mutex> lock(heldLock);
    for (auto* list : {&held, &shown}) std::replace(list->begin(), list->end(), from, to);
}

// A stream's bytes as C++ would write them, the middle of a long one left out.
std::string Quoted(const std::string& bytes) {
    constexpr std::size_t Head = 3000, Tail = 1000;
    if (bytes.size() <= Head + Tail) return ::testing::PrintToString(bytes);
    return ::testing::PrintToString(bytes.substr(0, Head)) + "\n    ... " + std::to_string(bytes.size() - Head - Tail) +
           " bytes not shown ...\n    " + ::testing::PrintToString(bytes.substr(bytes.size() - Tail));
}

// Every file under the run's directory: its type, mode and size, or where a link points.
std::string Listing(const std::string& root) {
    std::ostringstream lines;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(root, std::filesystem::directory_options::none, error);
    std::vector<std::string> paths;
    for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error))
        paths.push_back(walk->path().string());
    if (error) lines << "    (" << root << ": " << error.message() << ")\n";
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0) continue;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        lines << "    " << path.substr(root.size() + 1) << "  " << mode << " uid " << status.st_uid;
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            const ssize_t length = readlink(path.c_str(), target, sizeof target);
            lines << "  -> " << std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        } else if (S_ISDIR(status.st_mode)) {
            lines << "  directory";
        } else if (S_ISREG(status.st_mode)) {
            lines << "  " << status.st_size << " bytes";
        } else {
            lines << (S_ISFIFO(status.st_mode) ? "  named pipe" : S_ISSOCK(status.st_mode) ? "  socket" : "  device");
        }
        lines << "\n";
    }
    return lines.str();
}

// Shows, at a failed expectation, each run the test holds that it has not
// shown yet.
class ShowHeldRuns : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        const std::lock_guard<std::mutex> lock(heldLock);
        shown.clear();
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        const std::lock_guard<std::mutex> lock(heldLock);
        for (const Outcome* run : held) {
            if (std::find(shown.begin(), shown.end(), run) != shown.end()) continue;
            shown.push_back(run);
            std::fputs(run->Describe().c_str(), stdout);
        }
        std::fflush(stdout);
    }
};

}  // namespace

std::string SignalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    const std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation
                             : signal >= SIGRTMIN && signal <= SIGRTMAX
                                 ? "SIGRTMIN+" + std::to_string(signal - SIGRTMIN)
                                 : "signal " + std::to_string(signal);
    return name + " (" + strsignal(signal) + ")";
}

std::string Outcome::Ending() const {
    std::string ending = signal != 0 ? "ended by " + SignalName(signal) : "exit status " + std::to_string(status);
    if (timedOut) ending += ", ended by the harness: no progress within its time limit";
    if (stopped) ending += ", stopped and continued on the way";
    return ending;
}

std::string Outcome::Describe() const {
    std::ostringstream text;
    text << "  The run of " << (command.empty() ? "the program" : command) << ": " << Ending() << " after "
         << elapsed.count() << " ms\n";
    text << "  standard error: " << Quoted(error) << "\n";
    text << "  standard output: " << Quoted(out) << "\n";
    if (outAtPause) text << "  standard output at the pause: " << Quoted(*outAtPause) << "\n";
    if (!directory.empty()) text << "  " << directory << " holds:\n" << Listing(directory);
    return text.str();
}

void Outcome::ShowOnFailure() {
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new ShowHeldRuns);
        return true;
    }();
    (void)listening;
    const std::lock_guard<std::mutex> lock(heldLock);
    if (std::find(held.begin(), held.end(), this) == held.end()) held.push_back(this);
}

Outcome::Outcome(Outcome&& other) noexcept : Ran(std::move(other)) {
    other.directory.clear();
    Replace(&other, this);
}

Outcome& Outcome::operator=(Outcome&& other) noexcept {
    if (this == &other) return *this;
    if (!directory.empty()) RemoveTree(directory);
    Forget(this);
    Ran::operator=(std::move(other));
    other.directory.clear();
    Replace(&other, this);
    return *this;
}

Outcome::~Outcome() {
    Forget(this);
    if (!directory.empty()) RemoveTree(directory);
}

}  // namespace e2e
