// GIF writer with its own LZW coder (see gif_writer.h). Output goes
// through fwrite, checked at every call, so a short write (a full disk)
// is seen at once and reported.
#include "media/gif_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "media/frame_image.h"

namespace {

constexpr int LZW_MAX_CODES = 4096;  // 12-bit codes
constexpr int DISPOSE_DO_NOT = 1;    // graphic control extension: leave the frame in place
constexpr size_t NO_LIMIT = SIZE_MAX;
constexpr size_t DEFER_STRETCH = 16384;  // pixels
constexpr double DEFER_WORSE = 1.05;
constexpr size_t MARK_PIXELS = 4096;
// Tables of up to this many entries (16 or 32 colours) are kept where
// they first fill, so that the deferred coding goes on from there;
// larger ones (256 colours) are coded again from the start.
constexpr size_t FILL_STATE_MAX_ENTRIES = size_t(4096) << 5;
constexpr double MARK_SLACK = 64;          // bytes
constexpr double TRANSPARENT_MARGIN = 1.02;
constexpr double DEFER_MARGIN = 1.06;
// The transparent candidate is tried when at most this share of the
// rectangle changed: where a figure turns, nearly every pixel of its
// rectangle is new or background, and plain coding wins.
constexpr int TRANSPARENT_TRY_SHARE = 4;  // changed pixels * 4 <= rectangle

// Bits for indices 0..n - 1, at least 2 (the format's smallest LZW code size).
int bits_for(int n) {
    int bits = 2;
    while ((1 << bits) < n) ++bits;
    return bits;
}

void put16(std::vector<uint8_t>& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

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

}  // namespace

bool GifWriter::put(const void* bytes, size_t n) {
    if (write_failed) return false;
    if (std::fwrite(bytes, 1, n, out) != n) {
        write_failed = true;
        write_errno = errno;
        return false;
    }
    return true;
}

bool GifWriter::fail(const std::string& what, std::string& error) {
    error = std::string(write_failed ? std::strerror(write_errno ? write_errno : EIO) : "not open for writing") +
            " (" + what + ")";
    return false;
}

bool GifWriter::open(FILE* f, bool want_aspect, std::string& error) {
    std::vector<uint32_t> palette(EGA_DEFAULT_PALETTE, EGA_DEFAULT_PALETTE + PALETTE_SIZE);
    if (!open(f, IMAGE_WIDTH, image_height(want_aspect), palette, error)) return false;
    page_frames = true;
    aspect = want_aspect;
    return true;
}

bool GifWriter::open(FILE* f, int w, int h, const std::vector<uint32_t>& palette, std::string& error) {
    out = f;
    page_frames = false;
    frame_count = 0;
    counts = Stats();
    if (w < 1 || w > 65535 || h < 1 || h > 65535 || palette.empty() || palette.size() > 256) {
        out = nullptr;
        error = "no such GIF size or palette (GIF header)";
        return false;
    }
    width = w;
    height = h;
    colours = int(palette.size());
    table_bits = bits_for(colours) - (colours <= 2 ? 1 : 0);
    picture.assign(size_t(w) * size_t(h), 0);
    shown.assign(picture.size(), 0);
    return write_header(palette, error);
}

bool GifWriter::write_header(const std::vector<uint32_t>& palette, std::string& error) {
    std::vector<uint8_t> b;
    const char signature[] = "GIF89a";  // 89a: needed for the delay and loop extensions
    b.insert(b.end(), signature, signature + 6);
    put16(b, width);
    put16(b, height);
    // Global table, colour resolution 8 bits, its size 2^table_bits.
    b.push_back(uint8_t(0x80 | 0x70 | (table_bits - 1)));
    b.push_back(0);  // background: entry 0
    b.push_back(0);  // square pixels
    for (int i = 0; i < (1 << table_bits); ++i) {
        uint32_t c = i < colours ? palette[size_t(i)] : 0;
        b.push_back(uint8_t(c >> 16));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c));
    }
    // Application extension NETSCAPE2.0, sub-block 1 with loop count 0: loop forever.
    const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    b.insert(b.end(), loop, loop + sizeof loop);
    if (!put(b.data(), b.size())) return fail("GIF header", error);
    return true;
}

