// Street objects: kinds by script name, spawning whole objects and parts, the flag word, the
// collision volume, the building assignment with its dump, and the accessors with the index
// mend.
#include "tests/street/street_fixture.h"

#include "common/trace.h"
#include "tests/forge/forge_people.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Runs the call with standard output redirected and returns what it printed. GoogleTest allows one
// such capture at a time, so run must not call captured itself.
std::string captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

// A kind is found only when the whole script name matches, letter case aside: SIGN.BSF is a sign,
// while Sign.bsf with a blank after it is nothing. A set without a kind gives -1 from both calls,
// and the spawn then leaves the pool empty.
TEST(StreetSpawn, KindsComeFromTheScriptNameWholeAndWithoutCase) {
  struct Case {
    const char* what;
    std::string script;
    float upgrade;  // "IsMonsterUpgrade", below 0 leaves it out
    // The STREETOBJ_ kind expected, or -1 for a set that must be refused.
    int kind;
  } cases[] = {
      {"plain", "StreetObject.bsf", -1, STREETOBJ_PLAIN},
      {"capitals", "SIGN.BSF", -1, STREETOBJ_SIGN},
      {"a trailing blank", "Sign.bsf ", -1, -1},
      {"an upgrade is never spawned", "Sign.bsf", 1, -1},
      {"an upgrade of 0 is", "Sign.bsf", 0, STREETOBJ_SIGN},
      {"a piece is no whole object", "Billboard_2Part.bsf", -1, -1},
      {"no script", "", -1, -1},
      {"the last of the list", "forklift.bsf", -1, STREETOBJ_FORKLIFT},
      {"the animated billboard", "Billboard_Bruntle.bsf", -1, STREETOBJ_PARTS_BILLBOARD},
  };
  for (const Case& c : cases) {
    StreetWorld w;
    // Starts from a ready-made plain object and replaces only its script, so the outcome hangs on
    // the script and the upgrade number alone.
    ForgeStreetObject o = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Thing");
    o.script = c.script;
    if (c.upgrade >= 0) o.numbers.push_back({"IsMonsterUpgrade", c.upgrade});
    w.add(o);
    w.open();
    EXPECT_EQ(streetobj_kind_of(w.set("Thing")), c.kind) << c.what;
    const int i = w.spawn("Thing", 1, 2, 3);
    EXPECT_EQ(i, c.kind < 0 ? -1 : 0) << c.what;
    EXPECT_EQ(streetobj_count(w.m), c.kind < 0 ? 0 : 1) << c.what;
    if (i >= 0) {
      EXPECT_EQ(w.get(i)->kind, c.kind) << c.what;
    }
  }
}

// The board takes index 0 and its parts 1 to 5, in the order of the calls. A refused part gives -1
// and must not raise part_count, which stays at 5.
TEST(StreetSpawn, PartsTakeTheirKindFromTheirScriptAndAParentHoldsFive) {
  StreetWorld w;
  w.add(FORGE_STREET_BILLBOARD, "Board");
  w.add(FORGE_STREET_TWO_PART_PIECE, "Piece");
  w.add(FORGE_STREET_ROOF_ITEM, "Roof");
  w.add(FORGE_STREET_ATTACHMENT, "Tank");
  w.open();
  const int board = w.spawn("Board", 0, 0, 10, 2);
  ASSERT_EQ(board, 0);
  EXPECT_EQ(w.get(w.part(board, "Piece", 1, 0, 10))->kind, STREETOBJ_TWO_PART_PIECE);
  EXPECT_EQ(w.get(w.part(board, "Roof", 2, 0, 10))->kind, STREETOBJ_ROOF_ITEM);
  EXPECT_EQ(w.get(w.part(board, "Tank", 3, 0, 10))->kind, STREETOBJ_ATTACHMENT);
  EXPECT_EQ(w.part(board, "Tank", 4, 0, 10), 4);
  EXPECT_EQ(w.part(board, "Tank", 5, 0, 10), 5);
  EXPECT_EQ(w.part(board, "Tank", 6, 0, 10), -1) << "the sixth part";
  EXPECT_EQ(w.get(board)->part_count, 5);
  // -1 and the count itself are the two indices just outside the records in use; the third call
  // has a valid parent but a name without a set.
  EXPECT_EQ(w.part(-1, "Tank", 0, 0, 0), -1);
  EXPECT_EQ(w.part(streetobj_count(w.m), "Tank", 0, 0, 0), -1);
  EXPECT_EQ(w.part(board, "Nothing", 0, 0, 0), -1);
  // Parts stand on no building: -2 until the assignment, then -1 without a search.
  EXPECT_EQ(w.get(1)->building, -2);
  // This footprint holds the board and all five parts. A part that was searched for would get 0,
  // so -1 shows that the search is left out. The board keeps the 2 given at spawn although only
  // building 0 is in the list.
  w.building(-10, -10, 0, 10, 10, 20);
  streetobj_assign_buildings(w.m, w.buildings.data(), 1);
  EXPECT_EQ(w.get(1)->building, -1);
  EXPECT_EQ(w.get(board)->building, 2);
  EXPECT_EQ(w.get(1)->flags & OBJF_ON_BUILDING, 0u);
}

