// The headless host: a PC without a window, for tests and kvirl-record.
//
// It answers with any adapter of the EGA information table, hands every
// frame shown at a keyboard check to the caller, and plays its key script
// (host/key_script.h) at every pass. There is no pacing.
// pc_power_on (pc/host.h) puts the PC itself in its start state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/key_script.h"
#include "host/messages.h"
#include "pc/host.h"

class HeadlessHost : public PcHost {
public:
    // program: the name before the lines of its message channel.
    explicit HeadlessHost(std::string program = "kvirl") : messages(std::move(program)) {}

    AdapterKind adapter_kind = AdapterKind::COLOUR_256K;
    KeyScript script;             // keys per pass, and the pass at which Escape is read
    Messages messages;            // what the run tells the user (kvirl-record's lines and progress)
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
