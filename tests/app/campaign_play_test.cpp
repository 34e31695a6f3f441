// A campaign on the sample city as a player meets it: the profile's upgrades and cheats reach
// the monster, a monster brought down falls back in where the level flow says and the HUD
// counts one continue fewer, and the block's results set its back row alight.
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/scripted_input.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/window.h"
#include "audio/sound_bank.h"
#include "building/building.h"
#include "common/trace.h"
#include "game/game_huds.h"
#include "hud/hud.h"
#include "monster/health.h"
#include "world/challenge.h"
#include "shell/profile.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct CampaignPlay : ::testing::Test {
  ForgeSampleCityExtras extras;  // what a test adds to the sample city
  WindowState ws{};
  Settings settings{};
  MainLoop loop{};
  std::string dir;
  void SetUp() override {
    platform_fake_install();
    platform_window_fake_install();
    settings_defaults(&settings);
    ASSERT_EQ(window_create(&ws, "Wreckhold", 640, 480, 0), 0);
    main_loop_init(&loop, &g_game, &ws, &settings);
    loop.automated = 1;
    std::memset(&g_game, 0, sizeof g_game);
    snd_banks_load(nullptr);
    dir = forge_temp_dir("campaignplay");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files, extras);
    forge_character_files(forge_sample_character("Bruntle"), 0, &files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.archive), 0);
    ASSERT_EQ(forge_bundle_open(&g_game.world_gui_bundle, forge_hud_world_gui_bundle()), 0);
    ASSERT_EQ(forge_bundle_open(&g_game.common_gui_bundle, forge_hud_common_gui_bundle()), 0);
    g_game.gui_ok = 1;
    profile_init_defaults(&g_game.profile);
    g_game.play.character_names[0] = "Bruntle";
    g_game.play.character_count = 1;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    g_game.play.game_type = GAME_TYPE_CAMPAIGN;
  }
  void start() {
    const int monsters[4] = {0, -1, -1, -1};
    session_setup_players(&g_game, 1, 0, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
    g_game.play.game_camera_flag = 1;
  }
  void TearDown() override {
    trace(false);
    game_huds_destroy(&g_game.play);
    for (MonsterSlot& slot : g_game.play.slots) monster_release(&slot);
    flow_destroy(g_game.play.world.flow);
    if (g_game.play.world.exists) world_destroy(&g_game.play.world.scene);
    shadow_buffer_free(&g_game.shadow_buffer);
    world_files_close(g_game.play.world.files);
    bundle_close(&g_game.world_gui_bundle);
    bundle_close(&g_game.common_gui_bundle);
    archive_close(&g_game.archive);
    std::memset(&g_game, 0, sizeof g_game);
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
    forge_remove_tree(dir);
  }
  bool frames_until(const std::function<bool()>& done, int max_frames) {
    for (int i = 0; i < max_frames; i++) {
      if (done()) return true;
      if (main_loop_frame(&loop) == 0) return done();
    }
    return done();
  }
  // GORVATH_TRACE of the fake platform's environment.
  static void trace(bool on) {
    platform_fake_setenv("GORVATH_TRACE", on ? "1" : nullptr);
    trace_reread();
  }
  // The trace lines a script prints.
  std::string traced(const char* script) {
    trace(true);
    testing::internal::CaptureStdout();
    script_run_game(&g_game, script, 0.75f);
    std::string out = testing::internal::GetCapturedStdout();
    trace(false);
    return out;
  }
};

}  // namespace

// The profile owns the super jump for the monster: it starts the campaign with that ability
// and only the abilities the profile gives; the no-damage cheat keeps its health through a hit.
TEST_F(CampaignPlay, TheProfilesUpgradesAndCheatsReachTheMonster) {
  const int bruntle = profile_find_monster(&g_game.profile, "Bruntle");
  ASSERT_GE(bruntle, 0);
  profile_set_monster_flags(&g_game.profile, 0, bruntle, 0x80 | 0x10);
  profile_cheat_set(&g_game.profile, CHEAT_NO_DAMAGE);
  start();
  MonsterSlot* s = &g_game.play.slots[0];
  ASSERT_EQ(s->set_up, 1);
  EXPECT_EQ(s->energy_state.ability_mask, ABILITY_SUPER_JUMP);
  EXPECT_EQ(monster_ability_query(&s->energy_state, "Monsters::hasSuperJump"), 1);
  EXPECT_EQ(monster_ability_query(&s->energy_state, "Monsters::hasChargePunch"), 0);
  EXPECT_EQ(g_game.play.world.owned_upgrades[s->monster_index], 0x10);
  EXPECT_EQ(s->energy_state.cheat_flags & CHEAT_NO_DAMAGE, CHEAT_NO_DAMAGE);

  const float health = s->health;
  script_run_game(&g_game, "hurt 50", 0.75f);
  EXPECT_FLOAT_EQ(s->health, health);
  // Without the cheat the same hit takes its damage.
  profile_cheat_clear(&g_game.profile, CHEAT_NO_DAMAGE);
  start();
  script_run_game(&g_game, "hurt 50", 0.75f);
  EXPECT_FLOAT_EQ(g_game.play.slots[0].health, health - 50.0f);
}

