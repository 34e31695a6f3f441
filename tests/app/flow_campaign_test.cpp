// A campaign level played through on the sample city by the main loop's game frames: the flow
// director runs its intros, the block is wrecked through the buildings' own damage grids, the
// results time out without a HUD, the next block is chained and the level ends the game. And
// the campaign as a player meets it: the profile's upgrades and cheats reach the monster, a
// monster brought down runs off as a streaker and comes back in its place where the level flow
// says and the HUD counts one continue fewer, the block's results set its back row alight, the
// script words that reach the monster and the challenge, and the energy that starts again when
// the players go on after a game over; a boss block's results headline, and a timed run's
// results counting up the time; and an attract demo that a press ends.
#include "game/game_huds.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "app/game_record.h"
#include "app/game_input.h"
#include "app/autoplay.h"
#include "app/main_loop.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/scripted_input.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/window.h"
#include "audio/sound_bank.h"
#include "building/building.h"
#include "common/mem_alloc.h"
#include "common/trace.h"
#include "game/block_setup.h"
#include "hud/hud.h"
#include "hud/ingame_menu.h"
#include "hud/results_anim.h"
#include "gui/gui_tree.h"
#include "military/ai_events.h"
#include "military/ai_level.h"
#include "military/ai_objects.h"
#include "game/event_dispatch.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "model/instance.h"
#include "monster/health.h"
#include "shell/profile.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "street/people.h"
#include "street/rail.h"
#include "street/street_objects.h"
#include "street/traffic.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/forge/forge_reveals.h"
#include "tests/forge/forge_shell.h"
#include "world/challenge.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct FlowCampaignTest : ::testing::Test {
  ForgeSampleCityExtras extras;  // what a test adds to the sample city
  std::vector<ForgeArchiveFile> more_files;  // and to the game data
  WindowState ws{};
  Settings settings{};
  MainLoop loop{};
  std::string dir;
  std::vector<int> blocks_played;  // the blocks the flow reached play in, in order
  void SetUp() override {
    blocks_played.clear();
    platform_fake_install();
    platform_window_fake_install();
    settings_defaults(&settings);
    ASSERT_EQ(window_create(&ws, "Wreckhold", 640, 480, 0), 0);
    main_loop_init(&loop, &g_game, &ws, &settings);
    loop.automated = 1;
    std::memset(&g_game, 0, sizeof g_game);
    snd_banks_load(nullptr);
    dir = forge_temp_dir("flowcampaign");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files, extras);
    forge_character_files(forge_sample_character("Bruntle"), 0, &files);
    files.insert(files.end(), more_files.begin(), more_files.end());
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.play.archive), 0);
    g_game.play.character_names[0] = "Bruntle";
    g_game.play.character_count = 1;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    g_game.play.game_type = GAME_TYPE_CAMPAIGN;
    const int monsters[4] = {0, -1, -1, -1};
    session_setup_players(&g_game, 1, 0, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
    g_game.play.game_camera_flag = 1;  // the game camera on player 1's monster: the world steps
  }
  void TearDown() override {
    trace(false);
    game_huds_destroy(&g_game.play);
    bundle_close(&g_game.world_gui_bundle);
    bundle_close(&g_game.common_gui_bundle);
    for (MonsterSlot& slot : g_game.play.slots) monster_release(&slot);
    game_free_world(&g_game.play);
    shadow_buffer_free(&g_game.shadow_buffer);
    archive_close(&g_game.play.archive);
    std::memset(&g_game, 0, sizeof g_game);
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
    forge_remove_tree(dir);
  }
  // Game frames until the condition holds (true) or the frames run out or the run ends.
  bool frames_until(const std::function<bool()>& done, int max_frames) {
    for (int i = 0; i < max_frames; i++) {
      if (done()) return true;
      const int was = g_game.play.world.flow ? flow_state(g_game.play.world.flow) : -1;
      if (main_loop_frame(&loop) == 0) return done();
      FlowDirector* flow = g_game.play.world.flow;
      if (flow && flow_state(flow) == FLOW_PLAY && was != FLOW_PLAY) blocks_played.push_back(flow_current_block(flow));
    }
    return done();
  }
  // The level again from its first block, with the game's interface and a fresh profile.
  void start_with_huds(int block = 0) {
    ASSERT_EQ(forge_bundle_open(&g_game.world_gui_bundle, forge_hud_world_gui_bundle()), 0);
    ASSERT_EQ(forge_bundle_open(&g_game.common_gui_bundle, forge_hud_common_gui_bundle()), 0);
    g_game.gui_ok = 1;
    restart(block);
  }
  void restart(int block = 0) { ASSERT_EQ(session_load_city(&g_game, 0, block, -1), 0); }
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
  // Every building of the block starts to collapse.
  void wreck_block() {
    WorldScene* s = &g_game.play.world.scene;
    for (int i = 0; i < s->building_count; i++) bdmg_start_collapse(&s->buildings[i].grid);
  }
  // The game ends with nothing to play, having said why: no world is left loaded, and the next
  // frame closes the program.
  void expect_nothing_to_play(const std::string& out, const char* line) {
    EXPECT_NE(out.find(line), std::string::npos) << out;
    const World* w = &g_game.play.world;
    EXPECT_EQ(w->loaded, 0);
    EXPECT_EQ(w->flow, nullptr);
    EXPECT_EQ(g_game.end_of_game, 1);
    EXPECT_EQ(g_game.nothing_to_play, 1);
    EXPECT_EQ(g_game.script_failed, 1);
    EXPECT_EQ(main_loop_frame(&loop), 0);
    EXPECT_EQ(ws.close, 1);
  }
};

}  // namespace

