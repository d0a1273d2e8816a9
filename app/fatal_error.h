// The single way in which the program gives up. A leaf unit: the loader
// (figure/) calls it too.
#pragma once

// Prints "\nFEIL: <message>\n" to standard output and ends the process
// through the normal exit path with status 255.
[[noreturn]] void fatal_error(const char* message);
