// Fire trucks: the choice of a building, the stop and the drive on, the sprays and what the
// beam meets. The weapon is set on the truck here as a loaded weapon would be.
#include "tests/street/traffic_fixture.h"
#include "tests/forge/forge_weapons.h"

#include <cmath>

#include "world/collision.h"

namespace {

struct Spray {
  int ammo = 0;
  float duration = 0.2f;
  float damage_per_second = 3.0f;
  float impact_damage = 5.0f;
  float charge_time = 0.0f;
  float refire_delay = 0.0f;
};

// Gives the truck a loaded weapon whose turret turns at once.
void arm(Vehicle* v, const Spray& s) {
  FireTruck* f = &v->truck;
  Weapon* w = &f->weapon;
  w->name = "Hose";
  w->max_firing_range = 60.0f;
  w->ammo = w->ammo_left = s.ammo;
  w->flags = s.ammo ? WEAPON_FLAG_AMMO_COUNTS : 0;
  w->duration = s.duration;
  w->damage_per_second = s.damage_per_second;
  w->impact_damage = s.impact_damage;
  w->charge_time = s.charge_time;
  w->refire_delay = s.refire_delay;
  w->refire_countdown = s.charge_time;
  w->reaction_level = 1;
  w->horizontal_knockback = 4.0f;
  w->vertical_knockback = 2.0f;
  TurretLimits* l = &w->turret.limits;
  l->rotation_min = -3.2f;
  l->rotation_max = 3.2f;
  l->rotation_rate = 100.0f;
  l->elevation_min = -1.5f;
  l->elevation_max = 1.5f;
  l->elevation_rate = 100.0f;
  f->has_weapon = 1;
}

struct TruckWorld : TrafficWorld {
  int truck = -1;
  // With a weapon row, the template's cluster (a turret that turns at once) holds it; with an
  // entry, the "Weapons" file holds it.
  explicit TruckWorld(float fire_duration = 4.0f, const ForgeWeaponRow* row = nullptr,
                      const ForgeWeapon* entry = nullptr) {
    ForgeVehicleTemplate t;
    t.name = "Truck";
    t.script = "Vehicle_FireTruck.bsf";
    t.numbers = {{"FireDuration", fire_duration}, {"MaxVelocity", 12.0f}};
    const int set = forge_vehicle_template(&fp, t);
    const ForgeWeaponRow turret{"", {{"RotationRange", 180.0f}, {"ElevationRange", 85.0f}, {"RotationRate", 100.0f},
                                     {"ElevationRate", 100.0f}}, {}};
    if (row) forge_weapon_cluster(&fp, set, "Truck", turret, {*row});
    if (entry) forge_weapon_table_entry(&weapons, *entry);
    open();
    truck = spawn("Truck", 1.0f, 2.0f, 3.0f, 1.0f);
  }
  Vehicle* t() { return v(truck); }
  // A building of three storeys centred where the truck starts (or `x`).
  void building_here(float offset = 0.0f) {
    const float cx = t()->position.x + offset;
    add_building(cx - 5.0f, cx + 5.0f, 3);
  }
  // Steps until the spray state changes `n` times; the step of each start.
  std::vector<int> spray_starts(int steps_total) {
    std::vector<int> starts;
    int was = t()->truck.firing;
    for (int k = 0; k < steps_total && t()->mode != VEHICLE_REMOVED; k++) {
      steps(1);
      if (t()->truck.firing && !was) starts.push_back(k);
      was = t()->truck.firing;
    }
    return starts;
  }
};

}  // namespace

