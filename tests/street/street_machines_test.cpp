// Billboards, two-part pieces, the animated billboard, the crane and the forklift.
#include "tests/street/street_fixture.h"

namespace {

// A billboard on a building whose top is at 20, with two pieces hanging on it.
struct Board {
  StreetWorld w;
  // Builds the world in the order its calls need: the set is edited before add, add comes before
  // open, and spawn comes after it. With part_effects false the set loses its Atch1 and Atch2
  // texts. A fall_side of 0 leaves DestFallDir out, so the default side can be tested as well as a
  // given one. The board is object 0 and its pieces are objects 1 and 2.
  explicit Board(const char* type, bool part_effects = true, float fall_side = 0.0f) {
    ForgeStreetObject b = forge_street_object_of_kind(FORGE_STREET_BILLBOARD, "Board");
    if (fall_side != 0.0f) b.numbers.push_back({"DestFallDir", fall_side});
    for (auto& t : b.texts)
      if (t.first == "Type") t.second = type;
    if (!part_effects) {
      std::vector<std::pair<std::string, std::string>> kept;
      // rfind with start 0 can only match at the front of the key, so this is a prefix test:
      // Atch1DestFx1 is dropped, while a key with Atch1 further in would stay.
      for (auto& t : b.texts)
        if (t.first.rfind("Atch1", 0) != 0 && t.first.rfind("Atch2", 0) != 0) kept.push_back(t);
      b.texts = kept;
    }
    w.add(b);
    w.add(FORGE_STREET_TWO_PART_PIECE, "BoardPiece");
    w.open();
    // The board lies inside the footprint added below, x -10 to 10 and y 0 to 10, and its z of 23
    // puts it 3 above the roof at 20.
    w.spawn("Board", 0, 5, 23, 0);
    w.part(0, "BoardPiece", -3, 4.5f, 26);
    w.part(0, "BoardPiece", 3, 4.5f, 26);
    w.building(-10, 0, 0, 10, 10, 20);
    streetobj_assign_buildings(w.m, w.buildings.data(), 1);
    streetobj_start_effects(w.m);
    // Takes the events of the start out of the queue, so that the counts in a test begin with its
    // own first blow.
    w.events();
  }
};

// The first blow brings sub_state to 1 and takes no hit; the hits are counted from the second on.
// With hits_left starting at 3, the three further blows leave 2, 1 and 0, and the last one starts
// the fall.
TEST(StreetMachines, ABillboardWithoutPartEffectsTakesThreeFurtherBlowsThenFallsAndSettles) {
  Board b("Generic", false);
  StreetWorld& w = b.w;
  // Read before the blow, which resets the field to -1, so that the stopped effect can be matched
  // to it.
  const int birds = w.get(0)->bird_effect;
  ASSERT_GT(birds, 0);
  ASSERT_EQ(w.blow(0, 10, 1), 1);
  std::vector<StreetEvent> e = w.events();
  EXPECT_EQ(w.get(0)->sub_state, 1);
  // The birds fly off: their walking effect stops.
  ASSERT_EQ(count_kind(e, STREET_EVENT_STOP_EFFECT), 1);
  for (const StreetEvent& s : e) {
    if (s.kind == STREET_EVENT_STOP_EFFECT) {
      EXPECT_EQ(s.id, birds);
    }
  }
  EXPECT_EQ(w.get(0)->bird_effect, -1);
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "Pigeon_fly"), 1);
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "smoke_puff"), 1) << "DestEffect";
  for (int k = 0; k < 3; k++) {
    w.update(1.0f / 30.0f);
    EXPECT_EQ(w.get(1)->alive, 0) << "the parts drop with the first blow";
    ASSERT_EQ(w.blow(0, 10, 2 + k), 1);
    EXPECT_EQ(w.get(0)->hits_left, 2 - k);
  }
  // Nothing was drained in the loop, so this covers all three counted blows and the steps between
  // them: one award for the lot, not one for each.
  e = w.events();
  EXPECT_EQ(count_kind(e, STREET_EVENT_AWARD), 1) << "once";
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "Collapse_Floor_redbrick_comp"), 1);
  // Another blow with no hits left changes nothing.
  w.update(1.0f / 30.0f);
  w.blow(0, 10, 9);
  EXPECT_EQ(w.get(0)->hits_left, 0);
  e = w.run(1.0f);
  EXPECT_EQ(w.get(0)->fall_done, 1);
  EXPECT_EQ(w.get(0)->sub_state, 5);
  EXPECT_NEAR(w.position(0).z, 20.0f, 1e-4f) << "at its building's top";
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "dust_burst"), 1) << "DestFallEffect";
  // The last counted blow was one step and 1 s ago. After 2.8 s more, about 3.83 s have passed and
  // the billboard is still alive; the next 0.3 s make 4.13 s, so its removal falls between the
  // two.
  w.run(2.8f);
  EXPECT_EQ(w.get(0)->alive, 1);
  w.run(0.3f);
  EXPECT_EQ(w.get(0)->alive, 0) << "about 4 s after the last blow";
}

