// The sample block with one monster before its building's front: it mounts the front (asked
// for as the mount condition would, once it finds the spot), climbs with the stick pushed
// forward through its PlayerInput, hangs pinned to its mount column no higher than the top
// allows, grips the wall with both hands, and lets go with cross or when the building falls.
#include "building/building.h"
#include "building/damage_grid.h"
#include "monster/bot_behaviour.h"
#include "monster/climbing.h"
#include "monster/footsteps.h"
#include "monster/monster_slot.h"
#include "monster/monster_step.h"
#include "monster/node_clip.h"
#include "monster/planner.h"
#include "monster/script_events.h"
#include "tests/common/float_bits.h"
#include "tests/monster/sample_block.h"
#include "world/monster_anim.h"
#include "world/world.h"
#include "game/game_animate.h"
#include "world/world_animate.h"
#include "game/world_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr float STEP = 1.0f / 30.0f;
constexpr int CROSS = 14;

struct ClimbBuilding : SampleBlockGame {
  double clock = 0.0;
  int k = 0;  // the front building

  void SetUp() override {
    SampleBlockGame::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GT(g_game.play.world.scene.building_count, 0);
    k = front_building();
  }

  // One frame as the main loop runs it: the world step, then the model's clip time and the
  // animation pass that poses the body and places the hands.
  void frame() {
    World* w = &g_game.play.world;
    world_step(&g_game.play, STEP, 0.75f);
    clock += STEP;
    monsters_sync_clip_time(g_game.play.slots, 1, w, 0.0);
    instances_animate(&g_game.play, clock);
  }

  // Stick pushed toward the wall (+y) through the camera the monster steers by.
  void push_forward(MonsterSlot* s) {
    const float* c = g_game.play.world.camera_pose;
    const float lr = std::hypot(c[3], c[4]), lf = std::hypot(c[6], c[7]);
    s->input.left_x = lr > 0.0f ? c[4] / lr : 0.0f;
    s->input.left_y = lf > 0.0f ? -c[7] / lf : -1.0f;
  }

  // Before the front, at the column boundary x0 + 10, and onto the wall.
  void mount(MonsterSlot* s) {
    World* w = &g_game.play.world;
    const DamageGrid* g = &w->scene.buildings[k].grid;
    ASSERT_GE(g->front_columns, 3);
    ASSERT_GE(g->box_max.z, 20.0f);
    for (int i = 0; i < 30; i++) frame();  // the block's start places the monster
    s->x = g->box_min.x + 10.3f;
    s->y = g->box_min.y - 5.5f;
    s->z = 0.0f;
    s->heading = 0.0f;
    w->step.players_centre_x = s->x;
    frame();
    MountQuery q;
    monster_mount_query(s, w, &q);
    ASSERT_EQ(attach_find_mount(&s->attach, &w->scene, &q, CLIMB_FACE_FRONT, 0.0f), CLIMB_OK);
    ASSERT_EQ(s->attach.candidate.building, k);
    ASSERT_EQ(s->attach.candidate.column, 2) << s->x << " " << s->y << " " << g->box_min.x << " " << g->box_max.x << " " << g->box_min.y << " top " << g->box_max.z << " N " << g->front_columns;
    monster_request_node(s, w, "Ground_Transition_Front");
    for (int i = 0; i < 30; i++) frame();
  }

  const char* node_name(const MonsterSlot* s) { return s->graph.nodes[s->player.node].name; }
};

