// The figure as text, and writing it: to standard output, or to a file
// that appears whole or not at all (a temporary file renamed over it).
#pragma once

#include <string>
#include <vector>

#include "tools/import/chain.h"
#include "tools/import/placement.h"

// "x,y,z,pen\n" per record.
std::string figure_text(const std::vector<StrokeRecord>& records, const Grid& grid);

// Writes text to path, or to standard output when path is empty or "-". False
// with a one-line message in error.
bool write_figure(const std::string& text, const std::string& path, std::string& error);
