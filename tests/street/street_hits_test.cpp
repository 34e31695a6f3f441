// Street objects under blows, touches and impacts.
#include "tests/street/street_fixture.h"

#include "common/trace.h"
#include "street/street_objects_internal.h"
#include "tests/common/monster_fall.h"
#include "tests/forge/hostile_numbers.h"
#include "world/collision_cull.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Strikes street objects with blows, body touches, impacts and smashes, and checks the return
// values, the objects' fields and the queued events. An update advances the step counter, and an
// object takes one blow or touch in a step, so tests call update between strikes that should both
// count. The first update after a spawn also runs the attach think. Some tests write object fields
// directly to start from a chosen state. The last three check that the touch shortcuts (the body
// box, the kept frame and the kept list) do not change which objects are touched.
StreetMonsterInfo monster_at(float x, float y, float z, const char* move = "Punch", float heading = 0.0f) {
  return StreetMonsterInfo{{x, y, z}, heading, move};
}

TEST(StreetHits, TwoSpheresOfOneAttackCountOnceInAStep) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Sign", 0, 0, 3);
  const StreetMonsterInfo m = monster_at(0, -5, 0);
  // Both spheres reach the sign at (0, 0, 3), so the 0 for the second comes from the step rule and
  // not from a miss.
  const Vec3 a = vec3(0, -1, 3), b = vec3(1, -1, 3);
  EXPECT_EQ(streetobj_apply_blow(w.m, 0, &m, &a, 1.0f, 5.0f, 7), 1);
  EXPECT_EQ(streetobj_apply_blow(w.m, 0, &m, &b, 1.0f, 5.0f, 7), 0);
  EXPECT_EQ(w.get(0)->hit_count, 1);
  // One blow's damage, not the 10 of both spheres together.
  EXPECT_FLOAT_EQ(w.m->blow_damage, 5.0f);
  // The next step counts again; a touch in the same step as a blow does not.
  w.update(1.0f / 30.0f);
  // Serial 7 is accepted again: the sign does not refuse an attack it has already taken, unlike
  // the plain prop in the next test.
  EXPECT_EQ(streetobj_apply_blow(w.m, 0, &m, &a, 1.0f, 5.0f, 7), 1);
  EXPECT_EQ(touch_one(w.m, 0, &m, &a, 1.0f), 0);
  // A sphere that does not meet the volume hits nothing.
  w.update(1.0f / 30.0f);
  const Vec3 far = vec3(0, -9, 3);
  EXPECT_EQ(streetobj_apply_blow(w.m, 0, &m, &far, 1.0f, 5.0f, 8), 0);
}

TEST(StreetHits, AnOnceAnAttackObjectKeepsItsLastEightKeys) {
  StreetWorld w;
  ForgeStreetObject prop = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Prop");
  // Far more hits than the test lands, so the prop cannot break midway.
  prop.numbers = {{"NumHits", 100}};
  w.add(prop);
  w.open();
  w.spawn("Prop", 0, 0, 0);
  // The template carries this flag by default, and the refused touch at the end depends on it.
  ASSERT_NE(w.get(0)->flags & OnlyHitWithEffNodes, 0u);
  auto hit = [&](int monster, int serial) {
    // Starts a new step, so a refusal below comes from a remembered attack and not from the
    // once-a-step rule.
    w.update(1.0f / 30.0f);
    const StreetMonsterInfo m = monster_at(0, -5, 0);
    const Vec3 c = vec3(0, 0, 1);
    return streetobj_apply_blow(w.m, monster, &m, &c, 1.0f, 1.0f, serial);
  };
  EXPECT_EQ(hit(0, 5), 1);
  EXPECT_EQ(hit(0, 5), 0) << "the same attack in the next step";
  EXPECT_EQ(hit(1, 5), 1) << "another monster's attack of that serial";
  // 5 + 2^28 has the same low 28 bits as 5, so it makes the key of monster 0 and serial 5, which
  // is already kept.
  EXPECT_EQ(hit(0, 5 + (1 << 28)), 0) << "the serial counts by its low 28 bits";
  // Six new keys join (0, 5) and (1, 5), which fills the eight places.
  for (int s = 6; s < 12; s++) {
    EXPECT_EQ(hit(0, s), 1);
  }
  EXPECT_EQ(hit(0, 5), 0) << "eight keys are kept";
  EXPECT_EQ(hit(0, 12), 1);
  // Three refusals of (0, 5) did not renew its place: it is still the oldest when (0, 12) comes
  // in. Taking it again now drops (1, 5), which is why the next line lands too.
  EXPECT_EQ(hit(0, 5), 1) << "the ninth key pushed out the first";
  EXPECT_EQ(hit(1, 5), 1) << "and that pushed out the second";
  // Touches skip it.
  w.update(1.0f / 30.0f);
  const StreetMonsterInfo m = monster_at(0, -5, 0);
  const Vec3 c = vec3(0, 0, 1);
  EXPECT_EQ(touch_one(w.m, 0, &m, &c, 1.0f), 0);
}

