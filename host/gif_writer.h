// Animated GIFs of kvirl-record: every frame shown, as it arrives, in a
// looping GIF89a with the 16 colours of mode 10h as its global colour
// table, each frame held 2/100 s (the shortest delay browsers honour).
// Frames are encoded one by one, so memory stays the same however many
// there are.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct GifFileType;

constexpr int GIF_FRAME_DELAY = 2;  // hundredths of a second per frame

class GifWriter {
public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Writes the header, the palette and the loop extension to f.
    bool open(FILE* f, bool aspect, std::string& error);
    // Errors are the reason and, in brackets, the part being written.
    // Appends one frame (640 x 350 colour indices), held delay hundredths
    // of a second.
    bool add_frame(const uint8_t* indices, std::string& error, int delay = GIF_FRAME_DELAY);
    // Writes the trailer. f is left open for the caller.
    bool close(std::string& error);

    int frames() const { return frame_count; }

private:
    GifFileType* gif = nullptr;
    FILE* out = nullptr;
    bool aspect = false;
    bool write_failed = false;
    int write_errno = 0;  // errno of the write that failed
    int frame_count = 0;

    static int write_bytes(GifFileType* gif, const unsigned char* bytes, int length);
    // Sets error to the reason and the part being written; returns false.
    bool fail(const std::string& what, int code, std::string& error);
};
