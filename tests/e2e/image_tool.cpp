// A small image reader for the end-to-end tests of the screenshot and
// recording keys, through the same libraries a user's viewer would use:
//
//   image_tool gif FILE.gif          "WIDTH HEIGHT FRAMES", then "delays D1 D2 ...",
//                                    then "changes N": frames whose screen differs from the one before
//   image_tool same A.png B.gif N    status 0 when frame N (from 1) of the GIF has the
//                                    PNG's size, pixels and palette colours
//
// Exit status 0 on success, 1 on a difference or failure (with a message).
#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "image_tool: %s\n", message.c_str());
    std::exit(1);
}

struct Indexed {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;  // 0xRRGGBB
};

Indexed read_png(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) fail(std::string("cannot open ") + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) fail(std::string("libpng cannot read ") + path);
    png_init_io(png, f);
    png_read_info(png, info);
    Indexed out;
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8)
        fail(std::string(path) + " is not an 8-bit palette PNG");
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count))
        for (int i = 0; i < count; ++i)
            out.palette.push_back(uint32_t(colours[i].red) << 16 | uint32_t(colours[i].green) << 8 | colours[i].blue);
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int r = 0; r < out.height; ++r) png_read_row(png, out.pixels.data() + size_t(r) * size_t(out.width), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

GifFileType* open_gif(const char* path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path, &error);
    if (!gif) fail(std::string("giflib cannot open ") + path + ": " + GifErrorString(error));
    if (DGifSlurp(gif) != GIF_OK) fail(std::string("giflib cannot read ") + path + ": " + GifErrorString(gif->Error));
    return gif;
}

// The whole screen after each image, as a viewer shows it: every image
// drawn over the one before (no image of ours asks for its area to be
// cleared or restored), its transparent pixels leaving what was there.
std::vector<std::vector<uint8_t>> gif_screens(GifFileType* gif) {
    std::vector<std::vector<uint8_t>> screens;
    std::vector<uint8_t> screen(size_t(gif->SWidth) * size_t(gif->SHeight), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock gcb;
        int transparent = NO_TRANSPARENT_COLOR;
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
            if (gcb.DisposalMode > DISPOSE_DO_NOT) fail("an image that asks to be cleared or restored");
            transparent = gcb.TransparentColor;
        }
        if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight)
            fail("an image outside the screen");
        if (d.ColorMap) fail("an image with its own palette");
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                uint8_t p = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                if (p != transparent) screen[size_t(d.Top + y) * size_t(gif->SWidth) + size_t(d.Left + x)] = p;
            }
        screens.push_back(screen);
    }
    return screens;
}

int gif_info(const char* path) {
    GifFileType* gif = open_gif(path);
    std::printf("%d %d %d\ndelays", gif->SWidth, gif->SHeight, gif->ImageCount);
    std::vector<std::vector<uint8_t>> screens = gif_screens(gif);
    int changes = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock gcb;
        std::printf(" %d", DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK ? gcb.DelayTime : -1);
        if (i > 0 && screens[size_t(i)] != screens[size_t(i - 1)]) ++changes;
    }
    std::printf("\nchanges %d\n", changes);
    int error = 0;
    DGifCloseFile(gif, &error);
    return 0;
}

int same(const char* png_path, const char* gif_path, int frame) {
    Indexed png = read_png(png_path);
    GifFileType* gif = open_gif(gif_path);
    if (frame < 1 || frame > gif->ImageCount) fail("no frame " + std::to_string(frame));
    const std::vector<uint8_t> screen = gif_screens(gif)[size_t(frame - 1)];
    const ColorMapObject* map = gif->SColorMap;
    if (gif->SWidth != png.width || gif->SHeight != png.height) fail("sizes differ");
    size_t differing = 0;
    for (size_t i = 0; i < png.pixels.size(); ++i) {
        int g = screen[i], p = png.pixels[i];
        if (!map || g >= map->ColorCount || size_t(p) >= png.palette.size()) fail("a pixel outside its palette");
        const GifColorType& c = map->Colors[g];
        uint32_t gif_colour = uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
        if (gif_colour != png.palette[size_t(p)] || g != p) ++differing;
    }
    int error = 0;
    DGifCloseFile(gif, &error);
    if (differing) fail(std::to_string(differing) + " pixels differ");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "gif") == 0) return gif_info(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "same") == 0) return same(argv[2], argv[3], std::atoi(argv[4]));
    fail("usage: image_tool gif FILE | same PNG GIF FRAME");
}
