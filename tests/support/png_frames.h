// A PNG file read back with libpng as the tests look at it: its size,
// depth and colour type, its palette, its pixels as stored (the palette
// indices of an 8-bit palette image) and as colours (0x00RRGGBB, a palette
// image's through its palette), and its pHYs.
#pragma once

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Png {
    int width = 0, height = 0, bit_depth = 0, colour_type = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint8_t> pixels;    // 8-bit palette images: the indices, row by row
    std::vector<uint32_t> rgb;      // every pixel as 0x00RRGGBB
    bool has_phys = false;
    png_uint_32 phys_x = 0, phys_y = 0;
    int phys_unit = -1;
};

// The colours of an 8-bit palette or RGB image's rows, once read.
inline void png_colours_of(Png& out, const std::vector<png_byte>& rows) {
    const size_t n = size_t(out.width) * size_t(out.height);
    out.rgb.clear();
    if (out.colour_type == PNG_COLOR_TYPE_PALETTE) {
        out.pixels.assign(rows.begin(), rows.begin() + std::ptrdiff_t(n));
        for (uint8_t p : out.pixels) out.rgb.push_back(p < out.palette.size() ? out.palette[p] : 0xFF000000u);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        out.rgb.push_back(uint32_t(rows[3 * i]) << 16 | uint32_t(rows[3 * i + 1]) << 8 | rows[3 * i + 2]);
}

// A file that libpng cannot open or read, or that is neither an 8-bit
// palette image nor an 8-bit RGB one, is a test failure.
inline Png read_png(const std::string& path) {
    Png out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "no PNG at " << path;
        return out;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        ADD_FAILURE() << "libpng could not read " << path;
        return Png();
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    out.bit_depth = png_get_bit_depth(png, info);
    out.colour_type = png_get_color_type(png, info);
    int unit = 0;
    out.has_phys = png_get_pHYs(png, info, &out.phys_x, &out.phys_y, &unit) != 0;
    out.phys_unit = unit;
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count))
        for (int i = 0; i < count; ++i)
            out.palette.push_back(uint32_t(colours[i].red) << 16 | colours[i].green << 8 | colours[i].blue);
    const size_t row_bytes = png_get_rowbytes(png, info);
    const size_t want = size_t(out.width) * (out.colour_type == PNG_COLOR_TYPE_PALETTE ? 1 : 3);
    const bool readable = out.bit_depth == 8 && row_bytes == want &&
                          (out.colour_type == PNG_COLOR_TYPE_PALETTE || out.colour_type == PNG_COLOR_TYPE_RGB);
    std::vector<png_byte> rows(readable ? row_bytes * size_t(out.height) : 0);
    for (int r = 0; readable && r < out.height; ++r) png_read_row(png, rows.data() + size_t(r) * row_bytes, nullptr);
    if (readable) png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    if (!readable) {
        ADD_FAILURE() << path << " is neither an 8-bit palette image nor an 8-bit RGB one";
        return out;
    }
    png_colours_of(out, rows);
    return out;
}
