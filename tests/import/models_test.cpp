// kvirl-import end to end, as a user runs it: real models of Debian's
// assimp-testmodels package in every format assimp reads there, converted
// by the built program and then shown by kvirl-record. Each figure must
// load without a message, turn through every angle about every axis
// without the divide error, and look like its model (see likeness.h):
// 90 % of its lit pixels within 2 pixels of the model's own edges, 80 % of
// the model's outline within 2 pixels of a lit pixel.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "likeness.h"
#include "support/gif_frames.h"
#include "support/test_support.h"
#include "tools/import/import_options.h"

namespace {

// Runs the two built programs as child processes and judges them by exit status, output streams
// and the files they write. read_figure turns a written figure into records, and drawing_of
// reduces those to strokes, points, colours and distinct segments that the tests can count.
// convert_turn_and_compare joins the steps for a whole model: convert, check the limits, turn the
// figure, then compare a still picture with a reference. The remaining tests call the converter
// directly for options, errors, pipes and standard input. The tests that write files each work in
// a TempDir of their own, so none depends on another's output or on their order.
const std::string IMPORT = KVIRL_IMPORT_BINARY;
const std::string RECORD = KVIRL_RECORD_BINARY;
const std::string MODELS = ASSIMP_MODELS;

// One line of a figure file. The pen decides what the record does: 0 moves without drawing, a
// positive pen draws a line in that colour from the record before, and a negative pen plots a
// single point in colour -pen.
struct Record {
    int x, y, z, pen;
};

// The records of a figure file, each checked to be one "x,y,z,pen" line.
std::vector<Record> read_figure(const std::string& path) {
    // A file that cannot be opened gives an empty vector without a failure of its own, just as an
    // empty file does, so callers check the count themselves.
    std::vector<Record> records;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        Record r;
        char tail;
        // The extra %c catches anything after the fourth number: "1,2,3,4" converts 4 items, but
        // "1,2,3,4x" converts 5 and is refused, and so is a line ending in a carriage return.
        if (std::sscanf(line.c_str(), "%d,%d,%d,%d%c", &r.x, &r.y, &r.z, &r.pen, &tail) != 4) {
            ADD_FAILURE() << path << ": not a record: " << line;
            return {};
        }
        records.push_back(r);
    }
    return records;
}

// The squared distance from the origin, so that a radius can be checked exactly in whole numbers
// without a square root: (0, 348, 0) gives 121104, which is 348 * 348.
long norm2(const Record& r) { return long(r.x) * r.x + long(r.y) * r.y + long(r.z) * r.z; }

// The strokes and distinct line segments of a figure.
struct Drawing {
    // Each record is counted in exactly one of the three, so their sum is the number of records in
    // the figure.
    size_t moves = 0, lines = 0, points = 0;
    // Undirected segments, the smaller end first. An edge that is drawn twice counts twice in
    // lines but once here, so the difference shows how much is retraced.
    std::set<std::pair<std::vector<int>, std::vector<int>>> segments;
    std::set<int> colours;
};

Drawing drawing_of(const std::vector<Record>& records) {
    Drawing d;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.pen == 0) {
            ++d.moves;
        } else if (r.pen < 0) {
            ++d.points;
            d.colours.insert(-r.pen);
        } else {
            ++d.lines;
            d.colours.insert(r.pen);
            // A line begins at the previous record whatever that record's pen is, so a move, a
            // plotted point or the end of another line can all start one. The first record must
            // therefore not be a line.
            std::vector<int> a = {records[i - 1].x, records[i - 1].y, records[i - 1].z}, b = {r.x, r.y, r.z};
            // Vectors compare coordinate by coordinate, so both directions give one key: (5,0,0)
            // to (1,0,0) and (1,0,0) to (5,0,0) are both stored with (1,0,0) first.
            d.segments.insert({std::min(a, b), std::max(a, b)});
        }
    }
    return d;
}

struct ModelCase {
    const char* format;
    const char* path;  // under the models' directory
};

// GoogleTest finds this by argument-dependent lookup and shows the path in its messages. Without
// it a case would be printed as the raw bytes of two pointers.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.path; }

