// Loading: small model files written here, read through assimp into the
// converter's model; and scenes that assimp's post-processing would trip
// over, refused before it runs.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include "support/test_support.h"
#include "tools/import/model_load.h"

namespace {

TEST(ModelLoad, PositionsAreWeldedOverTheWholeScene) {
    TempDir dir;
    // Two objects (two meshes) that share the corner (1, 0, 0), and a
    // vertex used by nothing.
    std::string path = dir.write("two.obj",
                                 "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 0 0\nv 2 0 0\nv 1 1 0\nv 9 9 9\n"
                                 "o first\nf 1 2 3\no second\nf 4 5 6\nl 1 5\np 3\n");
    Model m;
    std::string error;
    ASSERT_TRUE(load_model(path, m, error)) << error;
    EXPECT_EQ(m.vertex_count(), 5u);  // the shared corner once, the unused vertex not at all
    EXPECT_EQ(m.triangle_count(), 2u);
    EXPECT_EQ(m.line_count(), 1u);
    EXPECT_EQ(m.points.size(), 1u);
    EXPECT_EQ(m.triangles[1], m.triangles[3]);  // (1, 0, 0) in both triangles
    for (uint8_t c : m.material_colours) EXPECT_TRUE(c >= 1 && c <= 15);
}

TEST(ModelLoad, NodeTransformsAreApplied) {
    TempDir dir;
    // One triangle placed twice: as it is, and moved by 10 along x and
    // scaled by 2 (a matrix in row-major order).
    std::string path = dir.write("placed.dae", R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><up_axis>Y_UP</up_axis></asset>
  <library_geometries><geometry id="tri"><mesh>
    <source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array>
      <technique_common><accessor source="#pa" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
    <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="s">
    <node id="a"><instance_geometry url="#tri"/></node>
    <node id="b"><matrix>2 0 0 10 0 2 0 0 0 0 2 0 0 0 0 1</matrix><instance_geometry url="#tri"/></node>
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)");
    Model m;
    std::string error;
    ASSERT_TRUE(load_model(path, m, error)) << error;
    ASSERT_EQ(m.triangle_count(), 2u);
    float low = 1e9f, high = -1e9f, top = -1e9f;
    for (size_t v = 0; v < m.vertex_count(); ++v) {
        low = std::min(low, m.positions[3 * v]);
        high = std::max(high, m.positions[3 * v]);
        top = std::max(top, m.positions[3 * v + 1]);
    }
    EXPECT_FLOAT_EQ(low, 0);
    EXPECT_FLOAT_EQ(high, 12);  // 10 + 2 * 1
    EXPECT_FLOAT_EQ(top, 2);
}

// A scene of one mesh of three vertices and one face, for breaking.
struct BrokenScene {
    aiScene scene;
    aiMesh* mesh;
    BrokenScene() {
        mesh = new aiMesh;
        mesh->mNumVertices = 3;
        mesh->mVertices = new aiVector3D[3];
        mesh->mNumFaces = 1;
        mesh->mFaces = new aiFace[1];
        mesh->mFaces[0].mNumIndices = 3;
        mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
        scene.mNumMeshes = 1;
        scene.mMeshes = new aiMesh*[1]{mesh};
    }
};

TEST(ModelLoad, ScenesPostProcessingWouldTripOverAreRefused) {
    {
        BrokenScene b;
        EXPECT_EQ(scene_problem(&b.scene), "");
    }
    {
        BrokenScene b;
        delete[] b.mesh->mFaces[0].mIndices;
        b.mesh->mFaces[0].mIndices = nullptr;
        b.mesh->mFaces[0].mNumIndices = 0;
        EXPECT_EQ(scene_problem(&b.scene), "a face without vertex indices");
    }
    {
        BrokenScene b;
        b.mesh->mFaces[0].mIndices[2] = 3;
        EXPECT_EQ(scene_problem(&b.scene), "a face uses a vertex that is not there");
    }
    {
        BrokenScene b;
        delete[] b.mesh->mVertices;
        b.mesh->mVertices = nullptr;
        EXPECT_EQ(scene_problem(&b.scene), "a mesh without vertex positions");
    }
    {
        BrokenScene b;
        delete b.scene.mMeshes[0];
        b.scene.mMeshes[0] = nullptr;
        EXPECT_EQ(scene_problem(&b.scene), "a mesh that is missing");
    }
}

// assimp hands back what a reader threw as its text alone; the C++
// library's words for an allocation too large are told as running out of
// memory (the page once said "ply-7GB.ply: vector"), any other text is
// the reader's own message.
TEST(ModelLoad, TheLibrarysAllocationWordsAreToldApart) {
    const struct {
        const char* said;
        bool allocation;
    } cases[] = {
        {"std::bad_alloc", true},
        {"bad_alloc", true},
        {"vector", true},
        {"vector::reserve", true},
        {"vector::_M_default_append", true},
        {"basic_string::_M_create", true},
        {"std::bad_array_new_length", true},
        {"cannot create std::vector larger than max_size()", true},
        {"allocator<T>::allocate(size_t n) 'n' exceeds maximum supported size", true},
        {"PLY: vector index out of range", false},
        {"vectors of the mesh are missing", false},
        {"vector::", false},
        {"OBJ-file is too small.", false},
        {"No suitable reader found for the file format of file \"x.model\".", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_allocation_failure(c.said), c.allocation) << c.said;
}

}  // namespace
