// The running game's military units on the sample block: the module made at set-up with the
// block's gun post, the step's views, and the dispatcher's unit events (health that never
// takes a monster to 0, hit classes, building hits and "nuked" buildings, scores with their
// running totals, unit effects kept or stopped when their unit goes, held units in the hand).
#include "game/unit_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "building/building.h"
#include "game/block_setup.h"
#include "game/event_dispatch.h"
#include "game/game.h"
#include "game/module_views.h"
#include "military/combat_scoring.h"
#include "military/unit_hits.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "monster/monster_nodes.h"
#include "render/fx/effect_manager.h"
#include "street/rail.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_testing.h"
#include "tests/forge/forge_units.h"
#include "tests/game/game_sounds.h"
#include "tests/monster/sample_block.h"
#include "world/challenge.h"
#include "world/flow_director.h"
#include "world/object_sounds.h"

namespace {

struct UnitDispatch : SampleBlockGame {
  Game* g = nullptr;
  Units* units = nullptr;
  void SetUp() override {
    load(2, 0);
    g = &g_game.play;
    units = g->world.units;
    ASSERT_TRUE(units);
  }
  // Carries one event out the way the runner does: queued, then drained.
  void handle(const UnitEvent& e) {
    *unit_event_push(&units->events, e.kind) = e;
    game_units_drain(g, 0.0f);
  }
  UnitEvent event(int kind, int monster = 0) {
    UnitEvent e{};
    e.kind = kind;
    e.id = e.unit = e.shot = e.node = -1;
    e.monster = monster;
    return e;
  }
  // A tank at (10, -5, 0), effects drawn by the sample's manager, its spawn's events drained.
  void tank_with_effects(ForgeSampleEffects* fx, int* unit, MilitaryUnit** u) {
    ASSERT_NE(fx->manager, nullptr);
    g->world.effect_manager = fx->manager;
    const Vec3 at = vec3(10, -5, 0);
    *unit = units_spawn_named(units, "Tank", &at, 0.0f);
    ASSERT_GE(*unit, 0);
    units_drain_events(units, nullptr, UNIT_EVENT_CAPACITY);
    *u = units_get(units, *unit);
  }
};

TEST_F(UnitDispatch, SetUpMakesTheBlocksUnitsAndTheirViews) {
  ASSERT_EQ(units_count(units), 1);
  const MilitaryUnit* post = units_get(units, 0);
  EXPECT_STREQ(post->name, "GunPost");
  EXPECT_FLOAT_EQ(post->position.x, FORGE_SAMPLE_GUN_POST_AT[0]);
  EXPECT_EQ(units->spawner_count, 1);
  ASSERT_TRUE(g->world.flow);
  EXPECT_EQ(units->spawning, 1);  // no flow director existed when the module was made
  EXPECT_EQ(units->bomb_height_out, &g->world.airstrike_height);
  // A new level is made while the last level's director still exists: its spawners start off,
  // and the director's activity event switches them on.
  world_setup_block(g);
  units = g->world.units;
  ASSERT_TRUE(units);
  EXPECT_EQ(units->spawning, 0);
  EXPECT_EQ(g->world.rail->spawners_enabled, 0);
  FlowEvent on{};
  on.kind = FLOW_EV_ACTIVITY_ON;
  world_handle_flow_event(g, &on);
  EXPECT_EQ(units->spawning, 1);
  EXPECT_EQ(g->world.rail->spawners_enabled, 1);

  EXPECT_EQ(game_fill_building_views(g), g->world.scene.building_count);
  EXPECT_EQ(g->building_views[0].front_columns, g->world.scene.buildings[0].grid.front_columns);
  EXPECT_EQ(g->building_views[0].rubble, 0);
  const int n = game_fill_monster_views(g);
  EXPECT_EQ(n, 2);
  EXPECT_FLOAT_EQ(g->monster_views[1].position.x, g->slots[1].x);
  EXPECT_FLOAT_EQ(g->monster_views[0].spine_point.z, g->slots[0].z + 6.0f);
  EXPECT_GT(g->monster_views[0].sphere_count, 0);
  EXPECT_GT(g->monster_views[0].box_max.z, g->monster_views[0].box_min.z);
}

TEST_F(UnitDispatch, HealthFromAUnitNeverTakesAMonsterToZero) {
  struct Case {
    float health, change, after;
  };
  const Case cases[] = {{50, -100, 1}, {0, 20, 0}, {150, 500, monster_max_health(&g->slots[0])}, {80, -30, 50}};
  for (const Case& c : cases) {
    g->slots[0].health = c.health;
    UnitEvent e = event(UNIT_EVENT_HEALTH);
    e.value = c.change;
    handle(e);
    EXPECT_FLOAT_EQ(g->slots[0].health, c.after) << c.health << " " << c.change;
  }
}

TEST(UnitHitClass, ByDamageWithAndWithoutMoveData) {
  MonsterSlot bare{};
  const struct {
    float damage;
    int kind;
  } cases[] = {{2.0f, 4}, {3.0f, 0}, {14.9f, 0}, {15.0f, 1}, {29.0f, 1}, {30.0f, 2}};
  for (const auto& c : cases) EXPECT_EQ(monster_hit_class(&bare, c.damage), c.kind) << c.damage;
  MonsterSlot tuned{};
  tuned.set_up = 1;
  tuned.graph.tuning[MDATA_TUNING_T0] = 5.0f;
  tuned.graph.tuning[MDATA_TUNING_T1] = 10.0f;
  tuned.graph.tuning[MDATA_TUNING_T2] = 20.0f;
  EXPECT_EQ(monster_hit_class(&tuned, 4.0f), 4);
  EXPECT_EQ(monster_hit_class(&tuned, 12.0f), 1);
  EXPECT_EQ(monster_hit_class(&tuned, 20.0f), 2);
}

TEST_F(UnitDispatch, BuildingHitsAndNukes) {
  WorldScene* scene = &g->world.scene;
  Building* b = &scene->buildings[0];
  b->last_hitter = 1;
  UnitEvent e = event(UNIT_EVENT_BUILDING_HIT);
  e.id = 0;
  e.name = "GunShell";
  e.value = 50.0f;
  e.position = vec3(b->grid.box_min.x + 2.5f, b->grid.box_min.y, 10.0f);
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  const int before = b->grid.building_hp;
  handle(e);
  e.param = 8;
  handle(e);
  e.id = scene->building_count;  // no such building
  handle(e);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  building 0 hit by GunShell (50.0)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  building 0 nuked by GunShell (50.0)\n"), std::string::npos) << out;
  EXPECT_EQ(b->last_hitter, -1);
  EXPECT_LT(b->grid.building_hp, before);
  EXPECT_EQ(b->grid.state, BUILDING_CRACKING);
  // A building that is not standing takes no more.
  e.id = 0;
  e.param = 0;
  testing::internal::CaptureStdout();
  handle(e);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(UnitDispatch, ScoresReachTheFlowDirectorWithTheirRunningTotals) {
  const float at[3] = {0, 0, 0};
  const PropertySet tower = g->world.scene.buildings[0].template_set;
  // Three storeys of the sample tower (4 columns): 400, 250 and 500; the first two with a popup.
  for (int k = 0; k < 3; k++) units_score_building(units, 0, 0, tower, 1, 0, "Bruntle", 4, 6, nullptr, 0, at);
  units_award_from_props(units, 1, tower, 2);  // no "Points": a score of 0 for player 1
  FlowDirector* flow = g->world.flow;
  const int before = flow ? flow_player_score(flow, 0, 0) : 0;
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  game_units_drain(g, 1.0f / 30.0f);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  score +400 (category 0, -), total 400\n  army sound v_combo\n"
                     "  score +250 (category 0, -), total 650\n  score +500 (category 0, -), total 1150\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  score +0 (category 2, Tower), total 0, monster 1\n"), std::string::npos) << out;
  if (flow) {
    EXPECT_EQ(flow_player_score(flow, 0, 0), before + 1150);
    EXPECT_EQ(flow_player_score(flow, 0, FLOW_SCORE_TOTAL), (int)units_player_stats(units, 0)->points[SCORE_TOTAL]);
  }
  EXPECT_EQ(units_drain_events(units, nullptr, UNIT_EVENT_CAPACITY), 0);
}

