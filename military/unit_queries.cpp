/*
 * Shared operations on military units, from pool access and monster searches to events, damage,
 * animation, weapons and paths. Sounds and effects are not played here: each goes through
 * unit_event_on, which stamps a queued event with the unit's index, serial and position, and the
 * caller then fills in the rest. The serial from unit_effect_at can be passed to
 * unit_mark_stop_with_unit, which looks only at the newest event, so no other event may be queued
 * between the two calls.
 */
#include "military/unit_queries.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/rng.h"
#include "military/units.h"
#include "world/attachments.h"
#include "world/module_views.h"

namespace {

constexpr float NEAR_LIMIT = 1000.0f;

// Of equally near monsters the first in the list wins, because a later one must be strictly
// nearer. The limit itself is excluded: with 1000, a monster exactly 1000 away is skipped. The
// point is read without a null check.
int nearest_monster(const Units* units, const Vec3* p, float limit) {
  if (!units || !units->monsters) return -1;
  int best = -1;
  float best_d = 0.0f;
  for (int i = 0; i < units->monster_count; i++) {
    const float d = vec3_length(vec3_sub(units->monsters[i].position, *p));
    if (d >= limit) continue;
    if (best < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

}  // namespace

int units_count(const Units* units) { return units ? units->unit_count : 0; }

MilitaryUnit* units_get(Units* units, int index) {
  if (!units || index < 0 || index >= units->unit_count) return nullptr;
  return &units->units[index];
}

int shots_count(const Units* units) { return units ? units->shot_count : 0; }

Shot* shots_get(Units* units, int index) {
  if (!units || index < 0 || index >= units->shot_count) return nullptr;
  return &units->shots[index];
}

UnitEvent* unit_event_on(Units* units, const MilitaryUnit* unit, int kind) {
  UnitEvent* e = unit_event_push(&units->events, kind);
  e->unit = unit_index(units, unit);
  e->unit_serial = unit->serial;
  e->offset = e->position = unit->position;
  return e;
}

void unit_sound(Units* units, const MilitaryUnit* unit, const char* name) {
  if (!name || !name[0]) return;
  UnitEvent* e = unit_event_on(units, unit, UNIT_EVENT_SOUND);
  e->param = 1;
  e->name = name;
}

void unit_voice(Units* units, const MilitaryUnit* unit, const char* name) {
  if (!name || !name[0]) return;
  UnitEvent* e = unit_event_on(units, unit, UNIT_EVENT_SOUND);
  e->param = 1;
  e->name = name;
  e->value = 1.0f;
}

int32_t unit_effect_at(Units* units, const MilitaryUnit* unit, const char* name, const Vec3* offset) {
  if (!name || !name[0]) return -1;
  UnitEvent* e = unit_event_on(units, unit, UNIT_EVENT_START_EFFECT);
  e->name = name;
  // unit_event_on left the unit's own position in offset. An effect needs an offset relative to
  // the unit, so it is overwritten here and the position becomes the sum of the two.
  e->offset = offset ? *offset : vec3(0.0f, 0.0f, 0.0f);
  e->position = vec3_add(unit->position, e->offset);
  e->direction = vec3(0.0f, 1.0f, 0.0f);
  return unit_event_take_serial(&units->events, e);
}

void unit_mark_stop_with_unit(Units* units, int32_t serial) {
  UnitEventQueue* q = &units->events;
  if (serial >= 0 && q->count > 0 && q->events[q->count - 1].id == serial) q->events[q->count - 1].stop_with_unit = 1;
}

void unit_die(Units* units, MilitaryUnit* unit) {
  if (unit->damage_flags & UNIT_DAMAGE_DEAD) return;
  unit_effect_at(units, unit, unit_find_prop_text(unit, "DieEffect"), nullptr);
  // With the time back at 0, unit_timers_step lets the unit think again once 0.35 seconds have
  // built up.
  unit->think_interval = 0.35f;
  unit->think_time = 0.0f;
  unit->damage_flags |= UNIT_DAMAGE_DEAD;
  unit->behaviour = 3;
}

void unit_show_damage(Units* units, MilitaryUnit* unit) {
  if (unit->damage_flags & UNIT_DAMAGE_SHOWN) return;
  const char* own = units_find_prop(unit->instance_set, "DestShape");
  // The instance's text decides first whether the shape changes at all, so an empty one keeps the
  // current shape even when the type names another. When a change is due, the type's text is
  // preferred.
  const char* first = own ? own : units_find_prop(unit->type_set, "DestShape");
  if (first && first[0]) {
    const char* typed = units_find_prop(unit->type_set, "DestShape");
    if (typed && typed[0]) unit->shape = typed;
    else unit->shape = own && own[0] ? own : nullptr;
    unit->look = attach_new_look();
  }
  unit_effect_at(units, unit, unit_find_prop_text(unit, "DamageSound"), nullptr);
  unit->damage_flags |= UNIT_DAMAGE_SHOWN;
}

namespace {

// The readings of the unit's type for its animation name: kept ones, else read now (and kept
// while there is room).
UnitAnimInfo anim_info(Units* units, const MilitaryUnit* unit) {
  for (int i = 0; i < units->anim_info_count; i++) {
    const UnitAnimInfo* a = &units->anim_infos[i];
    // A type set is recognised by its data pointer and offset, not by its contents.
    if (a->type_set.data == unit->type_set.data && a->type_set.offset == unit->type_set.offset &&
        std::strcmp(a->name, unit->anim_name) == 0)
      return *a;
  }
  UnitAnimInfo a{};
  a.type_set = unit->type_set;
  std::snprintf(a.name, sizeof a.name, "%s", unit->anim_name);
  char key[64];
  std::snprintf(key, sizeof key, "ActorAnimShape|%s", unit->anim_name);
  const PropertySet set = props_find_set(unit->type_set, key);
  // A missing set is kept as well, with found at 0, so the same unknown name is not searched for
  // again.
  if (set.offset) {
    a.found = 1;
    a.repeat = props_find_flag(set, "AnimRepeat", 0);
    const char* shape = props_find_string(set, "Shape|ShapeName");
    a.shape = shape ? shape : units_find_prop(unit->type_set, "ShapeName");
    a.clip = props_find_string(set, "Anim|AnimName");
    const float duration = props_find_seconds(set, "Duration", 0.0f);
    a.duration = std::fabs(duration);
    // Only a duration of exactly zero, given or by default, asks for the clip's length. A negative
    // one counts by its size, so -2 plays for 2 seconds.
    if (duration == 0.0f && units->ops.clip_length) a.duration = units->ops.clip_length(units->ops.ctx, a.clip, a.shape);
  }
  if (units->anim_info_count < UNITS_ANIM_INFOS) units->anim_infos[units->anim_info_count++] = a;
  return a;
}

}  // namespace

void unit_set_anim(Units* units, MilitaryUnit* unit, const char* name, int random_start) {
  std::snprintf(unit->anim_name, sizeof unit->anim_name, "%s", name ? name : "");
  const UnitAnimInfo a = anim_info(units, unit);
  unit->anim_repeat = a.repeat;
  unit->clip = a.clip;
  unit->anim_duration = a.duration;
  // A name without a set leaves the current shape in place, but the clip becomes null and the
  // duration 0, and unit_timers_step never ends an animation of duration 0.
  if (a.found) unit->shape = a.shape;
  unit->look = attach_new_look();
  unit->anim_time = 0.0f;
  if (random_start) {
    const float r = rng_next_float();
    // The random number itself, at most 1, is the start in seconds, wrapped into the clip: 0.8
    // starts a 4 second clip at 0.8 and a 0.5 second clip at 0.3.
    if (r > 0.001f && unit->anim_duration > 0.0f) unit->anim_time = std::fmod(r, unit->anim_duration);
  }
  unit->anim_ended = 0;
}

void unit_arm_weapons(MilitaryUnit* unit, int on) {
  unit->weapons_enabled = on ? 1 : 0;
  // The second bound keeps the loop inside the weapons array if weapon_count is larger than it.
  for (int k = 0; k < unit->weapon_count && k < UNIT_MAX_WEAPONS; k++) unit->weapons[k].armed = on ? 1 : 0;
}

void unit_refill_weapons(MilitaryUnit* unit) {
  for (int k = 0; k < unit->weapon_count && k < UNIT_MAX_WEAPONS; k++) {
    Weapon* w = &unit->weapons[k];
    w->ammo_left = w->ammo;
    // A longer countdown is left running. With an offset of 1 and a charge time of 0.5, a
    // countdown of 0 becomes 1.5 and one of 3 stays 3.
    w->refire_countdown = std::fmax(w->refire_countdown, w->firing_offset + w->charge_time);
  }
}

// The path's flags, radius_sq and key_times are not touched, so a caller that depends on them sets
// them itself, as the soldier and truck set-ups do.
void unit_set_path(MilitaryUnit* unit, Vec3 from, Vec3 to, float speed) {
  UnitPath* p = &unit->path;
  p->points[0] = from;
  p->points[1] = to;
  p->count = 2;
  p->segment = 0;
  p->progress = 0.0f;
  p->speed = speed;
  p->active = 1;
  p->move_mode = UNIT_MOVE_POLYLINE;
}

int units_nearest_monster(const Units* units, const Vec3* point) { return nearest_monster(units, point, INFINITY); }

int units_nearest_monster_within(const Units* units, const Vec3* point) {
  return nearest_monster(units, point, NEAR_LIMIT);
}
