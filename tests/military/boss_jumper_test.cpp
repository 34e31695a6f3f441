// The jumper boss and its bombs: the ground slam at take-off, the way home, the jump from a
// building that comes down, the roof targets, the bombs, the flight after the fatal hit and the
// explosion that follows it.
#include "military/ai_props.h"
#include "military/boss_damage.h"
#include "military/boss_jumper.h"
#include "tests/military/boss_kinds_fixture.h"

#include <cmath>

namespace {

// A fixture with the jumper template (and its flee points).
int open_jumper(BossKindsFixture& f, const std::vector<std::vector<float>>& flee = {}) {
  const int t = forge_boss_template(&f.fp, forge_jumper_template());
  forge_jumper_flee_points(&f.fp, t, flee);
  f.open();
  return t;
}

// A jumper standing on the ground at (x, 0, 0) after its landing.
AiObject* landed_jumper(BossKindsFixture& f, float x = 0.0f) {
  AiObject* o = f.make(FORGE_JUMPER_TEMPLATE);
  EXPECT_TRUE(o);
  o->position = vec3(x, 0.0f, 0.0f);
  o->jumper.jumper_flags = JUMPER_FLAG_LANDED;
  o->jumper.landing_building = -1;
  o->path_flags |= AI_PATH_PAUSED;
  f.events.clear();
  return o;
}

TEST(BossJumper, TakeOffSlamsMonstersOnTheGroundWithinEight) {
  struct Case {
    float distance;
    const char* move;
    int slammed;
  } cases[] = {
      {7.9f, "Walk_Ground", 1}, {8.0f, "Walk_Ground", 0}, {3.0f, "Side_Climb", 0},
      {3.0f, "Front_Climb", 0}, {3.0f, nullptr, 0},        {3.0f, "Ground_Side", 1},
  };
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_jumper(f);
    AiObject* o = landed_jumper(f);
    const int k = f.add_monster(0.0f, c.distance, 0.0f);
    f.monsters[k].move_name = c.move;
    o->jumper.wait_timer = 0.0f;
    o->jumper.launch_timer = 0.05f;
    o->jumper.return_timer = 100.0f;
    jumper_frame_step(f.m, o, 0.1f);
    f.drain();
    EXPECT_EQ(f.of(AI_EV_START_EFFECT, "JumperDust").size(), 3u);
    EXPECT_TRUE(o->jumper.jumper_flags & JUMPER_FLAG_IN_LEAP);
    const auto damage = f.of(AI_EV_DAMAGE);
    ASSERT_EQ(damage.size(), (size_t)c.slammed) << c.distance << " " << (c.move ? c.move : "-");
    if (!c.slammed) continue;
    EXPECT_EQ(damage[0].amount, -20.0f);
    EXPECT_EQ(f.of(AI_EV_PUSH)[0].vector.y, -20.0f);
    EXPECT_EQ(f.of(AI_EV_PUSH)[0].vector.z, 20.0f);
    EXPECT_EQ(f.of(AI_EV_REACTION, "React_Airborne").size(), 1u);
  }
}

// The return timer runs twice as fast while it stands: with 20 s it heads home after 10 s.
TEST(BossJumper, HeadsHomeAfterTenSecondsOfStanding) {
  BossKindsFixture f;
  open_jumper(f);
  AiObject* o = landed_jumper(f, 30.0f);
  o->jumper.return_timer = 20.0f;
  o->jumper.wait_timer = 1000.0f;
  float home_at = -1.0f;
  for (float t = 0.1f; t < 15.0f && home_at < 0.0f; t += 0.1f) {
    jumper_frame_step(f.m, o, 0.1f);
    if (o->jumper.jumper_flags & JUMPER_FLAG_HOME_NEXT) home_at = t;
  }
  EXPECT_NEAR(home_at, 10.0f, 0.15f);
  for (int i = 0; i < 4; i++) jumper_frame_step(f.m, o, 0.1f);  // the "Jump" clip, then off
  EXPECT_TRUE(o->jumper.jumper_flags & JUMPER_FLAG_IN_LEAP);
  EXPECT_EQ(o->jumper.landing_building, -1);
  const AiPathKey* last = &o->path_keys[o->path_key_count - 1];
  EXPECT_EQ(last->position.x, 0.0f);
  EXPECT_EQ(last->position.y, 0.0f);
  // At home it waits for the return timer (ReturnDuration again), then leaps out.
  EXPECT_EQ(jumper_path_end(f.m, o), 1);
  EXPECT_TRUE(o->jumper.jumper_flags & JUMPER_FLAG_AT_HOME);
  EXPECT_GT(o->jumper.return_timer, 19.0f);  // ReturnDuration, less the frames of its take-off
  const float waits = o->jumper.return_timer;
  float out_at = -1.0f;
  for (float t = 0.1f; t < 30.0f && out_at < 0.0f; t += 0.1f) {
    jumper_frame_step(f.m, o, 0.1f);
    if (!(o->jumper.jumper_flags & JUMPER_FLAG_AT_HOME)) out_at = t;
  }
  EXPECT_NEAR(out_at, waits, 0.15f);
  EXPECT_EQ(o->jumper.return_timer, 20.0f);  // LeaveDelay
}

