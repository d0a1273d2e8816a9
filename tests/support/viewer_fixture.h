// A test fixture for the viewer's own code on the headless host: the PC
// powered on, mode 10h set, the figure table and renderer at their start
// values, the projection prepared.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "ega/ega.h"
#include "figure/figure_table.h"
#include "figure/projection.h"
#include "figure/render.h"
#include "host/headless_host.h"
#include "pc/bios.h"

class ViewerTest : public ::testing::Test {
protected:
    HeadlessHost host;

    void SetUp() override {
        pc_power_on();
        ega_reset_state();
        figure_table_reset();
        render_reset();
        pc_attach_host(&host);
        ASSERT_EQ(ega_open(), 0);
        prepare_projection();
    }
    void TearDown() override {
        pc_attach_host(nullptr);
        figure_table_reset();
    }
};

// Gives slot `slot` arrays for n points (contents to be filled by the
// caller) and counts it as filled. False when an allocation failed.
inline bool allocate_slot(int slot, size_t n) {
    FigureSlot& s = figure_table.slots[slot];
    s.point_count = int16_t(n);
    s.points = static_cast<FigurePoint*>(figure_alloc(n * sizeof(FigurePoint)));
    s.screen_x = static_cast<int16_t*>(figure_alloc(n * sizeof(int16_t)));
    s.screen_y = static_cast<int16_t*>(figure_alloc(n * sizeof(int16_t)));
    if (figure_table.figure_count <= slot) figure_table.figure_count = int16_t(slot + 1);
    return s.points && s.screen_x && s.screen_y;
}
