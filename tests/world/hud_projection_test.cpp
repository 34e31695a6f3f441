// The projection of world points into the interface's virtual screen for score popups: through
// the game camera's frame (its field of view in radians, drawn in degrees) and through a view
// camera given by yaw and pitch.
#include "world/hud_projection.h"
#include "render/renderer.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

struct Case {
  float point[3];
  int32_t shown;
  float x, y, size;
};

// With the camera at (0, -10, 0) looking along +y with z up and a 90 degree field of view.
const Case k_ahead_cases[] = {
    {{0, 0, 0}, 1, 320, 240, 24},       // straight ahead, 10 away
    {{5, 0, 5}, 1, 440, 120, 24},       // right and up
    {{0, -9.5f, 0}, 1, 320, 240, 480},  // at the nearest depth, 0.5
    {{0, -9.6f, 0}, 0, -1, -1, -1},     // nearer than that
    {{3, -20, 0}, 0, -1, -1, -1},       // behind the camera
};

void expect_case(int32_t shown, const float* screen, float size, const Case& c) {
  EXPECT_EQ(shown, c.shown) << c.point[0] << " " << c.point[1] << " " << c.point[2];
  EXPECT_NEAR(screen[0], c.x, 1e-3);
  EXPECT_NEAR(screen[1], c.y, 1e-3);
  EXPECT_NEAR(size, c.size, 1e-3);
}

}  // namespace

TEST(HudProjection, PointsThroughTheGameCameraFrame) {
  std::unique_ptr<World> w(new World());
  // The game camera's frame keeps its field of view in radians.
  const CameraFrame frame = {{0, -10, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 3.14159265f / 2.0f};
  w->game_camera.output = frame;
  for (const Case& c : k_ahead_cases) {
    float screen[2] = {-1, -1};
    float size = -1;
    const int32_t shown = world_cb_project_to_hud(w.get(), c.point, screen, &size);
    expect_case(shown, screen, size, c);
  }
  float screen[2];
  EXPECT_EQ(world_cb_project_to_hud(nullptr, k_ahead_cases[0].point, screen, nullptr), 0);
}

TEST(HudProjection, ViewCameraFromYawAndPitch) {
  // Yaw 90 degrees and pitch 0 look along +y: the same view as above, basis made from the angles.
  RenderCamera view{};
  view.y = -10;
  view.yaw = 3.14159265f / 2.0f;
  view.fov = 90;
  for (const Case& c : k_ahead_cases) {
    float screen[2] = {-1, -1};
    float size = -1;
    const int32_t shown = world_project_to_view(&view, c.point, screen, &size);
    expect_case(shown, screen, size, c);
  }
  // Yaw 0 looks along +x, its right is -y; pitched up by 45 degrees a point straight ahead
  // on the tilted axis sits in the middle, and one level with the camera drops below it.
  view = RenderCamera{};
  view.fov = 60;
  const float k = 1.0f / std::tan(3.14159265f / 6.0f);
  const float left_ahead[3] = {10, -2, 0}, up_ahead[3] = {5, 0, 5}, level[3] = {10, 0, 0};
  float screen[2], size;
  ASSERT_EQ(world_project_to_view(&view, left_ahead, screen, &size), 1);
  EXPECT_NEAR(screen[0], 320 + 240 * k / 10 * 2, 1e-3);
  EXPECT_NEAR(screen[1], 240, 1e-3);
  EXPECT_NEAR(size, 240 * k / 10, 1e-4);
  view.pitch = 3.14159265f / 4.0f;
  ASSERT_EQ(world_project_to_view(&view, up_ahead, screen, &size), 1);
  EXPECT_NEAR(screen[0], 320, 1e-3);
  EXPECT_NEAR(screen[1], 240, 1e-3);
  // (10, 0, 0) lies as far below the tilted axis as it lies in front of the camera.
  ASSERT_EQ(world_project_to_view(&view, level, screen, &size), 1);
  EXPECT_NEAR(screen[1], 240 * (1 + k), 1e-2);
  EXPECT_EQ(world_project_to_view(nullptr, level, screen, &size), 0);
}
