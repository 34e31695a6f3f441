#include "app/game_record.h"

#include "app/flow_hooks.h"
#include "app/game_huds.h"
#include "app/menu_consumer.h"
#include "app/pads.h"
#include "building/building.h"
#include "building/buildings.h"
#include "building/debris.h"
#include "hud/hud.h"
#include "military/ai_objects.h"
#include "military/units.h"
#include "monster/blows.h"
#include "monster/bot_perception.h"
#include "monster/health.h"
#include "monster/footsteps.h"
#include "monster/monster_nodes.h"
#include "monster/monster_step.h"
#include "monster/node_clip.h"
#include "monster/reveal_walk.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "street/people.h"
#include "street/rail.h"
#include "street/street_objects.h"
#include "street/traffic.h"
#include "world/attachments.h"
#include "world/flow_director.h"

GameRecord g_game;

// The world's module operations over the game's slots and records. The world asks only for
// slots below the player count or the reveal slot; anything else is refused here.
namespace {

GameRecord* game(void* user) { return (GameRecord*)user; }

MonsterSlot* slot_at(void* user, int slot) {
  return slot >= 0 && slot < GAME_MAX_PLAYERS ? &game(user)->slots[slot] : nullptr;
}

void slot_view(void* user, int slot, WorldSlotView* out) {
  const MonsterSlot* s = slot_at(user, slot);
  *out = WorldSlotView{-1, nullptr, -1, 0, 0, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f};
  if (!s) return;
  const GameRecord* g = game(user);
  out->monster_index = s->monster_index;
  if (s->monster_index >= 0 && (uint32_t)s->monster_index < g->character_count &&
      s->monster_index < GAME_MAX_CHARACTERS)
    out->monster_name = g->character_names[s->monster_index];
  out->spawn_clip = slot == 0 ? g->debug_clip : -1;
  out->set_up = s->set_up;
  out->reveal_walking = s->in_play;
  out->position[0] = s->x;
  out->position[1] = s->y;
  out->position[2] = s->z;
  out->heading = s->heading;
  out->scale = s->scale;
  out->health = s->health;
}

void setup_monster(void* user, int slot, int continuing) {
  MonsterSlot* s = slot_at(user, slot);
  if (!s) return;
  WorldSlotView v{};
  slot_view(user, slot, &v);
  s->name = v.monster_name;
  monster_setup_for_block(s, &game(user)->world, continuing);
  // While the move graph plays (not a debug clip), the monster starts in its first node's clip.
  if (s->set_up && game(user)->game_camera_flag) monster_start_node_clip(s, &game(user)->world);
}

void trade_blows(void* user) {
  GameRecord* g = game(user);
  monsters_trade_blows(g->slots, g->world.player_count, &g->world);
}

void update_rage(void* user, int slot, float dt) {
  MonsterSlot* s = slot_at(user, slot);
  if (s && s->set_up) monster_rage_tick(s, &game(user)->world, dt);
}

int building_states(void* user, uint8_t* out, int max) {
  const WorldScene* scene = &game(user)->world.scene;
  int n = 0;
  for (; n < scene->building_count && n < max; n++) out[n] = (uint8_t)scene->buildings[n].grid.state;
  return n;
}

int pads_rumble_usable(void*) { return g_pads_enabled && g_pad_rumble_enabled; }
void rumble_pad(void*, int player, float strength, float seconds) { pad_rumble(player, strength, seconds); }

int monster_footing_of(void* user, int slot) {
  MonsterSlot* s = slot_at(user, slot);
  return s ? monster_footing(s, &game(user)->world) : -1;
}

void set_up_huds(void* user, int continuing, int has_player) { game_huds_set_up(game(user), continuing, has_player); }

// With the self-running cheat the results screen presses itself through; an answer meant for
// the overlay shell's card dialog goes to it.
void results_self_running(void* user) {
  GameRecord* g = game(user);
  if (!(profile_cheat_flags(&g->profile) & CHEAT_SELF_RUNNING)) return;
  // While the overlay's memory-card dialog is open the answer goes to it once it has faded in.
  int direction = 0;
  if (g->overlay_shell && shell_card_dialog_open(g->overlay_shell))
    direction = shell_card_dialog_alpha(g->overlay_shell) >= 1.0f ? 1 : -1;
  const int r = results_input_skip(g->world.main_hud, direction, flow_current_block(g->world.flow));
  if (r && g->overlay_shell) shell_press_pad0(g->overlay_shell, r, 0);
}

int menu_holds_game(void* user) { return hud_menu_blocks_game(game(user)->world.main_hud); }

// While a menu holds the game: the HUDs, then the menus' requests.
void update_huds(void* user, float dt) {
  game_huds_update(game(user), dt);
  pause_apply_events(game(user));
}

void feed_huds(void* user, float dt) { game_huds_values(game(user), dt); }

void suppress_feet(void*, int on) { feet_suppress(on); }

void perceive(void* user) {
  GameRecord* g = game(user);
  bots_update_perception(g->slots, g->world.player_count, &g->world);
}

// The reveal walk's generator (the way off the block is the side away from the camera), then
// its commands.
void walk_reveal(void* user, float dt) {
  GameRecord* g = game(user);
  if (const MonsterSlot* s = slot_at(user, g->world.reveal_slot))
    revealwalk_update(&g->reveal_walk, dt, s->x, g->world.camera_pose[0]);
  reveal_run_commands(&g->reveal_walk, &g->reveals, g->slots, GAME_MAX_PLAYERS, &g->world);
}

void step_monster(void* user, int slot, float dt, int pass) {
  if (MonsterSlot* s = slot_at(user, slot)) monster_step(s, &game(user)->world, dt, pass);
}

void animation_hints(void* user, int slot) {
  if (MonsterSlot* s = slot_at(user, slot)) monster_animation_hints(s, &game(user)->world);
}

int instantiate_building(void*, WorldFiles* files, WorldScene* scene, PropertySet instance, float back_row_offset,
                         float y_shift, int distant) {
  return building_instantiate(files, scene, instance, back_row_offset, y_shift, distant);
}

void prepare_buildings(void*, WorldScene* scene, PropertySet lighting) { buildings_prepare(scene, lighting); }

int summarise_buildings(void*, const WorldScene* scene, BuildingSummary* out, int max) {
  return buildings_summaries(scene, out, max);
}

// The building damage events go to the units module's combat scoring, while the block has one.
void score_building(void* user, const BuildingScoreEvent* e) {
  const float at[3] = {e->position.x, e->position.y, e->position.z};
  units_score_building(game(user)->world.units, e->hitter, e->building, e->template_set, e->kind, e->arg,
                       e->monster_name, e->front_columns, e->storey_count, e->levels, e->level_count, at);
}

void update_buildings(void* user, float dt) {
  GameRecord* g = game(user);
  BuildingScorer scorer{score_building, g};
  buildings_update(&g->world.scene, dt, g->world.units ? &scorer : nullptr);
}

void add_debris(void* user, const QueuedEffect* entry, int handle) {
  World* w = &game(user)->world;
  building_cell_add_debris(&w->scene, w->effect_manager, entry, handle);
}

void drop_debris(void* user) {
  World* w = &game(user)->world;
  building_debris_drop(&w->scene, w->effect_manager);
}

void tick_overlay(void* user, float dt) { pause_tick_overlay(game(user), dt); }

int attach_object(void* user, int family, int index, AttachObject* out) {
  World* w = &game(user)->world;
  switch (family) {
    case ATTACH_PEOPLE: return people_attach_object(w->scene.people, index, out);
    case ATTACH_UNITS: return units_attach_object(w->units, index, out);
    case ATTACH_TRAFFIC: return traffic_attach_object(w->traffic, index, out);
    case ATTACH_EDIBLES: return edibles_attach_object(w->edibles, index, out);
    case ATTACH_AI: return ai_attach_object(w->ai, index, out);
    case ATTACH_PARADE: return parade_attach_object(w->parade, index, out);
    case ATTACH_RAIL: return rail_attach_object(w->rail, index, out);
  }
  return -1;
}

float building_sway(void* user, int building) { return buildings_sway_offset(&game(user)->world.scene, building); }

// The collision rebuild.
int region_of(void* user, int building, WorldBuildingRegion* out) {
  return building_region(&game(user)->world.scene, building, out);
}

int spheres_of(void* user, int slot, float (*out)[4]) {
  const MonsterSlot* s = slot_at(user, slot);
  return s ? monster_body_spheres(s, &game(user)->world, out) : 0;
}

void register_units(void* user, CollisionWorld* cw) { units_register_collision(game(user)->world.units, cw); }
void register_traffic(void* user, CollisionWorld* cw) { traffic_register_bodies(game(user)->world.traffic, cw); }
void register_rail(void* user, CollisionWorld* cw) { rail_register_bodies(game(user)->world.rail, cw); }
void register_parade(void* user, CollisionWorld* cw) { parade_register_bodies(game(user)->world.parade, cw); }
void register_street(void* user, CollisionWorld* cw) {
  streetobj_register_bodies(game(user)->world.street_objects, cw);
}
void register_ai(void* user, CollisionWorld* cw) { ai_register_bodies(game(user)->world.ai, cw); }
void register_people(void* user, CollisionWorld* cw) { people_register_bodies(game(user)->world.scene.people, cw); }

// Object placement.
int boss_object(void*, PropertySet set) { return boss_is_boss_object(set); }
int parade_object(void*, const char* script) { return parade_is_parade_object(script); }

// The block's people module.
People* people(void* user) { return game(user)->world.scene.people; }
void add_band(void* user, PropertySet set, const float* at) { people_add_band(people(user), set, at); }
int add_guard_hut(void* user, PropertySet set, const float* at) { return people_add_guard_hut(people(user), set, at); }
int prop_slot_state(void* user, int slot) { return people_prop_slot_state(people(user), slot); }
void hit_guard_hut(void* user, int slot, const float* direction, float* velocity) {
  people_hit_guard_hut(people(user), slot, direction, velocity);
}
int spawn_person(void* user, PropertySet set, const float* at, float heading) {
  return people_spawn(people(user), set, at, heading);
}
void spawn_props(void* user, int person, PropertySet set) { people_set_spawn_props(people(user), person, set); }
void actor_set(void* user, PropertySet def) { people_set_actor_set(people(user), def); }
int crowd(void* user, const PropertySet* sets, int count, const float* centre) {
  return people_create_crowd(people(user), sets, count, centre);
}

// The host callbacks' modules.
int cell_of(void* user, int building, int row, int column, WorldCellInfo* out) {
  return building_cell_info(&game(user)->world.scene, building, row, column, out);
}
int load_weapon(void* user, Weapon* weapon, PropertySet set) {
  return units_weapon_load(game(user)->world.units, weapon, set);
}
void fire_weapon(void* user, Weapon* weapon, int may_fire, const float* muzzle, const float* direction,
                 const Mat4* frame, int target, float dt, uint32_t tag) {
  units_weapon_fire_for(game(user)->world.units, weapon, may_fire, muzzle, direction, frame, target, dt, tag);
}
int spawn_unit(void* user, const char* name, const float* at) { return units_spawn_at(game(user)->world.units, name, at); }

// World objects. The street and military modules keep no objects that the world can find yet
// (their positions, serial ids and impact operations come with them), so only the monsters,
// which the world answers itself, and the buildings take part.
int object_position(void*, int, int, int, float*) { return 0; }
int object_sub_id(void*, int, int) { return 0; }
int object_impact(void* user, int kind, int index, const Vec3* position, float mass) {
  WorldScene* scene = &game(user)->world.scene;
  if (kind != COLLIDER_BUILDING || index < 0 || index >= scene->building_count || !scene->buildings) return 0;
  Building* b = &scene->buildings[index];
  b->last_hitter = -1;
  return bdmg_hit(&b->grid, *position, mass / 1000.0f);
}
// The AI module keeps no objects the world can reach yet.
int ai_object_matrix(void*, int, const char**, Mat4*) { return -1; }
void monster_gags(void* user, int slot, float dt) {
  if (MonsterSlot* s = slot_at(user, slot)) monster_gag_timers_step(s, &game(user)->world, dt);
}
void monster_effects_follow(void* user, int slot) {
  if (MonsterSlot* s = slot_at(user, slot)) monster_attached_effects_follow(s, &game(user)->world);
}

}  // namespace

