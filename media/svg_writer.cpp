// The SVG of a frame's lines (see svg_writer.h).
#include "media/svg_writer.h"

#include <cerrno>
#include <cstring>

namespace {

// "#RRGGBB" of palette entry i.
void append_colour(std::string& s, int i) {
    static const char HEX[] = "0123456789ABCDEF";
    const uint32_t rgb = EGA_DEFAULT_PALETTE[i];
    s += '#';
    for (int shift = 20; shift >= 0; shift -= 4) s += HEX[(rgb >> shift) & 0xF];
}

// Pixel p's centre: p + 0.5.
void append_centre(std::string& s, int p) {
    s += std::to_string(p);
    s += ".5";
}

bool on_page(int x, int y) { return x >= 0 && x < SCAN_WIDTH && y >= 0 && y < SCAN_HEIGHT; }

// The viewBox that shows the 640 x 350 page as the largest 4:3 rectangle
// of width x height, centred: the bars lie outside the page. For a 4:3
// size it is the page itself. Its numbers are fractions of whole numbers,
// exact: bars left and right make the box 480 w / h wide (x from
// (320 h - 240 w) / h), bars above and below 1400 h / 3 w high (y from
// (1050 w - 1400 h) / 6 w).
struct ViewBox {
    SvgFraction x, y, width, height;
};

ViewBox view_box(int width, int height) {
    const int64_t w = width, h = height;
    if (w * 3 > h * 4) return {{320 * h - 240 * w, h}, {0, 1}, {480 * w, h}, {SCAN_HEIGHT, 1}};
    if (w * 3 < h * 4) return {{0, 1}, {1050 * w - 1400 * h, 6 * w}, {SCAN_WIDTH, 1}, {1400 * h, 3 * w}};
    return {{0, 1}, {0, 1}, {SCAN_WIDTH, 1}, {SCAN_HEIGHT, 1}};
}

// x="..." y="..." width="..." height="..." of the box, or its viewBox.
void append_box(std::string& s, const ViewBox& b, bool as_view_box) {
    const char* names[4] = {" x=\"", "\" y=\"", "\" width=\"", "\" height=\""};
    const SvgFraction values[4] = {b.x, b.y, b.width, b.height};
    if (as_view_box) s += " viewBox=\"";
    for (int i = 0; i < 4; ++i) {
        if (as_view_box) {
            if (i > 0) s += ' ';
        } else {
            s += names[i];
        }
        s += svg_number(values[i]);
    }
    s += '"';
}

void append_element(std::string& s, const CapturedElement& e) {
    const char* erase = e.colour == 0 ? " class=\"erase\"" : "";
    if (e.point) {
        s += e.colour == 0 ? "<rect class=\"point erase\" x=\"" : "<rect class=\"point\" x=\"";
        s += std::to_string(e.x1);
        s += "\" y=\"";
        s += std::to_string(e.y1);
        s += "\" width=\"1\" height=\"1\" fill=\"";
        append_colour(s, e.colour);
        s += "\" stroke=\"";
        append_colour(s, e.colour);
        s += "\" stroke-width=\"0\"/>\n";
        return;
    }
    s += "<line";
    s += erase;
    s += " x1=\"";
    append_centre(s, e.x1);
    s += "\" y1=\"";
    append_centre(s, e.y1);
    s += "\" x2=\"";
    append_centre(s, e.x2);
    s += "\" y2=\"";
    append_centre(s, e.y2);
    s += "\" stroke=\"";
    append_colour(s, e.colour);
    s += "\"/>\n";
}

}  // namespace

// "%.6g" of n / d, from the whole numbers themselves: six significant
// digits rounded half to even, trailing zeros dropped, the exponent form
// from 1e6 on (the box's numbers are never below 1e-4 but 0). The C
// library's float formatting would cost the web page 2.2 KB gzipped of
// the bytes its first frame waits for, and nothing else there needs it.
std::string svg_number(SvgFraction f) {
    std::string s;
    int64_t n = f.numerator, d = f.denominator;
    if (d < 0) n = -n, d = -d;
    if (n == 0 || d == 0) return "0";
    if (n < 0) {
        s += '-';
        n = -n;
    }
    // e: 10^e <= n / d < 10^(e+1); then the six digits of n / d / 10^(e-5).
    int e = 0;
    while (n >= d * 10) d *= 10, ++e;  // d grows by the powers taken out of n
    while (n < d) n *= 10, --e;
    // Now d <= n < 10 d: the digits are round(n * 10^5 / d).
    n *= 100000;
    uint64_t digits = uint64_t(n / d);
    const int64_t twice_rest = 2 * (n % d);
    if (twice_rest > d || (twice_rest == d && (digits & 1))) ++digits;
    if (digits >= 1000000) digits /= 10, ++e;  // 9.999995 and up: one more place
    char text[6];
    for (int i = 5; i >= 0; --i, digits /= 10) text[i] = char('0' + digits % 10);
    int last = 5;  // the last digit that is not a trailing zero
    while (last > 0 && text[last] == '0') --last;
    const int point = e >= 6 ? 0 : e;  // digits before the point, less one
    if (point >= 0) {
        s.append(text, size_t(point + 1));
        if (last > point) s += '.', s.append(text + point + 1, size_t(last - point));
    } else {
        s += "0.";
        s.append(size_t(-point - 1), '0');
        s.append(text, size_t(last + 1));
    }
    if (e >= 6) s += "e+" + std::string(e < 10 ? "0" : "") + std::to_string(e);
    return s;
}

bool svg_text(const CapturedElement* elements, size_t count, int width, int height, std::string& out,
              std::string& error) {
    if (width < 1 || height < 1) {
        error = "the picture size must be at least 1 x 1";
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const CapturedElement& e = elements[i];
        if (!on_page(e.x1, e.y1) || !on_page(e.x2, e.y2) || e.colour > 15) {
            error = "element " + std::to_string(i + 1) + " lies off the page";
            return false;
        }
    }
    std::string s;
    s.reserve(200 + count * 90);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\"";
    const ViewBox box = view_box(width, height);
    append_box(s, box, true);
    s += " preserveAspectRatio=\"none\">\n<title>KVIRL</title>\n<rect class=\"page\"";
    append_box(s, box, false);
    s += " fill=\"#000000\"/>\n";
    s += "<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"square\">\n";
    for (size_t i = 0; i < count; ++i) append_element(s, elements[i]);
    s += "</g>\n</svg>\n";
    out = std::move(s);
    return true;
}

bool write_svg(FILE* f, const CapturedElement* elements, size_t count, int width, int height, std::string& error) {
    std::string text;
    if (!svg_text(elements, count, width, height, text, error)) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0) {
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}
