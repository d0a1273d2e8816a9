// The GIF writer: whatever frames it is given, the file decodes (through
// giflib, each image drawn over the one before as a viewer draws it) to
// exactly those frames, with the first image whole and the later ones
// only the rectangle that changed. Scenes of random lines on black turn
// and move as the viewer's figures do; long runs fill the LZW table many
// times; a frame that changes nothing and one that changes everything
// are the two ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "media/frame_image.h"
#include "media/gif_writer.h"
#include "support/gif_frames.h"
#include "support/test_random.h"
#include "support/test_support.h"

namespace {

using Frame = std::vector<uint8_t>;

// A line of colour c from (x0, y0) to (x1, y1), clipped to the frame.
void line(Frame& f, int width, int height, int x0, int y0, int x1, int y1, uint8_t c) {
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        int x = steps ? x0 + (x1 - x0) * i / steps : x0, y = steps ? y0 + (y1 - y0) * i / steps : y0;
        if (x >= 0 && x < width && y >= 0 && y < height) f[size_t(y) * size_t(width) + size_t(x)] = c;
    }
}

// A figure of `lines` random segments of `colours` colours about a
// centre, turned by `angle`: every frame draws it afresh on black.
struct Scene {
    std::vector<int> ax, ay, bx, by;
    std::vector<uint8_t> colour;
    Scene(TestRandom& random, int lines, int colours) {
        for (int i = 0; i < lines; ++i) {
            ax.push_back(random.below(301) - 150);
            ay.push_back(random.below(301) - 150);
            bx.push_back(random.below(301) - 150);
            by.push_back(random.below(301) - 150);
            colour.push_back(uint8_t(1 + random.below(colours)));
        }
    }
    Frame draw(double angle, int cx, int cy, int width, int height) const {
        Frame f(size_t(width) * size_t(height), 0);
        double c = std::cos(angle), s = std::sin(angle);
        for (size_t i = 0; i < ax.size(); ++i)
            line(f, width, height, cx + int(ax[i] * c - ay[i] * s), cy + int(ax[i] * s + ay[i] * c) / 2,
                 cx + int(bx[i] * c - by[i] * s), cy + int(bx[i] * s + by[i] * c) / 2, colour[i]);
        return f;
    }
};

Gif write_and_read(const std::vector<Frame>& frames, const TempDir& dir, bool aspect = false,
                   GifWriter::Stats* stats = nullptr) {
    std::string path = dir.path() + "/t.gif";
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    GifWriter gif;
    std::string error;
    EXPECT_TRUE(gif.open(f, aspect, error)) << error;
    for (const Frame& frame : frames) EXPECT_TRUE(gif.add_frame(frame.data(), error)) << error;
    EXPECT_TRUE(gif.close(error)) << error;
    std::fclose(f);
    if (stats) *stats = gif.stats();
    return read_gif(path);
}