// One or more of every format assimp reads in assimp-testmodels.
const ModelCase MODEL_CASES[] = {
    {"OBJ", "OBJ/spider.obj"},
    {"OBJ", "OBJ/WusonOBJ.obj"},
    {"OBJ_lines", "OBJ/testline.obj"},
    {"OBJ_points", "OBJ/testpoints.obj"},
    {"STL_binary", "STL/Spider_binary.stl"},
    {"STL_open", "STL/sphereWithHole.stl"},
    {"PLY", "PLY/Wuson.ply"},
    {"PLY_points", "PLY/points.ply"},
    {"OFF", "OFF/Wuson.off"},
    {"OFF", "OFF/Cube.off"},
    {"3DS", "3DS/fels.3ds"},
    {"3DS", "3DS/test1.3ds"},
    {"Collada", "Collada/duck.dae"},
    {"Collada_nodes", "Collada/teapots.DAE"},
    {"Collada_zipped", "Collada/human.zae"},
    {"glTF2_binary", "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb"},
    {"glTF2_points", "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_00.gltf"},
    {"glTF1", "glTF/CesiumMilkTruck/CesiumMilkTruck.gltf"},
    {"LWO2", "LWO/LWO2/hierarchy.lwo"},
    {"LXO", "LWO/LXOB_Modo/CrazyEngine.lxo"},
    {"COB", "COB/molecule.cob"},
    {"COB", "COB/dwarf.cob"},
    {"X", "X/BCN_Epileptic.X"},
    {"AC", "AC/Wuson.ac"},
    {"ASE", "ASE/MotionCaptureROM.ase"},
    {"B3D", "B3D/WusonBlitz.b3d"},
    {"BLEND", "BLEND/Suzanne_248.blend"},
    {"FBX", "FBX/spider.fbx"},
    {"IFC", "IFC/AC14-FZK-Haus.ifc"},
    {"MD2", "MD2/faerie.md2"},
    {"MDC", "MDC/spider.mdc"},
    {"MS3D", "MS3D/jeep1.ms3d"},
    {"NFF", "NFF/NFF/spheres.nff"},
    {"Q3D", "Q3D/E-AT-AT.q3o"},
    {"SMD", "SMD/holy_grailref.smd"},
    {"XGL", "XGL/Wuson.zgl"},
    {"SIB", "SIB/heffalump.sib"},
    {"IQM", "IQM/mrfixit.iqm"},
    {"DXF", "DXF/PinkEggFromLW.dxf"},
    {"Ogre", "Ogre/TheThing/Mesh.mesh.xml"},
    {"X3D", "X3D/HelloX3dTrademark.x3d"},
    {"HMP", "HMP/terrain.hmp"},
    {"RAW", "RAW/Wuson.raw"},
};

// A figure of the default radius stays on the page at every angle: each
// axis alone turned a full circle (speed 1 from pass 1: 361 frames, angles
// 0 to 360), and no frame lights a pixel of the outer rows or columns.
void expect_on_the_page_at_every_angle(const std::string& figure, const std::string& dir) {
    // Every turn writes to this one file, so each must be read before the next key's run replaces
    // it.
    const std::string gif = dir + "/turn.gif";
    for (const char* key : {"Q", "W", "E"}) {
        SCOPED_TRACE(std::string("turned by ") + key);
        RunResult r = run_program({RECORD, "--frames", "361", "--keys", key, "--gif", gif, figure});
        // The ASSERT macros return from the function they stand in, which is why this helper
        // returns void. They end this helper only; the caller goes on with its own checks.
        ASSERT_EQ(r.status, 0) << r.err;
        Gif g = read_gif(gif);
        // The pixel indexing below relies on this: every frame must be a whole screen, stored row
        // by row, SCREEN_W bytes to a row.
        ASSERT_TRUE(g.ok && g.full_frames && g.width == SCREEN_W && g.height == SCREEN_H);
        ASSERT_EQ(g.frames.size(), 361u);
        for (size_t f = 0; f < g.frames.size(); ++f) {
            const std::vector<uint8_t>& p = g.frames[f];
            for (int x = 0; x < SCREEN_W; ++x) {
                ASSERT_EQ(p[size_t(x)], 0) << "frame " << f + 1 << ": row 0, column " << x;
                // The last row starts after SCREEN_H - 1 full rows: with 350 rows of 640 pixels,
                // column 0 of row 349 is at index 349 * 640 = 223360.
                ASSERT_EQ(p[size_t(SCREEN_H - 1) * SCREEN_W + size_t(x)], 0) << "frame " << f + 1 << ": row 349, column " << x;
            }
            for (int y = 0; y < SCREEN_H; ++y) {
                ASSERT_EQ(p[size_t(y) * SCREEN_W], 0) << "frame " << f + 1 << ": column 0, row " << y;
                ASSERT_EQ(p[size_t(y) * SCREEN_W + SCREEN_W - 1], 0) << "frame " << f + 1 << ": column 639, row " << y;
            }
        }
    }
}

