// The headless host: a PC without a window, for tests and kvirl-record.
//
// It answers with any adapter of the EGA information table, hands every
// frame shown at a keyboard check to the caller, and plays a key script:
// at pass k (counted from 1) the k-th scripted key arrives, and at pass
// frame_limit the user's Escape is read instead. There is no pacing.
// pc_power_on (pc/host.h) puts the PC itself in its start state.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/host.h"

constexpr int HEADLESS_NO_KEY = -1;

class HeadlessHost : public PcHost {
public:
    AdapterKind adapter_kind = AdapterKind::COLOUR_256K;
    std::vector<int> keys;        // per pass: a character code 0..255, or HEADLESS_NO_KEY
    int frame_limit = 0;          // pass at which Escape is read; 0: never
    // Called with the 640 x 350 colour indices of every frame shown.
    std::function<void(int pass, const uint8_t* indices)> on_frame;
    // Called by the divide-error trap just before the process ends by
    // _exit() (a recording removes its temporary files there); only
    // async-signal-safe work.
    void (*on_process_ending)() = nullptr;

    int passes = 0;               // keyboard checks seen so far
    int screen_opens = 0;         // mode 10h sets seen
    int screen_closes = 0;        // other mode sets seen
    bool screen_shown = false;    // mode 10h is in force

    AdapterKind adapter() override { return adapter_kind; }
    void screen_open() override;
    void screen_close() override;
    void keyboard_check() override;
    void process_ending() override {
        if (on_process_ending) on_process_ending();
    }
};
