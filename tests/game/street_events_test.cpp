// The parade and the hidden items in the running game on the sample block: made at set-up
// beside the window occupants, stepped by the module runner, and their events carried out
// (awards with and without units, score counts, removed objects leaving the monsters' hands,
// challenge markers only for target names, the bikers' weapons, effects that follow items);
// and a monster on a facade taking a released power-up through its script functions.
#include "game/street_events.h"

#include <gtest/gtest.h>

#include <cstring>

#include "building/occupants.h"
#include "common/rng.h"
#include "street/people.h"
#include "game/event_dispatch.h"
#include "game/game_huds.h"
#include "game/game.h"
#include "game/world_step.h"
#include "hud/hud.h"
#include "military/unit_events.h"
#include "military/units.h"
#include "military/weapon_slots.h"
#include "monster/attacks.h"
#include "monster/bot_perception.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "tests/forge/forge_edibles.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_parade.h"
#include "tests/monster/sample_block.h"

namespace {

constexpr float STEP = 1.0f / 30.0f;

struct StreetEvents : SampleBlockGame {
  Game* g = nullptr;
  void SetUp() override {
    load(2, 0);
    g = &g_game.play;
  }
  ParadeEvent parade_event(int kind, int object, int monster = 0) {
    ParadeEvent e{};
    e.kind = kind;
    e.object = object;
    e.monster = monster;
    return e;
  }
};

TEST_F(StreetEvents, SetUpHidesTheItemsBesideTheOccupantsAndMakesTheParade) {
  World* w = &g->world;
  ASSERT_TRUE(w->edibles);
  EXPECT_EQ(w->scene.edibles, w->edibles);
  EXPECT_EQ(w->scene.units, w->units);
  EXPECT_EQ(edibles_type_count(w->edibles), 3);  // the burger and the fire, and the power-up
  const int star = edibles_find_cell(w->edibles, FORGE_SAMPLE_POWERUP_BUILDING, FORGE_SAMPLE_POWERUP_FLOOR,
                                     FORGE_SAMPLE_POWERUP_CELL);
  ASSERT_GE(star, 0);
  EXPECT_STREQ(edibles_get_type(w->edibles, edibles_get_cell(w->edibles, star)->type)->name, FORGE_SAMPLE_POWERUP);
  // The occupant order is sorted and ready; every item cell without a slot reserved a place.
  const WorldScene* scene = &w->scene;
  EXPECT_EQ(scene->occupants_ready, 1);
  int reserved = 0;
  for (int k = 0; k < scene->spawn_order_length; k++) reserved += scene->spawn_order[k] < 0;
  EXPECT_EQ(scene->spawn_order_length, scene->occupant_slot_count + reserved);
  EXPECT_GT(reserved, 0);
  for (int k = scene->spawn_order_length - reserved; k < scene->spawn_order_length; k++)
    EXPECT_EQ(scene->spawn_order[k], -1);
  // The parade: the balloon, the cart on its stand; the biker waits for its delay. A new level's
  // first block has no flow director when its parade is made: its spawns are on; a director's
  // activity switches them on when they are off.
  ParadeManager* p = w->parade;
  ASSERT_TRUE(p);
  ASSERT_EQ(parade_count(p), 3);
  EXPECT_EQ(parade_get(p, 0)->kind, PARADE_BALLOON);
  EXPECT_EQ(parade_get(p, 1)->kind, PARADE_CART);
  EXPECT_EQ(parade_get(p, 2)->kind, PARADE_STAND);
  EXPECT_EQ(p->delayed_count, 1);
  EXPECT_EQ(p->spawns_enabled, 1);
  parade_enable_spawns(p, 0);
  FlowEvent on{};
  on.kind = FLOW_EV_ACTIVITY_ON;
  world_handle_flow_event(g, &on);
  EXPECT_EQ(p->spawns_enabled, 1);
  // Leaving the block takes both modules.
  game_street_modules_free(g);
  EXPECT_EQ(w->parade, nullptr);
  EXPECT_EQ(w->scene.edibles, nullptr);
}

TEST_F(StreetEvents, ParadeAwardsWithAndWithoutUnitsAndScoreCounts) {
  World* w = &g->world;
  ParadeEvent award = parade_event(PARADE_EVENT_AWARD, 0, 1);
  award.set = parade_get(w->parade, 0)->set;
  award.name = "SampleBalloon";
  award.param = 0;
  award.floats[0] = 0.0f;
  award.floats[1] = 5.0f;
  award.value = 150.0f;
  // With units: the award goes through the combat scoring as unit events.
  const int before = w->units->events.count;
  game_handle_parade_event(g, &award);
  ASSERT_EQ(w->units->events.count, before + 2);  // its energy and its score
  const UnitEvent* score = &w->units->events.events[w->units->events.count - 1];
  EXPECT_EQ(score->kind, UNIT_EVENT_SCORE);
  EXPECT_EQ(score->monster, 1);
  EXPECT_FLOAT_EQ(score->value, 150.0f);
  // Without units: the monster gains directly.
  Units* units = w->units;
  w->units = nullptr;
  g->slots[1].energy_state.energy = 10.0f;
  game_handle_parade_event(g, &award);
  EXPECT_FLOAT_EQ(g->slots[1].energy_state.energy, 15.0f);
  w->units = units;
  // A score count goes to the flow director's scores; a monster out of range counts for player 0.
  ASSERT_TRUE(w->flow);
  const int32_t total = flow_player_score(w->flow, 0, 0);
  ParadeEvent count = parade_event(PARADE_EVENT_SCORE, 1, 9);
  count.value = 80.0f;
  game_handle_parade_event(g, &count);
  EXPECT_EQ(flow_player_score(w->flow, 0, 0), total + 80);
}

TEST_F(StreetEvents, RemovedObjectsLeaveTheMonstersHands) {
  g->slots[0].holds[HOLD_PARADE] = 1;
  g->slots[1].holds[HOLD_PARADE] = 2;
  const ParadeEvent removed = parade_event(PARADE_EVENT_REMOVED, 1);
  game_handle_parade_event(g, &removed);
  EXPECT_EQ(g->slots[0].holds[HOLD_PARADE], -1);
  EXPECT_EQ(g->slots[1].holds[HOLD_PARADE], 2);
}

TEST_F(StreetEvents, ChallengeMarkersOnlyForTargetNamesAndStoppedWithTheirObject) {
  ForgeSampleEffects fx;
  World* w = &g->world;
  w->effect_manager = fx.manager;
  ParadeEvent on = parade_event(PARADE_EVENT_CHALLENGE_EFFECT, 0);
  on.name = "smoke_puff";
  on.param = 1;
  game_handle_parade_event(g, &on);
  EXPECT_EQ(g->street_lists.parade_count, 0);  // the balloon is no target
  Challenge* c = &w->challenge;
  c->goals[0].names[0] = "SampleBalloon";
  c->goals[0].name_count = 1;
  c->goals[0].required = 1;
  c->goal_count = 1;
  game_handle_parade_event(g, &on);
  ASSERT_EQ(g->street_lists.parade_count, 1);
  EXPECT_EQ(g->street_lists.parade[0].challenge, 1);
  // An ordinary effect of the object is listed too; switching the marker off stops only it.
  ParadeEvent hit = parade_event(PARADE_EVENT_EFFECT, 0);
  hit.name = "smoke_puff";
  hit.position = parade_get(w->parade, 0)->position;
  game_handle_parade_event(g, &hit);
  ASSERT_EQ(g->street_lists.parade_count, 2);
  ParadeEvent off = on;
  off.param = 0;
  game_handle_parade_event(g, &off);
  ASSERT_EQ(g->street_lists.parade_count, 1);
  EXPECT_EQ(g->street_lists.parade[0].challenge, 0);
  w->effect_manager = nullptr;
}

// The weapon slots of other owners: a biker's is owner 1000 + its index.
TEST_F(StreetEvents, ABikersWeaponIsTheSlotOfOwnerThousandPlusItsIndex) {
  World* w = &g->world;
  int biker = -1;
  for (int k = 0; k < 30 * 8 && biker < 0; k++) {
    world_step(g, STEP, 0.75f);
    for (int i = 0; i < parade_count(w->parade); i++)
      if (parade_get(w->parade, i)->kind == PARADE_BIKER && parade_get(w->parade, i)->mode != PARADE_REMOVED) biker = i;
  }
  ASSERT_GE(biker, 0);
  weapon_slot_clear(w->units, PARADE_WEAPON_OWNER + biker);
  ParadeEvent draw = parade_event(PARADE_EVENT_BIKER_WEAPON, biker, 1);
  draw.name = "BikerRifle";
  game_handle_parade_event(g, &draw);
  const WeaponSlot* slot = weapon_slot_find(w->units, PARADE_WEAPON_OWNER + biker, 0);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->armed, 1);
  EXPECT_EQ(slot->target_monster, 1);
  EXPECT_FALSE(weapon_slot_find(w->units, PARADE_WEAPON_OWNER + biker + 1, 0));
  // Without a name the biker puts the weapon away.
  ParadeEvent away = parade_event(PARADE_EVENT_BIKER_WEAPON, biker, -1);
  game_handle_parade_event(g, &away);
  EXPECT_EQ(weapon_slot_find(w->units, PARADE_WEAPON_OWNER + biker, 0)->armed, 0);
}

