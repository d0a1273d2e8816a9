// The tests' one random generator: splitmix64 from a fixed seed, so that
// every run on every platform draws the same numbers.
#pragma once

#include <cstdint>

struct TestRandom {
    uint64_t state;

    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n - 1, for n > 0.
    int below(int n) { return int(next() % uint64_t(n)); }
};
