// The window host: the emulated PC's screen in an SDL2 window, its keys
// from the user's keyboard.
//
// - Adapter: a colour EGA with 256 KB when SDL's video subsystem starts
//   on a real display, no EGA when there is none.
// - Screen: mode 10h opens a resizable window titled "KVIRL"; another mode
//   closes it. The page at the CRTC start address is shown as the 4:3
//   picture of a monitor, letterboxed in the window. 350 rows do not
//   stretch evenly to 480, so the page is first blown up by whole
//   multiples with nearest-neighbour sampling and then brought down to
//   the picture with linear filtering: sharp, with even rows.
// - Pace: each keyboard check is the end of one pass of the viewer's loop.
//   The host presents the frame and then waits for the next tick of a
//   60 Hz clock (the refresh of the EGA's 350-line modes) against
//   absolute deadlines on the monotonic clock; a pass that ran late is not
//   made up for. The wait sleeps in the event queue, so a hidden window
//   costs nothing and a key is taken as soon as it comes.
// - Keys: see sdl_keys.cpp. Closing the window, SIGINT and SIGTERM (which
//   SDL turns into a quit event) make the next check read Escape.
//   Alt+Enter toggles full screen and is not passed on.
#include "host/sdl_host.h"

#include <SDL.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/sdl_keys.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"

constexpr int64_t NS_PER_SECOND = 1000000000;
constexpr int64_t FRAME_NS = NS_PER_SECOND / 60;  // one pass of the loop
constexpr int DEFAULT_WIDTH = 960;                // 4:3, 1.5 x 640 by 480
constexpr int DEFAULT_HEIGHT = 720;
constexpr int MINIMUM_WIDTH = 160;
constexpr int MINIMUM_HEIGHT = 120;

// Everything the host holds; SdlHost::Impl is this under its private name.
struct WindowHost {
    enum Video : uint8_t { UNTRIED, STARTED, FAILED } video = UNTRIED;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* page = nullptr;     // 640 x 350, the scanned-out page
    SDL_Texture* blown_up = nullptr; // whole multiples of the page, nearest-neighbour
    int blown_w = 0, blown_h = 0;
    bool drop_text = false;          // the last key had its own code: ignore its text input
    bool stale = true;               // the window needs drawing even if the page did not change
    int64_t deadline = 0;            // end of the current pass on the monotonic clock, ns
    uint32_t pixels[SCAN_WIDTH * SCAN_HEIGHT];  // the page as last presented
    uint32_t scanned[SCAN_WIDTH * SCAN_HEIGHT]; // the page as scanned out now

    void close_window();
    void present();
    bool make_blown_up(int w, int h);
    void handle(const SDL_Event& e);
    void pump();
    void wait_for_tick();
};

struct SdlHost::Impl : WindowHost {};

// The host that is alive, for the exit handler: fatal_error and other
// exit() paths leave main without running SdlHost's destructor.
static WindowHost* live_host = nullptr;

static void shut_down_video() {
    if (live_host) {
        live_host->close_window();
        live_host->video = WindowHost::FAILED;
        live_host = nullptr;
    }
    SDL_Quit();  // also puts back the default SIGINT and SIGTERM handling
}

static int64_t monotonic_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * NS_PER_SECOND + t.tv_nsec;
}

static void sleep_until(int64_t when_ns) {
    timespec t{time_t(when_ns / NS_PER_SECOND), long(when_ns % NS_PER_SECOND)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

SdlHost::SdlHost() : impl(new Impl) {}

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
    m.deadline = monotonic_ns() + FRAME_NS;
    if (m.window || m.video != WindowHost::STARTED) return;
    int w, h;
    default_window_size(w, h);
    m.window = SDL_CreateWindow("KVIRL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m.window) return;  // no window: the program runs on, unseen, and Escape still ends it
    SDL_SetWindowMinimumSize(m.window, MINIMUM_WIDTH, MINIMUM_HEIGHT);
    m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, 0);
    if (!m.renderer) return;
    m.page = SDL_CreateTexture(m.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               SCAN_WIDTH, SCAN_HEIGHT);
    if (m.page) SDL_SetTextureScaleMode(m.page, SDL_ScaleModeNearest);
    SDL_StartTextInput();
    m.stale = true;
    m.present();  // the cleared screen of the fresh mode
}

void SdlHost::screen_close() { impl->close_window(); }

void WindowHost::close_window() {
    if (blown_up) SDL_DestroyTexture(blown_up);
    if (page) SDL_DestroyTexture(page);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    blown_up = nullptr;
    page = nullptr;
    renderer = nullptr;
    window = nullptr;
    blown_w = blown_h = 0;
}

bool WindowHost::make_blown_up(int w, int h) {
    if (blown_up && blown_w == w && blown_h == h) return true;
    if (blown_up) SDL_DestroyTexture(blown_up);
    blown_up = nullptr;
    blown_w = blown_h = 0;
    if (!SDL_RenderTargetSupported(renderer)) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0 &&
        ((info.max_texture_width && w > info.max_texture_width) ||
         (info.max_texture_height && h > info.max_texture_height)))
        return false;
    blown_up = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!blown_up) return false;
    SDL_SetTextureScaleMode(blown_up, SDL_ScaleModeLinear);
    blown_w = w;
    blown_h = h;
    return true;
}

