// Window people: the window cell before a hand, the window grab, following a building, falling
// out, the emptied cells, and going back in with a drop on a monster below.
#include "tests/street/people_fixture.h"
#include "building/buildings.h"

#include <cmath>

namespace {

constexpr float STEP = 1.0f / 30.0f;

// Makes a box 10 deep and 30 high whose front is its lowest y. The rows pointer is stored as
// given, so the caller's array must outlive the summary.
BuildingSummary building(float x0, float x1, float front, float base, int columns, const int32_t* rows = nullptr,
                         int row_count = 0, int ignored = 0) {
  BuildingSummary b{};
  b.box_min = vec3(x0, front, base);
  b.box_max = vec3(x1, front + 10.0f, base + 30.0f);
  b.front_columns = columns;
  b.not_standing = ignored;
  b.storey_rows = rows;
  b.storey_count = row_count;
  return b;
}

// The hand is the monster's position plus the offset, with the offset's x negated when mirrored:
// 17 - 10 = 7. Building 0 is 20 wide with 4 columns, so each is 5 wide and x 7 falls in column 1.
// The heights fit rows of 3 starting at 6: 7 is row 0 and 9.5 is row 1, while 4.5 still counts as
// row 0 and 3 finds nothing. On the shared edge at x 20 the search does not go on to building 1,
// although its column 0 starts there.
TEST(WindowCell, TheNearestFrontBeforeTheHandWithItsEdgesAndTies) {
  const BuildingSummary sums[7] = {building(0, 20, 10, 0, 4),  building(20, 30, 10, 0, 2),
                                   building(40, 50, 8, 0, 2),  building(40, 50, 6, 0, 2, nullptr, 0, 1),
                                   building(40, 50, 8, 0, 3),  building(60, 70, 12, 0, 2),
                                   building(60, 70, 9, 0, 2)};
  struct Case {
    const char* what;
    float monster[3];
    float offset[3];
    int mirrored;
    int found, building, storey, column;
  } cases[] = {
      {"before the first building", {7, 0, 0}, {0, 5, 7}, 0, 1, 0, 0, 1},
      {"its right edge, shared with the next: column 4 of 4", {20, 0, 0}, {0, 5, 7}, 0, 0, 0, 0, 0},
      {"1.5 below the first row", {7, 0, 0}, {0, 5, 4.5f}, 0, 1, 0, 0, 1},
      {"a whole row below", {7, 0, 0}, {0, 5, 3}, 0, 0, 0, 0, 0},
      {"second row", {7, 0, 0}, {0, 5, 9.5f}, 0, 1, 0, 1, 1},
      {"mirrored hand reaches left", {17, 0, 0}, {10, 5, 7}, 1, 1, 0, 0, 1},
      {"past the front", {7, 12, 0}, {0, 0, 7}, 0, 0, 0, 0, 0},
      {"equal fronts: the first listed; the ignored one skipped", {45, 0, 0}, {0, 5, 7}, 0, 1, 2, 0, 1},
      {"the nearer front wins", {65, 0, 0}, {0, 5, 7}, 0, 1, 6, 0, 1},
      {"beside every building", {35, 0, 0}, {0, 5, 7}, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int b = -1, st = -1, col = -1;
    EXPECT_EQ(window_find_cell_at(sums, 7, c.monster, c.offset, c.mirrored, &b, &st, &col), c.found) << c.what;
    // The outputs are compared only for a found cell; nothing is required of them otherwise.
    if (!c.found) continue;
    EXPECT_EQ(b, c.building) << c.what;
    EXPECT_EQ(st, c.storey) << c.what;
    EXPECT_EQ(col, c.column) << c.what;
  }
}

// One window person's template "Window".
struct WindowWorld : PeopleWorld {
  WindowWorld() {
    forge_person(&fp, forge_person_of_kind(FORGE_PERSON_WINDOW, "Window"));
    open();
  }
};

// Both people stand at the same position, so only building, floor and column tell them apart. The
// hand at x 7 + 5 = 12 is in column 2 and z 9.5 is in row 1, which the row table turns into floor
// 7: the target's cell.
TEST(WindowPeople, TheWindowGrabFindsThePersonOfTheRowsFloor) {
  WindowWorld w;
  const int32_t rows[2] = {5, 7};  // storey row 0 holds floor 5, row 1 floor 7
  const BuildingSummary sums[1] = {building(0, 20, 10, 0, 4, rows, 2)};
  const float at[3] = {12, 9, 9};
  const int other = people_spawn_window_person(w.people, w.set("Window"), at, 0, 5, 1);
  const int target = people_spawn_window_person(w.people, w.set("Window"), at, 0, 7, 2);
  const float monster[3] = {7, 0, 0};
  const float row1[3] = {5, 5, 9.5f}, row2[3] = {5, 5, 12.5f};
  EXPECT_EQ(people_find_window_grab_target(w.people, sums, 1, monster, row1, 0), target);
  // Height 12.5 would be row 2, but the table has just rows 0 and 1.
  EXPECT_EQ(people_find_window_grab_target(w.people, sums, 1, monster, row2, 0), -1);  // no row 2
  EXPECT_EQ(people_find_in_window(w.people, 0, 5, 1), other);
  // Picking the person up empties the cell, so the same reach finds nobody afterwards. Only that
  // cell is marked as emptied; the other person's is not.
  people_pick_up(w.people, target, 0.25f);
  EXPECT_EQ(people_find_window_grab_target(w.people, sums, 1, monster, row1, 0), -1);
  EXPECT_EQ(people_window_was_emptied(w.people, 0, 7, 2), 1);
  EXPECT_EQ(people_window_was_emptied(w.people, 0, 5, 1), 0);
  EXPECT_EQ(w.person(target)->state, 20);
}

TEST(WindowPeople, FollowingTheBuildingAndTheEmptiedList) {
  WindowWorld w;
  const float at[3] = {12, 9, 15};
  const int i = people_spawn_window_person(w.people, w.set("Window"), at, 3, 2, 1);
  // The first call sets the reference height 9. The next one passes 8, so z changes by 8 - 9 = -1,
  // from 15 to 14, and x moves by 0.5 from 12 to 12.5.
  people_follow_window(w.people, i, 9.0f, 0.0f);
  EXPECT_FLOAT_EQ(w.person(i)->position.z, 15.0f);  // the first follow does not move it
  people_follow_window(w.people, i, 8.0f, 0.5f);
  EXPECT_FLOAT_EQ(w.person(i)->position.z, 14.0f);
  EXPECT_FLOAT_EQ(w.person(i)->position.x, 12.5f);
  // The world matrix has to move along with the position, in the same call.
  EXPECT_FLOAT_EQ(w.person(i)->world.m[12], 12.5f);
  // 64 cells are remembered, the 65th is not.
  for (int k = 0; k < 65; k++) {
    const int p = people_spawn_window_person(w.people, w.set("Window"), at, 1, k, 0);
    people_pick_up(w.people, p, 0.0f);
  }
  // The person followed above was never picked up, so the list holds just this loop's cells:
  // floors 0 to 63 fill it and floor 64 finds no room.
  EXPECT_EQ(w.people->emptied_count, 64);
  EXPECT_EQ(people_window_was_emptied(w.people, 1, 63, 0), 1);
  EXPECT_EQ(people_window_was_emptied(w.people, 1, 64, 0), 0);
}

TEST(WindowPeople, AFallingWindowPersonLandsRunsAndGoes) {
  WindowWorld w;
  const float at[3] = {12, 9, 15};
  const int i = people_spawn_window_person(w.people, w.set("Window"), at, 0, 2, 1);
  // Takes out the events so far, so that the sound counted below comes from the fall.
  w.events();
  people_window_person_fall(w.people, i);
  Person* p = w.person(i);
  EXPECT_EQ(p->state, 5);
  EXPECT_STREQ(p->anim, "Falling");
  EXPECT_EQ(p->window_building, -1);
  EXPECT_TRUE(p->flags & Pickupable);
  ASSERT_EQ(p->path_count, 4);
  // The fall goes to one of two sides, and the test accepts either: it recovers the side from the
  // path and checks the rest against it. If path[2].y is -2, s is 1, the path ends at x -100 and
  // the landing heading is 90; if it is -4, s is -1, the end is x 100 and the heading -90.
  const float s = p->path[2].y + 3.0f;
  EXPECT_FLOAT_EQ(std::fabs(s), 1.0f);
  EXPECT_FLOAT_EQ(p->path[1].y, 8.0f);
  EXPECT_FLOAT_EQ(p->path[3].x, -100.0f * s);
  EXPECT_FLOAT_EQ(p->landing_heading, s < 0 ? -90.0f : 90.0f);
  EXPECT_EQ(count_kind(w.events(), PEOPLE_EVENT_SOUND), 1);
  people_window_person_fall(w.people, i);  // no longer at a window: nothing
  EXPECT_EQ(p->path_count, 4);
  // Landing and running are passing states, so they are gathered over the steps instead of being
  // read at the end. The limit of 600 steps, 20 seconds at STEP, keeps a person who never goes
  // from hanging the test.
  int landed = 0, ran = 0;
  for (int k = 0; k < 600 && w.person(i)->mode != PERSON_GONE; k++) {
    w.update(STEP);
    landed |= w.person(i)->state == 6;
    ran |= w.person(i)->state == 7;
  }
  EXPECT_TRUE(landed);
  EXPECT_TRUE(ran);
  EXPECT_EQ(w.person(i)->mode, PERSON_GONE);
}

// What spawn_and_grow records through its user pointer, together with the world it spawns into.
struct Spawned {
  PeopleWorld* w;
  int calls = 0;
  const char* name = nullptr;
  float at[3] = {};
};

// The host's spawner may do anything, spawns into this module included.
int32_t spawn_and_grow(void* user, const char* name, const float* position) {
  Spawned* s = static_cast<Spawned*>(user);
  s->calls++;
  s->name = name;
  std::memcpy(s->at, position, sizeof s->at);
  // The target is fixed before the loop because capacity rises as people are added. Compared with
  // the current capacity plus one, the count could never catch up and the loop would not end.
  const int grown = s->w->people->capacity + 1;
  while (people_count(s->w->people) < grown) s->w->spawn(nullptr, 0, 0);
  return -1;
}

// Going back in over a monster below drops one of the block's droppables on it. The host's
// spawner may grow the person array meanwhile; the person is still removed correctly.
TEST(WindowPeople, GoingBackInDropsAUnitOnAMonsterBelow) {
  // The draws column is the number of random numbers the update may use: none when no monster
  // counts as below, one when the chance fails, and two when a drop is made.
  struct Case {
    const char* what;
    float monster_x, monster_z;
    int spawner, gone;
    int drops, draws;
  } cases[] = {
      {"no monster below", 30, 0, 1, 0, 0, 0},
      {"a monster below", 3, 0, 1, 0, 1, 2},
      {"too high to count", 3, 6, 1, 0, 0, 0},
      {"no spawner: a drop event", 3, 0, 0, 0, 1, 2},
      {"its window gone: chance 0", 3, 0, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    PeopleWorld w;
    ForgePerson p = forge_person_of_kind(FORGE_PERSON_WINDOW, "Window");
    p.anims.clear();  // each window animation ends at the next update
    forge_person(&w.fp, p);
    w.open();
    const char* names[2] = {"Tank", "Jeep"};
    people_set_droppables(w.people, 1.0f, names, 2);
    Spawned s{&w};
    if (c.spawner) people_set_drop_spawner(w.people, spawn_and_grow, &s);
    // These 63 and the window person make 64, so the spawner's extra people push the array past 64
    // in the middle of the update.
    for (int k = 0; k < 63; k++) w.spawn(nullptr, 0, 0);
    const float at[3] = {5, 9, 21};
    const int i = people_spawn_window_person(w.people, w.set("Window"), at, 0, 4, 1);
    w.person(i)->window_gone = c.gone;
    // The state is set by hand so that a single update takes the person back in.
    w.person(i)->state = 3;
    w.person(i)->tick_interval = -1.0f;
    w.events();
    // The seed is read after all spawning and just before the update. Advancing a copy by the
    // expected number of draws and comparing it with the real seed shows a draw too many as well
    // as one too few.
    const uint32_t before = *rng_seed_ptr();
    w.update(STEP, {monster_at(c.monster_x, 0, c.monster_z)});
    uint32_t state = before;
    for (int k = 0; k < c.draws; k++) rng_next_state(&state);
    EXPECT_EQ(*rng_seed_ptr(), state) << c.what;
    // The person is looked up again by index, since a pointer taken before the update could be
    // stale once the array has grown.
    EXPECT_EQ(w.person(i)->mode, PERSON_GONE) << c.what;
    const std::vector<PeopleEvent> e = w.events();
    EXPECT_EQ(count_kind(e, PEOPLE_EVENT_WINDOW_REACTION), 1) << c.what;
    // A drop goes out one way only: as an event without a spawner, or as one spawner call with no
    // event.
    EXPECT_EQ(count_kind(e, PEOPLE_EVENT_DROP), c.drops && !c.spawner) << c.what;
    EXPECT_EQ(s.calls, c.drops && c.spawner) << c.what;
    if (s.calls) {
      // The drop starts at the person's height of 21, not at the monster's 0.
      EXPECT_FLOAT_EQ(s.at[2], 21.0f);
      EXPECT_GT(w.people->capacity, 64);
    }
  }
}

}  // namespace
