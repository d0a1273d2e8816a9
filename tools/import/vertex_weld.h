// Welding of vertex positions: every distinct position (bit for bit, with
// -0 and +0 taken as one) gets one number, in the order first seen. An
// open-addressing hash table of vertex numbers over the positions array
// itself: 4 bytes a slot, at most half full, no allocation per vertex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VertexWeld {
public:
    // expected: about how many distinct positions will come (the table
    // grows when it is exceeded).
    VertexWeld(std::vector<float>& positions, size_t expected);

    // The number of the vertex at (x, y, z), appending it to positions
    // when the position is new.
    uint32_t add(float x, float y, float z);

private:
    void grow();
    uint32_t slot_of(const uint32_t key[3]) const;

    std::vector<float>& positions;  // x, y, z per vertex, shared with the model
    std::vector<uint32_t> table;    // vertex number + 1 per slot, 0 for an empty slot
    size_t mask = 0;                // table size - 1 (a power of two)
    size_t used = 0;
};