TEST(StreetHits, APlainObjectBreaksFallsOverOrSwaysAsItsKeysSay) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, float>> numbers;
    // 1 brushes the prop with a body sphere, 0 strikes it with a blow.
    int touch;
    bool removed;
    // Checked after a removal too: a broken prop still shows the sub_state 1 that the hit gave it.
    int sub_state;
  } cases[] = {
      {"broken by a blow", {{"NumHits", 1}}, 0, true, 1},
      {"two hits needed", {{"NumHits", 2}}, 0, false, 1},
      {"falls over", {{"NumHits", 1}, {"FallOnHit", 1}}, 0, false, 3},
      {"oscillates with damage", {{"NumHits", 1}, {"OscillateWithDamage", 1}}, 0, false, 1},
      {"a touch does not break it", {{"NumHits", 1}, {"OnlyHitWithEffNodes", 0}}, 1, false, 1},
      {"unless damaged on collision", {{"NumHits", 1}, {"OnlyHitWithEffNodes", 0}, {"IsDamagedOnCollision", 1}}, 1, true, 1},
      {"a swaying object sways from a touch", {{"IsSwaying", 1}}, 1, false, 2},
  };
  for (const Case& c : cases) {
    StreetWorld w;
    ForgeStreetObject prop = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Prop");
    // Replaces whatever numbers the template brought, so a case's outcome rests on the keys it
    // lists.
    prop.numbers = c.numbers;
    w.add(prop);
    w.open();
    w.spawn("Prop", 0, 0, 0);
    w.update(1.0f / 30.0f);  // the attach think
    const StreetMonsterInfo m = monster_at(3, -4, 0);
    const Vec3 centre = vec3(0, 0, 1);
    const int n = c.touch ? touch_one(w.m, 0, &m, &centre, 1.0f)
                          : streetobj_apply_blow(w.m, 0, &m, &centre, 1.0f, 1.0f, 1);
    EXPECT_EQ(n, 1) << c.what;
    EXPECT_EQ(w.get(0)->alive == 0, c.removed) << c.what;
    EXPECT_EQ(w.get(0)->sub_state, c.sub_state) << c.what;
    // The object keeps where its striker stood, x 3, and not the sphere's x 0.
    EXPECT_FLOAT_EQ(w.get(0)->monster_at[0], 3.0f) << c.what;
  }
}

// A swaying object is held back, leaning, only while a monster stands near and the sway
// swings it back toward that monster; otherwise it goes on swaying.
TEST(StreetHits, ASwayingObjectIsHeldBackOnlyWhileItLeansTowardTheMonster) {
  const struct {
    const char* what;
    float axis_x;     // its tilt axis: -1 leans toward a monster in -y, +1 away
    float monster_y;  // the monster stands at (0, y)
    float tilt_time;  // 1.2 swings back (the wave below 0), 0 swings out
    bool held;
  } cases[] = {
      {"leaning toward a near monster as it swings back", -1, -3, 1.2f, true},
      {"leaning away from it", 1, -3, 1.2f, false},
      {"the monster too far", -1, -8, 1.2f, false},
      {"swinging out", -1, -3, 0.0f, false},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    ForgeStreetObject prop = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Prop");
    prop.numbers.push_back({"IsSwaying", 1});
    w.add(prop);
    w.open();
    w.spawn("Prop", 0, 0, 0);
    w.update(1.0f / 30.0f);  // the attach think
    StreetObject* o = w.get(0);
    // Puts the prop in mid-sway by hand; 2 is the state that a touch gives a swaying object in the
    // table of the test above.
    o->sub_state = 2;
    o->tilt_axis = vec3(c.axis_x, 0, 0);
    // A marker value: a prop that is held back keeps exactly this angle, while a sway step
    // computes a new one. That is why the check below compares floats with ==.
    o->tilt_angle = 0.1f;
    o->tilt_time = c.tilt_time;
    o->tilt_strength = 1.0f;
    // One step long, so that the next update runs the sway think.
    o->think_interval = 1.0f / 30.0f;
    w.monster(0, c.monster_y, 0);
    w.update(1.0f / 30.0f);
    EXPECT_EQ(w.get(0)->tilt_angle == 0.1f, c.held) << c.what;
  }
}

