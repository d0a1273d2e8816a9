// Scenes of the benchmarks: the figures, the angles they are drawn at, and
// what every peer needs to draw the same frames.
//
// The figures are generated here, not read from figures/, so that every
// run measures the same points. The screen coordinates the peers draw are
// computed once by the program's own pipeline, stage by stage
// (transform_figure_by_stages), and the walk over the points follows the
// renderer's rules: figures last one first, previous_point carried across figures
// and frames, pen byte 0 moves, 1..127 draws a line, -128..-1 a point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "figure/figure_table.h"

using Figure = std::vector<FigurePoint>;

struct Angles {
    int16_t x, y, z;
};

// The angles every scene is drawn at, in turn, one set per frame.
extern const std::vector<Angles> SCENE_ANGLES;

Figure make_cube();                    // 8 corners, 12 edges: 16 points
Figure make_globe();                   // meridians, parallels and poles: 491 points
Figure make_large(int which);          // 0 torus, 1 spiral sphere, 2 knot with stars: 2100 points each
Figure make_spiral_prefix(int count);  // the first count points of make_large(1)
// 2100 points on a sphere of radius 220, each far from the one before, as
// one polyline in colour 9 + which: long lines across the screen, many of
// them clipped (which 0..2 gives three different figures).
Figure make_long_lines(int which);

// One element of a frame as the renderer draws it.
struct DrawElement {
    bool is_line;         // true: line from (x1, y1); false: the point (x2, y2) alone
    uint8_t colour;       // 0..15
    int16_t x1, y1, x2, y2;
};

// Screen coordinates of one figure at one angle set.
struct Projected {
    std::vector<int16_t> sx, sy;
};

// A scene ready for every peer: its figures and, per angle set, each
// figure's screen coordinates and the frame's elements in drawing order.
struct Scene {
    std::string name;
    std::vector<Figure> figures;              // slot k holds figures[k]
    std::vector<std::vector<Projected>> projected;  // [angle set][slot]
    std::vector<std::vector<DrawElement>> frames;   // [angle set]
    size_t point_total() const;
};

// Builds the scene: projects every figure at every angle set with the
// program's pipeline and walks the points as draw_frame would, frame
// after frame in turn (previous_point of the first frame is where the last
// frame of the cycle ends).
Scene make_scene(const std::string& name, std::vector<Figure> figures);

// The emulated PC and the program's state, ready to draw: adapter reset,
// headless host attached, mode 10h set, projection prepared, renderer
// reset. Safe to call again.
void bench_pc_start();

// Puts the figures into the figure table (figure_alloc for every array),
// angles 0, dirty and active. figure_table_reset() first.
void load_scene_table(const std::vector<Figure>& figures);

// Sets every slot's angles to a and marks it dirty.
void set_scene_angles(const Angles& a);

// Writes a figure as a file of records "x,y,z,pen\n".
void write_figure_file(const std::string& path, const Figure& f);
