// The main loop's game frame on the sample city: chaining the next block of a level, the end
// of a game in direct mode, the cameras and the players' input in the running game, and the
// parade that plays on while the frame only looks on.
#include "app/debug_keys.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "app/game_input.h"
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/window.h"
#include "audio/sound_bank.h"
#include "game/block_setup.h"
#include "game/game_huds.h"
#include "hud/hud.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_io.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_cameras.h"
#include "street/parade.h"
#include "street/traffic.h"
#include "common/trace.h"
#include "game/world_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

struct GameFrameTest : ::testing::Test {
  WindowState ws{};
  Settings settings{};
  MainLoop loop{};
  std::string dir;
  void SetUp() override {
    platform_fake_install();
    platform_window_fake_install();
    settings_defaults(&settings);
    ASSERT_EQ(window_create(&ws, "Wreckhold", 640, 480, 0), 0);
    main_loop_init(&loop, &g_game, &ws, &settings);
    loop.automated = 1;
    std::memset(&g_game, 0, sizeof g_game);
    snd_banks_load(nullptr);  // sound off, no archive: block set-up's music plays nothing
    dir = forge_temp_dir("gameframe");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.play.archive), 0);
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    const int monsters[4] = {-1, -1, -1, -1};
    session_setup_players(&g_game, 2, 0, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  }
  void TearDown() override {
    game_free_world(&g_game.play);
    shadow_buffer_free(&g_game.shadow_buffer);
    archive_close(&g_game.play.archive);
    std::memset(&g_game, 0, sizeof g_game);
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
    forge_remove_tree(dir);
  }
};

TEST_F(GameFrameTest, NextBlockOfTheLevelIsChainedAfterItsRequest) {
  EXPECT_EQ(main_loop_frame(&loop), 1);
  World* w = &g_game.play.world;
  EXPECT_EQ(w->current_block, 0);  // no request: nothing changes

  w->block_change_request = 1;
  w->block_offset = 41.0f;
  w->left_block = 0;
  EXPECT_EQ(main_loop_frame(&loop), 1);
  EXPECT_EQ(w->current_block, 1);
  EXPECT_EQ(w->block_change_request, -1);
  EXPECT_EQ(w->left_block, -1);
  EXPECT_EQ(w->continuing, 0);
  EXPECT_FLOAT_EQ(w->block_offset, 0.0f);
  EXPECT_FLOAT_EQ(g_game.play.slots[0].y, -59.0f);
  EXPECT_FLOAT_EQ(g_game.play.slots[1].y, -59.0f);
  EXPECT_EQ(w->loaded, 1);
}

TEST_F(GameFrameTest, EndOfGameInDirectModeEndsTheRun) {
  g_game.end_of_game = 1;
  EXPECT_EQ(main_loop_frame(&loop), 0);
  EXPECT_EQ(g_game.end_of_game, 0);
  EXPECT_EQ(ws.close, 1);
}

}  // namespace

namespace {

const ShakeCurve STEADY = {1.0f, 0.01f, 0.0f, 0.0f, 0.0f, 1.5707964f, 0.0f, 0.0f, 0.0f};

// The block set up again with player 1's monster, which stands in the world on the block's
// first instance.
void cameras_and_monster(float x, float y, float z) {
  g_game.play.slots[0].monster_index = 0;
  ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  WorldScene* s = &g_game.play.world.scene;
  ASSERT_GT(s->render.models.instance_count, 0);
  s->monster_row_count = 1;
  s->monster_rows[0].body = 0;
  s->render.models.instances[0].hidden = 0;
  g_game.play.slots[0].x = x;
  g_game.play.slots[0].y = y;
  g_game.play.slots[0].z = z;
  g_game.play.game_camera_flag = 1;
}

}  // namespace

// A city without a "camera" file leaves the tuning all zero; the framing camera takes the
// defaults instead of dividing by the sine of a zero field of view.
TEST_F(GameFrameTest, CamerasWithoutTuningUseTheDefaults) {
  cameras_and_monster(0, -18, 0);
  World* w = &g_game.play.world;
  std::memset(&w->camera_tuning, 0, sizeof w->camera_tuning);
  world_cameras_set_up(w, PropertySet{}, 0);
  EXPECT_FLOAT_EQ(g_game.play.world.camera_framing.tuning.fov, 0.5f);
  EXPECT_FLOAT_EQ(g_game.play.world.camera_framing.tuning.min_cam_dist, 75.0f);
  EXPECT_EQ(w->game_camera.framing, &w->camera_framing);
  EXPECT_FLOAT_EQ(g_game.play.world.camera_pose[12], 0.5f);
  world_step(&g_game.play, 1.0f / 30, 0.75f);
  for (int k = 0; k < 13; k++) EXPECT_TRUE(std::isfinite(g_game.play.world.camera_pose[k])) << k;
  EXPECT_LT(g_game.play.world.camera_pose[1], -18.0f);  // behind the monster
  EXPECT_EQ(g_game.play.world.camera_framing.tilt_state, CAM_TILT_LOW);
}

