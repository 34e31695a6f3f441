// The renderer's state and 3D frame; see renderer.h.
#include "render/renderer.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/trace.h"
#include "data/shape.h"
#include "model/instance.h"
#include "render/decal_sprite.h"
#include "render/fx/particle_sim.h"
#include "render/gtao.h"
#include "render/mesh_draw.h"
#include "render/overlay.h"
#include "render/postfx.h"
#include "render/texture_cache.h"
#include "render/render_scene.h"
#include "render/water_draw.h"
#include "render/static_batch.h"

namespace {

const float PI = 3.14159265358979f;
const float SKY_SCALE = 0.01f;
const float SKY_HEIGHT_SHARE = 0.99f;
const int SPHERE_POINTS = 32;

// What the passes of one frame share: the projection, the culling constants, the camera's
// modelview, the frame's ambient and the fog's eye distances.
struct FrameView {
  float aspect;
  float focal;               // 1 / tan(fov / 2)
  float t, h, kx, ky;
  float modelview[16];
  float ambient[4];
  int fog_on;
  float fog_start, fog_end;  // eye distances; 0 and 0 without fog
};

// The bounding sphere of scene mesh `index`, recomputed when its arrays changed; null when
// the cache cannot grow (the item is then drawn unculled).
const MeshBounds* mesh_bounds(RenderState* state, uint32_t index) {
  const InstanceTable* models = &state->scene->models;
  uint32_t need = (uint32_t)models->mesh_count;
  if (state->bounds_count < need) {
    MeshBounds* grown = (MeshBounds*)realloc(state->bounds, sizeof(MeshBounds) * need);
    if (!grown) return nullptr;
    memset(grown + state->bounds_count, 0, sizeof(MeshBounds) * (need - state->bounds_count));
    state->bounds = grown;
    state->bounds_count = need;
  }
  MeshBounds* mb = &state->bounds[index];
  const ShapeMeshList* list = &models->meshes[index].list;
  if (mb->meshes == list->meshes && mb->mesh_count == list->mesh_count) return mb;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (uint32_t s = 0; s < list->mesh_count; s++) {
    const ShapeMesh* sm = &list->meshes[s];
    for (uint32_t v = 0; v < sm->vertex_count; v++)
      for (int a = 0; a < 3; a++) {
        float p = sm->positions[3 * v + a];
        if (p < lo[a]) lo[a] = p;
        if (p > hi[a]) hi[a] = p;
      }
  }
  float sum = 0.0f;
  for (int a = 0; a < 3; a++) {
    if (lo[a] > hi[a]) {
      mb->centre[a] = 0.0f;
      continue;
    }
    mb->centre[a] = (lo[a] + hi[a]) * 0.5f;
    sum += (hi[a] - lo[a]) * (hi[a] - lo[a]) / 4.0f;
  }
  mb->radius = sqrtf(sum);
  mb->meshes = list->meshes;
  mb->mesh_count = list->mesh_count;
  return mb;
}

// 1 when a world-space sphere may be seen by the camera.
int sphere_visible(const FrameView* view, const float centre[3], float r) {
  const float* v = view->modelview;
  float e[3];
  for (int row = 0; row < 3; row++)
    e[row] = v[row] * centre[0] + v[4 + row] * centre[1] + v[8 + row] * centre[2] + v[12 + row];
  if (r - e[2] < RENDER_NEAR) return 0;
  if (-e[2] - r > RENDER_FAR) return 0;
  if (fabsf(e[0]) > -e[2] * view->h + r * view->kx) return 0;
  if (fabsf(e[1]) > -e[2] * view->t + r * view->ky) return 0;
  return 1;
}

// 1 when the item's bounding sphere may be seen by the camera.
int item_visible(RenderState* state, const DrawItem* item, const FrameView* view) {
  const MeshBounds* mb = mesh_bounds(state, item->mesh);
  if (!mb) return 1;
  const float* m = item->matrix.m;
  float scale2 = 0.0f;
  for (int c = 0; c < 3; c++) {
    float l = m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2];
    if (l > scale2) scale2 = l;
  }
  float r = mb->radius * sqrtf(scale2);
  float p[3];
  for (int row = 0; row < 3; row++)
    p[row] = m[row] * mb->centre[0] + m[4 + row] * mb->centre[1] + m[8 + row] * mb->centre[2] + m[12 + row];
  return sphere_visible(view, p, r);
}

