// The AI objects and bosses in the running game: the manager made for the sample city's boss
// block, the boss events carried out (monster commands, awards, boss bars, building actions,
// roof items), the boss effects and sounds that follow bosses and monsters, trigger touches from
// the monster step, attack spheres, and the host words of the generators and the airstrike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/platform/platform_fake.h"
#include "app/session.h"
#include "audio/voices.h"
#include "building/adornments.h"
#include "building/building.h"
#include "common/rng.h"
#include "common/trace.h"
#include "data/bundle.h"
#include "game/ai_dispatch.h"
#include "game/block_setup.h"
#include "game/game_animate.h"
#include "game/game_huds.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "game/world_step.h"
#include "military/ai_level.h"
#include "military/ai_objects.h"
#include "military/boss_damage.h"
#include "military/units.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "monster/monster_step.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"
#include "street/street_objects.h"
#include "tests/audio/audio_test_util.h"
#include "tests/forge/forge_street.h"
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"

namespace {

// The sample city (with an adorned shop) and its HUD bundles, the sample monster for every player, a block of choice,
// and an effect manager with the sample effects.
struct BossGame : ::testing::Test {
  ForgeSampleCityExtras extras;
  std::string dir;
  Bundle fx_bundle = {};
  EffectLibrary* library = nullptr;
  Game* g = nullptr;
  World* w = nullptr;

  void SetUp() override {
    platform_fake_install();
    std::memset(&g_game, 0, sizeof g_game);
    dir = forge_temp_dir("bossgame");
    std::vector<ForgeArchiveFile> files;
    extras.adorned_shop = 1;  // for the roof item that knocks adornments off
    forge_sample_city(&files, extras);
    forge_character_files(forge_sample_character("Bruntle"), 0, &files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.play.archive), 0);
    ASSERT_EQ(forge_bundle_open(&g_game.world_gui_bundle, forge_hud_world_gui_bundle()), 0);
    ASSERT_EQ(forge_bundle_open(&g_game.common_gui_bundle, forge_hud_common_gui_bundle()), 0);
    g_game.gui_ok = 1;
    static const char* characters[] = {"Bruntle"};
    g_game.play.character_names[0] = characters[0];
    g_game.play.character_count = 1;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    g_game.play.game_camera_flag = 1;
    const std::vector<std::string> dict = forge_fx_dictionary();
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_fx_add_sample_effects(&fb, dict);
    ASSERT_EQ(forge_bundle_open(&fx_bundle, forge_bundle_build(&fb)), 0);
    const ForgeBytes elf = forge_fx_boot_elf(dict);
    const Bundle* list[1] = {&fx_bundle};
    library = fxlib_load_boot(elf.data(), elf.size(), list, 1);
    g_game.play.world.effect_manager = fx_runtime_new(library);
    g = &g_game.play;
    w = &g->world;
    sim_set_step_time(1.0f / 30.0f);
  }
  void TearDown() override {
    for (MonsterSlot& s : g_game.play.slots) monster_release(&s);
    game_huds_destroy(&g_game.play);
    game_free_world(&g_game.play);
    fx_free(w->effect_manager);
    fxlib_free(library);
    bundle_close(&fx_bundle);
    bundle_close(&g_game.world_gui_bundle);
    bundle_close(&g_game.common_gui_bundle);
    archive_close(&g_game.play.archive);
    std::memset(&g_game, 0, sizeof g_game);
    platform_fake_uninstall();
    forge_remove_tree(dir);
    trace_reread();
  }
  void load(int players, int block) {
    int monsters[4] = {-1, -1, -1, -1};
    for (int i = 0; i < players; i++) monsters[i] = 0;
    session_setup_players(&g_game, players, 0, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, block, -1), 0);
  }
  void load_boss_block(int players = 1) { load(players, FORGE_SAMPLE_BOSS_BLOCK_NUMBER - 1); }
  // The boss block's tank: its spawn rule brings it in on the first step, as the boss in focus.
  AiObject* tank() { return ai_get_object(w->ai, ai_focus_boss(w->ai)); }
  std::string on_tank() { return " part " + std::to_string(ai_focus_boss(w->ai)); }
  void steps(int n) {
    for (int i = 0; i < n; i++) world_step(g, 1.0f / 30.0f, 0.75f);
  }
  AiEvent event(int kind) {
    AiEvent e{};
    e.kind = kind;
    e.actor = e.monster = e.building = e.effect_id = e.value = -1;
    return e;
  }
  // The event names the object in that slot, with its serial, as the module's events do.
  void on_actor(AiEvent* e, int actor) {
    e->actor = actor;
    const AiObject* o = ai_get_object(w->ai, actor);
    e->actor_serial = o ? o->serial : 0;
  }
  std::string traced(const AiEvent& e) {
    platform_fake_setenv("GORVATH_TRACE", "1");
    trace_reread();
    testing::internal::CaptureStdout();
    game_handle_ai_event(g, &e);
    const std::string out = testing::internal::GetCapturedStdout();
    platform_fake_setenv("GORVATH_TRACE", nullptr);
    trace_reread();
    return out;
  }
};

