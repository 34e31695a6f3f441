// Model instances: spawning by name into an instance table, node matrices, model bounds and
// clip lengths, on bundles written by the forge.
#include "tests/model/instance_fixture.h"

#include "common/whole_number.h"
#include "tests/forge/hostile_numbers.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

TEST(Instances, SpawnByNameSharesMeshesAndCountsMisses) {
  ForgeBundle fb;
  build_models(&fb);
  InstanceFixture f;
  f.open(fb);
  struct Case {
    const char* name;
    int found;
  } cases[] = {
      {"box", 1}, {"BOX.QMK", 1}, {"Box.qmk", 1}, {".qmk", 0}, {"bo", 0}, {"plain", 1}, {"skinonly", 1}, {"", 0},
  };
  int misses = 0;
  for (const Case& c : cases) {
    int before = f.table->instance_count;
    int index = f.spawn(c.name);
    if (c.found) {
      EXPECT_EQ(index, before) << c.name;
    } else {
      EXPECT_EQ(index, -1) << c.name;
      misses++;
    }
    EXPECT_EQ(f.scene->not_found_count, misses) << c.name;
  }
  // Three spawns of "box" made two meshes once; "plain" and "skinonly" one each.
  EXPECT_EQ(f.table->mesh_count, 4);
  EXPECT_EQ(f.table->draw_item_count, 3 * 2 + 1 + 1);
  const DrawItem* d = f.table->draw_items;
  EXPECT_EQ(d[0].mesh, d[2].mesh);
  EXPECT_EQ(d[1].mesh, d[3].mesh);
  EXPECT_EQ(d[0].node, -1);
  EXPECT_EQ(d[1].node, 1);  // "box|hand" hangs on "Hand"
  EXPECT_EQ(d[6].node, -1);  // "plain" has no skeleton
  EXPECT_EQ(f.table->meshes[d[0].mesh].bundle, &f.bundle);
  EXPECT_EQ(f.table->meshes[d[0].mesh].list.mesh_count, 1u);

  // Growth keeps earlier instances: spawn past the first capacity.
  for (int i = 0; i < 300; i++) ASSERT_GE(f.spawn("plain", (float)i), 0);
  EXPECT_EQ(f.table->instance_capacity, 512);
  EXPECT_EQ(f.table->instances[f.table->instance_count - 1].world_matrix.m[12], 299.0f);
  EXPECT_EQ(f.table->mesh_count, 4);
}

// A model's shapes are found wherever they lie among other items, in item order, whatever the
// case of their names; of two skeletons of the model's name the first one is built.
TEST(Instances, ShapesAndSkeletonInItemOrderAmongOtherModels) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  uint32_t root = forge_bundle_string(&fb, "Root"), door = forge_bundle_string(&fb, "Door");
  const char* const shapes[] = {"Car", "truck", "CAR|Door", "Truck|Bed", "car|Wheel", "cargo", "car"};
  for (int i = 0; i < 7; i++) add_shape(&fb, shapes[i], BUNDLE_STATIC_SHAPE, triangle(0, 1, (float)i));
  ForgeSkeleton first{}, second{};
  first.bones = {ForgeBone{-1, root, {0, 0, 0}, {0, 0, 0, 1}, {}}, ForgeBone{0, door, {0, 0, 1}, {0, 0, 0, 1}, {}}};
  second.bones = {ForgeBone{-1, root, {0, 0, 0}, {0, 0, 0, 1}, {}}};
  forge_bundle_add(&fb, "CAR", BUNDLE_SKELETON, forge_skeleton_item(first, 0));
  forge_bundle_add(&fb, "car", BUNDLE_SKELETON, forge_skeleton_item(second, 0));
  InstanceFixture f;
  f.open(fb);
  int car = f.spawn("Car.qmk");
  ASSERT_GE(car, 0);
  EXPECT_EQ(f.table->instances[car].skeleton.bone_count, 2u);
  ASSERT_EQ(f.table->draw_item_count, 4);
  const float want_z[4] = {0, 2, 4, 6};  // the items "Car", "CAR|Door", "car|Wheel", "car"
  for (int k = 0; k < 4; k++) {
    const ShapeMesh* m = &f.table->meshes[f.table->draw_items[k].mesh].list.meshes[0];
    EXPECT_EQ(m->positions[2], want_z[k]) << k;
  }
  EXPECT_EQ(f.table->draw_items[1].node, 1);  // "Door"
  EXPECT_EQ(f.table->draw_items[2].node, -1);  // no "Wheel" node
  EXPECT_GE(f.spawn("TRUCK"), 0);
  EXPECT_EQ(f.table->draw_item_count, 6);
  EXPECT_EQ(f.spawn("ca"), -1);
}

