// Where F12 and Shift+F12 save: the current folder from a shell; from the
// desktop menu the KVIRL folder in the Pictures folder that the XDG
// user-dirs file names, read as its format allows and never run.
#include <gtest/gtest.h>

#include <string>

#include "host/capture_folder.h"

namespace {

// Parsing works on the text and a given home folder, so no real file or environment is involved.
// The strings are C++ literals: the escaped case reads $HOME/a\"b\$c in the file, and the parser
// drops the two backslashes to give a"b$c.
TEST(CaptureFolder, PicturesDirOfTheUserDirsFile) {
    const struct {
        const char* name;
        std::string text;
        // Empty when no setting can be used. A refused last line gives this even after a good one,
        // so an earlier value must not linger.
        const char* dir;
    } cases[] = {
        {"as xdg-user-dirs-update writes it",
         "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
         "/home/ann/Pictures"},
        {"translated name with a space", "XDG_PICTURES_DIR=\"$HOME/Mine bilder\"\n", "/home/ann/Mine bilder"},
        {"absolute path", "XDG_PICTURES_DIR=\"/srv/pictures\"\n", "/srv/pictures"},
        {"the home folder itself", "XDG_PICTURES_DIR=\"$HOME\"\n", "/home/ann"},
        {"escaped quote and dollar", "XDG_PICTURES_DIR=\"$HOME/a\\\"b\\$c\"\n", "/home/ann/a\"b$c"},
        {"the last setting counts", "XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "/home/ann/B"},
        {"indented, CR LF", "  XDG_PICTURES_DIR=\"$HOME/P\"\r\n", "/home/ann/P"},
        {"no setting", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
        {"empty file", "", ""},
        {"a comment is not a setting", "# XDG_PICTURES_DIR=\"/x\"\n", ""},
        // Forms the format does not have: refused, not run or expanded.
        {"command substitution", "XDG_PICTURES_DIR=\"$(touch /tmp/x)\"\n", ""},
        {"backquotes", "XDG_PICTURES_DIR=\"$HOME/`id`\"\n", ""},
        {"another variable", "XDG_PICTURES_DIR=\"$USER/Pictures\"\n", ""},
        {"$HOME glued to a name", "XDG_PICTURES_DIR=\"$HOMEx/P\"\n", ""},
        {"a relative path", "XDG_PICTURES_DIR=\"Pictures\"\n", ""},
        {"no quotes", "XDG_PICTURES_DIR=$HOME/Pictures\n", ""},
        {"text after the quote", "XDG_PICTURES_DIR=\"$HOME/P\"; rm -rf x\n", ""},
        {"an unclosed quote", "XDG_PICTURES_DIR=\"$HOME/P\n", ""},
        {"a bad last setting undoes a good one", "XDG_PICTURES_DIR=\"$HOME/P\"\nXDG_PICTURES_DIR=\"$(x)\"\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictures_dir_in(c.text, "/home/ann"), c.dir);
    }
}

// Started from a shell, the answer is "." whatever the other inputs say. From the menu, a missing
// or relative home also gives ".", even with a good setting; otherwise KVIRL goes under the
// Pictures folder, or under home when pictures_dir_in() finds none.
TEST(CaptureFolder, CurrentFolderUnlessStartedFromTheMenu) {
    const std::string dirs = "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    const struct {
        const char* name;
        bool from_menu;
        const char* home;
        std::string text;
        const char* path;
        // True just where the path ends in KVIRL, a folder that may not exist yet; "." needs no
        // making.
        bool make;
    } cases[] = {
        {"from a shell", false, "/home/ann", dirs, ".", false},
        {"from the menu", true, "/home/ann", dirs, "/home/ann/Pictures/KVIRL", true},
        {"from the menu, no user-dirs file: the home folder", true, "/home/ann", "", "/home/ann/KVIRL", true},
        {"from the menu, a refused setting: the home folder", true, "/home/ann", "XDG_PICTURES_DIR=\"$(x)\"\n",
         "/home/ann/KVIRL", true},
        {"a trailing slash", true, "/home/ann", "XDG_PICTURES_DIR=\"/srv/p/\"\n", "/srv/p/KVIRL", true},
        {"no home", true, nullptr, dirs, ".", false},
        {"a relative home", true, "ann", dirs, ".", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With "/srv/p/" as the setting the slash must not double: the path is /srv/p/KVIRL.
        CaptureFolder f = capture_folder(c.from_menu, c.home, c.text);
        EXPECT_EQ(f.path, c.path);
        EXPECT_EQ(f.make_missing, c.make);
    }
}

// The second argument acts as XDG_CONFIG_HOME. Null, empty and relative values all fall back to
// .config under home, as the XDG base directory rules ask.
TEST(CaptureFolder, UserDirsFileName) {
    EXPECT_EQ(user_dirs_file("/home/ann", nullptr), "/home/ann/.config/user-dirs.dirs");
    EXPECT_EQ(user_dirs_file("/home/ann", ""), "/home/ann/.config/user-dirs.dirs");
    EXPECT_EQ(user_dirs_file("/home/ann", "relative"), "/home/ann/.config/user-dirs.dirs");
    // An absolute value replaces the home folder and .config together, so only the file name is
    // added to it.
    EXPECT_EQ(user_dirs_file("/home/ann", "/etc/ann"), "/etc/ann/user-dirs.dirs");
}

}  // namespace
