// The running game's traffic on the sample block: the module made at set-up with its street
// row, hidden vehicle and rocket, the traffic events as the dispatcher carries them out (awards
// taken by the military scoring or added to the monster, removed vehicles let go, building hits
// on standing buildings only, effects that follow their vehicle or the fire truck's firing
// frame), the rockets a cracking building launches, a thrown car that sets off the bomber it
// meets, and leaving the block.
#include "game/traffic_dispatch.h"
#include "street/traffic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "building/building.h"
#include "game/event_dispatch.h"
#include "game/game.h"
#include "game/monster_blows.h"
#include "game/world_objects.h"
#include "game/world_step.h"
#include "military/unit_queries.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_traffic.h"
#include "military/units.h"
#include "tests/monster/sample_block.h"
#include "world/object_sounds.h"

namespace {

struct TrafficDispatch : SampleBlockGame {
  Game* g = nullptr;
  Traffic* traffic = nullptr;
  void SetUp() override {
    load(2, 0);
    g = &g_game.play;
    traffic = g->world.traffic;
    ASSERT_TRUE(traffic);
  }
  void handle(const VehicleEvent& e) { game_handle_traffic_event(g, &e); }
  VehicleEvent event(int kind, int monster = 0, int object = -1) {
    VehicleEvent e{};
    e.kind = kind;
    e.monster = monster;
    e.object = object;
    // A vehicle's event carries its serial, as the module's do.
    if (const Vehicle* v = traffic_get(traffic, object)) e.serial = v->serial;
    e.direction = vec3(0.0f, 0.0f, 1.0f);
    return e;
  }
  // A "SampleCar" picked up by the first monster and placed in its hand; its index.
  int car_in_hand() {
    MonsterSlot* s = &g->slots[0];
    const int car = traffic_spawn_vehicle(traffic, "SampleCar", vec3(s->x, s->y - 4.0f, 0.0f), 0.0f, -1);
    if (car < 0) return car;
    traffic_pick_up(traffic, car, 0, 0.0f);
    s->holds[HOLD_VEHICLE] = car;
    game_traffic_update(g, 0.0f);
    return car;
  }
  int rocket() const {
    for (int i = 0; i < traffic_count(traffic); i++)
      if (traffic_get(traffic, i)->kind == VEHICLE_ROCKET) return i;
    return -1;
  }
};

}  // namespace

TEST_F(TrafficDispatch, SetUpMakesTheStreetRowTheHiddenVehicleAndTheRocket) {
  World* w = &g->world;
  EXPECT_EQ(traffic->units, w->units);
  EXPECT_EQ(traffic->world, &w->collision);
  EXPECT_EQ(traffic->zones[0].enabled, 1);
  EXPECT_EQ(traffic->zones[0].row_count, 2);
  EXPECT_STREQ(traffic->zones[0].rows[1].name, "SampleTaxi");
  const Vehicle* hidden = traffic_get(traffic, 0);
  ASSERT_TRUE(hidden);
  EXPECT_STREQ(hidden->name, "HiddenVehicle");
  EXPECT_NEAR(hidden->position.x, -59.8596f, 1e-3f);
  const int r = rocket();
  ASSERT_GE(r, 0);
  const Vehicle* v = traffic_get(traffic, r);
  EXPECT_EQ(v->position.x, FORGE_SAMPLE_ROCKET_AT[0]);
  EXPECT_EQ(v->position.z, FORGE_SAMPLE_ROCKET_AT[2]);
  EXPECT_EQ(v->building, w->scene.roof_missiles[0].building);
  EXPECT_GE(v->building, 0);
  EXPECT_GE(v->base_part, 0);
  // The dispatcher steps it: the street fills.
  world_dispatch_events(g, 1.0f / 30.0f);
  EXPECT_GT(traffic->zones[0].rows[0].live + traffic->zones[0].rows[1].live, 0);
  EXPECT_EQ(traffic_stepped_time(traffic), 1.0f / 30.0f);
}

