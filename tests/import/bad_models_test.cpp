// Model files that crashed, hung or exhausted the memory of assimp's
// readers (tests/fixtures/import, see its README.md): each gives status 1,
// one line naming the file and why, nothing on standard output and no file
// written or left behind; a figure there before is left as it was.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string IMPORT = KVIRL_IMPORT_BINARY;
const std::string FIXTURES = IMPORT_FIXTURES;

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BadModels, EveryFixtureGivesOneLineStatusOneAndNoFigure) {
    const struct {
        const char* model;    // under tests/fixtures/import
        const char* message;  // after "kvirl-import: <model>: "
    } cases[] = {
        // Its reader runs out of the address-space limit; under AddressSanitizer,
        // which sets none, it ends with a message of its own.
        {"3ds-memory.3ds", ""},
        {"glb-json-chunk-2gib.glb", "a GLB chunk claims 2147483648 bytes at offset 12, the file has 4696"},
        {"gltf1-accessor-past-view/TwoBoxes.gltf", "the model could not be read (the reader crashed"},
        {"gltf1-invalid-data/TwoBoxes.gltf", "the model could not be read (the reader crashed"},
        {"gltf1-invalid-result/TwoBoxes.gltf", "the model could not be read (the reader crashed"},
        {"gltf2-line-loop-past-vertices.gltf", "the model could not be read (the reader crashed"},
        {"obj-face-of-32000-vertices.obj", "faces of up to 32000 vertices, too many to triangulate"},
        {"off-spliced.off", "the model could not be read (the reader crashed"},
        {"ply-ascii-gigabytes.ply", "the PLY header promises elements of at least 4000000017 bytes"},
        {"ply-binary-gigabytes.ply", "the PLY header promises elements of at least 12000000001 bytes"},
        {"ply-binary-no-end-header.ply", "a PLY header without end_header"},
        {"ply-without-end-header.ply", "a PLY header without end_header"},
        {"stl-count-wraps.stl", "the STL header promises 2147483649 triangles"},
    };
    // Every fixture is in the table (a folder by its model).
    std::set<std::string> listed;
    for (const auto& c : cases) listed.insert(std::string(c.model).substr(0, std::string(c.model).find('/')));
    for (const std::string& name : entries(FIXTURES))
        if (name != "README.md") {
            EXPECT_TRUE(listed.count(name)) << name << " has no case in this test";
        }

    TempDir dir;
    const std::string existing = dir.path() + "/figure.txt";
    for (const auto& c : cases) {
        const std::string model = FIXTURES + "/" + c.model;
        for (bool to_file : {false, true}) {
            dir.write("figure.txt", "1,2,3,4\n");
            std::vector<std::string> argv = {IMPORT};
            if (to_file) argv.insert(argv.end(), {"-o", existing});
            argv.push_back(model);
            RunResult r = run_program(argv);
            EXPECT_EQ(r.status, 1) << c.model;
            EXPECT_EQ(r.out, "") << c.model;
            EXPECT_EQ(r.err.find("kvirl-import: " + model + ": " + c.message), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            EXPECT_EQ(read_file_bytes(existing), "1,2,3,4\n") << c.model;
            EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"figure.txt"}) << c.model;
        }
    }
}

// The cheap refusals go by the bytes: the same file under a name that
// tells nothing, and through standard input, is refused at once with the
// same reason (the OBJ faces' work was once only counted for a name in
// .obj: as poly.model or on standard input the face took seconds of
// processor time and came out as a figure).
TEST(BadModels, CheapRefusalsGoByTheBytesWhateverTheNameOrStandardInput) {
    const struct {
        const char* model;
        const char* message;
    } cases[] = {
        {"glb-json-chunk-2gib.glb", "a GLB chunk claims 2147483648 bytes at offset 12, the file has 4696"},
        {"obj-face-of-32000-vertices.obj", "faces of up to 32000 vertices, too many to triangulate"},
        {"ply-ascii-gigabytes.ply", "the PLY header promises elements of at least 4000000017 bytes"},
        {"ply-binary-gigabytes.ply", "the PLY header promises elements of at least 12000000001 bytes"},
        {"ply-binary-no-end-header.ply", "a PLY header without end_header"},
        {"ply-without-end-header.ply", "a PLY header without end_header"},
        {"stl-count-wraps.stl", "the STL header promises 2147483649 triangles"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const std::string renamed = dir.write("model.data", read_file_bytes(FIXTURES + "/" + c.model));
        const std::string figure = dir.path() + "/figure.txt";
        RunResult named = run_program({IMPORT, "-o", figure, renamed});
        EXPECT_EQ(named.status, 1);
        EXPECT_EQ(named.err.find("kvirl-import: " + renamed + ": " + c.message), 0u) << named.err;
        RunResult piped = run_program({"/bin/sh", "-c", "exec \"$0\" -o \"$1\" - <\"$2\"", IMPORT, figure, renamed});
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err.find(std::string("kvirl-import: standard input: ") + c.message), 0u) << piped.err;
        EXPECT_EQ(piped.err.find('\n'), piped.err.size() - 1) << "one line: " << piped.err;
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"model.data"});
    }
}

}  // namespace
