// The page's GIF recording (the record button, Shift+F12): the same file
// a recording of the window gives, made in memory, since the page has no
// folder to write into; the page downloads the bytes as kvirl-NNNN.gif.
//
// The host hands over the frame on display once per pass of its 60 Hz
// loop; the first is the frame on display as the recording starts, then
// every second one is kept, held 3, 3 and 4 hundredths of a second in
// turn (30 frames a second), as in the window. Each kept frame is the
// 640 x 480 4:3 picture that kvirl-record --aspect draws of the same
// pass, in the same palette, through the same GIF writer.
//
// Plain code (no emscripten): built natively too, for its unit test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class GifWriter;

class WebRecording {
public:
    WebRecording();
    ~WebRecording();
    WebRecording(const WebRecording&) = delete;
    WebRecording& operator=(const WebRecording&) = delete;

    bool recording() const { return gif != nullptr; }
    // Starts a recording whose first frame is on_display (640 x 350 colour
    // indices). False with a message when the file cannot be begun.
    bool start(const uint8_t* on_display, std::string& error);
    // The frame of the next pass. False with a message when the recording
    // failed; it has ended then and keeps nothing.
    bool frame(const uint8_t* indices, std::string& error);
    // Ends the recording: the GIF's bytes in out. False with a message
    // when it failed; out is empty then.
    bool stop(std::vector<uint8_t>& out, std::string& error);
    // Ends the recording and keeps nothing.
    void abandon();

    int recorded_frames() const { return frames_kept; }

private:
    std::unique_ptr<GifWriter> gif;
    FILE* memory = nullptr;  // open_memstream's stream over buffer
    char* buffer = nullptr;
    size_t size = 0;
    int frames_seen = 0;  // frames handed over since the recording began
    int frames_kept = 0;  // of those, the ones in the GIF
};
