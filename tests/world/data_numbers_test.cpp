// Numbers of the world's data are bounded where they are read: a row per reader, each a piece of
// hostile data read through the running game (or the water module) and then the step that used
// to take it into undefined behaviour (a whole number negated or subtracted past the int range,
// or a float out of the int range cast to one): a challenge goal's requirement, the time limit
// and the bonus thresholds behind the results' whole seconds, the share of soldiers behind the
// windows' occupants, the back row's offset and the rubble's width behind the cells of the
// merged drawing, a placed object's location, and the water's numbers behind its reflection.
#include "game/flow_hooks.h"
#include "game/world_step.h"
#include "hud/hud.h"
#include "render/renderer.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_buildings.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/monster/sample_block.h"
#include "world/block_loader.h"
#include "world/challenge.h"
#include "world/powerup.h"
#include "world/rigid_body.h"
#include "world/water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

const float NAN_F = std::numeric_limits<float>::quiet_NaN();
const float INF_F = std::numeric_limits<float>::infinity();
const char* const CITY_PROPS = "Chicago_Props.bdp";

// The sample game loaded afresh for each row (one player, the HUDs), torn down after it.
struct DataNumbers : SampleBlockGameOnDemand {
  void load_with(const ForgePropsEdit& edit) {
    ForgeSampleCityExtras extras;
    extras.edit_props = edit;
    load_extras(extras);
  }
  void load_extras(const ForgeSampleCityExtras& extras) {
    loaded = true;
    load(1, 0, true, extras);
  }
  Game* game() { return &g_game.play; }
  World* world() { return &g_game.play.world; }
  void steps(int n) {
    for (int i = 0; i < n; i++) world_step(game(), 1.0f / 30.0f, 0.75f);
  }
  // The block drawn once as the frame draws it, its standing items merged into batches by cell.
  void draw() {
    ForgeGlWindow window(160, 120);
    ASSERT_TRUE(window.ok);
    RenderState* r = render_create();
    ASSERT_NE(r, nullptr);
    render_bind_world(r, &world()->scene.render);
    RenderCamera cam{};
    cam.y = -60.0f;
    cam.z = 45.0f;
    cam.yaw = 1.5707963f;
    cam.pitch = -0.3f;
    cam.fov = 60.0f;
    const int size[2] = {160, 120};
    render_draw_frame(r, size, &cam, 0.0, 1);
    render_destroy(r);
  }
  // The results of the block as the flow asks for them (the timed run's screen, whose count-up
  // shows the time limit and the time left in whole seconds).
  void results() {
    game_results_show(game(), 7);
    for (int i = 0; i < 80; i++) hud_update(world()->main_hud, 0.05f);
  }
};

// A set of `file` referenced from `from` under `key`, holding one float.
void add_rules(ForgeProps* fp, const std::string& from, const std::string& key, const std::string& name, float v) {
  int owner = -1;
  for (size_t i = 0; i < fp->sets.size(); i++)
    if (fp->sets[i].name == from) owner = (int)i;
  if (owner < 0) return;
  const int s = forge_props_add_set(fp, from + key, 0);
  forge_props_float(fp, s, name, v);
  forge_props_ref(fp, owner, key, s);
}

