// A world bundle the size of a city block's models, for speed measurements and for the
// renderer's sorting and merging tests: building templates of several parts and materials,
// props of a few kinds, and a monster stand-in.
//
// Models (every shape item is named "<model>|<part>", so a model spawns one draw item per
// part):
//   "building_<t>" for t below FORGE_BLOCK_BUILDING_TEMPLATES: FORGE_BLOCK_BUILDING_PARTS
//       parts: a body box of 20 x 20 x (30 + 10 t) units standing on its origin, a roof slab,
//       window bands on the front and back, and an awning; each part with its own material
//       (body and roof shared by every template, windows and awning the template's own);
//   "prop_<k>" for k below FORGE_BLOCK_PROP_KINDS: FORGE_BLOCK_PROP_PARTS parts, a post and
//       a box on top, 2 to 4 units across;
//   "monster": FORGE_BLOCK_MONSTER_PARTS boxes, a body 12 units tall with limbs;
//   "ground": a flat square of 1000 units either side of the origin in 20 x 20 tiles;
//   "plate_<k>" for k below FORGE_BLOCK_PLATES: one part, a plate 10 units wide, 0.2 deep and
//       10 high, 2 units above its origin, the same for each, in red (k 0) or blue (k 1) of a
//       material of its own (plate_mat_0 before plate_mat_1).
// Every texture is 8 x 8 of one solid colour, every material white and opaque; one window
// material is alpha-tested, one awning material is translucent (alpha 0.5).
#pragma once
#include "tests/forge/forge_io.h"

enum {
  FORGE_BLOCK_BUILDING_TEMPLATES = 5,
  FORGE_BLOCK_BUILDING_PARTS = 5,
  FORGE_BLOCK_PROP_KINDS = 4,
  FORGE_BLOCK_PROP_PARTS = 3,
  FORGE_BLOCK_MONSTER_PARTS = 6,
  FORGE_BLOCK_PLATES = 2,
};

ForgeBytes forge_block_world_bundle();

struct RenderScene;
// The block's sky light for a scene of this bundle: a grey ambient, one directional light from
// above and to the side, and grey-blue fog between the two distances.
void forge_block_scene_lights(RenderScene* scene, float fog_start, float fog_end);
