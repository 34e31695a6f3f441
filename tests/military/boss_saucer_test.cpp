// The saucer boss and its whirlwinds: the choice between fire and whirlwind, the attack runs,
// the leaving and returning, the delayed explosion after the fatal hit, the whirlwind's shots,
// its time inside a building and its throw.
#include "military/boss_common.h"
#include "military/boss_damage.h"
#include "military/boss_saucer.h"
#include "tests/military/boss_kinds_fixture.h"

#include <cmath>

namespace {

void open_saucer(BossKindsFixture& f, float chance, bool top = true) {
  forge_boss_template(&f.fp, forge_saucer_template(chance, top));
  f.open();
}

// A saucer that has just arrived at its attack spot above x 0.
AiObject* saucer_at_spot(BossKindsFixture& f) {
  AiObject* o = f.make(FORGE_SAUCER_TEMPLATE);
  EXPECT_TRUE(o);
  o->position = vec3(0.0f, -5.0f, 22.0f);
  o->saucer.saucer_flags = 0;
  saucer_path_end(f.m, o);
  f.events.clear();
  return o;
}

int whirlwinds(const BossKindsFixture& f) {
  int n = 0;
  for (int i = 0; i < f.m->object_count; i++) n += f.m->objects[i].live && f.m->objects[i].kind == BOSS_WHIRLWIND;
  return n;
}

TEST(BossSaucer, WhirlwindChanceChoosesBetweenFireAndWhirlwind) {
  struct Case {
    float chance;
    int fire;  // -1: as the draw says
  } cases[] = {{1.0f, 0}, {0.0f, 1}, {0.5f, -1}};
  for (const Case& c : cases) {
    for (uint32_t seed = 11; seed < 16; seed++) {
      BossKindsFixture f;
      open_saucer(f, c.chance);
      f.add_monster(4.0f, -5.0f, 0.0f);
      AiObject* o = saucer_at_spot(f);
      rng_set_seed(seed == 11 ? SEED_DRAWS_ONE : seed * 48271u);  // a draw of 1.0 first: never above 1
      const int fire = c.fire >= 0 ? c.fire : peek_draw() > c.chance;
      saucer_frame_step(f.m, o, 0.1f);
      f.drain();
      EXPECT_EQ(f.of(AI_EV_SOUND, "gyrix_chargeup").size(), 1u);
      EXPECT_EQ(f.of(AI_EV_START_EFFECT, "SaucerCharge").size(), 1u);
      EXPECT_EQ(o->saucer.pending_attack, fire ? SAUCER_ATTACK_FIRE : SAUCER_ATTACK_WHIRLWIND)
          << c.chance << " " << seed;
      EXPECT_EQ(o->target_is_point, fire);
      if (fire) {
        EXPECT_EQ(o->target_point.z, 6.0f);
        EXPECT_EQ(o->target_point.x, 4.0f);
      }
      for (int i = 0; i < 25; i++) saucer_frame_step(f.m, o, 0.1f);  // the charge runs out
      EXPECT_EQ(whirlwinds(f), fire ? 0 : 1);
      EXPECT_EQ(o->saucer.pending_attack, SAUCER_ATTACK_NONE);
    }
  }
}

TEST(BossSaucer, WhirlwindLeavesBelowTheSaucerNeverUnderTwelve) {
  for (float z : {22.0f, 15.0f}) {
    BossKindsFixture f;
    open_saucer(f, 1.0f);
    AiObject* o = saucer_at_spot(f);
    o->position.z = z;
    for (int i = 0; i < 25; i++) saucer_frame_step(f.m, o, 0.1f);
    ASSERT_EQ(whirlwinds(f), 1);
    for (int i = 0; i < f.m->object_count; i++)
      if (f.m->objects[i].kind == BOSS_WHIRLWIND) {
        EXPECT_EQ(f.m->objects[i].path_keys[0].position.z, std::fmax(z - 6.0f, 12.0f));
      }
  }
}

// A run towards a monster on the saucer's own side has four corners, the first and last swapped
// by the last draw.
TEST(BossSaucer, SameSideRunSwapsItsCornersHalfTheTime) {
  int swapped = 0, kept = 0;
  for (uint32_t seed = 1; seed <= 30; seed++) {
    BossKindsFixture f;
    open_saucer(f, 0.5f);
    f.add_monster(30.0f, 0.0f, 0.0f);
    AiObject* o = f.make(FORGE_SAUCER_TEMPLATE);
    o->position = vec3(40.0f, -5.0f, 22.0f);
    rng_set_seed(seed * 16807u);
    saucer_plan_attack(f.m, o);
    ASSERT_EQ(o->path_key_count, 4);
    EXPECT_EQ(o->path_keys[1].time, 0.25f);
    EXPECT_EQ(o->path_keys[3].time, 1.0f);
    // The first corner lies at x 25 .. 40, the last at 42.5 .. 57.5 (mirrored to the monster's side).
    const float x1 = o->path_keys[1].position.x, x3 = o->path_keys[3].position.x;
    if (x1 >= 42.5f) {
      swapped++;
      EXPECT_LE(x3, 40.0f);
    } else {
      kept++;
      EXPECT_GE(x3, 42.5f);
    }
    EXPECT_GE(x1, 25.0f);
  }
  EXPECT_GT(swapped, 0);
  EXPECT_GT(kept, 0);
}

TEST(BossSaucer, RunsFromEachSideKeepTheirShape) {
  struct Case {
    float monster_x, saucer_x, saucer_y;
    int keys;
  } cases[] = {
      {30.0f, 0.0f, -5.0f, 3},   // towards a side from the front
      {30.0f, 0.0f, 5.0f, 3},    // towards a side from the middle behind
      {0.0f, 30.0f, 5.0f, 3},    // back to the middle from a side, behind
      {0.0f, 30.0f, -5.0f, 4},   // back to the middle from a side, in front
      {-30.0f, 30.0f, 5.0f, 3},  // across, behind
  };
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_saucer(f, 0.5f);
    f.add_monster(c.monster_x, 0.0f, 0.0f);
    AiObject* o = f.make(FORGE_SAUCER_TEMPLATE);
    o->position = vec3(c.saucer_x, c.saucer_y, 22.0f);
    saucer_plan_attack(f.m, o);
    EXPECT_EQ(o->path_key_count, c.keys) << c.monster_x << " " << c.saucer_x << " " << c.saucer_y;
    EXPECT_EQ(o->path_keys[0].position.x, c.saucer_x);
    for (int k = 1; k < o->path_key_count; k++) EXPECT_GE(o->path_keys[k].position.z, 10.0f);
  }
}

