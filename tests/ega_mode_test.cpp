// Adapter checks, mode switch and processor class of the kernel, through
// the BIOS of the emulated PC and the headless host.
#include <gtest/gtest.h>

#include <string>

#include "ega/ega.h"
#include "host/headless_host.h"
#include "pc/bios.h"
#include "pc/cpu.h"
#include "pc/ega_adapter.h"
#include "support/ega_trace.h"
#include "support/pc_calls.h"
#include "support/test_support.h"

namespace {

class EgaModeTest : public ::testing::Test {
protected:
    HeadlessHost host;
    void SetUp() override {
        pc_power_on();
        ega_reset_state();
        pc_attach_host(&host);
    }
    void TearDown() override {
        pc_attach_host(nullptr);
        pc_power_on();
    }
};

struct AdapterRow {
    const char* name;
    AdapterKind kind;
    int16_t check, memory_ok, open;
};

const AdapterRow ADAPTERS[] = {
    {"no_ega", AdapterKind::NONE, 1, -1, 1},
    {"mono_256k", AdapterKind::MONO, 1, 1, 1},  // memory_ok does not look at BH
    {"colour_64k", AdapterKind::COLOUR_64K, 1, 0, 1},
    {"colour_128k", AdapterKind::COLOUR_128K, 0, 0, 0},
    {"colour_192k", AdapterKind::COLOUR_192K, 0, 0, 0},
    {"colour_256k", AdapterKind::COLOUR_256K, 0, 1, 0},
};

class AdapterTableTest : public EgaModeTest, public ::testing::WithParamInterface<AdapterRow> {};

TEST_P(AdapterTableTest, ChecksOpenAndClose) {
    const AdapterRow& row = GetParam();
    host.adapter_kind = row.kind;
    EXPECT_EQ(ega_check(), row.check);
    EXPECT_EQ(ega_memory_ok(), row.memory_ok);
    EXPECT_EQ(pc_int10_log.calls, 2u);
    EXPECT_EQ(pc_int10_log.last.ah, 0x12);  // the EGA information request only
    EXPECT_EQ(pc_int10_log.last.bl, 0x10);

    pc_int10_log.calls = 0;
    EXPECT_EQ(ega_open(), row.open);
    if (row.open == 0) {
        EXPECT_EQ(pc_int10_log.calls, 4u);  // 12h, 0Fh, 00h, 0Fh
        EXPECT_EQ(ega_state.saved_mode, 0x03);
        EXPECT_EQ(current_mode(), 0x10);
        EXPECT_TRUE(host.screen_shown);
        ega_close();
        EXPECT_EQ(ega_state.saved_mode, EGA_NO_SAVED_MODE);
        EXPECT_EQ(current_mode(), 0x03);
        EXPECT_FALSE(host.screen_shown);
    } else {
        // ega_check failed: nothing saved, no mode set, no processor check.
        EXPECT_EQ(pc_int10_log.calls, 1u);
        EXPECT_EQ(ega_state.saved_mode, EGA_NO_SAVED_MODE);
        EXPECT_EQ(ega_state.fast_clear, 0);
        EXPECT_EQ(host.screen_opens, 0);
        ega_close();
        EXPECT_EQ(pc_int10_log.calls, 1u);  // the later ega_close does nothing
    }
}

std::string row_name(const ::testing::TestParamInfo<AdapterRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, AdapterTableTest, ::testing::ValuesIn(ADAPTERS), row_name);

TEST_F(EgaModeTest, CloseWithoutOpenOrTwiceMakesNoBiosCall) {
    ega_close();
    EXPECT_EQ(pc_int10_log.calls, 0u);
    ASSERT_EQ(ega_open(), 0);
    ega_close();
    uint32_t calls = pc_int10_log.calls;
    ega_close();
    EXPECT_EQ(pc_int10_log.calls, calls);
    EXPECT_EQ(host.screen_closes, 1);
}

// A BIOS whose current mode reads 83h (text mode 3, set without clearing
// memory) gets 83h back at the end, not 03h.
TEST_F(EgaModeTest, SavedModeByteIsGivenBackWhole) {
    bios_set_mode(0x83);
    ASSERT_EQ(current_mode(), 0x83);
    ASSERT_EQ(ega_open(), 0);
    EXPECT_EQ(ega_state.saved_mode, 0x83);
    ega_close();
    EXPECT_EQ(pc_int10_log.last.ah, 0x00);
    EXPECT_EQ(pc_int10_log.last.al, 0x83);
    EXPECT_EQ(current_mode(), 0x83);
}

TEST_F(EgaModeTest, OpenSetsMode10hWithMemoryCleared) {
    pc_ega.planes[0x9000] = 0x11223344;
    ASSERT_EQ(ega_open(), 0);
    EXPECT_EQ(pc_ega.planes[0x9000], 0u);
    EXPECT_EQ(pc_ega.map_mask, 0x0F);
    EXPECT_EQ(pc_ega.gc[GC_DATA_ROTATE], 0x00);
    EXPECT_EQ(pc_ega.gc[GC_BIT_MASK], 0xFF);
    EXPECT_EQ(pc_ega_start_address(), 0x0000);
    EXPECT_EQ(pc_bda_read8(BDA_ACTIVE_PAGE), 0);
}

// An adapter that answers the first EGA information request and is gone
// by the mode set: mode 10h is not taken.
class VanishingAdapterHost : public HeadlessHost {
public:
    int requests = 0;
    AdapterKind adapter() override { return requests++ == 0 ? AdapterKind::COLOUR_256K : AdapterKind::NONE; }
};

TEST_F(EgaModeTest, ModeNotTakenGivesOneAndCloseStillRestores) {
    VanishingAdapterHost gone;
    pc_attach_host(&gone);
    EXPECT_EQ(ega_open(), 1);
    EXPECT_EQ(ega_state.saved_mode, 0x03);
    EXPECT_EQ(ega_state.fast_clear, 0);  // the processor is not looked at either
    uint32_t calls = pc_int10_log.calls;
    ega_close();
    EXPECT_EQ(pc_int10_log.calls, calls + 1);
    EXPECT_EQ(pc_int10_log.last.al, 0x03);
    EXPECT_EQ(ega_state.saved_mode, EGA_NO_SAVED_MODE);
}

struct ClassRow {
    uint8_t cpu_class;
    uint8_t fast_clear;
    uint8_t store_width;  // bytes per store of the page clear
    size_t stores;
};

class CpuClassTest : public EgaModeTest, public ::testing::WithParamInterface<ClassRow> {};

TEST_P(CpuClassTest, ClassDecidesFastClearAndStoreWidth) {
    const ClassRow& row = GetParam();
    pc_cpu.cpu_class = row.cpu_class;
    EXPECT_EQ(cpu_class(), row.cpu_class);
    ASSERT_EQ(ega_open(), 0);
    EXPECT_EQ(ega_state.fast_clear, row.fast_clear);
    ega_test_trace_start();
    ega_clear_page();
    ega_test_trace_stop();
    size_t stores = 0;
    for (const PcTraceEvent& e : ega_test_trace)
        if (e.kind == PcTraceEvent::MEM_WRITE) {
            ++stores;
            EXPECT_EQ(e.width, row.store_width);
        }
    EXPECT_EQ(stores, row.stores);
}

INSTANTIATE_TEST_SUITE_P(Classes, CpuClassTest,
                         ::testing::Values(ClassRow{0, 0, 2, 14000}, ClassRow{2, 0, 2, 14000},
                                           ClassRow{3, 1, 4, 7000}),
                         [](const ::testing::TestParamInfo<ClassRow>& row) {
                             return "class_" + std::to_string(row.param.cpu_class);
                         });

// The adapter table end to end: the viewer, on the headless host with each
// adapter, is given a file that does not exist. Only on a colour EGA with
// 256 KB does it get as far as opening the file; every other adapter stops
// it with the adapter message and status 255 before the file is opened.
TEST(AdapterTableEndToEnd, MainStopsBeforeAnyFileIsOpened) {
    const std::string adapter_message = "\nFEIL: Fant ikke nødvendig skjermutstyr.\n\n";
    const struct {
        const char* kind;
        std::string out;
    } rows[] = {
        {"none", adapter_message},   {"mono", adapter_message},   {"ega64", adapter_message},
        {"ega128", adapter_message}, {"ega192", adapter_message},
        {"ega256", "\nFEIL: Kunne ikke åpne filen\n"},  // the loader's message: the file was looked for
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        RunResult r = run_program({KVIRL_RECORD_BINARY, "--adapter", row.kind, "no-such-figure.txt"}, dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, row.out);
        // The adapter check comes first: only a file looked for is named.
        EXPECT_EQ(r.err, row.out == adapter_message ? "" : "kvirl-record: no-such-figure.txt: No such file or directory\n");
    }
}

}  // namespace
