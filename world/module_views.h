// What the event dispatcher tells the world modules about the monsters and the buildings each
// step: one view per monster in play, in player order, and one per building of the block, in
// building order (at most 64). The modules read them during their update only.
#pragma once
#include <cstdint>

#include "model/vec3.h"

#define MODULE_MAX_MONSTER_VIEWS 4
#define MODULE_MAX_BUILDING_VIEWS 64

struct ModuleMonsterView {
  Vec3 position;              // z up
  float heading;              // radians
  const char* move_name;      // the monster's current move, may be null
  int32_t mode;               // movement mode
  const float (*spheres)[4];  // body spheres in world space (x, y, z, radius)
  int32_t sphere_count;
  Vec3 box_min;               // position less the collision radius in x and y, at the feet
  Vec3 box_max;               // position plus the radius; z the feet plus twice the half height
  Vec3 spine_point;           // x, y of its spine node (else its position), z its z + 6
};

struct ModuleBuildingView {
  Vec3 box_min;
  Vec3 box_max;               // z is the building's current top
  int32_t front_columns;
  int32_t side_columns;
  int32_t storeys;            // standing storeys
  int32_t rubble;             // 1 in rubble
  int32_t falling;            // 1 while it cracks, shakes or falls
};
