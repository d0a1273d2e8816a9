// Cheap refusals: headers whose counts the file cannot hold are refused
// with a message that quotes them; every sound header, and every header
// the checks do not understand, is left to the reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/test_support.h"
#include "tools/import/model_headers.h"

namespace {

// Four bytes, lowest first, whatever the host's byte order: 40 becomes 28 00 00 00 in hexadecimal.
std::string u32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// The smallest ASCII data for this header is 19 bytes: nine coordinates and one list count, each a
// digit and a separator, less the last separator. Two billion faces therefore need 18 + 4000000000
// - 1 = 4000000017 bytes.
const std::string PLY_ASCII =
    "ply\nformat ascii 1.0\ncomment made by hand\nelement vertex 3\nproperty float x\nproperty float y\n"
    "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
// Here a vertex takes 12 bytes and a face at least the one byte of its list count, so the smallest
// data is 3 * 12 + 1 = 37 bytes.
const std::string PLY_BINARY =
    "ply\r\nformat binary_little_endian 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\n"
    "property float z\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\nend_header\r\n";

// A GLB of version 2: header, then a JSON chunk of json_length bytes
// claimed (json_bytes there), then a binary chunk of bin_length claimed.
std::string glb(uint32_t json_length, uint32_t bin_length, size_t json_bytes = 8, size_t bin_bytes = 4) {
    // The NUL that ends the chunk type is added on its own, since a literal appended as a C string
    // would stop before it.
    std::string body = u32(json_length) + "JSON" + std::string(json_bytes, ' ') + u32(bin_length) + "BIN" +
                       std::string(1, '\0') + std::string(bin_bytes, '\0');
    // The total is taken from the real bytes, so a false chunk length is the only thing wrong.
    // With the defaults the file has 12 + 28 = 40 bytes and the binary chunk starts at offset 28.
    return "glTF" + u32(2) + u32(uint32_t(12 + body.size())) + body;
}

// The claimed count and the records present are separate, so that they can disagree. A sound file
// has 84 + 50 * triangles bytes. For 0x80000001 triangles the product wraps in 32 bits to 50,
// giving 134, just the size of a file with one record; only wider arithmetic tells them apart.
std::string stl(uint32_t triangles, size_t records) {
    return std::string(80, ' ') + u32(triangles) + std::string(50 * records, '\0');
}

TEST(ModelHeaders, CountsTheFileCannotHoldAreRefused) {
    const std::string ply_face = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    const std::string ply_binary_data(3 * 12 + 1 + 12, '\0');
    const std::string no_end = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n0\n1\n2\n";
    // Padding pushes end_header past the part of the file that the check is given.
    std::string long_header = "ply\nformat ascii 1.0\n";
    while (long_header.size() < MODEL_HEAD_BYTES) long_header += "comment padding padding padding\n";
    const struct {
        const char* what;
        std::string path;
        std::string file;
        const char* problem;  // empty: left to the reader
    } cases[] = {
        {"sound ASCII PLY", "m.ply", PLY_ASCII + ply_face, ""},
        {"ASCII PLY, the last value without its line end", "m.ply", PLY_ASCII + "0 0 0 1 0 0 0 1 0 3 0 1 2", ""},
        {"ASCII PLY, a face more", "m.ply", std::string(PLY_ASCII).replace(PLY_ASCII.find("face 1"), 6, "face 9"),
         "the PLY header promises elements of at least"},
        {"ASCII PLY of two billion faces", "m.ply",
         std::string(PLY_ASCII).replace(PLY_ASCII.find("face 1"), 6, "face 2000000000") + ply_face,
         "the PLY header promises elements of at least 4000000017 bytes, more than the 26 bytes after its end"},
        {"sound binary PLY", "m", PLY_BINARY + ply_binary_data, ""},
        {"binary PLY, the face's count missing", "m", PLY_BINARY + ply_binary_data.substr(0, 36),
         "the PLY header promises elements of at least 37 bytes, more than the 36 bytes after its end"},
        {"binary PLY of a billion vertices", "m.ply",
         std::string(PLY_BINARY).replace(PLY_BINARY.find("vertex 3"), 8, "vertex 1000000000") + ply_binary_data,
         "the PLY header promises elements of at least 12000000001 bytes"},
        {"a count too long to read", "m.ply",
         std::string(PLY_BINARY).replace(PLY_BINARY.find("vertex 3"), 8, "vertex 99999999999999999999999999"),
         "the PLY header promises elements of at least"},
        {"PLY without end_header", "m.ply", no_end, "a PLY header without end_header"},
        {"PLY whose header outgrows the head", "m.ply", long_header + "end_header\n",
         "a PLY header without end_header in its first 65536 bytes"},
        {"PLY of a type the check does not know", "m.ply",
         std::string(PLY_ASCII).replace(PLY_ASCII.find("float x"), 7, "float128 x"), ""},
        {"not PLY at all", "m.obj", "v 0 0 0\nelement vertex 1000000\n", ""},
        {"sound GLB", "m.glb", glb(8, 4), ""},
        {"GLB whose JSON chunk claims 2 GiB", "m.glb", glb(0x80000000u, 4),
         "a GLB chunk claims 2147483648 bytes at offset 12, the file has 40"},
        {"GLB whose binary chunk claims too much", "m.glb", glb(8, 5), "a GLB chunk claims 5 bytes at offset 28"},
        {"GLB longer than its file", "m.glb", glb(8, 4).substr(0, 30),
         "the GLB header gives a length of 40 bytes, the file has 30"},
        {"glTF 1.0 binary whose content is too long", "m.glb",
         "glTF" + u32(1) + u32(40) + u32(100) + u32(0) + std::string(20, ' '),
         "the GLB header gives a content of 100 bytes, the file has 40"},
        {"sound binary STL", "m.stl", stl(2, 2), ""},
        {"binary STL whose count wraps round to its size", "m.stl", stl(0x80000001u, 1),
         "the STL header promises 2147483649 triangles (107374182534 bytes), more than a file of 134 bytes holds"},
        {"STL whose count the reader refuses by itself", "m.stl", stl(7, 1), ""},
        {"OFF promising a billion vertices", "m.off", "OFF\n1000000000 1 0\n0 0 0\n",
         "the OFF header promises 1000000000 vertices"},
    };
    for (const auto& c : cases) {
        // The check sees the head alone, with the whole file's size beside it, so counts are
        // judged against the size and not against the bytes passed.
        std::string problem = model_header_problem(c.path, c.file.substr(0, MODEL_HEAD_BYTES), c.file.size());
        // The empty case needs its own comparison: an empty string is found at position 0 of any
        // message, so the prefix test would pass whatever was reported.
        if (*c.problem == '\0')
            EXPECT_EQ(problem, "") << c.what;
        else
            EXPECT_EQ(problem.find(c.problem), 0u) << c.what << ": " << problem;
    }
}

// The cost is taken as the square of a face's vertex count, summed over the faces. One face of
// 9000 makes 81 million steps and passes, twenty of 3000 make 180 million and do not, though each
// of them is smaller.
TEST(ModelHeaders, ObjFacesAreRefusedWhenTheirTriangulationWouldTakeTooLong) {
    // The indices cycle through 1, 2, 3, so three vertices serve a face of any size: face(4) is "f
    // 1/1 2/1 3/1 1/1".
    auto face = [](int n) {
        std::string f = "f";
        for (int i = 0; i < n; ++i) f += " " + std::to_string(i % 3 + 1) + "/1";
        return f + "\n";
    };
    const std::string vertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    std::string many_quads = vertices;
    // Many small faces stay cheap: 20000 * 4^2 is 320000 steps.
    for (int i = 0; i < 20000; ++i) many_quads += "f 1 2 3 1\n";
    std::string many_large;
    for (int i = 0; i < 20; ++i) many_large += face(3000);  // 20 * 3000^2 = 180 million steps
    // The indented case swaps the leading "f " for a tab, a space, "f" and a tab. The last case
    // keeps the long number lists but changes the keyword, so length alone must not cause a
    // refusal.
    const struct {
        const char* what;
        std::string file;
        const char* problem;
    } cases[] = {
        {"ordinary faces", many_quads, ""},
        {"a face of 9000 vertices", vertices + face(9000), ""},
        {"a face of 32000 vertices", vertices + face(32000), "faces of up to 32000 vertices, too many to triangulate"},
        {"twenty faces of 3000", vertices + many_large, "faces of up to 3000 vertices"},
        {"indented, tabs and CR LF", vertices + "\t f\t" + face(20000).substr(2) + "\r\n",
         "faces of up to 20000 vertices"},
        {"a line of many numbers that is not a face", "fx" + face(32000).substr(1) + "vt" + face(32000).substr(1), ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string path = dir.write("m.obj", c.file);
        // Each case rewrites the same file and opens it anew, so reading starts at offset 0.
        int fd = open(path.c_str(), O_RDONLY);
        // Stops before an invalid descriptor reaches the check.
        ASSERT_GE(fd, 0);
        std::string problem = obj_face_problem(fd);
        close(fd);
        if (*c.problem == '\0')
            EXPECT_EQ(problem, "") << c.what;
        else
            EXPECT_EQ(problem.find(c.problem), 0u) << c.what << ": " << problem;
    }
}

}  // namespace
