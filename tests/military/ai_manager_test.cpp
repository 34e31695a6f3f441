// The AI manager: its creation, object pool, removal, trigger-touch queue, collision bodies and
// world matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/military/ai_fixture.h"
#include "world/attachments.h"
#include "world/collision.h"

namespace {

// A block whose one rule spawns a tank after 1 s, loaded with spawning on; false when it does not load.
bool load_tank_spawner(AiFixture* f, float respawn_delay, float max_occurances) {
  const int block = forge_props_add_set(&f->fp, "Block");
  ForgeSpawner s;
  s.name = "Boss_Tank";
  s.min_delay = 1.0f;
  s.offset_delay = 0.0f;
  s.respawn_delay = respawn_delay;
  s.max_occurances = max_occurances;
  forge_ai_instance(&f->fp, forge_ai_def(&f->fp, block), "Rule", s);
  f->open();
  if (ai_load_level(f->ai, f->set("Block")) != 1) return false;
  ai_set_spawning(f->ai, 1);
  return true;
}

TEST(AiManager, AFreshManagerHoldsNothing) {
  AiManager* m = ai_create(nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(ai_object_count(m), 0);
  EXPECT_EQ(ai_focus_boss(m), -1);
  EXPECT_FLOAT_EQ(m->play_min_x, -45.0f);
  EXPECT_FLOAT_EQ(m->play_max_x, 45.0f);
  EXPECT_EQ(ai_get_object(m, 0), nullptr);
  EXPECT_EQ(ai_boss_defeated(m), 0);
  // The switches store 0 or 1.
  ai_set_flow_gate(m, 7);
  ai_set_spawning(m, -3);
  EXPECT_EQ(m->flow_gate, 1);
  EXPECT_EQ(m->spawning, 1);
  ai_destroy(m);
  // Null managers are answered, never read.
  EXPECT_EQ(ai_object_count(nullptr), 0);
  EXPECT_EQ(ai_focus_boss(nullptr), -1);
  ai_push_hit_request(nullptr, 0, 0, vec3(0, 0, 0));
  ai_register_bodies(nullptr, nullptr);
}

TEST(AiManager, ScriptNamesChooseTheKind) {
  for (int k = 0; k < BOSS_OTHER; k++) EXPECT_EQ(boss_kind_of_script(FORGE_BOSS_SCRIPTS[k]), k);
  EXPECT_EQ(boss_kind_of_script("boss_TANK.BSF"), BOSS_TANK);
  EXPECT_EQ(boss_kind_of_script("Boss_Tank"), BOSS_OTHER);
  EXPECT_EQ(boss_kind_of_script("Vehicle.bsf"), BOSS_OTHER);
  EXPECT_EQ(boss_kind_of_script(nullptr), BOSS_OTHER);
  AiFixture f;
  forge_boss_template(&f.fp, {"Plain", "Vehicle.bsf", "crate", {}, {}, {}});
  f.open();
  EXPECT_EQ(boss_is_boss_object(f.set("Boss_NY_Generator")), 1);
  EXPECT_EQ(boss_is_boss_object(f.set("Plain")), 0);
  EXPECT_EQ(boss_is_boss_object(PropertySet{}), 0);
}

TEST(AiManager, RemovingTheFocusBossClearsTheFocus) {
  AiFixture f;
  f.open();
  AiObject* a = f.make("Boss_Tank");
  AiObject* b = f.make("Boss_Jumper");
  f.ai->focus_boss = f.index(b);
  ai_remove_object(f.ai, a);
  EXPECT_EQ(ai_focus_boss(f.ai), 1);
  ai_remove_object(f.ai, b);
  EXPECT_EQ(ai_focus_boss(f.ai), -1);
  // A dead object is not removed twice.
  f.drain();
  ai_remove_object(f.ai, b);
  EXPECT_TRUE(f.drain().empty());
}

TEST(AiManager, RemovalStopsTheKeptEffectsThenItsSoundsThenNotes) {
  AiFixture f;
  f.open();
  AiObject* o = f.make("Boss_Tank", 1, 2, 3);
  o->effect_ids[0] = 4;
  o->effect_ids[1] = -1;  // not negative only
  o->effect_ids[2] = 9;
  o->effect_ids[3] = 2;
  o->effect_count = 4;
  f.drain();
  ai_remove_object(f.ai, o);
  const std::vector<AiEvent> e = f.drain();
  ASSERT_EQ(e.size(), 5u);
  const int stops[3] = {4, 9, 2};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(e[k].kind, AI_EV_STOP_EFFECT);
    EXPECT_EQ(e[k].effect_id, stops[k]);
    EXPECT_EQ(e[k].actor, -1);
  }
  EXPECT_EQ(e[3].kind, AI_EV_SOUND);
  EXPECT_EQ(e[3].value, 0);
  EXPECT_EQ(e[3].actor, 0);
  EXPECT_EQ(e[3].name, nullptr);
  EXPECT_FLOAT_EQ(e[3].position.z, 3.0f);
  EXPECT_EQ(e[4].kind, AI_EV_REMOVED);
  EXPECT_STREQ(e[4].name, "Boss_Tank");
  EXPECT_EQ(o->effect_count, 0);
  EXPECT_EQ(o->live, 0);
}

TEST(AiManager, FreedSlotsAreReusedAndTheCountShrinksFromTheTop) {
  AiFixture f;
  f.open();
  AiObject* o[5];
  for (int i = 0; i < 5; i++) o[i] = f.make("Boss_Tank");
  ai_remove_object(f.ai, o[2]);
  EXPECT_EQ(ai_object_count(f.ai), 5);
  EXPECT_EQ(f.index(f.make("Boss_Jumper")), 2);
  EXPECT_EQ(ai_object_count(f.ai), 5);
  // The pool holds 48.
  while (ai_object_count(f.ai) < AI_MAX_OBJECTS) ASSERT_TRUE(f.make("Boss_Tank"));
  EXPECT_EQ(f.make("Boss_Tank"), nullptr);
  // Dead slots at the top go at the end of the update; one below a live one stays counted.
  ai_remove_object(f.ai, &f.ai->objects[47]);
  ai_remove_object(f.ai, &f.ai->objects[46]);
  ai_remove_object(f.ai, &f.ai->objects[44]);
  f.step(0.0f);
  EXPECT_EQ(ai_object_count(f.ai), 46);
}

TEST(AiManager, TriggerTouchesOutsideTheTriggersOrPastSixtyFourAreDropped) {
  AiFixture f;
  f.open();
  f.ai->trigger_count = 2;
  ai_push_hit_request(f.ai, 2, 0, vec3(0, 0, 0));
  ai_push_hit_request(f.ai, -1, 0, vec3(0, 0, 0));
  EXPECT_EQ(f.ai->hit_request_count, 0);
  for (int i = 0; i < 65; i++) ai_push_hit_request(f.ai, 1, 0, vec3((float)i, 0, 0));
  EXPECT_EQ(f.ai->hit_request_count, 64);
  EXPECT_FLOAT_EQ(f.ai->hit_requests[63].point.x, 63.0f);
}

TEST(AiManager, BodiesOfSetUpObjectsAndActiveTriggers) {
  AiFixture f;
  f.open();
  AiObject* pending = f.make("Boss_Tank", 5, 0, 0);
  AiObject* ready = f.make("Boss_Tank", 9, 0, 0);
  ready->setup_pending = 0;
  ready->collision_flags = 0x8000;
  f.ai->trigger_count = 3;
  f.ai->triggers[0] = VolumeTrigger{1, 1, 0, vec3(1, 2, 3), vec3(1, 1, 1), 0, -1e9f, nullptr, nullptr};
  f.ai->triggers[1] = VolumeTrigger{1, 0, 0, vec3(4, 5, 6), vec3(2, 2, 2), 0, -1e9f, nullptr, nullptr};
  f.ai->triggers[2] = VolumeTrigger{0, 0, 0, vec3(7, 8, 9), vec3(2, 2, 2), 0, -1e9f, nullptr, nullptr};
  CollisionWorld* w = collworld_create();
  ai_register_bodies(f.ai, w);
  ASSERT_EQ(w->body_count, 3);
  EXPECT_EQ(w->bodies[0].owner, collider_id(COLLIDER_AI, f.index(ready)));
  EXPECT_EQ(w->bodies[0].second_id, 0);
  EXPECT_EQ(w->bodies[0].mask, 0x8004u);
  EXPECT_FLOAT_EQ(w->bodies[0].pose.position.x, 9.0f);
  EXPECT_EQ(w->bodies[1].mask, 0x404004u);
  EXPECT_EQ(w->bodies[1].owner, collider_id(COLLIDER_AI, 0));
  EXPECT_EQ(w->bodies[1].second_id, 1);
  EXPECT_EQ(w->bodies[2].mask, 0x400004u);
  EXPECT_FLOAT_EQ(w->bodies[2].pose.position.y, 5.0f);
  EXPECT_FLOAT_EQ(w->bodies[2].volume.half_extents.x, 2.0f);
  (void)pending;
  collworld_destroy(w);
}

struct PoseCase {
  const char* what;
  int source;
  Vec3 dir;
  float extra_yaw;
  Vec3 right, forward;
};

TEST(AiManager, WorldMatrixFromEachOrientationSource) {
  const PoseCase cases[] = {
      {"straight up", AI_ORIENT_PATH, {0, 0, 1}, 0.0f, {1, 0, 0}, {0, 0, 1}},
      {"along +x", AI_ORIENT_PATH, {1, 0, 0}, 0.0f, {0, -1, 0}, {1, 0, 0}},
      {"angles yaw 90", AI_ORIENT_ANGLES, {0, 0, 0}, 0.0f, {0, 1, 0}, {-1, 0, 0}},
      {"extra yaw 90", AI_ORIENT_ANGLES, {0, 0, 0}, 1.5707964f, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const PoseCase& c : cases) {
    SCOPED_TRACE(c.what);
    AiObject o{};
    o.orient_source = c.source;
    o.path_dir = c.dir;
    o.extra_yaw = c.extra_yaw;
    if (c.extra_yaw == 0.0f && c.source == AI_ORIENT_ANGLES) o.angles.z = 1.5707964f;
    o.position = vec3(3, 4, 5);
    ai_update_pose(&o);
    const float* m = o.world.m;
    EXPECT_NEAR(m[0], c.right.x, 1e-5f);
    EXPECT_NEAR(m[1], c.right.y, 1e-5f);
    EXPECT_NEAR(m[2], c.right.z, 1e-5f);
    EXPECT_NEAR(m[4], c.forward.x, 1e-5f);
    EXPECT_NEAR(m[5], c.forward.y, 1e-5f);
    EXPECT_NEAR(m[6], c.forward.z, 1e-5f);
    EXPECT_FLOAT_EQ(m[12], 3.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    EXPECT_FLOAT_EQ(m[3] + m[7] + m[11], 0.0f);
  }
  // Explicit rows are copied as the three axes.
  AiObject o{};
  o.orient_source = AI_ORIENT_ROWS;
  o.orient_rows[0] = vec3(0, 0, 1);
  o.orient_rows[1] = vec3(1, 0, 0);
  o.orient_rows[2] = vec3(0, 1, 0);
  ai_update_pose(&o);
  EXPECT_FLOAT_EQ(o.world.m[2], 1.0f);
  EXPECT_FLOAT_EQ(o.world.m[4], 1.0f);
  EXPECT_FLOAT_EQ(o.world.m[9], 1.0f);
}

// The animation pass takes the object's animated flag as its hold flag: 0 keeps a clip-less
// model on its clip's first frame, 1 lets the model's own animation run.
TEST(AiManager, OnlyAnimatedObjectsRunTheirModelsOwnAnimation) {
  AiFixture f;
  f.open();
  AiObject* o = f.make("Boss_Tank");
  ASSERT_TRUE(o);
  for (int animated : {0, 1}) {
    o->animated = animated;
    AttachObject seen{};
    ASSERT_EQ(ai_attach_object(f.ai, f.index(o), &seen), 0);
    EXPECT_EQ(seen.hold, animated);
  }
}

// Mend: a spawner's object that goes lowers its count, so the spawner spawns again after its
// RespawnDelay, up to MaxOccurances.
TEST(AiManager, ASpawnerSpawnsAgainOnceItsObjectIsGone) {
  AiFixture f;
  ASSERT_TRUE(load_tank_spawner(&f, 2.0f, 2.0f));
  f.step(1.0f);
  ASSERT_EQ(ai_object_count(f.ai), 1);
  AiObject* first = ai_get_object(f.ai, 0);
  EXPECT_EQ(first->from_spawner, 1);
  EXPECT_EQ(first->spawner, 0);
  EXPECT_EQ(ai_focus_boss(f.ai), 0);
  EXPECT_EQ(f.ai->spawners[0].spawned, 1);
  // While it lives nothing more is spawned.
  for (int i = 0; i < 5; i++) f.step(1.0f);
  EXPECT_EQ(f.ai->spawners[0].spawned, 1);
  EXPECT_EQ(f.ai->spawners[0].max_occurances, 1);
  ai_remove_object(f.ai, first);
  EXPECT_EQ(f.ai->spawners[0].spawned, 0);
  f.step(1.0f);
  EXPECT_EQ(ai_get_object(f.ai, 0) == nullptr || !ai_get_object(f.ai, 0)->live, true);
  f.step(1.0f);
  ASSERT_TRUE(ai_get_object(f.ai, 0));
  EXPECT_TRUE(ai_get_object(f.ai, 0)->live);
  EXPECT_EQ(f.ai->spawners[0].max_occurances, 0);
  // The occurrences are used up: a third is never made.
  ai_remove_object(f.ai, ai_get_object(f.ai, 0));
  for (int i = 0; i < 10; i++) f.step(1.0f);
  EXPECT_EQ(ai_object_count(f.ai), 0);
}

// A negative MaxOccurances never runs out, also one below the whole numbers' range (read as the
// lowest whole number): each spawn leaves the count negative, and the spawner spawns again once
// its object is gone.
TEST(AiManager, ANegativeMaxOccurancesNeverRunsOut) {
  for (const float most : {-3.0f, -1e30f}) {
    AiFixture f;
    ASSERT_TRUE(load_tank_spawner(&f, 1.0f, most));
    for (int spawn = 0; spawn < 3; spawn++) {
      f.step(1.0f);
      f.step(1.0f);
      ASSERT_TRUE(ai_get_object(f.ai, 0)) << most << " spawn " << spawn;
      ASSERT_TRUE(ai_get_object(f.ai, 0)->live) << most << " spawn " << spawn;
      EXPECT_LT(f.ai->spawners[0].max_occurances, 0) << most << " spawn " << spawn;
      ai_remove_object(f.ai, ai_get_object(f.ai, 0));
    }
  }
}

}  // namespace
