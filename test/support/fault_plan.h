// Which call a fault layer fails, and how: the one choice both layers
// (posix_faults.cpp, windows_faults.cpp) make, read from the environment.
//
//   PRAC_FAULT_AT   N: the call to fail, counting from 1 (none when unset)
//   PRAC_FAULT_ON   or a kind of call: the first call of that kind ("flush"...)
//   PRAC_FAULT_AFTER  with PRAC_FAULT_ON: the first such call after a call of this kind
//   PRAC_FAULT_TIMES  with PRAC_FAULT_ON: the first that many such calls (1 when unset)
//   PRAC_FAULT      "io" to fail with an I/O error, "error:N" to fail with
//                   the system's error N (errno, or Windows' error number),
//                   "short" for a short read or write (other calls then
//                   succeed), "signal:S" to have signal S arrive just before
//                   the call is made (POSIX), or "pause:FILE" to make FILE
//                   just before the call and wait there until it is removed
//                   (the call then goes ahead)
//   PRAC_FAULT_THEN "KIND:N": once the chosen call has been failed, the next
//                   call of KIND fails too, with the system's error N: a
//                   second refusal, of another reason, before the first is
//                   reported
//   PRAC_FAULT_LOG  a file that receives "<calls> <kind of the failed call>
//                   <1 when a new register had been renamed into place, or
//                   rewritten in place and its journal removed, by then>"
//                   when the process ends
//   PRAC_FAULT_REPLACE  (Windows) 1175, 1176 or 1177: every ReplaceFileW
//                   fails with that code, leaving the files as the system
//                   documents it (windows_faults.cpp), whatever else the
//                   plan fails
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace faults {

// What the layer does with a call.
enum class Verdict { GoAhead, Fail, Shorten };

// The system's side of a plan: a marker file made and watched for a pause,
// a signal raised.
struct Hooks {
    void (*makeMarker)(const char* path);
    bool (*markerExists)(const char* path);
    void (*nap)();  // a few milliseconds
    void (*raise)(int signal);
};

struct Plan {
    long failAt = 0;
    const char* failOn = nullptr;
    const char* failAfter = nullptr;
    long times = 1;
    long failures = 0;
    bool armed = true;
    bool shortFault = false;
    int signal = 0;
    const char* pauseFile = nullptr;
    int error = 0;               // PRAC_FAULT=error:N
    const char* then = nullptr;  // PRAC_FAULT_THEN, "KIND:N"
    bool thenFailed = false;
    // The system's error of the call failed now; 0 for the layer's I/O error.
    int failing = 0;
    long calls = 0;
    const char* failedKind = "none";
    bool placed = false;        // a new register was renamed into place, or rewritten and its journal removed
    bool placedBefore = false;  // ... before the chosen call
    long replaceFailure = 0;    // ReplaceFileW's own code, or 0

    void Read() {
        const char* at = std::getenv("PRAC_FAULT_AT");
        const char* fault = std::getenv("PRAC_FAULT");
        failAt = at ? std::atol(at) : 0;
        failOn = std::getenv("PRAC_FAULT_ON");
        failAfter = std::getenv("PRAC_FAULT_AFTER");
        const char* count = std::getenv("PRAC_FAULT_TIMES");
        times = count ? std::atol(count) : 1;
        const char* replace = std::getenv("PRAC_FAULT_REPLACE");
        replaceFailure = replace ? std::atol(replace) : 0;
        armed = failAfter == nullptr;
        shortFault = fault && std::strcmp(fault, "short") == 0;
        if (fault && std::strncmp(fault, "signal:", 7) == 0) signal = std::atoi(fault + 7);
        if (fault && std::strncmp(fault, "pause:", 6) == 0) pauseFile = fault + 6;
        if (fault && std::strncmp(fault, "error:", 6) == 0) error = std::atoi(fault + 6);
        then = std::getenv("PRAC_FAULT_THEN");
    }

    // Whether `kind` is the one PRAC_FAULT_THEN names before its ':'.
    bool ThenKind(const char* kind) const {
        const std::size_t length = std::strcspn(then, ":");
        return std::strncmp(kind, then, length) == 0 && kind[length] == '\0';
    }

    // The call of `kind` about to be made; `shortable` for a read or write.
    Verdict Decide(const char* kind, bool shortable, const Hooks& hooks) {
        ++calls;
        if (then != nullptr && !thenFailed && std::strcmp(failedKind, "none") != 0 && ThenKind(kind)) {
            thenFailed = true;
            const char* colon = std::strchr(then, ':');
            failing = colon != nullptr ? std::atoi(colon + 1) : 0;
            return Verdict::Fail;
        }
        const bool chosen =
            failOn != nullptr ? armed && failures < times && std::strcmp(kind, failOn) == 0 : calls == failAt;
        if (failAfter != nullptr && std::strcmp(kind, failAfter) == 0) armed = true;
        if (!chosen || (shortFault && !shortable)) return Verdict::GoAhead;
        if (failures++ == 0) placedBefore = placed;
        failedKind = kind;
        if (pauseFile != nullptr) {  // held there, as a stopped process would be, until released
            hooks.makeMarker(pauseFile);
            while (hooks.markerExists(pauseFile)) hooks.nap();
            return Verdict::GoAhead;
        }
        if (signal != 0) {  // then the call goes ahead, if the process still lives
            hooks.raise(signal);
            return Verdict::GoAhead;
        }
        failing = error;
        return shortFault ? Verdict::Shorten : Verdict::Fail;
    }

    // The line PRAC_FAULT_LOG receives; false when it is not asked for.
    bool LogLine(char (&line)[64], int& length) const {
        if (std::getenv("PRAC_FAULT_LOG") == nullptr) return false;
        length = std::snprintf(line, sizeof line, "%ld %s %d\n", calls, failedKind, placedBefore ? 1 : 0);
        return length > 0;
    }
};

}  // namespace faults
