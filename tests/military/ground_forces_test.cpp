// Combat trucks, troops and window soldiers: a deployment group by group, a burning truck and
// its spawners, the troops' fall-back voice, a cop's reloads, a grenadier's throws, and the
// window soldier's facade line and firing animation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/rng.h"
#include "military/unit_ai.h"
#include "military/unit_queries.h"
#include "tests/forge/forge_weapons.h"
#include "tests/military/units_fixture.h"

namespace {

// Empties the event queue into a vector: it offers room for UNIT_EVENT_CAPACITY events, then
// shrinks to the count returned. A test that calls it just before a step discards older events, so
// what it reads afterwards comes from that step.
std::vector<UnitEvent> drain(Units* units) {
  std::vector<UnitEvent> out(UNIT_EVENT_CAPACITY);
  out.resize((size_t)units_drain_events(units, out.data(), UNIT_EVENT_CAPACITY));
  return out;
}

// SetUp only describes templates and a spawner in f.fp. Each test opens the fixture itself, and
// must do so before it makes units or touches f.units.
struct Ground : ::testing::Test {
  UnitsFixture f;
  void SetUp() override {
    ForgeUnitTemplate truck;
    truck.name = "Convoy";
    truck.script = "CombatTruck.bsf";
    truck.numbers = {{"IsTruck", 1.0f}, {"numTroop1Spawned", 3.0f}, {"numTroop2Spawned", 2.0f}};
    truck.texts = {{"TroopType1", "Grunt0"}, {"TroopType2", "Grunt1"}, {"RunSound", "run"}, {"DeploySound", "deploy"}};
    forge_unit_template(&f.fp, truck);
    ForgeUnitTemplate grunt;
    grunt.name = "Grunt";
    grunt.script = "Swat.bsf";
    grunt.texts = {{"VoiceFallback", "fall_back"}, {"VoiceCodeRed", "code_red"}, {"VoiceCop", "halt"}};
    // The two grunts differ only in name and GroupIndex, so the truck's TroopType1 yields troops
    // of group 0 and TroopType2 troops of group 1.
    for (int g = 0; g < 2; g++) {
      grunt.name = "Grunt" + std::to_string(g);
      grunt.numbers = {{"GroupIndex", (float)g}};
      forge_unit_template(&f.fp, grunt);
    }
    grunt.name = "Cop";
    // Assigning numbers replaces the whole list, so no GroupIndex carries over from the last
    // grunt. The texts are left as they were, and the cop and the grenadier keep the grunts'
    // voices.
    grunt.numbers = {{"IsCop", 1.0f}, {"CopReloadDelay", 5.0f}};
    const int cop = forge_unit_template(&f.fp, grunt);
    ForgeWeapon pistol = forge_projectile_weapon("Pistol", 40.0f, 1.0f);
    // Two rounds is the ceiling that the cop's reload test runs into when its draw asks for three.
    forge_weapon_number(&pistol, "Ammo", 2.0f);
    forge_weapon_entry(&f.fp, cop, "Pistol", pistol);
    grunt.name = "Grenadier";
    grunt.numbers = {{"IsGrenadier", 1.0f}, {"ShootingRange", 20.0f}};
    forge_unit_template(&f.fp, grunt);
    ForgeUnitTemplate sniper;
    sniper.name = "Sniper";
    sniper.script = "Military_Window.bsf";
    const int window = forge_unit_template(&f.fp, sniper);
    ForgeWeapon rifle = forge_projectile_weapon("Rifle", 40.0f, 1.0f);
    forge_weapon_number(&rifle, "Ammo", 3.0f);
    forge_weapon_entry(&f.fp, window, "Rifle", rifle);
    const int def = forge_props_add_set(&f.fp, "Level");
    ForgeSpawner s;
    // The spawner carries the truck's template name, which is what ties a truck made as "Convoy"
    // to it once the level is placed.
    s.name = "Convoy";
    forge_ai_instance(&f.fp, forge_ai_def(&f.fp, def), "ConvoySpawner", s);
  }
};

TEST_F(Ground, ATruckDeploysGroupsOfThreeAndTwoInFiveTicks) {
  f.open();
  // The draw has to be fixed before make, because making the truck uses it up to choose a side.
  rng_next_draw_is(0.7f);  // from the right
  const int index = f.make("Convoy");
  MilitaryUnit* t = f.unit(index);
  t->behaviour = 4;
  t->position = vec3(20.0f, -8.0f, 0.0f);
  drain(f.units);
  std::vector<int> made;
  int runs = 0, deploys = 0;
  for (int tick = 0; tick < 5; tick++) {
    // New units go to the end here, so the count before a think is also the index of the troop
    // that think makes.
    const int before = units_count(f.units);
    EXPECT_EQ(unit_think(f.units, t), 1);
    ASSERT_EQ(units_count(f.units), before + 1) << tick;
    made.push_back(before);
    for (const UnitEvent& e : drain(f.units)) {
      if (e.kind != UNIT_EVENT_SOUND || !e.name) continue;
      // Each comparison adds 0 or 1. A run sound counts only from the fifth troop in the fifth
      // tick, and the expectation below rejects one in an earlier tick, while each troop gives its
      // own deploy sound.
      runs += std::strcmp(e.name, "run") == 0 && e.unit == before && tick == 4;
      deploys += std::strcmp(e.name, "deploy") == 0 && e.unit == before;
      EXPECT_FALSE(std::strcmp(e.name, "run") == 0 && tick != 4);
    }
    if (tick == 0) {
      EXPECT_FLOAT_EQ(t->think_interval, 0.5f);
    }
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(deploys, 5);
  EXPECT_EQ(t->behaviour, 5);
  EXPECT_FLOAT_EQ(t->think_interval, 1.0f);
  // Leaving behaviour 4 clears bit 0x10 and sets bit 0x40. The burn-out test sets 0x40 by hand to
  // stand for a truck that has already deployed.
  EXPECT_EQ(t->damage_flags & 0x10, 0);
  EXPECT_EQ(t->damage_flags & 0x40, 0x40);
  for (size_t k = 0; k < made.size(); k++) {
    const MilitaryUnit* troop = f.unit(made[k]);
    EXPECT_STREQ(troop->name, k < 3 ? "Grunt0" : "Grunt1");
    EXPECT_EQ(troop->group, k < 3 ? 0 : 1);
    EXPECT_STREQ(troop->truck_name, "Convoy");
    EXPECT_STREQ(troop->anim_name, "ExitTruck");
    EXPECT_FLOAT_EQ(troop->heading, -t->heading);
    // Odd troops of a group stop 1.25 nearer the truck than even ones.
    const int in_group = k < 3 ? (int)k : (int)k - 3;
    // Parity is taken within the group, not over the whole truck: k = 3 opens the second group, so
    // it counts as even and stops at -8 + 5 = -3, while k = 1 and k = 4 stop at -8 + 3.75 = -4.25.
    EXPECT_FLOAT_EQ(troop->path.points[1].y, -8.0f + (in_group % 2 ? 3.75f : 5.0f)) << k;
    EXPECT_FLOAT_EQ(troop->path.points[0].x, 20.0f);
    // The x spacing, unlike y, runs on across both groups: 28 for the first troop, 34 for the
    // fifth, so no two troops share a place.
    EXPECT_FLOAT_EQ(troop->path.points[1].x, 20.0f + 4.0f + 2.5f + 1.5f * (float)(k + 1));
  }
  EXPECT_EQ(f.units->spawn_name, nullptr);
  // Then it leaves to the far side.
  unit_think(f.units, t);
  // It came from the right, so the far side is x = -100.
  EXPECT_EQ(t->behaviour, 10);
  EXPECT_FLOAT_EQ(t->path.points[1].x, -100.0f);
}

// A group of no troops would stall the deployment for good: it is passed over, and the last
// troop made still gets the run sound.
TEST_F(Ground, ATruckPassesOverAnEmptyGroupAndStillLeaves) {
  const struct {
    int empty;  // the group whose "numTroop%dSpawned" is 0
    int made;
    const char* troop;
  } cases[] = {{0, 2, "Grunt1"}, {1, 3, "Grunt0"}};
  f.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.empty);
    rng_next_draw_is(0.7f);
    MilitaryUnit* t = f.unit(f.make("Convoy"));
    t->behaviour = 4;
    // The count is zeroed on the unit and not in the template, so both cases can make their truck
    // from the same "Convoy".
    t->troop_counts[c.empty] = 0;
    // Both cases share one set of units, so indices are taken from the count after this truck was
    // made.
    const int first = units_count(f.units);
    int runs = 0;
    for (int tick = 0; tick < c.made; tick++) {
      EXPECT_EQ(unit_think(f.units, t), 1);
      // A run sound from the last troop adds 1 and one from another unit adds 100. A total of 1
      // therefore proves both the number and the source: one right and one wrong sound would give
      // 101.
      for (const UnitEvent& e : drain(f.units))
        if (e.kind == UNIT_EVENT_SOUND && e.name && std::strcmp(e.name, "run") == 0)
          runs += e.unit == first + c.made - 1 ? 1 : 100;
    }
    ASSERT_EQ(units_count(f.units), first + c.made);
    for (int k = 0; k < c.made; k++) EXPECT_STREQ(f.unit(first + k)->name, c.troop);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(t->behaviour, 5);
  }
}

