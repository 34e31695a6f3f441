// The sample block with one monster in front of its building: square presses through the
// player input punch until the building lies in rubble. Each punch's wall hit reaches the
// damage grid on the front face, gives energy, and once the rage starts lands twice.
// The last blow kills a computer monster whose planner is busy.
#include "building/building.h"
#include "building/damage_grid.h"
#include "common/trace.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "monster/monster_step.h"
#include "monster/move_player.h"
#include "monster/script_events.h"
#include "tests/monster/sample_block.h"
#include "world/world.h"
#include "game/monster_blows.h"
#include "game/world_step.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 30.0f;
constexpr int SQUARE = 16;  // the punch button's input channel

struct PunchBuilding : SampleBlockGame {};

TEST_F(PunchBuilding, SquarePressesPunchTheBuildingIntoRubble) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  ASSERT_EQ(s->set_up, 1);
  ASSERT_GT(w->scene.building_count, 0);
  const int k = front_building();
  Building* b = &w->scene.buildings[k];
  const DamageGrid* g = &b->grid;
  ASSERT_EQ(g->state, BUILDING_STANDING);
  s->x = g->box_min.x + 7.5f;
  s->y = g->box_min.y - 6.0f;
  s->z = 0.0f;
  s->heading = 0.0f;  // facing +y, the front face
  w->step.players_centre_x = s->x;
  s->energy_state.energy = 80.0f;  // ten damaging hits from the rage

  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  const int hp_start = g->building_hp;
  int punches = 0, rage_hits = -1, hp_before_rage = 0;
  float energy_seen = 0.0f;
  for (int frame = 0; frame < 30 * 240 && g->state != BUILDING_RUBBLE; frame++) {
    // A fresh press whenever the monster stands idle again.
    std::memset(s->input.pressed, 0, sizeof s->input.pressed);
    if (s->player.node == 0 && frame % 4 == 0) {
      s->input.pressed[SQUARE] = 1;
      punches++;
    }
    const int hp = g->building_hp, raging = s->energy_state.raging;
    world_step(&g_game.play, STEP, 0.75f);
    if (s->energy_state.energy > energy_seen) energy_seen = s->energy_state.energy;
    // The first damaging hit while raging counts for two.
    if (raging && rage_hits < 0 && g->building_hp < hp && g->state == BUILDING_STANDING) {
      rage_hits = hp - g->building_hp;
      hp_before_rage = hp;
    }
    // Keep the monster before the wall, moving along it by one window a punch, as a player
    // would go for the cells still whole.
    s->x = g->box_min.x + 2.5f + 5.0f * (float)((punches + 1) % (g->front_columns > 0 ? g->front_columns : 1));
    s->y = g->box_min.y - 6.0f;
    s->heading = 0.0f;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g->state, BUILDING_RUBBLE) << punches << " punches, HP " << g->building_hp << " of " << hp_start;
  EXPECT_EQ(b->last_hitter, 0);
  EXPECT_GT(punches, 1);
  // The wall hit met the front face at the punch's point, 5 ahead and 8 up.
  char tail[96];
  std::snprintf(tail, sizeof tail, " %.1f 8.0: hit (state 1,", g->box_min.y - 1.0f);
  int wall_hits = 0;
  for (size_t at = out.find("  hitBuildingFront side 2 at "); at != std::string::npos;
       at = out.find("  hitBuildingFront side 2 at ", at + 1)) {
    const std::string line = out.substr(at, out.find('\n', at) - at);
    if (line.find(tail) != std::string::npos) wall_hits++;
  }
  EXPECT_GT(wall_hits, 0) << out.substr(0, 2000);
  EXPECT_NE(out.find("  script Monsters::hitBuildingFront (2 0 5 8)"), std::string::npos);
  // Energy 2 per damaging hit filled up and started the rage, whose hits land twice; the
  // dispatcher's rage update of the same step has already drained one step's share (4 a second).
  EXPECT_GE(energy_seen, 100.0f - 4.0f * STEP - 0.01f);
  EXPECT_EQ(s->energy_state.raging, 1);
  ASSERT_GT(rage_hits, 0) << hp_before_rage;
  EXPECT_GE(rage_hits, 2);
}

// Set-up under the trace names the monster's model file, whose property sets it read.
TEST_F(PunchBuilding, SetUpTracesTheModelFileOfTheProperties) {
  MonsterSlot* s = &g_game.play.slots[0];
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  monster_setup_for_block(s, &g_game.play.world, 0);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("properties Bruntle.mdl\n"), std::string::npos) << out;
  EXPECT_EQ(s->feet.chain_length, 3);
}

