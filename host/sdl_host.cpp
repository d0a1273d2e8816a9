// Placeholder until the window host lands: no display, so no EGA.
#include "host/sdl_host.h"

struct SdlHost::Impl {};
SdlHost::SdlHost() : impl(nullptr) {}
SdlHost::~SdlHost() = default;
AdapterKind SdlHost::adapter() { return AdapterKind::NONE; }
void SdlHost::screen_open() {}
void SdlHost::screen_close() {}
void SdlHost::keyboard_check() {}
