// Wind for cloth: a smooth pseudo-random gust made from one-dimensional value noise.
#pragma once

#include "model/vec3.h"

// Wind tuning of one cloth (angles used directly as radians).
struct ClothWind {
  float direction_frequency;
  float horizontal_force;
  float force_frequency;
  float min_angle;
  float max_angle;
  float vertical_frequency;
  float vertical_force;
  float time_offset;
};

// Six octaves of smoothed lattice noise; roughly within -2..2.
float value_noise_1d(float x);
// The wind force at `time` seconds; nothing happens when either pointer is null.
void cloth_wind_vector(const ClothWind* wind, float time, Vec3* out);
