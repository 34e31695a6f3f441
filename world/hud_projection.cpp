#include "world/hud_projection.h"

#include <cmath>

#include "world/world.h"

namespace {

const float MIN_DEPTH = 0.5f;
const float SCREEN_HALF = 240.0f;
const float SCREEN_CENTRE_X = 320.0f;
const float PI = 3.14159265358979f;

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

int32_t world_cb_project_to_hud(void* user, const float point[3], float screen[2], float* size) {
  const World* w = (const World*)user;
  if (!w || !point) return 0;
  // The pose: position, right, forward, up, field of view in degrees.
  const float* pose = w->camera_pose;
  const float d[3] = {point[0] - pose[0], point[1] - pose[1], point[2] - pose[2]};
  const float depth = dot(pose + 6, d);
  if (!(depth >= MIN_DEPTH)) return 0;
  const float k = 1.0f / (std::tan(pose[12] * PI / 360.0f) * depth);
  if (screen) {
    screen[0] = SCREEN_CENTRE_X + SCREEN_HALF * k * dot(pose + 3, d);
    screen[1] = SCREEN_HALF * (1.0f - k * dot(pose + 9, d));
  }
  if (size) *size = SCREEN_HALF * k;
  return 1;
}