// Converts, turns and compares; returns the figure's records. With the
// default options the figure must also stay on the page at every angle.
std::vector<Record> convert_turn_and_compare(const std::string& model, const std::string& dir,
                                             const std::vector<std::string>& options = {},
                                             int radius = IMPORT_DEFAULT_RADIUS, bool check_outline = true) {
    const std::string figure = dir + "/figure.txt", png = dir + "/angle0.png";
    std::vector<std::string> argv = {IMPORT, "-o", figure};
    // The options go between the output and the model, so the model stays the last argument.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(model);
    RunResult r = run_program(argv);
    // These are EXPECT checks because an ASSERT cannot be used in a function that returns a value.
    // The code therefore carries on after a failure, and the later steps must cope with an empty
    // figure or picture.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    std::vector<Record> records = read_figure(figure);
    EXPECT_GE(records.size(), 1u);
    EXPECT_LE(records.size(), 2099u);
    long farthest = 0;
    for (const Record& rec : records) {
        farthest = std::max(farthest, norm2(rec));
        // Both signs are allowed because a plotted point carries its colour negated; 15 is the
        // highest colour either way.
        EXPECT_TRUE(rec.pen >= -15 && rec.pen <= 15) << rec.pen;
    }
    EXPECT_LE(farthest, long(radius) * radius);
    if (!records.empty()) {
        // A line needs a record before it to start from, so a figure has to open with a move or a
        // plotted point.
        EXPECT_TRUE(records[0].pen <= 0) << "the first record draws from nowhere";
    }

    // All 360 degrees about every axis: speed 1 on x, y and z from the
    // first passes, 365 frames. Nothing on either output.
    RunResult turn = run_program({RECORD, "--frames", "365", "--keys", "QWE", figure});
    EXPECT_EQ(turn.status, 0) << turn.err;
    EXPECT_EQ(turn.out, "");
    EXPECT_EQ(turn.err, "");
    if (options.empty()) expect_on_the_page_at_every_angle(figure, dir);

    // No keys are given here, so the figure is shown unturned, which is how the reference, built
    // without any angle, has to be compared.
    RunResult still = run_program({RECORD, "--png", png, figure});
    EXPECT_EQ(still.status, 0);
    std::vector<uint8_t> frame = read_png_indices(png);
    EXPECT_EQ(frame.size(), size_t(SCREEN_W) * SCREEN_H);
    Reference reference;
    std::string error;
    EXPECT_TRUE(model_reference(model, radius, reference, error)) << error;
    // A missing picture or reference has already been recorded as a failure above. This guard
    // keeps compare_figure from being given a frame of the wrong size or a reference without
    // edges.
    if (frame.size() == size_t(SCREEN_W) * SCREEN_H && !reference.edges.empty()) {
        Likeness l = compare_figure(frame, reference);
        // Checked on its own because the ratio below cannot catch a blank picture: with no lit
        // pixels it would be (0 + 1) / 0, which is infinity and passes.
        EXPECT_GT(l.lit, 0u);
        // A figure of a handful of pixels (8 points of a cube) may have one
        // just beyond the 2 pixels: its corners are rounded inward to whole
        // coordinates within R, up to a unit off.
        const size_t allowed_misses = l.lit < 20 ? 1 : 0;
        // With 8 lit pixels and 7 near an edge the sum is (7 + 1) / 8 = 1.0 and passes, while 6
        // near give 0.875 and fail. From 20 lit pixels on nothing is added, so 18 of 20 must be
        // near.
        EXPECT_GE(double(l.lit_near_edges + allowed_misses) / double(l.lit), 0.90)
            << l.lit_near_edges << " of " << l.lit << " lit pixels near the model's edges";
        // Switched off for models whose outline has more detail than the record limit can draw.
        // The check on the lit pixels still holds for them.
        if (check_outline) {
            EXPECT_GE(l.cover_share(), 0.80) << l.outline_covered << " of " << l.outline << " outline pixels covered";
        }
        // Nothing from here on is asserted: the counts go into the test report and the log, so
        // that a change in quality shows even while the limits above still pass.
        Drawing d = drawing_of(records);
        ::testing::Test::RecordProperty("records", int(records.size()));
        ::testing::Test::RecordProperty("edges", int(d.segments.size()));
        ::testing::Test::RecordProperty("moves", int(d.moves));
        std::printf("%s: %zu records, %zu edges, %zu moves, %zu points; near %.3f, covered %.3f\n", model.c_str(),
                    records.size(), d.segments.size(), d.moves, d.points, l.near_share(), l.cover_share());
    }
    return records;
}

class Models : public ::testing::TestWithParam<ModelCase> {};

// Runs once for each entry of MODEL_CASES with the default options, and so includes the full turn
// about each axis and the check of the screen's borders.
TEST_P(Models, ConvertTurnAndLookLikeTheModel) {
    TempDir dir;
    convert_turn_and_compare(MODELS + "/" + GetParam().path, dir.path());
}

