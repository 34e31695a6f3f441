// Street-object stepping: the fixed-step accumulator, the drawing matrix, the bodies in the
// collision world, flying objects, and the simple kinds' states.
#include <cmath>

#include "tests/street/street_fixture.h"

#include "world/collision.h"

namespace {

// One update takes in at most 0.25 s. That holds 7 whole steps of 1/30 s and leaves 0.25 - 0.2333,
// about 0.0167 s or half a step, in the accumulator. The counter starts at 1, so it ends at 8.
TEST(StreetStep, ASecondRunsSevenStepsAndKeepsTheRest) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Sign", 0, 0);
  w.update(1.0f);
  EXPECT_EQ(w.m->step_counter, 1 + 7);
  EXPECT_NEAR(w.m->accumulator, 0.25f - 7.0f / 30.0f, 1e-5f);
  // No time, or less than a step: nothing runs and the previous matrix stays.
  w.update(0.0f);
  // The half step left over is not a whole one, so an update without time has nothing to run.
  EXPECT_EQ(w.m->step_counter, 8);
  EXPECT_TRUE(w.get(0)->previous_valid);
}

// With the accumulator at half a step the drawn x is midway between the previous 0 and the new x:
// 2 gives 1 and 8 gives 4. At 8.5 the jump is too long to blend, and a held object is not blended
// at all, so both are drawn at the new place.
TEST(StreetStep, TheDrawingMatrixBlendsShortStepsOnly) {
  struct Case {
    const char* what;
    float move;
    bool held;
    float expected_x;  // accumulator half a step
  } cases[] = {
      {"a short step is blended", 2.0f, false, 1.0f},
      {"exactly 8 units is blended", 8.0f, false, 4.0f},
      {"over 8 units is drawn where it is", 8.5f, false, 8.5f},
      {"a held object is drawn where it is", 2.0f, true, 2.0f},
  };
  for (const Case& c : cases) {
    StreetWorld w;
    w.add(FORGE_STREET_SIGN, "Sign");
    w.open();
    w.spawn("Sign", 0, 0);
    // One step first, so that there is a valid previous matrix, at x 0, to blend from.
    w.update(1.0f / 30.0f);
    // m[12] is the x of the matrix's translation. Writing it here moves the object and leaves the
    // previous matrix as it was.
    w.get(0)->matrix.m[12] = c.move;
    if (c.held) w.get(0)->flags |= BeingHeld;
    w.m->accumulator = 0.5f / 30.0f;
    Mat4 out;
    streetobj_render_matrix(w.m, 0, &out);
    EXPECT_NEAR(out.m[12], c.expected_x, 1e-4f) << c.what;
  }
}

// An object that stood still over a step is drawn from the matrix kept for it: bit for bit
// the blend of its matrix with itself, whatever the time into the step, and worked out again
// when the matrix changes or the object moves.
TEST(StreetStep, AStillObjectKeepsTheBlendOfItsMatrix) {
  // One world serves all cases in their order, because the danger lies in what the drawing kept
  // from the case before. "still again where it was" follows "moving" to show that a blend is not
  // reused wrongly after a change.
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Sign", 0, 0);
  w.update(1.0f / 30.0f);
  // Scaled, skewed axes and zeros of both signs: the blend of such a matrix with itself is not
  // the matrix.
  const Mat4 tilted = {{1.5f, 0.25f, -0.0f, 0.0f, -0.3f, 0.9f, 0.1f, 0.0f, 0.0f, -0.2f, 1.1f, 0.0f, 3.0f, -0.0f, 2.5f, 1.0f}};
  const Mat4 turned = {{0.0f, 1.2f, 0.0f, 0.0f, -1.0f, 0.01f, -0.0f, 0.0f, 0.3f, 0.0f, 0.95f, 0.0f, -4.0f, 7.0f, 0.0f, 1.0f}};
  // Differs from tilted in x alone, by 0.5, well under the 8 units beyond which nothing is
  // blended.
  Mat4 stepped = tilted;
  stepped.m[12] += 0.5f;
  struct Case {
    const char* what;
    const Mat4* previous;
    const Mat4* matrix;
    float into_step;  // of a step
  } cases[] = {
      {"still, half a step in", &tilted, &tilted, 0.5f},
      {"still at another time", &tilted, &tilted, 0.0f},
      {"still somewhere else", &turned, &turned, 0.25f},
      {"moving", &tilted, &stepped, 0.75f},
      {"still again where it was", &tilted, &tilted, 0.9f},
      {"still again at the start of the step", &tilted, &tilted, 0.0f},
  };
  const float step = sim_get_step_time();
  for (const Case& c : cases) {
    StreetObject* o = w.get(0);
    // Both matrices are written straight into the record with no call to announce it, so an
    // outdated blend has to be noticed from the matrices themselves.
    o->previous_matrix = *c.previous;
    o->matrix = *c.matrix;
    w.m->accumulator = c.into_step * step;
    Mat4 fresh, drawn;
    // The reference is worked out anew for each case, from the same two matrices and the same
    // fraction of a step.
    pose_interpolate(&fresh, c.previous, c.matrix, w.m->accumulator / step);
    streetobj_render_matrix(w.m, 0, &drawn);
    // Bytes are compared instead of floats, so 0 and -0 count as different.
    EXPECT_EQ(std::memcmp(&fresh, &drawn, sizeof fresh), 0) << c.what;
  }
}

