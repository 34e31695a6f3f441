// A monster given a velocity in the air, `height` units above the ground: the steps of 1/30 s
// it takes to come down (at most `most`), its velocity left as it lands.
#pragma once
#include "monster/motion.h"

inline int steps_to_land(float velocity[3], float height, int most) {
  float position[3] = {0.0f, 0.0f, height};
  int steps = 0;
  for (; steps < most && position[2] > 0.0f; steps++) motion_air_step(velocity, position, 1.0f / 30.0f, 0);
  return steps;
}
