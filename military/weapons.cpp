/*
 * Loads weapons from property sets, runs their charge, refire and ammunition, and puts their shots
 * into the shared pool. weapon_load has to fill a Weapon before weapon_update may step it. Each
 * update first moves a running beam on, then counts down and fires unless fire is on hold, and
 * last settles the charge effect. A projectile's Shot copies what it needs and flies on without
 * its weapon, while a beam stays tied to the Weapon through the shot's serial. Both find what they
 * touch with shot_test_contact, and hits and effects leave as events in units->events.
 */
#include "military/weapons.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/float_minmax.h"
#include "common/rng.h"
#include "common/trace.h"
#include "military/unit_props.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "world/module_views.h"

namespace {

constexpr float TWO_PI = 6.2831853f;
constexpr float DEG_TO_RAD = 3.14159265f / 180.0f;
constexpr uint32_t SHOT_SKIP_MASK = 0x8;         // a body that a cast passes over
constexpr uint32_t SHOT_SOLID = 0x4;             // solid bodies
constexpr uint32_t SHOT_NUCLEAR_MASK = 0x2000;   // buildings only
constexpr uint32_t SHOT_BLUNT_MASK = 0x2040;     // buildings and monster collision spheres
constexpr int SHOT_TAG_BODIES = 8;               // bodies of an outside owner passed over

// A name's place is its damage type number, so the order must match the DAMAGE_ constants, with
// DAMAGE_UNRESISTABLE last.
const char* const DAMAGE_NAMES[] = {"Concussive", "Collision", "Explosive", "Edged",  "Blunt",  "Poison",
                                    "Electrical", "Energy",    "Nuclear",   "Freezing", "Heat", "Unresistable"};

// A number of the set (integer or float, with inheritance): true with it in *out.
bool number(PropertySet set, const char* key, Property* out) {
  // A missing key or a text value gives false, and the readers then leave their field alone;
  // loading from two sets in turn relies on that.
  if (!props_find(set, key, out)) return false;
  const uint32_t type = out->type & 0xFF;
  return type == PROP_INTEGER || type == PROP_FLOAT;
}

void read_seconds(PropertySet set, const char* key, float* field) {
  weapon_read_within(set, key, field, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
}

void read_distance(PropertySet set, const char* key, float* field) {
  weapon_read_within(set, key, field, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
}

// A number whose use takes only [lo, hi]: within it, it replaces the field; outside it, NaN
// included, the field keeps what it reads as when the set lacks the key.
void read_in_use(PropertySet set, const char* key, float* field, float lo, float hi) {
  Property p;
  if (props_find(set, key, &p)) *field = props_value_float_in_use(p, lo, hi, *field);
}

// A whole number held within +-WHOLE_DATA_MAX; NaN leaves the field's default.
void read_int(PropertySet set, const char* key, int32_t* field) {
  Property p;
  if (number(set, key, &p)) *field = props_value_whole(p, *field);
}

void read_prefixed(PropertySet set, const char* key, const char** field) {
  if (const char* text = units_find_prop(set, key)) *field = text;
}

// "X", "Y" or "Z", upper case, with one leading "-" allowed: 0, 1, 2; anything else 2.
void projectile_axis(const char* text, Weapon* w) {
  // Both fields are reset first: "-Y" gives axis 1 with the sign set, while "-y" gives axis 2 with
  // the sign cleared.
  const bool negative = text[0] == '-';
  const char* axis = negative ? text + 1 : text;
  w->projectile_axis = 2;
  w->axis_negative = 0;
  if ((axis[0] == 'X' || axis[0] == 'Y' || axis[0] == 'Z') && axis[1] == '\0') {
    w->projectile_axis = axis[0] - 'X';
    w->axis_negative = negative ? 1 : 0;
  }
}

// The first letter after an optional "-", either case: x, y, z give 0, 1, 2, any other 0.
int beam_axis(const char* text) {
  const char c = text[0] == '-' ? text[1] : text[0];
  if (c == 'x' || c == 'X') return 0;
  if (c == 'y' || c == 'Y') return 1;
  if (c == 'z' || c == 'Z') return 2;
  return 0;
}

Vec3 normalised_or_x(Vec3 v) {
  const float len = vec3_length(v);
  return len < 1e-6f ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(v, 1.0f / len);
}

const char* or_unknown(const char* text) { return text ? text : "?"; }

// The name a shooter goes by in the trace lines: the unit's, "?" for a unit without one, and
// "person" for an outside owner.
const char* shooter_name(const MilitaryUnit* unit) { return unit ? or_unknown(unit->name) : "person"; }

// The slot a new shot takes: the first free one below the used count, else a new one at the end;
// -1 when every one of the pool is in use.
int free_shot_slot(const Units* units) {
  for (int i = 0; i < units->shot_count; i++)
    if (!units->shots[i].in_use) return i;
  return units->shot_count < UNITS_MAX_SHOTS ? units->shot_count : -1;
}

// Claims a slot, wipes it and numbers it. A new slot at the end has to raise shot_count, or the
// scans over the pool would not reach it. Null means the pool is full.
Shot* take_shot(Units* units) {
  const int i = free_shot_slot(units);
  if (i < 0) return nullptr;
  if (i == units->shot_count) units->shot_count++;
  Shot* s = &units->shots[i];
  std::memset(s, 0, sizeof *s);
  // Slots are reused, so a beam weapon remembers this serial and not a pointer or an index.
  s->serial = units->shot_serial++;
  s->in_use = 1;
  return s;
}

Shot* live_shot(Units* units, int32_t serial) {
  if (serial < 0) return nullptr;
  for (int i = 0; i < units->shot_count; i++)
    if (units->shots[i].in_use && units->shots[i].serial == serial) return &units->shots[i];
  return nullptr;
}

void end_effect(Units* units, int32_t id, int param) {
  UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_END_EFFECT);
  e->id = id;
  e->param = param;
}

// Ends the impact effect that beam_hits started. The id goes to 0, so a second call does nothing.
void touches_no_more(Units* units, Shot* s) {
  if (s->contact_effect == 0) return;
  UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_END_EFFECT);
  e->id = s->contact_effect;
  e->offset = e->position = s->position;
  if (trace_on(TRACE_ALL)) std::printf("  %.2f: %s touches no more\n", units->time, or_unknown(s->name));
  s->contact_effect = 0;
}

// The direction a beam points: the fire effect's own direction turned into the frame (into a
// basis built around the aimed direction without one), or the aimed direction itself.
Vec3 beam_direction(const Vec3* direction, const Vec3* frame, const Vec3* effect_vector) {
  Vec3 basis[3] = {};
  if (frame) std::memcpy(basis, frame, sizeof basis);
  Vec3 out;
  basis_transform(basis, frame ? 1 : 0, direction, effect_vector, &out);
  return out;
}

// How a beam's rod behaves: growth is the distance an end moves per second, length the farthest
// the far end goes, and detach the age after which the near end follows.
struct EffectRodInfo {
  int known;
  Vec3 vector;
  float growth, length, detach;
};

EffectRodInfo fire_effect_info(const Units* units, const Weapon* w) {
  EffectRodInfo info{};
  if (!units->ops.effect_info || !w->fire_effect) return info;
  float lifetime = 0.0f;
  int32_t relative = 0;
  info.known = units->ops.effect_info(units->ops.ctx, w->fire_effect, &info.vector, &info.growth, &info.length,
                                      &lifetime, &relative) != 0;
  // The library's third number is the time after which the rod's near end leaves the muzzle.
  info.detach = lifetime;
  return info;
}

int owner_unit_index(const Units* units, const MilitaryUnit* unit) { return unit ? unit_index(units, unit) : -1; }

// What every new shot takes from its weapon and its owner.
void shot_take_weapon(Units* units, const MilitaryUnit* unit, const Weapon* w, Shot* s, int target) {
  // Only the text pointers are taken, so the strings must outlive the shot.
  s->name = w->name;
  s->fire_effect = w->fire_effect;
  s->impact_effect = w->impact_effect;
  s->owner_unit = owner_unit_index(units, unit);
  // A unit's shot is known by owner_unit; the tag serves shooters without a unit, for whom
  // owner_unit is -1.
  s->owner_tag = unit ? 0 : units->outside_owner_tag;
  s->target_monster = target;
}

void beam_hits(Units* units, MilitaryUnit* unit, Weapon* w, Shot* s, float t, int monster, int body, Vec3 normal,
               float dt) {
  const Vec3 point = vec3_add(s->position, vec3_scale(s->direction, s->beam_near + t));
  float damage = 0.0f;
  // The first contact deals the impact damage, later steps only the share of dt: 50 with 20 per
  // second at rate 1 and dt 0.1 gives 50 once, then 2 a step.
  if (w->first_contact) damage = w->impact_damage * w->rate;
  else if (w->damage_per_second > 0.0f) damage = w->damage_per_second * w->rate * dt;
  if (monster >= 0 && damage > 0.0f) {
    shot_hit_monster(units, monster, w->name, owner_unit_index(units, unit), damage, w->damage_type,
                     w->reaction_level, w->horizontal_knockback, w->vertical_knockback, &s->direction, &point);
  } else if (monster < 0 && body >= 0 && units->collision && body < units->collision->body_count && damage > 0.0f) {
    const ColliderId id = units->collision->bodies[body].owner;
    const bool building = collider_kind(id) == COLLIDER_BUILDING;
    UnitEvent* e = unit_event_push(&units->events, building ? UNIT_EVENT_BUILDING_HIT : UNIT_EVENT_OBJECT_HIT);
    e->id = building ? collider_index(id) : (int32_t)id;
    e->param = w->damage_type;
    e->value = damage;
    e->name = w->name;
    e->direction = s->direction;
    e->offset = e->position = point;
  }
  // An effect already running is moved along, which keeps the beam from starting a new one each
  // step.
  if (s->contact_effect != 0) {
    UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_MOVE_EFFECT);
    e->id = s->contact_effect;
    e->offset = e->position = point;
  } else if (w->impact_effect && w->impact_effect[0]) {
    UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_START_EFFECT);
    e->name = w->impact_effect;
    e->offset = e->position = point;
    e->direction = normal;
    int32_t serial = unit_event_take_serial(&units->events, e);
    if (serial == 0) serial = unit_event_take_serial(&units->events, e);  // 0 means none
    s->contact_effect = serial;
    if (trace_on(TRACE_ALL))
      std::printf("  %.2f: %s touches at %.1f %.1f %.1f: %s\n", units->time, or_unknown(w->name), point.x, point.y,
                  point.z, w->impact_effect);
  }
  // Any contact uses this up, even one that deals no damage, so the impact damage falls at most
  // once per firing.
  w->first_contact = 0;
}

