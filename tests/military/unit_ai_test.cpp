// The units' second stage and their decisions: gun posts (fire sound and rearming, aim lock,
// burning and bouncing), the random target, dropped objects, soldiers without a target, tanks
// entering and leaving, helicopters with partners and homing rockets, bombers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/rng.h"
#include "military/spawners.h"
#include "military/unit_ai.h"
#include "military/unit_queries.h"
#include "military/unit_timers.h"
#include "tests/forge/forge_weapons.h"
#include "tests/military/units_fixture.h"

namespace {

constexpr float PI = 3.14159265f;

// Reads the queued events into a vector sized to what was really there. Tests also call it with
// the result unused, to clear events left by making a unit.
std::vector<UnitEvent> drain(Units* units) {
  std::vector<UnitEvent> out(UNIT_EVENT_CAPACITY);
  out.resize((size_t)units_drain_events(units, out.data(), UNIT_EVENT_CAPACITY));
  return out;
}

int sounds_named(const std::vector<UnitEvent>& events, const char* name) {
  int n = 0;
  // The kind and the name are tested before strcmp, so an event of another kind or with a null
  // name adds 0.
  for (const UnitEvent& e : events) n += e.kind == UNIT_EVENT_SOUND && e.name && std::strcmp(e.name, name) == 0;
  return n;
}

// A soldier with the one weapon given, its weapons enabled.
MilitaryUnit* armed_rifleman(UnitsFixture& f, const ForgeWeapon& rifle) {
  // The template and its weapon must be written before f.open(), so this helper opens the fixture
  // itself. Callers pass one not yet opened and add their monsters afterwards.
  ForgeUnitTemplate t;
  t.name = "Rifleman";
  t.script = "Swat.bsf";
  forge_weapon_entry(&f.fp, forge_unit_template(&f.fp, t), "Rifle", rifle);
  f.open();
  MilitaryUnit* u = f.unit(f.make("Rifleman"));
  unit_arm_weapons(u, 1);
  return u;
}

// ---- Gun posts ----

struct GunPost : ::testing::Test {
  UnitsFixture f;
  // Adds a post with one gun; call it before f.open(). With a null sound no FireSound text is
  // written at all, which gives the silent post.
  void add_post(const char* name, const char* sound) {
    ForgeUnitTemplate t;
    t.name = name;
    t.script = "StationaryAttackObject.bsf";
    t.collision_box = {-1, -1, 0, 1, 1, 2};
    // This is the wait after a round has been given. The very first wait is the 2 s found on a new
    // post.
    t.numbers = {{"WeaponRefireDelay", 5.0f}};
    t.hit_effect = "smoke";
    if (sound) t.texts = {{"FireSound", sound}};
    const int s = forge_unit_template(&f.fp, t);
    ForgeWeapon gun = forge_projectile_weapon("PostGun", 30.0f, 1.0f);
    forge_weapon_number(&gun, "Ammo", 4.0f);
    forge_weapon_entry(&f.fp, s, "Gun", gun);
  }
};

TEST_F(GunPost, ItPlaysItsFireSoundAtHalfASecondAndIsRearmedAtZeroWithOrWithoutASound) {
  add_post("Loud", "boom");
  add_post("Quiet", nullptr);
  f.open();
  for (const char* name : {"Loud", "Quiet"}) {
    SCOPED_TRACE(name);
    MilitaryUnit* u = f.unit(f.make(name));
    // A new post is empty in spite of its Ammo of 4; its rounds come one at a time from the
    // countdown.
    EXPECT_EQ(u->weapons[0].ammo_left, 0);
    EXPECT_FLOAT_EQ(u->fire_countdown, 2.0f);
    drain(f.units);
    // 0.125 is exact in binary, so the thresholds are met without rounding: 2 - 11 x 0.125 = 0.625
    // is still above half a second, and the twelfth step gives exactly 0.5.
    for (int k = 0; k < 11; k++) unit_kind_step(f.units, u, 0.125f);
    EXPECT_EQ(u->fire_sound_played, 0);
    unit_kind_step(f.units, u, 0.125f);  // 0.5 left
    // The flag is set for the quiet post too; it marks that the moment has passed, not that an
    // event was sent.
    EXPECT_EQ(u->fire_sound_played, 1);
    EXPECT_EQ(sounds_named(drain(f.units), "boom"), std::strcmp(name, "Loud") == 0 ? 1 : 0);
    EXPECT_EQ(u->weapons[0].ammo_left, 0);
    // Three more steps leave 0.125 s, so the post must still be empty here.
    for (int k = 0; k < 3; k++) unit_kind_step(f.units, u, 0.125f);
    EXPECT_EQ(u->weapons[0].ammo_left, 0);
    unit_kind_step(f.units, u, 0.125f);  // 0: one round, the next countdown 5
    EXPECT_EQ(u->weapons[0].ammo_left, 1);
    EXPECT_NEAR(u->fire_countdown, 5.0f, 1e-4f);
    EXPECT_EQ(u->fire_sound_played, 0);
  }
}

TEST_F(GunPost, ALockedPostKeepsItsAimUntilTheMonsterIsAwayFor105Seconds) {
  add_post("Post", nullptr);
  f.open();
  f.add_monster(10.0f, 0.0f, 0.0f);
  MilitaryUnit* u = f.unit(f.make("Post"));
  // The first step only chooses the monster, state 2. The lock, state 1, needs it to stay on the
  // same spot for a while.
  unit_kind_step(f.units, u, 0.1f);  // it picks the monster
  EXPECT_EQ(u->target_state, 2);
  EXPECT_EQ(u->target_monster, 0);
  for (int k = 0; k < 6; k++) unit_kind_step(f.units, u, 0.1f);  // 0.55 s on the same spot
  EXPECT_EQ(u->target_state, 1);
  EXPECT_EQ(u->locked, 1);
  // The monster stands at height 0, so the post aims 3 above its position.
  EXPECT_FLOAT_EQ(u->target_point.z, 3.0f);
  // The distance is measured from the locked point at x = 10. 12.5 is 2.5 away, so even three
  // seconds of steps neither break the lock nor move the aim.
  f.monsters[0].position.x = 12.5f;  // less than 3 away: the lock holds
  for (int k = 0; k < 30; k++) unit_kind_step(f.units, u, 0.1f);
  EXPECT_EQ(u->target_state, 1);
  EXPECT_FLOAT_EQ(u->target_point.x, 10.0f);
  f.monsters[0].position.x = 14.0f;
  // 14 is 4 away from the locked point. Ten steps are 1.0 s, just short of the limit, and the
  // eleventh passes it.
  for (int k = 0; k < 10; k++) unit_kind_step(f.units, u, 0.1f);
  EXPECT_EQ(u->target_state, 1);
  unit_kind_step(f.units, u, 0.1f);  // 1.1 s away: it looks for a monster again
  EXPECT_EQ(u->target_state, 2);
  EXPECT_EQ(u->locked, 0);
  // With the lock gone the aim follows the monster to where it now stands.
  EXPECT_FLOAT_EQ(u->target_point.x, 14.0f);
}

TEST_F(GunPost, ABurningPostDiesAfter15SecondsAndGoesASecondLater) {
  add_post("Post", nullptr);
  const int def = forge_props_add_set(&f.fp, "Level");
  ForgeSpawner s;
  s.name = "Post";
  forge_ai_instance(&f.fp, forge_ai_def(&f.fp, def), "PostSpawner", s);
  f.open();
  units_place_from_level(f.units, f.set("Level"));
  // The count is set by hand, as if this post had come from the spawner, so that its release at
  // the end can be seen.
  f.units->spawners[0].live = 1;
  MilitaryUnit* u = f.unit(f.make("Post"));
  u->damage_flags = UNIT_DAMAGE_BURNING;
  // Eleven steps are 1.375 s; the twelfth reaches 1.5 s and swaps the burning flag for the dying
  // one.
  for (int k = 0; k < 11; k++) EXPECT_EQ(unit_kind_step(f.units, u, 0.125f), 1);
  EXPECT_EQ(u->damage_flags, UNIT_DAMAGE_BURNING);
  unit_kind_step(f.units, u, 0.125f);  // 1.5 s
  EXPECT_EQ(u->damage_flags, UNIT_DAMAGE_DYING);
  EXPECT_GE(u->burn_effect, 0);
  // Seven steps are 0.875 s of dying; the eighth completes the second, removes the post and gives
  // its place back to the spawner.
  for (int k = 0; k < 7; k++) EXPECT_EQ(unit_kind_step(f.units, u, 0.125f), 1);
  EXPECT_EQ(unit_kind_step(f.units, u, 0.125f), UNIT_REMOVE);
  EXPECT_EQ(u->state, UNIT_GONE);
  EXPECT_EQ(f.units->spawners[0].live, 0);
}

TEST_F(GunPost, ABouncingPostLandsTwiceWithAFootfallEach) {
  add_post("Post", nullptr);
  f.open();
  MilitaryUnit* u = f.unit(f.make("Post"));
  u->damage_flags = UNIT_DAMAGE_BOUNCING;
  u->bounce_count = 2;
  u->vertical_speed = 0.0f;
  // Starting 0.01 above the ground with no speed, the post lands within the first step and is
  // thrown up again at 7.5, with one bounce left.
  u->position.z = 0.01f;
  drain(f.units);
  unit_kind_step(f.units, u, 0.1f);
  EXPECT_FLOAT_EQ(u->vertical_speed, 7.5f);
  EXPECT_EQ(u->bounce_count, 1);
  std::vector<UnitEvent> e = drain(f.units);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_STREQ(e[0].name, "Footfall");
  // The bound of 40 steps, 2 s, ends the loop even if the flag stays set; the checks below would
  // then fail.
  for (int k = 0; k < 40 && (u->damage_flags & UNIT_DAMAGE_BOUNCING); k++) unit_kind_step(f.units, u, 0.05f);
  EXPECT_EQ(u->damage_flags & UNIT_DAMAGE_BOUNCING, 0);
  EXPECT_EQ(u->bounce_count, 0);
  EXPECT_FLOAT_EQ(u->position.z, 0.0f);
}

TEST(UnitTimers, ARandomTargetIsNeverPastTheLastMonster) {
  UnitsFixture f;
  f.open();
  MilitaryUnit* u = f.unit(f.make("Statue"));
  // This must run before a monster is added: with none there is nothing to choose, and the target
  // stays -1.
  unit_pick_target_monster(f.units, u);  // no monsters: nothing, no draw
  EXPECT_EQ(u->target_monster, -1);
  f.add_monster(1.0f, 0.0f, 0.0f);
  f.add_monster(2.0f, 0.0f, 0.0f);
  // With two monsters the index is the draw times two, cut to a whole number: 0.49 gives 0.98 and
  // so 0, while 0.5 gives 1. A draw of 1.0 would give 2, past the end, and is held at 1.
  const struct {
    float draw;
    int index;
  } cases[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {1.0f, 1}};
  for (const auto& c : cases) {
    rng_next_draw_is(c.draw);
    unit_pick_target_monster(f.units, u);
    EXPECT_EQ(u->target_monster, c.index) << c.draw;
    EXPECT_EQ(u->target_state, 2);
    EXPECT_FLOAT_EQ(u->target_point.x, f.monsters[c.index].position.x);
  }
}

TEST(UnitTimers, ADroppableThatTouchesAMonsterSphereHitsItOnceAndGoes) {
  UnitsFixture f;
  f.open();
  f.add_monster(0.0f, 0.0f, 0.0f);
  // A sphere of radius 1.5 centred 2 above the ground. The crate at (0.5, 0, 3) is sqrt(0.25 + 1)
  // = 1.12 from its centre and so touches it. The monster only points at this array, so it has to
  // outlive the step.
  const float spheres[1][4] = {{0.0f, 0.0f, 2.0f, 1.5f}};
  f.monsters[0].spheres = spheres;
  f.monsters[0].sphere_count = 1;
  MilitaryUnit* u = f.unit(f.make("Crate", 0.5f, 0.0f, 3.0f));
  u->path.active = 0;
  drain(f.units);
  EXPECT_EQ(unit_kind_step(f.units, u, 0.05f), UNIT_REMOVE);
  EXPECT_EQ(u->state, UNIT_GONE);
  const std::vector<UnitEvent> e = drain(f.units);
  int actions = 0;
  for (const UnitEvent& x : e) actions += x.kind == UNIT_EVENT_MONSTER_ACTION && x.param == 19 && x.monster == 0;
  EXPECT_EQ(actions, 1);
}

TEST(UnitTimers, ASoldierWithoutATargetTurnsItsWeaponAlongItsHeadingAndHoldsFire) {
  UnitsFixture f;
  MilitaryUnit* u = armed_rifleman(f, forge_projectile_weapon("Rifle", 50.0f, 1.0f));
  // A heading of pi/2 points along -x, where the monster is put later. After two seconds of
  // turning the weapon already points that way, so the first step with a target fires.
  u->heading = PI / 2.0f;
  for (int k = 0; k < 20; k++) unit_weapons_step(f.units, u, 0.1f);
  EXPECT_EQ(shots_count(f.units), 0);
  f.add_monster(-20.0f, 0.0f, 0.0f);
  u->target_monster = 0;
  unit_weapons_step(f.units, u, 0.1f);
  ASSERT_EQ(shots_count(f.units), 1);
  const Shot* shot = shots_get(f.units, 0);
  EXPECT_FLOAT_EQ(shot->position.z, 1.5f);  // a soldier's muzzle
  EXPECT_LT(shot->direction.x, -0.9f);
}

// A soldier's beam that may no longer fire is ended at once; one whose soldier only lost its
// target runs on along the soldier's heading until its time is out.
TEST(UnitTimers, ASoldiersBeamEndsAtOnceWhenItMayNotFireAndRunsOnWhenTheTargetIsGone) {
  // Each case changes one thing on a beam that is already firing. In the second, target_monster 1
  // is one past the end, as index 0 is the single monster there is.
  struct Case {
    const char* what;
    void (*change)(MilitaryUnit*);
    int ended;
  } cases[] = {
      {"its target gone", [](MilitaryUnit* u) { u->target_monster = -1; }, 0},
      {"its target outside the monster count", [](MilitaryUnit* u) { u->target_monster = 1; }, 0},
      {"its weapons disabled", [](MilitaryUnit* u) { u->weapons_enabled = 0; }, 1},
      {"its weapon not armed", [](MilitaryUnit* u) { u->weapons[0].armed = 0; }, 1},
      {"out of ammunition", [](MilitaryUnit* u) { u->weapons[0].ammo_left = 0; }, 1},
      {"outside its animation window", [](MilitaryUnit* u) { u->weapons[0].anim_pos_min = 0.5f; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fixture of its own, so the beam starts fresh and no earlier change carries
    // over.
    UnitsFixture f;
    MilitaryUnit* u = armed_rifleman(f, forge_beam_weapon("Ray", 3.0f, 10.0f, 4.0f));
    f.add_monster(-20.0f, 0.0f, 0.0f);
    u->target_monster = 0;
    const Weapon* ray = &u->weapons[0];
    // The beam may need some steps before it starts. The loop waits up to 4 s, and the assertion
    // after it stops the case if there was no beam.
    for (int k = 0; k < 40 && !ray->beam_active; k++) unit_weapons_step(f.units, u, 0.1f);
    ASSERT_EQ(ray->beam_active, 1);
    const float left = ray->beam_time_left;
    c.change(u);
    unit_weapons_step(f.units, u, 0.1f);
    EXPECT_EQ(ray->beam_active, c.ended ? 0 : 1);
    // A beam that was ended must give up its shot index too, while one that runs on keeps it.
    EXPECT_EQ(ray->shot >= 0, !c.ended);
    if (!c.ended) {
      // Exactly one step has been taken off, so the beam ran on normally and was not started
      // again.
      EXPECT_NEAR(ray->beam_time_left, left - 0.1f, 1e-5f);
    }
  }
}

// A soldier's cone is taken about the named axis of the unit's own frame (its matrix's columns,
// whatever their length; a leading "-" does not turn it): a target outside it is fired at along
// the cone's edge.
TEST(UnitTimers, ASoldierFiresAlongTheEdgeOfItsConeAboutItsUnitsAxis) {
  for (const char* letter : {"Y", "-Y"}) {
    SCOPED_TRACE(letter);
    UnitsFixture f;
    ForgeWeapon rifle = forge_projectile_weapon("Rifle", 50.0f, 1.0f);
    // The limit is measured from the axis: a target up to 30 degrees off it can be aimed at
    // directly.
    forge_weapon_number(&rifle, "LimitAngle", 30.0f);
    rifle.texts = {{"Direction", letter}};
    MilitaryUnit* u = armed_rifleman(f, rifle);
    f.add_monster(-20.0f, 0.0f, 0.0f);
    u->target_monster = 0;
    // The unit's x and y columns (z up), each three long.
    auto set_axes = [u](float xx, float xy, float yx, float yy) {
      // The matrix holds its columns one after another, so the x axis starts at m[0], the y axis
      // at m[4] and the z axis at m[8]. Clearing it first leaves nothing of an earlier pose.
      for (float& e : u->matrix.m) e = 0.0f;
      u->matrix.m[0] = xx;
      u->matrix.m[1] = xy;
      u->matrix.m[4] = yx;
      u->matrix.m[5] = yy;
      u->matrix.m[10] = 3.0f;
      u->matrix.m[15] = 1.0f;
    };
    set_axes(0.0f, 3.0f, -3.0f, 0.0f);  // the y column along -x: the target lies inside the cone
    unit_weapons_step(f.units, u, 0.1f);
    ASSERT_EQ(shots_count(f.units), 1);
    EXPECT_LT(shots_get(f.units, 0)->direction.x, -0.97f);  // straight at the target (6 up)
    // Clearing the countdown spares the second shot its refire wait. The loop below gives the
    // weapon up to 4 s to swing over to the edge.
    u->weapons[0].refire_countdown = 0.0f;
    set_axes(3.0f, 0.0f, 0.0f, 3.0f);  // the y column along +y: the target lies 90 degrees off
    for (int k = 0; k < 40 && shots_count(f.units) < 2; k++) unit_weapons_step(f.units, u, 0.1f);
    ASSERT_EQ(shots_count(f.units), 2);
    const Vec3 edge = shots_get(f.units, 1)->direction;
    // 90 degrees is past the limit of 30, so the shot leaves 30 degrees from +y and its share
    // along y is cos 30 = 0.866. Dividing by the length makes the check hold for a direction of
    // any length.
    EXPECT_NEAR(edge.y / std::sqrt(edge.x * edge.x + edge.y * edge.y + edge.z * edge.z), std::cos(PI / 6.0f), 1e-4f);
    // Of the cone's two sides it is the one towards the target at -x.
    EXPECT_LT(edge.x, 0.0f);
  }
}

// ---- Tanks ----

TEST(TankAi, ATankEntersWhenItsOuterPointIsInPlayAndOnlyTwoAreFollowed) {
  UnitsFixture f;
  f.open();
  f.add_monster(0.0f, -7.5f, 0.0f);
  int tanks[3];
  for (int& i : tanks) {
    // Each make takes a draw, so it has to be set again for each tank to send them in from the
    // same side.
    rng_next_draw_is(0.2f);
    i = f.make("Tank");
  }
  MilitaryUnit* u = f.unit(tanks[0]);
  u->position.x = 40.0f;  // its outer point at 50 lies outside -45..45
  EXPECT_EQ(unit_think(f.units, u), 1);
  EXPECT_EQ(u->behaviour, 0);
  drain(f.units);
  // The outer point lies 10 further out than the tank: 35 + 10 = 45, exactly on the limit, which
  // still counts as in play.
  u->position.x = 35.0f;
  unit_think(f.units, u);
  EXPECT_EQ(u->behaviour, 1);
  EXPECT_EQ(u->path.move_mode, UNIT_MOVE_TRACK);
  // On entering, the tank gives up its path and moves by tracking the monster instead.
  EXPECT_EQ(u->path.active, 0);
  EXPECT_FLOAT_EQ(u->track.facing, -1.0f);
  // Both distances are kept squared: 25 x 25 = 625 and 15 x 15 = 225.
  EXPECT_FLOAT_EQ(u->track.approach_sq, 625.0f);
  EXPECT_FLOAT_EQ(u->track.flee_sq, 225.0f);
  const std::vector<UnitEvent> e = drain(f.units);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, UNIT_EVENT_SOUND);
  EXPECT_EQ(e[0].param, 0);
  // The first tank thinks again but takes no second place. The third finds both places filled and
  // is not followed, although it enters play.
  for (int i : tanks) {
    f.unit(i)->position.x = 30.0f;
    unit_think(f.units, f.unit(i));
  }
  EXPECT_EQ(f.units->followed[0].index, tanks[0]);
  EXPECT_EQ(f.units->followed[1].index, tanks[1]);
  Vec3 at[UNITS_FOLLOWED];
  EXPECT_EQ(units_tracked_positions(f.units, at), 2);
  // The first goes: the third takes its place.
  unit_remove(f.units, f.unit(tanks[0]));
  MilitaryUnit* third = f.unit(tanks[2]);
  // Setting it back to behaviour 0 makes it enter once more, and entering is when a tank takes a
  // followed place. It gets place 0, which the removal freed.
  third->behaviour = 0;
  unit_think(f.units, third);
  EXPECT_EQ(f.units->followed[0].index, tanks[2]);
}

TEST(TankAi, ATankWhoseLifespanRunsOutTurnsAwayAndDrivesOffItsSpawnerReleased) {
  UnitsFixture f;
  const int def = forge_props_add_set(&f.fp, "Level");
  ForgeSpawner s;
  s.name = "Tank";
  forge_ai_instance(&f.fp, forge_ai_def(&f.fp, def), "TankSpawner", s);
  f.open();
  units_place_from_level(f.units, f.set("Level"));
  f.units->spawners[0].live = 1;
  f.add_monster(0.0f, -20.0f, 0.0f);
  rng_next_draw_is(0.2f);
  MilitaryUnit* u = f.unit(f.make("Tank"));
  // Its x is above 0, so the nearer way out is towards +x, which is why it ends facing -pi/2 and
  // heading for 100.
  u->position.x = 20.0f;
  u->path.active = 0;
  unit_think(f.units, u);
  ASSERT_EQ(u->behaviour, 1);
  // So short a life runs out within the next think, which starts the leaving and disables the
  // weapons.
  u->life_span = 0.05f;
  unit_think(f.units, u);
  EXPECT_EQ(u->leaving, 1);
  EXPECT_EQ(u->weapons_enabled, 0);
  // The turn advances once per think, so the interval drops to the simulation step for as long as
  // it lasts.
  EXPECT_FLOAT_EQ(u->think_interval, sim_get_step_time());
  // It turns at pi per second from pi/2 to -pi/2 (its x is above 0).
  int thinks = 0;
  while (u->leaving == 1 && thinks < 100) {
    unit_think(f.units, u);
    thinks++;
  }
  // Turning by pi at pi per second takes one second, 30 steps; one step either way is allowed for
  // rounding.
  EXPECT_NEAR(thinks, 30, 1);  // about one second of 1/30 s steps
  EXPECT_FLOAT_EQ(u->heading, -PI / 2.0f);
  unit_think(f.units, u);
  EXPECT_EQ(u->leaving, 3);
  EXPECT_FLOAT_EQ(u->path.points[1].x, 100.0f);
  EXPECT_FLOAT_EQ(u->path.speed, 10.0f);
  // From 20 to 100 at speed 10 takes 8 s, and the loop allows 10. It calls f.step because the tank
  // now has to be moved along its path, not just think.
  for (int k = 0; k < 100 && u->state != UNIT_GONE; k++) f.step(0.1f);
  EXPECT_EQ(u->state, UNIT_GONE);
  EXPECT_EQ(f.units->spawners[0].live, 0);
}

// A tank knocked up into the air falls until it meets the ground and bounces there, twice,
// never sinking below it.
TEST(TankAi, AKnockedTankFallsToTheGroundAndBounces) {
  UnitsFixture f;
  f.open();
  MilitaryUnit* u = f.unit(f.make("Tank"));
  // In behaviour 1 the bounce is driven by unit_think, unlike the gun post's, which runs in
  // unit_kind_step.
  u->behaviour = 1;
  u->damage_flags = UNIT_DAMAGE_BOUNCING;
  u->bounce_count = 2;
  u->vertical_speed = 20.0f;
  u->position.z = 0.0f;
  drain(f.units);
  float highest = 0.0f;
  for (int k = 0; k < 300 && (u->damage_flags & UNIT_DAMAGE_BOUNCING); k++) {
    unit_think(f.units, u);
    // Checked after each think, so a step that carries the tank below the ground fails even if a
    // later one lifts it out.
    EXPECT_GE(u->position.z, 0.0f);
    highest = std::fmax(highest, u->position.z);
  }
  // The tank must really have risen; without this, one that dropped its flag on the ground would
  // pass too.
  EXPECT_GT(highest, 1.0f);
  EXPECT_EQ(u->damage_flags & UNIT_DAMAGE_BOUNCING, 0);
  EXPECT_EQ(u->bounce_count, 0);
  EXPECT_FLOAT_EQ(u->position.z, 0.0f);
}

// ---- Helicopters ----

struct Helicopters : ::testing::Test {
  UnitsFixture f;
  // Adds a helicopter with the same rocket on two mounts, which become weapons[0] and weapons[1].
  // Call it before f.open().
  void add(const char* name, std::vector<std::pair<std::string, float>> numbers) {
    ForgeUnitTemplate t;
    t.name = name;
    t.script = "Vehicle_Helicopter.bsf";
    t.numbers = numbers;
    const int s = forge_unit_template(&f.fp, t);
    ForgeWeapon rocket = forge_projectile_weapon("Rocket", 20.0f, 1.0f);
    forge_weapon_number(&rocket, "Ammo", 4.0f);
    forge_weapon_entry(&f.fp, s, "Rocket", rocket);
    forge_weapon_entry(&f.fp, s, "Rocket2", rocket);
  }
};

TEST_F(Helicopters, AFriendlyLeaderBringsAPartner12FurtherOutFlyingTwoHigher) {
  add("Chopper", {{"FriendChance", 1.0f}});
  f.open();
  rng_next_draw_is(0.2f);  // from the right
  const int leader = f.make("Chopper");
  // One make with a FriendChance of 1 leaves two units, the leader and the partner made along with
  // it.
  ASSERT_EQ(units_count(f.units), 2);
  MilitaryUnit* l = f.unit(leader);
  MilitaryUnit* p = f.unit(l->partner);
  // The partner is held as an index together with a serial, so the link can be told from a later
  // unit in the same slot.
  EXPECT_EQ(l->partner_serial, p->serial);
  EXPECT_EQ(p->is_partner, 1);
  EXPECT_EQ(p->leader, leader);
  EXPECT_FLOAT_EQ(l->position.x, 100.0f);
  EXPECT_FLOAT_EQ(p->position.x, 112.0f);
  EXPECT_FLOAT_EQ(p->heading, PI / 2.0f);
  EXPECT_FLOAT_EQ(p->position.y, -12.5f);
  EXPECT_FLOAT_EQ(p->path.points[0].x, 109.0f);
  // The path points lie 25 apart towards the far side, so the eighth is 7 x 25 = 175 from the
  // start.
  EXPECT_FLOAT_EQ(l->path.points[7].x, 100.0f - 175.0f);
  EXPECT_EQ(p->path.move_mode, UNIT_MOVE_SPLINE);
  EXPECT_EQ(p->partner, -1);  // it makes no partner of its own
  for (int i = 0; i < UNIT_PATH_POINTS; i++) {
    EXPECT_GE(p->path.points[i].z, 14.0f);
    EXPECT_LE(p->path.points[i].z, 20.0f);
    EXPECT_FLOAT_EQ(p->path.key_times[i], 25.0f * (float)i);
  }
}

TEST_F(Helicopters, AHomingHelicopterStartsEmptyAndIsArmedWhenItsAttackBegins) {
  add("Hunter", {{"IsHoming", 1.0f}, {"TargetRange", 35.0f}, {"TargetXRange", 15.0f}});
  f.open();
  // Coming from the right the helicopter starts at x = 100, so this monster is 20 away, within the
  // TargetRange of 35.
  f.add_monster(80.0f, -12.5f, 0.0f);
  rng_next_draw_is(0.2f);
  MilitaryUnit* u = f.unit(f.make("Hunter"));
  EXPECT_EQ(u->weapons[0].ammo_left, 0);
  EXPECT_EQ(u->weapons[1].ammo_left, 0);
  unit_think(f.units, u);  // 20 away: found
  EXPECT_EQ(u->behaviour, 2);
  EXPECT_EQ(u->target_monster, 0);
  EXPECT_EQ(u->path.flags & UNIT_PATH_VELOCITY, 0);
  u->pitch = 1.0f;
  unit_think(f.units, u);  // not yet within 0.6 of the ranges
  EXPECT_EQ(u->behaviour, 2);
  // While it closes in, the pitch is eased back towards level, here from 1 to 0.9 in one think.
  EXPECT_FLOAT_EQ(u->pitch, 0.9f);
  // The attack begins at 0.6 of both ranges: 0.6 x 35 = 21 overall and 0.6 x 15 = 9 in x. At 80
  // the monster was 20 away in x, too far; at 92 it is 8.
  f.monsters[0].position.x = 92.0f;
  unit_think(f.units, u);
  EXPECT_EQ(u->behaviour, 1);
  // The two mounts are loaded unequally, one round and two, so their rockets are not used up
  // together.
  EXPECT_EQ(u->weapons[0].ammo_left, 1);
  EXPECT_EQ(u->weapons[1].ammo_left, 2);
  // The attack slows it down to a standstill, not below; after its duration it breaks off and
  // speeds up to its top velocity, not beyond.
  for (int k = 0; k < 21; k++) {
    unit_think(f.units, u);
    EXPECT_GE(u->speed, 0.0f);
  }
  EXPECT_EQ(u->behaviour, 3);
  EXPECT_EQ(u->target_monster, -1);
  for (int k = 0; k < 4; k++) unit_think(f.units, u);
  EXPECT_FLOAT_EQ(u->speed, u->top_velocity);
  EXPECT_FLOAT_EQ(u->path.speed, u->top_velocity);
}

// A helicopter's path flies above the highest monster, whichever of them comes last.
TEST_F(Helicopters, ANewPathFliesAboveTheHighestMonster) {
  add("Chopper", {});
  f.open();
  // The higher monster is added first, so a height taken simply from the last one would give a
  // path that is too low and fail.
  f.add_monster(50.0f, -12.5f, 30.0f);
  f.add_monster(60.0f, -12.5f, 5.0f);
  rng_next_draw_is(0.2f);
  const MilitaryUnit* u = f.unit(f.make("Chopper"));
  for (int i = 0; i < UNIT_PATH_POINTS; i++) {
    EXPECT_GE(u->path.points[i].z, 30.0f) << i;
    EXPECT_LE(u->path.points[i].z, 39.0f) << i;
  }
}

TEST_F(Helicopters, AFallingLeaderLeavesItsSpawnerToItsPartner) {
  add("Chopper", {{"FriendChance", 1.0f}});
  const int def = forge_props_add_set(&f.fp, "Level");
  ForgeSpawner s;
  s.name = "Chopper";
  forge_ai_instance(&f.fp, forge_ai_def(&f.fp, def), "ChopperSpawner", s);
  f.open();
  units_place_from_level(f.units, f.set("Level"));
  // The leader and its partner share this one place at the spawner, so it may be given back only
  // when the second of them is gone.
  f.units->spawners[0].live = 1;
  MilitaryUnit* l = f.unit(f.make("Chopper"));
  MilitaryUnit* p = f.unit(l->partner);
  l->behaviour = 5;
  // At height 3 a falling helicopter, behaviour 5, is low enough for its next think to remove it.
  l->position.z = 3.0f;
  EXPECT_EQ(unit_think(f.units, l), UNIT_REMOVE);
  // The leader hands the place on by marking its partner, whose own removal then brings the count
  // down to 0.
  EXPECT_EQ(p->leader_gone, 1);
  EXPECT_EQ(f.units->spawners[0].live, 1);
  p->behaviour = 5;
  p->position.z = 3.0f;
  EXPECT_EQ(unit_think(f.units, p), UNIT_REMOVE);
  EXPECT_EQ(f.units->spawners[0].live, 0);
}

// ---- Bombers ----

// A bomber template of that type, named after it, with a "-Z" bomb of three (its node when
// one is given).
void bomber_template(UnitsFixture* f, const char* type, const char* node = nullptr) {
  ForgeUnitTemplate t;
  t.script = "Bomber.bsf";
  t.name = type;
  t.texts = {{"Type", type}};
  const int s = forge_unit_template(&f->fp, t);
  ForgeWeapon bomb = forge_projectile_weapon("Bomb", 10.0f, 1.0f);
  forge_weapon_number(&bomb, "Ammo", 3.0f);
  bomb.texts = {{"Direction", "-Z"}};
  if (node) bomb.texts.push_back({"WeaponNode", node});
  forge_weapon_entry(&f->fp, s, "Bomb", bomb);
}

TEST(BomberAi, ATargetedBomberIgnoresAMonsterFiveAwayACarpetBomberRefillsEveryTick) {
  UnitsFixture f;
  for (const char* type : {"targeted", "carpet"}) bomber_template(&f, type);
  f.open();
  MilitaryUnit* targeted = f.unit(f.make("targeted"));
  MilitaryUnit* carpet = f.unit(f.make("carpet"));
  // Five away is just too far and 4.7 is near enough. The empty bomb rack shows that a targeted
  // bomber is refilled only when it finds a target.
  f.add_monster(targeted->position.x + 5.0f, targeted->position.y, 0.0f);
  targeted->weapons[0].ammo_left = 0;
  unit_think(f.units, targeted);
  EXPECT_EQ(targeted->target_monster, -1);
  EXPECT_EQ(targeted->weapons[0].ammo_left, 0);
  f.monsters[0].position.x = targeted->position.x + 4.7f;
  unit_think(f.units, targeted);
  EXPECT_EQ(targeted->target_monster, 0);
  EXPECT_EQ(targeted->weapons[0].ammo_left, 3);
  // Emptying the rack before each think shows that the refill comes again every time and is not a
  // single reload.
  for (int k = 0; k < 3; k++) {
    carpet->weapons[0].ammo_left = 0;
    unit_think(f.units, carpet);
    EXPECT_EQ(carpet->weapons[0].ammo_left, 3);
    EXPECT_EQ(carpet->target_monster, 0);
  }
  // Aiming at a monster, the bomb drops straight down from below the bomber.
  unit_weapons_step(f.units, carpet, 0.1f);
  ASSERT_GE(shots_count(f.units), 1);
  EXPECT_FLOAT_EQ(shots_get(f.units, 0)->direction.z, -1.0f);
}

// A "-Z" weapon on a node the host finds drops along that node's own down axis, normalised:
// the node's columns here are not of unit length.
int32_t tilted_hatch(void*, const void* record, const char* node, Mat4* out) {
  // Plays the host's node lookup: 0 means the node is not known, and out is then left untouched.
  if (std::strcmp(node, "Hatch") != 0) return 0;
  // The third column is the node's own z axis, (0, 3, -4), of length 5; the last one places the
  // node at the unit. Its down axis thus points upwards in the world, which tells it apart from a
  // plain drop.
  const Vec3 at = ((const MilitaryUnit*)record)->position;
  *out = Mat4{{2, 0, 0, 0, 0, 0, 2, 0, 0, 3, -4, 0, at.x, at.y, at.z, 1}};
  return 1;
}

TEST(BomberAi, ADownwardWeaponOnAFoundNodeFiresAlongTheNodesDownAxis) {
  UnitsFixture f;
  bomber_template(&f, "carpet", "Hatch");
  f.open();
  // The lookup belongs to f.units, so it can be set only after f.open(), and it has to be there
  // before the weapon step that asks for the node.
  f.units->ops.node_matrix = tilted_hatch;
  MilitaryUnit* carpet = f.unit(f.make("carpet"));
  f.add_monster(carpet->position.x + 5.0f, carpet->position.y, 0.0f);
  carpet->weapons[0].ammo_left = 0;
  // The think supplies both the target and the bombs; without them the weapon step would have
  // nothing to fire.
  unit_think(f.units, carpet);
  ASSERT_EQ(carpet->target_monster, 0);
  unit_weapons_step(f.units, carpet, 0.1f);
  ASSERT_GE(shots_count(f.units), 1);
  const Vec3 d = shots_get(f.units, 0)->direction;  // minus (0, 3, -4) / 5
  EXPECT_FLOAT_EQ(d.x, 0.0f);
  EXPECT_FLOAT_EQ(d.y, -0.6f);
  EXPECT_FLOAT_EQ(d.z, 0.8f);
}

// A bomber flies by (once) within 50 of the middle of play, on either side; a final bomber on
// its way in does once it is past 50 before the middle.
TEST(BomberAi, TheFlybyComesWithinReachOfTheMiddleOfPlay) {
  // An ordinary bomber's reach includes 50 exactly on both sides. The final bomber's limit leaves
  // it out: -49.5 counts and -50 does not, while past the middle there is no limit even at 120.
  const struct {
    const char* name;
    float dx;  // from the middle of play
    int flyby;
  } cases[] = {{"Bomber", 50, 1},       {"Bomber", -50, 1},        {"Bomber", 50.5f, 0},
               {"Bomber", -60, 0},      {"FinalBomber", -49.5f, 1}, {"FinalBomber", -50, 0},
               {"FinalBomber", 120, 1}};
  for (const auto& c : cases) {
    UnitsFixture f;
    f.open();
    f.units->play_low = 20.0f;
    f.units->play_high = 60.0f;  // the middle at 40
    MilitaryUnit* u = f.unit(f.make(c.name));
    // Behaviour 1 is a bomber on its pass, and 0 is the final bomber still on its way in.
    u->behaviour = std::string(c.name) == "Bomber" ? 1 : 0;
    // A long life keeps the bomber from running out of time in this think, which could change its
    // behaviour.
    u->life_span = 100.0f;
    u->flyby = 0;
    u->position.x = 40.0f + c.dx;
    unit_think(f.units, u);
    EXPECT_EQ(u->flyby, c.flyby) << c.name << " at " << c.dx;
  }
}

TEST(BomberAi, ABomberBetweenPassesTurnsBackAfterItsWait) {
  UnitsFixture f;
  f.open();
  MilitaryUnit* u = f.unit(f.make("Bomber"));
  const float x = u->position.x, heading = u->heading;
  u->behaviour = 4;
  // The wait is 5 s: 19 thinks of 0.25 s make 4.75 and the twentieth completes it.
  for (int k = 0; k < 19; k++) unit_think(f.units, u);
  EXPECT_EQ(u->behaviour, 4);
  unit_think(f.units, u);  // 20 x 0.25 s
  EXPECT_EQ(u->behaviour, 1);
  // The next pass is the mirror of the first: the heading changes sign and the path ends at the
  // opposite x. The wait is also set back to 5 for the next time.
  EXPECT_FLOAT_EQ(u->heading, -heading);
  EXPECT_FLOAT_EQ(u->path.points[1].x, -x);
  EXPECT_FLOAT_EQ(u->hold_off, 5.0f);
  // Behaviour 3 is the end of the bomber: its next think asks for its removal.
  u->behaviour = 3;
  EXPECT_EQ(unit_think(f.units, u), UNIT_REMOVE);
}

}  // namespace
