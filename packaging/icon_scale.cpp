// kvirl-icon-scale: makes one square application icon from a frame that
// kvirl-record wrote (the 640 x 480 picture, a figure drawn on black).
//
//   kvirl-icon-scale FRAME.png SIZE ICON.png
//
// The drawing is cut out as a square around the lit pixels (plus a margin),
// box-filtered down to SIZE x SIZE and set on a black square with rounded
// corners, the screen the figure turns on. A wireframe is mostly one-pixel
// lines; a plain box filter would dim a line by the scale factor (a line
// through a box of 20 x 20 source pixels lights a twentieth of it), so each
// icon pixel is brightened by that factor again, as far as its brightest
// channel allows: the lines keep their colour and stay visible at 16 x 16.
//
// Used at build time only; not installed. Errors: a message on standard
// error, status 1, and no icon file left behind.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int MIN_SIZE = 8;
const int MAX_SIZE = 1024;
const double MARGIN = 0.08;        // empty border around the drawing, as part of its size
const double CORNER_RADIUS = 0.125; // of the icon's side

class RgbImage {
  public:
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // RGB, row after row

    bool lit(int x, int y) const {
        const unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return p[0] | p[1] | p[2];
    }
};

bool read_rgb(const char* path, RgbImage& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) {
        error = png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// The square of the source (in source pixels, may reach outside the image)
// that becomes the icon: centred on the lit pixels' bounding box.
struct Square {
    double left, top, side;
};

bool drawing_square(const RgbImage& image, Square& square) {
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!image.lit(x, y)) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return false;
    double extent = std::max(x1 - x0 + 1, y1 - y0 + 1);
    square.side = extent * (1.0 + 2.0 * MARGIN);
    square.left = (x0 + x1 + 1) / 2.0 - square.side / 2.0;
    square.top = (y0 + y1 + 1) / 2.0 - square.side / 2.0;
    return true;
}

// Average colour of the source over [left, left+side) x [top, top+side),
// each source pixel weighted by the area it shares with that box; outside
// the image is black.
void box_average(const RgbImage& image, double left, double top, double side, double rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = 0.0;
    int xs = std::max(0, int(std::floor(left)));
    int xe = std::min(image.width, int(std::ceil(left + side)));
    int ys = std::max(0, int(std::floor(top)));
    int ye = std::min(image.height, int(std::ceil(top + side)));
    for (int y = ys; y < ye; ++y) {
        double wy = std::min(double(y + 1), top + side) - std::max(double(y), top);
        if (wy <= 0.0) continue;
        for (int x = xs; x < xe; ++x) {
            double wx = std::min(double(x + 1), left + side) - std::max(double(x), left);
            if (wx <= 0.0) continue;
            const unsigned char* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
            for (int c = 0; c < 3; ++c) rgb[c] += wx * wy * p[c];
        }
    }
    for (int c = 0; c < 3; ++c) rgb[c] /= side * side;
}

// How much of icon pixel (x, y) lies inside the rounded square, 0..1, from
// 4 x 4 samples.
double corner_coverage(int x, int y, int size) {
    double radius = CORNER_RADIUS * size;
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            double px = x + (sx + 0.5) / 4.0, py = y + (sy + 0.5) / 4.0;
            double cx = std::clamp(px, radius, size - radius);
            double cy = std::clamp(py, radius, size - radius);
            double dx = px - cx, dy = py - cy;
            if (dx * dx + dy * dy <= radius * radius) ++inside;
        }
    }
    return inside / 16.0;
}

std::vector<unsigned char> make_icon(const RgbImage& image, const Square& square, int size) {
    std::vector<unsigned char> rgba(size_t(size) * size_t(size) * 4);
    double step = square.side / size;
    double gain = std::max(1.0, step);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double rgb[3];
            box_average(image, square.left + x * step, square.top + y * step, step, rgb);
            double brightest = std::max({rgb[0], rgb[1], rgb[2]});
            double g = brightest > 0.0 ? std::min(gain, 255.0 / brightest) : 1.0;
            unsigned char* out = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) out[c] = (unsigned char)std::lround(std::min(255.0, rgb[c] * g));
            out[3] = (unsigned char)std::lround(255.0 * corner_coverage(x, y, size));
        }
    }
    return rgba;
}

bool write_rgba(const char* path, const std::vector<unsigned char>& rgba, int size, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(size);
    png.height = png_uint_32(size);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path, 0, rgba.data(), 0, nullptr)) {
        error = png.message;
        std::remove(path);
        return false;
    }
    return true;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "kvirl-icon-scale: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: kvirl-icon-scale FRAME.png SIZE ICON.png");
    char* end = nullptr;
    long size = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end || size < MIN_SIZE || size > MAX_SIZE)
        return fail(std::string("size must be ") + std::to_string(MIN_SIZE) + " to " + std::to_string(MAX_SIZE) +
                    ": \"" + argv[2] + "\"");
    RgbImage image;
    std::string error;
    if (!read_rgb(argv[1], image, error)) return fail(std::string(argv[1]) + ": " + error);
    Square square;
    if (!drawing_square(image, square)) return fail(std::string(argv[1]) + ": nothing is drawn");
    std::vector<unsigned char> rgba = make_icon(image, square, int(size));
    if (!write_rgba(argv[3], rgba, int(size), error)) return fail(std::string(argv[3]) + ": " + error);
    return 0;
}
