// The save over this machine's own calls, where the scripted platform
// cannot stand in: a second save begun while one runs (its interruptions
// held by the real system) ends the process, and the temporary file and
// the step back of a name as long as the system takes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "save/save.h"
#include "save/temporary_names.h"

namespace {

class SaveSystem : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/prac-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        path = directory + "/prac.dat";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string directory, path;
};

// The helper's statuses when the premise does not hold: the first save
// failed, or the second was let through. Only SIGABRT passes.
constexpr int FirstSaveFailed = 3, SecondSaveRan = 4;

TEST_F(SaveSystem, ASecondSaveWhileOneRunsEndsTheProcessWithAbort) {
    for (const bool sameSave : {true, false}) {
        const auto twoAtOnce = [&] {
            platform::Save first, second;
            if (platform::BeginSave(path.c_str(), 0, first) != 0) std::_Exit(FirstSaveFailed);
            platform::BeginSave(path.c_str(), 0, sameSave ? first : second);
            std::_Exit(SecondSaveRan);
        };
        EXPECT_EXIT(twoAtOnce(), ::testing::KilledBySignal(SIGABRT), "") << (sameSave ? "the same save" : "another");
    }
}

TEST_F(SaveSystem, OneSaveAfterAnotherIsNoMistake) {
    for (const bool commit : {true, false, true}) {
        platform::Save save;
        ASSERT_EQ(platform::BeginSave(path.c_str(), 0, save), 0);
        EXPECT_TRUE(save.Begun());
        if (commit) {
            EXPECT_EQ(platform::CommitSave(save), 0);
        } else {
            platform::AbandonSave(save);
        }
        EXPECT_FALSE(save.Begun());
    }
    // The second commit replaced the first's register, and kept it.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"prac.dat", "prac.dat~"}));
}

// The temporary file keeps as much of the register's name as leaves room
// for its 17-byte suffix within the 255 bytes a name may have.
TEST_F(SaveSystem, TheTemporaryNameOfALongNameStaysANameTheSystemTakes) {
    const struct {
        std::size_t length;
        std::int32_t begun;
        std::size_t temporaryLength;  // 0: none made
    } cases[] = {
        {237, 0, 254}, {238, 0, 255}, {239, 0, 255}, {255, 0, 255}, {256, platform::CodeNameTooLong, 0},
    };
    const std::string content(80, 'r');
    for (const auto& c : cases) {
        const std::string name(c.length, 'n');
        const std::string full = directory + "/" + name;
        platform::Save save;
        ASSERT_EQ(platform::BeginSave(full.c_str(), 80, save), c.begun) << c.length;
        if (c.begun != 0) {
            EXPECT_TRUE(Entries().empty()) << c.length;
            continue;
        }
        const std::vector<std::string> during = Entries();
        ASSERT_EQ(during.size(), 1u) << c.length;
        EXPECT_EQ(during[0].size(), c.temporaryLength) << c.length;
        EXPECT_TRUE(platform::temporary::IsTemporaryOf(name.c_str(), 255 - platform::temporary::SuffixLength,
                                                       during[0].c_str()))
            << during[0];
        ASSERT_EQ(platform::WriteSave(save, content.data(), 80), 0) << c.length;
        ASSERT_EQ(platform::CommitSave(save), 0) << c.length;
        EXPECT_EQ(Entries(), std::vector<std::string>{name}) << c.length;
        std::ifstream saved(full, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), content) << c.length;
        // Saved again, it keeps the first beside it, the name cut for its "~".
        ASSERT_EQ(platform::BeginSave(full.c_str(), 0, save), 0) << c.length;
        ASSERT_EQ(platform::CommitSave(save), 0) << c.length;
        const std::string stepBack = name.substr(0, std::min<std::size_t>(c.length, 254)) + "~";
        EXPECT_EQ(save.StepBackKept().kind, platform::StepBack::Kept) << c.length;
        EXPECT_EQ(Entries(), (std::vector<std::string>{name, stepBack})) << c.length;
        std::ifstream kept(directory + "/" + stepBack, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), content) << c.length;
        std::filesystem::remove(full);
        std::filesystem::remove(directory + "/" + stepBack);
    }
}

}  // namespace
