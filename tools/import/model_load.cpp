// Model loading through assimp (see model_load.h).
//
// The file is checked here first (it opens, it is not a folder, its header
// promises no more than it holds); then assimp reads it in a child process
// under limits (reader_process.h), which takes the scene over into a Model
// and hands that back as checked bytes (model_transfer.h). Some of
// assimp's readers print diagnostics of their own: in the child, standard
// output goes to /dev/null and standard error to the parent, which shows
// only a crash's summary.
#include "tools/import/model_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_set>

#include "tools/import/model_format.h"
#include "media/file_identity.h"
#include "tools/import/model_headers.h"
#include "tools/import/model_transfer.h"
#include "tools/import/palette.h"
#include "tools/import/vertex_weld.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// assimp's messages as one line: line ends and other control bytes become
// spaces, runs of spaces one, no space at either end.
std::string one_line(const char* text) {
    std::string s;
    for (const char* p = text; p && *p; ++p) {
        char c = (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) ? ' ' : *p;
        if (c == ' ' && (s.empty() || s.back() == ' ')) continue;
        s += c;
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s.empty() ? "unknown error" : s;
}

uint8_t material_colour(const aiMaterial* material) {
    aiColor4D c;
    if (material && (aiGetMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, &c) == aiReturn_SUCCESS ||
                     aiGetMaterialColor(material, AI_MATKEY_BASE_COLOR, &c) == aiReturn_SUCCESS))
        return nearest_palette_colour(c.r, c.g, c.b);
    return nearest_palette_colour(0.6f, 0.6f, 0.6f);  // assimp's own default material
}

// Takes the meshes of the scene over into the model, node by node.
class SceneCopy {
public:
    SceneCopy(const aiScene* s, Model& m, const std::string& n)
        : scene(s), model(m), name(n), weld(m.positions, total_vertices(s)) {}

    bool run(std::string& error) {
        const uint32_t default_material = scene->mNumMaterials;  // for indices out of range
        model.material_colours.clear();
        for (unsigned i = 0; i < scene->mNumMaterials; ++i)
            model.material_colours.push_back(material_colour(scene->mMaterials[i]));
        model.material_colours.push_back(material_colour(nullptr));

        // Room for every face once; only meshes placed more than once make the arrays grow.
        size_t faces = 0;
        for (unsigned i = 0; i < scene->mNumMeshes; ++i)
            if (scene->mMeshes[i]) faces += scene->mMeshes[i]->mNumFaces;
        model.triangles.reserve(3 * faces);
        model.triangle_materials.reserve(faces);

        struct Item {
            const aiNode* node;
            aiMatrix4x4 transform;
        };
        std::vector<Item> stack;
        std::unordered_set<const aiNode*> visited;  // a node graph with a cycle is read as a tree
        if (scene->mRootNode) stack.push_back({scene->mRootNode, scene->mRootNode->mTransformation});
        while (!stack.empty()) {
            Item item = stack.back();
            stack.pop_back();
            if (!visited.insert(item.node).second) continue;
            for (unsigned k = 0; k < item.node->mNumMeshes; ++k) {
                unsigned index = item.node->mMeshes[k];
                if (index >= scene->mNumMeshes || !scene->mMeshes[index]) {
                    error = name + ": a node names a mesh that is not there";
                    return false;
                }
                const aiMesh* mesh = scene->mMeshes[index];
                uint32_t material = mesh->mMaterialIndex < scene->mNumMaterials ? mesh->mMaterialIndex : default_material;
                if (!add_mesh(mesh, item.transform, material, error)) return false;
            }
            for (unsigned k = item.node->mNumChildren; k-- > 0;) {
                const aiNode* child = item.node->mChildren[k];
                if (child) stack.push_back({child, item.transform * child->mTransformation});
            }
        }
        return true;
    }

private:
    static size_t total_vertices(const aiScene* s) {
        size_t n = 0;
        for (unsigned i = 0; i < s->mNumMeshes; ++i)
            if (s->mMeshes[i]) n += s->mMeshes[i]->mNumVertices;
        return n;
    }