TEST_F(FlowCampaignTest, PlaysTheLevelThroughItsThreeBlocks) {
  World* w = &g_game.play.world;
  ASSERT_NE(w->flow, nullptr);
  EXPECT_EQ(flow_mode(w->flow), FLOW_MODE_CAMPAIGN);
  ASSERT_EQ(g_game.play.slots[0].set_up, 1);  // the monster stands in the block with its move data
  ASSERT_GT(w->scene.building_count, 0);

  // The intros run on their own; the block is played until its buildings are down.
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  EXPECT_EQ(w->current_block, 0);
  EXPECT_EQ(flow_weapons_allowed(w->flow), 1);
  for (int i = 0; i < 120; i++) ASSERT_EQ(main_loop_frame(&loop), 1);
  EXPECT_EQ(flow_state(w->flow), FLOW_PLAY);  // standing buildings keep the block in play
  wreck_block();
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_RESULTS; }, 6000));
  ASSERT_EQ(main_loop_frame(&loop), 1);  // the results state is entered
  EXPECT_EQ(flow_total_score(w->flow), 1000);  // the block's time bonus: down within 30 s

  // The results time out, the next block is chained in and played.
  ASSERT_TRUE(frames_until([&] { return w->current_block == 1 && flow_state(w->flow) == FLOW_PLAY; }, 6000));
  EXPECT_EQ(w->pending_next_block, -1);
  EXPECT_EQ(w->block_change_request, -1);
  wreck_block();

  // The level's last block holds its boss: the boss struck down and the block wrecked, its
  // results, the level outro, then the game ends the run.
  ASSERT_TRUE(frames_until([&] { return w->current_block == 2 && flow_state(w->flow) == FLOW_PLAY; }, 6000));
  script_run_game(&g_game, "bosshit 1000000", 0.75f);
  wreck_block();
  ASSERT_TRUE(frames_until([&] { return ws.close != 0; }, 20000));
  EXPECT_EQ(blocks_played, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(flow_level_complete(w->flow), 1);
}

// Every world module of the block is handed the game record's address as its host context.
TEST_F(FlowCampaignTest, TheWorldModulesAreHandedTheGameRecord) {
  const World* w = &g_game.play.world;
  ASSERT_TRUE(w->flow && w->ai && w->units && w->traffic && w->rail && w->parade && w->edibles && w->street_objects);
  const void* record = &g_game;
  EXPECT_EQ(w->flow->ops.ctx, record);
  EXPECT_EQ(w->ai->ops.ctx, record);
  EXPECT_EQ(w->units->ops.ctx, record);
  EXPECT_EQ(w->traffic->ops.ctx, record);
  EXPECT_EQ(w->rail->ops.ctx, record);
  EXPECT_EQ(w->parade->ops.ctx, record);
  EXPECT_EQ(w->edibles->ops.ctx, record);
  EXPECT_EQ(w->street_objects->ops.ctx, record);
}

// Entering the front-end leaves the world of the game just played as it is, with its HUD, its
// level flow and its block modules; the next city load replaces them.
TEST_F(FlowCampaignTest, TheGamesWorldStaysInTheFrontEndUntilTheNextCityLoad) {
  start_with_huds();
  World* w = &g_game.play.world;
  ASSERT_TRUE(w->flow);
  ASSERT_TRUE(w->main_hud);
  ASSERT_TRUE(w->traffic);
  const FlowDirector* flow = w->flow;
  const HudRecord* hud = w->main_hud;
  session_enter_shell(&g_game, nullptr);  // the test's archive has no shell bundles: no shell
  EXPECT_EQ(w->exists, 1);
  EXPECT_EQ(w->flow, flow);
  EXPECT_EQ(w->main_hud, hud);
  EXPECT_TRUE(w->traffic);
  restart();
  EXPECT_TRUE(w->flow);
  EXPECT_TRUE(w->main_hud);
}

// The level's last block, a boss block, with the game's interface: the boss tank's defeat sends
// the boss signal, and the block's results headline is "StadiumBossDown" (no text of that key:
// the key itself is shown). A boss beaten while every building stands ends the block at once
// (the finish test that takes the boss or the buildings): the results count the buildings left
// standing and show the boss headline. A boss beaten after every building fell (the finish test
// that waits for both): none is left, and the headline is the block's "completely destroyed".
TEST_F(FlowCampaignTest, ABossBlocksHeadlineTellsWhetherItsBuildingsStillStand) {
  struct Case {
    const char* what;
    const char* finish;
    bool wreck_first;
    const char* headline;
  } cases[] = {{"the boss beaten before any building fell", "NewYork::isBossBlockFinished", false, "StadiumBossDown"},
               {"the boss beaten after every building fell", "Chicago::isBossBlockFinished", true,
                "STADIUM COMPLETELY DESTROYED"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    extras.edit_props = [&c](const std::string& file, ForgeProps* fp) {
      if (file == "Chicago_Props.bdp") {
        forge_edit_string(fp, "BlockDef|" FORGE_SAMPLE_BOSS_BLOCK, "IsBlockFinished", c.finish);
        forge_edit_string(fp, "BlockDef|" FORGE_SAMPLE_BOSS_BLOCK, "ResultsNIText", "StadiumBossDown");
      }
      if (file == "Objects1_Props.bdp")
        forge_edit_string(fp, "SampleBossTank", "CompletionCallback", "NewYork::setBossBlockFinished");
    };
    SetUp();
    start_with_huds(FORGE_SAMPLE_BOSS_BLOCK_NUMBER - 1);
    World* w = &g_game.play.world;
    ASSERT_TRUE(w->main_hud);
    ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY && ai_focus_boss(w->ai) >= 0; }, 6000));
    const int buildings = w->scene.building_count;
    ASSERT_GT(buildings, 0);
    FlowWorldInfo info;
    if (c.wreck_first) {
      wreck_block();
      ASSERT_TRUE(frames_until([&] { return world_flow_info(&g_game.play, &info), info.buildings_left == 0; }, 6000));
      ASSERT_EQ(flow_state(w->flow), FLOW_PLAY);  // the block waits for its boss
    }
    script_run_game(&g_game, "bosshit 1000000", 0.75f);
    ASSERT_TRUE(frames_until([&] { return results_is_open(w->main_hud) != 0; }, 600));
    const IngameMenuState* m = w->main_hud->results;
    EXPECT_EQ(m->input.destroyed_count, c.wreck_first ? 0 : buildings);
    ASSERT_TRUE(m->goalbase);
    EXPECT_STREQ(m->goalbase->text, c.headline);
  }
}