// The billboard falls to the side its set gives, forwards when it gives none.
TEST(StreetMachines, ABillboardFallsToTheSideItsSetGives) {
  for (float side : {0.0f, 1.0f, -1.0f}) {
    Board b("Generic", false, side);
    StreetWorld& w = b.w;
    // One blow to reach sub_state 1 and three for the hits, as many as it takes to start the fall.
    for (int k = 0; k < 4; k++) {
      ASSERT_EQ(w.blow(0, 10, 1 + k), 1);
      w.update(1.0f / 30.0f);
    }
    w.run(1.0f);
    ASSERT_EQ(w.get(0)->fall_done, 1) << side;
    // Sides 0 and 1 both expect a positive quarter turn, 0 being the case without the key; only a
    // negative side turns it the other way. The tolerance accepts angles from about 1.37 to 1.77
    // radians.
    EXPECT_NEAR(w.get(0)->angle_x, (side < 0.0f ? -1.0f : 1.0f) * 1.5707964f, 0.2f) << side;
  }
}

// The same four blows that collapse a Generic billboard are dealt here, so the missing effects
// come from the type and not from too few hits.
TEST(StreetMachines, ABirdsOnlyBillboardShowsNeitherItsDestEffectNorTheCollapse) {
  Board b("BirdsOnly", false);
  StreetWorld& w = b.w;
  std::vector<StreetEvent> all;
  for (int k = 0; k < 4; k++) {
    ASSERT_EQ(w.blow(0, 10, k + 1), 1);
    // run adds to the list it is given, so all grows over the four blows.
    w.run(1.0f / 30.0f, &all);
  }
  for (const StreetEvent& e : w.events()) all.push_back(e);
  EXPECT_EQ(count_kind(all, STREET_EVENT_EFFECT, "smoke_puff"), 0);
  EXPECT_EQ(count_kind(all, STREET_EVENT_EFFECT, "Collapse_Floor_redbrick_comp"), 0);
  EXPECT_EQ(count_kind(all, STREET_EVENT_EFFECT, "Pigeon_fly"), 1);
}

// The way down from (x, 1.5, 29) to z -3 is 32 units long. At 10 a second that takes 3.2 s or 96
// steps, and the whole flight of a piece is expected to last just that long.
TEST(StreetMachines, TheTwoPartPiecesCurveDownToMinusThreeWhileSpinning) {
  Board b("2Part");
  StreetWorld& w = b.w;
  ASSERT_EQ(w.blow(0, 10, 1), 1);
  EXPECT_EQ(w.get(0)->sub_state, 2) << "the Atch%dDestFx1 keys exist";
  EXPECT_EQ(w.get(1)->path_falling, 1);
  EXPECT_EQ(w.get(2)->path_falling, 1);
  const float l2 = 26 + 3 + 3;  // from (x, 1.5, 29) down to z = -3
  int steps = 0;
  float lowest_y = 100;
  // The limit of 200 steps is about twice the expected 96; it ends the loop if a piece never goes.
  for (; steps < 200 && w.get(1)->alive; steps++) {
    w.update(1.0f / 30.0f);
    if (w.position(1).y < lowest_y) lowest_y = w.position(1).y;
  }
  EXPECT_EQ(w.get(1)->alive, 0);
  EXPECT_EQ(w.get(2)->alive, 0);
  EXPECT_NEAR(steps / 30.0f, l2 / 10.0f, 0.1f) << "10 units a second along its path";
  // The record of a removed piece keeps its last values, so its distance and place can be read
  // after alive is 0.
  EXPECT_NEAR(w.get(1)->path_travelled, l2, 1e-3f);
  EXPECT_NEAR(w.position(1).z, -3.0f, 1e-3f);
  EXPECT_NEAR(w.position(1).y, 1.5f, 1e-3f);
  EXPECT_LT(lowest_y, 4.5f - 2.0f) << "it curves out from the board";
  EXPECT_NE(w.get(1)->angle_y, 0.0f) << "spinning";
  // A second blow drops no further pieces and finishes the second state.
  w.blow(0, 10, 2);
  EXPECT_EQ(w.get(0)->sub_state, 1);
}