// A refusal has to come before anything changes: with the pool full, the part call may not count a
// new part on object 0, and the object count stays at the limit.
TEST(StreetSpawn, AFullPoolRefusesAndNothingIsWritten) {
  StreetWorld w;
  w.add(FORGE_STREET_ATTACHMENT, "Tank");
  w.add(FORGE_STREET_PLAIN, "Prop");
  w.open();
  for (int k = 0; k < STREETOBJ_MAX_OBJECTS; k++) ASSERT_EQ(w.spawn("Prop", (float)k, 0), k);
  EXPECT_EQ(w.spawn("Prop", 0, 0), -1);
  EXPECT_EQ(w.part(0, "Tank", 0, 0, 0), -1);
  EXPECT_EQ(w.get(0)->part_count, 0);
  EXPECT_EQ(streetobj_count(w.m), STREETOBJ_MAX_OBJECTS);
  const Mat4 p = StreetWorld::at(0, 0, 0);
  // A second world with free records, so the refusal of two empty sets cannot come from a full
  // pool.
  StreetWorld empty;
  empty.open();
  EXPECT_EQ(streetobj_spawn(empty.m, PropertySet{}, PropertySet{}, &p, -1, 0), -1);
}

// The flag cases of the object flag word for street objects.
TEST(StreetSpawn, TheFlagWordComesFromFlagsAndTheKind) {
  // Flag names are looked for as pieces of the text, with letter case, so names joined by bars,
  // parted by blanks or run together count and lower case ones do not. The kind then has its say:
  // a fountain drops the named flags, a water tower keeps IsObstacle and adds two more, and
  // swaying takes OnlyHitWithEffNodes from a plain object even when Flags names it.
  struct Case {
    const char* what;
    int kind;
    std::string flags;
    std::vector<std::pair<std::string, float>> numbers;
    // Passed to spawn: -1 stands for no building, while 0 and 3 set OBJF_ON_BUILDING at once,
    // without the building assignment.
    int building;
    uint32_t expected;
  } cases[] = {
      {"bar-joined words", FORGE_STREET_SIGN, "Pickupable|IsObstacle", {}, -1, Pickupable | IsObstacle},
      {"lower case names nothing", FORGE_STREET_SIGN, "pickupable|isobstacle", {}, -1, 0},
      {"run together", FORGE_STREET_SIGN, "IsBuildingPushOutMonsters", {}, -1, IsBuilding | PushOutMonsters},
      {"a building index sets on-building", FORGE_STREET_SIGN, "", {}, 0, OBJF_ON_BUILDING},
      {"plain: only once per attack by default", FORGE_STREET_PLAIN, "", {}, -1, OnlyHitWithEffNodes},
      {"plain with the property 0", FORGE_STREET_PLAIN, "", {{"OnlyHitWithEffNodes", 0}}, -1, 0},
      {"plain swaying", FORGE_STREET_PLAIN, "OnlyHitWithEffNodes", {{"IsSwaying", 1}}, -1, 0},
      {"fountain keeps only on-building", FORGE_STREET_FOUNTAIN, "Pickupable|IsObstacle", {}, 3,
       OnlyHitWithEffNodes | OBJF_ON_BUILDING},
      {"animated billboard likewise", FORGE_STREET_PARTS_BILLBOARD, "IsObstacle", {}, -1, OnlyHitWithEffNodes},
      {"water tower", FORGE_STREET_WATER_TOWER, "IsObstacle", {}, -1, IsObstacle | PushOutMonsters | OnlyHitWithEffNodes},
      {"crane", FORGE_STREET_CRANE, "", {}, -1, PushOutMonsters | OnlyHitWithEffNodes},
      {"kite anchor", FORGE_STREET_KITE_ANCHOR, "", {}, -1, OnlyHitWithEffNodes},
      {"forklift", FORGE_STREET_FORKLIFT, "", {}, -1, 0x1c000},
      {"held from the start", FORGE_STREET_SIGN, "Pickupable BeingHeld", {}, -1, Pickupable | BeingHeld},
  };
  for (const Case& c : cases) {
    StreetWorld w;
    ForgeStreetObject o = forge_street_object_of_kind(c.kind, "Thing");
    o.flags = c.flags;
    for (const auto& n : c.numbers) o.numbers.push_back(n);
    w.add(o);
    w.open();
    ASSERT_EQ(w.spawn("Thing", 0, 0, 0, c.building), 0) << c.what;
    // The whole word is compared, so a bit too many fails just like a missing one.
    EXPECT_EQ(w.get(0)->flags, c.expected) << c.what;
  }
  // An object whose Flags name BeingHeld is never found by a grab search.
  StreetWorld w;
  ForgeStreetObject o = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Held");
  o.flags = "Pickupable BeingHeld";
  w.add(o);
  w.open();
  w.spawn("Held", 0, 3, 0);
  // The prop lies straight ahead on the facing line, 3 from the origin and 1 beyond the hand, so
  // its place gives no reason to pass it over.
  const Vec3 hand = vec3(0, 2, 0), origin = vec3(0, 0, 0), facing = vec3(0, 1, 0);
  EXPECT_EQ(streetobj_find_grab_target(w.m, &hand, &origin, &facing, 15.0f), -1);
}