TEST_F(StreetEvents, EdibleAwardsWithAndWithoutUnits) {
  World* w = &g->world;
  EdibleEvent award{};
  award.kind = EDIBLE_EVENT_AWARD;
  award.monster = 1;
  award.category = 3;
  award.set = edibles_get_type(w->edibles, 2)->set;  // the power-up
  award.values[0] = 25.0f;
  award.values[1] = 40.0f;
  const int before = w->units->events.count;
  game_handle_edible_event(g, &award);
  ASSERT_EQ(w->units->events.count, before + 3);  // its health, energy and score
  EXPECT_EQ(w->units->events.events[w->units->events.count - 1].param, 3);
  Units* units = w->units;
  w->units = nullptr;
  g->slots[1].health = 50.0f;
  g->slots[1].energy_state.energy = 0.0f;
  game_handle_edible_event(g, &award);
  EXPECT_FLOAT_EQ(g->slots[1].health, 75.0f);
  EXPECT_FLOAT_EQ(g->slots[1].energy_state.energy, 40.0f);
  w->units = units;
}

TEST_F(StreetEvents, EdibleEffectsFollowTheirActorsOnly) {
  ForgeSampleEffects fx;
  World* w = &g->world;
  w->effect_manager = fx.manager;
  EdiblesManager* m = w->edibles;
  edibles_set_cell_item(m, 0, 2, 1, "Edible_Burger");
  Building* b = &w->scene.buildings[0];
  b->grid.cells[2][bdmg_cell_index(&b->grid, BDMG_FACE_FRONT, 1)].level = 2;
  powerup_on_cell_damaged(m, 0, 2, 1, 2, 1);
  ASSERT_EQ(edibles_actor_count(m), 1);
  EdibleEvent start{};
  start.kind = EDIBLE_EVENT_EFFECT_START;
  start.serial = 41;
  start.actor = 0;
  start.name = "smoke_puff";
  // The trace names the events from sounds on, not the effect starts and stops.
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  game_handle_edible_event(g, &start);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  unsetenv("GORVATH_TRACE");
  trace_reread();
  EdibleEvent loose = start;
  loose.serial = 42;
  loose.actor = -1;  // an effect of no actor stays where it starts
  game_handle_edible_event(g, &loose);
  ASSERT_EQ(g->street_lists.edible_count, 1);
  EXPECT_EQ(g->street_lists.edible[0].key, 41);
  EdibleEvent stop{};
  stop.kind = EDIBLE_EVENT_EFFECT_STOP;
  stop.serial = 41;
  game_handle_edible_event(g, &stop);
  EXPECT_EQ(g->street_lists.edible_count, 0);
  w->effect_manager = nullptr;
}

