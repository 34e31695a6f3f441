// The monster weapon list: loading the first four typed entries (their table through the
// callback), triggering by the name behind "Weapon|", and the bits of a weapon's step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "military/monster_weapons.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_weapons.h"

namespace {

// Holds the forged properties and the file opened from them. Here fp is filled first and then
// opened into file, which has to be set before find or set is called, as both read through it.
struct WeaponFile {
  ForgeProps fp;
  std::unique_ptr<ForgePropsFile> file;
  // The table callback given to monster_weapons_load, with the WeaponFile as ctx. It answers for
  // the file name "Weapons" alone and gives an empty set for another; the result goes to out,
  // which is also returned.
  static PropertySet* find(PropertySet* out, void* ctx, const char* file_name, const char* name) {
    WeaponFile* f = (WeaponFile*)ctx;
    *out = std::strcmp(file_name, "Weapons") == 0 ? props_find_set_by_name(&f->file->pd, name) : PropertySet{};
    return out;
  }
  PropertySet set(const char* name) const { return props_find_set_by_name(&file->pd, name); }
};

TEST(MonsterWeapons, TheFirstFourTypedEntriesWithTheirTableAndOwnValues) {
  WeaponFile f;
  ForgeWeapon wave = forge_shockwave_weapon("Wave", 14.0f, 25.0f);
  forge_weapon_number(&wave, "ChargeTime", 0.5f);
  forge_weapon_number(&wave, "FiringOffset", 0.25f);
  // These texts stand only in the table entry, so finding them on the loaded weapon shows that the
  // list entry was joined with its table.
  wave.texts = {{"Effect|FireEffect", "ring"}, {"DamageType", "Blunt"}, {"WeaponNode", "Bip01 Head"}};
  forge_weapon_table_entry(&f.fp, wave);
  // It has a name but no type, so it can load only if the table supplies the type. The copy below
  // adds values of its own that must win over the table's.
  ForgeWeapon by_name;
  by_name.name = "Wave";
  ForgeWeapon own = by_name;
  own.numbers = {{"Duration", 3.0f}, {"ReactionLevel", 2.0f}};
  // It has neither a type nor a table entry, so the loader passes over it without using up one of
  // the four places.
  ForgeWeapon untyped;
  untyped.name = "Missing";
  ForgeWeapon gun;
  gun.name = "Gun";
  gun.type = "GProjectileWeapon";
  // Of the six entries "Nothing" is skipped, then "roar", "brain", "gun" and "fart" fill the list,
  // and "late" finds no place although it would load.
  forge_monster_weapon_list(&f.fp, {{"roar", own},
                                    {"Nothing", untyped},
                                    {"brain", by_name},
                                    {"gun", gun},
                                    {"fart", by_name},
                                    {"late", by_name}});
  f.file = forge_props_open(f.fp);
  ASSERT_TRUE(f.file);
  MonsterWeaponList list;
  // Filling the list with a junk byte first makes a field that the load forgets to set show up,
  // where zeroed memory could hide it.
  std::memset(&list, 0x5a, sizeof list);
  monster_weapons_load(&list, f.set("WeaponList"), WeaponFile::find, &f);
  ASSERT_EQ(list.count, 4);
  const char* names[4] = {"roar", "brain", "gun", "fart"};
  for (int i = 0; i < 4; i++) EXPECT_STREQ(list.weapons[i].list_name, names[i]);
  const MonsterWeapon& roar = list.weapons[0];
  EXPECT_STREQ(roar.name, "Wave");
  EXPECT_EQ(roar.shockwave, 1);
  EXPECT_FLOAT_EQ(roar.collision_radius, 14.0f);
  EXPECT_FLOAT_EQ(roar.damage_per_second, 25.0f);
  EXPECT_FLOAT_EQ(roar.duration, 3.0f);   // the entry's own value wins
  EXPECT_FLOAT_EQ(roar.fire_time_left, 3.0f);
  EXPECT_EQ(roar.reaction_level, 2);
  EXPECT_EQ(roar.damage_type, 4);
  EXPECT_STREQ(roar.fire_effect, "ring");
  EXPECT_STREQ(roar.node, "Bip01 Head");
  // The first wait is ChargeTime plus FiringOffset: 0.5 + 0.25.
  EXPECT_FLOAT_EQ(roar.countdown, 0.75f);
  EXPECT_EQ(roar.state, MONSTER_WEAPON_IDLE);
  EXPECT_EQ(roar.fire_effect_handle, -1);
  // The second entry names the same table weapon without values of its own, so its -1 and 1.0 also
  // show that the first entry's overrides did not leak into it.
  EXPECT_EQ(list.weapons[1].reaction_level, -1);
  EXPECT_FLOAT_EQ(list.weapons[1].duration, 1.0f);
  EXPECT_EQ(list.weapons[2].shockwave, 0);
  // The gun states neither a damage type nor a radius; 11 and 10 are what it gets without them.
  EXPECT_EQ(list.weapons[2].damage_type, 11);
  EXPECT_FLOAT_EQ(list.weapons[2].collision_radius, 10.0f);
  // Without the table's callback only the entries that name their type load.
  monster_weapons_load(&list, f.set("WeaponList"), nullptr, nullptr);
  ASSERT_EQ(list.count, 1);
  EXPECT_STREQ(list.weapons[0].list_name, "gun");
  // An empty set resets the count, so nothing of the earlier load stays in the list.
  monster_weapons_load(&list, PropertySet{}, WeaponFile::find, &f);
  EXPECT_EQ(list.count, 0);
}

TEST(MonsterWeapons, TriggeringByTheWholeNameInAnyCase) {
  MonsterWeaponList list{};
  list.count = 3;
  list.weapons[0].list_name = "Roar";
  list.weapons[1].list_name = "roar";
  list.weapons[2].list_name = "";
  for (MonsterWeapon& w : list.weapons) w.state = MONSTER_WEAPON_IDLE;
  // Case is ignored and both matching weapons are triggered; the return value is how many.
  EXPECT_EQ(monster_weapons_trigger(&list, "ROAR"), 2);
  EXPECT_EQ(list.weapons[0].state, MONSTER_WEAPON_TRIGGERED);
  EXPECT_EQ(list.weapons[2].state, MONSTER_WEAPON_IDLE);
  // One letter more and one letter fewer both miss, so the match is on the whole name and not on a
  // prefix.
  EXPECT_EQ(monster_weapons_trigger(&list, "roars"), 0);
  EXPECT_EQ(monster_weapons_trigger(&list, "roa"), 0);
  EXPECT_EQ(monster_weapons_trigger(&list, nullptr), 0);
  // An empty name is compared like another and matches the third weapon, whereas a null name
  // matches nothing.
  EXPECT_EQ(monster_weapons_trigger(&list, ""), 1);
}

// Builds an idle shockwave without the loader, with the same starting countdown of charge plus
// offset and its full firing time.
MonsterWeapon shockwave(float charge, float offset, float duration, float refire) {
  MonsterWeapon w{};
  w.shockwave = 1;
  w.charge_time = charge;
  w.firing_offset = offset;
  w.duration = duration;
  w.refire_delay = refire;
  w.countdown = charge + offset;
  w.fire_time_left = duration;
  w.state = MONSTER_WEAPON_IDLE;
  return w;
}

TEST(MonsterWeapons, AStepBitsBurstOnceThenStopAndWaitTheRefireDelay) {
  // Charge and offset are 0, so the countdown starts at 0 and the first step after the trigger can
  // fire.
  MonsterWeapon w = shockwave(0.0f, 0.0f, 1.0f, 2.0f);
  EXPECT_EQ(monster_weapon_step(&w, 0.25f, 1), 0);  // not triggered
  w.state = MONSTER_WEAPON_TRIGGERED;
  EXPECT_EQ(monster_weapon_step(&w, 0.25f, 1), MONSTER_WEAPON_STARTS | MONSTER_WEAPON_BURSTS);
  // The trigger is spent when firing starts, and w.firing carries it on. Four steps of 0.25 s make
  // up the duration of 1 s, so the stop comes with the fourth, and the burst is reported in the
  // first alone.
  EXPECT_EQ(w.state, MONSTER_WEAPON_IDLE);
  EXPECT_EQ(monster_weapon_step(&w, 0.25f, 1), 0);
  EXPECT_EQ(monster_weapon_step(&w, 0.25f, 1), 0);
  EXPECT_EQ(monster_weapon_step(&w, 0.25f, 1), MONSTER_WEAPON_STOPS);
  // The step that stops already counts against the refire delay: 2 - 0.25 = 1.75.
  EXPECT_FLOAT_EQ(w.countdown, 2.0f - 0.25f);
  // Triggered again while its countdown runs: no fire, and the trigger is spent.
  w.state = MONSTER_WEAPON_TRIGGERED;
  EXPECT_EQ(monster_weapon_step(&w, 0.25f, 1), 0);
  EXPECT_EQ(w.state, MONSTER_WEAPON_IDLE);
  EXPECT_EQ(w.firing, 0);
  // Ten steps are 2.5 s, more than the countdown has left, so it must come to rest at 0 and not go
  // below.
  for (int k = 0; k < 10; k++) monster_weapon_step(&w, 0.25f, 1);
  EXPECT_FLOAT_EQ(w.countdown, 0.0f);
  w.state = MONSTER_WEAPON_TRIGGERED;
  EXPECT_EQ(monster_weapon_step(&w, 0.25f, 1), MONSTER_WEAPON_STARTS | MONSTER_WEAPON_BURSTS);
}

TEST(MonsterWeapons, AStepWithoutLeaveToFireEndsTheFiringAndHoldsTheCountdown) {
  MonsterWeapon w = shockwave(0.0f, 0.0f, 1.0f, 2.0f);
  w.state = MONSTER_WEAPON_TRIGGERED;
  EXPECT_EQ(monster_weapon_step(&w, 0.1f, 0), MONSTER_WEAPON_STOPS);  // it starts, then stops at once
  EXPECT_EQ(w.firing, 0);
  EXPECT_FLOAT_EQ(w.fire_time_left, 0.0f);
  MonsterWeapon late = shockwave(0.5f, 0.25f, 1.0f, 2.0f);
  // Clearing the countdown skips the 0.75 s wait, so the next step fires.
  late.countdown = 0.0f;
  late.state = MONSTER_WEAPON_TRIGGERED;
  EXPECT_EQ(monster_weapon_step(&late, 0.1f, 1), MONSTER_WEAPON_STARTS | MONSTER_WEAPON_BURSTS);
  EXPECT_EQ(monster_weapon_step(&late, 0.1f, 0), MONSTER_WEAPON_STOPS);
  // Cut off early, it goes back to charge plus offset, 0.5 + 0.25, and not to the refire delay of
  // 2. The 0.1 s of the step is not taken off, because the countdown stands still without leave to
  // fire.
  EXPECT_FLOAT_EQ(late.countdown, 0.75f);
  // The stop is reported once; a further step without leave has nothing left to end.
  EXPECT_EQ(monster_weapon_step(&late, 0.1f, 0), 0);
  // A weapon that is no shockwave never fires; its trigger only returns to idle.
  MonsterWeapon gun = shockwave(0.0f, 0.0f, 1.0f, 2.0f);
  gun.shockwave = 0;
  gun.state = MONSTER_WEAPON_TRIGGERED;
  EXPECT_EQ(monster_weapon_step(&gun, 0.1f, 1), 0);
  EXPECT_EQ(gun.state, MONSTER_WEAPON_IDLE);
}

}  // namespace
