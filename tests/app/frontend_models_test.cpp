// The front-end's 3-D views: the model cache (names, bones, the four-entry limit), the viewports
// filled from scene items, the edge fade of particles, and the effect widgets' banks and tracks.
#include "app/frontend_models.h"

#include "app/game_record.h"
#include "data/bundle.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"
#include "data/archive.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_shell.h"
#include "tests/forge/forge_testing.h"
#include "render/render_scene.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_frontend_model.h"
#include "tests/shell/screen_fixture.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// "Globe": a root bone at x 1 and a child "Spin" one further; meshes on "Spin", on a part without
// a bone, and a shape of another model that must not be taken.
struct ModelBundle {
  Bundle b{};
  ModelBundle() {
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_frontend_model(&fb, "Globe", {"Spin", "-"}, 1.0f);
    forge_frontend_triangle_shape(&fb, "Globex|Spin");
    for (const char* other : {"A", "B", "C", "D"}) forge_frontend_triangle_shape(&fb, std::string(other) + "|Part");
    EXPECT_EQ(forge_bundle_open(&b, forge_bundle_build(&fb)), 0);
  }
  ~ModelBundle() { bundle_close(&b); }
};

struct FrontendModels : ::testing::Test {
  ModelBundle mb;
  FrontendCache* cache = nullptr;
  void SetUp() override {
    std::memset(&g_game, 0, sizeof g_game);
    cache = frontend_cache(&g_game);
    ASSERT_NE(cache, nullptr);
  }
  void TearDown() override {
    frontend_free_caches(&g_game);
    EXPECT_EQ(g_game.frontend_cache, nullptr);
    frontend_free_caches(&g_game);  // none left: nothing happens
  }
  GuiSceneItem* add_item(int kind, int viewport, const char* name) {
    GuiSceneItem* it = &cache->items[cache->item_count++];
    std::memset(it, 0, sizeof *it);
    it->kind = kind;
    it->viewport_index = viewport;
    it->name = name;
    it->bundle = &mb.b;
    it->parent = -1;
    mat4_identity(&it->world);
    return it;
  }
};