TEST(FireTrucks, TheTruckDrivesAlongTheFrontStreetWhateverItWasGiven) {
  TruckWorld w;
  const Vehicle* t = w.t();
  EXPECT_EQ(t->kind, VEHICLE_FIRE_TRUCK);
  EXPECT_EQ(t->flags, 0u);
  EXPECT_EQ(t->truck.target_building, -2);
  EXPECT_EQ(t->tick_interval, TRAFFIC_TEST_STEP);
  EXPECT_EQ(t->position.y, -15.0f);
  EXPECT_EQ(std::fabs(t->position.x), 75.0f);
  EXPECT_EQ(t->path.target.x, -t->position.x);
  EXPECT_EQ(t->path.speed, 8.0f);
  EXPECT_EQ(t->truck.fire_duration, 4.0f);
  EXPECT_EQ(t->truck.max_velocity, 12.0f);
  EXPECT_EQ(t->truck.target_distance, 5.0f);
  EXPECT_EQ(t->truck.has_weapon, 0);  // no weapon cluster
  EXPECT_EQ(t->rotation[1].x, t->position.x < 0.0f ? 1.0f : -1.0f);
}

TEST(FireTrucks, WithoutBuildingsTheTruckNeverStopsAndLeaves) {
  TruckWorld w;
  int stopped = 0;
  for (int k = 0; k < 600 && w.t()->mode != VEHICLE_REMOVED; k++) {
    w.steps(1);
    stopped |= w.t()->truck.stopped;
  }
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(w.t()->truck.target_building, -1);
  EXPECT_EQ(w.t()->mode, VEHICLE_REMOVED);
}

TEST(FireTrucks, ATargetTurnedToRubbleIsPassedBy) {
  TruckWorld w;
  w.building_here(20.0f * (w.t()->position.x < 0.0f ? 1.0f : -1.0f));
  w.steps(1);
  ASSERT_EQ(w.t()->truck.target_building, 0);
  w.buildings[0].rubble = 1;
  for (int k = 0; k < 200; k++) w.steps(1);
  EXPECT_EQ(w.t()->truck.stopped, 0);
  EXPECT_GT(std::fabs(w.t()->path.start.x - w.t()->position.x), 40.0f);
}

TEST(FireTrucks, AStoppedTruckSpraysOutItsDurationAndDrivesOn) {
  TruckWorld w(1.0f);
  w.building_here();
  w.steps(1);
  const Vehicle* t = w.t();
  ASSERT_EQ(t->truck.stopped, 1);
  EXPECT_EQ(t->path.speed, 0.0f);
  ASSERT_EQ(t->truck.aim_set, 1);
  EXPECT_EQ(t->truck.aim_point.x, (w.buildings[0].box_min.x + w.buildings[0].box_max.x) * 0.5f);
  EXPECT_EQ(t->truck.aim_point.y, 15.0f);           // (0 + 10) / 2 - 5 + 2 x 2.5 + 10
  EXPECT_GE(t->truck.aim_point.z, 15.0f);           // 16.5 drawn down towards 15
  EXPECT_LE(t->truck.aim_point.z, 16.5f);
  // Its building turning to rubble does not cut the stop short.
  w.buildings[0].rubble = 1;
  w.steps(28);
  EXPECT_EQ(t->path.speed, 0.0f);
  w.steps(3);
  EXPECT_EQ(t->path.speed, 12.0f);
  EXPECT_EQ(t->truck.aim_set, 0);
  EXPECT_EQ(t->truck.weapon.turret.limits.recenter_when_no_target, 1);
  const float x = t->position.x;
  w.steps(1);
  EXPECT_NE(t->position.x, x);
}

TEST(FireTrucks, ATruckWithoutAFireDurationStaysWhereItStopped) {
  for (float duration : {0.0f, -2.0f}) {
    TruckWorld w(duration);
    w.building_here();
    w.steps(1);
    ASSERT_EQ(w.t()->truck.stopped, 1) << duration;
    const float x = w.t()->position.x;
    w.steps(300);
    EXPECT_EQ(w.t()->path.speed, 0.0f) << duration;
    EXPECT_EQ(w.t()->position.x, x) << duration;
    EXPECT_EQ(w.t()->truck.aim_set, 1) << duration;
    EXPECT_EQ(w.t()->truck.fire_duration, duration);
  }
}

