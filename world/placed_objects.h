// Placed world objects of a block: moving an object with the instances linked to it, and
// showing another model in its place.
#pragma once

#include "model/math.h"

struct ModelNameIndex;
struct WorldScene;

// Moves a placed object's shown instance and up to four linked instances to the placement
// and gives them the hidden flag; rows outside the table, or whose shown instance is, are
// ignored.
void world_object_set_transform(WorldScene* scene, int row, const Mat4* placement, int hidden);
// Shows another model in a placed object's place: 0, or -1 with nothing changed (a row outside
// the table, no model index, a null name or a model not found, which is not counted).
int world_object_swap_model(const ModelNameIndex* models, WorldScene* scene, int row, const char* name);
