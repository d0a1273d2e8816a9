// kvirl-record: the viewer on the headless host, driven by a key script,
// with a PNG of the last frame, its lines as SVG and an animated GIF of
// every frame.
//
// The viewer runs exactly as kvirl runs it (kvirl_main): same usage text,
// messages, statuses and frames. This unit only parses its own options,
// plays the keys into the headless host and writes the images. Images are
// written only when the viewer ends through Escape; until then they live
// in temporary files that a fatal error, the divide error or a signal
// takes away with the process.
#include "tools/record.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/kvirl_main.h"
#include "host/headless_host.h"
#include "pc/bios.h"
#include "media/gif_writer.h"
#include "host/messages.h"
#include "media/output_file.h"
#include "media/frame_image.h"
#include "media/png_writer.h"
#include "media/svg_writer.h"
#include "pc/draw_capture.h"
#include "host/sized_picture.h"
#include "tools/figure_files.h"
#include "tools/record_options.h"

namespace {

constexpr int STATUS_OPTION_ERROR = 2;
constexpr int STATUS_WRITE_ERROR = 1;

// The run's host. Its message channel, named for the tool, carries every
// line kvirl-record writes on standard error, the option errors included.
HeadlessHost& run_host() {
    static HeadlessHost host("kvirl-record");
    return host;
}

Messages& said() { return run_host().messages; }

void report(const std::string& message) { said().say(message); }

// At exit after a fatal error of the loader: the file and the reason in
// English on standard error, after the program's own message, as kvirl
// does.
void tell_refused_file() {
    const std::string line = refused_file_line();
    if (line.empty()) return;
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

double monotonic_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What happens to each frame the host shows.
struct Recorder {
    const RecordOptions* options = nullptr;
    OutputFile png_file;
    OutputFile gif_file;
    OutputFile svg_file;
    GifWriter gif;
    DrawCapture capture;              // --svg: the lines drawn per page
    std::vector<CapturedElement> last_lines;  // for the SVG: those of the page shown last
    bool last_lines_overflowed = false;
    SizedPicture sized;               // --size (or --look monitor): the images at that size
    MonitorLook look;                 // --look monitor, over the sized picture
    bool any_size = false;
    std::vector<uint8_t> last_frame;  // for the PNG: the frame shown last
    int frames_seen = 0;
    bool gif_failed = false;
    std::string gif_error;

    // Progress line on a terminal, at most ten updates a second.
    bool progress = false;
    int progress_shown = 0;           // frame count on the progress line, 0: no line yet
    double progress_time = 0.0;
    double start_time = 0.0;

    void frame(const uint8_t* indices) {
        ++frames_seen;
        if (!options->png.empty()) std::memcpy(last_frame.data(), indices, last_frame.size());
        if (!options->svg.empty()) {
            const DrawCapturePage* shown = capture.shown();
            last_lines.assign(shown ? shown->elements.begin() : last_lines.end(),
                              shown ? shown->elements.end() : last_lines.end());
            last_lines_overflowed = shown && shown->overflowed;
        }
        if (!options->gif.empty() && !gif_failed) {
            const uint8_t* image = indices;
            if (any_size) {
                sized.draw(indices);
                sized.apply(look);
                image = sized.indexed().data();
            }
            if (!gif.add_frame(image, gif_error)) gif_failed = true;
        }
        if (progress) {
            double now = monotonic_seconds();
            if (frames_seen == options->frames || now - progress_time >= 0.1) {
                progress_time = now;
                show_progress(false);
            }
        }
    }

    // "kvirl-record: 150 of 2000 frames, 812 frames/s, 2 s left", the
    // rate once there is one to tell, the rest of the line cleared (the
    // line is only shown on a terminal).
    void show_progress(bool last) {
        double elapsed = monotonic_seconds() - start_time;
        std::string line = std::to_string(frames_seen) + " of " + std::to_string(options->frames) + " frames";
        if (frames_seen > 1 && elapsed > 0) {
            double rate = frames_seen / elapsed;
            char text[96];
            std::snprintf(text, sizeof text, ", %.0f frames/s", rate);
            line += text;
            if (!last) {
                double left = (options->frames - frames_seen) / rate;
                if (left < 60) std::snprintf(text, sizeof text, ", %.0f s left", left);
                else std::snprintf(text, sizeof text, ", %.0f min %02.0f s left", std::floor(left / 60), std::fmod(left, 60));
                line += text;
            }
        }
        said().progress(line + "\x1b[K");
        progress_shown = frames_seen;
    }

    // The line stays, with the final count and rate: Escape may have come early.
    void end_progress() {
        if (progress_shown == 0) return;
        show_progress(true);
        said().end_progress();
        progress_shown = 0;
    }
};

// --help and --version: their text on standard output, status 0; 1 when
// it cannot be written (a full disk, a closed pipe).
int print_text(const char* text) {
    errno = 0;
    std::fputs(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        report(std::string("cannot write to standard output: ") + std::strerror(errno ? errno : EIO));
        return STATUS_WRITE_ERROR;
    }
    return 0;
}

int run_usage(char* program_name, HeadlessHost& host) {
    char* usage_argv[] = {program_name, nullptr};
    pc_attach_host(&host);
    int status = kvirl_main(1, usage_argv);
    pc_attach_host(nullptr);
    return status;
}

// The SVG of the last frame's lines. False with a message.
bool write_frame_svg(const RecordOptions& options, Recorder& recorder, std::string& error) {
    if (recorder.last_lines_overflowed) {
        error = "more than " + std::to_string(DRAW_CAPTURE_MAX_ELEMENTS) + " lines on one page";
        return false;
    }
    const int width = options.width > 0 ? options.width : SVG_DEFAULT_WIDTH;
    const int height = options.width > 0 ? options.height : SVG_DEFAULT_HEIGHT;
    return write_svg(recorder.svg_file.stream(), recorder.last_lines.data(), recorder.last_lines.size(), width,
                     height, error);
}

// Completes the images of a run that ended through Escape: the GIF's
// trailer, the PNG of the last frame, the SVG of its lines; all are
// complete and flushed before any takes its name, so a full disk leaves
// none. False after a message.
bool finish_images(const RecordOptions& options, Recorder& recorder) {
    std::string error;
    if (!options.gif.empty()) {
        if (recorder.gif_failed || !recorder.gif.close(error)) {
            report("cannot write " + options.gif + ": " + (recorder.gif_failed ? recorder.gif_error : error));
            return false;
        }
    }
    bool png_ok = true;
    if (!options.png.empty()) {
        if (recorder.any_size) {
            recorder.sized.draw(recorder.last_frame.data());
            recorder.sized.apply(recorder.look);
            const std::vector<uint32_t>& image = recorder.sized.image();
            png_ok = write_png_rgb(recorder.png_file.stream(), image.data(), recorder.sized.width(),
                                   recorder.sized.height(), error);
        } else {
            png_ok = write_png(recorder.png_file.stream(), recorder.last_frame.data(), options.aspect, error);
        }
    }
    if (!png_ok) {
        report("cannot write " + options.png + ": " + error);
        return false;
    }
    if (!options.svg.empty() && !write_frame_svg(options, recorder, error)) {
        report("cannot write " + options.svg + ": " + error);
        return false;
    }
    OutputFile* files[3] = {options.gif.empty() ? nullptr : &recorder.gif_file,
                            options.png.empty() ? nullptr : &recorder.png_file,
                            options.svg.empty() ? nullptr : &recorder.svg_file};
    for (OutputFile* f : files) {
        if (f && !f->finish(error)) {
            report(error);
            return false;
        }
    }
    for (OutputFile* f : files) {
        if (f && !f->commit(error)) {
            report(error);
            return false;
        }
    }
    return true;
}

}  // namespace

int record_main(int argc, char** argv) {
    RecordOptions options;
    std::string error;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!parse_record_options(args, options, error)) {
        report(error);
        return STATUS_OPTION_ERROR;
    }
    if (options.help) return print_text(RECORD_USAGE);
    if (options.version) return print_text("kvirl-record " KVIRL_VERSION "\n");
    if (!record_files_distinct(options, error)) {
        report(error);
        return STATUS_OPTION_ERROR;
    }

