/*
 * Sizes the viewport, then wipes colour and depth; the depth wipe needs depth writes enabled.
 */
#include "render/frame_clear.h"

#include "common/trace.h"

#include <GL/gl.h>

void render_clear_frame(int width, int height) {
  glViewport(0, 0, width, height);
  if (env_switch_on(ENV_MAGENTA)) glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  else glClearColor(0.47f, 0.6f, 0.89f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
