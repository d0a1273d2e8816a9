// Screenshots (F12) and recordings (Shift+F12) of the hosts a user watches.
#include "host/capture.h"

#include <sys/stat.h>

#include <utility>

#include "media/gif_writer.h"
#include "host/messages.h"
#include "media/output_file.h"
#include "media/png_writer.h"
#include "media/svg_writer.h"

Capture::Capture(Messages& channel, std::string dir, bool make_it)
    : messages(channel), directory(std::move(dir)), made_when_needed(make_it) {}

Capture::~Capture() {
    stop_recording();
    unwatch_lines();
}

// A folder that is not there yet (the Pictures folder and its KVIRL) is
// made, each missing level with mkdir, when the first file goes into it.
// A failure is not told here: opening the file fails next, and that names
// the file.
void Capture::make_directory() {
    if (!made_when_needed || directory.empty()) return;
    for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        const std::string level = directory.substr(0, slash);
        mkdir(level.c_str(), 0777);  // the umask decides; EEXIST is the usual answer
        if (slash == std::string::npos) break;
    }
}

// Names in the current directory are told as the user typed them there:
// without "./".
std::string Capture::prefix() const {
    if (directory.empty() || directory == ".") return "kvirl-";
    return directory + (directory.back() == '/' ? "kvirl-" : "/kvirl-");
}

// The failure told to the user. OutputFile's messages name the file
// already; those of the image writers are about the data being written.
std::string Capture::cannot(const std::string& suffix, const std::string& error) const {
    if (error.rfind("cannot write ", 0) == 0) return error;
    return "cannot write " + prefix() + "NNNN" + suffix + ": " + error;
}

void Capture::screenshot(const uint8_t* indices) {
    make_directory();
    OutputFile file;
    std::string error, chosen;
    if (!file.open(prefix() + "NNNN.png", error) || !write_png(file.stream(), indices, true, error) ||
        !file.commit_numbered(prefix(), ".png", chosen, error)) {
        messages.say(cannot(".png", error));
        return;
    }
    messages.say("saved " + chosen);
}

void Capture::save_lines() {
    const DrawCapturePage* page = drawn.shown();
    const std::vector<CapturedElement> none;
    const std::vector<CapturedElement>& elements = page ? page->elements : none;
    make_directory();
    OutputFile file;
    std::string error, chosen;
    if (page && page->overflowed) {
        error = "more than " + std::to_string(DRAW_CAPTURE_MAX_ELEMENTS) + " lines on one page";
    } else if (file.open(prefix() + "NNNN.svg", error) &&
               write_svg(file.stream(), elements.data(), elements.size(), SVG_DEFAULT_WIDTH, SVG_DEFAULT_HEIGHT,
                         error) &&
               file.commit_numbered(prefix(), ".svg", chosen, error)) {
        messages.say("saved " + chosen);
        return;
    }
    messages.say(cannot(".svg", error));
}

void Capture::toggle_recording(const uint8_t* on_display) {
    if (recording()) {
        stop_recording();
        return;
    }
    if (broken) {  // the second press of a recording that failed and was told
        broken = false;
        return;
    }
    make_directory();
    gif_file = std::make_unique<OutputFile>();
    gif = std::make_unique<GifWriter>();
    frames_seen = frames_kept = 0;
    std::string error;
    if (!gif_file->open(prefix() + "NNNN.gif", error) || !gif->open(gif_file->stream(), true, error)) {
        abandon_recording(error);
        broken = false;  // nothing was recorded: the next press tries again
        return;
    }
    if (on_display) frame(on_display);
}

void Capture::frame(const uint8_t* indices) {
    if (!recording()) return;
    if (frames_seen++ % 2 != 0) return;  // every second frame of the 60 Hz loop
    std::string error;
    if (!gif->add_frame(indices, error, RECORDING_DELAYS[frames_kept % 3])) {
        abandon_recording(error);
        return;
    }
    ++frames_kept;
}

void Capture::stop_recording() {
    broken = false;
    if (!recording()) return;
    if (frames_kept == 0) {  // ended before its first frame: nothing to keep
        gif.reset();
        gif_file->discard();
        gif_file.reset();
        return;
    }
    std::string error, chosen;
    if (!gif->close(error) || !gif_file->commit_numbered(prefix(), ".gif", chosen, error)) {
        abandon_recording(error);
        broken = false;
        return;
    }
    gif.reset();
    gif_file.reset();
    messages.say("saved " + chosen);
}

void Capture::abandon_recording(const std::string& error) {
    gif.reset();
    if (gif_file) gif_file->discard();
    gif_file.reset();
    broken = true;
    messages.say(cannot(".gif", error));
}
