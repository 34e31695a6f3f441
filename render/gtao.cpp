// Ambient occlusion; see gtao.h.
#include "render/gtao.h"

#include <GL/gl.h>

#include <cstdio>

#include "render/gl_caps.h"
#include "render/gl_procs.h"
#include "render/postfx.h"

namespace {

const int SHADER_LOG_CAP = 1024;
// An exponent above 1 deepens partial occlusion and keeps the ends: 0.5 becomes about 0.35, while
// 0 and 1 stay as they are.
const float AO_POWER = 1.5f;

// Occlusion per pixel: the eye-space position is rebuilt from the depth, the normal from the
// nearer of each pair of neighbours; three slices around the view direction, six steps
// each way per slice, find the highest horizon within the radius (with a distance falloff),
// and the cosine-weighted visible arc of each slice is summed. A 4 x 4 Bayer pattern spreads
// the slice and step offsets.
const char OCCLUSION_TEXT[] = R"(uniform sampler2D uDepth;
uniform vec2 uSize;
uniform vec3 uZ;
uniform vec2 uScale;
uniform float uRadius;
const float PI = 3.14159265;
float lin(float d) {
  return uZ.x / (uZ.z - d * uZ.y);
}
vec3 eyePos(vec2 uv) {
  float L = lin(texture2D(uDepth, uv).r);
  return vec3((2.0 * uv.x - 1.0) * L / uScale.x, (2.0 * uv.y - 1.0) * L / uScale.y, -L);
}
float fastAcos(float x) {
  float a = abs(x);
  float r = (-0.156583 * a + 1.57079633) * sqrt(1.0 - a);
  return x < 0.0 ? PI - r : r;
}
float bayer2(vec2 v) {
  return mod(2.0 * v.x + 3.0 * v.y, 4.0);
}
void main() {
  vec2 uv = gl_FragCoord.xy / uSize;
  float depth = texture2D(uDepth, uv).r;
  if (depth >= 1.0) {
    gl_FragColor = vec4(1.0);
    return;
  }
  vec3 P = eyePos(uv);
  vec2 texel = 1.0 / uSize;
  vec3 right = eyePos(uv + vec2(texel.x, 0.0));
  vec3 left = eyePos(uv - vec2(texel.x, 0.0));
  vec3 above = eyePos(uv + vec2(0.0, texel.y));
  vec3 below = eyePos(uv - vec2(0.0, texel.y));
  vec3 dx = abs(right.z - P.z) < abs(P.z - left.z) ? right - P : P - left;
  vec3 dy = abs(above.z - P.z) < abs(P.z - below.z) ? above - P : P - below;
  vec3 N = normalize(cross(dx, dy));
  vec3 V = normalize(-P);
  if (dot(N, V) < 0.0) N = -N;
  float r = min(uRadius * uScale.y * 0.5 * uSize.y / (-P.z), 0.25 * uSize.y);
  if (r < 1.0) {
    gl_FragColor = vec4(1.0);
    return;
  }
  vec2 c = mod(floor(gl_FragCoord.xy), 4.0);
  float bay = 4.0 * bayer2(mod(c, 2.0)) + bayer2(floor(c / 2.0));
  float sliceOffset = (bay + 0.5) / 16.0;
  float stepOffset = (mod(5.0 * bay + 3.0, 16.0) + 0.5) / 16.0;
  float fMul = -1.0 / (0.615 * uRadius);
  float fAdd = (1.0 - 0.615) / 0.615 + 1.0;
  float sum = 0.0;
  for (int s = 0; s < 3; s++) {
    float phi = (float(s) + sliceOffset) * PI / 3.0;
    vec2 w = vec2(cos(phi), sin(phi));
    vec3 dir = vec3(w, 0.0);
    vec3 ortho = dir - dot(dir, V) * V;
    vec3 axis = normalize(cross(ortho, V));
    vec3 pN = N - axis * dot(N, axis);
    float pl = length(pN);
    if (pl < 0.0001) {
      sum += 1.0;
      continue;
    }
    float cosN = clamp(dot(pN, V) / pl, 0.0, 1.0);
    float n = sign(dot(ortho, pN)) * fastAcos(cosN);
    float start0 = cos(n + PI / 2.0);
    float start1 = cos(n - PI / 2.0);
    float h0 = start0;
    float h1 = start1;
    for (int k = 0; k < 6; k++) {
      float t = (float(k) + stepOffset) / 6.0;
      t = t * t;
      vec2 offset = w * (t * r + 1.0) / uSize;
      vec3 d0 = eyePos(uv + offset) - P;
      vec3 d1 = eyePos(uv - offset) - P;
      // Every sample lies at least a pixel off the centre, so neither length is 0.
      float l0 = length(d0);
      float l1 = length(d1);
      h0 = max(h0, mix(start0, dot(d0, V) / l0, clamp(l0 * fMul + fAdd, 0.0, 1.0)));
      h1 = max(h1, mix(start1, dot(d1, V) / l1, clamp(l1 * fMul + fAdd, 0.0, 1.0)));
    }
    float a1 = n + clamp(fastAcos(h0) - n, -PI / 2.0, PI / 2.0);
    float a0 = n + clamp(-fastAcos(h1) - n, -PI / 2.0, PI / 2.0);
    float sn = sin(n);
    sum += pl * ((cosN + 2.0 * a0 * sn - cos(2.0 * a0 - n)) + (cosN + 2.0 * a1 * sn - cos(2.0 * a1 - n))) * 0.25;
  }
  float ao = clamp(sum / 3.0, 0.0, 1.0);
  gl_FragColor = vec4(ao, ao, ao, 1.0);
}
)";

