// The monster step on the sample character, driven through the player input: walking and
// turning, the leash, landing on a roof, two monsters pushed apart, and the move log.
#include "monster/footsteps.h"
#include "monster/monster_slot.h"
#include "monster/monster_step.h"
#include "monster/move_log.h"
#include "monster/node_clip.h"
#include "model/instance.h"
#include "world/monster_anim.h"
#include "common/rng.h"
#include "tests/world/character_fixture.h"
#include "world/collision.h"
#include "tests/forge/forge_testing.h"
#include "tests/monster/basin.h"
#include "world/flow_director.h"
#include "world/world.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

constexpr float DT = 1.0f / 60.0f;

struct MonsterWalk : ::testing::Test {
  CharacterWorld w;
  std::unique_ptr<MonsterSlot[]> slots{new MonsterSlot[GAME_MAX_PLAYERS]{}};

  void SetUp() override {
    std::vector<ForgeArchiveFile> f;
    forge_character_files(forge_sample_character("Bruntle"), 0, &f);
    w.open(f);
  }
  void TearDown() override {
    for (int i = 0; i < GAME_MAX_PLAYERS; i++) monster_release(&slots[i]);
  }
  void add_players(int n, float x = 0, float y = 0) {
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(w.spawn("Bruntle", -1, x, y, 0), i);
      MonsterSlot* s = &slots[i];
      s->player_index = i;
      s->monster_index = 0;
      s->x = x;
      s->y = y;
      monster_setup(s, w.world);
      ASSERT_EQ(s->set_up, 1);
      s->camera_right[0] = 1;
      s->camera_forward[1] = 1;
    }
    w.world->player_count = n;
  }
  void step(int n, int steps = 1) {
    for (int k = 0; k < steps; k++) {
      for (int i = 0; i < n; i++) monster_step(&slots[i], w.world, DT, 1);
      for (int i = 0; i < n; i++) monster_step(&slots[i], w.world, DT, 0);
    }
  }
};

TEST_F(MonsterWalk, StickUpWalksForwardThenTurnsTowardTheStick) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  s->input.left_y = -1.0f;  // pushing up: along the camera's forward (+y)
  step(1, 60);
  EXPECT_EQ(s->player.node, 1);  // Walk
  EXPECT_GT(s->y, 5.0f);
  EXPECT_NEAR(s->x, 0.0f, 1e-3f);
  const float y_before = s->y;
  s->input.left_y = 0.0f;
  s->input.left_x = 1.0f;  // right: the monster turns toward +x and walks there
  step(1, 60 * 4);
  EXPECT_GT(s->x, 20.0f);
  // Facing (-sin h, cos h) = (1, 0), within the angle the node turns in one step.
  EXPECT_NEAR(s->heading, 270.0f, 4.0f * DT * 57.3f + 0.1f);
  EXPECT_LE(s->x, 30.0f);                 // the leash around the players' centre (0)
  EXPECT_GE(s->y, y_before);
  s->input.left_x = 0.0f;
  step(1, 60);
  EXPECT_EQ(s->player.node, 0);  // back to Idle
  EXPECT_NEAR(std::hypot(s->steer_velocity[0], s->steer_velocity[1]), 0.0f, 1e-4f);
}

TEST_F(MonsterWalk, FallingMonsterLandsOnARoofAndOnTheStreet) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  const float lo[3] = {-10, -10, 0}, hi[3] = {10, 10, 10};
  collworld_add_block(&w.world->collision, lo, hi, 0, 1, 0, collider_id(COLLIDER_BUILDING, 0));
  collworld_finish(&w.world->collision);
  s->z = 14.0f;  // still above the landing margin, yet within the roof's reach
  s->mode = 1;
  step(1);
  EXPECT_EQ(s->mode, 1);
  for (int k = 0; k < 60 && s->mode == 1; k++) step(1);
  EXPECT_EQ(s->mode, 4);
  EXPECT_FLOAT_EQ(s->z, 7.0f);  // 3 below the roof: the feet sink into the landing

  s->x = 40.0f;  // off the building, above the street
  w.world->step.players_centre_x = 40.0f;
  s->z = 2.0f;
  s->mode = 1;
  for (int k = 0; k < 60 && s->mode == 1; k++) step(1);
  EXPECT_EQ(s->mode, 4);
  EXPECT_FLOAT_EQ(s->z, 0.0f);
}

