// The window host: the emulated PC's screen in an SDL2 window, its keys
// from the user's keyboard.
//
// - Adapter: a colour EGA with 256 KB when SDL's video subsystem starts
//   on a real display, no EGA when there is none.
// - Screen: mode 10h opens a resizable window titled "KVIRL"; another mode
//   closes it. The page at the CRTC start address is shown as the sharp
//   4:3 picture of a monitor, letterboxed (sdl_screen.cpp).
// - Pace: each keyboard check is the end of one pass of the viewer's loop.
//   The host presents the frame and waits for the next tick of the 60 Hz
//   clock (host/frame_clock.h). The wait sleeps in the event queue, so a
//   hidden window costs nothing and a key is taken as soon as it comes;
//   hidden or minimised, the page is not even scanned out.
// - Keys: see sdl_keys.cpp. Closing the window, SIGINT and SIGTERM (which
//   SDL turns into a quit event) make the next check read Escape. The
//   host's own keys never reach the program: Alt+Enter toggles full
//   screen, F11 turns the monitor look on or off (remembered in the
//   config folder: host/look_setting.h), F12 saves a screenshot, Ctrl+F12
//   its lines as SVG, Shift+F12 starts and ends a recording
//   (host/capture.h); the end of the screen or of the process ends it too.
//   What they tell goes through the host's message channel
//   (host/messages.h): a line on standard error, and the window's title
//   for a moment ("KVIRL - saved kvirl-0001.png"; "KVIRL - recording"
//   while a recording runs). From the desktop menu the files go to the
//   Pictures folder's KVIRL (host/capture_folder.h).
// - Drops: files dropped onto the window are gathered until the drop is
//   complete; the first three are checked (by the entry point's DropCheck)
//   while the run goes on. A refusal is told like a saved file; accepted,
//   they end the run as Escape does, and the window stays for the run on
//   them (screen_close leaves it open, screen_open takes it as it is).
#include "host/window/sdl_host.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/capture.h"
#include "host/frame_clock.h"
#include "host/frame_pacer.h"
#include "host/messages.h"
#include "host/window/sdl_full_screen.h"
#include "host/window/sdl_keys.h"
#include "host/look_setting.h"
#include "host/window/sdl_screen.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"

constexpr int DEFAULT_WIDTH = 960;  // 4:3, 1.5 x 640 by 480
constexpr int DEFAULT_HEIGHT = 720;
constexpr int MINIMUM_WIDTH = 160;
constexpr int MINIMUM_HEIGHT = 120;

// Everything the host holds; SdlHost::Impl is this under its private name.
struct WindowHost {
    explicit WindowHost(const CaptureFolder& folder) : capture(messages, folder.path, folder.make_missing) {}
    enum Video : uint8_t { UNTRIED, STARTED, FAILED } video = UNTRIED;
    SDL_Window* window = nullptr;
    SdlScreen screen;
    FrameClock clock;
    FramePacer pacer{FRAME_NS - FRAME_NS / 4};   // every pass, some slack for jitter
    Messages messages;                           // what Capture tells the user
    Capture capture;                             // screenshots and recordings
    std::string title = "KVIRL";                 // the window's title as last set
    bool look = load_look_setting(look_setting_path());  // F11's monitor look, as the last run left it
    bool drop_text = false;                      // the last key had its own code: ignore its text input
    uint8_t indices[SCAN_WIDTH * SCAN_HEIGHT];   // the page's colour indices as last scanned out
    FullScreen full_screen;                      // Alt+Enter's state where the host sizes the window
    DropCheck drop_check;                        // how dropped files are checked
    std::vector<std::string> dropped;            // the files of the drop under way
    std::vector<std::string> restart;            // the files of an accepted drop

    void close_window();
    void present();
    const uint8_t* on_display();
    void handle(const SDL_Event& e);
    void wait_for_tick();
    void show_status();
    void drop_complete();
};

struct SdlHost::Impl : WindowHost {
    using WindowHost::WindowHost;
};

// The host that is alive, for the exit handler: fatal_error and other
// exit() paths leave main without running SdlHost's destructor.
static WindowHost* live_host = nullptr;
static bool display_lost = false;  // the X server went away: SDL must not be called again

static void shut_down_video() {
    if (live_host) {
        live_host->capture.stop_recording();
        if (!display_lost) live_host->close_window();
        live_host->video = WindowHost::FAILED;
        live_host = nullptr;
    }
    if (!display_lost) SDL_Quit();  // also puts back the default SIGINT and SIGTERM handling
}

