// The game side of the in-game menus: the queued events carried out in batches, the pause
// outcomes on the profile and the game, the language and profile-save events, and the
// destroyed-building count of the results.
#include "app/game_input.h"
#include "app/game_record.h"
#include "app/window.h"
#include "app/menu_consumer.h"
#include "world/flow_director.h"
#include "game/flow_hooks.h"
#include "app/pads.h"
#include "app/session.h"
#include "building/damage_grid.h"
#include "hud/hud.h"
#include "shell/profile_file.h"
#include "data/archive.h"
#include "shell/card_dialog.h"
#include "shell/shell.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_menus.h"
#include "tests/forge/forge_shell.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"
#include "tests/game/game_sounds.h"
#include "audio/music.h"
#include "audio/sound_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct MenuConsumerTest : ::testing::Test {
  Bundle world{};
  Bundle common{};
  Settings settings{};
  HudRecord* hud = nullptr;
  std::string dir;

  void SetUp() override {
    std::memset(&g_game, 0, sizeof g_game);
    ASSERT_EQ(forge_bundle_open(&world, forge_hud_world_gui_bundle()), 0);
    ASSERT_EQ(forge_bundle_open(&common, forge_hud_common_gui_bundle()), 0);
    HudConfig c{0, 1, HUD_KIND_CAMPAIGN, 0, nullptr};
    hud = hud_create(&world, &common, &c);
    ASSERT_TRUE(hud);
    g_game.play.world.main_hud = hud;
    settings_defaults(&settings);
    g_game.settings = &settings;
    profile_init_defaults(&g_game.profile);
    dir = forge_temp_dir("menuconsumer");
  }
  void TearDown() override {
    hud_destroy(hud);
    bundle_close(&world);
    bundle_close(&common);
    std::memset(&g_game, 0, sizeof g_game);
    g_pad_rumble_enabled = 0;
    forge_remove_tree(dir);
  }
};

TEST_F(MenuConsumerTest, SixteenEventsAStepTheRestWait) {
  for (int i = 0; i < 20; i++) ui_queue_event(hud, i % 2 ? UI_EV_QUIT_MARK : UI_EV_PROFILE_AUTOLOAD, 1, 0);
  ASSERT_EQ(hud->event_count, 20);
  pause_apply_events(&g_game);
  EXPECT_EQ(hud->event_count, 4);
  EXPECT_EQ(g_game.profile.autoload, 1);
  pause_apply_events(&g_game);
  EXPECT_EQ(hud->event_count, 0);
}

TEST_F(MenuConsumerTest, LanguageEventTakesOnlySettingsLanguages) {
  ui_queue_event(hud, UI_EV_LANGUAGE, 0, 8);
  testing::internal::CaptureStdout();
  pause_apply_events(&g_game);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(settings.language, 1);
  ui_queue_event(hud, UI_EV_LANGUAGE, 0, 2);
  testing::internal::CaptureStdout();
  pause_apply_events(&g_game);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "settings: language=french from the next start\n");
  EXPECT_EQ(settings.language, 2);
  // The display options reach the HUD before the events run.
  EXPECT_EQ(hud->current_graphics.language, 1);
}

TEST_F(MenuConsumerTest, OutcomesStoreTheOptionsOrEndTheGame) {
  pause_set_options(hud, 0.6f, 0.3f, 0);
  hud->pause_outcome = PAUSE_OUTCOME_OPTIONS;
  pause_apply_events(&g_game);
  EXPECT_NEAR(profile_sfx_volume(&g_game.profile), 0.6f, 1e-5f);
  EXPECT_NEAR(profile_music_volume(&g_game.profile), 0.3f, 1e-5f);
  EXPECT_EQ(profile_rumble(&g_game.profile), 0);
  EXPECT_NEAR(g_game.play.effects_volume, 0.8f, 1e-5f);
  EXPECT_NEAR(g_game.play.music_volume, 0.4f, 1e-5f);
  EXPECT_EQ(g_game.end_of_game, 0);

  // A quit without a flow director ends the game through the end-of-game flag.
  hud->pause_outcome = PAUSE_OUTCOME_QUIT;
  pause_apply_events(&g_game);
  EXPECT_EQ(g_game.end_of_game, 1);
  EXPECT_EQ(hud->pause_outcome, 0);
}

TEST_F(MenuConsumerTest, VolumeAndRumbleEvents) {
  ui_queue_event(hud, UI_EV_MUSIC_VOLUME, 0.375f, 1000);
  ui_queue_event(hud, UI_EV_SFX_VOLUME, 0.15f, 0);
  ui_queue_event(hud, UI_EV_RUMBLE, 1, 1);
  pause_apply_events(&g_game);
  EXPECT_NEAR(g_game.play.music_volume, 0.5f, 1e-5f);
  EXPECT_NEAR(g_game.play.effects_volume, 0.2f, 1e-5f);
  EXPECT_EQ(profile_rumble(&g_game.profile), 1);
}

