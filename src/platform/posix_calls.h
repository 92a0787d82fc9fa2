// The system calls that the POSIX layer makes, gathered in one table so that
// a test build can put a failing layer beneath it (the calls themselves are
// listed in posix_calls.inc). The program itself never changes the table.
//
// The calls made outside it, each for its reason:
// - calls that cannot fail: geteuid, getpid, umask, clock_gettime,
//   sigpending, and the pause of nanosleep between polls of a lock;
// - the async-signal-safe calls of a signal handler (posix_signals.cpp) and
//   of a child before its exec (RunEditor);
// - the C library's own: getenv, setlocale, newlocale, nl_langinfo, mbrtowc,
//   iconv, and gettext's bindtextdomain and dgettext.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace platform {

// The table: an entry for each line of posix_calls.inc.
struct PosixCalls {
#define PLATFORM_CALL(name, Result, parameters, ...) Result(*name) parameters;
#include "platform/posix_calls.inc"
#undef PLATFORM_CALL
};

extern PosixCalls posixCalls;

}  // namespace platform
