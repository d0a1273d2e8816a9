// The kvirl-record comparison of kvirl-bench: a recorded run of three
// figures of long lines, kvirl-record against record-peer (the same run
// as a plain SDL2 program), each started as its own process.
#pragma once

#include <string>
#include <vector>

// The key script of both runs: speeds about x, y and z go up over the
// first passes, so that every frame is turned differently.
extern const char* const RECORD_KEYS;

// Writes the three figures (make_long_lines) into dir; their paths.
std::vector<std::string> write_record_figures(const std::string& dir);

// The command lines of the two runs for frames frames.
std::vector<std::string> kvirl_record_command(int frames, const std::vector<std::string>& figures);
std::vector<std::string> record_peer_command(int frames, const std::vector<std::string>& figures);

// Runs the command with standard output and error on /dev/null and waits
// for it: its exit status, 128 + the signal, or -1 when it did not start.
int run_quietly(const std::vector<std::string>& command);
