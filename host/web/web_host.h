// The web host: the PC's screen on the page's canvas, its keys from the
// page, built with emscripten.
//
// The program runs in the browser's main thread with its own blocking
// loop; at each keyboard check the host shows the frame, then gives the
// browser its turn until the pass's 1/60 s deadline (ASYNCIFY unwinds the
// few functions between main and here and rewinds them when the page
// wakes the program), then takes the keys that came meanwhile. The page
// (host/web/page/page.js) draws, keeps the time and gathers the keys; the
// host asks it through a few small imports.
//
// A run with a frame limit is kvirl-record's: its key script
// (host/key_script.h) plays, and the page's own keys are not taken. Without
// a frame limit the script (if any) plays from pass 1 and the page's keys
// come as typed.
#pragma once

#include <cstdint>
#include <vector>

#include "host/frame_clock.h"
#include "host/key_script.h"
#include "host/web/web_recording.h"
#include "pc/host.h"

// The program's own time between keyboard checks (the frame: flip, clear,
// turn, project, draw, show), summed over the run, in milliseconds, and
// the number of such stretches; read by the benchmark through the export
// web_frame_times. Two clock readings a pass cost nothing that matters.
struct WebFrameTimes {
    double total_ms;
    double count;
};
extern WebFrameTimes web_frame_times_of_run;

class WebHost : public PcHost {
public:
    KeyScript script;  // frame_limit 0: an interactive run

    AdapterKind adapter() override { return AdapterKind::COLOUR_256K; }  // the canvas is always there
    void screen_open() override;
    void screen_close() override;
    void keyboard_check() override;
    void process_ending() override;

private:
    void present();
    void record();            // the page's record button: start, end, or the frame of this pass
    void end_recording();     // hands a recording running to the page
    void wait_for_tick();
    void take_keys();

    FrameClock clock;
    double check_ended_ms = 0;  // when the last keyboard check returned to the program (page clock), 0: none yet
    int passes = 0;             // keyboard checks so far
    bool screen_shown = false;  // mode 10h is in force
    bool redraw_all = false;    // the next frame goes out whole, not only its changed rows
    WebRecording recording;     // a GIF being recorded (the page's record button, Shift+F12)
};