// A beam being fired: its time runs, its shot follows the muzzle and sweeps its extent.
void beam_step(Units* units, MilitaryUnit* unit, Weapon* w, const Vec3* muzzle, const Vec3* direction,
               const Vec3* frame, float dt) {
  w->beam_time_left -= dt;
  if (w->beam_time_left <= 0.0f) {
    // The wait for the next shot begins when the beam ends, not when it fired, and is never
    // shorter than the charge.
    w->refire_countdown = float_max(w->refire_delay, w->charge_time);
    w->beam_active = w->charge_started = 0;
    shot_end(units, w->shot);
    w->shot = -1;
    return;
  }
  Shot* s = live_shot(units, w->shot);
  if (!s) return;  // no pool slot was free when it fired: the beam runs its time without a shot
  if (muzzle) s->position = *muzzle;
  s->age += dt;
  if (frame) std::memcpy(s->frame, frame, sizeof s->frame);
  const EffectRodInfo info = fire_effect_info(units, w);
  const Vec3 aimed = direction ? *direction : s->direction;
  s->direction = beam_direction(&aimed, frame, info.known ? &info.vector : nullptr);
  if (units->ops.effect_info && info.known) {
    // The far end grows to the rod's length and the near end follows after detach. With growth
    // 100, length 50, detach 1 and no contact, the beam is full after 0.5 s and gone at about 1.5
    // s. Once the near end catches up, both go to 0 and stay there, since each later step moves
    // them alike.
    const float g = info.growth * dt;
    if (s->age > info.detach) s->beam_near += g;
    s->beam_far = float_min(info.length, s->beam_far + g);
    if (s->beam_near >= s->beam_far) s->beam_near = s->beam_far = 0.0f;
  } else if (units->ops.effect_info) {
    // The lookup does not know the effect, so the beam has no extent and touches nothing.
    s->beam_near = s->beam_far = 0.0f;
  } else {
    // With no lookup at all the extent follows the weapon, up to its range: velocity 200 reaches
    // 20 at age 0.1, and a velocity of 0 means the full range at once.
    s->beam_far = w->velocity > 0.0f ? float_min(w->velocity * s->age, w->max_firing_range) : w->max_firing_range;
    s->beam_near = 0.0f;
  }
  s->beam_far2 = s->beam_far;
  // The negated test also catches a NaN extent.
  if (!(s->beam_far - s->beam_near > 0.001f)) {
    // Drawn back to nothing: the beam touches nothing, so its impact effect ends now.
    touches_no_more(units, s);
    return;
  }
  const Vec3 start = vec3_add(s->position, vec3_scale(s->direction, s->beam_near));
  int monster = -1, body = -1;
  Vec3 normal = vec3(0.0f, 0.0f, 1.0f);
  // The cast starts at the near end, so a detached beam touches nothing behind it. The owner's
  // bodies are marked to let the ray through, so the beam can still hit what stands beyond them.
  const float t = shot_test_contact(units, &start, &s->direction, s->beam_far - s->beam_near, 0xFFFFFFFFu, 0,
                                    owner_unit_index(units, unit), unit ? 0 : units->outside_owner_tag, 1, &monster,
                                    &body, &normal);
  if (t < 0.0f) {
    touches_no_more(units, s);
    return;
  }
  // The far end is cut back to the contact; a growing rod starts the next step from there.
  s->beam_far = s->beam_far2 = s->beam_near + t;
  beam_hits(units, unit, w, s, t, monster, body, normal, dt);
}

