// Where F12 and Shift+F12 save their files.
//
// From a shell: the current folder, as the user expects of a program
// started there. Started from the desktop menu (the desktop entry runs
// `kvirl --from-menu ...`; its current folder is then the home folder or
// wherever the desktop was started): the KVIRL folder in the user's
// Pictures folder, the one `xdg-user-dir PICTURES` names. That name is
// read from the XDG user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, or
// ~/.config/user-dirs.dirs) as the file's format allows, "$HOME/..." or an
// absolute path, without running anything; like xdg-user-dir, the home
// folder stands in when the file names none. The folder is made when the
// first file is saved (Capture's make_missing), with mkdir.
#pragma once

#include <string>

struct CaptureFolder {
    std::string path = ".";     // where the files go
    bool make_missing = false;  // make it (and missing levels above) at the first file
};

// The value of XDG_PICTURES_DIR in the text of a user-dirs file, with
// $HOME replaced by home; "" when the text sets none or sets it in a form
// the format does not have (the last setting counts, as in the shell).
std::string pictures_dir_in(const std::string& user_dirs_text, const std::string& home);

// The folder: from_menu, whether the menu started kvirl; home, HOME (may
// be null); user_dirs_text, the content of the user-dirs file ("" when
// there is none).
CaptureFolder capture_folder(bool from_menu, const char* home, const std::string& user_dirs_text);

// The user-dirs file's name for home and config_home (XDG_CONFIG_HOME,
// used only when it is an absolute path).
std::string user_dirs_file(const char* home, const char* config_home);

// capture_folder with this process's HOME and user-dirs file (read only
// when started from the menu).
CaptureFolder capture_folder_of_environment(bool from_menu);
