// Reading a model file with assimp into a Model.
//
// assimp triangulates polygons and joins identical vertices of each mesh;
// then every mesh the scene's node tree places is taken with its node's
// transform (a mesh placed twice comes twice), every position welded over
// the whole scene, and each material's diffuse colour mapped to the
// palette. Faces of one index are points, of two lines, of three
// triangles; a mesh of vertices without faces is a point cloud.
#pragma once

#include <string>
#include <string_view>

#include "tools/import/model.h"
#include "tools/import/reader_process.h"

struct LoadTimes {
    double read_seconds = 0.0;  // assimp's own ReadFile, post-processing included
    double copy_seconds = 0.0;  // taking the scene over into the Model
};

// Fills model from the file at path. False with a one-line message (no
// line end, beginning with the file's name) in error when the file cannot
// be read, holds no geometry, has coordinates that are not finite or
// indices out of range; or when the reader crashed or hit one of its limits
// (limits: the defaults of ReaderLimits when null), then the message is
// "PATH: the model could not be read (WHY)". assimp reads in a child
// process; what it hands back is checked before it is used.
bool load_model(const std::string& path, Model& model, std::string& error, LoadTimes* times = nullptr,
                const ReaderLimits* limits = nullptr);

// What makes a scene as assimp's reader left it unfit for post-processing
// (assimp's own steps take a sound scene for granted: a face without
// indices aborts them), or empty when nothing does.
struct aiScene;
std::string scene_problem(const aiScene* scene);

// Whether assimp's error text is the C++ library's word for an allocation
// that failed or a size past what can be allocated ("bad_alloc", "vector",
// "vector::reserve", "allocator<T>::allocate(size_t n) 'n' exceeds maximum
// supported size"): assimp catches what its readers throw and gives only
// that text. Such a failure is told as the reader running out of memory.
bool is_allocation_failure(std::string_view said);

// The post-processing steps asked of assimp (for tests and the benchmark,
// which read files as the converter does).
unsigned import_read_flags();