TEST_F(GameFrameTest, GameFrameFillsInputStepsCamerasAndDrawsFromThem) {
  cameras_and_monster(0, -18, 0);
  g_game.play.world.camera_shakes[2].curve = &STEADY;
  g_game.play.world.camera_shakes[2].scale = 1;
  platform_window_fake_push(PLATFORM_EVENT_KEY_DOWN, 'W', 0);
  platform_window_fake_push(PLATFORM_EVENT_KEY_DOWN, VK_SPACE, 0);
  EXPECT_EQ(main_loop_frame(&loop), 1);

  // The player's input, the shakes and the camera advanced with the step.
  EXPECT_EQ(g_game.play.slots[0].input.left_y, -1.0f);
  EXPECT_EQ(g_game.play.slots[0].input.pressed[14], 1);
  EXPECT_NEAR(g_game.play.world.camera_shakes[2].elapsed, 1.0f / 60, 1e-6);
  const RenderCamera& v = g_game.free_camera;
  EXPECT_EQ(v.explicit_basis, 1);
  EXPECT_NEAR(v.fov, 0.5f * 57.29578f, 1e-3);
  EXPECT_FLOAT_EQ(v.y, g_game.play.world.game_camera.output.eye[1]);
  // The shake turned the drawn view, not the camera.
  const float* b = g_game.play.world.game_camera.output.basis;
  EXPECT_NEAR(std::atan2(v.right[1], v.right[0]) - std::atan2(b[1], b[0]), 0.01f, 1e-4);

  // Chaining the next block shifts the cameras with the monsters.
  float eye_y = g_game.play.world.game_camera.output.eye[1], framing_y = g_game.play.world.camera_framing.eye[1];
  g_game.play.world.block_change_request = 1;
  g_game.play.world.block_offset = 41.0f;
  g_game.play.world.left_block = 0;
  g_game.play.game_camera_flag = 0;  // view mode in this frame
  EXPECT_EQ(main_loop_frame(&loop), 1);
  EXPECT_FLOAT_EQ(g_game.play.world.game_camera.output.eye[1], eye_y - 41);
  EXPECT_FLOAT_EQ(g_game.play.world.camera_framing.eye[1], framing_y - 41);

  // Without a game step the free camera goes on from the last view with its own settings.
  EXPECT_EQ(v.explicit_basis, 0);
  EXPECT_FLOAT_EQ(v.fov, 60.0f);
  EXPECT_NEAR(v.yaw, std::atan2(v.forward[1], v.forward[0]), 1e-6);
  EXPECT_NEAR(v.pitch, std::asin(v.forward[2]), 1e-6);
}

// Space on the pause menu's first row resumes the game: the press is the menu's, and the world
// step of that frame sees the button held but not pressed.
TEST_F(GameFrameTest, ThePressThatClosesThePauseMenuIsNotTheMonsters) {
  cameras_and_monster(0, -18, 0);
  Bundle world_gui{}, common_gui{};
  ASSERT_EQ(forge_bundle_open(&world_gui, forge_hud_world_gui_bundle()), 0);
  ASSERT_EQ(forge_bundle_open(&common_gui, forge_hud_common_gui_bundle()), 0);
  const HudConfig config{0, 1, HUD_KIND_CAMPAIGN, 0, nullptr};
  HudRecord* hud = hud_create(&world_gui, &common_gui, &config);
  ASSERT_TRUE(hud);
  g_game.play.world.main_hud = hud;
  session_open_pause_menu(&g_game, 0);
  ASSERT_TRUE(pause_is_open(hud));
  platform_window_fake_push(PLATFORM_EVENT_KEY_DOWN, VK_SPACE, 0);
  EXPECT_EQ(main_loop_frame(&loop), 1);
  EXPECT_FALSE(pause_is_open(hud));
  EXPECT_EQ(loop.stepped, 1);
  EXPECT_EQ(g_game.play.slots[0].input.pressed[14], 0);
  EXPECT_EQ(g_game.play.slots[0].input.held[14], 1);
  game_huds_destroy(&g_game.play);
  bundle_close(&world_gui);
  bundle_close(&common_gui);
}

// The frame's shadows take the main loop's own style: black. The city's shadow colour (the
// sample's "MShadowR" is 0.25) is the world style's darkening colour, which the building
// lighting darkens walls by; the other two keep their defaults.
TEST_F(GameFrameTest, ShadowGeometryTakesTheMainLoopsStyle) {
  cameras_and_monster(0, -18, 0);
  const BlobShadowStyle& world_style = g_game.play.world.scene.render.blob_shadow;
  EXPECT_FLOAT_EQ(world_style.darken_color[0], 0.25f);
  EXPECT_FLOAT_EQ(world_style.darken_color[1], 0.25f);
  EXPECT_FLOAT_EQ(world_style.color[0], 0.0f);
  EXPECT_EQ(main_loop_frame(&loop), 1);
  const ShadowBatchBuffer& b = g_game.shadow_buffer;
  int shaded = 0;
  for (int32_t i = 0; i < b.vertex_count; i++) {
    const ShadowVertex& v = b.vertices[i];
    if (v.a <= 0.0f) continue;
    shaded++;
    EXPECT_EQ(v.r + v.g + v.b, 0.0f) << "vertex " << i;
  }
  EXPECT_GT(shaded, 0);
  EXPECT_STREQ(g_game.blob_shadow.texture, "shadow_blob");
}

