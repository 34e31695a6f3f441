// Mesh and submesh drawing; see mesh_draw.h.
#include "render/mesh_draw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include "app/platform/platform_window.h"
#include "common/mem_alloc.h"
#include "common/trace.h"
#include "data/bundle.h"
#include "data/material.h"
#include "data/shape.h"
#include "model/instance.h"
#include "render/renderer.h"
#include "render/gl_caps.h"
#include "render/render_scene.h"
#include "render/static_batch.h"

namespace {

const GLenum ARRAY_BUFFER = 0x8892, ELEMENT_ARRAY_BUFFER = 0x8893, STATIC_DRAW = 0x88E4, DYNAMIC_DRAW = 0x88E8;
const GLint CLAMP_TO_EDGE = 0x812F;
// A material alpha of 0.97 is blended, while 0.98 or more is drawn as opaque.
const float OPAQUE_ALPHA = 0.98f;
const int32_t HELD_BACK_FIRST = 256;

typedef void (*PfnGenBuffers)(GLsizei, GLuint*);
typedef void (*PfnDeleteBuffers)(GLsizei, const GLuint*);
typedef void (*PfnBindBuffer)(GLenum, GLuint);
typedef void (*PfnBufferData)(GLenum, std::ptrdiff_t, const void*, GLenum);

// These four stay null until probe_buffers has found them all. delete_set_buffers tests
// delete_buffers for that reason, because it can run when no buffer was ever made.
PfnGenBuffers gen_buffers;
PfnDeleteBuffers delete_buffers;
PfnBindBuffer bind_buffer;
PfnBufferData buffer_data;
int buffers_probed;
int buffers_ok;

// Sets buffers_ok once per run. The probed flag is set before the first test, so a failed probe is
// final too. glGetString needs a current GL context, so the first call must come after one exists.
void probe_buffers() {
  if (buffers_probed) return;
  buffers_probed = 1;
  buffers_ok = 0;
  if (env_switch_on(ENV_NOVBO)) return;
  const char* version = (const char*)glGetString(GL_VERSION);
  const char* suffix = nullptr;
  // Buffer objects are core from GL 1.5. "1.5" and "4.6" give plain names such as glGenBuffers,
  // while "1.4" needs the extension and gives glGenBuffersARB.
  if (version && ((version[0] >= '2' && version[0] <= '9') ||
                  (version[0] == '1' && version[1] == '.' && version[2] > '4' && version[2] <= '9')))
    suffix = "";
  else if (gl_has_extension("GL_ARB_vertex_buffer_object"))
    suffix = "ARB";
  if (!suffix) {
    printf("graphics: no vertex buffer objects, drawing from client arrays\n");
    return;
  }
  const char* names[4] = {"glGenBuffers", "glDeleteBuffers", "glBindBuffer", "glBufferData"};
  void* procs[4];
  for (int i = 0; i < 4; i++) {
    char name[64];
    snprintf(name, sizeof name, "%s%s", names[i], suffix);
    procs[i] = platform_gl_proc(name);
    // One missing entry point gives up all of them. The pointers are assigned only after the loop,
    // so a partly filled set never arises.
    if (!procs[i]) {
      printf("graphics: no vertex buffer objects, drawing from client arrays\n");
      return;
    }
  }
  gen_buffers = (PfnGenBuffers)procs[0];
  delete_buffers = (PfnDeleteBuffers)procs[1];
  bind_buffer = (PfnBindBuffer)procs[2];
  buffer_data = (PfnBufferData)procs[3];
  buffers_ok = 1;
}

// Only s is folded to upper case, so the prefix must be given in upper case. "gcubemap01" matches
// "GCUBEMAP" over 8 characters. A string that ends early differs from the prefix at its
// terminator, which stops the loop before it reads further.
int equal_nocase_prefix(const char* s, const char* prefix, size_t n) {
  for (size_t i = 0; i < n; i++) {
    char a = s[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = (char)(a - 32);
    if (a != b) return 0;
    if (!a) return 1;
  }
  return 1;
}

int ends_with_ifl(const char* s) {
  size_t n = strlen(s);
  // The length test comes first, since for a shorter name s + n - 4 would point before the string.
  return n >= 4 && equal_nocase_prefix(s + n - 4, ".IFL", 4);
}

// Client arrays of one submesh (used when no buffer objects are drawn from).
void set_client_arrays(const ShapeMesh* sm, const SkinState* skin, uint32_t base) {
  // Skinned positions and normals of all submeshes lie one after another in the skin's arrays, so
  // base skips the vertices of the submeshes before this one: base 100 starts at float 300.
  // Texture coordinates and colours still come from the submesh itself and take no base.
  if (skin) {
    glVertexPointer(3, GL_FLOAT, 0, skin->positions + 3 * (size_t)base);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, skin->normals + 3 * (size_t)base);
  } else {
    glVertexPointer(3, GL_FLOAT, 0, sm->positions);
    if (sm->normals) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, sm->normals);
    } else {
      glDisableClientState(GL_NORMAL_ARRAY);
      // With the normal array off, GL uses the current normal for every vertex, so a fixed one is
      // set rather than whatever the last draw left.
      glNormal3f(0.0f, 0.0f, 1.0f);
    }
  }
  if (sm->texcoords) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, sm->texcoords);
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (sm->colors) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, sm->colors);
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
  }
}