TEST(StreetStep, BodiesCarryTheFlagWordAsTheirMask) {
  StreetWorld w;
  w.add(FORGE_STREET_FORKLIFT, "Fork");
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Fork", 0, 0);
  w.spawn("Sign", 5, 0);
  w.spawn("Sign", 9, 0);
  // The removed sign keeps its index 2 but gets no body, and its collider is -1; the fork, as
  // object 0, gets body 0.
  streetobj_remove(w.m, 2);
  CollisionWorld* cw = collworld_create();
  streetobj_register_bodies(w.m, cw);
  ASSERT_EQ(cw->body_count, 2) << "a removed object has no body";
  EXPECT_EQ(cw->bodies[0].mask, 0x1c000u | COLL_BODY);
  EXPECT_EQ(cw->bodies[0].owner, collider_id(COLLIDER_STREET, 0));
  EXPECT_EQ(cw->bodies[0].second_id, 0);
  EXPECT_EQ(w.get(0)->collider, 0);
  EXPECT_EQ(w.get(2)->collider, -1);
  // Held: neither BeingHeld nor PushOutMonsters in the mask; the record keeps its bits.
  w.get(0)->flags |= BeingHeld | PushOutMonsters;
  // Without the clear the new bodies would come after the old ones, and bodies[0] would still show
  // the mask from before.
  collworld_clear(cw, -1);
  streetobj_register_bodies(w.m, cw);
  EXPECT_EQ(cw->bodies[0].mask, (0x1c000u & ~PushOutMonsters) | COLL_BODY);
  EXPECT_NE(w.get(0)->flags & PushOutMonsters, 0u);
  // Registering with no world resets the stored body index, so the object does not keep pointing
  // into a world that is destroyed next.
  streetobj_register_bodies(w.m, nullptr);
  EXPECT_EQ(w.get(0)->collider, -1);
  collworld_destroy(cw);
}

