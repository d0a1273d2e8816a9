// The reader's result as bytes: a model comes back as it was sent, and
// bytes that are cut short, changed on the way or that carry numbers out
// of range are refused before anything is used.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tools/import/model_transfer.h"

namespace {

// A sound model that the tests break one rule at a time. Its four vertices are all used, each
// primitive has one material number, and both numbers have a colour from 1 to 15. Vertices 2 and 3
// are each used twice, so changing one index to a bad one does not also leave a vertex unused.
Model small_model() {
    Model m;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    m.triangles = {0, 1, 2};
    m.triangle_materials = {0};
    m.lines = {2, 3};
    m.line_materials = {1};
    m.points = {3};
    m.point_materials = {0};
    m.material_colours = {4, 15};
    return m;
}

// The checksum the format closes with, so that a test can change the
// body and still get past it to the checks behind.
std::string rehash(std::string bytes) {
    // Drops the old checksum, the last 8 bytes; the input must be at least that long.
    bytes.resize(bytes.size() - 8);
    uint64_t h = 1469598103934665603ull;
    size_t i = 0;
    // Whole 8-byte words are mixed in first, then the remaining bytes singly: a body of 21 bytes
    // gives two words and five bytes. The copy avoids reading a word from an unaligned address.
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 1099511628211ull;
    }
    // Without the cast, a byte above 0x7F could be sign-extended and change the upper bits of the
    // hash as well.
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    for (int k = 0; k < 8; ++k) bytes += char((h >> (8 * k)) & 0xFF);
    return bytes;
}

TEST(ModelTransfer, AModelAndAMessageComeBackAsSent) {
    const Model m = small_model();
    ReaderResult r;
    std::string problem;
    // Both times are exact in binary, so they can be compared for equality below, and they differ,
    // so a swap would show.
    ASSERT_TRUE(decode_reader_result(encode_model(m, 0.25, 0.5), r, problem)) << problem;
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.model.positions, m.positions);
    EXPECT_EQ(r.model.triangles, m.triangles);
    EXPECT_EQ(r.model.lines, m.lines);
    EXPECT_EQ(r.model.line_materials, m.line_materials);
    EXPECT_EQ(r.model.points, m.points);
    EXPECT_EQ(r.model.material_colours, m.material_colours);
    EXPECT_EQ(r.read_seconds, 0.25);
    EXPECT_EQ(r.copy_seconds, 0.5);

    ASSERT_TRUE(decode_reader_result(encode_message("m.obj: No suitable reader\nfound"), r, problem));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "m.obj: No suitable reader found");  // no line end gets through

    ASSERT_TRUE(decode_reader_result(encode_model(Model(), 0, 0), r, problem)) << "an empty model is sound";
    EXPECT_TRUE(r.model.empty());
}

TEST(ModelTransfer, BytesCutShortOrChangedAreRefused) {
    const std::string good = encode_model(small_model(), 0, 0);
    ReaderResult r;
    std::string problem;
    // Takes every shorter length, from nothing at all to a checksum lacking its last byte.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(decode_reader_result(good.substr(0, n), r, problem)) << "cut at " << n;
    for (size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        // XOR with a value other than zero changes every byte it is applied to, those of the
        // checksum included.
        bad[at] = char(bad[at] ^ 0x41);
        EXPECT_FALSE(decode_reader_result(bad, r, problem)) << "byte " << at;
        EXPECT_FALSE(r.ok);
    }
    EXPECT_FALSE(decode_reader_result(good + "x", r, problem));
}

TEST(ModelTransfer, NumbersOutOfRangeAreRefusedBehindASoundChecksum) {
    // The encoder writes these broken models with a matching checksum, so the refusal has to come
    // from the checks on the contents. With four vertices, number 4 is the first out of range;
    // with two materials, number 2 is.
    const struct {
        const char* what;
        std::function<void(Model&)> change;
        const char* problem;
    } cases[] = {
        {"a vertex past the last", [](Model& m) { m.triangles[2] = 4; }, "a vertex number out of range"},
        {"a line's vertex", [](Model& m) { m.lines[1] = 0xFFFFFFFF; }, "a vertex number out of range"},
        {"a point's vertex", [](Model& m) { m.points[0] = 4; }, "a vertex number out of range"},
        {"a material past the last", [](Model& m) { m.line_materials[0] = 2; }, "a material number out of range"},
        {"a point's material", [](Model& m) { m.point_materials[0] = 9; }, "a material number out of range"},
        {"black", [](Model& m) { m.material_colours[0] = 0; }, "a colour outside the palette"},
        {"colour 16", [](Model& m) { m.material_colours[1] = 16; }, "a colour outside the palette"},
        {"not a number", [](Model& m) { m.positions[4] = std::nanf(""); }, "coordinates that are not finite"},
        {"infinity", [](Model& m) { m.positions[0] = INFINITY; }, "coordinates that are not finite"},
        {"a material too few", [](Model& m) { m.triangle_materials.clear(); }, "materials that do not match"},
        {"a third of a triangle", [](Model& m) { m.triangles.push_back(0); }, "an array of the wrong length"},
        {"half a line", [](Model& m) { m.lines.push_back(0); }, "an array of the wrong length"},
        {"part of a vertex", [](Model& m) { m.positions.pop_back(); }, "an array of the wrong length"},
        {"a vertex of nothing", [](Model& m) { m.positions.insert(m.positions.end(), {5, 5, 5}); },
         "a vertex that no primitive uses"},
    };
    for (const auto& c : cases) {
        Model m = small_model();
        c.change(m);
        ReaderResult r;
        std::string problem;
        EXPECT_FALSE(decode_reader_result(encode_model(m, 0, 0), r, problem)) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        EXPECT_TRUE(r.model.empty()) << c.what << ": nothing is kept of a refused result";
    }

    // A count that promises more items than follow, of every array.
    const std::string good = encode_model(small_model(), 0, 0);
    // The first count is at offset 9. Its 8 bytes and the 48 bytes of twelve floats put the next
    // array's count at 65.
    for (size_t count_at : {size_t(9), size_t(9 + 8 + 48)}) {
        std::string bad = good;
        // The largest 64-bit number: multiplied by an item size it would wrap, so a check on the
        // product alone could be fooled.
        for (int i = 0; i < 8; ++i) bad[count_at + size_t(i)] = char(0xFF);
        ReaderResult r;
        std::string problem;
        // Without a new checksum the change itself would be refused, and the count would not be
        // what is tested.
        EXPECT_FALSE(decode_reader_result(rehash(bad), r, problem));
        EXPECT_EQ(problem, "a count larger than the result");
    }
}

}  // namespace
