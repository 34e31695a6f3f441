// Post effects around the 3D part of a frame: multisample anti-aliasing through a
// multisampled framebuffer, and edge smoothing in three shader passes (smaa_shader.h). When
// either is wanted the frame's 3D part is drawn into an offscreen picture, which the end of
// the frame resolves into the framebuffer bound before. The GL is probed once; a missing
// feature, a shader that does not compile or an incomplete target prints one "postfx: " line
// and switches the effect off for the rest of the run. The state is the program's one.
#pragma once
#include <GL/gl.h>

// Edge-smoothing presets.
enum {
  POSTFX_SMAA_OFF = 0,
  POSTFX_SMAA_LOW = 1,
  POSTFX_SMAA_MEDIUM = 2,
  POSTFX_SMAA_HIGH = 3,
  POSTFX_SMAA_ULTRA = 4,
};

// Probes once: 1 when framebuffer objects with blits are usable.
int postfx_load_gl();
// 1 when edge smoothing can run: framebuffer objects, GLSL 1.30 and its entry points, and
// no earlier failure. Probed once.
int postfx_smaa_supported();
// The sample count the post effects can use: 8, 4, 2, or 0 without multisampling or
// without framebuffer objects.
int postfx_max_samples();
// Stores the MSAA request (0 or 1: none) and the edge-smoothing preset, clamped to 0..4.
void postfx_set_options(int msaa, int smaa);
// Prepares and binds the offscreen targets for a frame of this size, when an effect is on.
void postfx_begin_frame(int width, int height);
// Resolves the open frame (multisample resolve, then edge smoothing or a plain copy) into
// the framebuffer bound at its beginning, and binds that one again.
void postfx_end_frame();
// Samples of the open frame's target (0 when none is open or it is not multisampled).
int postfx_active_samples();
// An RGBA8 texture (linear filtering, clamped at the edges) and a framebuffer with it as
// colour attachment 0; returns the framebuffer, left bound.
GLuint postfx_make_target(GLuint* texture, int width, int height);
// Builds one edge-smoothing pass for the preset name ("LOW" ... "ULTRA"): program or 0.
GLuint postfx_build_smaa_program(const char* preset, const char* vertex_text, const char* fragment_text);
// Deletes every GL object of the post effects and forgets the probes (the options stay).
// For the end of the program and for a new GL context; the old context must be current.
void postfx_release();
