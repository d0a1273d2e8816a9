// Axis rotations of work_points in Q14 fixed point: the plain per-stage
// loops, the reference of the fused transform (figure/transform.h), which
// is what the renderer calls.
#pragma once

#include <cstdint>

void copy_to_work(int slot);
void rotate_x(int16_t angle, int16_t count);
void rotate_y(int16_t angle, int16_t count);
void rotate_z(int16_t angle, int16_t count);
