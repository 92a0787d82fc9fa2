// Wall time of whole runs, alternating the program with the floor in one
// run of this tool: wall RUNS INPUT REGISTER PROGRAM FLOOR (REGISTER "-"
// for none). Prints the medians, their ratio and the peak resident memory.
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

Sample RunOnce(const std::string& program, const std::string& input, const std::string& registerFile,
               const std::string& directory) {
    const std::string target = directory + "/prac.dat";
    unlink(target.c_str());
    if (registerFile != "-") {
        const std::string copy = "cp '" + registerFile + "' '" + target + "'";
        if (std::system(copy.c_str()) != 0) std::exit(2);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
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
    wait4(child, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "wall: %s ended with status %d\n", program.c_str(), status);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: wall RUNS INPUT REGISTER PROGRAM FLOOR\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    char pattern[] = "/tmp/prac-wall-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    std::vector<double> program, floor;
    long programKb = 0, floorKb = 0;
    for (int i = 0; i < runs; ++i) {
        const Sample a = RunOnce(argv[4], argv[2], argv[3], directory);
        const Sample b = RunOnce(argv[5], "/dev/null", "-", directory);
        program.push_back(a.seconds);
        floor.push_back(b.seconds);
        programKb = std::max(programKb, a.maxResidentKb);
        floorKb = std::max(floorKb, b.maxResidentKb);
    }
    const double p = Median(program), f = Median(floor);
    std::printf("  wall time, median of %d: prac %.0f us, floor %.0f us, ratio %.2f\n", runs, p * 1e6,
                f * 1e6, p / f);
    std::printf("  peak resident memory: prac %ld KiB, floor %ld KiB\n", programKb, floorKb);
    const std::string cleanup = "rm -rf '" + directory + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
