// A test fixture for the viewer's own code on the headless host: the PC
// powered on, mode 10h set, the figure table and renderer at their start
// values, the projection prepared. Slots are filled with fill_slot.
#pragma once

#include <gtest/gtest.h>

#include "ega/ega.h"
#include "figure/figure_table.h"
#include "figure/projection.h"
#include "figure/render.h"
#include "host/headless_host.h"
#include "pc/bios.h"
#include "support/figure_slots.h"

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