// An award as large as a score can be (the units keep it as a float, 2^31 once rounded) adds
// the largest score to the player's totals, and one more leaves them there.
TEST_F(UnitDispatch, TheLargestAwardTakesTheTotalsToTheLargestScore) {
  FlowDirector* flow = g->world.flow;
  ASSERT_TRUE(flow);
  UnitEvent e = event(UNIT_EVENT_SCORE);
  e.param = 2;
  e.value = (float)INT32_MAX;
  for (int k = 0; k < 2; k++) {
    handle(e);
    EXPECT_EQ(flow_player_score(flow, 0, 2), INT32_MAX) << k;
    EXPECT_EQ(flow_player_score(flow, 0, FLOW_SCORE_TOTAL), INT32_MAX) << k;
  }
}

TEST_F(UnitDispatch, UnitEffectsKeptOrStoppedWhenTheirUnitGoes) {
  ForgeSampleEffects fx;
  int unit = -1;
  MilitaryUnit* u = nullptr;
  ASSERT_NO_FATAL_FAILURE(tank_with_effects(&fx, &unit, &u));
  const int32_t kept = unit_effect_at(units, u, "smoke_puff", nullptr);
  const int32_t stopped = unit_effect_at(units, u, "dust_burst", nullptr);
  unit_mark_stop_with_unit(units, stopped);
  game_units_drain(g, 1.0f / 30.0f);
  ASSERT_EQ(g->unit_effects.count, 2);
  EXPECT_EQ(g->unit_effects.entries[0].key, kept);
  EXPECT_EQ(g->unit_effects.entries[0].unit, unit);
  const int32_t stopped_handle = g->unit_effects.entries[1].handle;
  EXPECT_TRUE(fx_is_alive(fx.manager, stopped_handle));
  unit_remove(units, u);
  game_units_drain(g, 1.0f / 30.0f);
  ASSERT_EQ(g->unit_effects.count, 1);
  EXPECT_EQ(g->unit_effects.entries[0].key, kept);
  EXPECT_EQ(g->unit_effects.entries[0].unit, -1);  // it stays where it is
  // An end event ends the remembered effect; leaving the block empties the list.
  UnitEvent end = event(UNIT_EVENT_END_EFFECT);
  end.id = kept;
  end.param = 1;
  handle(end);
  EXPECT_EQ(g->unit_effects.count, 0);
  unit_effect_at(units, units_get(units, 0), "smoke_puff", nullptr);
  game_units_drain(g, 1.0f / 30.0f);
  EXPECT_EQ(g->unit_effects.count, 1);
  game_units_leave_block(g);
  EXPECT_EQ(g->unit_effects.count, 0);
  EXPECT_EQ(units_count(units), 0);
  EXPECT_EQ(units->spawning, 0);
  g->world.effect_manager = nullptr;
}