// The placed set's box or radius comes first, then the own set's, then the model, then a unit
// sphere. A radius is stored as a box too: 1.5 around the model's middle at z 3 gives z 1.5 to
// 4.5. With neither set giving a volume, the sphere around the model has radius sqrt(1 + 1 + 9),
// about 3.3166, so z runs from -0.3166 to 6.3166.
TEST(StreetSpawn, TheCollisionVolumeTakesThePlacedSetOverTheOwnAndTheModelBeforeNothing) {
  struct Case {
    const char* what;
    std::vector<float> own_box;
    // A radius below 0 is left out of the set, and so is an empty box; this holds for the own set
    // and the placed one alike.
    float own_radius;
    std::vector<float> placed_box;
    float placed_radius;
    int auto_box;
    bool model;
    float lo[3], hi[3];
  } cases[] = {
      {"a placed box over an own radius", {}, 2.0f, {-1, -2, 0, 1, 2, 5}, -1, 0, true, {-1, -2, 0}, {1, 2, 5}},
      {"a placed radius over an own box", {-4, -4, 0, 4, 4, 1}, -1, {}, 1.5f, 0, true, {-1.5f, -1.5f, 1.5f}, {1.5f, 1.5f, 4.5f}},
      {"the own box alone", {-4, -4, 0, 4, 4, 1}, -1, {}, -1, 0, true, {-4, -4, 0}, {4, 4, 1}},
      {"the model's box when asked", {}, -1, {}, -1, 1, true, {-1, -1, 0}, {1, 1, 6}},
      {"a sphere around the model's box", {}, -1, {}, -1, 0, true, {-3.3166f, -3.3166f, -0.3166f}, {3.3166f, 3.3166f, 6.3166f}},
      {"a unit sphere without a model", {}, -1, {}, -1, 1, false, {-1, -1, -1}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    StreetWorld w;
    // Its middle is (0, 0, 3) and its half sizes are 1, 1 and 3, the numbers the expected spheres
    // come from.
    w.models["block"] = {vec3(-1, -1, 0), vec3(1, 1, 6)};
    ForgeStreetObject o = forge_street_object_of_kind(FORGE_STREET_SIGN, "Thing");
    // "unknown" is not among w.models, so the case without a model has no shape to measure.
    o.shape = c.model ? "block" : "unknown";
    // The ready-made object brings lists of its own; they are cleared so that a case without a box
    // really has none.
    o.lists.clear();
    if (!c.own_box.empty()) o.lists.push_back({"CollisionBox|CollisionBox", c.own_box});
    if (c.own_radius >= 0) o.numbers.push_back({"CollisionRadius", c.own_radius});
    if (c.auto_box) o.numbers.push_back({"AutoCollisionBox", 1});
    w.add(o);
    // The placed set goes in before open, like the object's own; spawn takes it as the second of
    // its two sets.
    const int placed = forge_props_add_set(&w.fp, "Placed");
    if (!c.placed_box.empty()) forge_props_number_list(&w.fp, placed, "CollisionBox", c.placed_box);
    if (c.placed_radius >= 0) forge_props_float(&w.fp, placed, "CollisionRadius", c.placed_radius);
    forge_props_string(&w.fp, placed, "Name", "Thing");
    w.open();
    const Mat4 p = StreetWorld::at(0, 0, 0);
    ASSERT_EQ(streetobj_spawn(w.m, w.set("Thing"), w.set("Placed"), &p, -1, 0), 0) << c.what;
    const StreetObject* s = w.get(0);
    EXPECT_NEAR(s->box_min.x, c.lo[0], 0.01f) << c.what;
    EXPECT_NEAR(s->box_min.y, c.lo[1], 0.01f) << c.what;
    EXPECT_NEAR(s->box_min.z, c.lo[2], 0.01f) << c.what;
    EXPECT_NEAR(s->box_max.x, c.hi[0], 0.01f) << c.what;
    EXPECT_NEAR(s->box_max.y, c.hi[1], 0.01f) << c.what;
    EXPECT_NEAR(s->box_max.z, c.hi[2], 0.01f) << c.what;
  }
}

// HitPoints, MaxRotation and HitFX come from the placed set. RotationVel is the exception: it is
// read from the own set alone, so 2 is expected although the placed set says 9.
TEST(StreetSpawn, NumbersAndTextsAreReadFromThePlacedSetFirst) {
  StreetWorld w;
  ForgeStreetObject o = forge_street_object_of_kind(FORGE_STREET_CRANE, "Crane");
  for (auto& n : o.numbers)
    if (n.first == "RotationVel") n.second = 2.0f;
  w.add(o);
  const int placed = forge_props_add_set(&w.fp, "Placed");
  forge_props_float(&w.fp, placed, "HitPoints", 7.0f);
  forge_props_float(&w.fp, placed, "MaxRotation", 0.5f);
  forge_props_float(&w.fp, placed, "RotationVel", 9.0f);  // the own set only
  forge_props_string(&w.fp, placed, "Effect|HitFX", "placed_fx");
  // The key is there but holds a text. The lookup for a number has to go on to the own set and
  // find 10, rather than stop here and return the fallback of -1.
  forge_props_string(&w.fp, placed, "Points", "not a number");
  w.open();
  const Mat4 p = StreetWorld::at(0, 0, 0);
  ASSERT_EQ(streetobj_spawn(w.m, w.set("Crane"), w.set("Placed"), &p, -1, 0), 0);
  const StreetObject* c = w.get(0);
  EXPECT_FLOAT_EQ(c->hit_points, 7.0f);
  // Rotation limits are written in half turns and kept in radians: 0.5 becomes about 1.571, and
  // the minimum of -0.25, which the placed set does not give, about -0.785.
  EXPECT_NEAR(c->max_rotation, 0.5f * 3.14159265f, 1e-5f);
  EXPECT_NEAR(c->min_rotation, -0.25f * 3.14159265f, 1e-5f);
  EXPECT_FLOAT_EQ(c->turn_speed, 2.0f);
  // The lookup goes by the part after the bar, so a key stored as Effect|HitFX answers to HitFX.
  EXPECT_STREQ(streetobj_prop_string(c, "HitFX"), "placed_fx");
  EXPECT_FLOAT_EQ(streetobj_prop_float(c, "Points", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX), 10.0f) << "a text is skipped";
  EXPECT_FLOAT_EQ(streetobj_prop_float(c, "Nothing", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX), -1.0f);
  float v[6];
  EXPECT_EQ(streetobj_prop_floats(w.set("Crane"), "CollisionBox|CollisionBox", v, 6), 1);
  // v has room for six floats, so a request for seven has to be refused rather than filled.
  EXPECT_EQ(streetobj_prop_floats(w.set("Crane"), "CollisionBox", v, 7), 0);
  EXPECT_EQ(streetobj_prop_floats(w.set("Crane"), "HitPoints", v, 1), 0) << "not a reference";
}

// Footprint 0 covers x -10 to 10 and footprint 1 covers x 0 to 20, both with y 0 to 10. The object
// at (5, 5) lies in both and gets 1, the later one. The one at (0, 10) sits on a corner of
// footprint 1 and gets 1 too, so the edges belong to a footprint.
TEST(StreetSpawn, EachObjectTakesTheLastFootprintHoldingIt) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Sign", 5, 5, 3);      // where footprints 0 and 1 overlap
  w.spawn("Sign", -5, 5, 3);     // in footprint 0 only
  w.spawn("Sign", 50, 50, 3);    // in none
  w.spawn("Sign", 0, 10, 3);     // on the edges: inclusive
  w.spawn("Sign", 50, 50, 3, 7); // a given building is kept
  w.building(-10, 0, 0, 10, 10, 20);
  w.building(0, 0, 0, 20, 10, 30);
  // The result counts the five objects, not the two buildings or the objects that found one.
  EXPECT_EQ(streetobj_assign_buildings(w.m, w.buildings.data(), 2), 5);
  const int expected[] = {1, 0, -1, 1, 7};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(w.get(i)->building, expected[i]) << i;
    EXPECT_EQ((w.get(i)->flags & OBJF_ON_BUILDING) != 0, expected[i] >= 0) << i;
  }
  // More than 64 footprints keep the first 64; null keeps none.
  std::vector<StreetBuildingInfo> many(70, StreetBuildingInfo{{100, 100, 0}, {101, 101, 1}, 0});
  streetobj_assign_buildings(w.m, many.data(), 70);
  EXPECT_EQ(w.m->footprint_count, STREETOBJ_MAX_FOOTPRINTS);
  // The count of 3 comes with a null pointer and must be ignored, as reading even one footprint
  // would go through that pointer.
  streetobj_assign_buildings(w.m, nullptr, 3);
  EXPECT_EQ(w.m->footprint_count, 0);
}