// Deletes the GL names only. The array and the old names in it remain, so the caller must free or
// replace it before the set is used again.
void delete_set_buffers(MeshBufferSet* set) {
  for (uint32_t i = 0; delete_buffers && set->submeshes && i < set->mesh_count; i++) {
    SubmeshBuffers* sb = &set->submeshes[i];
    if (sb->vertex_buffer) delete_buffers(1, &sb->vertex_buffer);
    if (sb->index_buffer) delete_buffers(1, &sb->index_buffer);
  }
}

// The cached buffers of submesh `index` of the mesh whose buffer set is `set`, rebuilt when
// stale; null when client arrays must be used.
SubmeshBuffers* set_buffers(RenderState* state, MeshBufferSet* set, const ShapeMeshList* list, uint32_t index) {
  // A set belongs to one submesh array, known by its address and count. If either differs, every
  // buffer in it describes other geometry and the whole set is dropped.
  if (set->meshes != list->meshes || set->mesh_count != list->mesh_count || !set->submeshes) {
    delete_set_buffers(set);
    free(set->submeshes);
    set->meshes = list->meshes;
    set->mesh_count = list->mesh_count;
    // At least one record is allocated, because calloc of zero bytes may return null and would
    // look like a failure. Zeroed records have vertex_buffer 0, which means not built yet.
    set->submeshes = (SubmeshBuffers*)calloc(list->mesh_count ? list->mesh_count : 1, sizeof(SubmeshBuffers));
    if (!set->submeshes) {
      // With the count at 0 and submeshes null the set stays consistent, and the next draw tries
      // the allocation again.
      set->mesh_count = 0;
      return nullptr;
    }
  }
  SubmeshBuffers* sb = &set->submeshes[index];
  const ShapeMesh* sm = &list->meshes[index];
  // Reuse needs the same revision, counts and source pointers. Vertex data changed in place is
  // noticed only if the submesh's revision changes with it.
  if (sb->vertex_buffer && sb->revision == sm->revision && sb->vertex_count == sm->vertex_count &&
      sb->triangle_count == sm->triangle_count && sb->positions == sm->positions && sb->normals == sm->normals &&
      sb->texcoords == sm->texcoords && sb->colors == sm->colors && sb->triangles == sm->triangles)
    return sb;

  uint64_t v = sm->vertex_count;
  // Size of all present attributes in floats. 100 vertices with normals and texture coordinates
  // but no colours need 300 + 300 + 200 = 800 floats, or 3200 bytes.
  uint64_t floats = v * 3 + (sm->normals ? v * 3 : 0) + (sm->texcoords ? v * 2 : 0) + (sm->colors ? v * 4 : 0);
  // The staging block is shared by all submeshes and grows to the largest one met. If realloc
  // fails, the old block and its capacity remain valid and this submesh is drawn from client
  // arrays.
  if (floats > state->staging_capacity) {
    float* grown = (float*)realloc(state->staging, sizeof(float) * floats);
    if (!grown) return nullptr;
    state->staging = grown;
    state->staging_capacity = floats;
  }
  float* out = state->staging;
  uint64_t at = 0;
  // Attributes are packed as whole blocks one after another, not interleaved, and positions come
  // first at offset 0. In the 100-vertex case normals begin at byte 1200 and texture coordinates
  // at byte 2400.
  memcpy(out, sm->positions, sizeof(float) * v * 3);
  at += v * 3;
  sb->normals_offset = sb->texcoords_offset = sb->colors_offset = 0;
  if (sm->normals) {
    sb->normals_offset = at * sizeof(float);
    memcpy(out + at, sm->normals, sizeof(float) * v * 3);
    at += v * 3;
  }
  if (sm->texcoords) {
    sb->texcoords_offset = at * sizeof(float);
    memcpy(out + at, sm->texcoords, sizeof(float) * v * 2);
    at += v * 2;
  }
  if (sm->colors) {
    sb->colors_offset = at * sizeof(float);
    memcpy(out + at, sm->colors, sizeof(float) * v * 4);
    at += v * 4;
  }
  // A record that already has a buffer is being refilled because its data changed, so it is marked
  // as dynamic from then on. The first upload counts as static.
  GLenum usage = sb->vertex_buffer ? DYNAMIC_DRAW : STATIC_DRAW;
  if (!sb->vertex_buffer) {
    GLuint names[2] = {0, 0};
    gen_buffers(2, names);
    sb->vertex_buffer = names[0];
    sb->index_buffer = names[1];
  }
  bind_buffer(ARRAY_BUFFER, sb->vertex_buffer);
  buffer_data(ARRAY_BUFFER, (std::ptrdiff_t)(at * sizeof(float)), out, usage);
  bind_buffer(ELEMENT_ARRAY_BUFFER, sb->index_buffer);
  // Each triangle is three 32-bit indices, 12 bytes, so 10 triangles take 120 bytes. The product
  // is taken in 64 bits so that a large count does not wrap.
  buffer_data(ELEMENT_ARRAY_BUFFER, (std::ptrdiff_t)((uint64_t)sm->triangle_count * 12), sm->triangles, usage);
  // The key is recorded only after the upload. An early return above leaves the old key in place,
  // so the next draw finds the mismatch and tries again.
  sb->revision = sm->revision;
  sb->vertex_count = sm->vertex_count;
  sb->triangle_count = sm->triangle_count;
  sb->positions = sm->positions;
  sb->normals = sm->normals;
  sb->texcoords = sm->texcoords;
  sb->colors = sm->colors;
  sb->triangles = sm->triangles;
  return sb;
}