TEST_F(Ground, ATruckThatBurnsOutBeforeDeployingArmsItsSpawnersAgain) {
  f.open();
  ASSERT_EQ(units_place_from_level(f.units, f.set("Level")), 1);
  // The order of the passes matters. The first leaves the spawner armed, so finding it disarmed in
  // the second shows that making the truck is what disarms it.
  for (int deployed = 0; deployed < 2; deployed++) {
    MilitaryUnit* t = f.unit(f.make("Convoy"));
    EXPECT_EQ(f.units->spawners[0].armed, 0);
    if (deployed) t->damage_flags |= 0x40;
    t->behaviour = 6;
    t->think_interval = 0.25f;
    // The think that returns UNIT_REMOVE is not counted: eight thinks of 0.25 s pass and the ninth
    // removes the truck. The limit of 20 keeps a truck that fails to burn out from hanging the
    // test.
    int ticks = 0;
    while (unit_think(f.units, t) != UNIT_REMOVE && ticks < 20) ticks++;
    EXPECT_EQ(ticks, 8);  // 2 s of burning
    EXPECT_EQ(f.units->spawners[0].armed, deployed ? 0 : 1) << deployed;
  }
}

TEST_F(Ground, OnlyTheFirstOfTwoGroupsFallingBackWithin3SecondsCallsOut) {
  f.open();
  f.units->time = 20.0f;
  MilitaryUnit* a = f.unit(f.make("Grunt0"));
  MilitaryUnit* b = f.unit(f.make("Grunt1"));
  // Behaviour 16 with the group's alarm raised is the state from which a think sends a soldier
  // into its fall-back, behaviour 64.
  f.units->group_alarm[0] = f.units->group_alarm[1] = 1;
  a->behaviour = b->behaviour = 16;
  drain(f.units);
  unit_think(f.units, a);
  // 22.9 - 20 = 2.9 s, just inside the three seconds in which a second group keeps quiet. It still
  // falls back, only without a voice.
  f.units->time = 22.9f;
  unit_think(f.units, b);
  int voices = 0;
  for (const UnitEvent& e : drain(f.units))
    voices += e.kind == UNIT_EVENT_SOUND && e.name &&
              (std::strcmp(e.name, "fall_back") == 0 || std::strcmp(e.name, "code_red") == 0);
  EXPECT_EQ(voices, 1);
  EXPECT_EQ(a->behaviour, 64);
  EXPECT_EQ(b->behaviour, 64);
  EXPECT_EQ(a->weapons_enabled, 0);
  EXPECT_EQ(a->path.flags, UNIT_PATH_FACE | UNIT_PATH_HOLD);
  EXPECT_FLOAT_EQ(a->think_interval, 0.25f);
  unit_think(f.units, a);  // falling back: it waits
  EXPECT_FLOAT_EQ(a->think_interval, 1.0f);
}

