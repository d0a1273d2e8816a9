// The window host: the emulated PC's screen in an SDL2 window, its keys
// from the user's keyboard.
//
// - Adapter: a colour EGA with 256 KB when SDL's video subsystem starts
//   on a real display, no EGA when there is none.
// - Screen: mode 10h opens a resizable window titled "KVIRL"; another mode
//   closes it. The page at the CRTC start address is shown as the 4:3
//   picture of a monitor, letterboxed in the window. 350 rows do not
//   stretch evenly to 480, so the page is first blown up by whole
//   multiples (every pixel repeated, as nearest-neighbour sampling does)
//   to about the picture's size, and only that last small step is
//   filtered linearly: sharp, with even rows, and at most one blended
//   line of pixels where two page pixels meet. The blow-up is done here
//   while the page is copied out, so the renderer draws one textured
//   rectangle a frame, which costs little even without a graphics card.
// - Pace: each keyboard check is the end of one pass of the viewer's loop.
//   The host presents the frame and then waits for the next tick of a
//   60 Hz clock (the refresh of the EGA's 350-line modes) against
//   absolute deadlines on the monotonic clock; a pass that ran late is not
//   made up for. The wait sleeps in the event queue, so a hidden window
//   costs nothing and a key is taken as soon as it comes.
// - Keys: see sdl_keys.cpp. Closing the window, SIGINT and SIGTERM (which
//   SDL turns into a quit event) make the next check read Escape.
//   Alt+Enter toggles full screen and is not passed on.
#include "host/window/sdl_host.h"

#include <SDL.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/window/sdl_keys.h"
#include "pc/bios.h"
#include "pc/ega_adapter.h"

constexpr int64_t NS_PER_SECOND = 1000000000;
constexpr int64_t FRAME_NS = NS_PER_SECOND / 60;  // one pass of the loop
constexpr int DEFAULT_WIDTH = 960;                // 4:3, 1.5 x 640 by 480
constexpr int DEFAULT_HEIGHT = 720;
constexpr int MINIMUM_WIDTH = 160;
constexpr int MINIMUM_HEIGHT = 120;
constexpr int64_t MAX_BLOWN_UP_PIXELS = 2500000;  // about 10 MB a frame to the renderer at most

// Everything the host holds; SdlHost::Impl is this under its private name.
struct WindowHost {
    enum Video : uint8_t { UNTRIED, STARTED, FAILED } video = UNTRIED;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* page = nullptr;     // the page blown up kx times across, ky times down
    int kx = 0, ky = 0;              // the multiples of the texture; 0: no texture
    bool drop_text = false;          // the last key had its own code: ignore its text input
    bool stale = true;               // the window needs drawing even if the page did not change
    int64_t deadline = 0;            // end of the current pass on the monotonic clock, ns
    uint32_t pixels[SCAN_WIDTH * SCAN_HEIGHT];  // the page as last presented
    uint32_t scanned[SCAN_WIDTH * SCAN_HEIGHT]; // the page as scanned out now

    void close_window();
    void present();
    bool make_page(int new_kx, int new_ky);
    void blow_up(int first_row, int end_row);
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
    m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED);
    if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, 0);
    if (!m.renderer) return;
    SDL_StartTextInput();
    m.stale = true;
    m.present();  // the cleared screen of the fresh mode
}

void SdlHost::screen_close() { impl->close_window(); }

void WindowHost::close_window() {
    if (page) SDL_DestroyTexture(page);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    page = nullptr;
    renderer = nullptr;
    window = nullptr;
    kx = ky = 0;
}

// The whole multiple of the page's size that brings it nearest to the
// picture's: the linear step that follows then scales by a factor close
// to 1 (within a factor of 1.42, the square root of 2, for every size from
// the page's own up).
static int best_multiple(int picture, int page) {
    int k = picture / page;
    if (k < 1) return 1;
    // k or k + 1, whichever is nearer as a ratio: picture / k against (k + 1) / picture.
    if (int64_t(picture) * picture > int64_t(k) * (k + 1) * page * page) ++k;
    return k;
}