// A timed run of two blocks, 100 and 80 seconds, with the game's interface. The first block is
// wrecked with R seconds left; when the flow opens its results the second block is already set
// up, its 80 seconds added to the clock. The count-up shows the time that was left (R), the bonus
// of the next block (80 s) and their total. The second block ends the level: no block follows,
// and its results show the time that was left when it was wrecked.
TEST_F(FlowCampaignTest, ATimedRunsResultsCountUpTheTimeLeftTheBonusAndTheTotalAndEndWithTheTimeLeft) {
  TearDown();
  extras.edit_props = [](const std::string& file, ForgeProps* fp) {
    if (file != "Chicago_Props.bdp") return;
    forge_edit_float(fp, "WorldData", "BlockEnd", 1.0f);  // the level is Downtown and Harbor
    for (const auto& [block, limit] : {std::pair<std::string, float>{"Downtown", 100.0f}, {"Harbor", 80.0f}})
      for (size_t i = 0; i < fp->sets.size(); i++)
        if (fp->sets[i].name == block + "TimeBonus") {
          const int rules = forge_props_add_set(fp, block + "TimedRun", 0);
          forge_props_ref(fp, (int)i, "TimedRun", rules);
          forge_props_float(fp, rules, "TimeLimit", limit);
          break;
        }
  };
  SetUp();
  g_game.play.game_type = GAME_TYPE_TIMED;
  start_with_huds();
  World* w = &g_game.play.world;
  ASSERT_TRUE(w->main_hud);
  ASSERT_EQ(flow_mode(w->flow), FLOW_MODE_TIMED_RUN);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  for (int i = 0; i < 300; i++) ASSERT_EQ(main_loop_frame(&loop), 1);  // five seconds of play
  wreck_block();
  float left = 0.0f;  // the clock when play ended
  ASSERT_TRUE(frames_until(
      [&] {
        if (flow_state(w->flow) == FLOW_PLAY) left = flow_time_left(w->flow, nullptr);
        return results_is_open(w->main_hud) != 0;
      },
      6000));
  ASSERT_GT(left, 60.0f);
  ASSERT_LT(left, 95.0f);
  IngameMenuState* m = w->main_hud->results;
  ASSERT_EQ(m->kind, MENU_KIND_TIMED);
  ASSERT_TRUE(frames_until([&] { return w->main_hud->results == m && m->countup == 2; }, 600));
  auto shown = [&](const char* name) {
    const GuiGameNode* n = gui_document_find(m->screen, name);
    return n && n->visible ? std::string(n->text) : std::string("(hidden)");
  };
  const int total = (int)m->input.total_time;
  const int remaining = total - 80;
  EXPECT_NEAR(remaining, left, 1.0f);
  char text[16];
  results_format_time(remaining, text, sizeof text);
  EXPECT_EQ(shown("timeRemaining"), text);
  EXPECT_EQ(shown("bonusTime"), "1:20");
  results_format_time(total, text, sizeof text);
  EXPECT_EQ(shown("totalTime"), text);

  // On to Harbor: the results go on by themselves; Harbor is wrecked after five seconds more.
  g_game.play.results_auto_advance = 1;
  results_set_auto_advance(w->main_hud, 2.0f);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY && flow_current_block(w->flow) == 1; }, 6000));
  for (int i = 0; i < 300; i++) ASSERT_EQ(main_loop_frame(&loop), 1);
  wreck_block();
  ASSERT_TRUE(frames_until(
      [&] {
        if (flow_state(w->flow) == FLOW_PLAY) left = flow_time_left(w->flow, nullptr);
        return w->main_hud && results_is_open(w->main_hud) != 0;
      },
      6000));
  m = w->main_hud->results;
  ASSERT_EQ(m->kind, MENU_KIND_TIMED);
  ASSERT_NE(m->input.level_complete, 0);
  ASSERT_GT(left, 80.0f);  // more than the limit of the block just played
  const GuiGameNode* final_time = gui_document_find(m->screen, "finalTimeRemaining");
  ASSERT_TRUE(final_time);
  results_format_time((int)left, text, sizeof text);
  char after[16];  // the clock may tick once more as play ends
  results_format_time((int)left - 1, after, sizeof after);
  EXPECT_TRUE(std::string(final_time->text) == text || std::string(final_time->text) == after)
      << final_time->text << " for " << left << " s left";
}

// The profile owns the super jump for the monster: it starts the campaign with that ability
// and only the abilities the profile gives; the no-damage cheat keeps its health through a hit.
TEST_F(FlowCampaignTest, TheProfilesUpgradesAndCheatsReachTheMonster) {
  profile_init_defaults(&g_game.profile);
  const int bruntle = profile_find_monster(&g_game.profile, "Bruntle");
  ASSERT_GE(bruntle, 0);
  profile_set_monster_flags(&g_game.profile, 0, bruntle, 0x80 | 0x10);
  profile_cheat_set(&g_game.profile, CHEAT_NO_DAMAGE);
  restart();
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
  restart();
  script_run_game(&g_game, "hurt 50", 0.75f);
  EXPECT_FLOAT_EQ(g_game.play.slots[0].health, health - 50.0f);
}

// In play, a hit beyond the monster's health brings it down: it turns into a person who streaks
// off across the street while the monster is hidden, and it respawns where the level flow puts
// it, in the streaker's place, for a continue; the streaker goes.
TEST_F(FlowCampaignTest, AMonsterBroughtDownRunsOffAsAStreakerAndRespawnsInItsPlace) {
  start_with_huds();
  World* w = &g_game.play.world;
  ASSERT_NE(w->flow, nullptr);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  ASSERT_EQ(main_loop_frame(&loop), 1);
  HudRecord* hud = w->main_hud;
  ASSERT_NE(hud, nullptr);
  const int continues = flow_continues_left(w->flow, 0);
  ASSERT_GT(continues, 0);
  EXPECT_EQ(hud->head_count, continues);

  std::string out = traced("hurt 300, wait 2.5");
  MonsterSlot* s = &g_game.play.slots[0];
  EXPECT_NE(out.find("  becomeHuman: a streaker (state 6)\n"), std::string::npos)
      << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
  const int human = s->holds[HOLD_HUMAN_FORM];
  const Person* p = people_get_const(w->scene.people, human);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->name, "NakedMale");
  EXPECT_EQ(p->mode, PERSON_FREE);
  EXPECT_EQ(p->path_active, 1);
  EXPECT_EQ(s->human_form, 1);
  EXPECT_EQ(s->dead, 1);
  const InstanceTable* t = &w->scene.render.models;
  const int body = w->scene.monster_rows[0].body;
  ASSERT_GE(body, 0);
  EXPECT_EQ(t->instances[body].hidden, 1);

  trace(true);
  testing::internal::CaptureStdout();
  const bool back = frames_until([&] { return s->human_form == 0; }, 600);
  out = testing::internal::GetCapturedStdout();
  trace(false);
  ASSERT_TRUE(back);
  EXPECT_EQ(p->mode, PERSON_GONE);  // the streaker made way for the monster
  EXPECT_FLOAT_EQ(s->x, p->position.x);
  EXPECT_FLOAT_EQ(s->y, p->position.y);
  EXPECT_EQ(s->holds[HOLD_HUMAN_FORM], -1);
  EXPECT_EQ(s->dead, 0);
  EXPECT_EQ(s->respawn_fall, 0);
  EXPECT_FLOAT_EQ(s->health, 200.0f);
  EXPECT_EQ(t->instances[body].hidden, 0);
  EXPECT_EQ(flow_continues_left(w->flow, 0), continues - 1);
  EXPECT_EQ(hud->head_count, continues - 1);
  char line[96];
  std::snprintf(line, sizeof line, "  respawn at %.1f %.1f %.1f, %d lives\n", p->position.x, p->position.y,
                p->position.z, continues - 1);
  EXPECT_NE(out.find(line), std::string::npos) << out.substr(0, 4000);
  EXPECT_EQ(out.find("Jump_Butt_Slam_fall"), std::string::npos);
}

