#include "world/camera_shake.h"

#include <cstring>

namespace {

const float TWO_PI = 6.2831855f;

uint32_t park_miller(uint32_t state) {
  uint64_t s = ((uint64_t)(state ? state : 1u) * 16807u) % 2147483647u;
  return (uint32_t)s;
}

float max2(float a, float b) { return a > b ? a : b; }

}  // namespace

void cam_shake_start(CameraShake* slot, const ShakeCurve* curve, const float* position, float scale,
                     int only_if_stronger, uint32_t* state) {
  if (!slot || !curve || !state) return;
  if (only_if_stronger && slot->curve && slot->elapsed < slot->curve->length) {
    const ShakeCurve* c = slot->curve;
    float t = c->length > 0 ? slot->elapsed / c->length : 0;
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
  uint32_t second = first ? park_miller(first) : 16807u;
  slot->phase_a = (float)((double)first * (1.0 / 2147483648.0)) * TWO_PI;
  slot->phase_b = (float)((double)second * (1.0 / 2147483648.0)) * TWO_PI;
  *state = second;
}
