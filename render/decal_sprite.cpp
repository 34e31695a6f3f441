/*
 * Draws two kinds of blended geometry with fixed-function GL: triangle batches taken straight from
 * the scene's shadow buffer, and particle quads whose corners are worked out on the CPU. Both
 * passes walk their input once and merge neighbours of equal state into runs, keeping the given
 * order because blending depends on it. Neither writes depth. The decal pass puts GL back through
 * the attribute stacks, while the sprite pass restores only client state and fog and leaves its
 * other switches at fixed values.
 */
#include "render/decal_sprite.h"
#include "render/texture_cache.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "data/bundle.h"
#include "render/fx/particle_sim.h"
#include "render/renderer.h"
#include "render/shadow.h"
#include "render/render_scene.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

// Quads gathered before a draw call at most.
const int SPRITE_RUN_MAX = 4096;

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// One sprite corner in the gathered array: position, texture coordinates, colour.
struct SpriteVertex {
  // GL reads this layout directly with the struct as stride, so each group must stay adjacent
  // floats in this order.
  float x, y, z;
  float s, t;
  float r, g, b, a;
};

// The draw state of a sprite quad; consecutive quads of one state are drawn in one call.
struct SpriteState {
  uint32_t texture;
  int depth;
  int additive;
  int flat;
};

int same_state(const SpriteState& a, const SpriteState& b) {
  return a.texture == b.texture && a.depth == b.depth && a.additive == b.additive && a.flat == b.flat;
}

// Sets each switch both ways, since the previous run may have left either value.
void apply_state(const SpriteState& st) {
  render_bind_clamped(st.texture);
  if (st.depth) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
  glBlendFunc(GL_SRC_ALPHA, st.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  if (st.flat) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Negative offsets bring the depth nearer, so a quad lying on a surface wins the depth
    // comparison against it.
    glPolygonOffset(-1.0f, -4.0f);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
}

// Draws the gathered quads of one run in that run's state. The state is applied here, not when
// the run began: making a texture on its first use binds it, so a later quad's texture may be
// bound by now.
void flush_sprites(const SpriteState& st, const SpriteVertex* v, int quads) {
  if (quads <= 0) return;
  apply_state(st);
  glVertexPointer(3, GL_FLOAT, sizeof(SpriteVertex), &v->x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(SpriteVertex), &v->s);
  glColorPointer(4, GL_FLOAT, sizeof(SpriteVertex), &v->r);
  glDrawArrays(GL_QUADS, 0, 4 * quads);
}

}  // namespace

void render_draw_decals(RenderState* state, int layer) {
  if (!state || !state->scene || !state->scene->shadow_buffer) return;
  const RenderScene* scene = state->scene;
  const ShadowBatchBuffer* buffer = scene->shadow_buffer;

  glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
               GL_POLYGON_BIT | GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glShadeModel(GL_SMOOTH);

  // The vertices are drawn straight from the buffer; batches of one texture and alpha cut
  // whose vertices follow each other are drawn in one call.
  const ShadowVertex* base = buffer->vertices;
  if (base) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(ShadowVertex), &base->x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(ShadowVertex), &base->u);
    glColorPointer(4, GL_FLOAT, sizeof(ShadowVertex), &base->r);
  }
  // Layer 0 is painted over whatever the frame already holds, so anything meant to cover it must
  // be drawn later. The other layers are tested against depth, with an offset against the surface
  // they lie on.
  if (layer == 0) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -1.0f);
  }
  int32_t run_first = 0, run_count = 0;
  uint32_t run_texture = 0;
  int run_cut = -1;
  // The extra pass at batch_count has a null batch and serves only to draw the last run.
  for (int32_t i = 0; base && i <= buffer->batch_count; i++) {
    const ShadowBatch* batch = i < buffer->batch_count ? &buffer->batches[i] : nullptr;
    uint32_t texture = 0;
    if (batch) {
      // Skipped batches do not end the run; the adjacency test further down decides whether the
      // next one still joins it.
      if (batch->kind != layer) continue;
      // The sum is taken in 64 bits so that two large int32 values cannot wrap and pass the bounds
      // check.
      if (batch->first_vertex < 0 || batch->vertex_count < 0 ||
          (int64_t)batch->first_vertex + batch->vertex_count > buffer->vertex_count)
        continue;
      // A batch that names no texture is drawn in plain vertex colour, but one whose named texture
      // cannot be had is dropped.
      if (batch->texture) {
        if (scene->decal_textures) {
          int32_t index = bundle_find_name(scene->decal_textures, batch->texture);
          if (index >= 0) texture = render_texture(state, scene->decal_textures, (uint32_t)index, 0);
        }
        if (!texture) continue;
      }
      int cut = batch->alpha_cut ? 1 : 0;
      // With a run of vertices 0 to 5, a like batch starting at 6 extends it; one starting at 12
      // forces a draw first.
      if (run_count > 0 && texture == run_texture && cut == run_cut && batch->first_vertex == run_first + run_count) {
        run_count += batch->vertex_count;
        continue;
      }
    }
    if (run_count > 0) {
      if (run_texture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, run_texture);
      } else {
        glDisable(GL_TEXTURE_2D);
      }
      // The cut is about 1/255. The alpha test itself is not enabled here, so it must already be
      // on.
      glAlphaFunc(GL_GREATER, run_cut ? 0.003921569f : 0.0f);
      glDrawArrays(GL_TRIANGLES, run_first, run_count);
    }
    if (!batch) break;
    run_first = batch->first_vertex;
    run_count = batch->vertex_count;
    run_texture = texture;
    run_cut = batch->alpha_cut ? 1 : 0;
  }

  glPopClientAttrib();
  glPopAttrib();
}

