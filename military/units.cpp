/*
 * Keeps the pool of military units: it creates and frees the manager record, hands out slots,
 * fills new units from their property sets, and removes or detonates them. A spawn by name looks
 * up the type set and calls unit_create, which takes a gone slot or extends the used range. The
 * first unit of a type reads the set in full and later ones copy the kept readings. Removal only
 * marks the slot gone and queues events, so other units keep their indices.
 */
#include "military/units.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/rng.h"
#include "common/trace.h"
#include "military/unit_movement.h"
#include "military/unit_queries.h"
#include "military/unit_setup.h"
#include "world/attachments.h"
#include "world/collision.h"

namespace {

// Indexed by UnitKind, so the order must follow the enum. unit_kind_of walks it up to UNIT_OTHER,
// so a new kind needs its entry here at the same position.
const char* const KIND_SCRIPTS[] = {
    "Vehicle_Attack.bsf", "Vehicle_Helicopter.bsf",         "CombatTruck.bsf", "Swat.bsf",       "Military_Window.bsf",
    "StationaryAttackObject.bsf", "Bomber.bsf", "FinalBomber.bsf", "Droppable.bsf",
};

// These size the local arrays that the property lists are read into. UNIT_MAX_WEAPONS is the
// tighter limit on what a unit ends up with.
constexpr int WEAPON_CLUSTERS_READ = 32;
constexpr int CLUSTER_WEAPONS_READ = 8;
constexpr int TYPE_WEAPONS_READ = 32;

// The next free weapon loaded from an entry's set; its turret limits from the cluster's set.
void load_weapon_entry(Units* units, MilitaryUnit* u, PropertySet from, Property entry, const PropertySet* cluster) {
  if (u->weapon_count >= UNIT_MAX_WEAPONS) return;
  // The weapon is loaded in place, but the slot counts as taken only once weapon_count is raised
  // at the end.
  Weapon* w = &u->weapons[u->weapon_count];
  if (!weapon_load(units, w, props_value_set(from, entry))) {
    *w = Weapon{};
    return;
  }
  if (cluster) turret_limits_from_props(&w->turret, *cluster);
  u->weapon_count++;
}

// A weapon system, when the type has one, is the sole source: its clusters are read and the type's
// own "Weapon|" entries are ignored. Only weapons from a cluster get turret limits here. An offset
// of 0 means the set was not found.
void load_weapons(Units* units, MilitaryUnit* u) {
  PropertySet system = props_find_set(u->type_set, "WeaponSystem|WeaponSystem");
  if (!system.offset) system = props_find_set(u->type_set, "WeaponSystem|");
  if (system.offset) {
    Property clusters[WEAPON_CLUSTERS_READ];
    const uint32_t nc = props_list_prefix(system, "WeaponCluster|", clusters, WEAPON_CLUSTERS_READ);
    for (uint32_t c = 0; c < nc; c++) {
      const PropertySet cluster = props_value_set(system, clusters[c]);
      Property weapons[CLUSTER_WEAPONS_READ];
      const uint32_t nw = props_list_prefix(cluster, "Weapon|", weapons, CLUSTER_WEAPONS_READ);
      for (uint32_t k = 0; k < nw; k++) load_weapon_entry(units, u, cluster, weapons[k], &cluster);
    }
    return;
  }
  Property weapons[TYPE_WEAPONS_READ];
  const uint32_t nw = props_list_prefix(u->type_set, "Weapon|", weapons, TYPE_WEAPONS_READ);
  for (uint32_t k = 0; k < nw; k++) load_weapon_entry(units, u, u->type_set, weapons[k], nullptr);
}

// The type's kept readings, or null.
const UnitTypeInfo* kept_type(const Units* units, PropertySet type_set) {
  // Both the data pointer and the offset must match, since an offset alone says nothing about
  // which property data it belongs to.
  for (int i = 0; i < units->type_info_count; i++) {
    const UnitTypeInfo* t = &units->type_infos[i];
    if (t->type_set.data == type_set.data && t->type_set.offset == type_set.offset) return t;
  }
  return nullptr;
}

// A new unit's type readings from its type set (body numbers, kind, shape, weapons), kept for
// the next unit of the type while there is room.
void read_type(Units* units, MilitaryUnit* u) {
  unit_read_body_numbers(u);
  u->kind = unit_kind_of(u->type_set);
  u->shape = units_find_prop(u->type_set, "Shape");
  if (!u->shape) u->shape = units_find_prop(u->type_set, "ShapeName");
  load_weapons(units, u);
  // With the table full the unit still has all its readings. Later units of this type simply read
  // the set again.
  if (units->type_info_count >= UNITS_TYPE_INFOS) return;
  UnitTypeInfo* t = &units->type_infos[units->type_info_count++];
  t->type_set = u->type_set;
  t->kind = u->kind;
  t->shape = u->shape;
  t->numbers = u->numbers;
  // Copied straight after loading, before the unit has used its weapons, so later units of the
  // type start from the freshly loaded state.
  std::memcpy(t->weapons, u->weapons, sizeof t->weapons);
  t->weapon_count = u->weapon_count;
}

}  // namespace

