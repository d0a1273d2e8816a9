// kvirl-record as a user runs it: a process with a figure file, a key
// script and image files, whose images are decoded and compared pixel for
// pixel with what the figure must draw.
//
// The fixture line_and_point.txt is a pen-0 move to (-100, 50, 0), a white
// line to (100, 50, 0) and a light-red point at (0, -50, 0). Turned about
// x by a degrees and projected, the line stays horizontal (both ends have
// the same y and z), so the expected picture follows from the rotation
// and projection formulas by hand.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/monitor_look.h"
#include "host/picture.h"
#include "support/gif_frames.h"
#include "support/png_frames.h"
#include "support/test_support.h"

namespace {

const std::string RECORD = KVIRL_RECORD_BINARY;
const std::string KVIRL = KVIRL_BINARY;
const std::string FIXTURES = std::string(KVIRL_FIXTURES) + "/record";
const std::string LINE_AND_POINT = FIXTURES + "/line_and_point.txt";

constexpr int W = 640;
constexpr int H = 350;

const uint32_t PALETTE[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                              0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                              0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

using Frame = std::vector<uint8_t>;  // colour indices, row by row

// 16384 sin a and 16384 cos a truncated toward zero, for the angles the
// key scripts below reach.
const std::map<int, std::pair<int, int>> SIN_COS_Q14 = {
    {0, {0, 16384}}, {1, {285, 16381}}, {2, {571, 16374}}, {3, {857, 16361}}, {6, {1712, 16294}}};

struct Screen {
    int x, y;
};

// (x, y, 0) turned about x by angle a, then projected: y' = yC >> 14,
// z' = yS >> 14, d = -368640 / (z' - 360), sx = 320 + ((1321 x d) >> 20),
// sy = 175 - ((y' d) >> 10), all shifts arithmetic.
Screen project_turned(int x, int y, int a) {
    auto [s, c] = SIN_COS_Q14.at(a);
    int32_t y1 = (y * c) >> 14;
    int32_t z1 = (y * s) >> 14;
    int32_t d = -368640 / (z1 - 360);
    int64_t px = int64_t(x) * 1321 * d;
    return {320 + int(px >> 20), 175 - ((y1 * d) >> 10)};
}

Frame expected_frame(int angle_x) {
    Frame f(W * H, 0);
    Screen a = project_turned(-100, 50, angle_x);
    Screen b = project_turned(100, 50, angle_x);
    EXPECT_EQ(a.y, b.y);
    for (int x = a.x; x <= b.x; ++x) f[a.y * W + x] = 15;
    Screen p = project_turned(0, -50, angle_x);
    f[p.y * W + p.x] = 12;
    return f;
}

// The by-hand numbers for the two angles they are easiest to follow at.
TEST(RecordFixture, ExpectedPicturesFollowTheFormulas) {
    Screen a = project_turned(-100, 50, 0), b = project_turned(100, 50, 0), p = project_turned(0, -50, 0);
    EXPECT_EQ(a.x, 190);  // floor(-129.004) = -130
    EXPECT_EQ(b.x, 449);
    EXPECT_EQ(a.y, 125);
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 225);
    a = project_turned(-100, 50, 6), b = project_turned(100, 50, 6);
    EXPECT_EQ(a.x, 189);  // y' 49, z' 5, d = 368640 / 355 = 1038
    EXPECT_EQ(b.x, 450);
    EXPECT_EQ(a.y, 126);
}

// Pixels that differ, for a readable failure.
std::string difference(const Frame& got, const Frame& want, int width) {
    if (got.size() != want.size()) return "sizes differ";
    int count = 0;
    std::string first;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && ++count <= 5)
            first += " (" + std::to_string(i % size_t(width)) + "," + std::to_string(i / size_t(width)) + "): got " +
                     std::to_string(got[i]) + " want " + std::to_string(want[i]);
    return count == 0 ? "" : std::to_string(count) + " pixels differ:" + first;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> record(std::vector<std::string> args) {
    args.insert(args.begin(), RECORD);
    return args;
}

TEST(Record, OneFramePngShowsExactlyWhatTheFigureDraws) {
    TempDir dir;
    std::string png = dir.path() + "/one.png";
    RunResult r = run_program(record({"--png", png, LINE_AND_POINT}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    Png image = read_png(png);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 350);
    EXPECT_EQ(image.bit_depth, 8);
    EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(image.palette, std::vector<uint32_t>(PALETTE, PALETTE + 16));
    EXPECT_EQ(difference(image.pixels, expected_frame(0), W), "");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"one.png"});  // no temporary file left
}

