// The lines of a frame as SVG: every line and point the kernel drew on the
// page on display since it was cleared (pc/draw_capture.h), in drawing
// order, each in its EGA colour, for print, documents and pen plotters.
//
// - The drawing is in page pixels: a viewBox of 640 x 350, shown 4:3 at
//   width x height (640 x 480 by default) with preserveAspectRatio="none";
//   a size that is not 4:3 letterboxes the picture, as the images do.
// - A black rectangle (class "page") is the cleared page and the bars.
// - A line goes between the centres of its two end pixels (x + 0.5,
//   y + 0.5), stroke width 1 and square caps, so that a horizontal or
//   vertical one covers exactly its pixels; its colour is its stroke.
//   A point is a 1 x 1 square (class "point") filled in its colour, its
//   stroke the same colour at width 0 (so that tools that sort pens by
//   stroke find it).
// - What is drawn in colour 0 keeps its place in the order with the class
//   "erase": drawn back in order, it rubs out what it covers, as it did on
//   the page; a plotter leaves those elements out.
// Drawn back in order by the kernel's line drawer, the elements give the
// frame exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/draw_capture.h"

// A number of the viewBox as a fraction of whole numbers (exact).
struct SvgFraction {
    int64_t numerator, denominator;
};

// n / d as printf's "%.6g" writes it (no "-0"), for numbers from 1e-4 on.
std::string svg_number(SvgFraction f);

// The SVG text of count elements at width x height (each 1 or more).
// False with a message, and nothing in out, when an element lies off the
// 640 x 350 page or its colour is not 0..15.
bool svg_text(const CapturedElement* elements, size_t count, int width, int height, std::string& out,
              std::string& error);

// The same, written to f. False with a message.
bool write_svg(FILE* f, const CapturedElement* elements, size_t count, int width, int height, std::string& error);

// The default size: the 4:3 picture 640 pixels wide.
constexpr int SVG_DEFAULT_WIDTH = 640;
constexpr int SVG_DEFAULT_HEIGHT = 480;
