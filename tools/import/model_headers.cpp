// Header counts against the file's size (see model_headers.h).
#include "tools/import/model_headers.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "tools/import/off_header.h"

namespace {

constexpr uint64_t SATURATED = UINT64_MAX / 16;

uint64_t add(uint64_t a, uint64_t b) { return std::min(SATURATED, a + b); }
uint64_t multiply(uint64_t a, uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > SATURATED / b ? SATURATED : a * b;
}

uint32_t u32_at(std::string_view s, size_t at) {
    return uint32_t(static_cast<unsigned char>(s[at])) | uint32_t(static_cast<unsigned char>(s[at + 1])) << 8 |
           uint32_t(static_cast<unsigned char>(s[at + 2])) << 16 | uint32_t(static_cast<unsigned char>(s[at + 3])) << 24;
}

bool read_count(std::string_view word, uint64_t& value) {
    if (word.empty()) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value > SATURATED / 10 ? SATURATED : value * 10 + uint64_t(c - '0');
    }
    return true;
}

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        size_t start = at;
        while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// Bytes of one value of a PLY scalar type, 0 for a name that is not one.
uint64_t ply_type_bytes(std::string_view type) {
    static const struct {
        std::string_view name;
        uint64_t bytes;
    } TYPES[] = {{"char", 1},  {"int8", 1},   {"uchar", 1},   {"uint8", 1},  {"short", 2},  {"int16", 2},
                 {"ushort", 2}, {"uint16", 2}, {"int", 4},     {"int32", 4},  {"uint", 4},   {"uint32", 4},
                 {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto& t : TYPES)
        if (t.name == type) return t.bytes;
    return 0;
}

// A PLY header: each element's count times the fewest bytes one record
// takes, against the bytes after end_header. In binary a record takes the
// sum of its scalars' sizes and of its lists' count sizes (an empty list);
// in ASCII at least two bytes a property (a digit and a separator). A
// record of no properties is counted as one byte.
std::string ply_problem(std::string_view head, uint64_t file_size) {
    size_t first_end = head.find('\n');
    if (first_end == std::string_view::npos) return "";
    std::vector<std::string_view> first = words_of(head.substr(0, first_end));
    if (first.size() != 1 || first[0] != "ply") return "";
    // The header's end first: without it the reader never stops looking.
    size_t header_end = std::string_view::npos;
    for (size_t at = first_end + 1; at < head.size();) {
        size_t end = head.find('\n', at);
        if (end == std::string_view::npos) break;
        std::vector<std::string_view> w = words_of(head.substr(at, end - at));
        at = end + 1;
        if (w.size() == 1 && w[0] == "end_header") {
            header_end = at;
            break;
        }
    }
    if (header_end == std::string_view::npos)
        return head.size() >= MODEL_HEAD_BYTES && file_size > head.size()
                   ? "a PLY header without end_header in its first " + std::to_string(MODEL_HEAD_BYTES) + " bytes"
                   : "a PLY header without end_header";

    bool binary = false, format_seen = false;
    uint64_t least = 0, element_count = 0, record_bytes = 0;
    auto close_element = [&] {
        least = add(least, multiply(element_count, std::max<uint64_t>(record_bytes, 1)));
        element_count = record_bytes = 0;
    };
    for (size_t at = first_end + 1; at < header_end;) {
        size_t end = head.find('\n', at);
        std::vector<std::string_view> w = words_of(head.substr(at, end - at));
        at = end + 1;
        if (w.empty()) continue;
        // Anything not understood here is left to the reader's own message.
        if (w[0] == "format" && w.size() >= 2) {
            format_seen = true;
            binary = w[1] != "ascii";
        } else if (w[0] == "element" && w.size() >= 3) {
            close_element();
            if (!read_count(w[2], element_count)) return "";
        } else if (w[0] == "property" && w.size() >= 3) {
            uint64_t bytes = w[1] == "list" ? (w.size() >= 5 ? ply_type_bytes(w[2]) : 0) : ply_type_bytes(w[1]);
            if (bytes == 0) return "";
            record_bytes = add(record_bytes, binary ? bytes : 2);
        }
    }
    close_element();
    if (!format_seen) return "";
    uint64_t body = file_size >= header_end ? file_size - header_end : 0;
    // The last ASCII value needs no separator after it.
    uint64_t needed = !binary && least > 0 ? least - 1 : least;
    if (needed <= body) return "";
    return "the PLY header promises elements of at least " + std::to_string(needed) + " bytes, more than the " +
           std::to_string(body) + " bytes after its end";
}

// A GLB: its header's length, then each chunk's length (version 2) or the
// content's length (version 1), against the file's size.
std::string glb_problem(std::string_view head, uint64_t file_size) {
    if (head.size() < 12 || head.substr(0, 4) != "glTF") return "";
    const uint32_t version = u32_at(head, 4), length = u32_at(head, 8);
    const std::string size_text = ", the file has " + std::to_string(file_size);
    if (length > file_size)
        return "the GLB header gives a length of " + std::to_string(length) + " bytes" + size_text;
    if (version == 1) {
        if (head.size() < 20) return "";
        uint64_t content = u32_at(head, 12);
        if (20 + content > length)
            return "the GLB header gives a content of " + std::to_string(content) + " bytes" + size_text;
        return "";
    }
    uint64_t at = 12;
    while (at + 8 <= head.size()) {
        uint64_t chunk = u32_at(head, size_t(at));
        if (at + 8 + chunk > length)
            return "a GLB chunk claims " + std::to_string(chunk) + " bytes at offset " + std::to_string(at) + size_text;
        at += 8 + ((chunk + 3) & ~uint64_t(3));
    }
    return "";
}

// A binary STL: 80 bytes, a count of triangles, 50 bytes each. Checked
// whatever the name and the first bytes say (assimp tells a binary STL by
// its count against its size, in 32 bits): only a count whose 32-bit sum
// matches the size and whose true one does not is refused, which no file
// of another format meets by chance (one in four thousand million).
std::string stl_problem(std::string_view head, uint64_t file_size) {
    if (head.size() < 84) return "";
    const uint64_t triangles = u32_at(head, 80);
    const uint64_t needed = 84 + 50 * triangles;
    // Only the count that passes the reader's 32-bit test is a danger; any
    // other is read as text or refused by the reader itself.
    if (uint32_t(needed) != uint32_t(file_size) || needed == file_size) return "";
    return "the STL header promises " + std::to_string(triangles) + " triangles (" + std::to_string(needed) +
           " bytes), more than a file of " + std::to_string(file_size) + " bytes holds";
}

}  // namespace

