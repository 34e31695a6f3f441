// The reaction a hit asks of a monster: by hit type, movement mode, side and the push's lift;
// a hit taken choosing it; the pad rumble of hits and the rage banner.
#include "military/hit_reactions.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "monster/player_input.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

TEST(HitReactions, ByTypeModeSideAndLift) {
  struct Case {
    int type, mode, behind;
    float push[3];
    int reaction;
    float push_after[3];
  } cases[] = {
      {1, 0, 1, {0, 0, 1}, 28, {0, 0, 1}},       // lifted from behind: 1 + 3 + 24
      {1, 0, 0, {0, 0, -2}, 19, {0, 0, -2}},     // knocked down: 1 + 18
      {2, 0, 0, {1, 0, 0}, 71, {1, 0, 0}},       // heavy along the ground
      {2, 5, 1, {1, 0, 0}, 72, {1, 0, 0}},
      {2, 0, 0, {1, 0, 0.5f}, 2, {1, 0, 0.5f}},  // heavy with some lift: the plain reaction
      {0, 0, 1, {0, 0, 0}, 3, {0, 0, 0}},        // no push: type, + 3 from behind
      {3, 1, 0, {0, 0, 0}, 43, {0, 0, 0}},       // airborne
      {3, 1, 1, {0, 0, 0}, 45, {0, 0, 0}},
      {0, 2, 0, {0, 0, 0}, 42, {0, 0, 0}},
      {0, 2, 1, {0, 0, 0}, 44, {0, 0, 0}},
      {3, 4, 0, {2, 4, 6}, 54, {1, 2, 3}},       // landed: the push halved
      {3, 3, 0, {2, 4, 6}, -1, {2, 4, 6}},
      {4, 0, 0, {0, 0, 1}, -1, {0, 0, 1}},
      {-1, 0, 0, {0, 0, 1}, -1, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    float push[3] = {c.push[0], c.push[1], c.push[2]};
    EXPECT_EQ(hit_reaction_index(c.type, push, c.mode, c.behind), c.reaction)
        << c.type << " mode " << c.mode << " behind " << c.behind;
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(push[i], c.push_after[i]);
  }
}

TEST(HitReactions, SideOfHeading) {
  const float p[2] = {0, 0};
  const float ahead[2] = {0, 5}, behind[2] = {0, -5}, level[2] = {5, 0};
  EXPECT_EQ(side_of_heading(p, 0.0f, ahead), 0);
  EXPECT_EQ(side_of_heading(p, 0.0f, behind), 1);
  EXPECT_EQ(side_of_heading(p, 0.0f, level), 0);
  EXPECT_EQ(side_of_heading(p, 3.14159265f, ahead), 1);
}

// A hit taken asks for its reaction: a blow from behind while landed halves the velocity the
// blow gave and asks for the landed reaction.
TEST(HitReactions, HitTakenRequestsTheReaction) {
  std::unique_ptr<MonsterSlot> s(new MonsterSlot{});
  s->set_up = 1;
  s->scale = 1.0f;
  s->health = 100.0f;
  s->requested_action = -1;
  s->mode = 4;
  const float blow[3] = {0, 8, 4};
  const float from[3] = {0, -10, 0};
  monster_take_hit(s.get(), nullptr, "tank", 5.0f, 1, blow, from);
  EXPECT_EQ(s->requested_action, 54);
  EXPECT_FLOAT_EQ(s->velocity[1], 4.0f);
  EXPECT_FLOAT_EQ(s->velocity[2], 2.0f);
  EXPECT_FLOAT_EQ(s->health, 95.0f);
  // Kind 4 asks for nothing.
  s->requested_action = -1;
  s->mode = 0;
  monster_take_hit(s.get(), nullptr, "tank", 1.0f, 4, blow, from);
  EXPECT_EQ(s->requested_action, -1);
}

// Medium and heavy hits rumble a human player's pad, for 0.4 and 0.8 s; light hits, computer
// players and pads without rumble do not. A rage start shows the rage banner.
struct Rumble {
  int player;
  float strength, seconds;
};
std::vector<Rumble> g_rumbles;
int g_rumble_usable = 1, g_banners = 0;
// The game's side: it rumbles only while the pads may.
void rumble(void*, int player, float strength, float seconds) {
  if (g_rumble_usable) g_rumbles.push_back({player, strength, seconds});
}
void rage_banner(void*) { g_banners++; }
const MonsterHostOps k_host{rage_banner, rumble, nullptr};

TEST(HitReactions, HitsRumbleAHumanPlayersPadAndRageShowsItsBanner) {
  World* w = (World*)calloc(1, sizeof(World));
  w->player_count = 2;
  const struct {
    int kind, computer, usable;
    float seconds;  // 0: no rumble
  } cases[] = {{1, 0, 1, 0.4f}, {2, 0, 1, 0.8f}, {0, 0, 1, 0}, {3, 0, 1, 0}, {2, 1, 1, 0}, {2, 0, 0, 0}};
  for (const auto& c : cases) {
    std::unique_ptr<MonsterSlot> s(new MonsterSlot{});
    s->host = &k_host;
    s->player_index = 1;
    s->health = 100.0f;
    s->requested_action = -1;
    s->control_kind = c.computer ? CONTROL_COMPUTER : CONTROL_PAD;
    g_rumble_usable = c.usable;
    g_rumbles.clear();
    const float push[2] = {0, 0};
    monster_apply_hit(s.get(), w, "tank", 1.0f, c.kind, -1, push, 0);
    if (c.seconds == 0) {
      EXPECT_TRUE(g_rumbles.empty()) << c.kind << c.computer << c.usable;
      continue;
    }
    ASSERT_EQ(g_rumbles.size(), 1u) << c.kind;
    EXPECT_EQ(g_rumbles[0].player, 1);
    EXPECT_FLOAT_EQ(g_rumbles[0].strength, 0.7529412f);
    EXPECT_FLOAT_EQ(g_rumbles[0].seconds, c.seconds);
  }
  std::unique_ptr<MonsterSlot> s(new MonsterSlot{});
  s->host = &k_host;
  s->health = 100.0f;
  s->requested_action = -1;
  g_banners = 0;
  w->player_count = 1;  // the one monster: nobody else's rage holds it back
  monster_add_health_energy(s.get(), w, 0.0f, 100.0f);
  EXPECT_EQ(s->energy_state.raging, 1);
  EXPECT_EQ(g_banners, 1);
  free(w);
}

}  // namespace
