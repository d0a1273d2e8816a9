// A model's format told from its name or its first bytes, the way the page
// tells models from figures: by the extension, then by the content.
//
// kvirl and kvirl-record ask it whether a figure argument is a model to
// import; kvirl-import asks it for the format of a model read from
// standard input, which assimp reads from memory without a name (and
// would otherwise take, say, a binary STL for an OBJ file). It has no
// part of assimp: a viewer built without the importer still tells a model
// and says that it cannot import it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The extension of the model formats a name shows ("obj", "stl", "ply",
// "off", "gltf", "glb", "dae", "3ds", and the other formats assimp reads
// by name: "fbx", "x", "blend" ...), in lower case; "" for any other name
// (".txt" among them: a figure).
std::string model_extension(std::string_view name);

// How many of a file's first bytes model_format_of_content looks at.
constexpr size_t MODEL_SNIFF_BYTES = 4096;

// The format whose signature head (the file's first bytes, up to
// MODEL_SNIFF_BYTES of them) shows, as its extension ("stl" also for a
// binary STL, told by its triangle count against size, the whole file's
// bytes, whatever its 80-byte header says), or "" when the content does not
// tell. A figure file (records of integers) is never taken for a model.
std::string model_format_of_content(std::string_view head, uint64_t size);
