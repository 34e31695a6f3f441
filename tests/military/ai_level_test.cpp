// Loading a block into the AI manager and the object factory.
#include <gtest/gtest.h>

#include "tests/military/ai_fixture.h"

namespace {

// Forges property files in memory, loads blocks or single objects from them and checks what the
// manager then holds. Templates and sets go into f.fp before open(), which builds the file that
// lookups read. A block load empties the manager, then makes placed bosses into objects waiting
// for set-up, plain templates with a hit radius into hit targets, and boss rules into spawners,
// whose number it returns. The random generator, the host's generator counter and the global
// property resolver carry state beyond one load.
TEST(AiLevel, EightOfTenBossRulesAndOneDrawEach) {
  AiFixture f;
  const int block = forge_props_add_set(&f.fp, "Block");
  forge_boss_template(&f.fp, {"Car", "Vehicle.bsf", "crate", {}, {}, {}});
  const int def = forge_ai_def(&f.fp, block);
  ForgeSpawner car;
  car.name = "Car";
  forge_ai_instance(&f.fp, def, "CarRule", car);  // not a boss: skipped without a draw
  ForgeSpawner unnamed;
  forge_ai_instance(&f.fp, def, "Unnamed", unnamed);
  // Ten valid rules follow two that are skipped; the first eight are kept, so Rule8 and Rule9 are
  // dropped.
  for (int i = 0; i < 10; i++) {
    ForgeSpawner s;
    s.name = "Boss_Tank";
    s.min_delay = 1.0f + (float)i;
    if (i == 0) {
      s.respawn_delay = 7.0f;
      s.offset_delay = 2.0f;
      s.max_occurances = 3.5f;
    }
    forge_ai_instance(&f.fp, def, "Rule" + std::to_string(i), s);
  }
  f.open();
  // Read directly before the load, because draws_since replays the random generator from this
  // state; a draw for a skipped or surplus rule would push the count past 8.
  const uint32_t before = *rng_seed_ptr();
  EXPECT_EQ(ai_load_level(f.ai, f.set("Block")), 8);
  EXPECT_EQ(draws_since(before), 8);
  const BossSpawner* s = &f.ai->spawners[0];
  EXPECT_STREQ(s->name, "Boss_Tank");
  EXPECT_FLOAT_EQ(s->respawn_delay, 7.0f);
  EXPECT_EQ(s->max_occurances, 3);
  EXPECT_EQ(s->spawned, 0);
  // The countdown starts at min_delay 1 plus a random share of offset_delay 2, so it lies between
  // 1 and 3.
  EXPECT_GE(s->countdown, 1.0f);
  EXPECT_LE(s->countdown, 3.0f);
  // The defaults: 10, 10, 5 and 9999.
  const BossSpawner* d = &f.ai->spawners[7];
  // Slot 7 holds Rule7 with its delay of 1 + 7 = 8, which shows that CarRule and Unnamed took no
  // slot.
  EXPECT_FLOAT_EQ(d->min_delay, 8.0f);
  EXPECT_FLOAT_EQ(d->respawn_delay, 10.0f);
  EXPECT_FLOAT_EQ(d->offset_delay, 5.0f);
  EXPECT_EQ(d->max_occurances, 9999);
  EXPECT_EQ(ai_object_count(f.ai), 0);
}

TEST(AiLevel, PlacedBossesWaitForTheirSetUpAndPlainOnesBecomeHitTargets) {
  AiFixture f;
  forge_boss_template(&f.fp, {"Adorn", "", "crate", {{"HitRadius", 4.0f}}, {}, {}});
  forge_boss_template(&f.fp, {"Statue", "", "crate", {}, {}, {}});
  forge_boss_template(&f.fp, {"Blank", "Boss_Tank.bsf", "", {}, {{"Shape", ""}, {"ShapeName", "tank_body"}}, {}});
  const int block = forge_props_add_set(&f.fp, "Block");
  forge_boss_instance(&f.fp, block, "A", "Boss_Tank", {1, 2, 3});
  forge_boss_instance(&f.fp, block, "B", "Adorn", {4, 5, 6});
  forge_boss_instance(&f.fp, block, "C", "Statue", {7, 8, 9});
  forge_boss_instance(&f.fp, block, "D", "Missing", {0, 0, 0});
  forge_boss_instance(&f.fp, block, "E", "", {0, 0, 0});
  forge_boss_instance(&f.fp, block, "F", "Blank", {});
  f.open();
  // The result counts spawner rules, not placed objects, so it is 0 although two objects are made.
  EXPECT_EQ(ai_load_level(f.ai, f.set("Block")), 0);
  // Only A and F are made: B and C have no boss script, D names a template that does not exist and
  // E names none.
  ASSERT_EQ(ai_object_count(f.ai), 2);
  const AiObject* tank = ai_get_object(f.ai, 0);
  EXPECT_EQ(tank->kind, BOSS_TANK);
  EXPECT_EQ(tank->setup_pending, 1);
  EXPECT_FLOAT_EQ(tank->position.y, 2.0f);
  EXPECT_STREQ(props_set_name(tank->instance), "A");
  // "Shape" empty falls back to "ShapeName"; no Location is the origin.
  const AiObject* blank = ai_get_object(f.ai, 1);
  EXPECT_STREQ(blank->shape_name, "tank_body");
  EXPECT_FLOAT_EQ(blank->position.x, 0.0f);
  // Adorn has a HitRadius; Statue lacks one and becomes neither object nor target.
  ASSERT_EQ(f.ai->hit_target_count, 1);
  EXPECT_STREQ(f.ai->hit_targets[0].name, "Adorn");
  EXPECT_FLOAT_EQ(f.ai->hit_targets[0].location.z, 6.0f);
  EXPECT_EQ(f.ai->hit_targets[0].used, 0);
  // The created notes come first.
  const std::vector<AiEvent> e = f.drain();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, AI_EV_CREATED);
  EXPECT_STREQ(e[0].name, "Boss_Tank");
  // Loading again empties the manager first.
  EXPECT_EQ(ai_load_level(f.ai, f.set("Block")), 0);
  EXPECT_EQ(ai_object_count(f.ai), 2);
  EXPECT_EQ(f.ai->hit_target_count, 1);
}