// The block list names a block that has no definition: Downtown, Harbor, "StadiumZz",
// Downtown. The level passes over it: Harbor's results chain Downtown in (the list's fourth
// block, the level's last), instead of a block that never loads while the game waits on it.
struct CampaignMissingBlock : FlowCampaignTest {
  CampaignMissingBlock() {
    extras.third_block = "StadiumZz";
    extras.block_repeats = 2;
    extras.edit_props = [](const std::string& file, ForgeProps* fp) {
      if (file != "Chicago_Props.bdp") return;
      for (ForgePropSet& set : fp->sets) {
        if (set.name == "BlockList") set.props.resize(4);
        for (ForgeProp& p : set.props)
          if (set.name == "WorldData" && p.name == "BlockEnd") {
            const float end = 3.0f;
            std::memcpy(&p.value, &end, sizeof end);
          }
      }
    };
  }
};

TEST_F(CampaignMissingBlock, TheLevelPassesOverIt) {
  World* w = &g_game.play.world;
  ASSERT_NE(w->flow, nullptr);
  testing::internal::CaptureStdout();
  std::vector<int> world_blocks;
  for (int block = 0; block < 3; block++) {
    const bool playing = frames_until([&] { return flow_state(w->flow) == FLOW_PLAY && w->loaded; }, 6000);
    if (!playing) break;
    world_blocks.push_back(w->current_block);
    wreck_block();
    frames_until([&] { return flow_state(w->flow) != FLOW_PLAY; }, 6000);
  }
  const bool ended = frames_until([&] { return ws.close != 0; }, 20000);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ended);
  EXPECT_EQ(blocks_played, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(world_blocks, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(flow_level_complete(w->flow), 1);
  EXPECT_NE(out.find("flow: block StadiumZz has no definition in Chicago: the level goes on without it\n"),
            std::string::npos);
  EXPECT_EQ(out.find("StadiumZz: 0 models drawn"), std::string::npos);
}

// A city whose block list names blocks without a definition: the list's entries given here
// are renamed with "Zz" after them.
struct CampaignUndefinedBlocks : FlowCampaignTest {
  explicit CampaignUndefinedBlocks(std::vector<int> renamed) {
    extras.edit_props = [renamed](const std::string& file, ForgeProps* fp) {
      if (file != "Chicago_Props.bdp") return;
      for (ForgePropSet& set : fp->sets)
        for (int i : renamed)
          if (set.name == "BlockList") set.props[i].text += "Zz";
    };
  }
};
struct CampaignFirstBlockUndefined : CampaignUndefinedBlocks {
  CampaignFirstBlockUndefined() : CampaignUndefinedBlocks({0}) {}
};
struct CampaignNoBlockDefined : CampaignUndefinedBlocks {
  CampaignNoBlockDefined() : CampaignUndefinedBlocks({0, 1, 2}) {}
};

// A game starts at the first block with a definition, from the one asked for on.
TEST_F(CampaignFirstBlockUndefined, TheLevelStartsAtTheNextBlockThatHasOne) {
  World* w = &g_game.play.world;
  testing::internal::CaptureStdout();
  restart();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Chicago: block DowntownZz has no definition: the level starts at Harbor\n"), std::string::npos)
      << out;
  EXPECT_EQ(w->current_block, 1);
  EXPECT_EQ(w->loaded, 1);
  ASSERT_NE(w->flow, nullptr);
  EXPECT_EQ(flow_current_block(w->flow), 1);
  EXPECT_EQ(g_game.end_of_game, 0);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
}

// With no block to play, the game ends at once instead of standing in an empty world: a
// direct start closes its window and ends the run with exit code 1.
TEST_F(CampaignNoBlockDefined, TheGameEndsWithNothingToPlay) {
  testing::internal::CaptureStdout();
  restart();
  const std::string out = testing::internal::GetCapturedStdout();
  expect_nothing_to_play(out, "Chicago: no block of the block list has a definition: nothing to play\n");
}

// A front-end game that cannot be played ends back in the menus instead of holding the game in
// a world where nothing can end it: its city's files are not in the game data (King of the
// World's next city; the last game's ended level flow goes with it, so that its outcome does
// not start the same city again), or player 1's monster is not.
TEST_F(FlowCampaignTest, AFrontEndGameThatCannotBePlayedEnds) {
  struct Case {
    const char* city;
    const char* monster;
    const char* line;
  } cases[] = {
      {"NewYork", "Bruntle", "NewYork: the city's files are not in the game data: the game ends\n"},
      {"Chicago", "Nobody", "monster Nobody is not in the game data: player 1 has no monster, the game ends\n"},
  };
  World* w = &g_game.play.world;
  g_game.frontend_mode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.city);
    restart();
    ASSERT_NE(w->flow, nullptr);
    GameStartRecord rec{};
    rec.type = GAME_TYPE_KING_WORLD;
    rec.players = 1;
    std::strncpy(rec.city_name, c.city, GAME_START_NAME_SIZE - 1);
    std::strncpy(rec.monster_name[0], c.monster, GAME_START_NAME_SIZE - 1);
    testing::internal::CaptureStdout();
    session_start_game(&g_game, &rec);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(g_game.end_of_game, 1);
    EXPECT_EQ(g_game.nothing_to_play, 0);  // the front-end goes on
    EXPECT_EQ(w->flow, nullptr);
  }
}

// With a back-row building behind the middle of the block, the results of the block sequence
// the victory: the rubble of the block just played, now the backdrop behind the next one, is
// set alight (fire or smoulder on its boxes).
struct CampaignBackRow : FlowCampaignTest {
  CampaignBackRow() { extras.back_row_shop = 1; }
};