// The debug keys of a direct start, on the sample city: the blocks wrap both ways, K stops at
// clip 0, M runs past the last character to no monster, F and H toggle their flags, and the
// free camera's keys move along its heading.
TEST_F(GameFrameTest, DebugKeysWrapBlocksClipsAndMonsters) {
  World* w = &g_game.play.world;
  ASSERT_GE(w->block_count, 2u);
  const char* characters[] = {"Bruntle"};
  g_game.play.character_names[0] = characters[0];
  g_game.play.character_count = 1;
  WindowState keys{};
  auto press = [&](int key) {
    std::memset(keys.pressed, 0, sizeof keys.pressed);
    keys.pressed[key] = 1;
    return debug_keys(&g_game, &keys);
  };
  w->current_block = (int)w->block_count - 1;
  EXPECT_EQ(press(0x22), 1);  // Page Down on the last block: the first
  EXPECT_EQ(w->current_block, 0);
  EXPECT_EQ(press(0x21), 1);  // Page Up on the first: the last
  EXPECT_EQ(w->current_block, (int)w->block_count - 1);

  g_game.play.slots[0].monster_index = 0;
  g_game.play.game_camera_flag = 0;
  struct Case {
    int clip, key, want;
  } cases[] = {{-1, 'K', 0}, {1, 'K', 0}, {2, 'K', 1}, {3, 'L', 4}};
  for (const Case& c : cases) {
    g_game.play.debug_clip = c.clip;
    EXPECT_EQ(press(c.key), 1);
    EXPECT_EQ(g_game.play.debug_clip, c.want) << c.clip << " " << (char)c.key;
  }
  g_game.play.slots[1].monster_index = -1;
  EXPECT_EQ(press('M'), 1);  // past the last character: no monster, and so the second player
  EXPECT_EQ(g_game.play.slots[0].monster_index, -1);
  EXPECT_EQ(g_game.play.slots[1].monster_index, -1);
  EXPECT_EQ(g_game.play.debug_clip, -1);
  EXPECT_EQ(press('K'), 0);  // no monster: no clip change
  int fog = g_game.fog_flag, spheres = g_game.keep_attack_spheres;
  EXPECT_EQ(press('F'), 0);
  EXPECT_EQ(press('H'), 0);
  EXPECT_EQ(g_game.fog_flag, !fog);
  EXPECT_EQ(g_game.keep_attack_spheres, !spheres);
  g_game.frontend_mode = 1;  // only in direct mode
  EXPECT_EQ(press(0x22), 0);
  EXPECT_EQ(w->current_block, (int)w->block_count - 1);

  RenderCamera view{};
  view.yaw = 1.5707964f;
  std::memset(keys.held, 0, sizeof keys.held);
  keys.held['W'] = keys.held['E'] = keys.held[0x10] = 1;
  free_camera_keys(&view, 30.0f, 0.5f, &keys);  // 0.5 s at 30 units/s, four times with Shift
  EXPECT_NEAR(view.x, 0.0f, 1e-4);
  EXPECT_NEAR(view.y, 60.0f, 1e-4);
  EXPECT_NEAR(view.z, 60.0f, 1e-4);
}

// Without a monster the frame only looks on: the parade still plays, its biker riding out
// after its two seconds, and the parade's and the traffic's events are carried out as they come
// (the biker's sound near the view, the cars that leave at their lane's end): none waits for
// the game camera to come back.
TEST_F(GameFrameTest, TheParadePlaysOnInViewMode) {
  const ParadeManager* parade = g_game.play.world.parade;
  const Traffic* traffic = g_game.play.world.traffic;
  ASSERT_NE(parade, nullptr);
  ASSERT_NE(traffic, nullptr);
  const int objects = parade->object_count;
  g_game.free_camera.x = 75.0f;  // where the biker rides in
  platform_fake_setenv("GORVATH_TRACE", "1");
  trace_reread();
  testing::internal::CaptureStdout();
  int frames = 0;
  while (frames < 180 && main_loop_frame(&loop) == 1) frames++;
  const std::string out = testing::internal::GetCapturedStdout();
  platform_fake_setenv("GORVATH_TRACE", nullptr);
  trace_reread();
  ASSERT_EQ(frames, 180);
  EXPECT_EQ(loop.stepped, 0);
  EXPECT_EQ(parade->object_count, objects + 2);  // the biker and its bike
  EXPECT_NE(out.find("parade event 1 (SampleBeep)"), std::string::npos);
  EXPECT_NE(out.find("vehicle event 11 (SampleCar)"), std::string::npos);
  EXPECT_EQ(parade->event_count, 0);
  EXPECT_EQ(traffic->events.count, 0);
}
