// The frames of recordings as the tests look at them: a GIF file read back
// with giflib and decoded as a viewer shows it (each image drawn over the
// one before, its transparent pixels leaving what was there), and the
// 640 x 480 picture (as kvirl-record --aspect and the
// window's captures write it) of a 640 x 350 frame.
#pragma once

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct Gif {
    bool ok = false;                            // giflib read the whole file
    int width = 0, height = 0;                  // the logical screen
    std::vector<uint32_t> palette;              // the global colour table, 0xRRGGBB
    std::vector<std::vector<uint8_t>> frames;   // the whole screen after each image, row by row
    std::vector<int> delays;                    // each image's delay in 1/100 s; -1: none given
    std::vector<size_t> stored;                 // pixels each image stores (its rectangle)
    bool full_frames = true;                    // the first image covers the whole screen, every image
                                                // lies inside it, leaves itself in place (disposal 0
                                                // or 1) and has no local palette
    bool loops_forever = false;                 // the looping extension with a count of 0
};

// A file that giflib cannot open or read is a test failure (and ok false).
inline Gif read_gif(const std::string& path) {
    Gif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        ADD_FAILURE() << "giflib could not open " << path << ": " << GifErrorString(error);
        return out;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "giflib could not read " << path << ": " << GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return out;
    }
    out.ok = true;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    if (gif->SColorMap)
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            out.palette.push_back(uint32_t(c.Red) << 16 | c.Green << 8 | c.Blue);
        }
    std::vector<uint8_t> screen(size_t(gif->SWidth) * size_t(gif->SHeight), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock gcb;
        bool has_gcb = DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK;
        bool whole = d.Left == 0 && d.Top == 0 && d.Width == gif->SWidth && d.Height == gif->SHeight;
        bool inside = d.Left >= 0 && d.Top >= 0 && d.Width >= 1 && d.Height >= 1 &&
                      d.Left + d.Width <= gif->SWidth && d.Top + d.Height <= gif->SHeight;
        if ((i == 0 && !whole) || !inside || d.ColorMap || d.Interlace ||
            (has_gcb && gcb.DisposalMode > DISPOSE_DO_NOT))
            out.full_frames = false;
        int transparent = has_gcb ? gcb.TransparentColor : NO_TRANSPARENT_COLOR;
        if (inside)
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) {
                    uint8_t p = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                    if (p != transparent) screen[size_t(d.Top + y) * size_t(gif->SWidth) + size_t(d.Left + x)] = p;
                }
        out.frames.push_back(screen);
        out.stored.push_back(size_t(d.Width) * size_t(d.Height));
        out.delays.push_back(has_gcb ? gcb.DelayTime : -1);
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& app = image.ExtensionBlocks[e];
            const ExtensionBlock& sub = image.ExtensionBlocks[e + 1];
            if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                std::string(reinterpret_cast<char*>(app.Bytes), 11) == "NETSCAPE2.0" &&
                sub.Function == CONTINUE_EXT_FUNC_CODE && sub.ByteCount == 3 && sub.Bytes[0] == 1 &&
                sub.Bytes[1] == 0 && sub.Bytes[2] == 0)
                out.loops_forever = true;
        }
    }
    DGifCloseFile(gif, &error);
    return out;
}

// The 640 x 480 picture of a 640 x 350 frame: row r repeats row r * 350 / 480.
inline std::vector<uint8_t> stretched(const std::vector<uint8_t>& frame) {
    constexpr int WIDTH = 640;
    std::vector<uint8_t> out(size_t(WIDTH) * 480);
    for (int r = 0; r < 480; ++r)
        std::copy_n(frame.begin() + (r * 350 / 480) * WIDTH, WIDTH, out.begin() + r * WIDTH);
    return out;
}
