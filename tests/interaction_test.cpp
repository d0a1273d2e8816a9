// The interaction loop and the keyboard commands: speeds after key
// sequences, the clamp, case, codes without a command, the digit keys,
// angle wrapping, one key per pass, and Escape ending the loop at once.
// The loop runs on the headless host with a key script or with keys put
// into the BIOS buffer beforehand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/interaction.h"
#include "ega/ega.h"
#include "figure/figure_table.h"
#include "figure/projection.h"
#include "figure/render.h"
#include "host/headless_host.h"
#include "pc/bios.h"
#include "support/viewer_fixture.h"

namespace {

struct Speeds {
    int16_t x, y, z;
    bool operator==(const Speeds&) const = default;
};

void PrintTo(const Speeds& s, std::ostream* os) { *os << "(" << s.x << ", " << s.y << ", " << s.z << ")"; }

Speeds speeds() { return {figure_table.speed_x, figure_table.speed_y, figure_table.speed_z}; }

// Fills slot `slot` with a small figure (a line across the middle).
void add_figure(int slot) { fill_slot(slot, {{-50, 0, 0, 0}, {50, 20, 10, 14}, {0, -40, 30, -9}}); }

class Interaction : public ViewerTest {
protected:
    static void keys(const std::string& codes) {
        for (char c : codes) handle_key(uint8_t(c));
    }
};

struct KeyCase {
    const char* name;
    std::string keys;
    Speeds expected;
};

TEST_F(Interaction, SpeedsAfterKeySequencesFromRest) {
    const std::vector<KeyCase> cases = {
        {"faster x three times", "QQQ", {3, 0, 0}},
        {"slower steps down through zero", "QQQAAAA", {-1, 0, 0}},
        {"slower from -1 gives 0 again", "QQQAAAAA", {0, 0, 0}},
        {"slower at rest gives -1", "A", {-1, 0, 0}},
        {"faster keeps the sign", "AQQ", {-3, 0, 0}},
        {"slower at rest swings between -1 and 0", "AAAD", {-1, 0, -1}},
        {"slower toward zero from below", "QQQZA", {-2, 0, 0}},
        {"y and z axes", "WWWSEEEEEEDD", {0, 2, 4}},
        {"reverse", "QQZWXEEEC", {-2, -1, -3}},
        {"reverse of zero stays zero", "ZXC", {0, 0, 0}},
        {"stop", "QQQWWEVBN", {0, 0, 0}},
        {"stop one axis", "QQWWEEB", {2, 0, 2}},
        {"lower case acts as upper case", "qqqwwsezzc", {3, 1, -1}},
        {"mixed case", "qQwWeE", {2, 2, 2}},
        {"letters without a command", "FGHIJKLMOPRTUY", {0, 0, 0}},
        {"code 0 (arrow keys) changes nothing", std::string("QW\0\0", 4), {1, 1, 0}},
        {"codes that only look like letters", "\xD1\xF1\xC1\x91\x7B", {0, 0, 0}},
        {"digit 0 and digits beyond the figures", "0459", {0, 0, 0}},
        {"clamp at +25", std::string(30, 'Q'), {25, 0, 0}},
        {"clamp at -25 keeps the magnitude", std::string(25, 'Q') + "ZQ", {-25, 0, 0}},
        {"reverse at -25 gives 25", std::string(25, 'Q') + "ZZ", {25, 0, 0}},
        {"slower at -25 moves toward zero", std::string(25, 'Q') + "ZA", {-24, 0, 0}},
        {"clamp each axis", std::string(26, 'W') + std::string(27, 'E') + "C", {0, 25, -25}},
    };
    add_figure(0);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        figure_table.speed_x = figure_table.speed_y = figure_table.speed_z = 0;
        keys(c.keys);
        EXPECT_EQ(speeds(), c.expected);
    }
}

