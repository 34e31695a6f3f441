// Damage and defeat of bosses and parts, and the scatter path of a hit boss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/military/ai_fixture.h"

namespace {

// A fixture with three monsters and the block "Block" placing a generator at the origin.
struct GeneratorFixture : AiFixture {
  // Stays null until the constructor has loaded the level. The object belongs to `ai`, so the
  // tests only borrow this pointer.
  AiObject* generator = nullptr;
  GeneratorFixture() {
    // The numbered effects go by the hit points left after a hit: of 3, the first hit leaves 2 and
    // starts "smoke2", the second leaves 1 and starts "smoke1". The box reaches from z 0 to 4,
    // which puts the sweep point of hit() in its middle.
    forge_boss_template(&fp, {"Gen", "Boss_NY_Generator.bsf", "crate", {},
                              {{"HitEffect", "spark"}, {"HitEffect2", "smoke2"}, {"HitEffect1", "smoke1"},
                               {"DestEffect", "wreck"}, {"ExplodeEffect", "boom"}},
                              {{"CollisionBox", {-2, -2, 0, 2, 2, 4}}}});
    const int block = forge_props_add_set(&fp, "Block");
    forge_boss_instance(&fp, block, "G", "Gen", {0, 0, 0});
    // Three monsters make the indices 0 to 2 valid attackers. The tests strike with 2 and 1, so an
    // attacker index wrongly left at 0 would show.
    for (int i = 0; i < 3; i++) add_monster(0, -20, 0);
    open();
    // Picks the play value that counts destroyed generators, which is why the tests read
    // play_values[4].
    generator_counter = 4;
    ai_load_level(ai, set("Block"));
    generator = ai_get_object(ai, 0);
    boss_setup(ai, generator);
    // Throws away the events of loading and setup, so that a test's first drain holds only what
    // its own hits caused.
    drain();
  }
  // Sweeps at the middle of the generator's box, so reach is not in question and only the monster
  // and the attack id decide. Gives 1 for a hit that counts and 0 for one that is ignored.
  int hit(int monster, int32_t id) { return ai_attack_sweep(ai, monster, vec3(0, 0, 2), 1.0f, 5.0f, id); }
};

TEST(BossDamage, OneAttackHurtsAGeneratorOnceAndItsThirdHitDestroysIt) {
  GeneratorFixture f;
  EXPECT_EQ(f.hit(2, 77), 1);
  EXPECT_EQ(f.generator->generator_hit_points, 2);
  EXPECT_EQ(f.hit(2, 77), 0);  // the same attack again
  EXPECT_EQ(f.hit(2, 77 | 0x30000000), 0);  // ids alike in their low 28 bits
  EXPECT_EQ(f.generator->generator_hit_points, 2);
  std::vector<AiEvent> e = f.drain();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_STREQ(e[0].name, "spark");
  EXPECT_STREQ(e[1].name, "smoke2");
  // The generator keeps the id of its running smoke, because the next hit has to stop that effect
  // before it starts another.
  EXPECT_EQ(f.generator->generator_damage_effect_id, e[1].effect_id);
  EXPECT_EQ(f.hit(1, 77), 1);  // another monster's attack is another attack
  EXPECT_EQ(f.generator->generator_hit_points, 1);
  e = f.drain();
  // Three events now, against two at the first hit: the stop of "smoke2" comes in between, so two
  // smokes do not run at once.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1].kind, AI_EV_STOP_EFFECT);
  EXPECT_STREQ(e[2].name, "smoke1");
  EXPECT_EQ(f.play_values[4], 0);
  // A new id is needed here, since monster 2 has already used 77 on this generator.
  EXPECT_EQ(f.hit(2, 78), 1);
  EXPECT_EQ(f.generator->live, 0);
  EXPECT_EQ(f.play_values[4], 1);
  e = f.drain();
  const std::vector<std::string> names = AiFixture::names(e);
  const std::vector<AiEvent> awards = AiFixture::of_kind(e, AI_EV_AWARD);
  ASSERT_EQ(awards.size(), 1u);
  EXPECT_EQ(awards[0].monster, 2);
  EXPECT_EQ(awards[0].value, 0);
  EXPECT_EQ(AiFixture::of_kind(e, AI_EV_REMOVED).size(), 1u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "boom"), 4);
  const std::vector<AiEvent> starts = AiFixture::of_kind(e, AI_EV_START_EFFECT);
  ASSERT_GE(starts.size(), 2u);
  EXPECT_STREQ(starts[1].name, "wreck");
  // The wreck effect is placed 3 along y from the generator's origin and tied to no actor (-1), as
  // the generator itself is removed by this same hit.
  EXPECT_FLOAT_EQ(starts[1].position.y, 3.0f);
  EXPECT_EQ(starts[1].actor, -1);
}