void fire_beam(Units* units, MilitaryUnit* unit, Weapon* w, const Vec3* muzzle, const Vec3* direction,
               const Vec3* frame, int target) {
  Shot* s = shot_new_beam(units);
  if (trace_on(TRACE_ALL))
    std::printf("  %.2f: %s#%d fires %s (a beam)\n", units->time, shooter_name(unit), owner_unit_index(units, unit),
                or_unknown(w->name));
  w->beam_time_left = w->duration;
  w->beam_active = 1;
  w->first_contact = 1;
  if (!s) return;
  const Vec3 at = muzzle ? *muzzle : vec3(0.0f, 0.0f, 0.0f);
  s->beam = 1;
  shot_take_weapon(units, unit, w, s, target);
  s->life_time = w->duration;
  // Both ends are still 0 from take_shot; beam_step gives the beam its extent from the next update
  // on.
  s->position = at;
  if (frame) std::memcpy(s->frame, frame, sizeof s->frame);
  const EffectRodInfo info = fire_effect_info(units, w);
  const Vec3 aimed = direction ? *direction : vec3(1.0f, 0.0f, 0.0f);
  s->direction = beam_direction(&aimed, frame, info.known ? &info.vector : nullptr);
  w->shot = s->serial;
  if (w->fire_effect && w->fire_effect[0]) {
    UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_START_EFFECT);
    e->name = w->fire_effect;
    e->shot = s->serial;
    e->offset = e->position = at;
    e->direction = s->direction;
    unit_event_take_serial(&units->events, e);
  }
}

