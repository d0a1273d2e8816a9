// The LZW coding of GIF image data: variable-length codes of at most 12
// bits, packed from the least significant bit, starting with a clear code
// and ending with the end code. The coder knows nothing of frames or
// files; it turns pixels into the bytes that the image data's sub-blocks
// carry, and can be told, for one coding:
// - defer: once the string table is full, keep it in use while it codes
//   well (the bits of every stretch of pixels against the best stretch
//   since it filled) instead of clearing it at once;
// - limit: give up as soon as the codes pass that many bytes;
// - checkpoints: record the bytes written every GIF_LZW_MARK_PIXELS
//   pixels, or give up where a later coding falls behind the recorded
//   ones by more than a margin;
// - keep / resume: keep the coder's state where its table first filled,
//   and go on from such a state with the clear deferred, so that a
//   deferred coding of the same pixels need not code again what it
//   shares with the first.
// Decoded, every coding of the same pixels gives those pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int GIF_LZW_MAX_CODES = 4096;  // 12-bit codes
constexpr size_t GIF_LZW_MARK_PIXELS = 4096;

// The coder's state where its table first filled.
struct GifLzwFillState {
    bool valid = false;
    std::vector<uint16_t> table;
    uint32_t epoch = 0;
    std::vector<uint8_t> bytes;
    uint64_t bits = 0;
    int count = 0, size = 0;
    uint32_t prefix = 0;
    size_t at = 0, next_mark = 0;
};

// What one coding may do beyond the plain coding.
struct GifLzwOptions {
    bool defer = false;               // a full table stays in use while it codes well
    size_t limit = SIZE_MAX;          // give up once the codes exceed this many bytes
    bool record_marks = false;        // record the checkpoints of this coding
    double margin = 0;                // > 0: give up behind the recorded checkpoints by this factor
    GifLzwFillState* keep = nullptr;  // receives the state where the table first filled
    const GifLzwFillState* resume = nullptr;  // go on from there, the clear deferred
};

class GifLzwCoder {
public:
    // The codes of pixels (n >= 1 of them, each below 2^min_code_size,
    // min_code_size 2..8) into out. False when the coding gave up (limit,
    // margin); out is then incomplete.
    bool code(const uint8_t* pixels, size_t n, int min_code_size, const GifLzwOptions& options,
              std::vector<uint8_t>& out);
    bool code(const uint8_t* pixels, size_t n, int min_code_size, std::vector<uint8_t>& out) {
        return code(pixels, n, min_code_size, GifLzwOptions(), out);
    }
    // Whether the last coding filled the string table.
    bool filled() const { return table_filled; }

private:
    std::vector<uint16_t> table;  // (code, next pixel) -> code of the longer string, with its epoch
    std::vector<uint32_t> marks;  // bytes written at each checkpoint of the recording coding
    uint32_t epoch = 0;
    int alphabet_bits = 0;
    bool table_filled = false;

    uint32_t new_epoch();
};