std::string case_name(const ::testing::TestParamInfo<ModelCase>& info) {
    std::string name = info.param.format;
    std::string file = info.param.path;
    file = file.substr(file.rfind('/') + 1);
    name += "_" + file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(TestModels, Models, ::testing::ValuesIn(MODEL_CASES), case_name);

// Each corner of a cube joins three edges, an odd number, and a single stroke can have at most two
// odd corners. Repeating three edges evens out six of the eight, which leaves one stroke of 12 + 3
// = 15 lines.
TEST(ImportModels, ACubeGivesItsTwelveEdgesInAtMostThreeStrokes) {
    TempDir dir;
    std::vector<Record> records = convert_turn_and_compare(MODELS + "/OFF/Cube.off", dir.path());
    Drawing d = drawing_of(records);
    // The record count at the end would not notice four strokes without a repeated edge, since 4
    // moves and 12 lines also make 16. This bound rules them out.
    EXPECT_LE(d.moves, 3u);
    EXPECT_EQ(d.segments.size(), 12u);
    int shortest = 1000, longest = 0;
    for (const auto& [a, b] : d.segments) {
        // An edge of the unturned cube runs along one axis, so its ends differ in one coordinate.
        // A diagonal left over from splitting a face into triangles would differ in two.
        int differing = (a[0] != b[0]) + (a[1] != b[1]) + (a[2] != b[2]);
        EXPECT_EQ(differing, 1) << "a diagonal";
        // Since one coordinate differs, this sum is the edge's length.
        int length = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        shortest = std::min(shortest, length);
        longest = std::max(longest, length);
    }
    EXPECT_LE(longest - shortest, 2) << "edges of one length, up to rounding";
    EXPECT_EQ(records.size(), 16u);  // 12 edges, three of them twice, one move
}

TEST(ImportModels, PointCloudsBecomePlottedPoints) {
    for (const char* path : {"PLY/points.ply", "OBJ/testpoints.obj",
                             "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_00.gltf"}) {
        TempDir dir;
        std::string figure = dir.path() + "/f.txt";
        RunResult r = run_program({IMPORT, "-o", figure, MODELS + "/" + path});
        ASSERT_EQ(r.status, 0) << path << r.err;
        std::vector<Record> records = read_figure(figure);
        ASSERT_FALSE(records.empty());
        // Every record must be a plotted point: a cloud needs neither moves nor lines, and a pen
        // of 0 or more would mean that points had been joined.
        for (const Record& rec : records) EXPECT_LT(rec.pen, 0) << path;
    }
}

TEST(ImportModels, PointsAndLinesShareTheBudget) {
    // A sphere far beyond the budget and, beside it, a cloud of 3000 points.
    TempDir dir;
    // Rows 0 to 60 of 80 vertices make 61 * 80 = 4880 vertices and 60 * 80 = 4800 four-sided
    // faces. All 80 vertices of the first row fall on one pole and those of the last row on the
    // other, so the faces there narrow to triangles.
    std::string obj;
    const int rings = 60, segments = 80;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s < segments; ++s) {
            double t = M_PI * r / rings, f = 2 * M_PI * s / segments;
            obj += "v " + std::to_string(std::sin(t) * std::cos(f)) + " " + std::to_string(std::cos(t)) + " " +
                   std::to_string(std::sin(t) * std::sin(f)) + "\n";
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // OBJ counts vertices from 1. The remainder closes each ring: in row 0, s = 79 gives a
            // = 80 and b = 1. Adding segments to an index steps to the same place in the next row,
            // so the first face is 1 2 82 81.
            int a = 1 + r * segments + s, b = 1 + r * segments + (s + 1) % segments;
            obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + segments) + " " +
                   std::to_string(a + segments) + "\n";
        }
    // The index of the first cloud vertex, just after the sphere's: 61 * 80 + 1 = 4881. The
    // sphere's vertices must all be written before the cloud's for this to hold.
    const int first_point = (rings + 1) * segments + 1;
    // A grid of 10 by 10 by 30 points. The divisions are done in whole numbers before scaling, so
    // i = 2999 gives 3.9, 0.9 and 0.87. With x starting at 3 the cloud stays clear of the sphere,
    // whose radius is 1.
    for (int i = 0; i < 3000; ++i)
        obj += "v " + std::to_string(3 + (i % 10) * 0.1) + " " + std::to_string((i / 10 % 10) * 0.1) + " " +
               std::to_string((i / 100) * 0.03) + "\n";
    for (int i = 0; i < 3000; ++i) obj += "p " + std::to_string(first_point + i) + "\n";
    std::string model = dir.write("both.obj", obj), figure = dir.path() + "/f.txt";
    RunResult r = run_program({IMPORT, "-o", figure, model});
    ASSERT_EQ(r.status, 0) << r.err;
    Drawing d = drawing_of(read_figure(figure));
    EXPECT_LE(d.moves + d.lines + d.points, 2099u);
    // A quarter of 2099 is 524, so 400 leaves some room below the full share.
    EXPECT_GE(d.points, 400u) << "the points are promised a quarter (less what thinning on cubes cannot hit)";
    EXPECT_GE(d.lines, 2099u / 2) << "the lines get the rest";
}

// Writes a binary STL of a torus of n x m quads (2nm triangles), each
// triangle shrunk by `shrink` toward its centre (1: none; below 1 the
// triangles no longer share vertices, a soup).
void write_torus_stl(const std::string& path, int n, int m, double shrink = 1.0) {
    // Binary STL is an 80-byte header, a 32-bit triangle count, then 50 bytes per triangle: twelve
    // floats and a 16-bit attribute. The values are written in the machine's own byte order, which
    // matches the format on little-endian machines.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    char header[80] = {};
    std::fwrite(header, 1, 80, f);
    uint32_t count = uint32_t(2 * n * m);
    std::fwrite(&count, 4, 1, f);
    auto at = [&](int i, int j, float* p) {
        // The remainders make the last row and column reuse the angles of the first, so the seam
        // gets identical floats. Computed at a full turn instead, the sine would come out as a
        // tiny number rather than 0, and the vertices would not match.
        double u = 2 * M_PI * (i % n) / n, v = 2 * M_PI * (j % m) / m;
        p[0] = float((3 + std::cos(v)) * std::cos(u));
        p[1] = float((3 + std::cos(v)) * std::sin(u));
        p[2] = float(std::sin(v));
    };
    std::vector<char> buffer;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            // The quad's corners in order around it. Both triangles below use the diagonal from
            // corner 0 to corner 2, so together they cover the quad once.
            float c[4][3];
            at(i, j, c[0]);
            at(i + 1, j, c[1]);
            at(i + 1, j + 1, c[2]);
            at(i, j + 1, c[3]);
            const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& t : tris) {
                // The first three floats are the normal and stay zero; the corners fill places 3
                // to 11, three coordinates each.
                float record[12] = {0, 0, 0};
                for (int a = 0; a < 3; ++a) {
                    float centre = (c[t[0]][a] + c[t[1]][a] + c[t[2]][a]) / 3;
                    // A shrink of 1 copies the corner untouched, because going through the centre
                    // could round differently in each triangle and pull shared vertices apart.
                    // With 0.8, a corner 3 units from the centre along an axis ends 2.4 units from
                    // it.
                    for (int k = 0; k < 3; ++k)
                        record[3 + 3 * k + a] = shrink == 1.0 ? c[t[k]][a] : float(centre + (c[t[k]][a] - centre) * shrink);
                }
                std::fwrite(record, 4, 12, f);
                uint16_t attribute = 0;
                std::fwrite(&attribute, 2, 1, f);
            }
        }
    std::fclose(f);
}

