// pracdat's standard output on the scripted platform: a refused write is
// said in the system's words for its own reason, a reader gone is not.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "pracdat/output.h"
#include "support/fake_platform.h"

namespace {

TEST(PracdatOutput, ARefusedWriteIsSaidByItsOwnReason) {
    const struct {
        const char* what;
        platform::Result refusal;  // 0: the write is taken
        bool written;
        std::string error;
    } cases[] = {
        {"taken", 0, true, ""},
        {"a full disk", {platform::CodeDiskFull, 28}, false, "pracdat: write error: system error 112 (reason 28)\n"},
        {"a refusal of the layer's own", platform::CodeWriteFault, false, "pracdat: write error: system error 29\n"},
        {"a reader gone", {platform::CodePipeClosed, 32}, false, ""},
    };
    for (const auto& c : cases) {
        fake::Reset();
        if (c.refusal != 0) fake::state.failHandOver[0] = c.refusal;
        EXPECT_EQ(pracdat::WriteOut("listing\n"), c.written) << c.what;
        EXPECT_EQ(fake::state.standardError, c.error) << c.what;
        EXPECT_EQ(fake::state.handOvers.size(), 1u) << c.what;
    }
}

}  // namespace
