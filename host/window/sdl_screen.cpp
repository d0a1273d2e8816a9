// The window's picture through SDL (see sdl_screen.h).
#include "host/window/sdl_screen.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/ega_adapter.h"

// Draws the page into an SDL window in one of three ways. open() settles on the way, and show()
// then measures the output, works out the picture's rectangle and the band of rows that differ
// from its stored copy, and hands both to the drawing method for that way. The copy, the rectangle
// and the stale flag are updated only after a draw succeeds. A failed draw drops the textures and
// leaves stale set, so the next show() starts from nothing.
constexpr int PIXEL_BYTES = int(sizeof(uint32_t));
constexpr int64_t NO_BUDGET = int64_t(1) << 62;  // the CPU's picture costs the same whatever the multiples

namespace {

bool same_rect(PictureRect a, PictureRect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Whether the renderer draws with the CPU: SDL's software renderer, or
// OpenGL by one of Mesa's software rasterisers (GL_RENDERER names it).
bool software_rasteriser(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (!SDL_GL_GetCurrentContext()) return false;  // not OpenGL: taken as a graphics card
    using GetString = const unsigned char* (*)(unsigned);
    // Fetched through SDL, so the program need not link against an OpenGL library.
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string ? get_string(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name) return false;
    std::string lower;
    for (const unsigned char* c = name; *c; ++c) lower.push_back(char(std::tolower(*c)));
    for (const char* soft : {"llvmpipe", "softpipe", "software", "swrast"})
        if (lower.find(soft) != std::string::npos) return true;
    return false;
}

// A framebuffer the scaler can write: 32-bit pixels, one byte per colour
// channel, no alpha (the scaler leaves the fourth byte 0).
bool usable_format(const SDL_PixelFormat* f) {
    // Red, green and blue may come in any order within the low three bytes. A 16-bit format fails
    // on its size, and one with ten bits per channel on its masks.
    auto byte_mask = [](uint32_t m) { return m == 0xFFu || m == 0xFF00u || m == 0xFF0000u; };
    return f->BytesPerPixel == 4 && f->Amask == 0 && byte_mask(f->Rmask) && byte_mask(f->Gmask) &&
           byte_mask(f->Bmask);
}

// Unset or any other word gives NONE, which leaves the choice to open().
SdlScreen::Way asked_way() {
    const char* v = std::getenv("KVIRL_PRESENT");
    if (!v) return SdlScreen::NONE;
    if (std::strcmp(v, "renderer") == 0) return SdlScreen::RENDERER;
    if (std::strcmp(v, "surface") == 0) return SdlScreen::SURFACE;
    if (std::strcmp(v, "texture") == 0) return SdlScreen::TEXTURE;
    return SdlScreen::NONE;
}

}  // namespace

bool SdlScreen::open_renderer(bool want_targets) {
    // An accelerated renderer is tried first, then whatever SDL can offer.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        max_w = info.max_texture_width;
        max_h = info.max_texture_height;
    }
    way = want_targets && SDL_RenderTargetSupported(renderer) ? RENDERER : TEXTURE;
    return true;
}

bool SdlScreen::open_surface() {
    // SDL would otherwise put the framebuffer in a texture of its own
    // renderer, which is what this way avoids.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s || !usable_format(s->format)) return false;
    way = SURFACE;
    return true;
}

// With nothing asked, a renderer with targets on a graphics card wins, then the framebuffer, then
// a renderer without targets. An asked SURFACE that fails goes on to the same sequence.
bool SdlScreen::open(SDL_Window* w) {
    close();
    window = w;
    stale = true;
    Way asked = asked_way();
    if (asked == SURFACE && open_surface()) return true;
    if (!open_renderer(asked != TEXTURE)) return open_surface();
    // An asked renderer stays even if it is a software one; asked RENDERER without target support
    // has already become TEXTURE.
    if (asked == RENDERER || asked == TEXTURE) return true;
    if (way == RENDERER && !software_rasteriser(renderer)) return true;
    // No graphics card (or no targets): the CPU's picture, shown through the framebuffer if it can.
    SDL_DestroyRenderer(renderer);
    // SDL does not allow a window surface and a renderer on the same window, so the renderer has
    // to be gone before open_surface(). The null also keeps close() from destroying it twice.
    renderer = nullptr;
    way = NONE;
    if (open_surface()) return true;
    return open_renderer(false);
}