// Blur and apply: the occlusion of the 4 x 4 taps around the pixel (one period of the Bayer
// pattern), weighted by how close their depth is to the pixel's, raised to a power and faded
// out with the fog; blending multiplies it onto the frame.
const char BLUR_TEXT[] = R"(uniform sampler2D uAO;
uniform sampler2D uDepth;
uniform vec2 uSize;
uniform vec2 uOrigin;
uniform vec3 uZ;
uniform float uPower;
uniform vec2 uFog;
float lin(float d) {
  return uZ.x / (uZ.z - d * uZ.y);
}
void main() {
  vec2 uv = (gl_FragCoord.xy - uOrigin) / uSize;
  float depth = texture2D(uDepth, uv).r;
  if (depth >= 1.0) {
    gl_FragColor = vec4(1.0);
    return;
  }
  float Lc = lin(depth);
  float sum = 0.0;
  float weights = 0.0;
  for (int j = -2; j < 2; j++) {
    for (int i = -2; i < 2; i++) {
      vec2 q = uv + vec2(float(i), float(j)) / uSize;
      float w = exp(-abs(lin(texture2D(uDepth, q).r) - Lc) / (0.04 * Lc));
      sum += w * texture2D(uAO, q).r;
      weights += w;
    }
  }
  float ao = pow(sum / weights, uPower);
  if (uFog.y > uFog.x) ao = mix(ao, 1.0, clamp((Lc - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0));
  gl_FragColor = vec4(ao, ao, ao, 1.0);
}
)";

// The whole state of the effect, held once in g_ao. Its GL names belong to the context in which
// gtao_init ran, and the options on and radius are the only fields that outlive gtao_release.
struct Gtao {
  int on;
  float radius;
  // Both 1 and -1 stop gtao_init from probing again; gtao_release puts it back to 0.
  int availability;  // 0 not probed, 1 usable, -1 off for the run
  GLuint occlusion_program, blur_program;
  GLint occ_depth, occ_size, occ_z, occ_scale, occ_radius;
  GLint blur_ao, blur_depth, blur_size, blur_origin, blur_z, blur_power, blur_fog;
  GLuint depth_texture, ao_texture, ao_framebuffer;
  int width, height;  // of the depth and occlusion textures, 0 before the first
  // Used only when the frame is multisampled; created on the first such frame and 0 until then.
  GLuint ms_depth_texture, ms_depth_framebuffer;
  int ms_width, ms_height;
  GlProcs gl;
};

// The starting state, copied into g_ao at startup and again by gtao_release. It has to stay
// defined above g_ao, because objects in one source file are initialised in order of definition.
const Gtao INITIAL = [] {
  Gtao g{};
  g.radius = 4.0f;
  return g;
}();

