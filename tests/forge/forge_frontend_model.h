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
