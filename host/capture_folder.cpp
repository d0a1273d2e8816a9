// The folder of screenshots and recordings: the current one, or the
// Pictures folder's KVIRL when started from the desktop menu.
#include "host/capture_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A quoted shell word of the user-dirs format: "..." with \" \\ \$ \`
// escaped. False when the line's value is not one such word.
bool unquote(const std::string& value, std::string& out) {
    if (value.size() < 2 || value.front() != '"') return false;
    out.clear();
    for (size_t i = 1; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"') return i + 1 == value.size();  // nothing may follow the closing quote
        if (c == '\\' && i + 1 < value.size()) {
            c = value[++i];
            if (c != '"' && c != '\\' && c != '$' && c != '`') out += '\\';
        } else if (c == '$' || c == '`') {
            out += '\0';  // a substitution other than the leading $HOME: marked, refused below
            continue;
        }
        out += c;
    }
    return false;
}

bool is_set(const char* v) { return v && *v; }

}  // namespace

std::string pictures_dir_in(const std::string& text, const std::string& home) {
    static const std::string KEY = "XDG_PICTURES_DIR=";
    std::string found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, KEY.size(), KEY) != 0) continue;
        std::string value = line.substr(start + KEY.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
        // "$HOME" at the very start is the one substitution the format has.
        std::string path;
        if (value.rfind("\"$HOME", 0) == 0) {
            std::string rest;
            if (!unquote("\"" + value.substr(6), rest) || (!rest.empty() && rest[0] != '/')) {
                found.clear();
                continue;
            }
            path = home + rest;
        } else if (!unquote(value, path) || path.empty() || path[0] != '/') {
            found.clear();
            continue;
        }
        found = path.find('\0') == std::string::npos ? path : "";
    }
    return found;
}

CaptureFolder capture_folder(bool from_menu, const char* home, const std::string& user_dirs_text) {
    CaptureFolder f;
    if (!from_menu || !is_set(home) || home[0] != '/') return f;
    std::string pictures = pictures_dir_in(user_dirs_text, home);
    if (pictures.empty()) pictures = home;  // as xdg-user-dir answers then
    while (pictures.size() > 1 && pictures.back() == '/') pictures.pop_back();
    f.path = pictures + (pictures == "/" ? "KVIRL" : "/KVIRL");
    f.make_missing = true;
    return f;
}

std::string user_dirs_file(const char* home, const char* config_home) {
    if (is_set(config_home) && config_home[0] == '/') return std::string(config_home) + "/user-dirs.dirs";
    return std::string(is_set(home) ? home : "") + "/.config/user-dirs.dirs";
}

CaptureFolder capture_folder_of_environment(bool from_menu) {
    const char* home = std::getenv("HOME");
    std::string text;
    if (from_menu && is_set(home)) {
        std::ifstream in(user_dirs_file(home, std::getenv("XDG_CONFIG_HOME")), std::ios::binary);
        std::ostringstream all;
        if (in) all << in.rdbuf();
        text = all.str();
    }
    return capture_folder(from_menu, home, text);
}
