#include "tests/forge/forge_frontend_model.h"

#include "data/bundle.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_skeleton.h"

void forge_frontend_triangle_shape(ForgeBundle* fb, const std::string& name) {
  ForgePs2Submesh sm{};
  for (int k = 0; k < 3; k++) {
    ForgePs2Vertex v{};
    v.pos[0] = (float)k;
    v.pos[1] = (float)(k == 2);
    v.fourth = k == 2 ? 1.0f : 0.0f;
    v.normal[2] = 127;
    for (int c = 0; c < 4; c++) v.color[c] = 128;
    sm.vertices.push_back(v);
  }
  sm.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_COLORS;
  ForgeBytes header, bulk;
  forge_shape_ps2(0, {sm}, &header, &bulk);
  forge_bundle_add(fb, name, BUNDLE_STATIC_SHAPE, header, bulk);
}

void forge_frontend_model(ForgeBundle* fb, const std::string& model, const std::vector<std::string>& parts,
                          float root_x) {
  ForgeSkeleton fs;
  fs.with_poses = 1;
  const ForgeBone identity{-1, 0, {0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  ForgeBone root = identity;
  root.name = forge_bundle_string(fb, "Root");
  root.position[0] = root_x;
  fs.bones.push_back(root);
  for (const std::string& part : parts) {
    if (part == "-") continue;
    ForgeBone b = identity;
    b.parent = 0;
    b.name = forge_bundle_string(fb, part);
    b.position[0] = 1.0f;
    fs.bones.push_back(b);
  }
  forge_bundle_add(fb, model, BUNDLE_SKELETON, forge_skeleton_item(fs, 0));
  for (const std::string& part : parts) forge_frontend_triangle_shape(fb, model + "|" + (part == "-" ? "Base" : part));
}