TEST(Record, AspectRepeatsRowsTo480) {
    TempDir dir;
    std::string png = dir.path() + "/tall.png", gif = dir.path() + "/tall.gif";
    RunResult r = run_program(record({"--aspect", "--png", png, "--gif", gif, LINE_AND_POINT}));
    ASSERT_EQ(r.status, 0) << r.err;
    Png image = read_png(png);
    EXPECT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_EQ(difference(image.pixels, stretched(expected_frame(0)), W), "");
    Gif g = read_gif(gif);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    ASSERT_EQ(g.frames.size(), 1u);
    EXPECT_TRUE(g.full_frames);
    EXPECT_EQ(difference(g.frames[0], stretched(expected_frame(0)), W), "");
}

// Q three times: the frames are drawn at angle_x 0, 1, 3 and 6, since each
// pass draws, reads a key (speed 1, 2, 3) and then advances the angle.
TEST(Record, KeysTurnTheFigureByTheLoopsAngles) {
    TempDir dir;
    std::string png = dir.path() + "/q.png", gif = dir.path() + "/q.gif";
    RunResult r = run_program(record({"--frames", "4", "--keys", "QQQ", "--png", png, "--gif", gif, LINE_AND_POINT}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress line when standard error is not a terminal
    EXPECT_EQ(difference(read_png(png).pixels, expected_frame(6), W), "");

    Gif g = read_gif(gif);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 350);
    EXPECT_EQ(g.palette, std::vector<uint32_t>(PALETTE, PALETTE + 16));
    EXPECT_TRUE(g.loops_forever);
    EXPECT_TRUE(g.full_frames);
    EXPECT_EQ(g.delays, std::vector<int>(4, 2));
    const int angles[] = {0, 1, 3, 6};
    ASSERT_EQ(g.frames.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(difference(g.frames[size_t(i)], expected_frame(angles[i]), W), "") << "frame " << i + 1;
}

// \x71 is "q" (lower case acts as Q), \. no key, \e ends at pass 3 of 10.
TEST(Record, KeyScriptEscapesReachTheViewer) {
    TempDir dir;
    std::string gif = dir.path() + "/k.gif";
    RunResult r = run_program(record({"--frames", "10", "--keys", "\\x71\\.\\eQQ", "--gif", gif, LINE_AND_POINT}));
    ASSERT_EQ(r.status, 0) << r.err;
    Gif g = read_gif(gif);
    const int angles[] = {0, 1, 2};
    ASSERT_EQ(g.frames.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(difference(g.frames[size_t(i)], expected_frame(angles[i]), W), "") << "frame " << i + 1;
}

// \wN; is N passes without a key: the same frames as the script written
// out with \. and as a script of waits that add up to the same passes.
TEST(Record, WaitsGiveTheFramesOfTheWrittenOutScript) {
    TempDir dir;
    const std::string written = "Q\\.\\.\\.\\.\\.W\\.\\.E";
    const char* waits[] = {"Q\\w5;W\\w2;E", "Q\\w2;\\w3;W\\.\\w1;E", "Q\\w0005;W\\w2;E"};
    auto frames_of = [&](const std::string& keys, const std::string& name) {
        const std::string gif = dir.path() + "/" + name + ".gif";
        RunResult r = run_program(record({"--frames", "14", "--keys", keys, "--gif", gif, LINE_AND_POINT}));
        EXPECT_EQ(r.status, 0) << r.err;
        return read_gif(gif).frames;
    };
    const std::vector<Frame> expected = frames_of(written, "written");
    ASSERT_EQ(expected.size(), 14u);
    EXPECT_NE(expected[1], expected[13]);  // the keys turned it
    int n = 0;
    for (const char* keys : waits) {
        SCOPED_TRACE(keys);
        EXPECT_EQ(frames_of(keys, "wait" + std::to_string(++n)), expected);
    }
}

TEST(Record, GifOfManyFramesHasThemAll) {
    TempDir dir;
    std::string gif = dir.path() + "/many.gif";
    RunResult r = run_program(record({"--frames", "30", "--keys", "WWEE", "--gif", gif, LINE_AND_POINT}));
    ASSERT_EQ(r.status, 0) << r.err;
    Gif g = read_gif(gif);
    EXPECT_EQ(g.frames.size(), 30u);
    EXPECT_EQ(g.delays, std::vector<int>(30, 2));
    EXPECT_TRUE(g.full_frames);
    EXPECT_NE(g.frames[0], g.frames[29]);  // it turned
}

// The 640 x 350 PNG tells viewers its pixels' shape (48:35 pixels per
// unit across to down, no unit); the 4:3 and sized images have square
// pixels and say nothing.
TEST(Record, PagePngCarriesItsPixelAspect) {
    TempDir dir;
    const struct {
        std::vector<std::string> options;
        bool phys;
    } CASES[] = {{{}, true}, {{"--aspect"}, false}, {{"--size", "800x600"}, false}};
    for (const auto& c : CASES) {
        std::string png = dir.path() + "/a.png";
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--png", png, LINE_AND_POINT});
        RunResult r = run_program(record(args));
        ASSERT_EQ(r.status, 0) << r.err;
        Png image = read_png(png);
        EXPECT_EQ(image.has_phys, c.phys) << image.width << "x" << image.height;
        if (c.phys) {
            EXPECT_EQ(image.phys_x, 48u);
            EXPECT_EQ(image.phys_y, 35u);
            EXPECT_EQ(image.phys_unit, PNG_RESOLUTION_UNKNOWN);
        }
        std::remove(png.c_str());
    }
}

// At 1400 x 1050 every page row is exactly three image rows, in the PNG
// and in every decoded GIF frame; across, the page's own colours are
// where a page pixel covers an image pixel whole.
TEST(Record, SizeOf1400x1050TriplesEveryRow) {
    TempDir dir;
    std::string png = dir.path() + "/t.png", gif = dir.path() + "/t.gif";
    RunResult r = run_program(record({"--size", "1400x1050", "--frames", "6", "--keys", "QQWWWE", "--png", png,
                                      "--gif", gif, std::string(KVIRL_FIXTURES) + "/../../figures/cube.txt"}));
    ASSERT_EQ(r.status, 0) << r.err;
    Png image = read_png(png);
    ASSERT_EQ(image.width, 1400);
    ASSERT_EQ(image.height, 1050);
    size_t lit = 0;
    for (int y = 0; y < 1050; y += 3) {
        const uint32_t* row = &image.rgb[size_t(y) * 1400];
        for (int k = 1; k < 3; ++k)
            ASSERT_TRUE(std::equal(row, row + 1400, row + size_t(k) * 1400)) << "rows " << y << " and " << y + k;
        for (int x = 0; x < 1400; ++x) lit += row[x] != 0;
    }
    EXPECT_GT(lit, 500u);  // the cube is there
    Gif g = read_gif(gif);
    ASSERT_EQ(g.frames.size(), 6u);
    EXPECT_EQ(g.width, 1400);
    EXPECT_EQ(g.height, 1050);
    EXPECT_TRUE(g.full_frames);
    for (size_t f = 0; f < g.frames.size(); ++f)
        for (int y = 0; y < 1050; y += 3) {
            const uint8_t* row = &g.frames[f][size_t(y) * 1400];
            for (int k = 1; k < 3; ++k)
                ASSERT_TRUE(std::equal(row, row + 1400, row + size_t(k) * 1400)) << "frame " << f << " rows " << y;
        }
    // The last GIF frame through its palette is the PNG, up to the nearest
    // palette colour where two colours blend (where lines cross): close
    // nearly everywhere.
    size_t far = 0;
    for (size_t i = 0; i < image.rgb.size(); ++i) {
        uint32_t a = g.palette[g.frames.back()[i]], b = image.rgb[i];
        int worst = 0;
        for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
        far += worst > 24;
    }
    EXPECT_LE(far * 100, lit * 3) << far << " pixels far from the PNG's (lit: " << lit * 3 << ")";  // crossings only
}

// --look monitor: the PNG is the plain picture of the same size passed
// through the look (host/monitor_look.h), at 960 x 720 unless --size is
// given; the GIF's frames are that picture in its 256 colours; the look
// off (plain) changes no byte; too few rows a page row leave it plain.
TEST(Record, MonitorLookIsThePlainPicturePassedThroughTheLook) {
    TempDir dir;
    const std::string cube = std::string(KVIRL_FIXTURES) + "/../../figures/cube.txt";
    auto run = [&](std::vector<std::string> options, const std::string& name) {
        for (const std::string& a : {std::string("--frames"), std::string("6"), std::string("--keys"),
                                     std::string("QQWWWE"), cube})
            options.push_back(a);
        RunResult r = run_program(record(options));
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        return dir.path() + "/" + name;
    };
    struct Case {
        std::vector<std::string> size;  // --size, or nothing
        int width, height;
        bool looked;                    // the picture has two rows a page row
    } cases[] = {
        {{}, 960, 720, true},
        {{"--size", "1400x1050"}, 1400, 1050, true},
        {{"--size", "1000x700"}, 1000, 700, true},   // 4:3 inside is 933 x 700: just two rows a page row
        {{"--size", "1000x699"}, 1000, 699, false},
        {{"--size", "800x600"}, 800, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<std::string> plain_options = c.size.empty() ? std::vector<std::string>{"--size", "960x720"} : c.size;
        std::vector<std::string> look_options = c.size;
        look_options.insert(look_options.end(), {"--look", "monitor", "--png", dir.path() + "/look.png", "--gif",
                                                 dir.path() + "/look.gif"});
        plain_options.insert(plain_options.end(), {"--png", dir.path() + "/plain.png"});
        Png looked = read_png(run(look_options, "look.png"));
        Png plain = read_png(run(plain_options, "plain.png"));
        ASSERT_EQ(looked.width, c.width);
        ASSERT_EQ(looked.height, c.height);
        MonitorLook look;
        const PictureRect rect = picture_rect(c.width, c.height);
        look.configure(rect.w, rect.h);
        EXPECT_EQ(look.active(), c.looked);
        look.apply(plain.rgb.data() + size_t(rect.y) * size_t(c.width) + size_t(rect.x), c.width, 0, rect.h);
        ASSERT_TRUE(plain.rgb == looked.rgb);
        Gif g = read_gif(dir.path() + "/look.gif");
        ASSERT_EQ(g.frames.size(), 6u);
        ASSERT_EQ(g.width, c.width);
        size_t far = 0, lit = 0;
        for (size_t i = 0; i < looked.rgb.size(); ++i) {
            const uint32_t a = g.palette[g.frames.back()[i]], b = looked.rgb[i];
            int worst = 0;
            for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
            far += worst > 24;
            lit += b != 0;
        }
        EXPECT_LE(far * 100, lit * 3) << far << " pixels far from the PNG's";
    }
    // --look plain is no look at all: byte for byte the images without it.
    const std::string a = run({"--look", "plain", "--aspect", "--png", dir.path() + "/a.png"}, "a.png");
    const std::string b = run({"--aspect", "--png", dir.path() + "/b.png"}, "b.png");
    EXPECT_EQ(read_file_bytes(a), read_file_bytes(b));
}

// Where W:H is not 4:3 the picture is centred between black bars, and
// the figure lies inside it.
TEST(Record, SizeLetterboxesOddShapes) {
    TempDir dir;
    const struct {
        int w, h;
        int px, py, pw, ph;  // the 4:3 picture inside
    } CASES[] = {
        {1001, 500, 167, 0, 666, 500},   // wide: bars left and right
        {333, 777, 0, 264, 333, 249},    // tall: bars above and below
        {641, 481, 0, 0, 641, 480},      // nearly 4:3: one black row below
        {1, 1, 0, 0, 1, 1},
    };
    for (const auto& c : CASES) {
        std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(size);
        std::string png = dir.path() + "/l.png";
        RunResult r = run_program(record({"--size", size, "--png", png, LINE_AND_POINT}));
        ASSERT_EQ(r.status, 0) << r.err;
        Png image = read_png(png);
        ASSERT_EQ(image.width, c.w);
        ASSERT_EQ(image.height, c.h);
        size_t outside = 0, inside = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                bool in = x >= c.px && x < c.px + c.pw && y >= c.py && y < c.py + c.ph;
                uint32_t p = image.rgb[size_t(y) * size_t(c.w) + size_t(x)];
                (in ? inside : outside) += p != 0;
            }
        EXPECT_EQ(outside, 0u);
        if (c.w > 1) {
            EXPECT_GT(inside, 0u);
        }
        std::remove(png.c_str());
    }
}

TEST(Record, EveryOptionErrorExits2AndWritesNothing) {
    TempDir dir, figures;
    std::string png = dir.path() + "/x.png", gif = dir.path() + "/x.gif";
    // A figure of its own, which an image must not replace however it is named.
    const std::string figure = figures.write("f.txt", read_file_bytes(LINE_AND_POINT));
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "0", "--png", png, LINE_AND_POINT},
        {"--frames", "abc", "--gif", gif, LINE_AND_POINT},
        {"--frames", "2147483648", "--png", png, LINE_AND_POINT},
        {"--png", png, LINE_AND_POINT, "--frames"},
        {"--keys", "Q\\q", "--png", png, LINE_AND_POINT},
        {"--keys", "\\x4", "--png", png, LINE_AND_POINT},
        {"--keys", "QQ\\", "--gif", gif, LINE_AND_POINT},
        {"--keys", "\\w0;", "--png", png, LINE_AND_POINT},
        {"--keys", "Q\\w;", "--png", png, LINE_AND_POINT},
        {"--keys", "\\w12", "--gif", gif, LINE_AND_POINT},
        {"--keys", "\\w2147483648;Q", "--png", png, LINE_AND_POINT},
        {"--adapter", "vga", "--png", png, LINE_AND_POINT},
        {"--aspect=1", "--png", png, LINE_AND_POINT},
        {"--png", png, "--png", png, LINE_AND_POINT},
        {"--png", png, "--gif", png, LINE_AND_POINT},
        {"--png", png, "--gif", dir.path() + "/./x.png", LINE_AND_POINT},
        {"--gif", figure, figure},
        {"--png", figures.path() + "/../" + figures.path().substr(figures.path().rfind('/') + 1) + "/f.txt",
         LINE_AND_POINT, figure},
        {"--png", "", LINE_AND_POINT},
        {"--unknown", "--png", png, LINE_AND_POINT},
        {"-f", "--gif", gif},
        {"--keys", "\\z"},  // an error even where the usage text would follow
        {"--size", "0x480", "--png", png, LINE_AND_POINT},
        {"--size", "640x0", "--gif", gif, LINE_AND_POINT},
        {"--size", "100000x100000", "--png", png, LINE_AND_POINT},
        {"--size", "8193x600", "--png", png, LINE_AND_POINT},
        {"--size", "640", "--png", png, LINE_AND_POINT},
        {"--size", "640x480x2", "--png", png, LINE_AND_POINT},
        {"--size", "-640x480", "--png", png, LINE_AND_POINT},
        {"--size", "x480", "--png", png, LINE_AND_POINT},
        {"--size=", "--png", png, LINE_AND_POINT},
        {"--size", "640x480", "--aspect", "--png", png, LINE_AND_POINT},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += "[" + a + "] ";
        SCOPED_TRACE(joined);
        RunResult r = run_program(record(args));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_GT(r.err.size(), 14u);
        EXPECT_EQ(r.err.rfind("kvirl-record: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(read_file_bytes(figure), read_file_bytes(LINE_AND_POINT));
    }
}

TEST(Record, UsageTextIsKvirlsOwn) {
    RunResult kvirl = run_program({KVIRL});
    ASSERT_EQ(kvirl.status, 0);
    ASSERT_NE(kvirl.out.find("Syntaks: KVIRL <filnavn1> [<filnavn2>...]\n\n"), std::string::npos);
    TempDir dir;
    std::string png = dir.path() + "/u.png", gif = dir.path() + "/u.gif";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"--png", png, "--gif", gif, "--frames", "3"}, {"--adapter", "none", "--"}}) {
        RunResult r = run_program(record(args));
        EXPECT_EQ(r.status, kvirl.status);
        EXPECT_EQ(r.out, kvirl.out);
        EXPECT_EQ(r.err, kvirl.err);
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});  // the usage text writes no image
}