// A template that takes its boss script from a parent in another property file is a boss:
// placed, it is made, and an AIDef rule of it is kept.
ForgePropsFile* g_common = nullptr;
// Answers the lookup of a parent in another property file. A set is found only under "Common" and
// only while g_common points at an open file; otherwise the answer is the empty set.
PropertySet* common_parent(PropertySet* out, void*, const char* file, const char* set) {
  *out = g_common && std::strcmp(file, "Common") == 0 ? props_find_set_by_name(&g_common->pd, set) : PropertySet{};
  return out;
}

TEST(AiLevel, ABossScriptInheritedFromAnotherFileMakesABoss) {
  ForgeProps common;
  forge_boss_template(&common, {"TankBase", "Boss_Tank.bsf", "", {}, {}, {}});
  const std::unique_ptr<ForgePropsFile> common_file = forge_props_open(common);
  ASSERT_TRUE(common_file);
  g_common = common_file.get();
  props_set_resolver(common_parent, nullptr);
  {
    // The inner block destroys the fixture and its manager while the parent's file and the
    // resolver are still in place.
    AiFixture f(false);  // no boss script of its own in this file's texts
    const int heir = forge_boss_template(&f.fp, {"Heir", "", "crate", {}, {}, {}});
    // The set name stands before the colon, the file name after it; common_parent receives them
    // separately.
    forge_props_parent(&f.fp, heir, "TankBase:Common");
    const int block = forge_props_add_set(&f.fp, "Block");
    forge_boss_instance(&f.fp, block, "Placed", "Heir", {1, 2, 3});
    ForgeSpawner rule;
    rule.name = "Heir";
    forge_ai_instance(&f.fp, forge_ai_def(&f.fp, block), "HeirRule", rule);
    f.open();
    EXPECT_EQ(boss_is_boss_object(f.set("Heir")), 1);
    EXPECT_EQ(ai_load_level(f.ai, f.set("Block")), 1);
    ASSERT_EQ(ai_object_count(f.ai), 1);
    EXPECT_EQ(ai_get_object(f.ai, 0)->kind, BOSS_TANK);
  }
  // The resolver is global, so it is cleared before common_file is freed at the end of the test.
  props_set_resolver(nullptr, nullptr);
  g_common = nullptr;
}