TEST_F(ClimbBuilding, MountsClimbsTheFrontAndLetsGo) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  ASSERT_EQ(s->set_up, 1);
  mount(s);
  const DamageGrid* g = &w->scene.buildings[k].grid;
  ASSERT_STREQ(node_name(s), "Climb_Idle");
  EXPECT_EQ(s->mode, 5);
  EXPECT_EQ(s->attach.building, k);
  EXPECT_EQ(s->attach.mounted, 1);
  const float mx = g->box_min.x + 10.0f, my = g->box_min.y;
  EXPECT_FLOAT_EQ(s->attach.mount_point[0], mx);
  EXPECT_NEAR(s->x, mx, 0.05f);
  EXPECT_NEAR(s->y, my, 0.05f);
  EXPECT_NEAR(s->heading, 0.0f, 0.5f);
  // Both hands grip the wall, on the face before the monster.
  for (int h = 0; h < 2; h++) {
    EXPECT_EQ(s->hands[h].planted, 1) << h;
    EXPECT_FLOAT_EQ(hand_weight(&s->hands[h]), 1.0f) << h;
    EXPECT_FLOAT_EQ(s->hands[h].target_point[1], my - s->hand_reach) << h;
    EXPECT_GT(w->scene.monster_rows[0].hand_ik_weights[h], 0.0f) << h;
  }

  // The hands' trace line tells the weight and that the hand is planted.
  setenv("GORVATH_HANDS", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  frame();
  const std::string hands = testing::internal::GetCapturedStdout();
  unsetenv("GORVATH_HANDS");
  trace_reread();
  EXPECT_NE(hands.find("  hand 0: w 1.00 planted, clip's at "), std::string::npos) << hands;
  EXPECT_NE(hands.find("  hand 1: w 1.00 planted, clip's at "), std::string::npos) << hands;

  // Up the face with the stick forward: pinned to the column, never above 11.5 below the top
  // by more than the pose's easing leaves while the climb's root still rises (at 0.1 a step
  // and 0.4 of the way each step, 0.15 above). There the pull-up takes over.
  const float top_limit = g->box_max.z - 11.5f;
  const float easing_margin = 0.16f;
  float highest = s->z;
  int i = 0;
  for (; i < 30 * 20 && std::strcmp(node_name(s), "Climb_Mantle") != 0; i++) {
    push_forward(s);
    frame();
    if (!std::strcmp(node_name(s), "Climb_Mantle")) break;
    ASSERT_EQ(s->mode, 5) << i;
    ASSERT_NEAR(s->x, mx, 0.05f) << i;
    ASSERT_NEAR(s->y, my, 0.05f) << i;
    ASSERT_LE(s->z, top_limit + easing_margin) << i;
    EXPECT_NEAR(s->attach.mount_point[2], std::fmax(s->z + 7.5f, 7.5f), 1.0f) << i;
    highest = std::fmax(highest, s->z);
  }
  ASSERT_STREQ(node_name(s), "Climb_Mantle") << "no pull-up at the top after " << i << " steps";
  EXPECT_GT(highest, top_limit - 0.01f);

  // The pull-up carries the monster onto the roof, where it stands free of the face.
  s->input.left_x = s->input.left_y = 0.0f;
  for (int j = 0; j < 45; j++) frame();
  EXPECT_STREQ(node_name(s), "Idle");
  EXPECT_EQ(s->mode, 0);
  EXPECT_EQ(s->attach.building, -1);
  EXPECT_EQ(s->attach.mounted, 0);
  EXPECT_GT(s->y, g->box_min.y + 2.0f);
  EXPECT_LT(s->y, g->box_max.y);
  EXPECT_NEAR(s->z, g->box_max.z, 0.1f);
  EXPECT_EQ(monster_roof_building(s, w), k);
  for (int h = 0; h < 2; h++) EXPECT_EQ(s->hands[h].planted, 0) << h;
}

// The move data's mount blend and the hands' grip and release blends at 1e7 s: the mount
// reaches its spot and both hands grip within the longest blend a move may have, and let go
// within it once cross drops the monster off.
struct ClimbBuildingSlowBlends : ClimbBuilding {
  void SetUp() override {
    edit_moves = [](ForgeMoveGraph* g) {
      for (ForgeMoveEvent& e : g->events) {
        if (e.type != 21) continue;
        const std::string& name = e.fields[0].text;
        const uint32_t at = name == "Monsters::mountBuilding" ? 12 : 16;  // a0 the mount's, a1 a hand's
        if (name != "Monsters::mountBuilding" && name != "Monsters::attachHand" && name != "Monsters::detachHand")
          continue;
        for (ForgeMoveField& f : e.fields)
          if (f.offset == at) f.value = bits_of(1e7f);
      }
    };
    ClimbBuilding::SetUp();
  }
};

