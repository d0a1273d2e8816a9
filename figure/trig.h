// Sine and cosine of every whole degree in Q14 fixed point (16384 = 1.0).
#pragma once

#include <cstdint>

extern const int16_t sin_q14[360];
extern const int16_t cos_q14[360];