TEST_F(Interaction, EveryKeyClampsAllThreeSpeeds) {
    add_figure(0);
    // Whatever the key: a command, a digit, a code without a command.
    for (uint8_t code : {uint8_t(0), uint8_t('1'), uint8_t('Q'), uint8_t('K'), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(code));
        figure_table.speed_x = 30;
        figure_table.speed_y = -40;
        figure_table.speed_z = 26;
        figure_table.slots[0].active = 1;
        handle_key(code);
        Speeds s = speeds();
        EXPECT_EQ(s.y, -25);
        EXPECT_EQ(s.z, 25);
        EXPECT_EQ(s.x, 25);  // "Q" at 30 gives 31, clamped to 25 too
    }
}

TEST_F(Interaction, DigitsFlipTheFiguresThatExist) {
    struct DigitCase {
        int figures;
        std::string keys;
        std::vector<uint8_t> active;
    };
    const std::vector<DigitCase> cases = {
        {2, "3", {1, 1}},
        {2, "2", {1, 0}},
        {2, "22", {1, 1}},
        {2, "1", {0, 1}},
        {2, "12", {0, 0}},
        {1, "23", {1}},
        {3, "3", {1, 1, 0}},
        {3, "0", {1, 1, 1}},
        {3, "4", {1, 1, 1}},
    };
    for (const DigitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.figures) + " figures, keys " + c.keys);
        figure_table_reset();
        for (int slot = 0; slot < c.figures; ++slot) add_figure(slot);
        keys(c.keys);
        for (int slot = 0; slot < c.figures; ++slot) EXPECT_EQ(figure_table.slots[slot].active, c.active[slot]);
        EXPECT_EQ(speeds(), (Speeds{0, 0, 0}));
        if (c.figures < MAX_FIGURES) {
            EXPECT_EQ(figure_table.slots[c.figures].active, 0);  // an empty slot stays empty
        }
    }
}

// Angles after one advancing pass: the loop runs one pass with no key,
// then Escape is read at pass 2, which advances nothing.
TEST_F(Interaction, AnglesWrapBothWays) {
    struct WrapCase {
        int16_t angle, speed, expected;
    };
    const std::vector<WrapCase> cases = {
        {350, 25, 15}, {10, -25, 345}, {335, 25, 0}, {0, -1, 359}, {359, 1, 0},
        {334, 25, 359}, {25, -25, 0}, {24, -25, 359}, {180, 0, 180}, {100, -7, 93},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + " + " + std::to_string(c.speed));
        figure_table_reset();
        add_figure(0);
        FigureSlot& s = figure_table.slots[0];
        s.angle_x = s.angle_y = s.angle_z = c.angle;
        figure_table.speed_x = figure_table.speed_y = figure_table.speed_z = c.speed;
        host.passes = 0;
        host.script.runs.clear();
        host.script.frame_limit = 2;
        pc_bios.quit_requested = false;
        run_interaction();
        EXPECT_EQ(host.passes, 2);
        EXPECT_EQ(s.angle_x, c.expected);
        EXPECT_EQ(s.angle_y, c.expected);
        EXPECT_EQ(s.angle_z, c.expected);
    }
}

TEST_F(Interaction, OneKeyPerPassAndTheSpeedCountsInThatPass) {
    add_figure(0);
    add_figure(1);
    // Pass 1: "Q" (speed 1, angles 1); pass 2: "Q" (2, angles 3); pass 3:
    // no key (5); pass 4: "1" stops figure 1 (figure 2 goes on: 7);
    // pass 5: "E" (z speed 1); pass 6: Escape.
    host.script.runs = key_runs_of({'Q', 'Q', KEY_SCRIPT_NO_KEY, '1', 'E'});
    host.script.frame_limit = 6;
    run_interaction();
    EXPECT_EQ(host.passes, 6);
    EXPECT_EQ(speeds(), (Speeds{2, 0, 1}));
    const FigureSlot& first = figure_table.slots[0];
    const FigureSlot& second = figure_table.slots[1];
    EXPECT_EQ(first.active, 0);
    EXPECT_EQ(first.angle_x, 5);   // frozen from pass 4 on
    EXPECT_EQ(first.angle_z, 0);
    EXPECT_EQ(second.active, 1);
    EXPECT_EQ(second.angle_x, 9);  // 1 + 2 + 2 + 2 + 2
    EXPECT_EQ(second.angle_y, 0);
    EXPECT_EQ(second.angle_z, 1);
}

