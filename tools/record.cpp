// Placeholder: one frame on a 256 KB colour EGA, no options yet.
#include "tools/record.h"

#include "app/kvirl.h"
#include "host/headless_host.h"
#include "pc/bios.h"

int record_main(int argc, char** argv) {
    pc_power_on();
    HeadlessHost host;
    host.frame_limit = 1;
    pc_attach_host(&host);
    return kvirl_main(argc, argv);
}