TEST(BossDamage, ADestroyingHitWithoutAnAttackerGivesNoAward) {
  GeneratorFixture f;
  EXPECT_EQ(boss_part_hit(f.ai, f.generator, -1, 0), 1);  // an ordinary hit needs a monster
  EXPECT_EQ(f.generator->generator_hit_points, 3);
  // A last argument of 999 destroys the generator from its full 3 hit points in one call, even
  // with -1 as the attacker. The caller learns of it through AI_REMOVE.
  EXPECT_EQ(boss_part_hit(f.ai, f.generator, -1, 999), AI_REMOVE);
  // The counter goes up although nobody earns the award, so progress does not depend on who
  // destroyed the generator.
  EXPECT_EQ(f.play_values[4], 1);
  EXPECT_TRUE(AiFixture::of_kind(f.drain(), AI_EV_AWARD).empty());
}

TEST(BossDamage, TheSweepSkipsWhatItMayNotHit) {
  AiFixture f;
  f.add_monster(0, -20, 0);
  f.open();
  AiObject* pending = f.make("Boss_Jumper", 0, 0, 0);
  AiObject* bomb = f.make("Boss_Tank_Bomb", 0, 0, 0);
  // With the setup flag cleared here and on the craft below, their kind is the only reason left
  // for the sweep to pass them by. The jumper keeps its flag and is skipped for that.
  bomb->setup_pending = 0;
  AiObject* craft = f.make("Boss_Saucer_Ambient", 0, 0, 0);
  craft->setup_pending = 0;
  EXPECT_EQ(ai_attack_sweep(f.ai, 0, vec3(0, 0, 2), 1.0f, 5.0f, 1), 0);
  // Only monster 0 exists, so 1 lies just past the end and -1 just before the start. Both must
  // give 0 rather than be used as an index.
  EXPECT_EQ(ai_attack_sweep(f.ai, 1, vec3(0, 0, 2), 1.0f, 5.0f, 1), 0);
  EXPECT_EQ(ai_attack_sweep(f.ai, -1, vec3(0, 0, 2), 1.0f, 5.0f, 1), 0);
  pending->setup_pending = 0;
  // The same monster and id as in the first sweep now count, so a skipped object does not remember
  // the attack. The result of 1 also shows that the bomb and the craft are still left out.
  EXPECT_EQ(ai_attack_sweep(f.ai, 0, vec3(0, 0, 2), 1.0f, 5.0f, 1), 1);
  EXPECT_EQ(ai_attack_sweep(f.ai, 0, vec3(0, 0, 20), 1.0f, 5.0f, 2), 0);  // out of reach
}

struct BackOffCase {
  // Hit points before the hit, out of a whole of 100.
  float hit_points;
  float damage;
  bool backs_off;
};

