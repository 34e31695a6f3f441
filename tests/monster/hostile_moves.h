// The sample block played with move data (and the sample monster's character) edited by each
// test: frames run as the main loop runs them.
#pragma once
#include "game/game_animate.h"
#include "game/world_step.h"
#include "monster/attacks.h"
#include "monster/node_clip.h"
#include "tests/monster/sample_block.h"
#include "world/flow_director.h"

#include <functional>
#include <vector>

// The sample graph's first nodes and the buttons that enter them.
enum { IDLE, WALK, TURN, PUNCH, JUMP };
constexpr int SQUARE = 16, CROSS = 14, CIRCLE = 15;

// The node's events followed by `extra` (a node's events lie together in the table).
inline void add_events(ForgeMoveGraph* g, size_t node, const std::vector<ForgeMoveEvent>& extra) {
  ForgeMoveNode& n = g->nodes[node];
  std::vector<ForgeMoveEvent> all(g->events.begin() + n.event_first, g->events.begin() + n.event_first + n.event_count);
  all.insert(all.end(), extra.begin(), extra.end());
  n.event_first = (uint16_t)g->events.size();
  n.event_count = (uint16_t)all.size();
  g->events.insert(g->events.end(), all.begin(), all.end());
}

struct HostileMoves : SampleBlockGameOnDemand {
  static constexpr float DT = 1.0f / 30.0f;
  double clock = 0.0;
  void play(const std::function<void(ForgeMoveGraph*)>& edit, int players = 1, int bots = 0,
            const ForgeSampleCityExtras& extras = {}) {
    edit_moves = edit;
    loaded = true;
    load(players, bots, false, extras);
  }
  Game* game() { return &g_game.play; }
  World* world() { return &g_game.play.world; }
  MonsterSlot* slot(int k) { return &g_game.play.slots[k]; }
  // Frames as the main loop runs them: the world step, the clip times and the animation pass,
  // the attack spheres.
  void frames(int n, float dt = DT) {
    for (int i = 0; i < n; i++) {
      world_step(game(), dt, 0.75f);
      clock += dt;
      monsters_sync_clip_time(g_game.play.slots, world()->player_count, world(), 0.0);
      instances_animate(game(), clock);
      monsters_apply_attacks(g_game.play.slots, world()->player_count, world(), 0);
    }
  }
  // Frames past the block's intro, which places the monsters and holds them in their first move.
  void until_play() {
    for (int i = 0; i < 60 * 30 && flow_state(world()->flow) != FLOW_PLAY; i++) frames(1);
    ASSERT_EQ(flow_state(world()->flow), FLOW_PLAY);
  }
};
