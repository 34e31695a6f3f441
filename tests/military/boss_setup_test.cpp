// The per-kind set-up of bosses and attack objects.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/military/ai_fixture.h"

namespace {

// Compares an untuned tank, which shows the defaults, with one whose template overrides some of
// them. The plain tank's events are drained before the tuned one is made, so the later effect
// counts belong to the tuned tank alone.
TEST(BossSetup, TheTankTakesItsTuningAndDefaults) {
  AiFixture f;
  forge_boss_template(&f.fp, {"Tuned", "Boss_Tank.bsf", "crate",
                              {{"HitPoints", 80}, {"Acceleration", 9}, {"LeaveDuration", 12}},
                              {{"ShockwaveEffect", "charge_fx"}, {"AttachEffect", "glow_fx"}}, {}});
  f.open();
  // The tank is made at (3, 3, 3), yet the checks below expect x -100: set-up replaces the point
  // it was made at.
  AiObject* plain = f.make_set_up("Boss_Tank", 3, 3, 3);
  EXPECT_EQ(plain->setup_pending, 0);
  EXPECT_FLOAT_EQ(plain->tank_hit_points, 51.0f);
  EXPECT_FLOAT_EQ(plain->tank_max_hit_points, 51.0f);
  EXPECT_FLOAT_EQ(plain->acceleration, 20.0f);
  EXPECT_FLOAT_EQ(plain->max_speed, 15.0f);
  EXPECT_FLOAT_EQ(plain->shockwave_damage, 250.0f);
  EXPECT_FLOAT_EQ(plain->bomb_timer, 10.0f);
  EXPECT_FLOAT_EQ(plain->phase_timer, 20.0f);
  EXPECT_FLOAT_EQ(plain->shockwave_timer, -1.0f);
  EXPECT_EQ(plain->charge_effect, nullptr);
  // An effect id of -1 means that no effect is running; a started one has an id of 0 or more, as
  // the tuned tank shows.
  EXPECT_EQ(plain->charge_effect_id, -1);
  EXPECT_EQ(plain->tank_attach_effect_id, -1);
  EXPECT_EQ(plain->tank_damage_effect_id, -1);
  EXPECT_EQ(plain->collision_flags & 0xC000u, 0xC000u);
  EXPECT_FLOAT_EQ(plain->position.x, -100.0f);
  EXPECT_FLOAT_EQ(plain->world.m[13], -10.0f);  // the pose follows the set-up
  // A quarter turn clockwise about z, -pi/2.
  EXPECT_FLOAT_EQ(plain->angles.z, -1.5707964f);
  std::vector<AiEvent> e = f.drain();
  // The list must not be empty before its first entry is read.
  ASSERT_FALSE(AiFixture::of_kind(e, AI_EV_WORLD_VALUE).empty());
  EXPECT_STREQ(AiFixture::of_kind(e, AI_EV_WORLD_VALUE)[0].name, "Levels::changeTwoTiltCameraRMH");
  EXPECT_FLOAT_EQ(AiFixture::of_kind(e, AI_EV_WORLD_VALUE)[0].amount, 35.0f);
  AiObject* tuned = f.make_set_up("Tuned");
  EXPECT_FLOAT_EQ(tuned->tank_hit_points, 80.0f);
  EXPECT_FLOAT_EQ(tuned->leave_duration, 12.0f);
  EXPECT_STREQ(tuned->charge_effect, "charge_fx");
  EXPECT_GE(tuned->charge_effect_id, 0);
  ASSERT_EQ(tuned->effect_count, 1);  // the attached effect is kept, the charge effect not
  EXPECT_EQ(tuned->effect_ids[0], tuned->tank_attach_effect_id);
  e = AiFixture::of_kind(f.drain(), AI_EV_START_EFFECT);
  ASSERT_EQ(e.size(), 2u);
  // Order matters here: the attached effect is the first of the two starts.
  EXPECT_STREQ(e[0].name, "glow_fx");
  // The effect begins where set-up has moved the tank, not where the tank was made.
  EXPECT_FLOAT_EQ(e[0].position.x, -100.0f);
}

struct BombCase {
  const char* what;
  std::vector<float> monster;  // x, y (empty: none)
  bool building_present;
  bool destroyed;
  // The expected x of the last key; it is not read when the bomb is destroyed.
  float target_x;
};

// The bomb aims at the monster's x when a monster stands over the building: (12, 3) lies within
// -5..25 by 0..10, so the target x is 12. Otherwise it takes the building's centre, x 10. A
// monster at x exactly 0 also gives 10, although it is over the footprint. In y the target is the
// centre, 5, in each of these cases.
TEST(BossSetup, TankBombsFallOnTheBuildingUnderAMonsterOrNearThem) {
  const BombCase cases[] = {
      {"monster over the building", {12, 3}, true, false, 12.0f},
      {"monster at x exactly 0", {0, 3}, true, false, 10.0f},
      {"no monster over it: a building near the monsters", {20, -20}, true, false, 10.0f},
      {"no present building", {}, false, true, 0.0f},
  };
  for (const BombCase& c : cases) {
    SCOPED_TRACE(c.what);
    AiFixture f;
    if (!c.monster.empty()) f.add_monster(c.monster[0], c.monster[1], 0);
    const int b = f.add_building(-5, 0, 25, 10, 4);  // centre (10, 5), roof 19.5
    // Presence is changed before open. Without a present building the bomb has nothing to fall on
    // and comes out of set-up destroyed.
    f.buildings[b].present = c.building_present;
    f.open();
    AiObject* bomb = f.make_set_up("Boss_Tank_Bomb", 0, -5, 10);
    EXPECT_EQ(bomb->bomb_destroyed, c.destroyed);
    EXPECT_FLOAT_EQ(bomb->think_interval, 0.25f);
    // A destroyed bomb gets no path, so the key checks below don't apply to it.
    if (c.destroyed) {
      EXPECT_EQ(bomb->path_key_count, 0);
      continue;
    }
    ASSERT_EQ(bomb->path_key_count, 4);
    EXPECT_EQ(bomb->motion_mode, AI_MOTION_KEYED);
    EXPECT_EQ(bomb->path_flags, (uint32_t)AI_PATH_FACE);
    EXPECT_FLOAT_EQ(bomb->path_rate, 20.0f);
    const AiPathKey* k = bomb->path_keys;
    EXPECT_FLOAT_EQ(k[1].position.z, 15.0f);
    // Key times count distance travelled: the climb from z 10 to z 15 takes 5.
    EXPECT_FLOAT_EQ(k[1].time, 5.0f);
    // The bomb starts at x 0, so this key is halfway to the target: x 6 for a target of 12. Its
    // height is 1.75 x 19.5 = 34.125, well above the roof, and the last leg comes down from there.
    EXPECT_FLOAT_EQ(k[2].position.x, 0.5f * c.target_x);
    EXPECT_FLOAT_EQ(k[2].position.z, 1.75f * 19.5f);
    EXPECT_FLOAT_EQ(k[3].position.x, c.target_x);
    EXPECT_FLOAT_EQ(k[3].position.y, 5.0f);
    EXPECT_FLOAT_EQ(k[3].position.z, 19.5f);
    // The last leg follows the same rule: its time span equals the straight distance between the
    // two keys.
    EXPECT_NEAR(k[3].time - k[2].time, vec3_length(vec3_sub(k[3].position, k[2].position)), 1e-4f);
  }
}

TEST(BossSetup, HelicoptersDrawTheirEntryPoints) {
  AiFixture f;
  f.open();
  // The two draws are taken in advance and the state is then put back, so the first helicopter
  // draws the same values again and its entry point can be predicted.
  uint32_t before = *rng_seed_ptr();
  const float r1 = rng_next_float(), r2 = rng_next_float();
  *rng_seed_ptr() = before;
  AiObject* a = f.make_set_up("Boss_Helicopter");
  AiObject* b = f.make_set_up("Boss_Helicopter");
  // Two draws for each helicopter. The second one is made just for this count and for the effect
  // count below.
  EXPECT_EQ(draws_since(before), 4);
  // The first draw picks the side, x -75 or 75, and the second picks the depth, y 25 or -15. A
  // draw of exactly 0.5 takes the second choice.
  EXPECT_FLOAT_EQ(a->position.x, r1 < 0.5f ? -75.0f : 75.0f);
  EXPECT_FLOAT_EQ(a->position.y, r2 < 0.5f ? 25.0f : -15.0f);
  EXPECT_FLOAT_EQ(a->position.z, 25.0f);
  EXPECT_EQ(a->heli_hits_left, 1);
  EXPECT_EQ(a->heli_state, -1);
  EXPECT_EQ(a->animated, 1);
  EXPECT_EQ(a->collision_flags & 0x08008000u, 0x08008000u);
  EXPECT_EQ(a->effect_count, 2);
  (void)b;
  const std::vector<AiEvent> e = AiFixture::of_kind(f.drain(), AI_EV_START_EFFECT);
  // Each helicopter starts two engine effects, so the first two events belong to the first
  // helicopter, left rotor before right.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_STREQ(e[0].name, "Grimkite_Engine");
  EXPECT_STREQ(e[0].node, "Attach_Rotor_left");
  EXPECT_STREQ(e[1].node, "Attach_Rotor_Right");
  EXPECT_FLOAT_EQ(e[0].position.z, 25.0f);
}

// The building covers y -20 to -5 and its roof is at 16.5. With 3 between drop point and roof, the
// bomb is made at z 21.5, drops from 19.5 and lands at z 1 and y -19. With 10 between them, it is
// made at 28.5, drops from 26.5 and lands on the roof at y -9.
TEST(BossSetup, JumperBombsDropToTheGroundOrOntoALowRoof) {
  struct Case {
    float roof_below;
    float landing;
    float back;
  } cases[] = {{3.0f, 1.0f, 19.0f}, {10.0f, 0.0f, 9.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roof_below);
    AiFixture f;
    // The bomb at z 30 drops from 28; a building with floors 3 has its roof at 16.5.
    const float z = 16.5f + c.roof_below + 2.0f;
    f.add_building(-10, -20, 10, -5, 3);
    f.open();
    AiObject* bomb = f.make_set_up("Boss_Jumper_Bomb", 0, 0, z);
    ASSERT_EQ(bomb->path_key_count, 4);
    // A landing of 0 in the table stands for the roof height.
    const float landing = c.landing > 0.0f ? c.landing : 16.5f;
    EXPECT_FLOAT_EQ(bomb->path_keys[0].position.z, z - 2.0f);
    EXPECT_FLOAT_EQ(bomb->path_keys[1].position.y, -c.back);
    EXPECT_FLOAT_EQ(bomb->path_keys[2].position.z, landing);
    EXPECT_FLOAT_EQ(bomb->path_keys[3].position.y, -20.0f);
    EXPECT_FLOAT_EQ(bomb->path_rate, 10.0f);
    EXPECT_EQ(bomb->bomb_armed, 1);
    EXPECT_FLOAT_EQ(bomb->arming_timer, 1.0f);
  }
}

// With far 0 the monsters stand at x 10 and -20, both near; with far 1 the second moves out to x
// -80.
TEST(BossSetup, AWhirlwindDrawsOnceMoreWhenEveryMonsterIsNear) {
  for (float far : {0.0f, 1.0f}) {
    SCOPED_TRACE(far);
    AiFixture f;
    f.add_monster(10, 0, 0);
    f.add_monster(-20 - 60 * far, 0, 0);
    f.open();
    const uint32_t before = *rng_seed_ptr();
    AiObject* w = f.make_set_up("Boss_Chicago_Whirlwind", 0, 0, 30);
    // Ten draws go to the path, two for each of the five keys after the first. The eleventh comes
    // only when no monster is far off.
    EXPECT_EQ(draws_since(before), far == 0.0f ? 11 : 10);
    EXPECT_EQ(w->path_key_count, 6);
    EXPECT_FLOAT_EQ(w->path_keys[1].position.z, 24.0f);
    EXPECT_FLOAT_EQ(w->path_keys[2].position.z, 20.0f);  // above the monster by more than 12
    // Keys are 1.5 apart in time, so the sixth is at 5 x 1.5 = 7.5.
    EXPECT_FLOAT_EQ(w->path_keys[5].time, 7.5f);
    EXPECT_FLOAT_EQ(w->life, 6.0f);
    EXPECT_EQ(w->carried_monster, -1);
    // Masking checks that both bits are set and leaves the other flags free.
    EXPECT_EQ(w->collision_flags & 0x40008u, 0x40008u);
  }
}

// The sign of the x a craft is made at picks its side: -10 starts it at x -150, and 10 starts the
// blimp at 150.
TEST(BossSetup, AnAmbientCraftFliesAcrossFromItsSide) {
  AiFixture f;
  f.open();
  const uint32_t before = *rng_seed_ptr();
  AiObject* s = f.make_set_up("Boss_Saucer_Ambient", -10, 30, 40);
  EXPECT_EQ(draws_since(before), 1 + 8 + 1);
  ASSERT_EQ(s->path_key_count, 8);
  EXPECT_FLOAT_EQ(s->path_keys[0].position.x, -150.0f);
  EXPECT_FLOAT_EQ(s->path_keys[7].position.x, 112.5f);
  // The eight keys are 37.5 apart, and time again counts distance: 7 x 37.5 = 262.5, the whole way
  // from -150 to 112.5.
  EXPECT_FLOAT_EQ(s->path_keys[7].time, 262.5f);
  EXPECT_FLOAT_EQ(s->path_keys[3].position.y, 30.0f);
  // Key heights vary by up to 5 above the height the craft was made at, so a range is checked
  // instead of a value.
  EXPECT_GE(s->path_keys[3].position.z, 40.0f);
  EXPECT_LE(s->path_keys[3].position.z, 45.0f);
  EXPECT_FLOAT_EQ(s->path_rate, 24.0f);
  EXPECT_EQ(s->trips_left, 3);
  EXPECT_FLOAT_EQ(s->previous_x, -150.0f);
  EXPECT_GE(s->hover_x, -30.0f);
  EXPECT_LE(s->hover_x, 30.0f);
  EXPECT_EQ(s->top_part, -1);
  AiObject* blimp = f.make_set_up("Boss_Blimp_Ambient", 10, 30, 40);
  EXPECT_FLOAT_EQ(blimp->path_keys[0].position.x, 150.0f);
  EXPECT_FLOAT_EQ(blimp->path_rate, 12.0f);
  EXPECT_EQ(blimp->path_flags, (uint32_t)AI_PATH_FACE);
  EXPECT_EQ(blimp->animated, 0);
}

TEST(BossSetup, TheSaucerMakesItsTopPartAndRaisesItsShield) {
  AiFixture f;
  forge_boss_template(&f.fp, {"Top", "", "crate", {}, {}, {}});
  forge_boss_template(&f.fp, {"Saucer", "Boss_Chicago_Saucer.bsf", "crate", {},
                              {{"Attachment", "Top"}, {"ShieldEffect", "shield_fx"}}, {}});
  f.open();
  AiObject* s = f.make_set_up("Saucer", 5, 5, 5);
  // The index must be valid before it is used to fetch the object below.
  ASSERT_GE(s->saucer.top_part, 0);
  const AiObject* top = ai_get_object(f.ai, s->saucer.top_part);
  // The link runs both ways: the saucer keeps the index of its top part, and the top part keeps
  // the saucer's index as its parent.
  EXPECT_EQ(top->parent, f.index(s));
  EXPECT_EQ(top->collision_flags & 0x8u, 0x8u);
  EXPECT_EQ(top->setup_pending, 0);
  // The top part is still at the point where the saucer was made, while the saucer itself has been
  // moved to its entry at x -50.
  EXPECT_FLOAT_EQ(top->position.x, 5.0f);
  EXPECT_FLOAT_EQ(s->position.x, -50.0f);
  EXPECT_EQ(s->path_key_count, 2);
  EXPECT_FLOAT_EQ(s->path_rate, 0.125f);
  EXPECT_EQ(s->saucer.saucer_flags & 1u, 1u);
  EXPECT_GE(s->saucer.shield_effect_id, 0);
  // A second start keeps the running shield.
  const int shield = s->saucer.shield_effect_id;
  saucer_start_shield(f.ai, s);
  EXPECT_EQ(s->saucer.shield_effect_id, shield);
}

// Barriers belong to fixed locations, and a location without a building keeps -1. Three of the
// five checked here find one, so building 2 ends up at location 3. Adding or moving a building
// changes this mapping and the counts below.
TEST(BossSetup, BlimpBarriersTakeTheirHeightFromThePreviousLocation) {
  AiFixture f;
  forge_number_set(&f.fp, "Path_NYEmpire1", {1, 2, 30, 4, 5, 30, 7, 8});  // a trailing pair is ignored
  f.add_building(-25, -5, -10, 10, 4);  // location 0 at (-17.5, 1)
  f.add_building(10, -5, 25, 10, 5);    // location 1 at (17.5, 1)
  f.add_building(-25, 12, -10, 20, 6);  // location 3 at (-17.5, 15); none at (1, 15)
  f.open();
  AiObject* b = f.make_set_up("Boss_NY_Blimp");
  // Waypoints are read as triples: eight numbers give two, and the last pair is dropped.
  EXPECT_EQ(b->waypoint_count, 2);
  EXPECT_FLOAT_EQ(b->position.z, 30.0f);
  EXPECT_EQ(b->blimp_hits_left, 3);
  EXPECT_EQ(b->barriers[0].building, 0);
  // The height is the roof plus 1: 4 x 3 + 7.5 + 1 = 20.5.
  EXPECT_FLOAT_EQ(b->barriers[0].effect_height, 4 * 3 + 7.5f + 1);
  EXPECT_EQ(b->barriers[2].building, -1);
  EXPECT_EQ(b->barriers[3].building, 2);
  // Location 2 has no building, so no height was written for location 3 to take over and the field
  // stays 0.
  EXPECT_FLOAT_EQ(b->barriers[3].effect_height, 0.0f);
  EXPECT_EQ(b->barriers[4].building, -1);
  const std::vector<AiEvent> e = f.drain();
  // One mark for each building found at a location.
  EXPECT_EQ(AiFixture::of_kind(e, AI_EV_BUILDING_MARK).size(), 3u);
  const std::vector<AiEvent> cells = AiFixture::of_kind(e, AI_EV_CELL_DAMAGE);
  // Checked first because the sixth entry is read below.
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0].building, 2);
  EXPECT_EQ(cells[0].value, 2);
  EXPECT_EQ(cells[0].args[0], 1);
  EXPECT_EQ(cells[0].args[1], 4);
  EXPECT_EQ(cells[5].args[1], 6);
  EXPECT_EQ(cells[5].args[2], 3);
  const std::vector<AiEvent> fx = AiFixture::of_kind(e, AI_EV_START_EFFECT);
  const std::vector<std::string> names = AiFixture::names(fx);
  EXPECT_EQ(names, (std::vector<std::string>{"Blimp_Engines", "Barrier_Front", "Barrier_Front", "Barrier_Front",
                                             "Barrier_Front"}));
  EXPECT_FLOAT_EQ(fx[3].position.z, 0.0f);   // location 3's first half at the unwritten height
  // The second half stands at the building's own roof plus 1: 6 x 3 + 7.5 + 1 = 26.5.
  EXPECT_FLOAT_EQ(fx[4].position.z, 6 * 3 + 7.5f + 1);
}

}  // namespace
