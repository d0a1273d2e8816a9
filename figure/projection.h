// Perspective projection of work_points into a figure's screen arrays.
#pragma once

#include <cstdint>

constexpr int16_t CENTER_X = 320;
constexpr int16_t CENTER_Y = 175;
constexpr int16_t VIEW_DISTANCE = -360;
constexpr int16_t X_SCALE = 1321;

extern int32_t projection_numerator;

void prepare_projection();
// Projects slot's work_points into its screen arrays and clears its dirty
// flag. The plain loop: the reference of the fused transform
// (figure/transform.h), which is what the renderer calls.
void project_figure(int slot);
