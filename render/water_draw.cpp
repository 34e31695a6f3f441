/*
 * Draws the usable water surfaces of the scene from client-side arrays. For each one the
 * reflection coordinates are computed on the CPU into a single buffer held by the render state,
 * then drawn with the surface's own vertices and indices. The next surface overwrites that buffer.
 * A surface whose texture, coordinate function or buffer is unavailable is still drawn, in plain
 * white.
 */
#include "render/water_draw.h"

#include <GL/gl.h>

#include <cstdlib>

#include "data/bundle.h"
#include "render/render_scene.h"
#include "render/renderer.h"
#include "render/texture_cache.h"

namespace {

// Room for the reflection coordinates of `vertices` vertices; null when memory runs out.
float* texcoord_room(RenderState* state, uint32_t vertices) {
  // The buffer only grows: after a surface of 100 vertices, one of 40 reuses the same 200 floats.
  if (vertices > state->water_texcoord_capacity) {
    float* grown = (float*)realloc(state->water_texcoords, sizeof(float) * 2 * (size_t)vertices);
    // A failed realloc leaves the old block valid, so the state keeps both its pointer and its
    // capacity.
    if (!grown) return nullptr;
    state->water_texcoords = grown;
    state->water_texcoord_capacity = vertices;
  }
  return state->water_texcoords;
}

}  // namespace

void render_draw_water(RenderState* state, const RenderCamera* camera) {
  const RenderScene* scene = state->scene;
  if (!scene || scene->water_count <= 0) return;
  const float eye[3] = {camera->x, camera->y, camera->z};
  // The water is drawn opaque, whatever its texture's alpha.
  GLboolean lit = glIsEnabled(GL_LIGHTING);
  GLboolean alpha_tested = glIsEnabled(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  for (int32_t i = 0; i < scene->water_count && i < RENDER_MAX_WATER; i++) {
    const RenderWater* w = &scene->water[i];
    if (!w->vertices || !w->indices || w->vertex_count <= 0 || w->triangle_count <= 0) continue;
    float* uv = w->envmap_texcoords ? texcoord_room(state, (uint32_t)w->vertex_count) : nullptr;
    int32_t name = w->texture && scene->world_bundle ? bundle_find_name(scene->world_bundle, w->texture) : -1;
    // Name index 0 counts as no texture, just like -1.
    uint32_t tex = name > 0 && uv ? render_texture(state, scene->world_bundle, (uint32_t)name, 0) : 0;
    if (tex) {
      w->envmap_texcoords(w->surface, eye, uv);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, tex);  // its wrap mode is the texture's own, as last set
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      // GL reads this pointer during glDrawElements, so the shared buffer may be refilled for the
      // next surface.
      glTexCoordPointer(2, GL_FLOAT, 0, uv);
    } else {
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glVertexPointer(3, GL_FLOAT, 0, w->vertices);
    glDrawElements(GL_TRIANGLES, w->triangle_count * 3, GL_UNSIGNED_INT, w->indices);
    state->triangle_count += (uint32_t)w->triangle_count;
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (alpha_tested) glEnable(GL_ALPHA_TEST);
  if (lit) glEnable(GL_LIGHTING);
}
