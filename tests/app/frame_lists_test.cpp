// The frame's draw lists in a real run of the main loop on the sample data: a game with the
// sample monster under the game camera and an effect running draws the effect's particles and
// the monster's ground shadow into the loop's own --shot picture; an instance's decal shadow of
// hostile numbers stays within what the shadow geometry can take.
#include "app/frame_lists.h"
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/window.h"
#include "data/archive.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/hostile_numbers.h"
#include "world/flow_director.h"
#include "world/characters.h"
#include "world/collision.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace {

const std::string k_sample_dir = std::string(WRECKHOLD_BUILD_DIR) + "/sample";

struct Shot {
  unsigned char* img = nullptr;
  int w = 0, h = 0;
  ~Shot() { stbi_image_free(img); }
  const unsigned char* at(int x, int y) const { return img + ((size_t)y * w + x) * 3; }
};

// One --shot frame of the sample's first block with the sample monster, drawn from a fixed view
// behind it; with `game` the game camera is on (so the monster casts its blob) and a smoke
// effect burns to its right.
void shoot(int game, const char* png, Shot* out) {
  WindowState ws{};
  Settings settings{};
  MainLoop loop{};
  settings_defaults(&settings);
  ASSERT_EQ(window_create(&ws, "Wreckhold", 320, 240, 1), 0);
  std::memset(&g_game, 0, sizeof g_game);
  GameRecord* g = &g_game;
  ASSERT_EQ(archive_open(&g->play.archive, (k_sample_dir + "/GORVATH.VOL").c_str()), 0);
  g->play.world.left_block = -1;
  g->play.world.block_change_request = -1;
  g->renderer = render_create();
  ASSERT_NE(g->renderer, nullptr);
  // The game's effects, as start-up loads them.
  uint32_t size = 0;
  uint8_t* fx = archive_read(&g->play.archive, "fx.bdp", &size);
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(bundle_open(&g->fx_bundle, fx, size), 0);
  g->fx_bundle_ok = 1;
  std::snprintf(g->game_data_path, sizeof g->game_data_path, "%s/GORVATH.VOL", k_sample_dir.c_str());
  const Bundle* banks[1] = {&g->fx_bundle};
  g->effect_library = fxlib_load(g->game_data_path, banks, 1);
  ASSERT_NE(g->effect_library, nullptr);
  g->play.world.effect_manager = fx_runtime_new(g->effect_library);
  char* names[GAME_MAX_CHARACTERS];
  int found = characters_list(&g->play.archive, names, GAME_MAX_CHARACTERS);
  // The sample monster first, then the city's hidden monster, which this shot leaves out.
  ASSERT_EQ(found, 2);
  ASSERT_STREQ(names[0], "Bruntle");
  g->play.character_names[0] = names[0];
  g->play.character_count = 1;
  const int monsters[4] = {0, -1, -1, -1};
  session_setup_players(g, 1, 0, monsters);
  // The spawn row lies in front of the walk rectangle: the game shot's step would push the
  // monster onto its edge and out of the view below. Both shots stand it on that edge.
  g->play.slots[0].y = BLOCK_WALK_MIN_Y;
  ASSERT_EQ(session_load_city(g, 0, 0, -1), 0);
  ASSERT_EQ(g->play.world.scene.monster_row_count, 1);
  // Without the level's flow director: its intro would place the monster for the level's
  // start, away from where both shots stand it.
  flow_destroy(g->play.world.flow);
  g->play.world.flow = nullptr;
  g->play.game_camera_flag = game;
  float x = g->play.slots[0].x, y = g->play.slots[0].y;
  if (game) {
    const float at[3] = {x + 12.0f, y, 6.0f};
    ASSERT_GE(fx_start(g->play.world.effect_manager, "smoke_puff", at, nullptr, 1.0f), 0);
    for (int k = 0; k < 10; k++) fx_update(g->play.world.effect_manager, 1.0f / 30.0f, 0.0f);
  }

  main_loop_init(&loop, g, &ws, &settings);
  loop.shot_file = png;
  loop.fog = g->fog_flag = 0;
  loop.cam_given = 1;
  loop.cam_view.x = x;
  loop.cam_view.y = y - 45.0f;
  loop.cam_view.z = 30.0f;
  loop.cam_view.yaw = 1.5707964f;
  loop.cam_view.pitch = -0.55f;
  loop.cam_view.fov = 60.0f;
  loop.start_time = clock_seconds();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(main_loop_run(&loop), 0);
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find(std::string("wrote ") + png), std::string::npos) << said;
  fx_free(g->play.world.effect_manager);
  fxlib_free(g->effect_library);
  bundle_close(&g->fx_bundle);
  archive_close(&g->play.archive);
  for (int i = 0; i < found; i++) free(names[i]);
  std::memset(&g_game, 0, sizeof g_game);
  int n = 0;
  out->img = stbi_load(png, &out->w, &out->h, &n, 3);
  ASSERT_NE(out->img, nullptr);
}

}  // namespace