TEST(BossSaucer, RunPointsRiseClearOfBuildings) {
  struct Case {
    float z;
    int floors;
    float lo, hi;
  } cases[] = {{10.0f, 5, 28.5f, 34.5f}, {40.0f, 5, 40.0f, 40.0f}, {5.0f, 0, 13.5f, 19.5f}};
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_saucer(f, 0.5f);
    f.add_building(-10.0f, -10.0f, 10.0f, 10.0f, c.floors);
    AiObject* o = f.make(FORGE_SAUCER_TEMPLATE);
    o->saucer.attack_target = -1;
    o->saucer.plan_points[1] = vec3(20.0f, 0.0f, c.z);   // 10 beyond the edge: within 12.5
    o->saucer.plan_points[2] = vec3(40.0f, 0.0f, c.z);   // over no building
    saucer_clear_buildings(f.m, o, 3);
    EXPECT_GE(o->saucer.plan_points[1].z, c.lo);
    EXPECT_LE(o->saucer.plan_points[1].z, c.hi);
    EXPECT_EQ(o->saucer.plan_points[2].z, c.z);
  }
}

TEST(BossSaucer, FliesRunsLeavesAndComesBack) {
  BossKindsFixture f;
  open_saucer(f, 0.5f);
  f.add_monster(5.0f, 0.0f, 0.0f);
  AiObject* o = f.make(FORGE_SAUCER_TEMPLATE);
  int was_away = 0, back = 0;
  for (int i = 0; i < 1200; i++) {
    f.step(0.05f);
    if (o->saucer.saucer_flags & SAUCER_FLAG_AWAY) was_away = 1;
    if (was_away && (o->saucer.saucer_flags & SAUCER_FLAG_AT_SPOT)) back = 1;
  }
  EXPECT_TRUE(o->live);
  EXPECT_EQ(was_away, 1);
  EXPECT_EQ(back, 1);
  EXPECT_GE(f.of(AI_EV_SOUND, "gyrix_chargeup").size(), 2u);
}

