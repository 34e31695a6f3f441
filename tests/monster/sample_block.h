// A fixture with the sample city's first block loaded through the game record, one player
// playing the sample monster "Bruntle" (or, through load, several players of whom the last are
// computer players, and with the HUD's bundles the players' HUDs).
#pragma once
#include "app/game_record.h"
#include "game/game_huds.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "app/session.h"
#include "common/trace.h"
#include "building/building.h"
#include "game/block_setup.h"
#include "monster/monster_slot.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_move_graph.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct SampleBlockGame : ::testing::Test {
  std::string dir;
  // Changes the sample monster's move graph before load writes it (empty: the sample's own).
  std::function<void(ForgeMoveGraph*)> edit_moves;
  // Changes the sample monster's character (its clips, skeleton, cape) before load writes it.
  std::function<void(ForgeCharacter*)> edit_character;
  void SetUp() override { load(1, 0); }
  void load(int players, int bots, bool huds = false, const ForgeSampleCityExtras& extras = {}, int block = -1) {
    std::memset(&g_game, 0, sizeof g_game);
    dir = forge_temp_dir("block");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files, extras);
    ForgeCharacter monster = forge_sample_character("Bruntle");
    monster.edit_moves = edit_moves;
    if (edit_character) edit_character(&monster);
    forge_character_files(monster, 0, &files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.play.archive), 0);
    if (huds) {
      ASSERT_EQ(forge_bundle_open(&g_game.world_gui_bundle, forge_hud_world_gui_bundle()), 0);
      ASSERT_EQ(forge_bundle_open(&g_game.common_gui_bundle, forge_hud_common_gui_bundle()), 0);
      g_game.gui_ok = 1;
    }
    static const char* characters[] = {"Bruntle"};
    g_game.play.character_names[0] = characters[0];
    g_game.play.character_count = 1;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    g_game.play.game_camera_flag = 1;
    int monsters[4] = {-1, -1, -1, -1};
    for (int i = 0; i < players && i < 4; i++) monsters[i] = 0;
    session_setup_players(&g_game, players, bots, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, block), 0);
  }
  void TearDown() override {
    for (MonsterSlot& s : g_game.play.slots) monster_release(&s);
    game_huds_destroy(&g_game.play);
    bundle_close(&g_game.world_gui_bundle);
    bundle_close(&g_game.common_gui_bundle);
    game_free_world(&g_game.play);
    archive_close(&g_game.play.archive);
    std::memset(&g_game, 0, sizeof g_game);
    forge_remove_tree(dir);
    unsetenv("GORVATH_TRACE");
    trace_reread();
  }
  // The block's front building: the one whose front lies nearest the street.
  int front_building() const {
    const WorldScene* sc = &g_game.play.world.scene;
    int k = 0;
    for (int i = 1; i < sc->building_count; i++)
      if (sc->buildings[i].grid.box_min.y < sc->buildings[k].grid.box_min.y) k = i;
    return k;
  }
};

// The sample game loaded by each test itself (a row of edits of its own), torn down when it was.
struct SampleBlockGameOnDemand : SampleBlockGame {
  bool loaded = false;
  void SetUp() override {}
  void TearDown() override {
    if (loaded) SampleBlockGame::TearDown();
    loaded = false;
  }
};