// Countdown, charge and shot of a weapon allowed to fire now (step 3 of weapon_update).
void fire_step(Units* units, MilitaryUnit* unit, Weapon* w, int may_fire, const Vec3* muzzle, const Vec3* direction,
               const Vec3* frame, int target, float dt) {
  // A weapon that counts its ammunition and has none keeps its countdown where it is.
  if (w->ammo_left > 0 || !(w->flags & WEAPON_FLAG_AMMO_COUNTS)) {
    w->refire_countdown -= dt * w->rate;
    // While it may not fire, the countdown cannot sink below charge time plus offset. With a
    // charge of 1 and an offset of 0.5 it rests at 1.5, so once allowed at rate 1 the weapon
    // charges after 0.5 s and fires after 1.5 s.
    const float floor = may_fire ? 0.0f : w->charge_time + w->firing_offset;
    w->refire_countdown = float_max(w->refire_countdown, floor);
  }
  if (!may_fire || !w->armed || w->beam_active) return;
  if (w->charge_time >= w->refire_countdown && w->ammo_left > 0 && !w->charge_started) {
    w->charge_started = 1;
    if (w->charge_effect && w->charge_effect[0]) {
      if (w->charge_effect_id != 0) end_effect(units, w->charge_effect_id, 1);
      const int32_t serial = shot_effect_at(units, w->charge_effect, muzzle);
      w->charge_effect_id = serial > 0 ? serial : 0;
    }
  }
  if (w->refire_countdown > 0.0f || w->ammo_left <= 0) return;
  // A full shot pool launches nothing, but the round is spent all the same: a projectile weapon
  // waits its refire delay again, a beam weapon runs its beam time without a shot.
  w->ammo_left -= 1;
  // weapon_update sees the cleared flag later in the same call and ends the charge effect.
  w->charge_started = 0;
  if (w->type == WEAPON_BEAM) {
    fire_beam(units, unit, w, muzzle, direction, frame, target);
    return;
  }
  const Vec3 at = muzzle ? *muzzle : vec3(0.0f, 0.0f, 0.0f);
  const Vec3 along = direction ? *direction : vec3(1.0f, 0.0f, 0.0f);
  shot_fire(units, unit, w, &at, &along, target);
  // At least the charge time, so that the next charge runs its full length: a delay of 0.2 with a
  // charge of 1 waits 1.
  w->refire_countdown = float_max(w->refire_delay, w->charge_time);
}

}  // namespace

