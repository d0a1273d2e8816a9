// Entry point of kvirl: the PC with the window host, then the program.
#include "app/kvirl.h"
#include "host/headless_host.h"
#include "host/sdl_host.h"
#include "pc/bios.h"

int main(int argc, char** argv) {
    pc_power_on();
    SdlHost host;
    pc_attach_host(&host);
    int status = kvirl_main(argc, argv);
    pc_attach_host(nullptr);
    return status;
}
