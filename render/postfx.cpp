// Post effects: MSAA and edge smoothing; see postfx.h.
#include "render/postfx.h"

#include <cstdio>
#include <cstring>

#include "render/gl_caps.h"
#include "render/gl_procs.h"
#include "render/smaa_lookup.h"
#include "render/smaa_shader.h"
#include "stb_image.h"

namespace {

// Room for the preamble that postfx_build_smaa_program prints before each shader. snprintf cuts
// what does not fit, and the cut would fall on the last define, POS or FRAG.
const int HEADER_CAP = 768;
const int SHADER_LOG_CAP = 2048;

// A pass looks up just the uniforms its shader uses; the edge pass, for one, fills metrics and
// color. The others stay 0, which is a valid location in GL and so must not be set through.
struct SmaaPass {
  GLuint program;
  GLint metrics, color, edges, area, search, blend;
};

// The begin of a frame picks the multisampled or the picture framebuffer to draw into; the end
// brings the result through picture_texture into previous_framebuffer. Targets, programs and
// lookup textures outlive the frame and are remade only when size, samples or preset call for it.
struct PostFx {
  int msaa_request;
  int smaa_preset;
  int availability;   // 0 not probed, 1 usable, -1 off for the run
  int max_samples;
  int smaa_support;   // -1 not probed
  int smaa_failed;
  GLint previous_framebuffer;
  int width, height;
  int samples;        // of the current targets, -1 before the first
  // 1 while the edges and weights targets exist. They stay when the preset goes to 0, so turning
  // smoothing on again at the same size and sample count rebuilds nothing.
  int smaa_targets;
  GLuint picture_texture, picture_framebuffer, picture_depth;
  GLuint msaa_color, msaa_depth, msaa_framebuffer;
  GLuint edges_texture, edges_framebuffer, weights_texture, weights_framebuffer;
  SmaaPass edge, weights, blend;
  int programs_preset;  // 0 when no programs are built
  GLuint area_texture, search_texture;
  // The choices made when the frame began. The end follows these, so a change of options in
  // mid-frame cannot make it resolve a target that was not drawn.
  int frame_open, samples_in_use, smaa_in_frame;
  GlProcs gl;
};

// Zero is a real answer for both fields set here: SMAA probed and missing, and targets without
// multisampling. The unknown state therefore needs -1.
const PostFx INITIAL = [] {
  PostFx fx{};
  fx.smaa_support = -1;
  fx.samples = -1;
  return fx;
}();

// Must stay below INITIAL: globals of one file are initialised in the order they are defined.
PostFx g_fx = INITIAL;

const char* const PRESET_NAMES[5] = {"", "LOW", "MEDIUM", "HIGH", "ULTRA"};

// Zero names are skipped and all names are zeroed afterwards, so a repeated call does nothing.
// Width, height and samples keep their old values and would still match in postfx_begin_frame;
// callers therefore rebuild, switch the effects off or reset the whole state.
void delete_targets() {
  const GlProcs& gl = g_fx.gl;
  GLuint framebuffers[4] = {g_fx.picture_framebuffer, g_fx.msaa_framebuffer, g_fx.edges_framebuffer,
                            g_fx.weights_framebuffer};
  GLuint renderbuffers[3] = {g_fx.picture_depth, g_fx.msaa_color, g_fx.msaa_depth};
  GLuint textures[3] = {g_fx.picture_texture, g_fx.edges_texture, g_fx.weights_texture};
  for (GLuint f : framebuffers)
    if (f) gl.delete_framebuffers(1, &f);
  for (GLuint r : renderbuffers)
    if (r) gl.delete_renderbuffers(1, &r);
  for (GLuint t : textures)
    if (t) glDeleteTextures(1, &t);
  g_fx.picture_framebuffer = g_fx.msaa_framebuffer = g_fx.edges_framebuffer = g_fx.weights_framebuffer = 0;
  g_fx.picture_depth = g_fx.msaa_color = g_fx.msaa_depth = 0;
  g_fx.picture_texture = g_fx.edges_texture = g_fx.weights_texture = 0;
  g_fx.smaa_targets = 0;
}

// Copes with a half-built set, since a pass without a program is just reset. The preset 0 left
// behind differs from any preset that reaches prepare_smaa, which forces a rebuild there.
void delete_programs() {
  SmaaPass* passes[3] = {&g_fx.edge, &g_fx.weights, &g_fx.blend};
  for (SmaaPass* p : passes) {
    if (p->program) g_fx.gl.delete_program(p->program);
    *p = SmaaPass{};
  }
  g_fx.programs_preset = 0;
}

// 1 when the bound framebuffer is complete; otherwise prints which target is not.
int check_complete(const char* what) {
  GLenum status = g_fx.gl.check_framebuffer_status(GL_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) return 1;
  std::printf("postfx: %s target incomplete (0x%x)\n", what, (unsigned)status);
  return 0;
}

// Makes every target for the frame's size; 0 when one failed (post effects are then off).
int make_targets(int width, int height, int msaa, int samples, int smaa) {
  const GlProcs& gl = g_fx.gl;
  delete_targets();
  // An error left by earlier drawing would otherwise be taken for a failed target by the
  // glGetError check at the end.
  gl_drain_errors();
  g_fx.width = width;
  g_fx.height = height;
  int ok = 1;
  g_fx.picture_framebuffer = postfx_make_target(&g_fx.picture_texture, width, height);
  // Without multisampling the scene is drawn straight into the picture, which then needs its own
  // depth and stencil. With it, the picture only receives the resolved colour. The attachment
  // relies on postfx_make_target leaving its framebuffer bound.
  if (!msaa) {
    gl.gen_renderbuffers(1, &g_fx.picture_depth);
    gl.bind_renderbuffer(GL_RENDERBUFFER, g_fx.picture_depth);
    gl.renderbuffer_storage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g_fx.picture_depth);
  }
  ok &= check_complete("picture");
  if (msaa) {
    gl.gen_renderbuffers(1, &g_fx.msaa_color);
    gl.bind_renderbuffer(GL_RENDERBUFFER, g_fx.msaa_color);
    gl.renderbuffer_storage_multisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    gl.gen_renderbuffers(1, &g_fx.msaa_depth);
    gl.bind_renderbuffer(GL_RENDERBUFFER, g_fx.msaa_depth);
    // Must use the same sample count as the colour buffer, or the framebuffer is incomplete.
    gl.renderbuffer_storage_multisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    gl.gen_framebuffers(1, &g_fx.msaa_framebuffer);
    gl.bind_framebuffer(GL_FRAMEBUFFER, g_fx.msaa_framebuffer);
    gl.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g_fx.msaa_color);
    gl.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g_fx.msaa_depth);
    ok &= check_complete("MSAA");
  }
  if (smaa) {
    g_fx.edges_framebuffer = postfx_make_target(&g_fx.edges_texture, width, height);
    ok &= check_complete("SMAA edges");
    g_fx.weights_framebuffer = postfx_make_target(&g_fx.weights_texture, width, height);
    ok &= check_complete("SMAA weights");
  }
  gl.bind_renderbuffer(GL_RENDERBUFFER, 0);
  // Restored on failure too, so a frame whose targets could not be made is simply drawn into the
  // caller's framebuffer.
  gl.bind_framebuffer(GL_FRAMEBUFFER, (GLuint)g_fx.previous_framebuffer);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!ok || glGetError() != GL_NO_ERROR) {
    std::printf("postfx: no %dx%d target (%d samples), edge smoothing is off\n", width, height, samples);
    delete_targets();
    // Lasts until postfx_release, so a failing size is not tried again, and reported again, every
    // frame.
    g_fx.availability = -1;
    return 0;
  }
  g_fx.samples = samples;
  g_fx.smaa_targets = smaa;
  return 1;
}

