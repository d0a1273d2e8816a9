// OFF header counts against the file's size (see off_header.h).
#include "tools/import/off_header.h"

#include <cctype>

namespace {

constexpr uint64_t MIN_VERTEX_BYTES = 6;  // "0 0 0" and a separator before what follows
constexpr uint64_t MIN_FACE_BYTES = 2;    // a count ("0") and a separator

// Reads the header's tokens: skips white space and # comments to the end
// of their line.
class HeaderWords {
public:
    explicit HeaderWords(std::string_view header) : text(header) {}

    std::string_view next() {
        for (;;) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
            if (at < text.size() && text[at] == '#') {
                while (at < text.size() && text[at] != '\n') ++at;
                continue;
            }
            break;
        }
        size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) && text[at] != '#') ++at;
        return text.substr(start, at - start);
    }

private:
    std::string_view text;
    size_t at = 0;
};

bool ends_in_off(std::string_view word) {
    if (word.size() < 3) return false;
    std::string_view tail = word.substr(word.size() - 3);
    return std::toupper(static_cast<unsigned char>(tail[0])) == 'O' &&
           std::toupper(static_cast<unsigned char>(tail[1])) == 'F' &&
           std::toupper(static_cast<unsigned char>(tail[2])) == 'F';
}

// A count of decimal digits; false for anything else. Values beyond
// UINT64_MAX / 16 saturate there (still far more than any file holds, and
// least_bytes cannot overflow on them).
bool read_count(std::string_view word, uint64_t& value) {
    if (word.empty()) return false;
    constexpr uint64_t SATURATED = UINT64_MAX / 16;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value > SATURATED / 10 ? SATURATED : value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// The fewest bytes the vertices and faces take: the very last item of the
// file needs no separator after it.
uint64_t least_bytes(uint64_t vertices, uint64_t faces) {
    uint64_t bytes = vertices * MIN_VERTEX_BYTES + faces * MIN_FACE_BYTES;
    return bytes == 0 ? 0 : bytes - 1;
}

}  // namespace

bool looks_like_off(const std::string& path, std::string_view head) {
    if (path.size() >= 4) {
        std::string_view ext = std::string_view(path).substr(path.size() - 4);
        if (ext[0] == '.' && ends_in_off(ext.substr(1))) return true;
    }
    size_t end = 0;
    while (end < head.size() && !std::isspace(static_cast<unsigned char>(head[end]))) ++end;
    return ends_in_off(head.substr(0, end));
}

std::string off_header_problem(std::string_view head, uint64_t file_size) {
    HeaderWords words(head);
    if (!ends_in_off(words.next())) return "";
    std::string_view vertex_word = words.next(), face_word = words.next();
    uint64_t vertices = 0, faces = 0;
    if (!read_count(vertex_word, vertices)) return "";
    if (!read_count(face_word, faces)) face_word = "0";
    if (least_bytes(vertices, faces) <= file_size) return "";
    return "the OFF header promises " + std::string(vertex_word) + " vertices and " + std::string(face_word) +
           " faces, more than a file of " + std::to_string(file_size) + " bytes holds";
}
