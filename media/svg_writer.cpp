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

// A number of the viewBox, shortest form.
void append_number(std::string& s, double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v + 0.0);  // + 0.0: no "-0"
    s += text;
}

// Pixel p's centre: p + 0.5.
void append_centre(std::string& s, int p) {
    s += std::to_string(p);
    s += ".5";
}

bool on_page(int x, int y) { return x >= 0 && x < SCAN_WIDTH && y >= 0 && y < SCAN_HEIGHT; }

// The viewBox that shows the 640 x 350 page as the largest 4:3 rectangle
// of width x height, centred: the bars lie outside the page. For a 4:3
// size it is the page itself.
struct ViewBox {
    double x, y, width, height;
};

ViewBox view_box(int width, int height) {
    double rw = width, rh = height;  // the 4:3 rectangle in output pixels
    if (double(width) * 3 > double(height) * 4) rw = height * 4.0 / 3.0;
    else if (double(width) * 3 < double(height) * 4) rh = width * 3.0 / 4.0;
    const double vw = SCAN_WIDTH * width / rw, vh = SCAN_HEIGHT * height / rh;
    return {-(vw - SCAN_WIDTH) / 2, -(vh - SCAN_HEIGHT) / 2, vw, vh};
}

// x="..." y="..." width="..." height="..." of the box, or its viewBox.
void append_box(std::string& s, const ViewBox& b, bool as_view_box) {
    const char* names[4] = {" x=\"", "\" y=\"", "\" width=\"", "\" height=\""};
    const double values[4] = {b.x, b.y, b.width, b.height};
    if (as_view_box) s += " viewBox=\"";
    for (int i = 0; i < 4; ++i) {
        if (as_view_box) {
            if (i > 0) s += ' ';
        } else {
            s += names[i];
        }
        append_number(s, values[i]);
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