Gtao g_ao = INITIAL;

// Acts on the texture bound to the active unit. Nearest filtering keeps depths from being averaged
// across an edge, which would invent surfaces between two objects; clamping keeps taps past the
// border on the edge texels; and compare mode off makes a sampler2D read the depth itself instead
// of a comparison result.
void set_depth_parameters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
}

// 1 when the bound framebuffer is complete; otherwise prints the line (with the status) and
// switches the occlusion off. The frame's framebuffer is bound again either way.
int complete_or_off(GLint bound, const char* line) {
  const GlProcs& gl = g_ao.gl;
  // Must be read before the next line, since it reports on whichever framebuffer is bound at that
  // moment.
  GLenum status = gl.check_framebuffer_status(GL_FRAMEBUFFER);
  gl.bind_framebuffer(GL_FRAMEBUFFER, (GLuint)bound);
  if (status == GL_FRAMEBUFFER_COMPLETE) return 1;
  std::printf(line, (unsigned)status);
  // From here on gtao_init answers 0 straight away, so the line is printed once and not every
  // frame.
  g_ao.availability = -1;
  return 0;
}

// Depth and occlusion textures and the occlusion framebuffer for a viewport size; 0 (with
// its line, occlusion then off) when the framebuffer is incomplete.
int size_targets(int w, int h, GLint bound) {
  const GlProcs& gl = g_ao.gl;
  glBindTexture(GL_TEXTURE_2D, g_ao.depth_texture);
  set_depth_parameters();
  // Storage only; gtao_apply copies the frame's depth into it each time the frame is not
  // multisampled.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glBindTexture(GL_TEXTURE_2D, g_ao.ao_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.bind_framebuffer(GL_FRAMEBUFFER, g_ao.ao_framebuffer);
  gl.framebuffer_texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_ao.ao_texture, 0);
  if (!complete_or_off(bound, "gtao: framebuffer incomplete (0x%x), ambient occlusion is off\n")) return 0;
  // The size is recorded only after the completeness check, so a stored size always stands for
  // usable targets. gtao_apply compares against it and comes back here only when the viewport
  // changes size.
  g_ao.width = w;
  g_ao.height = h;
  return 1;
}

// The multisampled frame's depth, resolved by a blit into a depth-stencil texture of the
// viewport's size; 0 (with its line, occlusion then off) when that target is incomplete.
int blit_multisampled_depth(int x, int y, int w, int h, GLint bound) {
  const GlProcs& gl = g_ao.gl;
  // The texture and framebuffer names are made once and kept; a change of size only gives the same
  // texture new storage.
  if (!g_ao.ms_depth_texture || w != g_ao.ms_width || h != g_ao.ms_height) {
    if (!g_ao.ms_depth_texture) glGenTextures(1, &g_ao.ms_depth_texture);
    if (!g_ao.ms_depth_framebuffer) gl.gen_framebuffers(1, &g_ao.ms_depth_framebuffer);
    glBindTexture(GL_TEXTURE_2D, g_ao.ms_depth_texture);
    set_depth_parameters();
    // A depth blit needs matching depth formats on both sides, so this packed format has to agree
    // with the one of the multisampled frame.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, w, h, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    gl.bind_framebuffer(GL_FRAMEBUFFER, g_ao.ms_depth_framebuffer);
    gl.framebuffer_texture_2d(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, g_ao.ms_depth_texture, 0);
    // This framebuffer has no colour attachment. Without these two calls, older GL rules count it
    // as incomplete because its draw and read buffers name a missing image. The setting is kept by
    // the framebuffer object, so it is made only here.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (!complete_or_off(bound, "gtao: depth target incomplete (0x%x), ambient occlusion is off\n")) return 0;
    g_ao.ms_width = w;
    g_ao.ms_height = h;
  }
  gl.bind_framebuffer(GL_READ_FRAMEBUFFER, (GLuint)bound);
  gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, g_ao.ms_depth_framebuffer);
  // Moves the viewport's rectangle to the texture's origin: with x = 100 and w = 800, columns 100
  // to 900 land in 0 to 800. Both rectangles have the same size, as resolving samples requires,
  // and GL accepts only nearest filtering for depth.
  gl.blit_framebuffer(x, y, x + w, y + h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  // GL_FRAMEBUFFER sets the read and draw bindings together, which undoes the split made for the
  // blit.
  gl.bind_framebuffer(GL_FRAMEBUFFER, (GLuint)bound);
  // Leaves the resolved depth on unit 0, where both shader passes of gtao_apply read it.
  glBindTexture(GL_TEXTURE_2D, g_ao.ms_depth_texture);
  return 1;
}