TEST(StreetHits, ARoofItemFallsWhenReachableFromTheMonstersHeightOrBelowItsBuildingsTop) {
  // The item's height is compared with the monster's. An item 1 above passes even though its
  // building's top at 10 is below it; 2 above fails. An item 2.5 below needs its building to rise
  // past it: for an item at 20 a top of 25 passes and one of 15 does not.
  struct Case {
    const char* what;
    float item_z;
    float monster_z;
    float top;
    int falls;
  } cases[] = {
      {"level with the monster", 20, 19, 10, 1},
      {"2.5 below, under its building's top", 20, 22.5f, 25, 1},
      {"2.5 below, above its building's top", 20, 22.5f, 15, 0},
      {"2 above is not near enough", 22, 20, 15, 0},
  };
  for (const Case& c : cases) {
    StreetWorld w;
    w.add(FORGE_STREET_ROOF_ITEM, "Roof");
    w.open();
    // The last argument ties the item to building 0, whose box is handed over just below.
    w.spawn("Roof", 5, 5, c.item_z, 0);
    w.building(0, 0, 0, 10, 10, c.top);
    streetobj_assign_buildings(w.m, w.buildings.data(), 1);
    const StreetMonsterInfo m = monster_at(2, 5, c.monster_z);
    const Vec3 centre = vec3(5, 5, c.item_z + 1);
    // The blow counts as a hit in all four cases; the heights decide whether the item falls.
    ASSERT_EQ(streetobj_apply_blow(w.m, 0, &m, &centre, 1.0f, 1.0f, 1), 1) << c.what;
    EXPECT_EQ(w.get(0)->sub_state == 2, c.falls == 1) << c.what;
    if (c.falls) {
      // The monster at x 2 strikes an item at x 5, so it falls toward +x.
      EXPECT_FLOAT_EQ(w.get(0)->fall_direction, 1.0f) << "away from the monster";
    }
  }
}

TEST(StreetHits, DroppingARoofItemByName) {
  StreetWorld w;
  w.add(FORGE_STREET_ROOF_ITEM, "Roof");
  w.add(FORGE_STREET_ROOF_ITEM, "Lone");
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  EXPECT_EQ(streetobj_drop_roof_item(w.m, "Roof"), -1) << "no objects";
  w.spawn("Roof", 0, 0, 20);
  w.spawn("Lone", 5, 0, 20);
  w.spawn("Roof", 10, 0, 20);
  w.spawn("Sign", 15, 0, 20);
  // Names match without regard to case, and index 2 wins over the Roof at index 0.
  EXPECT_EQ(streetobj_drop_roof_item(w.m, "ROOF"), 2) << "the last of that name";
  EXPECT_EQ(w.get(2)->sub_state, 2);
  EXPECT_FLOAT_EQ(w.get(2)->fall_direction, -1.0f);
  EXPECT_EQ(streetobj_drop_roof_item(w.m, "Sign"), -1) << "not a roof item";
  EXPECT_EQ(streetobj_drop_roof_item(w.m, nullptr), -1);
  streetobj_remove(w.m, 1);
  // -2 tells a removed roof item apart from a name that belongs to no roof item, which gives -1.
  EXPECT_EQ(streetobj_drop_roof_item(w.m, "Lone"), -2) << "its only roof item was removed";
}

