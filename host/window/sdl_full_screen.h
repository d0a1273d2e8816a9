// Alt+Enter's full screen, also where no window manager carries it out.
//
// SDL's desktop full screen asks the window manager for it (on X11 the
// _NET_WM_STATE_FULLSCREEN message) and from then on takes the window to
// be as large as the screen. On a bare X server (a kiosk, a test server)
// nobody answers: the window keeps its size while SDL draws for the
// screen's, so only the picture's upper-left part shows. Where no window
// manager runs (no _NET_SUPPORTING_WM_CHECK window on the root, or one
// left behind by a manager that has gone), the host sizes the window to
// the screen itself and back; elsewhere SDL's full screen is taken. Either
// way the window's real size changes, and SDL learns it from the server,
// so the picture fills the real drawable size.
#pragma once

#include <SDL.h>

struct FullScreen {
    bool own = false;     // the window was sized to the screen by the host
    SDL_Rect before{};    // its place and size before
};

// Toggles full screen for window.
void toggle_full_screen(SDL_Window* window, FullScreen& state);

// Whether a window manager runs on window's display (true off X11:
// Wayland compositors and KMS carry out full screen themselves).
bool window_manager_running(SDL_Window* window);