// The pause menu's music start (sent when the music slider is raised): the loaded block's music
// starts when none plays; without a block or while music plays nothing changes.
TEST_F(MenuConsumerTest, MusicStartPlaysTheBlocksMusicWhenNoneIsPlaying) {
  GameSoundBanks banks;
  banks.files.main["BlockTune.mic"] = forge_mic_stream({forge_tone(280, 30, 9000, 4)}, 48000, 64);
  banks.load();
  g_game.play.world.scene.music = "BlockTune";
  ui_queue_event(hud, UI_EV_MUSIC_START, 0, 0);
  pause_apply_events(&g_game);
  EXPECT_FALSE(mus_is_playing());  // no block loaded

  g_game.play.world.loaded = 1;
  ui_queue_event(hud, UI_EV_MUSIC_START, 0, 0);
  pause_apply_events(&g_game);
  ASSERT_TRUE(mus_is_playing());
  EXPECT_STREQ(snd_state()->music[0].name, "BlockTune");

  // Already playing: the stream is not started again in the other slot.
  ui_queue_event(hud, UI_EV_MUSIC_START, 0, 0);
  pause_apply_events(&g_game);
  EXPECT_EQ(snd_state()->music[1].active, 0);
  banks.unload();
}

// A results request 2 outside the game-over state only reaches the flow director as the choice:
// the running game's progress is not committed.
TEST_F(MenuConsumerTest, ARetryOutsideGameOverIsOnlyTheFlowsChoice) {
  FlowStartSettings start{};
  start.mode = FLOW_MODE_CAMPAIGN;
  start.players = 1;
  FlowDirector* flow = flow_create(nullptr, &start);
  ASSERT_NE(flow, nullptr);
  ASSERT_NE(flow_state(flow), FLOW_STATE_GAME_OVER);
  g_game.play.world.flow = flow;
  std::memset(&g_game.profile.working_a, 0x11, sizeof g_game.profile.working_a);
  const ProfileProgress before = g_game.profile.working_b;
  hud->results_request = RESULTS_REQUEST_RETRY;
  pause_apply_events(&g_game);
  EXPECT_EQ(flow_choice(flow), RESULTS_REQUEST_RETRY);
  EXPECT_EQ(std::memcmp(&g_game.profile.working_b, &before, sizeof before), 0);
  EXPECT_EQ(hud->results_request, 0);
  g_game.play.world.flow = nullptr;
  flow_destroy(flow);
}

TEST_F(MenuConsumerTest, SaveProfileEventWritesTheProfileWhenBoundToItsFile) {
  const std::string path = dir + "/profile.bin";
  g_game.profile_path = path.c_str();
  profile_request_save(&g_game.profile);
  ui_queue_event(hud, UI_EV_SAVE_PROFILE, 0, 0);
  pause_apply_events(&g_game);
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // not bound to the file: nothing written

  g_game.play.profile_in_use = 1;
  ui_queue_event(hud, UI_EV_PROFILE_AUTOLOAD, 1, 0);
  ui_queue_event(hud, UI_EV_SAVE_PROFILE, 0, 0);
  pause_apply_events(&g_game);
  PlayerProfile back;
  profile_init_defaults(&back);
  EXPECT_EQ(profile_load(&back, path.c_str()), 1);

  // A save that cannot be written says so.
  const std::string bad = dir + "/missing/profile.bin";
  g_game.profile_path = bad.c_str();
  profile_request_save(&g_game.profile);
  ui_queue_event(hud, UI_EV_SAVE_PROFILE, 0, 0);
  testing::internal::CaptureStdout();
  pause_apply_events(&g_game);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "could not write the profile " + bad + "\n");
}

TEST_F(MenuConsumerTest, SaveInAGameGoesThroughTheOverlayCardDialog) {
  forge_put_bytes(dir + "/GORVATH.VOL",
                  forge_archive({{"MemoryCard.bdp", forge_shell_bundle({{"MemoryCard.ifc", forge_shell_memory_card_screen()}})}}));
  ASSERT_EQ(archive_open(&g_game.play.archive, (dir + "/GORVATH.VOL").c_str()), 0);
  const std::string path = dir + "/profile.bin";
  g_game.profile_path = path.c_str();
  g_game.play.profile_in_use = 1;
  g_game.profile.on_file = 1;
  std::snprintf(g_game.profile.saved.name, sizeof g_game.profile.saved.name, "ALICE");
  ui_queue_event(hud, UI_EV_PROFILE_AUTOLOAD, 1, 0);
  profile_request_save(&g_game.profile);
  ui_queue_event(hud, UI_EV_SAVE_PROFILE, 0, 0);
  pause_apply_events(&g_game);
  ASSERT_TRUE(g_game.play.overlay_shell);
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // not yet: the dialog shows its box first
  // The overlay shell learns the free space itself (here from the disk): without it the save
  // would stop at the no-room box.
  g_game.card_free_space = -1;
  for (int f = 0; f < 240 && access(path.c_str(), F_OK) != 0; f++) pause_tick_overlay(&g_game, 1.0f / 60.0f);
  PlayerProfile back;
  profile_init_defaults(&back);
  EXPECT_EQ(profile_load(&back, path.c_str()), 1);
  EXPECT_STREQ(back.saved.name, "ALICE");
  for (int f = 0; f < 240 && shell_card_dialog_open(g_game.play.overlay_shell); f++) pause_tick_overlay(&g_game, 1.0f / 60.0f);
  EXPECT_EQ(shell_card_dialog_open(g_game.play.overlay_shell), 0);
  session_close_overlay(&g_game);
  archive_close(&g_game.play.archive);
}

