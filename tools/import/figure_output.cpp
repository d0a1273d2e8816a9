/*
 * Turns stroke records into lines of text and sends finished text to standard output or into a
 * file, which is committed once all of it is written and discarded if the write falls short.
 */
#include "tools/import/figure_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/output_file.h"

std::string figure_text(const std::vector<StrokeRecord>& records, const Grid& grid) {
    std::string text;
    text.reserve(records.size() * 18);
    char line[64];
    for (const StrokeRecord& r : records) {
        const int16_t* c = &grid.coords[3 * size_t(r.point)];
        // Three 16-bit coordinates, an int and four separators take at most 33 characters, so line
        // never cuts the text and n is its true length.
        int n = std::snprintf(line, sizeof line, "%d,%d,%d,%d\n", c[0], c[1], c[2], int(r.pen));
        text.append(line, size_t(n));
    }
    return text;
}

bool write_figure(const std::string& text, const std::string& path, std::string& error) {
    if (path.empty() || path == "-") {
        // A failed write may leave errno alone; cleared here, a 0 afterwards selects EIO for the
        // message.
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            error = std::string("cannot write the figure to standard output: ") + std::strerror(errno ? errno : EIO);
            return false;
        }
        return true;
    }
    OutputFile file;
    if (!file.open(path, error)) return false;
    if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) {
        error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
        file.discard();
        return false;
    }
    return file.commit(error);
}