// The cached buffers of submesh `index` of scene mesh `mesh_index`; null when client arrays
// must be used.
SubmeshBuffers* cached_buffers(RenderState* state, uint32_t mesh_index, const ShapeMeshList* list, uint32_t index) {
  // The table has one buffer set per scene mesh and grows with the mesh count. New entries are
  // zeroed so that set_buffers sees null submeshes and builds them. When a slot later stands for
  // another mesh, set_buffers finds the changed array and rebuilds it.
  uint32_t need = (uint32_t)state->scene->models.mesh_count;
  if (state->buffer_set_count < need) {
    MeshBufferSet* grown = (MeshBufferSet*)realloc(state->buffer_sets, sizeof(MeshBufferSet) * need);
    if (!grown) return nullptr;
    memset(grown + state->buffer_set_count, 0, sizeof(MeshBufferSet) * (need - state->buffer_set_count));
    state->buffer_sets = grown;
    state->buffer_set_count = need;
  }
  return set_buffers(state, &state->buffer_sets[mesh_index], list, index);
}

// While an array buffer is bound, the gl*Pointer calls take byte offsets and record the bound
// buffer, so the binds must come first. Which arrays are present is read from sm and the offsets
// from sb; they agree because set_buffers has just matched or rebuilt the record.
void set_buffer_arrays(const ShapeMesh* sm, const SubmeshBuffers* sb) {
  bind_buffer(ARRAY_BUFFER, sb->vertex_buffer);
  bind_buffer(ELEMENT_ARRAY_BUFFER, sb->index_buffer);
  glVertexPointer(3, GL_FLOAT, 0, (const void*)0);
  if (sm->normals) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, (const void*)(uintptr_t)sb->normals_offset);
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
    glNormal3f(0.0f, 0.0f, 1.0f);
  }
  if (sm->texcoords) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, (const void*)(uintptr_t)sb->texcoords_offset);
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (sm->colors) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, (const void*)(uintptr_t)sb->colors_offset);
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
  }
}