// A texture with linear filtering, clamped at the edges; left bound.
GLuint make_texture(GLint internal_format, GLenum format, int width, int height, const uint8_t* pixels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, internal_format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  return texture;
}

// The area and search pictures, decoded once from the carried PNG images (2 and 1 components);
// 0 when either does not decode to its size.
int make_lookup_textures() {
  // The pictures do not depend on the preset, so a preset change rebuilds the programs but keeps
  // these.
  if (g_fx.area_texture && g_fx.search_texture) return 1;
  int aw = 0, ah = 0, sw = 0, sh = 0, channels = 0;
  // The last argument makes stb_image deliver that many components whatever the PNG holds, to
  // match the GL_RG and GL_RED uploads below.
  stbi_uc* area = stbi_load_from_memory(SMAA_AREA_PNG, (int)SMAA_AREA_PNG_SIZE, &aw, &ah, &channels, 2);
  stbi_uc* search = stbi_load_from_memory(SMAA_SEARCH_PNG, (int)SMAA_SEARCH_PNG_SIZE, &sw, &sh, &channels, 1);
  int ok = area && search && aw == SMAA_AREA_WIDTH && ah == SMAA_AREA_HEIGHT && sw == SMAA_SEARCH_WIDTH &&
           sh == SMAA_SEARCH_HEIGHT;
  if (ok) {
    // The decoded rows are packed without padding. With GL's default alignment of 4, a row of 3
    // one-byte texels would be read as 4 bytes and each following row would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_fx.area_texture = make_texture(GL_RG8, GL_RG, SMAA_AREA_WIDTH, SMAA_AREA_HEIGHT, area);
    g_fx.search_texture = make_texture(GL_R8, GL_RED, SMAA_SEARCH_WIDTH, SMAA_SEARCH_HEIGHT, search);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    ok = g_fx.area_texture && g_fx.search_texture;
  }
  stbi_image_free(area);
  stbi_image_free(search);
  return ok;
}

