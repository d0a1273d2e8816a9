// The terminal host: the PC's screen drawn in the terminal kvirl runs in,
// its keys from that terminal.
#pragma once

#include "host/capture_folder.h"
#include "pc/host.h"

class TerminalHost : public PcHost {
public:
    // folder: where F12 and Shift+F12 save (host/capture_folder.h).
    explicit TerminalHost(const CaptureFolder& folder = CaptureFolder());
    ~TerminalHost() override;
    AdapterKind adapter() override;
    void screen_open() override;
    void screen_close() override;
    void keyboard_check() override;
    void process_ending() override;

private:
    struct Impl;
    Impl* impl;
};
