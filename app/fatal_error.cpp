/*
 * Prints the message, then exits, which also flushes buffered standard output.
 */
#include "app/fatal_error.h"

#include <cstdio>
#include <cstdlib>

void fatal_error(const char* message) {
    std::printf("\nFEIL: %s\n", message);
    std::exit(255);
}
