// The hosts' 60 Hz clock: one pass of the viewer's loop per tick.
//
// The EGA's 350-line modes refresh 60 times a second, and the speeds are
// degrees per frame, so every interactive host runs one pass per 1/60 s
// whatever its own refresh rate. Ticks fall on absolute deadlines, so
// small delays do not add up; a pass that runs late is not made up for
// (the next deadline is a whole period after the late pass ends), so a
// long stall never causes a burst of fast frames. The clock is passed in
// as nanoseconds on a monotonic clock, so tests can drive it.
//
// A host's pass:  work; wait = end_pass(now); sleep wait (taking events);
//                 tick(now after the sleep).
#pragma once

#include <cstdint>

constexpr int64_t NS_PER_SECOND = 1000000000;
constexpr int64_t FRAME_NS = NS_PER_SECOND / 60;  // 16,666,666 ns: one pass

class FrameClock {
public:
    explicit FrameClock(int64_t period_ns = FRAME_NS) : period(period_ns) {}

    // Starts the ticks: the first deadline is one period after now.
    void start(int64_t now) { next = now + period; started = true; }
    bool running() const { return started; }
    // The end of the current pass.
    int64_t deadline() const { return next; }
    // Nanoseconds to wait before the deadline at now; 0 when it has passed.
    int64_t remaining(int64_t now) const { return next > now ? next - now : 0; }
    // The pass's own work ended at now (before any wait): returns the
    // nanoseconds to wait for its deadline. A pass that ended after its
    // deadline is not made up for: its deadline becomes now, so the next
    // pass has a whole period and no wait is shortened to catch up.
    int64_t end_pass(int64_t now) {
        if (next < now) next = now;
        return next - now;
    }
    // The deadline was reached (now is the time the wait ended): sets the
    // next one a period later, on the same absolute grid, so that the
    // wake-up's own lateness does not add up. When even that deadline has
    // passed (the wait itself was held up, say the process was stopped),
    // the next deadline is a whole period from now: no burst of passes
    // follows a stall.
    void tick(int64_t now) {
        next += period;
        if (next <= now) next = now + period;
    }

private:
    int64_t period;
    int64_t next = 0;
    bool started = false;
};

// The monotonic clock in nanoseconds, and a sleep until such a time.
int64_t monotonic_ns();
void sleep_until_ns(int64_t when);