bool GifWriter::lzw(const uint8_t* pixels, size_t n, int min_code_size, bool defer, std::vector<uint8_t>& to,
                    size_t limit, bool record_marks, double margin, FillState* keep, const FillState* resume) {
    // The string table as a direct map from (code, next pixel) to the
    // code of the longer string, 16 bits an entry: the code, and in the
    // top four bits the epoch of the table it belongs to (1..15), so that
    // a clear code only starts a new epoch and the map is wiped once in
    // fifteen. Small, so that it stays in the processor's nearest caches.
    if (lzw_alphabet_bits != min_code_size) {
        lzw_alphabet_bits = min_code_size;
        lzw_table.assign(size_t(LZW_MAX_CODES) << min_code_size, 0);
        lzw_epoch = 0;
    }
    const uint32_t clear = 1u << min_code_size, end = clear + 1;
    uint16_t* table = lzw_table.data();
    const int abits = min_code_size;
    auto new_epoch = [&] {
        if (++lzw_epoch > 15) {
            std::fill(lzw_table.begin(), lzw_table.end(), uint16_t(0));
            lzw_epoch = 1;
        }
        return lzw_epoch << 12;
    };
    lzw_filled = false;
    to.clear();
    BitSink sink{to, limit};
    int size = min_code_size + 1;
    uint32_t next = end + 1;
    uint32_t stamp = 0;
    // A full table either starts again at once or, deferred, stays in use
    // while it codes as well as it did: the bits of every stretch of
    // DEFER_STRETCH pixels are compared with the best stretch since it
    // filled, and a stretch more than DEFER_WORSE worse clears it.
    size_t stretch_start = 0, stretch_bits = 0;
    double best_rate = 0;
    // Checkpoints: the bytes written by every MARK_PIXELS pixels, kept by
    // the first coding of a frame; a later candidate that falls behind
    // them by more than its margin gives up there.
    if (record_marks) marks.clear();
    const size_t mark_count = margin > 0 ? marks.size() : 0;
    size_t next_mark = MARK_PIXELS;
    uint32_t prefix = pixels[0];
    size_t i = 1;
    if (resume) {
        // Up to where the table first filled, this coding is the one that
        // kept the state: go on from there.
        lzw_filled = true;
        std::copy(resume->table.begin(), resume->table.end(), lzw_table.begin());
        lzw_epoch = resume->epoch;
        stamp = lzw_epoch << 12;
        to = resume->bytes;
        sink.bits = resume->bits;
        sink.count = resume->count;
        size = resume->size;
        next = LZW_MAX_CODES;
        prefix = resume->prefix;
        i = resume->at + 1;
        next_mark = resume->next_mark;
        stretch_start = resume->at;
        stretch_bits = sink.bits_written();
        best_rate = 1e30;
    } else {
        stamp = new_epoch();
        sink.put(clear, size);
    }
    for (; i < n; ++i) {
        if (i == next_mark) {
            size_t m = i / MARK_PIXELS - 1;
            if (record_marks) marks.push_back(uint32_t(to.size()));
            else if (m < mark_count && double(to.size()) > double(marks[m]) * margin + MARK_SLACK) return false;
            next_mark += MARK_PIXELS;
        }
        uint32_t c = pixels[i];
        uint16_t& entry = table[(size_t(prefix) << abits) | c];
        if ((entry & 0xF000u) == stamp) {
            prefix = entry & 0xFFFu;
            continue;
        }
        sink.put(prefix, size);
        if (sink.over) return false;
        prefix = c;
        if (next < LZW_MAX_CODES) {
            entry = uint16_t(stamp | next);
            if (next >= (1u << size)) ++size;
            if (++next < LZW_MAX_CODES) continue;
            if (keep && !lzw_filled && lzw_table.size() <= FILL_STATE_MAX_ENTRIES) {
                keep->valid = true;
                keep->table = lzw_table;
                keep->epoch = lzw_epoch;
                keep->bytes = to;
                keep->bits = sink.bits;
                keep->count = sink.count;
                keep->size = size;
                keep->prefix = prefix;
                keep->at = i;
                keep->next_mark = next_mark;
            }
            lzw_filled = true;
            if (defer) {
                stretch_start = i;
                stretch_bits = sink.bits_written();
                best_rate = 1e30;
                continue;
            }
        } else {
            if (i - stretch_start < DEFER_STRETCH) continue;
            size_t bits = sink.bits_written();
            double rate = double(bits - stretch_bits) / double(i - stretch_start);
            stretch_start = i;
            stretch_bits = bits;
            if (rate < best_rate) best_rate = rate;
            if (rate <= best_rate * DEFER_WORSE) continue;
        }
        sink.put(clear, size);  // start again with an empty table
        stamp = new_epoch();
        size = min_code_size + 1;
        next = end + 1;
    }
    sink.put(prefix, size);
    sink.put(end, size);
    sink.flush();
    return to.size() <= limit;
}

