// Time and memory of a command that is expected to refuse its input:
// refusal RUNS DIRECTORY PROGRAM ARGUMENT... runs the program that many
// times in DIRECTORY, standard output and error to /dev/null, and prints
// the median wall time, the peak resident memory and the exit status.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: refusal RUNS DIRECTORY PROGRAM ARGUMENT...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<double> seconds;
    long peakKb = 0;
    int status = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(argv[2]) != 0) _exit(120);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[3], argv + 3);
            _exit(127);
        }
        rusage usage{};
        wait4(child, &status, 0, &usage);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.3f s, %ld KiB peak, status %d\n", seconds[seconds.size() / 2], peakKb,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
