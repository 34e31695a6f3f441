// The military weapons in the running game on the sample block: the sample monster's roar
// bursts around it (a soldier knocked flying, a tank dented), an armed walker fires its rifle
// through a weapon slot until it is removed, a beam's fire effect is cut where its beam
// touches a building, and a tank's shell of a hostile speed strikes the monster.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/bundle.h"
#include "game/host_callbacks.h"
#include "game/world_step.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "military/units_update.h"
#include "military/weapon_slots.h"
#include "military/weapons.h"
#include "military/ai_objects.h"
#include "street/parade.h"
#include "street/street_objects.h"
#include "street/traffic.h"
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_parade.h"
#include "render/fx/effect_manager.h"
#include "street/people_internal.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/forge/forge_weapons.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/monster/sample_block.h"

namespace {

constexpr float DT = 1.0f / 30.0f;
constexpr int TRIANGLE = 17, CIRCLE = 15;

struct WeaponsStep : SampleBlockGame {
  Game* g = &g_game.play;
  MonsterSlot* s = &g_game.play.slots[0];
  Units* units() { return g->world.units; }
  void step(int a = -1, int b = -1) {
    std::memset(s->input.pressed, 0, sizeof s->input.pressed);
    if (a >= 0) s->input.pressed[a] = 1;
    if (b >= 0) s->input.pressed[b] = 1;
    world_step(g, DT, 0.75f);
  }
  // A unit of that template standing still at the point.
  MilitaryUnit* unit_at(const char* name, float x, float y) {
    const Vec3 at = vec3(x, y, 0.0f);
    const int i = units_spawn_named(units(), name, &at, 0.0f);
    EXPECT_GE(i, 0);
    MilitaryUnit* u = units_get(units(), i);
    u->position = at;
    u->path.active = 0;
    u->think_interval = -1.0f;
    unit_update_matrix(u);
    return u;
  }
  std::string traced(int steps) {
    setenv("GORVATH_TRACE", "1", 1);
    trace_reread();
    testing::internal::CaptureStdout();
    for (int k = 0; k < steps; k++) step();
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("GORVATH_TRACE");
    trace_reread();
    return out;
  }
};

TEST_F(WeaponsStep, TheRoarBurstKnocksASoldierFlyingAndDentsATank) {
  ASSERT_EQ(s->set_up, 1);
  ASSERT_EQ(s->weapons.count, 1);
  const MonsterWeapon* roar = &s->weapons.weapons[0];
  EXPECT_STREQ(roar->list_name, "roar");
  EXPECT_STREQ(roar->name, FORGE_SAMPLE_SHOCKWAVE);
  EXPECT_EQ(roar->shockwave, 1);
  EXPECT_FLOAT_EQ(roar->collision_radius, 14.0f);
  step();
  MilitaryUnit* soldier = unit_at("Soldier", s->x + 4.0f, s->y - 3.0f);
  MilitaryUnit* tank = unit_at("Tank", s->x - 6.0f, s->y - 4.0f);
  const float hit_points = tank->hit_points;
  for (int k = 0; k < 10 && std::strcmp(s->graph.nodes[s->player.node].name, "Roar") != 0; k++) step(TRIANGLE, CIRCLE);
  ASSERT_STREQ(s->graph.nodes[s->player.node].name, "Roar");
  const std::string out = traced(20);
  EXPECT_NE(out.find("  monster 1's " FORGE_SAMPLE_SHOCKWAVE " burst at "), std::string::npos) << out;
  EXPECT_EQ(soldier->state, UNIT_FLYING);
  EXPECT_EQ(soldier->behaviour, 512);
  EXPECT_FLOAT_EQ(tank->hit_points, hit_points - 25.0f);
  EXPECT_EQ(tank->damage_flags & UNIT_DAMAGE_BOUNCING, UNIT_DAMAGE_BOUNCING);
  // One burst per trigger; after its second of firing the roar waits its refire delay.
  EXPECT_EQ(out.find("burst at", out.find("burst at") + 1), std::string::npos);
  EXPECT_EQ(roar->firing, 1);
  for (int k = 0; k < 15; k++) step();
  EXPECT_EQ(roar->firing, 0);
  EXPECT_GT(roar->countdown, 0.0f);
}

// The roar's burst reaches every module's objects and the buildings' alarms: each row stands
// the monster somewhere on a block of the sample city, roars, and checks what it reached.
TEST_F(WeaponsStep, TheRoarReachesBossesTrafficParadeStreetObjectsAndAlarms) {
  struct Case {
    const char* name;
    int block;                                        // the block's place in the city's list
    std::function<void(WeaponsStep*, float* x, float* y)> stand;  // where the monster roars
    std::function<void(WeaponsStep*)> before;          // what it takes note of before the roar
    std::function<void(WeaponsStep*, const std::string& traced)> check;
  };
  static float noted;
  static int index;
  const Case cases[] = {
      {"the boss's bar falls", FORGE_SAMPLE_BOSS_BLOCK_NUMBER - 1,
       [](WeaponsStep* t, float* x, float* y) {
         // The level flow starts the block's activity: its spawn rule brings the tank in, the
         // boss in focus, which drives in from the side.
         AiManager* ai = t->g->world.ai;
         for (int k = 0; k < 3000 && !ai_get_object(ai, ai_focus_boss(ai)); k++) t->step();
         const AiObject* boss = ai_get_object(ai, ai_focus_boss(ai));
         ASSERT_NE(boss, nullptr);
         for (int k = 0; k < 3000 && boss->position.x < -40.0f; k++) t->step();
         ASSERT_GE(boss->position.x, -40.0f);
         *x = boss->position.x + 8.0f;
         *y = boss->position.y;
       },
       [](WeaponsStep* t) {
         const AiObject* boss = ai_get_object(t->g->world.ai, ai_focus_boss(t->g->world.ai));
         ASSERT_NE(boss, nullptr);
         noted = boss->tank_hit_points;
       },
       [](WeaponsStep* t, const std::string&) {
         const AiObject* boss = ai_get_object(t->g->world.ai, ai_focus_boss(t->g->world.ai));
         ASSERT_NE(boss, nullptr);
         EXPECT_LT(boss->tank_hit_points, noted);
       }},
      {"a car beside it is flung", 0, nullptr,
       [](WeaponsStep* t) {
         index = traffic_spawn_vehicle(t->g->world.traffic, "SampleCar", vec3(t->s->x + 5.0f, t->s->y - 3.0f, 0.0f),
                                       0.0f, -1);
         ASSERT_GE(index, 0);
       },
       [](WeaponsStep* t, const std::string&) {
         EXPECT_TRUE(traffic_get(t->g->world.traffic, index)->state & VEHICLE_WRECKED);
       }},
      {"the parade's balloon is hit", 0,
       [](WeaponsStep* t, float* x, float* y) {
         index = -1;
         for (int i = 0; i < t->g->world.parade->object_count && index < 0; i++)
           if (parade_get(t->g->world.parade, i)->kind == PARADE_BALLOON) index = i;
         ASSERT_GE(index, 0);
         *x = parade_get(t->g->world.parade, index)->position.x;
         *y = parade_get(t->g->world.parade, index)->position.y;
       },
       [](WeaponsStep* t) { noted = (float)parade_get(t->g->world.parade, index)->hit_points; },
       [](WeaponsStep* t, const std::string&) {
         EXPECT_LT((float)parade_get(t->g->world.parade, index)->hit_points, noted);
       }},
      {"a street sign is struck", 0,
       [](WeaponsStep* t, float* x, float* y) {
         index = -1;
         for (int i = 0; i < streetobj_count(t->g->world.street_objects) && index < 0; i++)
           if (std::strcmp(streetobj_get(t->g->world.street_objects, i)->name, "SampleSign") == 0) index = i;
         ASSERT_GE(index, 0);
         const StreetObject* o = streetobj_get(t->g->world.street_objects, index);
         *x = o->matrix.m[12];
         *y = o->matrix.m[13] - 10.0f;  // out of touch, within the roar
       },
       [](WeaponsStep* t) { noted = (float)streetobj_get(t->g->world.street_objects, index)->hit_count; },
       [](WeaponsStep* t, const std::string&) {
         EXPECT_GT((float)streetobj_get(t->g->world.street_objects, index)->hit_count, noted);
       }},
      {"the alarm shop sounds", 0,
       [](WeaponsStep* t, float* x, float* y) {
         const WorldScene* sc = &t->g->world.scene;
         index = -1;
         for (int i = 0; i < sc->building_count && index < 0; i++)
           if (sc->buildings[i].alarm_sound) index = i;
         ASSERT_GE(index, 0);
         const DamageGrid* grid = &sc->buildings[index].grid;
         *x = 0.5f * (grid->box_min.x + grid->box_max.x);
         *y = grid->box_min.y - 4.0f;
       },
       nullptr,
       [](WeaponsStep*, const std::string& traced) {
         EXPECT_NE(traced.find("  building " + std::to_string(index) + " alarm "), std::string::npos) << traced;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    load(1, 0);
    if (c.block != 0) {
      ASSERT_EQ(session_load_city(&g_game, 0, 0, c.block), 0);
    }
    g = &g_game.play;
    s = &g_game.play.slots[0];
    if (c.block == 0) {
      flow_destroy(g->world.flow);  // nothing places the monster at the level's start
      g->world.flow = nullptr;
    }
    step();
    if (c.stand) {
      c.stand(this, &s->x, &s->y);
      s->heading = 0.0f;
      step();
    }
    if (c.before) c.before(this);
    for (int k = 0; k < 10 && std::strcmp(s->graph.nodes[s->player.node].name, "Roar") != 0; k++) step(TRIANGLE, CIRCLE);
    ASSERT_STREQ(s->graph.nodes[s->player.node].name, "Roar");
    const std::string out = traced(20);
    ASSERT_NE(out.find(" burst at "), std::string::npos) << out;
    c.check(this, out);
  }
}

TEST_F(WeaponsStep, AnArmedWalkerFiresAsAPersonAndLosesItsSlotWhenRemoved) {
  People* people = g->world.scene.people;
  int walker = -1;
  for (int i = 0; i < people_count(people) && walker < 0; i++)
    if (std::strcmp(people_get(people, i)->name, "SampleWalker") == 0) walker = i;
  ASSERT_GE(walker, 0);
  step();
  const Person* p = people_get(people, walker);
  people_queue(people, PEOPLE_EVENT_WEAPON, walker, 1, FORGE_SAMPLE_RIFLE, &p->position, 0.0f);
  const std::string out = traced(1);
  WeaponSlot* slot = weapon_slot_find(units(), walker, 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->armed, 1);
  EXPECT_EQ(slot->owner_tag, (int32_t)collider_id(COLLIDER_PERSON, walker));
  EXPECT_EQ(g->people_step.armed_count, 1);
  EXPECT_NE(out.find("person#-1 fires " FORGE_SAMPLE_RIFLE " from "), std::string::npos) << out;
  // Put away, the weapon stays loaded; drawn again it fires again.
  people_queue(people, PEOPLE_EVENT_WEAPON, walker, 0, nullptr, &p->position, 0.0f);
  step();
  EXPECT_EQ(slot->armed, 0);
  EXPECT_EQ(slot->valid, 1);
  people_remove(people, walker);
  step();
  EXPECT_EQ(weapon_slot_find(units(), walker, 0), nullptr);
  EXPECT_EQ(g->people_step.armed_count, 0);
}

// An effect library with a rod: particles along +y at 10 a second for 1 s (reach 10), each
// of radius 7 (size 3 and start area 4); the rod grows at its particles' speed.
struct RodEffects {
  Bundle bundle = {};
  EffectLibrary* lib = nullptr;
  EffectManager* manager = nullptr;
  RodEffects() {
    std::vector<std::string> dict = forge_fx_dictionary();
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_fx_add_effect(&fb, dict, "rod",
                        "type = particle\nenum.fxPriority = High\n{\nflags.emitter = +ProvidesCollisionRod\n"
                        "graph.em_vel.y = const 10\ngraph.p_lifetime.max = const 2\nval.destretch_percent_time = 0.5\n"
                        "graph.p_size.max = const 3\ngraph.start_area.x = const 4\n}\n");
    ForgeBytes file = forge_bundle_build(&fb);
    uint8_t* buf = forge_bundle_malloc(file);
    if (bundle_open(&bundle, buf, (uint32_t)file.size()) != 0) free(buf);
    ForgeBytes elf = forge_fx_boot_elf(dict);
    const Bundle* list[1] = {&bundle};
    lib = fxlib_load_boot(elf.data(), elf.size(), list, 1);
    manager = fx_runtime_new(lib);
  }
  ~RodEffects() {
    fx_free(manager);
    fxlib_free(lib);
    bundle_close(&bundle);
  }
};

TEST_F(WeaponsStep, ABeamsFireEffectFollowsItsShotAndIsCutWhereTheBeamTouches) {
  RodEffects rods;
  ASSERT_TRUE(rods.manager);
  EffectManager* saved = g->world.effect_manager;
  g->world.effect_manager = rods.manager;
  const int b = front_building();
  const DamageGrid* grid = &g->world.scene.buildings[b].grid;
  const float muzzle[3] = {(grid->box_min.x + grid->box_max.x) * 0.5f, grid->box_min.y - 3.0f, 5.0f};
  const float along[3] = {0.0f, 1.0f, 0.0f};
  Weapon beam{};
  beam.name = "Ray";
  beam.type = WEAPON_BEAM;
  beam.fire_effect = "rod";
  beam.duration = 5.0f;
  beam.rate = 1.0f;
  beam.ammo_left = 1;
  beam.armed = 1;
  beam.shot = -1;
  world_rebuild_collision(g);
  Units* u = units();
  // The rod grows 10 a second from the muzzle until it reaches the front 3 ahead.
  for (int k = 0; k < 20; k++) {
    units_weapon_fire_for(u, &beam, 1, muzzle, along, nullptr, -1, DT, 0x9000001);
    game_units_drain(g, DT);
    if (k == 1) {
      EXPECT_NEAR(shots_get(u, shots_count(u) - 1)->beam_far, 10.0f * DT, 1e-4f);  // one step of growth
    }
  }
  ASSERT_EQ(beam.beam_active, 1);
  const Shot* shot = shots_get(u, shots_count(u) - 1);
  ASSERT_EQ(shot->beam, 1);
  EXPECT_NEAR(shot->beam_far, 3.0f, 1e-3f);  // it touches the building's front
  ASSERT_EQ(g->unit_effects.count, 1);
  const UnitEffectEntry* entry = &g->unit_effects.entries[0];
  EXPECT_EQ(entry->shot, shot->serial);
  EXPECT_FLOAT_EQ(entry->reach, 10.0f);
  EXPECT_FLOAT_EQ(entry->radius, 10.0f);  // the growth is the rod's speed, not its radius 7
  EXPECT_NEAR(entry->last_beam, 3.0f, 1e-3f);
  const EffectInstance* in = &rods.manager->instances[entry->handle & 0xFF];
  EXPECT_NEAR(in->rod_head_length, 3.0f, 1e-3f);
  // The beam ends: its effect stops and leaves the list.
  beam.beam_time_left = 0.0f;
  units_weapon_fire_for(u, &beam, 0, muzzle, along, nullptr, -1, DT, 0x9000001);
  game_units_drain(g, DT);
  EXPECT_EQ(g->unit_effects.count, 0);
  g->world.effect_manager = saved;
}

TEST_F(WeaponsStep, AProjectilesFireEffectFliesWithItAndStopsWhenItEnds) {
  ForgeSampleEffects fx;
  ASSERT_TRUE(fx.manager);
  EffectManager* saved = g->world.effect_manager;
  g->world.effect_manager = fx.manager;
  Units* u = units();
  Weapon gun{};
  gun.name = "Gun";
  gun.fire_effect = "smoke_puff";
  gun.velocity = 20.0f;
  gun.initial_velocity_percent = 1.0f;
  gun.duration = 0.2f;
  gun.rate = 1.0f;
  const Vec3 from = vec3(0.0f, -30.0f, 30.0f), along = vec3(1.0f, 0.0f, 0.0f);
  shot_fire(u, nullptr, &gun, &from, &along, -1);
  const Shot* shot = shots_get(u, shots_count(u) - 1);
  game_units_drain(g, DT);
  ASSERT_EQ(g->unit_effects.count, 1);
  EXPECT_EQ(g->unit_effects.entries[0].shot, shot->serial);
  EXPECT_EQ(g->unit_effects.entries[0].unit, -1);
  EXPECT_FLOAT_EQ(g->unit_effects.entries[0].reach, 0.0f);  // no beam: no rod
  const EffectHandle h = g->unit_effects.entries[0].handle;
  units_update(u, 0.1f, g->monster_views, g->monster_view_count, nullptr, 0);
  game_units_drain(g, DT);
  const EffectInstance* in = &fx.manager->instances[h & 0xFF];
  EXPECT_NEAR(in->position[0], shot->position.x, 1e-3f);
  EXPECT_NEAR(shot->position.x, 2.0f, 1e-3f);
  units_update(u, 0.1f, g->monster_views, g->monster_view_count, nullptr, 0);  // its life is over
  EXPECT_EQ(shot->in_use, 0);
  game_units_drain(g, DT);
  EXPECT_EQ(g->unit_effects.count, 0);
  g->world.effect_manager = saved;
}

// A tank whose cannon's own "Velocity" is outside a speed's use (below none, as far as a distance
// reaches) or no number loads it at its "Weapons" table's speed, and its shell, fired at the
// monster 20 units away, flies there and strikes it within the step's second. Below none, the
// shell turned about every step and never left its muzzle.
TEST_F(WeaponsStep, AShellOfAHostileSpeedFliesAtItsTablesSpeedAndStrikesTheMonster) {
  for (float v : {-80.0f, -HOSTILE_INF, DATA_DISTANCE_MAX, HOSTILE_NAN}) {
    SCOPED_TRACE(v);
    TearDown();
    ForgeSampleCityExtras extras;
    extras.edit_props = [v](const std::string& file, ForgeProps* fp) {
      if (file == "Objects1_Props.bdp") {
        ASSERT_TRUE(forge_edit_float(fp, "Tank_Turret_Cannon", "Velocity", v));
      }
    };
    load(1, 0, false, extras);
    g = &g_game.play;
    s = &g_game.play.slots[0];
    flow_destroy(g->world.flow);  // nothing moves the monster from where it stands
    g->world.flow = nullptr;
    step();
    MilitaryUnit* tank = unit_at("Tank", s->x - 20.0f, s->y);
    ASSERT_GE(tank->weapon_count, 1);
    Weapon* cannon = &tank->weapons[0];
    EXPECT_STREQ(cannon->name, "TankShell");
    EXPECT_FLOAT_EQ(cannon->velocity, 80.0f);
    const Vec3 muzzle = vec3(s->x - 16.0f, s->y, s->z + 4.0f), along = vec3(1.0f, 0.0f, 0.0f);
    shot_fire(units(), tank, cannon, &muzzle, &along, -1);
    const std::string out = traced(30);
    EXPECT_NE(out.find("TankShell hits monster 0"), std::string::npos) << out;
  }
}

TEST_F(WeaponsStep, TheBossesWeaponCallbacksLoadAndFireThroughTheUnitsWithAnAiOwner) {
  PropertySet shell{};
  world_files_find_set_in(&shell, g->world.files, "Weapons", "TankShell");
  ASSERT_NE(shell.offset, 0u);
  Weapon w;
  ASSERT_EQ(world_cb_load_weapon(g, &w, shell), 1);
  EXPECT_STREQ(w.name, "TankShell");
  w.armed = 1;
  const float muzzle[3] = {0.0f, -30.0f, 5.0f}, along[3] = {1.0f, 0.0f, 0.0f};
  world_cb_fire_weapon(g, &w, 1, muzzle, along, nullptr, -1, DT, collider_id(COLLIDER_STREET, 0x123456));
  const Shot* shot = shots_get(units(), shots_count(units()) - 1);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->owner_tag, (int32_t)collider_id(COLLIDER_AI, 0x123456));
  EXPECT_EQ(shot->owner_unit, -1);
  EXPECT_EQ(units()->outside_owner_tag, 0);
  Units* saved = g->world.units;
  g->world.units = nullptr;  // without a unit manager nothing loads or fires
  EXPECT_EQ(world_cb_load_weapon(g, &w, shell), 0);
  world_cb_fire_weapon(g, &w, 1, muzzle, along, nullptr, -1, DT, 1);
  g->world.units = saved;
}

}  // namespace