// Draws one item, leaving out the submeshes flagged in `skip` (null: none).
void draw_item(RenderState* state, const DrawItem* item, const FrameView* view, double seconds,
               const uint8_t* skip) {
  const RenderScene* scene = state->scene;
  const InstanceTable* models = &scene->models;
  if (item->instance < 0 || item->instance >= models->instance_count) return;
  const ModelInstance* inst = &models->instances[item->instance];
  if (inst->hidden || item->instance == scene->sky_instance) return;
  if (item->mesh >= (uint32_t)models->mesh_count) return;
  if (!item->skin && !item_visible(state, item, view)) return;
  int own_ambient = inst->ambient_override && scene->light_count > 0;
  if (own_ambient) {
    float a[4] = {inst->ambient_color[0], inst->ambient_color[1], inst->ambient_color[2], 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
  }
  glPushMatrix();
  glMultMatrixf(item->matrix.m);
  render_draw_mesh_skipping(state, &models->meshes[item->mesh], item->skin, seconds, skip);
  glPopMatrix();
  if (own_ambient) glLightModelfv(GL_LIGHT_MODEL_AMBIENT, view->ambient);
}

void camera_forward(const RenderCamera* c, float f[3]) {
  if (c->explicit_basis) {
    f[0] = c->forward[0];
    f[1] = c->forward[1];
    f[2] = c->forward[2];
    return;
  }
  f[0] = cosf(c->pitch) * cosf(c->yaw);
  f[1] = cosf(c->pitch) * sinf(c->yaw);
  f[2] = sinf(c->pitch);
}

// Debug spheres: three red line loops each, over everything.
void draw_debug_spheres(const RenderScene* scene) {
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  glColor3f(1.0f, 0.2f, 0.1f);
  int count = scene->debug_sphere_count < RENDER_MAX_DEBUG_SPHERES ? scene->debug_sphere_count : RENDER_MAX_DEBUG_SPHERES;
  for (int s = 0; s < count; s++) {
    const DebugSphere* d = &scene->debug_spheres[s];
    for (int ring = 0; ring < 3; ring++) {
      glBegin(GL_LINE_LOOP);
      for (int i = 0; i < SPHERE_POINTS; i++) {
        float a = (float)i * 2.0f * PI / SPHERE_POINTS;
        float ca = d->radius * cosf(a), sa = d->radius * sinf(a);
        if (ring == 0) glVertex3f(d->x, d->y + ca, d->z + sa);
        else if (ring == 1) glVertex3f(d->x + sa, d->y, d->z + ca);
        else glVertex3f(d->x + ca, d->y + sa, d->z);
      }
      glEnd();
    }
  }
  glEnable(GL_DEPTH_TEST);
  glColor3f(1.0f, 1.0f, 1.0f);
}

}  // namespace

RenderState* render_create() { return (RenderState*)calloc(1, sizeof(RenderState)); }

void render_bind_world(RenderState* state, RenderScene* scene) {
  static_batches_free(state);
  render_drop_textures(state);
  render_free_buffers(state);
  // The bounds cache is kept but forgotten: a new scene's mesh may sit at an old one's address
  // with the same submesh count and other vertices, and would be culled by the old sphere.
  if (state->bounds) memset(state->bounds, 0, sizeof(MeshBounds) * state->bounds_count);
  state->scene = scene;
}

void render_destroy(RenderState* state) {
  if (!state) return;
  static_batches_free(state);
  free(state->static_batches);
  render_drop_textures(state);
  render_free_buffers(state);
  if (state->video_texture) glDeleteTextures(1, &state->video_texture);
  free(state->held_back);
  free(state->bounds);
  free(state->staging);
  free(state->water_texcoords);
  free(state);
  // The post effects and ambient occlusion are the program's, made for this renderer's frames.
  postfx_release();
  gtao_release();
}

uint32_t render_triangle_count(const RenderState* state) { return state ? state->triangle_count : 0; }

void render_set_camera(const RenderCamera* c) {
  float r[3], u[3], f[3];
  if (c->explicit_basis) {
    memcpy(r, c->right, sizeof r);
    memcpy(u, c->up, sizeof u);
    memcpy(f, c->forward, sizeof f);
  } else {
    camera_forward(c, f);
    r[0] = sinf(c->yaw) * cosf(c->pitch);
    r[1] = -cosf(c->yaw) * cosf(c->pitch);
    r[2] = 0.0f;
    float len = sqrtf(r[0] * r[0] + r[1] * r[1]);
    // Looking straight up or down leaves no right vector: keep the yaw's own.
    if (len > 0.0f) {
      r[0] /= len;
      r[1] /= len;
    } else {
      r[0] = sinf(c->yaw);
      r[1] = -cosf(c->yaw);
    }
    u[0] = r[1] * f[2] - r[2] * f[1];
    u[1] = r[2] * f[0] - r[0] * f[2];
    u[2] = r[0] * f[1] - r[1] * f[0];
  }
  // Rows right, up and minus forward, column-major.
  float m[16] = {r[0], u[0], -f[0], 0, r[1], u[1], -f[1], 0, r[2], u[2], -f[2], 0, 0, 0, 0, 1};
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m);
  glTranslatef(-c->x, -c->y, -c->z);
}

