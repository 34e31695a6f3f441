/*
 * Turns the state of the running game into what a computer monster can look up and ask, and
 * answers the named conditions of the move graph. An update first writes building and monster
 * summaries into one shared table, then builds perceptions that point into that table and carry
 * function pointers for questions answered live from the world. Climbing questions from both the
 * behaviour and the conditions go through the same small helpers, each of which builds a fresh
 * mount query. The last functions place a monster's body circle and give it what the huts inside a
 * sphere hold.
 */
#include "monster/bot_perception.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "building/building.h"
#include "building/buildings.h"
#include "common/trace.h"
#include "military/combat_scoring.h"
#include "model/instance.h"
#include "monster/attacks.h"
#include "monster/climbing.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "monster/script_events.h"
#include "world/flow_director.h"
#include "street/guard_huts.h"
#include "street/people.h"
#include "world/monster_anim.h"
#include "world/world.h"
#include "common/whole_number.h"

namespace {

// Slot headings are in degrees; this factor turns them into radians, so 180 becomes about 3.14159.
constexpr float RAD = 0.017453292f;

// The snapshot is process-wide: every computer monster of the running game reads the same
// summaries, rebuilt before each computer monster's plan.
struct BotTables {
  // An entry's index is the building's index in the scene list, so the two can be used
  // interchangeably below building_count. Entries past the count keep old contents.
  BotBuildingSummary buildings[BOT_MAX_BUILDINGS];
  int building_count;
  BotMonsterSummary monsters[BOT_MAX_MONSTERS];
  int monster_count;
  // Slots keep pointers into this array, so a record must stay at its monster's index.
  BotPerception perceptions[BOT_MAX_MONSTERS];
  // Grows by one for each collapse started through a perception; nothing resets it.
  int forced_collapses;
};
BotTables g_bots;

// A scale of zero or below counts as 1, so the offsets and radii multiplied by it do not vanish or
// flip.
float scale_of(const MonsterSlot* s) { return s->scale > 0.0f ? s->scale : 1.0f; }

// An index without a usable model instance counts as not hidden.
bool instance_hidden(World* w, int index) {
  ModelInstance* inst = nullptr;
  return mslot_usable(&w->scene, index, &inst) && inst->hidden;
}

// The body centre, with the cosine and sine of the heading (in radians) given.
void body_centre_turned(const MonsterSlot* s, float c, float sn, float out[2]) {
  const float sc = scale_of(s);
  const float a = (s->graph.tuning[MDATA_TUNING_BODY_RIGHT] + s->body_adjust[1]) * sc;
  const float b = (s->graph.tuning[MDATA_TUNING_BODY_FACING] + s->body_adjust[0]) * sc;
  // Rotates the (right, facing) offset by the heading. With a = 1, b = 2 and a heading of 90
  // degrees (c = 0, sn = 1) the centre lies at x - 2, y + 1: the facing part goes towards -x and
  // the right part towards +y.
  out[0] = s->x + a * c - b * sn;
  out[1] = s->y + a * sn + b * c;
}

void body_centre_of(const MonsterSlot* s, float out[2]) {
  float sh, ch;
  sincos_cache(&s->heading_trig, s->heading * RAD, &sh, &ch);
  body_centre_turned(s, ch, sh, out);
}

// Without a positive tuned radius the result is 3 units times the scale, and the slot's radius
// adjustment is then left out.
float body_radius_of(const MonsterSlot* s) {
  const float r = s->graph.tuning[MDATA_TUNING_BODY_RADIUS];
  return r > 0.0f ? (r + s->body_adjust[2]) * scale_of(s) : 3.0f * scale_of(s);
}

// Front-face cell level of a building of the game's list (not only the summarised ones).
int cell_level(MonsterSlot* slot, int building, int storey, int column) {
  // Every failed check, from a missing perception to a column outside the front face, gives -1, so
  // callers must tell that apart from a real level.
  BotPerception* p = slot ? slot->perception : nullptr;
  World* w = p ? p->world : nullptr;
  if (!w || building < 0 || building >= w->scene.building_count) return -1;
  const DamageGrid* g = &w->scene.buildings[building].grid;
  if (storey < 0 || storey >= g->storey_count || storey >= BDMG_MAX_ROWS) return -1;
  // Cells are stored by row, and a storey reaches its row only through this table; the row is
  // checked again before it indexes the cells.
  const int row = g->storey_rows[storey];
  const int cell = bdmg_cell_index(g, BDMG_FACE_FRONT, column);
  if (row < 0 || row >= BDMG_MAX_ROWS || cell < 0) return -1;
  return g->cells[row][cell].level;
}

void collapse(MonsterSlot* slot, int building) {
  BotPerception* p = slot ? slot->perception : nullptr;
  World* w = p ? p->world : nullptr;
  if (!w || building < 0 || building >= w->scene.building_count) return;
  Building* b = &w->scene.buildings[building];
  // The hitter is recorded before the collapse starts, so whatever the start reads from the
  // building already names this monster.
  b->last_hitter = slot->player_index;
  bdmg_start_collapse(&b->grid);
  g_bots.forced_collapses++;
}

// The climbing questions of the computer behaviour and of the move graph's conditions, asked
// with the monster's mount query.
bool query_of(MonsterSlot* m, MountQuery* q) {
  // False means that the query was not filled in. Each caller then returns a negative code of its
  // own and must not use the query.
  if (!m || !m->world) return false;
  monster_mount_query(m, m->world, q);
  return true;
}

// An answer of 1 means a mount was found, and its details are then in the slot's attach candidate.
// The search works on the slot's own attach state, so asking can change that candidate.
int find_mount(MonsterSlot* m, int side, float extra) {
  MountQuery q;
  if (!query_of(m, &q)) return -2;
  return attach_find_mount(&m->attach, &m->world->scene, &q, side, extra);
}

// The signs of vertical and horizontal choose the direction: 1 is up and -1 is down. The answer is
// a code that the script conditions below compare with single values; -4 also stands for a monster
// without a world.
int climb_check_of(MonsterSlot* m, int vertical, int horizontal, int spider) {
  MountQuery q;
  if (!query_of(m, &q)) return -4;
  return attach_climb_check(&m->attach, &m->world->scene, &q, vertical, horizontal, spider);
}

int side_attach(MonsterSlot* m, int side, int* out_building) {
  const int a = find_mount(m, side, 0.0f);
  // The candidate is read only after a successful search; otherwise it could still name a building
  // from an earlier question, so -1 is given.
  if (out_building) *out_building = a == 1 ? m->attach.candidate.building : -1;
  return a;
}
int climb_check(MonsterSlot* m, int vertical, int horizontal) { return climb_check_of(m, vertical, horizontal, 0); }
int mount_at_point(MonsterSlot* m, int building, const float* point) {
  MountQuery q;
  if (!query_of(m, &q)) return -2;
  return attach_can_mount_at(&m->world->scene, building, point, &q);
}

// The mount query does not change from one point to the next: it is made once.
void mount_at_points(MonsterSlot* m, int building, const float (*points)[3], int count, int* out) {
  MountQuery q;
  const bool asked = query_of(m, &q);
  // Without a query each output is still written, as -2, so the caller never reads an unset
  // answer.
  for (int i = 0; i < count; i++)
    out[i] = asked ? attach_can_mount_at(&m->world->scene, building, points[i], &q) : -2;
}

void summarise_buildings(World* w) {
  const WorldScene* scene = &w->scene;
  // Buildings beyond the table's size are left out of the summaries, though cell_level and
  // collapse still accept their indices.
  int n = scene->building_count < BOT_MAX_BUILDINGS ? scene->building_count : BOT_MAX_BUILDINGS;
  if (!scene->buildings) n = 0;
  for (int i = 0; i < n; i++) {
    BotBuildingSummary* b = &g_bots.buildings[i];
    const DamageGrid* g = &scene->buildings[i].grid;
    float box[6] = {0, 0, 0, 0, 0, 0};
    buildings_box(scene, i, box);
    // The box holds the three minimums first and the three maximums after them, so axis a has its
    // maximum at 3 + a.
    for (int a = 0; a < 3; a++) {
      b->min[a] = box[a];
      b->max[a] = box[3 + a];
    }
    b->centre_x = (box[0] + box[3]) * 0.5f;
    b->centre_y = (box[1] + box[4]) * 0.5f;
    b->base_z = box[2];
    b->state = g->state;
    b->row = g->row;
    b->front_columns = g->front_columns;
    b->storey_count = g->storey_count;
  }
  g_bots.building_count = n;
}

// The summary and the perception are filled in a local record and copied out whole: stores
// into the shared tables would otherwise make the compiler read the slot's fields again.
void summarise_monster(MonsterSlot* s, World* w, float c, float sn, BotMonsterSummary* out) {
  BotMonsterSummary local;
  BotMonsterSummary* m = &local;
  // Fields not assigned below are zero rather than stack contents when the record is copied out.
  std::memset(m, 0, sizeof *m);
  m->position[0] = s->x;
  m->position[1] = s->y;
  m->position[2] = s->z;
  // The building is -1 when not mounted, while the column is copied either way; the column has
  // meaning only with a building of 0 or more.
  m->attached_building = s->attach.mounted ? s->attach.building : -1;
  m->attach_column = s->attach.column;
  m->hidden = instance_hidden(w, s->player_index);
  m->computer = s->planner_driven;
  m->body_radius = body_radius_of(s);
  body_centre_turned(s, c, sn, m->body_centre);
  m->z = s->z;
  *out = local;
}

void perceive(MonsterSlot* s, World* w, int index, float c, float sn, int32_t flow_sequence, BotPerception* out) {
  BotPerception local;
  BotPerception* p = &local;
  std::memset(p, 0, sizeof *p);
  const float sc = scale_of(s);
  p->position[0] = s->x;
  p->position[1] = s->y;
  p->position[2] = s->z;
  // Heading 0 faces +y and heading 90 faces -x, matching the rotation used for the body centre.
  p->facing[0] = -sn;
  p->facing[1] = c;
  // The same rotation as for the body centre, but with the collision offsets and their own
  // adjustments, so the two centres can differ.
  const float right = (s->graph.tuning[MDATA_TUNING_COLLISION_RIGHT] + s->centre_adjust[1]) * sc;
  const float forward = (s->graph.tuning[MDATA_TUNING_COLLISION_FACING] + s->centre_adjust[0]) * sc;
  p->centre[0] = s->x + right * c - forward * sn;
  p->centre[1] = s->y + right * sn + forward * c;
  p->centre[2] = s->z;
  p->mirrored = s->mirrored;
  p->mirror_request = s->mirror_request;
  p->mode = s->mode;
  p->attached_building = s->attach.mounted ? s->attach.building : -1;
  p->attach_column = s->attach.column;
  p->attach_storey = s->attach.storey;
  p->rage_or_smash = s->energy_state.raging || (s->energy_state.ability_mask & ABILITY_JUMP_SMASH);
  p->health = s->health;
  p->radius = body_radius_of(s);
  p->width = forward;
  p->own_index = index;
  // Pointers to the shared tables, not copies: a perception left from an earlier update sees the
  // newest summaries, but with the counts it was built with.
  p->buildings = g_bots.buildings;
  p->building_count = g_bots.building_count;
  p->monsters = g_bots.monsters;
  p->monster_count = g_bots.monster_count;
  p->roof_building = -1;
  // Only a monster that is not mounted can be on a roof. The first building in list order wins
  // when several fit.
  if (p->attached_building < 0) {
    for (int i = 0; i < g_bots.building_count; i++) {
      const BotBuildingSummary* b = &g_bots.buildings[i];
      // The footprint's edges count as inside, and the feet may be up to 1 unit below the top:
      // with a top of 40, a z of 39 passes and 38.9 does not. There is no upper limit, so a
      // monster in the air above the building also counts.
      if (s->x >= b->min[0] && s->x <= b->max[0] && s->y >= b->min[1] && s->y <= b->max[1] && b->max[2] - 1.0f <= s->z) {
        p->roof_building = i;
        break;
      }
    }
  }
  p->flow_sequence = flow_sequence;
  p->slot = s;
  // These functions take the slot and read the world when called, so their answers follow changes
  // made since the snapshot.
  p->cell_level = cell_level;
  p->side_attach = side_attach;
  p->climb_check = climb_check;
  p->can_attach_at = mount_at_point;
  p->can_attach_each = mount_at_points;
  p->collapse = collapse;
  p->world = w;
  *out = local;
}

// Reinterprets the bits instead of converting the number: 0x3F800000 gives 1.0.
float arg_float(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Matches the text anywhere in the name, not just at its end; the "Spider" test relies on this,
// since that word stands in the middle of its condition's name.
bool ends_in(const char* name, const char* text) { return std::strstr(name, text) != nullptr; }

int find_transfer(MonsterSlot* m, int to_the_right) {
  MountQuery q;
  if (!query_of(m, &q)) return -7;
  return attach_find_transfer(&m->attach, &m->world->scene, &q, to_the_right);
}

// Any one of the three is enough: the double jump ability, the cheat for all upgrades, or raging.
bool upgraded(const MonsterSlot* m) {
  return (m->energy_state.ability_mask & ABILITY_DOUBLE_JUMP) ||
         (m->energy_state.cheat_flags & ENERGY_CHEAT_ALL_UPGRADES) || m->energy_state.raging;
}

// Gives -1 in two cases, a positive argument on an unmirrored monster and a zero argument on a
// mirrored one, and 1 otherwise.
int hop_step(const MonsterSlot* m, int32_t first) {
  if (first != 0) return first > 0 && !m->mirrored ? -1 : 1;
  return m->mirrored ? -1 : 1;
}

}  // namespace

// Call it before a computer monster plans. With only at 0 or above, just that monster's perception
// is rebuilt, but all summaries are refreshed, because its decisions also look at the other
// monsters.
void bots_update_perception(MonsterSlot* slots, int players, World* world, int only) {
  if (!slots || !world) return;
  summarise_buildings(world);
  const int n = players < 0 ? 0 : (players < BOT_MAX_MONSTERS ? players : BOT_MAX_MONSTERS);
  // Each heading's cosine and sine, taken once for the summary and the perception (the slot
  // keeps them for its unchanged heading).
  float c[BOT_MAX_MONSTERS], sn[BOT_MAX_MONSTERS];
  // A separate pass ahead of the perceptions, so that each perception sees every monster as it is
  // now and not some from the previous update.
  for (int j = 0; j < n; j++) {
    sincos_cache(&slots[j].heading_trig, slots[j].heading * RAD, &sn[j], &c[j]);
    summarise_monster(&slots[j], world, c[j], sn[j], &g_bots.monsters[j]);
  }
  // Must be set before the perceive calls, which copy this count into each perception.
  g_bots.monster_count = n;
  const int32_t sequence = world->flow ? flow_sequence_playing(world->flow) != 0 : 0;
  for (int j = 0; j < n; j++) {
    if (only < 0 || j == only) perceive(&slots[j], world, j, c[j], sn[j], sequence, &g_bots.perceptions[j]);
    // The pointers are set even for monsters whose perception was not rebuilt; those keep the
    // contents of their last one.
    slots[j].perception = &g_bots.perceptions[j];
    slots[j].moves.perception = &g_bots.perceptions[j];
  }
}

// Renews only the links between slots, perceptions and world. Positions, summaries and the
// function pointers stay as the last full update left them, so this does not replace one.
void bots_world_step_perception(MonsterSlot* slots, int players, World* world) {
  if (!slots || !world) return;
  const int n = players < 0 ? 0 : (players < BOT_MAX_MONSTERS ? players : BOT_MAX_MONSTERS);
  for (int j = 0; j < n; j++) {
    BotPerception* p = &g_bots.perceptions[j];
    p->world = world;
    p->slot = &slots[j];
    p->own_index = j;
    slots[j].perception = p;
    slots[j].moves.perception = p;
  }
}

int bots_forced_collapses() { return g_bots.forced_collapses; }

// Answers a condition by its name: nonzero for yes, and 0 for no, for an unknown name or for a
// missing monster. The arguments are raw 32-bit words; the first and third are mostly read as
// floats and the second as an integer. Some questions change the monster, so the order and number
// of calls matter.
int monster_script_condition(void* user, const char* name, const uint32_t args[4]) {
  MonsterSlot* m = (MonsterSlot*)user;
  if (!m || !name) return 0;
  const int32_t first_i = whole_number(arg_float(args[0]));
  const int32_t second = (int32_t)args[1];
  // The game is the slot's own (a hidden monster has no perception record).
  World* w = m->world;
  // The climbing questions the planner asks over and over come first, the most asked first.
  // Their names are exact and none of them is a spin question's or an ability's, so asking
  // them before those does not change an answer; without a world they answer 0 below.
  if (w) {
    if (!std::strcmp(name, "Monsters::canMount")) {
      int k = first_i;
      const int32_t third = whole_number(arg_float(args[2]));
      // Swaps sides 0 and 1 when the third argument is 2 on a mirrored monster or 3 on an
      // unmirrored one. For example, side 0 with a third argument of 2 on a mirrored monster asks
      // about side 1. Other side values pass unchanged.
      if (((third == 2 && m->mirrored) || (third == 3 && !m->mirrored)) && (k == 0 || k == 1)) k = 1 - k;
      return find_mount(m, k, (float)second) == 1;
    }
    if (!std::strcmp(name, "Monsters::canMantle")) return climb_check_of(m, 1, 0, 0) == 5;
    // Hop and swing ask the same sideways check and differ only in the code they accept, 3 here
    // and 4 for canSwing, so at most one of them holds for the same state and argument.
    if (!std::strcmp(name, "Monsters::canHop")) return climb_check_of(m, 0, hop_step(m, first_i), 0) == 3;
    if (!std::strcmp(name, "Monsters::canRespawn")) return monster_may_respawn(m, w);
    if (!std::strcmp(name, "Monsters::mountIsOccupied")) {
      const int a = find_mount(m, first_i, 0.0f);
      // Only these failure codes count as occupied; a found mount (1) or any other code answers
      // no.
      return a == -1 || a == -2 || a == -3 || a == -5 || a == -6;
    }
    if (!std::strcmp(name, "Monsters::canSwing")) return climb_check_of(m, 0, hop_step(m, first_i), 0) == 4;
  }
  if (!std::strcmp(name, "Monsters::hasDoubleJump")) return m->double_jump_used == 0;
  if (!std::strcmp(name, "Monsters::canSpin")) {
    const int n = m->spin_count;
    // The first spin is open to everyone, while counts 1 and 2 need an upgrade, so an upgraded
    // monster gets three in a row and the fourth is refused.
    int answer = n == 0 || (n <= 2 && upgraded(m));
    // A yes uses up a spin, so asking twice is not the same as asking once.
    if (answer) m->spin_count++;
    return answer;
  }
  if (!std::strcmp(name, "Thuldrum::canSpin")) {
    if (m->spin_count == 0) {
      // Here only the first yes is counted. An upgraded monster goes on getting yes while the
      // count stays as it is.
      m->spin_count = 1;
      return 1;
    }
    return upgraded(m) ? 1 : 0;
  }
  // Everything from here on needs the world; the spin and double jump answers above do not.
  if (!w) return 0;
  const int ability = monster_ability_query(&m->energy_state, name);
  // A negative result means that the name is not an ability question, and the search goes on.
  if (ability >= 0) return ability;
  const float reach[3] = {arg_float(args[0]), (float)second, arg_float(args[2])};
  if (!std::strcmp(name, "Monsters::canGrabPerson"))
    return monster_find_window_person(m, w, reach) >= 0 || monster_find_window_unit(m, w, reach) >= 0;
  if (!std::strcmp(name, "Monsters::canDoPunch")) {
    // An item answer of 0 or more is final. Otherwise a punch is allowed only when neither a
    // person nor a unit is within reach at a window, the cases in which canGrabPerson says yes.
    const int a = monster_item_script(m, w, name, reach);
    if (a >= 0) return a;
    if (monster_find_window_person(m, w, reach) >= 0) return 0;
    return monster_find_window_unit(m, w, reach) < 0;
  }
  if (ends_in(name, "::canGrabPowerup") || ends_in(name, "::checkForHazard"))
    return monster_item_script(m, w, name, reach) > 0;
  if (!std::strcmp(name, "Monsters::pickupSuccess")) return monster_holds_anything(m);
  if (!std::strcmp(name, "Monsters::isHoldlingEdible")) return monster_is_holding(m, w);
  if (!std::strcmp(name, "Monsters::isShaker")) return monster_held_shaker_kind(m, w) != 0;
  // Mirroring swaps the direction: argument 1 means to the right on an unmirrored monster, and
  // argument 0 does on a mirrored one.
  if (!std::strcmp(name, "Monsters::canTransfer"))
    return find_transfer(m, m->mirrored ? first_i == 0 : first_i == 1) == 1;
  if (!std::strcmp(name, "Monsters::canSpiderTransfer"))
    return find_transfer(m, m->mirrored ? 1 : first_i != 0) == 1;
  if (!std::strcmp(name, "Monsters::stopClimbUp") || !std::strcmp(name, "Monsters::stopSpiderClimbUp")) {
    const int a = climb_check_of(m, 1, 0, ends_in(name, "Spider"));
    if (trace_on(TRACE_ALL)) {
      const int b = m->attach.building;
      const double top = b >= 0 && b < w->scene.building_count ? w->scene.buildings[b].grid.box_max.z : 0.0;
      std::printf("  canClimb up %d (mount z %.1f, top %.1f)\n", a, (double)m->attach.mount_point[2], top);
    }
    // Only code 2 lets the climb go on; every other answer, failures included, stops it.
    return a != 2;
  }
  if (!std::strcmp(name, "Monsters::stopClimbDown")) return climb_check_of(m, -1, 0, 0) != 2;
  if (!std::strcmp(name, "Monsters::shouldUnmountDown")) return climb_check_of(m, -1, 0, 0) == -1;
  // A nonzero argument looks downward and zero looks upward; code -2 is the sign being hit.
  if (!std::strcmp(name, "Monsters::hitElectricSign")) return climb_check_of(m, first_i != 0 ? -1 : 1, 0, 0) == -2;
  return 0;
}

// Centre, radius and height are filled in even when the result is null, which means that there is
// no world or no usable model instance.
ModelInstance* monster_body_circle(MonsterSlot* slot, World* world, float centre[3], float* radius, float* height) {
  const float sc = scale_of(slot);
  body_centre_of(slot, centre);
  centre[2] = slot->z;
  *radius = (slot->graph.tuning[MDATA_TUNING_BODY_RADIUS] + slot->body_adjust[2]) * sc;
  *height = slot->graph.tuning[MDATA_TUNING_BODY_HEIGHT] * sc;
  ModelInstance* inst = nullptr;
  if (!world || !mslot_usable(&world->scene, slot->player_index, &inst)) return nullptr;
  // In modes 1 and 2 the height follows the animated first node rather than the slot alone. With z
  // 10, node height 8, body height 6 and scale 1.5, the centre's z is 10 + (8 - 6) * 1.5 = 13. The
  // bone count is checked first so that node 0 exists.
  if ((slot->mode == 1 || slot->mode == 2) && inst->node_matrices && inst->skeleton.bone_count >= 1)
    centre[2] = slot->z + (inst->node_matrices[0].m[14] - slot->graph.tuning[MDATA_TUNING_BODY_HEIGHT]) * sc;
  return inst;
}

void monster_collect_pickups(MonsterSlot* slot, World* world, const float centre[3], float radius) {
  if (!slot || !world) return;
  PropertySet sets[BOT_MAX_PICKUPS];
  // The returned count is not trusted as an array bound: the loop below also stops at the size of
  // sets.
  const int n = huts_hit_sphere(&world->scene, centre, radius, sets, BOT_MAX_PICKUPS);
  // With a unit manager the huts' health, energy and points are its award to give (score
  // category 0, like the other awards of the step); without one the hut's own values are given.
  for (int i = 0; i < n && i < BOT_MAX_PICKUPS; i++) {
    if (world->units) {
      // The continue keeps a hut from paying twice, once through the unit manager and once
      // directly.
      units_award_from_props(world->units, (unsigned)slot->player_index, sets[i], 0);
      continue;
    }
    // Gains far beyond any health or energy are held so that health and energy stay finite.
    const float most = (float)WHOLE_DATA_MAX;
    monster_add_health_energy(slot, world, props_find_float_within(sets[i], "Health", 0.0f, -most, most),
                              props_find_float_within(sets[i], "Energy", 0.0f, -most, most));
  }
}
