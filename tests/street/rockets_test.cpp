// Rockets with their parts, their ignition and launch, and the hidden vehicle with its journey
// kept from block to block.
#include "tests/street/traffic_fixture.h"

#include <cmath>
#include <cstdlib>

#include "common/trace.h"

namespace {

struct RocketWorld : TrafficWorld {
  int rocket = -1;
  explicit RocketWorld(float z = 16.0f, float building = 4.0f) {
    const int r =
        forge_rocket_templates(&fp, "Rocket", "Base", "Pipe", 1.0f, -1.0f, {{"Damage", 25.0f}, {"Points", 40.0f}});
    forge_props_string(&fp, r, "Effect|ChargeEffect", "sparks");
    forge_props_string(&fp, r, "Effect|TrailingSmokeEffect", "smoke");
    open();
    rocket = spawn("Rocket", 10.0f, 5.0f, z, 0.0f, (int)building);
  }
  Vehicle* r() { return v(rocket); }
};

}  // namespace

TEST(Rockets, ARocketStandsWithItsTwoParts) {
  RocketWorld w;
  const Vehicle* r = w.r();
  EXPECT_EQ(r->kind, VEHICLE_ROCKET);
  EXPECT_EQ(r->flags, PushOutMonsters | OnlyHitWithEffNodes);
  EXPECT_EQ(r->tick_interval, 0.0f);
  EXPECT_EQ(r->building, 4);
  ASSERT_GE(r->base_part, 0);
  ASSERT_GE(r->pipe_part, 0);
  for (int p : {r->base_part, r->pipe_part}) {
    EXPECT_EQ(w.v(p)->kind, VEHICLE_ROCKET_PART);
    EXPECT_EQ(w.v(p)->parent, w.rocket);
    EXPECT_EQ(w.v(p)->building, 4);
    EXPECT_EQ(w.v(p)->position.z, 16.0f);
    EXPECT_EQ(w.v(p)->flags, 0u);
  }
  EXPECT_EQ(r->rest.z, 16.0f);
  // Parts are never struck; a part naming a template that is not there is simply missing.
  EXPECT_EQ(traffic_apply_blow(w.traffic, 0, vec3(10.0f, 5.0f, 16.0f), 0.5f), 1);
  TrafficWorld bad;
  const int r_bad = forge_rocket_templates(&bad.fp, "Rocket", "", "");
  forge_props_string(&bad.fp, r_bad, "OTRef|Base", "Nowhere");
  bad.open();
  const int i = bad.spawn("Rocket");
  ASSERT_GE(i, 0);
  EXPECT_EQ(bad.v(i)->base_part, -1);
  EXPECT_EQ(bad.v(i)->pipe_part, -1);
}

TEST(Rockets, OnlyAMonstersBlowIgnitesARocket) {
  RocketWorld w;
  const Vec3 at = vec3(10.0f, 5.0f, 17.0f);
  EXPECT_EQ(traffic_apply_blow(w.traffic, -1, at, 1.0f), 0);
  EXPECT_EQ(w.r()->state, ROCKET_STANDING);
  EXPECT_EQ(traffic_apply_blow(w.traffic, 1, at, 1.0f), 1);
  const Vehicle* r = w.r();
  EXPECT_EQ(r->state, ROCKET_IGNITED);
  EXPECT_EQ(r->ignition_timer, 2.0f);
  EXPECT_EQ(r->tick_interval, TRAFFIC_TEST_STEP);
  const std::vector<VehicleEvent> e = w.events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, TRAFFIC_EVENT_EFFECT_START);
  EXPECT_STREQ(e[0].name, "sparks");
  EXPECT_EQ(e[0].object, -1);
  EXPECT_EQ(e[1].kind, TRAFFIC_EVENT_AWARD);
  EXPECT_EQ(e[1].parameter, TRAFFIC_AWARD_ROCKET);
  EXPECT_EQ(e[1].monster, 1);
  // An ignited rocket is not struck again.
  EXPECT_EQ(traffic_apply_blow(w.traffic, 1, at, 1.0f), 0);
}

TEST(Rockets, AnIgnitedRocketShakesTwoSecondsWhateverItsBuildingDoes) {
  RocketWorld w;
  traffic_apply_blow(w.traffic, 0, vec3(10.0f, 5.0f, 17.0f), 1.0f);
  w.steps(10);
  EXPECT_NE(w.r()->position.x, 10.0f);  // it shakes about its rest place
  EXPECT_EQ(w.r()->position.y, 4.5f);
  // Its building collapsing does not launch it early.
  traffic_launch_building_rockets(w.traffic, 4);
  EXPECT_EQ(w.r()->state, ROCKET_IGNITED);
  w.steps(49);
  EXPECT_EQ(w.r()->state, ROCKET_IGNITED);
  w.steps(2);
  EXPECT_EQ(w.r()->state, ROCKET_LAUNCHED);
  EXPECT_EQ(w.r()->tick_interval, 0.0f);
  EXPECT_EQ(w.r()->path.moving, 1);
  // It lifts 50 units at 25 a second and is gone at the top.
  w.steps(57);
  EXPECT_EQ(w.r()->mode, VEHICLE_FREE);
  w.steps(5);
  EXPECT_EQ(w.r()->mode, VEHICLE_REMOVED);
}