// Covers the whole viewport whatever the matrices are, because the vertex shader passes gl_Vertex
// through as the clip-space position.
void draw_quad() {
  glBegin(GL_QUADS);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glVertex2f(1.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
}

}  // namespace

// A radius that is zero or negative keeps the previous one. The new value needs no rebuild, since
// gtao_apply sends the radius with every draw.
void gtao_set_options(int on, float radius) {
  g_ao.on = on != 0;
  if (radius > 0.0f) g_ao.radius = radius;
}

// Probes once and remembers the answer, so it is cheap to call every frame. The first call needs a
// current context, because it reads GL strings, loads entry points and creates programs and
// textures.
int gtao_init() {
  if (g_ao.availability != 0) return g_ao.availability == 1;
  int major = 0, minor = 0;
  int readable = gl_has_core_fbo() && gl_glsl_version(&major, &minor) == 0;
  // Version 1.10 is refused, while 1.20, 1.30 and 4.60 pass. If the framebuffer check fails, the
  // version is not read at all and readable is 0.
  if (!readable || major == 0 || (major == 1 && minor < 20)) {
    std::printf("gtao: this OpenGL has no GLSL 1.20 / framebuffer objects, ambient occlusion is off\n");
    g_ao.availability = -1;
    return 0;
  }
  GlProcs& gl = g_ao.gl;
  gl_procs_load(&gl);
  // The delete functions and blit_framebuffer are not in this list: they may be null, and are
  // tested where they are called. Any newly used entry point must either be added here or be
  // tested in the same way.
  if (!gl.active_texture || !gl.create_shader || !gl.shader_source || !gl.compile_shader || !gl.get_shader_iv ||
      !gl.get_shader_info_log || !gl.create_program || !gl.attach_shader || !gl.link_program ||
      !gl.get_program_iv || !gl.get_program_info_log || !gl.use_program || !gl.get_uniform_location ||
      !gl.uniform1i || !gl.uniform1f || !gl.uniform2f || !gl.uniform3f || !gl.gen_framebuffers ||
      !gl.bind_framebuffer || !gl.framebuffer_texture_2d || !gl.check_framebuffer_status) {
    std::printf("gtao: this OpenGL has no GLSL / framebuffer objects, ambient occlusion is off\n");
    g_ao.availability = -1;
    return 0;
  }
  // gtao_build_program calls through g_ao.gl, so it can only run after the table has been loaded
  // and checked.
  g_ao.occlusion_program = gtao_build_program(OCCLUSION_TEXT);
  g_ao.blur_program = gtao_build_program(BLUR_TEXT);
  if (!g_ao.occlusion_program || !g_ao.blur_program) {
    std::printf("gtao: shaders failed, ambient occlusion is off\n");
    g_ao.availability = -1;
    return 0;
  }
  GLuint occ = g_ao.occlusion_program, blur = g_ao.blur_program;
  // A uniform that the compiler dropped has location -1, which the glUniform calls ignore.
  g_ao.occ_depth = gl.get_uniform_location(occ, "uDepth");
  g_ao.occ_size = gl.get_uniform_location(occ, "uSize");
  g_ao.occ_z = gl.get_uniform_location(occ, "uZ");
  g_ao.occ_scale = gl.get_uniform_location(occ, "uScale");
  g_ao.occ_radius = gl.get_uniform_location(occ, "uRadius");
  g_ao.blur_ao = gl.get_uniform_location(blur, "uAO");
  g_ao.blur_depth = gl.get_uniform_location(blur, "uDepth");
  g_ao.blur_size = gl.get_uniform_location(blur, "uSize");
  g_ao.blur_origin = gl.get_uniform_location(blur, "uOrigin");
  g_ao.blur_z = gl.get_uniform_location(blur, "uZ");
  g_ao.blur_power = gl.get_uniform_location(blur, "uPower");
  g_ao.blur_fog = gl.get_uniform_location(blur, "uFog");
  // Only names are made here. The stored size is still 0 x 0, so the first gtao_apply allocates
  // the storage through size_targets.
  glGenTextures(1, &g_ao.depth_texture);
  glGenTextures(1, &g_ao.ao_texture);
  gl.gen_framebuffers(1, &g_ao.ao_framebuffer);
  g_ao.availability = 1;
  return 1;
}