// When the X server goes away (it ends, its connection breaks), Xlib calls
// its fatal IO error handler, which must not return. Its default ends the
// process through exit(), whose handler would then close the window over
// the lost connection and wait on it for ever, spinning. This handler
// says so, and the exit handler only saves what it must.
static int on_display_lost(void*) {
    display_lost = true;
    if (live_host) live_host->messages.say("lost the connection to the display");
    else std::fputs("kvirl: lost the connection to the display\n", stderr);
    std::exit(1);
}

// SDL loads Xlib itself: its handler is set through the library SDL loaded.
static void watch_x_connection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(on_display_lost);
}

SdlHost::SdlHost(const CaptureFolder& folder) : impl(new Impl(folder)) {}

SdlHost::~SdlHost() {
    if (live_host == impl) shut_down_video();
    delete impl;
}

static bool set_in_environment(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Starts SDL's video on a display the user can see. Left to itself SDL
// falls back to drivers that draw nowhere (offscreen, dummy, evdev) when
// there is no display, so the drivers of real displays are tried one by
// one, each only where its display can be: X11 where DISPLAY names one,
// Wayland where a compositor's socket can be, KMS/DRM (a console's screen)
// last. A driver the user names in SDL_VIDEODRIVER is taken as asked.
static bool start_video() {
    if (set_in_environment("SDL_VIDEODRIVER")) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const char* candidates[3];
    int n = 0;
    if (set_in_environment("DISPLAY")) candidates[n++] = "x11";
    if (set_in_environment("WAYLAND_DISPLAY") || set_in_environment("XDG_RUNTIME_DIR")) candidates[n++] = "wayland";
    candidates[n++] = "KMSDRM";
    for (int i = 0; i < n; ++i) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, candidates[i]);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    return false;
}

AdapterKind SdlHost::adapter() {
    if (impl->video == WindowHost::UNTRIED) {
        if (start_video()) {
            impl->video = WindowHost::STARTED;
            live_host = impl;
            std::atexit(shut_down_video);
            watch_x_connection();
        } else {
            impl->video = WindowHost::FAILED;
            SDL_Quit();  // whatever a failed start left behind
        }
    }
    return impl->video == WindowHost::STARTED ? AdapterKind::COLOUR_256K : AdapterKind::NONE;
}

// The largest 4:3 size up to the default that fits the desktop's usable area.
static void default_window_size(int& w, int& h) {
    w = DEFAULT_WIDTH;
    h = DEFAULT_HEIGHT;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    int room_w = usable.w * 9 / 10;  // leave space for the frame and panels
    int room_h = usable.h * 9 / 10;
    int units = DEFAULT_WIDTH / 4;   // size = 4 units by 3 units
    if (units > room_w / 4) units = room_w / 4;
    if (units > room_h / 3) units = room_h / 3;
    if (units * 4 < MINIMUM_WIDTH) units = MINIMUM_WIDTH / 4;
    w = units * 4;
    h = units * 3;
}

