// The computer behaviour on a perception record of its own: which building it picks, how it
// walks up and attacks from the ground, the time limit on one building and on waiting for a
// usable side, and the fight with the nearest monster once no building is left.
#include "monster/bot_behaviour.h"

#include "monster/bot_perception.h"
#include "tests/monster/planned_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// What the callbacks answer, and what the collapse callback was asked.
int g_can_attach = 1;
int g_side_attach = -2;
int g_cell_level = 0;
std::vector<int> g_collapsed;

int cell_level(MonsterSlot*, int, int, int) { return g_cell_level; }
int side_attach(MonsterSlot*, int, int* building) {
  *building = -1;
  return g_side_attach;
}
int can_attach(MonsterSlot*, int, const float*) { return g_can_attach; }
void collapse(MonsterSlot*, int building) { g_collapsed.push_back(building); }

struct Behaviour : ::testing::Test {
  Planned p{forge_sample_move_graph(0)};
  BotBuildingSummary b[4]{};
  BotMonsterSummary m[4]{};
  BotPerception per{};
  int punch = -1, walk = -1;

  void SetUp() override {
    g_can_attach = 1;
    g_side_attach = -2;
    g_cell_level = 0;
    g_collapsed.clear();
    per.position[1] = -30.0f;
    per.facing[1] = 1.0f;
    per.radius = 4.0f;
    per.health = 100.0f;
    per.buildings = b;
    per.monsters = m;
    per.monster_count = 1;
    per.roof_building = -1;
    per.attached_building = -1;
    per.cell_level = cell_level;
    per.side_attach = side_attach;
    per.can_attach_at = can_attach;
    per.collapse = collapse;
    for (BotMonsterSummary& s : m) s.attached_building = -1;
    ASSERT_EQ(movectl_respawn(&p.q, &p.g), 0);
    p.q.perception = &per;
    punch = name_list_find(&p.g, "Punch");
    walk = name_list_find(&p.g, "Walk");
    p.plan();  // the first step completes the search on the small graph
  }
  // A standing building of `storeys` storeys with 3 front columns, its front at y.
  void building(int i, float x, float y, int row, int storeys = 3) {
    BotBuildingSummary& s = b[i];
    s = BotBuildingSummary{{x, y, 0}, {x + 15, y + 10, 6.0f + 3.0f * storeys}, x + 7.5f, y + 5, 0, 1, row, 3, storeys};
    if (per.building_count <= i) per.building_count = i + 1;
  }
  void step() { movectl_behaviour(&p.q, &p.ps, &p.player, PLAN_STEP, nullptr, nullptr); }
  int chosen_target() const {
    const MoveGraphNode* n = &p.g.nodes[p.player.node];
    return p.player.chosen >= 0 && p.player.chosen < n->transition_count ? n->transitions[p.player.chosen].target : -1;
  }
};

TEST_F(Behaviour, LowerRowWinsOverDistance) {
  building(0, 40, 0, 1);   // near, back row
  building(1, -60, 0, 0);  // far, front row
  per.position[0] = 40;
  step();
  EXPECT_EQ(p.q.target_building, 1);
}

TEST_F(Behaviour, BuildingWithAnotherMonsterOnlyWhenNothingElse) {
  building(0, 0, 0, 0);
  building(1, 40, 0, 0);
  per.monster_count = 2;
  m[1].attached_building = 0;
  m[1].attach_column = 1;  // on its front
  step();
  EXPECT_EQ(p.q.target_building, 1);
  b[1].state = 0;  // rubble: the occupied building is all that is left
  step();
  EXPECT_EQ(p.q.target_building, 0);
}

TEST_F(Behaviour, UnusableSidesAreNotChosen) {
  building(0, 0, 0, 0);
  g_can_attach = -3;  // another monster at every spot
  step();
  EXPECT_EQ(p.q.target_building, -1);
  EXPECT_EQ(movectl_choose_side(&per, 0), 3);
  g_can_attach = -9;  // out of reach still counts as usable
  per.position[0] = 7.5f;
  EXPECT_EQ(movectl_choose_side(&per, 0), 2);
  per.position[0] = -20;
  per.position[1] = 5;
  EXPECT_EQ(movectl_choose_side(&per, 0), 0);
}

// A one-storey building is attacked from the ground: walk to the front column nearest the
// monster, then punch once there and facing the wall.
TEST_F(Behaviour, OneStoreyIsAttackedFromTheGround) {
  building(0, 0, 0, 0, 1);
  per.position[0] = 12;
  per.position[1] = -30;
  step();
  EXPECT_EQ(p.q.target_building, 0);
  EXPECT_FLOAT_EQ(p.q.approach[0], 10.0f);  // column 2 of 0..2
  EXPECT_FLOAT_EQ(p.q.approach[1], -4.0f);
  EXPECT_NEAR(p.q.stick[0], -2.0f / std::sqrt(4.0f + 26.0f * 26.0f), 1e-5f);
  EXPECT_EQ(chosen_target(), walk);
  per.position[0] = per.centre[0] = 10;
  per.position[1] = per.centre[1] = -5;
  step();
  EXPECT_EQ(chosen_target(), punch);
  // Facing away it turns first.
  per.facing[1] = -1.0f;
  p.player.chosen = -1;
  step();
  EXPECT_EQ(chosen_target(), walk);
}

