// One building of the sample block hit through its damage grid until it collapses, with the
// buildings stepping as the world steps them: the collapse's states and timings, its effects and camera shake started
// once, its damage events handed on in their order, the geometry brought down, and the picture
// before and after.
#include "app/effect_callbacks.h"
#include "app/game_record.h"
#include "app/session.h"
#include "building/building.h"
#include "building/buildings.h"
#include "building/building_lighting.h"
#include "building/debris.h"
#include "common/rng.h"
#include "game/block_setup.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "render/renderer.h"
#include "tests/building/building_city.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/forge_io.h"
#include "world/world.h"
#include "world/world_files.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/world_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const float STEP = 1.0f / 30.0f;
const int W = 160, H = 120;

// What the world hands on while the test steps it.
struct Watch {
  Scores scores;
  std::vector<std::string> effects;  // every queued effect the world started, in order
  int collapse_shakes = 0;
  EffectManager* manager = nullptr;
};
Watch* g_watch = nullptr;

// The buildings' part of a world step, with the test's scorer: the collision world, the
// buildings update, then the queued effects started (each named in the watch) with their
// cells' debris, the debris dropped and the effects run.
void step_buildings(float dt) {
  World* w = &g_game.play.world;
  WorldScene* scene = &w->scene;
  world_rebuild_collision(&g_game.play);
  buildings_update(scene, dt, &g_watch->scores.scorer);
  for (int i = 0; i < scene->effect_queue_count && i < WORLD_MAX_QUEUED_EFFECTS; i++) {
    const QueuedEffect* e = &scene->effect_queue[i];
    g_watch->effects.push_back(e->name);
    const EffectHandle h = fx_start(w->effect_manager, e->name, e->position, e->direction, 1.0f);
    building_cell_add_debris(scene, w->effect_manager, e, h);
  }
  scene->effect_queue_count = 0;
  building_debris_drop(scene, w->effect_manager);
  fx_update(w->effect_manager, dt, 0.0f);
}

int count_shake(void* game, const EffectDef* def, const float* position, int depth) {
  if (def && std::string(def->name) == "camshake_collapse") g_watch->collapse_shakes++;
  return fx_cb_camera_shake(game, def, position, depth);
}

// Highest vertex of a mesh, -1e30 when it has none.
float top_of(const ShapeMesh* m) {
  float top = -1e30f;
  for (uint32_t v = 0; m && v < m->vertex_count; v++) top = std::max(top, m->positions[3 * v + 2]);
  return top;
}

struct Frame {
  std::vector<ForgeRgb> wall, low;  // a pixel where the wall stood, and one at the rubble's height
};

// Looks at the front Tower's column 1 from 25 units in front, 2 units up.
Frame shoot(RenderScene* scene) {
  Frame f;
  RenderState* r = render_create();
  if (!r) return f;
  render_bind_world(r, scene);
  RenderCamera cam{};
  cam.x = -12.5f;
  cam.y = -25.0f;
  cam.z = 2.0f;
  cam.yaw = 1.5707964f;
  cam.fov = 60.0f;
  int size[2] = {W, H};
  render_draw_frame(r, size, &cam, 0.0, 1);
  f.wall.push_back(forge_read_rgb_top(W / 2, 27, H));  // z about 10: storey 1
  f.low.push_back(forge_read_rgb_top(W / 2, H / 2, H));  // z 2
  render_destroy(r);
  return f;
}

bool wall_colour(ForgeRgb p) { return p.r > p.g + 60 && p.b > p.g + 50; }
bool grey(ForgeRgb p) { return std::abs(p.r - p.g) < 20 && std::abs(p.g - p.b) < 20 && p.r > 40; }

class CollapseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&g_game, 0, sizeof g_game);
    dir = forge_temp_dir("collapse");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.play.archive), 0);
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    sim_set_step_time(STEP);
    ASSERT_NE(fx.manager, nullptr);
    watch.manager = fx.manager;
    g_watch = &watch;
    fx_set_shake_callback(fx.manager, count_shake, &g_game);
    g_game.play.world.effect_manager = fx.manager;
    const int monsters[4] = {-1, -1, -1, -1};
    session_setup_players(&g_game, 1, 0, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  }
  void TearDown() override {
    g_game.play.world.effect_manager = nullptr;
    game_free_world(&g_game.play);
    archive_close(&g_game.play.archive);
    std::memset(&g_game, 0, sizeof g_game);
    g_watch = nullptr;
    forge_remove_tree(dir);
  }
  std::string dir;
  Effects fx;
  Watch watch;
};

TEST_F(CollapseTest, HitUntilItFallsThenRubble) {
  WorldScene* scene = &g_game.play.world.scene;
  ASSERT_GE(scene->building_count, 1);
  Building* b = &scene->buildings[0];
  DamageGrid* g = &b->grid;
  ASSERT_EQ(g->front_columns, 4);
  ASSERT_EQ(g->storey_count, 6);
  const float wall_top = top_of(b->wall[WALL_FACADE].mesh);
  EXPECT_FLOAT_EQ(wall_top, 24.0f);
  ForgeGlWindow window(W, H);
  Frame before;
  if (window.ok) before = shoot(&scene->render);

  // Hits on the front, cell after cell, the world stepping between them. The storeys are made
  // strong enough that the building's own hit points run out first, so that every event comes
  // from a hit; each must reach the scorer in the same order.
  for (int s = 0; s < g->storey_count; s++) g->storey_hp[g->storey_rows[s]] = 1000;
  std::vector<int> queued;
  std::vector<int> states;      // the states the building passed through from its collapse on
  std::vector<float> entered;   // the world time each was entered
  float t = 0.0f;
  // The rubble lies where it was placed, whatever the building does above it.
  const InstanceTable* table = &scene->render.models;
  auto rubble_place = [&] {
    std::vector<Mat4> at{table->instances[b->rubble_instance].world_matrix};
    for (int d = 0; d < table->draw_item_count; d++)
      if (table->draw_items[d].instance == b->rubble_instance) at.push_back(table->draw_items[d].matrix);
    return at;
  };
  const std::vector<Mat4> rubble_rest = rubble_place();
  bool swayed = false, rubble_moved = false;
  auto step = [&]() {
    step_buildings(STEP);
    t += STEP;
    swayed = swayed || bdmg_sway(g) != 0.0f;
    const std::vector<Mat4> rubble = rubble_place();
    rubble_moved = rubble_moved || rubble.size() != rubble_rest.size() ||
                   std::memcmp(rubble.data(), rubble_rest.data(), rubble.size() * sizeof rubble[0]) != 0;
    if (g->state == BUILDING_STANDING || g->state == BUILDING_LOSING_STOREY) return;
    if (states.empty() || states.back() != g->state) {
      states.push_back(g->state);
      entered.push_back(t);
    }
  };
  int hits = 0;
  for (int i = 0; i < 4000 && (g->state == BUILDING_STANDING || g->state == BUILDING_LOSING_STOREY); i++) {
    if (g->state == BUILDING_STANDING) {
      int s = hits % g->storey_count, c = (hits / g->storey_count) % g->front_columns;
      b->last_hitter = 0;
      bdmg_hit(g, vec3(g->box_min.x + 5.0f * c + 2.5f, g->box_min.y, 6.0f + 3.0f * s + 1.5f), 2.5f);
      hits++;
      for (int e = 0; e < g->event_count; e++) queued.push_back(g->events[e].code);
    }
    if (g->state != BUILDING_STANDING && g->state != BUILDING_LOSING_STOREY) {
      states.push_back(g->state);
      entered.push_back(t);
    }
    step();
  }
  ASSERT_EQ(states.size() >= 1 ? states[0] : -1, BUILDING_CRACKING);
  ASSERT_FALSE(queued.empty());
  // The last hit queued the collapse, then its cell's damage.
  ASSERT_GE(queued.size(), 2u);
  EXPECT_EQ(queued[queued.size() - 2], DAMAGE_EVENT_COLLAPSE);
  EXPECT_EQ(std::count(queued.begin(), queued.end(), DAMAGE_EVENT_COLLAPSE), 1);
  std::vector<int> scored;
  for (const BuildingScoreEvent& e : watch.scores.events) {
    scored.push_back(e.kind);
    EXPECT_EQ(e.building, 0);
    EXPECT_EQ(e.hitter, 0);
  }
  EXPECT_EQ(scored, queued);
  const BuildingScoreEvent& collapse = watch.scores.events[watch.scores.events.size() - 2];
  EXPECT_EQ(collapse.level_count, 4 * 6);  // every front cell's level
  EXPECT_EQ(watch.scores.events.back().level_count, 0);

  // Cracking until every front crack vertex is cracked, then two seconds of shaking, then the
  // storeys fall one by one and the base sinks: rubble.
  for (int i = 0; i < 30 * 30 && g->state != BUILDING_RUBBLE; i++) step();
  ASSERT_EQ(states, (std::vector<int>{BUILDING_CRACKING, BUILDING_SHAKING, BUILDING_FALLING, BUILDING_RUBBLE}));
  EXPECT_LE(entered[1] - entered[0], 35 * 0.05f + STEP);   // at most one crack vertex per 0.05 s
  EXPECT_NEAR(entered[2] - entered[1], 2.0f, 1.5f * STEP);  // shaking: 2 s
  // Each storey sinks 0.25 s after a pause of 0.2 to 0.4 s; the base sinks 7/3 x 0.25 s.
  float fall = entered[3] - entered[2];
  EXPECT_GE(fall, 6 * (0.25f + 0.2f) + 7.0f / 12.0f - 6 * STEP);
  EXPECT_LE(fall, 6 * (0.25f + 0.4f) + 7.0f / 12.0f + 8 * STEP);
  EXPECT_EQ(g->storey_count, 0);
  EXPECT_FLOAT_EQ(g->box_max.z, g->box_min.z);
  EXPECT_TRUE(swayed);
  EXPECT_FALSE(rubble_moved);

  // The collapse effect and its shake started once; the floors' dust with every storey.
  EXPECT_EQ(std::count(watch.effects.begin(), watch.effects.end(), "Building_Pre_Collapse.edf"), 1);
  EXPECT_EQ(watch.collapse_shakes, 1);
  EXPECT_GE(std::count(watch.effects.begin(), watch.effects.end(), "dust_burst"), 2 * 6);
  // No event after the collapse.
  EXPECT_EQ(watch.scores.events.size(), queued.size());

  // The geometry came down: the facade's quads are gone, the overlays empty, the region flat;
  // only the rubble shows.
  for (int i = 0; i < 10; i++) step_buildings(STEP);
  EXPECT_LT(top_of(b->wall[WALL_FACADE].mesh), 0.01f);
  EXPECT_EQ(b->wall[WALL_CRACKS].mesh->vertex_count, 0u);
  BuildingSummary sums[8];
  ASSERT_GE(buildings_summaries(scene, sums, 8), 1);
  EXPECT_FLOAT_EQ(sums[0].box_max.z, 0.0f);
  EXPECT_EQ(sums[0].not_standing, 1);
  const ModelInstance* models = scene->render.models.instances;
  EXPECT_EQ(models[b->rubble_instance].hidden, 0);
  EXPECT_EQ(models[b->ground_floor_instance].hidden, 1);
  for (int level = 0; level < 4; level++) {
    if (b->roof_instances[level] >= 0) {
      EXPECT_EQ(models[b->roof_instances[level]].hidden, 1);
    }
  }

  if (!window.ok) GTEST_SKIP() << "no offscreen window";
  Frame after = shoot(&scene->render);
  ASSERT_EQ(before.wall.size(), 1u);
  ASSERT_EQ(after.wall.size(), 1u);
  EXPECT_TRUE(wall_colour(before.wall[0])) << before.wall[0].r << " " << before.wall[0].g << " " << before.wall[0].b;
  EXPECT_FALSE(wall_colour(after.wall[0])) << after.wall[0].r << " " << after.wall[0].g << " " << after.wall[0].b;
  EXPECT_FALSE(grey(before.low[0])) << before.low[0].r << " " << before.low[0].g << " " << before.low[0].b;
  EXPECT_TRUE(grey(after.low[0])) << after.low[0].r << " " << after.low[0].g << " " << after.low[0].b;
}