// A landing with a landing node in the move data cancels what the jump was doing (its script
// effects, what it holds) and asks for that node; without one nothing is cancelled.
TEST_F(MonsterWalk, LandingCancelsTheJumpsActionWhenItHasALandingNode) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  for (int landing_node : {-1, 2}) {
    s->graph.actions[56] = landing_node;  // action 56: landing
    s->script_effect_live = 0x5;
    s->holds[HOLD_REQUESTED_NODE] = 0;
    s->z = 0.0f;  // at the street: the fall ends in this step
    s->velocity[2] = 0.0f;
    s->mode = 1;
    monster_step(s, w.world, DT, 0);
    ASSERT_EQ(s->mode, 4);
    EXPECT_EQ(s->holds[HOLD_REQUESTED_NODE], landing_node + 1);
    EXPECT_EQ(s->script_effect_live, landing_node >= 0 ? 0u : 0x5u) << landing_node;
  }
}

// The tail: each step hands the animation row the slot's tail record and its step time, and a
// node start ramps the tail toward the node's target over the node's blend-in time.
TEST_F(MonsterWalk, StepFeedsTheTailAndANodeStartRampsIt) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  monster_step(s, w.world, DT, 0);
  EXPECT_EQ(w.world->scene.monster_rows[0].tail, &s->tail);
  EXPECT_FLOAT_EQ(s->tail.pending_time, DT);
  MoveGraphNode* n = &s->graph.nodes[s->player.node];
  n->tail_target = 0.75f;
  n->blend_in = 0.5f;
  monster_start_node_clip(s, w.world);
  EXPECT_FLOAT_EQ(s->tail.ramp_target, 0.75f);
  EXPECT_FLOAT_EQ(s->tail.ramp_time_left, 0.5f);
  monster_setup(s, w.world);  // a new block starts the tail afresh
  EXPECT_EQ(s->tail.ramp_target, 0.0f);
  EXPECT_EQ(s->tail.pending_time, 0.0f);
}

// A monster out of health dies at its next node change: the death is asked for like any action,
// so a move data with a death node cancels what the monster was doing; a shrunken monster
// (below 0.3) asks for no new move but is dead all the same.
TEST_F(MonsterWalk, DeathAtANodeChangeCancelsTheActionWhenTheGraphHasADeathNode) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  struct Case {
    int death_node;
    float scale;
    int requested, live_after;
  } cases[] = {{0, 1.0f, 67, 0}, {-1, 1.0f, 67, 0x3}, {0, 0.2f, -1, 0x3}};
  for (const Case& c : cases) {
    s->graph.actions[67] = c.death_node;  // action 67: death
    s->health = 0.0f;
    s->dead = 0;
    s->scale = c.scale;
    s->requested_action = -1;
    s->script_effect_live = 0x3;
    // The stick walks from Idle or stops the walk: the graph changes node by itself.
    s->input.left_y = s->player.node == 0 ? -1.0f : 0.0f;
    const int node = s->player.node;
    for (int k = 0; k < 120; k++) {
      monster_step(s, w.world, DT, 1);
      if (s->player.node != node) break;
      monster_step(s, w.world, DT, 0);
    }
    ASSERT_NE(s->player.node, node);
    EXPECT_EQ(s->dead, 1) << c.death_node << " " << c.scale;
    EXPECT_EQ(s->requested_action, c.requested) << c.death_node << " " << c.scale;
    EXPECT_EQ(s->script_effect_live, (uint32_t)c.live_after) << c.death_node << " " << c.scale;
  }
}