// A weapon of another type loads, but weapon_update neither counts it down nor fires it.
int weapon_type_of(const char* name) {
  if (name && strcasecmp(name, "GProjectileWeapon") == 0) return WEAPON_PROJECTILE;
  if (name && strcasecmp(name, "GBeamWeapon") == 0) return WEAPON_BEAM;
  return WEAPON_OTHER;
}

void weapon_read_within(PropertySet set, const char* key, float* field, float lo, float hi) {
  Property p;
  if (number(set, key, &p)) *field = props_value_float_within(p, lo, hi, *field);
}

int damage_type_of(const char* name) {
  if (!name) return DAMAGE_UNRESISTABLE;
  for (int k = 0; k <= DAMAGE_UNRESISTABLE; k++)
    if (strcasecmp(name, DAMAGE_NAMES[k]) == 0) return k;
  return DAMAGE_UNRESISTABLE;
}

// Runs once for the shared table and once for the owner's set, each key found replacing the
// earlier value. The type has to be set before, since it decides which keys are read.
void projectile_weapon_props(Weapon* w, PropertySet set) {
  if (!set.offset) return;
  read_int(set, "Ammo", &w->ammo);
  read_int(set, "StartAmmo", &w->start_ammo);
  if (const char* damage = props_find_string(set, "DamageType")) w->damage_type = damage_type_of(damage);
  read_int(set, "ReactionLevel", &w->reaction_level);
  if (const char* node = props_find_string(set, "WeaponNode")) w->node = node;
  if (const char* direction = props_find_string(set, "Direction")) {
    w->direction = direction;
    w->beam_axis = beam_axis(direction);
    if (w->type != WEAPON_BEAM) projectile_axis(direction, w);
  }
  read_seconds(set, "FiringOffset", &w->firing_offset);
  read_seconds(set, "RefireDelay", &w->refire_delay);
  read_seconds(set, "ChargeTime", &w->charge_time);
  weapon_read_within(set, "Gravity", &w->gravity, -WEAPON_FACTOR_MAX, WEAPON_FACTOR_MAX);
  // A speed (a projectile's top speed, a beam's growth): below 0 a shot turned about every step.
  read_in_use(set, "Velocity", &w->velocity, 0.0f, DATA_SPEED_MAX);
  read_distance(set, "MaxFiringRange", &w->max_firing_range);
  read_seconds(set, "Duration", &w->duration);
  weapon_read_within(set, "ImpactDamage", &w->impact_damage, -WEAPON_DAMAGE_MAX, WEAPON_DAMAGE_MAX);
  weapon_read_within(set, "HorizontalKnockback", &w->horizontal_knockback, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  weapon_read_within(set, "VerticalKnockback", &w->vertical_knockback, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  read_prefixed(set, "FireEffect", &w->fire_effect);
  read_prefixed(set, "ChargeEffect", &w->charge_effect);
  read_prefixed(set, "ImpactEffect", &w->impact_effect);
  if (w->type == WEAPON_BEAM) {
    weapon_read_within(set, "DamagePerSec", &w->damage_per_second, -WEAPON_DAMAGE_MAX, WEAPON_DAMAGE_MAX);
    read_distance(set, "CollisionRadius", &w->collision_radius);
  } else {
    read_seconds(set, "ImpactDelay", &w->impact_delay);
    weapon_read_within(set, "Mobility", &w->mobility, -DATA_ANGLE_MAX, DATA_ANGLE_MAX);
    weapon_read_within(set, "Acceleration", &w->acceleration, -WEAPON_ACCELERATION_MAX, WEAPON_ACCELERATION_MAX);
    weapon_read_within(set, "InitialVelocityPercent", &w->initial_velocity_percent, -WEAPON_FACTOR_MAX, WEAPON_FACTOR_MAX);
    read_distance(set, "ImpactVisRange", &w->impact_vis_range);
  }
}

// Returns 0 when neither the set nor the table gives a type; the weapon then holds at most its
// name. Reloading wipes everything, ammunition and countdown included.
int weapon_load(Units* units, Weapon* w, PropertySet set) {
  std::memset(w, 0, sizeof *w);
  w->name = props_find_string(set, "WeaponName");
  PropertySet table{};
  if (w->name && units && units->ops.find_set_in_file)
    units->ops.find_set_in_file(&table, units->ops.ctx, "Weapons", w->name);
  const char* type = props_find_string(set, "WeaponType");
  if (!type) type = props_find_string(table, "WeaponType");
  if (!type) return 0;
  w->type = weapon_type_of(type);
  // These defaults have to stand before the two passes below, because a key that is lacking leaves
  // its field as it is.
  w->max_firing_range = 10.0f;
  w->damage_type = DAMAGE_UNRESISTABLE;
  w->start_ammo = -1;
  w->projectile_axis = 2;
  w->acceleration = 100000000.0f;
  w->initial_velocity_percent = 1.0f;
  w->impact_vis_range = 1.0f;
  w->reaction_level = -1;
  // The share of the aim or the animation within which it may fire, 0 .. 1.
  w->anim_pos_min = props_find_float_within(set, "AnimPosMin", 0.0f, 0.0f, 1.0f);
  w->anim_pos_max = props_find_float_within(set, "AnimPosMax", 1.0f, 0.0f, 1.0f);
  w->limit_angle = props_find_float_within(set, "LimitAngle", 0.0f, -DATA_ANGLE_MAX, DATA_ANGLE_MAX) * DEG_TO_RAD;
  w->from_window = props_find_flag(set, "FromWindow", 0) ? 1 : 0;
  projectile_weapon_props(w, table);
  projectile_weapon_props(w, set);
  // An Ammo of 0 only lets the countdown run on without rounds; fire_step still fires nothing
  // while ammo_left is 0.
  w->flags = w->ammo != 0 ? WEAPON_FLAG_AMMO_COUNTS : 0;
  // -1 means no StartAmmo was given: Ammo 30 alone starts with 30, while a StartAmmo of 0 starts
  // empty.
  w->ammo_left = w->start_ammo >= 0 ? w->start_ammo : w->ammo;
  w->refire_countdown = w->charge_time + w->firing_offset;
  w->beam_time_left = w->duration;
  w->rate = 1.0f;
  // The wipe left 0, which a real shot could carry as its serial; -1 stands for no shot.
  w->shot = -1;
  w->first_contact = 0;
  return 1;
}

int units_weapon_load(Units* units, Weapon* weapon, PropertySet set) { return weapon_load(units, weapon, set); }

// Steps a loaded weapon once. The beam goes first, so when it ends the refire countdown already
// runs in the same call.
int weapon_update(Units* units, MilitaryUnit* unit, Weapon* w, int may_fire, const Vec3* muzzle,
                  const Vec3* direction, const Vec3* frame, int target, float dt) {
  if (w->type != WEAPON_OTHER) {
    if (w->type == WEAPON_BEAM && w->beam_active) beam_step(units, unit, w, muzzle, direction, frame, dt);
    if (units->hold_fire) {
      // On hold nothing counts down, and a running beam is cut, except that of a unit out of
      // ammunition, which runs its time out.
      if (w->beam_active && !(unit && unit->out_of_ammo)) weapon_cut_beam(units, w);
    } else {
      fire_step(units, unit, w, may_fire, muzzle, direction, frame, target, dt);
    }
  }
  // Read before the effect may be ended below, so the caller still gets the id in the step that
  // ends it.
  const int32_t charge = w->charge_effect_id;
  if (w->charge_effect_id != 0) {
    if (w->charge_started) {
      if (muzzle) {
        UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_MOVE_EFFECT);
        e->id = w->charge_effect_id;
        e->offset = e->position = *muzzle;
      }
    } else {
      end_effect(units, w->charge_effect_id, 1);
      w->charge_effect_id = 0;
    }
  }
  return charge;
}

// Lets an outside caller step a weapon that belongs to no unit, from plain float triples. A null
// muzzle stays null, so a running beam keeps its place; a null direction becomes +x.
int units_weapon_fire_for(Units* units, Weapon* weapon, int may_fire, const float* muzzle, const float* direction,
                          const Mat4* frame, int target, float dt, uint32_t owner_tag) {
  if (!units || !weapon) return 0;
  const Vec3 at = muzzle ? vec3(muzzle[0], muzzle[1], muzzle[2]) : vec3(0.0f, 0.0f, 0.0f);
  const Vec3 along = direction ? vec3(direction[0], direction[1], direction[2]) : vec3(1.0f, 0.0f, 0.0f);
  Vec3 axes[3];
  // Each axis is the first three of four floats, so the fourth of each group and the translation
  // are left out.
  if (frame)
    for (int k = 0; k < 3; k++) axes[k] = vec3(frame->m[4 * k], frame->m[4 * k + 1], frame->m[4 * k + 2]);
  units->outside_owner_tag = (int32_t)owner_tag;
  const int charge =
      weapon_update(units, nullptr, weapon, may_fire, muzzle ? &at : nullptr, &along, frame ? axes : nullptr, target, dt);
  units->outside_owner_tag = 0;
  return charge;
}

// Ends a beam before its time. The countdown is only ever raised, to at least a full charge and
// offset, so the weapon winds up anew once the hold is lifted.
void weapon_cut_beam(Units* units, Weapon* w) {
  if (trace_on(TRACE_ALL))
    std::printf("  %.2f: %s held, %.2f s of its beam left\n", units->time, or_unknown(w->name), w->beam_time_left);
  shot_end(units, w->shot);
  w->shot = -1;
  w->beam_active = w->charge_started = 0;
  w->beam_time_left = 0.0f;
  w->refire_countdown = float_max(w->refire_countdown, w->charge_time + w->firing_offset);
}

// Launches one projectile: later changes to the weapon do not reach it, since the Shot holds its
// own copies. With a full pool nothing starts.
void shot_fire(Units* units, MilitaryUnit* unit, Weapon* w, const Vec3* position, const Vec3* direction, int target) {
  Shot* s = take_shot(units);
  if (!s) return;
  shot_take_weapon(units, unit, w, s, target);
  s->position = *position;
  s->direction = normalised_or_x(*direction);
  if (trace_on(TRACE_ALL))
    std::printf("  %.2f: %s#%d fires %s from %.1f %.1f %.1f along %.2f %.2f %.2f\n", units->time, shooter_name(unit),
                s->owner_unit, or_unknown(w->name), s->position.x, s->position.y, s->position.z, s->direction.x,
                s->direction.y, s->direction.z);
  // The rate scales the damage as well as the speed of the countdown.
  s->impact_damage = w->impact_damage * w->rate;
  s->life_time = w->duration;
  s->arming_time = w->impact_delay;
  s->gravity = w->gravity;
  s->turn_rate = w->mobility;
  s->acceleration = w->acceleration;
  s->top_speed = w->velocity;
  s->horizontal_knockback = w->horizontal_knockback;
  s->vertical_knockback = w->vertical_knockback;
  s->impact_vis_range = w->impact_vis_range;
  s->damage_type = w->damage_type;
  s->reaction_level = w->reaction_level;
  s->include_mask = SHOT_SOLID;
  // The mask decides what the cast can meet. Blunt shots also meet the monsters' collision
  // spheres, and their hits are then reported as concussive.
  if (w->damage_type == DAMAGE_NUCLEAR) {
    s->include_mask = SHOT_NUCLEAR_MASK;
  } else if (w->damage_type == DAMAGE_BLUNT) {
    s->include_mask = SHOT_BLUNT_MASK;
    s->damage_type = DAMAGE_CONCUSSIVE;
  }
  s->exclude_mask = 0;
  s->phase = TWO_PI * rng_next_float();
  // A share of 0.25 with a top speed of 200 starts at 50 and lets the acceleration do the rest.
  s->speed = s->top_speed * w->initial_velocity_percent;
  if (w->fire_effect && w->fire_effect[0]) {
    UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_START_EFFECT);
    e->name = w->fire_effect;
    e->shot = s->serial;
    e->offset = e->position = s->position;
    e->direction = s->direction;
    unit_event_take_serial(&units->events, e);
  }
}

