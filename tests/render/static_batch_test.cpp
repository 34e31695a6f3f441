// Merged static geometry on the real backend (offscreen): a block of buildings and props drawn
// with its static items merged into batches gives the picture and the triangle count the items
// give drawn one by one, also after an item moves, is hidden or a model is swapped, with faces
// of two items in one plane, and with a translucent submesh ahead of merged geometry in the
// list, also when the list that holds translucent submeshes back for ambient occlusion cannot
// grow; and the batches are made again only when something they hold changed.
#include "render/static_batch.h"

#include "data/bundle.h"
#include "model/instance.h"
#include "data/material.h"
#include "common/mem_alloc.h"
#include "render/gtao.h"
#include "render/render_scene.h"
#include "render/renderer.h"
#include "tests/forge/forge_block_bundle.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int W = 320, H = 240;

// The merged and the one-by-one frames may differ at W * H / 500 pixels, for rounding: a merged
// item's corners are placed in the world once, on the CPU, where the one-by-one frame has the GL
// multiply each item's matrix into the view, and a pixel on a line where two faces cross or
// meet at an angle can fall to the other face. The block's frames differ at up to 88 such
// pixels whatever order the batches come in; faces that meet in one plane are drawn in list
// order (tested with two plates below).

Mat4 at(float x, float y, float z, float angle = 0.0f) {
  Mat4 m;
  mat4_from_z_rotation(&m, x, y, z, angle);
  return m;
}

// The block bundle's scene with its ground, lights and fog, a renderer bound to it and a street
// camera; nothing else spawned.
struct BlockBundleScene : ::testing::Test {
  ForgeGlWindow window{W, H};
  Bundle bundle{};
  ModelNameIndex models{};
  RenderScene* scene = nullptr;
  RenderState* renderer = nullptr;
  RenderCamera cam{};

  void SetUp() override {
    if (!window.ok) GTEST_SKIP() << "no GL context";
    ASSERT_EQ(forge_bundle_open(&bundle, forge_block_world_bundle()), 0);
    ASSERT_EQ(model_name_index_build(&models, &bundle), 0);
    scene = (RenderScene*)calloc(1, sizeof(RenderScene));
    scene->world_bundle = &bundle;
    scene->sky_instance = -1;
    forge_block_scene_lights(scene, 200.0f, 700.0f);
    Mat4 origin = at(0, 0, 0);
    scene->ground_instance = instance_spawn_model(&models, &scene->models, "ground", &origin, nullptr);
    renderer = render_create();
    render_bind_world(renderer, scene);
    cam.y = -60.0f;
    cam.z = 45.0f;
    cam.yaw = 1.5707963f;
    cam.pitch = -0.3f;
    cam.fov = 60.0f;
  }
  // A building whose awning alone stays in view, made large (54 units wide and 12 high, 50
  // units ahead), and a building 90 units tall behind it, seen from the street: the instance of
  // the building behind, or -1 when the scene is not as expected.
  int awning_before_a_tall_building() {
    Mat4 origin = at(0, 0, 0);
    const int awning_building = instance_spawn_model(&models, &scene->models, "building_2", &origin, nullptr);
    if (awning_building < 0) return -1;
    int awning_items = 0;
    for (int32_t i = 0; i < scene->models.draw_item_count; i++) {
      DrawItem* item = &scene->models.draw_items[i];
      if (item->instance != awning_building) continue;
      const SceneMesh* mesh = &scene->models.meshes[item->mesh];
      float rgba[4];
      mat_color(mesh->bundle, mesh->list.meshes[0].material, rgba);
      if (rgba[3] < 0.98f) {
        mat4_identity(&item->matrix);
        item->matrix.m[0] = 3.0f;
        item->matrix.m[10] = 20.0f;
        item->matrix.m[13] = -40.0f;
        awning_items++;
      } else {
        item->matrix = at(0, -5000, 0);  // out of view
      }
    }
    if (awning_items != 1) return -1;
    Mat4 tall = at(0, 0, 0);
    tall.m[10] = 3.0f;
    const int behind = instance_spawn_model(&models, &scene->models, "building_0", &tall, nullptr);
    cam.x = 0.0f, cam.y = -100.0f, cam.z = 66.0f, cam.pitch = 0.0f;
    return behind;
  }
  void TearDown() override {
    if (renderer) render_destroy(renderer);
    if (scene) instance_table_free(&scene->models);
    free(scene);
    model_name_index_free(&models);
    bundle_close(&bundle);
  }
  std::vector<unsigned char> draw(int merge_off) {
    renderer->merge_off = merge_off;
    int size[2] = {W, H};
    render_draw_frame(renderer, size, &cam, 0.0, 1);
    std::vector<unsigned char> px((size_t)W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  // Pixels that differ by more than the tolerance in any channel.
  static int differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 3)
      for (int c = 0; c < 3; c++)
        if (std::abs(a[i + c] - b[i + c]) > 3) {
          n++;
          break;
        }
    return n;
  }
  // The merged frame against the one-by-one frame of the scene as it stands: the same picture
  // and the same triangle count.
  void expect_same_picture() {
    std::vector<unsigned char> one_by_one = draw(1);
    const uint32_t triangles = render_triangle_count(renderer);
    std::vector<unsigned char> merged = draw(0);
    EXPECT_LE(differing(one_by_one, merged), W * H / 500);  // rounding, see the top
    EXPECT_EQ(render_triangle_count(renderer), triangles);
  }
  void move_instance(int instance, const Mat4& m) {
    for (int32_t i = 0; i < scene->models.draw_item_count; i++)
      if (scene->models.draw_items[i].instance == instance) scene->models.draw_items[i].matrix = m;
  }
};

