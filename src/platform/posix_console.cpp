// The console and the standard streams on a POSIX system: the process's
// start and end, and the three standard descriptors.
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix_internal.h"

namespace platform {

using namespace posix;

namespace {

// A standard descriptor that was closed when the process started is
// parked on /dev/null (so no file can take its number) and refused.
bool standardClosed[3] = {false, false, false};

}  // namespace

void StartUp() {
    // One call asks after all three standard descriptors: a closed one comes
    // back as not valid.
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (sys.poll(standard, 3, 0) < 0) {
        for (pollfd& descriptor : standard)
            descriptor.revents = sys.fcntl(descriptor.fd, F_GETFD, 0) == -1 && errno == EBADF ? POLLNVAL : 0;
    }
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if ((standard[descriptor].revents & POLLNVAL) != 0) {
            standardClosed[descriptor] = true;
            // Takes the lowest free number: this one.
            sys.openat(AT_FDCWD, "/dev/null", O_RDWR, 0);
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // A write to a closed pipe, or past a file-size limit, is refused and
    // reported (EPIPE, EFBIG) rather than ending the process. What they
    // were is kept for a program started from here.
    sys.sigaction(SIGPIPE, &ignore, &startingSignals.pipe);
    sys.sigaction(SIGXFSZ, &ignore, &startingSignals.fileSize);
}

void ExitProcess(int status) {
    PRAC_LEAK_CHECK();
    sys.exit(status);
    _exit(status);  // the table's entry is not declared noreturn
}

bool OpenStandardInput(Handle& input) {
    if (standardClosed[STDIN_FILENO]) return false;
    input = STDIN_FILENO;
    return true;
}

bool OpenStandardOutput(Handle& output, bool& isConsole) {
    struct stat status;
    if (standardClosed[STDOUT_FILENO] || sys.fstat(STDOUT_FILENO, &status) != 0) return false;
    output = STDOUT_FILENO;
    // Every character device (a terminal, /dev/null, /dev/full, a serial
    // line) takes each statement as it ends, as a console does.
    isConsole = S_ISCHR(status.st_mode);
    return true;
}

bool InputIsTerminal(Handle input) { return sys.isatty(static_cast<int>(input)) == 1; }

Result ReadStream(Handle input, void* buffer, std::uint32_t size, std::uint32_t& delivered) {
    const ssize_t result = Uninterrupted([&] { return sys.read(static_cast<int>(input), buffer, size); });
    delivered = result > 0 ? static_cast<std::uint32_t>(result) : 0;
    return result < 0 ? LastCode() : Result{};
}

Result WriteStream(Handle output, const void* bytes, std::uint32_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t result = Uninterrupted([&] { return sys.write(static_cast<int>(output), next, size); });
        if (result < 0) return LastCode();
        if (result == 0) return CodeWriteFault;
        next += result;
        size -= static_cast<std::uint32_t>(result);
    }
    return 0;
}

void WriteStandardError(const char* bytes, std::uint32_t size) { WriteStream(STDERR_FILENO, bytes, size); }

}  // namespace platform