// The zeroed allocation supplies most starting values; only the non-zero ones are written below.
// Returns null, with nothing leaked, if either allocation fails.
Units* units_create(const UnitHostOps* ops) {
  Units* units = (Units*)std::calloc(1, sizeof(Units));
  if (!units) return nullptr;
  units->units = (MilitaryUnit*)std::calloc(UNITS_CAPACITY, sizeof(MilitaryUnit));
  if (!units->units) {
    std::free(units);
    return nullptr;
  }
  if (ops) units->ops = *ops;
  units->capacity = UNITS_CAPACITY;
  units->airstrike.start_request = 1;
  units->play_low = -UNITS_PLAY_RANGE;
  units->play_high = UNITS_PLAY_RANGE;
  // Time starts at 0, so these stamps already lie 3 s and 2 s in the past when the first step
  // runs.
  units->cue_stamps[0] = units->cue_stamps[1] = units->cue_stamps[2] = -3.0f;
  units->cue_stamps[3] = -2.0f;
  return units;
}

// Frees the scores' storage before the record that holds it. The collision world and the
// airstrike's output integer are borrowed and left alone.
void units_destroy(Units* units) {
  if (!units) return;
  building_scores_free(&units->building_scores);
  std::free(units->units);
  std::free(units);
}

void units_reset(Units* units) {
  if (!units) return;
  // Dropping the count leaves the old records in memory; unit_create clears each slot as it hands
  // it out. Indices held from before the reset no longer refer to their units.
  units->unit_count = 0;
  units->shot_count = 0;
  units->events.count = 0;
  // The kept readings hold pointers into property data, so they must be forgotten before that data
  // is unloaded.
  units->type_info_count = 0;
  units->anim_info_count = 0;
  units->type_volume_count = 0;
  units->kept_read_count = 0;
  std::memset(units->weapon_slots, 0, sizeof units->weapon_slots);
  building_scores_clear(&units->building_scores);
  std::memset(units->group_alarm, 0, sizeof units->group_alarm);
  std::memset(units->group_live, 0, sizeof units->group_live);
}

void units_set_spawning(Units* units, int on) {
  if (units) units->spawning = on;
}

void units_set_weapons_free(Units* units, int free) {
  // Stored inverted, so a zeroed manager starts with its weapons free.
  if (units) units->hold_fire = free ? 0 : 1;
}

int units_weapons_free(const Units* units) { return !units || units->hold_fire == 0 ? 1 : 0; }

void units_set_airstrike(Units* units, int on) {
  if (units) units->airstrike_on = on;
}

void units_set_airstrike_out(Units* units, int32_t* out) {
  // Only the pointer is stored, so the caller's integer must stay valid for as long as the manager
  // may use it.
  if (units) units->bomb_height_out = out;
}

void units_set_play_range(Units* units, float low, float high) {
  if (!units) return;
  units->play_low = low;
  units->play_high = high;
}

void units_set_collision_world(Units* units, CollisionWorld* world) {
  if (units) units->collision = world;
}

void units_set_time_skip(Units* units, float seconds) {
  if (units) units->time_skip = seconds;
}