Shot* shot_new_beam(Units* units) { return take_shot(units); }

// Frees the shot with this serial; a serial no live shot carries changes nothing. The impact
// effect ends first, because its id lives in the shot.
void shot_end(Units* units, int32_t serial) {
  for (int i = 0; i < units->shot_count; i++) {
    Shot* s = &units->shots[i];
    if (!s->in_use || s->serial != serial) continue;
    touches_no_more(units, s);
    s->in_use = 0;
  }
}

int32_t shot_effect_at(Units* units, const char* name, const Vec3* position) {
  if (!name || !name[0]) return -1;
  UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_START_EFFECT);
  e->name = name;
  e->direction = vec3(0.0f, 1.0f, 0.0f);
  if (position) e->offset = e->position = *position;
  return unit_event_take_serial(&units->events, e);
}

// Casts a ray and returns the distance to the contact, or -1 for none. With skip_owner the ray
// goes on through the owner's bodies; without it, meeting them first counts as no contact, even
// with something behind them.
float shot_test_contact(Units* units, const Vec3* start, const Vec3* direction, float length, uint32_t include,
                        uint32_t exclude, int owner_unit, int32_t owner_tag, int skip_owner, int* out_monster,
                        int* out_body, Vec3* out_normal) {
  CollisionWorld* world = units->collision;
  exclude |= SHOT_SKIP_MASK;
  // The owner's own bodies are passed over: marked for the cast when asked, else a first
  // contact with them counts as none.
  int32_t own = -1;
  bool own_marked = false;
  if (world && owner_unit >= 0 && owner_unit < units->unit_count) {
    own = collworld_body_valid(world, units->units[owner_unit].collision_body, collider_id(COLLIDER_UNIT, owner_unit),
                               0);
    // A body that already carries the bit is left alone, so clearing it below cannot remove a mark
    // set elsewhere.
    if (own >= 0 && skip_owner && !(world->bodies[own].mask & SHOT_SKIP_MASK)) {
      world->bodies[own].mask |= SHOT_SKIP_MASK;
      own_marked = true;
    }
  }
  int32_t tagged[SHOT_TAG_BODIES];
  int tagged_count = 0;
  if (world && owner_tag != 0 && skip_owner) {
    for (int32_t i = 0; i < world->body_count && tagged_count < SHOT_TAG_BODIES; i++) {
      CollisionBody* b = &world->bodies[i];
      if (b->owner != (ColliderId)owner_tag || (b->mask & SHOT_SKIP_MASK)) continue;
      b->mask |= SHOT_SKIP_MASK;
      tagged[tagged_count++] = i;
    }
  }
  RayHit hit;
  const int found = collworld_raycast(world, start, direction, length, include, exclude, 0, &hit);
  // The marks must go before any return, or later casts would pass over these bodies too.
  if (own_marked) world->bodies[own].mask &= ~SHOT_SKIP_MASK;
  for (int k = 0; k < tagged_count; k++) world->bodies[tagged[k]].mask &= ~SHOT_SKIP_MASK;
  *out_monster = -1;
  *out_body = -1;
  if (!found) return -1.0f;
  if (!skip_owner && hit.body >= 0) {
    if (hit.body == own) return -1.0f;
    if (owner_tag != 0 && world->bodies[hit.body].owner == (ColliderId)owner_tag) return -1.0f;
  }
  *out_normal = hit.normal;
  *out_body = hit.body;
  if (hit.body >= 0 && collider_kind(world->bodies[hit.body].owner) == COLLIDER_MONSTER) {
    // A monster outside the step's views gives -1 but keeps its body, so the caller treats it as
    // an object.
    const int m = collider_index(world->bodies[hit.body].owner);
    *out_monster = m < units->monster_count ? m : -1;
  }
  return hit.distance;
}

