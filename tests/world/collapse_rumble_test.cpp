// The buildings stage of the world step with its collapse rumble: a building that goes from
// about to fall to falling rumbles the pads of the human players standing on it, once.
#include "game/monster_blows.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The modules as the rumble sees them: building states before and after the update, the
// building under each player (-1 for a computer player), and the rumbles asked for.
struct Scripted {
  std::vector<uint8_t> before, after;
  int updated = 0;
  int usable = 1;
  int footing[WORLD_MAX_PLAYERS] = {-1, -1, -1, -1};
  std::vector<int> rumbled;
  float strength = 0.0f, seconds = 0.0f;
};

Scripted* of(void* user) { return (Scripted*)user; }

int states(void* user, uint8_t* out, int max) {
  const std::vector<uint8_t>& s = of(user)->updated ? of(user)->after : of(user)->before;
  int n = 0;
  for (; n < (int)s.size() && n < max; n++) out[n] = s[(size_t)n];
  return n;
}
void update(void* user, float) { of(user)->updated++; }
int usable(void* user) { return of(user)->usable; }
void rumble(void* user, int player, float strength, float seconds) {
  of(user)->rumbled.push_back(player);
  of(user)->strength = strength;
  of(user)->seconds = seconds;
}
int footing(void* user, int slot) { return of(user)->footing[slot]; }

struct CollapseRumble : ::testing::Test {
  World* w = (World*)calloc(1, sizeof(World));
  Scripted s;
  void SetUp() override {
    w->player_count = 3;
    w->modules.buildings_update = update;
    w->modules.building_states = states;
    w->modules.pads_rumble_usable = usable;
    w->modules.pad_rumble = rumble;
    w->modules.monster_footing = footing;
    w->modules.user = &s;
  }
  void TearDown() override { free(w); }
};

TEST_F(CollapseRumble, AFallingBuildingRumblesTheHumansOnIt) {
  struct Case {
    const char* what;
    std::vector<uint8_t> before, after;
    int usable;
    int footing[3];
    std::vector<int> rumbled;
  } cases[] = {
      {"the players on the falling building", {1, 4, 4}, {1, 5, 4}, 1, {1, 2, 1}, {0, 2}},
      {"still about to fall", {4}, {4}, 1, {0, -1, -1}, {}},
      {"falling before the update", {5}, {5}, 1, {0, -1, -1}, {}},
      {"a computer player's or nobody's footing", {4, 4}, {5, 5}, 1, {-1, -1, -1}, {}},
      {"pads that may not rumble", {4}, {5}, 0, {0, 0, 0}, {}},
      {"two buildings in building order", {4, 4}, {5, 5}, 1, {1, 0, -1}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s = Scripted{};
    s.before = c.before;
    s.after = c.after;
    s.usable = c.usable;
    for (int p = 0; p < 3; p++) s.footing[p] = c.footing[p];
    world_step_buildings(w, 1.0f / 30.0f);
    EXPECT_EQ(s.updated, 1);
    EXPECT_EQ(s.rumbled, c.rumbled);
    if (!c.rumbled.empty()) {
      EXPECT_FLOAT_EQ(s.strength, 0.7529412f);
      EXPECT_FLOAT_EQ(s.seconds, 2.0f);
    }
  }
}

TEST_F(CollapseRumble, OnlyTheFirstBuildingsAreWatched) {
  s.before.assign(WORLD_RUMBLE_BUILDINGS + 1, 4);
  s.after.assign(WORLD_RUMBLE_BUILDINGS + 1, 4);
  s.after[WORLD_RUMBLE_BUILDINGS] = 5;
  s.footing[0] = WORLD_RUMBLE_BUILDINGS;
  world_step_buildings(w, 1.0f / 30.0f);
  EXPECT_TRUE(s.rumbled.empty());
  // Without buildings the update runs alone.
  s = Scripted{};
  world_step_buildings(w, 1.0f / 30.0f);
  EXPECT_EQ(s.updated, 1);
}

}  // namespace
