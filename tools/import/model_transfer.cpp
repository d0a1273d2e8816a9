// The reader's result as checked bytes (see model_transfer.h).
#include "tools/import/model_transfer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Carries the reader's outcome from the child process to the parent as one string: MAGIC, a kind
// byte ('M' for a model, 'E' for a message), the body, then an eight-byte checksum of all that
// precedes it. The encoders build it front to back and close_message seals it.
// decode_reader_result checks the checksum first, then lengths, then the model's own rules, and
// sets ok only once they have passed. Fields carry no names, so the order of writes in
// encode_model and of reads in the decoder must change together.
constexpr std::string_view MAGIC = "KVMESH1\n";
constexpr uint64_t MAX_MESSAGE = 4096;

// FNV-1a taken eight bytes at a time (the result is tens of megabytes for
// a large model), then the bytes left over one by one.
uint64_t fnv1a(std::string_view bytes) {
    uint64_t h = 1469598103934665603ull;
    size_t i = 0;
    // Twenty bytes make two words and four single bytes. The sum therefore differs from plain
    // bytewise FNV-1a, and both ends must use this function.
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        // Copied rather than read through a cast pointer, as the address need not be aligned for a
        // uint64_t.
        std::memcpy(&word, bytes.data() + i, 8);
        h ^= word;
        h *= 1099511628211ull;
    }
    for (; i < bytes.size(); ++i) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// Lowest byte first: 258 goes out as 2, 1 and six zeros. Reader::u64 puts it together the same
// way.
void put_u64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xFF);
}