TEST(StreetSpawn, TheDumpPrintsOneLinePerObjectOnlyWithTheSwitch) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.add(FORGE_STREET_ATTACHMENT, "Tank");
  w.open();
  w.spawn("Sign", 1, 2, 3);
  w.part(0, "Tank", 1, 2, 5);
  // The switch is taken from the environment when trace_reread runs, so that call has to follow
  // each change here; without it the dump would go by the old setting.
  unsetenv("GORVATH_STREET");
  trace_reread();
  EXPECT_EQ(captured([&] { streetobj_assign_buildings(w.m, nullptr, 0); }), "");
  setenv("GORVATH_STREET", "1", 1);
  trace_reread();
  // The box is printed in the object's own frame: the sign stands at x 1 and its box still runs
  // from -3 to 3. A flag word of 0 prints as a bare 0, without the 0x.
  EXPECT_EQ(captured([&] { streetobj_assign_buildings(w.m, nullptr, 0); }),
            "street object 0 Sign (Sign) at 1.00 2.00 3.00, box -3.0 -1.4 -1.5 .. 3.0 -0.6 1.5, flags 0x40000, building -1\n"
            "street object 1 Tank (attachment) at 1.00 2.00 5.00, box -3.0 -3.0 0.0 .. 3.0 3.0 4.0, flags 0, building -1\n");
  StreetWorld none;
  none.open();
  // The switch is still on, so the empty output comes from the empty pool.
  EXPECT_EQ(captured([&] { streetobj_assign_buildings(none.m, nullptr, 0); }), "");
  // Switched off and read again, since the environment and the switch outlive this test and would
  // make later ones print.
  unsetenv("GORVATH_STREET");
  trace_reread();
  EXPECT_STREQ(streetobj_kind_name(0), "StreetObject");
  // 15 and -1 give the same name as kind 0, so a number without a name of its own still prints as
  // text.
  EXPECT_STREQ(streetobj_kind_name(15), "StreetObject");
  EXPECT_STREQ(streetobj_kind_name(-1), "StreetObject");
  EXPECT_STREQ(streetobj_kind_name(6), "attachment");
}

