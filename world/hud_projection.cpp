/*
 * Turns a world point into a place and a scale on the virtual 640 x 480 screen. The callback
 * builds the frame's view from the World and hands it to the general projection, which picks a
 * basis, takes the depth along forward and divides by it. A null camera or point, or one too
 * close, gives 0 and leaves the outputs alone.
 */
#include "world/hud_projection.h"

#include <cmath>
#include <cstring>

#include "render/renderer.h"
#include "world/world.h"
#include "world/world_cameras.h"

namespace {

const float MIN_DEPTH = 0.5f;
const float SCREEN_HALF = 240.0f;
const float SCREEN_CENTRE_X = 320.0f;
const float PI = 3.14159265358979f;

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

int32_t world_project_to_view(const RenderCamera* c, const float point[3], float screen[2], float* size) {
  if (!c || !point) return 0;
  float r[3], f[3], u[3];
  if (c->explicit_basis) {
    std::memcpy(r, c->right, sizeof r);
    std::memcpy(f, c->forward, sizeof f);
    std::memcpy(u, c->up, sizeof u);
  } else {
    f[0] = std::cos(c->yaw) * std::cos(c->pitch);
    f[1] = std::sin(c->yaw) * std::cos(c->pitch);
    f[2] = std::sin(c->pitch);
    // Looking straight up or down the flat forward vanishes; its limit is the yaw's right.
    const float flat = std::sqrt(f[0] * f[0] + f[1] * f[1]);
    if (flat > 0.0f) {
      r[0] = f[1] / flat, r[1] = -f[0] / flat;
    } else {
      r[0] = std::sin(c->yaw), r[1] = -std::cos(c->yaw);
    }
    r[2] = 0.0f;
    u[0] = r[1] * f[2] - r[2] * f[1];
    u[1] = r[2] * f[0] - r[0] * f[2];
    u[2] = r[0] * f[1] - r[1] * f[0];
  }
  const float d[3] = {point[0] - c->x, point[1] - c->y, point[2] - c->z};
  const float depth = dot(f, d);
  // Written as a negation so that a NaN depth is refused too; it also keeps the division below
  // away from zero.
  if (!(depth >= MIN_DEPTH)) return 0;
  // fov * PI / 360 is half the angle in radians. With 90 degrees and depth 10, k is 0.1: one unit
  // covers 24 pixels, and a point 2 units to the right lands at x = 368.
  const float k = 1.0f / (std::tan(c->fov * PI / 360.0f) * depth);
  if (screen) {
    screen[0] = SCREEN_CENTRE_X + SCREEN_HALF * k * dot(r, d);
    screen[1] = SCREEN_HALF * (1.0f - k * dot(u, d));
  }
  if (size) *size = SCREEN_HALF * k;
  return 1;
}

int32_t world_cb_project_to_hud(void* user, const float point[3], float screen[2], float* size) {
  const World* w = (const World*)user;
  if (!w || !point) return 0;
  RenderCamera view{};
  world_camera_view(w, &view);
  return world_project_to_view(&view, point, screen, size);
}
