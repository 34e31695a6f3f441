/*
 * Describes weapons as lists of named numbers and texts and writes them into property sets. A
 * weapon's full data goes into a top-level set of the "Weapons" table, while units, clusters and
 * monsters hold nested entries that may carry little more than the "WeaponName". Both kinds go
 * through forge_weapon_props, so they differ in where the set hangs and how it is named, not in
 * how it is filled. Nested sets take their names from their owner's.
 */
#include "tests/forge/forge_weapons.h"

#include "tests/forge/forge_city.h"

namespace {

int child_set(ForgeProps* fp, int from, const std::string& key, const std::string& name) {
  const int s = forge_props_add_set(fp, name, 0);
  forge_props_ref(fp, from, key, s);
  return s;
}

}  // namespace

ForgeWeapon forge_projectile_weapon(const std::string& name, float velocity, float damage) {
  ForgeWeapon w;
  w.name = name;
  w.type = "GProjectileWeapon";
  w.numbers = {{"Velocity", velocity}, {"ImpactDamage", damage}, {"Ammo", 100.0f},
               {"Duration", 3.0f},     {"MaxFiringRange", 40.0f}, {"RefireDelay", 1.0f}};
  return w;
}

ForgeWeapon forge_beam_weapon(const std::string& name, float duration, float damage, float per_second) {
  ForgeWeapon w;
  w.name = name;
  w.type = "GBeamWeapon";
  w.numbers = {{"Duration", duration}, {"ImpactDamage", damage}, {"DamagePerSec", per_second},
               {"Ammo", 100.0f},       {"MaxFiringRange", 30.0f}};
  return w;
}

ForgeWeapon forge_shockwave_weapon(const std::string& name, float radius, float per_second) {
  ForgeWeapon w;
  w.name = name;
  w.type = "Shockwave";
  w.numbers = {{"CollisionRadius", radius}, {"DamagePerSec", per_second}, {"Duration", 1.0f}, {"RefireDelay", 2.0f}};
  return w;
}

// Replacing in place keeps one entry per key: on a fresh projectile weapon "RefireDelay" changes
// without growing the list, while a new key such as "Mobility" is appended as the seventh number.
void forge_weapon_number(ForgeWeapon* w, const std::string& key, float value) {
  for (auto& n : w->numbers)
    if (n.first == key) {
      n.second = value;
      return;
    }
  w->numbers.push_back({key, value});
}

// Writes just what the weapon holds. With an empty type and no numbers or texts, "WeaponName" is
// the lone property, which is how the sample units refer to the table.
void forge_weapon_props(ForgeProps* fp, int set, const ForgeWeapon& w) {
  if (!w.name.empty()) forge_props_string(fp, set, "WeaponName", w.name);
  if (!w.type.empty()) forge_props_string(fp, set, "WeaponType", w.type);
  for (const auto& n : w.numbers) forge_props_float(fp, set, n.first, n.second);
  for (const auto& t : w.texts) forge_props_string(fp, set, t.first, t.second);
}

int forge_weapon_table_entry(ForgeProps* fp, const ForgeWeapon& w) {
  // Named after the weapon and top-level, unlike the sets of child_set, so that entries elsewhere
  // can refer to it by its name.
  const int s = forge_props_add_set(fp, w.name);
  forge_weapon_props(fp, s, w);
  return s;
}

int forge_weapon_entry(ForgeProps* fp, int owner, const std::string& key, const ForgeWeapon& w) {
  // The set's name joins owner and key, so one key on two units still gives two names, such as
  // "Soldier_Rifle" and "WindowSoldier_Rifle".
  const int s = child_set(fp, owner, "Weapon|" + key, fp->sets[owner].name + "_" + key);
  forge_weapon_props(fp, s, w);
  return s;
}

int forge_weapon_system(ForgeProps* fp, int unit, const std::vector<ForgeWeaponCluster>& clusters) {
  // A copy rather than a reference, so that it stays valid while the calls below add sets to
  // fp->sets.
  const std::string base = fp->sets[unit].name;
  const int system = child_set(fp, unit, "WeaponSystem|WeaponSystem", base + "_System");
  for (const ForgeWeaponCluster& c : clusters) {
    const int cluster = child_set(fp, system, "WeaponCluster|" + c.key, base + "_" + c.key);
    for (const auto& n : c.turret) forge_props_float(fp, cluster, n.first, n.second);
    for (const auto& t : c.texts) forge_props_string(fp, cluster, t.first, t.second);
    // The owner is the cluster, not the unit, so the key "Cannon" in "Tank_Turret" gives the set
    // "Tank_Turret_Cannon".
    for (const auto& w : c.weapons) forge_weapon_entry(fp, cluster, w.first, w.second);
  }
  return system;
}

