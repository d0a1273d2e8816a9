// The mesh the model reader hands back to the converter, as bytes.
//
// assimp reads the model in a child process (see reader_process.h); the
// child sends what it read through a pipe in this format and the parent
// takes nothing on trust: every count is held against the bytes that
// follow it, every vertex number against the vertices, every material
// number against the materials, every colour against the palette, every
// coordinate must be finite and every vertex used by a primitive (as Model
// promises), and a checksum closes the message.
//
// The format, all integers little-endian:
//   "KVMESH1\n"                     magic
//   u8 kind                         'M' a model, 'E' a message
//   kind 'M': u64 count, then that many items, for each array in order:
//             positions (f32), triangles, triangle_materials, lines,
//             line_materials, points, point_materials (u32 each),
//             material_colours (u8); then the two load times (f64)
//   kind 'E': u64 length, then the message's bytes
//   u64 FNV-1a hash of every byte before it (eight bytes a step, the
//                                   last ones singly)
#pragma once

#include <string>
#include <string_view>

#include "tools/import/model.h"

struct ReaderResult {
    bool ok = false;          // a model, else message holds the reader's one line
    Model model;
    std::string message;
    double read_seconds = 0.0;
    double copy_seconds = 0.0;
};

std::string encode_model(const Model& model, double read_seconds, double copy_seconds);
std::string encode_message(const std::string& message);

// Fills result from bytes. False, with what is wrong in problem, when the
// bytes are not a whole, sound message of the format above.
bool decode_reader_result(std::string_view bytes, ReaderResult& result, std::string& problem);