void game_record_wire_world(GameRecord* g) {
  WorldModuleOps& m = g->world.modules;
  m = WorldModuleOps{};
  m.slot_view = slot_view;
  m.monster_setup = setup_monster;
  m.building_instantiate = instantiate_building;
  m.buildings_prepare = prepare_buildings;
  m.building_summaries = summarise_buildings;
  m.huds_set_up = set_up_huds;
  m.results_self_running = results_self_running;
  m.menu_holds_game = menu_holds_game;
  m.huds_update = update_huds;
  m.feet_suppress = suppress_feet;
  m.bots_update_perception = perceive;
  m.reveal_walk_update = walk_reveal;
  m.monster_step = step_monster;
  m.monster_blows = trade_blows;
  m.monster_rage_update = update_rage;
  m.monster_animation_hints = animation_hints;
  m.buildings_update = update_buildings;
  m.building_states = building_states;
  m.pads_rumble_usable = pads_rumble_usable;
  m.pad_rumble = rumble_pad;
  m.monster_footing = monster_footing_of;
  m.building_cell_add_debris = add_debris;
  m.building_debris_drop = drop_debris;
  m.hud_values = feed_huds;
  m.pause_tick_overlay = tick_overlay;
  m.building_region = region_of;
  m.monster_body_spheres = spheres_of;
  m.object_position = object_position;
  m.object_sub_id = object_sub_id;
  m.object_impact = object_impact;
  m.ai_object_matrix = ai_object_matrix;
  m.monster_gags = monster_gags;
  m.monster_effects_follow = monster_effects_follow;
  m.units_register_collision = register_units;
  m.traffic_register_bodies = register_traffic;
  m.rail_register_bodies = register_rail;
  m.parade_register_bodies = register_parade;
  m.streetobj_register_bodies = register_street;
  m.ai_register_bodies = register_ai;
  m.people_register_bodies = register_people;
  m.is_boss_object = boss_object;
  m.is_parade_object = parade_object;
  m.people_add_band = add_band;
  m.people_add_guard_hut = add_guard_hut;
  m.people_prop_slot_state = prop_slot_state;
  m.people_hit_guard_hut = hit_guard_hut;
  m.people_spawn = spawn_person;
  m.people_set_spawn_props = spawn_props;
  m.people_set_actor_set = actor_set;
  m.people_create_crowd = crowd;
  m.building_cell = cell_of;
  m.units_weapon_load = load_weapon;
  m.units_weapon_fire_for = fire_weapon;
  m.units_spawn_at = spawn_unit;
  m.attach_object = attach_object;
  m.building_sway = building_sway;
  flow_hooks_wire(&m);
  m.user = g;
}