TEST_F(TrafficDispatch, AwardsGoToTheMonsterUnlessTheMilitaryTookThem) {
  MonsterSlot* s = &g->slots[1];
  s->health = 100.0f;
  s->energy = s->energy_state.energy = 0.0f;
  VehicleEvent e = event(TRAFFIC_EVENT_AWARD, 1, 3);
  e.name = "SampleCar";
  e.a = 10.0f;
  e.b = 7.0f;
  e.value = 150.0f;
  e.id = 1;
  handle(e);
  EXPECT_EQ(s->health, 100.0f);
  EXPECT_EQ(s->energy_state.energy, 0.0f);
  e.id = 0;
  handle(e);
  EXPECT_EQ(s->health, 110.0f);
  EXPECT_EQ(s->energy_state.energy, 7.0f);
  // A monster index out of range is player 0.
  g->slots[0].health = 50.0f;
  e.monster = 9;
  handle(e);
  EXPECT_EQ(g->slots[0].health, 60.0f);
}

TEST_F(TrafficDispatch, MonsterCommandsOfRocketsAndTrucks) {
  MonsterSlot* s = &g->slots[0];
  VehicleEvent v = event(TRAFFIC_EVENT_MONSTER_VELOCITY);
  v.a = -10.0f;
  v.b = -5.0f;
  v.c = 30.0f;
  handle(v);
  EXPECT_EQ(s->velocity[0], -10.0f);
  EXPECT_EQ(s->velocity[2], 30.0f);
  const struct {
    float health, change, after;
  } cases[] = {{50, -20, 30}, {10, -25, 0}, {0, 20, 0}, {190, 50, monster_max_health(s)}};
  for (const auto& c : cases) {
    s->health = c.health;
    VehicleEvent h = event(TRAFFIC_EVENT_MONSTER_HEALTH);
    h.value = c.change;
    handle(h);
    EXPECT_EQ(s->health, c.after) << c.health << " " << c.change;
  }
  VehicleEvent t = event(TRAFFIC_EVENT_MONSTER_TIMER);
  t.value = 2.0f;
  for (float& timer : s->gag_timers) timer = 0.0f;
  handle(t);
  EXPECT_EQ(s->gag_timers[0], 2.0f);
}

TEST_F(TrafficDispatch, ARemovedVehicleIsLetGoByEveryMonsterHoldingIt) {
  g->slots[0].holds[HOLD_VEHICLE] = 5;
  g->slots[1].holds[HOLD_VEHICLE] = 6;
  handle(event(TRAFFIC_EVENT_REMOVED, 0, 5));
  EXPECT_EQ(g->slots[0].holds[HOLD_VEHICLE], -1);
  EXPECT_EQ(g->slots[1].holds[HOLD_VEHICLE], 6);
  handle(event(TRAFFIC_EVENT_REMOVED, 0, 6));
  EXPECT_EQ(g->slots[1].holds[HOLD_VEHICLE], -1);
}

TEST_F(TrafficDispatch, BeamHitsOnlyReachStandingBuildingsOfTheBlock) {
  WorldScene* scene = &g->world.scene;
  Building* b = &scene->buildings[0];
  b->last_hitter = 1;
  VehicleEvent e = event(TRAFFIC_EVENT_HIT_BUILDING);
  e.name = "WaterCannon";
  e.value = 30.0f;
  e.position = vec3(b->grid.box_min.x + 2.5f, b->grid.box_min.y, 10.0f);
  const int before = b->grid.building_hp;
  for (int bad : {-1, -100, (int)scene->building_count}) {
    e.object = bad;
    handle(e);
  }
  EXPECT_EQ(b->grid.building_hp, before);
  EXPECT_EQ(b->last_hitter, 1);
  e.object = 0;
  handle(e);
  EXPECT_LT(b->grid.building_hp, before);
  EXPECT_EQ(b->last_hitter, -1);
  // A building that is not standing takes nothing.
  b->grid.state = BUILDING_RUBBLE;
  const int now = b->grid.building_hp;
  handle(e);
  EXPECT_EQ(b->grid.building_hp, now);
}