    // The model's number of the mesh's vertex i, welded on first use.
    bool vertex(uint32_t i, uint32_t& out, std::string& error) {
        if (i >= mesh_vertex_count) {
            error = name + ": a face uses a vertex that is not there";
            return false;
        }
        uint32_t& slot = remap[i];
        if (slot == UINT32_MAX) {
            const aiVector3D& v = mesh_vertices[i];
            const aiMatrix4x4& m = transform;
            // In double, so that a large transform cannot overflow on the way.
            double x = double(m.a1) * v.x + double(m.a2) * v.y + double(m.a3) * v.z + double(m.a4);
            double y = double(m.b1) * v.x + double(m.b2) * v.y + double(m.b3) * v.z + double(m.b4);
            double z = double(m.c1) * v.x + double(m.c2) * v.y + double(m.c3) * v.z + double(m.c4);
            double w = double(m.d1) * v.x + double(m.d2) * v.y + double(m.d3) * v.z + double(m.d4);
            if (w != 1.0 && std::isfinite(w) && w != 0.0) {
                x /= w;
                y /= w;
                z /= w;
            }
            float fx = float(x), fy = float(y), fz = float(z);
            if (!std::isfinite(w) || w == 0.0 || !std::isfinite(fx) || !std::isfinite(fy) || !std::isfinite(fz)) {
                error = name + ": coordinates that are not finite";
                return false;
            }
            slot = weld.add(fx, fy, fz);
        }
        out = slot;
        return true;
    }

    bool add_mesh(const aiMesh* mesh, const aiMatrix4x4& node_transform, uint32_t material, std::string& error) {
        if (mesh->mNumVertices == 0) return true;
        if (!mesh->mVertices) {
            error = name + ": a mesh without vertex positions";
            return false;
        }
        transform = node_transform;
        mesh_vertices = mesh->mVertices;
        mesh_vertex_count = mesh->mNumVertices;
        remap.assign(mesh->mNumVertices, UINT32_MAX);

        if (mesh->mNumFaces == 0 || !mesh->mFaces) {  // a point cloud
            for (uint32_t i = 0; i < mesh->mNumVertices; ++i) {
                uint32_t v;
                if (!vertex(i, v, error)) return false;
                model.points.push_back(v);
                model.point_materials.push_back(material);
            }
            return true;
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices == 0) continue;
            if (!face.mIndices) {
                error = name + ": a face without vertex indices";
                return false;
            }
            uint32_t a, b, c;
            if (!vertex(face.mIndices[0], a, error)) return false;
            if (face.mNumIndices == 1) {
                model.points.push_back(a);
                model.point_materials.push_back(material);
                continue;
            }
            if (!vertex(face.mIndices[1], b, error)) return false;
            if (face.mNumIndices == 2) {
                model.lines.push_back(a);
                model.lines.push_back(b);
                model.line_materials.push_back(material);
                continue;
            }
            // Three indices, or more where assimp left a polygon whole: a fan.
            for (unsigned k = 2; k < face.mNumIndices; ++k) {
                if (!vertex(face.mIndices[k], c, error)) return false;
                model.triangles.push_back(a);
                model.triangles.push_back(b);
                model.triangles.push_back(c);
                model.triangle_materials.push_back(material);
                b = c;
            }
        }
        return true;
    }

    const aiScene* scene;
    Model& model;
    const std::string& name;
    VertexWeld weld;
    aiMatrix4x4 transform;
    const aiVector3D* mesh_vertices = nullptr;
    uint32_t mesh_vertex_count = 0;
    std::vector<uint32_t> remap;  // mesh vertex -> model vertex, UINT32_MAX until used
};

}  // namespace

std::string scene_problem(const aiScene* scene) {
    if (scene->mNumMeshes > 0 && !scene->mMeshes) return "a scene whose meshes are missing";
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[i];
        if (!mesh) return "a mesh that is missing";
        if (mesh->mNumVertices > 0 && !mesh->mVertices) return "a mesh without vertex positions";
        if (mesh->mNumFaces > 0 && !mesh->mFaces) return "a mesh whose faces are missing";
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices == 0 || !face.mIndices) return "a face without vertex indices";
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                if (face.mIndices[k] >= mesh->mNumVertices) return "a face uses a vertex that is not there";
        }
    }
    return "";
}