TEST_F(ClimbBuildingSlowBlends, MountAndHandsBlendWithinTheLongestBlend) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  mount(s);
  const DamageGrid* g = &w->scene.buildings[k].grid;
  for (int i = 0; i < (int)(MDATA_BLEND_MAX / STEP); i++) frame();
  EXPECT_LE(s->attach.blend_left, 0.0f);
  EXPECT_NEAR(s->x, g->box_min.x + 10.0f, 0.05f);
  EXPECT_NEAR(s->y, g->box_min.y, 0.05f);
  for (int h = 0; h < 2; h++) {
    EXPECT_EQ(s->hands[h].planted, 1) << h;
    EXPECT_FLOAT_EQ(hand_weight(&s->hands[h]), 1.0f) << h;
  }
  s->input.pressed[CROSS] = 1;
  frame();
  s->input.pressed[CROSS] = 0;
  for (int i = 0; i < (int)(MDATA_BLEND_MAX / STEP); i++) frame();
  for (int h = 0; h < 2; h++) EXPECT_FLOAT_EQ(hand_weight(&s->hands[h]), 0.0f) << h;
}

TEST_F(ClimbBuilding, CrossLetsGoOfTheFace) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  mount(s);
  for (int i = 0; i < 30; i++) {
    push_forward(s);
    frame();
  }
  ASSERT_STREQ(node_name(s), "Climb_Up");
  // Off the face, the hands open, down to the street.
  s->input.left_x = s->input.left_y = 0.0f;
  s->input.pressed[CROSS] = 1;
  frame();
  s->input.pressed[CROSS] = 0;
  EXPECT_STREQ(node_name(s), "Climb_Let_Go");
  EXPECT_EQ(s->attach.building, -1);
  EXPECT_EQ(s->attach.mounted, 0);
  for (int i = 0; i < 30 * 4; i++) frame();
  EXPECT_NEAR(s->z, 0.0f, 0.05f);
  EXPECT_NE(s->mode, 5);
  for (int h = 0; h < 2; h++) {
    EXPECT_FLOAT_EQ(hand_weight(&s->hands[h]), 0.0f) << h;
    EXPECT_EQ(s->hands[h].planted, 0) << h;
    EXPECT_EQ(w->scene.monster_rows[0].hand_ik_weights[h], 0.0f) << h;
  }
}

TEST_F(ClimbBuilding, FallingBuildingDropsTheMonsterOffItsFace) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  mount(s);
  ASSERT_EQ(s->attach.mounted, 1);
  for (int i = 0; i < 30 * 2; i++) {
    push_forward(s);
    frame();
  }
  const float hanging_at = s->z;
  EXPECT_GT(hanging_at, 1.0f);
  // The building falls: the next validation answers 73 and the monster drops off the face.
  w->scene.buildings[k].grid.state = BUILDING_FALLING;
  testing::internal::CaptureStdout();
  frame();
  EXPECT_STREQ(node_name(s), "Climb_Let_Go");
  frame();  // the next step starts the node that the validation jumped to
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Climb_Up -> Climb_Let_Go (jump)\n");
  EXPECT_EQ(s->attach.mounted, 0);
  for (int i = 0; i < 30 * 4; i++) frame();
  EXPECT_LT(s->z, hanging_at);
  EXPECT_NE(s->mode, 5);
}

TEST_F(ClimbBuilding, RoofFallingUnderTheFeetDropsTheMonster) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  for (int i = 0; i < 30; i++) frame();
  const DamageGrid* g = &w->scene.buildings[k].grid;
  s->x = (g->box_min.x + g->box_max.x) * 0.5f;
  s->y = (g->box_min.y + g->box_max.y) * 0.5f;
  s->z = g->box_max.z;
  s->heading = 0.0f;
  w->step.players_centre_x = s->x;
  frame();
  ASSERT_STREQ(node_name(s), "Idle");
  ASSERT_NEAR(s->z, g->box_max.z, 0.5f);  // standing on the roof
  EXPECT_EQ(s->attach.mounted, 0);
  // Losing a storey still holds the monster; a falling building does not.
  w->scene.buildings[k].grid.state = BUILDING_LOSING_STOREY;
  frame();
  EXPECT_STREQ(node_name(s), "Idle");
  w->scene.buildings[k].grid.state = BUILDING_FALLING;
  frame();
  EXPECT_STREQ(node_name(s), "Climb_Let_Go");
}