TEST_F(CampaignBackRow, TheBlocksResultsSetItsBackRowAlight) {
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
struct CampaignChallenge : FlowCampaignTest {
  CampaignChallenge() { extras.challenge_goals = {{"Taxi", 2}}; }
};

TEST_F(CampaignChallenge, ScriptWordsChangeWhatTheyName) {
  MonsterSlot* s = &g_game.play.slots[0];
  const Challenge* c = &g_game.play.world.challenge;
  ASSERT_EQ(challenge_total_required(c), 2);
  ASSERT_EQ(challenge_total_progress(c), 0);

  script_run_game(&g_game, "rage", 0.75f);
  EXPECT_FLOAT_EQ(s->energy_state.energy, 100.0f);
  EXPECT_EQ(s->energy_state.raging, 1);
  EXPECT_FLOAT_EQ(s->energy, 100.0f);  // what the HUD's rage bar shows
  EXPECT_FLOAT_EQ(s->energy_state.multiplier, RAGE_MULTIPLIER);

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

// The block's challenge is the campaign's: the same block in a king of the city game loads none.
TEST_F(CampaignChallenge, IsLoadedInTheLevelFlowsModeOnly) {
  ASSERT_EQ(challenge_total_required(&g_game.play.world.challenge), 2);
  g_game.play.game_type = GAME_TYPE_KING_CITY;
  restart();
  ASSERT_NE(g_game.play.world.flow, nullptr);
  ASSERT_EQ(flow_mode(g_game.play.world.flow), FLOW_MODE_KING_CITY);
  EXPECT_EQ(g_game.play.world.challenge.goal_count, 0);
}

// An attract demo of the sample city ends on a player's press or a scripted button or pause,
// through the level flow, which marks it as skipped; a stick or no press lets it play on, and
// in a campaign a button is only a button.
TEST_F(FlowCampaignTest, AnAttractDemoEndsOnAPress) {
  struct Case {
    const char* name;
    int demo;
    const char* script;  // null: the row presses Space in the window
    bool ended;
  };
  const Case cases[] = {
      {"Space pressed", 1, nullptr, true},     {"the scripted cross", 1, "cross", true},
      {"the scripted pause", 1, "pause", true}, {"the scripted stick", 1, "left 0.1", false},
      {"nothing pressed", 1, "wait 0.1", false}, {"cross in a campaign", 0, "cross", false},
  };
  World* w = &g_game.play.world;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_game.play.attract_demo = c.demo;
    w->demo_skipped = 0;
    restart();
    ASSERT_NE(w->flow, nullptr);
    ASSERT_EQ(main_loop_frame(&loop), 1);
    if (c.script) script_run_game(&g_game, c.script, 0.75f);
    else platform_window_fake_push(PLATFORM_EVENT_KEY_DOWN, VK_SPACE, 0);
    // The next world step carries the request to the flow (a button's own steps already did).
    if (!g_game.end_of_game) {
      ASSERT_EQ(main_loop_frame(&loop), 1);
    }
    EXPECT_EQ(flow_halted(w->flow), c.ended ? 1 : 0);
    EXPECT_EQ(w->demo_skipped, c.ended ? 1 : 0);
    EXPECT_EQ(g_game.end_of_game, c.ended ? 1 : 0);
    g_game.end_of_game = 0;
  }
}

// A game started at a block of the start record: a start block beyond the city's three blocks
// plays block 0 (an attract demo's line says so), one inside the list plays that block, and the
// record is kept as it came. The autoplay's game_start line names the record's monsters, "-" for
// absent players, also one the game data lacks (played by player 1's).
TEST_F(FlowCampaignTest, AStartBlockBeyondTheBlockListPlaysBlockZero) {
  struct Case {
    int type, start_block, players;
    const char* second;  // player 2's monster in the record
    int block;
    const char* says;    // the line the start prints, or ""
    const char* event;
  };
  const Case cases[] = {
      {GAME_TYPE_ATTRACT, 5, 1, "", 0,
       "attract demo: start block 5 not in the game data: the city's block 0, Downtown instead\n",
       "what=game_start city=Chicago type=0 players=1 bots=0 start_block=5 night=0 monsters=Bruntle,-,-,-"},
      {GAME_TYPE_ATTRACT, 2, 1, "", 2, "",
       "what=game_start city=Chicago type=0 players=1 bots=0 start_block=2 night=0 monsters=Bruntle,-,-,-"},
      {GAME_TYPE_CAMPAIGN, 7, 2, "Mossica", 0, "",
       "what=game_start city=Chicago type=2 players=2 bots=0 start_block=7 night=0 monsters=Bruntle,Mossica,-,-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", start block " << c.start_block);
    const std::string log = dir + "/game_start.log";
    g_game.autoplay = autoplay_create(log.c_str(), nullptr, nullptr, "start");
    ASSERT_NE(g_game.autoplay, nullptr);
    GameStartRecord rec{};
    rec.type = c.type;
    rec.players = c.players;
    std::strncpy(rec.monster_name[0], "Bruntle", GAME_START_NAME_SIZE - 1);
    std::strncpy(rec.monster_name[1], c.second, GAME_START_NAME_SIZE - 1);
    std::strncpy(rec.city_name, "Chicago", GAME_START_NAME_SIZE - 1);
    rec.start_block = c.start_block;
    testing::internal::CaptureStdout();
    session_start_game(&g_game, &rec);
    const std::string out = testing::internal::GetCapturedStdout();
    autoplay_finish(g_game.autoplay, "test");
    g_game.autoplay = nullptr;
    const World* w = &g_game.play.world;
    ASSERT_EQ(w->loaded, 1);
    EXPECT_EQ(w->current_block, c.block);
    EXPECT_EQ(g_game.game_start.start_block, c.start_block);
    EXPECT_EQ(out.find("attract demo:") == std::string::npos ? std::string() : out.substr(out.find("attract demo:")),
              c.says);
    const std::string text = forge_read_text(log);
    EXPECT_NE(text.find(c.event), std::string::npos) << text;
  }
}

// In a two-player campaign the first monster goes down with no continue left: game over, and
// the players go on. Back in play the second monster's energy, gathered before, starts again
// from 0, and the HUD's copy with it.
TEST_F(FlowCampaignTest, GoingOnAfterGameOverStartsTheEnergyAgain) {
  const int monsters[4] = {0, 0, -1, -1};
  session_setup_players(&g_game, 2, 0, monsters);
  restart();
  World* w = &g_game.play.world;
  MonsterSlot* second = &g_game.play.slots[1];
  ASSERT_EQ(second->set_up, 1);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  w->flow->continues[0] = w->flow->continues[1] = 0;
  script_run_game(&g_game, "hurt 300", 0.75f);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_GAME_OVER; }, 600));
  second->energy_state.energy = second->energy = 60.0f;
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_LEVEL_INTRO; }, 600));
  EXPECT_EQ(g_game.play.slots[0].dead, 0);
  EXPECT_FLOAT_EQ(second->energy_state.energy, 0.0f);
  EXPECT_FLOAT_EQ(second->energy, 0.0f);
}

