// Weapon slots of outside owners: arming keeps a loaded weapon of the same name, the table of
// 16, disarming and clearing, the aim ratio, and the units update firing an armed slot as a
// person at its target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/trace.h"
#include "military/unit_queries.h"
#include "military/weapon_slots.h"
#include "tests/forge/forge_weapons.h"
#include "tests/military/units_fixture.h"

namespace {

// Arms, updates, disarms and clears weapon slots for owners that are plain numbers, and checks the
// slot table directly. SetUp forges three weapon sets before the fixture opens them, and an
// identity hand matrix moved to x = 3. The tests hold the pointer weapon_slot_find returns across
// later calls, since it points into f.units->weapon_slots. The last test steps the units, so a
// slot armed by weapon_slot_set and aimed by weapon_slot_update ends in a real shot.
struct Slots : ::testing::Test {
  UnitsFixture f{false};
  Mat4 hand{};
  void SetUp() override {
    for (const char* name : {"Rifle", "Pistol"}) {
      const int s = forge_props_add_set(&f.fp, std::string(name) + "Set");
      ForgeWeapon w = forge_projectile_weapon(name, 50.0f, 1.0f);
      forge_weapon_number(&w, "RefireDelay", 2.0f);
      forge_weapon_props(&f.fp, s, w);
    }
    // Same weapon name as "Rifle" except for case, but in a different set and without numbers, so
    // a needless reload would show.
    const int lower = forge_props_add_set(&f.fp, "LowerRifleSet");
    ForgeWeapon rifle;
    rifle.name = "rIFLE";
    rifle.type = "GProjectileWeapon";
    forge_weapon_props(&f.fp, lower, rifle);
    f.open();
    // Indices 0, 5, 10 and 15 are the diagonal; element 12 is the x translation.
    for (int k = 0; k < 16; k++) hand.m[k] = k % 5 == 0 ? 1.0f : 0.0f;
    hand.m[12] = 3.0f;
  }
};

TEST_F(Slots, TheSameNameKeepsTheWeaponAnotherReloadsIt) {
  weapon_slot_set(f.units, 4, f.set("RifleSet"), &hand, 0);
  WeaponSlot* s = weapon_slot_find(f.units, 4, 0);
  ASSERT_NE(s, nullptr);
  // The key is the owner plus one (4 gives 5), so that 0 can mark a free slot even though 0 is a
  // valid owner.
  EXPECT_EQ(s->key, 5);
  EXPECT_EQ(s->valid, 1);
  EXPECT_EQ(s->armed, 1);
  EXPECT_EQ(s->weapon.armed, 1);
  EXPECT_FLOAT_EQ(s->hand.m[12], 3.0f);
  // A value no load gives: it survives only if the weapon is kept, while loading the pistol puts
  // it back to 0.
  s->weapon.refire_countdown = 0.7f;
  weapon_slot_update(f.units, 4, &hand, 0x9000004, 1.0f, 4.0f);
  EXPECT_FLOAT_EQ(s->aim_ratio, 0.25f);
  // The target is taken over even though the weapon stays.
  weapon_slot_set(f.units, 4, f.set("LowerRifleSet"), nullptr, 1);
  EXPECT_FLOAT_EQ(s->weapon.refire_countdown, 0.7f);
  EXPECT_FLOAT_EQ(s->aim_ratio, 0.25f);
  EXPECT_EQ(s->target_monster, 1);
  weapon_slot_set(f.units, 4, f.set("PistolSet"), nullptr, 0);
  EXPECT_STREQ(s->weapon.name, "Pistol");
  EXPECT_FLOAT_EQ(s->weapon.refire_countdown, 0.0f);
  EXPECT_FLOAT_EQ(s->aim_ratio, 0.0f);
  // Disarming keeps the weapon for the next draw.
  weapon_slot_set(f.units, 4, PropertySet{}, nullptr, 0);
  EXPECT_EQ(s->armed, 0);
  EXPECT_EQ(s->weapon.armed, 0);
  EXPECT_STREQ(s->weapon.name, "Pistol");
  EXPECT_EQ(s->key, 5);
}

TEST_F(Slots, The17thOwnerGetsNoSlotUntilOneIsDisarmed) {
  // Owners 0 to 15 fill the table in order, so owner n sits in slot n; the index checks below rely
  // on it.
  for (int owner = 0; owner < UNITS_WEAPON_SLOTS; owner++) weapon_slot_set(f.units, owner, f.set("RifleSet"), &hand, 0);
  weapon_slot_set(f.units, 1000, f.set("RifleSet"), &hand, 0);
  EXPECT_EQ(weapon_slot_find(f.units, 1000, 0), nullptr);
  weapon_slot_set(f.units, 9, PropertySet{}, nullptr, 0);  // disarmed, not cleared
  weapon_slot_set(f.units, 1000, f.set("RifleSet"), &hand, 0);
  WeaponSlot* s = weapon_slot_find(f.units, 1000, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s, &f.units->weapon_slots[9]);
  EXPECT_EQ(weapon_slot_find(f.units, 9, 0), nullptr);
  // A free slot is taken before an unarmed one.
  weapon_slot_clear(f.units, 3);
  weapon_slot_set(f.units, 12, PropertySet{}, nullptr, 0);
  weapon_slot_set(f.units, 2000, f.set("RifleSet"), &hand, 0);
  EXPECT_EQ(weapon_slot_find(f.units, 2000, 0), &f.units->weapon_slots[3]);
}

TEST_F(Slots, UpdateAndClearOfOwnersWithoutASlotOrWithBadArguments) {
  weapon_slot_set(f.units, 2, f.set("RifleSet"), &hand, 0);
  WeaponSlot* s = weapon_slot_find(f.units, 2, 0);
  weapon_slot_update(f.units, 2, &hand, 7, 3.0f, 0.0f);  // length 0: ratio 0
  EXPECT_FLOAT_EQ(s->aim_ratio, 0.0f);
  EXPECT_EQ(s->owner_tag, 7);
  // A tiny length counts as none too; dividing would give a ratio of 3000.
  weapon_slot_update(f.units, 2, &hand, 7, 3.0f, 0.001f);
  EXPECT_FLOAT_EQ(s->aim_ratio, 0.0f);
  weapon_slot_update(f.units, 2, nullptr, 8, 1.0f, 2.0f);  // no transform: nothing
  EXPECT_EQ(s->owner_tag, 7);
  const WeaponSlot before = *s;
  weapon_slot_clear(f.units, 5);   // no slot: nothing changes
  weapon_slot_clear(f.units, -1);
  weapon_slot_update(f.units, 5, &hand, 1, 1.0f, 2.0f);
  // Owner -1 would make key 0, the mark of a free slot, so it must be turned away.
  weapon_slot_set(f.units, -1, f.set("RifleSet"), &hand, 0);
  EXPECT_EQ(std::memcmp(&before, s, sizeof before), 0);
  for (const WeaponSlot& other : f.units->weapon_slots)
    if (&other != s) {
      EXPECT_EQ(other.key, 0);
    }
  weapon_slot_clear(f.units, 2);
  EXPECT_EQ(s->key, 0);
  EXPECT_EQ(weapon_slot_find(f.units, 2, 0), nullptr);
}

TEST_F(Slots, TheUpdateFiresAnArmedSlotAsAPersonInsideItsAnimationWindow) {
  f.add_monster(20.0f, 0.0f, 0.0f);
  weapon_slot_set(f.units, 3, f.set("RifleSet"), &hand, 0);
  weapon_slot_update(f.units, 3, &hand, 0x9000003, 0.5f, 1.0f);
  testing::internal::CaptureStdout();
  // The trace setting takes effect at trace_reread, so each change of the variable is followed by
  // one.
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  f.step(0.1f);
  unsetenv("GORVATH_TRACE");
  trace_reread();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("person#-1 fires Rifle from 3.0 0.0 1.5 along"), std::string::npos) << out;
  ASSERT_EQ(shots_count(f.units), 1);
  EXPECT_EQ(shots_get(f.units, 0)->owner_tag, 0x9000003);
  EXPECT_EQ(shots_get(f.units, 0)->target_monster, 0);
  // Aimed at the monster's aim point, its spine at z + 6.
  const Vec3 d = shots_get(f.units, 0)->direction;
  // The monster is at x = 20 and the muzzle at x = 3, hence 17; comparing the slope leaves the
  // vector's length out of it.
  EXPECT_NEAR(d.z / d.x, (6.0f - 1.5f) / 17.0f, 1e-3f);
  // Outside the window (or with the monster gone) it holds its fire.
  weapon_slot_update(f.units, 3, &hand, 0x9000003, 1.5f, 1.0f);
  // Four seconds, twice the refire delay of 2, so the countdown alone can't explain the silence.
  for (int k = 0; k < 40; k++) f.step(0.1f);
  EXPECT_EQ(f.units->shot_serial, 1);
}

}  // namespace