bool is_allocation_failure(std::string_view said) {
    for (std::string_view word : {"bad_alloc", "bad_array_new_length", "exceeds maximum supported size", "max_size()"})
        if (said.find(word) != std::string_view::npos) return true;
    // A length_error's own word: "vector", "vector::reserve", "basic_string::_M_create".
    if (said.substr(0, 5) == "std::") said.remove_prefix(5);
    for (std::string_view container : {"vector", "basic_string", "deque"}) {
        if (said.substr(0, container.size()) != container) continue;
        std::string_view rest = said.substr(container.size());
        if (rest.empty()) return true;
        if (rest.substr(0, 2) != "::") continue;
        rest.remove_prefix(2);
        bool name = !rest.empty();
        for (char c : rest) name = name && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (name) return true;
    }
    return false;
}

unsigned import_read_flags() { return aiProcess_Triangulate | aiProcess_JoinIdenticalVertices; }

namespace {

// The most read whole from standard input or a pipe: half the machine's
// memory, at least 256 MiB (an endless device such as /dev/zero ends
// there, not in the machine's memory).
uint64_t stream_limit() {
    long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    uint64_t half = pages > 0 && page_size > 0 ? uint64_t(pages) / 2 * uint64_t(page_size) : 0;
    return std::max<uint64_t>(half, 256ull << 20);
}

// All of fd (standard input, a pipe, a device), for a model read whole.
// False with the message in error when a read fails or it holds more than
// stream_limit().
bool read_stream(int fd, const std::string& name, std::string& data, std::string& error) {
    const uint64_t limit = stream_limit();
    char block[65536];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + name + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        if (data.size() + size_t(got) > limit) {
            error = name + ": more than " + std::to_string(limit >> 20) + " MB, more than is read whole here";
            return false;
        }
        data.append(block, size_t(got));
    }
    if (data.empty()) {
        error = name + ": no model (it is empty)";
        return false;
    }
    return true;
}

// The name's extension ("glb" of "pipe.glb"), which tells assimp the
// format of a model read from memory; empty when there is none fit for it.
std::string extension_hint(const std::string& path) {
    std::string base = base_of(path);
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot + 1 >= base.size() || base.size() - dot > 16) return "";
    std::string hint;
    for (char c : base.substr(dot + 1)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return "";
        hint += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return hint;
}

// assimp names a model read from memory by a made-up file name that ends
// in the format told from the content (model_format.h); without one it
// guesses, and a guess that fails is no reason to give.
std::string memory_read_problem(const std::string& assimp_error, const std::string& format) {
    if (!format.empty()) return assimp_error;
    std::string line = "its content does not tell the model's format: give the model's file name instead (its "
                       "extension tells the format)";
    if (assimp_error.find("$$$___magic___$$$") == std::string::npos) line += "; assimp said: " + assimp_error;
    return line;
}

// What the child does: assimp reads (the file at path, or input when the
// model came read whole: standard input, a pipe; hint, the name's
// extension, tells assimp the format where the bytes do not), the scene is
// checked and taken over, the result goes back as bytes. name is the
// model's name in messages.
std::string read_in_child(const std::string& path, const std::string* input, const std::string& hint,
                          const std::string& name) {
    // Never destroyed: the child ends by _exit() once the result is sent,
    // and freeing a large scene first would only make the converter wait.
    Assimp::Importer& importer = *new Assimp::Importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);  // no stand-in meshes for bones
    auto start = std::chrono::steady_clock::now();
    // Read first, check, then post-process.
    const aiScene* scene = input ? importer.ReadFileFromMemory(input->data(), input->size(), 0, hint.c_str())
                                 : importer.ReadFile(path, 0);
    std::string problem;
    if (scene && (problem = scene_problem(scene)).empty()) scene = importer.ApplyPostProcessing(import_read_flags());
    const double read_seconds = seconds_since(start);
    if (!problem.empty()) return encode_message(name + ": " + problem);
    if (!scene) {
        // assimp catches what its readers throw, an allocation that failed
        // under the memory limit included; that one is the limit's business.
        std::string said = one_line(importer.GetErrorString());
        if (is_allocation_failure(said)) throw std::bad_alloc();
        return encode_message(name + ": " + (input ? memory_read_problem(said, hint) : said));
    }
    start = std::chrono::steady_clock::now();
    Model model;
    std::string error;
    SceneCopy copy(scene, model, name);
    if (!copy.run(error)) return encode_message(error);
    return encode_model(model, read_seconds, seconds_since(start));
}

