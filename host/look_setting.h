// Whether the window shows the monitor look (host/monitor_look.h),
// remembered from one start to the next in the user's config folder:
// $XDG_CONFIG_HOME/kvirl/look, or ~/.config/kvirl/look when
// XDG_CONFIG_HOME is not set (or not an absolute path, as the base
// directory rules ask). The file holds one word, "monitor" or "plain";
// anything else, or no file, is plain.
#pragma once

#include <string>

// The file's path from the environment given (the process's when null);
// empty when neither XDG_CONFIG_HOME nor HOME gives one.
std::string look_setting_path(const char* xdg_config_home, const char* home);
std::string look_setting_path();

// True when the file says "monitor".
bool load_look_setting(const std::string& path);
// Writes the word whole (a temporary file renamed over the old one),
// making the folders that are missing. False with a message in error.
bool save_look_setting(const std::string& path, bool monitor, std::string& error);