TEST(StreetHits, TheMerryGoRoundSpinsAMonsterOnlyOnAGroundMove) {
  for (const char* move : {"Ground_Punch", "Punch"}) {
    StreetWorld w;
    w.add(FORGE_STREET_MERRY_GO_ROUND, "Merry");
    w.open();
    w.spawn("Merry", 0, 0, 0);
    w.monster(1, -3, 0, 0.5f, move);
    // A step of no length: it hands over the monster list without moving time on.
    w.update(0.0f);  // the module sees the monsters
    const StreetMonsterInfo m = w.monsters[0];
    const Vec3 c = vec3(0, 0, 1);
    ASSERT_EQ(streetobj_apply_blow(w.m, 0, &m, &c, 1.0f, 1.0f, 1), 1);
    const bool ground = move[0] == 'G';
    EXPECT_EQ(w.get(0)->sub_state, ground ? 3 : 2) << move;
    // 36 steps, stopping short of the throw at 1.3 s. For the plain move the bound of -1 lets any
    // count through; that it places no monster is checked over the next run.
    std::vector<StreetEvent> e = w.run(1.2f);
    EXPECT_GT(count_kind(e, STREET_EVENT_MONSTER_PLACE), ground ? 20 : -1) << move;
    EXPECT_EQ(count_kind(e, STREET_EVENT_MONSTER_VELOCITY), 0) << move;
    // Six more steps, from 1.2 s to 1.4 s, carry the ground move past the throw.
    e = w.run(0.2f);
    EXPECT_EQ(count_kind(e, STREET_EVENT_MONSTER_VELOCITY), ground ? 1 : 0) << move << ": thrown after 1.3 s";
    EXPECT_EQ(count_kind(e, STREET_EVENT_MONSTER_MOVE, "React_Ground_Slip_Heavy"), ground ? 1 : 0) << move;
    if (!ground) {
      EXPECT_EQ(count_kind(e, STREET_EVENT_MONSTER_PLACE), 0);
    }
  }
}

TEST(StreetHits, ADamagingEffectReachesOnlyWithinItsHitDistance) {
  // The two distances stand on either side of the 1.5 hit distance.
  for (float dx : {1.4f, 1.6f}) {
    StreetWorld w;
    w.add(FORGE_STREET_DAMAGING_EFFECT, "Steam");
    w.open();
    w.spawn("Steam", 0, 0, 0);
    w.events();
    const StreetMonsterInfo m = monster_at(dx, 0, 0, "Ground_Stomp");
    const Vec3 c = vec3(0, 0, 0.5f);
    // The blow's sphere sits on the object, so it lands at both distances; where the monster
    // itself stands decides whether the effect reaches it. Monster number 2 lets the events show
    // that they carry the striker's number and not a plain 0.
    ASSERT_EQ(streetobj_apply_blow(w.m, 2, &m, &c, 1.0f, 1.0f, 1), 1);
    const std::vector<StreetEvent> e = w.events();
    const bool near = dx < 1.5f;
    EXPECT_EQ(count_kind(e, STREET_EVENT_MONSTER_MOVE, "React_Ground_Slip_Heavy"), near ? 1 : 0);
    EXPECT_EQ(count_kind(e, STREET_EVENT_SOUND, "splash"), near ? 1 : 0);
    EXPECT_EQ(count_kind(e, STREET_EVENT_MONSTER_VELOCITY), near ? 1 : 0);
    for (const StreetEvent& s : e) {
      EXPECT_EQ(s.monster, 2);
      if (s.kind == STREET_EVENT_MONSTER_VELOCITY) {
        // The monster stands at +x, so away from the object is positive.
        EXPECT_FLOAT_EQ(s.velocity[0], 10.0f) << "away from the object";
      }
    }
  }
}

// A damaging effect's "MonsterZVelocity" that is no number or far beyond any real one is held
// where it is read: the monster it throws up falls back and lands.
TEST(StreetHits, AHostileMonsterZVelocityLeavesAMonsterThatLands) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    StreetWorld w;
    ForgeStreetObject steam = forge_street_object_of_kind(FORGE_STREET_DAMAGING_EFFECT, "Steam");
    steam.numbers.push_back({"MonsterZVelocity", v});
    w.add(steam);
    w.open();
    w.spawn("Steam", 0, 0, 0);
    w.events();
    const StreetMonsterInfo m = monster_at(1.0f, 0, 0, "Ground_Stomp");
    const Vec3 c = vec3(0, 0, 0.5f);
    ASSERT_EQ(streetobj_apply_blow(w.m, 2, &m, &c, 1.0f, 1.0f, 1), 1);
    const std::vector<StreetEvent> e = w.events();
    int thrown = 0;
    for (StreetEvent s : e) {
      if (s.kind != STREET_EVENT_MONSTER_VELOCITY) continue;
      thrown++;
      // NaN falls back to 20. It needs its own branch, since fmax would drop the NaN and give
      // -DATA_SPEED_MAX. Other values are clamped, so positive infinity becomes DATA_SPEED_MAX.
      EXPECT_FLOAT_EQ(s.velocity[2], std::isnan(v) ? 20.0f : std::fmin(std::fmax(v, -DATA_SPEED_MAX), DATA_SPEED_MAX));
      EXPECT_LT(steps_to_land(s.velocity, 1.0f, 900), 900);
      for (float x : s.velocity) EXPECT_TRUE(std::isfinite(x));
    }
    // Without this count the loop above would pass when no velocity event came at all.
    EXPECT_EQ(thrown, 1);
  }
}

