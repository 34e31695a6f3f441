// What the current OpenGL context can do: its extensions, framebuffer objects (and an
// offscreen target made from them) and the largest anisotropy.
#pragma once

int gl_has_extension(const char* name);  // 1 when the extension string lists the name
int gl_has_core_fbo();                   // GL 3 or ARB_framebuffer_object
// Makes and binds a colour and depth-stencil framebuffer of the size; 0, or -1 without FBOs.
int gl_make_offscreen_target(int width, int height);
int gl_max_anisotropy();                 // 1, 2, 4, 8 or 16; asked of GL once per context
void gl_caps_new_context();              // a new context was made: its limits are asked afresh