// Can trigger the probe of gtao_init, so it too needs a current context; with the option off, GL
// is not touched.
int gtao_enabled() { return g_ao.on && gtao_init(); }

// Darkens the bound framebuffer within its viewport, in two passes: the first writes occlusion
// into ao_texture from a copy of the depth, the second blurs that and multiplies it onto the
// frame. Call it once the scene's depth is complete. near and far must be those of the projection
// that wrote the depth, and x_scale and y_scale its horizontal and vertical scale factors, since
// the shader divides by them to get back to eye space.
void gtao_apply(float near, float far, float x_scale, float y_scale, float fog_start, float fog_end) {
  if (!g_ao.on || !gtao_init()) return;
  const GlProcs& gl = g_ao.gl;
  GLint view[4] = {0, 0, 0, 0}, bound = 0;
  glGetIntegerv(GL_VIEWPORT, view);
  // Remembered by hand because glPushAttrib does not save framebuffer bindings; the passes and the
  // helpers need it to return to the frame.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  int x = view[0], y = view[1], w = view[2], h = view[3];
  if (w < 1 || h < 1) return;
  int samples = postfx_active_samples();
  // Multisampled depth can only be resolved by a blit, so without that function the frame stays as
  // it is. This return comes before glPushAttrib and therefore needs no pop.
  if (samples >= 1 && !gl.blit_framebuffer) return;

  // Saves the state changed below, such as the viewport, blending, masks and texture bindings.
  // Every exit from here on must call glPopAttrib, or the attribute stack grows with each frame.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  gl.active_texture(GL_TEXTURE0);
  if ((w != g_ao.width || h != g_ao.height) && !size_targets(w, h, bound)) {
    glPopAttrib();
    return;
  }
  // Each of these could discard or alter pixels of the full-viewport quads. Blending is switched
  // on again for the second pass only.
  GLenum off[] = {GL_DEPTH_TEST, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_BLEND, GL_POLYGON_OFFSET_FILL};
  for (GLenum cap : off) glDisable(cap);
  glDepthMask(GL_FALSE);
  // In line mode the quads would be drawn as mere outlines.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (samples < 1) {
    // Bound again because size_targets, if it ran, left ao_texture on this unit.
    glBindTexture(GL_TEXTURE_2D, g_ao.depth_texture);
    // The texture has a depth format, so GL copies from the depth buffer and not from the colour.
    // The viewport's corner moves to texel 0, 0.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
  } else if (!blit_multisampled_depth(x, y, w, h, bound)) {
    glPopAttrib();
    return;
  }

  // The shaders turn a stored depth d into an eye distance as near * far / (far - d * (far -
  // near)). With near 1 and far 100, d = 0 gives 100 / 100 = 1, d = 1 gives 100 / 1 = 100, and d =
  // 0.5 gives 100 / 50.5, about 1.98.
  const float z[3] = {near * far, far - near, far};
  gl.bind_framebuffer(GL_FRAMEBUFFER, g_ao.ao_framebuffer);
  // ao_texture holds just the viewport's area, so this pass draws from 0, 0 and gl_FragCoord /
  // uSize is the texture coordinate.
  glViewport(0, 0, w, h);
  gl.use_program(g_ao.occlusion_program);
  gl.uniform1i(g_ao.occ_depth, 0);
  gl.uniform2f(g_ao.occ_size, (float)w, (float)h);
  gl.uniform3f(g_ao.occ_z, z[0], z[1], z[2]);
  gl.uniform2f(g_ao.occ_scale, x_scale, y_scale);
  // The radius is in eye-space units, and the shader converts it to pixels. With radius 4, y_scale
  // 1.5 and height 720, a surface at distance 20 gets 4 * 1.5 * 0.5 * 720 / 20 = 108 pixels. At
  // distance 5 it would be 432, which is capped at a quarter of the height, 180. Below one pixel
  // the result is plain white.
  gl.uniform1f(g_ao.occ_radius, g_ao.radius);
  draw_quad();

  // ao_texture must stop being the render target before the next pass samples it.
  gl.bind_framebuffer(GL_FRAMEBUFFER, (GLuint)bound);
  glViewport(x, y, w, h);
  // The occlusion goes on unit 1 because the depth is still bound to unit 0 and the blur reads
  // both.
  gl.active_texture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, g_ao.ao_texture);
  gl.active_texture(GL_TEXTURE0);
  gl.use_program(g_ao.blur_program);
  gl.uniform1i(g_ao.blur_ao, 1);
  gl.uniform1i(g_ao.blur_depth, 0);
  gl.uniform2f(g_ao.blur_size, (float)w, (float)h);
  // gl_FragCoord counts from the window's corner, so the blur subtracts the viewport's: with x =
  // 100 the first pixel centre, 100.5, becomes 0.5.
  gl.uniform2f(g_ao.blur_origin, (float)x, (float)y);
  gl.uniform3f(g_ao.blur_z, z[0], z[1], z[2]);
  gl.uniform1f(g_ao.blur_power, AO_POWER);
  // Both are eye distances. With 50 and 100, a pixel at 75 is faded halfway to white, so 0.6
  // becomes 0.8; an end not beyond the start turns the fade off.
  gl.uniform2f(g_ao.blur_fog, fog_start, fog_end);
  glEnable(GL_BLEND);
  // The result is the frame's colour times the shader's output: 0.5 halves it, and the white
  // written for background pixels leaves them alone. The shader's alpha is 1, so the frame's alpha
  // is kept.
  glBlendFunc(GL_ZERO, GL_SRC_COLOR);
  draw_quad();

  // The current program is not part of the attribute stack. It is set to none, not to the one in
  // use before the call, so a caller with its own shader must bind it again.
  gl.use_program(0);
  gl.active_texture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  gl.active_texture(GL_TEXTURE0);
  glPopAttrib();
}