// A blow pushes along the direction from the monster's sphere into the object: a fountain broken
// off by a fist flies away from the monster, whichever side it comes from.
TEST(StreetHits, AFountainStruckBreaksOffAwayFromTheMonster) {
  for (const float side : {-1.0f, 1.0f}) {
    StreetWorld w;
    w.add(FORGE_STREET_FOUNTAIN, "Fountain");
    w.open();
    w.spawn("Fountain", 0, 0, 0);
    const StreetMonsterInfo m = monster_at(3.0f * side, 0, 0);
    w.update(1.0f / 30.0f);
    // With radius 0.5 the fist spans 1.7 to 2.7 on its side, so it overlaps the face while its
    // centre stays outside the box.
    const Vec3 fist = vec3(2.2f * side, 0.0f, 0.5f);  // just past the box's face at 2
    ASSERT_EQ(streetobj_apply_blow(w.m, 0, &m, &fist, 0.5f, 1.0f, 1), 1) << side;
    const StreetObject* o = w.get(0);
    EXPECT_EQ(o->sub_state, 1) << side;
    // Multiplying by side folds both cases into one check: a monster at +3 must send the fountain
    // to -x and one at -3 to +x, and both products are negative.
    EXPECT_LT(o->body.velocity.x * side, 0.0f) << side;
  }
}

TEST(StreetHits, ImpactsReachTheKindsThatTakeThem) {
  struct Case {
    int kind;
    // The expected return value; the roof item and the crane do not react to an impact.
    int reacted;
  } cases[] = {{FORGE_STREET_PLAIN, 1},    {FORGE_STREET_SIGN, 1},      {FORGE_STREET_FOUNTAIN, 1},
               {FORGE_STREET_WATER_TOWER, 1}, {FORGE_STREET_FORKLIFT, 1}, {FORGE_STREET_ROOF_ITEM, 0},
               {FORGE_STREET_CRANE, 0}};
  for (const Case& c : cases) {
    StreetWorld w;
    w.add(c.kind, "Thing");
    w.open();
    w.spawn("Thing", 0, 0, 0);
    EXPECT_EQ(streetobj_take_impact(w.m, 0), c.reacted) << c.kind;
  }
  StreetWorld w;
  w.add(FORGE_STREET_PLAIN, "Prop");
  w.open();
  w.spawn("Prop", 0, 0, 0);
  streetobj_pick_up(w.m, 0, 0.1f);
  EXPECT_EQ(streetobj_take_impact(w.m, 0), 0) << "not while held";
  // One object was spawned, so index 1 is just past the end.
  EXPECT_EQ(streetobj_take_impact(w.m, 1), 0);
  EXPECT_EQ(streetobj_take_impact(w.m, -1), 0);
}

TEST(StreetHits, TheSmashOperations) {
  StreetWorld w;
  w.add(FORGE_STREET_PLAIN, "Prop");
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Prop", 0, 0, 0);
  w.spawn("Prop", 1, 0, 0);
  w.spawn("Sign", 0, 1, 0);
  w.spawn("Prop", 30, 0, 0);
  // Index 1 was spawned 1.41 from the centre of the sphere used below, well inside its radius of
  // 3, so being held is what spares it.
  streetobj_pick_up(w.m, 1, 0.1f);
  w.events();
  const Vec3 c = vec3(0, 0, 1);
  EXPECT_EQ(streetobj_smash_in_sphere(w.m, &c, 3.0f), 1) << "neither the held prop nor the sign";
  EXPECT_EQ(w.get(0)->alive, 0);
  // Smashing by index takes no account of distance, so the prop at x 30 breaks; the sign at index
  // 2 is refused this way as well.
  EXPECT_EQ(streetobj_smash(w.m, 3), 1);
  EXPECT_EQ(streetobj_smash(w.m, 2), 0);
  // Each smashed prop plays its hit effect where it stood.
  std::vector<float> smashed_at;
  for (const StreetEvent& e : w.events())
    if (e.kind == STREET_EVENT_EFFECT && e.name && std::string(e.name) == "smoke_puff") {
      EXPECT_FLOAT_EQ(e.position[1], 0.0f);
      smashed_at.push_back(e.position[0]);
    }
  // The effects come in the order of the smashes, and the held prop at x 1 adds none.
  EXPECT_EQ(smashed_at, (std::vector<float>{0.0f, 30.0f}));
  streetobj_award_and_drop(w.m, 1, 0);
  EXPECT_EQ(w.get(1)->flags & (Pickupable | BeingHeld), 0u);
  EXPECT_EQ(count_kind(w.events(), STREET_EVENT_AWARD), 1);
}

