// Scan-out of the displayed page: the default palette in colour order, and
// the whole page at several start addresses, as colour indices and pixel by
// pixel, against two independent sides:
// - a pattern written pixel by pixel into the planes (put_pixel), which
//   must come out where it was put;
// - planes of seeded random bytes, so that every plane byte value and
//   every pair of neighbouring colours occurs, read back by the plain
//   per-pixel reading of the planes (pc_ega_page_pixel).
// The start addresses include ones where a row runs over the end of the
// 64 KB planes and wraps to offset 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "pc/ega_adapter.h"
#include "pc/host.h"
#include "support/pc_calls.h"
#include "support/test_random.h"

namespace {

class ScanOutTest : public ::testing::Test {
protected:
    void SetUp() override { pc_power_on(); }
};

// Sets pixel (x, y) of the page at plane offset start to colour c, plane by plane.
void put_pixel(uint16_t start, int x, int y, uint8_t c) {
    uint32_t& cell = pc_ega.planes[uint16_t(start + y * SCAN_ROW_BYTES + x / 8)];
    int bit = 7 - x % 8;
    for (int k = 0; k < 4; ++k) {
        uint32_t m = 1u << (8 * k + bit);
        cell = (c >> k & 1) ? (cell | m) : (cell & ~m);
    }
}

uint8_t pattern_colour(int x, int y) { return uint8_t((x * 7 + y * 3 + x / 8 + y / 5) % 16); }

TEST_F(ScanOutTest, DefaultPaletteInColourOrder) {
    // Row 0: pixel i has colour i for i = 0..15, so the first two bytes
    // show the whole palette; bit 7 of a byte is its leftmost pixel.
    for (int i = 0; i < 16; ++i) put_pixel(0, i, 0, uint8_t(i));
    EXPECT_EQ(pc_ega.planes[0], planes(0x55, 0x33, 0x0F, 0x00));
    const uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    std::vector<uint8_t> indices(SCAN_WIDTH * SCAN_HEIGHT);
    pc_ega_scan_out_indices(indices.data());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(indices[size_t(i)], i) << "pixel " << i;
        EXPECT_EQ(EGA_DEFAULT_PALETTE[i], palette[i]) << "colour " << i;
    }
    EXPECT_EQ(indices[16], 0);
}

// 0xFFB0: the page's last rows wrap; 0xFFF0: the first row wraps after 16
// bytes; 0x9C41: an odd start, row 319 wraps after 15 bytes.
const uint16_t STARTS[] = {0x0000, 0x8000, 0xFFB0, 0xFFF0, 0x9C41};

class ScanOutStartTest : public ScanOutTest, public ::testing::WithParamInterface<uint16_t> {
protected:
    struct Scanned {
        std::vector<uint8_t> indices;
    };
    // Sets the start address and scans the page out into a buffer filled
    // with a value no pixel has.
    static Scanned scan_at(uint16_t start) {
        set_start_address(start);
        EXPECT_EQ(pc_ega_start_address(), start);
        Scanned s{std::vector<uint8_t>(size_t(SCAN_WIDTH) * SCAN_HEIGHT, 0xEE)};
        pc_ega_scan_out_indices(s.indices.data());
        return s;
    }
};

// A known pattern over the whole screen comes out pixel for pixel, from
// the start address on.
TEST_P(ScanOutStartTest, PatternPutPixelByPixelComesOutWhereItWasPut) {
    uint16_t start = GetParam();
    for (uint32_t o = 0; o < PLANE_BYTES; ++o) pc_ega.planes[o] = 0xFFFFFFFF;  // colour 15 outside the page
    for (int y = 0; y < SCAN_HEIGHT; ++y)
        for (int x = 0; x < SCAN_WIDTH; ++x) put_pixel(start, x, y, pattern_colour(x, y));
    Scanned s = scan_at(start);
    int wrong = 0;
    for (int y = 0; y < SCAN_HEIGHT; ++y)
        for (int x = 0; x < SCAN_WIDTH; ++x) {
            size_t i = size_t(y) * SCAN_WIDTH + size_t(x);
            uint8_t c = pattern_colour(x, y);
            if (s.indices[i] != c || pc_ega_pixel(x, y) != c)
                if (++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_EQ(wrong, 0);
}

TEST_P(ScanOutStartTest, RandomPlanesMatchThePerPixelReading) {
    uint16_t start = GetParam();
    TestRandom random{0x2545F491u};
    for (uint32_t o = 0; o < PLANE_BYTES; ++o) pc_ega.planes[o] = uint32_t(random.next());
    Scanned s = scan_at(start);
    int wrong = 0;
    bool seen[16] = {};
    for (int y = 0; y < SCAN_HEIGHT; ++y)
        for (int x = 0; x < SCAN_WIDTH; ++x) {
            size_t i = size_t(y) * SCAN_WIDTH + size_t(x);
            uint8_t c = pc_ega_page_pixel(start, x, y);
            seen[c] = true;
            if (s.indices[i] != c && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): index " << int(s.indices[i]) << ", expected colour "
                              << int(c);
        }
    EXPECT_EQ(wrong, 0);
    for (int c = 0; c < 16; ++c) EXPECT_TRUE(seen[c]) << "colour " << c << " never occurred";
}

// Every vector path this build and processor have gives exactly the
// scalar reference's colour indices, on random planes (and planes of few
// colours, as drawn pages are) at random start addresses and at those
// where rows wrap.
TEST(ScanOutPaths, EveryPathEqualsTheScalarReference) {
    pc_power_on();
    const struct {
        ScanPath path;
        const char* name;
    } PATHS[] = {{ScanPath::AVX2, "AVX2"}, {ScanPath::GFNI, "GFNI"}, {ScanPath::WASM_SIMD, "wasm SIMD"}};
    TestRandom random{0x9C41D00Du};
    std::vector<uint8_t> want(size_t(SCAN_WIDTH) * SCAN_HEIGHT), got(want.size());
    for (int round = 0; round < 12; ++round) {
        bool sparse = round % 2 == 1;  // mostly black with lines of one colour
        for (uint32_t o = 0; o < PLANE_BYTES; ++o) {
            uint32_t v = uint32_t(random.next());
            pc_ega.planes[o] = sparse ? (random.below(8) == 0 ? v & (0x01010101u * uint32_t(random.below(256))) : 0) : v;
        }
        uint16_t start = round < int(std::size(STARTS)) ? STARTS[round] : uint16_t(random.below(65536));
        set_start_address(start);
        pc_ega_scan_out_indices_by(ScanPath::SCALAR, want.data());
        for (const auto& p : PATHS) {
            if (!pc_ega_scan_path_available(p.path)) continue;
            std::fill(got.begin(), got.end(), uint8_t(0xEE));
            pc_ega_scan_out_indices_by(p.path, got.data());
            size_t wrong = 0;
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != want[i] && ++wrong <= 3)
                    ADD_FAILURE() << p.name << ", start " << start << ", pixel " << i << ": " << int(got[i])
                                  << " instead of " << int(want[i]);
            EXPECT_EQ(wrong, 0u) << p.name << ", start " << start;
        }
        std::fill(got.begin(), got.end(), uint8_t(0xEE));
        pc_ega_scan_out_indices(got.data());
        EXPECT_TRUE(got == want) << "the chosen path, start " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, ScanOutStartTest, ::testing::ValuesIn(STARTS),
                         [](const ::testing::TestParamInfo<uint16_t>& p) { return "start_" + hex_name(p.param, 4); });

}  // namespace
