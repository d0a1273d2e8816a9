// The window's picture: the 640 x 350 page shown as the sharp 4:3 picture
// of a monitor, letterboxed in the window.
//
// Sharp scaling: 350 rows do not stretch evenly to the picture's height,
// so the picture is the page blown up by whole multiples (every pixel
// repeated) to about the picture's size and then filtered linearly down
// (or up) the last small step: even rows, and at most one blended line of
// pixels where two page pixels meet. Three ways to that picture, the
// cheapest that the display allows:
//
// - RENDERER, where SDL's renderer runs on a graphics card and has render
//   targets: only the page's rows that changed go to a 640 x 350 texture,
//   the card blows them up into a target texture (nearest) and draws that
//   smoothly (linear) into the window. Next to nothing for the CPU.
// - SURFACE, where the renderer would be a software rasteriser (no
//   graphics card: Mesa's llvmpipe, SDL's software renderer): the CPU
//   computes the same picture at its own size (host/sharp_scaler.h), only
//   the rows that changed, straight into the window's own framebuffer
//   (shared memory with the X server), and has just those rows shown. A
//   software rasteriser would spend far more on the same filtering.
// - TEXTURE, the fallback of both (no targets, no framebuffer of a usable
//   format): the CPU's picture into a streaming texture of its size, drawn 1:1.
//
// The monitor look (host/monitor_look.h), when on, goes over the CPU's
// picture as it is drawn, row band by row band; the graphics card's way
// gives way to TEXTURE while it is on.
//
// A still page is not drawn again: show() returns at once when the page
// is what the window shows, until redraw() says the window needs it.
// KVIRL_PRESENT=renderer|surface|texture asks for one way (for comparing
// them; a way that cannot start falls back as above).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/monitor_look.h"
#include "host/picture.h"
#include "host/sharp_scaler.h"

class SdlScreen {
public:
    enum Way : uint8_t { NONE, RENDERER, SURFACE, TEXTURE };

    SdlScreen() = default;
    ~SdlScreen() { close(); }
    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    // Chooses the way for window (see above); false when none works.
    bool open(SDL_Window* window);
    void close();
    bool is_open() const { return way != NONE; }
    Way current_way() const { return way; }

    // The window must be drawn whole at the next show() (exposed, resized,
    // full screen, a target's contents lost).
    void redraw() { stale = true; }
    // The renderer lost its textures (SDL_RENDER_DEVICE_RESET).
    void textures_lost();
    // The monitor look on or off; the next show() draws everything.
    void set_look(bool on);
    bool look_shown() const { return look_on; }

    // Shows page (640 x 350 colour indices 0..15) unless the window shows it already.
    void show(const uint8_t* page);

private:
    SDL_Window* window = nullptr;
    Way way = NONE;
    SDL_Renderer* renderer = nullptr;     // RENDERER and TEXTURE
    SDL_Texture* page_texture = nullptr;  // RENDERER: the page itself, nearest
    SDL_Texture* sharp = nullptr;         // RENDERER: the blown-up target, linear; TEXTURE: the picture
    SharpMultiples k{0, 0};               // RENDERER: multiples of sharp; 0 x 0: none yet
    int max_w = 0, max_h = 0;             // the renderer's largest texture; 0: no limit known
    PictureRect shown_rect{0, 0, 0, 0};   // where the picture was drawn last
    SharpScaler scaler;                   // SURFACE and TEXTURE
    bool stale = true;                    // draw everything at the next show()
    bool look_on = false;                 // the monitor look over the CPU's picture
    MonitorLook look;                     // configured for the picture's size
    uint8_t shown[PAGE_WIDTH * PAGE_HEIGHT];     // the page as the window shows it
    uint32_t rgb[PAGE_WIDTH * PAGE_HEIGHT];      // RENDERER: rows on their way to page_texture

    bool open_renderer(bool want_targets);
    bool open_surface();
    void drop_textures();
    bool show_renderer(const uint8_t* page, PictureRect p, RowBand band);
    bool show_surface(const uint8_t* page, PictureRect p, RowBand band);
    bool show_texture(const uint8_t* page, PictureRect p, RowBand band);
    // RENDERER and TEXTURE: sharp drawn into p, black bars around it, presented.
    void present_sharp(PictureRect p);
    // The look over the picture's rows (row: the first of them), when on.
    void look_rows(uint32_t* row, ptrdiff_t stride, PictureRect p, RowBand rows);
};