// The null in sharp is what makes show_renderer() and show_texture() create their textures again.
void SdlScreen::drop_textures() {
    if (page_texture) SDL_DestroyTexture(page_texture);
    if (sharp) SDL_DestroyTexture(sharp);
    page_texture = sharp = nullptr;
    k = {0, 0};
}

// Textures go before their renderer, because destroying a renderer frees its textures too. The
// window itself is left to the caller.
void SdlScreen::close() {
    drop_textures();
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    window = nullptr;
    way = NONE;
    shown_rect = {0, 0, 0, 0};
}

void SdlScreen::textures_lost() {
    drop_textures();
    stale = true;
}

void SdlScreen::set_look(bool on) {
    if (on == look_on) return;
    look_on = on;
    // The two drawing methods use sharp differently, one as a blown-up target and the other as a
    // streaming texture of the picture's size, so neither may inherit the other's.
    if (way == RENDERER) drop_textures();  // the card's target, or the CPU's picture, made again
    stale = true;
}

// Configures the look only when the picture's size has changed. row must point at the picture's
// left edge in row rows.first, not at the top of the picture.
void SdlScreen::look_rows(uint32_t* row, ptrdiff_t stride, PictureRect p, RowBand rows) {
    if (!look_on) return;
    if (look.width() != p.w || look.height() != p.h) look.configure(p.w, p.h);
    look.apply(row, stride, rows.first, rows.end);
}

void SdlScreen::show(const uint8_t* page) {
    if (way == NONE) return;
    int out_w = 0, out_h = 0;
    if (way == SURFACE) {
        SDL_Surface* s = SDL_GetWindowSurface(window);  // made again after a resize
        if (!s) return;
        out_w = s->w;
        out_h = s->h;
    } else if (SDL_GetRendererOutputSize(renderer, &out_w, &out_h) != 0) {
        return;
    }
    PictureRect p = picture_rect(out_w, out_h);
    if (p.w <= 0 || p.h <= 0) return;
    // A moved or resized picture needs a full draw even if the page is the same, as the old
    // picture and bars are in the wrong place.
    if (!same_rect(p, shown_rect)) stale = true;

    RowBand band = stale ? RowBand{0, PAGE_HEIGHT} : changed_rows(page, shown, PAGE_WIDTH, PAGE_HEIGHT);
    if (band.empty()) return;  // the window shows this page already
    // With the look on, RENDERER goes through show_texture() while way stays as it is, so turning
    // the look off returns to the card.
    bool done = way == RENDERER && !look_on ? show_renderer(page, p, band)
              : way == SURFACE  ? show_surface(page, p, band)
                                : show_texture(page, p, band);
    if (!done) {
        if (way == RENDERER && !look_on) way = TEXTURE;  // targets refused: the CPU's picture from the next frame on
        drop_textures();
        stale = true;
        return;
    }
    // Later calls compare against this copy, so it takes the rows only once they have been drawn.
    take_rows(page, shown, PAGE_WIDTH, band);
    shown_rect = p;
    stale = false;
}

// Clears and draws the whole window each time, since the back buffer's contents are not dependable
// after a present. Only the updates to sharp are limited to changed rows.
void SdlScreen::present_sharp(PictureRect p) {
    SDL_Rect picture{p.x, p.y, p.w, p.h};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, sharp, nullptr, &picture);
    SDL_RenderPresent(renderer);
}

