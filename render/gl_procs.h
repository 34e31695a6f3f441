// GL entry points beyond 1.1 used by the post effects and the ambient occlusion, looked up by
// their core names, and the shader-program building both share.
#pragma once
#include <GL/gl.h>

struct GlProcs {
  PFNGLACTIVETEXTUREPROC active_texture;
  PFNGLCREATESHADERPROC create_shader;
  PFNGLSHADERSOURCEPROC shader_source;
  PFNGLCOMPILESHADERPROC compile_shader;
  PFNGLGETSHADERIVPROC get_shader_iv;
  PFNGLGETSHADERINFOLOGPROC get_shader_info_log;
  PFNGLDELETESHADERPROC delete_shader;
  PFNGLCREATEPROGRAMPROC create_program;
  PFNGLATTACHSHADERPROC attach_shader;
  PFNGLLINKPROGRAMPROC link_program;
  PFNGLGETPROGRAMIVPROC get_program_iv;
  PFNGLGETPROGRAMINFOLOGPROC get_program_info_log;
  PFNGLDELETEPROGRAMPROC delete_program;
  PFNGLUSEPROGRAMPROC use_program;
  PFNGLGETUNIFORMLOCATIONPROC get_uniform_location;
  PFNGLUNIFORM1IPROC uniform1i;
  PFNGLUNIFORM1FPROC uniform1f;
  PFNGLUNIFORM2FPROC uniform2f;
  PFNGLUNIFORM3FPROC uniform3f;
  PFNGLUNIFORM4FPROC uniform4f;
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture_2d;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
  PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
  PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers;
  PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbuffer_storage_multisample;
  PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;
};

// Looks every entry point up through the platform layer; a missing one stays null.
void gl_procs_load(GlProcs* procs);

// GL_SHADING_LANGUAGE_VERSION read as "%d.%d": 0, or -1 when it is missing or unreadable.
int gl_glsl_version(int* major, int* minor);

// Drops every pending GL error.
void gl_drain_errors();

// Compiles the vertex and fragment stages, each given as `count` strings, and links them.
// A stage that does not compile prints `compile_format` with its info log, a program that
// does not link `link_format` with its log (each cut to `log_cap` characters); the shaders
// and a failed program are deleted where the delete entry points exist. Program or 0.
GLuint gl_build_program(const GlProcs* procs, const char* const* vertex, int vertex_count,
                        const char* const* fragment, int fragment_count, const char* compile_format,
                        const char* link_format, int log_cap);
