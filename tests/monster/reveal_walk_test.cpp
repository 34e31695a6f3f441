// The reveal walk's script: the commands a find queues, the generator's timeline and the way
// off the block, the runner on the hidden monster's slot, and the end that hides it again.
#include "monster/monster_slot.h"
#include "monster/reveal_walk.h"
#include "monster/reveals.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<RevealCommand> drain(RevealWalk* w) {
  RevealCommand out[REVEAL_WALK_COMMANDS];
  const int n = revealwalk_pop(w, out, REVEAL_WALK_COMMANDS);
  return std::vector<RevealCommand>(out, out + n);
}

// A world with no loaded block whose reveal slot is 1, and the game's four slots.
struct WalkFixture : ::testing::Test {
  World* world = (World*)calloc(1, sizeof(World));
  MonsterSlot* slots = (MonsterSlot*)calloc(4, sizeof(MonsterSlot));
  RevealWalk walk{};
  void SetUp() override {
    world->reveal_slot = 1;
    slots[1].scale = 1.0f;
    slots[1].hidden_slot = 1;
    monster_energy_init(&slots[1].energy_state);
  }
  void TearDown() override {
    free(world);
    free(slots);
  }
  RevealState state{};
  void run() { reveal_run_commands(&walk, &state, slots, 4, world); }
};

}  // namespace

TEST(RevealWalk, StartQueuesTheEntrance) {
  RevealWalk w{};
  w.count = 9;
  const float at[3] = {4.0f, 12.0f, 3.0f};
  revealwalk_start(&w, 1, at);
  EXPECT_EQ(w.active, 1);
  EXPECT_EQ(w.running, 1);
  const std::vector<RevealCommand> c = drain(&w);
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].kind, REVEAL_CMD_PLACE);
  EXPECT_FLOAT_EQ(c[0].y, 12.0f);
  EXPECT_EQ(c[1].kind, REVEAL_CMD_PLANNER);
  EXPECT_STREQ(c[2].name, "Ground_Idle");
  EXPECT_EQ(c[3].kind, REVEAL_CMD_SCALE);
  EXPECT_FLOAT_EQ(c[3].a, 0.1f);
  EXPECT_FLOAT_EQ(c[4].b, 1.0f);
  for (const RevealCommand& k : c) EXPECT_EQ(k.slot, 1);

  revealwalk_start(&w, -1, at);
  EXPECT_EQ(w.active, 0);
  EXPECT_EQ(w.count, 0);
}

TEST(RevealWalk, GeneratorTimelineAndTheWayOff) {
  struct Case {
    float camera_x;
    float expected_x;
  } cases[] = {{5.0f, -100.0f}, {0.0f, 100.0f}, {-5.0f, 100.0f}};  // monster at x = 0
  for (const Case& k : cases) {
    RevealWalk w{};
    revealwalk_start(&w, 1, nullptr);
    drain(&w);
    std::vector<std::pair<int, RevealCommand>> seen;  // (generator step, command)
    for (int step = 0; step < 40; step++) {
      revealwalk_update(&w, 0.25f, 0.0f, k.camera_x);
      for (const RevealCommand& c : drain(&w)) seen.push_back({step, c});
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, 2);  // phase 0.5: the taunt
    EXPECT_STREQ(seen[0].second.name, "Ground_Taunt");
    EXPECT_EQ(seen[1].first, 16);  // phase 4.0: off the block, then faster
    EXPECT_EQ(seen[1].second.kind, REVEAL_CMD_WALK_TO);
    EXPECT_FLOAT_EQ(seen[1].second.x, k.expected_x) << k.camera_x;
    EXPECT_FLOAT_EQ(seen[1].second.y, -10.0f);
    EXPECT_FLOAT_EQ(seen[1].second.a, 1.0f);
    EXPECT_EQ(seen[2].second.kind, REVEAL_CMD_SPEED);
    EXPECT_FLOAT_EQ(seen[2].second.a, 1.5f);
    EXPECT_EQ(w.running, 0);  // stopped at phase 5.0
    EXPECT_EQ(w.active, 1);   // only the walk's report ends it
  }
}

