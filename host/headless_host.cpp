// The headless host: scripted keys, frames handed to the caller, no window.
#include "host/headless_host.h"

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
    script.play(passes);
}