// The three programs for the current preset, their uniforms and the lookup pictures;
// 0 (with its line, SMAA then off for the run) when any cannot be made.
int prepare_smaa() {
  const GlProcs& gl = g_fx.gl;
  // The preset is compiled into the shaders as a define, so a new one needs new programs.
  if (g_fx.programs_preset != g_fx.smaa_preset) {
    delete_programs();
    const char* name = PRESET_NAMES[g_fx.smaa_preset];
    g_fx.edge.program = postfx_build_smaa_program(name, SMAA_EDGE_VERTEX_TEXT, SMAA_EDGE_FRAGMENT_TEXT);
    g_fx.weights.program = postfx_build_smaa_program(name, SMAA_WEIGHTS_VERTEX_TEXT, SMAA_WEIGHTS_FRAGMENT_TEXT);
    g_fx.blend.program = postfx_build_smaa_program(name, SMAA_BLEND_VERTEX_TEXT, SMAA_BLEND_FRAGMENT_TEXT);
    if (!g_fx.edge.program || !g_fx.weights.program || !g_fx.blend.program) {
      std::printf("postfx: SMAA shaders failed, SMAA is off\n");
      delete_programs();
      // From the next frame on postfx_smaa_supported answers 0. The current frame still reaches
      // the screen through the plain copy in postfx_end_frame.
      g_fx.smaa_failed = 1;
      return 0;
    }
    g_fx.edge.metrics = gl.get_uniform_location(g_fx.edge.program, "uMetrics");
    g_fx.edge.color = gl.get_uniform_location(g_fx.edge.program, "uColor");
    g_fx.weights.metrics = gl.get_uniform_location(g_fx.weights.program, "uMetrics");
    g_fx.weights.edges = gl.get_uniform_location(g_fx.weights.program, "uEdges");
    g_fx.weights.area = gl.get_uniform_location(g_fx.weights.program, "uArea");
    g_fx.weights.search = gl.get_uniform_location(g_fx.weights.program, "uSearch");
    g_fx.blend.metrics = gl.get_uniform_location(g_fx.blend.program, "uMetrics");
    g_fx.blend.color = gl.get_uniform_location(g_fx.blend.program, "uColor");
    g_fx.blend.blend = gl.get_uniform_location(g_fx.blend.program, "uBlend");
    if (!make_lookup_textures()) {
      std::printf("postfx: SMAA lookup textures failed, SMAA is off\n");
      delete_programs();
      g_fx.smaa_failed = 1;
      return 0;
    }
    // Set last, once programs, locations and lookup textures are all there, so that a match means
    // a complete set.
    g_fx.programs_preset = g_fx.smaa_preset;
  }
  return 1;
}