// No blow is dealt. A single step with the falling flag set must use up hits_left at once, instead
// of one hit at a time, and remove both parts.
TEST(StreetMachines, ABuildingFallingUnderABillboardDropsItsPartsAndBirds) {
  Board b("Generic");
  StreetWorld& w = b.w;
  w.buildings[0].falling = 1;
  w.update(1.0f / 30.0f);
  EXPECT_EQ(w.get(0)->sub_state, 1);
  EXPECT_EQ(w.get(0)->hits_left, 0);
  EXPECT_EQ(w.get(1)->alive, 0);
  EXPECT_EQ(w.get(2)->alive, 0);
  EXPECT_EQ(count_kind(w.events(), STREET_EVENT_EFFECT, "dust_burst"), 2) << "AtchDestFx on each part";
}

// A crane at the origin with its cargo on the first of its hooks, 16 apart at height 14.
void crane_with_cargo(StreetWorld* w) {
  // The crane becomes object 0 and its cargo object 1, numbers the tests rely on.
  w->add(FORGE_STREET_CRANE, "Crane");
  w->add(FORGE_STREET_ATTACHMENT, "CraneCargo");
  w->open();
  w->spawn("Crane", 0, 0, 0);
  w->part(0, "CraneCargo", -8, 0, 14);
  // Hooks are given in the crane's own frame. With the crane at the origin they match world
  // places, so the cargo is spawned exactly on the first hook.
  const float hooks[2][3] = {{-8, 0, 14}, {8, 0, 14}};
  streetobj_set_attach_points(w->m, 0, hooks, 2);
}

// The crane has 40 hit points. Four blows of 10 bring them to exactly 0, which does not topple it
// yet; the blow of 1 takes them below 0, and that brings sub_state to 5.
TEST(StreetMachines, ACraneSurvivesFortyAndTopplesOnTheNextBlow) {
  StreetWorld w;
  crane_with_cargo(&w);
  w.monster(0, -5, 0);
  for (int k = 0; k < 4; k++) {
    ASSERT_EQ(w.blow(0, 10.0f, k + 1), 1);
    w.update(1.0f / 30.0f);
  }
  EXPECT_FLOAT_EQ(w.get(0)->hit_points, 0.0f);
  EXPECT_LE(w.get(0)->sub_state, 3) << "blows totalling 40";
  EXPECT_NE(w.get(0)->state_bits & STREETOBJ_TILTING, 0);
  ASSERT_EQ(w.blow(0, 1.0f, 5), 1);
  EXPECT_EQ(w.get(0)->sub_state, 5);
  EXPECT_EQ(count_kind(w.events(), STREET_EVENT_AWARD), 1);
  // It topples, falls, crashes and goes with its cargo.
  std::vector<StreetEvent> all;
  // The queue was emptied by the award check above, so these counts cover the toppling alone; 8 s
  // is long enough for it to run to the removal.
  w.run(8.0f, &all);
  EXPECT_EQ(w.get(0)->alive, 0);
  EXPECT_EQ(w.get(1)->alive, 0);
  EXPECT_EQ(count_kind(all, STREET_EVENT_EFFECT, "dust_burst"), 5) << "CrashFX five times";
  EXPECT_EQ(count_kind(all, STREET_EVENT_SOUND, "creak"), 1);
}

