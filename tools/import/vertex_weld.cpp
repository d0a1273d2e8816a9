/*
 * Each position is reduced to three bit patterns, hashed, and looked up by linear probing in a
 * table that stores vertex numbers, not coordinates. Comparisons read the shared positions array,
 * so a stored position must not change afterwards, or its vertex is no longer found.
 */
#include "tools/import/vertex_weld.h"

#include <cstring>

namespace {

// Comparing bits rather than floats lets a NaN match itself, which == never would.
uint32_t bits_of(float v) {
    if (v == 0.0f) v = 0.0f;  // -0 and +0 are one position
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

uint32_t hash_key(const uint32_t key[3]) {
    uint64_t h = key[0] * 0x9E3779B97F4A7C15ull;
    h ^= key[1] + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= key[2] + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return uint32_t(h);
}

// A power of two, so that size - 1 works as a mask: 1000 expected give 2048.
size_t table_size_for(size_t count) {
    size_t size = 1024;
    while (size < 2 * count) size *= 2;
    return size;
}

}  // namespace

VertexWeld::VertexWeld(std::vector<float>& shared_positions, size_t expected)
    : positions(shared_positions) {
    table.assign(table_size_for(expected), 0);
    mask = table.size() - 1;
    for (size_t v = 0; v < positions.size() / 3; ++v) {  // positions already there keep their numbers
        uint32_t key[3] = {bits_of(positions[3 * v]), bits_of(positions[3 * v + 1]), bits_of(positions[3 * v + 2])};
        table[slot_of(key)] = uint32_t(v + 1);
        ++used;
    }
}

// The walk ends at a match or an empty slot, so the table must never be full.
uint32_t VertexWeld::slot_of(const uint32_t key[3]) const {
    size_t slot = hash_key(key) & mask;
    for (;;) {
        uint32_t entry = table[slot];
        if (entry == 0) return uint32_t(slot);
        const float* p = &positions[3 * size_t(entry - 1)];
        if (bits_of(p[0]) == key[0] && bits_of(p[1]) == key[1] && bits_of(p[2]) == key[2]) return uint32_t(slot);
        slot = (slot + 1) & mask;
    }
}

void VertexWeld::grow() {
    table.assign(table.size() * 2, 0);
    mask = table.size() - 1;
    for (size_t v = 0; v < positions.size() / 3; ++v) {
        uint32_t key[3] = {bits_of(positions[3 * v]), bits_of(positions[3 * v + 1]), bits_of(positions[3 * v + 2])};
        table[slot_of(key)] = uint32_t(v + 1);
    }
}

uint32_t VertexWeld::add(float x, float y, float z) {
    // This must precede slot_of, since growing moves the slots. With 1024 slots and 512 used, the
    // next call doubles the table, even for a known position.
    if (2 * (used + 1) > table.size()) grow();
    uint32_t key[3] = {bits_of(x), bits_of(y), bits_of(z)};
    uint32_t slot = slot_of(key);
    if (table[slot] != 0) return table[slot] - 1;
    positions.push_back(x == 0.0f ? 0.0f : x);
    positions.push_back(y == 0.0f ? 0.0f : y);
    positions.push_back(z == 0.0f ? 0.0f : z);
    ++used;
    // The size after appending is already the number plus 1: the first vertex stores 1 and returns
    // 0.
    table[slot] = uint32_t(positions.size() / 3);
    return table[slot] - 1;
}
