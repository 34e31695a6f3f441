/*
 * Answers questions about the current OpenGL context by reading its version and extension strings,
 * so a context must be current on every query. The framebuffer check accepts either a high enough
 * version or the extension, and the offscreen target builds on it to choose between core and EXT
 * entry points. Only the anisotropy answer is cached, in g_max_aniso, so gl_caps_new_context has
 * to run whenever the context is replaced.
 */
#include "render/gl_caps.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstring>

#include "app/platform/platform_window.h"

static int g_max_aniso = -1;

int gl_has_extension(const char* name) {
  const char* list = (const char*)glGetString(GL_EXTENSIONS);
  size_t n = std::strlen(name);
  if (!list || n == 0) return 0;
  // A hit counts only as a whole space-separated word, since one extension name can be the start
  // of a longer one; after a partial hit the search resumes behind it.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    int starts = p == list || p[-1] == ' ';
    int ends = p[n] == 0 || p[n] == ' ';
    if (starts && ends) return 1;
  }
  return 0;
}

// Looks at the first character only: "2.1" gives 0, "4.6" gives 1, and a missing string or one
// opening with a letter gives 0.
static int gl_version_major_at_least_3() {
  const char* v = (const char*)glGetString(GL_VERSION);
  return v && v[0] >= '3' && v[0] <= '9';
}

int gl_has_core_fbo() { return gl_version_major_at_least_3() || gl_has_extension("GL_ARB_framebuffer_object"); }

typedef void (*PfnGenObjects)(GLsizei, GLuint*);
typedef void (*PfnBindObject)(GLenum, GLuint);
typedef void (*PfnRenderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei);
typedef void (*PfnFramebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint);
typedef GLenum (*PfnCheckFramebufferStatus)(GLenum);

int gl_make_offscreen_target(int width, int height) {
  const char* suffix;
  if (gl_has_core_fbo()) suffix = "";
  else if (gl_has_extension("GL_EXT_framebuffer_object")) suffix = "EXT";
  else return -1;
  // The casts below pick entries by index, so this order must match them. With the EXT suffix the
  // first becomes "glGenFramebuffersEXT".
  static const char* const names[7] = {"glGenFramebuffers",     "glGenRenderbuffers",       "glBindFramebuffer",
                                       "glBindRenderbuffer",    "glRenderbufferStorage",    "glFramebufferRenderbuffer",
                                       "glCheckFramebufferStatus"};
  void* procs[7];
  for (int i = 0; i < 7; i++) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%s", names[i], suffix);
    procs[i] = platform_gl_proc(name);
    if (!procs[i]) return -1;
  }
  PfnGenObjects gen_framebuffers = (PfnGenObjects)procs[0];
  PfnGenObjects gen_renderbuffers = (PfnGenObjects)procs[1];
  PfnBindObject bind_framebuffer = (PfnBindObject)procs[2];
  PfnBindObject bind_renderbuffer = (PfnBindObject)procs[3];
  PfnRenderbufferStorage storage = (PfnRenderbufferStorage)procs[4];
  PfnFramebufferRenderbuffer attach = (PfnFramebufferRenderbuffer)procs[5];
  PfnCheckFramebufferStatus status = (PfnCheckFramebufferStatus)procs[6];
  const GLenum FRAMEBUFFER = 0x8D40, RENDERBUFFER = 0x8D41, COLOR0 = 0x8CE0, DEPTH = 0x8D00,
               STENCIL = 0x8D20, DEPTH24_STENCIL8 = 0x88F0, COMPLETE = 0x8CD5;
  GLuint fb = 0, rb[2] = {0, 0};
  gen_framebuffers(1, &fb);
  gen_renderbuffers(2, rb);
  bind_framebuffer(FRAMEBUFFER, fb);
  bind_renderbuffer(RENDERBUFFER, rb[0]);
  storage(RENDERBUFFER, GL_RGBA8, width, height);
  attach(FRAMEBUFFER, COLOR0, RENDERBUFFER, rb[0]);
  bind_renderbuffer(RENDERBUFFER, rb[1]);
  storage(RENDERBUFFER, DEPTH24_STENCIL8, width, height);
  // One packed renderbuffer serves both depth and stencil, hence the two attachments of rb[1].
  attach(FRAMEBUFFER, DEPTH, RENDERBUFFER, rb[1]);
  attach(FRAMEBUFFER, STENCIL, RENDERBUFFER, rb[1]);
  return status(FRAMEBUFFER) == COMPLETE ? 0 : -1;
}

int gl_max_anisotropy() {
  if (g_max_aniso >= 0) return g_max_aniso;
  int answer = 1;
  if (gl_has_extension("GL_EXT_texture_filter_anisotropic") || gl_has_extension("GL_ARB_texture_filter_anisotropic")) {
    GLfloat v = 1.0f;
    glGetFloatv(0x84FF, &v);  // GL_MAX_TEXTURE_MAX_ANISOTROPY
    // Rounds down to a power of two: a limit of 12 gives 8. If the query writes nothing, v stays 1
    // and so does the answer.
    answer = v >= 16.0f ? 16 : v >= 8.0f ? 8 : v >= 4.0f ? 4 : v >= 2.0f ? 2 : 1;
  }
  g_max_aniso = answer;
  return answer;
}

void gl_caps_new_context() { g_max_aniso = -1; }
