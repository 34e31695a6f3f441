// A hidden monster on the sample city: block set-up makes its slot ready out of sight, the
// named block offers its place, a find starts the reveal walk, the placed monster steps with
// the players, and the walk's end hides it again.
#include <cmath>
#include "app/game_record.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "app/session.h"
#include "common/rng.h"
#include "model/instance.h"
#include "monster/bot_perception.h"
#include "monster/reveal_walk.h"
#include "monster/reveals.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_shell.h"
#include "game/event_dispatch.h"
#include "game/block_setup.h"
#include "game/flow_hooks.h"
#include "game/game_huds.h"
#include "hud/hud.h"
#include "hud/ingame_menu.h"
#include "world/challenge.h"
#include "world/flow_director.h"
#include "world/attachments.h"
#include "world/monster_anim.h"
#include "world/world.h"
#include "world/world_files.h"
#include "game/world_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int HIDDEN = 6;  // the hidden monster's place in the sample roster

std::vector<std::string> g_stages;
void record(void*, const char* stage) { g_stages.push_back(stage); }

bool stepped(const char* stage) { return std::count(g_stages.begin(), g_stages.end(), std::string(stage)) > 0; }

struct RevealGameTest : ::testing::Test {
  std::string dir;
  ForgeSampleCityExtras extras;
  std::vector<ForgeArchiveFile> loose;  // files beside the archive (".bdg" copies)
  void SetUp() override {
    std::memset(&g_game, 0, sizeof g_game);
    dir = forge_temp_dir("revealgame");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files, extras);
    forge_character_files(forge_sample_character("Bruntle"), 0, &files);
    forge_character_files(forge_sample_character(FORGE_SAMPLE_HIDDEN_MONSTER), 0, &files);
    files.push_back({"ShellData.bdp", forge_shell_data(forge_sample_roster(), {"Chicago"})});
    ASSERT_EQ(forge_open_archive(dir, files, loose, &g_game.play.archive), 0);
    g_game.play.character_names[0] = "Bruntle";
    g_game.play.character_names[1] = FORGE_SAMPLE_HIDDEN_MONSTER;
    g_game.play.character_count = 2;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    g_game.play.game_type = GAME_TYPE_CAMPAIGN;
    g_game.play.game_camera_flag = 1;
    profile_init_defaults(&g_game.profile);
    sim_set_step_time(1.0f / 30.0f);
  }
  void TearDown() override {
    for (MonsterSlot& slot : g_game.play.slots) monster_release(&slot);
    game_free_world(&g_game.play);
    archive_close(&g_game.play.archive);
    std::memset(&g_game, 0, sizeof g_game);
    forge_remove_tree(dir);
  }
  void start(int players) {
    const int monsters[4] = {0, 0, -1, -1};
    session_setup_players(&g_game, players, 0, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
    g_game.play.world.trace = record;
  }
  void step(int frames) {
    for (int i = 0; i < frames; i++) {
      g_stages.clear();
      world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
    }
  }
  bool instance_hidden(int slot) {
    ModelInstance* inst = nullptr;
    return mslot_usable(&g_game.play.world.scene, slot, &inst) && inst->hidden;
  }
  // The flow names the current block: its reveal place is offered.
  void name_block() {
    FlowEvent e{};
    e.kind = FLOW_EV_BLOCK;
    e.name = "Downtown";
    world_handle_flow_event(&g_game.play, &e);
  }
};

}  // namespace

