/*
 * Holds the figure table and the heap behind it. Allocation and resizing share one countdown that
 * can force a null return. free_figures leaves its pointers dangling, so figure_table_clear must
 * follow before reuse.
 */
#include "figure/figure_table.h"

#include <cstdlib>
#include <cstring>

FigureTable figure_table;
FigurePoint work_points[MAX_POINTS + 2];

long figure_alloc_failures_after = -1;

// Counts down the allocations a test allows; false when this one must fail.
static bool allocation_allowed() {
    if (figure_alloc_failures_after < 0) return true;
    // Starting from 2, two calls succeed, then this and later ones fail.
    if (figure_alloc_failures_after == 0) return false;
    --figure_alloc_failures_after;
    return true;
}

void* figure_alloc(size_t bytes) {
    if (!allocation_allowed()) return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void* figure_realloc(void* block, size_t bytes) {
    if (!allocation_allowed()) return nullptr;
    // Resizing to 0 bytes could free the block and return null, which load_figure takes as block
    // kept.
    return std::realloc(block, bytes ? bytes : 1);
}

void figure_free(void* block) { std::free(block); }

void free_figures() {
    for (int slot = 0; slot < figure_table.figure_count; ++slot) {
        FigureSlot& s = figure_table.slots[slot];
        figure_free(s.points);
        figure_free(s.screen_x);
        figure_free(s.screen_y);
    }
}

void figure_table_reset() {
    // Covers slots beyond figure_count too, as a load that broke off never raised it.
    for (FigureSlot& s : figure_table.slots) {
        figure_free(s.points);
        figure_free(s.screen_x);
        figure_free(s.screen_y);
    }
    std::memset(&figure_table, 0, sizeof figure_table);
    std::memset(work_points, 0, sizeof work_points);
    figure_alloc_failures_after = -1;
}

void figure_table_clear() {
    // Frees nothing: arrays still held would leak.
    std::memset(&figure_table, 0, sizeof figure_table);
    std::memset(work_points, 0, sizeof work_points);
}
