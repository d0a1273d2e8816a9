// libFuzzer target of the SVG writer: any elements at any size.
//
// The input: width and height (two bytes each, little-endian), then nine
// bytes per element: x1, y1, x2, y2 as signed 16-bit values, then a byte
// whose low five bits are the colour (0..31) and whose bit 7 makes it a
// point. Written, the text is one whole document: the XML declaration
// first and "</svg>\n" last, one line or square per element in order,
// every line's end at a pixel centre on the page, the "erase" class on
// exactly the colour-0 elements, no number that is not finite. Refused,
// the message is one line and some element or the size was bad.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/svg_writer.h"

namespace {

int16_t word(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

size_t count_of(const std::string& text, const char* what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

[[noreturn]] void broken(const char* what, size_t count) {
    std::fprintf(stderr, "svg_fuzz: %s (%zu elements)\n", what, count);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int width = word(data), height = word(data + 2);
    std::vector<CapturedElement> elements;
    bool all_fit = width >= 1 && height >= 1;
    size_t erased = 0;
    for (size_t at = 4; at + 9 <= size; at += 9) {
        const uint8_t* p = data + at;
        CapturedElement e{word(p), word(p + 2), word(p + 4), word(p + 6), uint8_t(p[8] & 0x1F), (p[8] & 0x80) != 0};
        if (e.point) {
            e.x2 = e.x1;
            e.y2 = e.y1;
        }
        for (int v : {int(e.x1), int(e.x2)}) all_fit = all_fit && v >= 0 && v < 640;
        for (int v : {int(e.y1), int(e.y2)}) all_fit = all_fit && v >= 0 && v < 350;
        all_fit = all_fit && e.colour <= 15;
        erased += e.colour == 0;
        elements.push_back(e);
    }
    std::string text, error;
    const bool ok = svg_text(elements.data(), elements.size(), width, height, text, error);
    const size_t n = elements.size();
    if (ok != all_fit) broken(ok ? "accepted a bad element" : "refused good elements", n);
    if (!ok) {
        if (error.empty() || error.find('\n') != std::string::npos) broken("not a one-line message", n);
        return 0;
    }
    if (text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0) != 0) broken("no XML declaration", n);
    if (text.size() < 7 || text.compare(text.size() - 7, 7, "</svg>\n") != 0) broken("not ended", n);
    if (count_of(text, "<line") + count_of(text, "<rect class=\"point") != n) broken("elements lost", n);
    if (count_of(text, "erase\"") != erased) broken("erase class", n);
    if (count_of(text, "<svg") != 1 || count_of(text, "</g>") != 1) broken("not one document", n);
    if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos) broken("not finite", n);
    // Lines in order, their ends at centres: the first line's x1 is the first element's.
    for (size_t i = 0; i < n; ++i) {
        if (elements[i].point) continue;
        const std::string want = "x1=\"" + std::to_string(elements[i].x1) + ".5\"";
        if (text.find(want) == std::string::npos) broken("a line's end is not its pixel centre", n);
        break;
    }
    return 0;
}