// An index outside the records in use gives the identity (drawing matrix) and the local point
// itself (transform), never a read outside the records.
TEST(StreetSpawn, OutOfRangeIndicesReadNoRecord) {
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.open();
  w.spawn("Sign", 4, 5, 6);
  EXPECT_EQ(streetobj_get(w.m, -1), nullptr);
  EXPECT_EQ(streetobj_get(w.m, 1), nullptr);
  EXPECT_EQ(streetobj_get(nullptr, 0), nullptr);
  // With one object in use, 1 is the first index past it; the larger ones lie further out.
  for (int index : {-1, 1, 255, 256, 100000}) {
    Mat4 m;
    // Filled with a pattern that is not the identity, so a call that left the matrix alone would
    // be noticed. The point below starts at 9 for the same reason.
    std::memset(&m, 0x7f, sizeof m);
    streetobj_render_matrix(w.m, index, &m);
    Mat4 identity;
    mat4_identity(&identity);
    EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0) << index;
    const Vec3 local = vec3(1, 2, 3);
    Vec3 out = vec3(9, 9, 9);
    streetobj_transform_point(w.m, index, &local, &out);
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.y, 2);
    EXPECT_FLOAT_EQ(out.z, 3);
  }
  // Within range: the object's frame.
  const Vec3 local = vec3(1, 0, 2);
  Vec3 out;
  // The object stands unturned at (4, 5, 6), so (1, 0, 2) lands on (5, 5, 8).
  streetobj_transform_point(w.m, 0, &local, &out);
  EXPECT_FLOAT_EQ(out.x, 5);
  EXPECT_FLOAT_EQ(out.y, 5);
  EXPECT_FLOAT_EQ(out.z, 8);
  // Attachment points: at most two, an index out of range ignored.
  const float points[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  streetobj_set_attach_points(w.m, 0, points, 3);
  EXPECT_EQ(w.get(0)->attach_point_count, 2);
  EXPECT_FLOAT_EQ(w.get(0)->attach_points[1][2], 6);
  // Object 5 does not exist, so this call has to do nothing. The negative count after it is taken
  // as no points and clears the two stored before.
  streetobj_set_attach_points(w.m, 5, points, 1);
  streetobj_set_attach_points(w.m, 0, points, -1);
  EXPECT_EQ(w.get(0)->attach_point_count, 0);
}