// --help and --version: their text on standard output, status 0, nothing
// run and nothing written, whatever options stood before them.
TEST(Record, HelpAndVersionPrintOnStandardOutput) {
    TempDir dir;
    std::string png = dir.path() + "/h.png";
    RunResult help = run_program(record({"--png", png, "--help", LINE_AND_POINT}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: kvirl-record [--frames N] [--keys KEYS]", 0), 0u) << help.out;
    for (const char* option : {"--frames N", "--keys KEYS", "--png FILE", "--gif FILE", "--aspect", "--adapter KIND",
                               "--help", "--version", "kvirl-record(1)"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    ASSERT_FALSE(help.out.empty());
    EXPECT_EQ(help.out.back(), '\n');

    RunResult version = run_program(record({"--version"}));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, "kvirl-record " KVIRL_VERSION "\n");
    // The man pages name the version the programs print.
    for (const char* page : {"/docs/kvirl-record.1", "/docs/kvirl.1"}) {
        std::string text = read_file_bytes(KVIRL_SOURCE_DIR + std::string(page));
        EXPECT_NE(text.substr(0, text.find('\n')).find("\"kvirl " KVIRL_VERSION "\""), std::string::npos) << page;
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});

    // Standard output that cannot take the text: the recorder's message, status 1.
    RunResult full = run_program({"/bin/sh", "-c", "exec \"$0\" --help >/dev/full", RECORD});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err.rfind("kvirl-record: cannot write to standard output: ", 0), 0u) << full.err;
}

// Without a display kvirl finds no EGA; kvirl-record without an EGA must
// say and do exactly the same (no file is opened: the name is missing).
TEST(Record, NoAdapterIsKvirlWithoutADisplay) {
    unsetenv("DISPLAY");  // this test runs in a process of its own
    unsetenv("WAYLAND_DISPLAY");
    TempDir dir;
    std::string missing = dir.path() + "/missing.txt";
    RunResult kvirl = run_program({KVIRL, missing});
    RunResult r = run_program(record({"--adapter", "none", "--png", dir.path() + "/n.png", missing}));
    EXPECT_EQ(kvirl.out, "\nFEIL: Fant ikke nødvendig skjermutstyr.\n\n");
    EXPECT_EQ(r.status, kvirl.status);
    EXPECT_EQ(r.out, kvirl.out);
    EXPECT_EQ(r.err, kvirl.err);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});
}

