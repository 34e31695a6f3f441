// Street objects in monster hands: the grab search, the pick-up, holding at the hand and the
// release that throws.
#include "tests/street/street_fixture.h"

namespace {

// Follows a prop through a monster's hand: the search that picks a target, the pick-up that trades
// Pickupable for BeingHeld, the hold that places it from a hand matrix, and the release that
// throws or drops it. A world needs its templates added before open() and its objects spawned
// after it; an object is then known by its spawn index. Events pile up in the manager until
// events() takes them, so a test empties the queue before it looks at what one call left. Here the
// hand is 2 in front of the monster's origin and 3 above it, facing +y.
const Vec3 k_hand = vec3(0, 2, 3), k_origin = vec3(0, 0, 0), k_facing = vec3(0, 1, 0);

int find(StreetWorld& w, float reach) { return streetobj_find_grab_target(w.m, &k_hand, &k_origin, &k_facing, reach); }

TEST(StreetHands, TheGrabSearchTakesTheNearestPickableObjectInFrontWithinReach) {
  // Reach is measured from the hand at y 2, so y 12 is exactly 10 away and still counts, while
  // 12.01 does not. Front is judged from the monster's origin: y 0 gives no forward distance and
  // is refused, although it lies well within 15.
  struct Case {
    const char* what;
    float at[3];
    float reach;
    int found;
  } cases[] = {
      {"in front", {0, 6, 3}, 15, 1},
      {"exactly at the reach", {0, 12, 3}, 10, 1},
      {"just beyond", {0, 12.01f, 3}, 10, 0},
      {"level with the monster", {5, 0, 3}, 15, 0},
      {"behind", {0, -1, 3}, 15, 0},
  };
  for (const Case& c : cases) {
    StreetWorld w;
    w.add(FORGE_STREET_PLAIN, "Prop");
    w.open();
    w.spawn("Prop", c.at[0], c.at[1], c.at[2]);
    EXPECT_EQ(find(w, c.reach), c.found ? 0 : -1) << c.what;
  }
  // Ties go to the lower index; a nearer later object wins.
  StreetWorld w;
  w.add(FORGE_STREET_PLAIN, "Prop");
  w.open();
  // Both stand 3 from the hand and 2 in front of the monster.
  w.spawn("Prop", -3, 2, 3);
  w.spawn("Prop", 3, 2, 3);
  EXPECT_EQ(find(w, 15), 0);
  // 2 from the hand, against 3 for the other two.
  w.spawn("Prop", 0, 4, 3);
  EXPECT_EQ(find(w, 15), 2);
}

TEST(StreetHands, FlyingThrownAndHeldObjectsAreNotGrabbed) {
  StreetWorld w;
  w.add(FORGE_STREET_FOUNTAIN, "Fountain");
  w.add(FORGE_STREET_PLAIN, "Prop");
  w.open();
  w.spawn("Fountain", 0, 6, 3);
  // Set by hand so that the first search must find the fountain and its flight alone can explain
  // the second result.
  w.get(0)->flags |= Pickupable;
  ASSERT_EQ(find(w, 15), 0);
  const Vec3 dir = vec3(0, 0, 0);
  streetobj_break_fountain(w.m, 0, &dir);
  EXPECT_EQ(find(w, 15), -1) << "a fountain in flight";

  // A thrown plain object loses Pickupable and is never grabbed again, even once it lies still.
  w.spawn("Prop", 0, 6, 3);
  ASSERT_EQ(find(w, 15), 1);
  streetobj_pick_up(w.m, 1, 0.1f);
  EXPECT_EQ(w.get(1)->flags & (Pickupable | BeingHeld), BeingHeld);
  EXPECT_EQ(find(w, 15), -1) << "held";
  const Vec3 throw_v = vec3(0, 0.5f, 0);
  streetobj_release(w.m, 1, 0, 0, &throw_v);
  EXPECT_EQ(w.get(1)->flags & (Pickupable | BeingHeld), 0u);
  EXPECT_EQ(count_kind(w.events(), STREET_EVENT_AWARD), 1);
  // Ends the flight by hand, so the lost Pickupable bit is what keeps the prop out of the search.
  w.get(1)->rigid = 0;
  EXPECT_EQ(find(w, 15), -1);
}

TEST(StreetHands, APickUpClearsTheBuildingAndPushBitsAndAnnouncesItself) {
  StreetWorld w;
  ForgeStreetObject prop = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Prop");
  prop.flags = "Pickupable PushOutMonsters IsObstacle";
  w.add(prop);
  w.add(FORGE_STREET_FORKLIFT, "Fork");
  w.open();
  w.spawn("Prop", 0, 6, 3, 2);
  w.spawn("Fork", 0, 6, 3);
  streetobj_pick_up(w.m, 0, 0.1f);
  // OnlyHitWithEffNodes is present although the flags string above does not name it.
  EXPECT_EQ(w.get(0)->flags, IsObstacle | OnlyHitWithEffNodes | BeingHeld);
  std::vector<StreetEvent> e = w.events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].kind, STREET_EVENT_SHAPE);
  EXPECT_EQ(e[1].kind, STREET_EVENT_SOUND);
  EXPECT_STREQ(e[1].name, "lift");
  EXPECT_EQ(e[1].flag, 0);
  EXPECT_EQ(e[2].kind, STREET_EVENT_EFFECT);
  EXPECT_EQ(e[2].flag, 1);
  EXPECT_EQ(e[2].node, -1);
  EXPECT_EQ(w.m->remembered_count[0], 0);
  streetobj_pick_up(w.m, 1, 0.1f);
  EXPECT_EQ(w.get(1)->sub_state, 1);
  EXPECT_EQ(w.get(1)->flags & (Pickupable | PushOutMonsters | BeingHeld), BeingHeld);
  // Out of range or removed: nothing.
  streetobj_pick_up(w.m, 9, 0.1f);
  streetobj_remove(w.m, 1);
  // Empties the queue of what the earlier calls left, so the check below speaks for the last
  // pick-up alone.
  w.events();
  streetobj_pick_up(w.m, 1, 0.1f);
  EXPECT_TRUE(w.events().empty());
}