TEST_F(TrafficDispatch, EffectsFollowTheirVehicleOrTheFiringFrame) {
  ForgeSampleEffects fx;
  ASSERT_NE(fx.manager, nullptr);
  g->world.effect_manager = fx.manager;
  const int car = traffic_spawn_vehicle(traffic, "SampleCar", vec3(5.0f, -12.0f, 0.0f), 0.0f, -1);
  const int truck = traffic_spawn_vehicle(traffic, "SampleFireTruck", vec3(0.0f, 0.0f, 0.0f), 0.0f, -1);
  ASSERT_GE(car, 0);
  ASSERT_GE(truck, 0);
  Vehicle* t = &traffic->vehicles[truck];
  t->fire_effect = 77;
  t->firing_frame[0] = vec3(0.0f, 1.0f, 0.0f);
  t->firing_frame[1] = vec3(-1.0f, 0.0f, 0.0f);
  t->firing_frame[2] = vec3(0.0f, 0.0f, 1.0f);
  VehicleEvent spray = event(TRAFFIC_EVENT_EFFECT_START, 0, truck);
  spray.id = 77;
  spray.name = "smoke_puff";
  spray.position = vec3_add(t->position, vec3(0.0f, 0.0f, 3.0f));
  handle(spray);
  VehicleEvent on_car = event(TRAFFIC_EVENT_EFFECT_START, 0, car);
  on_car.id = 78;
  on_car.name = "smoke_puff";
  handle(on_car);
  VehicleEvent free_one = event(TRAFFIC_EVENT_EFFECT_START);
  free_one.id = 79;
  free_one.name = "smoke_puff";
  free_one.position = vec3(1.0f, 2.0f, 3.0f);
  handle(free_one);
  TrafficEffectList* list = &g->traffic_effects;
  ASSERT_EQ(list->count, 3);
  EXPECT_EQ(list->entries[0].vehicle, truck);
  EXPECT_EQ(list->entries[0].offset[2], 3.0f);
  EXPECT_EQ(list->entries[1].vehicle, car);
  EXPECT_EQ(list->entries[1].offset[2], 0.0f);
  EXPECT_EQ(list->entries[2].vehicle, -1);
  // Moved vehicles take their effects along; the spray keeps the firing frame.
  t->position = t->path.start = t->path.target = vec3(40.0f, -15.0f, 0.0f);
  t->path.moving = 0;
  traffic->vehicles[car].position = vec3(-4.0f, -12.0f, 0.0f);  // 9 units: drawn where it is
  game_traffic_update(g, 1.0f / 30.0f);
  const EffectInstance* a = &fx.manager->instances[list->entries[0].handle & 0xff];
  EXPECT_NEAR(a->position[0], 40.0f, 1e-4f);
  EXPECT_NEAR(a->position[2], 3.0f, 1e-4f);
  EXPECT_NEAR(a->frame[0][1], 1.0f, 1e-5f);
  const EffectInstance* c = &fx.manager->instances[list->entries[1].handle & 0xff];
  EXPECT_NEAR(c->position[0], -4.0f, 1e-4f);
  // A stop ends the remembered effect; a removed vehicle leaves its effects where they are.
  VehicleEvent stop = event(TRAFFIC_EVENT_EFFECT_STOP);
  stop.id = 78;
  handle(stop);
  EXPECT_EQ(list->count, 2);
  traffic_remove_vehicle(traffic, t);
  game_traffic_update(g, 0.0f);
  EXPECT_EQ(list->entries[0].vehicle, -1);
  g->world.effect_manager = nullptr;
}

TEST_F(TrafficDispatch, HeldVehiclesFollowTheHandAndSoundsAndImpactsFindThem) {
  MonsterSlot* s = &g->slots[0];
  const int car = car_in_hand();
  ASSERT_GE(car, 0);
  Mat4 lift;
  ASSERT_EQ(monster_lift_point(s, &g->world, &lift), 0);
  const Vehicle* v = traffic_get(traffic, car);
  EXPECT_NEAR(v->position.x, lift.m[12], 1e-3f);
  EXPECT_NEAR(v->position.z, lift.m[14], 1e-3f);
  // The object locator finds the vehicle by its serial; an impact marks it.
  float at[3];
  EXPECT_EQ(game_object_sub_id(g, WOBJ_VEHICLE, car), v->serial);
  EXPECT_EQ(game_object_position(g, WOBJ_VEHICLE, car, v->serial, at), 1);
  EXPECT_EQ(at[2], v->position.z);
  EXPECT_EQ(game_object_position(g, WOBJ_VEHICLE, car, v->serial + 1, at), 0);  // another car in its slot
  EXPECT_EQ(game_object_position(g, WOBJ_VEHICLE, 200, 0, at), 0);
  world_impact_on_object(g, collider_id(COLLIDER_VEHICLE, car), 0, v->position, 1.0f);
  EXPECT_TRUE(v->state & VEHICLE_WRECKED);
  // The monster's release throws it; the held test asks the vehicle's edible bit.
  EXPECT_EQ(monster_is_holding(s, &g->world), 0);
  monster_release_held(s, &g->world, 0, 0.0f, 10.0f, 10.0f);
  EXPECT_EQ(s->holds[HOLD_VEHICLE], -1);
  EXPECT_EQ(v->mode, VEHICLE_FREE);
  EXPECT_EQ(v->physics, 1);
}

