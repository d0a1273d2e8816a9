// Loading of figure files into the figure table.
#pragma once

#include <cstdint>

// Why the loader gave up, noted just before its fatal error so that an
// entry point can say more than the program's message (which names no
// file) on a channel of its own. The program itself never reads it.
enum class LoadFailure : uint8_t {
    NONE,    // no load has failed
    OPEN,    // the file could not be opened: error_number says why
    READ,    // reading it failed: error_number says why
    FORMAT,  // it breaks the figure format or holds no record
    MEMORY,  // the figure table's heap refused
};

struct LoadFailureNote {
    LoadFailure kind;
    const char* file_name;  // the name as given to load_figure
    int error_number;       // errno of a failed open or read, else 0
};

extern LoadFailureNote load_failure;

// How the loader opens a figure file: by default open(name, O_RDONLY |
// O_CLOEXEC). An entry point may open some names itself (standard input
// as "-", a 3-D model it has turned into a figure): it returns a
// descriptor read from its start, which the loader closes, or -1 with
// errno set, as open() does. The program itself never sets it.
using FigureOpener = int (*)(const char* file_name);
extern FigureOpener figure_opener;

// Tests: no failure noted.
void load_failure_reset();

// Reads the file into slot slot_index of the figure table. Returns with the
// slot filled, or after the "no room" message with nothing changed, or
// does not return (fatal_error).
void load_figure(const char* file_name, int16_t slot_index);
