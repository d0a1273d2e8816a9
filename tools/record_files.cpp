// kvirl-record's images against each other and against the figures (see
// record_options.h).
#include <string>

#include "media/file_identity.h"
#include "tools/option_text.h"
#include "tools/record_options.h"

bool record_files_distinct(const RecordOptions& options, std::string& error) {
    // The same file by device and inode (or, not there yet, by its real
    // folder), however it is spelled: one image would replace the other,
    // or an image a figure.
    if (!options.png.empty() && !options.gif.empty() && same_file(options.png, options.gif)) {
        error = "--png and --gif name the same file " + shown(options.png);
        return false;
    }
    for (const char* option : {"--png", "--gif"}) {
        const std::string& image = option[2] == 'p' ? options.png : options.gif;
        for (const std::string& figure : options.figures) {
            // "-" is standard input, no file of that name.
            if (!image.empty() && figure != "-" && same_file(image, figure)) {
                error = std::string(option) + " names the figure file " + shown(figure);
                return false;
            }
        }
    }
    return true;
}
