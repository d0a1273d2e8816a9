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

const std::vector<GalleryScene> GALLERY_SCENES = {
    {"cube", 150}, {"pyramid", 150}, {"axes", 150}, {"stars", 150}, {"globe", 90},
    {"big2100", 80}, {"duck", 60}, {"house", 60}, {"truck", 60},
};

namespace {

double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

long file_size(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? long(s.st_size) : -1;
}

// gifsicle's full path from PATH, or empty.
std::string find_gifsicle() {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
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
bool decode(const std::string& path, int& width, int& height, std::vector<std::vector<uint8_t>>& screens) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return false;
    bool ok = DGifSlurp(gif) == GIF_OK;
    width = gif->SWidth;
    height = gif->SHeight;
    std::vector<uint8_t> screen(size_t(width) * size_t(height), 0);
    for (int i = 0; ok && i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock gcb;
        int transparent = DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK ? gcb.TransparentColor : NO_TRANSPARENT_COLOR;
        if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > width || d.Top + d.Height > height) ok = false;
        for (int y = 0; ok && y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                uint8_t p = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                if (p != transparent) screen[size_t(d.Top + y) * size_t(width) + size_t(d.Left + x)] = p;
            }
        screens.push_back(screen);
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// The frames as a plain writer stores them: every frame whole.
bool write_whole(const std::string& path, int width, int height, const std::vector<std::vector<uint8_t>>& frames) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    GifWriter gif;
    gif.store_whole_frames(true);
    std::string error;
    std::vector<uint32_t> palette(EGA_DEFAULT_PALETTE, EGA_DEFAULT_PALETTE + 16);
    bool ok = gif.open(f, width, height, palette, error);
    for (const auto& frame : frames) ok = ok && gif.add_frame(frame.data(), error);
    ok = ok && gif.close(error);
    return std::fclose(f) == 0 && ok;
}

}  // namespace

std::vector<GifRow> measure_gif_rows(const std::string& source_dir, const std::string& dir, int repetitions,
                                     int max_frames) {
    std::vector<GifRow> rows;
    std::string gifsicle = find_gifsicle();
    for (const GalleryScene& s : GALLERY_SCENES) {
        GifRow row;
        row.scene = s.name;
        row.frames = max_frames > 0 && max_frames < s.frames ? max_frames : s.frames;
        std::string ours = dir + "/" + s.name + ".gif", whole = dir + "/" + s.name + "-whole.gif",
                    peer = dir + "/" + s.name + "-O3.gif";
        std::vector<std::string> record = {KVIRL_RECORD_BINARY, "--aspect", "--frames", std::to_string(row.frames),
                                           "--keys", "QQWWWE", "--gif", ours, "--",
                                           source_dir + "/figures/" + s.name + ".txt"};
        for (int r = 0; r < repetitions; ++r) {
            double t = now_ms();
            int status = run_quietly(record);
            t = now_ms() - t;
            if (status != 0) {
                row.failure = "kvirl-record failed (status " + std::to_string(status) + ")";
                break;
            }
            if (row.ours_ms < 0 || t < row.ours_ms) row.ours_ms = t;
        }
        if (row.failure.empty()) {
            row.ours_bytes = file_size(ours);
            int w = 0, h = 0;
            std::vector<std::vector<uint8_t>> frames;
            if (!decode(ours, w, h, frames) || !write_whole(whole, w, h, frames)) {
                row.failure = "our GIF did not decode";
            } else {
                row.whole_bytes = file_size(whole);
                std::vector<std::vector<uint8_t>> again;
                int w2 = 0, h2 = 0;
                row.decoded_same = decode(whole, w2, h2, again) && again == frames && int(frames.size()) == row.frames;
            }
        }
        if (row.failure.empty() && gifsicle.empty()) row.failure = "gifsicle is not installed";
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
        for (const std::string& p : {ours, whole, peer}) std::remove(p.c_str());
        rows.push_back(row);
    }
    return rows;
}