struct MessageCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the temporary directory
    std::string out;                // "@" likewise
    int status;
    bool images;                    // a run that ends through Escape writes its images
    std::string err = "";           // the English line naming a refused file ("@" likewise)
};

std::string with_dir(std::string s, const std::string& dir) {
    for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir);
    return s;
}

TEST(Record, LoaderAndAdapterMessagesAreKvirls) {
    const std::string adapter = "\nFEIL: Fant ikke nødvendig skjermutstyr.\n\n";
    const std::vector<MessageCase> cases = {
        {"missing file", {"@/missing.txt"}, "\nFEIL: Kunne ikke åpne filen\n", 255, false,
         "kvirl-record: @/missing.txt: No such file or directory\n"},
        {"missing second file", {LINE_AND_POINT, "@/missing.txt"}, "\nFEIL: Kunne ikke åpne filen\n", 255, false,
         "kvirl-record: @/missing.txt: No such file or directory\n"},
        {"format error", {"@/bad.txt"}, "\nFEIL: Feil filformat\n", 255, false, "kvirl-record: @/bad.txt: not a figure file (each record is four integers x,y,z,pen)\n"},
        {"empty file", {"@/empty.txt"}, "\nFEIL: Feil filformat\n", 255, false, "kvirl-record: @/empty.txt: not a figure file (each record is four integers x,y,z,pen)\n"},
        {"fourth figure", {LINE_AND_POINT, LINE_AND_POINT, LINE_AND_POINT, "@/nope.txt"},
         "@/nope.txt: Ikke plass til flere figurer\n", 0, true},
        {"2100 points", {"@/full.txt"}, "@/full.txt: For mange punkter\n", 0, true},
        {"no EGA", {"--adapter", "none", "@/missing.txt"}, adapter, 255, false},
        {"mono EGA", {"--adapter", "mono", "@/missing.txt"}, adapter, 255, false},
        {"64 KB", {"--adapter", "ega64", LINE_AND_POINT}, adapter, 255, false},
        {"128 KB", {"--adapter", "ega128", LINE_AND_POINT}, adapter, 255, false},
        {"192 KB", {"--adapter", "ega192", LINE_AND_POINT}, adapter, 255, false},
        {"256 KB", {"--adapter", "ega256", LINE_AND_POINT}, "", 0, true},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("bad.txt", "10 ,20,30,40\n");
        dir.write("empty.txt", "");
        std::string full;
        for (int i = 0; i < 2100; ++i) full += "1,2,3,4\n";
        dir.write("full.txt", full);
        std::vector<std::string> args = {"--png", dir.path() + "/o.png", "--gif", dir.path() + "/o.gif"};
        for (const auto& a : c.args) args.push_back(with_dir(a, dir.path()));
        RunResult r = run_program(record(args));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, with_dir(c.out, dir.path()));
        EXPECT_EQ(r.err, with_dir(c.err, dir.path()));
        std::vector<std::string> expected_files = {"bad.txt", "empty.txt", "full.txt"};
        if (c.images) expected_files = {"bad.txt", "empty.txt", "full.txt", "o.gif", "o.png"};
        EXPECT_EQ(files_in(dir.path()), expected_files);
    }
}