bool SdlScreen::show_renderer(const uint8_t* page, PictureRect p, RowBand band) {
    // Lowered until the target fits the renderer's largest texture, but not below 1: with a limit
    // of 2048, a kx of 4 needs 2560 and drops to 3, which needs 1920.
    SharpMultiples want = sharp_multiples(p.w, p.h);
    while (max_w > 0 && PAGE_WIDTH * want.kx > max_w && want.kx > 1) --want.kx;
    while (max_h > 0 && PAGE_HEIGHT * want.ky > max_h && want.ky > 1) --want.ky;
    if (!sharp || want.kx != k.kx || want.ky != k.ky) {
        drop_textures();
        page_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, PAGE_WIDTH,
                                         PAGE_HEIGHT);
        sharp = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, PAGE_WIDTH * want.kx,
                                  PAGE_HEIGHT * want.ky);
        if (!page_texture || !sharp) return false;
        SDL_SetTextureScaleMode(page_texture, SDL_ScaleModeNearest);  // whole multiples: exact copies
        SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
        k = want;
        // New textures hold nothing yet, so a narrow band would leave the other rows undefined.
        band = {0, PAGE_HEIGHT};
    }
    const size_t first = size_t(band.first) * PAGE_WIDTH, end = size_t(band.end) * PAGE_WIDTH;
    for (size_t i = first; i < end; ++i) rgb[i] = EGA_DEFAULT_PALETTE[page[i] & 15];
    SDL_Rect rows{0, band.first, PAGE_WIDTH, band.end - band.first};
    // Rows 10 to 12 (end excluded) with ky 3 land at target row 30, 6 rows high.
    SDL_Rect blown{0, band.first * k.ky, PAGE_WIDTH * k.kx, rows.h * k.ky};
    if (SDL_UpdateTexture(page_texture, &rows, rgb + first, PAGE_WIDTH * PIXEL_BYTES) != 0 ||
        SDL_SetRenderTarget(renderer, sharp) != 0)
        return false;
    SDL_RenderCopy(renderer, page_texture, &rows, &blown);
    // Back to the window, or present_sharp() would draw sharp into itself.
    SDL_SetRenderTarget(renderer, nullptr);

    present_sharp(p);
    return true;
}

bool SdlScreen::show_surface(const uint8_t* page, PictureRect p, RowBand band) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s || !usable_format(s->format)) return false;
    if (scaler.width() != p.w || scaler.height() != p.h) {
        uint32_t palette[16];
        for (int i = 0; i < 16; ++i)
            palette[i] = SDL_MapRGB(s->format, uint8_t(EGA_DEFAULT_PALETTE[i] >> 16),
                                    uint8_t(EGA_DEFAULT_PALETTE[i] >> 8), uint8_t(EGA_DEFAULT_PALETTE[i]));
        scaler.configure(p.w, p.h, sharp_multiples(p.w, p.h, NO_BUDGET), palette);
    }
    bool whole = stale;
    RowBand rows = whole ? RowBand{0, p.h} : scaler.output_rows(band);
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
    // This wipes the picture too, which is why a whole draw scales all p.h rows.
    if (whole) SDL_FillRect(s, nullptr, 0);  // the bars
    // SDL gives the pitch in bytes; the scaler steps in 32-bit pixels.
    const ptrdiff_t pitch = s->pitch / PIXEL_BYTES;
    uint32_t* origin = static_cast<uint32_t*>(s->pixels) + ptrdiff_t(p.y + rows.first) * pitch + p.x;
    scaler.scale(page, rows, origin, pitch);
    look_rows(origin, pitch, p, rows);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_Rect changed = whole ? SDL_Rect{0, 0, s->w, s->h} : SDL_Rect{p.x, p.y + rows.first, p.w, rows.end - rows.first};
    if (changed.h > 0) SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    return true;
}

bool SdlScreen::show_texture(const uint8_t* page, PictureRect p, RowBand band) {
    bool whole = stale;
    if (!sharp || scaler.width() != p.w || scaler.height() != p.h) {
        drop_textures();
        sharp = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, p.w, p.h);
        if (!sharp) return false;
        // The texture is RGB888, the palette's own layout, so no colour mapping is needed as in
        // show_surface().
        scaler.configure(p.w, p.h, sharp_multiples(p.w, p.h, NO_BUDGET), EGA_DEFAULT_PALETTE);
        whole = true;
    }
    RowBand rows = whole ? RowBand{0, p.h} : scaler.output_rows(band);
    SDL_Rect changed{0, rows.first, p.w, rows.end - rows.first};
    void* pixels;
    int pitch;
    if (changed.h > 0) {
        // Locked pixels are write-only and start at the first row of changed, so each locked row
        // must be written in full.
        if (SDL_LockTexture(sharp, &changed, &pixels, &pitch) != 0) return false;
        scaler.scale(page, rows, static_cast<uint32_t*>(pixels), pitch / PIXEL_BYTES);
        look_rows(static_cast<uint32_t*>(pixels), pitch / PIXEL_BYTES, p, rows);
        SDL_UnlockTexture(sharp);
    }
    present_sharp(p);
    return true;
}
