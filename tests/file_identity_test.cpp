// Which file a path names: the same file however it is spelled (dots,
// hard and symbolic links, files not there yet), and links followed to
// the file they name.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "media/file_identity.h"
#include "support/test_support.h"

namespace {

TEST(FileIdentity, TheSameFileIsKnownHoweverItIsNamed) {
    TempDir dir;
    const std::string d = dir.path();
    dir.write("a.gif", "a");
    dir.write("b.gif", "b");
    // The directory has to exist for the sub/.. spellings below: the system resolves each part of
    // a path in turn, so sub/../a.gif fails to open without it.
    ASSERT_EQ(::mkdir((d + "/sub").c_str(), 0700), 0);
    // A hard link is a second name for the same inode, so nothing in the two paths' text shows
    // that they are one file.
    ASSERT_EQ(link((d + "/a.gif").c_str(), (d + "/hard.gif").c_str()), 0);
    ASSERT_EQ(symlink("a.gif", (d + "/soft.gif").c_str()), 0);
    // The link exists but its target is never created, so stat on it fails just as it does on
    // missing.gif itself.
    ASSERT_EQ(symlink("missing.gif", (d + "/dangling.gif").c_str()), 0);
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {d + "/a.gif", d + "/a.gif", true},
        {d + "/a.gif", d + "/./sub/../a.gif", true},
        {d + "/a.gif", d + "/hard.gif", true},
        {d + "/a.gif", d + "/soft.gif", true},
        {d + "/missing.gif", d + "/sub/../missing.gif", true},
        {d + "/dangling.gif", d + "/missing.gif", true},
        {d + "/a.gif", d + "/b.gif", false},
        {d + "/missing.gif", d + "/other.gif", false},
        {d + "/missing.gif", d + "/sub/missing.gif", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " and " << c.b;
}

TEST(FileIdentity, LinksAreFollowedToTheFileTheyName) {
    TempDir dir;
    const std::string d = dir.path();
    ASSERT_EQ(::mkdir((d + "/sub").c_str(), 0700), 0);
    dir.write("sub/file", "x");
    // A relative target counts from the link's own directory, not the working directory: one holds
    // sub/file and must come back as d + "/sub/file".
    ASSERT_EQ(symlink("sub/file", (d + "/one").c_str()), 0);
    ASSERT_EQ(symlink("one", (d + "/two").c_str()), 0);
    // An absolute target replaces the whole path, so nothing of the link's directory is put before
    // it.
    ASSERT_EQ(symlink((d + "/sub/missing").c_str(), (d + "/dangling").c_str()), 0);
    // symlink does not check its target, so loop-a can name loop-b before that exists.
    ASSERT_EQ(symlink("loop-b", (d + "/loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (d + "/loop-b").c_str()), 0);
    const struct {
        std::string path, followed;
    } cases[] = {
        {d + "/sub/file", d + "/sub/file"},
        {d + "/one", d + "/sub/file"},
        {d + "/two", d + "/sub/file"},
        {d + "/dangling", d + "/sub/missing"},
        {d + "/nothing", d + "/nothing"},
        {d + "/loop-a", d + "/loop-a"},  // given up: the open reports the loop
    };
    for (const auto& c : cases) EXPECT_EQ(followed_link(c.path), c.followed) << c.path;
}

}  // namespace