TEST_F(RevealGameTest, HiddenMonsterIsFoundWalksInAndIsHiddenAgain) {
  start(1);
  World* w = &g_game.play.world;
  MonsterSlot* hidden = &g_game.play.slots[1];
  ASSERT_EQ(w->reveal_slot, 1);
  EXPECT_EQ(g_game.play.reveals.hidden_monster, HIDDEN);
  EXPECT_EQ(hidden->hidden_slot, 1);
  EXPECT_EQ(hidden->in_play, 0);
  EXPECT_EQ(hidden->monster_index, 1);
  EXPECT_EQ(hidden->control_kind, CONTROL_COMPUTER);
  EXPECT_EQ(hidden->set_up, 1);
  EXPECT_TRUE(instance_hidden(1));
  step(3);
  EXPECT_TRUE(stepped("reveal"));
  EXPECT_FALSE(stepped("monster1/1"));  // out of play: not stepped

  name_block();
  EXPECT_EQ(g_game.play.reveals.candidates, 1);
  EXPECT_EQ(w->pending_cryotube_count, 0);  // placed (no edibles here to take them)

  const float at[3] = {3.0f, 8.0f, 0.0f};
  game_reveal_found(&g_game.play, at);
  EXPECT_EQ(g_game.play.city_roster.flags[HIDDEN] & ROSTER_REVEALED, ROSTER_REVEALED);
  EXPECT_EQ(profile_monster_flags(&g_game.profile, 0, HIDDEN) & ROSTER_REVEALED, ROSTER_REVEALED);
  EXPECT_EQ(g_game.play.reveal_walk.active, 1);

  // Placed where it was found, shown, and stepped in both passes after the player.
  step(1);
  EXPECT_EQ(hidden->in_play, 1);
  EXPECT_EQ(hidden->planner_driven, 1);
  EXPECT_FALSE(instance_hidden(1));
  EXPECT_TRUE(stepped("monster1/1"));
  EXPECT_TRUE(stepped("monster1/0"));
  EXPECT_TRUE(stepped("reveal_commands"));
  EXPECT_NEAR(hidden->x, 3.0f, 0.5f);
  EXPECT_NEAR(hidden->y, 8.0f, 0.5f);

  step(6 * 30);  // the script runs out; the walk off the block is faster
  EXPECT_EQ(g_game.play.reveal_walk.running, 0);
  EXPECT_FLOAT_EQ(hidden->energy_state.multiplier, 1.5f);
  EXPECT_FLOAT_EQ(hidden->step.advance, 1.5f / 30.0f);  // its moves play at that speed
  EXPECT_EQ(hidden->in_play, 1);
  // Its walk-to command went to the planner's queue: the monster walks off from where it was placed.
  EXPECT_GT(std::hypot(hidden->x - 3.0f, hidden->y - 8.0f), 1.0f);

  // The walk's request reports its end (as the monster step marks it): the slot is hidden and
  // no longer stepped.
  hidden->reveal_walk_done = 1;
  step(1);
  EXPECT_EQ(g_game.play.reveal_walk.active, 0);
  EXPECT_EQ(hidden->in_play, 0);
  EXPECT_TRUE(instance_hidden(1));
  step(1);
  EXPECT_FALSE(stepped("monster1/1"));
}

// The effect budget counts the hidden monster only while its walk has it in play, not while
// it waits out of sight.
TEST_F(RevealGameTest, TheEffectBudgetCountsTheHiddenMonsterOnlyWhileItWalks) {
  ForgeSampleEffects fx;
  ASSERT_NE(fx.manager, nullptr);
  g_game.play.world.effect_manager = fx.manager;
  start(1);
  ASSERT_EQ(g_game.play.world.reveal_slot, 1);
  step(1);
  EXPECT_EQ(fx.manager->medium_limit, FX_BUDGET_MEDIUM_LIMIT);
  EXPECT_EQ(fx.manager->low_limit, FX_BUDGET_LOW_LIMIT);
  name_block();
  const float at[3] = {3.0f, 8.0f, 0.0f};
  game_reveal_found(&g_game.play, at);
  step(2);  // the walk places it in the first step; the second counts it
  ASSERT_EQ(g_game.play.slots[1].in_play, 1);
  EXPECT_EQ(fx.manager->medium_limit, FX_BUDGET_MEDIUM_LIMIT_HIGH_LOAD);
  EXPECT_EQ(fx.manager->low_limit, FX_BUDGET_LOW_LIMIT_HIGH_LOAD);
  g_game.play.world.effect_manager = nullptr;
}

// The hidden monster has no perception record (the players alone have one); its move graph's
// conditions are asked with its game all the same.
TEST_F(RevealGameTest, TheHiddenMonsterAsksItsConditionsWithItsGame) {
  start(1);
  MonsterSlot* hidden = &g_game.play.slots[1];
  ASSERT_EQ(hidden->set_up, 1);
  step(1);
  EXPECT_EQ(hidden->perception, nullptr);
  const uint32_t none[4] = {0, 0, 0, 0};
  for (int raging : {1, 0}) {
    hidden->energy_state.raging = raging;
    EXPECT_EQ(monster_script_condition(hidden, "Monsters::inRageMode", none), raging);
  }
}

// Found far to the player's side, the revealed monster is kept in the picture with the player.
TEST_F(RevealGameTest, TheCameraFramesTheRevealedMonster) {
  start(1);
  name_block();
  step(1);
  const float x0 = g_game.play.slots[0].x;
  const float at[3] = {x0 + 40.0f, g_game.play.slots[0].y, 0.0f};
  game_reveal_found(&g_game.play, at);
  step(30);
  ASSERT_EQ(g_game.play.slots[1].in_play, 1);
  EXPECT_GT(g_game.play.world.camera_framing.eye[0], x0 + 20.0f);
}

// The hidden monster is made when the block's modules are up: its pose pass attaches and poses
// their objects with it, so a person's nodes are found before the first step.
TEST_F(RevealGameTest, TheHiddenMonstersPosePassAttachesTheBlocksObjects) {
  start(1);
  const WorldScene* scene = &g_game.play.world.scene;
  ASSERT_EQ(g_game.play.world.reveal_slot, 1);
  ASSERT_GT(scene->attachment_count, 0);
  int posed = 0;
  for (int32_t r = 0; r < scene->attachment_count; r++) {
    const int key = scene->attachments[r].key;
    Mat4 node;
    if (key < ATTACH_BAND && attach_node_matrix_find(scene, key, nullptr, 0, &node) == 0) posed += node.m[15] == 1.0f;
  }
  EXPECT_GT(posed, 0);
}