// In play, a hit beyond the monster's health brings it down; it respawns on the line of the
// camera's view where the level flow puts it, falling back in, and pays a continue for it.
TEST_F(CampaignPlay, AMonsterBroughtDownRespawnsWhereTheFlowSaysForAContinue) {
  start();
  World* w = &g_game.play.world;
  ASSERT_NE(w->flow, nullptr);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  ASSERT_EQ(main_loop_frame(&loop), 1);
  HudRecord* hud = w->main_hud;
  ASSERT_NE(hud, nullptr);
  const int continues = flow_continues_left(w->flow, 0);
  ASSERT_GT(continues, 0);
  EXPECT_EQ(hud->head_count, continues);

  const std::string out = traced("hurt 300, wait 3");
  MonsterSlot* s = &g_game.play.slots[0];
  EXPECT_EQ(flow_continues_left(w->flow, 0), continues - 1);
  EXPECT_EQ(hud->head_count, continues - 1);
  EXPECT_EQ(s->dead, 0);
  EXPECT_FLOAT_EQ(s->health, 200.0f);
  const size_t at = out.find("  respawn at ");
  ASSERT_NE(at, std::string::npos) << out.substr(0, 4000);
  float x = 0, y = 0, z = 0;
  int lives = -1;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "  respawn at %f %f %f, falling, %d lives", &x, &y, &z, &lives), 4)
      << out.substr(at, 80);
  EXPECT_FLOAT_EQ(y, -10.0f);  // where the camera's line of view crosses the street's edge
  EXPECT_EQ(lives, continues - 1);
  EXPECT_NE(out.find("Faceup_Idle_Respawn -> Jump_Butt_Slam_fall"), std::string::npos);
  EXPECT_NEAR(s->y, -10.0f, 1.0f);
}

// With a back-row building behind the middle of the block, the results of the block sequence
// the victory: the rubble of the block just played, now the backdrop behind the next one, is
// set alight (fire or smoulder on its boxes).
struct CampaignBackRow : CampaignPlay {
  CampaignBackRow() { extras.back_row_shop = 1; }
};

TEST_F(CampaignBackRow, TheBlocksResultsSetItsBackRowAlight) {
  start();
  World* w = &g_game.play.world;
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  for (int i = 0; i < w->scene.building_count; i++) bdmg_start_collapse(&w->scene.buildings[i].grid);
  trace(true);
  testing::internal::CaptureStdout();
  const bool results = frames_until([&] { return flow_state(w->flow) == FLOW_RESULTS; }, 6000);
  for (int i = 0; i < 120; i++) main_loop_frame(&loop);
  const std::string out = testing::internal::GetCapturedStdout();
  trace(false);
  ASSERT_TRUE(results);
  EXPECT_GT(g_game.play.backdrop.count, 0);
  const bool fire = out.find("game event 11 (Fire_Loop)") != std::string::npos;
  const bool smoulder = out.find("game event 11 (Rubble_Smolder)") != std::string::npos;
  EXPECT_TRUE(fire || smoulder) << out.substr(0, 4000);
}

// The script words that reach the monster and the challenge: "rage" fills the energy and
// starts the rage, "hurt" takes health as a hit of its class, "monfn" plays the gag (the fart
// lifts and grins), "award" counts toward the block's challenge.
struct CampaignChallenge : CampaignPlay {
  CampaignChallenge() { extras.challenge_goals = {{"Taxi", 2}}; }
};

TEST_F(CampaignChallenge, ScriptWordsChangeWhatTheyName) {
  start();
  MonsterSlot* s = &g_game.play.slots[0];
  const Challenge* c = &g_game.play.world.challenge;
  ASSERT_EQ(challenge_total_required(c), 2);
  ASSERT_EQ(challenge_total_progress(c), 0);

  script_run_game(&g_game, "rage", 0.75f);
  EXPECT_FLOAT_EQ(s->energy_state.energy, 100.0f);
  EXPECT_EQ(s->energy_state.raging, 1);
  EXPECT_FLOAT_EQ(s->energy, 100.0f);  // what the HUD's rage bar shows
  EXPECT_FLOAT_EQ(s->speed, RAGE_MULTIPLIER);

  script_run_game(&g_game, "hurt 50", 0.75f);
  EXPECT_FLOAT_EQ(s->health, 150.0f);
  script_run_game(&g_game, "hurt 2", 0.75f);  // below the first threshold: the weakest class
  EXPECT_FLOAT_EQ(s->health, 148.0f);

  const float vz = s->velocity[2];
  script_run_game(&g_game, "monfn doFart", 0.75f);
  EXPECT_FLOAT_EQ(s->velocity[2], vz + 20.0f);
  ASSERT_NE(s->face_playing, nullptr);
  EXPECT_STREQ(s->face_playing->name, "Expression_Smile");
  script_run_game(&g_game, "monfn doNothing", 0.75f);
  EXPECT_FLOAT_EQ(s->velocity[2], vz + 20.0f);

  const std::string out = traced("award Taxi, award Bus");
  EXPECT_EQ(challenge_total_progress(c), 1);
  EXPECT_NE(out.find("  challenge: Taxi counted, 1/2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Bus counted"), std::string::npos);
}
