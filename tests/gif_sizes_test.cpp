// kvirl-record's GIFs at every size decode to the frames it drew: frame k
// of a recording, through the GIF's palette, is the PNG of a run of k
// frames (the last frame drawn) -- exactly, in colour indices, for the
// page's 16 colours (640 x 350 and --aspect); for --size, each pixel the
// palette colour nearest the PNG's (the same where the PNG's colour is in
// the palette, as it is everywhere but where two lines cross). (The writer's
// pipe path, its table ordered by the first frame, is in gif_writer_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/gif_frames.h"
#include "support/png_frames.h"
#include "support/test_support.h"

namespace {

const std::string RECORD = KVIRL_RECORD_BINARY;
const std::string CUBE = std::string(KVIRL_SOURCE_DIR) + "/figures/cube.txt";
const std::string TRUCK = std::string(KVIRL_SOURCE_DIR) + "/figures/truck.txt";
constexpr int FRAMES = 4;

int distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) {
        int e = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        d += e * e;
    }
    return d;
}

// kvirl-record at that size for that many frames (the outputs and the figure to follow).
std::vector<std::string> run_args(const std::vector<std::string>& size, int frames) {
    std::vector<std::string> a = {RECORD};
    a.insert(a.end(), size.begin(), size.end());
    for (const std::string& s : {std::string("--frames"), std::to_string(frames), std::string("--keys"),
                                 std::string("QQWWWE")})
        a.push_back(s);
    return a;
}

TEST(GifSizes, EveryFrameIsWhatWasDrawn) {
    const struct {
        const char* name;
        std::vector<std::string> size;
        bool page_colours;  // 16 colours: the indices are the page's
        const std::string& figure;
    } cases[] = {
        {"640x350", {}, true, CUBE},
        {"--aspect", {"--aspect"}, true, CUBE},
        {"--size 640x480", {"--size", "640x480"}, false, CUBE},
        {"--size 640x480, truck", {"--size", "640x480"}, false, TRUCK},
        {"--size 123x77", {"--size", "123x77"}, false, CUBE},
        {"--size 1280x960", {"--size", "1280x960"}, false, CUBE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string gif = dir.path() + "/all.gif";
        std::vector<std::string> a = run_args(c.size, FRAMES);
        for (const std::string& s : {std::string("--gif"), gif,
                                     std::string("--"), c.figure})
            a.push_back(s);
        RunResult r = run_program(a);
        ASSERT_EQ(r.status, 0) << r.err;
        Gif g = read_gif(gif);
        ASSERT_TRUE(g.ok);
        ASSERT_EQ(g.frames.size(), size_t(FRAMES));
        for (int k = 1; k <= FRAMES; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const std::string png = dir.path() + "/" + std::to_string(k) + ".png";
            std::vector<std::string> b = run_args(c.size, k);
            for (const std::string& s : {std::string("--png"), png, std::string("--"), c.figure}) b.push_back(s);
            RunResult p = run_program(b);
            ASSERT_EQ(p.status, 0) << p.err;
            Png image = read_png(png);
            ASSERT_EQ(image.width, g.width);
            ASSERT_EQ(image.height, g.height);
            const std::vector<uint8_t>& frame = g.frames[size_t(k - 1)];
            if (c.page_colours) {
                EXPECT_TRUE(frame == image.pixels);
                continue;
            }
            size_t wrong = 0, lit = 0;
            for (size_t i = 0; i < frame.size(); ++i) {
                const uint32_t want = image.rgb[i], got = g.palette[frame[i]];
                lit += want != 0;
                if (got == want) continue;
                int nearest = INT32_MAX;
                for (uint32_t colour : g.palette) nearest = std::min(nearest, distance(colour, want));
                wrong += distance(got, want) != nearest;
            }
            EXPECT_GT(lit, 100u);
            EXPECT_EQ(wrong, 0u);
        }
    }
}

}  // namespace
