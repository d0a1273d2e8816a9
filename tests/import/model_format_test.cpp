// Models told by name and content (tools/import/model_format.h): the
// models of every format by their bytes, and never a figure file.
#include "tools/import/model_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The sample paths in the cases below are relative to this directory.
const std::string MODELS = ASSIMP_MODELS;

TEST(ModelFormat, ExtensionsOfModelsOnly) {
    struct Case {
        const char* name;
        const char* extension;
    };
    // Only the part after the last dot of the last path component counts, in lower case: "a/B.OBJ"
    // gives "obj", "dir.obj/cube" nothing. A name that is only a dot and an extension has none,
    // and an ending that is no model's gives the empty string.
    const std::vector<Case> cases = {
        {"duck.dae", "dae"},     {"a/B.OBJ", "obj"},      {"x.glb", "glb"},     {"m.Stl", "stl"},
        {"cube.txt", ""},        {"cube", ""},            {".obj", ""},         {"dir.obj/cube", ""},
        {"dir/.stl", ""},        {"model.obj.txt", ""},   {"-", ""},            {"f.3ds", "3ds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model_extension(c.name), c.extension);
    }
}

TEST(ModelFormat, ModelsOfEveryFormatByTheirBytes) {
    struct Case {
        const char* path;
        const char* format;
    };
    // Only bytes are passed on, so the file name cannot help the answer.
    const std::vector<Case> cases = {
        {"STL/Spider_binary.stl", "stl"}, {"STL/Spider_ascii.stl", "stl"}, {"Collada/duck.dae", "dae"},
        {"OBJ/spider.obj", "obj"},        {"PLY/cube.ply", "ply"},         {"OFF/Cube.off", "off"},
        {"3DS/fels.3ds", "3ds"},          {"FBX/box.fbx", "fbx"},          {"X/test.x", "x"},
        {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "glb"},          {"BLEND/box.blend", "blend"},
        {"MS3D/twospheres.ms3d", "ms3d"}, {"MD2/faerie.md2", "md2"},       {"AC/SphereWithLight.ac", "ac"},
        {"ASE/MotionCaptureROM.ase", "ase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string bytes = read_file_bytes(MODELS + "/" + c.path);
        // An empty sample ends the whole test here, not just this case.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(model_format_of_content(bytes, bytes.size()), c.format);
    }
    // A binary STL whose 80-byte header begins "solid", as many exporters
    // write: its size against its triangle count tells it, not the text.
    std::string stl = read_file_bytes(MODELS + "/STL/Spider_binary.stl");
    // "solid spider" is 12 characters and 68 spaces make it 80, so the triangle count behind the
    // header stays in place and the file keeps its length.
    stl.replace(0, 80, std::string("solid spider").append(68, ' '));
    EXPECT_EQ(model_format_of_content(stl, stl.size()), "stl");
    // The size is passed apart from the bytes; one more than the count accounts for leaves only
    // the word "solid", which is not enough.
    EXPECT_EQ(model_format_of_content(stl, stl.size() + 1), "") << "a count that disagrees with the size";
}

TEST(ModelFormat, FiguresAndOtherFilesAreNoModels) {
    // Every sample figure, and the edges of the text forms.
    int figures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KVIRL_SOURCE_DIR "/figures")) {
        const std::string bytes = read_file_bytes(entry.path().string());
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(model_format_of_content(bytes, bytes.size()), "");
        ++figures;
    }
    // Guards against a loop that passed because the directory held next to nothing.
    EXPECT_GT(figures, 3);
    // Near misses: keywords without their values, keywords that run on into longer words, a
    // signature cut short, and XML or JSON of another kind.
    for (const std::string text : {"", "1,2,3,4\n", " -10,20,30,1\n5,5,5,0\n", "# a comment\n", "v\n",
                                   "vertex 1 2 3\n", "solid\n", "plyx\n", "OFFICE 1 2\n", "MM", "glT",
                                   "<?xml version=\"1.0\"?><svg/>", "{\"a\": 1}"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(model_format_of_content(text, text.size()), "");
    }
    // Short texts that must be recognised, with comments, blank lines or CR LF among them. Only a
    // non-empty answer is asked for, not which format it names.
    for (const std::string text : {"v 1 2 3\nv 4 5 6\n", "# c\n\nv 1 2 3\nf 1 1 1\n", "OFF\n3 1 0\n", "COFF 3 1 0\n",
                                   "ply\r\nformat ascii 1.0\n", "solid x\n facet normal 0 0 1\n",
                                   "<COLLADA>", "{ \"asset\": {\"version\": \"2.0\"} }"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(model_format_of_content(text, text.size()), "");
    }
}

}  // namespace
