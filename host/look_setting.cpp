// The remembered monitor look (see look_setting.h).
#include "host/look_setting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps one word in a file of the user's config folder. The path functions answer "" when no
// folder is known, which loading takes as plain and saving reports as an error.
std::string look_setting_path(const char* xdg_config_home, const char* home) {
    if (xdg_config_home && xdg_config_home[0] == '/') return std::string(xdg_config_home) + "/kvirl/look";
    if (home && home[0] == '/') return std::string(home) + "/.config/kvirl/look";
    return "";
}

std::string look_setting_path() { return look_setting_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

bool load_look_setting(const std::string& path) {
    if (path.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    // Reads up to 15 bytes, more than the 8 of "monitor\n", so a longer text compares unequal
    // instead of being cut to a match.
    char word[16] = {};
    const size_t n = std::fread(word, 1, sizeof word - 1, f);
    std::fclose(f);
    return std::string(word, n) == "monitor\n" || std::string(word, n) == "monitor";
}

bool save_look_setting(const std::string& path, bool monitor, std::string& error) {
    if (path.empty()) {
        error = "no config folder (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    // Starts after the root slash: /home/u/.config/kvirl/look tries /home first and
    // /home/u/.config/kvirl last, never the file itself.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);  // EEXIST is the usual answer; a real failure shows below
    const std::string temp = path + ".new";
    FILE* f = std::fopen(temp.c_str(), "w");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fputs(monitor ? "monitor\n" : "plain\n", f) >= 0;
        // fclose stands first so that it runs even after a failed fputs; buffered bytes may fail
        // only here.
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
        if (f) std::remove(temp.c_str());
        return false;
    }
    return true;
}