TEST(StreetHits, TheHitTraceNamesTheObject) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Sign", 0, 0, 0);
  setenv("GORVATH_TRACE", "1", 1);
  // Makes the new value take effect even if the variable was already read earlier in this process.
  trace_reread();
  testing::internal::CaptureStdout();
  w.blow(0);
  // Without a new step the touch would be ignored, as the blow has already hit the sign in this
  // one.
  w.update(1.0f / 30.0f);
  const StreetMonsterInfo m = monster_at(0, -5, 0);
  const Vec3 c = vec3(0, 0, 0.5f);
  touch_one(w.m, 0, &m, &c, 1.0f);
  const std::string out = testing::internal::GetCapturedStdout();
  // Clears the setting again, so that tests running later in this process do not print the trace.
  unsetenv("GORVATH_TRACE");
  trace_reread();
  EXPECT_EQ(out, "  street object 0 (Sign) hit\n  street object 0 (Sign) touched\n");
}

// A plain "Prop" that touches reach (not only blows) and that a touch does not move.
void open_with_touchable_prop(StreetWorld& w) {
  ForgeStreetObject prop = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Prop");
  // With this flag left on, a touch would pass the prop by.
  prop.numbers = {{"OnlyHitWithEffNodes", 0}};
  w.add(prop);
  w.open();
}

// A monster's spheres are first tried as one box against every object; the objects it rules
// out must be exactly ones that no sphere meets. Objects with scaled and skewed frames, boxes
// and spheres, are touched and the touched set is compared with each sphere's own full test.
TEST(StreetHits, TheBodyBoxRulesOutOnlyObjectsThatNoSphereMeets) {
  StreetWorld w;
  open_with_touchable_prop(w);
  constexpr int OBJECTS = 24;
  for (int i = 0; i < OBJECTS; i++) w.spawn("Prop", 0, 0, 0);
  w.update(1.0f / 30.0f);
  std::mt19937 gen(61);
  auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); };
  int touched_total = 0;
  for (int trial = 0; trial < 400; trial++) {
    w.update(1.0f / 30.0f);  // a new step: every object may be touched again
    CollisionBody bodies[OBJECTS];
    for (int i = 0; i < OBJECTS; i++) {
      StreetObject* o = w.get(i);
      for (int c = 0; c < 3; c++) {
        const float scale = u(0.3f, 3.0f);
        // Treats the axis as an array of three floats. The scale sits on the diagonal and noise of
        // up to 0.6 goes on all three, so the axes differ in length and are not square to one
        // another.
        float* axis = &o->axes[c].x;
        for (int r = 0; r < 3; r++) axis[r] = (r == c ? scale : 0.0f) + u(-0.6f, 0.6f);
      }
      // This call and the next also drop what the last trial's touch kept, which the plain
      // assignment to volume below cannot do.
      streetobj_axes_to_matrix(o);
      streetobj_place(o, vec3(u(-8.0f, 8.0f), u(-8.0f, 8.0f), u(-8.0f, 8.0f)));
      BoundingVolume v{};
      v.kind = gen() % 2 ? BOUND_BOX : BOUND_SPHERE;
      v.centre = vec3(u(-1, 1), u(-1, 1), u(-1, 1));
      v.half_extents = vec3(u(0.2f, 3), u(0.2f, 3), u(0.2f, 3));
      // A box's radius reaches its corners, so it is the length of the half extents; a sphere gets
      // a radius of its own.
      v.radius = v.kind == BOUND_BOX ? vec3_length(v.half_extents) : u(0.2f, 3);
      v.min_corner = vec3_sub(v.centre, v.half_extents);
      v.max_corner = vec3_add(v.centre, v.half_extents);
      o->volume = v;  // the move above already dropped what a touch kept
      // The same volume and pose in a separate collision body, for an answer that does not go
      // through the manager's body box.
      bodies[i] = CollisionBody{};
      bodies[i].volume = v;
      pose_from_mat4(&bodies[i].pose, &o->matrix);
    }
    const int count = 1 + (int)(gen() % 5);
    float spheres[5][4];
    // The spheres lie within 3 of one point along each axis, like the parts of one body, so the
    // box around them leaves many objects out.
    const Vec3 at = vec3(u(-8, 8), u(-8, 8), u(-8, 8));
    for (int k = 0; k < count; k++) {
      spheres[k][0] = at.x + u(-3, 3);
      spheres[k][1] = at.y + u(-3, 3);
      spheres[k][2] = at.z + u(-3, 3);
      spheres[k][3] = u(0.2f, 2.0f);
    }
    bool expected[OBJECTS] = {};
    int expected_count = 0;
    for (int k = 0; k < count; k++) {
      const Vec3 c = vec3(spheres[k][0], spheres[k][1], spheres[k][2]);
      for (int i = 0; i < OBJECTS; i++) {
        Vec3 normal, point, depth;
        // An object already met is skipped, so several spheres on one object add 1 to the count,
        // as they do in a touch.
        if (expected[i] || coll_sphere_misses(&bodies[i].volume, &bodies[i].pose, &c, spheres[k][3]) ||
            !coll_body_sphere(&bodies[i], &c, spheres[k][3], &normal, &point, &depth))
          continue;
        expected[i] = true;
        expected_count++;
      }
    }
    const StreetMonsterInfo m = monster_at(at.x, at.y, at.z);
    ASSERT_EQ(streetobj_touch(w.m, 0, &m, spheres, count), expected_count) << "trial " << trial;
    // A touched object carries the current step number, so this checks which objects were touched
    // and not just how many.
    for (int i = 0; i < OBJECTS; i++)
      ASSERT_EQ(w.get(i)->last_hit_step == w.m->step_counter, expected[i]) << "trial " << trial << " object " << i;
    touched_total += expected_count;
  }
  // Guards against an empty comparison: 400 trials of 24 objects make 9600 pairs, and enough of
  // them must be real contacts.
  EXPECT_GT(touched_total, 200) << "the spheres should meet objects often";
}