TEST(FrameLists, EffectParticlesAndTheMonsterShadowReachTheShotPicture) {
  std::string dir = forge_temp_dir("framelists");
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  Shot plain, game;
  shoot(0, "plain.png", &plain);
  shoot(1, "game.png", &game);
  ASSERT_EQ(plain.w, game.w);
  // Darker ground around the monster's feet (the lower middle), changed pixels where the smoke
  // burns (right of the monster).
  int darker = 0, smoke = 0;
  for (int y = 0; y < game.h; y++)
    for (int x = 0; x < game.w; x++) {
      const unsigned char *a = game.at(x, y), *b = plain.at(x, y);
      int d = (b[0] + b[1] + b[2]) - (a[0] + a[1] + a[2]);
      if (x > game.w * 3 / 8 && x < game.w * 5 / 8 && y > game.h / 2 && d > 30) darker++;
      if (x > game.w * 5 / 8 && std::abs(d) > 20) smoke++;
    }
  EXPECT_GT(darker, 20);
  EXPECT_GT(smoke, 20);
  EXPECT_EQ(chdir(old_cwd), 0);
  forge_remove_tree(dir);
}

namespace {

// The decal vertices (position and colour) the frame's lists hold for one instance 2 units up
// whose "ShadowData" is a full decal (strength 0.8, drawn below 20, whole below 5, projected 1
// further, the rect -2 .. 2) with `key` set to v ("ShadowRect": all four corners) or left out
// when `key_given` is 0.
std::vector<float> decal_with(const std::string& key, float v, int key_given = 1) {
  ForgeProps fp;
  const int set = forge_props_add_set(&fp, "ShadowData");
  const std::pair<const char*, float> numbers[] = {
      {"Intensity", 0.8f}, {"MaxHeight", 20.0f}, {"FullHeight", 5.0f}, {"ExProjHeight", 1.0f}};
  for (const auto& n : numbers)
    if (key != n.first) forge_props_float(&fp, set, n.first, n.second);
    else if (key_given) forge_props_float(&fp, set, n.first, v);
  if (key != "ShadowRect") forge_props_number_list(&fp, set, "ShadowRect", {-2.0f, -2.0f, 2.0f, 2.0f});
  else if (key_given) forge_props_number_list(&fp, set, "ShadowRect", {v, v, v, v});
  std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
  EXPECT_TRUE(file);
  if (!file) return {};

  std::memset(&g_game, 0, sizeof g_game);
  GameRecord* g = &g_game;
  InstanceTable* table = &g->play.world.scene.render.models;
  EXPECT_EQ(instance_table_grow_instances(table), 0);
  ModelInstance* inst = &table->instances[table->instance_count++];
  std::memset(inst, 0, sizeof *inst);
  mat4_identity(&inst->world_matrix);
  inst->world_matrix.m[14] = 2.0f;
  inst->shadow_data = props_find_set_by_name(&file->pd, "ShadowData");
  EXPECT_NE(inst->shadow_data.offset, 0u);
  FrameListsInput in{};
  in.width = 320;
  in.height = 240;
  frame_lists_build(g, &in);
  std::vector<float> out;
  const ShadowBatchBuffer* b = &g->shadow_buffer;
  for (int32_t i = 0; i < b->batch_count; i++)
    for (int32_t k = 0; k < b->batches[i].vertex_count && b->batches[i].kind == SHADOW_KIND_DECAL; k++) {
      const ShadowVertex& p = b->vertices[b->batches[i].first_vertex + k];
      out.insert(out.end(), {p.x, p.y, p.z, p.r, p.g, p.b, p.a});
    }
  shadow_buffer_free(&g->shadow_buffer);
  instance_table_free(table);
  std::memset(&g_game, 0, sizeof g_game);
  return out;
}

}  // namespace

// An instance's decal shadow numbers at each hostile number are read held (distances within
// the data's range, no number as the default): the decal's corners and shade stay numbers, an
// infinity reads as the number far beyond any real one does, and no number as the default.
TEST(FrameLists, ADecalShadowOfHostileNumbersIsReadHeld) {
  ASSERT_EQ(decal_with("", 0.0f).size(), 6u * 7u);  // the full decal: one quad
  for (const char* key : {"Intensity", "MaxHeight", "FullHeight", "ExProjHeight", "ShadowRect"})
    for (float v : HOSTILE_FLOATS) {
      SCOPED_TRACE(::testing::Message() << key << " " << v);
      const std::vector<float> decal = decal_with(key, v);
      EXPECT_TRUE(std::all_of(decal.begin(), decal.end(), [](float x) { return std::isfinite(x); }))
          << ::testing::PrintToString(decal);
      if (std::isnan(v)) {  // as the key left out; a rect corner of no number as 0
        EXPECT_EQ(decal, std::string(key) == "ShadowRect" ? decal_with(key, 0.0f) : decal_with(key, v, 0));
      }
      if (std::isinf(v)) {
        EXPECT_EQ(decal, decal_with(key, v > 0 ? 1e30f : -1e30f));
      }
    }
}