TEST(FireTrucks, AmmunitionLimitsTheSprays) {
  const struct {
    int ammo;
    int sprays;
  } cases[] = {{3, 3}, {1, 1}, {0, 8}};
  for (const auto& c : cases) {
    TruckWorld w(100.0f);
    w.building_here();
    Spray s;
    s.ammo = c.ammo;
    s.refire_delay = 0.1f;
    arm(w.t(), s);
    const std::vector<int> starts = w.spray_starts(300);  // 10 s: room for 30 sprays
    if (c.ammo) {
      EXPECT_EQ((int)starts.size(), c.sprays) << c.ammo;
    } else {
      EXPECT_GT((int)starts.size(), c.sprays);
    }
    EXPECT_EQ(w.t()->truck.weapon.ammo_left, 0);
  }
}

TEST(FireTrucks, AfterASprayTheTruckWaitsTheLongerOfChargeAndRefire) {
  const struct {
    float charge, refire;
  } cases[] = {{0.1f, 0.5f}, {0.4f, 0.2f}};
  for (const auto& c : cases) {
    TruckWorld w(100.0f);
    w.building_here();
    Spray s;
    s.duration = 0.2f;
    s.charge_time = c.charge;
    s.refire_delay = c.refire;
    arm(w.t(), s);
    const std::vector<int> starts = w.spray_starts(120);
    ASSERT_GE(starts.size(), 3u);
    // A spray lasts its duration (6 steps), then the wait.
    const float wait = std::fmax(c.charge, c.refire);
    const int gap = starts[2] - starts[1];
    EXPECT_NEAR((float)gap * TRAFFIC_TEST_STEP, 0.2f + wait, 1.5f * TRAFFIC_TEST_STEP) << c.charge << " " << c.refire;
  }
}

TEST(FireTrucks, TheBeamHitsAMonsterInItsWay) {
  const struct {
    float dps;
    int hits;  // of one spray of 0.21 s: the first frame, then each frame while dps > 0
  } cases[] = {{3.0f, 6}, {0.0f, 1}};
  for (const auto& c : cases) {
    TruckWorld w(100.0f);
    w.building_here();
    Spray s;
    s.duration = 0.21f;
    s.damage_per_second = c.dps;
    s.refire_delay = 10.0f;
    arm(w.t(), s);
    w.add_monster(w.t()->position.x, 0.0f, 2.0f);
    w.spray_starts(20);
    std::vector<VehicleEvent> hits;
    for (const VehicleEvent& e : w.events())
      if (e.kind == TRAFFIC_EVENT_HIT_MONSTER) hits.push_back(e);
    ASSERT_EQ((int)hits.size(), c.hits) << c.dps;
    EXPECT_EQ(hits[0].value, 5.0f);
    if (hits.size() > 1) {
      EXPECT_NEAR(hits[1].value, 3.0f * TRAFFIC_TEST_STEP, 1e-6f);
    }
    const VehicleEvent& h = hits[0];
    EXPECT_EQ(h.object, w.truck);
    EXPECT_EQ(h.monster, 0);
    EXPECT_EQ(h.parameter, 1);
    EXPECT_STREQ(h.name, "Hose");
    EXPECT_NEAR(h.a, 0.0f, 0.1f);
    EXPECT_NEAR(h.b, 4.0f, 1e-3f);  // along the beam's horizontal direction, +y
    EXPECT_EQ(h.c, 2.0f);
    EXPECT_NEAR(h.position.y, -1.0f, 0.05f);  // the monster box's front
    EXPECT_GT(h.direction.y, 0.8f);
    EXPECT_EQ(w.t()->beam_active, 0);  // the spray is over
  }
}

