// Damaged boss data: empty pieces of dotted names, overlong lists, weapon systems and
// references that name nothing, wrong property types and trigger boxes without their vectors
// are read as missing values, never past the data. Each case builds one damaged block and runs
// everything that reads it: the level load, the set-ups, updates with monsters and buildings,
// attacks, the collision bodies and the drain.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "military/ai_props.h"
#include "tests/forge/forge_buildings.h"
#include "tests/military/ai_fixture.h"
#include "world/collision.h"

namespace {

// Adds the damaged data; `block` is the block definition "Block", `tower` the building set.
typedef std::function<void(ForgeProps*, int block, int tower)> Damage;

// One row of the test table: `what` labels failures through SCOPED_TRACE, and `damage` writes the
// bad data into a fresh property file.
struct Case {
  const char* what;
  Damage damage;
};

// Puts one instance of each kind from forge_boss_kinds() in the block, all at the same point and
// named "Row" plus the template's name. The block gets no other properties here, so the kinds run
// on what their own templates carry.
void place_every_kind(ForgeProps* fp, int block) {
  for (const ForgeBossTemplate& t : forge_boss_kinds()) forge_boss_instance(fp, block, "Row" + t.name, t.name, {1, 2, 3});
}

// Runs one damaged block from load to reset. It holds no expectation of its own: a case passes
// when every call comes back, whatever the bosses do with the data.
void run(const Case& c) {
  SCOPED_TRACE(c.what);
  AiFixture f;
  const int block = forge_props_add_set(&f.fp, "Block");
  const int tower = forge_props_add_set(&f.fp, "TowerSet");
  // The damage needs the indices of both sets, so it comes after they are added. It must also come
  // before f.open(), because the sets are looked up by name in the opened data from then on.
  c.damage(&f.fp, block, tower);
  f.add_monster(0, 0, 0, "Walk_Ground");
  f.add_monster(-17.5f, 1, 20, "Climb_Side");
  f.add_building(-25, -5, -10, 10, 4);
  f.add_building(10, -5, 25, 10, 4);
  f.add_building(-5, 10, 5, 20, 6);
  f.add_building(-25, 12, -10, 20, 6);
  f.add_building(10, 12, 25, 20, 6);
  f.open();
  // The buildings share the set that the trigger cases damage, so those triggers are reached
  // through buildings. The other cases leave it empty.
  for (int b = 0; b < f.building_count; b++) f.buildings[b].set = f.set("TowerSet");
  ai_load_level(f.ai, f.set("Block"));
  ai_load_attack_objects(f.ai, f.set("Block"), 41.0f, 1);
  ai_set_spawning(f.ai, 1);
  CollisionWorld* world = collworld_create();
  // 40 steps of 0.25 s make 10 s of play, while s % 2 switches between 0 and 1 from step to step.
  for (int s = 0; s < 40; s++) {
    // The requests go in before the step, so the update that follows finds them waiting. A case
    // without triggers pushes none.
    for (int t = 0; t < f.ai->trigger_count; t++) ai_push_hit_request(f.ai, t, s % 2, vec3(0, 0, 1));
    f.step(0.25f);
    // The bodies are registered anew each step; without the clear, those of earlier steps would
    // stay in the world.
    collworld_clear(world, -1.0f);
    ai_register_bodies(f.ai, world);
    ai_attack_sweep(f.ai, s % 2, vec3(1, 2, 4), 3.0f, 7.0f, s);
    f.drain();
  }
  // Whatever is still live takes two hits, the second with a zero vector and landing on what the
  // first one left. Clearing setup_pending first means neither hit meets an object marked as
  // waiting for its set-up.
  for (int i = 0; i < ai_object_count(f.ai); i++) {
    AiObject* o = ai_get_object(f.ai, i);
    if (!o->live) continue;
    o->setup_pending = 0;
    boss_take_damage(f.ai, o, 0, 1000.0f, 0, vec3(0, 1, 0));
    boss_take_damage(f.ai, o, 1, 5.0f, 1, vec3(0, 0, 0));
  }
  // One more update runs on the state the hits left behind. The second drain, after ai_reset,
  // reads anything the reset itself queued.
  f.step(0.25f);
  f.drain();
  ai_reset(f.ai);
  f.drain();
  collworld_destroy(world);
}

TEST(AiDamagedData, BadBossDataIsReadAsMissing) {
  const Case cases[] = {
      {"every kind, no tuning", [](ForgeProps* fp, int block, int) { place_every_kind(fp, block); }},
      {"paths of 200 numbers",
       [](ForgeProps* fp, int block, int) {
         // A location elsewhere has three numbers; this list of 200 stands in for a path, a
         // collision box and the locations of both a template and its rows.
         std::vector<float> many(200, 3.0f);
         forge_number_set(fp, "Path_NYEmpire1", many);
         forge_boss_instance(fp, block, "Blimp", "Boss_NY_Blimp", many);
         const int t = forge_boss_template(fp, {"Long", "Boss_Tank.bsf", "crate", {}, {}, {{"CollisionBox", many}}});
         forge_number_list(fp, t, "Location", many);
         forge_boss_instance(fp, block, "LongRow", "Long", many);
       }},
      {"weapon systems naming nothing",
       [](ForgeProps* fp, int block, int) {
         // The three templates fail at different depths: A has text where a reference belongs, B a
         // reference to no set, and C a real system whose clusters and weapons are bad.
         const int a = forge_boss_template(fp, {"A", "Boss_Helicopter.bsf", "crate", {}, {{"WeaponSystem|WeaponSystem", "Guns"}}, {}});
         (void)a;
         const int b = forge_boss_template(fp, {"B", "Boss_Helicopter.bsf", "crate", {}, {}, {}});
         forge_props_raw_ref(fp, b, "WeaponSystem|WeaponSystem", 0x7FFFFFF0u);
         const int c = forge_boss_template(fp, {"C", "Boss_Chicago_Saucer.bsf", "crate", {}, {}, {}});
         const int system = forge_props_add_set(fp, "CSystem", 0);
         forge_props_ref(fp, c, "WeaponSystem|", system);
         // Three entries are written under one key in turn: a reference to nothing, a text and a
         // real cluster. That cluster's own weapons are again a bad reference and a number.
         forge_props_raw_ref(fp, system, "WeaponCluster|", 0xFFFFFF00u);
         forge_props_string(fp, system, "WeaponCluster|", "text");
         const int cluster = forge_props_add_set(fp, "CCluster", 0);
         forge_props_ref(fp, system, "WeaponCluster|", cluster);
         forge_props_raw_ref(fp, cluster, "Weapon|", 12345u);
         forge_props_float(fp, cluster, "Weapon|", 2.0f);
         for (const char* n : {"A", "B", "C"}) forge_boss_instance(fp, block, std::string("Row") + n, n, {0, 0, 10});
       }},
      {"triggers without Extents or Center",
       [](ForgeProps* fp, int block, int tower) {
         // Each of the two triggers lacks a different one of its two vectors, so both gaps are met
         // with the other vector present.
         forge_volume_trigger(fp, tower, "Barrier", {1, 2, 3}, {}, 1.0f, 1.0f, "NewYork::BlimpBarrierFire", "");
         forge_volume_trigger(fp, tower, "BarrierTop", {}, {1, 1, 1}, 0.0f, 0.0f, "", "");
         forge_boss_instance(fp, block, "Blimp", "Boss_NY_Blimp", {0, 0, 30});
       }},
      {"triggers of wrong types",
       [](ForgeProps* fp, int block, int tower) {
         // Both vectors are present here, so only the types are wrong: text for the refire time
         // and a number for the function name.
         const int t = forge_volume_trigger(fp, tower, "Barrier", {1, 2, 3}, {4, 4, 4}, 0.0f, 0.0f, "", "");
         forge_props_string(fp, t, "MinRefireTime", "soon");
         forge_props_float(fp, t, "FireFunc", 3.0f);
         forge_props_raw_ref(fp, tower, "VolumeTrigger|BarrierTop", 0x00FFFFF0u);
         forge_boss_instance(fp, block, "Blimp", "Boss_NY_Blimp", {0, 0, 30});
       }},
      {"wrong types everywhere",
       [](ForgeProps* fp, int block, int) {
         forge_boss_template(fp, {"Odd", "", "crate", {{"Script|ScriptName", 3.0f}}, {{"HitPoints", "many"}}, {}});
         forge_boss_template(fp, {"Odd2", "Boss_Tank.bsf", "", {{"Shape|Shape", 1.0f}, {"DefaultAnim", 2.0f}},
                                  {{"HitPoints", "x"}, {"RenderScale", "big"}, {"CollisionBox", "box"}}, {}});
         const int r = forge_boss_instance(fp, block, "OddRow", "Odd", {});
         forge_props_string(fp, r, "Location", "here");
         const int r2 = forge_boss_instance(fp, block, "Odd2Row", "Odd2", {});
         forge_props_raw_ref(fp, r2, "Location", 0xFFFFFFF0u);
         const int bad_name = forge_boss_instance(fp, block, "NoName", "", {});
         forge_props_float(fp, bad_name, "Name", 7.0f);
         // The block's AI definition is real, but its instances are a reference to nothing, a text
         // and a rule whose name is a number.
         const int def = forge_props_add_set(fp, "BlockAIDef", 0);
         forge_props_ref(fp, block, "AIDef", def);
         forge_props_raw_ref(fp, def, "AIInstance", 0x0FFFFFF0u);
         forge_props_string(fp, def, "AIInstance", "Boss_Tank");
         const int rule = forge_props_add_set(fp, "Rule", 0);
         forge_props_ref(fp, def, "AIInstance", rule);
         forge_props_float(fp, rule, "Name", 4.0f);
       }},
      {"animation sets of nothing and bad durations",
       [](ForgeProps* fp, int block, int) {
         const int t = forge_boss_template(fp, {"Dancer", "Boss_Jumper.bsf", "crate", {}, {{"DefaultAnim", "Spin"}}, {}});
         // The template names "Spin" as its default, so the damaged animation is the one it asks
         // for. A length of 1e30 cannot run out within the 10 s of play.
         const int a = forge_boss_anim(fp, t, "Spin", "", 1e30f, 1.0f);
         forge_props_raw_ref(fp, a, "Anim|AnimName", 99u);
         forge_props_raw_ref(fp, t, "ActorAnimShape|Land", 0x7FFFFFFFu);
         forge_boss_instance(fp, block, "DancerRow", "Dancer", {0, 0, 0});
       }},
      {"ambient craft of the next block with bad flags",
       [](ForgeProps* fp, int block, int) {
         const int r = forge_boss_attack_instance(fp, block, "Craft", "Boss_Saucer_Ambient", {1e30f, -1e30f, 5}, 1, 1);
         forge_props_string(fp, r, "LoadWhenWaiting", "yes");
         forge_boss_attack_instance(fp, block, "Craft2", "Boss_Blimp_Ambient", {}, 1, 0);
         forge_boss_attack_instance(fp, block, "Craft3", "", {0, 0, 0}, 1, 0);
       }},
      {"hit targets with odd radii",
       [](ForgeProps* fp, int block, int) {
         forge_boss_template(fp, {"HKPalaceTopAdorn1R", "", "crate", {}, {{"HitRadius", "wide"}}, {}});
         // Twenty rows, Adorn0 to Adorn19, share the template with the unreadable radius and stand
         // on one point together with the jumper.
         for (int i = 0; i < 20; i++) forge_boss_instance(fp, block, "Adorn" + std::to_string(i), "HKPalaceTopAdorn1R", {0, 0, 0});
         forge_boss_instance(fp, block, "Jumper", "Boss_Jumper", {0, 0, 0});
       }},
  };
  for (const Case& c : cases) run(c);
}

// Only ".Speed" may find the property. An extra empty piece, as in ".Speed.", or a piece that is a
// space or 300 letters long must give 0 rather than fall back to "Speed".
TEST(AiDamagedData, DottedNamesWithEmptyOrLongPieces) {
  AiFixture f(false);
  const int top = forge_props_add_set(&f.fp, "Top");
  forge_props_float(&f.fp, top, "Speed", 1.0f);
  f.open();
  // Kept in a variable because `names` holds only its c_str() pointer, which must stay valid
  // through the loop.
  const std::string long_piece = "." + std::string(300, 'x') + ".Speed";
  const char* names[] = {".", "..", "...", ".Speed.", ". .Speed", long_piece.c_str(), ".Speed"};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    // ai_find_prop takes the set by pointer, so each name gets a newly fetched one and cannot
    // depend on the lookup before it.
    PropertySet s = f.set("Top");
    Property p;
    const int found = ai_find_prop(&s, n, &p, nullptr);
    EXPECT_EQ(found, std::string(n) == ".Speed" ? 1 : 0);
  }
  // A name whose prefixed forms are longer than the limit is looked up cut, never past it.
  PropertySet s = f.set("Top");
  Property p;
  EXPECT_EQ(ai_find_prop(&s, std::string(500, 'q').c_str(), &p, nullptr), 0);
}

}  // namespace
