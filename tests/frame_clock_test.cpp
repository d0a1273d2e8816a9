// The 60 Hz clock, driven by the test's own time: a host's pass is its
// work, end_pass at the end of the work, a wait that ends at or a little
// after the deadline, and tick.
#include <gtest/gtest.h>

#include <vector>

#include "host/frame_clock.h"

namespace {

constexpr int64_t MS = 1000000;
constexpr int64_t P = FRAME_NS;
constexpr int64_t START = 1000 * NS_PER_SECOND;  // any point of a monotonic clock

// A host's loop on a simulated clock.
struct Loop {
    FrameClock clock;
    int64_t now = START;
    std::vector<int64_t> waits;  // how long each pass waited for its deadline

    Loop() { clock.start(now); }
    // One pass: work_ns of work, then the wait, which ends late_wake_ns
    // after the deadline (a sleep never ends exactly on time).
    void pass(int64_t work_ns, int64_t late_wake_ns = 0) {
        now += work_ns;
        int64_t wait = clock.end_pass(now);
        waits.push_back(wait);
        if (wait > 0) now = clock.deadline() + late_wake_ns;
        clock.tick(now);
    }
};

TEST(FrameClock, FirstDeadlineOnePeriodAfterTheStart) {
    FrameClock clock;
    EXPECT_FALSE(clock.running());
    clock.start(START);
    EXPECT_TRUE(clock.running());
    EXPECT_EQ(clock.deadline(), START + P);
    EXPECT_EQ(clock.remaining(START + 5 * MS), P - 5 * MS);
    EXPECT_EQ(clock.remaining(START + P + 1), 0);  // passed: no wait
    EXPECT_EQ(P, 16666666);
}

// Deadlines are absolute: a sleep that wakes late, again and again, does
// not push the later deadlines back. A minute of passes ends on the minute.
TEST(FrameClock, WakingLateDoesNotDrift) {
    for (int64_t late : {int64_t(0), int64_t(50000), 2 * MS, 10 * MS}) {
        Loop loop;
        for (int i = 0; i < 3600; ++i) loop.pass(3 * MS, late);
        EXPECT_EQ(loop.clock.deadline(), START + 3601 * P) << "waking " << late << " ns late";
        for (int64_t w : loop.waits) ASSERT_GT(w, 0) << "waking " << late << " ns late";
    }
}

// A pass whose work ends after its deadline waits for nothing, and the
// next pass has a whole period: the time lost is not made up for by a
// shorter pass, however late it was.
TEST(FrameClock, ALatePassIsNotMadeUpFor) {
    for (int64_t late : {int64_t(1), int64_t(100000), 5 * MS, P - 1, P, P + 1, 3 * P, 250 * MS}) {
        Loop loop;
        loop.pass(2 * MS);
        int64_t deadline = loop.clock.deadline();
        loop.pass(deadline - loop.now + late);  // work that ends `late` after the deadline
        EXPECT_EQ(loop.waits.back(), 0) << late;
        int64_t pass_end = deadline + late;
        EXPECT_EQ(loop.clock.deadline(), pass_end + P) << "a pass " << late << " ns late";
        loop.pass(2 * MS);
        EXPECT_EQ(loop.waits.back(), P - 2 * MS) << "the pass after one " << late << " ns late";
    }
}

// A long stall (a slow frame, or the process stopped in its wait) is
// followed by passes at the normal pace, never a burst of passes that do
// not wait.
TEST(FrameClock, AStallCausesNoBurst) {
    Loop in_work;
    for (int i = 0; i < 10; ++i) in_work.pass(1 * MS);
    in_work.pass(2 * NS_PER_SECOND);
    for (int i = 0; i < 60; ++i) in_work.pass(1 * MS);
    int no_wait = 0;
    for (size_t i = 11; i < in_work.waits.size(); ++i) no_wait += in_work.waits[i] == 0;
    EXPECT_EQ(no_wait, 0);

    // Stopped during the wait: the wait ends two seconds after its deadline.
    Loop in_wait;
    for (int i = 0; i < 10; ++i) in_wait.pass(1 * MS);
    in_wait.pass(1 * MS, 2 * NS_PER_SECOND);
    EXPECT_EQ(in_wait.clock.deadline(), in_wait.now + P);
    for (int i = 0; i < 60; ++i) in_wait.pass(1 * MS);
    for (size_t i = 11; i < in_wait.waits.size(); ++i) EXPECT_EQ(in_wait.waits[i], P - 1 * MS) << "pass " << i;
}

// Passes that take longer than a period run back to back, one per period
// of their own length, each starting its next period when it ends.
TEST(FrameClock, PassesLongerThanAPeriodRunBackToBack) {
    Loop loop;
    for (int i = 0; i < 5; ++i) loop.pass(20 * MS);
    for (int64_t w : loop.waits) EXPECT_EQ(w, 0);
    EXPECT_EQ(loop.now, START + 100 * MS);
    EXPECT_EQ(loop.clock.deadline(), START + 100 * MS + P);
}

TEST(FrameClock, RealClockMovesOnAndSleepsUntilTheTime) {
    int64_t a = monotonic_ns();
    sleep_until_ns(a + 2 * MS);
    int64_t b = monotonic_ns();
    EXPECT_GE(b, a + 2 * MS);
    sleep_until_ns(a);  // a time already past returns at once
    EXPECT_GE(monotonic_ns(), b);
}

}  // namespace
