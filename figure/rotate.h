// Axis rotations of work_points in Q14 fixed point.
#pragma once

#include <cstdint>

void copy_to_work(int slot);
void rotate_x(int16_t angle, int16_t count);
void rotate_y(int16_t angle, int16_t count);
void rotate_z(int16_t angle, int16_t count);

// The scalar loops, whatever the target: what the vector code of the
// rotations must match exactly (tests compare the two).
void rotate_x_scalar(int16_t angle, int16_t count);
void rotate_y_scalar(int16_t angle, int16_t count);
void rotate_z_scalar(int16_t angle, int16_t count);