TEST(StreetHands, TheHeldObjectTakesItsOffsetAndMajorAxisFromTheHand) {
  struct Case {
    const char* what;
    std::vector<float> offset;
    float major;  // below 0 leaves it out
    Vec3 expected_at;
    int axis_on_third;  // the object's axis along the hand's third axis
  } cases[] = {
      {"three numbers", {1, 2, 3}, -1, vec3(11, 22, 33), 2},
      {"two numbers give none", {1, 2}, -1, vec3(10, 20, 30), 2},
      {"four numbers give none", {1, 2, 3, 4}, -1, vec3(10, 20, 30), 2},
      {"major axis 1", {}, 1, vec3(10, 20, 30), 1},
      {"major axis 0", {}, 0, vec3(10, 20, 30), 0},
      {"major axis 5 counts as 2", {}, 5, vec3(10, 20, 30), 2},
  };
  for (const Case& c : cases) {
    StreetWorld w;
    ForgeStreetObject prop = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Prop");
    // Without this an empty offset could still find a HoldOffset that the forge's template brings
    // along.
    prop.lists.clear();
    if (!c.offset.empty()) prop.lists.push_back({"HoldOffset", c.offset});
    if (c.major >= 0) prop.numbers.push_back({"MajorAxis", c.major});
    w.add(prop);
    w.open();
    w.spawn("Prop", 0, 6, 3);
    // With 0 here a single hold must bring the object all the way to the hand.
    streetobj_pick_up(w.m, 0, 0.0f);
    Mat4 hand;
    mat4_identity(&hand);
    hand.m[12] = 10, hand.m[13] = 20, hand.m[14] = 30;
    streetobj_hold(w.m, 0, &hand, 0, 0.1f);
    const StreetObject* o = w.get(0);
    EXPECT_NEAR(w.position(0).x, c.expected_at.x, 1e-5f) << c.what;
    EXPECT_NEAR(w.position(0).y, c.expected_at.y, 1e-5f) << c.what;
    EXPECT_NEAR(w.position(0).z, c.expected_at.z, 1e-5f) << c.what;
    // The hand's axes are the world's, so its third axis is z and its second is y. Major axis 1
    // puts axes[1] on z and axes[2] on y; for 2 the next one wraps round to axes[0].
    EXPECT_NEAR(o->axes[c.axis_on_third].z, 1.0f, 1e-5f) << c.what;
    EXPECT_NEAR(o->axes[(c.axis_on_third + 1) % 3].y, 1.0f, 1e-5f) << c.what << ": the next along the second";
    EXPECT_EQ(std::memcmp(&o->matrix, &o->previous_matrix, sizeof(Mat4)), 0) << c.what;
  }
  // The mirrored offset is its own list.
  StreetWorld w;
  ForgeStreetObject prop = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Prop");
  prop.lists.push_back({"MirroredHoldOffset", {-1, 0, 0}});
  w.add(prop);
  w.open();
  w.spawn("Prop", 0, 6, 3);
  streetobj_pick_up(w.m, 0, 0.0f);
  Mat4 hand;
  mat4_identity(&hand);
  streetobj_hold(w.m, 0, &hand, 1, 0.1f);
  EXPECT_NEAR(w.position(0).x, -1.0f, 1e-5f);
  // Not held: holding does nothing.
  streetobj_release(w.m, 0, -1, 0, nullptr);
  // A held object would follow the hand to 50; this one must stay at -1.
  hand.m[12] = 50;
  streetobj_hold(w.m, 0, &hand, 0, 0.1f);
  EXPECT_NEAR(w.position(0).x, -1.0f, 1e-5f);
}

TEST(StreetHands, ReleasingAForkliftWithAMonsterStartsItsCountdown) {
  StreetWorld w;
  w.add(FORGE_STREET_FORKLIFT, "Fork");
  w.open();
  w.spawn("Fork", 0, 6, 3);
  streetobj_pick_up(w.m, 0, 0.1f);
  const Vec3 v = vec3(0, 5, 5);
  streetobj_release(w.m, 0, 1, 0, &v);
  const StreetObject* f = w.get(0);
  EXPECT_EQ(f->sub_state, 11);
  EXPECT_EQ(f->rigid, 1);
  EXPECT_FLOAT_EQ(f->body.velocity.y, 5.0f);
  EXPECT_EQ(f->volume.kind, BOUND_SPHERE) << "the box becomes its sphere";
  w.events();
  std::vector<StreetEvent> e;
  // 39 steps without the explosion, then 18 more that must contain it: the countdown ends between
  // 1.3 s and 1.9 s after the release.
  w.run(1.3f, &e);
  EXPECT_EQ(f->alive, 1);
  w.run(0.6f, &e);
  EXPECT_EQ(f->alive, 0);
  EXPECT_GE(count_kind(e, STREET_EVENT_EFFECT, "dust_burst"), 1) << "ExplodeFX";
  // Released with the eat flag set, the box stays.
  StreetWorld k;
  k.add(FORGE_STREET_FORKLIFT, "Fork");
  k.open();
  k.spawn("Fork", 0, 6, 3);
  streetobj_release(k.m, 0, -1, 1, nullptr);
  EXPECT_EQ(k.get(0)->volume.kind, BOUND_BOX);
  EXPECT_EQ(k.get(0)->sub_state, 0) << "no monster: no countdown";
}

}  // namespace
