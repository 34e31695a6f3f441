// The world bundle of the sample data set: a textured ground shape and two static models
// with their materials and textures, enough to build a scene and draw it.
//
// Models (shape items named "<model>|<node>" are not used here, the items are named after
// the model alone):
//   "ground": a flat square of FORGE_WORLD_GROUND_HALF units either side of the origin at
//             z = 0 in 10 x 10 tiles, facing up, material "ground_mat" with the texture "ground_tex";
//   "crate":  a cube of FORGE_WORLD_CRATE_SIZE units centred on its origin, facing out,
//             material "crate_mat" with the texture "crate_tex";
//   "tower":  a box 10 x 10 x 60 units standing on its origin, material "tower_mat" with
//             the texture "tower_tex";
//   "sky":    a box of 50000 units either side of its origin facing in (the renderer draws
//             sky boxes at 1/100 around the camera), material "sky_mat", texture "sky_tex".
// Every texture is one solid colour (below), every material white and opaque. The crate and
// the tower store their bounding spheres (the crate's about its centre, the tower's about its
// middle at z = 30). Then the building art of forge_buildings.h, the person model of
// forge_people.h, the vehicles of forge_traffic.h, the street objects' models of
// forge_street.h, the boss models of forge_bosses.h, the units' models of forge_units.h and the
// rail models of forge_rail.h.
#pragma once
#include <array>
#include <cstdint>

#include "tests/forge/forge_io.h"

#include <string>
#include <vector>

#define FORGE_WORLD_GROUND_HALF 500.0f
#define FORGE_WORLD_GROUND_TILES 10  // per side: the ground has 2 x 10 x 10 triangles
#define FORGE_WORLD_CRATE_SIZE 10.0f

extern const uint8_t FORGE_WORLD_GROUND_RGB[3];
extern const uint8_t FORGE_WORLD_CRATE_RGB[3];
extern const uint8_t FORGE_WORLD_TOWER_RGB[3];
extern const uint8_t FORGE_WORLD_SKY_RGB[3];

// The whole bundle file, little-endian.
ForgeBytes forge_sample_world_bundle();

struct ForgeBundle;
// A PS2 32-bit texture item of `width` x `height` RGBA pixels (alpha 0..128), rows top first.
void forge_world_add_texture(ForgeBundle* fb, const std::string& name, int width, int height, const ForgeBytes& rgba);
// A box model "<model>" from lo to hi, faces out, with material "<model>_mat" and a texture
// "<model>_tex" of one colour.
void forge_world_add_box(ForgeBundle* fb, const std::string& model, const float lo[3], const float hi[3],
                         const uint8_t rgb[3]);
// A model "<model>" of several such boxes (each lo x, y, z then hi x, y, z) in one colour.
void forge_world_add_boxes(ForgeBundle* fb, const std::string& model, const std::vector<std::array<float, 6>>& boxes,
                           const uint8_t rgb[3]);