TEST(BossJumper, FlowGateKeepsItHome) {
  BossKindsFixture f;
  open_jumper(f);
  AiObject* o = landed_jumper(f);
  o->jumper.jumper_flags = JUMPER_FLAG_HOME_NEXT | JUMPER_FLAG_AT_HOME;
  o->jumper.return_timer = 0.05f;
  ai_set_flow_gate(f.m, 1);
  for (int i = 0; i < 50; i++) jumper_frame_step(f.m, o, 0.1f);
  EXPECT_TRUE(o->jumper.jumper_flags & JUMPER_FLAG_AT_HOME);
  ai_set_flow_gate(f.m, 0);
  jumper_frame_step(f.m, o, 0.1f);
  EXPECT_FALSE(o->jumper.jumper_flags & JUMPER_FLAG_AT_HOME);
}

TEST(BossJumper, JumpsAtOnceWhenItsBuildingComesDown) {
  for (int coming_down = 0; coming_down <= 1; coming_down++) {
    BossKindsFixture f;
    open_jumper(f);
    const int b = f.add_building(-10.0f, -10.0f, 10.0f, 10.0f, 4);
    f.add_building(40.0f, -10.0f, 60.0f, 10.0f, 4);
    AiObject* o = landed_jumper(f);
    o->position.z = 19.5f;
    o->jumper.landing_building = b;
    o->jumper.wait_timer = JUMPER_LANDING_WAIT;
    o->jumper.return_timer = 100.0f;
    f.buildings[b].coming_down = coming_down;
    for (int i = 0; i < 5; i++) jumper_frame_step(f.m, o, 0.1f);
    EXPECT_EQ((o->jumper.jumper_flags & JUMPER_FLAG_IN_LEAP) != 0, coming_down == 1);
    EXPECT_EQ(std::string(o->anim_name) == "Jump", coming_down == 1);
  }
}

int bombs(const BossKindsFixture& f, AiObject** last) {
  int n = 0;
  for (int i = 0; i < f.m->object_count; i++)
    if (f.m->objects[i].live && f.m->objects[i].kind == BOSS_JUMPER_BOMB) {
      n++;
      *last = &f.m->objects[i];
    }
  return n;
}

// Onto a roof it sinks until it reaches the top; on the ground it lands at once. Either way it
// drops one bomb, armed later on the ground.
TEST(BossJumper, DescendsAndLandsWithABomb) {
  struct Case {
    int on_building;
    int frames_to_land;
    float arming;
  } cases[] = {{1, 3, 1.0f}, {0, 1, JUMPER_GROUND_BOMB_ARMING}};
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_jumper(f);
    const int b = f.add_building(-10.0f, -10.0f, 10.0f, 10.0f, 4);  // top 19.5
    AiObject* o = landed_jumper(f);
    o->jumper.jumper_flags = JUMPER_FLAG_DESCENDING;
    o->jumper.landing_building = c.on_building ? b : -1;
    o->position.z = 22.5f;  // 22.5, 20.1, 17.7: lands on the third frame
    int landed_at = 0;
    for (int i = 1; i <= 5 && !landed_at; i++) {
      jumper_frame_step(f.m, o, 0.1f);
      if (o->jumper.jumper_flags & JUMPER_FLAG_LANDED) landed_at = i;
    }
    EXPECT_EQ(landed_at, c.frames_to_land);
    EXPECT_EQ(std::string(o->anim_name), "Land");
    EXPECT_FLOAT_EQ(o->jumper.wait_timer, JUMPER_LANDING_WAIT - 0.1f);  // standing from the landing frame
    f.drain();
    EXPECT_EQ(f.of(AI_EV_SOUND, "Vex_Impact_Test").size(), 1u);
    EXPECT_EQ(f.of(AI_EV_SOUND, "V_Boss_Taunt").size(), 1u);
    AiObject* bomb = nullptr;
    ASSERT_EQ(bombs(f, &bomb), 1);
    EXPECT_EQ(bomb->arming_timer, c.arming);
    EXPECT_FLOAT_EQ(bomb->path_keys[0].position.z, o->position.z + 1.5f - 2.0f);
    for (int i = 0; i < 3; i++) jumper_frame_step(f.m, o, 0.1f);
    EXPECT_EQ(bombs(f, &bomb), 1);  // one bomb per landing
  }
}