// One triangle larger than the screen: its long side is the line x + y = 2, which passes through
// the corner (1, 1), so the whole -1..1 square is covered without a diagonal seam.
void draw_screen_triangle() {
  glBegin(GL_TRIANGLES);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(3.0f, -1.0f);
  glVertex2f(-1.0f, 3.0f);
  glEnd();
}

// Leaves the given unit active. The passes therefore bind and unbind unit 0 last when they finish.
void bind_unit(int unit, GLuint texture) {
  g_fx.gl.active_texture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// Binds a pass's framebuffer (cleared when asked) and its program with the metrics.
void start_pass(GLuint framebuffer, int clear, const SmaaPass& pass, const float metrics[4]) {
  const GlProcs& gl = g_fx.gl;
  gl.bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
  if (clear) glClear(GL_COLOR_BUFFER_BIT);
  gl.use_program(pass.program);
  gl.uniform4f(pass.metrics, metrics[0], metrics[1], metrics[2], metrics[3]);
}

// Edge detection, blending weights and neighbourhood blending from the picture into the
// previous framebuffer.
void run_smaa_passes() {
  const GlProcs& gl = g_fx.gl;
  const GLuint previous = (GLuint)g_fx.previous_framebuffer;
  // The attribute stack also saves the draw buffer, which belongs to the bound framebuffer. The
  // same one must be bound at the push and at the pop; the last pass binds it again.
  gl.bind_framebuffer(GL_FRAMEBUFFER, previous);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // The scene's state would spoil the passes: set_view leaves an alpha test that keeps only alpha
  // above 0.5, which would drop edge and weight texels with less.
  GLenum off[] = {GL_DEPTH_TEST, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_BLEND,
                  GL_SCISSOR_TEST, GL_POLYGON_OFFSET_FILL, GL_FOG, GL_LIGHTING};
  for (GLenum cap : off) glDisable(cap);
  glDepthMask(GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, g_fx.width, g_fx.height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

  // Texel size, then size in pixels: 640 x 480 gives 0.0015625, 0.0020833, 640 and 480.
  const float metrics[4] = {1.0f / (float)g_fx.width, 1.0f / (float)g_fx.height, (float)g_fx.width,
                            (float)g_fx.height};

  bind_unit(0, g_fx.picture_texture);
  start_pass(g_fx.edges_framebuffer, 1, g_fx.edge, metrics);
  gl.uniform1i(g_fx.edge.color, 0);
  draw_screen_triangle();

  // The edges become an input only as drawing moves on to the weights framebuffer; GL leaves
  // sampling a texture that is being drawn into undefined.
  bind_unit(0, g_fx.edges_texture);
  bind_unit(1, g_fx.area_texture);
  bind_unit(2, g_fx.search_texture);
  start_pass(g_fx.weights_framebuffer, 1, g_fx.weights, metrics);
  gl.uniform1i(g_fx.weights.edges, 0);
  gl.uniform1i(g_fx.weights.area, 1);
  gl.uniform1i(g_fx.weights.search, 2);
  draw_screen_triangle();

  // The last pass reads the untouched picture again, together with the weights. Its target is not
  // cleared because the triangle writes the whole area with blending off.
  bind_unit(2, 0);
  bind_unit(1, g_fx.weights_texture);
  bind_unit(0, g_fx.picture_texture);
  start_pass(previous, 0, g_fx.blend, metrics);
  gl.uniform1i(g_fx.blend.color, 0);
  gl.uniform1i(g_fx.blend.blend, 1);
  draw_screen_triangle();

  // glPopAttrib restores neither the program nor the framebuffer, and the fixed-function drawing
  // that follows needs program 0.
  gl.use_program(0);
  bind_unit(1, 0);
  bind_unit(0, 0);
  glPopAttrib();
}

// Copies colour only, at equal size; from a multisampled source this is also the resolve. It
// leaves different read and draw framebuffers bound, so the caller must bind GL_FRAMEBUFFER
// afterwards.
void blit(GLuint from, GLuint to) {
  const GlProcs& gl = g_fx.gl;
  gl.bind_framebuffer(GL_READ_FRAMEBUFFER, from);
  gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, to);
  gl.blit_framebuffer(0, 0, g_fx.width, g_fx.height, 0, 0, g_fx.width, g_fx.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
}

}  // namespace

int postfx_load_gl() {
  if (g_fx.availability != 0) return g_fx.availability == 1;
  if (!gl_has_core_fbo()) {
    std::printf("postfx: this OpenGL has no framebuffer objects (GL 3.0 / ARB_framebuffer_object), no edge smoothing\n");
    g_fx.availability = -1;
    return 0;
  }
  GlProcs& gl = g_fx.gl;
  gl_procs_load(&gl);
  // The multisample storage call is not required here: without it max_samples stays 0 and edge
  // smoothing can still run.
  if (!gl.active_texture || !gl.gen_framebuffers || !gl.delete_framebuffers || !gl.bind_framebuffer ||
      !gl.framebuffer_texture_2d || !gl.framebuffer_renderbuffer || !gl.check_framebuffer_status ||
      !gl.gen_renderbuffers || !gl.delete_renderbuffers || !gl.bind_renderbuffer || !gl.renderbuffer_storage ||
      !gl.blit_framebuffer) {
    std::printf("postfx: this OpenGL has no framebuffer objects, no edge smoothing\n");
    g_fx.availability = -1;
    return 0;
  }
  g_fx.max_samples = 0;
  if (gl.renderbuffer_storage_multisample) {
    gl_drain_errors();
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // Rounds down to a count on offer: a limit of 6 gives 4, and 1 gives 0.
    g_fx.max_samples = most >= 8 ? 8 : most >= 4 ? 4 : most >= 2 ? 2 : 0;
  }
  g_fx.availability = 1;
  return 1;
}

int postfx_smaa_supported() {
  // The failure flag is tested before the cached probe, because shaders can fail after the probe
  // has answered 1.
  if (!postfx_load_gl() || g_fx.smaa_failed) return 0;
  if (g_fx.smaa_support >= 0) return g_fx.smaa_support;
  const GlProcs& gl = g_fx.gl;
  int major = 0, minor = 0;
  // 1.30 and 3.30 pass, 1.20 does not.
  int glsl = gl_glsl_version(&major, &minor) == 0 && (major > 1 || (major == 1 && minor >= 30));
  int procs = gl.create_shader && gl.shader_source && gl.compile_shader && gl.get_shader_iv &&
              gl.get_shader_info_log && gl.delete_shader && gl.create_program && gl.attach_shader &&
              gl.link_program && gl.get_program_iv && gl.get_program_info_log && gl.delete_program &&
              gl.use_program && gl.get_uniform_location && gl.uniform1i && gl.uniform4f;
  g_fx.smaa_support = glsl && procs;
  if (!g_fx.smaa_support) std::printf("postfx: no GLSL 1.30, no SMAA\n");
  return g_fx.smaa_support;
}

int postfx_max_samples() { return postfx_load_gl() ? g_fx.max_samples : 0; }

void postfx_set_options(int msaa, int smaa) {
  // Stored as given, since the limit is known only after the probe; postfx_begin_frame caps it.
  g_fx.msaa_request = msaa;
  g_fx.smaa_preset = smaa < 0 ? 0 : smaa > 4 ? 4 : smaa;
}

// Call it before clearing, so that the clear reaches the offscreen target. When it returns early
// no frame is open, drawing goes to the caller's framebuffer and postfx_end_frame does nothing.
void postfx_begin_frame(int width, int height) {
  g_fx.frame_open = 0;
  if (width <= 0 || height <= 0 || (g_fx.msaa_request == 0 && g_fx.smaa_preset == 0)) return;
  if (!postfx_load_gl()) return;
  int smaa = g_fx.smaa_preset != 0 && postfx_smaa_supported();
  // A request of 16 with a limit of 8 gives 8. A request of 1, or a limit of 0, ends below 2 and
  // means no multisampling.
  int d = g_fx.msaa_request < g_fx.max_samples ? g_fx.msaa_request : g_fx.max_samples;
  int msaa = d >= 2;
  int samples = msaa ? d : 0;
  if (!msaa && !smaa) return;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &g_fx.previous_framebuffer);
  if (width != g_fx.width || height != g_fx.height || samples != g_fx.samples || (smaa && !g_fx.smaa_targets)) {
    if (!make_targets(width, height, msaa, samples, smaa)) return;
  }
  g_fx.gl.bind_framebuffer(GL_FRAMEBUFFER, msaa ? g_fx.msaa_framebuffer : g_fx.picture_framebuffer);
  g_fx.frame_open = 1;
  g_fx.samples_in_use = samples;
  g_fx.smaa_in_frame = smaa;
}

