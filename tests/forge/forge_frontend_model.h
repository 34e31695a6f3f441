// A small model as the front-end's 3-D views load it: a skeleton item named for the model (a root
// bone and one bone per part, each part's bone one unit further along x than the root) and one
// static one-triangle shape "<model>|<part>" per part. Parts named "-" get no bone.
#pragma once
#include "tests/forge/forge_bundle.h"

#include <string>
#include <vector>

// Adds the model's items to the bundle. `root_x` is the root bone's rest position along x.
void forge_frontend_model(ForgeBundle* fb, const std::string& model, const std::vector<std::string>& parts,
                          float root_x = 0.0f);
// Adds one static one-triangle shape item of that name.
void forge_frontend_triangle_shape(ForgeBundle* fb, const std::string& name);

// The point of the unit globe (model axes: x right, y away from the viewer, z up) that the city
// select's globe turns towards the viewer for a "GlobeLocation" of these angles in degrees.
void forge_frontend_globe_point(const std::vector<float>& degrees, float out[3]);
// The globe model: a unit sphere "<model>|Earth" (ocean blue with green land bands, shaded by
// its normals) and, per city, a red marker "<model>|<city>" standing on the sphere at its place.
// No skeleton: every part hangs on the model itself.
void forge_frontend_globe(ForgeBundle* fb, const std::string& model, const std::vector<std::string>& cities,
                          const std::vector<std::vector<float>>& places);
// A card's 3-D model: a flat square plate "<model>|Plate" of `half` units either side of its
// centre across x and z, `depth` units away from the viewer, in one colour (PS2 colour bytes).
void forge_frontend_card_model(ForgeBundle* fb, const std::string& model, float half, float depth,
                               const unsigned char color[4]);