// An armed bomb goes off under a monster that touches it, but not under one in a jump or in
// a side move, nor under one below it in a front move.
TEST(BossJumper, ABombIsNotSetOffByAJumpOrASideMove) {
  const struct {
    const char* move;
    float bomb_z;
    bool goes_off;
  } cases[] = {{"Walk", 0, true},           {"Jump_Forward", 0, false}, {"Punch_Side_R", 0, false},
               {"Punch_Front", 0, true},    {"Punch_Front", 4, false},  {"Walk", 4, true}};
  for (const auto& c : cases) {
    BossKindsFixture f;
    open_jumper(f);
    const int k = f.add_monster(0.0f, 0.0f, 0.0f, c.move);
    AiObject* bomb = f.make(FORGE_JUMPER_BOMB_TEMPLATE, 0.0f, 0.0f, c.bomb_z);
    ASSERT_TRUE(bomb);
    bomb->position.z = c.bomb_z;
    bomb->bomb_armed = 1;
    bomb->arming_timer = 0.0f;
    f.events.clear();
    boss_take_damage(f.m, bomb, k, 1.0f, 1, vec3(1.0f, 0.0f, 0.0f));
    f.drain();
    EXPECT_EQ(bomb->bomb_armed == 0, c.goes_off) << c.move << " " << c.bomb_z;
    EXPECT_EQ(f.of(AI_EV_REACTION, "Jump_Air_Borne_Fall").size(), c.goes_off ? 1u : 0u) << c.move;
  }
}

// A leap looks for a building other than the one the jumper stands on; the leap at the end of
// its spin takes any standing building, its own too.
TEST(BossJumper, ALeapPicksAnotherBuildingUntilTheSpinHasEnded) {
  int other = 0, same_after_spin = 0;
  for (uint32_t seed = 1; seed <= 40; seed++) {
    for (const bool spin : {false, true}) {
      BossKindsFixture f;
      open_jumper(f);
      f.add_building(-20.0f, -5.0f, -5.0f, 10.0f, 4);
      f.add_building(5.0f, -5.0f, 20.0f, 10.0f, 4);
      f.add_monster(0.0f, -10.0f, 0.0f);
      AiObject* o = landed_jumper(f);
      o->jumper.landing_building = 0;
      rng_set_seed(seed * 2654435761u);
      if (spin) {
        o->jumper.jumper_flags = JUMPER_FLAG_SPIN;
        jumper_path_end(f.m, o);
        same_after_spin += o->jumper.landing_building == 0;
      } else {
        jumper_leap_to_building(f.m, o);
        other += o->jumper.landing_building == 1;
      }
    }
  }
  EXPECT_GE(other, 37);
  EXPECT_GE(same_after_spin, 8);
  EXPECT_LE(same_after_spin, 32);
}

TEST(BossJumper, BombGoesOffAtTheEndOfItsPath) {
  BossKindsFixture f;
  open_jumper(f);
  AiObject* bomb = f.make(FORGE_JUMPER_BOMB_TEMPLATE, 0.0f, 0.0f, 3.0f);
  ASSERT_TRUE(bomb);
  const float arming = bomb->arming_timer;
  f.step(0.1f);
  f.step(0.1f);
  f.step(0.1f);  // the third frame passes 0.25
  EXPECT_EQ(bomb->arming_timer, arming - 0.25f);
  for (int i = 0; i < 200 && bomb->live; i++) f.step(0.1f);
  EXPECT_FALSE(bomb->live);
  EXPECT_EQ(f.of(AI_EV_START_EFFECT, "JumperBombBlast").size(), 1u);
  EXPECT_EQ(f.of(AI_EV_START_EFFECT, "JumperBombBlast")[0].actor, -1);
  EXPECT_EQ(f.of(AI_EV_STOP_EFFECT).size(), 1u);
}

