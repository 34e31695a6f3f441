// The cameras and the players' input in the running game: set up at block set-up, stepped by
// the world step, the game frame's view taken from the game camera, and the free camera going
// on from it.
#include "app/game_cameras.h"

#include "app/game_input.h"
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/window.h"
#include "common/rng.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_io.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_services.h"
#include "world/world_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

const ShakeCurve STEADY = {1.0f, 0.01f, 0.0f, 0.0f, 0.0f, 1.5707964f, 0.0f, 0.0f, 0.0f};

struct GameCamerasTest : ::testing::Test {
  WindowState ws{};
  Settings settings{};
  MainLoop loop{};
  std::string dir;
  void SetUp() override {
    platform_fake_install();
    platform_window_fake_install();
    settings_defaults(&settings);
    ASSERT_EQ(window_create(&ws, "Wreckhold", 640, 480, 0), 0);
    main_loop_init(&loop, &ws, &settings);
    loop.automated = 1;
    std::memset(&g_game, 0, sizeof g_game);
    g_world_services = WorldServices{};
    g_world_step = WorldStepState{};
    game_cameras_install(&g_world_services, &g_game);
    sim_set_step_time(1.0f / 30.0f);
    dir = forge_temp_dir("gamecameras");
  }
  void TearDown() override {
    g_world_services = WorldServices{};
    if (g_game.world_exists) world_destroy(&g_game.world_scene);
    world_files_close(g_game.city_files);
    archive_close(&g_game.archive);
    std::memset(&g_game, 0, sizeof g_game);
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
    forge_remove_tree(dir);
  }
  // The sample city (without its "camera" file when asked), one player, its first block.
  void start(int with_camera_file) {
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    if (!with_camera_file)
      for (size_t i = 0; i < files.size(); i++)
        if (files[i].name == "camera.bdp") files.erase(files.begin() + (long)i--);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.archive), 0);
    g_game.previous_block = -1;
    g_game.block_change_request = -1;
    const int monsters[4] = {0, -1, -1, -1};
    session_setup_players(&g_game, 1, 0, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  }
  // Player 1's monster stands in the world on the block's first instance.
  void place_monster(float x, float y, float z) {
    WorldScene* s = &g_game.world_scene;
    ASSERT_GT(s->instance_count, 0);
    s->monster_row_count = 1;
    s->monster_rows[0].body = 0;
    s->instances[0].hidden = 0;
    g_game.slots[0].x = x;
    g_game.slots[0].y = y;
    g_game.slots[0].z = z;
    g_game.game_camera_flag = 1;
  }
};

}  // namespace

// Without a "camera" file the tuning stays all zero; the framing camera takes the defaults
// instead of dividing by the sine of a zero field of view.
TEST_F(GameCamerasTest, BlockSetUpPreparesTheCamerasWithOrWithoutTuning) {
  for (int with_file : {1, 0}) {
    SCOPED_TRACE(with_file);
    TearDown();
    SetUp();
    start(with_file);
    EXPECT_FLOAT_EQ(g_game.camera_framing.tuning.fov, 0.5f);
    EXPECT_FLOAT_EQ(g_game.camera_framing.tuning.min_cam_dist, 75.0f);
    EXPECT_EQ(g_game.camera_framing.reset, 1);
    EXPECT_EQ(g_game.game_camera.framing, &g_game.camera_framing);
    EXPECT_FLOAT_EQ(g_game.camera_pose[12], 0.5f);
    place_monster(0, -18, 0);
    world_step(1.0f / 30, 0.75f);
    for (int k = 0; k < 13; k++) EXPECT_TRUE(std::isfinite(g_game.camera_pose[k])) << k;
    EXPECT_LT(g_game.camera_pose[1], -18.0f);  // behind the monster
    EXPECT_EQ(g_game.camera_framing.tilt_state, CAM_TILT_LOW);
  }
}

TEST_F(GameCamerasTest, GameFrameFillsInputStepsCamerasAndDrawsFromThem) {
  start(1);
  place_monster(0, -18, 0);
  g_game.camera_shakes[2].curve = &STEADY;
  g_game.camera_shakes[2].scale = 1;
  platform_window_fake_push(PLATFORM_EVENT_KEY_DOWN, 'W', 0);
  platform_window_fake_push(PLATFORM_EVENT_KEY_DOWN, VK_SPACE, 0);
  EXPECT_EQ(main_loop_frame(&loop), 1);

  // The player's input, the shakes and the camera advanced with the step.
  EXPECT_EQ(g_game.slots[0].input.left_y, -1.0f);
  EXPECT_EQ(g_game.slots[0].input.pressed[14], 1);
  EXPECT_NEAR(g_game.camera_shakes[2].elapsed, 1.0f / 60, 1e-6);
  const RenderCamera& v = g_game.free_camera;
  EXPECT_EQ(v.explicit_basis, 1);
  EXPECT_NEAR(v.fov, 0.5f * 57.29578f, 1e-3);
  EXPECT_FLOAT_EQ(v.y, g_game.game_camera.output.eye[1]);
  // The shake turned the drawn view, not the camera.
  EXPECT_NEAR(std::atan2(v.right[1], v.right[0]) - std::atan2(g_game.game_camera.output.basis[1],
                                                               g_game.game_camera.output.basis[0]),
              0.01f, 1e-4);

  // Chaining the next block shifts the cameras with the monsters.
  float eye_y = g_game.game_camera.output.eye[1], framing_y = g_game.camera_framing.eye[1];
  g_game.block_change_request = 1;
  g_game.block_offset = 41.0f;
  g_game.previous_block = 0;
  g_game.game_camera_flag = 0;  // view mode in this frame
  EXPECT_EQ(main_loop_frame(&loop), 1);
  EXPECT_FLOAT_EQ(g_game.game_camera.output.eye[1], eye_y - 41);
  EXPECT_FLOAT_EQ(g_game.camera_framing.eye[1], framing_y - 41);

  // Without a game step the free camera goes on from the last view with its own settings.
  EXPECT_EQ(v.explicit_basis, 0);
  EXPECT_FLOAT_EQ(v.fov, 60.0f);
  EXPECT_NEAR(v.yaw, std::atan2(v.forward[1], v.forward[0]), 1e-6);
  EXPECT_NEAR(v.pitch, std::asin(v.forward[2]), 1e-6);
}
