// Monster set-up on the sample character: the move data is parsed, the player starts, the
// per-block state is reset, hit points come from the graph or GORVATH_HP, and a block that
// continues keeps what the monster carried.
#include "monster/monster_slot.h"
#include "tests/world/character_fixture.h"
#include "tests/monster/basin.h"
#include "world/world.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

struct MonsterSetup : ::testing::Test {
  CharacterWorld w;
  std::unique_ptr<MonsterSlot> slot{new MonsterSlot{}};
  void SetUp() override {
    unsetenv("GORVATH_HP");
    w.open_character(forge_sample_character("Bruntle"));
    ASSERT_EQ(w.spawn("Bruntle"), 0);
    slot->player_index = 0;
    slot->monster_index = 0;
  }
  void TearDown() override {
    unsetenv("GORVATH_HP");
    monster_release(slot.get());
  }
};

TEST_F(MonsterSetup, ParsesTheMoveDataAndResetsTheMonster) {
  slot->z = 9.0f;
  slot->x = 4.0f;
  slot->velocity[0] = 3.0f;
  slot->mode = 1;
  slot->requested_action = 12;
  monster_setup(slot.get(), w.world);
  ASSERT_EQ(slot->set_up, 1);
  EXPECT_EQ(slot->player.graph, &slot->graph);
  EXPECT_EQ(slot->player.node, 0);  // no "Ground_Idle" in the sample graph
  EXPECT_FLOAT_EQ(slot->health, 200.0f);
  EXPECT_FLOAT_EQ(slot->z, 0.0f);
  EXPECT_FLOAT_EQ(slot->x, 4.0f);  // the place carries over
  EXPECT_FLOAT_EQ(slot->velocity[0], 0.0f);
  EXPECT_EQ(slot->mode, 0);
  EXPECT_EQ(slot->variant, -1);
  EXPECT_EQ(slot->requested_action, -1);
  EXPECT_EQ(slot->holds[HOLD_PERSON], -1);
  EXPECT_EQ(slot->holds[HOLD_REQUESTED_NODE], 0);
  EXPECT_FLOAT_EQ(slot->ground_friction, 50.0f);
  EXPECT_FLOAT_EQ(slot->scale, 1.0f);
  // Twice in a row: the first graph and player are freed (the leak checker watches).
  monster_setup(slot.get(), w.world);
  EXPECT_EQ(slot->set_up, 1);
}

TEST_F(MonsterSetup, HitPointsFromTheEnvironment) {
  const struct {
    const char* value;
    float health;
  } cases[] = {{"5", 5.0f}, {"12.5", 12.5f}, {"lots", 0.0f},
               // Held where move data's hit points are, so that blows still use them up; the
               // infinity, NaN and hexadecimal spellings are no number.
               {"1e39", MDATA_HIT_POINTS_MAX}, {"-1e39", -MDATA_HIT_POINTS_MAX}, {"1001", MDATA_HIT_POINTS_MAX},
               {"1000", 1000.0f}, {"inf", 0.0f}, {"nan", 0.0f}, {"0x10", 0.0f}, {" 7", 7.0f}};
  for (const auto& c : cases) {
    setenv("GORVATH_HP", c.value, 1);
    monster_setup(slot.get(), w.world);
    EXPECT_FLOAT_EQ(slot->health, c.health) << c.value;
  }
}

TEST_F(MonsterSetup, WithoutAMonsterRowTheSlotStaysNotSetUp) {
  slot->player_index = 1;
  monster_setup(slot.get(), w.world);
  EXPECT_EQ(slot->set_up, 0);
  monster_setup(slot.get(), nullptr);
  EXPECT_EQ(slot->set_up, 0);
}

TEST_F(MonsterSetup, ContinuingBlockKeepsHealthOnlyWhenSomeWasLeft) {
  monster_setup_for_block(slot.get(), w.world, 0);
  slot->health = 40.0f;
  slot->energy = 70.0f;
  slot->planner_driven = 1;
  monster_setup_for_block(slot.get(), w.world, 1);
  EXPECT_FLOAT_EQ(slot->health, 40.0f);
  EXPECT_FLOAT_EQ(slot->energy, 70.0f);
  EXPECT_EQ(slot->planner_driven, 1);
  slot->health = 0.0f;
  monster_setup_for_block(slot.get(), w.world, 1);
  EXPECT_FLOAT_EQ(slot->health, 200.0f);
  EXPECT_FLOAT_EQ(slot->energy, 0.0f);
  monster_setup_for_block(slot.get(), w.world, 0);
  EXPECT_EQ(slot->planner_driven, 0);
}

