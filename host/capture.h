// Screenshots and recordings of the screen on display, for the hosts that
// a user watches (window and terminal).
//
// - A screenshot is the 640 x 480 4:3 picture as an 8-bit palette PNG,
//   exactly what `kvirl-record --aspect --png` writes of the same frame.
// - A recording is a looping GIF of the same size and palette, made in
//   real time: the host hands over every frame of its 60 Hz loop, and
//   every second one is kept, held 3, 3 and 4 hundredths of a second in
//   turn, which is 30 frames a second exactly.
// - Files go into the directory given (the current one by default) as
//   kvirl-NNNN.png and kvirl-NNNN.gif, NNNN the first number from 0001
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