TEST(BossDamage, TheTankBacksOffWhenAHitReachesTheNextQuarter) {
  // Quarter marks of 100 lie at 75, 50 and 25. From 100, a hit for 25 lands exactly on 75 and
  // counts, while one for 20 leaves 80 and does not. From 60, 11 leaves 49 and passes 50, but 9
  // leaves 51. Below the last mark small hits are enough: from 20 a hit for 1 backs it off, one
  // for 0.5 does not.
  const BackOffCase cases[] = {{100, 30, true}, {100, 20, false}, {100, 25, true}, {60, 11, true},
                               {60, 9, false},  {20, 1, true},    {20, 0.5f, false}};
  for (const BackOffCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hit_points << " hit for " << c.damage);
    AiFixture f;
    forge_boss_template(&f.fp, {"Tank", "Boss_Tank.bsf", "crate", {{"HitPoints", 100}}, {}, {}});
    f.add_monster(0, 0, 0);
    f.open();
    AiObject* t = f.make_set_up("Tank");
    // Lowers only the current hit points. The whole stays at the template's 100, which is why the
    // bar below is divided by 100 in each case.
    t->tank_hit_points = c.hit_points;
    f.drain();
    EXPECT_EQ(boss_take_damage(f.ai, t, 0, c.damage, 0, vec3(1, 0, 0)), 1);
    EXPECT_EQ(t->retreating, c.backs_off);
    EXPECT_EQ(t->armed, !c.backs_off);
    EXPECT_FLOAT_EQ(t->tank_hit_points, c.hit_points - c.damage);
    const std::vector<AiEvent> e = f.drain();
    const std::vector<std::string> names = AiFixture::names(AiFixture::of_kind(e, AI_EV_SOUND));
    // Only the first sound is compared, so a hit that does not back the tank off may still play
    // another one. The empty check has to come first, as names[0] needs an element.
    EXPECT_EQ(!names.empty() && names[0] == "V_Boss_Damaged", c.backs_off);
    const std::vector<AiEvent> bars = AiFixture::of_kind(e, AI_EV_BOSS_BAR);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_FLOAT_EQ(bars[0].amount, (c.hit_points - c.damage) / 100.0f);
  }
}

// A hit saucer shows the damage effect of its hit points left in thirds of its whole: of 90,
// 80 left is "HitEffect2", 50 "HitEffect1" and 20 "HitEffect0".
TEST(BossDamage, ASaucersDamageEffectGoesByItsHitPointsLeftInThirds) {
  const struct {
    // The marks lie at 60 and 30, and each case starts from the full 90, so the damages 10, 40 and
    // 70 land once in each third.
    float damage;
    const char* effect;
  } cases[] = {{10, "smoke2"}, {40, "smoke1"}, {70, "smoke0"}};
  for (const auto& c : cases) {
    AiFixture f;
    forge_boss_template(&f.fp, {"Saucer", "Boss_Chicago_Saucer.bsf", "crate", {{"HitPoints", 90}},
                                {{"HitEffect", "spark"}, {"HitEffect0", "smoke0"}, {"HitEffect1", "smoke1"},
                                 {"HitEffect2", "smoke2"}},
                                {}});
    f.add_monster(0, 0, 0);
    f.open();
    AiObject* saucer = f.make_set_up("Saucer");
    saucer->saucer.saucer_flags = 0;  // its shield down, not stunned
    f.drain();
    EXPECT_EQ(boss_take_damage(f.ai, saucer, 0, c.damage, 0, vec3(1, 0, 0)), 1);
    const std::vector<std::string> fx = AiFixture::names(AiFixture::of_kind(f.drain(), AI_EV_START_EFFECT));
    EXPECT_EQ(fx, (std::vector<std::string>{"spark", c.effect})) << c.damage;
  }
}

