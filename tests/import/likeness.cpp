/*
 * Draws a model's edges and filled area into screen-sized masks and measures how well a rendered
 * frame agrees with them. model_reference builds the masks from a file read by assimp,
 * read_png_indices supplies the frame, and compare_figure counts the matches, with widen giving
 * both sides a tolerance of two pixels. The masks and the frame share one row-by-row layout, so a
 * single index names the same pixel in each of them. The reference has to be built before the
 * comparison, and the frame must cover the full screen, so an empty result from the PNG reader has
 * to be caught first.
 */
#include "likeness.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

struct Screen {
    double x, y;
};

// Pixels off the screen are dropped here, so callers may pass coordinates that lie outside it.
void set(Mask& m, long x, long y) {
    if (x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H) m[size_t(y) * SCREEN_W + size_t(x)] = 1;
}

void draw_line(Mask& m, Screen a, Screen b) {
    // One step per pixel along the longer axis leaves no gaps: from (0,0) to (3,1) there are 3
    // steps, and y rounds to 0, 0, 1, 1.
    double steps = std::ceil(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
    // The negated test also catches NaN, so the conversion to int below stays in range.
    if (!(steps < 4000)) steps = 4000;  // an edge far outside the screen: sampled coarsely
    for (int i = 0; i <= int(steps); ++i) {
        // Two ends at the same place give zero steps; t is then 0 and one pixel is set, without a
        // division by zero.
        double t = steps > 0 ? i / steps : 0.0;
        set(m, std::lround(a.x + (b.x - a.x) * t), std::lround(a.y + (b.y - a.y) * t));
    }
}

void fill_triangle(Mask& m, Screen a, Screen b, Screen c) {
    // Twice the signed area; its sign tells the winding, which the inside test needs.
    double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // A triangle seen edge-on covers no area and shows in the edge mask alone.
    if (area == 0.0) return;
    // The bounding box cut to the screen; for a triangle wholly outside, a lower bound passes its
    // upper one and the loops do not run.
    long x0 = std::max(0L, long(std::floor(std::min({a.x, b.x, c.x})))),
         x1 = std::min(long(SCREEN_W - 1), long(std::ceil(std::max({a.x, b.x, c.x})))),
         y0 = std::max(0L, long(std::floor(std::min({a.y, b.y, c.y})))),
         y1 = std::min(long(SCREEN_H - 1), long(std::ceil(std::max({a.y, b.y, c.y}))));
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x) {
            double px = double(x), py = double(y);
            // Each value tells on which side of one edge the pixel lies. For (0,0), (4,0), (0,4)
            // the area is 16; pixel (1,1) gives 4, 8, 4 and is inside, while (3,3) gives w1 = -8
            // and is outside.
            double w0 = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
            double w1 = (c.x - b.x) * (py - b.y) - (c.y - b.y) * (px - b.x);
            double w2 = (a.x - c.x) * (py - c.y) - (a.y - c.y) * (px - c.x);
            // Zero counts as inside, so neighbouring triangles leave no gap along a shared edge.
            bool inside = area > 0 ? (w0 >= 0 && w1 >= 0 && w2 >= 0) : (w0 <= 0 && w1 <= 0 && w2 <= 0);
            if (inside) set(m, x, y);
        }
}

}  // namespace

