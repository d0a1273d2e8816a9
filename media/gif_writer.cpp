// GIF writer (see gif_writer.h): the file's blocks, and the steps of a
// frame. Output goes through fwrite, checked at every call, so a short
// write (a full disk) is seen at once and reported.
#include "media/gif_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "media/frame_image.h"

// A build that records only the page's 16 colours (the web page defines
// KVIRL_GIF_GIVEN_ORDER) stores every palette as given: the compiler then
// leaves out the other orders, 1.9 KB gzipped of the bytes the page's
// first frame waits for.
#if defined(KVIRL_GIF_GIVEN_ORDER)
constexpr bool ANY_ORDER = false;
#else
constexpr bool ANY_ORDER = true;
#endif

namespace {

constexpr int DISPOSE_DO_NOT = 1;  // graphic control extension: leave the frame in place
constexpr int SUB_BLOCK_BYTES = 255;

// Bits for indices 0..n - 1, at least 2 (the format's smallest LZW code size).
int bits_for(int n) {
    int bits = 2;
    while ((1 << bits) < n) ++bits;
    return bits;
}

// Bits for every index of the w x h pixels whose rows are stride bytes
// apart: those of all their bits or-ed together (the highest index has
// no more), at least 2.
int bits_of(const uint8_t* pixels, size_t stride, int w, int h) {
    uint64_t any = 0;
    for (int r = 0; r < h; ++r) {
        const uint8_t* p = pixels + size_t(r) * stride;
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            uint64_t v;
            std::memcpy(&v, p + x, 8);
            any |= v;
        }
        for (; x < w; ++x) any |= p[x];
    }
    uint8_t all = 0;
    for (int k = 0; k < 8; ++k) all |= uint8_t(any >> (8 * k));
    return bits_for(all + 1);
}

void put16(std::vector<uint8_t>& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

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
    if (!start(f, IMAGE_WIDTH, image_height(want_aspect), palette, error)) return false;
    page_frames = true;
    aspect = want_aspect;
    order = GIVEN;  // a decoded frame's pixel values are the page's colour indices
    return write_header(palette, error);
}

bool GifWriter::open(FILE* f, int w, int h, const std::vector<uint32_t>& palette, std::string& error) {
    if (!start(f, w, h, palette, error)) return false;
    if (!ANY_ORDER) {  // a build that stores palettes as given
        order = GIVEN;
        return write_header(palette, error);
    }
    const long at = std::ftell(f);
    if (at < 0 || std::fseek(f, at, SEEK_SET) != 0) {
        order = FIXED;  // a pipe: the header waits for the first frame
        return true;
    }
    order = GROWING;
    table_at = at + 13;  // after the header and the logical screen descriptor
    return write_header(palette, error);  // the table is written again at the close
}

// What both opens share: the size and palette checked, the pictures.
bool GifWriter::start(FILE* f, int w, int h, const std::vector<uint32_t>& palette, std::string& error) {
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
    last_given.clear();
    given_palette = palette;
    header_written = false;
    std::fill(std::begin(assigned), std::end(assigned), false);
    next_index = 0;
    return true;
}

// ---- the blocks -----------------------------------------------------------

// Header and logical screen descriptor: the size, the global table of
// 2^table_bits entries at a colour resolution of 8 bits, background entry
// 0, square pixels.
void GifWriter::screen_descriptor(std::vector<uint8_t>& b) const {
    const char signature[] = "GIF89a";  // 89a: needed for the delay and loop extensions
    b.insert(b.end(), signature, signature + 6);
    put16(b, width);
    put16(b, height);
    b.push_back(uint8_t(0x80 | 0x70 | (table_bits - 1)));
    b.push_back(0);  // background: entry 0
    b.push_back(0);  // square pixels
}

// The global colour table: the palette, black up to the table's size.
void GifWriter::colour_table(std::vector<uint8_t>& b, const std::vector<uint32_t>& palette) const {
    for (int i = 0; i < (1 << table_bits); ++i) {
        uint32_t c = i < colours ? palette[size_t(i)] : 0;
        b.push_back(uint8_t(c >> 16));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c));
    }
}

// Application extension NETSCAPE2.0, sub-block 1 with loop count 0: loop forever.
void GifWriter::loop_extension(std::vector<uint8_t>& b) {
    const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    b.insert(b.end(), loop, loop + sizeof loop);
}

bool GifWriter::write_header(const std::vector<uint32_t>& palette, std::string& error) {
    header_written = true;
    std::vector<uint8_t> b;
    screen_descriptor(b);
    colour_table(b, palette);
    loop_extension(b);
    if (!put(b.data(), b.size())) return fail("GIF header", error);
    return true;
}