TEST_F(DataNumbers, EachReaderHoldsItsNumberWhereTheGameStepsInIt) {
  struct Row {
    const char* what;
    std::function<void(DataNumbers*)> run;
  };
  const Row rows[] = {
      {"a goal's Required of the lowest int is negated when the goal is checked",
       [](DataNumbers* t) {
         ForgeSampleCityExtras extras;
         extras.challenge_goals = {{"Score", INT32_MIN}};
         t->load_extras(extras);
         Challenge* c = &t->world()->challenge;
         ASSERT_EQ(c->goal_count, 1);
         EXPECT_EQ(c->goals[0].required, -WHOLE_DATA_MAX);
         EXPECT_EQ(challenge_finish(c, 2, 0.0f), 1);  // less than 2^30 counted: met
       }},
      {"a TimeLimit of 3e9 becomes the results' whole seconds",
       [](DataNumbers* t) {
         t->load_with([](const std::string& file, ForgeProps* fp) {
           if (file != CITY_PROPS) return;
           for (const char* mode : {"Campaign", "King", "TimedRun"})
             add_rules(fp, "DowntownTimeBonus", mode, "TimeLimit", 3e9f);
         });
         EXPECT_EQ(flow_time_limit(t->world()->flow), DATA_SECONDS_MAX);
         t->results();
       }},
      {"a bonus threshold of 3e9 becomes the time limit and the results' whole seconds",
       [](DataNumbers* t) {
         t->load_with([](const std::string& file, ForgeProps* fp) {
           if (file != CITY_PROPS) return;
           ForgePropSet* rows = forge_edit_set(fp, "DowntownBonusDef");
           const float v = 3e9f;
           if (rows && !rows->props.empty()) std::memcpy(&rows->props[0].value, &v, 4);
         });
         EXPECT_EQ(flow_time_limit(t->world()->flow), DATA_SECONDS_MAX);
         t->results();
       }},
      {"a NonMilitaryRate of -inf sets the soldiers' share of the windows",
       [](DataNumbers* t) {
         t->load_with([](const std::string& file, ForgeProps* fp) {
           if (file == CITY_PROPS) forge_edit_float(fp, "DowntownOccupants", "NonMilitaryRate", -INF_F);
         });
         EXPECT_EQ(t->world()->scene.military_rates[0], 0.0f);
         t->steps(40);  // the occupants are placed on the first spawn
         EXPECT_GT(t->world()->scene.spawn_soldiers, 0);
       }},
      {"a BackRowOffset of NaN places the back row and the left block's rubble",
       [](DataNumbers* t) {
         t->load_with([](const std::string& file, ForgeProps* fp) {
           if (file == CITY_PROPS) forge_edit_float(fp, "BlockDef|Downtown", "BackRowOffset", NAN_F);
         });
         t->draw();
         world_place_left_block(t->world()->files, "Downtown", &t->world()->scene);
         t->draw();
         const InstanceTable* m = &t->world()->scene.render.models;
         for (int32_t i = 0; i < m->instance_count; i++) EXPECT_TRUE(std::isfinite(m->instances[i].world_matrix.m[13]));
       }},
      {"a rubble template's Width of NaN places the left block's rubble",
       [](DataNumbers* t) {
         t->load_with([](const std::string&, ForgeProps* fp) {
           if (forge_edit_set(fp, "Tower")) forge_edit_float(fp, "Tower", "Width", NAN_F);
         });
         world_place_left_block(t->world()->files, "Downtown", &t->world()->scene);
         t->draw();
       }},
      {"a LeftEdgeXPos of NaN places the left block's rubble",
       [](DataNumbers* t) {
         t->load_with([](const std::string& file, ForgeProps* fp) {
           if (file == CITY_PROPS) forge_edit_float(fp, "DowntownTower", "LeftEdgeXPos", NAN_F);
         });
         ASSERT_EQ(session_load_city(&g_game, 0, 1, -1), 0);  // Harbor, which Downtown leaves for
         world_place_left_block(t->world()->files, "Downtown", &t->world()->scene);
         t->draw();
       }},
      {"a placed object's Location of NaN and 1e30 places its model",
       [](DataNumbers* t) {
         t->load_with([](const std::string& file, ForgeProps* fp) {
           if (file != CITY_PROPS) return;
           ForgePropSet* at = forge_edit_set(fp, "DowntownCrateLocation");
           const float v[2] = {NAN_F, 1e30f};
           if (at && at->props.size() >= 2)
             for (int k = 0; k < 2; k++) std::memcpy(&at->props[(size_t)k].value, &v[k], 4);
         });
         t->draw();
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.run(this);
    TearDown();
  }
}

// The block's lighting (colours, fog) and occupants (the windows' share, chances, times) at each
// hostile number are read held (no number as the default), and the block then steps and draws.
TEST_F(DataNumbers, LightingAndOccupantNumbersReadHeld) {
  const char* const lighting[] = {"CubeTintR", "CubeTintG", "CubeTintB", "MShadowR", "MShadowG", "MShadowB",
                                  "FogR",      "FogG",      "FogB",      "FogStart", "FogEnd"};
  const char* const occupants[] = {"FillRate", "SpawnRate", "MilitaryStartRate", "MilitaryEndRate",
                                   "MilitaryTimeRange"};
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    load_with([&](const std::string& file, ForgeProps* fp) {
      if (file != CITY_PROPS) return;
      for (const char* key : lighting) forge_edit_float(fp, "LightingDay", key, v);
      for (const char* key : occupants) forge_edit_float(fp, "DowntownOccupants", key, v);
    });
    const RenderScene& r = world()->scene.render;
    std::vector<float> held(r.env_tint, r.env_tint + 3);
    held.insert(held.end(), r.blob_shadow.darken_color, r.blob_shadow.darken_color + 3);
    held.insert(held.end(), r.fog_color, r.fog_color + 3);
    held.push_back(r.fog_start);
    held.push_back(r.fog_end);
    for (float h : held) EXPECT_TRUE(std::fabs(h) <= DATA_DISTANCE_MAX) << h;
    const WorldScene& sc = world()->scene;
    EXPECT_TRUE(sc.fill_rate >= 0.0f && sc.fill_rate <= 1.0f) << sc.fill_rate;
    for (float chance : {sc.military_rates[1], sc.military_rates[2]})
      EXPECT_TRUE(std::fabs(chance) <= DATA_DISTANCE_MAX) << chance;
    for (float t : {sc.spawn_rate, sc.military_rates[3]}) EXPECT_TRUE(std::fabs(t) <= DATA_SECONDS_MAX) << t;
    if (std::isnan(v)) {
      EXPECT_EQ(sc.spawn_rate, 0.75f);
      EXPECT_EQ(r.env_tint[0], 192.0f);
    }
    steps(40);
    draw();
    TearDown();
  }
}

// The world's own readers at each hostile number: the upgrade's place, reach and delay, the
// challenge icon's scales, a body's constants and the water's wave speed are held (no number as
// the key's default), and the water's counts that are no whole number in range are refused.
TEST(DataNumbersReaders, EachReaderHoldsTheHostileNumber) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    const bool nan = std::isnan(v);
    ForgeProps fp;
    const int def = forge_props_add_set(&fp, "Def");
    for (const char* key : {"PosX", "PosY", "PosZ", "UpgradeDelay", "CollisionRadius", "Scale", "PauseScale"})
      forge_props_float(&fp, def, key, v);
    forge_props_add_set(&fp, "Plain");
    ForgeWaterObject water;
    water.columns = -1.0f;  // left out: written below
    water.wave_speed = v;
    forge_props_float(&fp, forge_water_object(&fp, def, "Pool", water), "NumCols", v);
    ForgeWaterObject counted;
    counted.wave_speed = v;
    forge_water_object(&fp, def, "Counted", counted);
    std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
    ASSERT_TRUE(file);
    const PropertySet set = props_find_set_by_name(&file->pd, "Def");

    Challenge c{};
    c.collision_radius = 3.0f;
    upgrade_load(&c, set);
    for (float x : {c.position[0], c.position[1], c.position[2], c.collision_radius})
      EXPECT_TRUE(std::fabs(x) <= DATA_DISTANCE_MAX) << x;
    EXPECT_TRUE(std::fabs(c.upgrade_delay) <= DATA_SECONDS_MAX) << c.upgrade_delay;
    c.definition = set;
    const float scale = challenge_icon_scale(&c, 0), paused = challenge_icon_scale(&c, 1);
    for (float x : {scale, paused}) EXPECT_TRUE(std::fabs(x) <= DATA_DISTANCE_MAX) << x;
    if (nan) {
      EXPECT_EQ(c.position[0], 0.0f);
      EXPECT_EQ(c.upgrade_delay, 1.0f);
      EXPECT_EQ(c.collision_radius, 3.0f);
      Challenge plain{};
      plain.definition = props_find_set_by_name(&file->pd, "Plain");
      EXPECT_EQ(scale, challenge_icon_scale(&plain, 0));
      EXPECT_EQ(paused, scale);
    }

    const RbNumbers n = rb_read_numbers([](const void* x, const char*, float, float, float) { return *(const float*)x; }, &v);
    for (float x : {n.gravity, n.restitution, n.sliding_friction, n.inertia_solidity})
      EXPECT_TRUE(std::fabs(x) <= DATA_DISTANCE_MAX) << x;
    EXPECT_TRUE(n.mass >= 0.0f && n.mass <= 1e6f) << n.mass;  // a million, the most a flight takes
    if (nan) {
      EXPECT_EQ(n.gravity, RB_DEFAULT_GRAVITY);
      EXPECT_EQ(n.restitution, RB_DEFAULT_RESTITUTION);
    }

    WaterDef wd;
    // A count of 1 .. 1024 is read, every other number refused.
    const bool count = v >= 1.0f && v <= (float)WATER_MAX_COUNT;
    EXPECT_EQ(water_def_load(props_find_set(set, "WaterObject|Pool"), &wd), count ? 0 : -1);
    ASSERT_EQ(water_def_load(props_find_set(set, "WaterObject|Counted"), &wd), 0);
    EXPECT_TRUE(std::fabs(wd.wave_speed) <= DATA_DISTANCE_MAX) << wd.wave_speed;
    if (nan) {
      EXPECT_EQ(wd.wave_speed, 5.0f);
    }
  }
}

