// Weapon data over the property-data writer: the "Weapons" table (a top-level set per weapon,
// named by its "WeaponName"), the "Weapon|<key>" entries of a unit's type set or of a weapon
// cluster, weapon systems of "WeaponCluster|" entries with their turret numbers, a monster's
// "WeaponList" set, and the "ActorAnimShape|<name>" sets of a unit's animations.
//
//   ForgeProps fp;
//   ForgeWeapon gun = forge_projectile_weapon("Cannon", 40.0f, 5.0f);
//   forge_weapon_table_entry(&fp, gun);
//   forge_weapon_entry(&fp, unit_set, "Main", {"Cannon"});
#pragma once
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_props.h"

#include <string>
#include <utility>
#include <vector>

struct ForgeWeapon {
  std::string name;                                        // "WeaponName"; empty leaves it out
  std::string type;                                        // "WeaponType"; empty leaves it out
  std::vector<std::pair<std::string, float>> numbers;      // "Ammo", "RefireDelay", "Velocity"...
  std::vector<std::pair<std::string, std::string>> texts;  // "DamageType", "Direction", "FireEffect"...
};

// A "GProjectileWeapon" of that speed and impact damage, with plenty of rounds ("Ammo" 100),
// a life of 3 s, a firing range of 40 and a refire delay of 1 s.
ForgeWeapon forge_projectile_weapon(const std::string& name, float velocity, float damage);
// A "GBeamWeapon" of that duration, impact damage and damage per second ("Ammo" 100, range 30).
ForgeWeapon forge_beam_weapon(const std::string& name, float duration, float damage, float per_second);
// A "Shockwave" of that radius and damage per second, firing 1 s, refire delay 2.
ForgeWeapon forge_shockwave_weapon(const std::string& name, float radius, float per_second);

// Sets a number of the weapon, replacing the one of that key it has.
void forge_weapon_number(ForgeWeapon* w, const std::string& key, float value);
// Writes the weapon's properties into a set.
void forge_weapon_props(ForgeProps* fp, int set, const ForgeWeapon& w);
// The weapon as a top-level set of the "Weapons" table, named after it; its index.
int forge_weapon_table_entry(ForgeProps* fp, const ForgeWeapon& w);
// A "Weapon|<key>" entry of the set `owner`: a nested set with the weapon's properties; its index.
int forge_weapon_entry(ForgeProps* fp, int owner, const std::string& key, const ForgeWeapon& w);

struct ForgeWeaponCluster {
  std::string key;                                         // after "WeaponCluster|"
  std::vector<std::pair<std::string, float>> turret;       // "RotationRate", "RotationRange"...
  std::vector<std::pair<std::string, std::string>> texts;  // "RotationControlNode"...
  std::vector<std::pair<std::string, ForgeWeapon>> weapons;  // "Weapon|<key>" entries in order
};
// The unit's "WeaponSystem|WeaponSystem" set with its clusters; the system set's index.
int forge_weapon_system(ForgeProps* fp, int unit, const std::vector<ForgeWeaponCluster>& clusters);

// A top-level "WeaponList" set with a "Weapon|<key>" entry per weapon; its index.
int forge_monster_weapon_list(ForgeProps* fp, const std::vector<std::pair<std::string, ForgeWeapon>>& weapons);

// A unit animation "ActorAnimShape|<anim>" of the set: its "Duration" and "AnimRepeat".
int forge_unit_anim(ForgeProps* fp, int unit, const std::string& anim, float duration, int repeat = 0);

// The sample's "Weapons.bdp": the weapons of the sample units, the armed walker's rifle, the
// sample monster's shockwave and the sample fire truck's "WaterCannon" beam.
void forge_sample_weapons_file(std::vector<ForgeArchiveFile>* files, const ForgePropsEdit& edit = {});
// The sample monster's "WeaponList": its roar, a shockwave (FORGE_SAMPLE_SHOCKWAVE).
int forge_sample_monster_weapons(ForgeProps* fp);
#define FORGE_SAMPLE_SHOCKWAVE "RoarWave"
#define FORGE_SAMPLE_RIFLE "Rifle"
