// libFuzzer target of the whole per-frame path: any figure file, any keys.
//
// The input's first 16 bytes are the keys of the first 16 passes (a key
// script of the headless host, one byte a pass); the rest is a figure file,
// loaded into slots 0 and 1 as main would. Then the viewer runs as kvirl
// does on a 256 KB colour EGA for up to 40 frames: rotations, projection,
// clipping, lines and points of every figure the loader lets through, with
// the speeds and active flags that the keys set. The sanitizers watch every
// display-memory write, every table index and every fixed-point product;
// afterwards the speeds, angles and screen state must be in range.
//
// fatal_error and the divide-error trap end the real process; here they
// throw back to the harness (the trap through the link option
// --wrap=_Z15pc_divide_errorv), which then closes what the loader left
// open and puts the PC and the tables back to their start.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/fatal_error.h"
#include "app/interaction.h"
#include "fuzz_descriptors.h"
#include "ega/ega.h"
#include "figure/figure_table.h"
#include "figure/loader.h"
#include "figure/projection.h"
#include "figure/render.h"
#include "host/headless_host.h"
#include "pc/bios.h"
#include "pc/host.h"

namespace {

struct Stop {};                    // thrown in place of exit(255) and exit(3)

constexpr size_t KEY_BYTES = 16;   // keys of the first passes
constexpr int FRAMES = 40;         // the run reads Escape at this pass

LoadDescriptors descriptors;       // the loader's, told from libFuzzer's (fuzz_descriptors.h)
int input_fd = -1;
std::string input_path;

void fail(const char* what) {
    std::fprintf(stderr, "pipeline_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

[[noreturn]] void fatal_error(const char*) { throw Stop{}; }

extern "C" [[noreturn]] void __wrap__Z15pc_divide_errorv() { throw Stop{}; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, 1) < 0) fail("cannot silence standard output");
    close(null_fd);
    input_fd = memfd_create("kvirl-fuzz-figure", 0);
    if (input_fd < 0) fail("memfd_create");
    input_path = "/proc/self/fd/" + std::to_string(input_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t key_count = size < KEY_BYTES ? size : KEY_BYTES;
    if (ftruncate(input_fd, 0) != 0) fail("ftruncate");
    size_t done = key_count;
    while (done < size) {
        ssize_t n = pwrite(input_fd, data + done, size - done, off_t(done - key_count));
        if (n <= 0) fail("pwrite");
        done += size_t(n);
    }

    pc_power_on();
    ega_reset_state();
    render_reset();
    figure_table_reset();
    HeadlessHost host;
    host.script.frame_limit = FRAMES;
    for (size_t i = 0; i < key_count; ++i) key_runs_append(host.script.runs, data[i], 1);
    pc_attach_host(&host);

    bool ran = false;
    descriptors.note();
    try {
        load_figure(input_path.c_str(), 0);
        load_figure(input_path.c_str(), 1);
        ega_open();
        prepare_projection();
        run_interaction();
        ega_close();
        ran = true;
    } catch (const Stop&) {
    }

    if (ran) {
        const FigureTable& t = figure_table;
        for (int16_t speed : {t.speed_x, t.speed_y, t.speed_z})
            if (speed < -SPEED_LIMIT || speed > SPEED_LIMIT) fail("a speed beyond the limit");
        for (int slot = 0; slot < t.figure_count; ++slot) {
            const FigureSlot& s = t.slots[slot];
            for (int16_t angle : {s.angle_x, s.angle_y, s.angle_z})
                if (angle < 0 || angle > 359) fail("an angle outside 0..359");
        }
        if (host.screen_shown) fail("the graphics screen is still shown after ega_close");
        if (host.passes > FRAMES) fail("more passes than the run allows");
    }

    // What a load ended by fatal_error left open of the figure file.
    descriptors.each_left_open(input_fd, [](int fd) { close(fd); });
    pc_attach_host(nullptr);
    figure_table_reset();
    return 0;
}