// A touch keeps what it reads of an object's frame and volume until they are written again.
// After each kind of write, a sphere inside the object's volume where it is now must touch it.
TEST(StreetHits, AnObjectMovedOrTurnedIsTouchedWhereItIsNow) {
  const Vec3 up = vec3(0, 0, 1);
  const struct {
    const char* what;
    std::function<void(StreetWorld&)> write;
  } cases[] = {
      {"placed", [](StreetWorld& w) { streetobj_place(w.get(0), vec3(10, 0, 5)); }},
      {"set angles", [](StreetWorld& w) { streetobj_set_angles(w.get(0), 0.0f, 0.0f, 0.8f); }},
      {"turn by angles", [](StreetWorld& w) { streetobj_turn_by_angles(w.get(0), 0.0f, 0.0f, 0.8f); }},
      {"turn about an axis", [&](StreetWorld& w) { streetobj_turn_about_axis(w.get(0), 0.8f, &up); }},
      {"held in a hand", [](StreetWorld& w) {
         // The 30 holds of 1/30 s add up to the 1 s given to the pick-up, so the object's frame is
         // written over many steps and not just once.
         streetobj_pick_up(w.m, 0, 1.0f);
         const Mat4 hand = StreetWorld::at(6, 4, 5, 45);
         for (int k = 0; k < 30; k++) streetobj_hold(w.m, 0, &hand, 0, 1.0f / 30.0f);
       }},
      {"thrown and flying", [](StreetWorld& w) {
         const Vec3 v = vec3(40, 0, 0);
         streetobj_release(w.m, 0, -1, 0, &v);
         w.run(0.2f);
       }},
  };
  for (const auto& c : cases) {
    StreetWorld w;
    open_with_touchable_prop(w);
    w.spawn("Prop", 0, 0, 5);
    BoundingVolume v{};  // long and thin, so that a turn moves its far end out of the old box
    v.kind = BOUND_BOX;
    v.half_extents = vec3(3.0f, 0.3f, 1.0f);
    v.radius = vec3_length(v.half_extents);
    v.min_corner = vec3_scale(v.half_extents, -1.0f);
    v.max_corner = v.half_extents;
    w.get(0)->volume = v;
    const StreetMonsterInfo m = monster_at(0, -20, 0);
    auto touched_inside = [&] {
      // Without a new step the once-a-step rule would refuse the second call.
      w.update(1.0f / 30.0f);
      const StreetObject* o = w.get(0);
      // For the box above this is (2.4, 0.24, 0.8), close to a corner, where a frame kept from
      // before a turn is likely to miss. If the volume is not a box, the object's own origin is
      // used instead.
      const Vec3 local = o->volume.kind == BOUND_BOX ? vec3_scale(o->volume.half_extents, 0.8f) : vec3(0, 0, 0);
      Vec3 p;
      streetobj_transform_point(w.m, 0, &local, &p);
      // The radius is tiny, so the sphere meets the volume by its place and not by its size.
      const float sphere[1][4] = {{p.x, p.y, p.z, 0.05f}};
      streetobj_touch(w.m, 0, &m, sphere, 1);
      return o->last_hit_step == w.m->step_counter;
    };
    // This first touch also makes the manager keep the frame and volume, so the write that follows
    // has something to drop. Without it the second check could pass on a first reading.
    ASSERT_TRUE(touched_inside()) << c.what << ": where it stood";
    c.write(w);
    EXPECT_TRUE(touched_inside()) << c.what;
  }
}

