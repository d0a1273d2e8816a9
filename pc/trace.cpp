// The trace hook through which tests watch port and display-memory traffic.
#include "pc/ega_adapter.h"

PcTraceHook pc_trace_hook = nullptr;

void pc_trace_record(PcTraceEvent::Kind kind, uint8_t width, uint16_t where, uint32_t value) {
    bool memory = kind == PcTraceEvent::MEM_WRITE || kind == PcTraceEvent::MEM_READ;
    uint8_t bit_mask = memory ? pc_ega.gc[GC_BIT_MASK] : 0;
    if (pc_trace_hook) pc_trace_hook({kind, width, bit_mask, where, value});
}
