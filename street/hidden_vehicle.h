// The journey of the block's hidden vehicle, kept by the running game from one block to the
// next of a level (the traffic module saves and continues it).
#pragma once
#include <cstdint>

#include "model/vec3.h"

struct HiddenVehicleState {
  int32_t present;
  Vec3 start;
  Vec3 target;
  float t;
  float speed;
  float tick_accumulator;
  int32_t horn_cooldown;
};
