// The LZW coder of GIF image data (see gif_lzw.h).
//
// The string table is a direct map from (code, next pixel) to the code of
// the longer string, 16 bits an entry: the code, and in the top four bits
// the epoch of the table it belongs to (1..15), so that a clear code only
// starts a new epoch and the map is wiped once in fifteen. Small, so that
// it stays in the processor's nearest caches.
#include "media/gif_lzw.h"

#include <algorithm>

namespace {

// A full table, deferred, is compared stretch by stretch: the bits of
// every DEFER_STRETCH pixels against the best stretch since it filled; a
// stretch more than DEFER_WORSE worse clears it.
constexpr size_t DEFER_STRETCH = 16384;  // pixels
constexpr double DEFER_WORSE = 1.05;
constexpr double MARK_SLACK = 64;  // bytes a coding may be behind a checkpoint beyond its margin
// Tables of up to this many entries (16 or 32 colours) are kept where
// they first fill; larger ones (256 colours) are not: copying them costs
// more than coding again from the start.
constexpr size_t FILL_STATE_MAX_ENTRIES = size_t(GIF_LZW_MAX_CODES) << 5;

// Bits packed from the least significant end, as GIF's codes are.
struct BitSink {
    std::vector<uint8_t>& out;
    size_t limit;
    uint64_t bits = 0;
    int count = 0;
    bool over = false;
    void put(uint32_t code, int size) {
        bits |= uint64_t(code) << count;
        count += size;
        while (count >= 8) {
            out.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
        if (out.size() > limit) over = true;
    }
    size_t bits_written() const { return out.size() * 8 + size_t(count); }
    void flush() {
        if (count > 0) out.push_back(uint8_t(bits));
        bits = 0;
        count = 0;
    }
};

// Where a deferred full table stands: the stretch being measured and the
// best rate (bits a pixel) of the stretches since it filled.
struct Deferral {
    size_t stretch_start = 0, stretch_bits = 0;
    double best_rate = 0;

    void start(size_t at, size_t bits) {
        stretch_start = at;
        stretch_bits = bits;
        best_rate = 1e30;
    }
    // At pixel i: whether the full table still codes well enough to keep.
    bool keep(size_t i, const BitSink& sink) {
        if (i - stretch_start < DEFER_STRETCH) return true;
        size_t bits = sink.bits_written();
        double rate = double(bits - stretch_bits) / double(i - stretch_start);
        stretch_start = i;
        stretch_bits = bits;
        if (rate < best_rate) best_rate = rate;
        return rate <= best_rate * DEFER_WORSE;
    }
};

}  // namespace

uint32_t GifLzwCoder::new_epoch() {
    if (++epoch > 15) {
        std::fill(table.begin(), table.end(), uint16_t(0));
        epoch = 1;
    }
    return epoch << 12;
}

bool GifLzwCoder::code(const uint8_t* pixels, size_t n, int min_code_size, const GifLzwOptions& o,
                       std::vector<uint8_t>& to) {
    if (alphabet_bits != min_code_size) {
        alphabet_bits = min_code_size;
        table.assign(size_t(GIF_LZW_MAX_CODES) << min_code_size, 0);
        epoch = 0;
    }
    const uint32_t clear = 1u << min_code_size, end = clear + 1;
    uint16_t* map = table.data();
    const int abits = min_code_size;
    table_filled = false;
    to.clear();
    BitSink sink{to, o.limit};
    int size = min_code_size + 1;
    uint32_t next = end + 1;
    uint32_t stamp = 0;
    Deferral deferral;
    if (o.record_marks) marks.clear();
    const size_t mark_count = o.margin > 0 ? marks.size() : 0;
    size_t next_mark = GIF_LZW_MARK_PIXELS;
    uint32_t prefix = pixels[0];
    size_t i = 1;
    if (const GifLzwFillState* r = o.resume) {
        // Up to where the table first filled, this coding is the one that
        // kept the state: go on from there.
        table_filled = true;
        std::copy(r->table.begin(), r->table.end(), table.begin());
        epoch = r->epoch;
        stamp = epoch << 12;
        to = r->bytes;
        sink.bits = r->bits;
        sink.count = r->count;
        size = r->size;
        next = GIF_LZW_MAX_CODES;
        prefix = r->prefix;
        i = r->at + 1;
        next_mark = r->next_mark;
        deferral.start(r->at, sink.bits_written());
    } else {
        stamp = new_epoch();
        sink.put(clear, size);
    }
    for (; i < n; ++i) {
        if (i == next_mark) {
            size_t m = i / GIF_LZW_MARK_PIXELS - 1;
            if (o.record_marks) marks.push_back(uint32_t(to.size()));
            else if (m < mark_count && double(to.size()) > double(marks[m]) * o.margin + MARK_SLACK) return false;
            next_mark += GIF_LZW_MARK_PIXELS;
        }
        uint32_t c = pixels[i];
        uint16_t& entry = map[(size_t(prefix) << abits) | c];
        if ((entry & 0xF000u) == stamp) {
            prefix = entry & 0xFFFu;
            continue;
        }
        sink.put(prefix, size);
        if (sink.over) return false;
        prefix = c;
        if (next < GIF_LZW_MAX_CODES) {
            entry = uint16_t(stamp | next);
            if (next >= (1u << size)) ++size;
            if (++next < GIF_LZW_MAX_CODES) continue;
            if (o.keep && !table_filled && table.size() <= FILL_STATE_MAX_ENTRIES)
                *o.keep = {true, table, epoch, to, sink.bits, sink.count, size, prefix, i, next_mark};
            table_filled = true;
            if (o.defer) {
                deferral.start(i, sink.bits_written());
                continue;
            }
        } else if (deferral.keep(i, sink)) {
            continue;
        }
        sink.put(clear, size);  // start again with an empty table
        stamp = new_epoch();
        size = min_code_size + 1;
        next = end + 1;
    }
    sink.put(prefix, size);
    sink.put(end, size);
    sink.flush();
    return to.size() <= o.limit;
}
