// Recording of port and display-memory traffic for tests.
#include "pc/ega_adapter.h"

void pc_trace_record(PcTraceEvent::Kind kind, uint8_t width, uint16_t where, uint32_t value) {
    bool memory = kind == PcTraceEvent::MEM_WRITE || kind == PcTraceEvent::MEM_READ;
    uint8_t bit_mask = memory ? pc_ega.gc[GC_BIT_MASK] : 0;
    pc_ega.trace.push_back({kind, width, bit_mask, where, value});
}

void pc_trace_start() {
    pc_ega.trace.clear();
    pc_ega.tracing = true;
}

void pc_trace_stop() { pc_ega.tracing = false; }
