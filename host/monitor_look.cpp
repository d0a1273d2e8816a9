// The monitor look (see monitor_look.h).
#include "host/monitor_look.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double GAP_GAIN = 0.35;   // the beam's brightness between two page rows
constexpr unsigned GLOW = 40;       // of 256: the light of a pixel that spreads to each neighbour across

// One row: each pixel the soft spot of the beam, 40/256 of its light given
// to each neighbour across and the rest kept, all of it dimmed by the
// row's gain (0..256): per channel (c * own + (left + right) * side) >> 8,
// own + 2 * side = gain. The weights add up to the gain, so a row of one
// colour is scaled as a whole (its hue stays) and no sum passes 255 * 256:
// the scalar code keeps red and blue in two 16-bit lanes of one word and
// green in another; SSE2 takes four pixels at once in 16-bit lanes. The
// top byte is 0 afterwards. Beyond the row's ends the picture is black.
void look_row(uint32_t* row, int width, unsigned gain) {
    const uint32_t side = (GLOW * gain) >> 8;
    const uint32_t own = gain - 2 * side;
    int x = 0;
    uint32_t previous = 0;  // pixel x - 1 as it was
#if defined(__SSE2__)
    if (width >= 4) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i k_own = _mm_set1_epi16(short(own)), k_side = _mm_set1_epi16(short(side));
        const __m128i low_24 = _mm_set1_epi32(0x00FFFFFF);
        auto half = [&](__m128i c, __m128i l, __m128i r) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c, k_own), _mm_mullo_epi16(_mm_add_epi16(l, r), k_side)), 8);
        };
        __m128i prev = zero;  // the four pixels before, as they were
        __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        for (; x + 4 <= width; x += 4) {
            const __m128i next = x + 8 <= width ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4))
                                                : _mm_cvtsi32_si128(int(x + 4 < width ? row[x + 4] : 0));
            const __m128i left = _mm_or_si128(_mm_slli_si128(cur, 4), _mm_srli_si128(prev, 12));
            const __m128i right = _mm_or_si128(_mm_srli_si128(cur, 4), _mm_slli_si128(next, 12));
            const __m128i lo = half(_mm_unpacklo_epi8(cur, zero), _mm_unpacklo_epi8(left, zero),
                                    _mm_unpacklo_epi8(right, zero));
            const __m128i hi = half(_mm_unpackhi_epi8(cur, zero), _mm_unpackhi_epi8(left, zero),
                                    _mm_unpackhi_epi8(right, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_and_si128(_mm_packus_epi16(lo, hi), low_24));
            prev = cur;
            cur = next;
        }
        previous = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(prev, 12)));
    }
#endif
    uint32_t current = x < width ? row[x] : 0;
    for (; x < width; ++x) {
        const uint32_t next = x + 1 < width ? row[x + 1] : 0;
        const uint32_t around_rb = (previous & 0xFF00FF) + (next & 0xFF00FF);
        const uint32_t around_g = (previous & 0xFF00) + (next & 0xFF00);
        const uint32_t rb = (current & 0xFF00FF) * own + around_rb * side;
        const uint32_t g = (current & 0xFF00) * own + around_g * side;
        row[x] = ((rb >> 8) & 0xFF00FF) | ((g >> 8) & 0xFF00);
        previous = current;
        current = next;
    }
}

}  // namespace

void MonitorLook::configure(int width, int height, int page_rows) {
    w = width;
    h = height;
    on = page_rows > 0 && w > 0 && h >= 2 * page_rows;
    row_gain.assign(on ? size_t(h) : 0, 256);
    if (!on) return;
    constexpr double PI = 3.14159265358979323846;
    for (int y = 0; y < h; ++y) {
        // Where the row's middle lies in its page row: 0 and 1 the edges, 0.5 the middle.
        const double t = (y + 0.5) * page_rows / h;
        const double f = t - std::floor(t);
        const double beam = GAP_GAIN + (1.0 - GAP_GAIN) * 0.5 * (1.0 - std::cos(2.0 * PI * f));
        row_gain[size_t(y)] = uint16_t(std::lround(beam * 256.0));
    }
}

void MonitorLook::apply(uint32_t* row, ptrdiff_t stride, int first, int end) const {
    if (!on) return;
    if (first < 0) {
        row -= ptrdiff_t(first) * stride;
        first = 0;
    }
    if (end > h) end = h;
    for (int y = first; y < end; ++y, row += stride) look_row(row, w, row_gain[size_t(y)]);
}