// The weapon comes from the cluster's first row and the "Weapons" entry it names, the row's
// values first, in a block without military units, and whatever the weapon's type: each keeps
// its damage per second after the first frame.
TEST(FireTrucks, TheTruckLoadsItsWeaponFromItsRowAndTheWeaponsTable) {
  for (const char* type : {"GBeamWeapon", "GProjectileWeapon", ""}) {
    const ForgeWeaponRow row{"TruckHose", {{"ImpactDamage", 5.0f}}, {{"WeaponName", "Hose"}}};
    ForgeWeapon entry;
    entry.name = "Hose";
    entry.type = type;
    entry.numbers = {{"ImpactDamage", 9.0f},  {"DamagePerSec", 3.0f},  {"Duration", 0.21f},
                     {"RefireDelay", 10.0f},  {"MaxFiringRange", 60.0f}, {"ReactionLevel", 1.0f},
                     {"HorizontalKnockback", 4.0f}, {"VerticalKnockback", 2.0f}};
    TruckWorld w(100.0f, &row, &entry);
    const Vehicle* t = w.t();
    ASSERT_EQ(t->truck.has_weapon, 1) << type;
    EXPECT_STREQ(t->truck.weapon.name, "Hose");
    w.building_here();
    w.add_monster(t->position.x, 0.0f, 2.0f);
    w.spray_starts(20);
    std::vector<VehicleEvent> hits;
    for (const VehicleEvent& e : w.events())
      if (e.kind == TRAFFIC_EVENT_HIT_MONSTER) hits.push_back(e);
    ASSERT_EQ((int)hits.size(), 6) << type;  // 0.21 s: the first frame, then five more
    EXPECT_EQ(hits[0].value, 5.0f) << type;  // the row's impact damage over the entry's
    EXPECT_NEAR(hits[1].value, 3.0f * TRAFFIC_TEST_STEP, 1e-6f) << type;
    EXPECT_EQ(hits[0].parameter, 1);
    EXPECT_NEAR(hits[0].b, 4.0f, 1e-3f);
    EXPECT_EQ(hits[0].c, 2.0f);
  }
}

TEST(FireTrucks, TheBeamHitsTheBuildingThroughTheCollisionWorld) {
  TruckWorld w(100.0f);
  w.building_here();
  Spray s;
  s.refire_delay = 10.0f;
  arm(w.t(), s);
  CollisionWorld* world = collworld_create();
  ASSERT_TRUE(world);
  traffic_set_physics_world(w.traffic, world);
  const ModuleBuildingView* b = &w.buildings[0];
  const float lo[3] = {b->box_min.x, b->box_min.y, b->box_min.z}, hi[3] = {b->box_max.x, b->box_max.y, b->box_max.z};
  for (int k = 0; k < 12; k++) {
    collworld_clear(world, -1.0f);
    collworld_add_block(world, lo, hi, 0, 1, 0, collider_id(COLLIDER_BUILDING, 7));
    traffic_register_bodies(w.traffic, world);
    w.steps(1);
  }
  std::vector<VehicleEvent> hits;
  for (const VehicleEvent& e : w.events())
    if (e.kind == TRAFFIC_EVENT_HIT_BUILDING) hits.push_back(e);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].object, 7);
  EXPECT_EQ(hits[0].value, 5.0f);
  EXPECT_NEAR(hits[0].position.y, 0.0f, 0.01f);  // the front face
  EXPECT_EQ(world->bodies[w.t()->collider].mask & 0x8u, 0u);  // the truck's own body as it was
  collworld_destroy(world);
}