bool has_extension(const std::string& path, std::string_view ext) {
    if (path.size() < ext.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - ext.size() + i])) != ext[i]) return false;
    return true;
}

std::string model_header_problem(const std::string& path, std::string_view head, uint64_t file_size) {
    if (looks_like_off(path, head)) {
        std::string problem = off_header_problem(head.substr(0, 4096), file_size);
        if (!problem.empty()) return problem;
    }
    for (std::string problem : {ply_problem(head, file_size), glb_problem(head, file_size),
                                stl_problem(head, file_size)})
        if (!problem.empty()) return problem;
    return "";
}

namespace {

// The sum of the squares of the faces' vertex counts ("f" lines), fed in
// pieces as they are read.
class ObjFaceWork {
public:
    void feed(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) step(data[i]);
    }
    bool too_much() const { return work > OBJ_FACE_WORK; }
    std::string problem() {
        end_face();
        if (!too_much()) return "";
        return "faces of up to " + std::to_string(largest) +
               " vertices, too many to triangulate (a face of n vertices takes about n * n steps)";
    }

private:
    void end_face() {
        if (in_face) {
            if (tokens > 3) work = add(work, multiply(tokens, tokens));
            largest = std::max(largest, tokens);
        }
        in_face = false;
        tokens = 0;
    }
    void step(char c) {
        if (c == '\n') {
            end_face();
            leading = true;
            after_f = in_token = false;
            return;
        }
        const bool space = c == ' ' || c == '\t' || c == '\r';
        if (leading) {
            if (space) return;
            leading = false;
            after_f = c == 'f';
            return;
        }
        if (after_f) {
            after_f = false;
            in_face = space;  // "f" and then a space: a face
            in_token = false;
            return;
        }
        if (!in_face) return;
        if (space) {
            in_token = false;
        } else if (!in_token) {
            in_token = true;
            ++tokens;
        }
    }

    uint64_t work = 0, largest = 0, tokens = 0;
    bool in_face = false, in_token = false, leading = true, after_f = false;
};

}  // namespace

std::string obj_face_problem(int fd) {
    std::vector<char> buffer(1 << 20);
    ObjFaceWork faces;
    while (!faces.too_much()) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        faces.feed(buffer.data(), size_t(n));
    }
    return faces.problem();
}

std::string obj_face_problem(std::string_view data) {
    ObjFaceWork faces;
    for (size_t at = 0; at < data.size() && !faces.too_much(); at += 1 << 20)
        faces.feed(data.data() + at, std::min<size_t>(1 << 20, data.size() - at));
    return faces.problem();
}

bool may_be_obj(const std::string& path, std::string_view head) {
    return has_extension(path, ".obj") || head.find('\0') == std::string_view::npos;
}