TEST_F(MonsterSetup, FootPointFollowsTheCollisionOffsetsInTheMonsterFrame) {
  monster_setup(slot.get(), w.world);
  slot->graph.tuning[MDATA_TUNING_COLLISION_RIGHT] = 1.0f;
  slot->graph.tuning[MDATA_TUNING_COLLISION_FACING] = 2.0f;
  slot->x = 10.0f;
  slot->y = 20.0f;
  slot->z = 3.0f;
  slot->heading = 90.0f;  // faces -x, right is +y
  slot->scale = 2.0f;
  float x, y, z;
  monster_foot_point(slot.get(), &x, &y, &z);
  EXPECT_NEAR(x, 10.0f - 4.0f, 1e-4f);
  EXPECT_NEAR(y, 20.0f + 2.0f, 1e-4f);
  EXPECT_FLOAT_EQ(z, 3.0f);
}

TEST_F(MonsterSetup, HandReachAndFireStateFollowTheCharacterName) {
  struct Case {
    const char* name;
    int index;
    float reach;
    int fire;
  } cases[] = {{"Bruntle", 0, 0.75f, 0}, {"mossica", 0, 0.5f, 0}, {"BRASK", 0, 0.75f, 1}, {"Mossica", -1, 0.75f, 0},
               {nullptr, 0, 0.75f, 0}};
  for (const Case& c : cases) {
    slot->name = c.name;
    slot->monster_index = c.index;
    monster_setup(slot.get(), w.world);
    EXPECT_FLOAT_EQ(slot->hand_reach, c.reach) << (c.name ? c.name : "(none)");
    EXPECT_EQ(slot->fire_state, c.fire) << (c.name ? c.name : "(none)");
  }
}

// Two overlapping basins: the later one in the list holds the feet, the basin floor is the
// ground, and the lookup is cached for the step.
TEST_F(MonsterSetup, WaterUnderTheFeetIsTheLastOverlappingSurface) {
  monster_setup(slot.get(), w.world);
  WorldScene* scene = &w.world->scene;
  scene->water[0] = test_basin(0.0f);
  scene->water[1] = test_basin(5.0f);
  ASSERT_NE(scene->water[0], nullptr);
  ASSERT_NE(scene->water[1], nullptr);
  scene->water_count = 2;

  slot->x = 2.0f;
  slot->y = 0.0f;
  slot->z = 0.0f;
  EXPECT_EQ(monster_water_index(slot.get(), w.world), 1);
  EXPECT_FLOAT_EQ(monster_ground_under(slot.get(), w.world, nullptr), water_height_at(scene->water[1], 2.0f, 0.0f));
  slot->x = -12.0f;  // only the first basin now, but the step's lookup is cached
  EXPECT_EQ(monster_water_index(slot.get(), w.world), 1);
  slot->water_cache_valid = 0;
  EXPECT_EQ(monster_water_index(slot.get(), w.world), 0);
  slot->x = 60.0f;
  slot->water_cache_valid = slot->roof_cache_valid = 0;
  EXPECT_EQ(monster_water_index(slot.get(), w.world), -1);
  EXPECT_FLOAT_EQ(monster_ground_under(slot.get(), w.world, nullptr), 0.0f);

  for (int i = 0; i < 2; i++) water_destroy(scene->water[i]), scene->water[i] = nullptr;
  scene->water_count = 0;
}

// The node's planner class decides whether the feet can be in water: class 1 never, and a
// monster hanging on a face only in class 7.
TEST_F(MonsterSetup, WaterNeedsTheNodeClassThatMayStandInIt) {
  monster_setup(slot.get(), w.world);
  WorldScene* scene = &w.world->scene;
  scene->water[0] = test_basin(0.0f);
  ASSERT_NE(scene->water[0], nullptr);
  scene->water_count = 1;
  slot->x = -12.0f;
  slot->y = slot->z = 0.0f;
  const int was_loaded = slot->next_hops_loaded;
  const PlannerState was = slot->next_hops;
  uint8_t cls = 0;
  slot->next_hops.classes = &cls;
  slot->next_hops.node_count = 1;
  slot->next_hops_loaded = 1;
  slot->player.node = 0;
  struct Case {
    int klass, mounted, water;
  } cases[] = {{13, 0, 0}, {1, 0, -1}, {7, 0, 0}, {13, 1, -1}, {1, 1, -1}, {7, 1, 0}};
  for (const Case& c : cases) {
    cls = (uint8_t)c.klass;
    slot->attach.mounted = c.mounted;
    slot->water_cache_valid = 0;
    EXPECT_EQ(monster_water_index(slot.get(), w.world), c.water) << c.klass << " " << c.mounted;
  }
  slot->attach.mounted = 0;
  slot->next_hops = was;
  slot->next_hops_loaded = was_loaded;
  water_destroy(scene->water[0]);
  scene->water[0] = nullptr;
  scene->water_count = 0;
}

}  // namespace
