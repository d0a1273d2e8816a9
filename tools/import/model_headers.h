// Cheap refusals: model files whose headers promise more than the file can
// hold, or work out of all proportion to its size, are refused before
// assimp sees them.
//
// assimp's readers trust the counts in a header: they reserve room for
// the elements a PLY header names, allocate the chunk a GLB header claims,
// read as many triangles as a binary STL's count gives (its check of the
// count against the file's size is done in 32 bits, so a count of about
// 86 million wraps round to the true size). Those files are refused here
// with a message that quotes the header; the reader's child process and
// its limits (reader_process.h) remain for everything that is not caught
// this cheaply. The OFF header has its own unit (off_header.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Bytes of the file's start that the checks look at (a PLY header must end
// within them).
constexpr size_t MODEL_HEAD_BYTES = 65536;

// What is wrong with the header, given the file's name (for the formats
// assimp chooses by name), its first bytes (head, at most MODEL_HEAD_BYTES)
// and its size; empty when nothing is. OFF, PLY, GLB (glTF 1.0 and 2.0)
// and binary STL.
std::string model_header_problem(const std::string& path, std::string_view head, uint64_t file_size);

// The work of triangulating an OBJ file's polygons grows with the square
// of each face's vertex count; a face of tens of thousands of vertices
// takes assimp many seconds. Returns what is wrong when the sum of the
// squares over the file's faces exceeds OBJ_FACE_WORK, else empty. The
// file is read from fd (from where it stands) to its end, or the bytes of
// a model read whole (standard input, a pipe).
constexpr uint64_t OBJ_FACE_WORK = 100'000'000;
std::string obj_face_problem(int fd);
std::string obj_face_problem(std::string_view data);

// Whether the OBJ check applies: assimp tells an OBJ file by its bytes as
// well as by its name, so every model named .obj or whose first bytes
// (head) hold no zero byte, as text does, is counted; binary formats have
// zero bytes in their headers and counts.
bool may_be_obj(const std::string& path, std::string_view head);

// True when the name ends in the extension ext (".obj"), in any case.
bool has_extension(const std::string& path, std::string_view ext);
