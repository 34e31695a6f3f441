#include "monster/monster_slot.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/names.h"
#include "common/text_number.h"
#include "common/trace.h"
#include "model/instance.h"
#include "monster/monster_props.h"
#include "render/fx/effect_manager.h"
#include "world/collision.h"
#include "world/monster_anim.h"
#include "world/water.h"
#include "world/world_files.h"
#include "world/world.h"

void monster_foot_point(const MonsterSlot* slot, float* x, float* y, float* z) {
  const float s = slot->scale > 0.0f ? slot->scale : 1.0f;
  float sh, ch;
  sincos_cache(&slot->heading_trig, slot->heading * 0.017453292f, &sh, &ch);
  const float* t = slot->graph.tuning;
  const float a = (t[MDATA_TUNING_COLLISION_RIGHT] + slot->centre_adjust[1]) * s;
  const float b = (t[MDATA_TUNING_COLLISION_FACING] + slot->centre_adjust[0]) * s;
  *x = slot->x + a * ch - b * sh;
  *y = slot->y + a * sh + b * ch;
  *z = slot->z;
}

static void clear_monster_state(MonsterSlot* slot) {
  memset(&slot->channels, 0, sizeof slot->channels);
  memset(slot->velocity, 0, sizeof slot->velocity);
  memset(slot->root_motion, 0, sizeof slot->root_motion);
  slot->mirrored = slot->mirror_request = 0;
  // The rail reaction state and the human form's person go too: a person index kept from the
  // last block would name a person of the new one.
  for (int i = 0; i < MONSTER_HOLDS; i++) slot->holds[i] = -1;
  slot->holds[HOLD_REQUESTED_NODE] = 0;
  slot->holds[HOLD_RAIL_STATE] = 0;
  slot->requested_action = -1;
  slot->blow_rise[1] = slot->blow_turn[2] = 0.0f;
  slot->dead = 0;
  slot->dead_time = 0.0f;
  slot->respawn_fall = 0;
  slot->scale = 1.0f;
  slot->scale_blend[1] = 1.0f;
  slot->scale_blend[3] = 0.0f;
  slot->ground_friction = 50.0f;
  slot->air_hit_count = 0;
  slot->planner_driven = 0;
  movereq_clear_all(&slot->moves);
  slot->last_stick[0] = slot->last_stick[1] = 0.0f;
  memset(slot->steer_velocity, 0, sizeof slot->steer_velocity);
  memset(slot->body_adjust, 0, sizeof slot->body_adjust);
  memset(slot->centre_adjust, 0, sizeof slot->centre_adjust);
  slot->roof_cache_valid = slot->water_cache_valid = 0;
  slot->water_cache = slot->previous_water = nullptr;
  slot->step = MonsterStepRecord{};
  slot->landed = 0;
  slot->hold_linger = 0.0f;
  slot->double_jump_used = slot->spin_count = 0;
  slot->pending_turn = 0.0f;
  slot->z = 0.0f;
  slot->mode = 0;
  slot->gravity_off = 0;
  slot->variant = -1;
}

// What the monster's property sets give for the block: the footstep effects and the rage
// effect ("MonsterFx"), the lift node and the feet ("MiscData").
static void setup_from_properties(MonsterSlot* slot, World* world) {
  const PropertySet fx = monster_get_properties(slot, world, "MonsterFx");
  const PropertySet misc = monster_get_properties(slot, world, "MiscData");
  monster_feet_setup(slot, world, misc);
  slot->tail = TailChain{};
  footfx_from_props(&slot->foot_fx, fx);
  const char* rage = props_find_string(fx, "RageFx");
  snprintf(slot->rage_fx_name, sizeof slot->rage_fx_name, "%s", rage ? rage : "");
  const char* lift = props_find_string(misc, "LiftNodeName");
  snprintf(slot->lift_node_name, sizeof slot->lift_node_name, "%s", lift ? lift : "");
}

static PropertySet* find_in_city_file(PropertySet* out, void* ctx, const char* file_name, const char* set_name) {
  return world_files_find_set_in(out, ((World*)ctx)->files, file_name, set_name);
}

