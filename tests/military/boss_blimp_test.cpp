// The blimp, its generators and its barriers: the reticle and the bursts before and after the
// climb, the single barriers that bring their building down, the powered barriers that their
// generators switch off, the climb, crossings and turns, the zap of a barrier, and the
// generators of a block played again.
#include "military/boss_blimp.h"
#include "military/boss_damage.h"
#include "tests/military/boss_kinds_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

// The five barrier places: two single barriers in front, three powered ones behind.
const float BARRIER_BLOCKS[5][4] = {
    {-25.0f, -5.0f, -10.0f, 7.0f}, {10.0f, -5.0f, 25.0f, 7.0f}, {-5.0f, 10.0f, 5.0f, 20.0f},
    {-25.0f, 10.0f, -10.0f, 20.0f}, {10.0f, 10.0f, 25.0f, 20.0f},
};

// A fixture with the blimp's templates and paths, and barrier buildings at the places asked.
void open_blimp(BossKindsFixture& f, int barriers = 5) {
  forge_boss_template(&f.fp, forge_blimp_template());
  forge_boss_template(&f.fp, forge_generator_template());
  forge_blimp_paths(&f.fp);
  forge_barrier_building(&f.fp, FORGE_BARRIER_BUILDING);
  f.open();
  for (int k = 0; k < barriers; k++) {
    const float* b = BARRIER_BLOCKS[k];
    const int i = f.add_building(b[0], b[1], b[2], b[3], 4);
    f.buildings[i].set = f.set(FORGE_BARRIER_BUILDING);
  }
}

AiObject* blimp(BossKindsFixture& f) {
  AiObject* o = f.make(FORGE_BLIMP_TEMPLATE, 0.0f, -10.0f, 30.0f);
  EXPECT_TRUE(o);
  f.events.clear();
  return o;
}

// A blimp held still at (0, -10, 30) after its climb, its reticle far off, a burst due.
AiObject* climbed_blimp(BossKindsFixture& f) {
  AiObject* o = blimp(f);
  o->motion_mode = AI_MOTION_NONE;
  o->position = vec3(0.0f, -10.0f, 30.0f);
  o->climb_started = 1;
  o->reticle_timer = 1000.0f;
  o->burst_gap = 0.0f;
  return o;
}

int active(const BossKindsFixture& f, int trigger) { return trigger >= 0 && f.m->triggers[trigger].active; }

TEST(BossBlimp, AfterTheClimbAHighMonsterIsPreferredHalfTheTime) {
  int high_picked = 0, other_picked = 0;
  for (uint32_t seed = 1; seed <= 24; seed++) {
    BossKindsFixture f;
    open_blimp(f, 0);
    f.add_monster(-60.0f, 0.0f, 0.0f);
    const int high = f.add_monster(30.0f, 0.0f, 40.0f, "Climb_Side");
    AiObject* o = blimp(f);
    o->climb_started = 1;
    o->reticle_timer = 0.1f;
    rng_set_seed(seed * 2654435u % 2147483647u);
    const int prefer = peek_draw() < 0.5f;
    blimp_think(f.m, o, 0.25f);
    EXPECT_EQ(o->reticle_timer, BLIMP_RETICLE_GAP);
    EXPECT_EQ(o->target_is_point, 1);
    if (prefer) {
      high_picked++;
      EXPECT_EQ(o->target_point.z, 46.0f);  // a climbing monster is aimed 6 above
      EXPECT_EQ(o->target_point.x, 30.0f);
    } else {
      other_picked++;
    }
    f.drain();
    ASSERT_EQ(f.of(AI_EV_START_EFFECT, "Blimp_Reticle").size(), 1u);
    (void)high;
  }
  EXPECT_GT(high_picked, 0);
  EXPECT_GT(other_picked, 0);
}

// A reticle target drawn from exactly 1.0 is the last monster, whose position it then reads.
TEST(BossBlimp, ReticleDrawnFromOneMarksTheLastMonster) {
  BossKindsFixture f;
  open_blimp(f, 0);
  f.add_monster(-20.0f, 0.0f, 0.0f);
  f.add_monster(25.0f, 4.0f, 0.0f);
  AiObject* o = blimp(f);
  o->climb_started = 1;  // no monster up high: the target is drawn
  o->reticle_timer = 0.1f;
  rng_set_seed(SEED_DRAWS_ONE);
  blimp_think(f.m, o, 0.25f);
  EXPECT_EQ(o->reticle_timer, BLIMP_RETICLE_GAP_LOW);
  EXPECT_EQ(o->target_point.x, 25.0f);
  EXPECT_EQ(o->target_point.y, 4.0f);
}