// A block of 24 buildings (mirrored and unevenly scaled ones among them) and 60 props.
struct BlockScene : BlockBundleScene {
  std::vector<int> buildings;

  void SetUp() override {
    BlockBundleScene::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (int i = 0; i < 24; i++) {
      char name[32];
      std::snprintf(name, sizeof name, "building_%d", i % FORGE_BLOCK_BUILDING_TEMPLATES);
      Mat4 m = at(-150.0f + 50.0f * (float)(i % 6), 40.0f + 60.0f * (float)(i / 6), 0.0f, (float)(35 * i));
      if (i == 7) m.m[0] = -m.m[0], m.m[1] = -m.m[1], m.m[2] = -m.m[2];  // mirrored
      if (i == 9)
        for (int k = 0; k < 12; k++) m.m[k] *= (k % 4 == 2 || k >= 8) ? 1.5f : 0.8f;  // scaled unevenly
      buildings.push_back(instance_spawn_model(&models, &scene->models, name, &m, nullptr));
    }
    for (int i = 0; i < 60; i++) {
      char name[32];
      std::snprintf(name, sizeof name, "prop_%d", i % FORGE_BLOCK_PROP_KINDS);
      Mat4 m = at(-150.0f + 5.0f * (float)i, 10.0f + 3.0f * (float)(i % 4), 0.0f, (float)(20 * i));
      instance_spawn_model(&models, &scene->models, name, &m, nullptr);
    }
  }
};

TEST_F(BlockScene, MergedBatchesDrawTheSamePictureAsItemsOneByOne) {
  std::vector<unsigned char> one_by_one = draw(1);
  const uint32_t triangles = render_triangle_count(renderer);
  std::vector<unsigned char> merged = draw(0);
  const StaticBatches* sb = renderer->static_batches;
  ASSERT_NE(sb, nullptr);
  EXPECT_GT(sb->batch_count, 0u);
  EXPECT_LT(sb->batch_count, (uint32_t)scene->models.draw_item_count / 4);
  EXPECT_LE(differing(one_by_one, merged), W * H / 500);  // rounding, see the top
  EXPECT_EQ(render_triangle_count(renderer), triangles);
  // The translucent awning of template 2 and the alpha-tested windows of template 1 stay
  // with their items.
  EXPECT_GT(sb->residual_count, 0u);
}

