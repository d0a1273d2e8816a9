// Command line of kvirl-record: its own options, the key script and the
// figure names that go on to the viewer unchanged.
//
//   kvirl-record [--frames N] [--keys KEYS] [--png FILE] [--gif FILE] [--svg FILE]
//                [--aspect | --size WxH] [--look plain|monitor] [--adapter KIND]
//                [--] FIGURE...
//   kvirl-record --help | --version
//
// Options may stand anywhere before "--"; a value follows as the next
// argument or after "=" (--frames=4). Each option may be given once. An
// argument that does not begin with "-" (and "-" alone) is a figure name;
// after "--" every argument is one, so a figure whose name begins with "-"
// can be named. --help and --version end the parsing where they stand:
// the arguments after them are not looked at.
#pragma once

#include <string>
#include <vector>

#include "host/key_script.h"
#include "pc/host.h"

struct RecordOptions {
    int frames = 1;                     // pass at which Escape is read
    KeyRuns keys;                       // the key script, as runs of passes (host/key_script.h)
    std::string png;                    // empty: no PNG
    std::string gif;                    // empty: no GIF
    std::string svg;                    // empty: no SVG
    bool monitor_look = false;          // --look monitor: images through the monitor look
    bool aspect = false;                // 640 x 480 instead of 640 x 350
    int width = 0, height = 0;          // --size: the image size; 0: not given
    AdapterKind adapter = AdapterKind::COLOUR_256K;
    std::vector<std::string> figures;   // in command-line order
    bool help = false;                  // --help: print RECORD_USAGE, run nothing
    bool version = false;               // --version: print the version, run nothing
};

// The images' size under --look monitor without --size or --aspect: the
// window's, where every page row has two image rows.
constexpr int RECORD_LOOK_WIDTH = 960;
constexpr int RECORD_LOOK_HEIGHT = 720;

// The largest --size each way.
constexpr int RECORD_MAX_SIDE = 8192;

// The text --help prints on standard output.
extern const char RECORD_USAGE[];

// Parses the arguments after the program name. Returns true with out
// filled, or false with a one-line message (no line end) in error.
bool parse_record_options(const std::vector<std::string>& args, RecordOptions& out,
                          std::string& error);

// Whether value names a file an image option (--png, --gif, every image
// kvirl-record writes) may write: not empty, and not "-", which elsewhere
// means standard output, where kvirl-record's messages go (a file of that
// name is ./-). False with a one-line message in error.
bool image_file_name(const std::string& option, const std::string& value, std::string& error);

// Whether the images name files other than each other and the figures, by
// device and inode however they are spelled (tools/record_files.cpp):
// false with a one-line message in error. kvirl-record checks it once the
// options are read; the web page, which reads the same options but writes
// no files, has no need of it.
bool record_files_distinct(const RecordOptions& options, std::string& error);