void SdlHost::screen_open() {
    Impl& m = *impl;
    m.clock.start(monotonic_ns());
    m.capture.watch_lines();  // for Ctrl+F12: a few thousand lines a frame at most
    if (m.window || m.video != WindowHost::STARTED) return;
    int w, h;
    default_window_size(w, h);
    // Made for OpenGL from the start where it can be, so that a renderer
    // does not have to make the window again (it would appear twice).
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    m.window = SDL_CreateWindow("KVIRL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
    if (!m.window) m.window = SDL_CreateWindow("KVIRL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!m.window) return;  // no window: the program runs on, unseen, and Escape still ends it
    SDL_SetWindowMinimumSize(m.window, MINIMUM_WIDTH, MINIMUM_HEIGHT);
    if (!m.screen.open(m.window)) return;
    m.screen.set_look(m.look);
    SDL_StartTextInput();
    m.pacer.restart();
    m.present();  // the cleared screen of the fresh mode
    m.pacer.restart();  // and the program's first picture at the first check
}

void SdlHost::screen_close() {
    impl->capture.stop_recording();
    impl->capture.unwatch_lines();
    if (impl->restart.empty()) impl->close_window();  // a drop's run takes the window as it is
}

void SdlHost::on_drop(DropCheck check) { impl->drop_check = std::move(check); }

std::vector<std::string> SdlHost::take_restart() {
    std::vector<std::string> files = std::move(impl->restart);
    impl->restart.clear();
    return files;
}

// A drop is complete: its first three files are checked while the run
// goes on; accepted, they end it as Escape does.
void WindowHost::drop_complete() {
    std::vector<std::string> files = std::move(dropped);
    dropped.clear();
    if (files.empty() || !drop_check || !restart.empty()) return;
    constexpr size_t MOST = 3;
    if (files.size() > MOST) {
        messages.say("dropped " + std::to_string(files.size()) + " files: the viewer takes the first three, not " +
                     std::to_string(files.size() - MOST) + " more");
        files.resize(MOST);
    }
    std::string refusal;
    if (!drop_check(files, refusal)) {
        messages.say(refusal);
        return;
    }
    restart = std::move(files);
    pc_key_request_quit();
}

// The divide error ends the process at once: a recording running is saved first.
void SdlHost::process_ending() { impl->capture.stop_recording(); }

// The title tells what F12 and Shift+F12 did, for a moment, and that a
// recording runs; it is set only when it changes.
void WindowHost::show_status() {
    if (!window) return;
    std::string now = status_title("KVIRL", messages, monotonic_ns(), capture.recording());
    if (now == title) return;
    title = now;
    SDL_SetWindowTitle(window, title.c_str());
}

void WindowHost::close_window() {
    screen.close();
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    full_screen = FullScreen();
    title = "KVIRL";
}

// A hidden or minimised window takes no frame; the screen itself leaves
// out a page it shows already (the pacer is told "changed" every pass).
void WindowHost::present() {
    if (!screen.is_open()) return;
    const bool showable = !(SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
    if (pacer.decide(monotonic_ns(), showable, true) != FramePacer::DRAW) return;
    pc_ega_scan_out_indices(indices);
    screen.show(indices);
}

// The colour indices of the page on display: the program waits in the
// keyboard check, so the page at the start address is the one shown.
const uint8_t* WindowHost::on_display() {
    pc_ega_scan_out_indices(indices);
    return indices;
}

void WindowHost::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        restart.clear();  // the user ends it: no run of dropped files after it
        pc_key_request_quit();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            restart.clear();
            pc_key_request_quit();
        } else {
            screen.redraw();  // shown, exposed, resized, restored ...: draw it again
        }
        break;
    case SDL_DROPTEXT:
        SDL_free(e.drop.file);  // text, not files: nothing to run
        break;
    case SDL_DROPBEGIN:
        dropped.clear();
        break;
    case SDL_DROPFILE:
        if (e.drop.file) dropped.emplace_back(e.drop.file);
        SDL_free(e.drop.file);
        break;
    case SDL_DROPCOMPLETE:
        drop_complete();
        break;
    case SDL_RENDER_TARGETS_RESET:
        screen.redraw();
        break;
    case SDL_RENDER_DEVICE_RESET:
        screen.textures_lost();  // the next frame makes them again
        break;
    case SDL_KEYDOWN: {
        SdlKeyDown k = sdl_key_down(e.key);
        drop_text = k.action != SdlKeyDown::NOTHING && k.action != SdlKeyDown::PUSH;
        switch (k.action) {
        case SdlKeyDown::NOTHING: break;
        case SdlKeyDown::PUSH:
        case SdlKeyDown::PUSH_ALONE: pc_key_push(k.code); break;
        case SdlKeyDown::FULL_SCREEN:
            if (window) {
                toggle_full_screen(window, full_screen);  // also without a window manager
                screen.redraw();
            }
            break;
        case SdlKeyDown::SCREENSHOT: capture.screenshot(on_display()); break;
        case SdlKeyDown::LINES: capture.save_lines(); break;
        case SdlKeyDown::LOOK: {
            look = !look;
            screen.set_look(look);
            std::string error;
            if (!save_look_setting(look_setting_path(), look, error)) messages.say(error);
            break;
        }
        case SdlKeyDown::RECORDING:
            capture.toggle_recording(capture.recording() ? nullptr : on_display());
            break;
        }
        break;
    }
    case SDL_TEXTINPUT:
        if (drop_text) {
            drop_text = false;
            break;
        }
        sdl_text_codes(e.text.text, [](uint8_t code) { pc_key_push(code); });
        break;
    default:
        break;
    }
}

// Sleeps until the deadline, taking events as they come, then sets the
// next deadline. Wakes a little early from the event queue and finishes
// with a fine sleep, so the tick is kept to well under a millisecond.
void WindowHost::wait_for_tick() {
    int64_t now = monotonic_ns();
    for (int64_t left = clock.end_pass(now); left > 0; left = clock.remaining(now)) {
        SDL_Event e;
        if (left > 2 * 1000000) {
            if (SDL_WaitEventTimeout(&e, int((left - 1000000) / 1000000))) handle(e);
        } else {
            sleep_until_ns(clock.deadline());
        }
        now = monotonic_ns();
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    clock.tick(monotonic_ns());
}

void SdlHost::keyboard_check() {
    Impl& m = *impl;
    if (m.video != WindowHost::STARTED) return;
    if (!m.clock.running()) m.clock.start(monotonic_ns());
    m.present();
    if (m.capture.recording()) m.capture.frame(m.on_display());
    m.show_status();
    m.wait_for_tick();  // takes the events that came meanwhile, then those up to the tick
}