// A unit still in the table counts for its effects also once it is gone: the effect starts on
// the unit (its own frame and the event's offset, not the event's position), then stays where
// it started; a challenge marker on a gone target starts too.
TEST_F(UnitDispatch, AnEffectOnAGoneUnitStartsOnIt) {
  ForgeSampleEffects fx;
  int unit = -1;
  MilitaryUnit* u = nullptr;
  ASSERT_NO_FATAL_FAILURE(tank_with_effects(&fx, &unit, &u));
  u->state = UNIT_GONE;
  Challenge* c = &g->world.challenge;
  c->goals[0].names[0] = u->name;
  c->goals[0].name_count = 1;
  c->goals[0].required = 1;
  c->goal_count = 1;
  for (const int marker : {0, 1}) {
    UnitEvent e = event(UNIT_EVENT_START_EFFECT);
    e.id = 50 + marker;
    e.unit = unit;
    e.unit_serial = u->serial;
    e.param = marker;
    e.name = "smoke_puff";
    e.offset = vec3(0.0f, 0.0f, 2.0f);
    e.position = vec3(100.0f, 100.0f, 0.0f);
    handle(e);
    ASSERT_EQ(g->unit_effects.count, 1 + marker) << marker;
    const UnitEffectEntry* n = &g->unit_effects.entries[marker];
    EXPECT_EQ(n->unit, -1) << marker;  // let go of at once
    EXPECT_FLOAT_EQ(n->offset[2], 2.0f) << marker;
    const float* p = fx.manager->instances[n->handle & 0xff].position;
    EXPECT_FLOAT_EQ(p[0], u->position.x) << marker;
    EXPECT_FLOAT_EQ(p[1], u->position.y) << marker;
    EXPECT_FLOAT_EQ(p[2], u->position.z + 2.0f) << marker;
  }
  g->world.effect_manager = nullptr;
}