// A monster falling into a basin lands on its floor and dents the water where it came down.
TEST_F(MonsterWalk, FallIntoWaterLandsOnTheBasinFloorAndSplashes) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  WorldScene* scene = &w.world->scene;
  WaterSurface* water = test_basin(0.0f);
  ASSERT_NE(water, nullptr);
  scene->water[0] = water;
  scene->water_count = 1;
  const int n = water->vertex_columns * water->vertex_rows;
  s->z = 1.5f;
  s->mode = 1;
  s->velocity[2] = -20.0f;
  for (int k = 0; k < 60 && s->mode == 1; k++) step(1);
  EXPECT_EQ(s->mode, 4);
  EXPECT_FLOAT_EQ(s->z, water_height_at(water, s->x, s->y));  // the floor, 1 below the street
  float lowest = 0.0f;
  for (int i = 0; i < n; i++) lowest = std::fmin(lowest, water->heights[0][i]);
  EXPECT_LT(lowest, -0.1f);
  water_destroy(water);
  scene->water[0] = nullptr;
  scene->water_count = 0;
}

// A node playing its own clip is as far through the clip as its time says, at the clip's own
// length (the sample walk lasts 0.8 s): the clock the animation is synced to follows it.
TEST_F(MonsterWalk, ANodesClipTimeIsScaledByItsClipsLength) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  s->input.left_y = -1.0f;
  step(1, 20);
  ASSERT_EQ(std::string(s->graph.nodes[s->player.node].name), "Walk");
  ModelInstance* inst = nullptr;
  ASSERT_NE(mslot_usable(&w.world->scene, 0, &inst), nullptr);
  ASSERT_EQ(inst->own_clip_active, 1);
  ASSERT_FLOAT_EQ(inst->own_clip.duration, 0.8f);
  ASSERT_GT(s->player.time, 0.0f);
  monsters_sync_clip_time(s, 1, w.world, 0.25);
  const float share = s->player.time * s->graph.nodes[s->player.node].rate;
  EXPECT_NEAR(inst->own_clip_time_offset + 0.25f, share * 0.8f, 1e-5f);
}

// The sample monster with a walk whose root strides 4 ahead over the clip, and a Walk node
// that neither steers nor carries root motion, but bakes its root at the end.
struct MonsterRootWalk : MonsterWalk {
  void SetUp() override {
    ForgeCharacter c = forge_sample_character("Bruntle");
    for (ForgeCharClip& clip : c.clips) {
      if (clip.name != "walk") continue;
      if (clip.tracks.empty()) clip.tracks.resize(1);
      const float* rest = c.bones[0].position;
      clip.tracks[0].positions = {{0.0f, {rest[0], rest[1], rest[2]}}, {1.0f, {rest[0], rest[1] + 4.0f, rest[2]}}};
    }
    std::vector<ForgeArchiveFile> f;
    forge_character_files(c, 0, &f);
    w.open(f);
  }
};

// Leaving such a node moves the monster to where its root had got to, so the body does not
// jump back when the next clip starts at its own root.
TEST_F(MonsterRootWalk, ANodeChangeCarriesTheOldRootOver) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  ASSERT_EQ(std::string(s->graph.nodes[1].name), "Walk");
  s->graph.nodes[1].flags = 0x8 | 0x40000;
  s->input.left_y = -1.0f;
  step(1, 20);
  ASSERT_EQ(s->player.node, 1);
  EXPECT_NEAR(s->y, 0.0f, 1e-4f);  // no steering and no root motion while it walks
  s->input.left_y = 0.0f;
  for (int k = 0; k < 30 && s->player.node == 1; k++) step(1);
  ASSERT_EQ(s->player.node, 0);
  // About a third of the clip had played: the root was some 1.3 ahead.
  EXPECT_GT(s->y, 0.5f);
  EXPECT_LT(s->y, 4.0f);
  EXPECT_NEAR(s->x, 0.0f, 1e-3f);
  EXPECT_NEAR(s->heading, 0.0f, 0.5f);
}

// A node that ends within a step bakes its root where the node ends, not a step's worth past
// it: the walk's 0.8 s at rate 1 end 0.64 s into its 0.8 s clip, 4/5 of the stride of 4, and
// the monster stands there less the root of the clip that starts again.
TEST_F(MonsterRootWalk, ANodeEndingInAStepBakesItsRootAtItsEnd) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  s->graph.nodes[1].flags = 0x8 | 0x40000;
  s->energy_state.multiplier = 1.3f;  // the steps do not land on the node's end
  s->input.left_y = -1.0f;
  float was = -1.0f, y = 0.0f;
  int k = 0;
  for (; k < 200; k++) {
    was = s->player.node == 1 ? s->player.time : -1.0f;
    y = s->y;
    step(1);
    if (was >= 0.0f && s->player.node == 1 && s->player.time < was) break;
  }
  ASSERT_LT(k, 200);
  ASSERT_GT(s->player.time, 0.0f);  // the step went past the end
  EXPECT_EQ(y, 0.0f);               // nothing moved the monster before
  EXPECT_NEAR(s->y + s->start_root[1], 3.2f, 1e-4f);
}

