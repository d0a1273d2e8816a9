// Loading of figure files into the figure table.
#pragma once

#include <cstdint>

// Reads the file into slot slot_index of the figure table. Returns with the
// slot filled, or after the "no room" message with nothing changed, or
// does not return (fatal_error).
void load_figure(const char* file_name, int16_t slot_index);