namespace {

// The frame starts: the triangle count, textures made with an older texture quality, the
// viewport and the clear colour. Without a scene the frame is this clear only: 0.
int begin_frame(RenderState* state, int width, int height) {
  state->triangle_count = 0;
  if (render_texture_generation() != state->texture_generation_seen) {
    render_drop_textures(state);
    state->texture_generation_seen = render_texture_generation();
  }
  glViewport(0, 0, width, height);
  const RenderScene* scene = state->scene;
  float clear[3] = {0.47f, 0.6f, 0.89f};
  if (scene && scene->fog_end > 0.0f) memcpy(clear, scene->fog_color, sizeof clear);
  if (env_switch_on(ENV_MAGENTA)) {
    clear[0] = 1.0f;
    clear[1] = 0.0f;
    clear[2] = 1.0f;
  }
  glClearColor(clear[0], clear[1], clear[2], 1.0f);
  if (!scene) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return 0;
  }
  if (scene->models.draw_item_count > 0) postfx_begin_frame(width, height);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return 1;
}

// The projection, the camera, and the fixed state of the 3D part.
void set_view(FrameView* view, const RenderCamera* camera, int width, int height) {
  view->aspect = height ? (float)width / (float)height : 1.0f;
  view->focal = 1.0f / tanf(camera->fov * PI / 360.0f);
  float proj[16] = {0};
  proj[0] = view->focal / view->aspect;
  proj[5] = view->focal;
  proj[10] = -((RENDER_FAR + RENDER_NEAR) / (RENDER_FAR - RENDER_NEAR));
  proj[11] = -1.0f;
  proj[14] = -(2.0f * RENDER_FAR * RENDER_NEAR / (RENDER_FAR - RENDER_NEAR));
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(proj);
  render_set_camera(camera);

  glEnable(GL_DEPTH_TEST);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_NORMALIZE);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
}

// The scene's ambient (white without lights) and its directional lights.
void set_lights(FrameView* view, const RenderScene* scene) {
  view->ambient[0] = view->ambient[1] = view->ambient[2] = view->ambient[3] = 1.0f;
  if (scene->light_count > 0) memcpy(view->ambient, scene->ambient, sizeof(float) * 3);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, view->ambient);
  for (int i = 0; i < RENDER_MAX_LIGHTS; i++) {
    GLenum light = GL_LIGHT0 + i;
    if (i >= scene->light_count) {
      glDisable(light);
      continue;
    }
    const float* d = scene->light_directions[i];
    const float* c = scene->light_colors[i];
    float pos[4] = {-d[0], -d[1], -d[2], 0.0f};
    float diffuse[4] = {c[0], c[1], c[2], 1.0f};
    float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(light, GL_POSITION, pos);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_AMBIENT, black);
    glLightfv(light, GL_SPECULAR, black);
    glEnable(light);
  }
}

// Linear fog between the scene's two fog planes, as eye distances along the camera's forward.
void set_fog(FrameView* view, const RenderScene* scene, const RenderCamera* camera, int fog) {
  float fwd[3];
  camera_forward(camera, fwd);
  float s = fwd[1] * (scene->fog_start - camera->y) - fwd[2] * camera->z;
  float e = fwd[1] * (scene->fog_end - camera->y) - fwd[2] * camera->z;
  view->fog_on = fog != 0 && s < e && scene->fog_end > 0.0f;
  if (view->fog_on) {
    float fc[4] = {scene->fog_color[0], scene->fog_color[1], scene->fog_color[2], 1.0f};
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, fc);
    glFogf(GL_FOG_START, s);
    glFogf(GL_FOG_END, e);
  } else {
    glDisable(GL_FOG);
    s = e = 0.0f;  // handed to ambient occlusion and sprites
  }
  view->fog_start = s;
  view->fog_end = e;
}