// The submesh's triangles, whole or as the given runs; `indices` is the index list's start
// (0 inside an element buffer).
void draw_triangles(const GLvoid* indices, GLsizei whole, const IndexRange* ranges, uint32_t range_count) {
  if (!ranges) {
    glDrawElements(GL_TRIANGLES, whole, GL_UNSIGNED_INT, indices);
    return;
  }
  // Each run starts 4 bytes per index into the list: first 30 gives byte 120. This works for a
  // real address as well as for an offset from 0.
  for (uint32_t r = 0; r < range_count; r++)
    glDrawElements(GL_TRIANGLES, (GLsizei)ranges[r].count, GL_UNSIGNED_INT,
                   (const GLvoid*)((uintptr_t)indices + sizeof(uint32_t) * (uintptr_t)ranges[r].first));
}

// Declared ahead because the public functions below call it before its definition.
void draw_submesh(RenderState* state, const SceneMesh* mesh, const SkinState* skin, uint32_t submesh,
                  uint32_t vertex_base, const IndexRange* ranges, uint32_t range_count, double seconds);

}  // namespace

int render_buffers_available() {
  probe_buffers();
  return buffers_ok;
}

void render_free_buffer_set(MeshBufferSet* set) {
  // The GL names are stored in the array, so they are deleted before it is freed. The zeroed
  // record can be handed to set_buffers again, which rebuilds it.
  delete_set_buffers(set);
  free(set->submeshes);
  memset(set, 0, sizeof *set);
}

void render_free_buffers(RenderState* state) {
  // Needs the GL context that made the buffers to be current. With the count at 0, cached_buffers
  // later starts a new table from null.
  for (uint32_t s = 0; s < state->buffer_set_count; s++) render_free_buffer_set(&state->buffer_sets[s]);
  free(state->buffer_sets);
  state->buffer_sets = nullptr;
  state->buffer_set_count = 0;
}

int render_hold_back_room(RenderState* state, int32_t more) {
  // The sum is taken in 64 bits so that it cannot overflow near the limit. With 250 entries held
  // and capacity 256, asking for 10 more doubles the list to 512.
  if (more <= 0 || state->held_back_count + (int64_t)more <= state->held_back_capacity) return 0;
  if (state->held_back_stuck) return -1;
  int64_t cap = state->held_back_capacity ? state->held_back_capacity : HELD_BACK_FIRST;
  while (cap < state->held_back_count + (int64_t)more) cap *= 2;
  // A capacity beyond the 32-bit range is treated like a failed allocation. Growing may move the
  // list, so a pointer to an entry must not be kept across this call.
  DeferredSubmesh* grown =
      cap <= INT32_MAX ? (DeferredSubmesh*)mem_resize(state->held_back, sizeof(DeferredSubmesh) * (size_t)cap) : nullptr;
  if (!grown) {
    state->held_back_stuck = 1;
    return -1;
  }
  state->held_back = grown;
  state->held_back_capacity = (int32_t)cap;
  return 0;
}

