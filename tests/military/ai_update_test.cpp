// One step of the AI manager and the two path motions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "common/trace.h"
#include "tests/military/ai_fixture.h"

namespace {

void keys(AiObject* o, std::initializer_list<std::pair<Vec3, float>> list) {
  o->motion_mode = AI_MOTION_KEYED;
  o->path_key_count = 0;
  o->path_tangents_done = 0;
  for (const auto& k : list) o->path_keys[o->path_key_count++] = AiPathKey{k.first, k.second, 0.0f, vec3(0, 0, 0)};
}

TEST(AiUpdate, AKeyedPathThatDoesNotWrapEndsEveryFrameAtItsLastKey) {
  AiObject o{};
  keys(&o, {{vec3(0, 0, 0), 0.0f}, {vec3(10, 0, 0), 1.0f}});
  o.path_rate = 1.0f;
  EXPECT_EQ(ai_step_motion(&o, 0.5f), 0);
  EXPECT_NEAR(o.position.x, 5.0f, 1e-5f);
  EXPECT_EQ(o.path_tangents_done, 1);
  EXPECT_EQ(ai_step_motion(&o, 0.5f), 0);  // exactly at the last key
  for (int i = 0; i < 3; i++) EXPECT_EQ(ai_step_motion(&o, 0.1f), 1);
  EXPECT_FLOAT_EQ(o.position.x, 10.0f);
  EXPECT_FLOAT_EQ(o.path_time, 1.0f);
  // Wrapping it never ends.
  o.path_flags = AI_PATH_WRAP;
  EXPECT_EQ(ai_step_motion(&o, 0.25f), 0);
  EXPECT_FLOAT_EQ(o.path_time, 0.25f);
  // Paused, or without keys, nothing moves.
  o.path_flags = AI_PATH_PAUSED;
  o.orient_source = AI_ORIENT_ROWS;
  EXPECT_EQ(ai_step_motion(&o, 0.25f), 0);
  EXPECT_FLOAT_EQ(o.path_time, 0.25f);
  EXPECT_EQ(o.orient_source, AI_ORIENT_ANGLES);
}

TEST(AiUpdate, KeyedPathsAreHermiteCurvesThatCanFaceAlong) {
  AiObject o{};
  keys(&o, {{vec3(0, 0, 0), 0.0f}, {vec3(10, 0, 0), 10.0f}, {vec3(10, 10, 0), 20.0f}, {vec3(0, 0, 0), 30.0f}});
  o.path_rate = 1.0f;
  o.path_flags = AI_PATH_FACE;
  ai_step_motion(&o, 5.0f);
  EXPECT_EQ(o.path_closed, 1);
  // The first key's tangent is half of (P1 - Plast-but-one) of the closed loop.
  EXPECT_FLOAT_EQ(o.path_keys[0].tangent.x, 0.5f * (10.0f - 10.0f));
  EXPECT_FLOAT_EQ(o.path_keys[0].tangent.y, 0.5f * (0.0f - 10.0f));
  const float s = 0.5f, h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
  const float h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
  const Vec3 t0 = o.path_keys[0].tangent, t1 = o.path_keys[1].tangent;
  EXPECT_NEAR(o.position.x, h00 * 0 + h10 * t0.x + h01 * 10 + h11 * t1.x, 1e-4f);
  EXPECT_NEAR(o.position.y, h10 * t0.y + h11 * t1.y, 1e-4f);
  EXPECT_EQ(o.orient_source, AI_ORIENT_PATH);
  EXPECT_NEAR(vec3_length(o.path_dir), 1.0f, 1e-5f);
  EXPECT_NEAR(o.angles.z, std::atan2(-o.path_dir.x, o.path_dir.y), 1e-5f);
  // A single key holds the object there without a velocity.
  AiObject one{};
  keys(&one, {{vec3(3, 4, 5), 0.0f}});
  one.path_rate = 1.0f;
  one.path_flags = AI_PATH_FACE;
  EXPECT_EQ(ai_step_motion(&one, 1.0f), 1);
  EXPECT_FLOAT_EQ(one.position.y, 4.0f);
  EXPECT_FLOAT_EQ(one.path_dir.x, 1.0f);
  // A velocity shorter than 1e-3 but not than 1e-6 still gives the direction to face: the
  // length, not its square, is held against 1e-6.
  AiObject slow{};
  keys(&slow, {{vec3(0, 0, 0), 0.0f}, {vec3(0, -2e-4f, 0), 1.0f}});
  slow.path_rate = 1.0f;
  slow.path_flags = AI_PATH_FACE;
  ai_step_motion(&slow, 0.5f);
  EXPECT_NEAR(slow.path_dir.y, -1.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(slow.angles.z), 3.14159265f, 1e-3f);
}

TEST(AiUpdate, ALoopingWaypointPathEndsEachTimeItWraps) {
  AiObject o{};
  o.motion_mode = AI_MOTION_WAYPOINTS;
  o.waypoints[0] = vec3(0, 0, 0);
  o.waypoints[1] = vec3(10, 0, 0);
  o.waypoints[2] = vec3(10, 10, 0);
  o.waypoint_count = 3;
  o.waypoint_speed = 10.0f;
  o.waypoint_flags = AI_WAYPOINT_LOOP | AI_WAYPOINT_ORIENT;
  int ends = 0;
  // Each segment takes five frames (the overshoot past its end is dropped): a wrap in ten.
  for (int i = 0; i < 60; i++) ends += ai_step_motion(&o, 0.25f);
  EXPECT_EQ(ends, 6);
  EXPECT_EQ(o.orient_source, AI_ORIENT_ROWS);
  ai_update_pose(&o);
  // Facing along the segment it is on.
  const Vec3 d = vec3_sub(o.waypoints[o.waypoint_segment + 1], o.waypoints[o.waypoint_segment]);
  const Vec3 f = vec3(o.world.m[4], o.world.m[5], o.world.m[6]);
  EXPECT_NEAR(vec3_dot(f, vec3_scale(d, 1.0f / vec3_length(d))), 1.0f, 1e-4f);
  // Without the loop it stops at the end and ends every frame there.
  o.waypoint_flags = 0;
  o.waypoint_segment = 1;
  o.waypoint_t = 0.95f;
  EXPECT_EQ(ai_step_motion(&o, 0.1f), 1);
  EXPECT_EQ(ai_step_motion(&o, 0.1f), 1);
  EXPECT_FLOAT_EQ(o.position.y, 10.0f);
  // A smooth turn blends towards the next segment past the middle.
  o.waypoint_flags = AI_WAYPOINT_ORIENT | AI_WAYPOINT_SMOOTH | AI_WAYPOINT_LOOP;
  o.waypoint_segment = 0;
  o.waypoint_t = 0.9f;
  ai_step_motion(&o, 0.0f);
  ai_update_pose(&o);
  EXPECT_GT(o.world.m[5], 0.1f);  // turned part of the way towards +y
  EXPECT_GT(o.world.m[4], 0.1f);
}

TEST(AiUpdate, SegmentOrientationLooksAlongTheSegment) {
  const Quat id = boss_segment_orientation(vec3(1, 1, 1), vec3(1, 1, 1));
  EXPECT_FLOAT_EQ(id.w, 1.0f);
  const Quat up = boss_segment_orientation(vec3(0, 0, 0), vec3(0, 0, 5));
  Mat3 r;
  mat3_from_quat(&up, &r);
  EXPECT_NEAR(r.m[0], 1.0f, 1e-5f);  // the horizontal fallback (1, 0, 0)
  EXPECT_NEAR(r.m[5], 1.0f, 1e-5f);  // the second axis straight up
}

TEST(AiUpdate, ClipsWrapOrStopOnce) {
  AiFixture f;
  const int t = forge_boss_template(&f.fp, {"Hopper", "Boss_Jumper.bsf", "crate", {}, {}, {}});
  forge_boss_anim(&f.fp, t, "Loop", "loop_clip", 2.0f, 1.0f);
  forge_boss_anim(&f.fp, t, "Land", "land_clip", 2.0f, 0.0f);
  forge_boss_anim(&f.fp, t, "Idle", "idle_clip", 3.0f, 0.0f);
  f.open();
  AiObject* o = f.make_set_up("Hopper");
  o->motion_mode = AI_MOTION_NONE;
  ai_set_anim(f.ai, o, "Loop");
  o->anim_time = 1.9f;
  f.step(0.3f);
  EXPECT_NEAR(o->anim_time, 0.2f, 1e-5f);
  ai_set_anim(f.ai, o, "Land");
  f.drain();
  f.step(1.9f);
  f.step(0.3f);
  EXPECT_STREQ(o->anim_name, "Idle");
  EXPECT_EQ(o->anim_ended, 0);
  std::vector<AiEvent> e = AiFixture::of_kind(f.drain(), AI_EV_SOUND);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_STREQ(e[0].name, "Hopgrit_Servo");
  f.step(3.5f);
  EXPECT_FLOAT_EQ(o->anim_time, 3.0f);
  EXPECT_EQ(o->anim_ended, 1);
  f.step(1.0f);
  EXPECT_TRUE(AiFixture::of_kind(f.drain(), AI_EV_SOUND).empty());
}

TEST(AiUpdate, ThinkTimeCarriesOver) {
  AiFixture f;
  f.open();
  AiObject* h = f.make("Boss_Helicopter");
  f.step(0.1f);  // set up, then the first frame
  EXPECT_NEAR(h->think_acc, 0.1f, 1e-6f);
  f.step(0.1f);
  EXPECT_NEAR(h->think_acc, 0.2f, 1e-6f);
  f.step(0.1f);
  EXPECT_NEAR(h->think_acc, 0.05f, 1e-5f);
  h->think_interval = 0.0f;
  f.step(0.1f);
  EXPECT_FLOAT_EQ(h->think_acc, 0.0f);
}

TEST(AiUpdate, BodiesTouchMonstersAtMostFourTimesAFrame) {
  sim_set_step_time(1.0f / 60.0f);
  AiFixture f;
  f.add_monster(0, 0, 0);
  f.open();
  sim_set_step_time(1.0f / 60.0f);
  AiObject* w = f.make("Boss_Chicago_Whirlwind", 0, 0, 1);
  f.step(0.0f);  // set up
  w->motion_mode = AI_MOTION_NONE;
  f.drain();
  f.step(0.1f);
  const std::vector<AiEvent> e = f.drain();
  EXPECT_EQ(AiFixture::of_kind(e, AI_EV_TURN).size(), 4u);
  EXPECT_EQ(AiFixture::of_kind(e, AI_EV_REACTION).size(), 1u);  // caught once
  EXPECT_EQ(w->carried_monster, 0);
  EXPECT_FLOAT_EQ(f.ai->step_accumulator, 0.0f);
  // A body that only attacks hurt is not touched.
  w->collision_flags |= OnlyHitWithEffNodes;
  f.step(0.1f);
  EXPECT_TRUE(AiFixture::of_kind(f.drain(), AI_EV_TURN).empty());
  sim_set_step_time(1.0f / 30.0f);
}

TEST(AiUpdate, ATriggerFiresOnceInItsRefireTime) {
  AiFixture f;
  const int tower = forge_props_add_set(&f.fp, "TowerTemplate");
  forge_volume_trigger(&f.fp, tower, "Barrier", {0, 0, 5}, {2, 2, 2}, 2.0f, 0.0f, "NewYork::BlimpBarrierFire", "Zap");
  f.add_building(-10, -10, 10, 10, 3);
  f.add_monster(0, 0, 0);
  f.open();
  f.buildings[0].set = f.set("TowerTemplate");
  ASSERT_EQ(ai_volume_trigger_load(f.ai, 0, "Barrier"), 0);
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  int zaps = 0;
  for (int frame = 0; frame < 9; frame++) {
    ai_push_hit_request(f.ai, 0, 0, vec3(0, 0, 1));
    ai_push_hit_request(f.ai, 0, 3, vec3(0, 0, 1));  // no such monster
    f.step(0.5f);
    for (const AiEvent& e : AiFixture::of_kind(f.drain(), AI_EV_START_EFFECT))
      zaps += e.name && std::string(e.name) == "Hazard_Electricity_Explode";
    EXPECT_EQ(f.ai->hit_request_count, 0);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  unsetenv("GORVATH_TRACE");
  trace_reread();
  EXPECT_EQ(zaps, 3);  // at 0.5, 2.5 and 4.5 s
  EXPECT_NE(out.find("  trigger 0 (Zap) fired by monster 0: NewYork::BlimpBarrierFire\n"), std::string::npos) << out;
}

TEST(AiUpdate, TheBarrierZapThrowsOrShakesTheMonster) {
  AiFixture f;
  f.add_monster(0, 0, 0, "Climb_Side_Left");
  f.add_monster(5, 0, 0, "Walk");
  f.open();
  f.monsters[0].on_building = 1;
  blimp_barrier_zap(f.ai, 0);
  blimp_barrier_zap(f.ai, 1);
  const std::vector<AiEvent> e = f.drain();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_STREQ(e[0].name, "React_Side_L_Zap");
  EXPECT_EQ(e[1].monster, 0);
  EXPECT_EQ(e[1].actor, -1);
  EXPECT_STREQ(e[2].name, "React_Airborne");
  EXPECT_FLOAT_EQ(e[3].vector.y, -100.0f);
  EXPECT_FLOAT_EQ(e[3].vector.z, 30.0f);
  EXPECT_FLOAT_EQ(e[4].position.x, 5.0f);
}

TEST(AiUpdate, ArmedObjectsFireAtTheirTarget) {
  AiFixture f;
  const int t = forge_boss_template(&f.fp, {"Gunner", "Boss_Tank.bsf", "crate", {}, {}, {}});
  ForgeBossWeaponCluster c;
  c.weapons = {{"Beam", {{"MaxFiringRange", 30}}, {}}};
  forge_boss_weapon_system(&f.fp, t, "GunnerSystem", {c});
  f.add_monster(0, 10, 0);
  f.open();
  AiObject* o = f.make("Gunner");
  f.step(0.0f);
  o->position = vec3(0, 0, 0);
  o->weapons[0].axis_negative = 1;
  o->weapons[0].projectile_axis = 2;  // a fixed beam straight down
  o->target_monster = 0;
  f.firings.clear();
  f.step(0.1f);
  ASSERT_EQ(f.firings.size(), 1u);
  EXPECT_EQ(f.firings[0].may_fire, 1);
  EXPECT_FLOAT_EQ(f.firings[0].direction[2], -1.0f);
  EXPECT_EQ(f.firings[0].target, 0);
  EXPECT_EQ(f.firings[0].owner, (uint32_t)f.index(o));
  EXPECT_FLOAT_EQ(f.firings[0].dt, 0.1f);
  // Out of range, aiming at a point, or without a target: no shot.
  f.monsters[0].aim_point = vec3(0, 50, 0);
  f.firings.clear();
  f.step(0.1f);
  EXPECT_EQ(f.firings[0].may_fire, 0);
  o->target_is_point = 1;
  o->target_point = vec3(0, 5, 0);
  f.firings.clear();
  f.step(0.1f);
  EXPECT_EQ(f.firings[0].may_fire, 1);
  EXPECT_EQ(f.firings[0].target, -1);
  o->target_is_point = 0;
  o->target_monster = 4;
  f.firings.clear();
  f.step(0.1f);
  EXPECT_EQ(f.firings[0].may_fire, 0);
  // A disarmed object does not fire at all.
  o->armed = 0;
  f.firings.clear();
  f.step(0.1f);
  EXPECT_TRUE(f.firings.empty());
}

}  // namespace

// A step whose result is not a finite place (waypoints at the ends of the float range: their
// difference is inf) keeps the object where it was.
TEST(AiUpdate, AStepThatIsNotFiniteKeepsTheLastPlace) {
  AiFixture f;
  f.open();
  AiObject* o = f.make("Boss_Chicago_Whirlwind", 1, 2, 3);
  f.step(0.0f);  // set up
  o->motion_mode = AI_MOTION_WAYPOINTS;
  o->waypoints[0] = vec3(-3e38f, 0, 0);
  o->waypoints[1] = vec3(3e38f, 0, 0);
  o->waypoint_count = 2;
  o->waypoint_segment = 0;
  o->waypoint_t = 0.0f;
  o->waypoint_speed = 10.0f;
  o->waypoint_flags = AI_WAYPOINT_LOOP;
  for (int k = 0; k < 3; k++) {
    f.step(0.25f);
    ASSERT_TRUE(std::isfinite(o->position.x) && std::isfinite(o->position.y) && std::isfinite(o->position.z))
        << "step " << k << ": " << o->position.x << " " << o->position.y << " " << o->position.z;
  }
}
