// The monster's side of the grab contract with people: the grab search and its hold slot, the
// window grab, the release that throws or eats, and the edible test.
#include "building/building.h"
#include "building/damage_grid.h"
#include "building/buildings.h"
#include "monster/attacks.h"
#include "monster/monster_slot.h"
#include "tests/monster/grab_slot.h"
#include "monster/script_events.h"
#include "street/edibles.h"
#include "tests/monster/sample_monster.h"
#include "tests/street/people_fixture.h"
#include "world/monster_anim.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct GrabGame : PeopleWorld {
  World* world = (World*)calloc(1, sizeof(World));
  std::unique_ptr<MonsterSlot> slot{new MonsterSlot{}};
  GrabGame() {
    forge_person(&fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
    forge_person(&fp, forge_person_of_kind(FORGE_PERSON_WINDOW, "Window"));
    open();
    world->scene.people = people;
    world->player_count = 1;
    MonsterSlot* s = slot.get();
    grab_slot_ready(s);
  }
  // A standing building with a window person in storey 0, column 1; its index, and the storey
  // row of its window.
  int add_window_person(int* row) {
    Building* b = (Building*)calloc(1, sizeof(Building));
    bdmg_init(&b->grid, vec3(0, 10, 0), vec3(20, 30, 12), 4, 4, 2);
    b->grid.state = BUILDING_STANDING;
    world->scene.buildings = b;
    world->scene.building_count = 1;
    BuildingSummary sums[1];
    if (buildings_summaries(&world->scene, sums, 1) != 1) return -1;
    *row = sums[0].storey_rows[0];
    const float at[3] = {7.5f, 10, 6};
    return people_spawn_window_person(people, set("Window"), at, 0, *row, 1);
  }
  ~GrabGame() {
    world->scene.people = nullptr;
    free(world->scene.buildings);
    free(world);
  }
};