// The collapse rumble's footing: the building a human player's monster stands on and the one
// whose face it hangs on; none for a computer player's, a dead one's or one on the street.
TEST_F(PunchBuilding, FootingIsTheRoofUnderAHumanPlayersMonsterAndTheFaceItHangsOn) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  ASSERT_EQ(s->set_up, 1);
  ASSERT_GT(w->scene.building_count, 1);
  const DamageGrid* g = &w->scene.buildings[0].grid;
  s->x = 0.5f * (g->box_min.x + g->box_max.x);
  s->y = 0.5f * (g->box_min.y + g->box_max.y);
  s->z = g->box_max.z;
  world_rebuild_collision(&g_game.play);
  int footing[2];
  auto on = [&]() {
    monster_footing(s, w, footing);
    return std::vector<int>{footing[0], footing[1]};
  };
  EXPECT_EQ(on(), (std::vector<int>{0, -1}));
  s->bot = 1;
  EXPECT_EQ(on(), (std::vector<int>{-1, -1}));
  s->bot = 0;
  s->control_kind = CONTROL_COMPUTER;
  EXPECT_EQ(on(), (std::vector<int>{-1, -1}));
  s->control_kind = CONTROL_KEYBOARD;
  s->health = 0.0f;
  EXPECT_EQ(on(), (std::vector<int>{-1, -1}));
  s->health = 100.0f;
  // Hanging on another building's face over this roof: both count.
  s->attach.building = 1;
  s->attach.mounted = 1;
  EXPECT_EQ(on(), (std::vector<int>{0, 1}));
  s->y = g->box_min.y - 20.0f;
  s->z = 0.0f;
  EXPECT_EQ(on(), (std::vector<int>{-1, 1}));
  s->attach.mounted = 0;
  s->attach.building = -1;
  EXPECT_EQ(on(), (std::vector<int>{-1, -1}));
}

// The buildings stage of the world step rumbles the pad of a human player whose monster stands
// on the roof of a building that starts to fall, also when the monster's move data did not load:
// its model stands in the world all the same.
TEST_F(PunchBuilding, ABuildingFallingUnderAHumanPlayersMonsterRumblesItsPad) {
  struct Rumble {
    int player;
    float strength, seconds;
  };
  static std::vector<Rumble> rumbles;
  Game* game = &g_game.play;
  const GameAppOps saved = game->app;
  game->app.pads_rumble_usable = [](void*) { return 1; };
  game->app.pad_rumble = [](void*, int player, float strength, float seconds) {
    rumbles.push_back({player, strength, seconds});
  };
  World* w = &game->world;
  MonsterSlot* s = &game->slots[0];
  const struct {
    const char* what;
    bool release;  // the move data let go, as when it does not load
    int bot;
    int rumbled;
  } cases[] = {{"set up", false, 0, 1}, {"a computer player", false, 1, 0}, {"without move data", true, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int k = front_building();
    DamageGrid* g = &w->scene.buildings[k].grid;
    g->state = BUILDING_STANDING;
    if (c.release) monster_release(s);
    ASSERT_EQ(s->set_up, c.release ? 0 : 1);
    s->bot = c.bot;
    s->x = 0.5f * (g->box_min.x + g->box_max.x);
    s->y = 0.5f * (g->box_min.y + g->box_max.y);
    s->z = g->box_max.z;
    world_rebuild_collision(game);
    // The building has cracked as far as it can: this update sets it falling.
    g->state = BUILDING_CRACKING;
    g->collapse_timer = 1000.0f;
    rumbles.clear();
    world_step_buildings(game, STEP);
    ASSERT_EQ(g->state, BUILDING_SHAKING);
    ASSERT_EQ((int)rumbles.size(), c.rumbled);
    if (c.rumbled) {
      EXPECT_EQ(rumbles[0].player, 0);
      EXPECT_FLOAT_EQ(rumbles[0].strength, 0.7529412f);
      EXPECT_FLOAT_EQ(rumbles[0].seconds, 2.0f);
    }
  }
  s->bot = 0;
  game->app = saved;
}

// The roof hit looks for the building under the monster's collision centre as the monster step
// asks the collision world for it, with a move's shift of the centre (event type 16): a monster
// beside the roof whose move shifts its centre over it hits the roof, and the other way round.
TEST_F(PunchBuilding, ARoofHitFindsTheBuildingUnderTheShiftedCentre) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  ASSERT_EQ(s->set_up, 1);
  Building* b = &w->scene.buildings[0];
  const DamageGrid* g = &b->grid;
  world_rebuild_collision(&g_game.play);
  const struct {
    float x, shift;  // x off the roof's right edge; the lateral shift of the centre
    int hit;
  } cases[] = {{6.0f, -12.0f, 1}, {-6.0f, 12.0f, 0}};
  for (const auto& c : cases) {
    s->x = g->box_max.x + c.x;
    s->y = 0.5f * (g->box_min.y + g->box_max.y);
    s->z = g->box_max.z;
    s->heading = 0.0f;  // facing +y: the lateral shift goes along x
    MoveEvent shift{};
    shift.type = MOVE_EVENT_COLLISION;
    shift.values[1] = c.shift;
    monster_script_event(s, w, &shift);
    MoveEvent roof{};
    roof.type = MOVE_EVENT_SCRIPT;
    roof.name = "Monsters::damageRoof";
    const int before = g->roof_level;
    monster_script_event(s, w, &roof);
    EXPECT_EQ(g->roof_level - before, c.hit) << c.x;
  }
}