// Over the results screen each key press of a frame goes to the overlay's card dialog while it is
// open, else to the results: Backspace leaves the dialog's profile list, and V, later in the same
// frame, is the results' save choice.
TEST_F(MenuConsumerTest, APressThatClosesTheCardDialogSendsTheNextOnesToTheResults) {
  forge_put_bytes(dir + "/GORVATH.VOL",
                  forge_archive({{"MemoryCard.bdp", forge_shell_bundle({{"MemoryCard.ifc", forge_shell_memory_card_screen()}})}}));
  ASSERT_EQ(archive_open(&g_game.play.archive, (dir + "/GORVATH.VOL").c_str()), 0);
  ShellProfileView view{};
  g_game.play.overlay_shell = shell_create_card_only(&g_game.play.archive, nullptr, &view);
  ASSERT_TRUE(g_game.play.overlay_shell);
  card_dialog_open(g_game.play.overlay_shell, 1, 0);
  ASSERT_TRUE(shell_card_dialog_open(g_game.play.overlay_shell));
  ResultsInput in = forge_results_block_input();
  in.save_shown = 1;
  results_open(hud, 1, &in);
  for (int i = 0; i < 400 && hud->results->phase < 1; i++) hud_update(hud, 0.05f);
  ASSERT_EQ(hud->results->phase, 1);
  static WindowState w;
  std::memset(&w, 0, sizeof w);
  w.pressed[0x08] = 1;  // Backspace
  w.pressed['V'] = 1;
  game_input_menus(&g_game, &w, 0.016f);
  EXPECT_EQ(shell_card_dialog_open(g_game.play.overlay_shell), 0);
  EXPECT_EQ(hud->results->save_requested, 1);
  session_close_overlay(&g_game);
  archive_close(&g_game.play.archive);
}

TEST_F(MenuConsumerTest, PausePressOpensTheMenuWithTheCityName) {
  g_game.play.city_index = 0;
  session_open_pause_menu(&g_game, 0);
  ASSERT_TRUE(pause_is_open(hud));
  EXPECT_STREQ(gui_document_find(hud->pause->screen, "city_location")->text, "CHICAGO : ");
}

TEST_F(MenuConsumerTest, PauseKeyOpensTheMenuAndItsKeysDriveIt) {
  static WindowState w;
  std::memset(&w, 0, sizeof w);
  w.pressed['P'] = 1;
  game_input_menus(&g_game, &w, 0.016f);
  EXPECT_FALSE(pause_is_open(hud));  // no game camera: no game to pause
  g_game.play.game_camera_flag = 1;
  game_input_menus(&g_game, &w, 0.016f);
  ASSERT_TRUE(pause_is_open(hud));
  // With the menu open, P is its start button: it resumes.
  game_input_menus(&g_game, &w, 0.016f);
  EXPECT_FALSE(pause_is_open(hud));
  EXPECT_EQ(pause_take_outcome(hud), PAUSE_OUTCOME_RESUMED);
}

TEST_F(MenuConsumerTest, FillResultTakesTheProfilesCampaignChoices) {
  ShellReturnRecord r{};
  r.game.type = 0;
  r.game.players = 2;
  g_game.demo_finished = 1;
  g_game.play.attract_demo = 1;
  g_game.profile.saved.stored.city_slot = 99;  // outside the list: city 0
  g_game.profile.saved.stored.start_block = 3;
  g_game.profile.saved.stored.night = 1;
  g_game.profile.saved.stored.monster_slots[1] = 2;
  g_game.profile.saved.stored.monster_slots[2] = -5;
  session_fill_result(&g_game, &r);
  EXPECT_FLOAT_EQ(r.idle_timer, 120.0f);
  EXPECT_EQ(r.game.city_index, 0);
  EXPECT_STREQ(r.game.city_name, g_game.profile.city_names[0]);
  EXPECT_EQ(r.game.start_block, 3);
  EXPECT_EQ(r.game.night, 1);
  EXPECT_EQ(r.game.monster_index[1], 2);
  EXPECT_EQ(r.game.monster_index[2], 0);
  EXPECT_STREQ(r.game.monster_name[1], g_game.profile.monster_names[2]);
  EXPECT_EQ(r.game.seed_a, g_game.profile.saved.stored.seed_a);
  EXPECT_EQ(r.game.players, 2);
  EXPECT_EQ(g_game.play.attract_demo, 0);
  EXPECT_EQ(g_game.demo_finished, 0);
}

}  // namespace