TEST(Rockets, ACollapseLaunchesTheStandingRocketsOfThatBuildingOnly) {
  RocketWorld w;
  const int other = w.spawn("Rocket", 30.0f, 5.0f, 16.0f, 0.0f, 5);
  traffic_launch_building_rockets(w.traffic, 4);
  EXPECT_EQ(w.r()->state, ROCKET_LAUNCHED);
  EXPECT_EQ(w.v(other)->state, ROCKET_STANDING);
  EXPECT_EQ(w.r()->path.target.z, 66.0f);
  EXPECT_EQ(w.r()->path.speed, 25.0f);
  EXPECT_EQ(names_of(w.events(), TRAFFIC_EVENT_EFFECT_START), std::vector<std::string>{"smoke"});
  EXPECT_EQ(traffic_launch_building_rockets(nullptr, 4), 0);
}

TEST(Rockets, ALaunchPushesKnocksAndHurtsTheMonstersBesideIt) {
  RocketWorld w;
  w.add_monster(19.0f, 35.0f, 16.0f);   // 9 beside, 30 further along y: still reached
  w.add_monster(1.0f, 5.0f, 10.0f);     // 9 the other side, 6 lower
  w.add_monster(21.0f, 5.0f, 16.0f);    // 11 beside: out of reach
  w.add_monster(10.0f, 5.0f, 27.0f);    // 11 above: out of reach
  w.update(0.0f);
  traffic_launch_building_rockets(w.traffic, 4);
  std::vector<VehicleEvent> e;
  for (const VehicleEvent& x : w.events())
    if (x.kind >= TRAFFIC_EVENT_MONSTER_ACTION && x.kind <= TRAFFIC_EVENT_MONSTER_HEALTH) e.push_back(x);
  ASSERT_EQ(e.size(), 6u);
  const int kinds[3] = {TRAFFIC_EVENT_MONSTER_VELOCITY, TRAFFIC_EVENT_MONSTER_ACTION, TRAFFIC_EVENT_MONSTER_HEALTH};
  for (int m = 0; m < 2; m++)
    for (int k = 0; k < 3; k++) {
      const VehicleEvent& x = e[(size_t)(3 * m + k)];
      EXPECT_EQ(x.kind, kinds[k]);
      EXPECT_EQ(x.monster, m);
      EXPECT_EQ(x.object, w.rocket);
      EXPECT_EQ(x.position.x, w.monsters[m].position.x);
    }
  EXPECT_EQ(e[0].a, 0.0f);   // the first stands at a greater x
  EXPECT_EQ(e[3].a, -10.0f);
  EXPECT_EQ(e[0].b, -5.0f);
  EXPECT_EQ(e[0].c, 30.0f);
  EXPECT_EQ(e[1].parameter, 2);
  EXPECT_EQ(e[2].value, -25.0f);
}

TEST(Rockets, APartTwelveUpFallsToTheGroundInTwoSeconds) {
  RocketWorld w(12.0f);
  traffic_launch_building_rockets(w.traffic, 4);
  const Vehicle* base = w.v(w.r()->base_part);
  const Vehicle* pipe = w.v(w.r()->pipe_part);
  const float T = 60.0f;
  EXPECT_EQ(base->state, ROCKET_PART_FALLING);
  EXPECT_EQ(base->tick_interval, TRAFFIC_TEST_STEP);
  EXPECT_NEAR(base->fall_steps[0], -1.5707964f / T, 1e-6f);
  EXPECT_NEAR(base->fall_steps[1], 1.5707964f / T, 1e-6f);
  EXPECT_NEAR(std::fabs(base->fall_steps[2]), 1.0471976f / T, 1e-6f);
  EXPECT_NEAR(base->drift_x, 10.0f / T, 1e-6f);
  EXPECT_NEAR(pipe->drift_x, -10.0f / T, 1e-6f);  // FallDir -1
  EXPECT_NEAR(base->drift_y, -20.0f / T, 1e-6f);
  w.steps(59);
  EXPECT_EQ(base->mode, VEHICLE_FREE);
  EXPECT_NEAR(base->position.z, 0.2f, 1e-3f);
  EXPECT_NEAR(base->position.x, 10.0f + 59.0f * 10.0f / T, 1e-3f);
  EXPECT_NEAR(base->position.y, 5.0f - 59.0f * 20.0f / T, 1e-3f);
  w.steps(2);
  EXPECT_EQ(base->mode, VEHICLE_REMOVED);
  EXPECT_NEAR(base->position.x, 20.0f, 0.2f);
  // The turn about the part's first axis alone: a quarter turn over the fall.
  RocketWorld one(12.0f);
  traffic_launch_building_rockets(one.traffic, 4);
  Vehicle* p = one.v(one.r()->base_part);
  p->fall_steps[1] = p->fall_steps[2] = 0.0f;
  one.steps(60);
  EXPECT_NEAR(p->rotation[1].z, -1.0f, 1e-3f);  // its y axis turned down about x
  EXPECT_NEAR(p->rotation[0].x, 1.0f, 1e-3f);
}