// The results name the city roster's monster at the flow's saved block, also in a city
// without extra data (whose roster the start-up read is empty).
TEST_F(RevealGameTest, TheResultsNameTheCityRostersMonsterAtTheSavedBlock) {
  ASSERT_EQ(forge_bundle_open(&g_game.world_gui_bundle, forge_hud_world_gui_bundle()), 0);
  ASSERT_EQ(forge_bundle_open(&g_game.common_gui_bundle, forge_hud_common_gui_bundle()), 0);
  g_game.gui_ok = 1;
  start(1);
  Game* g = &g_game.play;
  ASSERT_NE(g->world.main_hud, nullptr);
  ASSERT_NE(g->world.flow, nullptr);
  ASSERT_EQ(g->wii_roster.count, 0);
  const int saved = flow_saved_block(g->world.flow);
  ASSERT_GE(saved, 0);
  ASSERT_LT(saved, g->city_roster.count);
  FlowEvent e{};
  e.kind = FLOW_EV_RESULTS;
  e.a = 1;
  world_handle_flow_event(g, &e);
  const IngameMenuState* results = g->world.main_hud->results;
  ASSERT_NE(results, nullptr);
  ASSERT_NE(results->input.revealed_name, nullptr);
  EXPECT_STREQ(results->input.revealed_name, g->city_roster.names[saved]);
  game_huds_destroy(g);
  bundle_close(&g_game.world_gui_bundle);
  bundle_close(&g_game.common_gui_bundle);
}

TEST_F(RevealGameTest, TwoPlayersGetNoHiddenSlot) {
  start(2);
  EXPECT_EQ(g_game.play.world.reveal_slot, -1);
  EXPECT_EQ(g_game.play.reveals.available, 1);  // found in a two-player game it is marked only
  EXPECT_EQ(g_game.play.reveals.single_player, 0);
}

TEST_F(RevealGameTest, RosterIsReadAgainAfterTheCityIsReopened) {
  // The roster's names lie in the city's files: loading the city again closes them, and the
  // city load reads the roster from the new files. The backdrop's generator restarts only
  // when the roster is first read, so after the reload it goes on from where it stood.
  start(1);
  const char* before = g_game.play.city_roster.names[HIDDEN];
  ASSERT_NE(before, nullptr);
  const uint32_t drawn_state = 12345;  // as if the backdrop had drawn since the level started
  g_game.play.backdrop.seed = drawn_state;
  ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  EXPECT_EQ(g_game.play.backdrop.seed, drawn_state);
  ASSERT_EQ(g_game.play.city_roster.count, 7);
  EXPECT_STREQ(g_game.play.city_roster.names[HIDDEN], FORGE_SAMPLE_HIDDEN_MONSTER);
  EXPECT_EQ(g_game.play.world.reveal_slot, 1);
}

// The extra data's entry for Downtown ("BlockDef|Downtown" under "BlockData" of the ".bdg"
// copy of the city's "WorldData") offers Bruntle the double jump that the block's own
// challenge does not; it counts only while the extra roster exists.
struct ExtraBlockEntry : RevealGameTest {
  ExtraBlockEntry() {
    extras.challenge_goals = {{"Taxi", 1}};
    ForgeProps fp;
    const int world = forge_props_add_set(&fp, "WorldData");
    const int data = forge_props_add_set(&fp, "BlockData", 0);
    forge_props_ref(&fp, world, "BlockData", data);
    const int block = forge_props_add_set(&fp, "DowntownExtra", 0);
    forge_props_ref(&fp, data, "BlockDef|Downtown", block);
    const int challenge = forge_props_add_set(&fp, "DowntownExtraChallenge", 0);
    forge_props_ref(&fp, block, "ChallengeDef", challenge);
    const int offer = forge_props_add_set(&fp, "DowntownExtraUpgrade", 0);
    forge_props_string(&fp, offer, "Upgrade", "DoubleJump");
    forge_props_string(&fp, offer, "Monster", "Bruntle");
    forge_props_ref(&fp, challenge, "Upgrade", offer, FORGE_PROP_LIST_ELEMENT);
    loose.push_back({"Chicago_Props.bdg", forge_props_file(fp)});
  }
};

TEST_F(ExtraBlockEntry, OffersItsUpgradeOnlyWithTheExtraRoster) {
  start(1);
  const Challenge* c = &g_game.play.world.challenge;
  ASSERT_EQ(c->goal_count, 1);
  EXPECT_EQ(c->offered_upgrade, 0);
  g_game.play.wii_roster.names[0] = "Bruntle";
  g_game.play.wii_roster.count = 1;
  world_setup_block(&g_game.play);
  EXPECT_EQ(c->goal_count, 1);
  EXPECT_EQ(c->offered_upgrade, UPGRADE_DOUBLE_JUMP);
}