void WindowHost::present() {
    if (!renderer || !page) return;
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return;
    int out_w, out_h;
    if (SDL_GetRendererOutputSize(renderer, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) return;

    // The 4:3 picture, as large as fits, centred; black bars around it.
    SDL_Rect picture;
    if (int64_t(out_w) * 3 > int64_t(out_h) * 4) {
        picture.h = out_h;
        picture.w = out_h * 4 / 3;
    } else {
        picture.w = out_w;
        picture.h = out_w * 3 / 4;
    }
    picture.x = (out_w - picture.w) / 2;
    picture.y = (out_h - picture.h) / 2;

    // A still picture is not drawn again: the window keeps what it shows
    // until the system says otherwise (exposed, resized, shown).
    pc_ega_scan_out_rgb(scanned);
    if (!stale && std::memcmp(scanned, pixels, sizeof pixels) == 0) return;
    std::memcpy(pixels, scanned, sizeof pixels);
    stale = false;
    SDL_UpdateTexture(page, nullptr, pixels, SCAN_WIDTH * int(sizeof(uint32_t)));

    // Whole multiples at least as large as the picture, so that the last
    // step only shrinks (by less than two) and every page row keeps the
    // same weight.
    int kx = (picture.w + SCAN_WIDTH - 1) / SCAN_WIDTH;
    int ky = (picture.h + SCAN_HEIGHT - 1) / SCAN_HEIGHT;
    if (kx < 1) kx = 1;
    if (ky < 1) ky = 1;
    SDL_Texture* source = page;
    if (make_blown_up(SCAN_WIDTH * kx, SCAN_HEIGHT * ky)) {
        SDL_SetRenderTarget(renderer, blown_up);
        SDL_RenderCopy(renderer, page, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        source = blown_up;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, source, nullptr, &picture);
    SDL_RenderPresent(renderer);
}

void WindowHost::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        pc_key_request_quit();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) pc_key_request_quit();
        else stale = true;  // shown, exposed, resized, restored ...: draw it again
        break;
    case SDL_RENDER_TARGETS_RESET:
        stale = true;
        break;
    case SDL_KEYDOWN: {
        SdlKeyDown k = sdl_key_down(e.key);
        drop_text = false;
        switch (k.action) {
        case SdlKeyDown::NOTHING: break;
        case SdlKeyDown::PUSH: pc_key_push(k.code); break;
        case SdlKeyDown::PUSH_ALONE:
            pc_key_push(k.code);
            drop_text = true;
            break;
        case SdlKeyDown::FULL_SCREEN:
            if (window) {
                bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
                SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                stale = true;
            }
            drop_text = true;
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
    case SDL_RENDER_DEVICE_RESET:
        // Every texture is gone; make them again from the page.
        stale = true;
        if (blown_up) SDL_DestroyTexture(blown_up);
        if (page) SDL_DestroyTexture(page);
        blown_up = nullptr;
        blown_w = blown_h = 0;
        page = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                            SCAN_WIDTH, SCAN_HEIGHT)
                        : nullptr;
        if (page) SDL_SetTextureScaleMode(page, SDL_ScaleModeNearest);
        break;
    default:
        break;
    }
}

void WindowHost::pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

// Sleeps until the deadline, taking events as they come, then sets the
// next deadline. A late pass starts the next one from now.
void WindowHost::wait_for_tick() {
    for (;;) {
        int64_t now = monotonic_ns();
        int64_t left = deadline - now;
        if (left <= 0) break;
        if (left > 2 * 1000000) {
            SDL_Event e;
            int ms = int((left - 1000000) / 1000000);  // wake a little early, finish with a fine sleep
            if (SDL_WaitEventTimeout(&e, ms)) handle(e);
        } else {
            sleep_until(deadline);
        }
    }
    pump();
    int64_t now = monotonic_ns();
    deadline += FRAME_NS;
    if (deadline < now) deadline = now + FRAME_NS;  // late: not made up for
}

void SdlHost::keyboard_check() {
    Impl& m = *impl;
    if (m.video != WindowHost::STARTED) return;
    if (m.deadline == 0) m.deadline = monotonic_ns() + FRAME_NS;
    m.present();
    m.pump();
    m.wait_for_tick();
}