TEST(MonsterGrab, TheGrabTakesThePersonInFrontIntoThePersonSlot) {
  struct Case {
    const char* what;
    float person[2];
    float scale;
    int filled;  // a hold slot already filled, -1 none
    int people_module;
    int grabbed;
  } cases[] = {
      {"in front", {0, 8}, 1, -1, 1, 1},
      {"behind", {0, -8}, 1, -1, 1, 0},
      {"scale 0 reaches 15", {0, 14.9f}, 0, -1, 1, 1},
      {"half scale reaches 7.5", {0, 8}, 0.5f, -1, 1, 0},
      {"a filled slot grabs nothing", {0, 8}, 1, HOLD_VEHICLE, 1, 0},
      {"no people module", {0, 8}, 1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    GrabGame g;
    const int i = g.spawn("Walker", c.person[0], c.person[1]);
    MonsterSlot* s = g.slot.get();
    s->scale = c.scale;
    if (c.filled >= 0) s->holds[c.filled] = 3;
    if (!c.people_module) g.world->scene.people = nullptr;
    monster_grab(s, g.world);
    EXPECT_EQ(s->holds[HOLD_PERSON], c.grabbed ? i : -1) << c.what;
    EXPECT_EQ(g.person(i)->mode, c.grabbed ? PERSON_HELD : PERSON_FREE) << c.what;
    if (c.grabbed) {
      EXPECT_FLOAT_EQ(g.person(i)->hold.duration, 0.1f) << c.what;
    }
  }
}

// With a model, the grab looks ahead from the model's root node, not from the slot's position:
// a person between the two is behind the monster and is left, one past the root is taken.
struct GrabFromTheRoot : SampleMonster {
  PeopleWorld pw;
};

TEST_F(GrabFromTheRoot, ThePersonMustBeAheadOfTheRootNode) {
  forge_person(&pw.fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
  pw.open();
  w.world->scene.people = pw.people;
  for (int& h : slot->holds) h = -1;
  w.body()->world_matrix.m[13] += 6.0f;  // the model stands 6 ahead of the slot (facing +y)
  const ModelInstance* body = w.body();
  Mat4 root;
  ASSERT_EQ(mslot_node_matrix(w.scene, 0, body->skeleton.nodes[0].name, &root), 0);
  const float root_y = root.m[13];
  ASSERT_GT(root_y, slot->y + 2.0f);
  const int behind = pw.spawn("Walker", root.m[12], root_y - 1.0f);
  monster_grab(slot.get(), w.world);
  EXPECT_EQ(slot->holds[HOLD_PERSON], -1);
  const int ahead = pw.spawn("Walker", root.m[12], root_y + 1.0f);
  monster_grab(slot.get(), w.world);
  EXPECT_EQ(slot->holds[HOLD_PERSON], ahead);
  EXPECT_EQ(pw.person(behind)->mode, PERSON_FREE);
  w.world->scene.people = nullptr;
}

TEST(MonsterGrab, ReleasingThrowsOrEatsThePerson) {
  GrabGame g;
  MonsterSlot* s = g.slot.get();
  const int thrown = g.spawn("Walker", 0, 5);
  monster_grab(s, g.world);
  ASSERT_EQ(s->holds[HOLD_PERSON], thrown);
  EXPECT_EQ(monster_is_holding(s, g.world), 1);
  // A vehicle slot without a traffic module comes first: the release empties it and the person
  // stays held; the next release throws the person.
  s->holds[HOLD_VEHICLE] = 2;
  monster_release_held(s, g.world, 0, 0, 10, 10);
  EXPECT_EQ(s->holds[HOLD_VEHICLE], -1);
  EXPECT_EQ(s->holds[HOLD_PERSON], thrown);
  monster_release_held(s, g.world, 0, 0, 10, 10);
  EXPECT_EQ(s->holds[HOLD_PERSON], -1);
  EXPECT_EQ(g.person(thrown)->mode, PERSON_FLYING);
  EXPECT_EQ(monster_is_holding(s, g.world), 0);

  const int eaten = g.spawn("Walker", 0, 5);
  monster_grab(s, g.world);
  ASSERT_EQ(s->holds[HOLD_PERSON], eaten);
  s->energy_state.energy = 10.0f;
  monster_release_held(s, g.world, 1, 0, 0, 0);
  EXPECT_EQ(s->holds[HOLD_PERSON], -1);
  EXPECT_EQ(g.person(eaten)->mode, PERSON_GONE);
  EXPECT_FLOAT_EQ(s->health, 105.0f);
  EXPECT_FLOAT_EQ(s->energy, 14.0f);
  // Nothing held: nothing happens.
  monster_release_held(s, g.world, 1, 0, 0, 0);
  EXPECT_FLOAT_EQ(s->health, 105.0f);
}

// "Monsters::doGrabPerson" reaches into the window cell before the hand and takes its person
// with a blend of 0.25 s.
TEST(MonsterGrab, TheWindowGrabTakesThePersonOfTheCell) {
  GrabGame g;
  int row = -1;
  const int i = g.add_window_person(&row);
  ASSERT_GE(i, 0);
  MonsterSlot* s = g.slot.get();
  s->x = 2;
  const float reach[3] = {5, 9.5f, 7};
  EXPECT_EQ(monster_find_window_person(s, g.world, reach), i);
  MoveEvent e{};
  e.type = MOVE_EVENT_SCRIPT;
  e.name = "Monsters::doGrabPerson";
  e.values[1] = reach[0];
  e.values[2] = reach[1];
  e.values[3] = reach[2];
  monster_script_event(s, g.world, &e);
  EXPECT_EQ(s->holds[HOLD_PERSON], i);
  EXPECT_FLOAT_EQ(g.person(i)->hold.duration, 0.25f);
  EXPECT_EQ(people_window_was_emptied(g.people, 0, row, 1), 1);
  EXPECT_EQ(monster_find_window_person(s, g.world, reach), -1);
}

// A window whose item has been let out but whose glass still holds gives no person to grab, and
// an item script asked there names no cell (so the punch is free); a window whose item is still
// hidden, or whose glass broke, gives its person, who stops the punch.
TEST(MonsterGrab, TheWindowGrabPassesOverAReleasedItemBehindIntactGlass) {
  GrabGame g;
  int row = -1;
  const int i = g.add_window_person(&row);
  ASSERT_GE(i, 0);
  // The item's window: its damage level is the test's to set; its item sits at the window.
  static int level = 0;
  level = 0;
  EdiblesHostOps ops{};
  ops.cell_kind = [](void*, int32_t, int32_t, int32_t) -> int32_t { return level; };
  ops.cell_position = [](void*, int32_t, int32_t, int32_t, Vec3* out) -> int32_t {
    *out = vec3(7.5f, 10, 6);
    return 1;
  };
  EdiblesManager* m = edibles_new(&ops);
  ASSERT_TRUE(m);
  g.world->edibles = m;
  edibles_set_cell_item(m, 0, row, 1, "Powerup_Star");
  MonsterSlot* s = g.slot.get();
  s->x = 2;
  const float reach[3] = {5, 9.5f, 7};
  const char* const punch = "Monsters::canDoPunch";
  EXPECT_EQ(monster_find_window_person(s, g.world, reach), i) << "item still hidden";
  EXPECT_EQ(monster_item_script(s, g.world, punch, reach), 0) << "item still hidden";
  powerup_on_cell_destroyed(m, 0, row + 1, row, -1);  // the storey above goes: the item is let out
  ASSERT_GE(edibles_get_cell(m, 0)->actor, 0);
  EXPECT_EQ(monster_find_window_person(s, g.world, reach), -1) << "released behind intact glass";
  EXPECT_EQ(monster_item_script(s, g.world, punch, reach), 1) << "released behind intact glass";
  level = 2;
  EXPECT_EQ(monster_find_window_person(s, g.world, reach), i) << "glass broken";
  EXPECT_EQ(monster_item_script(s, g.world, punch, reach), 0) << "glass broken";
  g.world->edibles = nullptr;
  edibles_free(m);
}

}  // namespace
