// The string store instructions REP STOSW and REP STOSD on display memory.
#include "pc/ega_adapter.h"

#include <cstring>

void pc_rep_stos(uint16_t segment, uint16_t offset, uint32_t value, uint8_t width, uint16_t count) {
    EgaAdapter& a = pc_ega;
    bool direct = pc_trace_hook == nullptr && a.enable_word == 0 && a.rotate_count == 0 && a.rotate_function == FUNC_REPLACE &&
                  a.bit_mask_word == 0xFFFFFFFFu && a.map_mask_word == 0xFFFFFFFFu;
    if (!direct) {
        for (uint16_t i = 0; i < count; ++i, offset = uint16_t(offset + width)) {
            if (width == 4)
                pc_mem_write32(segment, offset, value);
            else
                pc_mem_write16(segment, offset, uint16_t(value));
        }
        return;
    }
    // Each byte of the store lands whole in all four planes of its cell.
    uint32_t cells[4];
    for (int i = 0; i < width; ++i) cells[i] = uint8_t(value >> (8 * i)) * 0x01010101u;
    uint32_t o = pc_plane_offset(segment, offset);
    uint32_t n = uint32_t(count) * width;
    bool uniform = value == (width == 4 ? (value & 0xFF) * 0x01010101u : (value & 0xFF) * 0x0101u);
    if (uniform && o + n <= PLANE_BYTES) {
        std::memset(a.planes + o, uint8_t(value), size_t(n) * sizeof a.planes[0]);  // the usual case: a page clear
        return;
    }
    for (uint16_t k = 0; k < count; ++k)
        for (int i = 0; i < width; ++i) a.planes[o++ & 0xFFFF] = cells[i];  // the offset wraps at 64 KB
}
