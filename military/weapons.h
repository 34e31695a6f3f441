// Weapons and shots: every gun of a block is a Weapon record (up to four on a military unit,
// one in each weapon slot of an outside owner, and the bosses' guns, which the bosses module
// loads and fires through this module). A weapon counts down, charges, and launches a
// projectile Shot or holds a beam Shot; contacts and effects leave as UnitEvents.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/math.h"
#include "model/sway.h"
#include "model/vec3.h"

struct Units;
struct MilitaryUnit;

#define UNITS_MAX_SHOTS 128

enum WeaponType { WEAPON_PROJECTILE = 0, WEAPON_BEAM = 1, WEAPON_OTHER = 2 };

// Weapon numbers of the data are held where they are read: damages within +-WEAPON_DAMAGE_MAX
// (a million times any real hit, so that health taken by them stays finite), factors (gravity,
// the start share of the top speed) within +-WEAPON_FACTOR_MAX and a projectile's acceleration
// within +-WEAPON_ACCELERATION_MAX (ten times its default, which stands for "at once").
constexpr float WEAPON_DAMAGE_MAX = 1e9f;
constexpr float WEAPON_FACTOR_MAX = 1000.0f;
constexpr float WEAPON_ACCELERATION_MAX = 1e9f;

// Hit points the military's data gives its units and bosses (taken off by each blow's damage)
// are held within +-MILITARY_HIT_POINTS_MAX where they are read, and hits (one taken off a blow)
// within +-MILITARY_HITS_MAX: twenty times the data's own 51 hit points (fifty blows of 20) and
// fifty hits, so that blows can still use them up within a block's play. At the whole range's
// end they could not, and hit points kept as a float did not change under a blow at all.
constexpr float MILITARY_HIT_POINTS_MAX = 1000.0f;
constexpr int32_t MILITARY_HITS_MAX = 50;

#define WEAPON_FLAG_AMMO_COUNTS 2  // "Ammo" not 0: the countdown runs only while ammunition is left

struct Weapon {
  const char* name;              // "WeaponName"
  int32_t type;                  // WeaponType
  const char* node;              // "WeaponNode": the muzzle's node
  int32_t ammo;
  int32_t start_ammo;            // -1 default
  int32_t projectile_axis;       // 0..2 from "Direction"
  int32_t axis_negative;
  int32_t damage_type;           // 11 default
  int32_t reaction_level;        // -1 default
  int32_t beam_axis;
  const char* direction;         // "Direction" as written: the axis the weapon fires along
  float anim_pos_min, anim_pos_max;
  float limit_angle;             // radians
  int32_t from_window;
  float firing_offset, refire_delay, charge_time;
  float gravity;
  float velocity;
  float max_firing_range;        // 10 default
  float duration;
  float impact_damage;
  float impact_delay;
  float impact_vis_range;        // 1 default
  float mobility;
  float acceleration;            // 100000000 default
  float initial_velocity_percent;  // 1 default
  float damage_per_second;
  float collision_radius;
  float horizontal_knockback, vertical_knockback;
  const char* fire_effect;
  const char* charge_effect;
  const char* impact_effect;
  int32_t flags;                 // WEAPON_FLAG_AMMO_COUNTS
  float refire_countdown;
  float beam_time_left;
  float rate;                    // 1; scales the countdown and the damage
  int32_t ammo_left;
  int32_t armed;
  int32_t beam_active, charge_started, first_contact;
  int32_t charge_effect_id;      // 0 none
  TurretRecord turret;           // weapons of a weapon cluster
  int32_t turret_mounted;        // 1 when the turret limits came from the weapon's cluster (bosses)
  int32_t committed;             // "FireOnceCommited" after an allowed step without a shot
  int32_t shot;                  // serial of the live beam Shot, -1 none
};