TEST(BossJumper, RoofTargetFiresOnceWithinItsRadius) {
  struct Case {
    float distance;
    int fired;
  } cases[] = {{2.9f, 1}, {3.0f, 1}, {3.1f, 0}};
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_jumper(f);
    AiObject* o = landed_jumper(f);
    o->jumper.wait_timer = 1000.0f;
    o->jumper.return_timer = 1000.0f;
    f.m->hit_targets[0] = AiHitTarget{"HKPalaceTopAdorn2", vec3(c.distance, 0.0f, 0.0f), PropertySet{}, 0};
    f.m->hit_target_count = 1;
    o->jumper.roof_targets[1] = JumperRoofTarget{0, vec3(c.distance, 0.0f, 0.0f), 3.0f};
    for (int i = 0; i < 5; i++) jumper_frame_step(f.m, o, 0.1f);
    f.drain();
    const auto items = f.of(AI_EV_ROOF_ITEM, "HKPalaceTopAdorn2");
    ASSERT_EQ(items.size(), (size_t)c.fired) << c.distance;
    EXPECT_EQ(f.m->hit_targets[0].used, c.fired);
    if (c.fired) {
      EXPECT_EQ(items[0].position.x, c.distance);
    }
  }
}

// The countdown the fatal hit arms runs on every frame until its explosion is queued once;
// every later path end sends it along its flee points.
TEST(BossJumper, ExplosionAfterTheFatalHitFiresOnceAndItFlees) {
  for (float dt : {0.1f, 1.0f / 60.0f}) {
    BossKindsFixture f;
    open_jumper(f, {{10.0f, 0.0f, 30.0f}, {60.0f, 40.0f, 60.0f}});
    AiObject* o = landed_jumper(f);
    const int k = f.add_monster(3.0f, 0.0f, 0.0f);
    o->jumper.jumper_hit_points = 1.0f;
    boss_take_damage(f.m, o, k, 10.0f, 0, vec3(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(o->jumper.defeat_pass, 1);
    size_t starts = 0;
    const float fired_at = f.effect_after("JumperHit", dt, 60, [&] { jumper_frame_step(f.m, o, dt); }, &starts);
    EXPECT_EQ(starts, 1u) << dt;
    EXPECT_GE(fired_at, JUMPER_EXPLODE_DELAY - 1e-4f);
    EXPECT_LT(fired_at, JUMPER_EXPLODE_DELAY + dt);
    EXPECT_EQ(jumper_path_end(f.m, o), 1);
    EXPECT_EQ(o->path_key_count, 3);
    EXPECT_EQ(o->path_keys[2].position.y, 40.0f);
    EXPECT_EQ(o->path_rate, 30.0f);
    EXPECT_EQ(o->jumper.jumper_flags, 0u);
  }
}

// Flee point lists of any length: at most 23 after the start, none gives a one-key path.
TEST(BossJumper, FleePointListsOfAnyLengthNeverOverrun) {
  for (int n : {0, 1, 23, 30}) {
    std::vector<std::vector<float>> points;
    for (int i = 0; i < n; i++) points.push_back({(float)i, 5.0f, 30.0f});
    BossKindsFixture f;
    open_jumper(f, points);
    AiObject* o = landed_jumper(f);
    o->jumper.defeat_pass = 2;
    EXPECT_EQ(jumper_path_end(f.m, o), 1);
    EXPECT_EQ(o->path_key_count, 1 + (n < JUMPER_MAX_FLEE_POINTS ? n : JUMPER_MAX_FLEE_POINTS)) << n;
    for (int i = 0; i < 50; i++) f.step(0.1f);
    EXPECT_TRUE(o->live);
  }
}

TEST(BossJumper, LeapsAboutTheBlockWithoutGettingStuck) {
  BossKindsFixture f;
  open_jumper(f);
  f.add_building(-30.0f, 0.0f, -10.0f, 20.0f, 5);
  f.add_building(10.0f, 0.0f, 30.0f, 20.0f, 3);
  f.add_monster(0.0f, -10.0f, 0.0f);
  AiObject* o = f.make(FORGE_JUMPER_TEMPLATE);
  for (int i = 0; i < 1200; i++) f.step(0.05f);
  EXPECT_TRUE(o->live);
  EXPECT_GE(f.of(AI_EV_SOUND, "Vex_Impact_Test").size(), 3u);
  EXPECT_GE(f.of(AI_EV_SOUND, "Hopgrit_Jump").size(), 3u);
}

}  // namespace