// Making for a side wall from in front of the building, with the body against its front corner:
// the point stays a radius outside the wall on both sides of the half-radius line, so the walk
// leads round the corner instead of turning back and forth against it; level with the wall the
// point is on the wall itself.
TEST_F(Behaviour, SideWallIsReachedRoundTheFrontCorner) {
  g_side_attach = -7;  // not at a wall yet
  struct Case {
    float building_x, monster_x;
    int side;
    float point_x;
  };
  const Case cases[] = {{-35, -37.02f, 0, -39}, {-35, -36.97f, 0, -39}, {0, 17.02f, 1, 19}, {0, 16.97f, 1, 19}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.monster_x);
    building(0, k.building_x, 10, 1, 6);
    p.q.target_building = -1;
    per.position[0] = k.monster_x;
    per.position[1] = 6.54f;
    step();
    ASSERT_EQ(p.q.target_building, 0);
    EXPECT_EQ(p.q.approach_side, k.side);
    EXPECT_FLOAT_EQ(p.q.approach[0], k.point_x);
    EXPECT_FLOAT_EQ(p.q.approach[1], 15.0f);
    EXPECT_EQ(p.q.stick[0] < 0.0f, k.side == 0);  // away from the corner
    EXPECT_GT(p.q.stick[1], 0.0f);
  }
  building(0, -35, 10, 1, 6);
  per.position[0] = -37.0f;
  per.position[1] = 11.0f;
  step();
  EXPECT_FLOAT_EQ(p.q.approach[0], -35.0f);
}

TEST_F(Behaviour, SixtySecondsOnOneBuildingBringItDown) {
  building(0, 0, 0, 0, 1);
  const int steps = (int)std::ceil(BOT_TARGET_TIME_LIMIT / PLAN_STEP) + 2;
  for (int s = 0; s < steps; s++) step();
  ASSERT_EQ(g_collapsed.size(), 1u);
  EXPECT_EQ(g_collapsed[0], 0);
  EXPECT_LT(p.q.time_on_target, 1.0f);
}

// With buildings standing and no side of any usable (another monster at every spot), sixty
// seconds bring down the first standing one a choice would rank first (the lower row, then the
// nearer); a usable side in between starts the count again, and with none standing nothing is
// counted.
TEST_F(Behaviour, SixtySecondsWithNoUsableSideBringTheFirstStandingBuildingDown) {
  building(0, 40, 0, 0);   // near
  building(1, -60, 0, 0);  // far
  building(2, 0, 0, 1);    // nearest, back row
  g_can_attach = -3;
  const int steps = (int)std::ceil(BOT_TARGET_TIME_LIMIT / PLAN_STEP) + 2;
  for (int s = 0; s < steps / 2; s++) step();
  g_can_attach = 1;  // a side comes free for a step
  step();
  EXPECT_EQ(p.q.target_building, 0);  // the front row's nearer one
  g_can_attach = -3;
  for (int s = 0; s < steps / 2 + 1; s++) step();
  EXPECT_TRUE(g_collapsed.empty());
  for (int s = 0; s < steps && g_collapsed.empty(); s++) step();
  ASSERT_EQ(g_collapsed.size(), 1u);
  EXPECT_EQ(g_collapsed[0], 0);
  EXPECT_EQ(p.q.target_building, -1);
  for (BotBuildingSummary& s : b) s.state = 0;  // all in rubble
  for (int s = 0; s < 2 * steps; s++) step();
  EXPECT_EQ(g_collapsed.size(), 1u);
}

TEST_F(Behaviour, WithNoBuildingItGoesForTheNearestMonster) {
  per.monster_count = 3;
  m[1].position[0] = 30;  // farther
  m[2].position[0] = -20;
  m[2].position[1] = -30;
  per.position[1] = -30;
  step();
  EXPECT_EQ(p.q.target_building, -1);
  EXPECT_FLOAT_EQ(p.q.stick[0], -1.0f);
  EXPECT_EQ(chosen_target(), walk);
  // Within 15 units and facing it: punch.
  m[2].position[0] = -10;
  per.facing[0] = -1;
  per.facing[1] = 0;
  p.player.chosen = -1;
  step();
  EXPECT_EQ(chosen_target(), punch);
  // Facing away, it turns to the monster however near it stands, unless it is closer than
  // 0.000001: then it punches.
  per.facing[0] = 1;
  struct Case {
    float dx;
    bool punches;
  } cases[] = {{-10.0f, false}, {-0.0005f, false}, {-0.0000005f, true}, {0.0f, true}};
  for (const Case& c : cases) {
    m[2].position[0] = per.position[0] + c.dx;
    p.player.chosen = -1;
    step();
    EXPECT_EQ(chosen_target(), c.punches ? punch : walk) << c.dx;
  }
}