    // A pipe whose reader left makes a write fail with EPIPE, reported as
    // any image that cannot be written (one line, status 1), instead of a
    // SIGPIPE that would end the program without a word.
    signal(SIGPIPE, SIG_IGN);
    pc_power_on();
    HeadlessHost& host = run_host();
    host.adapter_kind = options.adapter;
    host.on_process_ending = remove_pending_output_files;  // the divide error's _exit() skips the clean-up
    if (options.figures.empty()) return run_usage(argv[0], host);  // nothing drawn, nothing written

    Recorder recorder;
    recorder.options = &options;
    if (options.width > 0 || options.monitor_look) {
        // The look is drawn on the sized picture: at --size, else 640 x 480
        // for --aspect (too few rows for scan lines: plain, in RGB), else
        // the window's 960 x 720.
        recorder.any_size = true;
        if (options.width > 0) recorder.sized.configure(options.width, options.height);
        else if (options.aspect) recorder.sized.configure(IMAGE_WIDTH, ASPECT_HEIGHT);
        else recorder.sized.configure(RECORD_LOOK_WIDTH, RECORD_LOOK_HEIGHT);
        const PictureRect picture = recorder.sized.picture();
        if (options.monitor_look) recorder.look.configure(picture.w, picture.h);
    }
    if (!options.png.empty()) {
        recorder.last_frame.assign(size_t(SCAN_WIDTH) * SCAN_HEIGHT, 0);
        if (!recorder.png_file.open(options.png, error)) {
            report(error);
            return STATUS_WRITE_ERROR;
        }
    }
    if (!options.svg.empty()) {
        if (!recorder.svg_file.open(options.svg, error)) {
            report(error);
            return STATUS_WRITE_ERROR;
        }
    }
    if (!options.gif.empty()) {
        if (!recorder.gif_file.open(options.gif, error)) {
            report(error);
            return STATUS_WRITE_ERROR;
        }
        bool opened = recorder.any_size
                          ? recorder.gif.open(recorder.gif_file.stream(), recorder.sized.width(), recorder.sized.height(),
                                              recorder.sized.palette(), error)
                          : recorder.gif.open(recorder.gif_file.stream(), options.aspect, error);
        if (!opened) {
            report("cannot write " + options.gif + ": " + error);
            return STATUS_WRITE_ERROR;
        }
    }
    recorder.progress = isatty(STDERR_FILENO) == 1;
    recorder.start_time = monotonic_seconds();

    host.script = {options.keys, options.frames};
    host.on_frame = [&recorder](int, const uint8_t* indices) { recorder.frame(indices); };

    figure_files_begin("kvirl-record", options.figures, false);  // "-" and models (tools/figure_files.h)
    std::atexit(tell_refused_file);

    std::vector<char*> viewer_argv;
    viewer_argv.push_back(argv[0]);
    for (std::string& name : options.figures) viewer_argv.push_back(name.data());
    viewer_argv.push_back(nullptr);

    if (!options.svg.empty()) pc_draw_capture = &recorder.capture;  // only then does the kernel tell its lines
    pc_attach_host(&host);
    int status = kvirl_main(int(viewer_argv.size() - 1), viewer_argv.data());
    pc_attach_host(nullptr);
    pc_draw_capture = nullptr;
    recorder.end_progress();
    std::fflush(stdout);

    // kvirl_main returns only after the usage text (not this path) or after
    // Escape; a frame was shown unless the mode was never taken.
    if (status != 0 || recorder.frames_seen == 0) return status;

    if (!finish_images(options, recorder)) {
        recorder.gif_file.discard();
        recorder.png_file.discard();
        recorder.svg_file.discard();
        return STATUS_WRITE_ERROR;
    }
    return status;
}
