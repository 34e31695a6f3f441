/*
 * Checks that world_destroy releases what a scene holds and accepts a null or zeroed scene, and
 * that the camera set is looked up in a city's files. The teardown tests fill a zeroed scene by
 * hand and free the struct themselves, since world_destroy leaves it allocated. The camera tests
 * forge a temporary archive, open a city from it, and close the city while the archive still
 * exists.
 */
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/forge/forge_city.h"
#include "world/world_files.h"
#include "world/world_scene.h"

TEST(World, DestroyOnZeroSceneLeavesItZero) {
  WorldScene* w = (WorldScene*)calloc(1, sizeof(WorldScene));
  world_destroy(w);
  const unsigned char* p = (const unsigned char*)w;
  size_t nonzero = 0;
  // Counts over raw bytes, so a non-zero value left in any field fails the test.
  for (size_t i = 0; i < sizeof *w; i++) nonzero += p[i] != 0;
  EXPECT_EQ(0u, nonzero);
  world_destroy(nullptr);
  free(w);
}

TEST(World, DestroyClosesCharacterBundlesAndFreesArrays) {
  WorldScene* w = (WorldScene*)calloc(1, sizeof(WorldScene));
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "Raw", 2, ForgeBytes{1, 2, 3, 4});
  for (int i = 0; i < 2; i++) {
    Bundle* b = (Bundle*)calloc(1, sizeof(Bundle));
    ASSERT_EQ(0, forge_bundle_open(b, forge_bundle_build(&fb)));
    // The scene takes over the heap-allocated bundle here; the test keeps no pointer to free it
    // with.
    w->character_bundles[w->character_bundle_count++] = b;
  }
  w->obstacles = (int32_t*)malloc(8);
  w->obstacle_bounds = (float*)malloc(24);
  w->obstacle_count = 1;
  w->spawn_order = (int32_t*)malloc(16);
  world_destroy(w);  // the leak check finds anything left
  EXPECT_EQ(0, w->character_bundle_count);
  EXPECT_EQ(nullptr, w->obstacles);
  free(w);
}

TEST(World, CameraSetFromTheCameraFile) {
  std::vector<ForgeArchiveFile> files, loose;
  forge_sample_city(&files);
  forge_sample_city_bdg(&loose);
  ForgeTempArchive ta(files, loose);
  ASSERT_EQ(0, ta.result);
  WorldFiles* city = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, city);
  PropertySet set = {};
  ASSERT_EQ(0, world_find_camera_set(city, &set));
  EXPECT_STREQ("bdp", props_find_string(set, "Copy"));  // the archive's copy, not the loose one
  EXPECT_FLOAT_EQ(55.0f, props_find_float(set, "FieldOfView", 0));
  world_files_close(city);
}

TEST(World, CameraSetMissingFileOrSet) {
  std::vector<ForgeArchiveFile> files;
  forge_sample_city(&files);
  std::vector<ForgeArchiveFile> without_camera, other_camera;
  for (const ForgeArchiveFile& f : files)
    if (f.name != "camera.bdp") without_camera.push_back(f);
  // Copied before the replacement camera file is added, so without_camera stays without one.
  other_camera = without_camera;
  ForgeProps cp;
  forge_props_add_set(&cp, "Follow");
  other_camera.push_back({"camera.bdp", forge_props_file(cp)});

  ForgeTempArchive no_file(without_camera);
  WorldFiles* city = world_files_open(&no_file.archive, "Chicago");
  ASSERT_NE(nullptr, city);
  // The arbitrary offset 1234 shows whether a failed lookup touched its output.
  PropertySet kept = {nullptr, 1234};
  EXPECT_EQ(-1, world_find_camera_set(city, &kept));
  EXPECT_EQ(1234u, kept.offset);  // not written
  world_files_close(city);

  ForgeTempArchive no_set(other_camera);
  city = world_files_open(&no_set.archive, "Chicago");
  ASSERT_NE(nullptr, city);
  EXPECT_EQ(-1, world_find_camera_set(city, &kept));
  // Both failures return -1, but here the file exists without the wanted set, so the offset goes
  // from 1234 to 0.
  EXPECT_EQ(0u, kept.offset);
  world_files_close(city);
}