TEST(BossBlimp, BurstsComeEverySecondInAFourSecondWindowWithAMonsterUpHigh) {
  struct Case {
    float high_z;
    float gap, window;
  } cases[] = {{40.0f, 1.0f, 4.0f}, {30.0f, 0.25f, 2.0f}};
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_blimp(f, 0);
    f.add_monster(3.0f, 0.0f, 0.0f);          // below the blimp
    f.add_monster(60.0f, 0.0f, c.high_z);
    AiObject* o = climbed_blimp(f);
    std::vector<float> bursts;
    int count = 0;
    for (float t = 0.25f; t <= 6.0f; t += 0.25f) {
      blimp_think(f.m, o, 0.25f);
      if (o->burst_count > count) {
        bursts.push_back(t);
        EXPECT_EQ(o->burst_window, c.window);
      }
      count = o->burst_count;
    }
    ASSERT_GE(bursts.size(), 3u);
    EXPECT_NEAR(bursts[1] - bursts[0], c.gap, 1e-4f) << c.high_z;
    EXPECT_NEAR(bursts[2] - bursts[1], c.gap, 1e-4f);
  }
}

// After the climb a window holds at most four bursts: a fifth waits for the window to run out.
TEST(BossBlimp, AWindowHoldsAtMostFourBursts) {
  BossKindsFixture f;
  open_blimp(f, 0);
  f.add_monster(3.0f, 0.0f, 0.0f);  // below the blimp, none up high: a burst every quarter second
  AiObject* o = climbed_blimp(f);
  std::vector<float> bursts;
  for (float t = 0.25f; t <= 8.0f; t += 0.25f) {
    const int before = o->burst_count;
    blimp_think(f.m, o, 0.25f);
    if (o->burst_count > 0 && o->burst_count != before) bursts.push_back(t);
    ASSERT_LE(o->burst_count, 4);
  }
  ASSERT_GE(bursts.size(), 6u);
  EXPECT_NEAR(bursts[3] - bursts[0], 0.75f, 1e-4f);
  EXPECT_GE(bursts[4] - bursts[3], 2.0f - 1e-4f);
}

TEST(BossBlimp, BeforeTheClimbReticlesOnlyOverTheFrontStreet) {
  struct Case {
    float x, y;
    int fires;
  } cases[] = {{10.0f, -7.0f, 1}, {10.0f, -6.0f, 0}, {-10.0f, -8.5f, 1}, {-10.0f, -8.0f, 0}, {60.0f, -20.0f, 0}};
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_blimp(f, 0);
    f.add_monster(0.0f, -10.0f, 0.0f, "Walk_Ground");
    AiObject* o = blimp(f);
    o->motion_mode = AI_MOTION_NONE;
    o->position = vec3(c.x, c.y, 30.0f);
    o->reticle_timer = 0.1f;
    blimp_think(f.m, o, 0.25f);
    f.drain();
    EXPECT_EQ(f.of(AI_EV_START_EFFECT, "Blimp_Reticle_Ground").size(), (size_t)c.fires) << c.x << " " << c.y;
    EXPECT_EQ(o->reticle_timer > 0.0f, c.fires == 1);
  }
}

TEST(BossBlimp, SingleBarrierBringsItsBuildingDownOnceBelowAQuarter) {
  struct Case {
    std::vector<float> health;
    int coming_down_at;  // index of the step at which the building starts to come down, -1
    int collapses;
  } cases[] = {
      {{1.0f, 0.3f, 0.2f, 0.1f}, -1, 1},
      {{1.0f, 0.25f}, -1, 1},
      {{1.0f, 0.26f, 0.26f}, -1, 0},
      {{0.2f, 0.1f}, -1, 0},  // already below a quarter when first seen
      {{1.0f, 0.9f}, 1, 1},
  };
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_blimp(f);
    AiObject* o = blimp(f);
    const int first = o->barriers[0].first_trigger;
    ASSERT_TRUE(active(f, first));
    for (size_t i = 0; i < c.health.size(); i++) {
      f.buildings[0].health_ratio = c.health[i];
      f.buildings[0].coming_down = (int)i == c.coming_down_at;
      blimp_think(f.m, o, 0.25f);
    }
    f.drain();
    const auto collapses = f.of(AI_EV_COLLAPSE);
    ASSERT_EQ(collapses.size(), (size_t)c.collapses);
    EXPECT_EQ(active(f, first), c.collapses == 0);
    EXPECT_EQ(o->barriers_collapsed, c.collapses);
    if (c.collapses) {
      EXPECT_EQ(collapses[0].building, 0);
    }
    EXPECT_TRUE(active(f, o->barriers[1].first_trigger));
  }
}

