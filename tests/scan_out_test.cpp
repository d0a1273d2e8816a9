// Scan-out of the displayed page, table-driven, against the plain
// per-pixel reading of the planes (pc_ega_page_pixel) and the palette.
//
// The planes hold pseudo-random bytes, so every plane byte value and every
// pair of neighbouring colours occurs; the start addresses include ones
// where a row runs over the end of the 64 KB planes and wraps to offset 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/ega_adapter.h"
#include "pc/host.h"

namespace {

class ScanOutTest : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        pc_power_on();
        uint32_t s = 0x2545F491u;
        for (uint32_t o = 0; o < PLANE_BYTES; ++o) {  // xorshift32: every byte value many times over
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            pc_ega.planes[o] = s;
        }
    }
};

TEST_P(ScanOutTest, MatchesPerPixelReading) {
    uint16_t start = GetParam();
    pc_out16(PORT_CRTC_INDEX, uint16_t(CRTC_START_ADDRESS_HIGH | (start >> 8) << 8));
    pc_out16(PORT_CRTC_INDEX, uint16_t(CRTC_START_ADDRESS_LOW | (start & 0xFF) << 8));
    ASSERT_EQ(pc_ega_start_address(), start);

    std::vector<uint8_t> indices(size_t(SCAN_WIDTH) * SCAN_HEIGHT, 0xEE);
    std::vector<uint32_t> rgb(size_t(SCAN_WIDTH) * SCAN_HEIGHT, 0xDEADBEEF);
    pc_ega_scan_out_indices(indices.data());
    pc_ega_scan_out_rgb(rgb.data());

    int wrong = 0;
    bool seen[16] = {};
    for (int y = 0; y < SCAN_HEIGHT; ++y)
        for (int x = 0; x < SCAN_WIDTH; ++x) {
            size_t i = size_t(y) * SCAN_WIDTH + size_t(x);
            uint8_t c = pc_ega_page_pixel(start, x, y);
            seen[c] = true;
            if (indices[i] != c || rgb[i] != EGA_DEFAULT_PALETTE[c])
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): index " << int(indices[i]) << " rgb " << std::hex
                                  << rgb[i] << ", expected colour " << std::dec << int(c);
        }
    EXPECT_EQ(wrong, 0);
    for (int c = 0; c < 16; ++c) EXPECT_TRUE(seen[c]) << "colour " << c << " never occurred";
}

// 0xFFF0: the first row wraps after 16 bytes; 0x9C41: an odd start, row 319
// wraps after 15 bytes.
INSTANTIATE_TEST_SUITE_P(Starts, ScanOutTest, ::testing::Values(0x0000, 0x8000, 0xFFF0, 0x9C41));

}  // namespace