TEST(Instances, LongNamesCompareByTheirFirst63Characters) {
  std::string long_name(70, 'm');
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  add_shape(&fb, long_name + "x", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0));
  InstanceFixture f;
  f.open(fb);
  EXPECT_GE(f.spawn((std::string(63, 'M') + "zzz").c_str()), 0);
}

TEST(Instances, SkeletonNodesAndNodeMatrices) {
  ForgeBundle fb;
  build_models(&fb);
  InstanceFixture f;
  f.open(fb);
  int box = f.spawn("box", 10, 0, 0);
  int plain = f.spawn("plain");
  ASSERT_GE(box, 0);
  const ModelInstance& bi = f.table->instances[box];
  EXPECT_EQ(bi.skeleton.bone_count, 2u);
  ASSERT_NE(bi.node_matrices, nullptr);
  EXPECT_EQ(bi.own_clip_active, 0);  // the still bind clip only shapes the rest pose
  EXPECT_EQ(f.table->instances[plain].skeleton.bone_count, 0u);
  EXPECT_EQ(f.table->instances[plain].node_matrices, nullptr);

  // Node matrix = world matrix x model-space node matrix.
  mat4_identity(&f.table->instances[box].node_matrices[1]);
  f.table->instances[box].node_matrices[1].m[14] = 2.0f;
  Mat4 out;
  ASSERT_EQ(instance_node_matrix(f.table, box, "HAND", 0, &out), 0);
  EXPECT_FLOAT_EQ(out.m[12], 10.0f);
  EXPECT_FLOAT_EQ(out.m[14], 2.0f);
  ASSERT_EQ(instance_node_matrix(f.table, box, nullptr, 1, &out), 0);
  EXPECT_FLOAT_EQ(out.m[14], 2.0f);
  EXPECT_EQ(instance_node_matrix(f.table, box, "Foot", 0, &out), -1);
  EXPECT_EQ(instance_node_matrix(f.table, box, nullptr, 2, &out), -1);
  EXPECT_EQ(instance_node_matrix(f.table, plain, nullptr, 0, &out), -1);
  EXPECT_EQ(instance_node_matrix(f.table, 99, nullptr, 0, &out), -1);
}

