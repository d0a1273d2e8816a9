// The window host: the PC's screen in an SDL2 window, its keys from the
// user's keyboard.
#pragma once

#include "host/capture_folder.h"
#include "pc/host.h"

class SdlHost : public PcHost {
public:
    // folder: where F12 and Shift+F12 save (host/capture_folder.h).
    explicit SdlHost(const CaptureFolder& folder = CaptureFolder());
    ~SdlHost() override;
    AdapterKind adapter() override;
    void screen_open() override;
    void screen_close() override;
    void keyboard_check() override;
    void process_ending() override;

private:
    struct Impl;
    Impl* impl;
};