// A storey row keeps its number when a storey below it is lost: the item hidden in the top
// storey still comes out when its window breaks, where that storey stands now.
TEST_F(StreetEvents, AnItemOfTheTopStoreyComesOutAfterAStoreyBelowIsLost) {
  World* w = &g->world;
  EdiblesManager* m = w->edibles;
  DamageGrid* grid = &w->scene.buildings[0].grid;
  const int top = grid->storeys_at_creation - 1;
  ASSERT_GE(top, 2);
  ASSERT_GE(edibles_set_cell_item(m, 0, top, 1, "Edible_Burger"), 0);
  bdmg_destroy_storey(grid, 2);  // the storey of row 1 sinks away
  for (int k = 0; k < 60 && grid->storey_count == grid->storeys_at_creation; k++) world_step(g, STEP, 0.75f);
  ASSERT_EQ(grid->storey_count, top);
  ASSERT_EQ(bdmg_storey_index(grid, top), top - 1);
  const int actors = edibles_actor_count(m);
  const float z = grid->box_min.z + 6.0f + 3.0f * (float)(top - 1) + 1.5f;  // the top storey's middle
  const Vec3 window = vec3(grid->box_min.x + 7.5f, grid->box_min.y, z);
  for (int k = 0; k < 3; k++) bdmg_hit(grid, window, 2.0f);
  world_step(g, STEP, 0.75f);  // the buildings update breaks the window open: the item comes out
  ASSERT_EQ(edibles_actor_count(m), actors + 1);
  const PowerupActor* a = edibles_get_actor(m, actors);
  EXPECT_STREQ(a->name, "Edible_Burger");
  EXPECT_FLOAT_EQ(a->position.z, grid->box_min.z + bdmg_storey_base(grid, top - 1) + 1.5f);  // the window's middle
}