TEST(Instances, NodeWorldPositionFromTheRestPose) {
  // "arm": a root turned a quarter about z and raised by 1, node 1 two units along its x, node
  // 2 one unit further along node 1's x; placed 10 along x. The rest rotations turn as the
  // poses' node matrices do (mat4_from_quat_translation): this one takes x to -y.
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "zero");
  uint32_t names[3] = {forge_bundle_string(&fb, "Root"), forge_bundle_string(&fb, "Upper"),
                       forge_bundle_string(&fb, "Lower")};
  add_shape(&fb, "arm", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0));
  const float h = std::sqrt(0.5f);
  ForgeSkeleton sk{};
  sk.with_poses = 1;
  sk.bones = {ForgeBone{-1, names[0], {0, 0, 1}, {0, 0, h, h}, {}}, ForgeBone{0, names[1], {2, 0, 0}, {0, 0, 0, 1}, {}},
              ForgeBone{1, names[2], {1, 0, 0}, {0, 0, 0, 1}, {}}};
  forge_bundle_add(&fb, "arm", BUNDLE_SKELETON, forge_skeleton_item(sk, 0));
  InstanceFixture f;
  f.open(fb);
  int arm = f.spawn("arm", 10, 0, 0);
  ASSERT_GE(arm, 0);
  const ModelInstance* inst = &f.table->instances[arm];
  struct Case {
    int node;
    int result;
    float at[3];
  } cases[] = {{0, 0, {10, 0, 1}}, {1, 0, {10, -2, 1}}, {2, 0, {10, -3, 1}}, {3, -1, {}}, {-1, -1, {}}};
  for (const Case& c : cases) {
    float p[3] = {-7, -7, -7};
    EXPECT_EQ(instance_node_world_position(inst, c.node, p), c.result) << c.node;
    if (c.result != 0) continue;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], c.at[k], 1e-5) << c.node << " " << k;
  }
  // A model without a skeleton has no nodes.
  add_shape(&fb, "plain", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0));
  InstanceFixture g;
  g.open(fb);
  int plain = g.spawn("plain");
  ASSERT_GE(plain, 0);
  float p[3];
  EXPECT_EQ(instance_node_world_position(&g.table->instances[plain], 0, p), -1);
}

TEST(Instances, BoundsAndClipLengths) {
  ForgeBundle fb;
  build_models(&fb);
  InstanceFixture f;
  f.open(fb);
  Vec3 lo, hi;
  ASSERT_EQ(model_bounds_box(&f.models, "box", &lo, &hi), 0);
  EXPECT_FLOAT_EQ(lo.x, -1.0f);
  EXPECT_FLOAT_EQ(hi.x, 2.0f);
  EXPECT_FLOAT_EQ(hi.y, 1.0f);
  EXPECT_FLOAT_EQ(hi.z, 5.0f);
  EXPECT_EQ(model_bounds_box(&f.models, "skinonly", &lo, &hi), -1);
  EXPECT_EQ(lo.x, 1e30f);
  EXPECT_EQ(hi.x, -1e30f);
  EXPECT_EQ(model_bounds_box(&f.models, nullptr, &lo, &hi), -1);

  // Radius 2 at the origin and radius 1 at x = 3 merge into radius 3 centred at x = 1.
  Vec3 c;
  float r = 0;
  ASSERT_EQ(model_bounds_sphere(&f.models, "box", &c, &r), 0);
  EXPECT_FLOAT_EQ(r, 3.0f);
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_EQ(model_bounds_sphere(&f.models, "skinonly", &c, &r), -1);

  EXPECT_FLOAT_EQ(anim_clip_length(&f.models, "BOX_WALK", nullptr), 1.5f);
  EXPECT_FLOAT_EQ(anim_clip_length(&f.models, "no_such_clip", "box"), 2.0f);
  EXPECT_FLOAT_EQ(anim_clip_length(&f.models, "box_bind", nullptr), 0.0f);  // a bind clip is not found by name
  EXPECT_FLOAT_EQ(anim_clip_length(&f.models, nullptr, nullptr), 0.0f);
}

TEST(Instances, SphereMergeKeepsTheLargerOrEqualSphere) {
  struct Case {
    float a[4], b[4];
    float want_centre_x, want_radius;
  } cases[] = {
      {{1, 0, 0, 4}, {1, 0, 0, 4}, 1, 2},    // equal spheres
      {{0, 0, 0, 25}, {1, 0, 0, 1}, 0, 5},   // the second inside the first
      {{1, 0, 0, 1}, {0, 0, 0, 25}, 0, 5},   // the first inside the second
  };
  for (const Case& k : cases) {
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    add_shape(&fb, "ball", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0), k.a);
    add_shape(&fb, "ball|x", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0), k.b);
    InstanceFixture f;
    f.open(fb);
    Vec3 c;
    float r = 0;
    ASSERT_EQ(model_bounds_sphere(&f.models, "ball", &c, &r), 0);
    EXPECT_FLOAT_EQ(c.x, k.want_centre_x);
    EXPECT_FLOAT_EQ(r, k.want_radius);
  }
}