TEST(RevealWalk, OneGeneratorStepPerCallAndTheCarryIsCapped) {
  RevealWalk w{};
  revealwalk_start(&w, 0, nullptr);
  revealwalk_update(&w, 0.2f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(w.phase, 0.0f);
  revealwalk_update(&w, 3.0f, 0.0f, 0.0f);  // a long step: one phase step, 1 s kept
  EXPECT_FLOAT_EQ(w.phase, 0.25f);
  EXPECT_FLOAT_EQ(w.accumulator, 1.0f);
}

TEST(RevealWalk, FullQueueDropsCommands) {
  RevealWalk w{};
  revealwalk_start(&w, 1, nullptr);
  w.count = REVEAL_WALK_COMMANDS;
  revealwalk_update(&w, 0.25f, 0.0f, 0.0f);
  revealwalk_update(&w, 0.25f, 0.0f, 0.0f);
  revealwalk_update(&w, 0.25f, 0.0f, 0.0f);  // the taunt finds no room
  EXPECT_EQ(w.count, REVEAL_WALK_COMMANDS);
  RevealState s{};
  s.single_player = 1;
  s.pending_slot = 1;
  revealwalk_finish(&w, &s);  // the hide finds no room either
  EXPECT_EQ(w.count, REVEAL_WALK_COMMANDS);
  EXPECT_EQ(w.commands[REVEAL_WALK_COMMANDS - 1].kind, REVEAL_CMD_PLACE);  // the slots keep what they held
  EXPECT_EQ(w.active, 0);
  EXPECT_EQ(s.pending_slot, -1);

  RevealCommand two[2];
  EXPECT_EQ(revealwalk_pop(&w, two, 2), 2);
  EXPECT_EQ(w.count, REVEAL_WALK_COMMANDS - 2);
}

TEST_F(WalkFixture, RunnerPlacesScalesAndHidesTheSlot) {
  const float at[3] = {6.0f, 20.0f, 2.0f};
  revealwalk_start(&walk, 1, at);
  run();
  MonsterSlot* s = &slots[1];
  EXPECT_EQ(s->in_play, 1);
  EXPECT_EQ(s->planner_driven, 1);
  EXPECT_FLOAT_EQ(s->x, 6.0f);
  EXPECT_FLOAT_EQ(s->y, 20.0f);
  EXPECT_FLOAT_EQ(s->z, 2.0f);
  EXPECT_NEAR(s->heading, 180.0f, 1e-3f);
  // A tenth of its size at once, then back to full size over a second.
  EXPECT_FLOAT_EQ(s->scale, 0.1f);
  EXPECT_FLOAT_EQ(s->scale_blend[0], 0.1f);
  EXPECT_FLOAT_EQ(s->scale_blend[1], 1.0f);
  EXPECT_FLOAT_EQ(s->scale_blend[3], 1.0f);

  for (int i = 0; i < 17; i++) {
    revealwalk_update(&walk, 0.25f, s->x, 0.0f);
    run();
  }
  EXPECT_FLOAT_EQ(s->energy_state.multiplier, 1.5f);

  // The walk's go-to reports its end: the runner finishes the walk and its hide command puts
  // the slot out of play.
  state.single_player = 1;
  state.pending_slot = 1;
  s->reveal_walk_done = 1;
  run();
  EXPECT_EQ(walk.active, 0);
  EXPECT_EQ(s->reveal_walk_done, 0);
  EXPECT_EQ(state.pending_slot, -1);
  EXPECT_EQ(s->in_play, 0);
  EXPECT_EQ(s->planner_driven, 0);
  EXPECT_FLOAT_EQ(s->scale, 1.0f);
  EXPECT_FLOAT_EQ(s->energy_state.multiplier, 1.0f);
}

// A clip command whose node the move data lacks still queues its play request, for node -1.
TEST_F(WalkFixture, AClipTheGraphLacksStillQueuesItsRequest) {
  slots[1].set_up = 1;
  slots[1].next_hops_loaded = 1;
  movereq_clear_all(&slots[1].moves);
  revealwalk_start(&walk, 1, nullptr);
  run();
  ASSERT_EQ(slots[1].moves.count, 1);  // "Ground_Idle"
  EXPECT_EQ(slots[1].moves.requests[0].node, -1);
}

TEST_F(WalkFixture, CommandsForAnotherSlotAreIgnored) {
  revealwalk_start(&walk, 2, nullptr);  // not the reveal slot
  run();
  EXPECT_EQ(walk.count, 0);
  EXPECT_EQ(slots[2].in_play, 0);
  EXPECT_EQ(slots[1].in_play, 0);

  // A hide names its own slot; hiding any slot but the reveal slot does nothing.
  slots[1].in_play = 1;
  reveal_hide_slot(slots, 4, world, 2);
  reveal_hide_slot(slots, 4, world, -1);
  EXPECT_EQ(slots[1].in_play, 1);
  reveal_hide_slot(slots, 4, world, 1);
  EXPECT_EQ(slots[1].in_play, 0);
}

TEST_F(WalkFixture, FinishWithoutSinglePlayerQueuesNoHide) {
  revealwalk_start(&walk, 1, nullptr);
  drain(&walk);
  state.pending_slot = 1;
  state.last_revealed = 3;
  revealwalk_finish(&walk, &state);
  EXPECT_EQ(walk.count, 0);
  EXPECT_EQ(state.pending_slot, -1);
  EXPECT_EQ(state.last_revealed, -1);
}