void render_draw_mesh(RenderState* state, const SceneMesh* mesh, const SkinState* skin, double seconds) {
  render_draw_mesh_skipping(state, mesh, skin, seconds, nullptr);
}

void render_draw_mesh_skipping(RenderState* state, const SceneMesh* mesh, const SkinState* skin, double seconds,
                               const uint8_t* skip) {
  const ShapeMeshList* list = &mesh->list;
  if (!list->meshes || list->mesh_count == 0) return;
  // A first_mesh outside the array falls back to submesh 0.
  uint32_t first = list->first_mesh < list->mesh_count ? list->first_mesh : 0;
  // Vertex bases follow array order, not drawing order, since that is how the skin's arrays are
  // laid out. With vertex counts 10, 20, 30 and first 2, the base is 30.
  uint32_t first_base = 0;
  for (uint32_t i = 0; i < first; i++) first_base += list->meshes[i].vertex_count;
  // With four submeshes and first 2 the order is 2, 0, 1, 3. Steps up to first look one place
  // back, so no submesh is drawn twice or left out.
  for (uint32_t step = 0; step < list->mesh_count; step++) {
    // The first-drawn submesh, then the others in array order.
    uint32_t i = step == 0 ? first : (step <= first ? step - 1 : step);
    uint32_t base = 0;
    if (i == first) {
      base = first_base;
    } else {
      for (uint32_t k = 0; k < i; k++) base += list->meshes[k].vertex_count;
    }
    const ShapeMesh* sm = &list->meshes[i];
    if (sm->triangle_count == 0 || (skip && skip[i])) continue;
    if (state->occlusion_active) {
      if (held_back_by_occlusion(mesh->bundle, sm)) {
        if (render_hold_back_room(state, 1) == 0) {
          DeferredSubmesh* d = &state->held_back[state->held_back_count++];
          // The matrix is saved because the caller will have moved on to other meshes when the
          // list is drawn. Mesh and skin are kept as pointers and must stay alive until then.
          glGetFloatv(GL_MODELVIEW_MATRIX, d->modelview.m);
          d->mesh = mesh;
          d->skin = skin;
          d->submesh = i;
          d->vertex_base = base;
          continue;
        }
        // The list cannot grow: the submesh is drawn at once.
      }
    }
    render_draw_submesh(state, mesh, skin, i, base, seconds);
  }
}

void render_draw_submesh(RenderState* state, const SceneMesh* mesh, const SkinState* skin, uint32_t submesh,
                         uint32_t vertex_base, double seconds) {
  draw_submesh(state, mesh, skin, submesh, vertex_base, nullptr, 0, seconds);
}

void render_draw_submesh_ranges(RenderState* state, const SceneMesh* mesh, uint32_t submesh,
                                const IndexRange* ranges, uint32_t range_count, double seconds) {
  // This return also guards the meaning of null: draw_submesh takes null ranges as the whole
  // submesh, so an empty request with a null pointer would otherwise draw everything.
  if (range_count == 0) return;
  draw_submesh(state, mesh, nullptr, submesh, 0, ranges, range_count, seconds);
}