// The countdown the fatal hit arms runs every frame until its explosion is queued once.
TEST(BossSaucer, ExplosionAfterTheFatalHitFiresOnce) {
  for (float dt : {0.1f, 1.0f / 60.0f}) {
    BossKindsFixture f;
    open_saucer(f, 0.5f);
    const int k = f.add_monster(5.0f, 0.0f, 0.0f);
    AiObject* o = saucer_at_spot(f);
    o->saucer.saucer_hit_points = 1.0f;
    boss_take_damage(f.m, o, k, 10.0f, 0, vec3(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(o->saucer.defeat_pass, 1);
    size_t starts = 0;
    const float fired_at = f.effect_after("SaucerHit", dt, 60, [&] { saucer_frame_step(f.m, o, dt); }, &starts);
    EXPECT_EQ(starts, 1u) << dt;
    EXPECT_GE(fired_at, SAUCER_EXPLODE_DELAY - 1e-4f);
    EXPECT_LT(fired_at, SAUCER_EXPLODE_DELAY + dt);
    // The next path end takes the escape route; the one after removes it with its top part.
    const int top = o->saucer.top_part;
    EXPECT_EQ(saucer_path_end(f.m, o), 1);
    EXPECT_EQ(o->path_key_count, 6);
    EXPECT_EQ(saucer_path_end(f.m, o), AI_REMOVE);
    EXPECT_FALSE(f.m->objects[top].live);
  }
}

TEST(BossSaucer, DrawsOfOneNameTheLastMonster) {
  BossKindsFixture f;
  open_saucer(f, 0.5f);
  for (float x : {30.0f, 35.0f, 40.0f}) f.add_monster(x, 0.0f, 0.0f);
  AiObject* o = f.make(FORGE_SAUCER_TEMPLATE);
  rng_set_seed(SEED_DRAWS_ONE);
  saucer_plan_attack(f.m, o);
  EXPECT_EQ(o->saucer.attack_target, 2);
  // Every monster 20 to 50 away from a whirlwind: the shot's target is drawn.
  AiObject* w = f.make(FORGE_WHIRLWIND_TEMPLATE, 0.0f, 0.0f, 12.0f);
  ASSERT_TRUE(w);
  w->position = vec3(0.0f, 0.0f, 12.0f);
  w->attack_check_timer = WHIRLWIND_TICK;
  w->shots = 1;
  rng_set_seed(SEED_SECOND_DRAWS_ONE);
  whirlwind_think(f.m, w, WHIRLWIND_TICK);
  EXPECT_EQ(w->target_monster, 2);
}

// A whirlwind's path steps toward the last monster at twice the unit step of 5, each key pushed by -2 + 4r in x and -1 + 4r in y, two draws a key.
TEST(Whirlwind, ItsPathStepsTowardTheMonsterWithADrift) {
  BossKindsFixture f;
  f.open();
  f.add_monster(200.0f, 0.0f, 0.0f);
  const uint32_t seed = *rng_seed_ptr();
  AiObject* w = f.make(FORGE_WHIRLWIND_TEMPLATE, 0.0f, 0.0f, 40.0f);
  ASSERT_TRUE(w);
  w->position = vec3(0.0f, 0.0f, 40.0f);
  ASSERT_EQ(w->path_key_count, 6);
  uint32_t state = seed;
  auto draw = [&state] {
    const uint32_t before = *rng_seed_ptr();
    rng_set_seed(state);
    const float d = rng_next_float();
    state = *rng_seed_ptr();
    rng_set_seed(before);
    return d;
  };
  // The unit step of 5 toward the monster (its 3-D distance), doubled.
  const float step_x = 2.0f * 5.0f * 200.0f / std::sqrt(200.0f * 200.0f + 40.0f * 40.0f);
  for (int j = 1; j < 6; j++) {
    const Vec3 a = w->path_keys[j - 1].position, b = w->path_keys[j].position;
    const float rx = draw(), ry = draw();
    EXPECT_NEAR(b.x - a.x, step_x - 2.0f + 4.0f * rx, 1e-3f) << j;
    EXPECT_NEAR(b.y - a.y, 0.0f - 1.0f + 4.0f * ry, 1e-3f) << j;
    EXPECT_FLOAT_EQ(w->path_keys[j].time, 1.5f * (float)j);
  }
}

// Its first check shoots on a draw of at most one half, every later one always.
TEST(Whirlwind, FirstShotAtOneHalfThenEveryCheck) {
  for (int shots : {0, 1, 3}) {
    int fired = 0, held = 0;
    for (uint32_t seed = 1; seed <= 30; seed++) {
      BossKindsFixture f;
      f.open();
      f.add_monster(30.0f, 0.0f, 0.0f);
      f.add_monster(300.0f, 0.0f, 0.0f);
      AiObject* w = f.make(FORGE_WHIRLWIND_TEMPLATE, 0.0f, 0.0f, 12.0f);
      w->shots = shots;
      w->attack_check_timer = WHIRLWIND_TICK;
      rng_set_seed(seed * 69621u);
      const float draw = peek_draw();
      whirlwind_think(f.m, w, WHIRLWIND_TICK);
      const int shot = w->shots == shots + 1;
      EXPECT_EQ(shot, shots > 0 || draw <= 0.5f) << shots << " " << draw;
      if (shot) {
        EXPECT_EQ(w->target_monster, 0);  // the nearest from 20 on
      }
      EXPECT_EQ(w->attack_check_timer, WHIRLWIND_CHECK_PERIOD);
      (shot ? fired : held)++;
    }
    EXPECT_GT(fired, 0);
    EXPECT_EQ(held > 0, shots == 0);
  }
}

TEST(Whirlwind, ThrowsItsMonsterAwayFromTheMiddleWhenItDiesOut) {
  struct Case {
    float x, y;
    float ux, uy;
  } cases[] = {{30.0f, 40.0f, 0.6f, 0.8f}, {-3.0f, 0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    BossKindsFixture f;
    f.open();
    const int k = f.add_monster(c.x, c.y, 0.0f);
    AiObject* w = f.make(FORGE_WHIRLWIND_TEMPLATE, c.x, c.y, 12.0f);
    boss_take_damage(f.m, w, k, 1.0f, 1, vec3(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(w->carrying, 1);
    w->life = 0.01f;
    f.events.clear();
    EXPECT_EQ(whirlwind_think(f.m, w, 0.05f), AI_REMOVE);
    f.drain();
    const auto pushes = f.of(AI_EV_PUSH);
    ASSERT_EQ(pushes.size(), 1u);
    ASSERT_EQ(f.of(AI_EV_REACTION, "Jump_Air_Borne_Fall").size(), 1u);
    const Vec3 v = pushes[0].vector;
    const float out = std::sqrt(v.x * v.x + v.y * v.y);
    EXPECT_NEAR(v.x / out, c.ux, 1e-5f);
    EXPECT_NEAR(v.y / out, c.uy, 1e-5f);
    EXPECT_GE(out, 25.0f);
    EXPECT_LE(out, 35.0f);
    EXPECT_GE(v.z, 15.0f);
    EXPECT_LE(v.z, 25.0f);
  }
}

TEST(Whirlwind, GoesAfterHalfASecondInsideABuilding) {
  struct Case {
    float z;
    int removed_at;  // think steps, 0 never
  } cases[] = {{13.5f, 4}, {13.6f, 0}};
  for (const Case& c : cases) {
    BossKindsFixture f;
    f.open();
    f.add_building(-10.0f, -10.0f, 10.0f, 10.0f, 4);
    AiObject* w = f.make(FORGE_WHIRLWIND_TEMPLATE, 0.0f, 0.0f, c.z);
    w->motion_mode = AI_MOTION_NONE;
    w->position = vec3(0.0f, 0.0f, c.z);
    int removed_at = 0;
    for (int i = 1; i <= 8 && !removed_at; i++)
      if (whirlwind_think(f.m, w, WHIRLWIND_TICK) == AI_REMOVE) removed_at = i;
    EXPECT_EQ(removed_at, c.removed_at) << c.z;
  }
}

TEST(BossSaucer, WithoutATopPartItStillFlies) {
  BossKindsFixture f;
  open_saucer(f, 0.0f, false);
  f.add_monster(5.0f, 0.0f, 0.0f);
  AiObject* o = f.make(FORGE_SAUCER_TEMPLATE);
  EXPECT_EQ(o->saucer.top_part, -1);
  for (int i = 0; i < 600; i++) f.step(0.05f);
  EXPECT_TRUE(o->live);
  EXPECT_GE(f.of(AI_EV_SOUND, "gyrix_chargeup").size(), 1u);
}

}  // namespace
