// kvirl-record's images against each other and against the figures (see
// record_options.h).
#include <iterator>
#include <string>

#include "media/file_identity.h"
#include "tools/option_text.h"
#include "tools/record_options.h"

bool record_files_distinct(const RecordOptions& options, std::string& error) {
    // The same file by device and inode (or, not there yet, by its real
    // folder), however it is spelled: one image would replace the other,
    // or an image a figure.
    const struct {
        const char* option;
        const std::string& name;
    } images[] = {{"--png", options.png}, {"--gif", options.gif}, {"--svg", options.svg}};
    for (size_t i = 0; i < std::size(images); ++i) {
        if (images[i].name.empty()) continue;
        for (size_t j = i + 1; j < std::size(images); ++j) {
            if (!images[j].name.empty() && same_file(images[i].name, images[j].name)) {
                error = std::string(images[i].option) + " and " + images[j].option + " name the same file " +
                        shown(images[i].name);
                return false;
            }
        }
        for (const std::string& figure : options.figures) {
            // "-" is standard input, no file of that name.
            if (figure != "-" && same_file(images[i].name, figure)) {
                error = std::string(images[i].option) + " names the figure file " + shown(figure);
                return false;
            }
        }
    }
    return true;
}