TEST(Record, DivideErrorEndsAtOnceAndWritesNothing) {
    TempDir dir;
    std::string png = dir.path() + "/d.png", gif = dir.path() + "/d.gif";
    RunResult r = run_program(record({"--frames", "5", "--png", png, "--gif", gif, FIXTURES + "/divide_error.txt"}));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Divide error\r\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});  // not even a temporary file
}

TEST(Record, FailedRunLeavesAnOldImageAsItWas) {
    TempDir dir;
    std::string png = dir.write("old.png", "old picture");
    RunResult r = run_program(record({"--png", png, dir.path() + "/missing.txt"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(read_file_bytes(png), "old picture");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"old.png"});
    r = run_program(record({"--png", png, LINE_AND_POINT}));  // a good run replaces it
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_png(png).width, 640);
}

TEST(Record, UnwritableImageIsReportedBeforeAnythingIsDrawn) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() + "/sub");
    const std::vector<std::vector<std::string>> cases = {
        {"--png", dir.path() + "/no/such/dir/x.png", LINE_AND_POINT},
        {"--gif", dir.path() + "/sub", LINE_AND_POINT},   // a directory
        {"--png", dir.path() + "/sub/", LINE_AND_POINT},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1]);
        RunResult r = run_program(record(args));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("kvirl-record: cannot write " + args[1] + ": "), std::string::npos) << r.err;
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"sub"});
        EXPECT_EQ(files_in(dir.path() + "/sub"), std::vector<std::string>{});
    }
}

