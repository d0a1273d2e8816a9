// The window's remembered monitor look (host/look_setting.h): where the
// file is, what it says, and that saving makes the folders and replaces
// the word whole.
#include <gtest/gtest.h>

#include <string>

#include "host/look_setting.h"
#include "support/test_support.h"

namespace {

// An absolute xdg folder wins; otherwise .config under an absolute home is used. With neither, the
// result is an empty path.
TEST(LookSetting, LivesInTheUsersConfigFolder) {
    struct Case {
        const char *xdg, *home, *want;
    } cases[] = {
        {"/x/conf", "/home/u", "/x/conf/kvirl/look"},
        {nullptr, "/home/u", "/home/u/.config/kvirl/look"},
        {"", "/home/u", "/home/u/.config/kvirl/look"},
        {"relative/conf", "/home/u", "/home/u/.config/kvirl/look"},  // only absolute paths count
        {nullptr, nullptr, ""},
        {nullptr, "not/absolute", ""},
    };
    // A null pointer must not be streamed as text, hence the substitute for an unset folder.
    for (const Case& c : cases) EXPECT_EQ(look_setting_path(c.xdg, c.home), c.want) << (c.xdg ? c.xdg : "(unset)");
}

TEST(LookSetting, IsRememberedAcrossStarts) {
    TempDir dir;
    // With home null, the path can only come from the temporary folder, never from the user's real
    // settings.
    const std::string path = look_setting_path((dir.path() + "/config").c_str(), nullptr);
    EXPECT_FALSE(load_look_setting(path));  // no file yet: plain
    std::string error;
    ASSERT_TRUE(save_look_setting(path, true, error)) << error;  // makes config/kvirl
    EXPECT_TRUE(load_look_setting(path));
    EXPECT_EQ(read_file_bytes(path), "monitor\n");
    ASSERT_TRUE(save_look_setting(path, false, error)) << error;
    EXPECT_FALSE(load_look_setting(path));
    EXPECT_EQ(read_file_bytes(path), "plain\n");
    // Only the exact word turns the look on: a different case or a longer word reads as plain.
    for (const char* other : {"Monitor\n", "monitors\n", "", "\n"}) {
        // This names the same file as path, and its folders exist because the first save made
        // them.
        dir.write("config/kvirl/look", other);
        EXPECT_FALSE(load_look_setting(path)) << other;
    }
}

TEST(LookSetting, ASaveThatCannotBeMadeSaysSo) {
    TempDir dir;
    const std::string file = dir.write("file", "x");
    std::string error;
    // A regular file stands where a folder is needed, so making kvirl below it fails even for
    // root.
    EXPECT_FALSE(save_look_setting(file + "/kvirl/look", true, error));
    EXPECT_NE(error.find("cannot write " + file + "/kvirl/look"), std::string::npos) << error;
    EXPECT_FALSE(save_look_setting("", true, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
