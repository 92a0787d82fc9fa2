// Wall time of whole runs, started directly (fork and exec, standard output
// to a file), the programs taking turns: wall RUNS INPUT REGISTER PROGRAM
// OTHER... (REGISTER "-" for none). Prints each one's median, the median of
// the pairwise ratios of PROGRAM to each other one with the middle half of
// those ratios, and the peak resident memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
    double seconds;
    long maxResidentKb;
};

// Without a slash, find_last_of returns npos, and adding 1 wraps to 0, so the whole path is the
// name.
std::string Name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Each run starts with a fresh prac.dat, or none for "-". The child changes directory before it
// opens the input and executes the program, so relative paths for those two would be looked up in
// the temporary directory.
Sample RunOnce(const std::string& program, const std::string& input, const std::string& registerFile,
               const std::string& directory) {
    const std::string target = directory + "/prac.dat";
    unlink(target.c_str());
    if (registerFile != "-") {
        const std::string copy = "cp '" + registerFile + "' '" + target + "'";
        if (std::system(copy.c_str()) != 0) std::exit(2);
    }
    // The clock starts after the register is copied, so the interval covers fork, exec, the run
    // and the wait, but not the preparation.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The child leaves through _exit so that it does not flush stdio buffers inherited from
        // the parent. Both codes, 120 and 127, are non-zero and end the measurement below.
        if (chdir(directory.c_str()) != 0) _exit(120);
        const int in = open(input.c_str(), O_RDONLY);
        const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would give the largest
    // peak of all children so far.
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "wall: %s ended with status %d\n", program.c_str(), status);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

// Sorts its own copy, since the caller's lists must stay in run order for the pairwise ratios. The
// list must not be empty; an even count gives the upper middle value, index 2 of 4.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// `which` is 1 or 3: with ten values these pick indexes 2 and 7. A 4 would index past the end.
double Quartile(std::vector<double> values, int which) {
    std::sort(values.begin(), values.end());
    return values[values.size() * static_cast<std::size_t>(which) / 4];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: wall RUNS INPUT REGISTER PROGRAM OTHER...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::vector<std::string> programs(argv + 4, argv + argc);
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/prac-wall-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    std::vector<std::vector<double>> seconds(programs.size());
    std::vector<long> peakKb(programs.size(), 0);
    for (int i = 0; i < runs; ++i) {
        // Every program runs once per round, so slow drift of the machine touches them alike, and
        // entry i of each list comes from the same round.
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Sample sample = RunOnce(programs[p], argv[2], argv[3], directory);
            seconds[p].push_back(sample.seconds);
            peakKb[p] = std::max(peakKb[p], sample.maxResidentKb);
        }
    }
    std::printf("  wall time, median of %d:", runs);
    for (std::size_t p = 0; p < programs.size(); ++p)
        std::printf("%s %s %.0f us", p == 0 ? "" : ",", Name(programs[p]).c_str(), Median(seconds[p]) * 1e6);
    std::printf("\n  median of the pairwise ratios (middle half):");
    for (std::size_t p = 1; p < programs.size(); ++p) {
        std::vector<double> ratios;
        // Below 1 the first program was faster: 800 us against 1000 us gives 0.800.
        for (int i = 0; i < runs; ++i) ratios.push_back(seconds[0][i] / seconds[p][i]);
        std::printf("%s %s %.3fx (%.3f-%.3f)", p == 1 ? "" : ",", Name(programs[p]).c_str(), Median(ratios),
                    Quartile(ratios, 1), Quartile(ratios, 3));
    }
    std::printf("\n  peak resident memory:");
    for (std::size_t p = 0; p < programs.size(); ++p)
        std::printf("%s %s %ld KiB", p == 0 ? "" : ",", Name(programs[p]).c_str(), peakKb[p]);
    std::printf("\n");
    const std::string cleanup = "rm -rf '" + directory + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