// The first MODEL_HEAD_BYTES of the file (fewer when it is shorter).
std::string read_head(int fd) {
    std::string head(MODEL_HEAD_BYTES, '\0');
    size_t got = 0;
    while (got < head.size()) {
        ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    head.resize(got);
    return head;
}

// A model as it goes to the reader: a regular file that assimp opens by
// its name, or the bytes of standard input, a pipe or a device, read here
// once (a second open of a pipe would wait for a writer that has gone) and
// handed to assimp in memory.
struct ModelSource {
    std::string name;        // in messages: the path, or "standard input"
    bool in_memory = false;
    std::string bytes;       // the model, when in_memory
    std::string hint;        // the name's extension, for a model in memory
    uint64_t size = 0;
};

// The cheap refusals of model_headers.h, by the bytes whatever the name:
// the header's counts against the size, then the OBJ faces' work.
std::string cheap_problem(const std::string& path, std::string_view head, uint64_t size,
                          const std::function<std::string()>& obj_faces) {
    std::string problem = model_header_problem(path, head, size);
    if (problem.empty() && may_be_obj(path, head)) problem = obj_faces();
    return problem;
}

// Opens the model and refuses it cheaply where it can. False with the
// one-line message in error.
bool open_model(const std::string& path, ModelSource& source, std::string& error) {
    if (path == "-") {
        source.name = "standard input";
        source.in_memory = true;
        if (!read_stream(0, source.name, source.bytes, error)) return false;
    } else {
        source.name = path;
        // The file itself first, for a plain message where assimp would
        // only say that it cannot read it.
        // What was opened is what is looked at (fstat), so that nothing
        // can be put in the file's place between the look and the open.
        struct stat st;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            int err = fd < 0 || !S_ISDIR(st.st_mode) ? errno : EISDIR;
            if (fd >= 0) close(fd);
            error = "cannot open " + path + ": " + std::strerror(err);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            source.in_memory = true;
            source.hint = extension_hint(path);
            bool read = read_stream(fd, path, source.bytes, error);
            close(fd);
            if (!read) return false;
        } else {
            source.size = uint64_t(st.st_size);
            std::string problem = cheap_problem(path, read_head(fd), source.size, [fd] {
                return lseek(fd, 0, SEEK_SET) == 0 ? obj_face_problem(fd) : std::string();
            });
            close(fd);
            if (!problem.empty()) {
                error = path + ": " + problem;
                return false;
            }
            return true;
        }
    }
    // Read whole: the same checks on the bytes (by the name too, for a
    // pipe; standard input has none, and its format is told from its
    // content, which then names it for the checks and for assimp).
    source.size = source.bytes.size();
    const std::string& bytes = source.bytes;
    std::string named = path;
    if (path == "-") {
        source.hint = model_format_of_content(bytes, source.size);
        named = source.hint.empty() ? "" : "-." + source.hint;
    }
    std::string problem = cheap_problem(named, std::string_view(bytes).substr(0, MODEL_HEAD_BYTES), source.size,
                                        [&bytes] { return obj_face_problem(std::string_view(bytes)); });
    if (!problem.empty()) {
        error = source.name + ": " + problem;
        return false;
    }
    return true;
}

}  // namespace

bool load_model(const std::string& path, Model& model, std::string& error, LoadTimes* times,
                const ReaderLimits* limits) {
    model = Model();
    ModelSource source;
    if (!open_model(path, source, error)) return false;

    ReaderLimits chosen = limits ? *limits : ReaderLimits();
    if (chosen.memory_bytes == 0) chosen.memory_bytes = reader_memory_limit(source.size);
    const std::string* given = source.in_memory ? &source.bytes : nullptr;
    const std::string& name = source.name;
    ReaderOutcome outcome = run_reader(chosen, [&path, given, &source, &name] {
        return read_in_child(path, given, source.hint, name);
    });
    ReaderResult result;
    std::string problem;
    if (!outcome.ok || !decode_reader_result(outcome.bytes, result, problem)) {
        error = name + ": the model could not be read (" + (outcome.ok ? problem : outcome.failure) + ")";
        return false;
    }
    if (!result.ok) {
        error = result.message;
        return false;
    }
    model = std::move(result.model);
    if (times) {
        times->read_seconds = result.read_seconds;
        times->copy_seconds = result.copy_seconds;
    }
    if (model.empty()) {
        error = name + ": no geometry (no triangles, lines or points)";
        return false;
    }
    return true;
}