void postfx_end_frame() {
  if (!g_fx.frame_open) return;
  g_fx.frame_open = 0;
  const GlProcs& gl = g_fx.gl;
  const GLuint previous = (GLuint)g_fx.previous_framebuffer;
  // Must come first: the passes and the plain copy both read the picture, which is still without
  // this frame when it was drawn multisampled.
  if (g_fx.samples_in_use) blit(g_fx.msaa_framebuffer, g_fx.picture_framebuffer);
  g_fx.samples_in_use = 0;
  // Edge smoothing only when this frame wanted it: a failure earlier in the run leaves it
  // off instead of retrying (and reporting) every frame.
  if (g_fx.smaa_preset != 0 && g_fx.smaa_targets && g_fx.smaa_in_frame && prepare_smaa()) {
    run_smaa_passes();
    return;
  }
  // Also reached when prepare_smaa has just failed, so that frame appears unsmoothed instead of
  // being lost.
  blit(g_fx.picture_framebuffer, previous);
  gl.bind_framebuffer(GL_FRAMEBUFFER, previous);
}

int postfx_active_samples() { return g_fx.frame_open ? g_fx.samples_in_use : 0; }

// Uses the loaded entry points, so postfx_load_gl must have succeeded before. The texture's
// content is undefined until it is drawn or cleared, and it stays bound as well.
GLuint postfx_make_target(GLuint* texture, int width, int height) {
  const GlProcs& gl = g_fx.gl;
  *texture = make_texture(GL_RGBA8, GL_RGBA, width, height, nullptr);
  GLuint framebuffer = 0;
  gl.gen_framebuffers(1, &framebuffer);
  gl.bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.framebuffer_texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
  return framebuffer;
}

