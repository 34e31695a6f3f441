// The world of the current block as a whole: tearing it down, and the city's camera tuning set.
#pragma once
#include <cstdint>

#include "data/props.h"

struct WorldScene;
struct WorldFiles;

// Frees everything the scene owns (works on a partly built or all-zero scene) and clears it.
// The world modules other than people, the WorldFiles and the world loaded flag are left alone.
void world_destroy(WorldScene* scene);

// The "TwoTilts" set of the property file "camera": 0 with *out set when the set exists; -1
// when it does not (out is then the empty handle) or the file does not open (out untouched).
int32_t world_find_camera_set(WorldFiles* files, PropertySet* out);
