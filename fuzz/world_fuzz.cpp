// World files with their block definitions (input: a game-data archive holding a city): the
// city's world bundle and property files opened, the block list read, and every block of it
// built into a scene and torn down again, the way a level is played through.
#include "data/archive.h"
#include "fuzz/fuzz_files.h"
#include "world/block_loader.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_scene.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("GORVATH.VOL", data, size);
  Archive archive;
  if (archive_open(&archive, path.c_str()) != 0) return 0;
  if (WorldFiles* files = world_files_open(&archive, "Chicago")) {
    const char* names[8];
    uint32_t n = world_block_names(files, names, 8);
    world_block_index(files, n ? names[0] : "Downtown");
    world_block_name(files, 1);
    WorldScene* scene = (WorldScene*)calloc(1, sizeof(WorldScene));
    const char* previous = nullptr;
    for (uint32_t i = 0; i < n && i < 3; i++) {
      world_load_block(files, names[i], (int32_t)(i & 1), scene);
      if (previous) world_place_left_block(files, previous, scene);
      previous = names[i];
      world_destroy(scene);  // each block's set-up starts from a torn-down scene
    }
    free(scene);
    world_files_close(files);
  }
  archive_close(&archive);
  return 0;
}