// The roof item stands at x 0 in the gap between the buildings, which end at x -1 and start at x
// 1. It needs a neighbour on both sides; if one is lacking, think_interval goes to 0 and it stays
// where it is.
TEST(StreetStep, ARoofItemAcrossTwoBuildingsFallsWhenEitherFalls) {
  struct Case {
    const char* what;
    int buildings;  // 0 none, 1 only the left, 2 both
    int left_falls, right_falls;
    int falls;
    bool stops_thinking;
  } cases[] = {
      {"neither falls", 2, 0, 0, 0, false}, {"the left falls", 2, 1, 0, 1, false},
      {"the right falls", 2, 0, 1, 1, false}, {"no footprints", 0, 0, 0, 0, true},
      {"no right building", 1, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    StreetWorld w;
    ForgeStreetObject roof = forge_street_object_of_kind(FORGE_STREET_ROOF_ITEM, "Roof");
    roof.numbers.push_back({"SpansTwoBuildings", 1});
    w.add(roof);
    w.open();
    w.spawn("Roof", 0, 5, 20, -1);  // standing on no building of its own
    // The last number is the falling flag. It is set from the start, so the half second below only
    // has to give the item time to notice.
    if (c.buildings >= 1) w.building(-20, 0, 0, -1, 10, 20, c.left_falls);
    if (c.buildings >= 2) w.building(1, 0, 0, 20, 10, 20, c.right_falls);
    w.run(0.5f);
    // A sub_state of 2 or more counts as dropping, so the check holds however far the fall has
    // got.
    EXPECT_EQ(w.get(0)->sub_state >= 2, c.falls == 1) << c.what;
    EXPECT_EQ(w.get(0)->think_interval == 0.0f, c.stops_thinking) << c.what;
  }
}

// The hit starts a wait of SudsDelay, 2 s, and the suds and the slip object come when it ends. The
// checks after 1.9 s and 2.1 s bracket that moment.
TEST(StreetStep, AHitWaterTowerReleasesItsSudsAndSlipObjectAfterItsDelay) {
  StreetWorld w;
  w.add(FORGE_STREET_WATER_TOWER, "Tower");
  w.add(FORGE_STREET_ATTACHMENT, "TowerTank");
  w.add(FORGE_STREET_PLAIN, "TowerSlip");
  w.open();
  w.spawn("Tower", 12, 3, 15, 0);
  w.part(0, "TowerTank", 12, 3, 21);
  w.building(0, 0, 0, 20, 10, 15);
  streetobj_assign_buildings(w.m, w.buildings.data(), 1);
  ASSERT_EQ(w.blow(0), 1);
  std::vector<StreetEvent> e = w.events();
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "dust_burst"), 1) << "TankHitEffect1";
  EXPECT_EQ(count_kind(e, STREET_EVENT_AWARD), 1);
  e = w.run(1.9f);
  EXPECT_EQ(w.get(0)->alive, 1);
  EXPECT_EQ(w.get(1)->alive, 0) << "the tank goes with the hit";
  e = w.run(0.2f);
  EXPECT_EQ(w.get(0)->alive, 0) << "SudsDelay 2";
  ASSERT_EQ(count_kind(e, STREET_EVENT_EFFECT, "smoke_puff"), 1);
  // e holds only the last 0.2 s. The place tried for the suds is 7 in front of the tower, (12,
  // -4), but the building's footprint starts at y 0, so they appear at the tower's own y of 3.
  for (const StreetEvent& s : e)
    if (s.kind == STREET_EVENT_EFFECT) {
      EXPECT_FLOAT_EQ(s.position[1], 3.0f) << "(x, y - 7) lies in no footprint";
    }
  // Removed objects still count, so the slip object has index 2 although the tower and its tank
  // are gone.
  ASSERT_EQ(streetobj_count(w.m), 3);
  const StreetObject* slip = w.get(2);
  EXPECT_STREQ(slip->name, "TowerSlip");
  EXPECT_EQ(slip->kind, STREETOBJ_PLAIN);
  EXPECT_FLOAT_EQ(w.position(2).x, 12.0f);
  // The slip object lies 5 in front of the tower, 3 - 5 = -2, and on the ground at z 0 instead of
  // on the roof at 15.
  EXPECT_FLOAT_EQ(w.position(2).y, -2.0f);
  EXPECT_FLOAT_EQ(w.position(2).z, 0.0f);
  EXPECT_EQ(slip->building, -1);
}

// The direction sets the sideways part of the throw: (1, 0, 0) gives a velocity of 10 along x,
// with 25 upwards beside it. The fountain is also lifted from z 0 to 3 as it breaks.
TEST(StreetStep, ABrokenFountainFliesAndGoesFourTicksLater) {
  StreetWorld w;
  w.add(FORGE_STREET_FOUNTAIN, "Fountain");
  w.add(FORGE_STREET_DAMAGING_EFFECT, "FountainGeyser");
  w.open();
  w.spawn("Fountain", 3, 4, 0);
  const Vec3 dir = vec3(1, 0, 0);
  streetobj_break_fountain(w.m, 0, &dir);
  const StreetObject* f = w.get(0);
  EXPECT_EQ(f->rigid, 1);
  EXPECT_FLOAT_EQ(f->body.velocity.x, 10.0f);
  EXPECT_FLOAT_EQ(f->body.velocity.z, 25.0f);
  EXPECT_FLOAT_EQ(w.position(0).z, 3.0f);
  ASSERT_EQ(streetobj_count(w.m), 2) << "the geyser";
  EXPECT_EQ(w.get(1)->kind, STREETOBJ_DAMAGING_EFFECT);
  EXPECT_EQ(count_kind(w.events(), STREET_EVENT_AWARD), 0) << "no monster";
  // Broken once only.
  streetobj_break_fountain(w.m, 0, &dir);
  EXPECT_EQ(streetobj_count(w.m), 2);
  // The geyser's 3 s and the fountain's 4 s both count from the break: after 3.9 s only the
  // fountain is left, after 4.1 s neither.
  std::vector<StreetEvent> e = w.run(3.9f);
  EXPECT_EQ(w.get(0)->alive, 1);
  EXPECT_EQ(w.get(1)->alive, 0) << "the geyser's DeleteSelfTime 3";
  e = w.run(0.2f);
  EXPECT_EQ(w.get(0)->alive, 0);
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "Impact_concrete_Big"), 1);
}

