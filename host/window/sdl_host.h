// The window host: the PC's screen in an SDL2 window, its keys from the
// user's keyboard.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/capture_folder.h"
#include "pc/host.h"

// Files dropped onto the window (the first three): true when the viewer
// may start again with them, or false with why not in refusal ("NAME:
// reason", no line end), which the window tells in its title and on
// standard error while the run goes on.
using DropCheck = std::function<bool(const std::vector<std::string>& files, std::string& refusal)>;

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

    // Dropped files are offered to check; without it, drops are ignored.
    void on_drop(DropCheck check);
    // After the program has ended: the files of an accepted drop, which
    // the program is to run on next (the window stays open for it, with
    // its size and full screen), and none after any other end.
    std::vector<std::string> take_restart();

private:
    struct Impl;
    Impl* impl;
};
