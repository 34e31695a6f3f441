// One world step's camera work: the framing update for four monsters, the game camera's
// script follower, and the shakes applied to the view.
#include "world/camera.h"
#include "world/camera_shake.h"
#include "world/game_camera.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The framing and the step counter carry over between iterations, so the camera keeps following
// moving points instead of settling.
void BM_FramingUpdate(benchmark::State& state) {
  CameraFraming f;
  cam_init(&f, nullptr);
  float pts[6][3];
  int64_t step = 0;
  for (auto _ : state) {
    for (int i = 0; i < 4; i++) {
      // The points stand 30 apart and swing by 10 either way, each 0.07 radians ahead of its left
      // neighbour, while all four share one height between 5 and 35.
      pts[i][0] = -45.0f + 30.0f * (float)i + 10.0f * std::sin(0.01f * (float)(step + 7 * i));
      pts[i][1] = 5.0f * (float)i;
      pts[i][2] = 20.0f + 15.0f * std::sin(0.02f * (float)step);
    }
    cam_framing_update(&f, pts, 4, 0, 1.0f / 30, 0.5625f);
    benchmark::DoNotOptimize(f.eye);
    step++;
  }
}
BENCHMARK(BM_FramingUpdate);

void BM_ScriptCameraAndShakes(benchmark::State& state) {
  GameCamera cam;
  camera_init(&cam, nullptr);
  camera_push_timed_script(&cam, 0);
  ShakeCurve curve = {0.75f, 0.005f, -0.005f, 0.005f, -0.005f, 160, -40, 135, -50};
  CameraShake shakes[CAM_SHAKE_SLOTS] = {};
  uint32_t seed = 1;
  for (int i = 0; i < CAM_SHAKE_SLOTS; i++) {
    const float at[3] = {10.0f * (float)i, 0, 0};
    cam_shake_start(&shakes[i], &curve, at, 1.0f, 0, &seed);
  }
  CameraTarget t = {0, 0, 0, 0};
  int64_t step = 0;
  for (auto _ : state) {
    t.x = 20.0f * std::sin(0.01f * (float)step);
    // Pushes a new script once none is left, so every iteration has one to follow.
    if (cam.timed_count == 0) camera_push_timed_script(&cam, 0);
    CameraFrame frame;
    camera_update(&cam, 1.0f / 30, &t, 1, &frame);
    // The tick is given zero time, so the shakes started before the loop do not run down and each
    // iteration applies the same set.
    cam_shakes_tick(shakes, CAM_SHAKE_SLOTS, 0.0f);
    // The shaken axes go to a separate array, leaving `frame.basis` as the camera's own result.
    float basis[9];
    cam_shake_apply(frame.eye, frame.basis, shakes, CAM_SHAKE_SLOTS, basis);
    benchmark::DoNotOptimize(basis);
    step++;
  }
}
BENCHMARK(BM_ScriptCameraAndShakes);

}  // namespace

BENCHMARK_MAIN();
