// The GIF comparison of kvirl-bench: every gallery scene recorded by
// kvirl-record (its whole run timed), against gifsicle -O3 run on the
// same frames as a plain writer stores them (every frame whole, as
// kvirl-record's GIFs were before they stored differences).
#pragma once

#include <string>
#include <vector>

struct GalleryScene {
    const char* name;  // figures/NAME.txt
    int frames;        // as the gallery recorded it with --aspect
};
extern const std::vector<GalleryScene> GALLERY_SCENES;

// The sizes every scene is recorded at.
struct GifSize {
    const char* name;                 // as the table shows it
    std::vector<std::string> options;  // kvirl-record's options for it
};
extern const std::vector<GifSize> GIF_SIZES;

struct GifRow {
    std::string scene;
    std::string size;  // GifSize::name
    int frames = 0;
    long ours_bytes = -1, whole_bytes = -1, peer_bytes = -1;  // -1: not measured
    double ours_ms = -1, peer_ms = -1;                         // the fastest run
    bool decoded_same = false;  // our GIF decodes to the frames of the plain one
    std::string failure;        // why the row is missing
};

// Runs every scene at every size repetitions times (at most max_frames frames each, 0:
// the gallery's own) in dir; gifsicle is looked for on PATH.
std::vector<GifRow> measure_gif_rows(const std::string& source_dir, const std::string& dir, int repetitions,
                                     int max_frames);