struct Shot {
  int32_t serial;
  int32_t beam;
  int32_t in_use;
  const char* name;
  const char* fire_effect;
  int32_t owner_unit;            // -1 for an outside owner
  int32_t owner_tag;             // the outside owner's tag, 0 for a unit
  Vec3 position;
  Vec3 direction;                // unit vector
  float speed;
  float age;
  float beam_far, beam_far2, beam_near;
  int32_t contact_effect;        // beams: 0 none
  Vec3 frame[3];
  float impact_damage;
  float gravity, life_time;
  float turn_rate, acceleration, top_speed;
  float horizontal_knockback, vertical_knockback, impact_vis_range, arming_time;
  int32_t damage_type, reaction_level;
  int32_t target_monster;        // -1 none
  float phase;
  const char* impact_effect;
  uint32_t include_mask;
  uint32_t exclude_mask;
};

// Damage types by their "DamageType" names (ASCII case ignored, whole names).
enum DamageType {
  DAMAGE_CONCUSSIVE = 0, DAMAGE_COLLISION, DAMAGE_EXPLOSIVE, DAMAGE_EDGED, DAMAGE_BLUNT, DAMAGE_POISON,
  DAMAGE_ELECTRICAL, DAMAGE_ENERGY, DAMAGE_NUCLEAR, DAMAGE_FREEZING, DAMAGE_HEAT, DAMAGE_UNRESISTABLE,
};

// The WeaponType of a type name: "GProjectileWeapon" 0, "GBeamWeapon" 1, any other name 2.
int weapon_type_of(const char* name);
// The DamageType of a name; DAMAGE_UNRESISTABLE for a null or unknown one.
int damage_type_of(const char* name);
// A number of a weapon's set (integer or float, with inheritance) held within [lo, hi]; NaN and
// a missing key leave the field as it is.
void weapon_read_within(PropertySet set, const char* key, float* field, float lo, float hi);

// A weapon built from its set and its "Weapons" table entry: 1, or 0 when it has no type.
// units_weapon_load is the same for the bosses module's host slot.
int weapon_load(Units* units, Weapon* weapon, PropertySet set);
int units_weapon_load(Units* units, Weapon* weapon, PropertySet set);
// Reads the weapon's properties from one set, keeping the value of each one the set lacks.
void projectile_weapon_props(Weapon* weapon, PropertySet set);
// One step of a weapon: countdown, charge, shot or beam; the charge effect id it had.
int weapon_update(Units* units, MilitaryUnit* unit, Weapon* weapon, int may_fire, const Vec3* muzzle,
                  const Vec3* direction, const Vec3* frame, int target, float dt);
// Cuts the weapon's beam short: its shot ends and its countdown is raised to at least its
// charge time and firing offset.
void weapon_cut_beam(Units* units, Weapon* weapon);
// weapon_update on behalf of an outside owner whose tag the shots carry.
int units_weapon_fire_for(Units* units, Weapon* weapon, int may_fire, const float* muzzle, const float* direction,
                          const Mat4* frame, int target, float dt, uint32_t owner_tag);
// Launches a projectile from the position along the direction (nothing when the pool is full).
void shot_fire(Units* units, MilitaryUnit* unit, Weapon* weapon, const Vec3* position, const Vec3* direction,
               int target);
// A pool slot taken for a beam, or null when the pool is full.
Shot* shot_new_beam(Units* units);
// Ends the live shot with that serial.
void shot_end(Units* units, int32_t serial);
// An effect started at the position (null: none): its serial, -1 for a null or empty name.
int32_t shot_effect_at(Units* units, const char* name, const Vec3* position);
// Distance along the direction to the first contact, -1 for none; the monster (-1 none), the
// body (-1 the ground) and the surface normal struck.
float shot_test_contact(Units* units, const Vec3* start, const Vec3* direction, float length, uint32_t include,
                        uint32_t exclude, int owner_unit, int32_t owner_tag, int skip_owner, int* out_monster,
                        int* out_body, Vec3* out_normal);
// Queues the hit of a shot on a monster.
void shot_hit_monster(Units* units, int monster, const char* name, int owner_unit, float damage, int damage_type,
                      int reaction_level, float horizontal_knockback, float vertical_knockback,
                      const Vec3* direction, const Vec3* point);
