// The GIF rows of kvirl-bench (see gif_rows.h).
#include "bench/gif_rows.h"

#include <gif_lib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/record_run.h"
#include "media/gif_writer.h"
#include "pc/ega_adapter.h"

// A name serves twice: it picks the figure file to record and forms the names of the row's
// temporary GIFs.
const std::vector<GalleryScene> GALLERY_SCENES = {
    {"cube", 150}, {"pyramid", 150}, {"axes", 150}, {"stars", 150}, {"globe", 90},
    {"big2100", 80}, {"duck", 60}, {"house", 60}, {"truck", 60},
};

// The options go in front of the shared recording arguments; an empty list records at the
// recorder's own default size.
const std::vector<GifSize> GIF_SIZES = {
    {"640x350", {}},
    {"--aspect", {"--aspect"}},
    {"--size 640x480", {"--size", "640x480"}},
};

namespace {

// The monotonic clock keeps changes of the system time out of the measurements; only differences
// between two readings mean anything.
double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// A file that cannot be examined gives -1, the same value GifRow uses for "not measured".
long file_size(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? long(s.st_size) : -1;
}

// gifsicle's full path from PATH, or empty.
std::string find_gifsicle() {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Empty entries are skipped, since they would turn into "/gifsicle" in the root. With "/a::/b"
    // the spans are 0-2, 3-3 (skipped) and 4-6; start then becomes 7, past the length 6, and the
    // loop ends.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/gifsicle";
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// The screens a viewer shows of the GIF at path (each image drawn over
// the one before, its transparent pixels leaving what was there).
bool decode(const std::string& path, int& width, int& height, std::vector<std::vector<uint8_t>>& screens,
            std::vector<uint32_t>& palette) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return false;
    // A failed read does not return here: ok skips the image loop, and the file is still closed
    // below.
    bool ok = DGifSlurp(gif) == GIF_OK;
    width = gif->SWidth;
    height = gif->SHeight;
    // Colours are packed as 0xRRGGBB, so two palettes compare as plain numbers. The palette is
    // replaced, whereas screens is appended to and must come in empty.
    palette.clear();
    if (const ColorMapObject* map = gif->SColorMap)
        for (int i = 0; i < map->ColorCount; ++i)
            palette.push_back(uint32_t(map->Colors[i].Red) << 16 | uint32_t(map->Colors[i].Green) << 8 |
                              map->Colors[i].Blue);
    // One canvas lives through all images, because an image may cover only the part that changed.
    std::vector<uint8_t> screen(size_t(width) * size_t(height), 0);
    for (int i = 0; ok && i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock gcb;
        // Without a transparent colour the value is -1, which no 8-bit pixel equals, so every
        // pixel is then drawn.
        int transparent = DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK ? gcb.TransparentColor : NO_TRANSPARENT_COLOR;
        // An image reaching outside the screen clears ok before any of its pixels is written,
        // which keeps the index below within the canvas.
        if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > width || d.Top + d.Height > height) ok = false;
        for (int y = 0; ok && y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                uint8_t p = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                if (p != transparent) screen[size_t(d.Top + y) * size_t(width) + size_t(d.Left + x)] = p;
            }
        // Stores a copy, so later images leave this frame as it is.
        screens.push_back(screen);
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// The frames as a plain writer stores them: every frame whole.
bool write_whole(const std::string& path, int width, int height, const std::vector<std::vector<uint8_t>>& frames,
                 const std::vector<uint32_t>& palette) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    GifWriter gif;
    gif.store_whole_frames(true);
    std::string error;
    bool ok = gif.open(f, width, height, palette, error);
    // After the first failure the remaining frames are passed over and error keeps its text.
    for (const auto& frame : frames) ok = ok && gif.add_frame(frame.data(), error);
    ok = ok && gif.close(error);
    // fclose comes first in the condition so that it runs even after a failure; its own result
    // counts because buffered data may only be written then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

namespace {

// One scene at one size: recorded, stored whole, optimised by gifsicle.
GifRow measure_row(const GalleryScene& s, const GifSize& size, const std::string& source_dir, const std::string& dir,
                   const std::string& gifsicle, int repetitions, int max_frames) {
    GifRow row;
    row.scene = s.name;
    row.size = size.name;
    // The smaller of the two counts, with 0 meaning no cap: for a scene of 150, a cap of 100 gives
    // 100, while 0 or 200 gives 150.
    row.frames = max_frames > 0 && max_frames < s.frames ? max_frames : s.frames;
    // The names leave out the size, so rows of one scene share them. This works because rows run
    // one after another and each removes its files at the end.
    std::string ours = dir + "/" + s.name + ".gif", whole = dir + "/" + s.name + "-whole.gif",
                peer = dir + "/" + s.name + "-O3.gif";
    std::vector<std::string> record = {KVIRL_RECORD_BINARY};
    record.insert(record.end(), size.options.begin(), size.options.end());
    for (const std::string& a : {std::string("--frames"), std::to_string(row.frames), std::string("--keys"),
                                 std::string("QQWWWE"), std::string("--gif"), ours, std::string("--"),
                                 source_dir + "/figures/" + s.name + ".txt"})
        record.push_back(a);
    for (int r = 0; r < repetitions; ++r) {
        double t = now_ms();
        int status = run_quietly(record);
        t = now_ms() - t;
        if (status != 0) {
            row.failure = "kvirl-record failed (status " + std::to_string(status) + ")";
            break;
        }
        // A negative time means no run yet, so the first is always taken. Each run writes the same
        // file, and the size below is that of the last one.
        if (row.ours_ms < 0 || t < row.ours_ms) row.ours_ms = t;
    }
    if (row.failure.empty()) {
        row.ours_bytes = file_size(ours);
        int w = 0, h = 0;
        std::vector<std::vector<uint8_t>> frames;
        std::vector<uint32_t> palette;
        // The whole-frame GIF is built from our own decoded frames, so gifsicle gets the same
        // pictures to work on.
        if (!decode(ours, w, h, frames, palette) || !write_whole(whole, w, h, frames, palette)) {
            row.failure = "our GIF did not decode";
        } else {
            row.whole_bytes = file_size(whole);
            std::vector<std::vector<uint8_t>> again;
            std::vector<uint32_t> palette_again;
            int w2 = 0, h2 = 0;
            // Reading the plain GIF back checks the writer and decoder against each other; the
            // count also catches a recording with too few or too many frames.
            row.decoded_same = decode(whole, w2, h2, again, palette_again) && again == frames &&
                               palette_again == palette && int(frames.size()) == row.frames;
        }
    }
    // Set only after our own figures are in, so the row still carries our time and sizes.
    if (row.failure.empty() && gifsicle.empty()) row.failure = "gifsicle is not installed";
    // Any earlier failure, a missing gifsicle included, keeps this loop from running at all.
    for (int r = 0; row.failure.empty() && r < repetitions; ++r) {
        double t = now_ms();
        int status = run_quietly({gifsicle, "-O3", whole, "-o", peer});
        t = now_ms() - t;
        if (status != 0) {
            row.failure = "gifsicle failed (status " + std::to_string(status) + ")";
            break;
        }
        if (row.peer_ms < 0 || t < row.peer_ms) row.peer_ms = t;
    }
    if (row.failure.empty()) row.peer_bytes = file_size(peer);
    // Reached on failure too; removing a file that was never made just returns an error, which is
    // ignored.
    for (const std::string& p : {ours, whole, peer}) std::remove(p.c_str());
    return row;
}

}  // namespace

std::vector<GifRow> measure_gif_rows(const std::string& source_dir, const std::string& dir, int repetitions,
                                     int max_frames) {
    std::vector<GifRow> rows;
    // Looked up once, so all rows are measured against the same program.
    std::string gifsicle = find_gifsicle();
    // Size is the outer loop, so rows come grouped by size: 3 sizes of 9 scenes make 27 rows,
    // failed ones included.
    for (const GifSize& size : GIF_SIZES)
        for (const GalleryScene& s : GALLERY_SCENES)
            rows.push_back(measure_row(s, size, source_dir, dir, gifsicle, repetitions, max_frames));
    return rows;
}
