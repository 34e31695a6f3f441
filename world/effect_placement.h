// Effect frames on the nodes of a military unit's model and of a boss part's model: the
// node's matrix from the attachments (the unit or AI band), falling back to the owner's own
// orientation and position when the node is not found.
#pragma once
#include <cstdint>

#include "model/math.h"
#include "model/vec3.h"

struct World;

// Each axis column of the matrix normalised; an axis of length 0.000001 or less becomes its
// unit axis.
void world_effect_axes(const Mat4* m, float frame[9]);

// What the effect placement reads of a unit: its name (null: "?"), its own orientation (three
// axes, not normalised) and its position.
struct UnitPlacement {
  const char* name;
  float axes[9];
  float position[3];
};

// The frame (three axes) and the point offset along them, on node `node` of the unit's model;
// on the unit itself for a negative node or one not found.
void world_effect_node_frame(World* w, int unit_index, const UnitPlacement* unit, int node, Vec3 offset,
                             float frame[9], Vec3* position);
// The same on a boss part's node (by name, else by index), for AI object `actor` with its name
// (for the trace) and world matrix, which stands in when neither node is asked for or found.
void bosses_find_effect_node(World* w, int actor, const char* name, const Mat4* object, const char* node_name,
                             int node, Vec3 offset, Vec3* position, float frame[9]);