std::vector<float> walls_of(const Building* b) {
  std::vector<float> out;
  for (int k : {WALL_INNER_WINDOWS, WALL_CRACKS, WALL_CORNER_CAPS}) {
    std::vector<float> m = mesh_bytes(b->wall[k].mesh);
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

// The lit colours: the facade's, the crack vertices' and the building's lit models'.
std::vector<float> lighting_of(const WorldScene* scene, const Building* b) {
  std::vector<float> out = mesh_bytes(b->wall[WALL_FACADE].mesh);
  const float* cracks = &b->crack_colors[0][0][0][0];
  out.insert(out.end(), cracks, cracks + sizeof b->crack_colors / sizeof(float));
  for (int i = 0; i < b->collected_count; i++) {
    const ShapeMeshList* lit = &scene->render.models.meshes[b->collected[i].lit_mesh].list;
    for (uint32_t s = 0; s < lit->mesh_count; s++) {
      std::vector<float> m = mesh_bytes(&lit->meshes[s]);
      out.insert(out.end(), m.begin(), m.end());
    }
  }
  return out;
}

// The buildings update keeps the wall meshes, the facade's corners and the lighting of a building
// whose move changes nothing they are made from (a sway), and the placement and lighting of
// rubble lying still: at every step from the first hit to well after the collapse, what it kept
// is what making it again gives (a lighting pass lights only what changed: it gives what
// lighting every part anew gives), for the falling building and for the back-row building
// behind it, kept swaying, whose shade changes as its neighbour comes down; the rubble's
// instances keep their places.
TEST_F(CollapseTest, KeptWallsAndLightingAreWhatMakingThemAgainGives) {
  WorldScene* scene = &g_game.play.world.scene;
  ASSERT_GE(scene->building_count, 4);
  Building* b = &scene->buildings[0];
  Building* behind = &scene->buildings[3];
  ASSERT_EQ(behind->neighbours[0], 0);  // building 0 shades it
  DamageGrid* g = &b->grid;
  for (Building* x : {b, behind})
    for (int s = 0; s < x->grid.storey_count; s++) x->grid.storey_hp[x->grid.storey_rows[s]] = 1000;
  behind->grid.building_hp = 1000000;
  int moving_steps = 0, still_steps = 0, hits = 0;
  std::vector<Mat4> placed;
  for (int i = 0; i < 4000; i++) {
    if (g->state == BUILDING_STANDING && i % 3 == 0) {
      const int s = hits % g->storey_count, c = (hits / g->storey_count) % g->front_columns;
      bdmg_hit(g, vec3(g->box_min.x + 5.0f * c + 2.5f, g->box_min.y, 6.0f + 3.0f * s + 1.5f), 2.5f);
      hits++;
    }
    DamageGrid* bg = &behind->grid;
    if (bg->state == BUILDING_STANDING && !(bg->sway_left > 0.0f))
      bdmg_hit(bg, vec3(bg->box_min.x + 2.5f, bg->box_min.y, 7.5f), 2.5f);
    auto lies_still = [g]() { return g->state == BUILDING_RUBBLE && g->sinking_storey < 0 && !(g->sway_left > 0.0f); };
    const bool still_before = lies_still();
    step_buildings(STEP);
    for (Building* x : {b, behind}) {
      const DamageGrid* xg = &x->grid;
      const bool moved = !(xg->sinking_storey < 0 && !(xg->sway_left > 0.0f) && !(bdmg_sink_offset(xg) > 0.0f) &&
                           (xg->state == BUILDING_STANDING || xg->state == BUILDING_LOSING_STOREY));
      if (!moved) continue;
      moving_steps += x == behind;
      const std::vector<float> kept = walls_of(x);
      building_update_geometry(scene, x);
      ASSERT_EQ(walls_of(x), kept) << "step " << i << ", building " << (x == b ? 0 : 3) << ", state " << xg->state;
      const std::vector<float> facade = mesh_bytes(x->wall[WALL_FACADE].mesh);
      building_place_facade(x);
      ASSERT_EQ(mesh_bytes(x->wall[WALL_FACADE].mesh), facade) << "step " << i << ", building " << (x == b ? 0 : 3);
      // A lighting pass now gives what lighting every part anew gives.
      building_rebuild_geometry(scene, x, 1);
      const std::vector<float> lit = lighting_of(scene, x);
      x->cracks_lit.made = x->facade_lit = 0;
      for (int c = 0; c < x->collected_count; c++) x->collected[c].lit_made = 0;
      building_rebuild_geometry(scene, x, 1);
      ASSERT_EQ(lighting_of(scene, x), lit) << "step " << i << ", building " << (x == b ? 0 : 3);
    }
    if (still_before && lies_still()) {
      still_steps++;
      const std::vector<float> kept = lighting_of(scene, b);
      building_rebuild_geometry(scene, b, 1);
      ASSERT_EQ(lighting_of(scene, b), kept) << "step " << i;
      std::vector<Mat4> now;
      for (int k = b->instance_first; k < b->instance_end; k++) now.push_back(scene->render.models.instances[k].world_matrix);
      if (!placed.empty()) {
        ASSERT_EQ(now.size(), placed.size());
        EXPECT_EQ(std::memcmp(now.data(), placed.data(), sizeof(Mat4) * now.size()), 0) << "step " << i;
      }
      placed = now;
      // No sway is left in the places: the ground floor stands where it was made.
      const int gf = b->ground_floor_instance;
      const Mat4& rest = scene->building_rest_matrices[b->rest_first + (gf - b->instance_first)];
      EXPECT_EQ(scene->render.models.instances[gf].world_matrix.m[12], rest.m[12] + 0.0f) << "step " << i;
      if (still_steps > 60) break;
    }
  }
  EXPECT_GT(moving_steps, 100);  // the building behind swayed all along
  EXPECT_GT(still_steps, 60);
}

// An upper storey lost: while it sinks the storeys below it keep their facade corners and
// texture rows, and the walls and facade are at every step what making them anew gives. A hit
// between the steps is taken up at once.
TEST_F(CollapseTest, StoreysBelowASinkingOneKeepTheirWalls) {
  WorldScene* scene = &g_game.play.world.scene;
  Building* b = scene->building_count > 0 ? &scene->buildings[0] : nullptr;
  ASSERT_NE(b, nullptr);
  DamageGrid* g = &b->grid;
  ASSERT_GE(g->storey_count, 4);
  for (int s = 0; s < g->storey_count; s++) g->storey_hp[g->storey_rows[s]] = 1000;
  g->building_hp = 1000000;
  for (int s = 0; s < g->storey_count; s++)
    bdmg_hit(g, vec3(g->box_min.x + 2.5f + 5.0f * (s % g->front_columns), g->box_min.y, 6.0f + 3.0f * s + 1.5f), 2.5f);
  step_buildings(STEP);
  const int lost = g->storey_count - 1;
  bdmg_destroy_storey(g, lost);
  int sinking_steps = 0;
  for (int i = 0; i < 200 && (g->sinking_storey >= 0 || i < 3); i++) {
    if (i == 3) bdmg_hit(g, vec3(g->box_min.x + 2.5f, g->box_min.y, 7.5f), 2.5f);
    sinking_steps += g->sinking_storey >= 0;
    step_buildings(STEP);
    const std::vector<float> kept = walls_of(b);
    building_update_geometry(scene, b);
    ASSERT_EQ(walls_of(b), kept) << "step " << i;
    const std::vector<float> facade = mesh_bytes(b->wall[WALL_FACADE].mesh);
    building_place_facade(b);
    building_set_facade_rows(b);
    ASSERT_EQ(mesh_bytes(b->wall[WALL_FACADE].mesh), facade) << "step " << i;
  }
  EXPECT_GT(sinking_steps, 5);
  EXPECT_LT(g->sinking_storey, 0);
}

}  // namespace