GLuint postfx_build_smaa_program(const char* preset, const char* vertex_text, const char* fragment_text) {
  // The version line has to open the shader, hence the leading %s. Both stages share
  // SMAA_FUNCTIONS_TEXT, and the two INCLUDE defines, 1 and 0 or 0 and 1, tell it which stage it
  // is compiled for.
  const char* format =
      "%s#define SMAA_GLSL_3\n#define SMAA_PRESET_%s\n#define SMAA_RT_METRICS uMetrics\n"
      "#define SMAA_INCLUDE_VS %d\n#define SMAA_INCLUDE_PS %d\nuniform vec4 uMetrics;\n%s";
  char vertex_header[HEADER_CAP], fragment_header[HEADER_CAP];
  std::snprintf(vertex_header, sizeof vertex_header, format, "#version 130\n", preset, 1, 0,
                "#define POS gl_Vertex\n");
  std::snprintf(fragment_header, sizeof fragment_header, format, "#version 130\n", preset, 0, 1,
                "#define FRAG gl_FragColor\n");
  const char* vertex[3] = {vertex_header, SMAA_FUNCTIONS_TEXT, vertex_text};
  const char* fragment[3] = {fragment_header, SMAA_FUNCTIONS_TEXT, fragment_text};
  return gl_build_program(&g_fx.gl, vertex, 3, fragment, 3, "postfx: SMAA shader: %s\n", "postfx: SMAA link: %s\n",
                          SHADER_LOG_CAP);
}

void postfx_release() {
  if (g_fx.availability == 1) {
    delete_targets();
    if (g_fx.gl.delete_program) delete_programs();
    GLuint lookups[2] = {g_fx.area_texture, g_fx.search_texture};
    for (GLuint t : lookups)
      if (t) glDeleteTextures(1, &t);
  }
  int msaa = g_fx.msaa_request, smaa = g_fx.smaa_preset;
  // Drops the entry points and probe results too, so the next use probes the context that is
  // current then.
  g_fx = INITIAL;
  g_fx.msaa_request = msaa;
  g_fx.smaa_preset = smaa;
}
