// The projection of world points into the interface's virtual screen for score popups.
#include "world/hud_projection.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <memory>

TEST(HudProjection, PointsThroughTheGameCameraPose) {
  std::unique_ptr<World> w(new World());
  // At (0, -10, 0) looking along +y with z up and a 90 degree field of view.
  const float pose[WORLD_CAMERA_POSE_FLOATS] = {0, -10, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 90};
  std::copy(pose, pose + WORLD_CAMERA_POSE_FLOATS, w->camera_pose);
  struct Case {
    float point[3];
    int32_t shown;
    float x, y, size;
  };
  const Case cases[] = {
      {{0, 0, 0}, 1, 320, 240, 24},        // straight ahead, 10 away
      {{5, 0, 5}, 1, 440, 120, 24},        // right and up
      {{0, -9.5f, 0}, 1, 320, 240, 480},   // at the nearest depth, 0.5
      {{0, -9.6f, 0}, 0, -1, -1, -1},      // nearer than that
      {{3, -20, 0}, 0, -1, -1, -1},        // behind the camera
  };
  for (const Case& c : cases) {
    float screen[2] = {-1, -1};
    float size = -1;
    EXPECT_EQ(world_cb_project_to_hud(w.get(), c.point, screen, &size), c.shown);
    EXPECT_NEAR(screen[0], c.x, 1e-3);
    EXPECT_NEAR(screen[1], c.y, 1e-3);
    EXPECT_NEAR(size, c.size, 1e-3);
  }
  float screen[2];
  EXPECT_EQ(world_cb_project_to_hud(nullptr, cases[0].point, screen, nullptr), 0);
}
