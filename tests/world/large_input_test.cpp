// A big city: world files whose lights file and block list are far larger than a game's, loaded
// into a block in time with their size.
#include "world/block_loader.h"

#include "tests/forge/forge_city.h"
#include "tests/forge/forge_testing.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The sample city with a 4 MB day lights file (the first light block repeated).
TEST(WorldLargeInput, BigLightsFile) {
  std::vector<ForgeArchiveFile> files;
  forge_sample_city(&files);
  const float ambient[3] = {0.1f, 0.2f, 0.35f};
  std::string lights = forge_lights_text(ambient, {});
  while (lights.size() < (4u << 20))
    lights += "BEGIN_LIGHT\nDIFFUSE_R 0.5\nDIFFUSE_G 0.9\nDIFFUSE_B 0.5\nDIRECTION_Z -1 // down\nEND_LIGHT\n";
  size_t bytes = 0;
  for (ForgeArchiveFile& f : files) {
    if (f.name == "common.bdp") f.data = forge_common_bundle({{"chicago_lights.txt", lights}, {"default_lights.txt", lights}});
    bytes += f.data.size();
  }
  ForgeTempArchive ta(files);
  ASSERT_EQ(ta.result, 0);
  WorldFiles* wf = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(wf, nullptr);
  WorldScene* scene = (WorldScene*)calloc(1, sizeof(WorldScene));
  double s = forge_seconds([&] { ASSERT_EQ(world_load_block(wf, "Downtown", 0, scene), 0); });
  EXPECT_EQ(scene->render.light_count, RENDER_MAX_LIGHTS);
  EXPECT_FLOAT_EQ(scene->render.ambient[2], 0.35f);
  EXPECT_LT(s, forge_time_bound(bytes));
  world_destroy(scene);
  free(scene);
  world_files_close(wf);
}