namespace {

// The campaign with the sample's effects in the game's manager, the looping one among them.
struct CampaignEffects : FlowCampaignTest {
  ForgeSampleEffects fx;
  void SetUp() override {
    FlowCampaignTest::SetUp();
    ASSERT_NE(fx.manager, nullptr);
    g_game.play.world.effect_manager = fx.manager;
  }
  bool looping(EffectHandle h) const { return fx_is_alive(fx.manager, h) && fx_is_looping(fx.manager, h); }
  // A boss part in play with a looping effect on the boss list: its handle.
  EffectHandle looping_boss_effect() {
    World* w = &g_game.play.world;
    const Vec3 at = vec3(5, 10, 20);
    AiObject* part = ai_spawn_by_name(w->ai, "SampleSaucerTop", &at);
    if (!part) return -1;
    ai_queue_effect(w->ai, part, FORGE_FX_LOOPING, nullptr, nullptr, -1, 1);
    if (main_loop_frame(&loop) != 1 || g_game.play.boss_effects.count < 1) return -1;
    return g_game.play.boss_effects.entries[g_game.play.boss_effects.count - 1].handle;
  }
};

}  // namespace

// The monster goes down with no continue left and the player goes on: the block is set up again
// in place. What the last attempt started in it ends there: a tank's looping effect, a boss part's
// and the smoke of the window occupants. The looping effects that run afterwards are the new
// attempt's only.
TEST_F(CampaignEffects, AContinueAfterGameOverLeavesOnlyTheNewAttemptsLoopingEffects) {
  const int monsters[4] = {0, 0, -1, -1};
  session_setup_players(&g_game, 2, 0, monsters);
  restart();
  World* w = &g_game.play.world;
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  const Vec3 at = vec3(10, -5, 0), up = vec3(0, 0, 2);
  const int tank = units_spawn_named(w->units, "Tank", &at, 0.0f);
  ASSERT_GE(tank, 0);
  unit_effect_at(w->units, units_get(w->units, tank), FORGE_FX_LOOPING, &up);
  const EffectHandle boss = looping_boss_effect();
  ASSERT_TRUE(looping(boss));
  ASSERT_EQ(g_game.play.unit_effects.count, 1);
  const EffectHandle unit = g_game.play.unit_effects.entries[0].handle;
  w->flow->continues[0] = w->flow->continues[1] = 0;
  script_run_game(&g_game, "hurt 300", 0.75f);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_GAME_OVER; }, 600));
  const std::vector<EffectHandle> last = fx.looping();
  ASSERT_NE(std::find(last.begin(), last.end(), unit), last.end());
  ASSERT_NE(std::find(last.begin(), last.end(), boss), last.end());
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  EXPECT_EQ(w->current_block, 0);
  for (EffectHandle h : fx.looping())
    EXPECT_EQ(std::count(last.begin(), last.end(), h), 0) << "effect " << h << " of the last attempt runs on";
}

// A boss part's looping effect in the level's first block: when the level chains the next block
// the bosses of the first go, and their looping effects end with them.
TEST_F(CampaignEffects, AChainedBlockChangeEndsTheBossesLoopingEffects) {
  World* w = &g_game.play.world;
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  const EffectHandle boss = looping_boss_effect();
  ASSERT_TRUE(looping(boss));
  wreck_block();
  ASSERT_TRUE(frames_until([&] { return w->current_block == 1; }, 6000));
  EXPECT_FALSE(looping(boss));
  EXPECT_EQ(g_game.play.boss_effects.count, 0);
}

// The level's second block cannot be had for want of memory: the block says so and the level goes
// on at the block after it, which plays to the level's end as a block without a definition would
// let it.
TEST_F(FlowCampaignTest, ABlockRefusedForWantOfMemoryLetsTheLevelGoOn) {
  World* w = &g_game.play.world;
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  wreck_block();
  ASSERT_TRUE(frames_until([&] { return w->block_change_request == 1; }, 6000));
  testing::internal::CaptureStdout();
  mem_fail_nth(1);  // the block load's first allocation
  main_loop_chain_block(&g_game);
  mem_fail_nth(0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Chicago Harbor: not loaded: out of memory\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Chicago: block Harbor not loaded: the level goes on at Stadium\n"), std::string::npos) << out;
  EXPECT_EQ(w->loaded, 1);
  EXPECT_EQ(w->current_block, 2);
  const char* name = nullptr;
  flow_current_block(w->flow, &name);
  EXPECT_STREQ(name, "Stadium");
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  script_run_game(&g_game, "bosshit 1000000", 0.75f);
  wreck_block();
  EXPECT_TRUE(frames_until([&] { return ws.close != 0; }, 20000));
  EXPECT_EQ(flow_level_complete(w->flow), 1);
}

// A block the load refuses is passed over as one without a definition is, at the level's start
// and at its last block: a refused first block starts the level at the next one, every block
// refused ends the game with nothing to play (a direct start fails), and a refused last block
// finishes the level at the block before, which is set up again where the level left it.
TEST_F(FlowCampaignTest, ARefusedFirstBlockStartsAtTheNextAndNoBlockLoadingEndsTheGame) {
  World* w = &g_game.play.world;
  testing::internal::CaptureStdout();
  mem_fail_nth(1);  // the first block load's first allocation
  restart();
  mem_fail_nth(0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Chicago: block Downtown not loaded: the level goes on at Harbor\n"), std::string::npos) << out;
  EXPECT_EQ(w->current_block, 1);
  EXPECT_EQ(w->loaded, 1);
  ASSERT_NE(w->flow, nullptr);
  EXPECT_EQ(flow_current_block(w->flow), 1);
  EXPECT_EQ(g_game.end_of_game, 0);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));

  testing::internal::CaptureStdout();
  mem_fail_all(1);
  restart();
  mem_fail_all(0);
  out = testing::internal::GetCapturedStdout();
  expect_nothing_to_play(out, "no block is left to play\n");
}