// A water level and a basin floor far above the street are held where they are read: the ground
// a monster stands on in the water, anywhere in it, stays within the tallest building's height
// of the street (read as set, the monsters of a block whose water had a level and floor depth of
// 1000 stood 1000 units up, out of reach of every building).
TEST(DataNumbersWater, TheGroundInTheWaterStaysWithinTheTallestBuilding) {
  for (float v : {1000.0f, -1000.0f, DATA_DISTANCE_MAX, INF_F}) {
    SCOPED_TRACE(v);
    ForgeProps fp;
    const int def = forge_props_add_set(&fp, "Def");
    ForgeWaterObject water;
    water.columns = water.rows = 8;
    water.tile = 20.0f;
    water.origin[2] = v;
    water.floor_given = 1;
    water.floor_depth = v;
    water.floor_x_scale = water.floor_y_scale = 0.5f;
    forge_water_object(&fp, def, "Pool", water);
    std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
    ASSERT_TRUE(file);
    WaterDef wd;
    ASSERT_EQ(water_def_load(props_find_set(props_find_set_by_name(&file->pd, "Def"), "WaterObject|Pool"), &wd), 0);
    WaterSurface* s = water_create(&wd, nullptr, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_LE(std::fabs(water_base_level(s)), WATER_HEIGHT_MAX);
    for (float x : {0.0f, 50.0f, 75.0f, 200.0f})
      EXPECT_LE(std::fabs(water_height_at(s, x, 0.0f)), 2.0f * WATER_HEIGHT_MAX) << x;
    water_destroy(s);
  }
  static_assert(2.0f * WATER_HEIGHT_MAX <= 48 * 3, "the tallest building's roof");
}

// The water's own reader: a surface made from hostile numbers steps and gives its reflection
// coordinates (the normals quantised to whole numbers) and its heights as numbers.
TEST(DataNumbersWater, TheSurfacesNumbersStayNumbers) {
  struct Row {
    const char* what;
    std::function<void(ForgeWaterObject*)> edit;
    // A damping set past the reader, which makes the surface grow without end: its frames are
    // drawn all the same, their numbers not kept finite.
    float diverging_damping = 0.0f;
  };
  const Row rows[] = {
      {"TileSize of inf", [](ForgeWaterObject* w) { w->tile = INF_F; }},
      {"Damp of 2", [](ForgeWaterObject* w) { w->damp = 2.0f; }},
      {"Damp of -1", [](ForgeWaterObject* w) { w->damp = -1.0f; }},
      {"Damp of -0.4", [](ForgeWaterObject* w) { w->damp = -0.4f; }},
      {"a wave's amplitude of inf",
       [](ForgeWaterObject* w) { w->cylinders.push_back({2, 0, INF_F, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}); }},
      {"Origin of NaN",
       [](ForgeWaterObject* w) {
         for (float& o : w->origin) o = NAN_F;
       }},
      {"MinGroundHeight of NaN",
       [](ForgeWaterObject* w) {
         w->floor_given = 1;
         w->floor_depth = NAN_F;
       }},
      {"MinGroundHeightXScale and YScale of -inf",
       [](ForgeWaterObject* w) {
         w->floor_given = 1;
         w->floor_depth = -2.0f;
         w->floor_x_scale = w->floor_y_scale = -INF_F;
       }},
      {"a Damp of -0.9 whose surface grows until its normals are no number", [](ForgeWaterObject*) {}, -0.9f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ForgeProps fp;
    const int def = forge_props_add_set(&fp, "Def");
    ForgeWaterObject water;
    water.columns = 8;
    water.rows = 6;
    water.cylinders.push_back({2.0f, 0.0f, 0.05f, 0.1f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0});
    r.edit(&water);
    forge_water_object(&fp, def, "Pool", water);
    std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
    ASSERT_TRUE(file);
    WaterDef wd;
    ASSERT_EQ(water_def_load(props_find_set(props_find_set_by_name(&file->pd, "Def"), "WaterObject|Pool"), &wd), 0);
    if (r.diverging_damping != 0.0f) wd.damping = r.diverging_damping;
    WaterSurface* s = water_create(&wd, nullptr, 0);
    ASSERT_NE(s, nullptr);
    const float centre[3] = {wd.origin[0], wd.origin[1], 0.0f};
    water_splash(s, centre, 2.0f, -1.0f);
    // Each frame draws the surface with its reflection coordinates.
    std::vector<float> uv(2 * (size_t)water_vertex_count(s));
    const float eye[3] = {0.0f, -40.0f, 20.0f};
    for (int i = 0; i < 300; i++) {
      water_update(s, 1.0f / 30.0f);
      water_envmap_texcoords(s, eye, uv.data());
    }
    if (r.diverging_damping != 0.0f) {
      // On until a normal is no number, each frame drawn.
      bool nan_normal = false;
      for (int i = 0; i < 20000 && !nan_normal; i++) {
        water_update(s, 1.0f / 30.0f);
        water_envmap_texcoords(s, eye, uv.data());
        const float* normals = water_normals(s);
        for (int32_t k = 0; k < 3 * water_vertex_count(s); k++) nan_normal = nan_normal || std::isnan(normals[k]);
      }
      EXPECT_TRUE(nan_normal);
      water_destroy(s);
      continue;
    }
    // The ground a monster stands on inside the surface.
    EXPECT_TRUE(std::isfinite(water_height_at(s, centre[0] + 0.5f, centre[1] + 0.5f)));
    EXPECT_TRUE(std::isfinite(water_base_level(s)));
    water_destroy(s);
  }
}

}  // namespace