// The weapons the monster carries in this block: the running fire effects of the last stop,
// then the list is read again from its "WeaponList" set.
static void setup_weapons(MonsterSlot* slot, World* world) {
  for (int i = 0; i < slot->weapons.count && i < MONSTER_WEAPONS; i++) {
    MonsterWeapon* w = &slot->weapons.weapons[i];
    if (w->fire_effect_handle >= 0 && world->effect_manager) fx_stop(world->effect_manager, w->fire_effect_handle);
    w->fire_effect_handle = -1;
  }
  monster_weapons_load(&slot->weapons, monster_get_properties(slot, world, "WeaponList"), find_in_city_file, world);
}

// The face layer and head look for the block.
static void setup_face(MonsterSlot* slot, World* world) {
  slot->face_playing = nullptr;
  slot->face_clip_time = 0.0f;
  face_queue_clear(&slot->face);
  slot->head_look = HeadLook{};
  head_look_limits_init(&slot->head_look.limits);
  monster_set_face(slot, world, "Expression_Idle", 0, 1, 0);
}

void monster_release(MonsterSlot* slot) {
  if (slot->next_hops_loaded) mdata_free_next_hops(&slot->next_hops);
  slot->next_hops_loaded = 0;
  if (!slot->set_up) return;
  mgraph_free(&slot->player);
  mdata_free(&slot->graph);
  slot->set_up = 0;
}

static int name_is(const MonsterSlot* slot, const char* name) {
  return slot->name && names_equal_nocase(slot->name, name);
}

// The horizontal axis of the root bone's rest rotation whose direction gives a clip's root yaw:
// axis 0 unless axis 1 lies flatter, then axis 2 when that lies flatter still.
static int root_axis_of(const ModelInstance* inst) {
  if (!inst || !inst->skeleton.nodes) return 0;
  for (uint32_t i = 0; i < inst->skeleton.bone_count; i++) {
    if (inst->skeleton.nodes[i].parent >= 0) continue;
    Mat3 m;
    mat3_from_quat(&inst->skeleton.nodes[i].rotation, &m);
    int c = std::fabs(m.m[2]) > std::fabs(m.m[5]) ? 1 : 0;
    if (std::fabs(m.m[3 * c + 2]) > std::fabs(m.m[8])) c = 2;
    return c;
  }
  return 0;
}

void monster_setup(MonsterSlot* slot, World* world) {
  if (world) slot->world = world;
  monster_stop_script_effects(slot, world);
  monster_stop_node_effects(slot, world);
  monster_stop_fire_effects(slot, world);
  if (slot->rage_effect_running && world && world->effect_manager) fx_kill(world->effect_manager, slot->rage_effect);
  slot->rage_effect_running = 0;
  // Only the fire-breathing monster arms its fire effects.
  slot->fire_state = slot->monster_index >= 0 && name_is(slot, "Brask") ? 1 : 0;
  if (slot->set_up) {
    mgraph_free(&slot->player);
    mdata_free(&slot->graph);
    slot->set_up = 0;
  }
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = world ? mslot_usable(&world->scene, slot->player_index, &inst) : nullptr;
  if (!row || !row->model_bundle || mdata_parse(row->model_bundle, &slot->graph) != 0) return;
  slot->set_up = 1;
  slot->rage_fx_name[0] = slot->lift_node_name[0] = '\0';

  if (slot->next_hops_loaded) mdata_free_next_hops(&slot->next_hops);
  slot->next_hops_loaded = mdata_load_next_hops(row->model_bundle, &slot->next_hops) == 0;

  int32_t start = name_list_find(&slot->graph, "Ground_Idle");
  if (start < 0) start = 0;
  mgraph_init(&slot->player, &slot->graph, start);

  slot->hand_reach = slot->monster_index >= 0 && name_is(slot, "Mossica") ? 0.5f : 0.75f;
  clear_monster_state(slot);
  const float t3 = slot->graph.tuning[MDATA_TUNING_T3];
  slot->health = t3 > 0.0f ? t3 : MONSTER_DEFAULT_HEALTH;
  // A number that does not parse gives 0 hit points, as a plain decimal read would; one beyond
  // the hit points move data can give is held at their end, so that blows still use it up.
  if (const char* hp = getenv("GORVATH_HP")) {
    while (isspace((unsigned char)*hp)) hp++;
    float v = 0.0f;
    text_read_float(hp, &v, &hp);
    slot->health = float_within(v, -MDATA_HIT_POINTS_MAX, MDATA_HIT_POINTS_MAX, 0.0f);
  }
  slot->energy = 0.0f;
  monster_actions_reset(slot);
  monster_climb_reset(slot);
  // The player's own camera-shake entry: 0 for the first player, player + 7 for the others.
  const int shake = slot->player_index == 0 ? 0 : slot->player_index + 7;
  if (shake >= 0 && shake < CAM_SHAKE_SLOTS) memset(&world->camera_shakes[shake], 0, sizeof world->camera_shakes[shake]);
  slot->camera_right[0] = world->camera_pose[3];
  slot->camera_right[1] = world->camera_pose[4];
  slot->camera_forward[0] = world->camera_pose[6];
  slot->camera_forward[1] = world->camera_pose[7];
  slot->root_axis = root_axis_of(inst);
  setup_from_properties(slot, world);
  setup_weapons(slot, world);
  setup_face(slot, world);
}