// The sky box: around the camera, never culled, behind everything.
void draw_sky(RenderState* state, const FrameView* view, const RenderCamera* camera, double seconds) {
  const RenderScene* scene = state->scene;
  const InstanceTable* models = &scene->models;
  if (scene->sky_instance < 0 || scene->sky_instance >= models->instance_count) return;
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_FOG);
  for (int32_t i = 0; i < models->draw_item_count; i++) {
    const DrawItem* item = &models->draw_items[i];
    if (item->instance != scene->sky_instance || item->mesh >= (uint32_t)models->mesh_count) continue;
    glPushMatrix();
    glTranslatef(camera->x, camera->y, SKY_HEIGHT_SHARE * camera->z);
    glScalef(SKY_SCALE, SKY_SCALE, SKY_SCALE);
    glMultMatrixf(item->matrix.m);
    render_draw_mesh(state, &models->meshes[item->mesh], item->skin, seconds);
    glPopMatrix();
  }
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  if (view->fog_on) glEnable(GL_FOG);
}

// The culling constants of the frustum and the camera's modelview read back.
void set_culling(FrameView* view, const RenderCamera* camera) {
  view->t = tanf(camera->fov * PI / 360.0f);
  view->h = view->aspect * view->t;
  view->kx = sqrtf(view->h * view->h + 1.0f);
  view->ky = sqrtf(view->t * view->t + 1.0f);
  glGetFloatv(GL_MODELVIEW_MATRIX, view->modelview);
}

// Instance pass A: the ground.
void draw_ground(RenderState* state, const FrameView* view, double seconds) {
  const RenderScene* scene = state->scene;
  state->occlusion_active = 0;
  for (int32_t i = 0; i < scene->models.draw_item_count; i++)
    if (scene->models.draw_items[i].instance == scene->ground_instance)
      draw_item(state, &scene->models.draw_items[i], view, seconds, nullptr);
}

// One batch of merged static geometry: the runs of the items in view, neighbours in the index
// list joined into one range. An item is tested once a frame, as drawn one by one.
void draw_batch(RenderState* state, StaticBatches* sb, const StaticBatch* batch, const FrameView* view,
                double seconds) {
  const DrawItem* items = state->scene->models.draw_items;
  uint32_t n = 0;
  for (uint32_t c = batch->first_cell; c < batch->first_cell + batch->cell_count; c++) {
    const StaticCell* cell = &sb->cells[c];
    uint8_t* in_view = &sb->in_view[cell->item];
    if (*in_view == 0) *in_view = item_visible(state, &items[cell->item], view) ? 2 : 1;
    if (*in_view != 2) continue;
    if (n > 0 && sb->ranges[n - 1].first + sb->ranges[n - 1].count == cell->first_index) {
      sb->ranges[n - 1].count += cell->index_count;
    } else {
      sb->ranges[n].first = cell->first_index;
      sb->ranges[n].count = cell->index_count;
      n++;
    }
  }
  render_draw_submesh_ranges(state, &batch->mesh, 0, sb->ranges, n, seconds);
}

// With ambient occlusion, room in the held-back list for every submesh the items drawn one by
// one may hold back, made before the first batch is drawn: a submesh that could not be held back
// would be drawn at once, after its segment's batches and so over geometry later in the list.
// -1 when the list cannot grow: the frame is then drawn one by one, in list order.
int hold_back_room_for_items(RenderState* state) {
  if (!state->occlusion_active) return 0;
  const StaticBatches* sb = state->static_batches;
  const DrawItem* items = state->scene->models.draw_items;
  int64_t need = 0;
  for (uint32_t r = 0; r < sb->residual_count; r++) {
    const uint32_t mesh = items[sb->residual[r]].mesh;
    if (mesh < sb->mesh_count) need += sb->meshes[mesh].held_back;
  }
  return render_hold_back_room(state, need < INT32_MAX ? (int32_t)need : INT32_MAX);
}