TEST(StreetStep, AKiteAnchorClimbsTo80OrGoesWhenAMonsterComesNear) {
  StreetWorld w;
  w.add(FORGE_STREET_KITE_ANCHOR, "Kite");
  w.open();
  w.spawn("Kite", 0, 0, 0);
  w.spawn("Kite", 30, 0, 0);
  ASSERT_EQ(w.blow(0), 1);
  // The last two numbers place the blow by the second anchor, which stands at x 30.
  ASSERT_EQ(w.blow(1, 10, 1, "Punch", 30, -5), 1);
  EXPECT_FLOAT_EQ(w.get(0)->target[2], 80.0f);
  EXPECT_FLOAT_EQ(w.get(0)->response_dist2, 9.0f);
  w.monster(30, 0, 9);  // comes within 3 of the second as it climbs
  w.run(10.0f);
  EXPECT_EQ(w.get(1)->alive, 0);
  EXPECT_GT(w.get(0)->alive, 0);
  EXPECT_NEAR(w.position(0).z, 40.0f, 0.2f);
  w.run(10.1f);
  EXPECT_EQ(w.get(0)->alive, 0) << "removed on arrival at 80";
}

TEST(StreetStep, ASignStruckDownFallsAndGoesAtTheGround) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Sign", 0, 0, 3);
  for (int k = 0; k < 2; k++) {
    ASSERT_EQ(w.blow(0, 10, k + 1), 1);
    w.update(1.0f / 30.0f);
    EXPECT_EQ(w.get(0)->state_bits & STREETOBJ_DONE, 0) << "Hits 3";
  }
  ASSERT_EQ(w.blow(0, 10, 3), 1);
  // Both bits go with the blow itself, before another step has run.
  EXPECT_EQ(w.get(0)->flags & (IsObstacle | OnlyHitWithEffNodes), 0u);
  std::vector<StreetEvent> e = w.events();
  EXPECT_EQ(count_kind(e, STREET_EVENT_AWARD), 1);
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "smoke_puff"), 1);
  e = w.run(0.2f);
  // At 10 a second the sign has fallen about 2 of its 3.25 units by now and has also moved towards
  // -y; the next 0.2 s take it past the end.
  EXPECT_EQ(w.get(0)->alive, 1);
  EXPECT_LT(w.position(0).z, 3.0f);
  EXPECT_LT(w.position(0).y, 0.0f);
  e = w.run(0.2f);
  EXPECT_EQ(w.get(0)->alive, 0) << "3.25 below at 10 a second";
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "dust_burst"), 1);
  EXPECT_EQ(count_kind(e, STREET_EVENT_REMOVED), 1);
}

// Each kind shows its answer in a field of its own, which is why the checks are split by kind:
// DONE for the sign, moving for the kite anchor, and sub_state 2 for the roof item and the water
// tower.
TEST(StreetStep, TheBuildingFallingUnderAnObjectClearsItsBitAndItReactsOnce) {
  struct Case {
    int kind;
    const char* what;
  } cases[] = {{FORGE_STREET_SIGN, "a sign drops its obstacle bits and falls"},
               {FORGE_STREET_ROOF_ITEM, "a roof item drops"},
               {FORGE_STREET_KITE_ANCHOR, "a kite anchor climbs"},
               {FORGE_STREET_WATER_TOWER, "a water tower sinks"}};
  for (const Case& c : cases) {
    StreetWorld w;
    ForgeStreetObject o = forge_street_object_of_kind(c.kind, "Thing");
    // Gives the sign an IsObstacle bit to lose; without it that check could pass with nothing
    // done.
    o.flags = "IsObstacle";
    w.add(o);
    w.open();
    w.spawn("Thing", 5, 5, 20, 0);
    // Falling from the start, so a single step has to be enough for the object to notice and
    // react.
    w.building(0, 0, 0, 10, 10, 20, 1);
    w.update(1.0f / 30.0f);
    const StreetObject* t = w.get(0);
    EXPECT_EQ(t->flags & OBJF_ON_BUILDING, 0u) << c.what;
    switch (c.kind) {
      case FORGE_STREET_SIGN:
        EXPECT_EQ(t->flags & IsObstacle, 0u);
        EXPECT_NE(t->state_bits & STREETOBJ_DONE, 0);
        break;
      case FORGE_STREET_ROOF_ITEM: EXPECT_EQ(t->sub_state, 2); break;
      case FORGE_STREET_KITE_ANCHOR: EXPECT_EQ(t->moving, 1); break;
      case FORGE_STREET_WATER_TOWER: EXPECT_EQ(t->sub_state, 2); break;
    }
  }
}