// Stadium, the level's last block, loads when the flow asks at Harbor's results, and its load is
// refused when the game chains it: the level finishes at Harbor, set up again where the level
// left it, whether Harbor's results wait or end at once ("SkipResultsNI": they go on to the
// level's end again, not to another play of Harbor).
TEST_F(FlowCampaignTest, ARefusedLastBlockFinishesTheLevelAtTheBlockBefore) {
  for (const char* results : {(const char*)nullptr, "SkipResultsNI"}) {
    SCOPED_TRACE(results ? results : "Harbor's results wait");
    TearDown();
    extras.edit_props = [results](const std::string& file, ForgeProps* fp) {
      if (file == "Chicago_Props.bdp" && results) forge_edit_string(fp, "BlockDef|Harbor", "ResultsNI", results);
    };
    SetUp();
    World* w = &g_game.play.world;
    for (int block = 0; block < 2; block++) {
      ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY && w->current_block == block; }, 6000));
      wreck_block();
      ASSERT_TRUE(frames_until([&] { return w->block_change_request == block + 1; }, 6000));
      if (block == 0) main_loop_chain_block(&g_game);
    }
    const float y = g_game.play.slots[0].y, camera_y = w->camera_pose[1];
    testing::internal::CaptureStdout();
    mem_fail_nth(1);  // Stadium's load
    main_loop_chain_block(&g_game);
    mem_fail_nth(0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Chicago: block Stadium not loaded: the level finishes at Harbor\n"), std::string::npos) << out;
    EXPECT_EQ(w->loaded, 1);
    EXPECT_EQ(w->current_block, 1);
    EXPECT_EQ(flow_current_block(w->flow), 1);
    EXPECT_EQ(flow_level_complete(w->flow), 1);
    EXPECT_EQ(flow_result_flags(w->flow) & 1u, 1u);
    // Harbor's frame: the monster and the camera stand where the results put them.
    EXPECT_FLOAT_EQ(g_game.play.slots[0].y, y);
    EXPECT_FLOAT_EQ(w->camera_pose[1], camera_y);
    EXPECT_TRUE(frames_until([&] { return ws.close != 0; }, 20000));
    EXPECT_EQ(blocks_played, (std::vector<int>{0, 1}));
    EXPECT_EQ(flow_level_complete(w->flow), 1);
    EXPECT_EQ(g_game.game_start.start_block, 1);
  }
}

// The level's last block, Stadium, cannot be had: it has no definition ("missing"), or its load
// is refused for want of memory ("refused"). Both play the same from Harbor, the block before it,
// to the level's end, as the player sees it: the results screens shown, in order, with their
// count of the buildings still standing and their level-complete flag; where the monster and the
// camera stand at the last screen; the buildings standing in the world, and the block it holds;
// level complete or game over. Harbor is wrecked; its clock runs out first (a time-up on the
// level's last block is a game over); or it is wrecked with results that end at once
// ("SkipResultsNI", or a "ResultsNI" that names none). The load is refused from Harbor's play
// on, and the same allocations fail in both.
TEST_F(FlowCampaignTest, ARefusedLastBlockPlaysAsAMissingOne) {
  struct Seen {
    std::vector<int> screens, standing_shown, complete_shown;
    float monster[2] = {0, 0}, camera[3] = {0, 0, 0};
    int standing = -1, block = -1, level_complete = -1, game_over = 0;
  };
  struct Case {
    const char* what;
    bool time_up;
    const char* results;  // Harbor's "ResultsNI", or null for the sample's
  } cases[] = {{"wrecked", false, nullptr},
               {"its clock runs out", true, nullptr},
               {"wrecked, its results skipped", false, "SkipResultsNI"},
               {"wrecked, its results naming none", false, "Levels::NoSuchResults"}};
  for (const Case& c : cases) {
    Seen seen[2];
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (refused ? ", Stadium refused" : ", Stadium missing"));
      TearDown();
      extras.edit_props = [&c, refused](const std::string& file, ForgeProps* fp) {
        if (file != "Chicago_Props.bdp") return;
        if (c.results) forge_edit_string(fp, "BlockDef|Harbor", "ResultsNI", c.results);
        for (size_t i = 0; i < fp->sets.size(); i++) {
          if (!refused && fp->sets[i].name == "BlockList") fp->sets[i].props[2].text += "Zz";
          if (c.time_up && fp->sets[i].name == "HarborTimeBonus") {
            const int rules = forge_props_add_set(fp, "HarborCampaign", 0);
            forge_props_ref(fp, (int)i, "Campaign", rules);
            forge_props_float(fp, rules, "TimeLimit", 3.0f);
          }
        }
      };
      SetUp();
      start_with_huds(1);
      World* w = &g_game.play.world;
      ASSERT_TRUE(w->main_hud);
      results_set_auto_advance(w->main_hud, 2.0f);
      ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY && w->loaded; }, 6000));
      testing::internal::CaptureStdout();
      mem_fail_all(1);
      if (!c.time_up) wreck_block();
      Seen& s = seen[refused];
      const IngameMenuState* shown = nullptr;
      int shown_kind = -1;
      frames_until(
          [&] {
            const IngameMenuState* m = w->main_hud && results_is_open(w->main_hud) ? w->main_hud->results : nullptr;
            if (m && (m != shown || m->kind != shown_kind)) {
              s.screens.push_back(m->kind);
              s.standing_shown.push_back(m->input.destroyed_count);
              s.complete_shown.push_back(m->input.level_complete);
              s.monster[0] = g_game.play.slots[0].x, s.monster[1] = g_game.play.slots[0].y;
              for (int k = 0; k < 3; k++) s.camera[k] = w->camera_pose[k];
            }
            shown = m, shown_kind = m ? m->kind : -1;
            return ws.close != 0 || (!s.screens.empty() && s.screens.back() == MENU_KIND_GAME_OVER);
          },
          20000);
      mem_fail_all(0);
      const std::string out = testing::internal::GetCapturedStdout();
      if (refused) {
        EXPECT_NE(out.find("Chicago Stadium: not loaded: out of memory\n"), std::string::npos) << out;
      }
      FlowWorldInfo info;
      world_flow_info(&g_game.play, &info);
      s.standing = info.buildings_left;
      s.block = w->current_block;
      s.level_complete = flow_level_complete(w->flow);
      s.game_over = flow_state(w->flow) == FLOW_GAME_OVER;
    }
    SCOPED_TRACE(c.what);
    const Seen &missing = seen[0], &refused = seen[1];
    ASSERT_FALSE(missing.screens.empty());
    EXPECT_EQ(missing.screens.back(), c.time_up ? MENU_KIND_GAME_OVER : MENU_KIND_LEVEL);
    EXPECT_EQ(missing.game_over, c.time_up ? 1 : 0);
    EXPECT_EQ(refused.screens, missing.screens);
    EXPECT_EQ(refused.standing_shown, missing.standing_shown);
    EXPECT_EQ(refused.complete_shown, missing.complete_shown);
    EXPECT_EQ(refused.standing, missing.standing);
    EXPECT_EQ(refused.block, missing.block);
    EXPECT_EQ(refused.level_complete, missing.level_complete);
    EXPECT_EQ(refused.game_over, missing.game_over);
    for (int k = 0; k < 2; k++) EXPECT_NEAR(refused.monster[k], missing.monster[k], 1.0f) << k;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(refused.camera[k], missing.camera[k], 1.0f) << k;
  }
}

