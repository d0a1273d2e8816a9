// When a host that paces its output makes a frame: the one decision of
// the window and the terminal.
//
// Each pass of the viewer's loop (one tick of host/frame_clock.h) the host
// asks once, with the time, whether the frame before has gone out (the
// terminal took all its bytes; the window can show one: it is neither
// hidden nor minimised) and whether the picture changed since the frame
// before (or must be drawn again: a resize, an exposed window). A frame is
// made only when all of these hold:
// - the picture changed, or a redraw is asked for;
// - the frame before is out: a slow output drops frames rather than fall
//   behind, so the picture lags by one frame at most;
// - at least the pacer's interval has passed since the last frame made
//   (the terminal: every second pass, 30 a second; the window: every pass).
// The decision is pure: the clock is passed in, so tests drive it.
#pragma once

#include <cstdint>

class FramePacer {
public:
    enum Action : uint8_t {
        DRAW,         // make a frame now
        UNCHANGED,    // the output shows this picture already
        BUSY,         // the frame before is still on its way: this picture is dropped
        TOO_SOON,     // the interval since the last frame has not passed
    };

    explicit FramePacer(int64_t interval_ns) : interval(interval_ns) {}

    // Forgets the last frame: the next one may come at once (the screen
    // was opened or entered again).
    void restart() {
        have_last = false;
        redraw_asked = true;
    }
    // The next decision draws even an unchanged picture.
    void ask_redraw() { redraw_asked = true; }
    bool redraw_pending() const { return redraw_asked; }

    // The decision at now. DRAW takes now as the time of the last frame
    // and clears a redraw asked for.
    Action decide(int64_t now, bool previous_out, bool changed) {
        if (!changed && !redraw_asked) return UNCHANGED;
        if (!previous_out) {
            ++dropped_count;
            return BUSY;
        }
        if (have_last && now - last < interval) return TOO_SOON;
        last = now;
        have_last = true;
        redraw_asked = false;
        ++drawn_count;
        return DRAW;
    }

    // Frames drawn, and pictures dropped because the output was busy.
    uint64_t drawn() const { return drawn_count; }
    uint64_t dropped() const { return dropped_count; }

private:
    int64_t interval;
    int64_t last = 0;
    bool have_last = false;
    bool redraw_asked = true;
    uint64_t drawn_count = 0, dropped_count = 0;
};