TEST(AiLevel, GeneratorsNumberOnAcrossBlocksOfTheHost) {
  AiFixture f;
  const int effect = forge_boss_template(&f.fp, {"Gen", "Boss_NY_Generator.bsf", "crate", {}, {{"AttachEffect", "hum_fx"}}, {}});
  (void)effect;
  const int one = forge_props_add_set(&f.fp, "BlockOne");
  forge_boss_instance(&f.fp, one, "G1", "Gen", {0, 0, 0});
  const int two = forge_props_add_set(&f.fp, "BlockTwo");
  forge_boss_instance(&f.fp, two, "G2", "Gen", {0, 0, 0});
  forge_boss_instance(&f.fp, two, "G3", "Boss_NY_Generator", {0, 0, 0});
  f.open();
  ai_load_level(f.ai, f.set("BlockOne"));
  EXPECT_EQ(ai_get_object(f.ai, 0)->generator_index, 0);
  // This load removes G1, so indices start at 0 again, but the counter belongs to the fixture and
  // goes on: G2 gets 1, G3 gets 2 and the counter ends at 3.
  ai_load_level(f.ai, f.set("BlockTwo"));
  const AiObject* g = ai_get_object(f.ai, 0);
  EXPECT_EQ(g->generator_index, 1);
  EXPECT_EQ(ai_get_object(f.ai, 1)->generator_index, 2);
  EXPECT_EQ(f.generator_counter, 3);
  EXPECT_EQ(g->generator_hit_points, 3);
  EXPECT_EQ(g->collision_flags & 0x8000u, 0x8000u);
  EXPECT_FLOAT_EQ(g->think_interval, 0.33f);
  EXPECT_EQ(g->generator_damage_effect_id, -1);
  // Gen names an AttachEffect and has an id for it; the plain generator names none and keeps -1.
  EXPECT_GE(g->generator_effect_id, 0);
  EXPECT_EQ(ai_get_object(f.ai, 1)->generator_effect_id, -1);
  EXPECT_EQ(g->effect_count, 0);  // the attached effect is not kept
  // Without the counter every generator is number 0.
  f.ai->ops.generator_counter = nullptr;
  ai_load_level(f.ai, f.set("BlockTwo"));
  EXPECT_EQ(ai_get_object(f.ai, 1)->generator_index, 0);
}

TEST(AiLevel, OnlyAmbientCraftOfTheNextBlocksAreLoaded) {
  AiFixture f;
  const int next = forge_props_add_set(&f.fp, "Next");
  // The last two numbers decide which load takes an instance: Blimp goes with 1, Saucer with 2,
  // Idle with neither. Tank is marked for both and still refused, since its kind is not ambient.
  forge_boss_attack_instance(&f.fp, next, "Tank", "Boss_Tank", {0, 0, 0}, 1, 1);
  forge_boss_attack_instance(&f.fp, next, "Blimp", "Boss_Blimp_Ambient", {5, 3, 20}, 1, 0);
  forge_boss_attack_instance(&f.fp, next, "Saucer", "Boss_Saucer_Ambient", {5, 3, 20}, 0, 1);
  forge_boss_attack_instance(&f.fp, next, "Idle", "Boss_Saucer_Ambient", {5, 3, 20}, 0, 0);
  f.open();
  EXPECT_EQ(ai_load_attack_objects(f.ai, f.set("Next"), 41.0f, 1), 1);
  const AiObject* blimp = ai_get_object(f.ai, 0);
  EXPECT_EQ(blimp->kind, BOSS_BLIMP_AMBIENT);
  EXPECT_FLOAT_EQ(blimp->position.y, 44.0f);
  EXPECT_EQ(blimp->setup_pending, 1);
  // Unlike a block load, this one adds to what is there: the blimp stays at index 0 and the saucer
  // follows at 1, its y being 3 + 82 = 85.
  EXPECT_EQ(ai_load_attack_objects(f.ai, f.set("Next"), 82.0f, 2), 1);
  EXPECT_FLOAT_EQ(ai_get_object(f.ai, 1)->position.y, 85.0f);
  EXPECT_EQ(ai_get_object(f.ai, 1)->kind, BOSS_SAUCER_AMBIENT);
}

