// The web host: frames to the page's canvas, the 60 Hz pace kept by the
// page's clock, keys from the page.
#include "host/web/web_host.h"

#include <cstddef>

#include <emscripten.h>

#include <string>
#include <vector>

#include "host/changed_rows.h"
#include "host/web/web_keys.h"
#include "pc/draw_capture.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"

// The page's side (Module.kvirlPage, set by page.js on every instance).
//
// present: a frame is shown; rows first..end-1 of it changed (none when
// first == end); indices are its 640 x 350 colour indices, rgba the same
// pixels as canvas RGBA bytes.
EM_JS(void, web_page_present, (const uint8_t* indices, const uint32_t* rgba, int first, int end), {
    Module.kvirlPage.present(indices, rgba, first, end);
});

// screen: mode 10h set (1) or the text mode back (0).
EM_JS(void, web_page_screen, (int open), { Module.kvirlPage.screen(open); });

// wait: the program sleeps; the page wakes it after ms milliseconds (at
// once when ms is 0, after the browser's turn; later while the tab is
// hidden). The only import that unwinds the stack (ASYNCIFY_IMPORTS). A
// program that ends after it woke ends with exit's ExitStatus thrown
// through the wake-up; that is its normal end, not an error.
EM_JS(void, web_page_wait, (double ms), {
    Asyncify.handleSleep(function(wakeUp) {
        Module.kvirlPage.wait(ms, function() {
            try {
                wakeUp();
            } catch (e) {
                if (!(e instanceof ExitStatus)) throw e;
            }
        });
    });
});

// take_key: the next key typed on the page since the last pass (0..255), or
// -1 when none waits.
EM_JS(int, web_page_take_key, (), { return Module.kvirlPage.takeKey(); });

// record_asked: whether the user pressed record (or Shift+F12) since the
// last pass; recording: a recording started (1) or ended (0); recorded:
// the finished GIF's bytes, copied by the page; record_failed: why a
// recording could not go on (it has ended).
EM_JS(int, web_page_record_asked, (), { return Module.kvirlPage.recordAsked() ? 1 : 0; });
EM_JS(void, web_page_recording, (int on), { Module.kvirlPage.recording(on); });
EM_JS(void, web_page_recorded, (const uint8_t* bytes, int size, int frames), {
    Module.kvirlPage.recorded(HEAPU8.slice(bytes, bytes + size), frames);
});
EM_JS(void, web_page_record_failed, (const char* message), {
    Module.kvirlPage.recordFailed(UTF8ToString(message));
});

namespace {

// The 640 x 350 frame: as scanned out, as last sent to the page, and as
// canvas pixels (bytes R, G, B, A in memory order).
uint8_t frame[SCAN_WIDTH * SCAN_HEIGHT];
uint8_t frame_sent[SCAN_WIDTH * SCAN_HEIGHT];
uint32_t frame_rgba[SCAN_WIDTH * SCAN_HEIGHT];

// The default palette as canvas pixels: 0xAABBGGRR, bytes R, G, B, A in memory.
struct CanvasPalette {
    uint32_t colour[16];
    CanvasPalette() {
        for (int i = 0; i < 16; ++i) {
            const uint32_t rgb = EGA_DEFAULT_PALETTE[i];
            colour[i] = 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
        }
    }
};
const CanvasPalette canvas_palette;

int64_t page_now_ns() { return int64_t(emscripten_get_now() * 1e6); }

}  // namespace

// The page's Save SVG: the lines of the page on display, which page-more.js
// writes as kvirl-record writes its SVG of the same frame (the SVG writer
// itself stays out of the page's first bytes). The kernel tells them from
// the screen's opening; they stay after the program ends, with the last
// picture. Never destroyed: the page may ask after the program's end has
// run the destructors.
namespace {
DrawCapture& page_lines = *new DrawCapture;
}  // namespace

// page-more.js reads the elements as 10-byte records: x1, y1, x2, y2 as
// 16-bit numbers, then the colour and whether it is a point.
static_assert(sizeof(CapturedElement) == 10 && offsetof(CapturedElement, colour) == 8 &&
              offsetof(CapturedElement, point) == 9);

// The elements of the page on display, in the program's memory (their
// count from web_lines_count).
extern "C" EMSCRIPTEN_KEEPALIVE const CapturedElement* web_lines() {
    const DrawCapturePage* page = page_lines.shown();
    return page ? page->elements.data() : nullptr;
}
// How many there are; -1 when more were drawn than are kept.
extern "C" EMSCRIPTEN_KEEPALIVE int web_lines_count() {
    const DrawCapturePage* page = page_lines.shown();
    if (!page) return 0;
    return page->overflowed ? -1 : int(page->elements.size());
}

