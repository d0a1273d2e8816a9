// Screenshots (F12) and recordings (Shift+F12) of the hosts a user watches.
#include "host/capture.h"

#include <cstdio>

#include "host/gif_writer.h"
#include "host/output_file.h"
#include "host/png_writer.h"

Capture::Capture(std::string dir) : directory(std::move(dir)) {}

Capture::~Capture() { stop_recording(); }

void Capture::say(const std::string& text) {
    std::fprintf(stderr, "kvirl: %s\n", text.c_str());
    std::fflush(stderr);
}

// The name shown to the user: without the "./" of the current directory.
static std::string shown(const std::string& path) {
    return path.rfind("./", 0) == 0 ? path.substr(2) : path;
}

void Capture::screenshot(const uint8_t* indices) {
    OutputFile file;
    std::string error, chosen;
    if (!file.open(prefix() + "0000.png", error) || !write_png(file.stream(), indices, true, error) ||
        !file.commit_numbered(prefix(), ".png", chosen, error)) {
        say("could not save a screenshot: " + error);
        return;
    }
    say("saved " + shown(chosen));
}

void Capture::toggle_recording() {
    if (recording()) {
        stop_recording();
        return;
    }
    gif_file = std::make_unique<OutputFile>();
    gif = std::make_unique<GifWriter>();
    frames_seen = frames_kept = 0;
    std::string error;
    if (!gif_file->open(prefix() + "0000.gif", error) || !gif->open(gif_file->stream(), true, error))
        abandon_recording(error);
}

void Capture::frame(const uint8_t* indices) {
    if (!recording()) return;
    if (frames_seen++ % 2 != 0) return;  // every second frame of the 60 Hz loop
    std::string error;
    if (!gif->add_frame(indices, error, RECORDING_DELAYS[frames_kept % 3])) {
        abandon_recording(error);
        return;
    }
    ++frames_kept;
}

void Capture::stop_recording() {
    if (!recording()) return;
    std::string error, chosen;
    if (!gif->close(error) || !gif_file->commit_numbered(prefix(), ".gif", chosen, error)) {
        abandon_recording(error);
        return;
    }
    gif.reset();
    gif_file.reset();
    say("saved " + shown(chosen));
}

void Capture::abandon_recording(const std::string& error) {
    gif.reset();
    if (gif_file) gif_file->discard();
    gif_file.reset();
    say("could not save a recording: " + error);
}
