// kvirl-bench: the frame, the scan-out and the loader against their peers
// and limits, in one run, with the ratios.
//
//   kvirl-bench [--summary FILE] [--record_frames=N] [benchmark options]
//       run everything (three repetitions unless told otherwise), then print
//       the summary: markdown with the date, the machine and the tables of
//       times and ratios; --summary also writes it to FILE (whole or not at
//       all). --record_frames sets the frames of the kvirl-record runs
//       (default 2000; the test that proves the benchmarks run uses fewer).
//       --gallery_frames=N caps the frames of the GIF comparison's scenes
//       (default: the gallery's own).
//   kvirl-bench --write-figures DIR        write the scenes' figures as files
//
// Every frame benchmark cycles through the same angle sets (SCENE_ANGLES),
// one per iteration, so each figure shows lines of every slope. Ours is the
// whole frame as draw_frame does it: flip, clear, recompute every figure
// (all are dirty, as while they turn), draw through the emulated adapter,
// show. The peers draw the same elements from coordinates computed
// beforehand by the same pipeline. The record benchmarks run kvirl-record
// and record-peer (the same run as a plain SDL2 program) as processes, one
// run per repetition, and time each whole run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench/gif_rows.h"
#include "bench/peers.h"
#include "bench/record_run.h"
#include "bench/scenes.h"
#include "ega/ega.h"
#include "figure/figure_table.h"
#include "figure/loader.h"
#include "figure/render.h"
#include "figure/transform.h"
#include "pc/draw_capture.h"
#include "pc/ega_adapter.h"

