// The terminal host: the PC's screen drawn in the terminal kvirl runs in,
// its keys from that terminal.
#pragma once

#include "pc/host.h"

class TerminalHost : public PcHost {
public:
    TerminalHost();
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
