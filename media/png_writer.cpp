// PNG writer through libpng. libpng reports errors by longjmp, so the
// function that holds the setjmp keeps only plain locals.
#include "media/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "media/frame_image.h"

namespace {

struct PngErrorContext {
    char message[200];
};

void png_error_handler(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngErrorContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void png_warning_handler(png_structp, png_const_charp) {}

// Returns 0 on success; on failure the message is in context. Either
// indices (640 x 350 colour indices, aspect as for write_png) or rgb
// (width x height pixels 0x00RRGGBB) is given.
int write_png_rows(FILE* f, const uint8_t* indices, bool aspect, const uint32_t* rgb, int width, int height,
                   PngErrorContext* context) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, context, png_error_handler,
                                              png_warning_handler);
    if (!png) {
        std::snprintf(context->message, sizeof context->message, "out of memory");
        return 1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(context->message, sizeof context->message, "out of memory");
        return 1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 1;
    }
    png_init_io(png, f);
    if (rgb) {
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // One row at a time, so that the buffer is the same whatever the size.
        std::vector<png_byte> row(size_t(width) * 3);
        for (int r = 0; r < height; ++r) {
            const uint32_t* from = rgb + size_t(r) * size_t(width);
            for (int x = 0; x < width; ++x) {
                row[size_t(x) * 3] = png_byte(from[x] >> 16);
                row[size_t(x) * 3 + 1] = png_byte(from[x] >> 8);
                row[size_t(x) * 3 + 2] = png_byte(from[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    int height_out = image_height(aspect);
    png_set_IHDR(png, info, IMAGE_WIDTH, png_uint_32(height_out), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[PALETTE_SIZE];
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        palette[i].red = palette_red(i);
        palette[i].green = palette_green(i);
        palette[i].blue = palette_blue(i);
    }
    png_set_PLTE(png, info, palette, PALETTE_SIZE);
    // The page's pixels are taller than wide: 640 x 350 fill a 4:3
    // picture, so a pixel is 35/48 as wide as it is tall. pHYs gives it as
    // pixels per unit (no unit named): 48 across to 35 down.
    if (!aspect) png_set_pHYs(png, info, PNG_PAGE_PIXELS_PER_UNIT_X, PNG_PAGE_PIXELS_PER_UNIT_Y, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int r = 0; r < height_out; ++r) {
        const uint8_t* row = indices + image_source_row(r, aspect) * IMAGE_WIDTH;
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // namespace

bool write_png(FILE* f, const uint8_t* indices, bool aspect, std::string& error) {
    PngErrorContext context;
    context.message[0] = '\0';
    if (write_png_rows(f, indices, aspect, nullptr, 0, 0, &context) != 0) {
        error = context.message;
        return false;
    }
    return true;
}

bool write_png_rgb(FILE* f, const uint32_t* pixels, int width, int height, std::string& error) {
    PngErrorContext context;
    context.message[0] = '\0';
    if (write_png_rows(f, nullptr, false, pixels, width, height, &context) != 0) {
        error = context.message;
        return false;
    }
    return true;
}