TEST_F(FrontendModels, CacheNamesBonesAndMeshes) {
  ModelCacheEntry* e = frontend_model_cache_get(cache, &mb.b, "Globe");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(frontend_model_cache_get(cache, &mb.b, "globe.QMK"), e);  // the ending and the case do not matter
  EXPECT_EQ(cache->model_count, 1);
  ASSERT_EQ(e->skeleton.bone_count, 2u);
  EXPECT_FLOAT_EQ(e->bone_matrices[1].m[12], 2.0f);  // parent x local
  ASSERT_EQ(e->mesh_count, 2);                       // "Globex|Spin" is another model's
  EXPECT_EQ(e->mesh_bones[0], 1);
  EXPECT_EQ(e->mesh_bones[1], -1);
  EXPECT_EQ(e->meshes[0].bundle, &mb.b);
  EXPECT_EQ(e->meshes[0].list.mesh_count, 1u);

  // No bundle or no name: nothing, and no entry used.
  EXPECT_EQ(frontend_model_cache_get(cache, nullptr, "Globe"), nullptr);
  EXPECT_EQ(frontend_model_cache_get(cache, &mb.b, ""), nullptr);
  EXPECT_EQ(frontend_model_cache_get(cache, &mb.b, nullptr), nullptr);
  EXPECT_EQ(cache->model_count, 1);

  // A model without a skeleton keeps its meshes, all without a bone.
  ModelCacheEntry* a = frontend_model_cache_get(cache, &mb.b, "A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->bone_matrices, nullptr);
  ASSERT_EQ(a->mesh_count, 1);
  EXPECT_EQ(a->mesh_bones[0], -1);
  // A name with no items still takes an entry; then the cache is full.
  EXPECT_NE(frontend_model_cache_get(cache, &mb.b, "B"), nullptr);
  EXPECT_NE(frontend_model_cache_get(cache, &mb.b, "Nothing"), nullptr);
  EXPECT_EQ(frontend_model_cache_get(cache, &mb.b, "C"), nullptr);
  EXPECT_EQ(frontend_model_cache_get(cache, &mb.b, "Globe"), e);
}

TEST_F(FrontendModels, ViewportsFromItems) {
  GuiSceneItem* globe = add_item(0, 2, "Globe.qmk");
  mat4_identity(&globe->world);
  globe->world.m[13] = 5.0f;
  globe->lighting = 1;
  globe->light_count = 2;
  globe->ambient[1] = 0.25f;
  globe->light_diffuse[1][2] = 0.5f;
  globe->light_direction[0][0] = -1.0f;
  add_item(1, -1, "smoke_puff");  // an effect not drawn gets no viewport
  for (const char* name : {"A", "B", "C", "D"}) add_item(0, 3, name);  // the fifth model (D) is not loaded

  ASSERT_EQ(frontend_fill_viewports(cache, 0.0f), 4);
  EXPECT_EQ(cache->viewports[0].meshes, nullptr);  // cleared up to the first used one
  EXPECT_EQ(cache->viewports[1].mesh_count, 0);
  const OverlayViewport* v = &cache->viewports[2];
  ASSERT_EQ(v->mesh_count, 2);
  EXPECT_FLOAT_EQ(v->meshes[0].matrix.m[12], 2.0f);  // world x the bone's matrix
  EXPECT_FLOAT_EQ(v->meshes[0].matrix.m[13], 5.0f);
  EXPECT_FLOAT_EQ(v->meshes[1].matrix.m[12], 0.0f);  // no bone: the world matrix alone
  EXPECT_EQ(v->meshes[0].mesh, &cache->models[0].meshes[0]);
  EXPECT_EQ(v->lighting, 1);
  EXPECT_EQ(v->light_count, 2);
  EXPECT_FLOAT_EQ(v->ambient[1], 0.25f);
  EXPECT_FLOAT_EQ(v->light_diffuse[1][2], 0.5f);
  EXPECT_FLOAT_EQ(v->light_directions[0][0], -1.0f);
  // Viewport 3 was filled four times; the last item, the fifth model, has no meshes.
  EXPECT_EQ(cache->viewports[3].mesh_count, 0);
  EXPECT_EQ(cache->model_count, 4);
}

TEST(FrontendEdgeFade, MarginAndDistance) {
  // Centre depth y = 0 so that s = 640 x + 320.
  struct Case {
    float margin, s;
    int additive;
    float alpha, red;
  };
  const Case cases[] = {
      {0.0f, 700.0f, 0, 1.0f, 1.0f},         // 4:3: no margin, no fade
      {106.67f, 600.0f, 1, 1.0f, 1.0f},      // inside the interface
      {106.67f, 660.0f, 0, 0.5f, 1.0f},      // half of the 40 pixels
      {106.67f, -20.0f, 1, 0.5f, 0.5f},      // left edge; additive colour too
      {106.67f, 680.0f, 0, 0.0f, 1.0f},      // 40 beyond: gone
      {106.67f, 760.0f, 0, 0.0f, 1.0f},
      {20.0f, 650.0f, 0, 0.5f, 1.0f},        // a margin under 40 fades over the margin
  };
  for (const Case& c : cases) {
    ParticleQuad q{};
    q.centre[0] = (c.s - 320.0f) / 640.0f;
    q.additive = c.additive;
    for (float& f : q.color) f = 1.0f;
    frontend_edge_fade(&q, 1, c.margin);
    EXPECT_NEAR(q.color[3], c.alpha, 1e-4) << c.s << " margin " << c.margin;
    EXPECT_NEAR(q.color[0], c.red, 1e-4) << c.s;
  }
  ParticleQuad behind{};
  behind.centre[0] = 5.0f;
  behind.centre[1] = -1.0f;  // y + 1 not above 0.01: left alone
  behind.color[3] = 1.0f;
  frontend_edge_fade(&behind, 1, 106.67f);
  EXPECT_EQ(behind.color[3], 1.0f);
}

// Effect widgets run in banks loaded from the sample data's boot file and the widget's bundle.
struct FrontendEffects : FrontendModels {
  ForgeSampleEffects fx;
  GuiNode widgets[FRONTEND_MAX_EFFECT_TRACKS + 1]{};
  Shell* shell = nullptr;  // only passed through to the request clearing
  std::string data_path = k_sample;
  GuiEffectSources src{};
  void SetUp() override {
    FrontendModels::SetUp();
    ASSERT_NE(fx.manager, nullptr);
    shell = (Shell*)std::calloc(1, sizeof(Shell));
    src.data_path = data_path.c_str();
    src.step_time = 1.0f / 60;
    for (GuiNode& w : widgets) {
      w.type = GUI_NODE_SCENE;
      w.scene_kind = GUI_SCENE_EFFECT;
      w.scene_flags = GUI_SCENE_FLAG_EFFECT_ON;
    }
  }
  void TearDown() override {
    std::free(shell);
    FrontendModels::TearDown();
  }
  GuiSceneItem* effect(int w, int viewport) {
    GuiSceneItem* it = add_item(1, viewport, "smoke_puff");
    it->bundle = &fx.bundle;
    it->widget = &widgets[w];
    it->effect_on = 1;
    return it;
  }
  void run(float step = 1.0f / 60) { frontend_run_gui_effects(cache, shell, &src, step); }
};

TEST_F(FrontendEffects, StartRestartStopAndOff) {
  GuiSceneItem* drawn = effect(0, 0);
  drawn->world.m[12] = 2.0f;
  GuiSceneItem* hidden = effect(1, -1);
  run();
  ASSERT_EQ(cache->bank_count, 1);  // one bank per bundle
  ASSERT_NE(cache->banks[0].manager, nullptr);
  ASSERT_EQ(cache->track_count, 2);
  GuiEffectTrack* t0 = &cache->tracks[0];
  GuiEffectTrack* t1 = &cache->tracks[1];
  EXPECT_EQ(t0->started, 1);
  ASSERT_GE(t0->handle, 0);
  ASSERT_GE(t1->handle, 0);
  EffectManager* m = cache->banks[0].manager;
  for (int i = 0; i < 20; i++) run();
  EXPECT_GT(fx_particle_count(m), 0);  // the undrawn one runs too
  EXPECT_TRUE(fx_is_alive(m, t1->handle));

  // The drawn effect gets its particles in its viewport; the undrawn one none.
  EXPECT_EQ(frontend_fill_viewports(cache, 0.0f), 1);
  EXPECT_GT(cache->viewports[0].quad_count, 0);
  EXPECT_EQ(cache->viewports[0].quads, &cache->quads[0]);

  // A new restart stamp kills the instance and starts it again in the same update.
  const EffectHandle old = t0->handle;
  drawn->restart_stamp = 7;
  run();
  EXPECT_FALSE(fx_is_alive(m, old));
  EXPECT_TRUE(fx_is_alive(m, t0->handle));
  EXPECT_EQ(t0->restart_stamp, 7);

  // A stop request stops it once; switched off it is killed.
  drawn->stop_request = 1;
  run();
  EXPECT_EQ(t0->stop_done, 1);
  hidden->effect_on = 0;
  const EffectHandle h1 = t1->handle;
  run();
  EXPECT_FALSE(fx_is_alive(m, h1));
  EXPECT_EQ(t1->started, 0);
  EXPECT_EQ(t1->handle, -1);
}

TEST_F(FrontendEffects, NoLibraryClearsRequestsAndTracksAreLimited) {
  src.data_path = "";  // no library can be made
  for (int i = 0; i <= FRONTEND_MAX_EFFECT_TRACKS; i++) effect(i, -1)->stop_request = 1;
  widgets[0].scene_flags = 0x1201;
  run();
  EXPECT_EQ(cache->bank_count, 1);  // the failed bank keeps its slot
  EXPECT_EQ(cache->banks[0].manager, nullptr);
  EXPECT_EQ(cache->track_count, FRONTEND_MAX_EFFECT_TRACKS);
  EXPECT_EQ(cache->tracks[0].bank, -1);
  EXPECT_EQ(widgets[0].scene_flags, 0x0001u);  // start and stop bits cleared
  EXPECT_EQ(widgets[1].scene_flags, 0u);
  EXPECT_EQ(widgets[FRONTEND_MAX_EFFECT_TRACKS].scene_flags, (uint32_t)GUI_SCENE_FLAG_EFFECT_ON);  // the 49th is not served
}

// A shell whose attract screen shows the "Globe" model of its own bundle: the front-end frame's
// model list gets one viewport with the model's two meshes; freeing the caches clears the scene.
TEST(FrontendModelList, ScreenModelReachesTheScene) {
  std::memset(&g_game, 0, sizeof g_game);
  const std::string dir = forge_temp_dir("frontmodels");
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "Shell");
  forge_hud_add_fonts(&fb);
  forge_gui_add_document(&fb, "AttractMode.ifc",
                         "<o n=\"AttractMode\">\n"
                         " <DD n=\"frame\">\n"
                         "  <s n=\"Globe\" mesh=\"Globe.qmk\"><p>100 50 0</p></s>\n"
                         " </DD>\n"
                         "</o>\n");
  forge_gui_add_document(&fb, "MainMenu.ifc", forge_shell_main_menu_screen());
  forge_frontend_model(&fb, "Globe", {"Spin", "-"});
  std::vector<ForgeArchiveFile> files;
  forge_shell_files(&files, {"Bruntle"}, {"Chicago"});
  files[0] = {"Shell.bdp", forge_bundle_build(&fb)};
  files.push_back({"CommonGUI.bdp", forge_shell_bundle({})});
  forge_put_bytes(dir + "/GORVATH.VOL", forge_archive(files));
  Archive archive{};
  ASSERT_EQ(archive_open(&archive, (dir + "/GORVATH.VOL").c_str()), 0);
  Shell* shell = shell_create(&archive, nullptr, nullptr);
  ASSERT_TRUE(shell);
  for (int f = 0; f < 30; f++) shell_tick(shell, 1.0f / 60);
  RenderScene scene{};
  frontend_build_model_list(&g_game, shell, &scene);
  // The first start's autosave warning shows the card dialog, whose two icon effect widgets add
  // views of their own (empty until an icon runs); the globe's view is the one with meshes.
  auto mesh_views = [](const RenderScene& s) {
    int n = 0;
    for (int i = 0; i < s.overlay_view_count; i++) n += s.overlay_views[i].mesh_count > 0;
    return n;
  };
  EXPECT_TRUE(shell_card_dialog_open(shell));
  EXPECT_EQ(scene.overlay_view_count, 3);
  EXPECT_EQ(mesh_views(scene), 1);
  ASSERT_NE(scene.overlay_views, nullptr);
  EXPECT_EQ(scene.overlay_views[0].mesh_count, 2);
  frontend_build_model_list(&g_game, nullptr, &scene);  // no shell: an empty list
  EXPECT_EQ(scene.overlay_views, nullptr);
  EXPECT_EQ(scene.overlay_view_count, 0);

  frontend_build_model_list(&g_game, shell, &g_game.frontend_scene);
  EXPECT_EQ(mesh_views(g_game.frontend_scene), 1);
  frontend_free_caches(&g_game);
  EXPECT_EQ(g_game.frontend_scene.overlay_views, nullptr);
  shell_destroy(shell);
  archive_close(&archive);
  forge_remove_tree(dir);
  std::memset(&g_game, 0, sizeof g_game);
}