// Views that see part of the block: the runs of a batch's items out of view are left out, as
// those items would be, and the visible ones drawn as ranges of its index list.
TEST_F(BlockScene, ItemsOutOfViewAreLeftOutWithTheSamePictureAndCount) {
  struct View {
    const char* name;
    float x, y, z, yaw, pitch;
  };
  const View views[] = {
      {"turned left", -60.0f, -20.0f, 30.0f, 2.4f, -0.2f},
      {"turned right", 60.0f, -20.0f, 30.0f, 0.7f, -0.2f},
      {"inside the block", 0.0f, 100.0f, 8.0f, 0.3f, 0.0f},
      {"from high above", 0.0f, 0.0f, 400.0f, 1.5707963f, -1.3f},
      {"from a corner", -200.0f, -40.0f, 60.0f, 0.6f, -0.3f},
      {"from behind", 120.0f, 300.0f, 50.0f, -2.2f, -0.25f},
  };
  draw(0);
  const StaticBatches* sb = renderer->static_batches;
  ASSERT_NE(sb, nullptr);
  EXPECT_GT(sb->cell_count, sb->batch_count);  // batches hold several items
  uint64_t merged_triangles = 0;
  for (uint32_t b = 0; b < sb->batch_count; b++) merged_triangles += sb->batches[b].shape.triangle_count;
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    cam.x = v.x, cam.y = v.y, cam.z = v.z, cam.yaw = v.yaw, cam.pitch = v.pitch;
    expect_same_picture();
  }
  // Seen from inside the block, whole items lie behind the camera.
  cam.x = 0.0f, cam.y = 100.0f, cam.z = 8.0f, cam.yaw = 0.3f, cam.pitch = 0.0f;
  draw(0);
  EXPECT_LT(render_triangle_count(renderer), merged_triangles);
}

TEST_F(BlockScene, ChangesAreFollowedAndMakeTheBatchesAgainOnlyWhenNeeded) {
  draw(0);
  const StaticBatches* sb = renderer->static_batches;
  ASSERT_NE(sb, nullptr);
  uint32_t made = sb->rebuilds;
  draw(0);
  EXPECT_EQ(sb->rebuilds, made);  // nothing changed

  // A building moves: merged again without it, drawn where it now stands.
  move_instance(buildings[3], at(-20.0f, 30.0f, 0.0f, 10.0f));
  expect_same_picture();
  EXPECT_EQ(sb->rebuilds, made + 1);
  // It moves on every frame from now on: drawn per item, no more rebuilds.
  move_instance(buildings[3], at(-10.0f, 30.0f, 0.0f, 20.0f));
  expect_same_picture();
  EXPECT_EQ(sb->rebuilds, made + 1);

  // A building hidden (a swapped model leaves its old instance hidden): gone from the
  // picture and from the items drawn one by one.
  scene->models.instances[buildings[0]].hidden = 1;
  expect_same_picture();
  for (uint32_t r = 0; r < sb->residual_count; r++)
    EXPECT_NE(scene->models.draw_items[sb->residual[r]].instance, buildings[0]);
  Mat4 m = at(-150.0f, 40.0f, 0.0f);
  int fresh = instance_spawn_model(&models, &scene->models, "building_4", &m, nullptr);
  ASSERT_GE(fresh, 0);
  expect_same_picture();

  // A mesh whose arrays are rewritten is drawn per item from then on.
  const DrawItem* item = &scene->models.draw_items[scene->models.draw_item_count - 1];
  scene->models.meshes[item->mesh].list.meshes[0].revision++;
  expect_same_picture();
}