bool GifWriter::write_image(int x, int y, int w, int h, int transparent, int min_code_size,
                            const std::vector<uint8_t>& data, int delay, std::string& error) {
    std::vector<uint8_t> b;
    b.reserve(data.size() + data.size() / 255 + 32);
    // Graphic control extension: disposal, transparency, the delay.
    b.insert(b.end(), {0x21, 0xF9, 4, uint8_t(DISPOSE_DO_NOT << 2 | (transparent >= 0 ? 1 : 0))});
    put16(b, delay < 0 ? 0 : delay > 65535 ? 65535 : delay);
    b.push_back(uint8_t(transparent >= 0 ? transparent : 0));
    b.push_back(0);
    // Image descriptor: the rectangle, no local table, not interlaced.
    b.push_back(0x2C);
    put16(b, x);
    put16(b, y);
    put16(b, w);
    put16(b, h);
    b.push_back(0);
    b.push_back(uint8_t(min_code_size));
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + std::ptrdiff_t(i), data.begin() + std::ptrdiff_t(i + n));
    }
    b.push_back(0);
    if (!put(b.data(), b.size())) return fail("frame " + std::to_string(frame_count + 1), error);
    return true;
}

bool GifWriter::add_frame(const uint8_t* indices, std::string& error, int delay) {
    if (!out) return fail("frame " + std::to_string(frame_count + 1), error);
    const size_t W = size_t(width);
    if (page_frames) {
        for (int r = 0; r < height; ++r)
            std::memcpy(picture.data() + size_t(r) * W, indices + size_t(image_source_row(r, aspect)) * IMAGE_WIDTH, W);
    } else {
        std::memcpy(picture.data(), indices, picture.size());
    }
    const int base_bits = bits_for(colours);

    if (frame_count == 0 || whole_frames) {
        if (!lzw(picture.data(), picture.size(), base_bits, false, best_codes, NO_LIMIT) ||
            !write_image(0, 0, width, height, -1, base_bits, best_codes, delay, error))
            return false;
        shown.swap(picture);
        ++frame_count;
        return true;
    }

    // The rectangle that changed: rows first, then the columns of those rows.
    int top = 0, bottom = height;
    while (top < bottom && std::memcmp(&picture[size_t(top) * W], &shown[size_t(top) * W], W) == 0) ++top;
    while (bottom > top && std::memcmp(&picture[size_t(bottom - 1) * W], &shown[size_t(bottom - 1) * W], W) == 0)
        --bottom;
    if (top == bottom) {  // nothing changed: one pixel, as it is
        ++counts.unchanged;
        candidate.assign(1, shown[0]);
        if (!lzw(candidate.data(), 1, base_bits, false, best_codes, NO_LIMIT) ||
            !write_image(0, 0, 1, 1, -1, base_bits, best_codes, delay, error))
            return false;
        ++frame_count;
        return true;
    }
    int left = width, right = 0;
    for (int r = top; r < bottom; ++r) {
        const uint8_t* a = &picture[size_t(r) * W];
        const uint8_t* b = &shown[size_t(r) * W];
        int l = 0;
        while (l + 8 <= left && std::memcmp(a + l, b + l, 8) == 0) l += 8;
        while (l < left && a[l] == b[l]) ++l;
        left = l;
        int e = width;
        while (e - 8 >= right && std::memcmp(a + e - 8, b + e - 8, 8) == 0) e -= 8;
        while (e > right && a[e - 1] == b[e - 1]) --e;
        right = e;
    }
    const int w = right - left, h = bottom - top;
    const size_t n = size_t(w) * size_t(h);

    // Plain: the rectangle as it is; the colours its changed pixels need.
    candidate.resize(n);
    bool needed[256] = {};
    size_t changed = 0;
    for (int r = 0; r < h; ++r) {
        const uint8_t* a = &picture[size_t(top + r) * W + size_t(left)];
        const uint8_t* b = &shown[size_t(top + r) * W + size_t(left)];
        std::memcpy(&candidate[size_t(r) * size_t(w)], a, size_t(w));
        for (int x = 0; x < w; x += 8) {
            int k = std::min(8, w - x);
            if (k == 8 && std::memcmp(a + x, b + x, 8) == 0) continue;
            for (int j = x; j < x + k; ++j)
                if (a[j] != b[j]) {
                    needed[a[j]] = true;
                    ++changed;
                }
        }
    }
    bool defer = false;
    best_fill.valid = false;
    lzw(candidate.data(), n, base_bits, false, best_codes, NO_LIMIT, true, 0, &best_fill);
    bool filled = lzw_filled;
    int best_transparent = -1, best_bits = base_bits;
    int* chosen = &counts.plain;

    // Transparent: every unchanged pixel the transparent index, a colour
    // no changed pixel needs or, when every colour is needed, the index
    // past the palette at a code size one bit wider.
    if (changed * TRANSPARENT_TRY_SHARE <= n) {
        int t = 0;
        while (t < (1 << base_bits) && needed[t]) ++t;
        int bits = t < (1 << base_bits) ? base_bits : base_bits + 1;
        if (bits <= 8) {
            transparent_pixels.resize(n);
            for (int r = 0; r < h; ++r) {
                const uint8_t* a = &picture[size_t(top + r) * W + size_t(left)];
                const uint8_t* b = &shown[size_t(top + r) * W + size_t(left)];
                uint8_t* to = &transparent_pixels[size_t(r) * size_t(w)];
                for (int x = 0; x < w; ++x) to[x] = a[x] == b[x] ? uint8_t(t) : a[x];
            }
            other_fill.valid = false;
            if (lzw(transparent_pixels.data(), n, bits, false, codes, best_codes.size() - 1, false,
                    TRANSPARENT_MARGIN, &other_fill)) {
                best_codes.swap(codes);
                std::swap(best_fill, other_fill);
                filled = lzw_filled;
                best_transparent = t;
                best_bits = bits;
                chosen = bits > base_bits ? &counts.wide : &counts.transparent;
            }
        }
    }
    // A frame that filled the string table: the clear deferred, if shorter.
    if (filled) {
        const uint8_t* pixels = best_transparent >= 0 ? transparent_pixels.data() : candidate.data();
        if (lzw(pixels, n, best_bits, true, codes, best_codes.size() - 1, false,
                best_transparent >= 0 ? 0 : DEFER_MARGIN, nullptr, best_fill.valid ? &best_fill : nullptr)) {
            best_codes.swap(codes);
            defer = true;
        }
    }
    if (!write_image(left, top, w, h, best_transparent, best_bits, best_codes, delay, error)) return false;
    ++*chosen;
    counts.deferred += defer;
    for (int r = top; r < bottom; ++r)
        std::memcpy(&shown[size_t(r) * W + size_t(left)], &picture[size_t(r) * W + size_t(left)], size_t(w));
    ++frame_count;
    return true;
}

bool GifWriter::close(std::string& error) {
    if (!out) return fail("GIF trailer", error);
    const uint8_t trailer = 0x3B;
    bool ok = put(&trailer, 1);
    out = nullptr;
    if (!ok) return fail("GIF trailer", error);
    return true;
}
