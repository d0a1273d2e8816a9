// Screenshots and recordings of the screen on display, for the hosts that
// a user watches (window and terminal).
//
// - A screenshot is the 640 x 480 4:3 picture as an 8-bit palette PNG,
//   exactly what `kvirl-record --aspect --png` writes of the same frame.
// - Its lines (Ctrl+F12) are the SVG of what the kernel drew on the page
//   on display (media/svg_writer.h), exactly what `kvirl-record --svg`
//   writes of the same frame: from watch_lines (the host's screen opens)
//   to unwatch_lines or its end, the kernel tells the capture every line
//   and point it draws (pc/draw_capture.h).
// - A recording is a looping GIF of the same size and palette, made in
//   real time: the host hands over every frame of its 60 Hz loop, and
//   every second one is kept, held 3, 3 and 4 hundredths of a second in
//   turn, which is 30 frames a second exactly.
// - Files go into the directory given (the current one by default) as
//   kvirl-NNNN.png, kvirl-NNNN.svg and kvirl-NNNN.gif, NNNN the first number from 0001
//   with no such file; nothing is ever overwritten, not even a file that
//   appeared while the recording ran. Each file saved, or failing to
//   save, is told in one line through the host's message channel
//   (host/messages.h: "kvirl: saved kvirl-0001.png", "kvirl: cannot write
//   kvirl-NNNN.gif: ..." on standard error, and in a window's title); a
//   failure never ends the program.
// - A directory given with make_directory (the Pictures folder's KVIRL),
//   and each level above it that is missing, is made (mkdir) when a file
//   is to be saved in it; any other directory must be there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/draw_capture.h"

class GifWriter;
class Messages;
class OutputFile;

constexpr int RECORDING_DELAYS[3] = {3, 3, 4};  // hundredths of a second, in turn

class Capture {
public:
    explicit Capture(Messages& messages, std::string directory = ".", bool make_missing = false);
    ~Capture();  // ends a recording still running, as stop_recording does
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // F12: saves the frame (640 x 350 colour indices) as a PNG.
    void screenshot(const uint8_t* indices);
    // Ctrl+F12: saves the lines of the page on display as an SVG.
    void save_lines();
    // The kernel's lines go to this capture from now on (a host whose
    // screen opens), or no longer (its screen closes).
    void watch_lines() { pc_draw_capture = &drawn; }
    void unwatch_lines() {
        if (pc_draw_capture == &drawn) pc_draw_capture = nullptr;
    }
    // Shift+F12: starts a recording, or ends the one running. on_display,
    // when given, is the frame on display as the recording starts: it
    // becomes the first frame (then frame() goes on with the next one).
    // After a recording failed part way (told at once), the next toggle
    // only ends it, as the user expects of the second press.
    void toggle_recording(const uint8_t* on_display = nullptr);
    bool recording() const { return gif != nullptr; }
    // Every frame the host shows, once per pass of its 60 Hz loop.
    void frame(const uint8_t* indices);
    // Ends and saves a recording (the program's end calls this too). A
    // recording without a single frame is not saved.
    void stop_recording();

    int recorded_frames() const { return frames_kept; }

private:
    Messages& messages;
    DrawCapture drawn;     // the kernel's lines per page, while this capture is attached
    std::string directory;
    bool made_when_needed;
    std::unique_ptr<OutputFile> gif_file;
    std::unique_ptr<GifWriter> gif;
    int frames_seen = 0;   // frames handed over since the recording began
    int frames_kept = 0;   // of those, the ones in the GIF
    bool broken = false;   // a recording failed part way and the user has not ended it yet
    void make_directory();
    void abandon_recording(const std::string& error);
    std::string prefix() const;                       // directory and "kvirl-"
    std::string cannot(const std::string& suffix, const std::string& error) const;
};
