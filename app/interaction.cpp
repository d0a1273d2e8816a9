// The interaction loop and the keyboard commands.
//
// One pass of run_interaction is one frame: draw it, look at the keyboard
// through BIOS INT 16h without waiting (function 01h asks, function 00h
// takes the key), apply at most one key, then advance the angles of every
// active figure by the shared speeds. The speeds are degrees per pass.
// Escape ends the loop at once, before the angles move.
#include "app/interaction.h"

#include "figure/figure_table.h"
#include "figure/render.h"
#include "pc/bios.h"

constexpr uint8_t KEY_ESCAPE = 0x1B;
constexpr uint8_t KEY_DIGIT_ONE = 0x31;  // "1" names figure 1 (slot 0)
constexpr uint8_t LOWER_CASE_FROM = 0x61;
constexpr uint8_t CASE_BIT_OFF = 0xDF;   // clears bit 5: "a" (61h) becomes "A" (41h)

// "faster": the magnitude grows by one, the sign is kept.
static void speed_faster(int16_t& s) { s = int16_t(s >= 0 ? s + 1 : s - 1); }

// "slower": one step toward, and through, zero (0 becomes -1).
static void speed_slower(int16_t& s) { s = int16_t(s >= 0 ? s - 1 : s + 1); }

static void speed_clamp(int16_t& s) {
    if (s < -SPEED_LIMIT) s = -SPEED_LIMIT;
    else if (s > SPEED_LIMIT) s = SPEED_LIMIT;
}

// angle + speed, wrapped into 0..359; |speed| <= 25 keeps one step enough.
static void angle_advance(int16_t& angle, int16_t speed) {
    int16_t a = int16_t(angle + speed);
    if (a >= 360) a = int16_t(a - 360);
    else if (a < 0) a = int16_t(a + 360);
    angle = a;
}

void handle_key(uint8_t code) {
    if (code >= LOWER_CASE_FROM) code &= CASE_BIT_OFF;
    FigureTable& t = figure_table;
    if (code >= KEY_DIGIT_ONE && code < KEY_DIGIT_ONE + t.figure_count) {
        FigureSlot& s = t.slots[code - KEY_DIGIT_ONE];
        s.active = uint8_t(s.active ? 0 : 1);
    } else {
        switch (code) {
        case 'Q': speed_faster(t.speed_x); break;
        case 'W': speed_faster(t.speed_y); break;
        case 'E': speed_faster(t.speed_z); break;
        case 'A': speed_slower(t.speed_x); break;
        case 'S': speed_slower(t.speed_y); break;
        case 'D': speed_slower(t.speed_z); break;
        case 'Z': t.speed_x = int16_t(-t.speed_x); break;
        case 'X': t.speed_y = int16_t(-t.speed_y); break;
        case 'C': t.speed_z = int16_t(-t.speed_z); break;
        case 'V': t.speed_x = 0; break;
        case 'B': t.speed_y = 0; break;
        case 'N': t.speed_z = 0; break;
        default: break;  // letters without a command, and every other code
        }
    }
    speed_clamp(t.speed_x);
    speed_clamp(t.speed_y);
    speed_clamp(t.speed_z);
}

void run_interaction() {
    FigureTable& t = figure_table;
    for (;;) {
        draw_frame();

        BiosRegs r{};
        r.ah = 0x01;  // is a key waiting? (nothing removed)
        pc_int16(r);
        if (!r.zero_flag) {
            r.ah = 0x00;  // take it: AL = character code
            pc_int16(r);
            if (r.al == KEY_ESCAPE) return;
            handle_key(r.al);
        }

        for (int slot = t.figure_count - 1; slot >= 0; --slot) {
            FigureSlot& s = t.slots[slot];
            if (!s.active) continue;
            s.dirty = 1;
            angle_advance(s.angle_x, t.speed_x);
            angle_advance(s.angle_y, t.speed_y);
            angle_advance(s.angle_z, t.speed_z);
        }
    }
}
