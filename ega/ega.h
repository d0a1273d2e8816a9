// The graphics kernel: adapter checks, video mode, display pages, EGA
// register setters, page clear, pixels, lines and clipping in mode 10h.
//
// The kernel talks to the adapter only as a program on the PC would: port
// writes, display-memory reads and writes at segment:offset, BIOS calls
// and BIOS data-area stores (pc/). It prints nothing; it reports with
// small integer results (0 success, 1 failure) and, for the clipper, with
// accept or reject.
#pragma once

#include <cstdint>

#include "pc/ega_adapter.h"

constexpr int16_t EGA_MAX_X = 639;
constexpr int16_t EGA_MAX_Y = 349;
constexpr uint16_t EGA_ROW_BYTES = 80;
constexpr uint16_t EGA_PAGE_BYTES = 28000;
constexpr uint8_t EGA_NO_SAVED_MODE = 0xFF;

// All of the kernel's variables, in one static record.
struct EgaState {
    int16_t line_x1;            // x of line endpoint 1
    int16_t line_y1;            // y of line endpoint 1
    int16_t line_x2;            // x of line endpoint 2
    int16_t line_y2;            // y of line endpoint 2
    uint16_t draw_segment;      // paragraph of the page that drawing and clearing write to
    uint16_t page_segment[2];   // paragraphs of page 0 and page 1 (A000h, A800h)
    uint16_t page_start[2];     // display start offsets of page 0 and page 1 (0000h, 8000h)
    int16_t clip_xmin;          // left edge of the clip window, x of its origin
    int16_t clip_ymin;          // top edge of the clip window, y of its origin
    int16_t clip_xmax;          // right edge of the clip window
    int16_t clip_ymax;          // bottom edge of the clip window
    uint8_t fast_clear;         // 1: the page clear may use 32-bit stores
    uint8_t saved_mode;         // BIOS mode to restore at the end, FFh when none
    uint8_t colour;             // the colour last given to ega_set_colour; nothing reads it
};

extern EgaState ega_state;

// Start values of every field (also for tests that run the kernel again).
void ega_reset_state();

// Adapter detection, video mode and processor check.
int16_t ega_check();
int16_t ega_memory_ok();
int16_t ega_open();
void ega_close();
int16_t cpu_class();

// Display pages, register setters and page clear.
void ega_select_draw_page(uint8_t page);
void ega_show_page(uint8_t page);
void ega_clear_page();
// The two colour setters are inline: the renderer calls them before
// every element it draws.
inline void ega_set_set_reset(uint8_t v) { pc_out16(PORT_GC_INDEX, uint16_t(GC_SET_RESET | v << 8)); }
inline void ega_set_enable_set_reset(uint8_t v) {
    pc_out16(PORT_GC_INDEX, uint16_t(GC_ENABLE_SET_RESET | v << 8));
}
void ega_set_bit_mask(uint16_t v);
void ega_set_map_mask(uint16_t v);
void ega_set_data_rotate(uint8_t v);
void ega_set_colour(uint8_t c);
void ega_clear_and_enable();
int16_t ega_max_x();
int16_t ega_max_y();

// Pixels.
void ega_plot(int16_t x, int16_t y);
void ega_plot_on_screen(int16_t x, int16_t y);
void ega_plot_in_window(int16_t x, int16_t y);

// Lines.
void ega_line();
void ega_draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Clip window and line clipping.
enum EgaClipResult : uint8_t { EGA_CLIP_REJECT = 0, EGA_CLIP_ACCEPT = 1 };
void ega_clip_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
EgaClipResult ega_clip();
void ega_set_window(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax);