TEST(StreetMachines, ACraneSlidesItsCargoBetweenItsHooks) {
  StreetWorld w;
  crane_with_cargo(&w);
  StreetObject* c = w.get(0);
  // The slide is set going by hand, so the test does not depend on when the crane would begin one
  // itself.
  c->sub_state = 2;  // sliding
  c->slide_factor = 1;
  w.update(1.0f);
  // One update runs at most 7 steps of 1/30 s, even when handed a whole second. At 0.2 a second
  // the slide gets to about 0.0467, which puts the cargo at x -8 + 16 * 0.0467, about -7.25.
  EXPECT_NEAR(c->slide_position, 0.2f * 7 / 30.0f, 1e-5f);
  EXPECT_NEAR(w.position(1).x, -8 + 16 * c->slide_position, 1e-4f);
  // Close enough to the end that 7 more steps would reach about 1.037, so a result of exactly 1
  // shows the clamp.
  c->slide_position = 0.99f;
  w.update(1.0f);
  EXPECT_FLOAT_EQ(c->slide_position, 1.0f);
  // sub_state is tested as bits here: only the 2 has to be gone, whatever else is set.
  EXPECT_EQ(c->sub_state & 2, 0) << "reaching the end ends sliding";
}

// While a struck crane swings, its cargo hangs on from the swinging hook.
TEST(StreetMachines, TheCargoFollowsTheSwingingCrane) {
  StreetWorld w;
  crane_with_cargo(&w);
  StreetObject* c = w.get(0);
  c->state_bits |= STREETOBJ_TILTING;
  // A tilt about x carries a hook at height 14 sideways in y, so the cargo's y shows whether it
  // follows. The bit and the axis are set by hand to make the direction known.
  c->tilt_axis = vec3(1, 0, 0);
  w.run(0.5f);
  ASSERT_GT(c->tilt_angle, 0.0f);
  Vec3 hook;
  const Vec3 local = vec3(-8, 0, 14);
  streetobj_transform_point(w.m, 0, &local, &hook);
  // At rest the hook's y is 0. Without this check a crane that hardly tilts would let the
  // comparisons below pass with a cargo that never moved.
  ASSERT_GT(std::fabs(hook.y), 0.1f);
  EXPECT_NEAR(w.position(1).x, hook.x, 1e-4f);
  EXPECT_NEAR(w.position(1).y, hook.y, 1e-4f);
  EXPECT_NEAR(w.position(1).z, hook.z, 1e-4f);
}

// Both values are driven for the same 60 s. The run with 1 proves that the watched stretch is
// crossed when the shuttle is on, which gives the run with 0 its meaning.
TEST(StreetMachines, AForkliftWithoutTheShortShuttleNeverDrivesIt) {
  for (int shuttle : {1, 0}) {
    StreetWorld w;
    ForgeStreetObject f = forge_street_object_of_kind(FORGE_STREET_FORKLIFT, "Fork");
    for (auto& n : f.numbers)
      if (n.first == "DoMove4_5") n.second = (float)shuttle;
    w.add(f);
    w.open();
    w.spawn("Fork", 0, 0, 0);
    bool between = false, at_start = false, pushed = false;
    for (int k = 0; k < 30 * 60; k++) {
      w.update(1.0f / 30.0f);
      const Vec3 p = w.position(0);
      if (std::fabs(p.y - 4.0f) < 1e-3f && p.x > -32.0f && p.x < -25.5f) between = true;
      if (std::fabs(p.x - 23.7f) < 1e-3f && std::fabs(p.y - 4.0f) < 1e-3f) at_start = true;
      if (w.get(0)->push) pushed = true;
    }
    EXPECT_EQ(between, shuttle == 1) << shuttle;
    EXPECT_TRUE(at_start) << "the route comes round";
    EXPECT_TRUE(pushed);
  }
}

// The route's corners are the forklift's own readings, not the usual ones.
TEST(StreetMachines, AForkliftDrivesTheRouteItsSetGives) {
  StreetWorld w;
  ForgeStreetObject f = forge_street_object_of_kind(FORGE_STREET_FORKLIFT, "Fork");
  for (auto& n : f.numbers) {
    if (n.first == "Loc1X") n.second = 10.0f;
    if (n.first == "Loc1Y") n.second = -6.0f;
    if (n.first == "Loc3X") n.second = -12.0f;
    if (n.first == "Loc4Y") n.second = 7.0f;
    if (n.first == "DoMove4_5") n.second = 0.0f;  // the short shuttle has fixed corners of its own
  }
  w.add(f);
  w.open();
  w.spawn("Fork", 0, 0, 0);
  bool start = false, far_end = false, far_row = false, usual = false;
  for (int k = 0; k < 30 * 60; k++) {
    w.update(1.0f / 30.0f);
    const Vec3 p = w.position(0);
    // The comparison is exact because a corner has to be landed on, not passed nearby; an
    // overshoot or a stop just short would leave the flag false.
    if (p.x == 10.0f && p.y == -6.0f) start = true;
    if (p.x == -12.0f) far_end = true;
    if (p.y == 7.0f) far_row = true;
    // 23.7 is the usual start, and -12.5 lies half a unit past the given far end of -12, so either
    // one shows a corner that did not come from the set.
    if (std::fabs(p.x - 23.7f) < 1e-3f || p.x < -12.5f) usual = true;
  }
  EXPECT_TRUE(start);
  EXPECT_TRUE(far_end);
  EXPECT_TRUE(far_row);
  EXPECT_FALSE(usual) << "never at the usual corners";
}

