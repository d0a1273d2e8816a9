// Parsing of kvirl-record's command line (see record_options.h). Every
// error is one line that names the offending argument; nothing is run or
// written when parsing fails.
#include "tools/record_options.h"

#include <climits>

#include "tools/option_text.h"

// Turns kvirl-record's arguments into a RecordOptions and holds the text that --help prints.
// parse_record_options walks the words once: figure names go straight into the result, option
// words go to take_option. That splits the word, marks its flag in SeenOptions, and hands the
// value to store_value, which checks it by the option's name and stores it. A step that fails sets
// error and ends the walk. Whether two options exclude each other is decided after the last word,
// from the same flags.
const char RECORD_USAGE[] =
    "Usage: kvirl-record [--frames N] [--keys KEYS] [--png FILE] [--gif FILE]\n"
    "                    [--svg FILE] [--aspect | --size WxH] [--look LOOK]\n"
    "                    [--adapter KIND] [--] FIGURE...\n"
    "       kvirl-record -h | --help | --version\n"
    "Runs the KVIRL viewer as kvirl does, on an emulated PC without a display:\n"
    "the keys come from a script, the frames can be saved as images. A FIGURE\n"
    "may be a 3-D model (imported by kvirl-import) or - (standard input).\n"
    "\n"
    "  --frames N      draw N frames (default 1): at pass N the viewer reads Escape\n"
    "  --keys KEYS     one key per pass from pass 1, each byte a character code;\n"
    "                  \\e Escape, \\0 a key of code 0, \\. no key, \\wN; N passes\n"
    "                  without a key, \\\\ a backslash, \\xHH the code HH\n"
    "  --png FILE      the last frame as an 8-bit palette PNG\n"
    "  --gif FILE      every frame as a looping animated GIF\n"
    "  --svg FILE      the last frame's lines and points as SVG, in drawing order\n"
    "  --aspect        640 x 480 images (the 4:3 picture) instead of 640 x 350\n"
    "  --size WxH      images of W x H pixels: the 4:3 picture scaled sharply,\n"
    "                  black bars where W:H is not 4:3 (1400x1050: three rows a row)\n"
    "  --look LOOK     plain (default) or monitor: scan lines and glow, as a monitor\n"
    "                  of its day (RGB PNGs, GIFs in 256 colours; 960x720 unless\n"
    "                  --size or --aspect)\n"
    "  --adapter KIND  ega256 (default), ega192, ega128, ega64, mono or none\n"
    "  -h, --help      print this text and end\n"
    "  --version       print the version and end\n"
    "\n"
    "Without FIGURE it prints kvirl's usage text. Images are written only when\n"
    "the viewer ends through Escape. Exit status: kvirl's (0; 255 a fatal error;\n"
    "3 the divide error), 2 a bad option, 1 an image that cannot be written.\n"
    "See kvirl-record(1).\n";