TEST_F(UnitDispatch, AHeldSoldierIsCarriedAtTheLiftPoint) {
  MonsterSlot* s = &g->slots[0];
  const Vec3 at = vec3(s->x, s->y - 3.0f, 0.0f);
  const int i = units_spawn_named(units, "Soldier", &at, 0.0f);
  ASSERT_GE(i, 0);
  MilitaryUnit* u = units_get(units, i);
  u->flags |= Pickupable;
  unit_pick_up(units, i, 0, 0.0f);
  s->holds[HOLD_UNIT] = i;
  std::snprintf(s->lift_node_name, sizeof s->lift_node_name, "%s", "R Hand");
  Mat4 lift;
  ASSERT_EQ(monster_lift_point(s, &g->world, &lift), 0);
  game_units_drain(g, 1.0f / 30.0f);
  EXPECT_NEAR(u->position.x, lift.m[12], 1e-4f);
  EXPECT_NEAR(u->position.z, lift.m[14], 1e-4f);
  // An eaten soldier is edible; the release eats it and empties the hold.
  EXPECT_EQ(monster_is_holding(s, &g->world), 1);
  monster_release_held(s, &g->world, 1, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(s->holds[HOLD_UNIT], -1);
  EXPECT_EQ(u->state, UNIT_GONE);
}

// With the sound banks loaded: a unit's sound follows the unit as it moves, and stops when the
// unit goes, also when its slot is taken at once by a new unit (another serial).
struct UnitSounds : UnitDispatch {
  GameSoundBanks banks;
  void SetUp() override {
    banks.load();
    UnitDispatch::SetUp();
  }
  void TearDown() override {
    UnitDispatch::TearDown();
    banks.unload();
  }
  static const SoundInstance* instance(SoundHandle h) { return GameSoundBanks::instance(h); }
};

TEST_F(UnitSounds, AUnitsSoundFollowsTheUnitUntilItsSlotHoldsAnother) {
  const Vec3 at = vec3(10, -5, 0);
  const int i = units_spawn_named(units, "Tank", &at, 0.0f);
  ASSERT_GE(i, 0);
  MilitaryUnit* u = units_get(units, i);
  units_drain_events(units, nullptr, UNIT_EVENT_CAPACITY);
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  unit_sound(units, u, "Hum");
  game_units_drain(g, 1.0f / 30.0f);
  const std::string object = "object 0." + std::to_string(i);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  sound Hum on " + object + "\n"), std::string::npos) << out;
  ASSERT_EQ(g->world.object_sounds.count, 1);
  const ObjectSound played = g->world.object_sounds.entries[0];
  EXPECT_EQ(played.sub_id, u->serial);
  ASSERT_NE(instance(played.sound), nullptr);
  // The tank drives on; the world step moves its sound with it.
  u->position = vec3(25, -8, 0);
  object_sounds_follow(&g->world);
  EXPECT_EQ(instance(played.sound)->position[0], 25.0f);
  EXPECT_EQ(instance(played.sound)->position[1], -8.0f);
  // Gone, and its slot at once taken by a new unit: the sound is not the new unit's.
  unit_remove(units, u);
  ASSERT_EQ(units_spawn_named(units, "Tank", &at, 0.0f), i);
  EXPECT_NE(units_get(units, i)->serial, played.sub_id);
  testing::internal::CaptureStdout();
  object_sounds_follow(&g->world);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g->world.object_sounds.count, 0);
  EXPECT_EQ(snd_is_playing(played.sound), 0);
  EXPECT_NE(out.find("  sound Hum gone with " + object + "\n"), std::string::npos) << out;
}

}  // namespace