// Each generator powers one half of the barriers behind; only the first half's generator sends
// the blimp on its climb. Its halves go dark also where their buildings hold no trigger.
TEST(BossBlimp, GeneratorDownSwitchesOffItsHalfAndTheFirstHalfStartsTheClimb) {
  struct Case {
    int generator;      // the one that goes down
    uint32_t second;    // whether it powers the second half
    int climbs;
    bool triggers;      // the buildings behind hold their trigger sets
  } cases[] = {{1, BLIMP_GENERATOR_SECOND_HALF, 0, true}, {0, 0u, 1, true}, {0, BLIMP_GENERATOR_SECOND_HALF, 0, true},
               {1, 0u, 1, true}, {0, 0u, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.triggers ? "with triggers" : "without triggers");
    BossKindsFixture f;
    open_blimp(f);
    if (!c.triggers)
      for (int k = 2; k < AI_BLIMP_BARRIERS; k++) f.buildings[k].set = PropertySet{};
    AiObject* o = blimp(f);
    o->generator_flags[c.generator] = c.second;
    o->generator_flags[1 - c.generator] = c.second ^ BLIMP_GENERATOR_SECOND_HALF;
    f.base.play_values[c.generator] = 1;
    std::vector<int> dark, lit;
    for (int k = 2; k < AI_BLIMP_BARRIERS; k++) {
      const BlimpBarrier& b = o->barriers[k];
      dark.push_back(c.second ? b.second_effect : b.first_effect);
      lit.push_back(c.second ? b.first_effect : b.second_effect);
    }
    blimp_think(f.m, o, 0.25f);
    EXPECT_EQ(o->generators_down, 1);
    f.drain();
    std::vector<int> stopped;
    for (const AiEvent& e : f.of(AI_EV_STOP_EFFECT)) stopped.push_back(e.effect_id);
    for (int k = 2; k < AI_BLIMP_BARRIERS; k++) {
      const BlimpBarrier& b = o->barriers[k];
      EXPECT_EQ(active(f, b.first_trigger), c.triggers && c.second != 0) << c.generator << " " << k;
      EXPECT_EQ(active(f, b.second_trigger), c.triggers && c.second == 0);
      EXPECT_EQ(c.second ? b.second_effect : b.first_effect, -1) << k;
      EXPECT_EQ(c.second ? b.first_effect : b.second_effect, lit[k - 2]) << k;
      ASSERT_GE(dark[k - 2], 0);
      EXPECT_NE(std::find(stopped.begin(), stopped.end(), dark[k - 2]), stopped.end()) << k;
    }
    EXPECT_EQ(stopped.size(), dark.size());
    EXPECT_EQ(o->climb_started, c.climbs);
    EXPECT_EQ(o->blimp_state, c.climbs ? BLIMP_CLIMBING : BLIMP_PATROLLING);
    blimp_think(f.m, o, 0.25f);
    EXPECT_EQ(o->generators_down, 1);  // seen once
  }
}

TEST(BossBlimp, AGeneratorOnAFallingBuildingGoesDownAndTheBlimpSeesIt) {
  BossKindsFixture f;
  open_blimp(f);
  AiObject* o = blimp(f);
  o->generator_flags[0] = 0;
  AiObject* g = f.make(FORGE_GENERATOR_TEMPLATE, 0.0f, 10.0f, 19.5f);
  ASSERT_TRUE(g);
  g->generator_index = 0;
  g->generator_hit_points = 3;
  for (int i = 0; i < 5; i++) f.step(0.1f);
  EXPECT_TRUE(g->live);
  EXPECT_EQ(f.base.play_values[0], 0);
  f.buildings[g->generator_building].coming_down = 1;
  for (int i = 0; i < 5; i++) f.step(0.1f);
  EXPECT_FALSE(g->live);
  EXPECT_EQ(f.base.play_values[0], 1);
  for (int i = 0; i < 5; i++) f.step(0.1f);
  EXPECT_EQ(o->generators_down, 1);
  EXPECT_EQ(o->climb_started, 1);
}

