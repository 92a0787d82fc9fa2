// The process on a POSIX system: its executable and its environment.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_internal.h"

// Tells where the running program's file lies, what it is called, where its image sits in memory,
// and what an environment variable holds. Directory and name both come from the executable's path,
// looked up anew on each call and split at its last slash. Results go into the caller's buffer.
extern "C" const char __ehdr_start[];  // provided by the linker: the image's first byte

namespace platform {

using namespace posix;

namespace {

// The executable's path, as the kernel names it; false when it does not.
bool ExecutablePath(char (&path)[PATH_MAX]) {
    // readlinkat adds no terminator, so one byte is kept back for it.
    const ssize_t length = sys.readlinkat(AT_FDCWD, "/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    static const char deleted[] = " (deleted)";
    const std::size_t tail = sizeof deleted - 1;
    // Linux adds this tail once the running file has been unlinked: the 19 characters of
    // "/opt/prac (deleted)" become the 9 of "/opt/prac".
    if (static_cast<std::size_t>(length) > tail && std::strcmp(path + length - tail, deleted) == 0)
        path[static_cast<std::size_t>(length) - tail] = '\0';
    return true;
}

}  // namespace

bool ExecutableDirectory(char* buffer, std::uint32_t size) {
    char path[PATH_MAX];
    if (!ExecutablePath(path)) return false;
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return false;
    *slash = '\0';
    // snprintf returns the length it needed, so a directory that had to be cut gives false.
    return std::snprintf(buffer, size, "%s", path) < static_cast<int>(size);
}

void ExecutableName(char* buffer, std::uint32_t size) {
    char path[PATH_MAX];
    const char* name = "prac";
    if (ExecutablePath(path)) {
        const char* slash = std::strrchr(path, '/');
        name = slash ? slash + 1 : path;
    }
    std::size_t count = std::strlen(name);
    // A long name is cut, not refused: with size 4, "prac" becomes "pra".
    if (count >= size) count = size - 1;
    std::memcpy(buffer, name, count);
    buffer[count] = '\0';
}

std::uintptr_t ImageBase() { return reinterpret_cast<std::uintptr_t>(__ehdr_start); }

std::uint32_t EnvironmentValue(const char* name, char* buffer, std::uint32_t size) {
    const char* value = std::getenv(name);
    if (value == nullptr) return 0;
    const std::size_t length = std::strlen(value);
    if (size > 0) std::snprintf(buffer, size, "%s", value);
    // The full length even when the copy was cut, so a result of size or more reveals the cut; 0
    // means unset or empty.
    return static_cast<std::uint32_t>(length);
}

bool CommandLineText(char*, std::uint32_t, std::uint32_t& length) {
    length = 0;
    return false;  // main() has the arguments' own bytes
}

}  // namespace platform
