#include "pc/cpu.h"

#include <unistd.h>

PcCpu pc_cpu = {3};

void pc_divide_error() {
    static const char message[] = "Divide error\r\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(3);
}
