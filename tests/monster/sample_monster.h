// A fixture with the sample character spawned in a scene and one slot's monster set up on it.
#pragma once
#include "monster/monster_slot.h"
#include "tests/world/character_fixture.h"

#include <memory>
#include <vector>

struct SampleMonster : ::testing::Test {
  CharacterWorld w;
  std::unique_ptr<MonsterSlot> slot{new MonsterSlot{}};

  void SetUp() override { set_up_at(0, 0, 0); }
  void TearDown() override { monster_release(slot.get()); }
  void set_up_at(float x, float y, float heading) {
    std::vector<ForgeArchiveFile> f;
    forge_character_files(forge_sample_character("Bruntle"), 0, &f);
    w.open(f);
    ASSERT_EQ(w.spawn("Bruntle", -1, x, y, heading), 0);
    w.world->player_count = 1;
    slot->x = x;
    slot->y = y;
    slot->heading = heading;
    monster_setup(slot.get(), w.world);
    ASSERT_EQ(slot->set_up, 1);
  }
};