// The sample shell's screens: the city select's globe (sphere and the city's marker, lit by the
// screen's light set) and the monster select's card model reach the front-end scene's views.
TEST(FrontendModelList, GlobeAndCardModelsReachTheScene) {
  std::memset(&g_game, 0, sizeof g_game);
  {
    ScreenShell sh({"Bruntle"}, {"Chicago"});
    RenderScene scene{};
    auto views_with = [&](int meshes, int lighting) {
      frontend_build_model_list(&g_game, sh.s, &scene);
      int n = 0;
      for (int i = 0; i < scene.overlay_view_count; i++)
        n += scene.overlay_views[i].mesh_count == meshes && scene.overlay_views[i].lighting == lighting;
      return n;
    };
    shell_goto_screen(sh.s, SHELL_SCREEN_CITY_SELECT);
    for (int i = 0; i < 60; i++) shell_tick(sh.s, 1.0f / 60);
    EXPECT_EQ(views_with(2, 1), 1);  // "Globe|Earth" and "Globe|Chicago"
    shell_goto_screen(sh.s, SHELL_SCREEN_MONSTER_SELECT);
    for (int i = 0; i < 60; i++) shell_tick(sh.s, 1.0f / 60);
    EXPECT_EQ(views_with(1, 0), 1);  // one seat's card plate
    ASSERT_NE(g_game.frontend_cache, nullptr);
    EXPECT_EQ(g_game.frontend_cache->model_count, 2);
    frontend_free_caches(&g_game);
  }
  std::memset(&g_game, 0, sizeof g_game);
}

}  // namespace