TEST(ImportModels, AMillionTrianglesConvertWithinTheLimits) {
    TempDir dir;
    const std::string model = dir.path() + "/torus.stl";
    // 1000 by 500 quads are 1,000,000 triangles, a file of 84 + 50 * 1,000,000 = 50,000,084 bytes.
    write_torus_stl(model, 1000, 500);
    std::vector<Record> records = convert_turn_and_compare(model, dir.path());
    Drawing d = drawing_of(records);
    EXPECT_GE(records.size(), 1800u) << "simplified further than the budget needs";
    // Compares records with distinct segments, so retraced edges count against the figure as well
    // as moves: 2000 records for 1900 segments give about 1.05 and pass.
    EXPECT_LE(double(records.size()) / double(d.segments.size()), 1.1) << "too many moves";
}

TEST(ImportModels, ATriangleSoupIsJoinedIntoOneSurface) {
    // 40,000 triangles that share no vertex: each shrunk to 80 % of itself.
    TempDir dir;
    const std::string model = dir.path() + "/soup.stl";
    write_torus_stl(model, 200, 100, 0.8);
    // Its outline is every triangle's border, which no figure of 2099
    // records covers; the lines must still lie on the model's edges.
    std::vector<Record> records = convert_turn_and_compare(model, dir.path(), {}, IMPORT_DEFAULT_RADIUS, false);
    Drawing d = drawing_of(records);
    EXPECT_GE(d.segments.size(), 1000u);
    // Triangles drawn one by one would need a move for nearly every piece, so a small number of
    // moves shows that the gaps between them were closed.
    EXPECT_LT(d.moves, 100u) << "scattered pieces instead of a surface";
}

TEST(ImportModels, OptionsShapeTheFigure) {
    const std::string spider = MODELS + "/OBJ/spider.obj";
    {
        TempDir dir;
        std::vector<Record> r = convert_turn_and_compare(spider, dir.path(), {"--radius", "348"}, 348);
        long farthest = 0;
        for (const Record& rec : r) farthest = std::max(farthest, norm2(rec));
        // The figure has to fill the radius it was given, not merely stay inside it. The two units
        // of slack, 346 against 348, leave room for rounding to whole coordinates.
        EXPECT_GE(farthest, 346L * 346);
        // Other speeds too at the largest radius: 2, 3 and 1 degrees per frame.
        RunResult turn = run_program({RECORD, "--frames", "400", "--keys", "QQWWWE", dir.path() + "/figure.txt"});
        EXPECT_EQ(turn.status, 0) << turn.err;
    }
    // The smallest budgets are the delicate ones: a line takes at least two records, its start and
    // itself, so a budget of 1 has no room for any line, yet the figure must not come out empty.
    for (const char* points : {"1", "2", "3", "100"}) {
        TempDir dir;
        std::string figure = dir.path() + "/f.txt";
        RunResult r = run_program({IMPORT, "--points", points, "-o", figure, spider});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<Record> records = read_figure(figure);
        EXPECT_GE(records.size(), 1u);
        EXPECT_LE(records.size(), size_t(std::atoi(points)));
    }
    {
        TempDir dir;
        std::string figure = dir.path() + "/f.txt";
        ASSERT_EQ(run_program({IMPORT, "--colour", "12", "-o", figure, spider}).status, 0);
        Drawing d = drawing_of(read_figure(figure));
        // Moves add no colour to the set, so this shows both that something was drawn and that
        // nothing was drawn in another colour.
        EXPECT_EQ(d.colours, std::set<int>{12});
        // Thirteen materials of six palette colours.
        ASSERT_EQ(run_program({IMPORT, "-o", figure, MODELS + "/OBJ/regr01.obj"}).status, 0);
        EXPECT_EQ(drawing_of(read_figure(figure)).colours.size(), 6u);
    }
}

