// Frames for the terminal, made on a thread of their own.
//
// Making a frame takes from well under a millisecond (a few changed cells)
// to tens of milliseconds (a sixel image of a large terminal): longer than
// a pass of the viewer's 60 Hz loop. So the host hands the page over and
// goes on; the frame is picked up when it is done, and until then no other
// page is handed over (the frames in between are dropped). The thread
// holds the picture (terminal_picture.h) alone while it works; a resize or
// a redraw of everything is passed with the next page.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal/terminal_picture.h"

class TerminalFrames {
public:
    explicit TerminalFrames(TerminalPicture& picture);
    ~TerminalFrames();  // waits for the frame in the making, ends the thread
    TerminalFrames(const TerminalFrames&) = delete;
    TerminalFrames& operator=(const TerminalFrames&) = delete;

    // Readable when a frame is done (poll it with the terminal).
    int wake_descriptor() const { return wake_read; }
    // A page is being made into a frame.
    bool busy() const;
    // Hands over this page (SCAN_WIDTH x SCAN_HEIGHT indices, copied).
    // Before it, the picture takes the new size if resize is set, or
    // forgets what the screen shows if forget is. False when busy.
    bool start(const uint8_t* page, const TerminalSize* resize, bool forget);
    // The frame made, if one is done: true, and its bytes (empty when the
    // terminal shows the page already) in out.
    bool take(std::string& out);
    // Gives up the frame in the making, if there is one, and waits until
    // it has stopped (the next frame is drawn whole).
    void wait();

private:
    TerminalPicture& picture;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::thread worker;
    int wake_read = -1, wake_write = -1;  // a pipe: one byte per frame done
    enum State : uint8_t { IDLE, WORKING, DONE } state = IDLE;
    bool ending = false;
    std::vector<uint8_t> page;            // the page handed over
    bool resizing = false, forgetting = false;
    TerminalSize size{0, 0, 0, 0};
    std::string made;                     // the frame made

    void run();
};
