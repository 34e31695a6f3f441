// GL entry points and program building; see gl_procs.h.
#include "render/gl_procs.h"
#include "common/text_number.h"

#include <cstdio>
#include <cstdlib>

#include "app/platform/platform_window.h"

namespace {

// T is deduced from the slot, so the untyped address is cast to exactly the pointer type of the
// field it fills.
template <typename T>
void load(T* slot, const char* name) {
  *slot = (T)platform_gl_proc(name);
}

// Compiles one stage; prints its log and answers 0 when it fails.
GLuint compile_stage(const GlProcs* gl, GLenum kind, const char* const* sources, int count, const char* format,
                     int log_cap) {
  // The caller owns the returned shader. On failure nothing is left to delete, provided the delete
  // entry point exists.
  GLuint shader = gl->create_shader(kind);
  if (!shader) return 0;
  // Null lengths tell GL that each source string is null-terminated.
  gl->shader_source(shader, count, sources, nullptr);
  gl->compile_shader(shader);
  GLint ok = 0;
  gl->get_shader_iv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  // Zero-filled, with one byte beyond log_cap for the terminator, so the text prints as an empty
  // string even if GL writes no log.
  char* log = (char*)calloc((size_t)log_cap + 1, 1);
  if (log) gl->get_shader_info_log(shader, log_cap + 1, nullptr, log);
  // The format comes from the caller and must take exactly one string argument.
  std::printf(format, log ? log : "");
  free(log);
  if (gl->delete_shader) gl->delete_shader(shader);
  return 0;
}

}  // namespace

// Nothing is reported here: callers test the pointers they need before the first call, as
// gtao_init does, and test optional ones where they are used.
void gl_procs_load(GlProcs* p) {
  load(&p->active_texture, "glActiveTexture");
  load(&p->create_shader, "glCreateShader");
  load(&p->shader_source, "glShaderSource");
  load(&p->compile_shader, "glCompileShader");
  load(&p->get_shader_iv, "glGetShaderiv");
  load(&p->get_shader_info_log, "glGetShaderInfoLog");
  load(&p->delete_shader, "glDeleteShader");
  load(&p->create_program, "glCreateProgram");
  load(&p->attach_shader, "glAttachShader");
  load(&p->link_program, "glLinkProgram");
  load(&p->get_program_iv, "glGetProgramiv");
  load(&p->get_program_info_log, "glGetProgramInfoLog");
  load(&p->delete_program, "glDeleteProgram");
  load(&p->use_program, "glUseProgram");
  load(&p->get_uniform_location, "glGetUniformLocation");
  load(&p->uniform1i, "glUniform1i");
  load(&p->uniform1f, "glUniform1f");
  load(&p->uniform2f, "glUniform2f");
  load(&p->uniform3f, "glUniform3f");
  load(&p->uniform4f, "glUniform4f");
  // The framebuffer functions are asked for without the EXT suffix, so they go with contexts for
  // which gl_has_core_fbo answers 1.
  load(&p->gen_framebuffers, "glGenFramebuffers");
  load(&p->delete_framebuffers, "glDeleteFramebuffers");
  load(&p->bind_framebuffer, "glBindFramebuffer");
  load(&p->framebuffer_texture_2d, "glFramebufferTexture2D");
  load(&p->framebuffer_renderbuffer, "glFramebufferRenderbuffer");
  load(&p->check_framebuffer_status, "glCheckFramebufferStatus");
  load(&p->gen_renderbuffers, "glGenRenderbuffers");
  load(&p->delete_renderbuffers, "glDeleteRenderbuffers");
  load(&p->bind_renderbuffer, "glBindRenderbuffer");
  load(&p->renderbuffer_storage, "glRenderbufferStorage");
  load(&p->renderbuffer_storage_multisample, "glRenderbufferStorageMultisample");
  load(&p->blit_framebuffer, "glBlitFramebuffer");
}

// "1.20" gives major 1 and minor 20, so minor compares as a whole number, not as a decimal
// fraction. Both outputs are 0 whenever the answer is -1.
int gl_glsl_version(int* major, int* minor) {
  const char* text = (const char*)glGetString(GL_SHADING_LANGUAGE_VERSION);
  *major = *minor = 0;
  // "MAJOR.MINOR" and anything after: each number held within the int range.
  int32_t a = 0, b = 0;
  const char* p = text;
  // The first read moves p to the character behind the major number, which must be the dot; the
  // second starts just after it. A failure in either part leaves the outputs at 0 because they are
  // stored only after both succeed.
  if (!p || !text_read_whole(p, INT32_MIN, INT32_MAX, &a, &p) || *p != '.' ||
      !text_read_whole(p + 1, INT32_MIN, INT32_MAX, &b))
    return -1;
  *major = a;
  *minor = b;
  return 0;
}

void gl_drain_errors() {
  // A lost context keeps answering errors: a bound stops the loop.
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
  }
}

// Every exit releases what was made before it: a failed fragment stage deletes the vertex shader,
// and a failed link deletes the program and then falls through to the shared shader clean-up. The
// caller owns the program that is returned.
GLuint gl_build_program(const GlProcs* gl, const char* const* vertex, int vertex_count, const char* const* fragment,
                        int fragment_count, const char* compile_format, const char* link_format, int log_cap) {
  GLuint vs = compile_stage(gl, GL_VERTEX_SHADER, vertex, vertex_count, compile_format, log_cap);
  if (!vs) return 0;
  GLuint fs = compile_stage(gl, GL_FRAGMENT_SHADER, fragment, fragment_count, compile_format, log_cap);
  if (!fs) {
    if (gl->delete_shader) gl->delete_shader(vs);
    return 0;
  }
  GLuint program = gl->create_program();
  if (program) {
    gl->attach_shader(program, vs);
    gl->attach_shader(program, fs);
    gl->link_program(program);
    GLint ok = 0;
    gl->get_program_iv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char* log = (char*)calloc((size_t)log_cap + 1, 1);
      if (log) gl->get_program_info_log(program, log_cap + 1, nullptr, log);
      std::printf(link_format, log ? log : "");
      free(log);
      if (gl->delete_program) gl->delete_program(program);
      // Zeroed rather than returned at once, so that both shaders are still deleted below.
      program = 0;
    }
  }
  // Attached shaders live on with the program; these names are no longer needed.
  if (gl->delete_shader) {
    gl->delete_shader(vs);
    gl->delete_shader(fs);
  }
  return program;
}
