// Scene generation and the renderer's walk, for the benchmarks.
#include "bench/scenes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ega/ega.h"
#include "figure/projection.h"
#include "figure/render.h"
#include "figure/transform.h"
#include "host/headless_host.h"
#include "pc/host.h"

// Angle sets chosen so that, over the cycle, lines of every slope and
// both directions occur, and near points leave the screen (clipping).
const std::vector<Angles> SCENE_ANGLES = {
    {0, 0, 0}, {25, 40, 10}, {70, 135, 20}, {110, 200, 300}, {160, 250, 45}, {300, 330, 170},
};

// lround rounds to the nearest integer, halves away from zero, where a plain cast would cut toward
// zero and pull the shapes inward.
static FigurePoint point(double x, double y, double z, int pen) {
    return {int16_t(std::lround(x)), int16_t(std::lround(y)), int16_t(std::lround(z)), int16_t(pen)};
}

constexpr double PI = 3.14159265358979323846;

Figure make_cube() {
    const double h = 100;
    auto c = [&](int i, int pen) {  // corner i: bit 0 x, bit 1 y, bit 2 z
        return point(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h, pen);
    };
    // The corner order 0, 1, 3, 2, 0 changes one bit a step, so each line is an edge and never a
    // diagonal. Pen 0 moves to the start of a face or edge without drawing.
    return {c(0, 0), c(1, 14), c(3, 14), c(2, 14), c(0, 14),   // back face
            c(4, 0), c(5, 10), c(7, 10), c(6, 10), c(4, 10),   // front face
            c(0, 0), c(4, 12), c(1, 0), c(5, 12),              // edges between them
            c(3, 0), c(7, 12), c(2, 0), c(6, 12)};
}

Figure make_globe() {
    const double r = 150;
    Figure f;
    for (int m = 0; m < 12; ++m) {            // meridians: pole to pole in 24 steps
        double lon = 2 * PI * m / 12;
        // The latitude runs only from -90 to 90 degrees, so a meridian is a half circle and the 12
        // of them stand 30 degrees apart.
        for (int s = 0; s <= 24; ++s) {
            double lat = PI * s / 24 - PI / 2;
            f.push_back(point(r * std::cos(lat) * std::cos(lon), r * std::sin(lat),
                              r * std::cos(lat) * std::sin(lon), s == 0 ? 0 : 9));
        }
    }
    for (int p = -2; p <= 2; ++p) {           // parallels at -60, -30, 0, 30, 60 degrees
        double lat = PI * p / 6;
        // Step 36 repeats the position of step 0, which closes the circle; without it the last of
        // the 36 lines would be missing.
        for (int s = 0; s <= 36; ++s) {
            double lon = 2 * PI * s / 36;
            f.push_back(point(r * std::cos(lat) * std::cos(lon), r * std::sin(lat),
                              r * std::cos(lat) * std::sin(lon), s == 0 ? 0 : (p == 0 ? 14 : 11)));
        }
    }
    f.push_back(point(0, r + 20, 0, -15));    // the poles' markers, single points
    f.push_back(point(0, -r - 20, 0, -15));
    return f;
}

static Figure make_torus() {
    const double big = 110, small = 45;
    Figure f;
    for (int u = 0; u < 42; ++u) {            // 42 rings round the tube, 24 lines each
        double a = 2 * PI * u / 42;
        // As on the globe, the last step returns to the start and pen 0 at v = 0 keeps
        // neighbouring rings unconnected.
        for (int v = 0; v <= 24; ++v) {
            double b = 2 * PI * v / 24;
            double rr = big + small * std::cos(b);
            f.push_back(point(rr * std::cos(a), small * std::sin(b), rr * std::sin(a), v == 0 ? 0 : 2 + u % 6));
        }
    }
    for (int v = 0; v < 25; ++v) {            // 25 circles along the tube, 41 lines each
        double b = 2 * PI * v / 25;
        double rr = big + small * std::cos(b);
        for (int u = 0; u <= 41; ++u) {
            double a = 2 * PI * u / 41;
            f.push_back(point(rr * std::cos(a), small * std::sin(b), rr * std::sin(a), u == 0 ? 0 : 9 + v % 7));
        }
    }
    return f;  // 1050 + 1050 points
}

