// Numbers of the data that the monster turns into whole numbers: a row per site, each a piece of
// hostile data taken through the monster's own entry point to the step that used to leave the
// int range. An eaten person's "Points" beyond the int range or no number at all reach the
// challenge count as the score's whole number.
#include "monster/attacks.h"
#include "monster/monster_slot.h"
#include "tests/monster/grab_slot.h"
#include "tests/street/people_fixture.h"
#include "world/challenge.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

TEST(MonsterDataNumbers, AnEatenPersonsPointsCountAsAWholeNumber) {
  struct Row {
    float points;
    int sign;  // of the challenge's count of the score
  } rows[] = {{3e9f, 1}, {-3e9f, -1}, {std::numeric_limits<float>::quiet_NaN(), 0}, {25.0f, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.points);
    PeopleWorld pw;
    ForgePerson walker = forge_person_of_kind(FORGE_PERSON_WALKER, "Walker");
    for (auto& n : walker.numbers)
      if (n.first == "Points") n.second = r.points;
    forge_person(&pw.fp, walker);
    pw.open();
    World* world = (World*)std::calloc(1, sizeof(World));
    world->scene.people = pw.people;
    world->player_count = 1;
    // A goal that counts the score.
    Challenge* c = &world->challenge;
    c->goal_count = 1;
    c->goals[0].names[0] = "Score";
    c->goals[0].name_count = 1;
    c->goals[0].required = 1000;
    std::unique_ptr<MonsterSlot> slot{new MonsterSlot{}};
    MonsterSlot* s = slot.get();
    grab_slot_ready(s);
    pw.spawn("Walker", 0, 5);
    monster_grab(s, world);
    ASSERT_GE(s->holds[HOLD_PERSON], 0);
    monster_release_held(s, world, 1, 0, 0, 0);  // eaten
    const int32_t counted = c->goals[0].progress;
    EXPECT_EQ(counted > 0 ? 1 : counted < 0 ? -1 : 0, r.sign);
    if (r.points == 25.0f) {
      EXPECT_EQ(counted, 25);
    }
    world->scene.people = nullptr;
    std::free(world);
  }
}

}  // namespace