// The building the animation row is told the monster stands on, which it sways with: the roof
// under a live monster, none under a dead one or one without health.
TEST_F(PunchBuilding, OnlyALiveMonsterStandsOnTheRoofUnderIt) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  ASSERT_EQ(s->set_up, 1);
  const DamageGrid* g = &w->scene.buildings[0].grid;
  world_rebuild_collision(&g_game.play);
  const struct {
    int dead;
    float health;
    int building;
  } cases[] = {{0, 100.0f, 0}, {1, 100.0f, -1}, {0, 0.0f, -1}};
  for (const auto& c : cases) {
    s->x = 0.5f * (g->box_min.x + g->box_max.x);
    s->y = 0.5f * (g->box_min.y + g->box_max.y);
    s->z = g->box_max.z;
    s->mode = 0;
    s->gravity_off = 1;  // the height stays on the roof whatever is found under it
    s->dead = c.dead;
    s->health = c.health;
    monster_step(s, w, STEP, 0);
    EXPECT_EQ(w->scene.monster_rows[0].building, c.building) << c.dead << " " << c.health;
  }
}

// A rage runs down in the event dispatcher of every world step and ends once its time is over
// and its energy drained, with the end traced.
TEST_F(PunchBuilding, RageEndsThroughTheDispatcher) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  ASSERT_EQ(s->set_up, 1);
  s->energy_state.energy = 100.0f;
  monster_rage_start_sequence(s, w, 0);
  ASSERT_EQ(s->energy_state.raging, 1);
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  int steps = 0;
  for (; steps < 30 * 30 && s->energy_state.raging; steps++) {
    world_step(&g_game.play, STEP, 0.75f);
    if (steps == 30) {
      EXPECT_NEAR(s->energy, 100.0f - 4.0f * 31 * STEP, 0.05f);  // the HUD copy follows
    }
  }
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s->energy_state.raging, 0);
  EXPECT_NEAR(steps, 25 * 30, 2);
  EXPECT_EQ(s->energy, 0.0f);
  EXPECT_FLOAT_EQ(s->energy_state.multiplier, 1.0f);
  EXPECT_NE(out.find("  the rage ends\n"), std::string::npos);
}

}  // namespace

namespace {

// A computer monster whose planner is busy with a request defers every forced jump; the last
// blow's death must still be taken, or the monster walks on at zero health and the block never
// ends.
TEST_F(PunchBuilding, ABusyPlannerStillTakesTheDeathOfItsMonster) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  ASSERT_EQ(s->set_up, 1);
  const int death = name_list_find(&s->graph, "Death");
  ASSERT_GE(death, 0);
  for (int busy = 0; busy < 2; busy++) {
    SCOPED_TRACE(busy ? "busy" : "free");
    world_step(&g_game.play, STEP, 0.75f);
    s->planner_driven = 1;
    s->moves.busy = busy;
    s->health = 1.0f;
    s->dead = 0;
    s->requested_action = -1;
    const float push[2] = {0.0f, 0.0f};
    monster_apply_hit(s, w, "test", 5.0f, 0, -1, push, 0);
    ASSERT_EQ(s->dead, 1);
    world_step(&g_game.play, STEP, 0.75f);
    EXPECT_EQ(s->player.node, death);
    EXPECT_EQ(s->requested_action, -1);
    s->planner_driven = 0;
    s->moves.busy = 0;
    mgraph_jump(&s->player, 0);
  }
}

}  // namespace
