#include "app/frame_lists.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/frontend_models.h"
#include "game/game_huds.h"
#include "app/game_record.h"
#include "building/buildings.h"
#include "gui/gui.h"
#include "hud/hud.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"
#include "shell/shell.h"
#include "shell/shell_draw.h"
#include "world/collision.h"
#include "world/world_animate.h"

namespace {

const float DEGREES_PER_RADIAN = 57.29578f;
const float DEFAULT_SHADOW_SIZE = 3.0f;

void particles(GameRecord* g, RenderScene* scene) {
  EffectManager* fx = g->play.world.effect_manager;
  scene->particle_quads = g->particle_quads;
  scene->particle_quad_count = fx ? fx_export_particles(fx, g->particle_quads, FX_MAX_PARTICLE_QUADS) : 0;
}

// The decal shadow of one instance from its "ShadowData" set.
void instance_decal(GameRecord* g, const ModelInstance* inst) {
  PropertySet set = inst->shadow_data;
  DecalShadowParams params;
  shadow_decal_defaults(&params);
  if (const char* texture = props_find_string(set, "Texture|TextureName")) params.texture = texture;
  // The shade's strength is a scale, the heights and the rect distances: held (no number as the
  // default, a rect's as 0), so that the decal's corners and shade stay numbers.
  params.intensity = props_find_distance(set, "Intensity", params.intensity);
  params.max_height = props_find_distance(set, "MaxHeight", params.max_height);
  params.full_height = props_find_distance(set, "FullHeight", params.full_height);
  params.extra_projection_height = props_find_distance(set, "ExProjHeight", params.extra_projection_height);
  Property numbers[5];
  PropertySet rect = props_find_set(set, "ShadowRect");
  if (rect.offset && props_list_kind2(rect, numbers, 5) == 4)
    for (int k = 0; k < 4; k++) params.rect[k] = props_value_distance(numbers[k]);
  const float* m = inst->world_matrix.m;
  Vec3 x = {m[0], m[1], m[2]}, y = {m[4], m[5], m[6]}, z = {m[8], m[9], m[10]}, t = {m[12], m[13], m[14]};
  shadow_emit_decal(&g->shadow_buffer, &g->blob_shadow, &params, &x, &y, &z, &t);
}

// The blob under one monster, faded in or out by the step: centred by the monster's scale
// and the collision offsets its move events set, laid on the wall it climbs or the roof under it.
// The monster data names no shadow offsets, size or shadow node: they count as 0, 3 and none.
void monster_blob(GameRecord* g, int k, float fade_step) {
  World* w = &g->play.world;
  const MonsterSlot* slot = &g->play.slots[k];
  float h = slot->heading / DEGREES_PER_RADIAN;
  float c = cosf(h), s = sinf(h);
  const float scale = slot->scale > 0.0f ? slot->scale : 1.0f;
  const float right = slot->centre_adjust[1], forward = slot->centre_adjust[0];
  float centre[3] = {slot->x + scale * (right * c - forward * s), slot->y + scale * (right * s + forward * c), slot->z};
  float body[3] = {slot->x, slot->y, slot->z};
  float radius = scale * DEFAULT_SHADOW_SIZE;
  float wall[6], roof[6];
  const bool climbing = slot->mode == 5;
  const bool has_wall = climbing && buildings_box(&w->scene, slot->attach.building, wall) == 0;
  CollisionProbe probe{};
  probe.x = slot->x;
  probe.y = slot->y;
  probe.z = slot->z;
  probe.yaw = slot->heading;
  const int under = collworld_block_at(&w->collision, &probe);
  const bool has_roof = under >= 0 && buildings_box(&w->scene, under, roof) == 0;
  MonsterShadowState* state = &w->monster_shadows[k];
  shadow_monster_fade(state, fade_step, centre, body, radius, climbing, has_wall ? wall : nullptr,
                      has_roof ? roof : nullptr);
  Vec3 x = {c, s, 0.0f}, y = {-s, c, 0.0f}, z = {0.0f, 0.0f, 1.0f};
  shadow_emit_monster(&g->shadow_buffer, &g->blob_shadow, state, &x, &y, &z, radius);
}

void shadows(GameRecord* g, RenderScene* scene, float fade_step) {
  World* w = &g->play.world;
  // The geometry takes the main loop's own style, set once; the world's style (reloaded with
  // each block) is the building lighting's.
  if (!g->blob_shadow.texture) shadow_blob_style_init(&g->blob_shadow);
  shadow_buffer_clear(&g->shadow_buffer);
  scene->shadow_buffer = &g->shadow_buffer;
  scene->decal_textures = g->fx_bundle_ok ? &g->fx_bundle : nullptr;
  // Only the sun-occlusion grid needs a world; without one the scene has no instance and no
  // monster row, so the decals and blobs below find nothing.
  if (w->exists) {
    for (int32_t i = 0; i < w->scene.building_count && i < SHADOW_GRID_MAX_BUILDINGS; i++) {
      float box[6];
      if (buildings_box(&w->scene, i, box) == 0 && box[5] != w->shadow_grid.heights[i])
        shadow_grid_set_height(&w->shadow_grid, i, box);
    }
    shadow_emit_grid(&g->shadow_buffer, &w->shadow_grid, &g->blob_shadow);
  }

  const InstanceTable* table = &scene->models;
  for (int32_t i = 0; i < table->instance_count; i++) {
    const ModelInstance* inst = &table->instances[i];
    if (inst->shadow_data.offset && !inst->hidden) instance_decal(g, inst);
  }

  // The players, and the next slot while a hidden monster's reveal walk occupies it.
  int players = w->player_count < 0 ? 0 : w->player_count > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS : w->player_count;
  int slots = players;
  if (slots < GAME_MAX_PLAYERS && g->play.world.reveal_slot == slots && g->play.slots[slots].in_play) slots++;
  const WorldScene* ws = &w->scene;
  for (int k = 0; k < slots && g->play.game_camera_flag; k++) {
    if (k >= ws->monster_row_count) break;
    int body = ws->monster_rows[k].body;
    if (body < 0 || body >= table->instance_count || table->instances[body].hidden) continue;
    monster_blob(g, k, fade_step);
  }
}

void trace_lists(const GameRecord* g, const RenderScene* scene) {
  int tris[3] = {0, 0, 0};
  const ShadowBatchBuffer* b = &g->shadow_buffer;
  for (int32_t i = 0; i < b->batch_count; i++)
    if (b->batches[i].kind >= 0 && b->batches[i].kind <= 2) tris[b->batches[i].kind] += b->batches[i].vertex_count / 3;
  std::printf("shadows: %d ground, %d decal, %d wall triangles; grid %s, blob fade %.2f\n", tris[0], tris[1], tris[2],
              g->play.world.shadow_grid.enabled ? "on" : "off", g->play.world.monster_shadows[0].ground_fade);
  const EffectManager* fx = g->play.world.effect_manager;
  if (!fx) return;
  const ParticleQuad* q = scene->particle_quad_count > 0 ? &scene->particle_quads[0] : nullptr;
  std::printf("particles %d, quads %d (first at %.1f %.1f %.1f, size %.2f, alpha %.2f)\n", fx_particle_count(fx),
              scene->particle_quad_count, q ? q->centre[0] : 0.0f, q ? q->centre[1] : 0.0f, q ? q->centre[2] : 0.0f,
              q ? q->width : 0.0f, q ? q->color[3] : 0.0f);
}

// The HUDs' items (the other views first, the main HUD on top), then the overlay shell's
// while its card dialog or its autosave icon is up, with the 3-D views of its effects.
void overlay_items(GameRecord* g, RenderScene* scene, int width, int height) {
  int n = game_huds_draw(&g->play, width, height);
  Shell* busy = g->play.overlay_shell && shell_card_busy(g->play.overlay_shell) ? g->play.overlay_shell : nullptr;
  if (busy) n += gui_build_draw_items(busy, g->play.overlay_items + n, GAME_OVERLAY_ITEMS - n);
  scene->overlay_items = n > 0 ? g->play.overlay_items : nullptr;
  scene->overlay_item_count = n;
  frontend_build_model_list(g, busy, scene);
}

}  // namespace