namespace {

// Draws one submesh, whole or (ranges not null) the given runs of its triangles, which must lie
// inside its triangle list.
void draw_submesh(RenderState* state, const SceneMesh* mesh, const SkinState* skin, uint32_t submesh,
                  uint32_t vertex_base, const IndexRange* ranges, uint32_t range_count, double seconds) {
  const ShapeMeshList* list = &mesh->list;
  if (submesh >= list->mesh_count) return;
  const ShapeMesh* sm = &list->meshes[submesh];
  // All early returns come before the first GL call, so a skipped submesh leaves the state
  // untouched.
  if (sm->triangle_count == 0 || !sm->triangles || !sm->positions) return;
  uint32_t triangles = sm->triangle_count;
  if (ranges) {
    uint64_t indices = 0;
    // Used for the statistics only: runs of 30 and 12 indices count as 14 triangles.
    for (uint32_t r = 0; r < range_count; r++) indices += ranges[r].count;
    triangles = (uint32_t)(indices / 3);
  }
  const Bundle* b = mesh->bundle;
  const RenderScene* scene = state->scene;
  uint32_t m = sm->material;
  int has_normals = sm->normals != nullptr || skin != nullptr;

  // Texture, with an ".ifl" list resolved to its current frame.
  uint32_t n = mat_texture_name(b, m);
  if (n != 0 && b) {
    const BundleItem* named = bundle_item_by_name(b, n);
    // Only a raw item with no texture item of the same name is taken as a frame list, so a real
    // texture wins over it.
    if (named && named->type == BUNDLE_RAW && !bundle_find_item(b, n, BUNDLE_TEXTURE) &&
        ends_with_ifl(bundle_string(b, n)))
      n = render_animated_frame(state, b, n, seconds);
  }
  GLuint tex = 0;
  int cropped = 0;
  float su = 1.0f, sv = 1.0f;
  float transform[4];
  // If no cropped texture can be had, cropped stays 0 and the plain texture is used, without the
  // su and sv scale.
  if (sm->texcoords && mat_uv_transform(b, m, transform)) {
    GLuint crop = render_texture_crop(state, b, n, transform, &su, &sv);
    if (crop) {
      tex = crop;
      cropped = 1;
    }
  }
  if (!cropped) tex = render_texture(state, b, n, 0);

  // Environment maps of the world bundle's materials.
  int sphere_pass = 0;
  GLuint env = 0;
  int env_kind = 0;
  if (scene && b && b == scene->world_bundle && scene->env_map != 0) {
    const char* mname = bundle_string(b, m);
    // The first name must match in full, ignoring case, so "BUILDING_CUBEMAP2" with its 17
    // characters does not count. The second is a prefix, so "gcubemap01" does. Kind 1 replaces the
    // base texture, while kind 2 only supplies the map for the reflection pass further down.
    if (strlen(mname) == 16 && equal_nocase_prefix(mname, "BUILDING_CUBEMAP", 16)) env_kind = 1;
    else if (strlen(mname) >= 8 && equal_nocase_prefix(mname, "GCUBEMAP", 8)) env_kind = 2;
    if (env_kind) env = render_texture(state, scene->world_bundle, (uint32_t)scene->env_map, 0);
    // Sphere mapping derives its coordinates from normals, so a submesh without them keeps its own
    // texture. The crop is cancelled because its scale belongs to the texture just replaced.
    if (env_kind == 1 && env && has_normals) {
      sphere_pass = 1;
      tex = env;
      cropped = 0;
      su = sv = 1.0f;
    }
  }

  if (mat_flags(b, m) & MAT_FLAG_TWO_SIDED) glDisable(GL_CULL_FACE);
  else glEnable(GL_CULL_FACE);

  if (!tex) {
    glDisable(GL_TEXTURE_2D);
  } else {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Wrap modes belong to the texture object, not to the material. Two materials may share one
    // texture, so the modes are set at every bind.
    GLint wrap = (cropped || sphere_pass) ? GL_REPEAT : mat_texture_clamps(b, m) ? CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  }

  int sky = scene && scene->animated_sky_material != 0 && b == scene->world_bundle &&
            m == (uint32_t)scene->animated_sky_material;
  double du = 0.0, dv = 0.0;
  if (sky) {
    // Only the fraction of the scroll matters on a repeating texture: rate 0.25 at 10 seconds
    // gives 2.5, kept as 0.5. Doubles keep the motion smooth when the clock is large.
    du = fmod((double)scene->animated_sky_rates[0] * seconds, 1.0);
    dv = fmod((double)scene->animated_sky_rates[1] * seconds, 1.0);
  }
  if (cropped || sky) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // The later call acts first on the coordinates, so the result is su * (s + du). The matrix
    // mode must return to modelview, since callers push and multiply that matrix between draws.
    if (cropped) glScalef(su, sv, 1.0f);
    if (sky) glTranslated(du, dv, 0.0);
    glMatrixMode(GL_MODELVIEW);
  }