// Expands each quad to four world-space corners, fades them, pulls them forward if needed and
// gathers them. The view must already be in the modelview, as the facing axes are read from it.
void render_draw_sprites(RenderState* state, const ParticleQuad* quads, int count, const RenderCamera* camera,
                         float fog_start, float fog_end, int depth_test) {
  if (!state || !quads || count <= 0) return;
  float mv[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  // Rows of the modelview: camera right, up and the eye-depth row.
  const float R[3] = {mv[0], mv[4], mv[8]};
  const float U[3] = {mv[1], mv[5], mv[9]};
  const float Zrow[4] = {mv[2], mv[6], mv[10], mv[14]};
  GLboolean fog_was_on = glIsEnabled(GL_FOG);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glEnable(GL_ALPHA_TEST);  // already on at both callers (frame and embedded views); kept for the 0.004 cut
  glAlphaFunc(GL_GREATER, 0.004f);
  // An empty fog range gives 0, which avoids the division and turns the fade off below.
  float k = fog_start < fog_end ? 1.0f / (fog_end - fog_start) : 0.0f;
  const float cam[3] = {camera ? camera->x : 0.0f, camera ? camera->y : 0.0f, camera ? camera->z : 0.0f};

  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // The quads are gathered in the state's staging floats, kept from frame to frame.
  uint64_t need = (uint64_t)SPRITE_RUN_MAX * 4 * (sizeof(SpriteVertex) / sizeof(float));
  // Room for 4096 * 4 * 9 = 147456 floats. If realloc fails, the old block stays valid and owned
  // by the state.
  if (state->staging_capacity < need) {
    float* grown = (float*)realloc(state->staging, sizeof(float) * need);
    if (!grown) {
      glPopClientAttrib();
      return;
    }
    state->staging = grown;
    state->staging_capacity = need;
  }
  SpriteVertex* gathered = (SpriteVertex*)state->staging;
  int held = 0;  // quads gathered
  SpriteState run{};
  for (int i = 0; i < count; i++) {
    const ParticleQuad* q = &quads[i];
    SpriteState st{};
    if (q->texture_bundle)
      st.texture = render_texture(state, q->texture_bundle, (uint32_t)(q->texture_name < 0 ? 0 : q->texture_name), 1);
    st.depth = q->depth_test || depth_test;
    st.additive = q->additive != 0;
    st.flat = q->kind == PARTICLE_QUAD_FLAT;
    // Flushing before the write keeps the index below SPRITE_RUN_MAX. Quads in states A, A, B, A
    // make three draws.
    if (held > 0 && (!same_state(st, run) || held >= SPRITE_RUN_MAX)) {
      flush_sprites(run, gathered, held);
      held = 0;
    }
    if (held == 0) run = st;

    const float* P = q->centre;
    float corner[4][3];
    // The axes are half extents in world space, so this quad does not turn to the camera.
    if (q->kind == PARTICLE_QUAD_FLAT) {
      const float* A = q->axis_a;
      const float* B = q->axis_b;
      for (int a = 0; a < 3; a++) {
        corner[0][a] = P[a] - A[a] + B[a];
        corner[1][a] = P[a] + A[a] + B[a];
        corner[2][a] = P[a] + A[a] - B[a];
        corner[3][a] = P[a] - A[a] - B[a];
      }
    } else if (q->kind == PARTICLE_QUAD_STREAK) {
      const float* A = q->axis_a;
      // The axis is projected on the screen to find the streak's direction. S runs across it and T
      // along it, so an axis of length 2 lying across the view with height 1 gives a quad 5 long
      // and 1 thick.
      float x = 2 * dot3(R, A), y = 2 * dot3(U, A);
      float dx = -1, dy = 0;
      // Seen nearly end on, the axis has no usable screen direction; the default avoids dividing
      // by almost zero.
      if (x * x + y * y > 0.001f) {
        float l = sqrtf(x * x + y * y);
        dx = x / l;
        dy = y / l;
      }
      float h = q->height / 2;
      float S[3], T[3];
      for (int a = 0; a < 3; a++) {
        S[a] = h * (dx * U[a] - dy * R[a]);
        T[a] = h * (dx * R[a] + dy * U[a]);
      }
      for (int a = 0; a < 3; a++) {
        corner[0][a] = P[a] + A[a] + S[a] + T[a];
        corner[1][a] = P[a] - A[a] + S[a] - T[a];
        corner[2][a] = P[a] - A[a] - S[a] - T[a];
        corner[3][a] = P[a] + A[a] - S[a] + T[a];
      }
    } else {
      // H and V are the half width and half height turned in the screen plane. Corners run from
      // top left round the outline, the order GL_QUADS and the texture coordinates need.
      float c = cosf(q->rotation), s = sinf(q->rotation);
      float H[3], V[3];
      for (int a = 0; a < 3; a++) {
        H[a] = q->width / 2 * (c * R[a] + s * U[a]);
        V[a] = q->height / 2 * (c * U[a] - s * R[a]);
      }
      for (int a = 0; a < 3; a++) {
        corner[0][a] = P[a] - H[a] + V[a];
        corner[1][a] = P[a] + H[a] + V[a];
        corner[2][a] = P[a] + H[a] - V[a];
        corner[3][a] = P[a] - H[a] - V[a];
      }
    }

    float alpha[4];
    for (int c = 0; c < 4; c++) {
      alpha[c] = q->color[3];
      if (k > 0) {
        // Eye z is negative in front of the camera. For fog from 10 to 110, z = -60 gives (-60 +
        // 110) * 0.01 = 0.5, half the alpha.
        float z = dot3(Zrow, corner[c]) + Zrow[3];
        float f = (z + fog_end) * k;
        f = f < 0 ? 0 : (f > 1 ? 1 : f);
        alpha[c] = q->color[3] * f;
      }
    }

    // Quads that ask for the depth test themselves keep their true depth. The fade is already
    // computed, so the pull does not alter it.
    if (depth_test && !q->depth_test) {
      // Pulled toward the camera so that the sprite is not cut by nearby geometry.
      float r = 0;
      for (int c = 0; c < 4; c++) {
        float d[3] = {corner[c][0] - P[0], corner[c][1] - P[1], corner[c][2] - P[2]};
        float l = sqrtf(dot3(d, d));
        if (l > r) r = l;
      }
      r += 1;
      for (int c = 0; c < 4; c++) {
        float d[3] = {cam[0] - corner[c][0], cam[1] - corner[c][1], cam[2] - corner[c][2]};
        float L = sqrtf(dot3(d, d));
        if (L <= 0) continue;
        // A corner 20 away with r = 3 moves to 17. The floor of 0.5 stops corners from passing the
        // camera, and pushes out those already closer.
        float target = L - r > 0.5f ? L - r : 0.5f;
        float move = (L - target) / L;
        for (int a = 0; a < 3; a++) corner[c][a] += d[a] * move;
      }
    }

    const float uv[4][2] = {{q->tex_rect[0], q->tex_rect[1]},
                            {q->tex_rect[2], q->tex_rect[1]},
                            {q->tex_rect[2], q->tex_rect[3]},
                            {q->tex_rect[0], q->tex_rect[3]}};
    for (int c = 0; c < 4; c++)
      gathered[4 * held + c] = {corner[c][0], corner[c][1], corner[c][2], uv[c][0], uv[c][1], q->color[0],
                                q->color[1], q->color[2], alpha[c]};
    held++;
  }
  flush_sprites(run, gathered, held);
  glPopClientAttrib();
  // Colour arrays leave the current colour undefined: the fixed state expects white.
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

  // These are fixed values, not the ones found on entry. Lighting stays off and the alpha test
  // stays on.
  glDisable(GL_POLYGON_OFFSET_FILL);
  if (fog_was_on) glEnable(GL_FOG);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
}