TEST(StreetStep, AThrownPlainObjectBreaksOnTheGroundAndAFlyingOneHitsWhatItMeets) {
  StreetWorld w;
  w.add(FORGE_STREET_PLAIN, "Prop");
  w.open();
  w.spawn("Prop", 0, 0, 5);
  const Vec3 up = vec3(0, 0, 2);
  // Released from z 5 with 2 upwards, the prop rises a little and then drops; 3 s is ample for it
  // to reach the ground.
  streetobj_release(w.m, 0, -1, 0, &up);
  EXPECT_EQ(w.get(0)->rigid, 1);
  std::vector<StreetEvent> e = w.run(3.0f);
  EXPECT_EQ(w.get(0)->alive, 0);
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "smoke_puff"), 1);
  // A flying object meets a building body: a contact event for it with the object's mass.
  StreetWorld v;
  v.add(FORGE_STREET_PLAIN, "Prop");
  v.open();
  v.spawn("Prop", 0, 0, 5);
  CollisionWorld* cw = collworld_create();
  const float lo[3] = {1, -5, 0}, hi[3] = {10, 5, 20};
  collworld_add_block(cw, lo, hi, 0, 1, 0, collider_id(COLLIDER_BUILDING, 3));
  const Vec3 side = vec3(30, 0, 0);
  streetobj_release(v.m, 0, -1, 0, &side);
  // Each frame empties the collision world and fills it again before the step, so the prop's body
  // stands where the prop now is. At 30 a second the prop needs about one frame to cover the unit
  // to the block at x 1; the 30 frames are only a limit.
  for (int k = 0; k < 30 && v.get(0)->alive; k++) {
    collworld_clear(cw, -1);
    collworld_add_block(cw, lo, hi, 0, 1, 0, collider_id(COLLIDER_BUILDING, 3));
    streetobj_register_bodies(v.m, cw);
    v.update(1.0f / 30.0f);
    e = v.events();
    if (count_kind(e, STREET_EVENT_CONTACT)) break;
  }
  ASSERT_EQ(count_kind(e, STREET_EVENT_CONTACT), 1);
  for (const StreetEvent& s : e)
    if (s.kind == STREET_EVENT_CONTACT) {
      // The event names what was met by the owner id of its body, building 3, while the value and
      // the name belong to the flying prop.
      EXPECT_EQ((uint32_t)s.id, collider_id(COLLIDER_BUILDING, 3));
      EXPECT_FLOAT_EQ(s.value, 1.0f);
      EXPECT_STREQ(s.name, "Prop");
    }
  EXPECT_EQ(v.get(0)->alive, 0) << "a plain object breaks on its first contact";
  collworld_destroy(cw);
}

TEST(StreetStep, AnObjectThatBreaksInItsStepStillSwaysInIt) {
  StreetWorld w;
  ForgeStreetObject prop = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Prop");
  prop.numbers.push_back({"OscillationScale", 0.1f});
  w.add(prop);
  w.open();
  w.spawn("Prop", 0, 0, 5, -1, 1);
  const Vec3 up = vec3(0, 0, 2);
  streetobj_release(w.m, 0, -1, 0, &up);
  const StreetObject* o = w.get(0);
  // The loop tests alive before a step and the sway after it, so the step in which the prop breaks
  // is still checked.
  for (int k = 0; k < 90 && o->alive; k++) {
    const float before = o->sway.time;
    w.update(1.0f / 30.0f);
    // Every step advances the sway once, the one that breaks the object on the ground too.
    EXPECT_NEAR(o->sway.time - before, 1.0f / 30.0f, 1e-5f) << k;
  }
  // Shows that the break came within the 90 frames; otherwise the step this test is about would
  // not have been reached.
  EXPECT_EQ(o->alive, 0);
}