template <typename T>
void put_array(std::string& out, const std::vector<T>& items) {
    put_u64(out, items.size());
    // The machines the child and the parent run on are one machine: the
    // items go as they lie in memory (little-endian on every target built).
    if (!items.empty()) out.append(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

// The hash is taken before put_u64 appends anything, so it covers only what is already in out;
// nothing may be appended afterwards.
void close_message(std::string& out) { put_u64(out, fnv1a(out)); }

class Reader {
public:
    explicit Reader(std::string_view b) : bytes(b) {}

    bool u64(uint64_t& v) {
        // at never passes bytes.size(), so the subtraction cannot wrap. A failed read leaves at
        // where it was.
        if (bytes.size() - at < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<unsigned char>(bytes[at + size_t(i)])) << (8 * i);
        at += 8;
        return true;
    }
    bool u8(uint8_t& v) {
        if (at >= bytes.size()) return false;
        v = static_cast<unsigned char>(bytes[at++]);
        return true;
    }
    // The count first, held against what is left before any room is made.
    template <typename T>
    bool array(std::vector<T>& items) {
        uint64_t n;
        // Dividing what is left, instead of multiplying n, keeps a huge count from overflowing:
        // with 10 bytes left and four-byte items, n may be at most 2.
        if (!u64(n) || n > (bytes.size() - at) / sizeof(T)) return false;
        items.resize(size_t(n));
        if (n > 0) std::memcpy(items.data(), bytes.data() + at, size_t(n) * sizeof(T));
        at += size_t(n) * sizeof(T);
        return true;
    }
    bool f64(double& v) {
        uint64_t u;
        if (!u64(u)) return false;
        std::memcpy(&v, &u, sizeof v);
        return true;
    }
    // Counted from the start of the view given to the Reader; the decoder's view begins after
    // MAGIC, hence the MAGIC.size() it adds.
    size_t offset() const { return at; }

private:
    std::string_view bytes;
    size_t at = 0;
};

bool all_below(const std::vector<uint32_t>& numbers, size_t limit) {
    for (uint32_t n : numbers)
        if (n >= limit) return false;
    return true;
}

}  // namespace

std::string encode_model(const Model& model, double read_seconds, double copy_seconds) {
    std::string out(MAGIC);
    out += 'M';
    put_array(out, model.positions);
    put_array(out, model.triangles);
    put_array(out, model.triangle_materials);
    put_array(out, model.lines);
    put_array(out, model.line_materials);
    put_array(out, model.points);
    put_array(out, model.point_materials);
    put_array(out, model.material_colours);
    uint64_t u;
    std::memcpy(&u, &read_seconds, sizeof u);
    put_u64(out, u);
    std::memcpy(&u, &copy_seconds, sizeof u);
    put_u64(out, u);
    close_message(out);
    return out;
}

std::string encode_message(const std::string& message) {
    std::string out(MAGIC);
    out += 'E';
    // Cut to the length the decoder accepts, since it refuses a longer message outright.
    std::string text = message.substr(0, MAX_MESSAGE);
    put_u64(out, text.size());
    out += text;
    close_message(out);
    return out;
}

bool decode_reader_result(std::string_view bytes, ReaderResult& result, std::string& problem) {
    result = ReaderResult();
    auto fail = [&](const char* what) {
        // Clears whatever was already decoded, so a refused result never leaves a half-filled
        // model behind.
        result = ReaderResult();
        problem = what;
        return false;
    };
    // At least 17 bytes: eight of MAGIC, the kind and the checksum. This is why the reads of hash
    // and kind below need no check of their own.
    if (bytes.size() < MAGIC.size() + 1 + 8 || bytes.substr(0, MAGIC.size()) != MAGIC) return fail("no result");
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    Reader tail(bytes.substr(bytes.size() - 8));
    uint64_t hash;
    tail.u64(hash);
    if (hash != fnv1a(body)) return fail("a result whose checksum does not match");

    Reader in(body.substr(MAGIC.size()));
    uint8_t kind;
    in.u8(kind);
    if (kind == 'E') {
        uint64_t n;
        // The text must fill the rest exactly: for "abc" the body is 20 bytes and the offset 9,
        // and 20 - 8 - 9 = 3.
        if (!in.u64(n) || n > MAX_MESSAGE || n != body.size() - MAGIC.size() - in.offset())
            return fail("a message of the wrong length");
        result.message.assign(body.substr(MAGIC.size() + in.offset()));
        for (char& c : result.message)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        if (result.message.empty()) result.message = "unknown error";
        // True here means that the bytes were well formed, not that a model came; load_model looks
        // at ok and then shows the message.
        return true;
    }
    if (kind != 'M') return fail("a result of an unknown kind");
    Model& m = result.model;
    // The || chain reads strictly in the order written and stops at the first field that does not
    // fit.
    if (!in.array(m.positions) || !in.array(m.triangles) || !in.array(m.triangle_materials) || !in.array(m.lines) ||
        !in.array(m.line_materials) || !in.array(m.points) || !in.array(m.point_materials) ||
        !in.array(m.material_colours) || !in.f64(result.read_seconds) || !in.f64(result.copy_seconds))
        return fail("a count larger than the result");
    if (in.offset() != body.size() - MAGIC.size()) return fail("bytes after the end of the result");
    if (m.positions.size() % 3 != 0 || m.triangles.size() % 3 != 0 || m.lines.size() % 2 != 0)
        return fail("an array of the wrong length");
    if (m.triangle_materials.size() != m.triangle_count() || m.line_materials.size() != m.line_count() ||
        m.point_materials.size() != m.points.size())
        return fail("materials that do not match their primitives");
    for (float v : m.positions)
        if (!std::isfinite(v)) return fail("coordinates that are not finite");
    const size_t vertices = m.vertex_count();
    if (!all_below(m.triangles, vertices) || !all_below(m.lines, vertices) || !all_below(m.points, vertices))
        return fail("a vertex number out of range");
    // The converter takes every vertex for part of the shape (a vertex of
    // no primitive has no colour): each must be used.
    std::vector<uint8_t> used(vertices, 0);
    // The range check above must come first, as these numbers index used directly.
    for (const std::vector<uint32_t>* list : {&m.triangles, &m.lines, &m.points})
        for (uint32_t v : *list) used[v] = 1;
    if (std::find(used.begin(), used.end(), 0) != used.end()) return fail("a vertex that no primitive uses");
    const size_t materials = m.material_colours.size();
    // SceneCopy adds a default colour after the scene's own, so with two scene materials the
    // numbers 0 to 2 are valid.
    if (!all_below(m.triangle_materials, materials) || !all_below(m.line_materials, materials) ||
        !all_below(m.point_materials, materials))
        return fail("a material number out of range");
    for (uint8_t c : m.material_colours)
        if (c < 1 || c > 15) return fail("a colour outside the palette");
    // The times are only reported, so a bad one zeroes both instead of costing the model.
    if (!std::isfinite(result.read_seconds) || !std::isfinite(result.copy_seconds)) result.read_seconds = result.copy_seconds = 0;
    result.ok = true;
    return true;
}