// A line with pen 0 would be read as a move, so a black material mapped to colour 0 would make its
// triangle vanish. It has to get a visible colour instead.
TEST(ImportModels, MaterialColoursMapToThePaletteNeverToBlack) {
    TempDir dir;
    dir.write("m.mtl",
              "newmtl black\nKd 0 0 0\nnewmtl red\nKd 1 0 0\nnewmtl navy\nKd 0 0 0.5\nnewmtl yellow\nKd 1 1 0.3\n");
    // Four separate triangles, one per material.
    std::string obj = "mtllib m.mtl\n";
    // These names must match the newmtl entries above. The .mtl file lies beside the model because
    // mtllib names it without a directory.
    const char* materials[] = {"black", "red", "navy", "yellow"};
    // Triangle i has its own vertices 3i + 1 to 3i + 3 and starts at x = 3i: for i = 2 they are 7,
    // 8 and 9, from x = 6. No edge is shared, so each edge has just one material to take its
    // colour from.
    for (int i = 0; i < 4; ++i) {
        obj += "v " + std::to_string(3 * i) + " 0 0\nv " + std::to_string(3 * i + 1) + " 0 0\nv " +
               std::to_string(3 * i) + " 1 0\n";
        obj += std::string("usemtl ") + materials[i] + "\nf " + std::to_string(3 * i + 1) + " " +
               std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) + "\n";
    }
    std::string model = dir.write("m.obj", obj);
    std::string figure = dir.path() + "/f.txt";
    RunResult r = run_program({IMPORT, "-o", figure, model});
    ASSERT_EQ(r.status, 0) << r.err;
    // Dark grey, red, blue, yellow.
    EXPECT_EQ(drawing_of(read_figure(figure)).colours, (std::set<int>{8, 4, 1, 14}));
}

// Lists every entry but "." and "..", hidden files included, so a forgotten temporary file shows
// up. A directory that cannot be opened gives an empty list.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, and the tests compare the result with fixed lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ImportModels, BadModelsGiveOneLineStatusOneAndNoOutput) {
    TempDir dir;
    // The files are written while this table is built, so they all exist before the loop starts.
    // The size quoted for huge.off is its real length: 4 + 15 + 18 + 8 = 45 bytes.
    const struct {
        std::string model;
        std::string message;  // the message after "kvirl-import: <model>"
    } cases[] = {
        {dir.path() + "/missing.obj", ": No such file or directory"},
        {dir.path(), ": Is a directory"},
        {MODELS + "/invalid/empty.obj", ": OBJ-file is too small."},
        {dir.write("comments.obj", "# a comment and nothing else, not a vertex, not a face\n"),
         ": no geometry (no triangles, lines or points)"},
        {dir.write("garbage.xyz", std::string("\x01\x02garbage\x7f", 11)), ": No suitable reader found"},
        {MODELS + "/glTF2/TestNoRootNode/SceneWithoutNodes.gltf", ": no geometry (no triangles, lines or points)"},
        {MODELS + "/BVH/01_01.bvh", ": no geometry (no triangles, lines or points)"},
        {MODELS + "/glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", ": coordinates that are not finite"},
        {dir.write("one.obj", "v 1 2 3\np 1\np 1\n"), ": the model is a single point, which has no size to scale"},
        {MODELS + "/OFF/invalid.off", ": the model is a single point, which has no size to scale"},
        // Headers promising more than the file holds (assimp would reserve
        // gigabytes for them), known by the name or by the keyword.
        {dir.write("huge.off", "OFF\n1000000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"),
         ": the OFF header promises 1000000000 vertices and 1 faces, more than a file of 45 bytes holds"},
        {dir.write("huge.txt", "OFF 3 2000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"),
         ": the OFF header promises 3 vertices and 2000000000 faces"},
    };
    // Kept apart from the models written above, so that its listing shows only what the converter
    // leaves there.
    const std::string out_dir = dir.path() + "/out";
    ASSERT_EQ(run_program({"/bin/mkdir", out_dir}).status, 0);
    const std::string existing = out_dir + "/figure.txt";
    for (const auto& c : cases) {
        {
            // The old figure is written afresh for each case, and the block closes the stream so
            // that the contents are on disk before the converter runs.
            std::ofstream keep(existing);
            keep << "1,2,3,4\n";
        }
        // Each model is tried with the figure going to standard output and then to the existing
        // file; in both cases nothing may appear on standard output.
        for (bool to_file : {false, true}) {
            std::vector<std::string> argv = {IMPORT};
            if (to_file) argv.insert(argv.end(), {"-o", existing});
            argv.push_back(c.model);
            RunResult r = run_program(argv);
            EXPECT_EQ(r.status, 1) << c.model;
            EXPECT_EQ(r.out, "") << c.model;
            EXPECT_EQ(r.err.find("kvirl-import: "), 0u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            // The first newline must also be the last character. On empty text both sides would
            // wrap to the same value and agree, so the check of the prefix above is needed as
            // well.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        }
        EXPECT_EQ(read_file_bytes(existing), "1,2,3,4\n") << c.model << ": the old figure was touched";
        // A failed conversion must also clean up any file it wrote beside the target on the way.
        EXPECT_EQ(files_in(out_dir), std::vector<std::string>{"figure.txt"}) << c.model << ": left a file behind";
    }
}

TEST(ImportModels, BadOptionsGiveStatusTwoAndWriteNothing) {
    TempDir dir;
    const std::string figure = dir.path() + "/f.txt", model = MODELS + "/OFF/Cube.off";
    // Each list is added after "-o FIGURE", so the empty one is a call without a model, and the
    // last one ends in an -o without a value. The numeric cases lie just outside the accepted
    // ranges.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--points", "0", model}, {"--points", "2101", model}, {"--radius", "349", model},
        {"--colour", "0", model}, {"--colour", "16", model}, {"--wrong", model}, {model, model}, {model, "-o"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {IMPORT, "-o", figure};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = run_program(argv);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find("kvirl-import: "), 0u);
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
        // The model lies elsewhere and every case is refused, so the directory must stay empty
        // through the whole loop, not just after the first case.
        EXPECT_TRUE(files_in(dir.path()).empty());
    }
}