// Instance pass B: every instance but the ground and the sky box, in list order. Merged static
// geometry is drawn a segment at a time: the batches of a segment, then its items left one by
// one in list order; a segment ends with an item that blends in place, so each is drawn before
// the opaque geometry that follows it, as in list order. With ambient occlusion translucent
// submeshes are held back until after it.
void draw_instances(RenderState* state, const FrameView* view, double seconds) {
  const RenderScene* scene = state->scene;
  state->occlusion_active = gtao_enabled();
  state->held_back_stuck = 0;
  if (static_batches_update(state) == 0 && hold_back_room_for_items(state) == 0) {
    StaticBatches* sb = state->static_batches;
    if (sb->item_count) std::memset(sb->in_view, 0, sb->item_count);
    uint32_t b = 0;
    for (uint32_t r = 0; r < sb->residual_count; r++) {
      int32_t i = sb->residual[r];
      for (; b < sb->batch_count && sb->batches[b].segment <= sb->segment[i]; b++)
        draw_batch(state, sb, &sb->batches[b], view, seconds);
      const DrawItem* item = &scene->models.draw_items[i];
      const uint8_t* skip = sb->merged[i] ? sb->skip + sb->meshes[item->mesh].skip_at : nullptr;
      draw_item(state, item, view, seconds, skip);
    }
    for (; b < sb->batch_count; b++) draw_batch(state, sb, &sb->batches[b], view, seconds);
    return;
  }
  for (int32_t i = 0; i < scene->models.draw_item_count; i++) {
    const DrawItem* item = &scene->models.draw_items[i];
    if (item->instance == scene->ground_instance || item->instance == scene->sky_instance) continue;
    draw_item(state, item, view, seconds, nullptr);
  }
}

// Effect shapes: every mesh of the particle's shape, with its matrix.
void draw_effect_shapes(RenderState* state, double seconds) {
  const RenderScene* scene = state->scene;
  if (!scene->shape_particles || !scene->effect_shape_meshes || !scene->effect_shape_mesh_counts) return;
  for (int32_t i = 0; i < scene->shape_particle_count; i++) {
    const ShapeParticle* sp = &scene->shape_particles[i];
    // Only the shapes whose parts were decoded have meshes: the library may name more.
    if (sp->shape < 0 || sp->shape >= scene->effect_shape_count) continue;
    int32_t n = scene->effect_shape_mesh_counts[sp->shape];
    if (n > FX_SHAPE_MAX_PARTS) n = FX_SHAPE_MAX_PARTS;
    glPushMatrix();
    glMultMatrixf(sp->matrix.m);
    for (int32_t k = 0; k < n; k++)
      render_draw_mesh(state, &scene->effect_shape_meshes[(size_t)sp->shape * FX_SHAPE_MAX_PARTS + k], nullptr,
                       seconds);
    glPopMatrix();
  }
}

// Ambient occlusion, then the translucent submeshes held back for it, each with its own
// modelview.
void draw_occlusion(RenderState* state, const FrameView* view, double seconds) {
  if (!state->occlusion_active) return;
  gtao_apply(RENDER_NEAR, RENDER_FAR, view->focal / view->aspect, view->focal, view->fog_start, view->fog_end);
  state->occlusion_active = 0;
  glPushMatrix();
  for (int32_t i = 0; i < state->held_back_count; i++) {
    const DeferredSubmesh* d = &state->held_back[i];
    glLoadMatrixf(d->modelview.m);
    render_draw_submesh(state, d->mesh, d->skin, d->submesh, d->vertex_base, seconds);
  }
  glPopMatrix();
  state->held_back_count = 0;
}

// The end of the 3D part: the arrays and culling off.
void end_arrays() {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisable(GL_CULL_FACE);
}

}  // namespace

void render_draw_frame(RenderState* state, const int size[2], const RenderCamera* camera, double seconds,
                       int fog) {
  int width = size[0], height = size[1];
  if (!begin_frame(state, width, height)) return;
  const RenderScene* scene = state->scene;
  FrameView view;
  set_view(&view, camera, width, height);
  set_lights(&view, scene);
  set_fog(&view, scene, camera, fog);
  glEnableClientState(GL_VERTEX_ARRAY);
  draw_sky(state, &view, camera, seconds);
  set_culling(&view, camera);
  draw_ground(state, &view, seconds);
  if (scene->shadow_buffer) render_draw_decals(state, 0);
  draw_instances(state, &view, seconds);
  draw_effect_shapes(state, seconds);
  draw_occlusion(state, &view, seconds);
  render_draw_water(state, camera);
  if (scene->shadow_buffer) {
    render_draw_decals(state, 1);
    render_draw_decals(state, 2);
  }
  end_arrays();
  if (scene->particle_quads && scene->particle_quad_count > 0)
    render_draw_sprites(state, scene->particle_quads, scene->particle_quad_count, camera, view.fog_start,
                        view.fog_end, 1);
  if (scene->debug_sphere_count != 0) draw_debug_spheres(scene);
  postfx_end_frame();
  if (scene->overlay_items && scene->overlay_item_count > 0) render_draw_overlay(state, width, height, seconds);
}