void shot_hit_monster(Units* units, int monster, const char* name, int owner, float damage, int damage_type,
                      int reaction_level, float horizontal_knockback, float vertical_knockback,
                      const Vec3* direction, const Vec3* point) {
  const bool unit_owner = owner >= 0 && owner < units->unit_count;
  if (trace_on(TRACE_ALL))
    std::printf("  %.2f: %s's %s hits monster %d: %.2f\n", units->time,
                unit_owner ? or_unknown(units->units[owner].name) : "person", or_unknown(name), monster, damage);
  UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_HIT_MONSTER);
  e->monster = monster;
  e->unit = owner;
  e->param = reaction_level;
  e->id = damage_type;
  e->name = name;
  e->value = damage;
  float hx = direction->x, hy = direction->y;
  // The flat part of the direction is brought to length 1, so a steep shot pushes as hard as a
  // level one: direction (0.6, 0, -0.8) with knockbacks 10 and 5 gives (10, 0, 5). A vertical shot
  // pushes along +x.
  const float len = std::sqrt(hx * hx + hy * hy);
  if (len < 0.0001f) {
    hx = 1.0f;
    hy = 0.0f;
  } else {
    hx /= len;
    hy /= len;
  }
  e->offset = vec3(hx * horizontal_knockback, hy * horizontal_knockback, vertical_knockback);
  e->direction = *direction;
  e->position = *point;
}