TEST_F(BossGame, TheBossBlockLoadsItsTankAndSaucer) {
  platform_fake_setenv("GORVATH_TRACE", "1");
  trace_reread();
  testing::internal::CaptureStdout();
  load_boss_block();
  const std::string out = testing::internal::GetCapturedStdout();
  // One boss rule (the tank's) makes it a boss block; the placed saucer does not count.
  EXPECT_NE(out.find("bosses: 1\n"), std::string::npos) << out;
  ASSERT_NE(w->ai, nullptr);
  EXPECT_EQ(w->bosses_present, 1);
  ASSERT_EQ(w->ai->spawner_count, 1);
  EXPECT_STREQ(w->ai->spawners[0].name, "SampleBossTank");
  ASSERT_EQ(ai_object_count(w->ai), 1);
  EXPECT_EQ(ai_get_object(w->ai, 0)->kind, BOSS_SAUCER_AMBIENT);
  EXPECT_EQ(ai_get_object(w->ai, 0)->setup_pending, 1);
  EXPECT_EQ(ai_focus_boss(w->ai), -1);
  EXPECT_EQ(w->ai->spawning, 1);  // no flow director existed when it was made
  // The block loader left the boss objects to the manager: no placed object stands for them.
  for (int32_t i = 0; i < w->scene.placed_object_count; i++)
    EXPECT_STRNE(props_set_name(w->scene.placed_objects[i].template_set), "SampleBossTank");
  // The first update sets the saucer up and brings the tank in: it drives in from off screen,
  // the saucer flies.
  steps(3);
  EXPECT_EQ(ai_get_object(w->ai, 0)->setup_pending, 0);
  ASSERT_NE(tank(), nullptr);
  EXPECT_STREQ(tank()->name, "SampleBossTank");
  EXPECT_EQ(tank()->from_spawner, 1);
  EXPECT_EQ(tank()->setup_pending, 0);
  // Set up at x -100 on the first step, the tank has since started towards the monster.
  const float tank_x0 = tank()->position.x;
  EXPECT_GT(tank_x0, -100.0f);
  EXPECT_LT(tank_x0, -99.0f);
  const float x0 = ai_get_object(w->ai, 0)->position.x;
  steps(30);
  EXPECT_GT(tank()->position.x, tank_x0 + 5.0f);
  EXPECT_LT(ai_get_object(w->ai, 0)->position.x, x0 - 10.0f);
  EXPECT_EQ(w->ai->spawners[0].spawned, 1);  // it comes once
}

// The AI module places things by a building's placement position, the translation of its world
// matrix (on the ground under the middle of its footprint), not by the middle of its box.
TEST_F(BossGame, TheBossesSeeEachBuildingAtItsPlacementPosition) {
  load_boss_block();
  steps(1);
  ASSERT_GE(w->scene.building_count, 1);
  for (int32_t i = 0; i < w->scene.building_count && i < AI_MAX_BUILDINGS; i++) {
    const Building* b = &w->scene.buildings[i];
    EXPECT_FLOAT_EQ(g->ai_buildings[i].centre.x, b->world.m[12]) << i;
    EXPECT_FLOAT_EQ(g->ai_buildings[i].centre.y, b->world.m[13]) << i;
    EXPECT_FLOAT_EQ(g->ai_buildings[i].centre.z, b->world.m[14]) << i;
    EXPECT_LT(g->ai_buildings[i].centre.z, 0.5f * (b->grid.box_min.z + b->grid.box_max.z)) << i;
  }
}

