// The tank boss and its bombs: the charge, the shockwave, the attack and away phases, the bombs
// under the flow gate, the bomb's blast, and the target drawn from one float.
#include "military/boss_common.h"
#include "military/boss_tank.h"
#include "tests/military/boss_kinds_fixture.h"

#include <cmath>

namespace {

// A tank standing at (0, -10) that has been seen and whose charge effect runs.
AiObject* ready_tank(BossKindsFixture& f) {
  AiObject* o = f.make(FORGE_TANK_TEMPLATE);
  EXPECT_TRUE(o);
  o->position = vec3(0.0f, -10.0f, 0.0f);
  // Both flags are set by hand because the tests call tank_frame_step directly and need a tank
  // that can charge from its first step.
  o->awaiting_view = 0;
  o->armed = 1;
  // Far longer than the 10 s that the longest test using this tank runs, so no bomb falls due and
  // adds its own events.
  o->bomb_timer = 100.0f;
  // Drops whatever making the tank queued, so later counts cover only what the test itself causes.
  f.events.clear();
  return o;
}

// A taunt plays the taunt sound, then waits out its gap before the next.
TEST(BossTank, ATauntPlaysItsSoundOnceAGap) {
  BossKindsFixture f;
  f.open();
  AiObject* o = ready_tank(f);
  o->taunt_timer = 0.0f;
  boss_taunt(f.m, o);
  // No time passes between the two calls, so the second falls inside the gap and stays silent.
  boss_taunt(f.m, o);
  f.drain();
  EXPECT_EQ(f.of(AI_EV_SOUND, "V_Boss_Taunt").size(), 1u);
  EXPECT_GT(o->taunt_timer, 0.0f);
}

// The reach is a box around the tank, open at its limits: under 15 along x, under 10 along y and
// under 3 in height. A monster at dx 14.9 sets off the charge, one at exactly 15 does not.
TEST(BossTank, ChargesOnlyForAMonsterOnTheGroundNearby) {
  struct Case {
    float dx, dy, z;
    int charges;
  } cases[] = {
      {5.0f, 0.0f, 0.0f, 1},  {5.0f, 0.0f, 2.9f, 1},  {5.0f, 0.0f, 3.0f, 0},  {5.0f, 0.0f, 20.0f, 0},
      {-14.9f, 0.0f, 0.0f, 1}, {15.0f, 0.0f, 0.0f, 0}, {0.0f, 9.9f, 0.0f, 1}, {0.0f, -10.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    BossKindsFixture f;
    f.open();
    AiObject* o = ready_tank(f);
    f.add_monster(c.dx, -10.0f + c.dy, c.z);
    tank_frame_step(f.m, o, 0.1f);
    // The timer equals the full charge exactly, so the step that starts a charge takes none of its
    // own 0.1 s off it.
    EXPECT_EQ(o->shockwave_timer == TANK_SHOCKWAVE_CHARGE, c.charges == 1) << c.dx << " " << c.dy << " " << c.z;
  }
}

// Strength is 1 up to a distance of 7.5, then drops evenly to 0 at 17.5, so 12.5 gives 0.5.
// Distance includes height: 8.9 straight up gives 1 - 1.4 / 10 = 0.86. At a height of 9 the
// monster is spared outright, though distance alone would still give 0.85.
TEST(BossTank, ShockwaveFallsOffFromSevenAndAHalfAndSparesHighMonsters) {
  struct Case {
    float x, y, z;
    float strength;  // 0: untouched
  } cases[] = {
      {7.5f, 0.0f, 0.0f, 1.0f},  {0.0f, -7.5f, 0.0f, 1.0f}, {12.5f, 0.0f, 0.0f, 0.5f}, {17.5f, 0.0f, 0.0f, 0.0f},
      {0.0f, 0.0f, 8.9f, 0.86f}, {0.0f, 0.0f, 9.0f, 0.0f},  {0.0f, 0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    BossKindsFixture f;
    f.open();
    AiObject* o = ready_tank(f);
    // Read before the step, because the blast must stop the effect that was running until then.
    const int charge = o->charge_effect_id;
    f.add_monster(c.x, -10.0f + c.y, c.z);
    // Less than the 0.1 s step, so the charge runs out within this one call.
    o->shockwave_timer = 0.05f;
    tank_frame_step(f.m, o, 0.1f);
    f.drain();
    ASSERT_EQ(f.of(AI_EV_START_EFFECT, "ShockwaveBlast").size(), 1u);
    EXPECT_EQ(f.of(AI_EV_START_EFFECT, "ShockwaveBlast")[0].actor, -1);
    ASSERT_EQ(f.of(AI_EV_STOP_EFFECT).size(), 1u);
    EXPECT_EQ(f.of(AI_EV_STOP_EFFECT)[0].effect_id, charge);
    const auto pushes = f.of(AI_EV_PUSH);
    const auto damage = f.of(AI_EV_DAMAGE);
    if (c.strength == 0.0f) {
      EXPECT_TRUE(pushes.empty() && damage.empty() && f.of(AI_EV_REACTION).empty()) << c.x << " " << c.z;
      continue;
    }
    ASSERT_EQ(pushes.size(), 1u) << c.x << " " << c.z;
    ASSERT_EQ(damage.size(), 1u);
    ASSERT_EQ(f.of(AI_EV_REACTION, "React_Airborne").size(), 1u);
    const float flat = std::sqrt(c.x * c.x + c.y * c.y);
    // A monster straight above the tank has no flat direction. The push then goes along +x, which
    // also avoids dividing by zero.
    const float ux = flat > 0.0f ? c.x / flat : 1.0f, uy = flat > 0.0f ? c.y / flat : 0.0f;
    EXPECT_NEAR(damage[0].amount, -200.0f * c.strength, 0.01f);
    EXPECT_NEAR(pushes[0].vector.x, 25.0f * c.strength * ux, 1e-3f);
    EXPECT_NEAR(pushes[0].vector.y, 25.0f * c.strength * uy, 1e-3f);
    // The extra lift of 20 does not shrink with distance: at strength 0.5 the push is 12.5 outward
    // and 32.5 up.
    EXPECT_NEAR(pushes[0].vector.z, 25.0f * c.strength + 20.0f, 1e-3f);
  }
}

TEST(BossTank, ShockwaveHopsAndRechargesBeforeTheNextCharge) {
  BossKindsFixture f;
  f.open();
  AiObject* o = ready_tank(f);
  f.add_monster(3.0f, -10.0f, 0.0f);
  // t is the time at which a step begins. The first step only starts the charge and the next 25
  // steps of 0.05 s use it up, so the blast comes at t = 1.25, give or take a step of rounding.
  float t = 0.0f, first = -1.0f, second = -1.0f, top = 0.0f;
  for (int i = 0; i < 200 && second < 0.0f; i++, t += 0.05f) {
    const size_t before = f.of(AI_EV_START_EFFECT, "ShockwaveBlast").size();
    tank_frame_step(f.m, o, 0.05f);
    f.drain();
    top = std::fmax(top, o->position.z);
    // Events pile up over the run, so a blast shows as a grown count. The first one fills first,
    // the next fills second and ends the loop.
    if (f.of(AI_EV_START_EFFECT, "ShockwaveBlast").size() > before) (first < 0.0f ? first : second) = t;
  }
  EXPECT_NEAR(first, 1.25f, 0.06f);
  EXPECT_GT(top, 2.0f);
  // The next blast waits for the charge effect (2.66 s) and a new 1.25 s charge.
  EXPECT_GE(second - first, 2.66f + 1.25f - 0.06f);
  // The tank's events were cleared at the start, so the one counted here is the recharge between
  // the two blasts.
  EXPECT_EQ(f.of(AI_EV_START_EFFECT, "TankCharge").size(), 1u);
}

// Seconds from the first step to each phase change of a tank left alone.
std::vector<float> phase_changes(BossKindsFixture& f, float seconds) {
  AiObject* o = f.make(FORGE_TANK_TEMPLATE);
  std::vector<float> out;
  int phase = o->phase;
  for (float t = 0.1f; t <= seconds && o->live; t += 0.1f) {
    f.step(0.1f);
    // Only moves between phase 0, the attack, and any other phase count, so the entries alternate:
    // leaving, back, leaving again.
    if ((o->phase == 0) != (phase == 0)) out.push_back(t);
    phase = o->phase;
  }
  return out;
}

TEST(BossTank, LaterAttackPhasesLastSixSecondsLonger) {
  BossKindsFixture f;
  f.open();
  const std::vector<float> changes = phase_changes(f, 60.0f);
  ASSERT_GE(changes.size(), 3u);
  EXPECT_NEAR(changes[0], 12.0f, 0.15f);       // LeaveDuration
  // From the return to the next leaving is the second attack: the first one's 12 s plus 6.
  EXPECT_NEAR(changes[2] - changes[1], 18.0f, 0.15f);
  EXPECT_TRUE(f.m->objects[0].live);
}

// A tank driving off whose next step would end exactly at the edge counts as past it: it waits
// its ReturnDuration (4 s) there and comes back. Taken as neither within nor past the edge, that
// step was never made and the tank stood off the street for good.
TEST(BossTank, ATankLeavingComesBackFromExactlyTheEdge) {
  BossKindsFixture f;
  f.open();
  AiObject* o = ready_tank(f);
  o->phase = 1;
  o->velocity_x = -o->max_speed;
  o->position.x = -TANK_LEAVE_EDGE + 0.1f * o->max_speed;  // the next step of 0.1 s ends at -95
  // Stays -1 if the tank never returns, which fails the check below.
  float back = -1.0f;
  for (float t = 0.1f; t <= 10.0f && back < 0.0f; t += 0.1f) {
    tank_frame_step(f.m, o, 0.1f);
    if (o->phase == 0) back = t;
  }
  EXPECT_NEAR(back, 4.0f, 0.25f);
}

TEST(BossTank, FlowGateStopsBombsAndRemovesTheTankAtTheEdge) {
  for (int gate = 0; gate <= 1; gate++) {
    BossKindsFixture f;
    f.open();
    f.add_building(-20.0f, 0.0f, 20.0f, 20.0f, 4);
    ai_set_flow_gate(f.m, gate);
    AiObject* tank = f.make(FORGE_TANK_TEMPLATE);
    int bombs = 0;
    for (int i = 0; i < 400 && tank->live; i++) {
      f.step(0.1f);
      // Slot 0 holds the tank. A bomb is counted again at each step it lives, so the sum only
      // tells whether there were any.
      for (int k = 1; k < f.m->object_count; k++) bombs += f.m->objects[k].live && f.m->objects[k].kind == BOSS_TANK_BOMB;
    }
    EXPECT_EQ(bombs > 0, gate == 0) << gate;
    EXPECT_EQ(tank->live == 0, gate == 1) << gate;
    if (gate) {
      EXPECT_GT(std::fabs(tank->position.x), 90.0f);
    }
  }
}

// Strength falls evenly from 1 at the bomb to 0 at 7.5, so 3 away gives 1 - 3 / 7.5 = 0.6. A
// height difference of 6 either way spares the monster, even where the distance, about 6.7, is
// still within the blast.
TEST(BossTank, BombBlastsMonstersWithinSixInHeight) {
  struct Case {
    float x, dz;
    float strength;
  } cases[] = {
      {3.0f, 0.0f, 0.6f}, {0.0f, 0.0f, 1.0f}, {3.0f, 5.9f, 1.0f - std::sqrt(9.0f + 5.9f * 5.9f) / 7.5f},
      {3.0f, 6.0f, 0.0f}, {3.0f, -6.0f, 0.0f}, {7.5f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    BossKindsFixture f;
    f.open();
    // The monster must be there before the bomb is made, since a bomb made without a target starts
    // out marked destroyed.
    f.add_monster(c.x, 0.0f, 10.0f + c.dz);
    AiObject* bomb = f.make(FORGE_TANK_BOMB_TEMPLATE);
    ASSERT_TRUE(bomb);
    bomb->position = vec3(0.0f, 0.0f, 10.0f);
    bomb->trail_effect_id = 77;
    f.events.clear();
    EXPECT_EQ(tank_bomb_impact(f.m, bomb), AI_REMOVE);
    f.drain();
    ASSERT_EQ(f.of(AI_EV_START_EFFECT, "BombImpact").size(), 1u);
    ASSERT_EQ(f.of(AI_EV_STOP_EFFECT).size(), 1u);
    EXPECT_EQ(f.of(AI_EV_STOP_EFFECT)[0].effect_id, 77);
    const auto damage = f.of(AI_EV_DAMAGE);
    if (c.strength == 0.0f) {
      EXPECT_TRUE(damage.empty() && f.of(AI_EV_PUSH).empty()) << c.x << " " << c.dz;
      continue;
    }
    ASSERT_EQ(damage.size(), 1u) << c.x << " " << c.dz;
    EXPECT_NEAR(damage[0].amount, -40.0f * c.strength, 1e-3f);
    // The sideways push uses the flat direction at full strength, however high the monster is, and
    // +x when it stands right at the bomb.
    EXPECT_NEAR(f.of(AI_EV_PUSH)[0].vector.x, 15.0f * c.strength, 1e-3f);
    EXPECT_NEAR(f.of(AI_EV_PUSH)[0].vector.z, 15.0f * c.strength + 10.0f, 1e-3f);
  }
}

TEST(BossTank, BombWithoutATargetGoesAtItsFirstThink) {
  BossKindsFixture f;
  f.open();
  AiObject* bomb = f.make(FORGE_TANK_BOMB_TEMPLATE);
  ASSERT_TRUE(bomb);
  EXPECT_EQ(bomb->bomb_destroyed, 1);
  for (int i = 0; i < 3; i++) f.step(0.1f);
  EXPECT_FALSE(bomb->live);
}

TEST(BossTank, BombFallsOnTheMonstersBuildingAndBlastsThere) {
  BossKindsFixture f;
  f.open();
  f.add_building(-10.0f, 0.0f, 10.0f, 20.0f, 4);
  f.add_monster(2.0f, 10.0f, 19.5f);
  AiObject* bomb = f.make(FORGE_TANK_BOMB_TEMPLATE, 30.0f, -10.0f, 0.0f);
  ASSERT_TRUE(bomb);
  for (int i = 0; i < 200 && bomb->live; i++) f.step(0.1f);
  EXPECT_FALSE(bomb->live);
  ASSERT_EQ(f.of(AI_EV_DAMAGE).size(), 1u);
  EXPECT_LT(f.of(AI_EV_DAMAGE)[0].amount, 0.0f);
}

// A draw of exactly 1.0 names the last monster, never one past it.
TEST(BossTank, TargetDrawnFromOneIsTheLastMonster) {
  for (int count = 1; count <= 3; count++) {
    BossKindsFixture f;
    f.open();
    AiObject* o = ready_tank(f);
    // At 60 or more along x the monsters are outside the charge's reach, so the step only has to
    // pick a target.
    for (int k = 0; k < count; k++) f.add_monster(60.0f + 5.0f * (float)k, -10.0f, 0.0f);
    o->retarget_timer = 0.05f;
    // Seeded right before the step, as any draw in between would shift which number the target
    // gets.
    rng_set_seed(SEED_SECOND_DRAWS_ONE);
    tank_frame_step(f.m, o, 0.1f);
    EXPECT_EQ(o->tank_target, count - 1);
    EXPECT_EQ(o->target_monster, count - 1);
  }
  BossKindsFixture f;
  f.open();
  rng_set_seed(SEED_DRAWS_ONE);
  // With no monsters there is no valid index, and the draw returns -1.
  EXPECT_EQ(boss_draw_monster(f.m), -1);
}

}  // namespace