TEST(ImportModels, AFigureOverItsOwnModelIsRefused) {
    TempDir dir;
    // Works on a copy, so that a refusal that failed would overwrite this file and not the
    // installed model.
    const std::string model = dir.write("m.off", read_file_bytes(MODELS + "/OFF/Cube.off"));
    // A hard link is a second name for the same file, which no comparison or resolving of path
    // names can reveal. The symbolic link below is relative and resolves within its own directory.
    ASSERT_EQ(link(model.c_str(), (dir.path() + "/hard.off").c_str()), 0);
    ASSERT_EQ(symlink("m.off", (dir.path() + "/soft.off").c_str()), 0);
    for (const std::string& output : {model, dir.path() + "/./m.off", dir.path() + "/hard.off", dir.path() + "/soft.off"}) {
        RunResult r = run_program({IMPORT, "-o", output, model});
        EXPECT_EQ(r.status, 2) << output;
        EXPECT_EQ(r.err, "kvirl-import: -o names the model file \"" + model + "\"\n");
        EXPECT_EQ(read_file_bytes(model), read_file_bytes(MODELS + "/OFF/Cube.off"));
    }
    // Both links must survive too: replacing one with a new figure would leave the model's bytes
    // intact and still be wrong.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"hard.off", "m.off", "soft.off"}));

    // The model on standard input: the file standard input reads, by its
    // name, a hard link, a symbolic link, /dev/stdin or /proc/self/fd/0.
    for (const std::string& output : {model, dir.path() + "/hard.off", dir.path() + "/soft.off",
                                      std::string("/dev/stdin"), std::string("/proc/self/fd/0")}) {
        // With sh -c, the first argument after the script becomes $0, so here $0 is the converter,
        // $1 the output and $2 the model. The shell opens the model, so the converter gets a
        // descriptor and no name. exec makes the exit status the converter's own.
        RunResult r = run_program({"/bin/sh", "-c", "exec \"$0\" -o \"$1\" - <\"$2\"", IMPORT, output, model});
        EXPECT_EQ(r.status, 2) << output;
        EXPECT_EQ(r.err, "kvirl-import: -o names the file standard input reads the model from\n") << output;
        EXPECT_EQ(read_file_bytes(model), read_file_bytes(MODELS + "/OFF/Cube.off")) << output;
    }
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"hard.off", "m.off", "soft.off"}));
    // Another file, and a device such as /dev/null, are outputs as usual.
    RunResult other = run_program({"/bin/sh", "-c", "exec \"$0\" -o \"$1\" - <\"$2\"", IMPORT,
                                   dir.path() + "/f.txt", model});
    EXPECT_EQ(other.status, 0) << other.err;
    RunResult null = run_program({"/bin/sh", "-c", "exec \"$0\" -o /dev/null - <\"$1\"", IMPORT, model});
    EXPECT_EQ(null.status, 0) << null.err;
}

