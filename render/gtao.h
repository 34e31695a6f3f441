// Screen-space ambient occlusion by the ground-truth method: after the opaque scene is
// drawn, the frame's depth is read, occlusion is computed per pixel into a texture of its
// own, blurred with depth-aware weights, faded out with the fog and multiplied onto the
// frame. Its own GL probe and two GLSL 1.20 shaders; a failure prints one "gtao: " line and
// switches it off for the run. The state is the program's one.
#pragma once

// Switch (any non-zero value is on) and radius in world units, taken when above 0 (4 at start).
void gtao_set_options(int on, float radius);
// Probes once and builds the programs: 1 when the pass is usable.
int gtao_init();
// 1 when the switch is on and the pass is usable; the frame then holds translucent
// submeshes back until after gtao_apply.
int gtao_enabled();
// Multiplies ambient occlusion into the current framebuffer's viewport. near and far are
// the projection's planes, x_scale and y_scale its first two diagonal entries, fog_start and
// fog_end the fog's eye distances (both 0 without fog).
void gtao_apply(float near, float far, float x_scale, float y_scale, float fog_start, float fog_end);
// Builds a program from the fixed vertex stage and "#version 120" plus this fragment text.
unsigned gtao_build_program(const char* fragment_text);
// Deletes every GL object of the pass and forgets the probe (the options stay). For the end
// of the program and for a new GL context; the old context must be current.
void gtao_release();
