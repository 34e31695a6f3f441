// A scene with its city files over an archive of forged characters, ready for the character
// spawner: the monster rows cleared as the block load leaves them.
#pragma once
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "world/characters.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

struct CharacterWorld {
  std::unique_ptr<ForgeTempArchive> archive;
  WorldFiles* files = (WorldFiles*)calloc(1, sizeof(WorldFiles));
  World* world = (World*)calloc(1, sizeof(World));
  WorldScene* scene = &world->scene;

  CharacterWorld() { clear_rows(); }
  ~CharacterWorld() {
    world_destroy(scene);
    free(world);
    world_files_close(files);  // with the property files a monster's set-up opened
  }
  CharacterWorld(const CharacterWorld&) = delete;
  CharacterWorld& operator=(const CharacterWorld&) = delete;

  void clear_rows() {
    for (MonsterAnimSlot& row : scene->monster_rows) row.body = row.building = -1;
  }
  // An archive holding the given files; the files record reads from it.
  void open(const std::vector<ForgeArchiveFile>& files_in, const std::vector<ForgeArchiveFile>& loose = {}) {
    archive.reset(new ForgeTempArchive(files_in, loose));
    ASSERT_EQ(archive->result, 0);
    files->archive = &archive->archive;
    world->files = files;
  }
  void open_character(const ForgeCharacter& c, int big_endian = 0) {
    std::vector<ForgeArchiveFile> f;
    forge_character_files(c, big_endian, &f);
    open(f);
  }
  int spawn(const char* name, int clip = -1, float x = 0, float y = 0, float heading = 0) {
    return mslot_spawn_character(files, scene, name, clip, x, y, heading);
  }
  ModelInstance* body(int slot = 0) {
    return &scene->render.models.instances[scene->monster_rows[slot].body];
  }
};