// The animation hints hold the root at the node's start root on the axes the monster's place
// carries (0x40 x, 0x80 y, 0x80000 z) and hand over the clip's root turn.
TEST_F(MonsterRootWalk, AnimationHintsHoldTheCarriedRootAxes) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  s->graph.nodes[1].flags = 0x8 | 0x80 | 0x80000;
  s->input.left_y = -1.0f;
  step(1, 20);
  ASSERT_EQ(s->player.node, 1);
  monster_animation_hints(s, w.world);
  ModelInstance* inst = nullptr;
  ASSERT_NE(mslot_usable(&w.world->scene, 0, &inst), nullptr);
  EXPECT_EQ(inst->root_override_mask, 2u | 4u);
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(inst->root_override[i], s->start_root[i]);
  EXPECT_FLOAT_EQ(inst->root_turn, 0.0f);
}

// The collision push-out waits while a flow sequence plays: a monster standing inside a
// building's box is put out of it only in play.
TEST_F(MonsterWalk, PushOutWaitsWhileAFlowSequencePlays) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  const float lo[3] = {-10, 0, 0}, hi[3] = {10, 20, 10};
  collworld_add_block(&w.world->collision, lo, hi, 0, 1, 0, collider_id(COLLIDER_BUILDING, 0));
  collworld_finish(&w.world->collision);
  std::unique_ptr<FlowDirector> flow(new FlowDirector{});
  w.world->flow = flow.get();
  for (int sequence : {1, 0}) {
    flow->seq_playing = sequence;
    s->x = 0.0f;
    s->y = 1.0f;  // just behind the front wall
    step(1);
    if (sequence)
      EXPECT_FLOAT_EQ(s->y, 1.0f);
    else
      EXPECT_LT(s->y, 0.0f);
  }
  w.world->flow = nullptr;
}

// A monster pushed out of an object lets go of both feet: a foot planted the ordinary way, and
// a foot that keeps its planted bit after the pull toward it has forgotten the planted index.
TEST_F(MonsterWalk, PushedOutOfAnObjectTheFeetLetGo) {
  add_players(1);
  MonsterSlot* s = &slots[0];
  BoundingVolume v;
  const Vec3 lo = {-2, -2, 0}, hi = {2, 2, 8}, at = {0, 0, 0};
  coll_make_box(&v, &lo, &hi);
  BodyPose pose;
  pose_from_yaw(&pose, 0.0f, &at);
  collworld_add_body(&w.world->collision, &v, &pose, PushOutMonsters | COLL_BODY, collider_id(COLLIDER_STREET, 0), 0);
  collworld_finish(&w.world->collision);
  for (int index : {1, -1}) {
    s->x = 0.5f;
    s->y = 0.0f;
    s->feet.planted = index;
    s->feet.feet[1].flags |= FOOT_PLANTED;
    s->feet.feet[1].target_weight = 1.0f;
    step(1);
    ASSERT_GT(s->x, 2.0f) << index;  // put out of the box
    EXPECT_EQ(s->feet.feet[1].flags & FOOT_PLANTED, 0u) << index;
    EXPECT_FLOAT_EQ(s->feet.feet[1].target_weight, 0.0f) << index;
    EXPECT_EQ(s->feet.planted, -1) << index;
  }
}

TEST_F(MonsterWalk, TwoMonstersInOneSpotAreSeparatedAlongX) {
  add_players(2, 5.0f, 5.0f);
  step(2);
  EXPECT_NEAR(slots[0].x, 5.0f + 25.0f * DT, 1e-4f);
  EXPECT_NEAR(slots[1].x, 5.0f - 25.0f * DT, 1e-4f);
  step(2, 120);
  const float d = std::hypot(slots[0].x - slots[1].x, slots[0].y - slots[1].y);
  EXPECT_GE(d, 8.0f - 1e-3f);  // two body radii of 4
}