void frame_view_basis(const RenderCamera* v, float right[3], float forward[3], float up[3]) {
  if (v->explicit_basis) {
    memcpy(right, v->right, 12);
    memcpy(forward, v->forward, 12);
    memcpy(up, v->up, 12);
    return;
  }
  forward[0] = cosf(v->pitch) * cosf(v->yaw);
  forward[1] = cosf(v->pitch) * sinf(v->yaw);
  forward[2] = sinf(v->pitch);
  right[0] = sinf(v->yaw);
  right[1] = -cosf(v->yaw);
  right[2] = 0.0f;
  up[0] = right[1] * forward[2] - right[2] * forward[1];
  up[1] = right[2] * forward[0] - right[0] * forward[2];
  up[2] = right[0] * forward[1] - right[1] * forward[0];
}

void frame_lists_build(GameRecord* g, const FrameListsInput* in) {
  RenderScene* scene = &g->play.world.scene.render;
  // The skinned vertices of this frame (the animation passes only keep their matrices).
  instances_skin(&g->play.world.scene);
  particles(g, scene);
  shadows(g, scene, in->fade_step);
  if (in->trace) trace_lists(g, scene);
  EffectManager* fx = g->play.world.effect_manager;
  scene->shape_particles = g->shape_particles;
  scene->shape_particle_count = fx ? fx_export_shapes(fx, g->shape_particles, FX_MAX_SHAPE_PARTICLES) : 0;
  scene->effect_shape_meshes = &g->effect_shapes[0][0];
  scene->effect_shape_mesh_counts = g->effect_shape_counts;
  scene->effect_shape_count = GAME_EFFECT_SHAPE_GROUPS;
  if (in->view) g->frame_camera = *in->view;
  overlay_items(g, scene, in->width, in->height);
}