// The game keeps the list of touchable objects over the touches of all monsters in a step.
// Four monsters stand each step at random in a field of objects that break, sway or ignore
// touches; the world touched with the kept list must end each step exactly as one touched
// afresh each time.
TEST(StreetHits, AKeptTouchListTouchesWhatAFreshOneDoes) {
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, float>>>> templates = {
      {"Brush", {{"OnlyHitWithEffNodes", 0}}},
      {"Brittle", {{"NumHits", 1}, {"OnlyHitWithEffNodes", 0}, {"IsDamagedOnCollision", 1}}},
      {"Sway", {{"IsSwaying", 1}}},
      {"BlowOnly", {{"NumHits", 1}}},
  };
  StreetWorld kept_world, fresh_world;
  for (StreetWorld* w : {&kept_world, &fresh_world}) {
    for (const auto& [name, numbers] : templates) {
      ForgeStreetObject o = forge_street_object_of_kind(FORGE_STREET_PLAIN, name);
      o.numbers = numbers;
      w->add(o);
    }
    w->open();
    // The same seed for both worlds gives them the same objects at the same places.
    std::mt19937 gen(17);
    for (int i = 0; i < 40; i++)
      w->spawn(templates[gen() % templates.size()].first.c_str(), (float)(gen() % 40) - 20.0f,
               (float)(gen() % 40) - 20.0f, 0.0f);
    w->update(1.0f / 30.0f);
  }
  std::mt19937 gen(5);
  auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); };
  int touched = 0;
  for (int step = 0; step < 300; step++) {
    // One list for a step, shared by its four monsters. A brittle object can break under one
    // monster's touch, and the list must not let a later monster touch it when a fresh search
    // would not.
    StreetTouchList list;
    for (int p = 0; p < 4; p++) {
      // Objects stand from -20 to 19 on both axes, so this range also puts monsters at the edge of
      // the field and just beyond it.
      const float x = u(-21.0f, 21.0f), y = u(-21.0f, 21.0f);
      const float spheres[3][4] = {{x, y, 0.5f, 1.2f}, {x + 0.5f, y, 2.0f, 1.0f}, {x, y + 0.5f, 3.5f, 1.4f}};
      const StreetMonsterInfo m = monster_at(x, y, 0.0f);
      const int with_list = streetobj_touch(kept_world.m, p, &m, spheres, 3, &list);
      // The call without a list is the reference. ASSERT stops at the first difference, because
      // worlds that have parted would go on to differ in later steps as well.
      ASSERT_EQ(with_list, streetobj_touch(fresh_world.m, p, &m, spheres, 3)) << "step " << step << " monster " << p;
      touched += with_list;
    }
    for (int i = 0; i < streetobj_count(fresh_world.m); i++) {
      const StreetObject* a = kept_world.get(i);
      const StreetObject* b = fresh_world.get(i);
      ASSERT_EQ(a->alive, b->alive) << "step " << step << " object " << i;
      ASSERT_EQ(a->last_hit_step, b->last_hit_step) << "step " << step << " object " << i;
      ASSERT_EQ(a->sub_state, b->sub_state) << "step " << step << " object " << i;
      // Bytes and not a tolerance: both worlds should have gone through the same arithmetic, so
      // even a last-digit difference means that they were touched differently.
      ASSERT_EQ(0, std::memcmp(&a->matrix, &b->matrix, sizeof a->matrix)) << "step " << step << " object " << i;
    }
    // Both worlds take the same step with no monsters in the list, so the touches above are what
    // could set them apart.
    kept_world.update(1.0f / 30.0f);
    fresh_world.update(1.0f / 30.0f);
  }
  // Two worlds in which nothing was touched would also agree, so a fair number of contacts is
  // required.
  EXPECT_GT(touched, 100) << "the monsters should brush many objects";
}

}  // namespace
