// The framing camera of the running game on the sample block: which monsters it keeps in the
// picture (a second monster far to the side pulls it over, one falling back in after a respawn
// or hidden does not, a human form stands in for its hidden monster while it runs free), a tank
// the military follows pulls it over too, and holding a car the monster cannot eat (or having
// just thrown one) lifts it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/world_step.h"
#include "military/units.h"
#include "model/instance.h"
#include "street/people.h"
#include "street/traffic.h"
#include "tests/monster/sample_block.h"
#include "world/monster_anim.h"

namespace {

constexpr float DT = 1.0f / 30.0f;
constexpr int STEPS = 30;
constexpr float ASIDE = 40.0f;  // how far to the side the second subject stands

struct Framing : SampleBlockGame {
  Game* g() { return &g_game.play; }
  MonsterSlot* slot(int i) { return &g_game.play.slots[i]; }
  const float* eye() { return g_game.play.world.camera_framing.eye; }
  // No level flow: nothing places the monsters at the level's start.
  void no_flow() {
    flow_destroy(g()->world.flow);
    g()->world.flow = nullptr;
  }
  void steps(int n) {
    for (int k = 0; k < n; k++) world_step(g(), DT, 0.75f);
  }
  void hide_model(int i) {
    ModelInstance* inst = nullptr;
    ASSERT_TRUE(mslot_usable(&g()->world.scene, i, &inst));
    inst->hidden = 1;
  }
  int free_person() {
    const People* people = g()->world.scene.people;
    for (int i = 0; people && i < people_count(people); i++)
      if (people_get_const(people, i)->mode == PERSON_FREE) return i;
    return -1;
  }
};

// A second player stands ASIDE to the first one's right; each row changes it and tells whether
// the framing still keeps it in the picture.
TEST_F(Framing, TheMonstersInThePicture) {
  struct Case {
    const char* name;
    std::function<void(Framing*)> change;
    bool framed;
  };
  const Case cases[] = {
      {"a monster in the world", nullptr, true},
      {"a monster falling back in after a respawn",
       [](Framing* f) {
         f->slot(1)->respawn_fall = 1;
         f->slot(1)->mode = 1;
         f->slot(1)->z = 400.0f;  // still falling when the steps end
       },
       false},
      {"a monster whose model is hidden", [](Framing* f) { f->hide_model(1); }, false},
      {"a hidden monster's human form running free",
       [](Framing* f) {
         f->hide_model(1);
         f->slot(1)->holds[HOLD_HUMAN_FORM] = f->free_person();
         ASSERT_GE(f->slot(1)->holds[HOLD_HUMAN_FORM], 0);
       },
       true},
      {"a hidden monster's human form held by the other monster",
       [](Framing* f) {
         f->hide_model(1);
         const int person = f->free_person();
         ASSERT_GE(person, 0);
         f->slot(1)->holds[HOLD_HUMAN_FORM] = person;
         people_get(f->g()->world.scene.people, person)->mode = PERSON_HELD;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    load(2, 0);
    no_flow();
    const float x0 = slot(0)->x;
    slot(1)->x = x0 + ASIDE;
    slot(1)->y = slot(0)->y;
    if (c.change) c.change(this);
    steps(STEPS);
    // Framed, the second monster pulls the eye past the middle between the two.
    if (c.framed) EXPECT_GT(eye()[0], x0 + ASIDE / 2);
    else EXPECT_LT(eye()[0], x0 + ASIDE / 4);
  }
}

// A tank that drives into view is followed by the military; the picture leans toward it.
TEST_F(Framing, AFollowedTankPullsThePictureOver) {
  const float x0 = slot(0)->x;
  steps(1);
  const float eye_x = eye()[0];
  const Vec3 at = vec3(x0 + 25.0f, slot(0)->y, 0.0f);
  ASSERT_GE(units_spawn_named(g()->world.units, "Tank", &at, 0.0f), 0);
  Vec3 tracked[UNITS_FOLLOWED];
  for (int k = 0; k < 20 * STEPS && units_tracked_positions(g()->world.units, tracked) == 0; k++) steps(1);
  ASSERT_EQ(units_tracked_positions(g()->world.units, tracked), 1);
  steps(2 * STEPS);
  EXPECT_GT(eye()[0], eye_x + 3.0f);
}

// Holding a car it cannot eat raises the camera's lowest height by the held offset; so does
// having let go of one within the last second.
TEST_F(Framing, HoldingACarItCannotEatLiftsThePicture) {
  struct Case {
    const char* name;
    int hold;   // hold a car for 10 steps
    int after;  // then throw it and step this many more (-1: keep holding it)
    bool lifted;
  };
  const Case cases[] = {{"nothing held", 0, -1, false},
                        {"a car held", 1, -1, true},
                        {"a car thrown a third of a second ago", 1, 10, true},
                        {"a car thrown three seconds ago", 1, 3 * STEPS, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    load(1, 0);
    no_flow();  // nothing places the monster (and makes it let go) at the level's start
    MonsterSlot* s = slot(0);
    Traffic* traffic = g()->world.traffic;
    if (c.hold) {
      const int car = traffic_spawn_vehicle(traffic, "SampleCar", vec3(s->x, s->y - 4.0f, 0.0f), 0.0f, -1);
      ASSERT_GE(car, 0);
      traffic_pick_up(traffic, car, 0, 0.0f);
      s->holds[HOLD_VEHICLE] = car;
    }
    steps(10);
    if (c.after >= 0) {
      ASSERT_GE(s->holds[HOLD_VEHICLE], 0);
      monster_release_held(s, &g()->world, 0, 0.0f, 10.0f, 10.0f);
      steps(c.after);
    }
    const float low = g()->world.camera_framing.tuning.min_cam_height;
    if (c.lifted) EXPECT_GT(eye()[2], low + 4.0f);
    else EXPECT_LT(eye()[2], low + 1.0f);
  }
}

}  // namespace
