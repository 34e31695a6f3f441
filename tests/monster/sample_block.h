// The sample city's first block loaded into the game record with the sample monster in every
// player's slot, ready for world steps.
#pragma once
#include "app/game_record.h"
#include "app/session.h"
#include "common/trace.h"
#include "monster/monster_slot.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_io.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct SampleBlock : ::testing::Test {
  std::string dir;
  // Loads the block with `players` monsters of which the last `bots` are computer players.
  void load(int players, int bots) {
    std::memset(&g_game, 0, sizeof g_game);
    dir = forge_temp_dir("block");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    forge_character_files(forge_sample_character("Bruntle"), 0, &files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.archive), 0);
    static const char* characters[] = {"Bruntle"};
    g_game.character_names[0] = characters[0];
    g_game.character_count = 1;
    g_game.world.left_block = -1;
    g_game.world.block_change_request = -1;
    g_game.game_camera_flag = 1;
    int monsters[4] = {-1, -1, -1, -1};
    for (int i = 0; i < players; i++) monsters[i] = 0;
    session_setup_players(&g_game, players, bots, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  }
  void TearDown() override {
    for (MonsterSlot& s : g_game.slots) monster_release(&s);
    flow_destroy(g_game.world.flow);
    g_game.world.flow = nullptr;
    if (g_game.world.exists) world_destroy(&g_game.world.scene);
    world_files_close(g_game.world.files);
    archive_close(&g_game.archive);
    std::memset(&g_game, 0, sizeof g_game);
    if (!dir.empty()) forge_remove_tree(dir);
    unsetenv("GORVATH_TRACE");
    trace_reread();
  }
};