// A block played again keeps the play values of the earlier play: the new blimp sees the
// generators brought down then as down at its first think step, its powered barriers off and
// its climb begun.
TEST(BossBlimp, ABlockPlayedAgainSeesTheGeneratorsTheEarlierPlayBroughtDown) {
  BossKindsFixture f;
  open_blimp(f);
  AiObject* o = blimp(f);
  f.base.play_values[0] = f.base.play_values[1] = 1;
  blimp_think(f.m, o, 0.25f);
  EXPECT_EQ(o->generators_down, 2);
  ai_reset(f.m);
  AiObject* again = blimp(f);
  blimp_think(f.m, again, 0.25f);
  EXPECT_EQ(again->generators_down, 2);
  EXPECT_EQ(again->climb_started, 1);
  for (int k = 2; k < AI_BLIMP_BARRIERS; k++) {
    EXPECT_FALSE(active(f, again->barriers[k].first_trigger));
    EXPECT_FALSE(active(f, again->barriers[k].second_trigger));
  }
}

TEST(BossBlimp, HitItClimbsThenCrossesAndTurnsAtEachEnd) {
  BossKindsFixture f;
  open_blimp(f, 0);
  const int k = f.add_monster(0.0f, -20.0f, 0.0f);
  AiObject* o = blimp(f);
  for (int i = 0; i < 10; i++) f.step(0.1f);
  boss_take_damage(f.m, o, k, 1.0f, 0, vec3(0.0f, 1.0f, 0.0f));
  ASSERT_EQ(o->blimp_state, BLIMP_HIT);
  std::vector<int> states = {o->blimp_state};
  for (int i = 0; i < 1500; i++) {
    f.step(0.05f);
    if (o->blimp_state != states.back()) states.push_back(o->blimp_state);
  }
  ASSERT_GE(states.size(), 5u);
  EXPECT_EQ(states[1], BLIMP_CLIMBING);
  EXPECT_EQ(states[2], BLIMP_CROSSING);
  EXPECT_EQ(states[3], BLIMP_TURNING);
  EXPECT_EQ(states[4], BLIMP_CROSSING);
  EXPECT_EQ(o->climb_started, 1);
}

TEST(BossBlimp, BeatenItSinksNoseDown) {
  BossKindsFixture f;
  open_blimp(f, 0);
  const int k = f.add_monster(0.0f, -20.0f, 0.0f);
  AiObject* o = blimp(f);
  o->blimp_hits_left = 1;
  boss_take_damage(f.m, o, k, 1.0f, 0, vec3(0.0f, 1.0f, 0.0f));
  ASSERT_EQ(o->blimp_state, BLIMP_SINKING);
  for (int i = 0; i < 100; i++) f.step(0.1f);
  EXPECT_NEAR(o->sink_pitch, -3.1415927f / 3.0f, 0.05f);
  EXPECT_LE(o->sink_pitch, -3.1415927f / 3.0f);
}

// A trigger touched every frame zaps once per refire time; a monster on the ground is thrown,
// one on a building shaken by its move.
TEST(BossBlimp, BarrierZapsOncePerRefireTime) {
  struct Case {
    int on_building;
    const char* move;
    const char* reaction;
  } cases[] = {{0, "Walk_Ground", "React_Airborne"},
               {1, "Climb_Side_L", "React_Side_L_Zap"},
               {1, "Climb_Front", "React_Front_Zap"}};
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_blimp(f);
    const int k = f.add_monster(-17.0f, -7.0f, 0.0f, c.move);
    f.monsters[k].on_building = c.on_building;
    AiObject* o = blimp(f);
    const int trigger = o->barriers[0].first_trigger;
    ASSERT_GE(trigger, 0);
    for (int i = 0; i < 45; i++) {
      ai_push_hit_request(f.m, trigger, k, f.monsters[k].position);
      f.step(0.1f);
    }
    EXPECT_EQ(f.of(AI_EV_START_EFFECT, "Hazard_Electricity_Explode").size(), 3u);  // 0.1, 2.1 and 4.1 s
    EXPECT_EQ(f.of(AI_EV_REACTION, c.reaction).size(), 3u);
    EXPECT_EQ(f.of(AI_EV_PUSH).size(), c.on_building ? 0u : 3u);
  }
}

// Without barrier buildings, generators or paths it still patrols, marks and bursts.
TEST(BossBlimp, WithoutBarrierBuildingsItStillFlies) {
  BossKindsFixture f;
  forge_boss_template(&f.fp, forge_blimp_template());
  f.open();
  f.add_monster(10.0f, -10.0f, 0.0f);
  AiObject* o = blimp(f);
  for (int i = 0; i < 300; i++) f.step(0.1f);
  EXPECT_TRUE(o->live);
  f.base.play_values[0] = 1;
  for (int i = 0; i < 300; i++) f.step(0.1f);
  EXPECT_EQ(o->climb_started, o->generator_flags[0] & BLIMP_GENERATOR_SECOND_HALF ? 0 : 1);
}

}  // namespace