  // Vertex arrays: cached buffers for unskinned scene meshes, else client memory.
  SubmeshBuffers* sb = nullptr;
  const InstanceTable* models = scene ? &scene->models : nullptr;
  if (!skin && render_buffers_available()) {
    // The pointer difference is an index only for a mesh inside the scene's own array, hence the
    // range test. Other meshes use their static batch's buffers if they have a batch, or client
    // arrays.
    if (models && models->meshes && mesh >= models->meshes && mesh < models->meshes + models->mesh_count)
      sb = cached_buffers(state, (uint32_t)(mesh - models->meshes), list, submesh);
    else if (StaticBatch* batch = static_batch_of_mesh(state, mesh))
      sb = set_buffers(state, &batch->buffers, list, submesh);
  }
  if (sb) set_buffer_arrays(sm, sb);
  else set_client_arrays(sm, skin, vertex_base);
  float rgba[4];
  // The colour is fetched even when the submesh has vertex colours, because its alpha still
  // decides the blending below.
  mat_color(b, m, rgba);
  if (!sm->colors) glColor4fv(rgba);

  int k = sm->blend_class;
  // An explicit blend class wins over the material, and an alpha-tested material turns class 0
  // into 2. A class 0 submesh with alpha 0.5 and no alpha test keeps k at 0 but sets by_alpha, and
  // so is blended with depth writes on.
  if (k == 0) k = mat_is_alpha_tested(b, m) ? 2 : 0;
  int low = rgba[3] < OPAQUE_ALPHA;
  int by_alpha = k == 0 && low;
  int blended = k != 0 || low;

  int lighting_off = 0;
  // Without normals, lighting would shade the whole submesh from one fixed normal. It stays off
  // for all passes and is restored at the end.
  if (!has_normals && glIsEnabled(GL_LIGHTING)) {
    glDisable(GL_LIGHTING);
    lighting_off = 1;
  }

  uint32_t overlay = 0;
  GLboolean overlay_alpha_was = GL_FALSE;
  if (sm->colors && sm->texcoords) {
    overlay = mat_kind8_value(b, m);
    if (overlay) {
      // The base layer is drawn without the alpha test so that its low-alpha texels are not cut
      // away beneath the overlay. The test is restored after the overlay pass, even when the
      // overlay texture is missing.
      overlay_alpha_was = glIsEnabled(GL_ALPHA_TEST);
      glDisable(GL_ALPHA_TEST);
    }
  }

