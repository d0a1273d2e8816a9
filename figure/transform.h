// A figure's recomputation in one pass: copy_to_work, the rotations by the
// slot's angles and project_figure, with exactly their results.
#pragma once

// Recomputes slot's work_points and screen arrays from its stored points
// and angles and clears its dirty flag; ends the program with the divide
// error where project_figure would.
void transform_figure(int slot);

// The same recomputation stage by stage, the reference transform_figure is
// held against (tests, kvirl-bench): copy_to_work, each rotation whose
// angle is not 0 (angle 0 is the identity), project_figure.
void transform_figure_by_stages(int slot);