// Nothing strikes or throws it: a second after the spawn spin_speed stands at pi / 2 and heading
// has left 0.
TEST(StreetStep, TheMerryGoRoundTurnsAtRest) {
  StreetWorld w;
  w.add(FORGE_STREET_MERRY_GO_ROUND, "Merry");
  w.open();
  w.spawn("Merry", 0, 0);
  w.run(1.0f);
  EXPECT_NEAR(w.get(0)->spin_speed, 3.14159265f / 2.0f, 1e-5f);
  EXPECT_NE(w.get(0)->heading, 0.0f);
  EXPECT_EQ(w.get(0)->moved, 1);
}

TEST(StreetStep, TheOrientationOperations) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Sign", 0, 0);
  StreetObject* o = w.get(0);
  // Rz(z) Rx(x) Ry(y): the second axis' z is sin x, its x and y give the heading.
  streetobj_set_angles(o, 0.3f, 0.2f, 1.1f);
  // Every turn shows in the drawing matrix at once.
  EXPECT_FLOAT_EQ(o->matrix.m[4], o->axes[1].x);
  // The second axis fills elements 4 to 6 of the matrix, as the first fills 0 to 2.
  EXPECT_FLOAT_EQ(o->matrix.m[6], o->axes[1].z);
  EXPECT_NEAR(std::asin(o->axes[1].z), 0.3f, 1e-5f);
  // axes[0].z is -cos x sin y and axes[2].z is cos x cos y. The factor cos x is positive here and
  // drops out of atan2, which leaves y = 0.2. The heading comes out of the second axis in the same
  // way.
  EXPECT_NEAR(std::atan2(-o->axes[0].z, o->axes[2].z), 0.2f, 1e-5f);
  EXPECT_NEAR(std::atan2(-o->axes[1].x, o->axes[1].y), 1.1f, 1e-5f);
  EXPECT_FLOAT_EQ(o->heading, 1.1f);
  // A quarter turn about the own z axis turns the first axis onto the second.
  streetobj_set_angles(o, 0, 0, 0);
  const Vec3 z = vec3(0, 0, 1);
  streetobj_turn_about_axis(o, 3.14159265f / 2, &z);
  EXPECT_NEAR(o->axes[0].y, 1.0f, 1e-5f);
  EXPECT_NEAR(o->matrix.m[1], 1.0f, 1e-5f);
  streetobj_set_angles(o, 0, 0, 0);
  // The same quarter turn, now given as angles about x, y and z, must end in the same axes as the
  // turn about the axis above.
  streetobj_turn_by_angles(o, 0, 0, 3.14159265f / 2);
  EXPECT_NEAR(o->axes[0].y, 1.0f, 1e-5f);
  EXPECT_NEAR(o->axes[1].x, -1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(o->matrix.m[1], o->axes[0].y);
}

}  // namespace

// A step that would leave an object's matrix outside the finite numbers (a climb from one end of
// the float range towards the other: the distance is inf) keeps the last matrix.
TEST(StreetStep, AStepThatIsNotFiniteKeepsTheLastMatrix) {
  // Both ends are finite floats, but the distance of 6e38 between them is beyond the float maximum
  // of about 3.4e38 and becomes inf. A step worked out from it cannot give a usable place.
  StreetWorld w;
  w.add(FORGE_STREET_KITE_ANCHOR, "Kite");
  w.open();
  w.spawn("Kite", -3e38f, 0, 0);
  ASSERT_EQ(w.blow(0), 1);
  ASSERT_EQ(w.get(0)->moving, 1);
  // Changed after the blow, because the blow sets the target itself as it starts the climb.
  w.get(0)->target[0] = 3e38f;
  w.run(0.5f);
  // All 16 elements are checked, since one value that is not finite is enough to spoil what is
  // drawn from the matrix.
  for (int k = 0; k < 16; k++) ASSERT_TRUE(std::isfinite(w.get(0)->matrix.m[k])) << k << ": " << w.get(0)->matrix.m[k];
}
