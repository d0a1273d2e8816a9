// The projection's divide rule, for tests that draw points the projection
// must take without a fault: the 16-bit signed division of the numerator
// by (z - 360) faults on a divisor of 0 or a quotient beyond 16 bits, as
// the divide instruction does.
#pragma once

#include <cstdint>

inline bool projection_faults(int32_t numerator, int16_t z) {
    const int16_t divisor = static_cast<int16_t>(z - 360);
    if (divisor == 0) return true;
    const int64_t q = static_cast<int64_t>(numerator) / divisor;
    return q < INT16_MIN || q > INT16_MAX;
}