// The draws come from one shared generator, so one draw more or less in a kind's set-up, or
// another order, would change the numbers that later objects get.
TEST(StreetSpawn, KindSetUpDrawsItsRandomNumbersInOrder) {
  // Signs draw one number and keep nothing; cranes draw three (turn direction, slide x, y).
  StreetWorld w;
  w.add(FORGE_STREET_SIGN, "Sign");
  w.add(FORGE_STREET_CRANE, "Crane");
  w.add(FORGE_STREET_BILLBOARD, "Board");
  w.open();
  w.spawn("Sign", 0, 0);
  // The comparison rests on the seed standing at RNG_START_STATE when the sign is spawned; one
  // draw from that state must then give the same seed.
  const uint32_t after_sign = *rng_seed_ptr();
  rng_set_seed(RNG_START_STATE);
  rng_next_float();
  EXPECT_EQ(after_sign, *rng_seed_ptr());
  rng_set_seed(RNG_START_STATE);
  w.spawn("Crane", 0, 0);
  rng_set_seed(RNG_START_STATE);
  // Declarators are worked out from left to right, so these draws come in the crane's own order. A
  // first number below 0.5 gives direction 1, otherwise -1. The other two are shifted to lie
  // around 0 and then brought to length 1 as the slide direction.
  const float turn = rng_next_float(), sx = rng_next_float() - 0.5f, sy = rng_next_float() - 0.5f;
  const StreetObject* c = w.get(1);
  EXPECT_FLOAT_EQ(c->turn_direction, turn < 0.5f ? 1.0f : -1.0f);
  const float len = std::sqrt(sx * sx + sy * sy);
  EXPECT_NEAR(c->slide_direction.x, sx / len, 1e-6f);
  EXPECT_NEAR(c->slide_direction.y, sy / len, 1e-6f);
  EXPECT_FLOAT_EQ(c->hit_points, 40.0f);
  // A billboard's type, hits and effect ids.
  w.spawn("Board", 0, 0);
  EXPECT_STREQ(w.get(2)->billboard_type, "2Part");
  EXPECT_EQ(w.get(2)->hits_left, 3);
  // Still -1 because streetobj_start_effects, after which a billboard has a bird effect, is not
  // called here.
  EXPECT_EQ(w.get(2)->bird_effect, -1);
}

}  // namespace