TEST_F(Ground, ACopReloadsOneTwoOrThreeRoundsCappedByItsAmmo) {
  f.open();
  MilitaryUnit* u = f.unit(f.make("Cop"));
  u->behaviour = 16;
  // The draw picks one, two or three rounds. 0.9 asks for three, but the pistol's Ammo of 2 cuts
  // that to two.
  const struct {
    float draw;
    int rounds;
  } cases[] = {{0.2f, 1}, {0.5f, 2}, {0.9f, 2}};
  for (const auto& c : cases) {
    // Both resets are needed in each pass, since the reload before left rounds in the pistol and a
    // countdown of 5 s.
    u->weapons[0].ammo_left = 0;
    u->cop_reload_countdown = 0.0f;
    rng_next_draw_is(c.draw);
    unit_think(f.units, u);
    EXPECT_EQ(u->weapons[0].ammo_left, c.rounds) << c.draw;
    EXPECT_FLOAT_EQ(u->cop_reload_countdown, 5.0f);
  }
}

TEST_F(Ground, AGrenadierThrowsWhenTheMonsterIsNearThenRecovers) {
  f.open();
  f.add_monster(10.0f, 0.0f, 0.0f);
  MilitaryUnit* u = f.unit(f.make("Grenadier"));
  u->path.flags = UNIT_PATH_HOLD | UNIT_PATH_TURN;
  u->behaviour = 16;
  // Just below zero the cooldown has run out, and the monster is within the ShootingRange of 20,
  // so the next think throws. The behaviour then goes 16, 128, 256 and back to 16.
  u->grenade_cooldown = -0.1f;
  soldier_ground_think(f.units, u);
  EXPECT_EQ(u->behaviour, 128);
  EXPECT_STREQ(u->anim_name, "StandingGroundFiringAngleU");
  EXPECT_FLOAT_EQ(u->grenade_cooldown, 3.0f);
  soldier_ground_think(f.units, u);  // the throw is over
  EXPECT_EQ(u->behaviour, 256);
  EXPECT_EQ(u->target_monster, 0);
  EXPECT_EQ(u->weapons_enabled, 1);
  soldier_ground_think(f.units, u);  // still cooling down
  EXPECT_EQ(u->behaviour, 16);
  EXPECT_STREQ(u->anim_name, "Idle");
  EXPECT_EQ(u->weapons_enabled, 0);
  f.monsters[0].position.z = 12.0f;  // too high to throw at
  // The cooldown is spent again, so it cannot be what holds the throw back; the monster's height
  // is.
  u->grenade_cooldown = -1.0f;
  soldier_ground_think(f.units, u);
  EXPECT_EQ(u->behaviour, 16);
}