namespace {

std::vector<Scene> scenes;         // cube, globe, large: the three compared with the peers
std::vector<Scene> growth_scenes;  // 1, 2, 3 large figures; 100, 700, 2100 points
std::string temp_dir;
std::string records_file, spaces_file;
int record_frames = 2000;                    // frames of each kvirl-record run
int gallery_frames = 0;                      // at most this many frames a gallery scene; 0: the gallery's
std::vector<GifRow> gif_rows;                // the GIF comparison, measured after the benchmarks
std::vector<std::string> record_figures;     // the three figures of long lines
std::vector<std::string> kvirl_record_run, record_peer_run;  // their command lines
constexpr size_t SPACES_BYTES = 100u * 1000u * 1000u;

const Scene& find_scene(const std::string& name) {
    for (const Scene& s : scenes) if (s.name == name) return s;
    for (const Scene& s : growth_scenes) if (s.name == name) return s;
    std::fprintf(stderr, "kvirl-bench: no scene %s\n", name.c_str());
    std::exit(1);
}

// ---- the frames ------------------------------------------------------------

// One iteration per angle set in turn, every figure dirty as while they
// turn: step does the work measured.
template <class Step>
void over_angle_sets(benchmark::State& state, const Scene* sc, Step step) {
    bench_pc_start();
    load_scene_table(sc->figures);
    size_t a = 0;
    for (auto _ : state) {
        set_scene_angles(SCENE_ANGLES[a]);
        if (++a == SCENE_ANGLES.size()) a = 0;
        step();
    }
    figure_table_reset();
}

void bm_frame(benchmark::State& state, const Scene* sc) {
    over_angle_sets(state, sc, [] { draw_frame(); });
    state.counters["points"] = double(sc->point_total());
}

// The frame with a capture of its lines attached, as the window, the
// terminal and the page draw while their screen is open (an SVG may be
// asked at any frame).
void bm_frame_captured(benchmark::State& state, const Scene* sc) {
    DrawCapture capture;
    pc_draw_capture = &capture;
    over_angle_sets(state, sc, [] { draw_frame(); });
    pc_draw_capture = nullptr;
    state.counters["points"] = double(sc->point_total());
}

// The frame without the transforms: the screen arrays are the precomputed
// ones, the figures are not dirty. Shows what drawing alone costs.
void bm_draw_only(benchmark::State& state, const Scene* sc) {
    bench_pc_start();
    load_scene_table(sc->figures);
    int16_t* own_x[MAX_FIGURES];
    int16_t* own_y[MAX_FIGURES];
    for (int k = 0; k < figure_table.figure_count; ++k) {
        own_x[k] = figure_table.slots[k].screen_x;
        own_y[k] = figure_table.slots[k].screen_y;
    }
    size_t a = 0;
    for (auto _ : state) {
        for (int k = 0; k < figure_table.figure_count; ++k) {
            FigureSlot& s = figure_table.slots[k];
            s.screen_x = const_cast<int16_t*>(sc->projected[a][size_t(k)].sx.data());
            s.screen_y = const_cast<int16_t*>(sc->projected[a][size_t(k)].sy.data());
            s.dirty = 0;
        }
        if (++a == SCENE_ANGLES.size()) a = 0;
        draw_frame();
    }
    for (int k = 0; k < figure_table.figure_count; ++k) {
        figure_table.slots[k].screen_x = own_x[k];
        figure_table.slots[k].screen_y = own_y[k];
    }
    figure_table_reset();
}

// Rotate and project alone, every figure of the scene: the program's fused
// transform (fused), or the per-stage reference the tests hold it against.
void bm_transform(benchmark::State& state, const Scene* sc, bool fused) {
    over_angle_sets(state, sc, [fused] {
        for (int k = 0; k < figure_table.figure_count; ++k) fused ? transform_figure(k) : transform_figure_by_stages(k);
        benchmark::ClobberMemory();
    });
}

void bm_floor(benchmark::State& state, const Scene* sc) {
    static uint8_t buffer[FLOOR_WIDTH * FLOOR_HEIGHT];
    size_t a = 0;
    for (auto _ : state) {
        floor_draw_frame(buffer, sc->frames[a]);
        if (++a == sc->frames.size()) a = 0;
        benchmark::ClobberMemory();
    }
}

void bm_sdl(benchmark::State& state, const Scene* sc) {
    SdlPeer peer;
    std::vector<SdlFrame> frames;
    for (const auto& f : sc->frames) frames.push_back(SdlPeer::batch_frame(f));
    size_t a = 0, calls = 0;
    for (const SdlFrame& f : frames) calls += f.batches.size();
    for (auto _ : state) {
        peer.draw_frame(frames[a]);
        if (++a == frames.size()) a = 0;
    }
    state.counters["calls"] = double(calls) / double(frames.size());
}

// ---- kvirl-record against a plain SDL2 program -----------------------------

// One whole run of the command per iteration.
void bm_record(benchmark::State& state, const std::vector<std::string>* command) {
    for (auto _ : state) {
        int status = run_quietly(*command);
        if (status != 0) {
            std::fprintf(stderr, "kvirl-bench: RUN FAILED (status %d): %s\n", status, (*command)[0].c_str());
            state.SkipWithError("the run failed");
            break;
        }
    }
    state.counters["frames"] = double(record_frames);
}

// ---- scan-out --------------------------------------------------------------

constexpr size_t INDEX_BYTES = size_t(SCAN_WIDTH) * SCAN_HEIGHT;

// A drawn page on display: the large scene's first frame.
void show_large_frame() {
    bench_pc_start();
    load_scene_table(find_scene("large").figures);
    draw_frame();
    figure_table_reset();
}

// The scan-out every host makes of every frame it shows: the page to
// colour indices.
void bm_scan_out_indices(benchmark::State& state) {
    show_large_frame();
    std::vector<uint8_t> out(INDEX_BYTES);
    for (auto _ : state) {
        pc_ega_scan_out_indices(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(INDEX_BYTES));
}

void bm_memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(INDEX_BYTES, 0x07), to(from.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(from.data());
        std::memcpy(to.data(), from.data(), INDEX_BYTES);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(INDEX_BYTES));
}

// ---- loading ---------------------------------------------------------------

// The loader warns on standard output for a full figure; keep that out of
// the report while the loop runs.
struct QuietStdout {
    int saved;
    QuietStdout() {
        std::fflush(stdout);
        saved = dup(1);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        close(null_fd);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

void bm_load(benchmark::State& state, const std::string* path) {
    figure_table_reset();
    QuietStdout quiet;
    for (auto _ : state) {
        load_figure(path->c_str(), 0);
        figure_table_reset();
    }
}

void bm_read(benchmark::State& state, const std::string* path) {
    std::vector<char> buffer(SPACES_BYTES + 64);
    std::memset(buffer.data(), 0, buffer.size());
    for (auto _ : state) {
        int fd = open(path->c_str(), O_RDONLY);
        size_t got = 0;
        ssize_t n;
        while ((n = read(fd, buffer.data() + got, buffer.size() - got)) > 0) got += size_t(n);
        close(fd);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(got);
    }
}

void make_load_files() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvirl-bench-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    char* made = mkdtemp(name.data());
    if (!made) {
        std::perror("kvirl-bench: mkdtemp");
        std::exit(1);
    }
    temp_dir = made;
    records_file = temp_dir + "/records2100.txt";
    write_figure_file(records_file, make_large(1));
    spaces_file = temp_dir + "/spaces.txt";
    FILE* f = std::fopen(spaces_file.c_str(), "w");
    std::vector<char> block(1u << 20, ' ');
    for (size_t left = SPACES_BYTES; left > 0;) {
        size_t n = left < block.size() ? left : block.size();
        std::fwrite(block.data(), 1, n, f);
        left -= n;
    }
    std::fputs("10,-20,0,15\n", f);
    std::fclose(f);
    record_figures = write_record_figures(temp_dir);
    kvirl_record_run = kvirl_record_command(record_frames, record_figures);
    record_peer_run = record_peer_command(record_frames, record_figures);
}

void remove_load_files() {
    if (temp_dir.empty()) return;
    std::remove(records_file.c_str());
    std::remove(spaces_file.c_str());
    for (const std::string& f : record_figures) std::remove(f.c_str());
    rmdir(temp_dir.c_str());
}

// Interrupted (Ctrl-C, a closed pipe): the 100 MB file goes too. The paths
// are copied where the handler can reach them without allocating; the
// folder is last.
constexpr int SIGNAL_PATHS = 6;
char signal_paths[SIGNAL_PATHS][4096];

void remove_and_reraise(int sig) {
    for (int i = 0; i + 1 < SIGNAL_PATHS; ++i) unlink(signal_paths[i]);
    rmdir(signal_paths[SIGNAL_PATHS - 1]);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void remove_load_files_on_signals() {
    const std::string* paths[SIGNAL_PATHS] = {&records_file,      &spaces_file,       &record_figures[0],
                                              &record_figures[1], &record_figures[2], &temp_dir};
    for (int i = 0; i < SIGNAL_PATHS; ++i)
        std::snprintf(signal_paths[i], sizeof signal_paths[i], "%s", paths[i]->c_str());
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, remove_and_reraise);
}

// ---- the summary -------------------------------------------------------------

// The console report as usual, and every run's time per iteration kept.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}
    std::map<std::string, double> ns;  // benchmark name -> real nanoseconds per iteration, fastest repetition
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
            double t = r.real_accumulated_time * 1e9 / double(r.iterations);
            std::string name = r.benchmark_name();
            name = name.substr(0, name.find("/iterations:"));  // the record runs carry their settings in the name
            auto [it, added] = ns.emplace(name, t);
            if (!added && t < it->second) it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    bool has(const std::string& n) const { return ns.count(n) != 0; }
    double at(const std::string& n) const { return ns.at(n); }
};

std::string micros(const SummaryReporter& r, const std::string& name, double unit = 1000.0) {
    if (!r.has(name)) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", r.at(name) / unit);
    return b;
}

std::string ratio(const SummaryReporter& r, const std::string& a, const std::string& b, double at_most = 0) {
    if (!r.has(a) || !r.has(b)) return "-";
    char s[48];
    double q = r.at(a) / r.at(b);
    std::snprintf(s, sizeof s, "%.3f%s", q, at_most <= 0 ? "" : (q <= at_most ? " met" : " MISSED"));
    return s;
}

// Within 15 % of the expected multiple.
std::string verdict_near(double q, double expected) {
    char s[48];
    std::snprintf(s, sizeof s, "%.3f%s", q, q >= expected * 0.85 && q <= expected * 1.15 ? " met" : " MISSED");
    return s;
}

// printf onto the end of a string.
[[gnu::format(printf, 2, 3)]] void add(std::string& out, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out += buffer;
}

// Targets of the ratios.
constexpr double FRAME_TO_SDL = 0.35;        // every scene, the whole frame against SDL2
constexpr double LARGE_TO_FLOOR = 1.3;       // the large scene, the whole frame against the floor
constexpr double RECORD_TO_PLAIN_SDL = 0.3;  // kvirl-record against the plain SDL2 program
constexpr double GIF_TO_PEER_SIZE = 1.0;     // our GIF against gifsicle -O3's of the plain GIF
constexpr double PEER_TO_GIF_TIME = 5.0;     // gifsicle -O3's time against kvirl-record's whole run

std::string machine_line();

const char* scan_path_name(ScanPath p) {
    switch (p) {
    case ScanPath::AVX2: return "AVX2";
    case ScanPath::GFNI: return "GFNI";
    case ScanPath::WASM_SIMD: return "wasm SIMD";
    default: return "scalar";
    }
}

std::string summary(const SummaryReporter& r, int repetitions) {
    std::string out;
    add(out, "# kvirl-bench summary\n\n");
    add(out, "%s. Real time, the fastest of %d repetitions; microseconds per frame or call unless a column says otherwise.\n",
        machine_line().c_str(), repetitions);

    add(out, "\n## Frames\n\n");
    add(out, "| scene | points | ours: frame | ours: frame, SVG capture attached | ours: drawing only | SDL2 | floor | "
             "ours/SDL2 (<= %.2f) | ours/floor (<= %.1f on large) |\n",
        FRAME_TO_SDL, LARGE_TO_FLOOR);
    add(out, "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Scene& s : scenes)
        add(out, "| %s | %zu | %s | %s | %s | %s | %s | %s | %s |\n", s.name.c_str(), s.point_total(),
            micros(r, "frame/" + s.name).c_str(), micros(r, "frame_svg/" + s.name).c_str(),
            micros(r, "draw_only/" + s.name).c_str(),
            micros(r, "sdl/" + s.name).c_str(), micros(r, "floor/" + s.name).c_str(),
            ratio(r, "frame/" + s.name, "sdl/" + s.name, FRAME_TO_SDL).c_str(),
            ratio(r, "frame/" + s.name, "floor/" + s.name, s.name == "large" ? LARGE_TO_FLOOR : 0).c_str());

    add(out, "\n## kvirl-record against a plain SDL2 program\n\n");
    add(out, "| run | frames | kvirl-record (ms) | plain SDL2 (ms) | ratio (<= %.1f) |\n|---|---:|---:|---:|---:|\n",
        RECORD_TO_PLAIN_SDL);
    add(out, "| three 2100-point figures of long lines, keys %s | %d | %s | %s | %s |\n", RECORD_KEYS, record_frames,
        micros(r, "record/kvirl_record", 1e6).c_str(), micros(r, "record/sdl_peer", 1e6).c_str(),
        ratio(r, "record/kvirl_record", "record/sdl_peer", RECORD_TO_PLAIN_SDL).c_str());

    add(out, "\n## GIF recordings against gifsicle -O3\n\n");
    add(out, "Each gallery figure recorded at 640x350 and with --aspect (16 colours; rows repeated) and --size 640x480 "
             "(the palette of blends, smoothed rows), keys QQWWWE, 150 frames (90 globe, "
             "80 big2100, 60 each model). Ours: kvirl-record's GIF, the whole run timed. gifsicle -O3: run on the same frames stored whole (the plain GIF, as "
             "kvirl-record wrote them before), its run timed. Sizes in bytes, times in ms.\n\n");
    add(out, "| scene | size | frames | plain GIF | ours | gifsicle -O3 | size ours/gifsicle (<= %.1f) | ours (ms) | gifsicle (ms) | "
             "time gifsicle/ours (>= %.0f) |\n|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n",
        GIF_TO_PEER_SIZE, PEER_TO_GIF_TIME);
    for (const GifRow& g : gif_rows) {
        if (!g.failure.empty()) {
            add(out, "| %s | %s | %d | %ld | %ld | %s | | %.1f | | |\n", g.scene.c_str(), g.size.c_str(), g.frames,
                g.whole_bytes, g.ours_bytes,
                g.failure.c_str(), g.ours_ms);
            continue;
        }
        double size_ratio = double(g.ours_bytes) / double(g.peer_bytes), time_ratio = g.peer_ms / g.ours_ms;
        add(out, "| %s | %s | %d | %ld | %ld | %ld | %.3f %s | %.1f | %.1f | %.1f %s |\n", g.scene.c_str(),
            g.size.c_str(), g.frames,
            g.whole_bytes, g.ours_bytes, g.peer_bytes, size_ratio, size_ratio <= GIF_TO_PEER_SIZE ? "met" : "MISSED",
            g.ours_ms, g.peer_ms, time_ratio, time_ratio >= PEER_TO_GIF_TIME ? "met" : "MISSED");
    }

    add(out, "\n## Scan-out and loading\n\n| measure | ours | limit | ratio (target) |\n|---|---:|---:|---:|\n");
    add(out, "| scan-out 640x350 to colour indices (%s), as every host does it, vs memcpy of those 224000 bytes | %s | %s | %s |\n",
        scan_path_name(pc_ega_scan_path_best()), micros(r, "scan_out/indices").c_str(),
        micros(r, "scan_out/memcpy").c_str(), ratio(r, "scan_out/indices", "scan_out/memcpy").c_str());
    add(out, "| load 100 MB of spaces and one record vs read() | %s | %s | %s (<= 2) |\n",
        micros(r, "load/spaces_100MB").c_str(), micros(r, "load/read_100MB").c_str(),
        ratio(r, "load/spaces_100MB", "load/read_100MB", 2.0).c_str());
    add(out, "| load 2100 records | %s | | |\n", micros(r, "load/records_2100").c_str());
    add(out, "| rotate and project the large scene: fused transform vs the per-stage reference | %s | %s | %s |\n",
        micros(r, "transform/fused").c_str(), micros(r, "transform/stages").c_str(),
        ratio(r, "transform/fused", "transform/stages").c_str());

    add(out, "\n## Growth\n\n| growth | frame | ratio to the first | target |\n|---|---:|---:|---:|\n");
    const char* figs[] = {"growth/figures_1", "growth/figures_2", "growth/figures_3"};
    for (int i = 0; i < 3; ++i) {
        std::string q = r.has(figs[i]) && r.has(figs[0]) ? verdict_near(r.at(figs[i]) / r.at(figs[0]), i + 1) : "-";
        add(out, "| %d %s of one large figure | %s | %s | %d (+-15 %%) |\n", i + 1, i ? "copies" : "copy",
            micros(r, figs[i]).c_str(), q.c_str(), i + 1);
    }
    if (r.has("growth/empty") && r.has(figs[0]) && r.has(figs[2])) {
        double e = r.at("growth/empty");
        add(out, "| 3 against 1, the empty frame's %.1f us (flip, clear, show) taken off | | %s | 3 (+-15 %%) |\n",
            e / 1000.0, verdict_near((r.at(figs[2]) - e) / (r.at(figs[0]) - e), 3).c_str());
    }
    const char* pts[] = {"growth/points_100", "growth/points_700", "growth/points_2100"};
    const int counts[] = {100, 700, 2100};
    for (int i = 0; i < 3; ++i) {
        std::string per = "-";
        if (r.has(pts[i]) && r.has("growth/empty")) {
            char b[32];
            std::snprintf(b, sizeof b, "%.1f ns/point", (r.at(pts[i]) - r.at("growth/empty")) / counts[i]);
            per = b;
        }
        add(out, "| one figure of %d points | %s | %s | %s |\n", counts[i], micros(r, pts[i]).c_str(),
            ratio(r, pts[i], pts[0]).c_str(), per.c_str());
    }
    return out;
}

// The summary into path: written to a temporary file beside it, then
// renamed, so the file is whole or left as it was.
bool write_summary(const std::string& path, const std::string& text) {
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) {
        std::perror(("kvirl-bench: " + temp).c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::perror(("kvirl-bench: " + path).c_str());
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// ---- checks before measuring -----------------------------------------------

// Draws every scene's cycle through the program, then compares each frame
// with the floor's buffer: the floor must set exactly the program's pixels.
void check_floor_pixels() {
    static uint8_t floor_buffer[FLOOR_WIDTH * FLOOR_HEIGHT];
    static uint8_t ours[SCAN_WIDTH * SCAN_HEIGHT];
    std::printf("Floor against the program, pixel by pixel, over the angle sets (pixels lit: ours, SDL2):\n");
    SdlPeer sdl;
    for (const Scene& s : scenes) {
        bench_pc_start();
        load_scene_table(s.figures);
        size_t differing = 0, lit = 0, sdl_lit = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t a = 0; a < SCENE_ANGLES.size(); ++a) {
                set_scene_angles(SCENE_ANGLES[a]);
                draw_frame();
                if (pass == 0) continue;  // the first cycle sets previous_point as the cycle leaves it
                pc_ega_scan_out_indices(ours);
                floor_draw_frame(floor_buffer, s.frames[a]);
                sdl.draw_frame(SdlPeer::batch_frame(s.frames[a]));
                for (uint8_t p : sdl.pixels()) sdl_lit += p != 0;
                for (int i = 0; i < SCAN_WIDTH * SCAN_HEIGHT; ++i) {
                    differing += ours[i] != floor_buffer[i];
                    lit += ours[i] != 0;
                }
            }
        }
        figure_table_reset();
        std::printf("  %-6s %s, %zu pixels differ (pixels lit: %zu, %zu)\n", s.name.c_str(),
                    differing ? "DIFFERENT" : "same", differing, lit, sdl_lit);
    }
}

std::string machine_line() {
    std::time_t now = std::time(nullptr);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    utsname u{};
    uname(&u);
    std::string cpu = "unknown processor";
    if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "model name", 10) == 0) {
                const char* c = std::strchr(line, ':');
                if (c) cpu = c + 2;
                cpu.erase(cpu.find_last_not_of("\n ") + 1);
                break;
            }
        std::fclose(f);
    }
    std::string pinned = "not pinned to a processor";
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) pinned = "pinned to processor " + std::to_string(c);
    std::string line;
    add(line, "One run, %s, %s, %ld processors, %s %s, %s", date, cpu.c_str(), sysconf(_SC_NPROCESSORS_ONLN),
        u.sysname, u.release, pinned.c_str());
    return line;
}