TEST(FireTrucks, TheSprayFollowsTheEffectsGrowth) {
  TrafficWorld w;
  w.effect_slot = true;
  w.effects["spray"] = {vec3(1.0f, 0.0f, 0.0f), 30.0f, 20.0f, 0.11f};
  ForgeVehicleTemplate t;
  t.name = "Truck";
  t.script = "Vehicle_FireTruck.bsf";
  t.numbers = {{"FireDuration", 100.0f}};
  forge_vehicle_template(&w.fp, t);
  w.open();
  const int i = w.spawn("Truck");
  Vehicle* v = w.v(i);
  w.add_building(v->position.x - 5.0f, v->position.x + 5.0f, 3);
  Spray s;
  s.duration = 1.0f;
  s.refire_delay = 10.0f;
  arm(v, s);
  v->truck.weapon.fire_effect = "spray";
  w.steps(2);  // the stop, then the spray's start
  ASSERT_EQ(v->truck.firing, 1);
  std::vector<VehicleEvent> e = w.events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, TRAFFIC_EVENT_EFFECT_START);
  EXPECT_EQ(e[0].id, v->fire_effect);
  EXPECT_EQ(e[0].object, i);
  EXPECT_EQ(e[0].position.z, 3.0f);  // the muzzle: no weapon node, 3 above the truck
  // The front grows by the effect's speed each frame up to its length; the tail follows once
  // the effect's lifetime has passed.
  w.steps(1);
  EXPECT_NEAR(v->truck.beam_front, 1.0f, 1e-5f);
  EXPECT_EQ(v->truck.beam_tail, 0.0f);
  w.steps(3);
  EXPECT_NEAR(v->truck.beam_front, 4.0f, 1e-4f);
  EXPECT_NEAR(v->truck.beam_tail, 1.0f, 1e-4f);
  w.steps(16);
  EXPECT_NEAR(v->truck.beam_front, 20.0f, 1e-4f);
  EXPECT_NEAR(v->truck.beam_tail, 17.0f, 1e-3f);
  EXPECT_NEAR(v->beam_length, 3.0f, 1e-3f);
  // The spray's end stops its effect.
  w.steps(12);
  EXPECT_EQ(v->truck.firing, 0);
  EXPECT_EQ(v->fire_effect, -1);
  EXPECT_EQ(w.count(TRAFFIC_EVENT_EFFECT_STOP), 1);
}

// The beam runs along the turret's direction whichever way the fire effect points; the effect
// starts along the shot direction: the effect's own axis in the firing frame, or the frame's
// first axis when the effect is not known. Aimed at the building (+y), the frame's first axis
// is +x.
TEST(FireTrucks, TheBeamFollowsTheTurretAndTheEffectTheShotDirection) {
  const struct {
    const char* what;
    bool queries;        // the host answers effect queries
    const char* effect;  // the truck's fire effect
    bool beam;           // the spray reaches the monster in front
  } cases[] = {
      {"an effect along the frame's first axis", true, "spray", true},
      {"an effect the host does not know", true, "nothing", false},
      {"a host without effect queries", false, "spray", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrafficWorld w;
    w.effect_slot = c.queries;
    w.effects["spray"] = {vec3(1.0f, 0.0f, 0.0f), 300.0f, 60.0f, 10.0f};
    ForgeVehicleTemplate t;
    t.name = "Truck";
    t.script = "Vehicle_FireTruck.bsf";
    t.numbers = {{"FireDuration", 100.0f}};
    forge_vehicle_template(&w.fp, t);
    w.open();
    Vehicle* v = w.v(w.spawn("Truck"));
    w.add_building(v->position.x - 5.0f, v->position.x + 5.0f, 3);
    Spray s;
    s.duration = 1.0f;
    s.refire_delay = 10.0f;
    arm(v, s);
    v->truck.weapon.fire_effect = c.effect;
    w.add_monster(v->position.x, 0.0f, 2.0f);
    w.steps(2);  // the stop, then the spray's start
    ASSERT_EQ(v->truck.firing, 1);
    const VehicleEvent* start = nullptr;
    const std::vector<VehicleEvent> events = w.events();
    for (const VehicleEvent& e : events)
      if (e.kind == TRAFFIC_EVENT_EFFECT_START) start = &e;
    ASSERT_NE(start, nullptr);
    EXPECT_NEAR(start->direction.x, 1.0f, 1e-3f);
    EXPECT_NEAR(start->direction.y, 0.0f, 0.02f);  // the aim is a little off the building's centre
    w.steps(3);
    EXPECT_EQ(w.count(TRAFFIC_EVENT_HIT_MONSTER) > 0, c.beam);
    if (c.beam) {
      EXPECT_EQ(v->beam_active, 1);
      EXPECT_GT(v->beam_direction.y, 0.8f);  // toward the building, as the turret points
      EXPECT_NEAR(v->beam_direction.x, 0.0f, 0.02f);
    }
  }
}