int unit_kind_of(PropertySet type_set) {
  // The match ignores case and the table position is the kind: "swat.bsf" matches entry 3,
  // UNIT_SWAT.
  const char* script = units_find_prop(type_set, "ScriptName");
  if (!script) return UNIT_OTHER;
  for (int k = 0; k < UNIT_OTHER; k++)
    if (strcasecmp(script, KIND_SCRIPTS[k]) == 0) return k;
  return UNIT_OTHER;
}

// Plain pointer difference, meaningful only for a unit inside this manager's pool.
int unit_index(const Units* units, const MilitaryUnit* unit) { return (int)(unit - units->units); }

void unit_update_matrix(MilitaryUnit* u) {
  float ch, sh, cp, sp, cr, sr;
  // Each angle has its own memo, which must stay paired with that angle.
  sincos_memo(&u->turns[0], u->heading, &sh, &ch);
  sincos_memo(&u->turns[1], u->pitch, &sp, &cp);
  sincos_memo(&u->turns[2], u->roll, &sr, &cr);
  float* m = u->matrix.m;
  // Each group of four holds one local axis in world terms. With heading 90 degrees and no pitch
  // or roll, local x becomes (0, 1, 0) and local y becomes (-1, 0, 0).
  m[0] = cr * ch - sr * sp * sh;
  m[1] = cr * sh + sr * sp * ch;
  m[2] = -cp * sr;
  m[3] = 0.0f;
  m[4] = -sh * cp;
  m[5] = ch * cp;
  m[6] = sp;
  m[7] = 0.0f;
  m[8] = sr * ch + cr * sp * sh;
  m[9] = sr * sh - cr * sp * ch;
  m[10] = cp * cr;
  m[11] = 0.0f;
  m[12] = u->position.x;
  m[13] = u->position.y;
  m[14] = u->position.z;
  m[15] = 1.0f;
}

int unit_create(Units* units, const char* name, PropertySet type_set, PropertySet instance_set) {
  if (!units) return -1;
  int index = -1;
  // The lowest gone slot is reused first; the used range grows only when there is none.
  for (int i = 0; i < units->unit_count && index < 0; i++)
    if (units->units[i].state == UNIT_GONE) index = i;
  if (index < 0) {
    if (units->unit_count >= units->capacity) return -1;
    index = units->unit_count++;
  }
  MilitaryUnit* u = &units->units[index];
  // A gone unit's body may still be in this step's collision world: it no longer points into
  // the record.
  collworld_release_body(units->collision, u->collision_body, collider_id(COLLIDER_UNIT, index), 0);
  // Must follow the body's release, which still needs the old collision_body. It also zeroes the
  // links, so those whose "none" is -1 have to be set again below.
  std::memset(u, 0, sizeof *u);
  u->challenge_effect = -1;
  // Raised before use, so the first unit gets 1 and 0 never belongs to a unit. Together with the
  // index it tells a unit from a later one in the same slot.
  u->serial = ++units->serial_counter;
  u->name = name;
  u->type_set = type_set;
  u->instance_set = instance_set;
  // Needs type_set in place already, because read_type works from the unit's own copy.
  if (const UnitTypeInfo* type = kept_type(units, type_set)) {
    u->numbers = type->numbers;
    u->kind = type->kind;
    u->shape = type->shape;
    std::memcpy(u->weapons, type->weapons, sizeof u->weapons);
    u->weapon_count = type->weapon_count;
  } else {
    read_type(units, u);
  }
  u->look = attach_new_look();
  u->state = UNIT_ACTIVE;
  u->target_monster = u->partner = u->collision_body = -1;
  u->spawner = -1;
  u->burn_effect = -1;
  u->leader = -1;
  u->think_interval = -1.0f;
  sway_init_from_props(&u->sway, type_set, instance_set);
  // Gives the record a valid matrix at once. Moving or turning the unit afterwards leaves it stale
  // until the next rebuild.
  unit_update_matrix(u);
  if (trace_on(TRACE_ALL)) std::printf("  %.2f: unit %d made: %s\n", units->time, index, name ? name : "?");
  return index;
}