// A monster climbing the first shop's front faces its power-up's window once it broke.
struct PowerupGrab : SampleBlockGame {
  void SetUp() override { load(1, 0, true); }
};

TEST_F(PowerupGrab, AMonsterOnTheFacadeTakesAReleasedPowerUp) {
  Game* g = &g_game.play;
  World* w = &g->world;
  ASSERT_TRUE(w->main_hud);
  ASSERT_TRUE(w->flow);
  world_step(g, STEP, 0.75f);  // the flow director starts the block
  Building* shop = &w->scene.buildings[FORGE_SAMPLE_POWERUP_BUILDING];
  const Vec3 window = vec3(shop->grid.box_min.x + 5.0f * FORGE_SAMPLE_POWERUP_CELL + 2.5f, shop->grid.box_min.y,
                           shop->grid.box_min.z + 6.0f + 3.0f * FORGE_SAMPLE_POWERUP_FLOOR + 1.5f);
  for (int k = 0; k < 3; k++) bdmg_hit(&shop->grid, window, 2.0f);
  world_step(g, STEP, 0.75f);  // the buildings update breaks the window open: the item comes out
  EdiblesManager* m = w->edibles;
  ASSERT_EQ(edibles_actor_count(m), 1);
  EXPECT_STREQ(edibles_get_actor(m, 0)->name, FORGE_SAMPLE_POWERUP);
  // The monster hangs before the window: its hand reaches 2 ahead and 10.5 up.
  MonsterSlot* s = &g->slots[0];
  s->x = window.x;
  s->y = shop->grid.box_min.y - 3.0f;
  s->z = shop->grid.box_min.z;
  uint32_t args[4] = {0, 2, 0, 0};
  const float up = window.z - shop->grid.box_min.z;
  std::memcpy(&args[2], &up, sizeof up);
  EXPECT_EQ(monster_script_condition(s, "Bruntle::canGrabPowerup", args), 1);
  EXPECT_EQ(monster_script_condition(s, "Bruntle::checkForHazard", args), 0);
  const float score_before = (float)flow_player_score(w->flow, 0, 3);
  const float health_before = s->health = 50.0f;
  const float energy_before = s->energy_state.energy;
  const float lift_before = s->velocity[2];
  MoveEvent take{};
  take.type = MOVE_EVENT_SCRIPT;
  take.name = "Bruntle::doGrabPowerup";
  take.values[1] = 0.0f;
  take.values[2] = 2.0f;
  take.values[3] = up;
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  monster_script_event(s, w, &take);
  EXPECT_EQ(edibles_get_actor(m, 0)->state, POWERUP_REMOVED);
  world_step(g, STEP, 0.75f);  // the dispatcher carries out the item's events
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Bruntle::doGrabPowerup: 1"), std::string::npos) << out;
  EXPECT_NE(out.find("edible event 5 (" FORGE_SAMPLE_POWERUP ") from 0"), std::string::npos) << out;
  EXPECT_NE(out.find("edible event 6 (" FORGE_SAMPLE_POWERUP ") from 0"), std::string::npos) << out;
  EXPECT_NE(out.find("edible event 7 (Star power) from 0"), std::string::npos) << out;
  EXPECT_NE(out.find("edible event 8 (doFart) from 0"), std::string::npos) << out;
  // The award: health and energy through the units' events, the points into category 3.
  EXPECT_FLOAT_EQ(s->health, health_before + 25.0f);
  EXPECT_GT(s->energy_state.energy, energy_before);
  EXPECT_FLOAT_EQ((float)flow_player_score(w->flow, 0, 3), score_before + FORGE_SAMPLE_POWERUP_POINTS);
  // The HUD shows the popup and the banner; the gag lifts the monster.
  EXPECT_GE(w->main_hud->popup_count, 1);
  EXPECT_GE(w->main_hud->banner_count, 1);
  EXPECT_GT(s->velocity[2], lift_before);
  // Nothing is left in the window.
  EXPECT_EQ(monster_script_condition(s, "Bruntle::canGrabPowerup", args), 0);
}