static Figure make_spiral() {
    const double r = 170;
    Figure f;
    for (int i = 0; i < MAX_POINTS; ++i) {    // 20 turns from pole to pole, one line per point
        // Dividing by MAX_POINTS - 1 makes t reach exactly 1, so the last point lies on the other
        // pole.
        double t = double(i) / (MAX_POINTS - 1);
        double lat = PI * t - PI / 2, lon = 2 * PI * 20 * t;
        // The colour follows the turn: i * 20 / MAX_POINTS runs from 0 to 19, so turns 0 to 14
        // take pens 1 to 15 and turns 15 to 19 take 1 to 5 again.
        int pen = i == 0 ? 0 : 1 + (i * 20 / MAX_POINTS) % 15;
        f.push_back(point(r * std::cos(lat) * std::cos(lon), r * std::sin(lat), r * std::cos(lat) * std::sin(lon), pen));
    }
    return f;
}

static Figure make_knot() {
    Figure f;
    for (int i = 0; i < 1800; ++i) {          // a closed curve of 1800 lines ...
        // At i = 1799, t is a full 2 * PI and the curve is back at its first point.
        double t = 2 * PI * i / 1799;
        f.push_back(point(160 * std::sin(3 * t), 150 * std::sin(4 * t + 0.5), 140 * std::sin(5 * t + 1.0),
                          i == 0 ? 0 : 1 + i / 120 % 15));
    }
    // The fixed seed and the defined wraparound of unsigned arithmetic give the same points on
    // every run. Each try takes x and y from one step of the generator and z from the next.
    unsigned s = 12345;                       // ... and 300 single points scattered in a ball
    while (f.size() < size_t(MAX_POINTS)) {
        s = s * 1103515245u + 12345u;
        double x = int(s >> 16 & 0x1FF) - 256, y = int(s >> 7 & 0x1FF) - 256;
        s = s * 1103515245u + 12345u;
        double z = int(s >> 16 & 0x1FF) - 256;
        // A point outside the ball is dropped without growing f, so the loop tries again until the
        // figure is full.
        if (x * x + y * y + z * z > 200.0 * 200.0) continue;
        // The size is made an int before the minus, as the pen must be negative to give a single
        // point: at size 1800 it is -1, at 1814 it is -15.
        f.push_back(point(x, y, z, -int(1 + f.size() % 15)));
    }
    return f;
}

Figure make_large(int which) {
    switch (which) {
    case 0: return make_torus();
    case 1: return make_spiral();
    default: return make_knot();
    }
}

// The whole spiral is made first, so the colours and spacing are those of the full figure. A count
// above its length would pad it with value-initialised points.
Figure make_spiral_prefix(int count) {
    Figure f = make_spiral();
    f.resize(size_t(count));
    return f;
}

Figure make_long_lines(int which) {
    // Longitude advances by the golden angle and latitude by the golden
    // ratio's fraction, so consecutive points lie far apart and the whole
    // sphere is covered. Radius 220 keeps every turned z far from 349.
    const double r = 110;
    const double golden = 0.6180339887498949;
    Figure f;
    for (int i = 0; i < MAX_POINTS; ++i) {
        double t = std::fmod(i * golden + which * 0.25, 1.0);
        // 2 * t - 1 is the height on a unit sphere; spreading it evenly covers the sphere evenly
        // by area. For which = 0, point 0 is at latitude -90, and point 1 has t = 0.618, height
        // 0.236 and latitude about 13.7 degrees.
        double lat = std::asin(2 * t - 1), lon = i * 2.399963229728653 + which;
        f.push_back(point(r * std::cos(lat) * std::cos(lon), r * std::sin(lat), r * std::cos(lat) * std::sin(lon),
                          i == 0 ? 0 : 9 + which));
    }
    return f;
}

size_t Scene::point_total() const {
    size_t n = 0;
    for (const Figure& f : figures) n += f.size();
    return n;
}

void bench_pc_start() {
    // Static, so that the pointer given to pc_attach_host stays valid after the return, and a
    // repeated call attaches the same object.
    static HeadlessHost host;
    pc_power_on();
    pc_attach_host(&host);
    ega_reset_state();
    render_reset();
    ega_open();
    prepare_projection();
}