// The first blow leaves rigid at 0; the second sets it and gives body its velocity. From then on
// the fork goes by time: still there after 1.3 s, gone by 1.9 s.
TEST(StreetMachines, AForkliftWithTwoHitPointsIsThrownByTheSecondBlowAndExplodes) {
  StreetWorld w;
  w.add(FORGE_STREET_FORKLIFT, "Fork");
  w.open();
  w.spawn("Fork", 0, 0, 0);
  ASSERT_EQ(w.blow(0, 10, 1), 1);
  std::vector<StreetEvent> e = w.events();
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "smoke_puff"), 1) << "HitEffect1";
  EXPECT_EQ(w.get(0)->rigid, 0);
  w.update(1.0f / 30.0f);
  ASSERT_EQ(w.blow(0, 10, 2), 1);
  e = w.events();
  EXPECT_EQ(count_kind(e, STREET_EVENT_EFFECT, "dust_burst"), 1) << "HitEffect2";
  EXPECT_EQ(count_kind(e, STREET_EVENT_AWARD), 0) << "no award beside a HitEffect2";
  EXPECT_EQ(w.get(0)->rigid, 1);
  EXPECT_EQ(w.get(0)->sub_state, 11);
  EXPECT_GT(w.get(0)->body.velocity.y, 24.0f) << "thrown away from the monster";
  w.run(1.3f, &e);
  EXPECT_EQ(w.get(0)->alive, 1);
  w.run(0.6f, &e);
  EXPECT_EQ(w.get(0)->alive, 0);
  // e still holds the HitEffect2 burst counted above, since run adds to the list; a count of 2
  // therefore means at least one burst from the explosion.
  EXPECT_GE(count_kind(e, STREET_EVENT_EFFECT, "dust_burst"), 2) << "ExplodeFX in the last quarter second";
}

TEST(StreetMachines, TheAnimatedBillboardPoursOutAndBreaksItsParts) {
  StreetWorld w;
  w.add(FORGE_STREET_PARTS_BILLBOARD, "Soda");
  w.add(FORGE_STREET_TWO_PART_PIECE, "SodaPart");
  w.open();
  w.spawn("Soda", 20, 18, 35);
  w.part(0, "SodaPart", 20, 18, 40);
  w.part(0, "SodaPart", 22, 18, 42);
  streetobj_start_effects(w.m);
  w.events();
  std::vector<StreetEvent> all;
  w.run(2.0f, &all);
  EXPECT_GE(count_kind(all, STREET_EVENT_EFFECT, "soda_pour"), 1) << "the idle loop pours";
  ASSERT_EQ(w.blow(0, 10, 1), 1);
  EXPECT_EQ(w.get(0)->sub_state, 1);
  all.clear();
  w.run(1.0f, &all);
  EXPECT_EQ(count_kind(all, STREET_EVENT_EFFECT, "soda_bruntle_mouth"), 1);
  // Each part has its own movement, checked against its spawn place: part 1 has sunk by 1.85 to z
  // 38.15, and part 2 has gone 12 * 0.25 = 3 along x, from 22 to 19.
  EXPECT_NEAR(w.position(1).z, 40 - 1.85f, 1e-4f);
  EXPECT_NEAR(w.position(2).x, 22 - 12 * 0.25f, 1e-4f);
  // Three more blows use up the hits that are left, and the step after each lets the parts react
  // before they are checked.
  for (int k = 0; k < 3; k++) {
    w.blow(0, 10, 2 + k);
    w.update(1.0f / 30.0f);
  }
  EXPECT_EQ(w.get(0)->hits_left, 0);
  EXPECT_EQ(w.get(1)->alive, 0);
  EXPECT_EQ(w.get(2)->alive, 0);
}

}  // namespace