// The order of a pipe's table (see gif_writer.h): the first frame's
// colours, then the others by how near their place in the palette is to
// a used one's (palettes list related colours together, such as a
// colour's blends with black in steps, and a figure that turns later
// needs the neighbours of the colours it showed first).
void GifWriter::order_by_first_frame(const uint8_t* first_frame) {
    bool used[256] = {};
    for (size_t i = 0; i < picture.size(); ++i) used[first_frame[i]] = true;
    std::vector<std::pair<int, int>> by_distance;  // (distance to a used colour, index)
    for (int i = 0; i < colours; ++i) {
        int distance = 256;
        for (int j = 0; j < colours && distance > 0; ++j)
            if (used[j]) distance = std::min(distance, std::abs(i - j));
        by_distance.push_back({distance, i});
    }
    std::sort(by_distance.begin(), by_distance.end());
    for (const auto& [distance, i] : by_distance) {
        stored_index[i] = uint8_t(next_index++);
        assigned[i] = true;
    }
}

// The global table again, in the stored order (GROWING, at the close):
// the colours never shown take the indices left.
bool GifWriter::write_stored_table(std::string& error) {
    for (int i = 0; i < colours; ++i)
        if (!assigned[i]) {
            stored_index[i] = uint8_t(next_index++);
            assigned[i] = true;
        }
    std::vector<uint32_t> stored(256, 0);  // an index past the palette (not given by callers) shows black
    for (int i = 0; i < 256; ++i)
        if (assigned[i]) stored[stored_index[i]] = i < colours ? given_palette[size_t(i)] : 0;
    std::vector<uint8_t> b;
    colour_table(b, stored);
    const long end = std::ftell(out);
    if (std::fflush(out) != 0 || end < 0 || std::fseek(out, table_at, SEEK_SET) != 0) {
        write_failed = true;
        write_errno = errno;
        return fail("GIF colour table", error);
    }
    if (!put(b.data(), b.size())) return fail("GIF colour table", error);
    if (std::fflush(out) != 0 || std::fseek(out, end, SEEK_SET) != 0) {
        write_failed = true;
        write_errno = errno;
        return fail("GIF colour table", error);
    }
    return true;
}

// Graphic control extension: disposal, transparency, the delay.
void GifWriter::graphic_control(std::vector<uint8_t>& b, int transparent, int delay) {
    b.insert(b.end(), {0x21, 0xF9, 4, uint8_t(DISPOSE_DO_NOT << 2 | (transparent >= 0 ? 1 : 0))});
    put16(b, delay < 0 ? 0 : delay > 65535 ? 65535 : delay);
    b.push_back(uint8_t(transparent >= 0 ? transparent : 0));
    b.push_back(0);
}

// Image descriptor: the rectangle, no local table, not interlaced.
void GifWriter::image_descriptor(std::vector<uint8_t>& b, int x, int y, int w, int h) {
    b.push_back(0x2C);
    put16(b, x);
    put16(b, y);
    put16(b, w);
    put16(b, h);
    b.push_back(0);
}

// Image data: the LZW code size, the codes in sub-blocks of up to 255
// bytes, the empty block that ends them.
void GifWriter::image_data(std::vector<uint8_t>& b, int min_code_size, const std::vector<uint8_t>& codes) {
    b.push_back(uint8_t(min_code_size));
    for (size_t i = 0; i < codes.size(); i += SUB_BLOCK_BYTES) {
        size_t n = std::min<size_t>(SUB_BLOCK_BYTES, codes.size() - i);
        b.push_back(uint8_t(n));
        b.insert(b.end(), codes.begin() + std::ptrdiff_t(i), codes.begin() + std::ptrdiff_t(i + n));
    }
    b.push_back(0);
}

bool GifWriter::write_image(int x, int y, int w, int h, int transparent, int min_code_size,
                            const std::vector<uint8_t>& codes, int delay, std::string& error) {
    std::vector<uint8_t> b;
    b.reserve(codes.size() + codes.size() / SUB_BLOCK_BYTES + 32);
    graphic_control(b, transparent, delay);
    image_descriptor(b, x, y, w, h);
    image_data(b, min_code_size, codes);
    if (!put(b.data(), b.size())) return fail("frame " + std::to_string(frame_count + 1), error);
    return true;
}

// ---- the frames -----------------------------------------------------------