// Two plates in one place, one red and one blue, each of its own material: their faces meet at
// one depth, where the one drawn first stays. In list order that is the first plate of the list;
// the batches, in the order of their materials, would draw the red one first. Where that is the
// list's order both stay merged; where it is not, both are drawn one by one, in list order. The
// plates stand at the origin unturned, so merged or not their corners are the same numbers:
// the two frames are the same to the pixel.
TEST_F(BlockBundleScene, CoplanarFacesOfTwoItemsShowTheOneFirstInTheList) {
  struct Case {
    const char* first;
    const char* second;
    bool merged;
    bool red;  // the plates' middle shows red (else blue), as the list order draws it
  };
  const Case cases[] = {{"plate_1", "plate_0", false, false}, {"plate_0", "plate_1", true, true}};
  cam.x = 0.0f, cam.y = -30.0f, cam.z = 7.0f, cam.pitch = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Mat4 origin = at(0, 0, 0);
    const int a = instance_spawn_model(&models, &scene->models, c.first, &origin, nullptr);
    const int b = instance_spawn_model(&models, &scene->models, c.second, &origin, nullptr);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::vector<unsigned char> one_by_one = draw(1);
    std::vector<unsigned char> merged = draw(0);
    EXPECT_EQ(differing(one_by_one, merged), 0);
    const size_t middle = ((size_t)(H / 2) * W + W / 2) * 3;
    EXPECT_EQ(merged[middle] > merged[middle + 2], c.red) << (int)merged[middle] << " " << (int)merged[middle + 2];
    const StaticBatches* sb = renderer->static_batches;
    for (int32_t i = 0; i < scene->models.draw_item_count; i++)
      if (scene->models.draw_items[i].instance == a || scene->models.draw_items[i].instance == b) {
        EXPECT_EQ(sb->merged[i] != 0, c.merged) << i;
      }
    scene->models.instances[a].hidden = 1;
    scene->models.instances[b].hidden = 1;
  }
}

// A translucent awning that writes depth (material alpha 0.5) comes first in the list, merged
// opaque geometry behind it later. In list order the awning is drawn over what lies behind it
// at its turn (the ground and the fog) and hides the building behind it; the merged building is
// drawn after it, in a segment of its own, so the picture is the same.
TEST_F(BlockBundleScene, ATranslucentSubmeshAheadOfMergedGeometryIsDrawnFirst) {
  const int behind = awning_before_a_tall_building();
  ASSERT_GE(behind, 0);

  gtao_set_options(0, 4.0f);
  expect_same_picture();
  const StaticBatches* sb = renderer->static_batches;
  ASSERT_NE(sb, nullptr);
  EXPECT_GT(sb->batch_count, 0u);  // the building behind is merged, after the awning
  for (int32_t i = 0; i < scene->models.draw_item_count; i++)
    if (scene->models.draw_items[i].instance == behind) {
      EXPECT_TRUE(sb->merged[i]) << i;
    }
}

// The same awning with ambient occlusion: it is held back until after everything, so nothing
// splits the list, and the picture is the same.
TEST_F(BlockBundleScene, ATranslucentSubmeshHeldBackForAmbientOcclusionSplitsNothing) {
  const int behind = awning_before_a_tall_building();
  ASSERT_GE(behind, 0);
  gtao_set_options(1, 4.0f);
  if (!gtao_enabled()) {
    gtao_set_options(0, 4.0f);
    GTEST_SKIP() << "the GL context offers no ambient occlusion";
  }
  expect_same_picture();
  const StaticBatches* sb = renderer->static_batches;
  ASSERT_NE(sb, nullptr);
  for (int32_t i = 0; i < scene->models.draw_item_count; i++)
    if (scene->models.draw_items[i].instance == behind) {
      EXPECT_EQ(sb->segment[i], 0u) << i;
    }
  gtao_set_options(0, 4.0f);
}

// The same awning with ambient occlusion and a held-back list that cannot grow: the awning is
// drawn at once, which in list order is before the building behind it. The merged frame makes
// room in the list before its first batch and, when that fails, is drawn one by one, so it is
// still the list order's frame and not the awning drawn over the merged building.
TEST_F(BlockBundleScene, AHeldBackListThatCannotGrowKeepsTheListOrder) {
  ASSERT_GE(awning_before_a_tall_building(), 0);
  gtao_set_options(1, 4.0f);
  ASSERT_TRUE(gtao_enabled());
  std::vector<unsigned char> frames[2];
  for (int merge_off = 1; merge_off >= 0; merge_off--) {
    mem_fail_nth(1);  // the held-back list's growth
    frames[merge_off] = draw(merge_off);
    mem_fail_nth(0);
    EXPECT_EQ(renderer->held_back_capacity, 0);
  }
  gtao_set_options(0, 4.0f);
  EXPECT_GT(renderer->static_batches->batch_count, 0u);
  EXPECT_LE(differing(frames[1], frames[0]), W * H / 500);  // rounding, see the top
}

}  // namespace