// The boss's set-up asks the framing camera to keep 35 units above the monsters instead of the
// city's 15; no other name changes it.
TEST_F(BossGame, TheBossSetUpRaisesTheFramingCamerasMonsterHeight) {
  load_boss_block();
  EXPECT_FLOAT_EQ(w->camera_framing.tuning.rep_monster_height, 15.0f);
  platform_fake_setenv("GORVATH_TRACE", "1");
  trace_reread();
  testing::internal::CaptureStdout();
  steps(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  boss event 11 (Levels::changeTwoTiltCameraRMH) part "), std::string::npos) << out;
  EXPECT_FLOAT_EQ(w->camera_framing.tuning.rep_monster_height, 35.0f);
  AiEvent other = event(AI_EV_WORLD_VALUE);
  other.name = "Levels::somethingElse";
  other.amount = 5.0f;
  game_handle_ai_event(g, &other);
  EXPECT_FLOAT_EQ(w->camera_framing.tuning.rep_monster_height, 35.0f);
}

// The bosses see a building as present unless it is rubble: a cracking one still stands for
// them. It comes down for them from its first lost storey on, also once that has settled.
TEST_F(BossGame, BossesSeeABuildingUnlessItIsRubble) {
  load_boss_block();
  steps(1);
  ASSERT_GE(w->scene.building_count, 1);
  const struct {
    const char* what;
    int state, sinking, lost, coming_down;
  } cases[] = {
      {"standing", BUILDING_STANDING, -1, 0, 0},
      {"a storey sinking", BUILDING_LOSING_STOREY, 1, 1, 1},
      {"a lost storey settled", BUILDING_STANDING, -1, 1, 1},
      {"cracking", BUILDING_CRACKING, -1, 0, 1},
      {"rubble", BUILDING_RUBBLE, -1, 0, 1},
  };
  DamageGrid* grid = &w->scene.buildings[0].grid;
  for (const auto& c : cases) {
    grid->state = c.state;
    grid->sinking_storey = c.sinking;
    grid->storeys_lost = c.lost;
    game_ai_update(g, 0.0f);
    EXPECT_EQ(g->ai_buildings[0].present, c.state == BUILDING_RUBBLE ? 0 : 1) << c.what;
    EXPECT_EQ(g->ai_buildings[0].gone, c.state == BUILDING_RUBBLE ? 1 : 0) << c.what;
    EXPECT_EQ(g->ai_buildings[0].coming_down, c.coming_down) << c.what;
  }
}

TEST_F(BossGame, ABlockWithoutBossesHasAnEmptyManager) {
  platform_fake_setenv("GORVATH_TRACE", "1");
  trace_reread();
  testing::internal::CaptureStdout();
  load(1, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("bosses: 0\n"), std::string::npos);
  ASSERT_NE(w->ai, nullptr);
  EXPECT_EQ(w->bosses_present, 0);
  EXPECT_EQ(ai_object_count(w->ai), 0);
}

// The boss block with its tank placed and no spawn rule: the manager loads both objects, but
// without a rule to bring a boss in the block is no boss block.
struct PlacedBossGame : BossGame {
  PlacedBossGame() { extras.placed_boss = 1; }
};

TEST_F(PlacedBossGame, PlacedBossObjectsWithoutASpawnRuleMakeNoBossBlock) {
  platform_fake_setenv("GORVATH_TRACE", "1");
  trace_reread();
  testing::internal::CaptureStdout();
  load_boss_block();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("bosses: 0\n"), std::string::npos) << out;
  ASSERT_NE(w->ai, nullptr);
  EXPECT_EQ(w->bosses_present, 0);
  EXPECT_EQ(w->ai->spawner_count, 0);
  ASSERT_EQ(ai_object_count(w->ai), 2);
  EXPECT_STREQ(ai_get_object(w->ai, 1)->name, "SampleBossTank");
}

