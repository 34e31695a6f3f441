// Buildings that react to hits: the alarm (once, or again after its duration), the school's
// swarm at most every 20 seconds, the chickens once, and weak hits that only sound the alarm.
#include "building/building_reactions.h"
#include "street/people.h"
#include "tests/building/building_city.h"
#include "tests/forge/forge_edibles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// One building of the block per template given, in a World of its own (the reactions read the
// world's time, files and people).
struct ReactionCity {
  std::unique_ptr<BuildingCity> city;
  World* world = (World*)std::calloc(1, sizeof(World));

  explicit ReactionCity(const std::vector<ForgeReactingBuilding>& templates) {
    city = std::make_unique<BuildingCity>(
        [&templates](ForgeProps* fp) {
          for (const ForgeReactingBuilding& t : templates) forge_reacting_building(fp, t);
        },
        [&templates](ForgeProps* fp, int def) {
          for (size_t i = 0; i < templates.size(); i++) {
            std::string row = std::to_string(i);
            row.insert(0, 1, 'I');  // (a literal + string trips a false -Wrestrict of g++ 12)
            forge_building_instance(fp, def, row, templates[i].name, 20.0f * (float)i, 0.0f);
          }
          forge_props_string(fp, forge_props_add_set(fp, "Recess"), "Message", "Recess!");
        });
    world->files = city->files;
    WorldScene* scene = &world->scene;
    scene->render.world_bundle = &city->files->world_bundle;
    scene->current_building = -1;
    for (size_t i = 0; i < templates.size(); i++) building_instantiate(city->files, scene, city->instance((int)i), 10, 0, 0);
    scene->people = people_new(nullptr, nullptr);
  }
  ~ReactionCity() {
    people_free(world->scene.people);
    world->scene.people = nullptr;
    world_destroy(&world->scene);
    std::free(world);
  }
  Building* building(int i) { return &world->scene.buildings[i]; }
  void hit(int i, float strength, float at_time) {
    world->world_time = at_time;
    building_react_alarm(world, building(i), strength);
  }
};

ForgeReactingBuilding reacting(const char* name, const char* script) {
  ForgeReactingBuilding b;
  b.name = name;
  b.parent = "Shop:Test_buildings";
  b.script = script;
  return b;
}

TEST(BuildingReactions, AlarmOnceOrAgainAfterItsDuration) {
  ForgeReactingBuilding once = reacting("Once", "AlarmBuilding.bsf");
  once.alarm_sound = "Bell";
  once.play_once = 1;
  ForgeReactingBuilding again = reacting("Again", "alarmbuilding.BSF");
  again.alarm_sound = "Bell";
  ForgeReactingBuilding quiet = reacting("Quiet", "SchoolBuilding.bsf");
  quiet.alarm_sound = "Bell";  // only alarm buildings sound theirs
  ReactionCity c({once, again, quiet});
  ASSERT_EQ(c.world->scene.building_count, 3);
  EXPECT_STREQ(c.building(0)->alarm_sound, "Bell");
  EXPECT_FLOAT_EQ(c.building(1)->alarm_duration, 4.0f);
  EXPECT_EQ(c.building(2)->alarm_sound, nullptr);
  struct Step {
    float time;
    float once_started, again_started;
  } steps[] = {{1.0f, 1.0f, 1.0f}, {3.0f, 1.0f, 1.0f}, {5.0f, 1.0f, 1.0f}, {5.5f, 1.0f, 5.5f}, {20.0f, 1.0f, 20.0f}};
  for (const Step& s : steps) {
    c.hit(0, 2.0f, s.time);
    c.hit(1, 2.0f, s.time);
    EXPECT_FLOAT_EQ(c.building(0)->alarm_timer, s.once_started) << s.time;
    EXPECT_FLOAT_EQ(c.building(1)->alarm_timer, s.again_started) << s.time;
  }
  EXPECT_EQ(c.building(0)->alarm_played, 1);
  EXPECT_EQ(c.building(2)->alarm_played, 0);
}

TEST(BuildingReactions, SchoolSwarmsAtMostEveryTwentySecondsAndChickensRunOnce) {
  ForgeReactingBuilding school = reacting("School", "SchoolBuilding.bsf");
  school.swarm = "Recess";
  ForgeReactingBuilding nowhere = reacting("Nowhere", "SchoolBuilding.bsf");
  nowhere.swarm = "NoSuchSet";
  ForgeReactingBuilding chickens = reacting("Chickens", "ChickenRestaurant.bsf");
  ReactionCity c({school, nowhere, chickens});
  People* people = c.world->scene.people;
  // A weak hit reaches neither the school nor the chickens.
  c.hit(0, 2.0f, 0.0f);
  c.hit(2, 2.0f, 0.0f);
  EXPECT_EQ(people->prop_slot_count, 0);
  EXPECT_EQ(c.world->scene.effect_queue_count, 0);
  struct Step {
    float time;
    int bells;
  } steps[] = {{1.0f, 1}, {10.0f, 1}, {20.9f, 1}, {21.0f, 2}, {30.0f, 2}, {41.5f, 3}};
  for (const Step& s : steps) {
    c.hit(0, 2.5f, s.time);
    EXPECT_EQ(people->prop_slot_count, s.bells) << s.time;
  }
  EXPECT_EQ(people->prop_slots[0].is_bell, 1);
  EXPECT_FLOAT_EQ(people->prop_slots[0].position[0], c.building(0)->world.m[12]);
  // A swarm that names no set places nothing, but still waits its 20 seconds.
  c.hit(1, 3.0f, 50.0f);
  EXPECT_EQ(people->prop_slot_count, 3);
  EXPECT_FLOAT_EQ(c.building(1)->school_next_time, 70.0f);
  // The chickens run once, from the street in front of the restaurant.
  c.hit(2, 3.0f, 60.0f);
  c.hit(2, 3.0f, 90.0f);
  ASSERT_EQ(c.world->scene.effect_queue_count, 1);
  const QueuedEffect* e = &c.world->scene.effect_queue[0];
  EXPECT_STREQ(e->name, "Chickens_Run");
  EXPECT_FLOAT_EQ(e->position[0], c.building(2)->world.m[12]);
  EXPECT_FLOAT_EQ(e->position[1], -10.0f);
  EXPECT_FLOAT_EQ(e->direction[1], 1.0f);
}

}  // namespace
