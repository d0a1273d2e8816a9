// A test fixture for the tests that drive the emulated PC through its BIOS:
// the PC powered on with a fresh headless host attached (colour EGA with
// 256 KB, no key script, no frame limit, until the test sets them), and
// the host detached again after the test.
#pragma once

#include <gtest/gtest.h>

#include "host/headless_host.h"
#include "pc/host.h"

class HeadlessPcTest : public ::testing::Test {
protected:
    HeadlessHost host;
    void SetUp() override {
        pc_power_on();
        pc_attach_host(&host);
    }
    void TearDown() override { pc_attach_host(nullptr); }
};
