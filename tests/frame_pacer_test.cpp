// The pacing decision on a fake clock: a host's passes, each with the time,
// whether the last frame is out and whether the picture changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/frame_clock.h"
#include "host/frame_pacer.h"

namespace {

constexpr int64_t P = FRAME_NS;
constexpr int64_t INTERVAL = 2 * P - P / 4;  // the terminal's: every second pass, with slack
constexpr int64_t START = 500 * NS_PER_SECOND;

// One pass as the test writes it: o = the last frame is out, c = changed.
struct Pass {
    int64_t at;             // ns after START
    bool out, changed;
    FramePacer::Action want;
};

struct Case {
    const char* name;
    bool redraw_first;      // a redraw asked for before the first pass (the screen just opened)
    std::vector<Pass> passes;
};

const FramePacer::Action D = FramePacer::DRAW, U = FramePacer::UNCHANGED, B = FramePacer::BUSY,
                         S = FramePacer::TOO_SOON;

const Case CASES[] = {
    {"first_frame_at_once_even_unchanged", true, {{0, true, false, D}, {P, true, false, U}}},
    {"every_second_pass_when_always_changing", false,
     {{0, true, true, D}, {P, true, true, S}, {2 * P, true, true, D}, {3 * P, true, true, S}, {4 * P, true, true, D}}},
    {"jitter_within_the_slack_still_draws", false,
     {{0, true, true, D}, {2 * P - P / 8, true, true, D}, {(2 * P - P / 8) + INTERVAL - 1, true, true, S}}},
    {"still_picture_never_drawn_again", false, {{0, true, true, D}, {2 * P, true, false, U}, {10 * P, true, false, U}}},
    {"slow_output_drops_until_out_then_draws_at_once", false,
     {{0, true, true, D}, {2 * P, false, true, B}, {3 * P, false, true, B}, {4 * P, false, true, B},
      {5 * P, true, true, D}, {6 * P, true, true, S}}},
    {"busy_output_and_unchanged_picture_waits_for_nothing", false, {{0, true, true, D}, {2 * P, false, false, U}}},
    {"a_change_after_a_long_still_goes_at_once", false, {{0, true, true, D}, {50 * P, true, true, D}}},
};

class FramePacerCases : public testing::TestWithParam<Case> {};

TEST_P(FramePacerCases, DecidesEachPass) {
    const Case& c = GetParam();
    FramePacer pacer(INTERVAL);
    if (!c.redraw_first) pacer.decide(START - 100 * P, true, false);  // clears the opening redraw
    int i = 0;
    for (const Pass& p : c.passes) {
        EXPECT_EQ(pacer.decide(START + p.at, p.out, p.changed), p.want) << "pass " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, FramePacerCases, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(FramePacer, RedrawAskedDrawsUnchangedOnceAndRespectsBusyAndInterval) {
    FramePacer pacer(INTERVAL);
    EXPECT_EQ(pacer.decide(START, true, true), FramePacer::DRAW);
    pacer.ask_redraw();  // a resize
    EXPECT_EQ(pacer.decide(START + P, true, false), FramePacer::TOO_SOON);
    EXPECT_EQ(pacer.decide(START + 2 * P, false, false), FramePacer::BUSY);
    EXPECT_TRUE(pacer.redraw_pending());
    EXPECT_EQ(pacer.decide(START + 3 * P, true, false), FramePacer::DRAW);
    EXPECT_FALSE(pacer.redraw_pending());
    EXPECT_EQ(pacer.decide(START + 6 * P, true, false), FramePacer::UNCHANGED);
}

TEST(FramePacer, RestartAllowsAFrameAtOnceAndCounts) {
    FramePacer pacer(INTERVAL);
    EXPECT_EQ(pacer.decide(START, true, true), FramePacer::DRAW);
    EXPECT_EQ(pacer.decide(START + P, false, true), FramePacer::BUSY);
    pacer.restart();  // the screen entered again: draw at once, unchanged or not
    EXPECT_EQ(pacer.decide(START + P + 1, true, false), FramePacer::DRAW);
    EXPECT_EQ(pacer.drawn(), 2u);
    EXPECT_EQ(pacer.dropped(), 1u);
}

TEST(FramePacer, WindowIntervalDrawsEveryPassButNotHidden) {
    FramePacer pacer(P - P / 4);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(pacer.decide(START + k * P, true, true), FramePacer::DRAW) << k;
    EXPECT_EQ(pacer.decide(START + 5 * P, false, true), FramePacer::BUSY);  // hidden: nothing shown
    EXPECT_EQ(pacer.decide(START + 6 * P, true, true), FramePacer::DRAW);
}

}  // namespace
