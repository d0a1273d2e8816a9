// The headless host: scripted keys, frames handed to the caller, no window.
#include "host/headless_host.h"

#include "pc/bios.h"
#include "pc/ega_adapter.h"

void HeadlessHost::screen_open() {
    ++screen_opens;
    screen_shown = true;
}

void HeadlessHost::screen_close() {
    ++screen_closes;
    screen_shown = false;
}

void HeadlessHost::keyboard_check() {
    ++passes;
    if (screen_shown && on_frame) {
        static uint8_t indices[SCAN_WIDTH * SCAN_HEIGHT];
        pc_ega_scan_out_indices(indices);
        on_frame(passes, indices);
    }
    if (frame_limit > 0 && passes >= frame_limit) {
        pc_key_request_quit();  // the user's Escape replaces any key due at this pass
        return;
    }
    size_t k = size_t(passes - 1);
    if (k < keys.size() && keys[k] != HEADLESS_NO_KEY) pc_key_push(uint8_t(keys[k]));
}