// The frame handed over into picture: pages made into the picture's rows.
void GifWriter::take_picture(const uint8_t* indices) {
    const size_t W = size_t(width);
    if (page_frames) {
        for (int r = 0; r < height; ++r)
            std::memcpy(picture.data() + size_t(r) * W, indices + size_t(image_source_row(r, aspect)) * IMAGE_WIDTH, W);
    } else if (!ANY_ORDER || order == GIVEN) {
        std::memcpy(picture.data(), indices, picture.size());
    } else {
        last_given.resize(picture.size());
        // Where a row is as the frame before gave it, it is what is shown
        // there; between its first and last changed pixel, the colours it
        // shows (in GROWING order, the new ones take the next free
        // indices), then the pixels through the table.
        const bool before = frame_count > 0;
        for (int r = 0; r < height; ++r) {
            const uint8_t* row = indices + size_t(r) * W;
            uint8_t* last = &last_given[size_t(r) * W];
            uint8_t* to = &picture[size_t(r) * W];
            std::memcpy(to, &shown[size_t(r) * W], W);
            size_t l = 0, e = W;
            if (before) {
                while (l + 8 <= e && std::memcmp(row + l, last + l, 8) == 0) l += 8;
                while (l < e && row[l] == last[l]) ++l;
                while (e >= l + 8 && std::memcmp(row + e - 8, last + e - 8, 8) == 0) e -= 8;
                while (e > l && row[e - 1] == last[e - 1]) --e;
                if (l == e) continue;
            }
            std::memcpy(last + l, row + l, e - l);
            map_span(row + l, to + l, e - l);
        }
    }
}

// The span's colours (new ones, in GROWING order, take the next free
// indices), then its pixels through the table.
void GifWriter::map_span(const uint8_t* from, uint8_t* to, size_t n) {
    if (order == GROWING) {
        uint8_t seen[256] = {};
        for (size_t x = 0; x < n; ++x) seen[from[x]] = 1;
        for (int c = 0; c < 256; ++c)
            if (seen[c] && !assigned[c]) {
                assigned[c] = true;
                stored_index[c] = uint8_t(next_index++);
            }
    }
    for (size_t x = 0; x < n; ++x) to[x] = stored_index[from[x]];
}

// The rectangle where picture differs from shown: rows first, then the
// columns of those rows. False when nothing changed.
bool GifWriter::changed_rect(Rect& rect) const {
    const size_t W = size_t(width);
    int top = 0, bottom = height;
    while (top < bottom && std::memcmp(&picture[size_t(top) * W], &shown[size_t(top) * W], W) == 0) ++top;
    while (bottom > top && std::memcmp(&picture[size_t(bottom - 1) * W], &shown[size_t(bottom - 1) * W], W) == 0)
        --bottom;
    if (top == bottom) return false;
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
    rect = {left, top, right, bottom};
    return true;
}

bool GifWriter::add_frame(const uint8_t* indices, std::string& error, int delay) {
    if (!out) return fail("frame " + std::to_string(frame_count + 1), error);
    if (ANY_ORDER && frame_count == 0 && whole_frames && order != GIVEN) {
        order = GIVEN;  // the comparisons' input: the indices as given
        if (!header_written && !write_header(given_palette, error)) return false;
    }
    if (ANY_ORDER && !header_written) {
        order_by_first_frame(indices);
        std::vector<uint32_t> stored(size_t(colours), 0);
        for (int i = 0; i < colours; ++i) stored[stored_index[i]] = given_palette[size_t(i)];
        if (!write_header(stored, error)) return false;
    }
    take_picture(indices);
    // The codes as narrow as the highest index of what is coded allows.
    const int base_bits = bits_for(colours);
    if (frame_count == 0 || whole_frames) {
        const int bits = whole_frames ? base_bits : bits_of(picture.data(), size_t(width), width, height);
        const std::vector<uint8_t>& codes = policy.plain(picture.data(), picture.size(), bits);
        if (!write_image(0, 0, width, height, -1, bits, codes, delay, error)) return false;
        shown.swap(picture);
        ++frame_count;
        return true;
    }
    Rect r;
    if (!changed_rect(r)) {  // nothing changed: one pixel, as it is
        ++counts.unchanged;
        if (!write_image(0, 0, 1, 1, -1, base_bits, policy.plain(shown.data(), 1, base_bits), delay, error))
            return false;
        ++frame_count;
        return true;
    }
    const size_t W = size_t(width);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const size_t at = size_t(r.top) * W + size_t(r.left);
    const GifCoding c = policy.choose(&picture[at], &shown[at], W, w, h, std::min(base_bits, bits_of(&picture[at], W, w, h)));
    if (!write_image(r.left, r.top, w, h, c.transparent, c.min_code_size, *c.codes, delay, error)) return false;
    ++(c.kind == GifCoding::WIDE ? counts.wide : c.kind == GifCoding::TRANSPARENT ? counts.transparent : counts.plain);
    counts.deferred += c.deferred;
    for (int row = r.top; row < r.bottom; ++row)
        std::memcpy(&shown[size_t(row) * W + size_t(r.left)], &picture[size_t(row) * W + size_t(r.left)], size_t(w));
    ++frame_count;
    return true;
}

bool GifWriter::close(std::string& error) {
    if (!out) return fail("GIF trailer", error);
    if ((!header_written && !write_header(given_palette, error)) || (ANY_ORDER && order == GROWING && !write_stored_table(error))) {
        out = nullptr;
        return false;
    }
    const uint8_t trailer = 0x3B;
    bool ok = put(&trailer, 1);
    out = nullptr;
    if (!ok) return fail("GIF trailer", error);
    return true;
}