// A planted hand whose grip lies above the arm's reach lifts the monster (by at most 0.4 a
// step); a lift of a computer monster holds its behaviour off for a moment, as its feet do.
TEST_F(ClimbBuilding, AHandLiftHoldsAComputerMonstersBehaviourOff) {
  MonsterSlot* s = &g_game.play.slots[0];
  World* w = &g_game.play.world;
  for (int i = 0; i < 3; i++) frame();
  ASSERT_EQ(s->graph.nodes[s->player.node].flags & 0xC10D2, 0u);
  Vec3 shoulder;
  float reach = 0.0f;
  ASSERT_EQ(mslot_grab_point(&w->scene, 0, 0, &shoulder, &reach), 0);
  s->planner_driven = 1;
  movereq_clear_all(&s->moves);
  movectl_respawn(&s->moves, &s->graph);  // a behaviour request at the head
  s->moves.hold_off = 0.0f;
  monster_feet_release(s);
  HandRecord* h = &s->hands[0];
  h->planted = 1;
  h->target_point[0] = shoulder.x;
  h->target_point[1] = shoulder.y;
  h->target_point[2] = shoulder.z + reach + 0.25f;  // a quarter beyond the reach straight up
  s->gravity_off = 1;
  const float z = s->z;
  monster_step(s, w, STEP, 0);
  EXPECT_NEAR(s->z - z, 0.25f, 1e-3f);
  EXPECT_FLOAT_EQ(s->moves.hold_off, BOT_HOLD_OFF_TIME);
}

// A step of the hands leaves hands at rest as they are without updating them; with the hands'
// trace on every hand is updated. Both ways must give the same records and IK weights, on the
// ground and on a face, for hands at rest and for each way of not being at rest.
TEST_F(ClimbBuilding, HandsAtRestStepAsTheFullUpdateWould) {
  MonsterSlot* s = &g_game.play.slots[0];
  World* w = &g_game.play.world;
  frame();
  MonsterAnimSlot* row = &w->scene.monster_rows[0];
  HandRecord rest{};
  rest.current_orientation.w = rest.target_orientation.w = 1.0f;
  rest.target_point[0] = rest.current_point[0] = s->x;
  rest.target_point[1] = rest.current_point[1] = s->y + 2.0f;
  rest.target_point[2] = rest.current_point[2] = s->z + 8.0f;
  struct Case {
    const char* name;
    float target_weight, start_weight, blend_left;
    int attaching, planted, active;
  };
  const Case cases[] = {
      {"at rest", 0, 0, 0, 0, 0, 0},
      {"at rest, blend run past its end", 0, 1, -0.05f, 0, 0, 0},
      {"letting go", 0, 1, 0.2f, 0, 0, 1},
      {"off but still shown", 0, 0, 0, 0, 0, 1},
      {"weighted without a grip", 1, 1, 0, 0, 0, 0},
      {"gripping", 1, 0, 0.2f, 1, 0, 0},
      {"planted", 1, 1, 0, 0, 1, 1},
      {"planted at no weight", 0, 0, 0, 0, 1, 0},
      {"attaching at no weight", 0, 0, 0, 1, 0, 0},
  };
  for (const int building : {-1, k}) {
    s->attach.building = building;
    for (const Case& c : cases) {
      for (int other = 0; other < 2; other++) {
        HandRecord start[2] = {rest, rest};
        HandRecord* h = &start[other ? 1 : 0];
        h->target_weight = c.target_weight;
        h->start_weight = c.start_weight;
        h->blend_left = h->blend_total = c.blend_left;
        if (c.blend_left < 0.0f) h->blend_total = 0.3f;
        h->attaching = c.attaching, h->planted = c.planted, h->active = c.active;
        HandRecord after[2][2];
        float weights[2][2];
        for (int traced = 0; traced < 2; traced++) {
          std::memcpy(s->hands, start, sizeof start);
          row->hand_ik_weights[0] = row->hand_ik_weights[1] = 0.5f;
          if (traced) setenv("GORVATH_HANDS", "1", 1);
          trace_reread();
          testing::internal::CaptureStdout();
          monster_hands_step(s, w, STEP, 1.0f);
          testing::internal::GetCapturedStdout();
          unsetenv("GORVATH_HANDS");
          trace_reread();
          std::memcpy(after[traced], s->hands, sizeof s->hands);
          std::memcpy(weights[traced], row->hand_ik_weights, sizeof weights[traced]);
        }
        EXPECT_EQ(std::memcmp(after[0], after[1], sizeof after[0]), 0) << c.name << ", hand " << other << ", on "
                                                                        << building;
        EXPECT_EQ(std::memcmp(weights[0], weights[1], sizeof weights[0]), 0) << c.name << ", hand " << other;
      }
    }
  }
}

}  // namespace