TEST_F(Behaviour, DownMonsterTakesFreeTransitionsOnly) {
  building(0, 0, 0, 0);
  per.health = 0.0f;
  p.player.chosen = -1;
  step();
  EXPECT_EQ(p.q.target_building, -1);  // no choice while down
  EXPECT_EQ(p.player.chosen, -1);      // the sample graph has no free transition
}

TEST_F(Behaviour, AvoidAndAttackPointFields) {
  building(0, 0, 0, 0);
  movectl_avoid_building(&p.q, 0, &per);
  EXPECT_EQ(p.q.avoided_building, 0);
  EXPECT_FLOAT_EQ(p.q.avoided_time, BOT_AVOID_TIME);
  EXPECT_EQ(p.q.approach_side, 2);
  EXPECT_FLOAT_EQ(p.q.approach[0], 7.5f);
  const float off[3] = {2, 3, 8};
  movectl_set_attack_point(&p.q, off, 1);
  EXPECT_FLOAT_EQ(p.q.attack_point[0], -2.0f);
  EXPECT_EQ(p.q.attack_point_set, 1);
  EXPECT_EQ(movectl_set_target_side(&p.q, 2, 0, 3), 0);
  EXPECT_EQ(movectl_set_target_side(&p.q, 2, 3, 3), 1);
  EXPECT_EQ(movectl_set_target_side(&p.q, 2, 1, 3), 2);
  p.q.hold_off = 0;
  movectl_hold_off(&p.q);
  EXPECT_FLOAT_EQ(p.q.hold_off, BOT_HOLD_OFF_TIME);
}

}  // namespace

namespace {

// Side-attach answers by side; a collapse switches to the second set.
int g_by_side[2][3] = {};
int g_fallen = 0;
int side_attach_by_side(MonsterSlot*, int side, int* building) {
  const int a = g_by_side[g_fallen][side];
  *building = a == 1 ? 0 : -1;
  return a;
}
void collapse_switch(MonsterSlot*, int) { g_fallen = 1; }

}  // namespace

// The side-attach answer asked while checking the target is used again on the ground only for
// the same side and while no building fell: the monster at the front, facing it, heads for the
// wall (no walk) exactly when the chosen side's answer after the collapse is a mount of the target.
TEST_F(Behaviour, GroundMoveTakesTheChosenSidesCurrentAnswer) {
  struct Case {
    const char* what;
    int kept_side;      // the side the target was approached from
    int before[3];      // answers by side before a collapse
    int after[3];       // and after
    bool collapse;      // the time on the building runs out this step
    bool heads_for_wall;
  };
  const Case cases[] = {
      {"same side, mount", 2, {-7, -7, 1}, {-7, -7, 1}, false, true},
      {"same side, no mount", 2, {-7, -7, -7}, {-7, -7, -7}, false, false},
      {"other side kept, front mounts", 0, {-7, -7, 1}, {-7, -7, 1}, false, true},
      {"other side kept, front does not", 0, {1, -7, -7}, {1, -7, -7}, false, false},
      {"the building falls, then a mount", 2, {-7, -7, -7}, {-7, -7, 1}, true, true},
      {"the building falls, then none", 2, {-7, -7, 1}, {-7, -7, -7}, true, false},
  };
  per.side_attach = side_attach_by_side;
  per.collapse = collapse_switch;
  building(0, 0, 0, 0, 3);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (int s = 0; s < 3; s++) {
      g_by_side[0][s] = k.before[s];
      g_by_side[1][s] = k.after[s];
    }
    g_fallen = 0;
    per.position[0] = 7.5f;
    per.position[1] = -5.0f;
    p.q.target_building = 0;
    p.q.approach_side = k.kept_side;
    p.q.avoided_building = -1;
    p.q.time_on_target = k.collapse ? BOT_TARGET_TIME_LIMIT : 0.0f;
    p.q.stick[0] = p.q.stick[1] = 0.0f;
    step();
    ASSERT_EQ(p.q.target_building, 0);
    EXPECT_EQ(p.q.approach_side, 2);
    EXPECT_EQ(g_fallen, k.collapse ? 1 : 0);
    EXPECT_EQ(p.q.stick[0] == 0.0f && p.q.stick[1] == 0.0f, k.heads_for_wall);
  }
}