// A fresh world and two monsters walked with the same input, the move log read back.
std::string logged_run() {
  struct Run : MonsterWalk {
    void TestBody() override {}
  } t;
  t.SetUp();
  t.add_players(2, 0.0f, 0.0f);
  t.slots[1].x = 10.0f;
  rng_set_seed(RNG_START_STATE);
  char path[] = "/tmp/movelogXXXXXX";
  FILE* f = fdopen(mkstemp(path), "w");
  move_log_open(f, 2, 0);
  t.slots[0].input.left_y = -1.0f;
  t.slots[1].input.left_x = 1.0f;
  t.step(2, 90);
  t.slots[0].input.left_y = 0.0f;
  t.step(2, 30);
  move_log_open(nullptr, 0, 0);
  fclose(f);
  std::string text;
  if (FILE* r = fopen(path, "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, r)) > 0) text.append(buf, n);
    fclose(r);
  }
  remove(path);
  t.TearDown();
  return text;
}

// A move log that cannot take its lines (a full disk; a file past the process's size limit):
// one line on standard error names the file and the reason, nothing more is written, the close
// reports the failure and a file cut short leaves its name for "<path>.partial".
TEST(MonsterMoveLog, LogThatCannotBeWrittenSaysWhyAndLeavesNoFileUnderItsName) {
  struct MoveLogWalk : MonsterWalk {
    void TestBody() override {}
  };
  ForgeTempDir dir("movelogfail");
  const std::string file = dir / "m.log";
  for (const ForgeLogFailure& c : forge_log_failures(file)) {
    SCOPED_TRACE(c.name);
    MoveLogWalk t;
    t.SetUp();
    t.add_players(1, 0.0f, 0.0f);
    FILE* f = fopen(c.path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ForgeFileSizeLimit full(4096);
    ASSERT_TRUE(full.on);
    testing::internal::CaptureStderr();
    move_log_open(f, 1, 0, c.path.c_str());
    t.step(1, 60);
    const int closed = move_log_close();
    full.release();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(closed, -1);
    EXPECT_NE(move_log()->error, 0);
    if (c.path == file) {
      struct stat st;
      EXPECT_NE(stat(file.c_str(), &st), 0);
      ASSERT_EQ(stat((file + ".partial").c_str(), &st), 0);
      EXPECT_LE(st.st_size, 4096);
    }
    move_log_open(nullptr, 0, 0);
    t.TearDown();
  }
}

TEST(MonsterMoveLog, LinesInTheirFormatsAndTheSameInputGivesTheSameLog) {
  const std::string first = logged_run();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.rfind("R 1 pm ", 0), 0u);
  int f_lines = 0, b_lines = 0, r_lines = 0;
  size_t pos = 0;
  while (pos < first.size()) {
    const size_t end = first.find('\n', pos);
    const std::string line = first.substr(pos, end - pos);
    r_lines += line[0] == 'R';
    f_lines += line[0] == 'F';
    b_lines += line[0] == 'B';
    pos = end + 1;
  }
  EXPECT_EQ(r_lines, 120);
  EXPECT_EQ(f_lines, 120);
  EXPECT_EQ(b_lines, 120);
  EXPECT_NE(first.find("\nF 1 dt 0.016667 sp 1.0000 st 0 t 0.000000 pick -1 wait 0 btn 0 lx 0.000000 ly -1.000000 "
                       "hp 200.000 en 0.000 mode 0 mir 0 pos 0.0000 0.0000 0.0000 rot 1.0000 0.0000 -0.0000 1.0000 "
                       "vel 0.000 0.000 0.000 np 2 nb 0 ai 0 frm 1.000000 0.000000 0.000000 1.000000\n"),
            std::string::npos);
  EXPECT_NE(first.find("\nB 1 p 1 n 1 st 0 t 0.000000 pick -1 wait 0 hp 200.000 en 0.000 mode 0 mir 0 "
                       "pos 10.0000 0.0000 0.0000 rot 1.0000 0.0000 -0.0000 1.0000 ai 0\n"),
            std::string::npos);
  EXPECT_EQ(logged_run(), first);
}

}  // namespace