int write_figures(const std::string& dir) {
    write_figure_file(dir + "/cube.txt", make_cube());
    write_figure_file(dir + "/globe.txt", make_globe());
    write_figure_file(dir + "/torus.txt", make_large(0));
    write_figure_file(dir + "/spiral.txt", make_large(1));
    write_figure_file(dir + "/knot.txt", make_large(2));
    write_record_figures(dir);  // long-lines-1.txt .. long-lines-3.txt
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-figures") == 0) return write_figures(argv[2]);
    bool colour = isatty(1);  // as the library decides, but the report is ours
    std::string summary_file;
    // Our own options come out of the list; the rest goes to the library.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--summary") == 0 && i + 1 < argc) {
            summary_file = argv[++i];
            continue;
        }
        if (std::strncmp(argv[i], "--summary=", 10) == 0) {
            summary_file = argv[i] + 10;
            continue;
        }
        if (std::strncmp(argv[i], "--record_frames=", 16) == 0) {
            record_frames = std::atoi(argv[i] + 16);
            if (record_frames < 1) {
                std::fprintf(stderr, "kvirl-bench: --record_frames wants a number of frames, 1 or more\n");
                return 2;
            }
            continue;
        }
        if (std::strncmp(argv[i], "--gallery_frames=", 17) == 0) {
            gallery_frames = std::atoi(argv[i] + 17);
            if (gallery_frames < 1) {
                std::fprintf(stderr, "kvirl-bench: --gallery_frames wants a number of frames, 1 or more\n");
                return 2;
            }
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_color=", 18) == 0) {
            std::string v = argv[i] + 18;
            colour = v == "true" || v == "yes" || v == "1" || v == "always" || (v == "auto" && isatty(1));
        }
        args.push_back(argv[i]);
    }
    // Three repetitions unless told otherwise: the summary takes the fastest,
    // which a busy machine disturbs least.
    std::string repetitions = "--benchmark_repetitions=3";
    int repetition_count = 3;
    bool repetitions_given = false;
    for (char* a : args)
        if (std::strncmp(a, "--benchmark_repetitions=", 24) == 0) {
            repetitions_given = true;
            repetition_count = std::atoi(a + 24);
        }
    if (!repetitions_given) args.push_back(repetitions.data());
    int arg_count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&arg_count, args.data());
    if (benchmark::ReportUnrecognizedArguments(arg_count, args.data())) return 1;

    std::printf("kvirl-bench: %s\n", machine_line().c_str());
    bench_pc_start();
    scenes.push_back(make_scene("cube", {make_cube()}));
    scenes.push_back(make_scene("globe", {make_globe()}));
    scenes.push_back(make_scene("large", {make_large(0), make_large(1), make_large(2)}));
    growth_scenes.push_back(make_scene("figures_1", {make_large(0)}));
    growth_scenes.push_back(make_scene("figures_2", {make_large(0), make_large(0)}));
    growth_scenes.push_back(make_scene("figures_3", {make_large(0), make_large(0), make_large(0)}));
    growth_scenes.push_back(make_scene("empty", {}));
    for (int n : {100, 700, 2100}) growth_scenes.push_back(make_scene("points_" + std::to_string(n), {make_spiral_prefix(n)}));
    check_floor_pixels();
    make_load_files();
    remove_load_files_on_signals();

    for (const Scene& s : scenes) {
        benchmark::RegisterBenchmark(("frame/" + s.name).c_str(), bm_frame, &s)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("draw_only/" + s.name).c_str(), bm_draw_only, &s)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("frame_svg/" + s.name).c_str(), bm_frame_captured, &s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("sdl/" + s.name).c_str(), bm_sdl, &s)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("floor/" + s.name).c_str(), bm_floor, &s)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("record/kvirl_record", bm_record, &kvirl_record_run)
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("record/sdl_peer", bm_record, &record_peer_run)
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("scan_out/indices", bm_scan_out_indices)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("scan_out/memcpy", bm_memcpy)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("load/records_2100", bm_load, &records_file)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("load/spaces_100MB", bm_load, &spaces_file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/read_100MB", bm_read, &spaces_file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("transform/fused", bm_transform, &find_scene("large"), true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("transform/stages", bm_transform, &find_scene("large"), false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("growth/empty", bm_frame, &find_scene("empty"))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("growth/figures_1", bm_frame, &find_scene("figures_1"))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("growth/figures_2", bm_frame, &find_scene("figures_2"))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("growth/figures_3", bm_frame, &find_scene("figures_3"))->Unit(benchmark::kMicrosecond);
    for (int n : {100, 700, 2100}) {
        std::string name = "points_" + std::to_string(n);
        benchmark::RegisterBenchmark(("growth/" + name).c_str(), bm_frame, &find_scene(name))->Unit(benchmark::kMicrosecond);
    }

    SummaryReporter reporter(colour);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("GIF recordings of the gallery scenes against gifsicle -O3 (%d repetitions)...\n", repetition_count);
    gif_rows = measure_gif_rows(KVIRL_SOURCE_DIR, temp_dir, repetition_count < 1 ? 1 : repetition_count, gallery_frames);
    for (const GifRow& g : gif_rows) {
        bool broken = g.ours_bytes < 0 || (g.whole_bytes >= 0 && !g.decoded_same) ||
                      g.failure.rfind("kvirl-record", 0) == 0 || g.failure.rfind("our GIF", 0) == 0;
        if (broken) std::printf("  %s %s: GIF FAILED: %s\n", g.scene.c_str(), g.size.c_str(), g.failure.empty() ? "frames differ" : g.failure.c_str());
    }
    std::string text = summary(reporter, repetition_count);
    std::printf("\n%s", text.c_str());
    benchmark::Shutdown();
    remove_load_files();
    if (!summary_file.empty() && !write_summary(summary_file, text)) return 1;
    return 0;
}
