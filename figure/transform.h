// A figure's recomputation in one pass: copy_to_work, the rotations by the
// slot's angles and project_figure, with exactly their results.
#pragma once

// Recomputes slot's work_points and screen arrays from its stored points
// and angles and clears its dirty flag; ends the program with the divide
// error where project_figure would.
void transform_figure(int slot);
