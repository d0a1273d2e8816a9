// Models told by name and by content (see model_format.h).
#include "tools/import/model_format.h"

#include <array>
#include <cctype>
#include <cstring>

namespace {

// Formats assimp 5.2 reads, by the extensions they are known by.
constexpr std::array<std::string_view, 30> MODEL_EXTENSIONS = {
    "obj", "stl", "ply", "off", "gltf", "glb", "dae", "3ds", "fbx", "x",  "blend", "ase", "ac", "ms3d", "md2",
    "md3", "md5mesh", "mdl", "lwo", "lws", "lxo", "b3d", "q3o", "q3s", "irr", "irrmesh", "nff", "raw", "smd", "3mf"};

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

uint32_t u32_at(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
    return v;
}

// Binary STL: an 80-byte header (which many exporters begin with "solid",
// like the text form), a 32-bit count of triangles and 50 bytes for each.
bool binary_stl(std::string_view head, uint64_t size) {
    return head.size() >= 84 && size == 84 + 50 * uint64_t(u32_at(head, 80));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view skip_space(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    return text.substr(i);
}

// The word that text begins with (up to white space).
std::string_view first_word(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && !is_space(text[i])) ++i;
    return text.substr(0, i);
}

// OBJ: every line whole in head is blank, a comment or a line of one of
// the format's keywords, and one of them is a vertex ("v x y z").
bool obj_text(std::string_view text) {
    static constexpr std::array<std::string_view, 13> KEYWORDS = {"v", "vn", "vt", "vp", "f", "l", "p", "o", "g",
                                                                  "s", "mtllib", "usemtl", "cstype"};
    bool vertex = false;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
        std::string_view line = skip_space(text.substr(at, end - at));
        if (line.empty() || line[0] == '#') continue;
        std::string_view word = first_word(line);
        if (word.size() == line.size()) return false;  // a keyword stands before its values
        bool known = false;
        for (std::string_view k : KEYWORDS) known = known || word == k;
        if (!known) return false;
        vertex = vertex || word == "v";
    }
    return vertex;
}

// The text formats, by what their first bytes hold.
std::string text_format(std::string_view text) {
    const std::string_view body = skip_space(text);
    if (starts_with(body, "{") && text.find("\"asset\"") != std::string_view::npos) return "gltf";
    if (starts_with(text, "ply\n") || starts_with(text, "ply\r\n")) return "ply";
    // OFF, with the letters of its variants before it (COFF, NOFF, STOFF ...).
    const std::string_view word = first_word(body);
    if (word.size() >= 3 && word.size() <= 7 && word.substr(word.size() - 3) == "OFF" &&
        word.find_first_not_of("CNST4") == word.size() - 3)
        return "off";
    if (word.size() > 3 && word.substr(0, 3) == "OFF" && std::isdigit(static_cast<unsigned char>(word[3])))
        return "off";
    if (word == "solid" && text.find("facet") != std::string_view::npos) return "stl";
    if (starts_with(body, "<COLLADA") ||
        (starts_with(body, "<?xml") && text.find("<COLLADA") != std::string_view::npos))
        return "dae";
    if (starts_with(text, "*3DSMAX_ASCIIEXPORT")) return "ase";
    if (starts_with(text, "AC3D")) return "ac";
    if (obj_text(text)) return "obj";
    return "";
}

}  // namespace

std::string model_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || dot == 0 || (slash != std::string_view::npos && dot < slash + 2)) return "";
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view known : MODEL_EXTENSIONS)
        if (ext == known) return ext;
    return "";
}

std::string model_format_of_content(std::string_view head, uint64_t size) {
    head = head.substr(0, MODEL_SNIFF_BYTES);
    if (starts_with(head, "glTF")) return "glb";
    if (starts_with(head, "Kaydara FBX Binary")) return "fbx";
    if (starts_with(head, "xof ")) return "x";
    if (starts_with(head, "BLENDER")) return "blend";
    if (starts_with(head, "MS3D000000")) return "ms3d";
    if (starts_with(head, "IDP2")) return "md2";
    if (starts_with(head, "IDP3")) return "md3";
    // Binary STL before the text forms: its header may read "solid ...".
    if (binary_stl(head, size)) return "stl";
    // 3DS: the main chunk 4D4Dh and a chunk length no larger than the file.
    if (head.size() >= 6 && head[0] == 0x4D && head[1] == 0x4D && u32_at(head, 2) >= 6 && u32_at(head, 2) <= size)
        return "3ds";
    return text_format(head);
}