TEST_F(Interaction, EscapeEndsAtOnceWithKeysStillWaiting) {
    add_figure(0);
    for (uint8_t code : {uint8_t('Q'), uint8_t('Q'), uint8_t(0x1B), uint8_t('Q'), uint8_t('W')})
        ASSERT_TRUE(pc_key_push(code));
    run_interaction();
    EXPECT_EQ(host.passes, 3);                 // Q, Q, then Escape at the third check
    EXPECT_EQ(speeds(), (Speeds{2, 0, 0}));    // the keys after Escape are not applied
    EXPECT_EQ(figure_table.slots[0].angle_x, 3);  // 1 + 2, nothing for the Escape pass
    EXPECT_EQ(pc_bios.key_count, 2);           // still waiting
}

TEST_F(Interaction, EscapeAtTheFirstPassDrawsOneFrameAndMovesNothing) {
    add_figure(0);
    figure_table.speed_x = 5;
    figure_table.speed_y = -5;
    int frames = 0;
    host.on_frame = [&frames](int, const uint8_t*) { ++frames; };
    host.script.runs = key_runs_of({0x1B});
    run_interaction();
    EXPECT_EQ(host.passes, 1);
    EXPECT_EQ(frames, 1);
    const FigureSlot& s = figure_table.slots[0];
    EXPECT_EQ(s.angle_x, 0);
    EXPECT_EQ(s.angle_y, 0);
    EXPECT_EQ(s.dirty, 0);  // drawn (recomputed) in that frame, not marked again
}

// Closing the window or a signal: the host asks to leave, and the next
// check reads Escape even when the buffer is full of other keys.
TEST_F(Interaction, QuitRequestEndsLikeEscapeWithAFullBuffer) {
    add_figure(0);
    for (int i = 0; i < KEY_BUFFER_SIZE; ++i) ASSERT_TRUE(pc_key_push('Q'));
    pc_key_request_quit();
    run_interaction();
    EXPECT_EQ(host.passes, 1);
    EXPECT_EQ(speeds(), (Speeds{0, 0, 0}));
    EXPECT_EQ(figure_table.slots[0].angle_x, 0);
}

TEST_F(Interaction, ActiveFiguresAreRecomputedEveryPassInactiveOnesNot) {
    add_figure(0);
    add_figure(1);
    figure_table.slots[1].active = 0;  // stays dirty from loading: recomputed once, in frame 1
    // After each frame, spoil both figures' screen coordinates. The loop marks
    // the active one dirty even at speed 0, so the next frame puts its
    // coordinates back; the inactive one is drawn from what it holds.
    std::vector<int16_t> projected;
    std::vector<std::pair<int16_t, int16_t>> seen;  // (figure 1, figure 2) x of point 1 at each check
    host.on_frame = [&](int, const uint8_t*) {
        FigureSlot& a = figure_table.slots[0];
        FigureSlot& b = figure_table.slots[1];
        if (projected.empty()) projected.assign(a.screen_x, a.screen_x + a.point_count);
        seen.push_back({a.screen_x[1], b.screen_x[1]});
        a.screen_x[1] = 999;
        b.screen_x[1] = 777;
    };
    host.script.frame_limit = 3;
    run_interaction();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(projected[1], projected[1]));  // same points, same angles
    EXPECT_EQ(seen[1], std::make_pair(projected[1], int16_t(777)));
    EXPECT_EQ(seen[2], std::make_pair(projected[1], int16_t(777)));
    EXPECT_EQ(figure_table.slots[1].dirty, 0);
}

}  // namespace
