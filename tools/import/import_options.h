// Command line of kvirl-import:
//
//   kvirl-import [--points N] [--radius R] [--colour C] [-o FIGURE] [--] MODEL
//
// MODEL "-" is standard input, -o - standard output (the default); a file
// of that name is ./-.
// Options may stand before or after the model's name, up to "--"; a value
// follows as the next argument or, for the long options, after "="
// (--points=500). Each option may be given once. --help and --version may
// stand anywhere before "--" and win over everything else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "figure/projection.h"

constexpr int IMPORT_MAX_RECORDS = 2100;     // the loader's MAX_POINTS
constexpr int IMPORT_DEFAULT_RECORDS = 2099; // the most that loads without "For mange punkter"
constexpr int IMPORT_MAX_RADIUS = 348;       // farther out, some orientation reaches the eye's band

// The default radius fits the figure to the screen: the largest R whose
// whole sphere, seen through the viewer's perspective, lies inside the
// page with IMPORT_FIT_MARGIN pixels to spare at its nearest edge, so that
// no orientation of any figure of radius R lights a pixel there.
//
// The eye sits on the z axis at e = 360 (-VIEW_DISTANCE) and a point is
// drawn at y * e / (e - z) rows from the centre (X_SCALE / 1024 times that
// across): the plane z = 0 at scale 1, seen from the eye. The sphere of
// radius r about the origin is seen within the cone tangent to it, of
// half-angle a with sin a = r / e, so its outline on screen has the radius
// e tan a = r e / sqrt(e^2 - r^2). That stays within `room` when
// r^2 (e^2 + room^2) <= room^2 e^2. The room is counted from the centre to
// the last row (column) inside the outer ones: rows 1..348 and columns
// 1..638 of the 640 x 350 page, less the margin, which also covers the
// rounding of the turns (a turned point may lie a unit farther out) and of
// the projection (one pixel).
constexpr int IMPORT_FIT_MARGIN = 7;
constexpr int import_fitting_radius() {
    const int64_t eye = -VIEW_DISTANCE;
    const int64_t room_down = (2 * CENTER_Y - 2) - CENTER_Y - IMPORT_FIT_MARGIN;  // centre to row 348
    const int64_t room_across = ((2 * CENTER_X - 2) - CENTER_X - IMPORT_FIT_MARGIN) * int64_t(1024) / X_SCALE;
    const int64_t room = room_down < room_across ? room_down : room_across;
    int64_t r = IMPORT_MAX_RADIUS;
    while (r > 1 && r * r * (eye * eye + room * room) > room * room * eye * eye) --r;
    return int(r);
}
constexpr int IMPORT_DEFAULT_RADIUS = import_fitting_radius();
static_assert(IMPORT_DEFAULT_RADIUS == 150, "the projection's constants changed: check the documents' default radius");

struct ImportOptions {
    int points = IMPORT_DEFAULT_RECORDS;  // most records in the figure, 1..2100
    int radius = IMPORT_DEFAULT_RADIUS;   // distance of the farthest point from the origin, 1..348
                                          // (default: the figure fits the screen at every angle)
    int colour = 0;                       // 1..15 for every line and point; 0: the materials' colours
    std::string output;                   // the figure file; empty or "-": standard output
    std::string model;                    // the model file; "-": standard input
};

enum class ImportCommand { CONVERT, HELP, VERSION };

// Parses the arguments after the program name. Returns true with command
// and (for CONVERT) out filled, or false with a one-line message (no line
// end) in error.
bool parse_import_options(const std::vector<std::string>& args, ImportOptions& out,
                          ImportCommand& command, std::string& error);

// The text of --help, ending with a line end.
const char* import_usage();