TEST(BossDamage, TheTanksDefeatAwardsAndCallsItsCompletion) {
  AiFixture f;
  forge_boss_template(&f.fp, {"Tank", "Boss_Tank.bsf", "crate", {{"HitPoints", 60}, {"HudId", 1}},
                              {{"HitEffect0", "wreck_fx"}, {"CompletionCallback", "Done::now"}}, {}});
  f.add_monster(0, 0, 0);
  // The second monster strikes the blow, so the award must carry index 1 and not simply the first
  // monster.
  f.add_monster(5, 0, 0);
  f.open();
  AiObject* t = f.make_set_up("Tank");
  f.drain();
  boss_take_damage(f.ai, t, 1, 60.0f, 0, vec3(1, 0, 0));
  const std::vector<AiEvent> e = f.drain();
  std::vector<int> kinds;
  for (const AiEvent& x : e) kinds.push_back(x.kind);
  // The whole order is fixed here: the bar is emptied before the award, and the script call comes
  // last, after the defeat sound.
  EXPECT_EQ(kinds, (std::vector<int>{AI_EV_SOUND, AI_EV_BOSS_BAR, AI_EV_START_EFFECT, AI_EV_AWARD, AI_EV_SOUND,
                                     AI_EV_SCRIPT_CALL}));
  EXPECT_STREQ(e[0].name, "V_Boss_Damaged");
  EXPECT_EQ(e[1].value, 1);
  EXPECT_FLOAT_EQ(e[1].amount, 0.0f);
  EXPECT_STREQ(e[2].name, "wreck_fx");
  EXPECT_EQ(e[3].monster, 1);
  EXPECT_EQ(e[3].value, 2);
  // The award carries the tank's own property set, recognised by its offset.
  EXPECT_EQ(e[3].set.offset, f.set("Tank").offset);
  EXPECT_STREQ(e[4].name, "V_Boss_Defeated");
  EXPECT_STREQ(e[5].name, "Done::now");
  EXPECT_EQ(ai_boss_defeated(f.ai), 1);
  EXPECT_EQ(t->leaving_for_good, 1);
  EXPECT_EQ(t->tank_target, 1);
  EXPECT_EQ(t->collision_flags & 0x8000u, 0u);
  // Leaving for good it only shoves a monster on the ground on its side.
  f.monsters[1].move_name = "Walk_Ground";
  f.monsters[1].position.x = -98.0f;  // within 3 of the tank, on the side it backs towards
  boss_take_damage(f.ai, t, 1, 10.0f, 0, vec3(1, 0, 0));
  const std::vector<AiEvent> shove = f.drain();
  // Exactly one event means that the later hit brings no second award, bar change or completion
  // call.
  ASSERT_EQ(shove.size(), 1u);
  EXPECT_EQ(shove[0].kind, AI_EV_PUSH);
  EXPECT_FLOAT_EQ(shove[0].vector.y, 15.0f);
  // The 10 points of the later hit are not taken off, so the value stays at 0 instead of falling
  // to -10.
  EXPECT_FLOAT_EQ(t->tank_hit_points, 0.0f);
  // A tank without a completion call names the error.
  AiObject* plain = f.make_set_up("Boss_Tank");
  f.drain();
  boss_take_damage(f.ai, plain, 0, 100.0f, 0, vec3(1, 0, 0));
  EXPECT_STREQ(AiFixture::of_kind(f.drain(), AI_EV_SCRIPT_CALL)[0].name,
               "Error: Boss Tank Completion callback not found!");
}

TEST(BossDamage, AHelicopterWithThreeHitPointsFallsAtTheThirdHit) {
  AiFixture f;
  forge_boss_template(&f.fp, {"Heli", "Boss_Helicopter.bsf", "crate", {{"HitPoints", 3}}, {{"ExplodeEffect", "boom"}}, {}});
  f.add_monster(0, -30, 0);
  f.open();
  AiObject* h = f.make_set_up("Heli");
  // Share of the bar left after each of the three hits, each of which takes 1 of 3 points.
  const float bars[3] = {2.0f / 3.0f, 1.0f / 3.0f, 0.0f};
  for (int hit = 0; hit < 3; hit++) {
    SCOPED_TRACE(hit);
    f.drain();
    boss_take_damage(f.ai, h, 0, 1.0f, 0, vec3(1, 0, 0));
    EXPECT_EQ(h->spinning, 1);
    const std::vector<AiEvent> e = f.drain();
    EXPECT_FLOAT_EQ(AiFixture::of_kind(e, AI_EV_BOSS_BAR)[0].amount, bars[hit]);
    EXPECT_EQ(h->path_key_count, 8);  // its position and seven points away
    EXPECT_EQ(h->path_flags & (uint32_t)AI_PATH_FACE, 0u);
    // While it spins another hit does nothing.
    boss_take_damage(f.ai, h, 0, 1.0f, 0, vec3(1, 0, 0));
    EXPECT_TRUE(f.drain().empty());
    // No frames run in this test, so the spin is ended by hand. Otherwise the next round's hit
    // would be ignored like the one above.
    h->spinning = 0;
    const std::vector<std::string> sounds = AiFixture::names(AiFixture::of_kind(e, AI_EV_SOUND));
    EXPECT_EQ(sounds.back(), hit < 2 ? "V_Boss_Damaged" : "V_Boss_Defeated");
    if (hit == 2) {
      EXPECT_EQ(h->shot_down, 1);
      EXPECT_EQ(AiFixture::of_kind(e, AI_EV_AWARD).size(), 1u);
      // This template names no completion call, so the script call carries an error text instead.
      EXPECT_STREQ(AiFixture::of_kind(e, AI_EV_SCRIPT_CALL)[0].name, "Error-Function Not Found!");
      const std::vector<std::string> fx = AiFixture::names(AiFixture::of_kind(e, AI_EV_START_EFFECT));
      EXPECT_EQ(fx, (std::vector<std::string>{"boom", "boom"}));
    }
  }
  // Shot down it takes no more hits.
  boss_take_damage(f.ai, h, 0, 1.0f, 0, vec3(1, 0, 0));
  // The spin was cleared in the loop, so it is the shot_down state alone that turns this hit away.
  EXPECT_TRUE(f.drain().empty());
}

