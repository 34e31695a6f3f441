#include "game/host_callbacks.h"

#include <cmath>
#include <cstdio>

#include "common/trace.h"
#include "model/instance.h"
#include "building/buildings.h"
#include "game/flow_hooks.h"
#include "game/game.h"
#include "military/units.h"
#include "render/fx/effect_manager.h"
#include "street/edibles.h"
#include "world/collision.h"
#include "world/world.h"
#include "world/world_files.h"

namespace {

Game* game_of(void* ctx) { return (Game*)ctx; }

World* world_of(void* ctx) { return ctx ? &game_of(ctx)->world : nullptr; }

WorldFiles* files_of(void* ctx) { return ctx ? world_of(ctx)->files : nullptr; }

const ModelNameIndex* models_of(void* ctx) {
  WorldFiles* f = files_of(ctx);
  return f ? &f->models : nullptr;
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The cell behind a window, when the building and the row exist and the building module
// knows the cell.
int cell_info(void* ctx, int32_t building, int32_t row, int32_t column, WorldCellInfo* out) {
  World* w = world_of(ctx);
  if (!w || building < 0 || building >= w->scene.building_count || row < 0 || column < 0) return -1;
  return building_cell_info(&w->scene, building, row, column, out);
}

}  // namespace

void host_ops_fill_street(StreetHostOps* ops, Game* g) {
  *ops = StreetHostOps{world_cb_model_bounds_box, world_cb_model_bounds_sphere, world_cb_find_set, g};
}

void host_ops_fill_edibles(EdiblesHostOps* ops, Game* g) {
  *ops = EdiblesHostOps{world_cb_find_set_in_file, world_cb_cell_kind, world_cb_cell_position,
                        world_cb_cell_position_sunk, nullptr, g};
}

void host_ops_fill_units(UnitHostOps* ops, Game* g) {
  *ops = UnitHostOps{world_cb_find_set_in_file,    world_cb_zero_clip_length, nullptr, world_cb_model_bounds_box,
                     world_cb_model_bounds_sphere, world_cb_point_in_view,    world_cb_effect_info, g};
}

void host_ops_fill_traffic(TrafficHostOps* ops, Game* g) {
  *ops = TrafficHostOps{world_cb_find_set_in_file, world_cb_model_bounds_box, world_cb_model_bounds_sphere, nullptr,
                        world_cb_effect_info, g};
}

void host_ops_fill_parade(ParadeHostOps* ops, Game* g) {
  *ops = ParadeHostOps{world_cb_find_set_in_file, world_cb_model_bounds_box, world_cb_model_bounds_sphere, nullptr,
                       world_cb_clip_length, g};
}

void host_ops_fill_rail(RailHostOps* ops, Game* g) {
  *ops = RailHostOps{world_cb_find_set_in_file, world_cb_model_bounds_box, world_cb_model_bounds_sphere, g};
}

void host_ops_fill_ai(AiHostOps* ops, Game* g) {
  World* w = g ? &g->world : nullptr;
  *ops = AiHostOps{world_cb_find_set_in_file,
                   world_cb_zero_clip_length,
                   nullptr,
                   world_cb_model_bounds_box,
                   world_cb_model_bounds_sphere,
                   world_cb_point_in_view,
                   world_cb_load_weapon,
                   world_cb_fire_weapon,
                   w ? w->generator_flags : nullptr,
                   w ? &w->generator_counter : nullptr,
                   g};
}

void host_ops_fill_flow(FlowHostOps* ops, Game* g) {
  *ops = FlowHostOps{world_cb_find_set_in_file, nullptr, world_cb_reveals_done, nullptr, nullptr, g};
}

void host_ops_fill_backdrop(BackdropResolver* resolver, Game* g) {
  *resolver = BackdropResolver{world_cb_find_set, world_cb_backdrop_bounds, g};
}

PropertySet* world_cb_find_set(PropertySet* out, void* ctx, const char* set_name) {
  return world_cb_people_find_set(out, files_of(ctx), set_name);
}

PropertySet* world_cb_find_set_in_file(PropertySet* out, void* ctx, const char* file_name, const char* set_name) {
  WorldFiles* f = files_of(ctx);
  if (!f) {
    *out = PropertySet{};
    return out;
  }
  return world_files_find_set_in(out, f, file_name, set_name);
}

PropertySet* world_cb_people_find_set(PropertySet* out, void* files, const char* set_name) {
  if (!files) {
    *out = PropertySet{};
    return out;
  }
  return world_files_find_set(out, (WorldFiles*)files, set_name);
}

int32_t world_cb_model_bounds_box(void* ctx, const char* model, Vec3* low, Vec3* high) {
  const ModelNameIndex* m = models_of(ctx);
  return m && model_bounds_box(m, model, low, high) == 0 ? 1 : 0;
}

int32_t world_cb_model_bounds_sphere(void* ctx, const char* model, Vec3* centre, float* radius) {
  const ModelNameIndex* m = models_of(ctx);
  return m && model_bounds_sphere(m, model, centre, radius) == 0 ? 1 : 0;
}

int32_t world_cb_backdrop_bounds(void* ctx, const char* model, Vec3* low, Vec3* high) {
  return world_cb_model_bounds_box(ctx, model, low, high) ? 0 : -1;
}

float world_cb_clip_length(void* ctx, const char* clip, const char* skeleton) {
  const ModelNameIndex* m = models_of(ctx);
  return m ? anim_clip_length(m, clip, skeleton) : 0.0f;
}

float world_cb_zero_clip_length(void*, const char*, const char*) { return 0.0f; }

int32_t world_cb_cell_kind(void* ctx, int32_t building, int32_t row, int32_t column) {
  WorldCellInfo c{};
  return cell_info(ctx, building, row, column, &c) == 0 ? c.level : -1;
}

int32_t world_cb_cell_position(void* ctx, int32_t building, int32_t row, int32_t column, Vec3* out) {
  WorldCellInfo c{};
  if (cell_info(ctx, building, row, column, &c) != 0) return 0;
  *out = {c.position[0], c.position[1], c.position[2]};
  return 1;
}

int32_t world_cb_cell_position_sunk(void* ctx, int32_t building, int32_t row, int32_t column, Vec3* out) {
  WorldCellInfo c{};
  if (cell_info(ctx, building, row, column, &c) != 0 || !(c.sway_time > 0.0f)) return 0;
  *out = {c.position[0] + c.sway, c.position[1], c.position[2]};
  return 1;
}

int32_t world_cb_point_in_view(void* ctx, const float* point, float margin) {
  const World* w = world_of(ctx);
  if (!w || !point) return 0;
  // The camera pose: position, right, forward, up, vertical field of view in radians.
  const float* pose = w->camera_pose;
  const float d[3] = {point[0] - pose[0], point[1] - pose[1], point[2] - pose[2]};
  float a = dot3(pose + 6, d);
  if (a < -margin) return 0;
  float half = pose[12] > 0.0f ? pose[12] / 2.0f : VIEW_DEFAULT_HALF_ANGLE;
  float reach = (a > VIEW_MIN_DEPTH ? a : VIEW_MIN_DEPTH) * std::tan(half);
  return std::fabs(dot3(pose + 3, d)) - margin <= 4.0f * reach / 3.0f && std::fabs(dot3(pose + 9, d)) - margin <= reach
             ? 1
             : 0;
}

int32_t world_cb_effect_info(void* ctx, const char* name, Vec3* direction, float* radius, float* reach,
                             float* lifetime, int32_t* relative) {
  const World* w = world_of(ctx);
  if (!w || !w->effect_manager || !w->effect_manager->library || !name) return 0;
  EffectRod rod;
  if (!fxlib_bounds(w->effect_manager->library, name, &rod)) return 0;
  if (direction) *direction = {rod.direction[0], rod.direction[1], rod.direction[2]};
  if (radius) *radius = rod.radius;
  if (reach) *reach = rod.reach;
  if (lifetime) *lifetime = rod.longest_cycle;
  if (relative) *relative = rod.loops;
  return 1;
}

int32_t world_cb_load_weapon(void* ctx, Weapon* weapon, PropertySet set) {
  World* w = world_of(ctx);
  if (!w || !w->units) return 0;
  return units_weapon_load(w->units, weapon, set);
}

void world_cb_fire_weapon(void* ctx, Weapon* weapon, int32_t may_fire, const float* muzzle, const float* direction,
                          const Mat4* frame, int32_t target, float dt, uint32_t owner_tag) {
  World* w = world_of(ctx);
  if (!w || !w->units) return;
  uint32_t tag = (owner_tag & 0xFFFFFFu) | ((uint32_t)COLLIDER_AI << 24);
  units_weapon_fire_for(w->units, weapon, may_fire, muzzle, direction, frame, target, dt, tag);
}

int32_t world_cb_spawn_unit(void* ctx, const char* name, const float* position) {
  World* w = world_of(ctx);
  if (!w || !w->units || !name) return -1;
  return units_spawn_at(w->units, name, position);
}

int32_t world_cb_reveals_done(void* ctx) {
  Game* g = game_of(ctx);
  return g ? game_reveals_done(g) : 1;
}

// Buildings described for the cryotube trace.
static constexpr int CRYOTUBE_SUMMARIES = 64;

void world_place_cryotubes(Game* g) {
  World* w = &g->world;
  const int count = w->pending_cryotube_count < WORLD_MAX_CRYOTUBES ? w->pending_cryotube_count : WORLD_MAX_CRYOTUBES;
  for (int i = 0; i < count && w->edibles; i++) {
    const WorldCryotube* c = &w->pending_cryotubes[i];
    if (c->building < 0 || c->building >= w->scene.building_count) continue;
    const int r = edibles_place_cryotube(w->edibles, c->building, c->floor, c->cell);
    if (!trace_on(TRACE_ALL)) continue;
    static BuildingSummary summaries[CRYOTUBE_SUMMARIES];
    const int n = buildings_summaries(&w->scene, summaries, CRYOTUBE_SUMMARIES);
    const BuildingSummary* b = c->building < n ? &summaries[c->building] : nullptr;
    std::printf("  cryotube: building %d (%d storeys, %d wide), floor %d, cell %d: %s\n", c->building,
                b ? b->storey_count : 0, b ? b->front_columns : 0, c->floor, c->cell, r >= 0 ? "placed" : "no such cell");
  }
  w->pending_cryotube_count = 0;
}