// Needs g_ao.gl loaded, and returns 0 on failure after printing the log. The version line is a
// separate first string because GLSL wants it ahead of any code, so fragment_text must not bring
// its own.
unsigned gtao_build_program(const char* fragment_text) {
  const char* vertex[1] = {"#version 120\nvoid main() { gl_Position = gl_Vertex; }\n"};
  const char* fragment[2] = {"#version 120\n", fragment_text};
  return gl_build_program(&g_ao.gl, vertex, 1, fragment, 2, "gtao: shader: %s\n", "gtao: link: %s\n",
                          SHADER_LOG_CAP);
}

// Must run while the context that owns the objects is still current.
void gtao_release() {
  if (g_ao.availability == 1) {
    const GlProcs& gl = g_ao.gl;
    if (gl.delete_program) {
      gl.delete_program(g_ao.occlusion_program);
      gl.delete_program(g_ao.blur_program);
    }
    // The multisample names are 0 if no multisampled frame was ever drawn, hence the test on each
    // one.
    GLuint textures[3] = {g_ao.depth_texture, g_ao.ao_texture, g_ao.ms_depth_texture};
    for (GLuint t : textures)
      if (t) glDeleteTextures(1, &t);
    GLuint framebuffers[2] = {g_ao.ao_framebuffer, g_ao.ms_depth_framebuffer};
    if (gl.delete_framebuffers)
      for (GLuint f : framebuffers)
        if (f) gl.delete_framebuffers(1, &f);
  }
  int on = g_ao.on;
  float radius = g_ao.radius;
  // Clears the stored names, sizes and entry points together, so the next gtao_init probes from
  // the start and the first gtao_apply after it allocates again. The two options are carried
  // across the reset.
  g_ao = INITIAL;
  g_ao.on = on;
  g_ao.radius = radius;
}
