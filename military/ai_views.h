// What the host tells the AI manager every frame: one record per monster and one per building
// (at most 64), borrowed by the manager for the duration of its update.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/vec3.h"

#define AI_MAX_BUILDINGS 64

// What the host tells the manager of each monster every frame.
struct AiMonsterInfo {
  Vec3 position;
  float heading;               // radians
  const char* move_name;       // its current move or reaction, may be null
  int32_t on_building;         // hangs on a building face
  const float (*spheres)[4];   // body spheres: centre and radius
  int32_t sphere_count;
  Vec3 box_min;                // used without spheres
  Vec3 box_max;                // z the top
  Vec3 aim_point;              // where weapons aim
};

// What the host tells the manager of each building every frame (at most 64).
struct AiBuildingInfo {
  Vec3 centre;
  Vec3 box_min;
  Vec3 box_max;
  int32_t front_columns;
  int32_t floors;
  float top;
  int32_t present;             // its state is not 0
  int32_t coming_down;         // 1 once it has begun to lose storeys or to collapse
  int32_t gone;                // its state is 0
  float health_ratio;
  PropertySet set;             // where its "VolumeTrigger|%s" sets are
};
