// Two sample monsters trading blows: the attacker's fist sphere swept against the victim's
// body spheres over one step, each blow counted once, the victim's reaction and damage.
#include "monster/attacks.h"
#include "monster/blows.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "monster/script_events.h"
#include "tests/world/character_fixture.h"
#include "world/flow_director.h"
#include "world/world_animate.h"

#include <cmath>
#include <memory>

namespace {

struct Blows : ::testing::Test {
  CharacterWorld w;
  std::unique_ptr<MonsterSlot[]> slots{new MonsterSlot[GAME_MAX_PLAYERS]{}};

  void SetUp() override {
    std::vector<ForgeArchiveFile> f;
    forge_character_files(forge_sample_character("Bruntle"), 0, &f);
    w.open(f);
    for (int i = 0; i < 2; i++) {
      ASSERT_EQ(w.spawn("Bruntle", -1, 0, 0, 0), i);
      MonsterSlot* s = &slots[i];
      s->player_index = i;
      s->monster_index = 0;
      monster_setup(s, w.world);
      ASSERT_EQ(s->set_up, 1);
    }
    w.world->player_count = 2;
    instances_update(&w.world->scene, 0.0, 0);  // the rest pose gives the node matrices
  }
  void TearDown() override {
    for (int i = 0; i < GAME_MAX_PLAYERS; i++) monster_release(&slots[i]);
  }
  // Monster 0's punch on: the sample attack (strength 10, every player, both sides).
  void punch_on(int side_mask = 6) {
    const MoveGraphNode* punch = &slots[0].graph.nodes[3];
    MoveEvent e = punch->events[0];
    e.words[0].i = side_mask;
    monster_script_event(&slots[0], w.world, &e);
  }
  void place(int i, float x, float y, float heading) {
    slots[i].x = x;
    slots[i].y = y;
    slots[i].heading = heading;
  }
  void trade() { monsters_trade_blows(slots.get(), 2, w.world); }
};

// The fist (left forearm, 3.2 to the left, 7 up) and the victim's lower sphere (radius 5, 6 up)
// never overlap at either end of the step, yet pass through each other in between.
TEST_F(Blows, SweptSpheresHitOncePerAttackAndTheVictimReacts) {
  punch_on();
  place(0, 0, 0, 0);
  place(1, -23.2f, 3, 180);
  trade();  // the previous centres: the victim 20 to the left of the fist
  EXPECT_FLOAT_EQ(slots[1].health, 200);
  place(1, 16.8f, 3, 180);  // 20 to the right
  trade();
  EXPECT_FLOAT_EQ(slots[1].health, 190);
  EXPECT_EQ(slots[0].attacks[0].hit_mask, 0x2);
  EXPECT_GT(std::hypot(slots[1].velocity[0], slots[1].velocity[1]), 0.0f);  // knocked back

  // The same attack does not land twice, even with the spheres overlapping.
  place(1, -3.2f, 3, 180);
  trade();
  trade();
  EXPECT_FLOAT_EQ(slots[1].health, 190);
  // Filled again by a new attack event, it lands again.
  punch_on();
  trade();
  EXPECT_FLOAT_EQ(slots[1].health, 180);
}

TEST_F(Blows, SideMaskRangeAndNoDamageCheat) {
  struct Case {
    const char* what;
    int side_mask;
    float vx, vy;
    unsigned cheat;
    float health;
    int hit_mask;
    int sequence = 0;
  } cases[] = {
      {"in front, front attack", 2, -3.2f, 3, 0, 190, 0x2},
      {"in front, behind-only attack", 4, -3.2f, 3, 0, 200, 0},
      {"no damage: the contact is recorded", 6, -3.2f, 3, ENERGY_CHEAT_NO_DAMAGE, 200, 0x2},
      {"past 40 units", 6, -3.2f, 40.2f, 0, 200, 0},
      {"while a sequence plays", 6, -3.2f, 3, 0, 200, 0, 1},
  };
  std::unique_ptr<FlowDirector> flow(new FlowDirector{});
  FlowDirector* const own_flow = w.world->flow;
  for (const Case& c : cases) {
    slots[1].health = 200;
    slots[1].dead = 0;
    slots[1].requested_action = -1;
    slots[1].energy_state.cheat_flags = c.cheat;
    place(0, 0, 0, 0);
    place(1, c.vx, c.vy, 180);
    slots[0].previous_centre_count = slots[1].previous_centre_count = 0;
    punch_on(c.side_mask);
    flow->seq_playing = c.sequence;
    w.world->flow = c.sequence ? flow.get() : own_flow;
    trade();
    w.world->flow = own_flow;
    EXPECT_FLOAT_EQ(slots[1].health, c.health) << c.what;
    EXPECT_EQ(slots[0].attacks[0].hit_mask, c.hit_mask) << c.what;
  }
}

}  // namespace