void load_scene_table(const std::vector<Figure>& figures) {
    figure_table_reset();
    // Figures past MAX_FIGURES are left out without a message. make_scene needs every figure
    // loaded, because walk_frame looks up projected coordinates for each one.
    for (size_t k = 0; k < figures.size() && k < size_t(MAX_FIGURES); ++k) {
        FigureSlot& s = figure_table.slots[k];
        size_t n = figures[k].size();
        s.points = static_cast<FigurePoint*>(figure_alloc(n * sizeof(FigurePoint)));
        s.screen_x = static_cast<int16_t*>(figure_alloc(n * sizeof(int16_t)));
        s.screen_y = static_cast<int16_t*>(figure_alloc(n * sizeof(int16_t)));
        if (!s.points || !s.screen_x || !s.screen_y) {
            std::fprintf(stderr, "kvirl-bench: out of memory\n");
            std::exit(1);
        }
        for (size_t i = 0; i < n; ++i) s.points[i] = figures[k][i];
        s.point_count = int16_t(n);
        s.angle_x = s.angle_y = s.angle_z = 0;
        s.dirty = 1;
        s.active = 1;
        // The count grows only after the slot is filled, so loops up to figure_count meet complete
        // slots.
        figure_table.figure_count = int16_t(k + 1);
    }
}

void set_scene_angles(const Angles& a) {
    for (int k = 0; k < figure_table.figure_count; ++k) {
        FigureSlot& s = figure_table.slots[k];
        s.angle_x = a.x;
        s.angle_y = a.y;
        s.angle_z = a.z;
        s.dirty = 1;
    }
}

// The renderer's walk over one frame, from previous point (px, py).
static void walk_frame(const Scene& sc, size_t angle_set, int16_t& px, int16_t& py, std::vector<DrawElement>& out) {
    for (int k = int(sc.figures.size()) - 1; k >= 0; --k) {
        const Figure& f = sc.figures[size_t(k)];
        const Projected& p = sc.projected[angle_set][size_t(k)];
        for (size_t i = 0; i < f.size(); ++i) {
            // Only the low byte of the pen counts, read as signed: 200 becomes -56, a single point
            // in colour 56 & 15 = 8.
            int8_t pen = int8_t(f[i].pen & 0xFF);
            int16_t sx = p.sx[i], sy = p.sy[i];
            if (pen != 0) {
                uint8_t colour = uint8_t(std::abs(int(pen)) & 15);
                if (pen < 0) out.push_back({false, colour, sx, sy, sx, sy});
                else out.push_back({true, colour, px, py, sx, sy});
            }
            // The position moves on after every point, whatever its pen, so a line that follows a
            // move or a single point starts there. px and py are references, which carries it into
            // the next figure and the next frame.
            px = sx;
            py = sy;
        }
    }
}

Scene make_scene(const std::string& name, std::vector<Figure> figures) {
    Scene sc;
    sc.name = name;
    sc.figures = std::move(figures);
    load_scene_table(sc.figures);
    for (const Angles& a : SCENE_ANGLES) {
        std::vector<Projected> per_slot;
        set_scene_angles(a);
        for (int k = 0; k < figure_table.figure_count; ++k) {
            const FigureSlot& s = figure_table.slots[k];
            transform_figure_by_stages(k);
            // The coordinates are copied out, since the next angle set is projected through the
            // same slots and the table is reset afterwards.
            per_slot.push_back({std::vector<int16_t>(s.screen_x, s.screen_x + s.point_count),
                                std::vector<int16_t>(s.screen_y, s.screen_y + s.point_count)});
        }
        sc.projected.push_back(std::move(per_slot));
    }
    figure_table_reset();
    // previous_point at the start of the cycle: where the cycle's last frame ends.
    int16_t px = 0, py = 0;
    std::vector<DrawElement> scratch;
    // This walk is only for its end position; the elements in scratch are not used. Starting from
    // (0, 0) does no harm, as the end is the last point of figures[0] if it has points, wherever
    // the walk began.
    walk_frame(sc, SCENE_ANGLES.size() - 1, px, py, scratch);
    for (size_t a = 0; a < SCENE_ANGLES.size(); ++a) {
        std::vector<DrawElement> frame;
        // px and py are not reset between frames, so the order of the angle sets is part of the
        // result.
        walk_frame(sc, a, px, py, frame);
        sc.frames.push_back(std::move(frame));
    }
    return sc;
}

// A file that cannot be opened ends the whole program with status 1, so callers get no result to
// check; an existing file is overwritten.
void write_figure_file(const std::string& path, const Figure& f) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        std::exit(1);
    }
    for (const FigurePoint& p : f) std::fprintf(out, "%d,%d,%d,%d\n", p.x, p.y, p.z, p.pen);
    std::fclose(out);
}
