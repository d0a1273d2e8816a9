// The processor class of the emulated PC and the divide-error trap.
#include "pc/cpu.h"

#include <unistd.h>

#include "pc/host.h"

PcCpu pc_cpu = {PC_CPU_CLASS};

void pc_divide_error() {
    static const char message[] = "Divide error\r\n";
    if (PcHost* host = pc_host()) host->process_ending();  // e.g. a terminal back in its own modes
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);  // unbuffered, as interrupt 0 prints
    (void)ignored;
    _exit(3);  // at once: no exit handlers, no stdio flush
}