struct WindowSoldier : Ground {
  // f.units keeps a pointer to this view, so it is a member that lives as long as the fixture and
  // not a local of soldier().
  ModuleBuildingView building{};
  MilitaryUnit* soldier() {
    building.box_min = vec3(-10, 0, 0);
    building.box_max = vec3(10, 10, 30);
    f.units->buildings = &building;
    f.units->building_count = 1;
    // The soldier stands at y = -0.2, just in front of the box's face at y = 0, and at height 9
    // within its 0 to 30. f.open() must come first, because f.units is used here.
    MilitaryUnit* u = f.unit(f.make("Sniper", 0.0f, -0.2f, 9.0f));
    u->behaviour = 2;
    return u;
  }
};

TEST_F(WindowSoldier, ItFiresAtAMonsterSixFromItsFacadeLineAndGoesInAt601) {
  f.open();
  f.add_monster(5.0f, -6.0f, 0.0f);  // facade 5: 5 - 5 - (-6) = 6
  MilitaryUnit* u = soldier();
  EXPECT_EQ(soldier_window_think(f.units, u), 1);
  EXPECT_EQ(u->behaviour, 2);
  EXPECT_EQ(u->target_monster, 0);
  EXPECT_EQ(u->weapons_enabled, 1);
  EXPECT_EQ(u->gun_loaded, 1);
  EXPECT_EQ(u->weapons[0].ammo_left, 3);
  // The same sum now gives 6.01, just past the reach. The soldier plays its re-entry first and is
  // removed by the following think.
  f.monsters[0].position.y = -6.01f;
  EXPECT_EQ(soldier_window_think(f.units, u), 1);
  EXPECT_EQ(u->behaviour, 3);
  EXPECT_STREQ(u->anim_name, "WindowReEnter");
  EXPECT_EQ(u->weapons_enabled, 0);
  drain(f.units);
  EXPECT_EQ(soldier_window_think(f.units, u), UNIT_REMOVE);
  const std::vector<UnitEvent> e = drain(f.units);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, UNIT_EVENT_WINDOW_RETURN);
  EXPECT_FLOAT_EQ(e[0].position.z, 9.0f);
}

TEST_F(WindowSoldier, TheFiringAnimationNamesTheMonstersOctant) {
  f.open();
  f.add_monster(0.0f, -6.0f, 0.0f);
  MilitaryUnit* u = soldier();
  const struct {
    float dx, dz;
    const char* anim;
  } cases[] = {{-10, 10, "WindowFiringLU"}, {10, 0, "WindowFiringRM"}, {10, -10, "WindowFiringRD"},
               {0, -10, "WindowFiringMD"},  {-10, 0, "WindowFiringLM"}, {0.1f, 10, "WindowFiringMU"}};
  for (const auto& c : cases) {
    // The 3 taken off z makes dz count from a point 3 above the monster's position. For the
    // soldier at 9 and dz = 10 the monster stands at 16 and that point at 19. An offset of 0.1 in
    // x is too small to leave the middle column.
    f.monsters[0].position = vec3(u->position.x + c.dx, -6.0f, u->position.z - 3.0f + c.dz);
    u->behaviour = 2;
    soldier_window_think(f.units, u);
    EXPECT_STREQ(u->anim_name, c.anim);
  }
}

}  // namespace
