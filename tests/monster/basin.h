// A water basin for the monster tests: 20 wide and deep, centred at (x, 0), its water level 2
// above the street and its floor 3 below the level across the middle half.
#pragma once
#include "world/water.h"

inline WaterSurface* test_basin(float x) {
  WaterDef d{};
  d.columns = d.rows = 4;
  d.tile_size = 5.0f;
  d.floor_given = 1;
  d.floor_depth = -3.0f;
  d.floor_x_scale = d.floor_y_scale = 0.5f;
  d.origin[0] = x;
  d.origin[2] = 2.0f;
  return water_create(&d, nullptr, 0);
}