// The texture for multiples kx by ky; false when it cannot be had.
bool WindowHost::make_page(int new_kx, int new_ky) {
    if (page && kx == new_kx && ky == new_ky) return true;
    if (page) SDL_DestroyTexture(page);
    kx = ky = 0;
    page = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                             SCAN_WIDTH * new_kx, SCAN_HEIGHT * new_ky);
    if (!page) return false;
    SDL_SetTextureScaleMode(page, SDL_ScaleModeLinear);
    kx = new_kx;
    ky = new_ky;
    return true;
}

// Copies page rows first_row..end_row - 1 of pixels into the texture, each
// pixel repeated kx times across and each row ky times down.
void WindowHost::blow_up(int first_row, int end_row) {
    SDL_Rect band{0, first_row * ky, SCAN_WIDTH * kx, (end_row - first_row) * ky};
    void* memory;
    int pitch;
    if (SDL_LockTexture(page, &band, &memory, &pitch) != 0) return;
    uint8_t* row = static_cast<uint8_t*>(memory);
    const size_t row_bytes = size_t(SCAN_WIDTH) * size_t(kx) * sizeof(uint32_t);
    for (int y = first_row; y < end_row; ++y) {
        const uint32_t* from = pixels + size_t(y) * SCAN_WIDTH;
        uint32_t* to = reinterpret_cast<uint32_t*>(row);
        if (kx == 1) {
            std::memcpy(to, from, row_bytes);
        } else if (kx == 2) {
            for (int x = 0; x < SCAN_WIDTH; ++x) to[2 * x] = to[2 * x + 1] = from[x];
        } else {
            for (int x = 0; x < SCAN_WIDTH; ++x)
                for (int i = 0; i < kx; ++i) to[x * kx + i] = from[x];
        }
        uint8_t* first = row;
        row += pitch;
        for (int i = 1; i < ky; ++i, row += pitch) std::memcpy(row, first, row_bytes);
    }
    SDL_UnlockTexture(page);
}

void WindowHost::present() {
    if (!renderer) return;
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

    // Multiples for this picture, fewer when the texture would grow too
    // large to send every frame (the last step then enlarges more).
    int want_kx = best_multiple(picture.w, SCAN_WIDTH);
    int want_ky = best_multiple(picture.h, SCAN_HEIGHT);
    while (int64_t(SCAN_WIDTH) * want_kx * SCAN_HEIGHT * want_ky > MAX_BLOWN_UP_PIXELS) {
        if (want_ky * SCAN_HEIGHT >= want_kx * SCAN_WIDTH) --want_ky;
        else --want_kx;
    }
    if (want_kx != kx || want_ky != ky) stale = true;

    // Only the band of rows that changed goes to the texture, and a still
    // picture is not drawn again: the window keeps what it shows until the
    // system says otherwise (exposed, resized, shown).
    pc_ega_scan_out_rgb(scanned);
    const size_t row_bytes = SCAN_WIDTH * sizeof(uint32_t);
    int first_row = 0, end_row = SCAN_HEIGHT;
    if (!stale) {
        while (first_row < SCAN_HEIGHT &&
               std::memcmp(scanned + first_row * SCAN_WIDTH, pixels + first_row * SCAN_WIDTH, row_bytes) == 0)
            ++first_row;
        if (first_row == SCAN_HEIGHT) return;
        while (std::memcmp(scanned + (end_row - 1) * SCAN_WIDTH, pixels + (end_row - 1) * SCAN_WIDTH, row_bytes) == 0)
            --end_row;
    }
    bool had_page = page != nullptr;
    if (!make_page(want_kx, want_ky) && !make_page(1, 1)) return;
    if (!had_page || kx != want_kx || ky != want_ky) {  // a new texture: all of it
        first_row = 0;
        end_row = SCAN_HEIGHT;
    }
    std::memcpy(pixels + first_row * SCAN_WIDTH, scanned + first_row * SCAN_WIDTH,
                size_t(end_row - first_row) * row_bytes);
    stale = false;
    blow_up(first_row, end_row);

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, page, nullptr, &picture);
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
        // The texture is gone; the next frame makes it again.
        if (page) SDL_DestroyTexture(page);
        page = nullptr;
        kx = ky = 0;
        stale = true;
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
    m.wait_for_tick();  // takes the events that came meanwhile, then those up to the tick
}
