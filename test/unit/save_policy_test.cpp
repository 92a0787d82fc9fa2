// The save's policy over the real system calls of this machine, where the
// end-to-end suites cannot reach: a save begun while another runs is the
// program's own mistake, and ends the process rather than mixing two.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace {

class SavePolicy : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/prac-policy-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        path = directory + "/prac.dat";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    std::string directory, path;
};

TEST_F(SavePolicy, ASecondSaveWhileOneRunsIsAProgrammingError) {
    const auto twoAtOnce = [&](bool sameSave) {
        platform::Save first, second;
        if (platform::BeginSave(path.c_str(), 0, first) != 0) std::_Exit(3);
        platform::BeginSave(path.c_str(), 0, sameSave ? first : second);
        std::_Exit(0);  // not reached when the mistake is caught
    };
    EXPECT_DEATH(twoAtOnce(true), "");
    EXPECT_DEATH(twoAtOnce(false), "");
}

TEST_F(SavePolicy, OneSaveAfterAnotherIsNoMistake) {
    for (const bool commit : {true, false, true}) {
        platform::Save save;
        ASSERT_EQ(platform::BeginSave(path.c_str(), 0, save), 0);
        EXPECT_TRUE(save.live);
        if (commit) {
            EXPECT_EQ(platform::CommitSave(save), 0);
        } else {
            platform::AbandonSave(save);
        }
        EXPECT_FALSE(save.live);
        EXPECT_EQ(save.file, -1);
    }
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

}  // namespace
