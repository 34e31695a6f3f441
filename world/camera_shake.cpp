/*
 * Runs view shakes in slots the caller owns. Starting one stores a curve, a scale and two
 * pseudo-random phases, ticking moves its clock on, and applying sums the running slots into two
 * angles that turn the camera basis. A finished slot is not cleared: it stops counting once its
 * elapsed time reaches the curve's length. Curves are held by pointer, so they must outlive their
 * slots.
 */
#include "world/camera_shake.h"

#include <cmath>
#include <cstring>

namespace {

const float TWO_PI = 6.2831855f;

// The product needs 64 bits, and a state of 0 would stay 0 for good, so it counts as 1 and gives
// 16807.
uint32_t park_miller(uint32_t state) {
  uint64_t s = ((uint64_t)(state ? state : 1u) * 16807u) % 2147483647u;
  return (uint32_t)s;
}

float max2(float a, float b) { return a > b ? a : b; }

const float NEAR_DISTANCE = 100.0f;
const float FAR_DISTANCE = 800.0f;
const float FAR_WEIGHT = 0.2f;
// (1 - 0.2) / (800 - 100), so the slope meets FAR_WEIGHT without a jump; at 450 units the weight
// is 0.6.
const float WEIGHT_PER_UNIT = 0.00114286f;

int running(const CameraShake* s) { return s->curve && s->elapsed < s->curve->length; }

float distance_weight(const float* a, const float* b) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d < NEAR_DISTANCE) return 1.0f;
  if (d > FAR_DISTANCE) return FAR_WEIGHT;
  return 1.0f - (d - NEAR_DISTANCE) * WEIGHT_PER_UNIT;
}

// Turns rows u and v of the basis by angle a in their plane.
void turn_rows(float* u, float* v, float a) {
  float c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < 3; i++) {
    float x = u[i], y = v[i];
    u[i] = c * x + s * y;
    v[i] = -s * x + c * y;
  }
}

void normalise(float* v) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f)
    for (int i = 0; i < 3; i++) v[i] /= len;
}

}  // namespace

void cam_shake_start(CameraShake* slot, const ShakeCurve* curve, const float* position, float scale,
                     int only_if_stronger, uint32_t* state) {
  if (!slot || !curve || !state) return;
  if (only_if_stronger && slot->curve && slot->elapsed < slot->curve->length) {
    const ShakeCurve* c = slot->curve;
    float t = c->length > 0 ? slot->elapsed / c->length : 0;
    // Compares amplitudes without the sine or the distance. A curve fading from 0.4 to 0 stands at
    // 0.2 halfway, so an opening of 0.1 is refused then.
    float running = max2(c->amp_a + t * c->amp_a_change, c->amp_b + t * c->amp_b_change) * slot->scale;
    float opening = max2(curve->amp_a, curve->amp_b) * scale;
    if (opening < running) return;
  }
  slot->curve = curve;
  slot->elapsed = 0;
  slot->scale = scale;
  if (position) memcpy(slot->position, position, sizeof slot->position);
  else memset(slot->position, 0, sizeof slot->position);
  uint32_t first = park_miller(*state);
  // The first draw is 0 when the state is a multiple of 2147483647.
  uint32_t second = first ? park_miller(first) : 16807u;
  slot->phase_a = (float)((double)first * (1.0 / 2147483648.0)) * TWO_PI;
  slot->phase_b = (float)((double)second * (1.0 / 2147483648.0)) * TWO_PI;
  *state = second;
}

void cam_shakes_tick(CameraShake* slots, int count, float dt) {
  for (int i = 0; i < count; i++)
    if (running(&slots[i])) slots[i].elapsed += dt;
}

void cam_shake_apply(const float* camera_position, const float* basis, const CameraShake* slots, int count,
                     float* out) {
  if (out != basis) std::memmove(out, basis, 9 * sizeof(float));
  float a = 0.0f, b = 0.0f;
  for (int i = 0; i < count; i++) {
    const CameraShake* s = &slots[i];
    if (!running(s)) continue;
    const ShakeCurve* c = s->curve;
    float w = distance_weight(camera_position, s->position);
    float t = c->length > 0.0f ? s->elapsed / c->length : 0.0f;
    a += w * s->scale * (c->amp_a + t * c->amp_a_change) * std::sin(c->freq_a * t + s->phase_a + c->phase_a_offset);
    b += w * s->scale * (c->amp_b + t * c->amp_b_change) * std::sin(c->freq_b * t + s->phase_b + c->phase_b_offset);
  }
  if (a == 0.0f && b == 0.0f) return;
  float* right = out;
  float* forward = out + 3;
  float* up = out + 6;
  turn_rows(right, forward, a);
  // Must follow the first turn, as it uses the forward row that turn has just changed.
  turn_rows(forward, up, b);
  if (std::fabs(right[2]) > 0.001f) {
    // Keep the horizon level: a horizontal right row, the forward row square to it.
    right[2] = 0.0f;
    normalise(right);
    float d = forward[0] * right[0] + forward[1] * right[1] + forward[2] * right[2];
    for (int k = 0; k < 3; k++) forward[k] -= d * right[k];
    normalise(forward);
    up[0] = right[1] * forward[2] - right[2] * forward[1];
    up[1] = right[2] * forward[0] - right[0] * forward[2];
    up[2] = right[0] * forward[1] - right[1] * forward[0];
  }
}