void monster_setup_for_block(MonsterSlot* slot, World* world, int continuing) {
  const int planner = slot->planner_driven;
  const float health = slot->health, energy = slot->energy;
  const EnergyRecord energy_state = slot->energy_state;
  const MoveRequestQueue moves = slot->moves;
  monster_setup(slot, world);
  if (slot->set_up && trace_on(TRACE_ALL))
    printf("properties %s%s\n", slot->graph.model_name ? slot->graph.model_name : "-",
           monster_is_female(slot, world) ? ", female" : "");
  if (!continuing) return;
  slot->planner_driven = planner;
  // The queued requests go on into the next block; its buildings are new, so the behaviour
  // chooses again.
  slot->moves = moves;
  slot->moves.target_building = -1;
  slot->moves.avoided_building = -1;
  slot->moves.attack_point_set = 0;
  slot->moves.cell_chosen = 0;
  // A monster that ended the last block with no health left starts afresh.
  if (health > 0.0f) {
    slot->health = health;
    slot->energy = energy;
    // The energy and rage carry on; the abilities and cheats are the set-up's.
    slot->energy_state.energy = energy_state.energy;
    slot->energy_state.raging = energy_state.raging;
    slot->energy_state.rage_time = energy_state.rage_time;
    slot->energy_state.multiplier = energy_state.multiplier;
    slot->energy_state.multiplier_time = energy_state.multiplier_time;
    // A rage carried into the next block shows its effect again.
    if (slot->set_up && energy_state.raging) monster_rage_effect(slot, world, 1);
  }
}

int monster_body_spheres(const MonsterSlot* slot, const World* world, float (*out)[4]) {
  return slot->set_up ? monster_collision_spheres(slot, world, out, MONSTER_BODY_SPHERES) : 0;
}

namespace {

// The foot point, worked out when first needed: the roof and water lookups of one ground
// question share it (nothing they change moves it).
struct FootPoint {
  bool known = false;
  float p[3];
};

const float* foot_of(const MonsterSlot* slot, FootPoint* f) {
  if (!f->known) {
    monster_foot_point(slot, &f->p[0], &f->p[1], &f->p[2]);
    f->known = true;
  }
  return f->p;
}

int roof_under_feet(MonsterSlot* slot, World* world, FootPoint* foot) {
  if (slot->roof_cache_valid) return slot->roof_cache;
  slot->roof_cache_valid = 1;
  slot->roof_cache = -1;
  if (!world || slot->dead || slot->health <= 0.0f) return -1;
  const float* f = foot_of(slot, foot);
  const Vec3 c = {f[0], f[1], f[2]};
  const int32_t b = collworld_nearest_block(&world->collision, &c, 0.0f, 0.0f, nullptr);
  // The roof may lie any distance below the feet, but at most this far above them.
  if (b >= 0 && b < world->collision.region_count && world->collision.regions[b].max[2] - slot->z <= 5.0f)
    slot->roof_cache = b;
  return slot->roof_cache;
}

int water_at_feet(MonsterSlot* slot, World* world, FootPoint* foot) {
  if (!world) return -1;
  WorldScene* scene = &world->scene;
  if (slot->water_cache_valid) {
    if (!slot->water_cache) return -1;
    for (int i = 0; i < scene->water_count && i < WORLD_MAX_WATER_SURFACES; i++)
      if (scene->water[i] == slot->water_cache) return i;
  }
  slot->water_cache_valid = 1;
  slot->water_cache = nullptr;
  // A monster hanging on a face is in water only in the planner's class 7; otherwise nodes of
  // class 1 never stand in water.
  const int node = slot->player.node;
  int cls = MDATA_DEFAULT_CLASS;
  if (slot->next_hops_loaded && node >= 0 && node < slot->next_hops.node_count) cls = slot->next_hops.classes[node];
  if (slot->attach.mounted ? cls != 7 : cls == 1) return -1;

  const float s = slot->scale > 0.0f ? slot->scale : 1.0f;
  const float r = s * (slot->graph.tuning[MDATA_TUNING_COLLISION_RADIUS] > 0.0f
                           ? slot->graph.tuning[MDATA_TUNING_COLLISION_RADIUS] : MONSTER_DEFAULT_RADIUS);
  const float h = s * (slot->graph.tuning[MDATA_TUNING_COLLISION_HEIGHT] > 0.0f
                           ? slot->graph.tuning[MDATA_TUNING_COLLISION_HEIGHT] : MONSTER_DEFAULT_HEIGHT);
  const float* f = foot_of(slot, foot);
  float point[3] = {f[0], f[1], f[2]};
  point[2] += h + (slot->mode == 1 && slot->z > 3.0f ? 3.0f : 0.0f);
  const float half[3] = {r, r, h};
  int found = -1;
  for (int i = 0; i < scene->water_count && i < WORLD_MAX_WATER_SURFACES; i++)
    if (scene->water[i] && water_box_overlaps(scene->water[i], point, half)) found = i;
  slot->water_cache = found >= 0 ? scene->water[found] : nullptr;
  if (slot->water_cache != slot->previous_water && trace_on(TRACE_ALL)) {
    if (found >= 0)
      printf("  in water %d at %.1f %.1f %.1f\n", found, slot->x, slot->y, slot->z);
    else
      printf("  out of the water at %.1f %.1f %.1f\n", slot->x, slot->y, slot->z);
  }
  slot->previous_water = slot->water_cache;
  return found;
}

}  // namespace

