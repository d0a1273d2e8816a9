// The SVG writer: the whole text of a small frame (lines at pixel
// centres, points as 1 x 1 squares, colour 0 as "erase", the palette's
// colours), the viewBox of 4:3 and letterboxed sizes, and what it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/svg_writer.h"

namespace {

TEST(SvgWriter, WritesEveryElementInOrderWithItsColour) {
    const std::vector<CapturedElement> elements = {
        {0, 0, 639, 349, 15, false},  // corner to corner
        {10, 20, 10, 20, 1, true},    // a point
        {0, 0, 639, 349, 0, false},   // drawn over in colour 0
        {639, 100, 639, 100, 6, false},  // a single-pixel line
        {7, 7, 7, 7, 0, true},        // a point in colour 0
    };
    std::string text, error;
    ASSERT_TRUE(svg_text(elements.data(), elements.size(), 640, 480, text, error)) << error;
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"640\" height=\"480\" "
              "viewBox=\"0 0 640 350\" preserveAspectRatio=\"none\">\n"
              "<title>KVIRL</title>\n"
              "<rect class=\"page\" x=\"0\" y=\"0\" width=\"640\" height=\"350\" fill=\"#000000\"/>\n"
              "<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"square\">\n"
              "<line x1=\"0.5\" y1=\"0.5\" x2=\"639.5\" y2=\"349.5\" stroke=\"#FFFFFF\"/>\n"
              "<rect class=\"point\" x=\"10\" y=\"20\" width=\"1\" height=\"1\" fill=\"#0000AA\" stroke=\"#0000AA\" "
              "stroke-width=\"0\"/>\n"
              "<line class=\"erase\" x1=\"0.5\" y1=\"0.5\" x2=\"639.5\" y2=\"349.5\" stroke=\"#000000\"/>\n"
              "<line x1=\"639.5\" y1=\"100.5\" x2=\"639.5\" y2=\"100.5\" stroke=\"#AA5500\"/>\n"
              "<rect class=\"point erase\" x=\"7\" y=\"7\" width=\"1\" height=\"1\" fill=\"#000000\" "
              "stroke=\"#000000\" stroke-width=\"0\"/>\n"
              "</g>\n</svg>\n");
}

TEST(SvgWriter, ShowsThePage43AtAnySizeLetterboxed) {
    struct Case {
        int width, height;
        const char* view_box;
    };
    const Case cases[] = {
        {640, 480, "0 0 640 350"},
        {1400, 1050, "0 0 640 350"},
        {1000, 500, "-160 0 960 350"},   // bars left and right
        {400, 600, "0 -175 640 700"},    // bars above and below
        {1, 1, "0 -58.3333 640 466.667"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string text, error;
        ASSERT_TRUE(svg_text(nullptr, 0, c.width, c.height, text, error)) << error;
        EXPECT_NE(text.find("width=\"" + std::to_string(c.width) + "\" height=\"" + std::to_string(c.height) +
                            "\" viewBox=\"" + c.view_box + "\""),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"square\">\n</g>"), std::string::npos);
    }
}

// The viewBox's numbers are written without the C library's float
// formatting; they must read exactly as "%.6g" writes the same numbers
// computed in floating point: every letterboxed size's numbers, the
// edges of rounding (ties to even, 9.999995 to 10) and of the exponent form.
TEST(SvgWriter, NumbersAsPrintfWritesThem) {
    std::vector<SvgFraction> values = {{0, 1},      {1, 2},      {-1, 1},     {1999999, 2}, {1999998, 2},
                                       {1000000, 1}, {1234565, 1}, {246913, 2}, {246915, 2},  {1999999, 200000},
                                       {1, 10000},  {-175, 3},   {3932160, 1}, {-8192, 6},  {99999949, 1000}};
    std::vector<int> sides;
    for (int v = 1; v <= 160; ++v) sides.push_back(v);
    for (int v : {333, 350, 479, 480, 481, 640, 1000, 1023, 4095, 8191, 8192}) sides.push_back(v);
    for (int w : sides)
        for (int h : sides) {
            const int64_t W = w, H = h;
            for (SvgFraction f : {SvgFraction{320 * H - 240 * W, H}, SvgFraction{480 * W, H},
                                  SvgFraction{1050 * W - 1400 * H, 6 * W}, SvgFraction{1400 * H, 3 * W}})
                values.push_back(f);
        }
    for (SvgFraction f : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.6g", double(f.numerator) / double(f.denominator) + 0.0);
        ASSERT_EQ(svg_number(f), expected) << "for " << f.numerator << " / " << f.denominator;
    }
}

TEST(SvgWriter, RefusesWhatNoFrameHolds) {
    struct Case {
        const char* what;
        CapturedElement element;
        int width, height;
    };
    const Case cases[] = {
        {"x beyond the page", {640, 0, 0, 0, 1, false}, 640, 480},
        {"second end above the page", {0, 0, 5, -1, 1, false}, 640, 480},
        {"point below the page", {0, 350, 0, 350, 1, true}, 640, 480},
        {"colour 16", {0, 0, 0, 0, 16, false}, 640, 480},
        {"no width", {0, 0, 0, 0, 1, false}, 0, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "kept", error;
        EXPECT_FALSE(svg_text(&c.element, 1, c.width, c.height, text, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(text, "kept");
    }
}

TEST(SvgWriter, TellsAFileThatCannotBeWritten) {
    FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    const CapturedElement line = {0, 0, 10, 10, 4, false};
    std::string error;
    EXPECT_FALSE(write_svg(full, &line, 1, 640, 480, error));
    EXPECT_EQ(error, "No space left on device");
    std::fclose(full);
}

}  // namespace
