// The backdrop: for one named block, the rubble boxes of its central buildings set 36 units
// back, which the flow director's callbacks load when a block begins and ask for a target point
// on top of one of them. Its randomness comes from a minimal-standard generator of its own.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/vec3.h"

#define BACKDROP_MAX_BUILDINGS 16
#define BACKDROP_READ_MAX 64        // "BuildingInstance|" entries read
#define BACKDROP_DEPTH 36.0f

struct BackdropBuilding {
  float x, y, z;     // left edge + 2.5 x columns; -36 (back row: back-row offset - 36); 0
  Vec3 box_min;      // of the rubble model, relative to (x, y, z)
  Vec3 box_max;
};

struct Backdrop {
  BackdropBuilding buildings[BACKDROP_MAX_BUILDINGS];
  int32_t count;
  uint32_t seed;     // 31-bit state of the backdrop's own generator
};

// What loading asks of its host: a set by name, and a model's bounds (0 when found).
struct BackdropHost {
  PropertySet (*find_set)(void* user, const char* set_name);
  int (*model_bounds)(void* user, const char* model, Vec3* out_min, Vec3* out_max);
  void* user;
};

void backdrop_clear(Backdrop* backdrop);
// seed = value mod (2^31 - 1), 1 when that is 0.
void backdrop_set_seed(Backdrop* backdrop, uint32_t value);
// Empties the backdrop; when enabled and the block set is not empty, loads the block's central
// buildings that have a rubble model (at most 16). The count.
int backdrop_load(Backdrop* backdrop, PropertySet block, int enabled, const BackdropHost* host);
// A point on top of one of the boxes within radius of the point, at most radius away from it:
// 1 and *out, or 0 when no box is near.
int backdrop_collide(Backdrop* backdrop, const Vec3* point, float radius, Vec3* out);