void expect_frames(const Gif& g, const std::vector<Frame>& want, bool aspect = false) {
    ASSERT_TRUE(g.ok);
    EXPECT_TRUE(g.full_frames);
    EXPECT_EQ(g.palette, std::vector<uint32_t>(EGA_DEFAULT_PALETTE, EGA_DEFAULT_PALETTE + 16));
    ASSERT_EQ(g.frames.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_TRUE(g.frames[i] == (aspect ? stretched(want[i]) : want[i])) << "frame " << i + 1;
    ASSERT_FALSE(g.stored.empty());
    EXPECT_EQ(g.stored[0], size_t(g.width) * size_t(g.height)) << "the first frame is whole";
}

TEST(GifWriter, RandomScenesDecodeToTheFramesDrawn) {
    TempDir dir;
    TestRandom random{0x6A09E667u};
    const struct {
        const char* name;
        int lines, colours, frames;
        double turn;
        bool aspect, moves;
    } SCENES[] = {
        {"few lines, two colours, slow turn", 12, 2, 40, 0.01, false, false},
        {"many lines, every colour", 300, 15, 30, 0.05, false, true},
        {"the 4:3 picture", 60, 6, 30, 0.03, true, true},
        {"still at first, then turning", 40, 4, 30, 0.0, false, false},
    };
    for (const auto& s : SCENES) {
        SCOPED_TRACE(s.name);
        Scene scene(random, s.lines, s.colours);
        std::vector<Frame> frames;
        for (int k = 0; k < s.frames; ++k) {
            double angle = s.turn > 0 ? k * s.turn : (k < 10 ? 0.0 : (k - 10) * 0.02);
            int cx = 320 + (s.moves ? k * 3 : 0);
            frames.push_back(scene.draw(angle, cx, 175, IMAGE_WIDTH, 350));
        }
        expect_frames(write_and_read(frames, dir, s.aspect), frames, s.aspect);
    }
}

// Hundreds of frames of a busy figure: the LZW table fills and clears
// (or is kept, deferred) many times in one frame, and every frame still
// decodes exactly.
TEST(GifWriter, LongRunsDecodeExactly) {
    TempDir dir;
    TestRandom random{0xBB67AE85u};
    Scene scene(random, 500, 15);
    std::vector<Frame> frames;
    for (int k = 0; k < 200; ++k) frames.push_back(scene.draw(k * 0.031, 320, 175, IMAGE_WIDTH, 350));
    GifWriter::Stats stats;
    expect_frames(write_and_read(frames, dir, true, &stats), frames, true);
    EXPECT_GT(stats.deferred, 0) << "no frame kept its full table";
}

// A frame that changes nothing stores one pixel; one that changes every
// pixel stores the whole picture; a static figure whose small part moves
// stores only that part's rectangle.
TEST(GifWriter, RectangleOfWhatChanged) {
    TempDir dir;
    TestRandom random{0x3C6EF372u};
    Frame noise(size_t(IMAGE_WIDTH) * 350), other(noise.size());
    for (auto& p : noise) p = uint8_t(random.below(16));
    for (size_t i = 0; i < other.size(); ++i) other[i] = uint8_t((noise[i] + 1 + random.below(15)) % 16);
    Frame still(noise.size(), 0);
    line(still, IMAGE_WIDTH, 350, 10, 10, 600, 300, 14);
    Frame moved = still;
    line(moved, IMAGE_WIDTH, 350, 100, 200, 140, 220, 9);  // inside 41 x 21
    // Over noise, a few pixels far apart change: the rectangle is nearly
    // the whole picture, and the unchanged pixels are best transparent,
    // as a colour no changed pixel needs (two colours needed) or, when
    // the changed pixels need all sixteen, as the index past the palette.
    Frame corners = other;
    corners[0] = uint8_t((other[0] + 1) % 16);
    corners[corners.size() - 1] = uint8_t((other.back() + 1) % 16);
    Frame all_colours = corners;
    for (int c = 0; c < 16; ++c) {
        size_t i = size_t(c * 20 + 5) * IMAGE_WIDTH + size_t(c * 37 + 3);
        all_colours[i] = uint8_t(c) == corners[i] ? uint8_t((c + 1) % 16) : uint8_t(c);
    }
    for (int c = 0; c < 16; ++c) all_colours[size_t(c * 20 + 5) * IMAGE_WIDTH + size_t(c * 37 + 300)] = uint8_t(c);
    std::vector<Frame> frames = {noise, noise, other, corners, all_colours, still, moved, moved};
    GifWriter::Stats stats;
    Gif g = write_and_read(frames, dir, false, &stats);
    expect_frames(g, frames);
    ASSERT_EQ(g.stored.size(), frames.size());
    EXPECT_EQ(g.stored[1], 1u);                         // nothing changed
    EXPECT_EQ(g.stored[2], size_t(IMAGE_WIDTH) * 350);  // everything changed
    EXPECT_EQ(g.stored[3], size_t(IMAGE_WIDTH) * 350);  // two corners
    EXPECT_EQ(g.stored[6], size_t(41) * 21);
    EXPECT_EQ(g.stored[7], 1u);
    EXPECT_EQ(stats.unchanged, 2);
    EXPECT_GE(stats.transparent, 1);
    EXPECT_EQ(stats.wide, 1);
}

// Pictures of any size and palette (as --size writes them): the table
// given, reordered by first use and padded to a power of two, and every
// frame decodes, through the stored table, to exactly the colours of the
// frame handed over; into a file (the table written again at the close)
// and into a pipe (the header waits for the first frame). A figure of few
// colours high in the palette, with a colour first shown late, too.
TEST(GifWriter, AnySizeAndPalette) {
    TempDir dir;
    TestRandom random{0xA54FF53Au};
    std::vector<uint32_t> palette;
    for (int i = 0; i < 241; ++i) palette.push_back((uint32_t(random.next()) & 0xFFFF00) | uint32_t(i));  // distinct
    const int w = 333, h = 257;
    std::vector<Frame> many, few;
    Frame f(size_t(w) * h, 0), g2(size_t(w) * h, 200);
    for (int k = 0; k < 20; ++k) {
        for (int n = 0; n < 400; ++n) f[size_t(random.below(w * h))] = uint8_t(random.below(241));
        for (int n = 0; n < 400; ++n) g2[size_t(random.below(w * h))] = uint8_t(200 + random.below(k < 15 ? 4 : 5));
        many.push_back(f);
        few.push_back(g2);
    }
    const struct {
        const char* name;
        bool pipe;
        const std::vector<Frame>& frames;
    } cases[] = {{"file, 241 colours", false, many}, {"pipe, 241 colours", true, many},
                 {"file, 5 colours", false, few}, {"pipe, 5 colours", true, few}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path() + "/any.gif";
        FILE* file = c.pipe ? popen(("cat > '" + path + "'").c_str(), "w") : std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(file);
        GifWriter gif;
        std::string error;
        ASSERT_TRUE(gif.open(file, w, h, palette, error)) << error;
        for (const Frame& frame : c.frames) ASSERT_TRUE(gif.add_frame(frame.data(), error)) << error;
        ASSERT_TRUE(gif.close(error)) << error;
        if (c.pipe) ASSERT_EQ(pclose(file), 0);
        else std::fclose(file);
        Gif g = read_gif(path);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.width, w);
        EXPECT_EQ(g.height, h);
        ASSERT_EQ(g.palette.size(), 256u);
        std::vector<uint32_t> sorted_given = palette, sorted_stored(g.palette.begin(), g.palette.begin() + 241);
        std::sort(sorted_given.begin(), sorted_given.end());
        std::sort(sorted_stored.begin(), sorted_stored.end());
        EXPECT_EQ(sorted_stored, sorted_given);  // the same colours, in another order
        ASSERT_EQ(g.frames.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            size_t differ = 0;
            for (size_t p = 0; p < c.frames[i].size(); ++p)
                differ += g.palette[g.frames[i][p]] != palette[c.frames[i][p]];
            EXPECT_EQ(differ, 0u) << "frame " << i + 1;
        }
        if (&c.frames == &few) {
            // The five colours take the first stored indices (a file) or
            // the first of the table (a pipe: the four of the first frame,
            // then their neighbours), so every frame codes at 3 bits.
            for (size_t i = 0; i < c.frames.size(); ++i)
                EXPECT_LT(*std::max_element(g.frames[i].begin(), g.frames[i].end()), 8) << "frame " << i + 1;
        }
    }
    const std::vector<Frame>& frames = many;
    FILE* file = nullptr;  // never written: the sizes are refused first
    std::string error;
    GifWriter bad;
    for (auto size : {std::pair{0, 10}, std::pair{10, 0}, std::pair{70000, 10}}) {
        EXPECT_FALSE(bad.open(file, size.first, size.second, palette, error));
        EXPECT_FALSE(bad.add_frame(frames[0].data(), error));
    }
    EXPECT_FALSE(bad.open(file, 10, 10, std::vector<uint32_t>(257, 0), error));
}

}  // namespace