int monster_roof_building(MonsterSlot* slot, World* world) {
  FootPoint foot;
  return roof_under_feet(slot, world, &foot);
}

int monster_water_index(MonsterSlot* slot, World* world) {
  FootPoint foot;
  return water_at_feet(slot, world, &foot);
}

float monster_ground_under(MonsterSlot* slot, World* world, int* building) {
  FootPoint foot;
  const int b = roof_under_feet(slot, world, &foot);
  if (building) *building = b;
  if (b >= 0) return world->collision.regions[b].max[2];
  const int w = water_at_feet(slot, world, &foot);
  if (w < 0) return 0.0f;
  const float* f = foot_of(slot, &foot);
  return water_height_at(world->scene.water[w], f[0], f[1]);
}

void monster_standing_probe(const MonsterSlot* slot, CollisionProbe* probe) {
  const float sc = slot->scale > 0.0f ? slot->scale : 1.0f;
  const float* t = slot->graph.tuning;
  *probe = CollisionProbe{};
  probe->x = slot->x;
  probe->y = slot->y;
  probe->z = slot->z;
  probe->yaw = slot->heading;
  probe->mode = slot->mode;
  const float radius = t[MDATA_TUNING_COLLISION_RADIUS], height = t[MDATA_TUNING_COLLISION_HEIGHT];
  // However far the monster is scaled down, its body stays a body (as in the push-out).
  probe->radius = std::fmax(sc * (radius > 0.0f ? radius : MONSTER_DEFAULT_RADIUS), MDATA_BODY_MIN);
  probe->half_height = std::fmax(sc * (height > 0.0f ? height : MONSTER_DEFAULT_HEIGHT), MDATA_BODY_MIN);
  probe->offset_a = sc * t[MDATA_TUNING_COLLISION_RIGHT];
  probe->offset_b = sc * t[MDATA_TUNING_COLLISION_FACING];
  // A dead monster stands on nothing.
  probe->no_region_lookup = slot->dead || slot->health <= 0.0f;
}

void monster_footing(MonsterSlot* slot, World* world, int out[2]) {
  out[0] = out[1] = -1;
  ModelInstance* inst = nullptr;
  if (slot->bot || slot->control_kind == CONTROL_COMPUTER || !mslot_usable(&world->scene, slot->player_index, &inst))
    return;
  CollisionProbe probe;
  monster_standing_probe(slot, &probe);
  out[0] = collworld_block_at(&world->collision, &probe);
  // Hanging on a face counts as being on that building too.
  if (slot->attach.mounted && slot->attach.building >= 0) out[1] = slot->attach.building;
}