TEST(AiLevel, TheWeaponSystemFillsFourSlotsClusterByCluster) {
  AiFixture f;
  const int tmpl = forge_boss_template(&f.fp, {"Gunner", "Boss_Helicopter.bsf", "crate", {}, {}, {}});
  ForgeBossWeaponCluster a, b;
  a.turret_numbers = {{"RotationRate", 2.0f}};
  a.turret_texts = {{"RotationControlNode", "Turret_A"}};
  b.turret_texts = {{"RotationControlNode", "Turret_B"}};
  // The fixture's loader refuses the nameless entry, so this cluster fills three slots and the
  // next only one; Gun5 and Gun6 find all four taken.
  a.weapons = {{"Gun1", {{"Ammo", 3}}, {}}, {"", {}, {}}, {"Gun2", {}, {}}, {"Gun3", {}, {}}};
  b.weapons = {{"Gun4", {}, {}}, {"Gun5", {}, {}}, {"Gun6", {}, {}}};
  forge_boss_weapon_system(&f.fp, tmpl, "GunnerSystem", {a, b});
  f.open();
  AiObject* o = f.make("Gunner");
  ASSERT_EQ(o->weapon_count, 4);
  EXPECT_STREQ(o->weapons[0].name, "Gun1");
  EXPECT_EQ(o->weapons[0].ammo, 3);
  EXPECT_STREQ(o->weapons[1].name, "Gun2");  // the refused one took no slot
  EXPECT_STREQ(o->weapons[2].name, "Gun3");
  EXPECT_STREQ(o->weapons[3].name, "Gun4");
  // A weapon takes the turret of its own cluster, so slot 3, the first from b, has Turret_B.
  EXPECT_STREQ(o->weapons[0].turret.limits.rotation_control_node, "Turret_A");
  EXPECT_FLOAT_EQ(o->weapons[0].turret.limits.rotation_rate, 2.0f);
  EXPECT_STREQ(o->weapons[3].turret.limits.rotation_control_node, "Turret_B");
  for (int k = 0; k < 4; k++) EXPECT_EQ(o->weapons[k].turret_mounted, 1) << k;
  // Without the weapon slot nothing loads.
  f.ai->ops.load_weapon = nullptr;
  EXPECT_EQ(f.make("Gunner")->weapon_count, 0);
}

// Without a "Shape" text the "ShapeName" string is the model name as it stands, empty text
// too; a template with neither has none.
TEST(AiLevel, TheShapeNameIsTakenAsItStands) {
  AiFixture f;
  forge_boss_template(&f.fp, {"Hollow", "Boss_Tank.bsf", "", {}, {{"Shape", ""}, {"ShapeName", ""}}, {}});
  forge_boss_template(&f.fp, {"Nameless", "Boss_Tank.bsf", "", {}, {}, {}});
  f.open();
  const AiObject* hollow = f.make("Hollow");
  // Empty and missing differ here: empty text is kept as a string, while no text at all gives
  // null.
  ASSERT_NE(hollow->shape_name, nullptr);
  EXPECT_STREQ(hollow->shape_name, "");
  EXPECT_EQ(f.make("Nameless")->shape_name, nullptr);
}

TEST(AiLevel, CreationDefaultsAndTheDefaultAnimation) {
  AiFixture f;
  const int t = forge_boss_template(
      &f.fp, {"Dancer", "Boss_Jumper.bsf", "body", {{"RenderScale", 2.5f}}, {{"DefaultAnim", "Spin"}}, {}});
  // The -2 comes out as a positive anim_length of 2, and "spin_body" replaces the template's own
  // "body".
  forge_boss_anim(&f.fp, t, "Spin", "spin_clip", -2.0f, 1.0f, "spin_body");
  const int u = forge_boss_template(&f.fp, {"Stiff", "", "body", {}, {{"DefaultAnim", "Nothing"}}, {}});
  (void)u;
  f.open();
  AiObject* o = f.make("Dancer", 1, 2, 3);
  EXPECT_EQ(o->kind, BOSS_JUMPER);
  EXPECT_EQ(o->live, 1);
  EXPECT_EQ(o->parent, -1);
  EXPECT_EQ(o->spawner, -1);
  EXPECT_EQ(o->armed, 1);
  EXPECT_EQ(o->target_monster, -1);
  EXPECT_FLOAT_EQ(o->health_fraction, 1.0f);
  EXPECT_FLOAT_EQ(o->think_interval, 0.25f);
  EXPECT_FLOAT_EQ(o->render_scale, 2.5f);
  EXPECT_STREQ(o->anim_name, "Spin");
  EXPECT_STREQ(o->clip_name, "spin_clip");
  EXPECT_STREQ(o->shape_name, "spin_body");
  EXPECT_FLOAT_EQ(o->anim_length, 2.0f);
  EXPECT_EQ(o->anim_repeat, 1);
  // The world matrix is already built at creation; element 14 is the z of the position.
  EXPECT_FLOAT_EQ(o->world.m[14], 3.0f);
  AiObject* s = f.make("Stiff");
  // ai_create_object also accepts a template without a boss script, which the block loader passes
  // over. A DefaultAnim that matches no animation leaves the name empty.
  EXPECT_EQ(s->kind, BOSS_OTHER);
  EXPECT_STREQ(s->anim_name, "");
  // Without model bounds the collision volume comes from the properties (the forge's box).
  const AiObject* tank = f.make("Boss_Tank");
  EXPECT_EQ(tank->volume.kind, BOUND_BOX);
}

}  // namespace
