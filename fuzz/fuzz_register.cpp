// Loading and reporting an arbitrary "prac.dat" (answer A).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "prac/run.h"
#include "support/fake_platform.h"
#include "support/run_capture.h"

// Places the input in the fake platform as the register, queues one answer and an empty line, runs
// the program and aborts when the end status, the file, the worker count or the listing breaks a
// rule. The reset comes first because the fake's state outlives each call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fake::Reset();
    const std::string content(reinterpret_cast<const char*>(data), size);
    fake::state.file = content;
    fake::state.reads.push_back({"A\r\n\r\n", 0});
    const auto status = RunPiece([] { prac::Run(); });
    if (!status || (*status != 0 && *status != 1)) std::abort();
    if (fake::state.file != content || fake::state.fileWrites != 0) std::abort();  // never written
    // A partial last record does not count: 100 bytes give 2 workers, and 4100 bytes are held to
    // 100.
    const std::int32_t expected = static_cast<std::int32_t>(size / 40 < 100 ? size / 40 : 100);
    if (prac::WorkerCount != expected) std::abort();
    // A normal end lists every loaded worker twice, and then some.
    if (*status == 0) {
        const std::string output = fake::Output();
        std::size_t lines = 0;
        for (std::size_t at = output.find("\r\n"); at != std::string::npos; at = output.find("\r\n", at + 2)) ++lines;
        if (lines < static_cast<std::size_t>(2 * expected + 8)) std::abort();
    }
    return 0;
}