void WebHost::screen_open() {
    pc_draw_capture = &page_lines;
    screen_shown = true;
    redraw_all = true;
    web_page_screen(1);
}

void WebHost::screen_close() {
    end_recording();  // the picture is gone: what was recorded is saved
    pc_draw_capture = nullptr;  // its lines stay for Save SVG
    screen_shown = false;
    web_page_screen(0);
}

// The divide error ends the program at once: a recording running is saved first.
void WebHost::process_ending() { end_recording(); }

void WebHost::end_recording() {
    if (!recording.recording()) return;
    std::vector<uint8_t> bytes;
    std::string error;
    int frames = recording.recorded_frames();
    if (recording.stop(bytes, error)) web_page_recorded(bytes.data(), int(bytes.size()), frames);
    else web_page_record_failed(error.c_str());
    web_page_recording(0);
}

// The frame on display at this pass: it begins a recording when the user
// asked for one since the last pass, or goes into the one running.
void WebHost::record() {
    std::string error;
    if (web_page_record_asked()) {
        if (recording.recording()) {
            end_recording();
            return;
        }
        if (!screen_shown) return;  // the text screen is not recorded
        if (!recording.start(frame, error)) {
            web_page_record_failed(error.c_str());
            return;
        }
        web_page_recording(1);
        return;
    }
    if (recording.recording() && !recording.frame(frame, error)) {
        web_page_record_failed(error.c_str());
        web_page_recording(0);
    }
}

void WebHost::present() {
    pc_ega_scan_out_indices(frame);
    RowBand band = redraw_all ? RowBand{0, SCAN_HEIGHT} : changed_rows(frame, frame_sent, SCAN_WIDTH, SCAN_HEIGHT);
    redraw_all = false;
    if (band.empty()) {  // a still picture is not drawn again, but it is a frame shown
        web_page_present(frame, frame_rgba, 0, 0);
        return;
    }
    for (int i = band.first * SCAN_WIDTH; i < band.end * SCAN_WIDTH; ++i) frame_rgba[i] = canvas_palette.colour[frame[i]];
    take_rows(frame, frame_sent, SCAN_WIDTH, band);
    web_page_present(frame, frame_rgba, band.first, band.end);
}

// Gives the browser its turn until the deadline of the pass, then sets
// the next one; a pass that ended late starts the next from now.
void WebHost::wait_for_tick() {
    int64_t now = page_now_ns();
    if (!clock.running()) clock.start(now);
    web_page_wait(double(clock.remaining(now)) / 1e6);
    clock.tick(page_now_ns());
}

void WebHost::take_keys() {
    script.play(passes);
    if (script.frame_limit > 0) return;  // a scripted run takes no other keys
    for (int code = web_page_take_key(); code >= 0; code = web_page_take_key())
        pc_key_push(uint8_t(code));  // a key into a full buffer is dropped, as on the PC
}

WebFrameTimes web_frame_times_of_run = {0, 0};

void WebHost::keyboard_check() {
    if (check_ended_ms > 0) {
        web_frame_times_of_run.total_ms += emscripten_get_now() - check_ended_ms;
        web_frame_times_of_run.count += 1;
    }
    ++passes;
    if (screen_shown) present();
    record();
    wait_for_tick();
    take_keys();
    check_ended_ms = emscripten_get_now();
}

// For the benchmark: where the run's frame times are (two doubles).
extern "C" EMSCRIPTEN_KEEPALIVE const WebFrameTimes* web_frame_times() { return &web_frame_times_of_run; }

// For the page's keydown handler: the page writes the event's key value
// into web_key_text (UTF-8, NUL-terminated, 63 bytes at most: key values
// are short) and asks web_key what the event does, as action * 256 + code
// (WebKeyDown's action and character code). A buffer of the program's
// own rather than emscripten's ccall, which, called while the program
// sleeps, takes the call for one that sleeps too and answers a promise.
constexpr int WEB_KEY_TEXT_BYTES = 64;
static char key_text[WEB_KEY_TEXT_BYTES];

extern "C" EMSCRIPTEN_KEEPALIVE char* web_key_text() { return key_text; }

extern "C" EMSCRIPTEN_KEEPALIVE int web_key(unsigned modifiers) {
    key_text[WEB_KEY_TEXT_BYTES - 1] = '\0';
    WebKeyDown k = web_key_down(key_text, modifiers);
    return int(k.action) * 256 + k.code;
}
