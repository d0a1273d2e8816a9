// kvirl-terminal-bytes: what the terminal host sends per frame, in symbols
// mode, for the cube and for three large figures turning, at 80 x 24 and
// 200 x 60 cells (cells 1 x 2, truecolor and 256 colours).
//
//   kvirl-terminal-bytes [--passes N]     N passes of the viewer's loop (default 600, ten seconds)
//
// The figures turn by 2, 3 and 1 degrees a pass about x, y and z (the keys
// Q Q W W W E from rest), as in the gallery. The host makes a frame every
// second pass (30 a second), so N passes give N / 2 frames; the first
// clears the screen and draws everything, the rest send the changed cells.
// For comparison, "all cells" is what each frame would be if the whole
// picture were sent every time. The time is the picture's own work per
// frame (sampling, chafa's matching, writing the bytes), on one thread of
// this process plus chafa's helpers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/scenes.h"
#include "figure/figure_table.h"
#include "figure/render.h"
#include "host/frame_clock.h"
#include "host/terminal/terminal_picture.h"
#include "pc/ega_adapter.h"

namespace {

struct Result {
    size_t first = 0;        // bytes of the first frame (clear and all)
    double mean = 0;         // mean bytes of the frames after it
    size_t most = 0;         // the largest of those
    double all_cells = 0;    // mean bytes had every frame been drawn whole
    double matched = 0;      // mean cells chafa matched per frame
    double ms = 0;           // mean time per frame, milliseconds
};

double cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

enum class Encoder : uint8_t { OWN, CHAFA };

Result measure(const std::vector<Figure>& figures, TerminalSize size, TerminalColours colours, int passes,
               TerminalPixels pixels = TerminalPixels::SYMBOLS, Encoder encoder = Encoder::OWN) {
    char* env[] = {const_cast<char*>("TERM=xterm-256color"), const_cast<char*>("COLORTERM=truecolor"), nullptr};
    TerminalMode mode{pixels, colours};
    TerminalPicture picture(mode, env);
    TerminalPicture whole(mode, env);  // the same frames, drawn whole every time
    picture.sixels_by_chafa(encoder == Encoder::CHAFA);
    whole.sixels_by_chafa(encoder == Encoder::CHAFA);
    picture.resize(size);
    whole.resize(size);
    bench_pc_start();
    load_scene_table(figures);
    std::vector<uint8_t> page(size_t(SCAN_WIDTH) * SCAN_HEIGHT);
    Result r;
    std::string out;
    int frames = 0;
    double total = 0, total_whole = 0, total_matched = 0, total_ms = 0;
    for (int pass = 0; pass < passes; ++pass) {
        set_scene_angles({int16_t(pass * 2 % 360), int16_t(pass * 3 % 360), int16_t(pass % 360)});
        draw_frame();
        if (pass % 2 != 0) continue;  // the host draws every second pass
        pc_ega_scan_out_indices(page.data());
        out.clear();
        double t0 = cpu_ms();
        picture.frame(page.data(), out);
        double t1 = cpu_ms();
        if (frames == 0) {
            r.first = out.size();
        } else {
            total += double(out.size());
            if (out.size() > r.most) r.most = out.size();
            total_matched += picture.cells_matched();
            total_ms += t1 - t0;
            std::string w;
            whole.forget();
            whole.frame(page.data(), w);
            total_whole += double(w.size());
        }
        ++frames;
    }
    figure_table_reset();
    const int n = frames > 1 ? frames - 1 : 1;
    r.mean = total / n;
    r.all_cells = total_whole / n;
    r.matched = total_matched / n;
    r.ms = total_ms / n;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int passes = 600;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc) {
            passes = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: kvirl-terminal-bytes [--passes N]\n");
            return 2;
        }
    }
    if (passes < 4) passes = 4;
    struct Case {
        const char* name;
        std::vector<Figure> figures;
    };
    const std::vector<Case> scenes = {
        {"cube", {make_cube()}},
        {"three large figures", {make_large(0), make_large(1), make_large(2)}},
    };
    const TerminalSize sizes[] = {{80, 24, 0, 0}, {200, 60, 0, 0}};
    std::printf("%d passes, a frame every second pass (30 a second); bytes per frame\n\n", passes);
    std::printf("| scene | cells | colours | first frame | mean | largest | KB/s at 30 frames/s | all cells each frame | cells matched | ms/frame |\n");
    std::printf("|---|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Case& sc : scenes)
        for (const TerminalSize& size : sizes)
            for (TerminalColours colours : {TerminalColours::TRUECOLOR, TerminalColours::INDEXED_256}) {
                Result r = measure(sc.figures, size, colours, passes);
                std::printf("| %s | %d x %d | %s | %zu | %.0f | %zu | %.1f | %.0f | %.0f | %.2f |\n", sc.name, size.cols,
                            size.rows, colours == TerminalColours::TRUECOLOR ? "truecolor" : "256", r.first, r.mean,
                            r.most, r.mean * 30 / 1024, r.all_cells, r.matched, r.ms);
                std::fflush(stdout);
            }

    // The pixel modes at 100 x 30 cells of 10 x 20 pixels: kitty's indexed
    // PNGs of the changed cells, sixels of the changed band by the own
    // encoder and by chafa.
    std::printf("\nPixel modes, 100 x 30 cells of 10 x 20 pixels; bytes per frame\n\n");
    std::printf("| scene | mode | first frame | mean | largest | KB/s at 30 frames/s | whole picture each frame | ms/frame |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
    struct PixelCase {
        const char* name;
        TerminalPixels pixels;
        Encoder encoder;
    };
    const PixelCase pixel_cases[] = {{"kitty (own, PNG)", TerminalPixels::KITTY, Encoder::OWN},
                                     {"sixels (own)", TerminalPixels::SIXELS, Encoder::OWN},
                                     {"sixels (chafa)", TerminalPixels::SIXELS, Encoder::CHAFA}};
    for (const Case& sc : scenes)
        for (const PixelCase& pc : pixel_cases) {
            Result r = measure(sc.figures, {100, 30, 1000, 600}, TerminalColours::TRUECOLOR, passes, pc.pixels, pc.encoder);
            std::printf("| %s | %s | %zu | %.0f | %zu | %.1f | %.0f | %.2f |\n", sc.name, pc.name, r.first, r.mean, r.most,
                        r.mean * 30 / 1024, r.all_cells, r.ms);
            std::fflush(stdout);
        }
    return 0;
}