TEST(Rockets, TheHiddenVehicleIsMadeFreshOrKeepsItsJourney) {
  TrafficWorld w;
  w.car("HiddenVehicle", {{"IsHidden", 1.0f}, {"MonsterResponseDist", 8.0f}}, {{"Sound|HornSound", "honk"}});
  w.open();
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  EXPECT_EQ(traffic_make_hidden_vehicle(w.traffic, -59.8596f, nullptr), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  unsetenv("GORVATH_TRACE");
  trace_reread();
  EXPECT_EQ(out, "  HiddenVehicle made at -59.9 0.0, to 100.0\n");
  Vehicle* h = w.v(0);
  EXPECT_EQ(h->hidden, 1);
  EXPECT_EQ(h->tick_interval, 1.0f);
  EXPECT_EQ(h->state, VEHICLE_SHUTTLE);
  EXPECT_EQ(h->flags & Pickupable, 0u);
  EXPECT_EQ(h->path.speed, 5.0f);
  EXPECT_EQ(h->path.response_dist_sq, 64.0f);
  EXPECT_EQ(w.traffic->making_hidden, 0);
  // It honks at a monster in reach, then waits 20 ticks.
  w.add_monster(h->position.x + 3.0f, 0.0f, 0.0f);
  w.steps(1);
  EXPECT_EQ(names_of(w.events(), TRAFFIC_EVENT_SOUND), std::vector<std::string>{"honk"});
  EXPECT_EQ(h->horn_cooldown, 20);
  w.steps(5);
  EXPECT_EQ(w.count(TRAFFIC_EVENT_SOUND), 1);
  // Kept: the journey goes on where it was in the next block's module.
  h->path.t = 0.25f;
  h->tick_accumulator = 0.3f;
  HiddenVehicleState kept;
  traffic_save_hidden_vehicle(w.traffic, &kept);
  EXPECT_EQ(kept.present, 1);
  TrafficWorld next;
  next.fp = w.fp;
  next.open();
  ASSERT_EQ(traffic_make_hidden_vehicle(next.traffic, 12.0f, &kept), 0);
  const Vehicle* k = next.v(0);
  EXPECT_EQ(k->path.start.x, h->path.start.x);
  EXPECT_EQ(k->path.target.x, 100.0f);
  EXPECT_EQ(k->path.t, 0.25f);
  EXPECT_NEAR(k->position.x, h->path.start.x + 0.25f * (100.0f - h->path.start.x), 1e-4f);
  EXPECT_NEAR(k->position.y, -1.25f, 1e-5f);
  EXPECT_EQ(k->tick_accumulator, 0.3f);
  EXPECT_EQ(k->horn_cooldown, h->horn_cooldown);
  // Nothing to keep (no hidden vehicle, or a module that is not there): the next one is fresh.
  traffic_remove_vehicle(w.traffic, h);
  traffic_save_hidden_vehicle(w.traffic, &kept);
  EXPECT_EQ(kept.present, 0);
  traffic_save_hidden_vehicle(nullptr, &kept);
  EXPECT_EQ(kept.present, 0);
  TrafficWorld fresh;
  fresh.fp = w.fp;
  fresh.open();
  ASSERT_EQ(traffic_make_hidden_vehicle(fresh.traffic, 12.0f, &kept), 0);
  EXPECT_EQ(fresh.v(0)->position.x, 12.0f);
  EXPECT_EQ(fresh.v(0)->position.z, -0.5f);
  // Without its template there is no hidden vehicle.
  TrafficWorld none;
  none.open();
  EXPECT_EQ(traffic_make_hidden_vehicle(none.traffic, 0.0f, nullptr), -1);
}

TEST(Rockets, TheHiddenVehicleTurnsBackAtEachEnd) {
  TrafficWorld w;
  w.car("HiddenVehicle", {{"IsHidden", 1.0f}});
  w.open();
  traffic_make_hidden_vehicle(w.traffic, 95.0f, nullptr);
  Vehicle* h = w.v(0);
  w.steps(50);  // 7.1 units to (100, -5) at 5 a second: there after 43 steps
  EXPECT_EQ(h->mode, VEHICLE_FREE);
  EXPECT_EQ(h->path.speed, 8.0f);
  EXPECT_NEAR(h->path.target.x, -100.0f, 1e-4f);
  EXPECT_NEAR(h->path.start.y, -5.0f, 1e-4f);
  EXPECT_LT(h->position.x, 100.0f);
}