// A file-size limit makes the GIF's writes fail part-way (EFBIG): the run
// reports it, exits 1 and leaves no file, not even the PNG that was fine.
TEST(Record, WriteFailureMidwayLeavesNothing) {
    TempDir dir;
    std::string png = dir.path() + "/w.png", gif = dir.path() + "/w.gif";
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 6000;  // the first frames fit, the 60 frames (about 14 KB) do not
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);  // inherited: writes fail instead of killing
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    RunResult r = run_program(record({"--frames", "60", "--keys", "QWEQWE", "--png", png, "--gif", gif, LINE_AND_POINT}));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kvirl-record: cannot write " + gif + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});
}

// A named pipe as the GIF whose reader leaves after a few bytes: the next
// write fails with EPIPE, which is one line and status 1 like any image
// that cannot be written (it was once a SIGPIPE death, status 141, without
// a word). "-" for an image is refused (once a file named "-" was made).
TEST(Record, APipeWhoseReaderLeavesAndADashAreOneLineEach) {
    TempDir dir;
    const std::string pipe = dir.path() + "/pipe.gif";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reader is there before kvirl-record opens the pipe (opened here
    // without waiting); it takes 100 bytes and leaves. The GIF of 400
    // frames (about 110 KB) is more than the pipe holds.
    int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::thread take_and_leave([reader] {
        char bytes[100];
        size_t got = 0;
        while (got < sizeof bytes) {
            struct pollfd p = {reader, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) break;
            ssize_t n = read(reader, bytes + got, sizeof bytes - got);
            if (n > 0) got += size_t(n);
            else if (n == 0 || errno != EAGAIN) break;
        }
        close(reader);
    });
    RunResult r = run_program(record({"--frames", "400", "--keys", "QQQWWWEEE", "--gif", pipe, LINE_AND_POINT}));
    take_and_leave.join();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("kvirl-record: cannot write " + pipe + ": Broken pipe", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;

    for (const char* option : {"--png", "--gif"}) {
        RunResult dash = run_program(record({option, "-", LINE_AND_POINT}), dir.path());
        EXPECT_EQ(dash.status, 2) << option;
        EXPECT_EQ(dash.out, "");
        EXPECT_EQ(dash.err, "kvirl-record: " + std::string(option) +
                                " needs a file name, not - (standard output carries kvirl-record's messages; "
                                "./- is a file named -)\n");
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"pipe.gif"});
}

// With standard error on a terminal, the progress line appears (frames
// done of N, frames a second, time left) and ends with the final count;
// on a pipe (every other test) it does not.
TEST(Record, ProgressLineOnlyOnATerminal) {
    TempDir dir;
    std::string gif = dir.path() + "/p.gif";
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::vector<std::string> args = record({"--frames", "5", "--gif", gif, LINE_AND_POINT});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(master);  // read ends with EIO once the child's side is closed
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    EXPECT_EQ(text.rfind("\rkvirl-record: 1 of 5 frames", 0), 0u) << text;
    // Each update ends by clearing the rest of the line; the last one
    // stays, with the rate and without the time left, and a line end
    // (the terminal turns LF into CR LF).
    size_t last = text.rfind("\rkvirl-record: 5 of 5 frames");
    ASSERT_NE(last, std::string::npos) << text;
    std::string end = text.substr(last);
    EXPECT_EQ(end.find(" left"), std::string::npos) << end;
    EXPECT_NE(end.find(" frames/s"), std::string::npos) << end;
    ASSERT_GE(end.size(), 5u);
    EXPECT_EQ(end.substr(end.size() - 5), "\x1b[K\r\n") << end;
    EXPECT_NE(text.find(" left\x1b[K"), std::string::npos) << text;  // the updates before tell the time left
    EXPECT_EQ(read_gif(gif).frames.size(), 5u);
}

}  // namespace
