// Units under monster action: blows by kind and the ring of blow keys, awards, troop losses,
// the grab operations, and the geometry the monsters share.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/trace.h"
#include "military/hit_reactions.h"
#include "military/unit_hits.h"
#include "military/unit_queries.h"
#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_testing.h"
#include "tests/military/units_fixture.h"

namespace {

// The buffer holds a full queue, so one call empties it; the vector is then cut to the number
// returned. Tests also call this just to discard the events of their setup.
std::vector<UnitEvent> drain(Units* units) {
  std::vector<UnitEvent> out(UNIT_EVENT_CAPACITY);
  out.resize((size_t)units_drain_events(units, out.data(), UNIT_EVENT_CAPACITY));
  return out;
}

// Returns the first match in queue order, or null. With no name the kind alone decides; with a
// name, events that carry none are skipped. The pointer leads into the caller's vector, so that
// vector must outlive its use.
const UnitEvent* find_event(const std::vector<UnitEvent>& events, int kind, const char* name = nullptr) {
  for (const UnitEvent& e : events)
    if (e.kind == kind && (!name || (e.name && std::string(e.name) == name))) return &e;
  return nullptr;
}

// A monster standing 10 units in front (-y) of the units at the origin; its fist at (0, 0, 1).
struct Blows : UnitsFixture {
  // Tests that pass false write their own unit templates into fp, and do so before ready() opens
  // the fixture.
  explicit Blows(bool kinds = true) : UnitsFixture(kinds) {}
  void ready() {
    open();
    add_monster(0.0f, -10.0f, 0.0f);
  }
  // The player and the serial together identify a blow, so a test that wants a fresh blow must
  // pass a serial not used lately.
  int hit(int serial, float damage = 12.0f, int player = 0) {
    const Vec3 fist = vec3(0.0f, 0.0f, 1.0f);
    return unit_hit_by_monster(units, player, &fist, 1.0f, damage, serial);
  }
};

TEST(UnitHits, OneDamagePerAttackSerialAndARingOfEight) {
  Blows t;
  t.ready();
  const int i = t.place("Tank", 0.0f, 0.0f, 0.0f);
  MilitaryUnit* u = t.unit(i);
  u->hit_points = u->max_hit_points = 1000.0f;
  EXPECT_EQ(t.hit(1), 1);
  EXPECT_EQ(t.hit(1), 0);  // the same attack takes effect once
  EXPECT_FLOAT_EQ(u->hit_points, 988.0f);
  // Serials 2 to 9 are eight new blows of 12, taking 988 down to 892. They also fill the ring of
  // eight, which is why 9 is refused next while 1 counts again.
  for (int s = 2; s <= 9; s++) t.hit(s);
  EXPECT_FLOAT_EQ(u->hit_points, 892.0f);
  t.hit(9);
  EXPECT_FLOAT_EQ(u->hit_points, 892.0f);
  t.hit(1);  // the ninth blow pushed the first key out of the ring
  EXPECT_FLOAT_EQ(u->hit_points, 880.0f);
  t.hit(1, 12.0f, 1);  // another player's attack of the same serial is another blow
  EXPECT_FLOAT_EQ(u->hit_points, 880.0f);  // player 1 has no monster view: nothing
  // 30 units to the side the fist reaches nothing. Serial 77 is new, so the 0 comes from the
  // distance and not from a repeated key.
  const Vec3 away = vec3(30.0f, 0.0f, 1.0f);
  EXPECT_EQ(unit_hit_by_monster(t.units, 0, &away, 1.0f, 12.0f, 77), 0);
}

TEST(UnitHits, TankHitThreeTimesByTwelve) {
  Blows t(false);
  ForgeUnitTemplate tank = forge_unit_kinds()[0];
  tank.stage_effects = {"stage0", "stage1", "stage2"};
  tank.hit_effect = "sparks";
  forge_unit_template(&t.fp, tank);
  t.ready();
  const int i = t.place("Tank", 0.0f, 0.0f, 0.0f);
  MilitaryUnit* u = t.unit(i);
  u->hit_points = u->max_hit_points = 30.0f;
  // -1 stands for no effect, since 0 is a valid serial. The ids compared below must therefore come
  // from the blows.
  u->damage_effect = u->engine_effect = -1.0f;
  // Drops the events of the setup, so each search below sees only what its own blow queued.
  drain(t.units);
  struct Blow {
    float left;
    const char* stage;
    int attached;
  };
  // Each blow takes 12 from 30, giving 18, 6 and -6. The stage name moves towards the front of
  // stage_effects as hit points fall, and the last effect is started free of the unit (unit -1)
  // because the tank is then a wreck.
  const Blow blows[] = {{18.0f, "stage1", 1}, {6.0f, "stage0", 1}, {-6.0f, "stage0", 0}};
  int serial = 1;
  for (const Blow& b : blows) {
    const uint64_t look = u->look;
    t.hit(serial++);
    EXPECT_FLOAT_EQ(u->hit_points, b.left);
    const std::vector<UnitEvent> events = drain(t.units);
    const UnitEvent* stage = find_event(events, UNIT_EVENT_START_EFFECT, b.stage);
    ASSERT_TRUE(stage) << b.left;
    EXPECT_EQ(stage->unit, b.attached ? i : -1);
    EXPECT_EQ(u->damage_effect, (float)stage->id);
    // The hit effect plays only while hit points remain; the blow that destroys the tank shows
    // just its stage effect.
    EXPECT_EQ(find_event(events, UNIT_EVENT_START_EFFECT, "sparks") != nullptr, b.left > 0.0f);
    // What follows holds for the destroying blow alone: the wreck is handed to physics, burns and
    // earns the award.
    if (b.left > 0.0f) continue;
    EXPECT_EQ(u->path.move_mode, UNIT_MOVE_PHYSICS);
    EXPECT_FLOAT_EQ(u->velocity.y, 5.0f);  // away from the monster behind it in -y
    EXPECT_EQ(u->damage_flags, UNIT_DAMAGE_BURNING);
    EXPECT_NE(u->look, look);  // the wreck is shown anew
    const UnitEvent* score = find_event(events, UNIT_EVENT_SCORE);
    ASSERT_TRUE(score);
    EXPECT_EQ(score->param, 2);
    EXPECT_EQ(score->value, 10.0f);
  }
  EXPECT_EQ(units_player_stats(t.units, 0)->points[2], 10.0f);
  // The serial is 4 here, a new key, so it is the wreck's state that refuses the blow and not the
  // ring.
  t.hit(serial++);  // a wreck takes no further damage and no second award
  EXPECT_FLOAT_EQ(u->hit_points, -6.0f);
  EXPECT_EQ(units_player_stats(t.units, 0)->counts[2], 1);
}

// A helicopter without stage effects ends nothing when struck: the block's first unit effect
// (serial 0, here a statue's smoke) keeps running.
TEST(UnitHits, AHelicoptersBlowEndsNoEffectItNeverStarted) {
  Blows t;
  t.ready();
  const int statue = t.make("Statue", 20.0f, 0.0f, 0.0f);
  // The test means something only if the smoke really holds serial 0, the one a helicopter with an
  // unset effect field would end by mistake.
  ASSERT_EQ(unit_effect_at(t.units, t.unit(statue), "smoke", nullptr), 0);
  const int i = t.place("Helicopter", 0.0f, 0.0f, 0.0f);
  // Three hits outlast the two blows, so the helicopter is still up at the end and no effect is
  // ended for its being downed.
  t.unit(i)->hits = 3;
  drain(t.units);
  for (int s = 1; s <= 2; s++) {
    EXPECT_EQ(t.hit(s), 1);
    EXPECT_EQ(find_event(drain(t.units), UNIT_EVENT_END_EFFECT), nullptr) << "blow " << s;
  }
  EXPECT_EQ(t.unit(i)->hits, 1);
}

TEST(UnitHits, WindowSoldiersAreNeverAffected) {
  Blows t;
  t.ready();
  const int i = t.make("WindowSoldier");
  EXPECT_EQ(t.hit(1), 0);
  EXPECT_EQ(t.unit(i)->state, UNIT_ACTIVE);
}

TEST(UnitHits, StationaryPostSinksOnTheThirdBlow) {
  Blows t(false);
  ForgeUnitTemplate post = forge_unit_kinds()[5];
  post.numbers = {{"IsSinkable", 1.0f}, {"SinkRate", 2.0f}};
  post.stage_effects = {"rubble"};
  forge_unit_template(&t.fp, post);
  t.ready();
  const int i = t.make("GunPost", 0.0f, 0.0f, 0.0f);
  MilitaryUnit* u = t.unit(i);
  // The post is worn down by a count of hits, not by hit points: the damage of 12 plays no part,
  // and three blows bring 3 to 0.
  u->hits = 3;
  u->damage_effect = -1.0f;
  testing::internal::CaptureStdout();
  {
    ForgeTracing tracing;
    for (int s = 1; s <= 3; s++) t.hit(s);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  for (int left = 2; left >= 0; left--)
    EXPECT_NE(out.find("GunPost hit by monster 0: " + std::to_string(left) + " hits left\n"), std::string::npos) << out;
  EXPECT_EQ(u->path.active, 1);
  EXPECT_EQ(u->path.move_mode, UNIT_MOVE_POLYLINE);
  // The post starts at height 0 and its path leads down to -10, at the speed given by SinkRate.
  EXPECT_FLOAT_EQ(u->path.points[1].z, -10.0f);
  EXPECT_FLOAT_EQ(u->path.speed, 2.0f);
  const std::vector<UnitEvent> events = drain(t.units);
  const UnitEvent* rubble = find_event(events, UNIT_EVENT_START_EFFECT, "rubble");
  ASSERT_TRUE(rubble);
  EXPECT_EQ(rubble->unit, -1);  // at 0 hits left the stage effect is a free one
  const UnitEvent* score = find_event(events, UNIT_EVENT_SCORE);
  ASSERT_TRUE(score);
  EXPECT_EQ(score->param, 0);
}

TEST(UnitHits, BomberDownedInItsRunReleasesItsSpawner) {
  Blows t;
  t.ready();
  const int i = t.place("Bomber", 0.0f, 0.0f, 0.0f);
  MilitaryUnit* u = t.unit(i);
  u->behaviour = 0;
  t.units->spawner_count = 1;
  t.units->spawners[0] = AiSpawner{};
  // The name differs from the unit's kind "Bomber" in case only, and the spawner's live count must
  // still drop from 1 to 0 when the bomber is downed.
  t.units->spawners[0].name = "bomber";
  t.units->spawners[0].live = 1;
  u->hits = 2;
  EXPECT_EQ(t.hit(1), 1);  // behaviour 0 ignores it
  EXPECT_EQ(u->hits, 2);
  u->behaviour = 1;
  // Serial 1 went to the ignored blow, so the blows that count use 2 and 3. The first leaves one
  // hit and the run goes on; the second ends it.
  t.hit(2);
  EXPECT_EQ(u->hits, 1);
  EXPECT_EQ(u->behaviour, 1);
  t.hit(3);
  EXPECT_EQ(u->behaviour, 2);
  EXPECT_EQ(u->path.move_mode, UNIT_MOVE_PHYSICS);
  EXPECT_EQ(t.units->spawners[0].live, 0);
}

TEST(UnitHits, TroopLossReArmsTheTrucksSpawner) {
  UnitsFixture f;
  f.open();
  f.units->spawner_count = 1;
  f.units->spawners[0] = AiSpawner{};
  f.units->spawners[0].name = "Truck";
  const int a = f.make("Soldier"), b = f.make("Soldier");
  for (int i : {a, b}) {
    f.unit(i)->group = 1;
    // The spawner is called "Truck", so the lookup by truck name has to ignore case.
    f.unit(i)->truck_name = "TRUCK";
  }
  f.units->group_live[1] = 2;
  f.units->group_said[0][1] = f.units->group_said[2][1] = 1;
  unit_troop_lost(f.units, f.unit(a));
  EXPECT_EQ(f.units->spawners[0].armed, 0);
  EXPECT_EQ(f.units->group_live[1], 1);
  // Losing the same soldier twice must count once. Otherwise the group would reach 0 and re-arm
  // the spawner while b is still alive.
  unit_troop_lost(f.units, f.unit(a));
  EXPECT_EQ(f.units->group_live[1], 1);
  // The last loss brings the group to 0. Only then is the spawner armed and the group's said flags
  // cleared.
  unit_troop_lost(f.units, f.unit(b));
  EXPECT_EQ(f.units->spawners[0].armed, 1);
  EXPECT_EQ(f.units->group_said[0][1], 0);
  EXPECT_EQ(f.units->group_said[2][1], 0);
}

TEST(UnitHits, SoldierKnockedFlying) {
  Blows t;
  t.ready();
  const int i = t.make("Soldier");
  MilitaryUnit* u = t.unit(i);
  // 41 stands in for a running effect; the blow has to queue its end and set the field back to -1.
  u->challenge_effect = 41;
  EXPECT_EQ(t.hit(1), 1);
  EXPECT_EQ(u->state, UNIT_FLYING);
  EXPECT_EQ(u->behaviour, 512);
  EXPECT_EQ(u->path.move_mode, UNIT_MOVE_PHYSICS);
  EXPECT_GT(u->velocity.z, 0.0f);
  EXPECT_EQ(u->challenge_effect, -1);
  EXPECT_EQ(t.units->group_alarm[0], 1);
  EXPECT_TRUE(find_event(drain(t.units), UNIT_EVENT_END_EFFECT));
}

TEST(UnitHits, FindNearestCandidates) {
  UnitsFixture f;
  f.open();
  // The hand and the origin differ on purpose. The soldier at y = 5 is 5 from the hand but 6 from
  // the origin, so finding it with a reach of 5 shows that reach is measured from the hand and
  // includes its limit.
  const Vec3 hand = vec3(0, 0, 0), origin = vec3(0, -1, 0), facing = vec3(0, 1, 0);
  // It lies about 3.2 from the hand, well within reach, so only the facing test keeps it out: it
  // must be in front of the origin, not level with it.
  const int beside = f.make("Soldier", 3, -1, 0);   // dot product 0 with the facing
  const int at_reach = f.make("Soldier", 0, 5, 0);  // exactly at the reach
  const int held = f.make("Soldier", 0, 1, 0);
  const int far = f.make("Soldier", 0, 5.5f, 0);
  for (int i : {beside, at_reach, held, far}) f.unit(i)->flags = Pickupable;
  // This is the nearest soldier of all, and it is passed over because it is already held.
  f.unit(held)->flags |= BeingHeld;
  EXPECT_EQ(units_find_nearest(f.units, &hand, &origin, &facing, 5.0f), at_reach);
  const int twin = f.make("Soldier", 0, 5, 0);
  f.unit(twin)->flags = Pickupable;
  EXPECT_EQ(units_find_nearest(f.units, &hand, &origin, &facing, 5.0f), at_reach);  // ties: lower index
  EXPECT_EQ(units_find_nearest(f.units, &hand, &origin, &facing, 4.9f), -1);
  // Without Pickupable the lower index drops out, and the twin at the same spot is found instead.
  f.unit(at_reach)->flags = 0;
  EXPECT_EQ(units_find_nearest(f.units, &hand, &origin, &facing, 5.0f), twin);
}

TEST(UnitHits, PickUpHoldAndThrowStates) {
  UnitsFixture f(false);
  ForgeUnitTemplate soldier = forge_unit_kinds()[3];
  soldier.numbers = {{"MajorAxis", 0.0f}};
  soldier.texts = {{"VoiceGrabbed", "oof"}};
  forge_unit_template(&f.fp, soldier);
  f.open();
  f.add_monster(0, -5, 0, 0.5f);
  const int i = f.make("Soldier", 1, 2, 3);
  MilitaryUnit* u = f.unit(i);
  u->flags = Pickupable | PushOutMonsters;
  unit_throw(f.units, i, 0, 0, nullptr);  // not held: nothing
  EXPECT_EQ(u->state, UNIT_ACTIVE);
  drain(f.units);
  // The last argument is the time taken to settle into the hand. At 0.1, each unit_hold_pose step
  // of 0.05 below covers half of it.
  unit_pick_up(f.units, i, 0, 0.1f);
  EXPECT_EQ(u->state, UNIT_HELD);
  // Being picked up replaces the flags rather than adding to them: Pickupable and PushOutMonsters
  // are both gone.
  EXPECT_EQ(u->flags, BeingHeld);
  EXPECT_EQ(u->behaviour, 32);
  const std::vector<UnitEvent> events = drain(f.units);
  // The two newest events are read by position, so there must be at least two. The nameless one
  // comes just before the grabbed voice.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].name, nullptr);
  EXPECT_EQ(events[events.size() - 2].param, 0);
  EXPECT_STREQ(events.back().name, "oof");
  unit_pick_up(f.units, i, 0, 0.1f);  // already held: nothing
  EXPECT_TRUE(drain(f.units).empty());

  // The hand: axes x -> (0, 1, 0), y -> (0, 0, 1), z -> (1, 0, 0), at (10, 20, 30).
  Mat4 hand{};
  // The matrix is laid out axis by axis: elements 0 to 2 are x, 4 to 6 y, 8 to 10 z and 12 to 14
  // the position.
  const float m[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 10, 20, 30, 1};
  for (int k = 0; k < 16; k++) hand.m[k] = m[k];
  unit_hold_pose(f.units, i, &hand, 0, 0.05f);
  EXPECT_GT(std::fabs(u->position.x - 10.0f), 0.1f);  // half-way
  unit_hold_pose(f.units, i, &hand, 0, 0.05f);
  EXPECT_NEAR(u->position.x, 10.0f, 1e-4f);
  EXPECT_NEAR(u->position.z, 30.0f, 1e-4f);
  EXPECT_NEAR(u->matrix.m[0], 1.0f, 1e-4f);  // its x axis follows the hand's third axis
  EXPECT_NEAR(u->matrix.m[5], 0.0f, 1e-4f);
  EXPECT_NEAR(u->matrix.m[6], 1.0f, 1e-4f);  // its y axis the hand's second

  // Without a velocity the soldier still leaves the hand and flies.
  unit_throw(f.units, i, 0, 0, nullptr);
  EXPECT_EQ(u->state, UNIT_FLYING);
  EXPECT_EQ(u->behaviour, 512);
  EXPECT_EQ(u->flags & BeingHeld, 0u);
}

// The hold offsets are found behind the lookup's prefixes as well, each in the hand's axes.
TEST(UnitHits, AHeldUnitSitsAtItsPrefixedHoldOffset) {
  UnitsFixture f(false);
  const int soldier = forge_unit_template(&f.fp, forge_unit_kinds()[3]);
  forge_number_list(&f.fp, soldier, "Anim|HoldOffset", {1.0f, 2.0f, 3.0f});
  forge_number_list(&f.fp, soldier, "Script|MirroredHoldOffset", {-1.0f, 0.0f, 0.0f});
  f.open();
  const int i = f.make("Soldier");
  // With a settling time of 0 the first pose already puts the unit fully in the hand, so one step
  // per case is enough.
  unit_pick_up(f.units, i, 0, 0.0f);
  Mat4 hand{};
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  for (int k = 0; k < 16; k++) hand.m[k] = m[k];
  const struct {
    int mirrored;
    Vec3 at;
  } cases[] = {{0, vec3(11.0f, 22.0f, 33.0f)}, {1, vec3(9.0f, 20.0f, 30.0f)}};
  for (const auto& c : cases) {
    unit_hold_pose(f.units, i, &hand, c.mirrored, 0.05f);
    const Vec3 p = f.unit(i)->position;
    EXPECT_NEAR(p.x, c.at.x, 1e-5f) << c.mirrored;
    EXPECT_NEAR(p.y, c.at.y, 1e-5f) << c.mirrored;
    EXPECT_NEAR(p.z, c.at.z, 1e-5f) << c.mirrored;
  }
}

TEST(UnitHits, EatenSoldierAndThrownTruck) {
  UnitsFixture f;
  f.open();
  f.add_monster(0, -5, 0);
  const int s = f.make("Soldier");
  f.unit(s)->flags = Pickupable;
  unit_pick_up(f.units, s, 0, 0.0f);
  drain(f.units);
  // The 1 asks for the unit to be eaten. A soldier is then gone at once, with its award and a gone
  // event.
  unit_throw(f.units, s, 0, 1, nullptr);
  EXPECT_EQ(f.unit(s)->state, UNIT_GONE);
  std::vector<UnitEvent> events = drain(f.units);
  const UnitEvent* score = find_event(events, UNIT_EVENT_SCORE);
  ASSERT_TRUE(score);
  EXPECT_EQ(score->param, 1);
  EXPECT_TRUE(find_event(events, UNIT_EVENT_UNIT_GONE));

  const int t = f.make("Truck");
  f.unit(t)->flags = Pickupable;
  unit_pick_up(f.units, t, 0, 0.0f);
  const Vec3 v = vec3(-10, 2, 10);
  unit_throw(f.units, t, 0, 1, &v);  // a truck is never eaten
  EXPECT_EQ(f.unit(t)->state, UNIT_ACTIVE);
  EXPECT_EQ(f.unit(t)->behaviour, 6);
  EXPECT_EQ(f.unit(t)->path.move_mode, UNIT_MOVE_PHYSICS);
  EXPECT_EQ(f.unit(t)->velocity.x, -10.0f);
  EXPECT_EQ(f.unit(t)->volume.kind, BOUND_SPHERE);
  // The soldier was scored under index 1, so this single count at index 2 belongs to the truck.
  EXPECT_EQ(units_player_stats(f.units, 0)->counts[2], 1);
}

TEST(HitReactions, ReactionIndexCases) {
  struct Case {
    int type;
    Vec3 push;
    int kind, flag;
    int result;
    float push_z_after;
  };
  const Case cases[] = {
      {1, {0, 0, 1}, 0, 1, 28, 1},    {2, {1, 0, 0}, 0, 0, 71, 0},   {2, {1, 0, 0}, 5, 1, 72, 0},
      {1, {0, 0, -1}, 0, 0, 19, -1},  {0, {1, 0, 0.5f}, 0, 0, 0, 0.5f}, {3, {0, 0, 2}, 4, 0, 54, 1},
      {4, {0, 0, 1}, 0, 0, -1, 1},    {-1, {0, 0, 1}, 1, 0, -1, 1},  {0, {0, 0, 0}, 1, 1, 45, 0},
      {0, {0, 0, 0}, 2, 0, 42, 0},    {0, {0, 0, 0}, 3, 0, -1, 0},
  };
  for (const Case& c : cases) {
    // The function may rewrite the push, so each case passes its own copy and checks z afterwards:
    // 2 comes back as 1, while 0.5 and -1 stay as they were.
    float push[3] = {c.push.x, c.push.y, c.push.z};
    EXPECT_EQ(hit_reaction_index(c.type, push, c.kind, c.flag), c.result) << c.type << " " << c.kind;
    EXPECT_FLOAT_EQ(push[2], c.push_z_after);
  }
}

TEST(HitReactions, BoundingSphereOfSpheres) {
  struct Case {
    std::vector<std::array<float, 4>> spheres;
    Vec3 centre;
    float radius;
  };
  const Case cases[] = {
      {{{1, 2, 3, 0.5f}}, {1, 2, 3}, 0.5f},
      {{{0, 0, 0, 1}, {2, 0, 0, 1}}, {1, 0, 0}, 2.0f},       // two equal spheres 2 apart
      {{{0, 0, 0, 3}, {1, 0, 0, 1}}, {0, 0, 0}, 3.0f},       // the second inside the first
      {{{1, 0, 0, 1}, {0, 0, 0, 3}}, {0, 0, 0}, 3.0f},       // the first inside the second
      {{{0, 0, 0, 1}, {0, 0, 0.0005f, 2}}, {0, 0, 0}, 2.0f}, // nearly the same centre
  };
  for (const Case& c : cases) {
    // Starting from 9 makes a result that was not written show up as a mismatch.
    Vec3 centre = vec3(9, 9, 9);
    float radius = 0.0f;
    // Each std::array holds its four floats (centre, then radius) in a row, which lets the vector
    // be passed as plain rows. Two spheres of radius 1 at x = 0 and 2 span -1 to 3, hence centre 1
    // and radius 2.
    boxes_aim_point((const float(*)[4])c.spheres.data(), (int)c.spheres.size(), &centre, &radius);
    EXPECT_NEAR(centre.x, c.centre.x, 1e-5f);
    EXPECT_NEAR(centre.z, c.centre.z, 1e-5f);
    EXPECT_NEAR(radius, c.radius, 1e-5f);
  }
  Vec3 untouched = vec3(9, 9, 9);
  float radius = 0.0f;
  // With no spheres the radius becomes -1 and the centre is left alone, so a caller must check the
  // radius before using the centre.
  boxes_aim_point(nullptr, 0, &untouched, &radius);
  EXPECT_EQ(radius, -1.0f);
  EXPECT_EQ(untouched.x, 9.0f);

  ModuleMonsterView m{};
  m.position = vec3(1, 2, 3);
  Vec3 c;
  spheres_bounding_centre(&m, &c);
  EXPECT_FLOAT_EQ(c.z, 7.25f);  // a flat box: the position raised by 4.25
  m.box_min = vec3(0, 0, 0);
  m.box_max = vec3(2, 4, 8);
  // With a real box the centre is its middle, so z is 4, halfway from 0 to 8; the position's 3 and
  // the raise of 4.25 play no part.
  spheres_bounding_centre(&m, &c);
  EXPECT_FLOAT_EQ(c.y, 2.0f);
  EXPECT_FLOAT_EQ(c.z, 4.0f);
}

}  // namespace