int forge_monster_weapon_list(ForgeProps* fp, const std::vector<std::pair<std::string, ForgeWeapon>>& weapons) {
  const int list = forge_props_add_set(fp, "WeaponList");
  for (const auto& w : weapons) forge_weapon_entry(fp, list, w.first, w.second);
  return list;
}

int forge_unit_anim(ForgeProps* fp, int unit, const std::string& anim, float duration, int repeat) {
  const int s = child_set(fp, unit, "ActorAnimShape|" + anim, fp->sets[unit].name + "_" + anim);
  forge_props_float(fp, s, "Duration", duration);
  // Written even at the default of 0, so the key is there for each animation made here.
  forge_props_float(fp, s, "AnimRepeat", (float)repeat);
  return s;
}

void forge_sample_weapons_file(std::vector<ForgeArchiveFile>* files, const ForgePropsEdit& edit) {
  ForgeProps fp;
  ForgeWeapon shell = forge_projectile_weapon("TankShell", 80.0f, 6.0f);
  // Against the helper's defaults the delay goes from 1 to 1.5 and the range from 40 to 45, while
  // "Ammo" stays at 100.
  forge_weapon_number(&shell, "RefireDelay", 1.5f);
  forge_weapon_number(&shell, "MaxFiringRange", 45.0f);
  shell.texts = {{"DamageType", "Explosive"}, {"ImpactEffect", "dust_burst.edf"}};
  forge_weapon_table_entry(&fp, shell);
  ForgeWeapon rocket = forge_projectile_weapon("HeliRocket", 25.0f, 4.0f);
  forge_weapon_number(&rocket, "Mobility", 2.0f);
  rocket.texts = {{"DamageType", "Explosive"}, {"ImpactEffect", "dust_burst.edf"}};
  forge_weapon_table_entry(&fp, rocket);
  ForgeWeapon rifle = forge_projectile_weapon(FORGE_SAMPLE_RIFLE, 60.0f, 1.0f);
  forge_weapon_number(&rifle, "Ammo", 30.0f);
  rifle.texts = {{"DamageType", "Edged"}};
  forge_weapon_table_entry(&fp, rifle);
  ForgeWeapon window_rifle = forge_projectile_weapon("WindowRifle", 60.0f, 1.0f);
  forge_weapon_number(&window_rifle, "Ammo", 3.0f);
  forge_weapon_table_entry(&fp, window_rifle);
  ForgeWeapon bomb = forge_projectile_weapon("Bomb", 12.0f, 30.0f);
  // "Gravity" is a new key and is appended; the three after it replace defaults: rounds 100 to 8,
  // delay 1 to 0.25, range 40 to 30.
  forge_weapon_number(&bomb, "Gravity", 1.0f);
  forge_weapon_number(&bomb, "Ammo", 8.0f);
  forge_weapon_number(&bomb, "RefireDelay", 0.25f);
  forge_weapon_number(&bomb, "MaxFiringRange", 30.0f);
  bomb.texts = {{"Direction", "-Z"}, {"DamageType", "Explosive"}, {"ImpactEffect", "dust_burst.edf"}};
  forge_weapon_table_entry(&fp, bomb);
  ForgeWeapon wave = forge_shockwave_weapon(FORGE_SAMPLE_SHOCKWAVE, 14.0f, 25.0f);
  forge_weapon_number(&wave, "HorizontalKnockback", 12.0f);
  forge_weapon_number(&wave, "VerticalKnockback", 6.0f);
  wave.texts = {{"FireEffect", "dust_burst.edf"}};
  forge_weapon_table_entry(&fp, wave);
  ForgeWeapon water;  // the sample fire truck's beam
  water.name = "WaterCannon";
  water.type = "GBeamWeapon";
  // Listed by hand, without the "Ammo" of 100 that forge_beam_weapon would add: this beam has no
  // "Ammo" number.
  water.numbers = {{"Duration", 2.0f},     {"ImpactDamage", 1.0f},        {"DamagePerSec", 2.0f},
                   {"MaxFiringRange", 40.0f}, {"RefireDelay", 1.0f},      {"HorizontalKnockback", 8.0f},
                   {"VerticalKnockback", 2.0f}};
  water.texts = {{"Effect|FireEffect", "smoke_puff.edf"}};
  forge_weapon_table_entry(&fp, water);
  // The edit has to come before forge_props_file, or its changes would not reach the stored file.
  if (edit) edit("Weapons.bdp", &fp);
  files->push_back({"Weapons.bdp", forge_props_file(fp)});
}

int forge_sample_monster_weapons(ForgeProps* fp) {
  ForgeWeapon roar;
  roar.name = FORGE_SAMPLE_SHOCKWAVE;  // the rest from the "Weapons" table
  // The entry's set is named "WeaponList_roar". Its "WeaponName" comes from the same macro as the
  // table's set, so the two names change together.
  return forge_monster_weapon_list(fp, {{"roar", roar}});
}
