// Perspective projection of work_points into a figure's screen arrays.
#pragma once

#include <cstdint>

constexpr int16_t CENTER_X = 320;
constexpr int16_t CENTER_Y = 175;
constexpr int16_t VIEW_DISTANCE = -360;
constexpr int16_t X_SCALE = 1321;

extern int32_t projection_numerator;

void prepare_projection();
void project_figure(int slot);

// The scalar loop, whatever the target: what the vector code of
// project_figure must match exactly (tests compare the two).
void project_figure_scalar(int slot);
