// The counts in an OFF file's header against the file's size.
//
// An OFF file opens with its keyword (OFF, or a variant such as COFF or
// NOFF), then the number of vertices, of faces and of edges. assimp's OFF
// reader reserves room for the vertices and faces the header names before
// it reads one of them, so a header of a few bytes promising a billion
// vertices makes it take gigabytes. Each vertex takes at least six bytes
// of text ("0 0 0" and a separator) and each face at least two, so a header that names more than the file can hold is refused
// here, before assimp sees the file; the memory assimp takes is then
// bounded by the file's size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True when assimp would take the file for an OFF file: its name ends in
// ".off" (in any case), or its text begins with a keyword ending in OFF.
bool looks_like_off(const std::string& path, std::string_view head);

// What is wrong with the header's counts, given the first bytes of the
// file (head) and its whole size, or empty when nothing is: the counts
// may be absent or unreadable (assimp then gives its own message), but not
// more than file_size bytes can hold.
std::string off_header_problem(std::string_view head, uint64_t file_size);
