// Writes the sample figures of this directory but duck, house and truck,
// which kvirl-import made from models (docs/gallery/README.md gives the
// commands). Not part of the build:
//   c++ -std=c++20 -O2 -o /tmp/make_figures figures/make_figures.cpp && /tmp/make_figures figures
//
// Every point stays within 200 of the origin, well clear of the distance
// of 349 at which the perspective division of some orientation fails.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

struct Point {
    int x, y, z, pen;
};

using Figure = std::vector<Point>;

static const double PI = 3.14159265358979323846;

static int round_int(double v) { return int(std::lround(v)); }

static void write(const std::string& dir, const char* name, const Figure& f) {
    std::string path = dir + "/" + name;
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        return;
    }
    for (const Point& p : f) std::fprintf(out, "%d,%d,%d,%d\n", p.x, p.y, p.z, p.pen);
    std::fclose(out);
    std::printf("%s: %zu points\n", path.c_str(), f.size());
}

// A polyline: move to the first point, lines to the others in one colour.
static void polyline(Figure& f, const std::vector<Point>& corners, int colour) {
    for (size_t i = 0; i < corners.size(); ++i)
        f.push_back({corners[i].x, corners[i].y, corners[i].z, i == 0 ? 0 : colour});
}

static Figure cube() {
    const int s = 80;  // corner distance sqrt(3) * 80 = 139
    Figure f;
    polyline(f, {{-s, -s, -s, 0}, {s, -s, -s, 0}, {s, -s, s, 0}, {-s, -s, s, 0}, {-s, -s, -s, 0}}, 9);
    polyline(f, {{-s, s, -s, 0}, {s, s, -s, 0}, {s, s, s, 0}, {-s, s, s, 0}, {-s, s, -s, 0}}, 12);
    for (int c = 0; c < 4; ++c) {
        int x = (c == 1 || c == 2) ? s : -s;
        int z = (c >= 2) ? s : -s;
        polyline(f, {{x, -s, z, 0}, {x, s, z, 0}}, 14);
    }
    return f;
}

static Figure pyramid() {
    const int b = 90, base_y = -60, apex_y = 120;  // farthest corner: sqrt(90^2 + 90^2 + 60^2) = 141
    Figure f;
    polyline(f, {{-b, base_y, -b, 0}, {b, base_y, -b, 0}, {b, base_y, b, 0}, {-b, base_y, b, 0}, {-b, base_y, -b, 0}}, 10);
    // The four slanted edges, each from the apex, so that only moves lie between them.
    const int corners[4][2] = {{-b, -b}, {b, -b}, {b, b}, {-b, b}};
    for (const auto& c : corners) polyline(f, {{0, apex_y, 0, 0}, {c[0], base_y, c[1], 0}}, 13);
    f.push_back({0, apex_y, 0, -15});  // the apex as a white point
    return f;
}

static Figure globe() {
    const double r = 150;
    Figure f;
    // Meridians every 30 degrees, pole to pole.
    for (int m = 0; m < 12; ++m) {
        double lon = m * 30 * PI / 180;
        for (int k = 0; k <= 18; ++k) {
            double lat = (-90 + k * 10) * PI / 180;
            f.push_back({round_int(r * std::cos(lat) * std::sin(lon)), round_int(r * std::sin(lat)),
                         round_int(r * std::cos(lat) * std::cos(lon)), k == 0 ? 0 : 11});
        }
    }
    // Parallels every 30 degrees of latitude; the equator in yellow.
    for (int p = -2; p <= 2; ++p) {
        double lat = p * 30 * PI / 180;
        for (int k = 0; k <= 36; ++k) {
            double lon = k * 10 * PI / 180;
            f.push_back({round_int(r * std::cos(lat) * std::sin(lon)), round_int(r * std::sin(lat)),
                         round_int(r * std::cos(lat) * std::cos(lon)), k == 0 ? 0 : (p == 0 ? 14 : 9)});
        }
    }
    f.push_back({0, 165, 0, -15});  // the poles, just off the surface
    f.push_back({0, -165, 0, -15});
    return f;
}

static Figure axes() {
    const int l = 160, h = 14;  // axis length and arrowhead size
    Figure f;
    // x in light red, y in light green, z in light blue; each with an arrowhead.
    polyline(f, {{-l, 0, 0, 0}, {l, 0, 0, 0}, {l - h, h, 0, 0}}, 12);
    polyline(f, {{l, 0, 0, 0}, {l - h, -h, 0, 0}}, 12);
    polyline(f, {{0, -l, 0, 0}, {0, l, 0, 0}, {h, l - h, 0, 0}}, 10);
    polyline(f, {{0, l, 0, 0}, {-h, l - h, 0, 0}}, 10);
    polyline(f, {{0, 0, -l, 0}, {0, 0, l, 0}, {0, h, l - h, 0}}, 9);
    polyline(f, {{0, 0, l, 0}, {0, -h, l - h, 0}}, 9);
    f.push_back({0, 0, 0, -15});  // the origin
    return f;
}

// Single points only: a shell of stars in every colour but black.
static Figure stars() {
    Figure f;
    unsigned seed = 12345;
    auto next = [&seed]() {  // a small linear congruential generator, the same sequence every time
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65536.0;
    };
    for (int i = 0; i < 400; ++i) {
        double u = next() * 2 - 1;       // cos of the polar angle, uniform on the sphere
        double phi = next() * 2 * PI;
        double r = 110 + next() * 80;    // 110..190
        double s = std::sqrt(1 - u * u);
        int colour = 1 + i % 15;
        f.push_back({round_int(r * s * std::cos(phi)), round_int(r * u), round_int(r * s * std::sin(phi)), -colour});
    }
    return f;
}

// Exactly 2100 points: one closed line winding 25 times around a torus
// while it goes round once, its colour stepping through the palette.
static Figure torus_knot() {
    const int n = 2100;
    const double big = 130, small = 50;  // farthest point 180 from the origin
    Figure f;
    for (int i = 0; i < n; ++i) {
        double t = double(i) / (n - 1);  // the last point meets the first
        double u = 2 * PI * t, v = 2 * PI * 25 * t;
        double ring = big + small * std::cos(v);
        int colour = 1 + (i * 15) / n;   // 1..15
        f.push_back({round_int(ring * std::cos(u)), round_int(small * std::sin(v)), round_int(ring * std::sin(u)),
                     i == 0 ? 0 : colour});
    }
    return f;
}

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    write(dir, "cube.txt", cube());
    write(dir, "pyramid.txt", pyramid());
    write(dir, "globe.txt", globe());
    write(dir, "axes.txt", axes());
    write(dir, "stars.txt", stars());
    write(dir, "big2100.txt", torus_knot());
    return 0;
}