// After some seconds of play a civilian and a soldier lean out of opened windows (the direct
// start's seed 0 leaves the additive generator near 0 for a long while, which gives soldiers
// only: the test seeds it as a game start would).
struct WindowOccupants : SampleBlockGame {
  void SetUp() override { load(1, 0); }
};

TEST_F(WindowOccupants, ACivilianAndASoldierLeanOut) {
  Game* g = &g_game.play;
  World* w = &g->world;
  rng_additive_seed(0x5eed);
  int people = 0, soldiers = 0;
  for (int k = 0; k < 30 * 12 && !(people && soldiers); k++) {
    world_step(g, STEP, 0.75f);
    people = soldiers = 0;
    for (int i = 0; i < w->scene.occupant_slot_count; i++) {
      const OccupantSlot& o = w->scene.occupant_slots[i];
      if (o.military && occupant_slot_live(&w->scene, i) >= 0) soldiers++;
      if (!o.military && people_find_in_window(w->scene.people, o.building, o.row, o.column) >= 0) people++;
    }
  }
  EXPECT_GT(people, 0);
  EXPECT_GT(soldiers, 0);
  int openings = 0;
  for (int b = 0; b < w->scene.building_count; b++) openings += w->scene.buildings[b].grid.opening_count;
  EXPECT_GE(openings, people + soldiers);
}

}  // namespace

// A HUD made at block set-up starts from its monster's health, maximum health and energy,
// not from a fresh monster's values.
TEST_F(PowerupGrab, NewHudsStartFromTheirMonster) {
  Game* g = &g_game.play;
  MonsterSlot* s = &g->slots[0];
  ASSERT_TRUE(s->set_up);
  s->health = 57.0f;
  s->energy = 12.0f;
  s->graph.tuning[MDATA_TUNING_T3] = 300.0f;
  game_huds_set_up(g, 0, 1);
  const HudRecord* hud = g->world.main_hud;
  ASSERT_TRUE(hud);
  EXPECT_FLOAT_EQ(hud->health, 57.0f);
  EXPECT_FLOAT_EQ(hud->max_health, 300.0f);
  EXPECT_FLOAT_EQ(hud->rage, 12.0f);
}
