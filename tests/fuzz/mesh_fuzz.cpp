// libFuzzer target of kvirl-import after the reading: any mesh the reader
// could hand back, checked as the converter checks it, then placed,
// welded, cut to its edges, simplified, chained and written out.
//
// The input is a little program that builds a model: a header byte gives
// how the rest is read, then vertices (from small integers, so that many
// coincide, or as raw floats: huge, tiny, negative zero, not finite),
// triangles, lines and points with any vertex and material numbers, and
// material colours of any byte. The model goes through the reader's
// transfer format (model_transfer.h) exactly as the child sends it; what
// the parent's checks refuse ends there, what they let through is
// converted with the options the input chooses. The figure must then be a
// sound figure file: at most --points records of four numbers, pens -15..15 (a point, a
// move, a line),
// coordinates within the radius's box.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/import/convert.h"
#include "tools/import/model_transfer.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool empty() const { return at >= size; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
        return v;
    }
    float f32() {
        uint32_t u = u32();
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

void fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "mesh_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    const uint8_t mode = in.u8();
    const bool raw_floats = mode & 1;       // else small integers
    const bool raw_indices = mode & 2;      // else numbers below the vertex count, mostly
    ImportOptions options;
    options.points = 1 + int(in.u8()) * 2100 / 256 + (mode & 4 ? 0 : 2);  // 1 .. 2101: the parser's range and one past
    if (options.points > 2100) options.points = 2100;
    options.radius = 1 + int(in.u8()) * 348 / 256;
    options.colour = mode & 8 ? int(in.u8() % 16) : 0;
    options.model = "fuzz";

    Model m;
    const unsigned vertices = in.u8() + (mode & 16 ? 256u * in.u8() : 0u);
    for (unsigned i = 0; i < vertices && !in.empty(); ++i)
        for (int k = 0; k < 3; ++k)
            m.positions.push_back(raw_floats ? in.f32() : float(int8_t(in.u8())) / float(1 + (mode >> 5)));
    const unsigned materials = in.u8() % 8;
    for (unsigned i = 0; i < materials; ++i) m.material_colours.push_back(in.u8() & (mode & 32 ? 0xFF : 0x0F));
    const uint32_t n = uint32_t(m.positions.size() / 3);
    auto index = [&]() -> uint32_t {
        if (raw_indices) return in.u32();
        uint8_t b = in.u8();
        return n == 0 ? b : b % (n + (b == 0xFF ? 1 : 0));  // now and then one past the last
    };
    auto material = [&]() -> uint32_t { return raw_indices ? in.u8() : (materials ? in.u8() % materials : 0); };
    while (!in.empty()) {
        switch (in.u8() % 4) {
        case 0:
        case 1:
            for (int k = 0; k < 3; ++k) m.triangles.push_back(index());
            m.triangle_materials.push_back(material());
            break;
        case 2:
            for (int k = 0; k < 2; ++k) m.lines.push_back(index());
            m.line_materials.push_back(material());
            break;
        case 3:
            m.points.push_back(index());
            m.point_materials.push_back(material());
            break;
        }
    }

    ReaderResult result;
    std::string problem;
    if (!decode_reader_result(encode_model(m, 0, 0), result, problem)) return 0;
    if (result.model.empty()) return 0;  // "no geometry", before the conversion

    std::string figure, error;
    ConversionReport report;
    if (!convert_loaded_model(result.model, options, figure, report, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) fail("a failure without one line:", error);
        return 0;
    }
    size_t records = 0;
    const char* p = figure.c_str();
    while (*p) {
        int x, y, z, pen, used = 0;
        if (std::sscanf(p, "%d,%d,%d,%d\n%n", &x, &y, &z, &pen, &used) != 4 || used == 0) fail("a bad line at", p);
        if (pen < -15 || pen > 15) fail("a pen out of range", std::string(p, std::strcspn(p, "\n")));
        const int limit = options.radius + 1;
        if (std::abs(x) > limit || std::abs(y) > limit || std::abs(z) > limit) fail("a point outside the radius");
        p += used;
        ++records;
    }
    if (records == 0 || records > size_t(options.points)) fail("a figure of the wrong size", std::to_string(records));
    return 0;
}