  int z = k == 2 || by_alpha;
  if (blended) {
    // Skinned class 2 cuts at 0.5, other depth-writing cases drop only zero alpha, and the rest
    // drop alpha up to 0.01. Those remaining cases also write no depth, so they do not hide what
    // is drawn behind them later.
    float ref = (k == 2 && skin) ? 0.5f : z ? 0.0f : 0.01f;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GREATER, ref);
    if (!z) glDepthMask(GL_FALSE);
    if (k == 1) glDepthFunc(GL_LEQUAL);
  }

  uint32_t reflection = has_normals ? mat_kind5_value(b, m) : 0;

  // The test is dropped only for unblended submeshes. Their texture alpha then reaches the frame
  // unfiltered, where the reflection pass reads it as its strength.
  int keep_alpha = k != 0 || by_alpha || (reflection == 0 && !sphere_pass && !mat_flag10_clear(b, m));
  int alpha_switched = 0;
  if (!keep_alpha && glIsEnabled(GL_ALPHA_TEST)) {
    glDisable(GL_ALPHA_TEST);
    alpha_switched = 1;
  }

  const GLvoid* indices = sb ? (const GLvoid*)0 : (const GLvoid*)sm->triangles;
  GLsizei index_count = (GLsizei)(sm->triangle_count * 3);
  if (sphere_pass) {
    // Lighting and vertex colours are turned off and the colour is white, so neither tints the
    // environment map.
    GLboolean lit = glIsEnabled(GL_LIGHTING);
    render_sphere_texgen(1);
    glDisable(GL_LIGHTING);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    draw_triangles(indices, index_count, ranges, range_count);
    render_sphere_texgen(0);
    if (lit) glEnable(GL_LIGHTING);
  } else {
    draw_triangles(indices, index_count, ranges, range_count);
  }
  if (alpha_switched) glEnable(GL_ALPHA_TEST);

  // The overlay and reflection have textures of their own, so the crop's scale must go before they
  // are drawn. The sky offset stays for them and is cleared at the end.
  if (cropped) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    if (sky) glTranslated(du, dv, 0.0);
    glMatrixMode(GL_MODELVIEW);
  }
  // These are fixed baseline values, not saved ones: alpha above 0.5, depth writes on, nearer
  // depth wins. Code drawing around this function must expect them afterwards.
  if (blended) {
    glDisable(GL_BLEND);
    glAlphaFunc(GL_GREATER, 0.5f);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
  }

  if (overlay) {
    GLuint otex = render_texture(state, b, overlay, 0);
    if (otex) {
      glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, otex);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0.0f);
      // The overlay repeats the same triangles at the same depth, which GL_LESS would reject.
      glDepthFunc(GL_LEQUAL);
      glDepthMask(GL_FALSE);
      draw_triangles(indices, index_count, ranges, range_count);
      glPopAttrib();
      // Each drawn overlay counts again, so 100 triangles with one add 200. The reflection pass
      // adds nothing.
      state->triangle_count += triangles;
    }
    if (overlay_alpha_was) glEnable(GL_ALPHA_TEST);
  }

  state->triangle_count += triangles;

  if (reflection) {
    GLuint rtex = (env_kind == 2 && env) ? env : render_texture(state, b, reflection, 0);
    if (rtex) {
      glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, rtex);
      render_sphere_texgen(1);
      glDisable(GL_LIGHTING);
      // The pass is additive, so fog would add its colour a second time on distant surfaces.
      glDisable(GL_FOG);
      glDisable(GL_ALPHA_TEST);
      // glPushAttrib saves neither client arrays nor, with these bits, the current colour. Both
      // stay changed after the pop, which is harmless to the next submesh because it sets its own
      // arrays, and its own colour when it has no colour array.
      glDisableClientState(GL_COLOR_ARRAY);
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
      glEnable(GL_BLEND);
      // The reflection is scaled by the alpha the base pass left in the frame: 0.25 there adds a
      // quarter of the map. Alpha writes are masked so that overlapping triangles still read the
      // base value.
      glBlendFunc(GL_DST_ALPHA, GL_ONE);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      glDepthFunc(GL_LEQUAL);
      glDepthMask(GL_FALSE);
      draw_triangles(indices, index_count, ranges, range_count);
      render_sphere_texgen(0);
      glPopAttrib();
    }
  }

  if (lighting_off) glEnable(GL_LIGHTING);
  if (sky) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  }
  if (sb) {
    // While a buffer is bound, GL would read the addresses of a later client-array draw as offsets
    // into it.
    bind_buffer(ARRAY_BUFFER, 0);
    bind_buffer(ELEMENT_ARRAY_BUFFER, 0);
  }
}

}  // namespace
