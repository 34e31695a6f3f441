// Cloth wind; see cloth_wind.h.
#include "model/cloth_wind.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdint>

namespace {

// The hash runs in unsigned arithmetic, so overflow wraps by definition. The masked v has 31 bits
// and is divided by 2^30, which puts the result in -1..1; k = 0 gives v = 1376312589 and about
// -0.28.
float lattice(int32_t k) {
  uint32_t n = (uint32_t)k;
  n ^= n << 13;
  uint32_t v = (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
  return 1.0f - (float)v / 1073741824.0f;
}

float smoothed(int32_t k) {
  return lattice(k) / 2 + lattice((int32_t)((uint32_t)k - 1u)) / 4 + lattice((int32_t)((uint32_t)k + 1u)) / 4;
}

float octave(float x) {
  // Integer part towards zero; far beyond the lattice's 32-bit range the pattern simply wraps.
  double t = std::trunc((double)x);
  int64_t wide = std::fabs(t) < 9.0e18 ? whole_as<int64_t>(t) : 0;
  int32_t i = (int32_t)(uint32_t)(uint64_t)wide;
  float f = x - (float)t;
  // An infinite or NaN x leaves no usable fraction; with f at 0 the result is the plain smoothed
  // value at i.
  if (!std::isfinite(f)) f = 0.0f;
  return smoothed(i) * (1.0f - f) + smoothed((int32_t)((uint32_t)i + 1u)) * f;
}

}  // namespace

float value_noise_1d(float x) {
  float sum = 0.0f, weight = 1.0f, scale = 1.0f;
  for (int o = 0; o < 6; o++) {
    sum += octave(x * scale) * weight;
    scale *= 2.0f;
    weight *= 0.5f;
  }
  return sum;
}

void cloth_wind_vector(const ClothWind* wind, float time, Vec3* out) {
  if (!wind || !out) return;
  float a = time + wind->time_offset;
  // The octave weights add up to 1.96875, so b is not held to 1 and phi can swing past max_angle.
  float b = std::fabs(value_noise_1d(wind->direction_frequency * a));
  float phi = wind->min_angle * (1.0f - b) + wind->max_angle * b;
  float g = std::fabs(value_noise_1d(wind->force_frequency * a)) * wind->horizontal_force;
  out->x = -std::sin(phi) * g;
  out->y = std::cos(phi) * g;
  out->z = std::fabs(value_noise_1d(wind->vertical_frequency * a)) * wind->vertical_force;
}
