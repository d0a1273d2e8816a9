// Alt+Enter's full screen (see sdl_full_screen.h).
#include "host/window/sdl_full_screen.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's functions from the library SDL loaded (kvirl does not link it).
struct Xlib {
    Atom (*intern_atom)(Display*, const char*, Bool) = nullptr;
    int (*get_property)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                        unsigned long*, unsigned char**) = nullptr;
    int (*free)(void*) = nullptr;
    Window (*root)(Display*) = nullptr;
    bool ok() const { return intern_atom && get_property && free && root; }
};

Xlib load_xlib() {
    Xlib x;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return x;
    x.intern_atom = reinterpret_cast<decltype(x.intern_atom)>(dlsym(lib, "XInternAtom"));
    x.get_property = reinterpret_cast<decltype(x.get_property)>(dlsym(lib, "XGetWindowProperty"));
    x.free = reinterpret_cast<decltype(x.free)>(dlsym(lib, "XFree"));
    x.root = reinterpret_cast<decltype(x.root)>(dlsym(lib, "XDefaultRootWindow"));
    return x;
}

// The window that of's _NET_SUPPORTING_WM_CHECK names, or 0.
Window check_window(const Xlib& x, Display* d, Window of, Atom check) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (x.get_property(d, of, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && items == 1 && data)
        named = *reinterpret_cast<Window*>(data);
    if (data) x.free(data);
    return named;
}
#endif

}  // namespace

bool window_manager_running(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    static const Xlib x = load_xlib();
    if (!x.ok()) return true;  // cannot tell: leave it to SDL as before
    Display* d = info.info.x11.display;
    const Atom check = x.intern_atom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = check_window(x, d, x.root(d), check);
    // A manager's check window names itself; one left behind by a manager
    // that has ended names nothing (it is gone).
    return named != 0 && check_window(x, d, named, check) == named;
#else
    (void)window;
    return true;
#endif
}

void toggle_full_screen(SDL_Window* window, FullScreen& state) {
    if (state.own) {  // back to the place and size before
        SDL_SetWindowSize(window, state.before.w, state.before.h);
        SDL_SetWindowPosition(window, state.before.x, state.before.y);
        state.own = false;
        return;
    }
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(window, 0);
        return;
    }
    SDL_Rect screen;
    if (window_manager_running(window) || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &screen) != 0) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_GetWindowPosition(window, &state.before.x, &state.before.y);
    SDL_GetWindowSize(window, &state.before.w, &state.before.h);
    SDL_SetWindowPosition(window, screen.x, screen.y);
    SDL_SetWindowSize(window, screen.w, screen.h);
    state.own = true;
}