TEST_F(TrafficDispatch, ACrackingBuildingLaunchesItsRocket) {
  const int r = rocket();
  ASSERT_GE(r, 0);
  const Vehicle* v = traffic_get(traffic, r);
  Building* b = &g->world.scene.buildings[v->building];
  bdmg_start_collapse(&b->grid);
  ASSERT_EQ(b->grid.state, BUILDING_CRACKING);
  game_buildings_update(g, 1.0f / 30.0f);
  EXPECT_EQ(v->state, ROCKET_LAUNCHED);
}

TEST_F(TrafficDispatch, LeavingTheBlockKeepsTheHiddenVehiclesJourney) {
  game_traffic_update(g, 0.5f);
  const Vehicle* hidden = traffic_get(traffic, 0);
  const float t = hidden->path.t;
  ASSERT_GT(t, 0.0f);
  g->traffic_effects.count = 3;
  g->world.scene.block_definitions[1] = g->world.scene.block_definitions[0];
  game_traffic_leave_block(g);
  EXPECT_EQ(g->traffic_effects.count, 0);
  EXPECT_EQ(g->kept_hidden_vehicle.present, 1);
  EXPECT_EQ(g->kept_hidden_vehicle.t, t);
  EXPECT_EQ(traffic->zones[0].enabled, 0);
  EXPECT_EQ(traffic->zones[1].enabled, 1);
  // Every vehicle before is removed; the hidden one goes on in a new record.
  int live_hidden = 0;
  for (int i = 0; i < traffic_count(traffic); i++) {
    const Vehicle* v = traffic_get(traffic, i);
    if (v->mode != VEHICLE_REMOVED) {
      EXPECT_TRUE(v->hidden);
      EXPECT_EQ(v->path.t, t);
      live_hidden++;
    }
  }
  EXPECT_EQ(live_hidden, 1);
}

// A car thrown into a bomber sets it off: the impact reaches the unit it meets.
TEST_F(TrafficDispatch, AThrownCarSetsOffTheBomberItMeets) {
  MonsterSlot* s = &g->slots[0];
  const int car = car_in_hand();
  ASSERT_GE(car, 0);
  const Vehicle* v = traffic_get(traffic, car);
  const float h = s->heading / 57.29578f;
  const Vec3 at = vec3(v->position.x - 8.0f * std::sin(h), v->position.y + 8.0f * std::cos(h), v->position.z - 1.0f);
  Units* units = g->world.units;
  const int b = units_spawn_named(units, "Bomber", &at, 0.0f);
  ASSERT_GE(b, 0);
  MilitaryUnit* bomber = units_get(units, b);
  ASSERT_EQ(bomber->kind, UNIT_BOMBER);
  bomber->position = at;  // held where it is
  bomber->path.active = 0;
  bomber->think_interval = -1.0f;
  unit_update_matrix(bomber);
  monster_release_held(s, &g->world, 0, 0.0f, 30.0f, 0.0f);
  for (int k = 0; k < 60 && !(bomber->damage_flags & UNIT_DAMAGE_DEAD); k++) world_step(g, 1.0f / 30.0f, 0.75f);
  EXPECT_TRUE(bomber->damage_flags & UNIT_DAMAGE_DEAD);
  EXPECT_TRUE(v->state & VEHICLE_WRECKED);
}
