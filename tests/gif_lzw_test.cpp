// The GIF writer's LZW coder on its own: every coding, decoded by a plain
// reference decoder written from the format's rules (codes packed from the
// least significant bit, the code size growing when the next code needs
// another bit, at most 12 bits, a full table kept until a clear code),
// gives the pixels coded; a coding that resumes from the state kept where
// the table filled is byte for byte the one that codes from the start;
// the limit and the checkpoints' margin make a coding give up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/gif_lzw.h"
#include "support/test_random.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The reference decoder. Returns false on a code that cannot occur.
bool decode(const Bytes& codes, int min_code_size, Bytes& pixels) {
    const int clear = 1 << min_code_size, end = clear + 1;
    std::vector<Bytes> table;
    auto reset = [&] {
        table.assign(size_t(end + 1), Bytes());
        for (int i = 0; i < clear; ++i) table[size_t(i)] = {uint8_t(i)};
    };
    reset();
    int size = min_code_size + 1;
    size_t bit = 0;
    int previous = -1;
    pixels.clear();
    for (;;) {
        if (bit + size_t(size) > codes.size() * 8) return false;  // no end code
        int code = 0;
        for (int k = 0; k < size; ++k, ++bit) code |= (codes[bit / 8] >> (bit % 8) & 1) << k;
        if (code == clear) {
            reset();
            size = min_code_size + 1;
            previous = -1;
            continue;
        }
        if (code == end) return true;
        Bytes entry;
        if (code < int(table.size()) && (code < clear || code > end)) entry = table[size_t(code)];
        else if (code == int(table.size()) && previous >= 0) {
            entry = table[size_t(previous)];
            entry.push_back(entry[0]);
        } else {
            return false;
        }
        pixels.insert(pixels.end(), entry.begin(), entry.end());
        if (previous >= 0 && table.size() < size_t(GIF_LZW_MAX_CODES)) {
            Bytes longer = table[size_t(previous)];
            longer.push_back(entry[0]);
            table.push_back(longer);
        }
        if (table.size() == size_t(1) << size && size < 12) ++size;
        previous = code;
    }
}

// Pixels of `colours` colours: runs of random length, as lines on a
// background are, or every pixel random.
Bytes pixels_of(TestRandom& random, size_t n, int colours, bool runs) {
    Bytes p;
    while (p.size() < n) {
        uint8_t c = uint8_t(random.below(colours));
        size_t run = runs ? 1 + size_t(random.below(40)) : 1;
        for (size_t k = 0; k < run && p.size() < n; ++k) p.push_back(c);
    }
    return p;
}

TEST(GifLzw, EveryCodingDecodesToThePixels) {
    const struct {
        const char* name;
        size_t n;
        int colours, min_code_size;
        bool runs, defer;
    } CASES[] = {
        {"one pixel", 1, 4, 2, false, false},
        {"two colours, smallest code size", 5000, 2, 2, false, false},
        {"16 colours in runs, the table filling again and again", 400000, 16, 4, true, false},
        {"16 colours in runs, clear deferred", 400000, 16, 4, true, true},
        {"16 colours at random", 200000, 16, 4, false, false},
        {"256 colours at random", 200000, 256, 8, false, false},
        {"256 colours in runs, clear deferred", 300000, 256, 8, true, true},
        {"17 colours at code size 5 (the index past the palette)", 100000, 17, 5, true, false},
    };
    TestRandom random{0x1F2E3D4Cu};
    GifLzwCoder coder;  // one coder for all: its table moves between code sizes and epochs
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        Bytes pixels = pixels_of(random, c.n, c.colours, c.runs);
        GifLzwOptions o;
        o.defer = c.defer;
        Bytes codes, decoded;
        ASSERT_TRUE(coder.code(pixels.data(), pixels.size(), c.min_code_size, o, codes));
        ASSERT_TRUE(decode(codes, c.min_code_size, decoded));
        EXPECT_TRUE(decoded == pixels);
        if (c.n >= 100000) {
            EXPECT_TRUE(coder.filled());
        }
    }
}

// The deferred coding that goes on from the state kept at the first fill
// is the deferred coding from the start, byte for byte.
TEST(GifLzw, ResumingWhereTheTableFilledCodesAsFromTheStart) {
    TestRandom random{0x600DCAFEu};
    for (int colours : {4, 16, 32}) {
        SCOPED_TRACE("colours " + std::to_string(colours));
        Bytes pixels = pixels_of(random, 300000, colours, true);
        const int bits = colours <= 4 ? 2 : colours <= 16 ? 4 : 5;
        GifLzwCoder coder;
        GifLzwFillState fill;
        GifLzwOptions first;
        first.keep = &fill;
        Bytes plain, from_start, resumed;
        ASSERT_TRUE(coder.code(pixels.data(), pixels.size(), bits, first, plain));
        ASSERT_TRUE(fill.valid);
        GifLzwOptions deferred;
        deferred.defer = true;
        ASSERT_TRUE(coder.code(pixels.data(), pixels.size(), bits, deferred, from_start));
        deferred.resume = &fill;
        ASSERT_TRUE(coder.code(pixels.data(), pixels.size(), bits, deferred, resumed));
        EXPECT_TRUE(resumed == from_start);
    }
}

TEST(GifLzw, TheLimitAndTheCheckpointsMakeACodingGiveUp) {
    TestRandom random{0xB16B00B5u};
    Bytes runs = pixels_of(random, 100000, 16, true);
    Bytes noise = pixels_of(random, 100000, 16, false);
    GifLzwCoder coder;
    Bytes codes, other;
    ASSERT_TRUE(coder.code(runs.data(), runs.size(), 4, codes));
    GifLzwOptions limited;
    limited.limit = codes.size() - 1;
    EXPECT_FALSE(coder.code(runs.data(), runs.size(), 4, limited, other)) << "one byte short of its size";
    limited.limit = codes.size();
    EXPECT_TRUE(coder.code(runs.data(), runs.size(), 4, limited, other));
    EXPECT_TRUE(other == codes);

    // Noise codes far worse than the runs whose checkpoints were recorded.
    GifLzwOptions record;
    record.record_marks = true;
    ASSERT_TRUE(coder.code(runs.data(), runs.size(), 4, record, codes));
    GifLzwOptions behind;
    behind.margin = 1.02;
    EXPECT_FALSE(coder.code(noise.data(), noise.size(), 4, behind, other));
    EXPECT_TRUE(coder.code(runs.data(), runs.size(), 4, behind, other)) << "the same pixels keep up";
}

}  // namespace
