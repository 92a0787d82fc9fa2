// What a save keeps of its system while it runs, in the Save its caller
// holds: the directory and the old file's facts on POSIX; nothing more on
// Windows, whose paths are made again from the name.
#pragma once

#ifdef _WIN32
namespace platform {
struct SystemSaveState {};
}  // namespace platform
#else
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>

namespace platform {

namespace posix {
// Where a path leads: a directory, by descriptor (AT_FDCWD for the current
// one), and a name in it. `text` spells the directory for messages.
struct Place {
    int directory = AT_FDCWD;
    bool readable = false;  // opened for reading, so that it can be synced
    char name[NAME_MAX + 1] = {};
    char text[PATH_MAX] = {};
};
}  // namespace posix

struct SystemSaveState {
    posix::Place place;  // the directory, and the target's name in it
    struct stat oldStatus {};
    sigset_t previousMask{};
};

}  // namespace platform
#endif
