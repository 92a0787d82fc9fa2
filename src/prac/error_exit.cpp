#include "prac/error_exit.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace prac {

namespace {

void (*outputFlush)() = nullptr;

void FlushOutput() {
    if (outputFlush != nullptr) outputFlush();
}

// The return address of this call: the code right after it in the caller.
PRAC_NOINLINE std::uintptr_t PlaceAfterCall() { return PRAC_RETURN_ADDRESS(); }

}  // namespace

void SetOutputFlush(void (*flush)()) { outputFlush = flush; }

std::uint32_t FormatReport(const ErrorReport& failure, const char* moduleName, std::uintptr_t offset,
                           char (&report)[MaxReportLength + 1]) {
    const char* message = failure.Message();
    const std::size_t length = std::strlen(message);
    const char* fullStop = (length > 0 && message[length - 1] != '.') ? "." : "";
    const int written =
        std::snprintf(report, sizeof report, "Exception %s in module %s at %08X.\r\n%s%s\r\n", failure.ClassName(),
                      moduleName, static_cast<unsigned>(offset & 0xFFFFFFFFu), message, fullStop);
    if (written < 0) return 0;
    return written > static_cast<int>(MaxReportLength) ? MaxReportLength : static_cast<std::uint32_t>(written);
}

void ErrorExit(const ErrorReport& failure) {
    // Output written before the failure goes out before the report; if that
    // hand-over is refused, its own error is reported instead.
    FlushOutput();
    const ErrorReport* reported = &failure;
    const std::uintptr_t flushPlace = PlaceAfterCall();
    EInOutError flushFailure(IoError, flushPlace);
    if (TakeIoError() != 0) reported = &flushFailure;

    char moduleName[256];
    platform::ExecutableName(moduleName, sizeof moduleName);
    char report[MaxReportLength + 1];
    const std::uint32_t length = FormatReport(*reported, moduleName, reported->Place() - platform::ImageBase(), report);
    platform::WriteStandardError(report, length);
    platform::WriteStandardError("\r\n", 2);

    FlushOutput();  // empty by now, as at a normal end
    platform::ExitProcess(1);
}

// The return address lies just past the call; one byte back is inside the
// call instruction of the code that detected the fault.
void RaiseIoError(int) {
    const std::uintptr_t place = PRAC_RETURN_ADDRESS();
    ErrorExit(EInOutError(TakeIoError(), place));
}

void RaiseInvalidOp() { ErrorExit(EInvalidOp(PRAC_RETURN_ADDRESS() - 1)); }

void RaiseOverflow() { ErrorExit(EOverflow(PRAC_RETURN_ADDRESS() - 1)); }

}  // namespace prac