// The sample city's block list as Downtown, Harbor and Downtown again.
struct CampaignDowntownTwice : FlowCampaignTest {
  CampaignDowntownTwice() { extras.third_block = "Downtown"; }
};

// Harbor refused between two blocks of one name: the level goes on at the second Downtown, in the
// frame the chain moved the monsters and the cameras into.
TEST_F(CampaignDowntownTwice, ARefusedBlockGoesOnAtABlockNamedAsTheOneLeft) {
  World* w = &g_game.play.world;
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  wreck_block();
  ASSERT_TRUE(frames_until([&] { return w->block_change_request == 1; }, 6000));
  const float y = g_game.play.slots[0].y;
  testing::internal::CaptureStdout();
  mem_fail_nth(1);
  main_loop_chain_block(&g_game);
  mem_fail_nth(0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Chicago: block Harbor not loaded: the level goes on at Downtown\n"), std::string::npos) << out;
  EXPECT_STREQ(w->block_names[w->current_block], "Downtown");  // the world lists each name once
  EXPECT_EQ(flow_current_block(w->flow), 2);
  EXPECT_EQ(flow_level_complete(w->flow), 0);
  EXPECT_FLOAT_EQ(g_game.play.slots[0].y, y - WORLD_BLOCK_SPACING);
}

namespace {

// The sample city with its roster and a second place of its hidden monster, in Harbor: building
// 0, storey 1, cell 0.
struct CampaignRevealInHarbor : FlowCampaignTest {
  CampaignRevealInHarbor() {
    more_files.push_back({"ShellData.bdp", forge_shell_data(forge_sample_roster(), {"Chicago"})});
    extras.edit_props = [](const std::string& file, ForgeProps* fp) {
      if (file != "Chicago_Props.bdp") return;
      for (size_t i = 0; i < fp->sets.size(); i++)
        if (fp->sets[i].name == "MonsterRevealDef") {
          forge_reveal_loc(fp, (int)i, {1, 0, 1, 0});
          return;
        }
    };
  }
  // Cells of the block's hidden items that hold a cryotube.
  int cryotubes() const {
    const EdiblesManager* m = g_game.play.world.edibles;
    int n = 0;
    for (int i = 0; i < edibles_cell_count(m); i++) {
      const EdibleType* t = edibles_get_type(m, edibles_get_cell(m, i)->type);
      n += t && t->name && std::strcmp(t->name, "Edible_Cryotube") == 0;
    }
    return n;
  }
};

}  // namespace

// Harbor, refused, holds a place of the hidden monster: nothing of it goes into Stadium, where
// the level goes on, and its naming does not count among the two after a find; a game over in
// Stadium and a continue restart the level at Stadium, the block the players went down in.
TEST_F(CampaignRevealInHarbor, NothingOfARefusedBlockIsCarriedOn) {
  World* w = &g_game.play.world;
  ASSERT_EQ(g_game.play.reveals.available, 1);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  g_game.play.reveals.cool_down = 2;  // as a find in Downtown leaves it
  wreck_block();
  ASSERT_TRUE(frames_until([&] { return w->block_change_request == 1; }, 6000));
  ASSERT_EQ(w->pending_cryotube_count, 1);  // Harbor's place, for its set-up
  testing::internal::CaptureStdout();
  mem_fail_nth(1);
  main_loop_chain_block(&g_game);
  mem_fail_nth(0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(w->current_block, 2);
  ASSERT_EQ(main_loop_frame(&loop), 1);  // the flow's naming of Stadium is carried out
  EXPECT_EQ(cryotubes(), 0);
  EXPECT_EQ(w->pending_cryotube_count, 0);
  EXPECT_EQ(g_game.play.reveals.cool_down, 1);  // Stadium's naming only

  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  w->flow->continues[0] = 0;
  script_run_game(&g_game, "hurt 300", 0.75f);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_GAME_OVER; }, 600));
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  EXPECT_EQ(w->current_block, 2);
  EXPECT_EQ(flow_current_block(w->flow), 2);
  EXPECT_EQ(blocks_played, (std::vector<int>{0, 2, 2}));
}

// The harness counts the records in use of the parade, the rail objects and the edible actors:
// a removed one still holds its record.
TEST_F(FlowCampaignTest, TheHarnessCountsTheRecordsInUseOfTheParadeRailAndEdibles) {
  World* w = &g_game.play.world;
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  ASSERT_TRUE(frames_until([&] { return parade_count(w->parade) > 0 && rail_count(w->rail) > 0; }, 6000));
  for (int i = 0; i < edibles_cell_count(w->edibles) && edibles_actor_count(w->edibles) == 0; i++)
    powerup_release(w->edibles, i);
  ASSERT_GT(edibles_actor_count(w->edibles), 0);
  parade_remove(w->parade, 0);
  rail_remove(w->rail, rail_get(w->rail, 0));
  powerup_remove(w->edibles, 0);
  ASSERT_EQ(parade_get_const(w->parade, 0)->mode, PARADE_REMOVED);
  ASSERT_EQ(rail_get(w->rail, 0)->mode, RAIL_REMOVED);
  ASSERT_EQ(edibles_get_actor(w->edibles, 0)->state, POWERUP_REMOVED);
  int counts[AUTOPLAY_OBJECT_KINDS];
  autoplay_object_counts(&g_game, counts);
  EXPECT_EQ(counts[AUTOPLAY_PARADE], parade_count(w->parade));
  EXPECT_EQ(counts[AUTOPLAY_RAIL], rail_count(w->rail));
  EXPECT_EQ(counts[AUTOPLAY_EDIBLES], edibles_actor_count(w->edibles));
}
