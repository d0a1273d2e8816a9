// The figure table: every loaded figure's points, angles, screen
// coordinates and flags, and the rotation speeds all figures share.
// Plain global data, zero at start, living for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MAX_FIGURES = 3;
constexpr int MAX_POINTS = 2100;

// One point of a figure, as in its file and in memory.
struct FigurePoint {
    int16_t x;    // model x (right)
    int16_t y;    // model y (up)
    int16_t z;    // model z (toward the viewer)
    int16_t pen;  // drawing code: low byte as signed 8 bits (0 move, >0 line, <0 point)
};

struct FigureSlot {
    FigurePoint* points;  // the figure as loaded, never changed after loading (owned)
    int16_t point_count;  // records in points, screen_x and screen_y, 0..2100
    int16_t* screen_x;    // projected screen x of each point (owned)
    int16_t* screen_y;    // projected screen y of each point (owned)
    int16_t angle_x;      // rotation about x, whole degrees 0..359
    int16_t angle_y;      // rotation about y
    int16_t angle_z;      // rotation about z
    uint8_t dirty;        // 1: screen arrays must be recomputed before drawing
    uint8_t active;       // 1: the angles advance with the speeds every pass
};

struct FigureTable {
    FigureSlot slots[MAX_FIGURES];  // slot k holds figure number k + 1
    int16_t figure_count;           // slots filled, always the first ones, 0..3
    int16_t speed_x;                // degrees per pass about x, -25..25
    int16_t speed_y;                // degrees per pass about y
    int16_t speed_z;                // degrees per pass about z
};

extern FigureTable figure_table;

// Scratch points of the figure being recomputed, shared by all figures.
extern FigurePoint work_points[MAX_POINTS + 2];

// The figure table's heap. Every allocation of the table goes through
// these, so tests can make one fail: with figure_alloc_failures_after = n
// (n >= 0) the n + 1-th allocation from then on returns null; -1 (the
// start value) never fails.
extern long figure_alloc_failures_after;
void* figure_alloc(size_t bytes);
void* figure_realloc(void* block, size_t bytes);
void figure_free(void* block);

// Frees the arrays of every filled slot, from slot 0 up, in the order
// points, screen_x, screen_y.
void free_figures();

// Tests: back to the start state, freeing whatever is held.
void figure_table_reset();

// Back to the start state after free_figures has given the arrays back,
// for an entry point that runs the program again in the same process (the
// window's dropped files).
void figure_table_clear();