TEST(BossDamage, AJumperIgnoresTouchesAndHitsDuringItsFlight) {
  AiFixture f;
  f.add_monster(0, -30, 0);
  f.open();
  AiObject* j = f.make_set_up("Boss_Jumper");
  f.drain();
  boss_take_damage(f.ai, j, 0, 2.0f, 1, vec3(1, 0, 0));
  // The 1 passed after the damage marks a touch, and the full 51 hit points remain. The next call
  // passes 0 and takes its 10.
  EXPECT_FLOAT_EQ(j->jumper.jumper_hit_points, 51.0f);
  boss_take_damage(f.ai, j, 0, 10.0f, 0, vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(j->jumper.jumper_hit_points, 41.0f);
  EXPECT_EQ(j->jumper.jumper_flags & 0x2u, 0x2u);
  EXPECT_FLOAT_EQ(j->path_rate, 4.0f);
  EXPECT_FLOAT_EQ(j->path_keys[1].time, 1.0f);
  boss_take_damage(f.ai, j, 0, 10.0f, 0, vec3(1, 0, 0));
  // Still 41: the second blow falls while flag 0x2 is set, so one flight costs the jumper one hit
  // at most.
  EXPECT_FLOAT_EQ(j->jumper.jumper_hit_points, 41.0f);
  j->jumper.jumper_flags &= ~0x2u;  // the flight has ended
  boss_take_damage(f.ai, j, 0, 10.0f, 0, vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(j->jumper.jumper_hit_points, 31.0f);
}

TEST(BossDamage, TheScatterPathStopsAtItsMaxRise) {
  AiFixture f;
  f.open();
  Vec3 out[15];
  const Vec3 from = vec3(0, 0, 0);
  // The other point lies 100 below the start, so the path away from it climbs steeply and passes
  // 60 before its 15 points are used up.
  const int n = boss_scatter_path(f.ai, from, vec3(0, -10, -100), 0.0f, 15, 0, 60.0f, out);
  ASSERT_GT(n, 1);
  ASSERT_LT(n, 15);
  // The point that passes the limit is still written and counted, so the last one lies above 60
  // and the one before it does not. Callers must not take 60 as a ceiling for the path.
  EXPECT_GT(out[n - 1].z, 60.0f);
  EXPECT_LE(out[n - 2].z, 60.0f);
  // Without a max rise all are written; with the boost a small rise grows to at least 5.
  EXPECT_EQ(boss_scatter_path(f.ai, from, vec3(0, -10, 0), 0.0f, 15, 0, 0.0f, out), 15);
  EXPECT_FLOAT_EQ(out[0].z, 0.0f);
  EXPECT_EQ(boss_scatter_path(f.ai, from, vec3(0, -10, 0), 0.0f, 3, 1, 0.0f, out), 3);
  EXPECT_FLOAT_EQ(out[0].z, 5.0f);
  // Each point draws twice.
  const uint32_t before = *rng_seed_ptr();
  boss_scatter_path(f.ai, from, vec3(0, -10, 0), 0.0f, 4, 0, 0.0f, out);
  // Four points at two draws each make 8. The generator's seed is shared, so another number of
  // draws would shift the random results that follow.
  EXPECT_EQ(draws_since(before), 8);
}

}  // namespace
