// Processor facts of the emulated PC and its divide-error trap.
//
// Every host this program builds for has 32-bit stores, so the processor
// reports class 3 (an 80386 or later); tests may set another class to see
// what the program does on an older processor. The trap stands in for
// interrupt 0 of the 8086 family: the projection checks its own division
// and calls it when the 16-bit division would have faulted.
#pragma once

#include <cstdint>

constexpr uint8_t PC_CPU_CLASS = 3;  // the class this platform reports

struct PcCpu {
    uint8_t cpu_class;  // 0: 8086/8088/80186/80188, 2: 80286, 3: 80386 and later
};

extern PcCpu pc_cpu;

// "Divide error" and CR LF on standard error, exit status 3 at once:
// no buffers flushed, nothing cleaned up.
[[noreturn]] void pc_divide_error();