namespace {

// The match is exact, so EGA256 is refused, and kind keeps its old value when nothing fits. The
// names are also spelled out in RECORD_USAGE and in store_value's message, so a new row here has
// to be added there too.
bool parse_adapter(const std::string& text, AdapterKind& kind) {
    static const struct {
        const char* name;
        AdapterKind kind;
    } ADAPTERS[] = {
        {"ega256", AdapterKind::COLOUR_256K}, {"ega192", AdapterKind::COLOUR_192K},
        {"ega128", AdapterKind::COLOUR_128K}, {"ega64", AdapterKind::COLOUR_64K},
        {"mono", AdapterKind::MONO},          {"none", AdapterKind::NONE},
    };
    for (const auto& a : ADAPTERS) {
        if (text == a.name) {
            kind = a.kind;
            return true;
        }
    }
    return false;
}

// WxH: two whole numbers of 1..RECORD_MAX_SIDE with an x between.
bool parse_size(const std::string& text, int& w, int& h) {
    // For 1400x1050 the x is found at position 4, giving 1400 and 1050. Only the first x splits; a
    // second one stays in the height's text.
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    // The height is read only once the width has passed, so a failure can leave w and h half
    // updated. The callers give up the whole parse then.
    return parse_bounded(text.substr(0, x), 1, RECORD_MAX_SIDE, w) &&
           parse_bounded(text.substr(x + 1), 1, RECORD_MAX_SIDE, h);
}

// The options given so far: each may be given once.
struct SeenOptions {
    // The flags are needed because a stored value can equal its default: --frames 1 leaves frames
    // as it was, yet a second --frames must still be refused.
    bool frames = false, keys = false, png = false, gif = false, svg = false, aspect = false, adapter = false,
         size = false, look = false;
};

// The flag of the option called name, or nullptr when there is no such option.
bool* seen_flag(SeenOptions& seen, const std::string& name) {
    // Returning a pointer lets take_option test the flag, set it, and tell by its address which
    // option it has. --help and --version are dealt with before this call and have no flag.
    if (name == "--frames") return &seen.frames;
    if (name == "--keys") return &seen.keys;
    if (name == "--png") return &seen.png;
    if (name == "--gif") return &seen.gif;
    if (name == "--svg") return &seen.svg;
    if (name == "--look") return &seen.look;
    if (name == "--adapter") return &seen.adapter;
    if (name == "--aspect") return &seen.aspect;
    if (name == "--size") return &seen.size;
    return nullptr;
}

// The value of an option that takes one, read into out.
bool store_value(const std::string& name, const std::string& value, RecordOptions& out, std::string& error) {
    // The name has already passed seen_flag, so there is no branch for an unknown one. An option
    // added to seen_flag but not here would be accepted and its value dropped.
    if (name == "--frames") {
        if (!parse_bounded(value, 1, INT_MAX, out.frames)) {
            error = "--frames needs a whole number from 1 to " + std::to_string(INT_MAX) + ", not " + shown(value);
            return false;
        }
    } else if (name == "--keys") {
        // The key script's parser puts its own message in error; the option's name is then set in
        // front of it.
        if (!parse_key_script(value, out.keys, error)) {
            error = "--keys: " + error;
            return false;
        }
    } else if (name == "--png" || name == "--gif" || name == "--svg") {
        // image_file_name words the whole message, option name included, so nothing is added. The
        // nested choice below selects which of the three strings is assigned.
        if (!image_file_name(name, value, error)) return false;
        (name == "--png" ? out.png : name == "--gif" ? out.gif : out.svg) = value;
    } else if (name == "--size") {
        if (!parse_size(value, out.width, out.height)) {
            error = "--size needs WIDTHxHEIGHT, each a whole number from 1 to " + std::to_string(RECORD_MAX_SIDE) +
                    ", not " + shown(value);
            return false;
        }
    } else if (name == "--look") {
        if (value != "plain" && value != "monitor") {
            error = "--look must be plain or monitor, not " + shown(value);
            return false;
        }
        // Only the two accepted words get this far, so one bool is enough; plain stores false.
        out.monitor_look = value == "monitor";
    } else if (name == "--adapter") {
        if (!parse_adapter(value, out.adapter)) {
            error = "--adapter must be ega256, ega192, ega128, ega64, mono or none, not " + shown(value);
            return false;
        }
    }
    return true;
}

// What one option word does.
enum class Step { NEXT, DONE, FAILED };

// The option word args[i] (with its value, which may be the next word: i
// then moves past it).
Step take_option(const std::vector<std::string>& args, size_t& i, SeenOptions& seen, RecordOptions& out,
                 std::string& error) {
    // value is a variable of its own, so it can be replaced further down by the next word.
    auto [name, value, has_inline_value] = split_option(args[i]);  // --name or --name=value
    // Tested before the flags, so these words end the parsing even after other options. A mistake
    // further left still wins: --frames 0 --help fails at --frames.
    if (name == "--help" || name == "-h" || name == "--version") {
        if (has_inline_value) {
            error = name + " takes no value";
            return Step::FAILED;
        }
        (name == "--version" ? out.version : out.help) = true;
        return Step::DONE;
    }
    bool* flag = seen_flag(seen, name);
    // Every single-dash word except -h and a lone - ends here too, so a figure called -a has to
    // follow "--".
    if (!flag) {
        error = "unknown option " + shown(name);
        return Step::FAILED;
    }
    // Tested before any value is fetched, so a repeated option is reported as such even when its
    // second value is missing or bad.
    if (*flag) {
        error = name + " is given twice";
        return Step::FAILED;
    }
    *flag = true;
    if (flag == &seen.aspect) {  // the one option without a value
        if (has_inline_value) {
            error = name + " takes no value";
            return Step::FAILED;
        }
        out.aspect = true;
        return Step::NEXT;
    }
    if (!has_inline_value) {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return Step::FAILED;
        }
        // Moves the caller's index as well: with --frames 4 a, i goes from 0 to 1 and the loop's
        // own step then reaches a. The word is taken whatever it looks like, so --png --gif makes
        // --gif the PNG's file name.
        value = args[++i];
    }
    return store_value(name, value, out, error) ? Step::NEXT : Step::FAILED;
}

}  // namespace

// Judges the name alone; whether the file exists or can be written is not looked at. Only a bare -
// is refused, so -a.png passes.
bool image_file_name(const std::string& option, const std::string& value, std::string& error) {
    if (value.empty()) {
        error = option + " needs a file name";
        return false;
    }
    if (value == "-") {
        error = option + " needs a file name, not - (standard output carries kvirl-record's messages; ./- is a file named -)";
        return false;
    }
    return true;
}

bool parse_record_options(const std::vector<std::string>& args, RecordOptions& out, std::string& error) {
    // Starts from the defaults, so nothing from an earlier parse survives. After a failure out may
    // hold the options read up to that point.
    out = RecordOptions();
    SeenOptions seen;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The length test sends both an empty argument and a lone - to the figures, and has to
        // come before arg[0] is looked at. Once options_done is set, a further "--" is a figure
        // name as well.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            out.figures.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else {
            switch (take_option(args, i, seen, out, error)) {
            case Step::NEXT: break;
            // Leaves before the check below, so --aspect --size 640x480 --help still succeeds.
            case Step::DONE: return true;
            case Step::FAILED: return false;
            }
        }
    }
    // Waits until all words are read, so the order of the two options makes no difference.
    if (seen.aspect && seen.size) {
        error = "--aspect and --size cannot be given together";
        return false;
    }
    return true;
}