// A named pipe (or another file that is not a regular one) as MODEL is
// read once, by kvirl-import, and handed to the reader whole: the reader
// once opened it a second time and waited 120 s for a writer that had
// gone. Its name's extension still tells the format; the cheap refusals
// look at what came through it.
TEST(ImportModels, ANamedPipeAsTheModelIsReadOnce) {
    TempDir dir;
    const struct {
        const char* pipe;
        std::string model;
        int status;
        const char* message;  // after "kvirl-import: PIPE: "
    } cases[] = {
        {"pipe.off", MODELS + "/OFF/Cube.off", 0, ""},
        {"pipe.glb", MODELS + "/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 0, ""},
        {"pipe.model", IMPORT_FIXTURES + std::string("/obj-face-of-32000-vertices.obj"), 1,
         "faces of up to 32000 vertices, too many to triangulate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pipe);
        const std::string pipe = dir.path() + "/" + c.pipe, figure = dir.path() + "/f.txt";
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const auto start = std::chrono::steady_clock::now();
        // Opening a pipe for writing waits until a reader opens it, so cat has to run in the
        // background while exec turns the shell into the converter that reads. Here $1 is the
        // pipe, $2 the model and $3 the figure.
        RunResult r = run_program({"/bin/sh", "-c", "cat \"$2\" >\"$1\" & exec \"$0\" -o \"$3\" \"$1\"", IMPORT, pipe,
                                   c.model, figure});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Far above what these small models need, yet well below the 120 s wait, so a second
        // opening of the pipe shows as a failure here.
        EXPECT_LT(seconds, 30.0);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
            // The pipe must make no difference: the figure has to match, byte for byte, what the
            // same model gives when read from its regular file.
            EXPECT_EQ(read_file_bytes(figure), run_program({IMPORT, c.model}).out);
        } else {
            EXPECT_EQ(r.err.find("kvirl-import: " + pipe + ": " + c.message), 0u) << r.err;
        }
        unlink(pipe.c_str());
        // Removed so that the next case cannot pass on this one's figure. After a refusal there
        // may be no file, and the failed unlink does no harm.
        unlink(figure.c_str());
    }
}

TEST(ImportModels, HelpVersionAndStandardOutput) {
    RunResult help = run_program({IMPORT, "--help"});
    EXPECT_EQ(help.status, 0);
    // Position 0 means that the help begins with this line; the text after it is left open.
    EXPECT_EQ(help.out.find("Usage: kvirl-import [--points N] [--radius R] [--colour C] [-o FIGURE] [--] MODEL\n"), 0u);
    EXPECT_EQ(help.err, "");
    RunResult version = run_program({IMPORT, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kvirl-import 1.0\n");

    // Standard output gets exactly what -o writes.
    TempDir dir;
    const std::string model = MODELS + "/Collada/duck.dae", figure = dir.path() + "/f.txt";
    RunResult to_stdout = run_program({IMPORT, model});
    ASSERT_EQ(to_stdout.status, 0);
    EXPECT_EQ(to_stdout.err, "");
    ASSERT_EQ(run_program({IMPORT, "-o", figure, model}).status, 0);
    EXPECT_EQ(to_stdout.out, read_file_bytes(figure));
    RunResult dash = run_program({IMPORT, "-o", "-", model});
    EXPECT_EQ(dash.status, 0);
    EXPECT_EQ(dash.out, to_stdout.out) << "-o - is standard output";

    // The model "-" is standard input, its format told by its bytes
    // (binary STL by its triangle count, also under a header that begins
    // "solid"); a file named "-" is ./-.
    std::string stl = read_file_bytes(MODELS + "/STL/Spider_binary.stl");
    // "solid spider" and 68 spaces are 12 + 68 = 80 bytes, exactly the header they replace, so the
    // triangle count stays at byte 80. A text STL starts with "solid" too, so the first word alone
    // cannot tell the two apart.
    stl.replace(0, 80, std::string("solid spider").append(68, ' '));
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the converter reads it.
    std::ofstream(dir.path() + "/solid-header.stl", std::ios::binary) << stl;
    for (std::string path : {"Collada/duck.dae", "OBJ/spider.obj", "PLY/cube.ply", "OFF/Cube.off", "STL/Spider_binary.stl",
                             "STL/Spider_ascii.stl", "3DS/fels.3ds", "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
                             "FBX/box.fbx", "X/test.x", "MS3D/twospheres.ms3d", "AC/SphereWithLight.ac"}) {
        const std::string file = MODELS + "/" + path;
        SCOPED_TRACE(path);
        RunResult named = run_program({IMPORT, file});
        // Of the two dashes, the first belongs to -o and means standard output; the second is the
        // model and means standard input.
        RunResult piped = run_program({"/bin/sh", "-c", "exec \"$0\" -o - - <\"$1\"", IMPORT, file});
        EXPECT_EQ(piped.status, 0) << path << ": " << piped.err;
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.out, named.out) << path;
    }
    RunResult solid = run_program({"/bin/sh", "-c", "exec \"$0\" -o - - <\"$1\"", IMPORT, dir.path() + "/solid-header.stl"});
    EXPECT_EQ(solid.status, 0) << solid.err;
    EXPECT_EQ(solid.out, run_program({IMPORT, MODELS + "/STL/Spider_binary.stl"}).out)
        << "a binary STL whose header begins \"solid\", on standard input";
    RunResult empty = run_program({IMPORT, "-"});  // standard input is /dev/null
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "kvirl-import: standard input: no model (it is empty)\n");
    // The status of a pipeline is that of its last command, so the shell reports the converter's
    // status and not printf's.
    RunResult unknown = run_program({"/bin/sh", "-c", "printf 'no model here\\n' | exec \"$0\" -", IMPORT});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "kvirl-import: standard input: its content does not tell the model's format: give the "
                           "model's file name instead (its extension tells the format)\n");
    // A bare "-" would be taken as standard input, so the model is given as ./- below, relative to
    // the directory passed along with the arguments.
    std::ofstream(dir.path() + "/-") << read_file_bytes(MODELS + "/OFF/Cube.off");
    RunResult dot = run_program({IMPORT, "-o", dir.path() + "/cube.txt", "./-"}, dir.path());
    EXPECT_EQ(dot.status, 0) << dot.err;
    RunResult short_help = run_program({IMPORT, "-h"});
    EXPECT_EQ(short_help.status, 0);
    EXPECT_EQ(short_help.out, help.out);
}

TEST(ImportModels, AFigureThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    TempDir dir;
    const std::string model = MODELS + "/OFF/Cube.off";
    // A path through directories that do not exist, a directory itself, and the same directory
    // with a trailing slash. The arguments are well formed, so the status is 1, as for a bad
    // model, and not the 2 of bad options.
    for (const std::string& target : {dir.path() + "/no/such/dir/f.txt", dir.path(), dir.path() + "/"}) {
        RunResult r = run_program({IMPORT, "-o", target, model});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.err.find("kvirl-import: cannot write "), 0u) << r.err;
        // The directory starts out empty and the model lies elsewhere, so any entry here would be
        // a leftover of the failed write.
        EXPECT_TRUE(files_in(dir.path()).empty());
    }
}

}  // namespace