// The importer owns the scene, so all reading of it ends before this returns. On failure out is
// left as it was.
bool model_reference(const std::string& path, int radius, Reference& out, std::string& error) {
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    // Pre-transforming bakes the node matrices into the vertices, so the loops below can walk the
    // meshes without the node tree.
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_PreTransformVertices);
    // A point cloud read without a node for its mesh: the meshes as they are.
    if (!scene) scene = importer.ReadFile(path, 0);
    if (!scene) {
        error = importer.GetErrorString();
        return false;
    }
    // The vertices the primitives use.
    double low[3], high[3];
    // Reversed infinities let the first vertex set both bounds.
    for (int k = 0; k < 3; ++k) {
        low[k] = std::numeric_limits<double>::infinity();
        high[k] = -low[k];
    }
    // Vertices no face refers to are skipped, as they would shift the centre and the scale; a mesh
    // without faces counts as points, so all of its vertices are used. Shared vertices come up
    // repeatedly, which does not matter for a minimum or maximum.
    auto each_used = [&](auto&& f) {
        for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
            const aiMesh* mesh = scene->mMeshes[i];
            if (mesh->mNumFaces == 0) {
                for (unsigned v = 0; v < mesh->mNumVertices; ++v) f(mesh->mVertices[v]);
                continue;
            }
            for (unsigned f_ = 0; f_ < mesh->mNumFaces; ++f_)
                for (unsigned k = 0; k < mesh->mFaces[f_].mNumIndices; ++k) f(mesh->mVertices[mesh->mFaces[f_].mIndices[k]]);
        }
    };
    each_used([&](const aiVector3D& v) {
        const double c[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], c[k]);
            high[k] = std::max(high[k], c[k]);
        }
    });
    double centre[3];
    for (int k = 0; k < 3; ++k) centre[k] = (low[k] + high[k]) / 2;
    double farthest = 0.0;
    each_used([&](const aiVector3D& v) {
        const double d[3] = {v.x - centre[0], v.y - centre[1], v.z - centre[2]};
        farthest = std::max(farthest, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    });
    // With no vertices, or all at one place, farthest stays 0 and the scale below would divide by
    // it.
    if (!(farthest > 0)) {
        error = "the model has no extent";
        return false;
    }
    const double scale = radius / farthest;
    auto project = [&](const aiVector3D& v) {
        double x = (v.x - centre[0]) * scale, y = (v.y - centre[1]) * scale, z = (v.z - centre[2]) * scale;
        // A radius below 360 keeps z short of the eye and f positive. At z = 90 f is 4/3, so y =
        // 90 lands on row 175 - 120 = 55.
        double f = 360.0 / (360.0 - z);
        return Screen{320.0 + x * 1321.0 / 1024.0 * f, 175.0 - y * f};
    };

    out = Reference();
    out.edges.assign(size_t(SCREEN_W) * SCREEN_H, 0);
    out.filled = out.edges;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[i];
        if (mesh->mNumFaces == 0) {
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                Screen s = project(mesh->mVertices[v]);
                set(out.edges, std::lround(s.x), std::lround(s.y));
            }
            continue;
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            std::vector<Screen> s;
            for (unsigned k = 0; k < face.mNumIndices; ++k) s.push_back(project(mesh->mVertices[face.mIndices[k]]));
            if (s.size() == 1) set(out.edges, std::lround(s[0].x), std::lround(s[0].y));
            for (size_t k = 0; s.size() >= 2 && k < s.size(); ++k) {
                // A line has one edge; the wrap-around would draw it a second time backwards.
                if (s.size() == 2 && k == 1) break;
                draw_line(out.edges, s[k], s[(k + 1) % s.size()]);
            }
            if (s.size() >= 3) {
                // A fan around the first corner, needed for larger polygons when the plain read
                // was used. The count goes up once per face, not per fan triangle.
                for (size_t k = 2; k < s.size(); ++k) fill_triangle(out.filled, s[0], s[k - 1], s[k]);
                ++out.triangles;
            }
        }
    }
    // The filled area's border; off the screen counts as filled, since
    // the screen's edge is not the model's. Without triangles, the edges.
    out.outline.assign(out.filled.size(), 0);
    if (out.triangles == 0) {
        out.outline = out.edges;
        return true;
    }
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            if (!out.filled[size_t(y) * SCREEN_W + x]) continue;
            // Diagonal neighbours do not count: a filled 3 x 3 block has 8 outline pixels, all but
            // its centre.
            const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
            for (int k = 0; k < 4; ++k) {
                int nx = x + dx[k], ny = y + dy[k];
                if (nx < 0 || nx >= SCREEN_W || ny < 0 || ny >= SCREEN_H) continue;
                if (!out.filled[size_t(ny) * SCREEN_W + nx]) {
                    out.outline[size_t(y) * SCREEN_W + x] = 1;
                    break;
                }
            }
        }
    return true;
}

// Writes to a separate mask, as pixels set in place would be widened again later in the scan.
Mask widen(const Mask& mask) {
    Mask out(mask.size(), 0);
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            if (!mask[size_t(y) * SCREEN_W + x]) continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (dx * dx + dy * dy <= 4) set(out, x + dx, y + dy);
        }
    return out;
}

// The two counts complement each other: stray lit pixels lower the first share, missing parts of
// the figure the second.
Likeness compare_figure(const std::vector<uint8_t>& frame, const Reference& reference) {
    Likeness l;
    Mask lit(frame.size(), 0);
    for (size_t i = 0; i < frame.size(); ++i) lit[i] = frame[i] != 0;
    const Mask near_edges = widen(reference.edges);
    const Mask near_lit = widen(lit);
    for (size_t i = 0; i < frame.size(); ++i) {
        if (lit[i]) {
            ++l.lit;
            l.lit_near_edges += near_edges[i];
        }
        if (reference.outline[i]) {
            ++l.outline;
            l.outline_covered += near_lit[i];
        }
    }
    return l;
}

std::vector<uint8_t> read_png_indices(const std::string& path) {
    std::vector<uint8_t> pixels;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this has to be set before the first read
    // call; a partly read image is dropped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return {};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // In this format each row is one byte per pixel, the palette index itself; anything else
    // leaves the result empty.
    if (png_get_image_width(png, info) == SCREEN_W && png_get_image_height(png, info) == SCREEN_H &&
        png_get_bit_depth(png, info) == 8 && png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        pixels.assign(size_t(SCREEN_W) * SCREEN_H, 0);
        for (int r = 0; r < SCREEN_H; ++r) png_read_row(png, pixels.data() + size_t(r) * SCREEN_W, nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return pixels;
}