TEST_F(BossGame, TheLastBossBarGivesEveryPlayerAShareOfFiveThousand) {
  load_boss_block(3);
  ASSERT_TRUE(w->main_hud);
  ASSERT_TRUE(w->flow);
  int before[3];
  for (int k = 0; k < 3; k++) before[k] = flow_player_score(w->flow, k, 5);
  AiEvent bar = event(AI_EV_BOSS_BAR);
  bar.actor = 0;
  bar.value = 0;
  bar.amount = 0.4f;
  game_handle_ai_event(g, &bar);
  for (int k = 0; k < 3; k++) EXPECT_EQ(flow_player_score(w->flow, k, 5), before[k]);
  bar.amount = 0.0f;
  game_handle_ai_event(g, &bar);
  for (int k = 0; k < 3; k++) EXPECT_EQ(flow_player_score(w->flow, k, 5), before[k] + 1666);
}

TEST_F(BossGame, ABossHitDefeatsTheTank) {
  load_boss_block();
  steps(2);
  AiObject* tank = this->tank();
  ASSERT_NE(tank, nullptr);
  ASSERT_EQ(tank->setup_pending, 0);
  const std::string part = on_tank();
  platform_fake_setenv("GORVATH_TRACE", "1");
  trace_reread();
  testing::internal::CaptureStdout();
  EXPECT_EQ(ai_attack_sweep(w->ai, 0, tank->position, 1.0f, FORGE_SAMPLE_BOSS_TANK_HIT_POINTS, 0x40000000), 1);
  steps(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  boss sound V_Boss_Damaged on" + part), std::string::npos) << out;
  EXPECT_NE(out.find("  boss event 9 (-)" + part + ", 0.00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  boss event 8 (SampleBossTank)" + part), std::string::npos) << out;
  EXPECT_NE(out.find("  boss sound V_Boss_Defeated on" + part), std::string::npos) << out;
  EXPECT_NE(out.find("  boss event 10 (Chicago::setBossBlockFinished)" + part), std::string::npos) << out;
  EXPECT_NE(out.find("  score +500 (category 2, SampleBossTank)"), std::string::npos) << out;
  EXPECT_EQ(ai_boss_defeated(w->ai), 1);
  EXPECT_FLOAT_EQ(tank->health_fraction, 0.0f);
}

TEST_F(BossGame, MonsterEventsActOnTheClampedMonster) {
  load_boss_block(2);
  MonsterSlot* s0 = &g->slots[0];
  MonsterSlot* s1 = &g->slots[1];
  AiEvent push = event(AI_EV_PUSH);
  push.monster = 1;
  push.vector = vec3(1, 2, 3);
  game_handle_ai_event(g, &push);
  EXPECT_FLOAT_EQ(s1->velocity[2], 3.0f);
  AiEvent move = event(AI_EV_MOVE);
  move.monster = 7;  // beyond the players: player 0
  move.vector = vec3(2, -1, 9);
  const float x0 = s0->x, y0 = s0->y, z0 = s0->z;
  game_handle_ai_event(g, &move);
  EXPECT_FLOAT_EQ(s0->x, x0 + 2.0f);
  EXPECT_FLOAT_EQ(s0->y, y0 - 1.0f);
  EXPECT_FLOAT_EQ(s0->z, z0);
  AiEvent turn = event(AI_EV_TURN);
  turn.monster = 1;
  turn.amount = 1.5707964f;
  game_handle_ai_event(g, &turn);
  EXPECT_NEAR(s1->heading, 90.0f, 1e-3f);
  // Health changes stay within 0 and the maximum; a monster at 0 is left there.
  AiEvent hurt = event(AI_EV_DAMAGE);
  hurt.monster = 1;
  hurt.amount = 1e6f;
  game_handle_ai_event(g, &hurt);
  EXPECT_FLOAT_EQ(s1->health, monster_max_health(s1));
  hurt.amount = -1e6f;
  game_handle_ai_event(g, &hurt);
  EXPECT_FLOAT_EQ(s1->health, 0.0f);
  hurt.amount = 50.0f;
  game_handle_ai_event(g, &hurt);
  EXPECT_FLOAT_EQ(s1->health, 0.0f);
  // A reaction requests the move of that name, only from a living monster.
  ASSERT_GT(s0->graph.node_count, 1);
  const char* move_name = s0->graph.nodes[1].name;
  AiEvent react = event(AI_EV_REACTION);
  react.monster = 1;
  react.name = move_name;
  game_handle_ai_event(g, &react);
  EXPECT_EQ(s1->holds[HOLD_REQUESTED_NODE], 0);
  react.monster = 0;
  game_handle_ai_event(g, &react);
  EXPECT_EQ(s0->holds[HOLD_REQUESTED_NODE], 2);
}

TEST_F(BossGame, BuildingEventsNeedAValidBuilding) {
  load_boss_block();
  ASSERT_GE(w->scene.building_count, 1);
  DamageGrid* grid = &w->scene.buildings[0].grid;
  AiEvent mark = event(AI_EV_BUILDING_MARK);
  mark.building = w->scene.building_count;
  game_handle_ai_event(g, &mark);
  EXPECT_EQ(grid->keep_standing, 0);
  mark.building = 0;
  game_handle_ai_event(g, &mark);
  EXPECT_EQ(grid->keep_standing, 1);
  AiEvent cell = event(AI_EV_CELL_DAMAGE);
  cell.building = 0;
  cell.value = BDMG_FACE_FRONT;
  cell.args[0] = 1;  // the row
  cell.args[1] = 0;  // the column
  cell.args[2] = 3;  // the level
  game_handle_ai_event(g, &cell);
  const int idx = bdmg_cell_index(grid, BDMG_FACE_FRONT, 0);
  ASSERT_GE(idx, 0);
  EXPECT_EQ(grid->cells[1][idx].level, 3);
  AiEvent collapse = event(AI_EV_COLLAPSE);
  collapse.building = -1;
  game_handle_ai_event(g, &collapse);
  EXPECT_EQ(grid->state, BUILDING_STANDING);
  collapse.building = 0;
  game_handle_ai_event(g, &collapse);
  EXPECT_NE(grid->state, BUILDING_STANDING);
}

TEST_F(BossGame, ARoofItemWithoutStreetObjectsKnocksTheAdornmentsOff) {
  load(1, 0);
  WorldScene* scene = &w->scene;
  int target = -1;
  for (int32_t i = 0; i < scene->adornment_count && target < 0; i++)
    if (scene->adornments[i].instance >= 0 && !(scene->adornments[i].flags & ADORNMENT_KEEP_FLAGS)) target = i;
  ASSERT_GE(target, 0) << "the sample needs an adornment";
  const float* m = scene->render.models.instances[scene->adornments[target].instance].world_matrix.m;
  AiEvent roof = event(AI_EV_ROOF_ITEM);
  roof.name = "HKPalaceTopAdorn1R";
  roof.position = vec3(m[12], m[13], m[14]);
  const std::string out = traced(roof);
  EXPECT_EQ(scene->adornments[target].knocked_off, 1);
  EXPECT_NE(out.find("  boss event 15 (HKPalaceTopAdorn1R) part -1, 0.00\n"), std::string::npos) << out;
}

TEST_F(BossGame, ARoofItemOfAStreetObjectsNameDropsItAndKnocksNothingOff) {
  load(1, 0);
  WorldScene* scene = &w->scene;
  AiEvent roof = event(AI_EV_ROOF_ITEM);
  roof.name = "SampleRoofItem";
  const float* m = streetobj_get(w->street_objects, FORGE_SAMPLE_ROOF_ITEM)->matrix.m;
  roof.position = vec3(m[12], m[13], m[14]);
  traced(roof);
  EXPECT_NE(streetobj_get(w->street_objects, FORGE_SAMPLE_ROOF_ITEM)->state_bits & STREETOBJ_TILTING, 0);
  for (int32_t i = 0; i < scene->adornment_count; i++) EXPECT_EQ(scene->adornments[i].knocked_off, 0) << i;
}

// A roof item named by street objects that cannot fall (none of them alive) does nothing, also
// where adornments stand: only a name that no street object has knocks them off.
TEST_F(BossGame, ARoofItemWhoseItemsCannotFallKnocksNothingOff) {
  load(1, 0);
  WorldScene* scene = &w->scene;
  int target = -1;
  for (int32_t i = 0; i < scene->adornment_count && target < 0; i++)
    if (scene->adornments[i].instance >= 0 && !(scene->adornments[i].flags & ADORNMENT_KEEP_FLAGS)) target = i;
  ASSERT_GE(target, 0) << "the sample needs an adornment";
  StreetObject* item = streetobj_get(w->street_objects, FORGE_SAMPLE_ROOF_ITEM);
  ASSERT_NE(item, nullptr);
  item->alive = 0;
  const float* m = scene->render.models.instances[scene->adornments[target].instance].world_matrix.m;
  AiEvent roof = event(AI_EV_ROOF_ITEM);
  roof.name = "SampleRoofItem";
  roof.position = vec3(m[12], m[13], m[14]);
  traced(roof);
  EXPECT_EQ(item->state_bits & STREETOBJ_TILTING, 0);
  for (int32_t i = 0; i < scene->adornment_count; i++) EXPECT_EQ(scene->adornments[i].knocked_off, 0) << i;
}

TEST_F(BossGame, BossEffectsFollowTheirPartOrMonsterAndOutliveThem) {
  load_boss_block(2);
  steps(1);
  BossEffectList* list = &g->boss_effects;
  list->count = 0;
  AiObject* tank = this->tank();
  ASSERT_NE(tank, nullptr);
  AiEvent start = event(AI_EV_START_EFFECT);
  on_actor(&start, ai_focus_boss(w->ai));
  start.effect_id = 500;
  start.name = "smoke_puff";
  start.position = vec3_add(tank->position, vec3(0, 0, 2));
  start.direction = vec3(0, 1, 0);
  const std::string out = traced(start);
  ASSERT_EQ(list->count, 1);
  EXPECT_EQ(list->entries[0].actor, ai_focus_boss(w->ai));
  EXPECT_EQ(list->entries[0].monster, -1);
  EXPECT_FLOAT_EQ(list->entries[0].offset[2], 2.0f);
  EXPECT_NE(out.find("  boss effect smoke_puff on" + on_tank() + " node - / -1 at"), std::string::npos) << out;
  // Without an actor: -1 follows nothing, a player follows that monster.
  start.actor = -1;
  start.monster = -1;
  start.effect_id = 501;
  game_handle_ai_event(g, &start);
  start.monster = 1;
  start.effect_id = 502;
  game_handle_ai_event(g, &start);
  ASSERT_EQ(list->count, 3);
  EXPECT_EQ(list->entries[1].monster, -1);
  EXPECT_EQ(list->entries[1].actor, -1);
  EXPECT_EQ(list->entries[2].monster, 1);
  // The effect on the monster moves with it.
  g->slots[1].x += 7.0f;
  game_ai_drain(g);
  const int h = list->entries[2].handle;
  ASSERT_TRUE(fx_is_alive(w->effect_manager, h));
  // The tank goes: its effect stays where it is, unattached.
  ai_remove_object(w->ai, tank);
  game_ai_drain(g);
  EXPECT_EQ(list->entries[0].actor, -1);
  EXPECT_TRUE(fx_is_alive(w->effect_manager, list->entries[0].handle));
  // A stop ends the one started with that id.
  AiEvent stop = event(AI_EV_STOP_EFFECT);
  stop.effect_id = 502;
  game_handle_ai_event(g, &stop);
  EXPECT_EQ(list->count, 2);
  // Free effects are dropped once they have died out.
  for (int i = 0; i < 200; i++) fx_update(w->effect_manager, 0.1f, 0.0f);
  game_ai_drain(g);
  EXPECT_EQ(list->count, 0);
}

// An effect asked for on a node of the boss's model starts at that node (the tank's muzzle),
// not at the event's position.
TEST_F(BossGame, ABossEffectOnANodeStartsAtThatNode) {
  load_boss_block();
  steps(1);
  instances_animate(g, 1.0 / 30.0);  // the frame's pass attaches and poses the tank's model
  g->boss_effects.count = 0;
  const AiObject* tank = this->tank();
  ASSERT_NE(tank, nullptr);
  AiEvent start = event(AI_EV_START_EFFECT);
  on_actor(&start, ai_focus_boss(w->ai));
  start.effect_id = 600;
  start.name = "smoke_puff";
  start.node = FORGE_BOSS_TANK_MUZZLE;
  start.position = tank->position;
  game_handle_ai_event(g, &start);
  ASSERT_EQ(g->boss_effects.count, 1);
  const EffectInstance* e = &w->effect_manager->instances[g->boss_effects.entries[0].handle & 0xff];
  const float* m = tank->world.m;
  const float* n = FORGE_BOSS_TANK_MUZZLE_AT;
  for (int r = 0; r < 3; r++)
    EXPECT_NEAR(e->position[r], m[r] * n[0] + m[4 + r] * n[1] + m[8 + r] * n[2] + m[12 + r], 1e-3f) << r;
}

TEST_F(BossGame, BossSoundsFollowTheirPartAndSixteenAreKeptPerPart) {
  FakeAudio* sink = platform_audio_fake_install();
  ASSERT_NE(sink, nullptr);
  snd_banks_unload();
  ForgeSoundFiles files;
  forge_sound_add_bank(&files, "Gorvath", standard_bank(), 0);
  SoundFileSource src = forge_sound_source(&files);
  ASSERT_GT(snd_banks_load_from(&src), 0);
  load_boss_block();
  steps(1);
  BossSoundList* list = &g->boss_sounds;
  ASSERT_NE(tank(), nullptr);
  const int saucer = 0;  // placed with the block
  AiEvent play = event(AI_EV_SOUND);
  on_actor(&play, ai_focus_boss(w->ai));
  play.value = 1;
  play.name = "Hum";
  std::string out;
  for (int i = 0; i < 17; i++) out = traced(play);
  EXPECT_EQ(list->count, GAME_BOSS_SOUNDS_PER_ACTOR);
  EXPECT_EQ(out, "  boss sound Hum on" + on_tank() + " (refused)\n");
  on_actor(&play, saucer);
  game_handle_ai_event(g, &play);
  EXPECT_EQ(list->count, GAME_BOSS_SOUNDS_PER_ACTOR + 1);
  const int saucer_sound = list->entries[list->count - 1].handle;
  // Stopping the tank's sounds stops and forgets them all.
  const int tank_sound = list->entries[0].handle;
  AiEvent stop = event(AI_EV_SOUND);
  on_actor(&stop, ai_focus_boss(w->ai));
  stop.value = 0;
  game_handle_ai_event(g, &stop);
  EXPECT_EQ(list->count, 1);
  EXPECT_FALSE(snd_is_playing(tank_sound));
  // A sound without a part could never be stopped: it is refused.
  on_actor(&play, -1);
  EXPECT_EQ(traced(play), "  boss sound Hum on part -1 (refused)\n");
  EXPECT_EQ(list->count, 1);
  // The saucer goes, its stop event lost: its sound stops with it all the same.
  ai_remove_object(w->ai, ai_get_object(w->ai, saucer));
  ai_drain_events(w->ai, nullptr, 64);  // not its stop event
  game_ai_drain(g);
  EXPECT_EQ(list->count, 0);
  EXPECT_FALSE(snd_is_playing(saucer_sound));
  game_ai_free(g);
  snd_banks_unload();
  snd_banks_load_from(nullptr);
  platform_audio_fake_uninstall();
}

TEST_F(BossGame, AMonsterTouchingATriggerBoxFiresIt) {
  load(1, 0);
  steps(3);
  // Bodies touch the monster only in play, after the block's opening sequence.
  for (int i = 0; i < 30 * 30 && flow_sequence_playing(w->flow); i++) steps(1);
  ASSERT_EQ(flow_sequence_playing(w->flow), 0);
  MonsterSlot* s = &g->slots[0];
  AiManager* ai = w->ai;
  ASSERT_TRUE(ai);
  ai->trigger_count = 1;
  const Vec3 centre = vec3(s->x, s->y, s->z + 2.0f);
  ai->triggers[0] = VolumeTrigger{1, 0, 0, centre, vec3(3, 3, 3), 5.0f, -1e9f, "Sample::fire", "Gate"};
  // The touches the monster step queued, as the dispatcher finds them.
  static std::vector<AiHitRequest> touches;
  touches.clear();
  w->trace = [](void* user, const char* stage) {
    const AiManager* m = (const AiManager*)user;
    if (std::strcmp(stage, "dispatch") == 0)
      touches.insert(touches.end(), m->hit_requests, m->hit_requests + m->hit_request_count);
  };
  w->trace_user = ai;
  platform_fake_setenv("GORVATH_TRACE", "1");
  trace_reread();
  testing::internal::CaptureStdout();
  steps(3);
  const std::string out = testing::internal::GetCapturedStdout();
  w->trace = nullptr;
  // Each touch names the trigger and the monster and carries where the box was touched: a
  // corner of the trigger's box, toward the monster.
  ASSERT_FALSE(touches.empty());
  for (const AiHitRequest& t : touches) {
    EXPECT_EQ(t.trigger, 0);
    EXPECT_EQ(t.monster, 0);
    EXPECT_NEAR(std::fabs(t.point.x - centre.x), 3.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(t.point.y - centre.y), 3.0f, 1e-4f);
    EXPECT_NEAR(t.point.z, centre.z + 3.0f, 1e-4f);  // the monster's middle stands above the box's
  }
  EXPECT_NE(out.find("  collide: touched trigger 8.0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  trigger 0 (Gate) fired by monster 0: Sample::fire\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("trigger 0 (Gate) fired"), out.rfind("trigger 0 (Gate) fired"));  // once in its refire time
}

TEST_F(BossGame, AnAttackSphereHurtsABoss) {
  load_boss_block();
  steps(2);
  MonsterSlot* s = &g->slots[0];
  s->attack_active = 1;
  s->attacks[0].serial = 9;
  s->attacks[0].strength = 7.0f;
  monsters_apply_attacks(g->slots, 1, w, 1);
  ASSERT_EQ(s->debug_sphere_added, 1);
  const DebugSphere fist = w->scene.render.debug_spheres[s->debug_sphere_first];
  AiObject* tank = this->tank();
  ASSERT_NE(tank, nullptr);
  tank->position = vec3(fist.x, fist.y, fist.z - 1.0f);
  ai_update_pose(tank);
  monsters_apply_attacks(g->slots, 1, w, 0);
  EXPECT_FLOAT_EQ(tank->tank_hit_points, FORGE_SAMPLE_BOSS_TANK_HIT_POINTS - 7.0f);
  monsters_apply_attacks(g->slots, 1, w, 0);  // the same attack again
  EXPECT_FLOAT_EQ(tank->tank_hit_points, FORGE_SAMPLE_BOSS_TANK_HIT_POINTS - 7.0f);
}

// Mend: the airstrike's height has a word of its own; the generators' words are cleared when a
// city loads, and a block played again numbers its generators afresh but keeps their flags.
TEST_F(BossGame, TheAirstrikeAndTheGeneratorsKeepApartAndAreClearedAgain) {
  load(1, 0);
  ASSERT_TRUE(w->units);
  EXPECT_EQ(w->units->bomb_height_out, &w->airstrike_height);
  *w->units->bomb_height_out = 27;
  EXPECT_EQ(w->generator_flags[0], 0);
  for (int i = 0; i < WORLD_GENERATOR_FLAGS; i++) w->generator_flags[i] = 1;
  w->generator_counter = 2;
  // The block is played again: the counter starts afresh, the flags stay as they were.
  w->block_change_request = w->current_block;
  main_loop_chain_block(&g_game);
  for (int i = 0; i < WORLD_GENERATOR_FLAGS; i++) EXPECT_EQ(w->generator_flags[i], 1);
  EXPECT_EQ(w->generator_counter, 0);
  for (int i = 0; i < WORLD_GENERATOR_FLAGS; i++) w->generator_flags[i] = 0;
  // Moving on to another block keeps them.
  w->generator_flags[1] = 1;
  w->generator_counter = 1;
  w->block_change_request = w->current_block + 1;
  main_loop_chain_block(&g_game);
  EXPECT_EQ(w->generator_flags[1], 1);
  EXPECT_EQ(w->generator_counter, 1);
  // A city load clears them.
  ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  EXPECT_EQ(w->generator_flags[1], 0);
  EXPECT_EQ(w->generator_counter, 0);
  EXPECT_EQ(w->airstrike_height, 27);
}

}  // namespace