int units_spawn_named(Units* units, const char* name, const Vec3* position, float heading) {
  if (!units || !units->ops.find_set_in_file || !name) return -1;
  PropertySet type_set{};
  units->ops.find_set_in_file(&type_set, units->ops.ctx, "Objects1_Props", name);
  // The set was cleared beforehand, so an offset still 0 means no such entry and no slot is used
  // up.
  if (!type_set.offset) return -1;
  // The unit keeps the entry's own name, which lives as long as the property data.
  const int index = unit_create(units, props_set_name(type_set), type_set, PropertySet{});
  if (index < 0) return -1;
  MilitaryUnit* u = &units->units[index];
  if (position) u->position = *position;
  u->heading = heading;
  unit_read_type_props(units, u);
  return index;
}

int units_spawn_at(Units* units, const char* name, const float* position) {
  if (!position) return units_spawn_named(units, name, nullptr, 0.0f);
  const Vec3 at = vec3(position[0], position[1], position[2]);
  return units_spawn_named(units, name, &at, 0.0f);
}

// Offered for a monster-side spawning slot; the monster code has no such slot, so nothing calls it.
int units_spawn_at2(Units* units, const char* name, const float* position) {
  return units_spawn_at(units, name, position);
}

void unit_remove(Units* units, MilitaryUnit* u) {
  if (!units || !u || u->state == UNIT_GONE) return;
  // Set before the clean-up, so a second removal returns at the check above and the events go out
  // once.
  u->state = UNIT_GONE;
  if (trace_on(TRACE_ALL))
    std::printf("  %.2f: unit %d gone: %s\n", units->time, unit_index(units, u), u->name ? u->name : "?");
  for (int k = 0; k < u->weapon_count && k < UNIT_MAX_WEAPONS; k++) {
    Weapon* w = &u->weapons[k];
    // A shot still tied to the weapon ends with its unit; a negative index means there is none.
    if (w->shot >= 0) shot_end(units, w->shot);
    if (w->charge_effect_id != 0) {
      UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_END_EFFECT);
      e->id = w->charge_effect_id;
      e->param = 1;
      // Cleared so that the same effect is not ended twice.
      w->charge_effect_id = 0;
    }
  }
  UnitEvent* e = unit_event_on(units, u, UNIT_EVENT_UNIT_GONE);
  e->name = u->name;
}

void unit_place_window_soldier(Units* units, int index, const Vec3* position) {
  if (!units || !position || index < 0 || index >= units->unit_count) return;
  MilitaryUnit* u = &units->units[index];
  // The index may be out of date and its slot reused, so a unit of another kind, or one not
  // active, is left untouched.
  if (u->state != UNIT_ACTIVE || u->kind != UNIT_MILITARY_WINDOW) return;
  u->position = *position;
  unit_update_matrix(u);
}

void unit_remove_window_soldier(Units* units, int index) {
  if (!units || index < 0 || index >= units->unit_count) return;
  MilitaryUnit* u = &units->units[index];
  if (u->state == UNIT_ACTIVE && u->kind == UNIT_MILITARY_WINDOW) unit_remove(units, u);
}

void unit_detonate(Units* units, int index) {
  if (units && index >= 0 && index < units->unit_count) unit_explode(units, &units->units[index]);
}

void unit_explode(Units* units, MilitaryUnit* u) {
  if (!units || !u || u->state == UNIT_GONE) return;
  // Only behaviour 2 explodes, and it moves on to 3 below, so a repeated call does nothing. A
  // missing or empty effect name skips the effect but not the change of behaviour.
  if (u->kind == UNIT_FINAL_BOMBER && u->behaviour == 2) {
    const char* effect = units_find_prop(u->type_set, "ExplodeEffect");
    if (effect && effect[0]) {
      UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_START_EFFECT);
      e->name = effect;
      e->offset = e->position = u->position;
      e->direction = vec3(0.0f, 1.0f, 0.0f);
      unit_event_take_serial(&units->events, e);
    }
    u->behaviour = 3;
    // Restarts the think timer with an interval of one simulation step, replacing the one the unit
    // had.
    u->think_interval = sim_get_step_time();
    u->think_time = 0.0f;
  } else if (u->kind == UNIT_BOMBER) {
    unit_die(units, u);
  }
}

int units_drain_events(Units* units, UnitEvent* out, int n) {
  return units ? unit_events_drain(&units->events, out, n) : 0;
}