// A stored sphere whose centre or squared radius is no number, endless or far beyond any model
// merges with a real one into a sphere of finite place and length within the data's distances.
TEST(Instances, HostileStoredSpheresMergeIntoAFiniteOne) {
  for (float v : HOSTILE_FLOATS)
    for (int field = 0; field < 4; field++) {
      SCOPED_TRACE(testing::Message() << "field " << field << " " << v);
      float a[4] = {1, 0, 0, 4}, b[4] = {0, 2, 0, 1};
      b[field] = v;
      ForgeBundle fb;
      forge_bundle_init(&fb, 0);
      add_shape(&fb, "ball", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0), a);
      add_shape(&fb, "ball|x", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0), b);
      InstanceFixture f;
      f.open(fb);
      Vec3 c;
      float r = 0;
      ASSERT_EQ(model_bounds_sphere(&f.models, "ball", &c, &r), 0);
      for (float x : {c.x, c.y, c.z}) EXPECT_LE(std::fabs(x), DATA_DISTANCE_MAX);
      EXPECT_TRUE(std::isfinite(r) && r >= 2.0f);
    }
}

// The kept grouping of the draw items by instance is the one a fresh scan makes, through items
// and instances added after a grouping, items of no instance, and a table freed and refilled to
// the same counts.
TEST(Instances, KeptItemGroupingIsAFreshOne) {
  InstanceTable t = {};
  static SkinState* const skinned = (SkinState*)&t;  // only compared with null
  auto add_instances = [&](int n) {
    for (int k = 0; k < n; k++) {
      ASSERT_EQ(instance_table_grow_instances(&t), 0);
      std::memset(&t.instances[t.instance_count++], 0, sizeof(ModelInstance));
    }
  };
  auto add_item = [&](int32_t instance, bool skin) {
    ASSERT_EQ(instance_table_grow_draw_items(&t), 0);
    DrawItem* d = &t.draw_items[t.draw_item_count++];
    std::memset(d, 0, sizeof *d);
    d->instance = instance;
    d->skin = skin ? skinned : nullptr;
  };
  auto expect_fresh = [&](const char* step) {
    ASSERT_EQ(instance_table_item_index(&t), 0) << step;
    for (int32_t i = 0; i < t.instance_count; i++) {
      std::vector<int32_t> want;
      uint8_t want_skin = 0;
      for (int32_t d = 0; d < t.draw_item_count; d++)
        if (t.draw_items[d].instance == i) want.push_back(d), want_skin |= t.draw_items[d].skin != nullptr;
      std::vector<int32_t> got(t.items_by_instance + t.items_first[i], t.items_by_instance + t.items_first[i + 1]);
      EXPECT_EQ(got, want) << step << " instance " << i;
      EXPECT_EQ(t.items_skinned[i], want_skin) << step << " instance " << i;
    }
  };
  add_instances(3);
  for (auto [instance, skin] : {std::pair{2, false}, {0, false}, {-1, true}, {2, true}, {7, true}, {0, false}})
    add_item(instance, skin);
  expect_fresh("first");
  expect_fresh("unchanged");
  add_item(1, true);
  expect_fresh("an item more");
  add_instances(2);
  expect_fresh("instances more");
  add_item(4, false);
  add_item(3, true);
  expect_fresh("items of the new instances");
  for (int32_t d = 0; d < t.draw_item_count; d++) t.draw_items[d].skin = nullptr;  // not real skins
  instance_table_free(&t);
  add_instances(5);  // the counts of the freed table, other items
  for (int k = 0; k < 9; k++) add_item(4 - k % 5, k == 8);
  expect_fresh("refilled");
  for (int32_t d = 0; d < t.draw_item_count; d++) t.draw_items[d].skin = nullptr;
  instance_table_free(&t);
}

}  // namespace
