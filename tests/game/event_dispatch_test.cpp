// The flow director's events as the dispatcher carries them out on a running game: block
// chaining and restarts, placements of the players' monsters in the pending block's frame, the
// state entries, the game's end, the player clamp, and what the director is told of the world
// (health, buildings left, the key building's roof flag), the place-player reset of a set-up
// monster, and the results' save button.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/music.h"
#include "building/building.h"
#include "building/damage_grid.h"
#include "tests/audio/audio_test_util.h"
#include "game/event_dispatch.h"
#include "game/flow_hooks.h"
#include "game/game.h"
#include "game/world_step.h"
#include "hud/hud.h"
#include "hud/ingame_menu.h"
#include "military/units.h"
#include "monster/footsteps.h"
#include "shell/profile.h"
#include "tests/monster/sample_block.h"
#include "world/flow_director.h"
#include "world/world.h"

namespace {

struct Region {
  float min_x, max_x, min_y, max_y;
  int state, sinking;
};

// What the program is told of the game's end.
std::vector<std::string> g_calls;
void game_end(void*, int finished, int a, int b) {
  g_calls.push_back("end " + std::to_string(finished) + " " + std::to_string(a) + " " + std::to_string(b));
}

class EventDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g = (Game*)calloc(1, sizeof(Game));
    w = &g->world;
    g->app.game_end = game_end;
    w->player_count = 2;
    w->block_count = 3;
    w->block_names[0] = "Harbour";
    w->block_names[1] = "Midtown";
    w->block_names[2] = "Uptown";
    w->current_block = 1;
    w->block_change_request = -1;
    w->left_block = -1;
    w->pending_next_block = -1;
    for (int32_t& h : w->rubble_effects) h = -1;
    for (int k = 0; k < 2; k++) {
      g->slots[k].player_index = k;
      g->slots[k].monster_index = -1;
    }
    g->slots[0].health = 150.0f;
    // Every block offers one reveal place, in building 3.
    g->reveals.available = 1;
    g->reveals.place_count = 3;
    for (int b = 0; b < 3; b++) g->reveals.places[b] = RevealPlace{b, 3, 1, 2};
  }
  void TearDown() override {
    free(w->scene.buildings);
    free(g);
  }
  // Buildings whose damage boxes and states are the regions.
  void set_buildings(const std::vector<Region>& regions) {
    free(w->scene.buildings);
    w->scene.buildings = (Building*)calloc(regions.size() + 1, sizeof(Building));
    w->scene.building_count = (int32_t)regions.size();
    for (size_t i = 0; i < regions.size(); i++) {
      const Region& r = regions[i];
      DamageGrid* grid = &w->scene.buildings[i].grid;
      grid->box_min = Vec3{r.min_x, r.min_y, 0};
      grid->box_max = Vec3{r.max_x, r.max_y, 10};
      grid->state = r.state;
      grid->sinking_storey = r.sinking ? 0 : -1;
    }
  }
  void handle(int kind, int player, int a, int b, const char* name = nullptr, float x = 0, float y = 0, float z = 0,
              float value = 0) {
    FlowEvent e{};
    e.kind = kind;
    e.player = player;
    e.a = a;
    e.b = b;
    e.name = name;
    e.p0[0] = x;
    e.p0[1] = y;
    e.p0[2] = z;
    e.value = value;
    world_handle_flow_event(g, &e);
  }
  Game* g = nullptr;
  World* w = nullptr;
};

TEST_F(EventDispatchTest, BlockEventsChainRestartOrLeave) {
  // Named while the restart loads it: the block is pending, one block on.
  handle(FLOW_EV_BLOCK, 0, 2, 0, "uptown");
  EXPECT_EQ(w->pending_next_block, 2);
  EXPECT_FLOAT_EQ(w->block_offset, 41.0f);
  EXPECT_EQ(w->block_change_request, -1);
  // Its block intro then asks for the change and leaves the music to the next set-up.
  handle(FLOW_EV_STATE, 0, FLOW_BLOCK_INTRO, 0);
  EXPECT_EQ(w->block_change_request, 2);
  EXPECT_EQ(w->pending_next_block, -1);
  EXPECT_EQ(w->pending_music_cue, FLOW_BLOCK_INTRO);

  // The current block named as the flow moves on: the same block again, with no offset.
  w->block_change_request = -1;
  handle(FLOW_EV_BLOCK, 0, 1, 1, "MIDTOWN");
  EXPECT_EQ(w->block_change_request, 1);
  EXPECT_FLOAT_EQ(w->block_offset, 0.0f);

  // Another block as the flow moves on: this one is left for it, and the sounds on its
  // objects end, kept ones too.
  w->block_change_request = -1;
  w->object_sounds.entries[0].keep = 1;
  w->object_sounds.count = 1;
  handle(FLOW_EV_BLOCK, 0, 0, 1, "Harbour");
  EXPECT_EQ(w->object_sounds.count, 0);
  EXPECT_EQ(w->block_change_request, 0);
  EXPECT_EQ(w->left_block, 1);
  EXPECT_FLOAT_EQ(w->block_offset, 41.0f);

  // An unknown or missing name changes nothing.
  w->block_change_request = -1;
  handle(FLOW_EV_BLOCK, 0, 0, 1, "Nowhere");
  handle(FLOW_EV_BLOCK, 0, 0, 1, nullptr);
  EXPECT_EQ(w->block_change_request, -1);
  EXPECT_EQ(w->left_block, 1);
}

TEST_F(EventDispatchTest, NamedBlocksOfferTheirRevealPlacesAsCryotubes) {
  // Another block keeps its cryotubes pending for its set-up; the event's list index asks.
  handle(FLOW_EV_BLOCK, 0, 2, 0, "Uptown");
  EXPECT_EQ(g->reveals.candidates, 1);  // block 2's place
  ASSERT_EQ(w->pending_cryotube_count, 1);
  EXPECT_EQ(w->pending_cryotubes[0].building, 3);
  EXPECT_EQ(w->pending_cryotubes[0].cell, 2);
  // The current block places them at once; the block has no edibles to take them.
  handle(FLOW_EV_BLOCK, 0, 1, 0, "Midtown");
  EXPECT_EQ(w->pending_cryotube_count, 0);
  // An unknown name still asks for its places (block 7 has none).
  handle(FLOW_EV_BLOCK, 0, 7, 0, "Nowhere");
  EXPECT_EQ(g->reveals.candidates, 0);
  handle(FLOW_EV_BLOCK, 0, 0, 0, "Nowhere");
  EXPECT_EQ(g->reveals.candidates, 1);
}

TEST_F(EventDispatchTest, PlacementsInThePendingBlocksFrame) {
  w->block_offset = 41.0f;
  MonsterSlot* s = &g->slots[1];
  s->x = 5;
  s->y = 6;
  s->z = 7;
  s->heading = 30.0f;
  s->scale = 2.0f;
  s->velocity[0] = 4.0f;
  // Kind 2 with a = 0 resets the monster where it stands: full size, standing still.
  handle(FLOW_EV_PLACE, 1, 0, 0, nullptr, 50, 60, 70);
  EXPECT_FLOAT_EQ(s->scale, 1.0f);
  EXPECT_FLOAT_EQ(s->velocity[0], 0.0f);
  EXPECT_FLOAT_EQ(s->x, 5.0f);
  // Kind 2 with a = 1: reset, placed one block on, turned to the angle in degrees.
  handle(FLOW_EV_PLACE, 1, 1, 0, nullptr, 5, 6, 7, 3.14159265f / 2);
  EXPECT_FLOAT_EQ(s->y, 47.0f);
  EXPECT_NEAR(s->heading, 90.0f, 1e-3f);
  // Kind 3 with a = 1 moves by the point and the offset; with a = 0 it only places.
  handle(FLOW_EV_POSE, 1, 1, 0, nullptr, 1, 1, 1);
  EXPECT_FLOAT_EQ(s->x, 6.0f);
  EXPECT_FLOAT_EQ(s->y, 89.0f);
  EXPECT_NEAR(s->heading, 90.0f, 1e-3f);
  // A relative move does not snap: the root motion under way stays.
  s->root_motion[0] = 0.5f;
  handle(FLOW_EV_POSE, 1, 1, 0, nullptr, 0, 0, 0);
  EXPECT_FLOAT_EQ(s->root_motion[0], 0.5f);
  EXPECT_FLOAT_EQ(s->x, 6.0f);
  handle(FLOW_EV_POSE, 1, 0, 0, nullptr, 2, 3, 4, 1.0f);
  EXPECT_FLOAT_EQ(s->x, 2.0f);
  EXPECT_FLOAT_EQ(s->y, 44.0f);
  EXPECT_NEAR(s->heading, 90.0f, 1e-3f);  // a = 0: no turn
  // A player index out of range is player 0.
  handle(FLOW_EV_POSE, 9, 0, 0, nullptr, 8, 0, 0);
  EXPECT_FLOAT_EQ(g->slots[0].x, 8.0f);
  handle(FLOW_EV_POSE, -1, 0, 0, nullptr, 9, 0, 0);
  EXPECT_FLOAT_EQ(g->slots[0].x, 9.0f);
  EXPECT_FLOAT_EQ(s->x, 2.0f);
}

// Back in play: the energy is emptied only when the event asks (a = 1), also while another
// player rages; the HUD copy follows the record either way; the double jump and the spins
// count afresh.
TEST_F(EventDispatchTest, BackInPlayEmptiesTheEnergyWhenAsked) {
  struct Case {
    int reset, other_rages;
    float energy;
  } cases[] = {{0, 0, 40.0f}, {1, 0, 0.0f}, {1, 1, 0.0f}, {2, 0, 40.0f}};
  MonsterSlot* s = &g->slots[1];
  MonsterSlot* other = &g->slots[0];
  other->set_up = 1;
  for (const Case& c : cases) {
    s->energy_state.energy = 40.0f;
    s->energy = 7.0f;
    s->dead = 1;
    s->double_jump_used = 1;
    s->spin_count = 2;
    other->energy_state.raging = c.other_rages;
    handle(FLOW_EV_REVIVE, 1, c.reset, 0);
    EXPECT_EQ(s->dead, 0);
    EXPECT_EQ(s->double_jump_used, 0);  // it may jump twice and spin again
    EXPECT_EQ(s->spin_count, 0);
    EXPECT_FLOAT_EQ(s->energy_state.energy, c.energy) << c.reset << " " << c.other_rages;
    EXPECT_FLOAT_EQ(s->energy, c.energy) << c.reset << " " << c.other_rages;
  }
}

TEST_F(EventDispatchTest, StatesAndTheGamesEnd) {
  // Results settle the challenge: a goal not met is a missed challenge.
  w->challenge.goal_count = 1;
  w->challenge.goals[0].required = 3;
  handle(FLOW_EV_STATE, 0, FLOW_RESULTS, 0);
  EXPECT_EQ(w->challenge_missed, 1);
  // The end state ends the game; a finished game carries its levels won.
  handle(FLOW_EV_STATE, 0, FLOW_END, 0);
  handle(FLOW_EV_END, 0, 2, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"end 0 0 0", "end 1 2 1"}));
  EXPECT_EQ(w->demo_skipped, 1);
  handle(FLOW_EV_END, 0, 1, 4);
  EXPECT_EQ(w->demo_skipped, 1);  // only an attract demo's end sets it
}

TEST_F(EventDispatchTest, TheLevelsWonAreCarriedOutAtTheFlowsEnd) {
  FlowStartSettings settings{};
  settings.mode = FLOW_MODE_CAMPAIGN;
  settings.players = 2;
  settings.levels_won[0] = 2;
  settings.levels_won[1] = 1;
  w->flow = flow_create(nullptr, &settings);
  ASSERT_NE(w->flow, nullptr);
  handle(FLOW_EV_END, 0, 1, 0);
  EXPECT_EQ(w->carried_levels_won[0], 2);
  EXPECT_EQ(w->carried_levels_won[1], 1);
  EXPECT_EQ(w->carried_levels_won[2], 0);
  flow_destroy(w->flow);
  w->flow = nullptr;
}

// The block intro's music: with no block pending the cue plays now (the block's music, else
// the default); with a block pending it is left for that block's set-up.
TEST_F(EventDispatchTest, ABlockIntroWithNoPendingBlockPlaysTheMusicCue) {
  FakeAudio* sink = platform_audio_fake_install();
  ASSERT_NE(sink, nullptr);
  snd_banks_unload();
  ForgeSoundFiles files;
  forge_sound_add_bank(&files, "Gorvath", standard_bank(), 0);
  files.main["Ferrin.mic"] = forge_mic_stream({forge_tone(280, 30, 9000, 4)}, 48000, 64);
  SoundFileSource src = forge_sound_source(&files);
  ASSERT_GT(snd_banks_load_from(&src), 0);
  snd_render_capture(nullptr, 0);

  w->pending_next_block = 2;
  handle(FLOW_EV_STATE, 0, FLOW_BLOCK_INTRO, 0);
  EXPECT_FALSE(mus_is_playing());
  EXPECT_EQ(w->pending_music_cue, FLOW_BLOCK_INTRO);
  w->pending_music_cue = 0;
  w->block_change_request = -1;
  handle(FLOW_EV_STATE, 0, FLOW_BLOCK_INTRO, 0);
  EXPECT_TRUE(mus_is_playing());
  EXPECT_EQ(w->pending_music_cue, 0);
  EXPECT_EQ(w->block_change_request, -1);

  snd_banks_unload();
  snd_banks_load_from(nullptr);
  platform_audio_fake_uninstall();
}

TEST_F(EventDispatchTest, RubbleSlotsOutsideTheThreeAreRefused) {
  // Without effects nothing starts; slots below 0 or above 2 never touch the handles.
  w->rubble_effects[0] = 5;
  handle(FLOW_EV_EFFECT, 0, -1, 0, "Rubble");
  handle(FLOW_EV_EFFECT, 0, 3, 0, "Rubble");
  EXPECT_EQ(w->rubble_effects[0], 5);
  handle(FLOW_EV_STOP_EFFECTS, 0, 0, 0);
  for (int32_t h : w->rubble_effects) EXPECT_EQ(h, -1);
}

TEST_F(EventDispatchTest, WorldInfoForTheDirector) {
  struct Case {
    std::vector<Region> regions;
    float offset;
    int left, roof;
  };
  const Case cases[] = {
      {{}, 0.0f, 0, 0},
      // Standing over the key point: 0; the last spanning one decides.
      {{{-5, 5, 0, 20, 3, 0}}, 0.0f, 1, 0},
      {{{-5, 5, 0, 20, 3, 1}}, 0.0f, 1, 1},                        // sinking
      {{{-5, 5, 0, 20, 3, 0}, {-1, 1, 5, 15, 0, 0}}, 0.0f, 1, 1},  // the later one in rubble
      {{{-1, 1, 5, 15, 0, 0}, {-5, 5, 0, 20, 3, 0}}, 0.0f, 1, 0},
      {{{1, 5, 0, 20, 0, 0}}, 0.0f, 0, 0},                         // not over x = 0
      {{{-5, 5, 0, 20, 0, 0}}, 41.0f, 0, 0},                       // the key point one block on
      {{{-5, 5, 45, 60, 0, 0}}, 41.0f, 0, 1},
  };
  for (const Case& c : cases) {
    set_buildings(c.regions);
    w->block_offset = c.offset;
    FlowWorldInfo info;
    world_flow_info(g, &info);
    EXPECT_EQ(info.buildings_left, c.left);
    EXPECT_EQ(info.roof_flag, c.roof);
    EXPECT_FLOAT_EQ(info.health[0], 150.0f);
    EXPECT_FLOAT_EQ(info.health[2], 0.0f);  // beyond the players
  }
}

// What the results are told of the profile: the "save" button for a profile that is on file, and
// only then; the next city after the level's, the list's first after a city outside the list, none
// after the list's last.
TEST_F(SampleBlockGameOnDemand, TheResultsOfferToSaveAProfileOnFileAndNameTheNextCity) {
  loaded = true;
  load(1, 0, true);
  Game* g = &g_game.play;
  ASSERT_TRUE(g->world.main_hud);
  ASSERT_TRUE(g->world.flow);
  g->profile_in_use = 1;
  for (int on_file : {0, 1}) {
    g->profile->on_file = on_file;
    game_results_show(g, RESULTS_CAMPAIGN);
    ASSERT_TRUE(results_is_open(g->world.main_hud));
    EXPECT_EQ(g->world.main_hud->results->input.save_shown, on_file);
  }
  // A list of three cities for the profile, its own put back afterwards.
  PlayerProfile* p = g->profile;
  const PlayerProfile before = *p;
  p->city_count = 3;
  p->city_names[0] = "Alpha";
  p->city_names[1] = "Beta";
  p->city_names[2] = "Gamma";
  struct Case {
    int level;
    const char* next;
  } cases[] = {{-1, "Alpha"}, {0, "Beta"}, {1, "Gamma"}, {2, nullptr}};
  for (const Case& c : cases) {
    g->world.flow->settings.level_index = c.level;
    game_results_show(g, RESULTS_CAMPAIGN);
    ASSERT_TRUE(results_is_open(g->world.main_hud));
    const char* next = g->world.main_hud->results->input.next_city_name;
    EXPECT_STREQ(next && next[0] ? next : nullptr, c.next) << "level " << c.level;
  }
  *p = before;
}

// The place-player event on a monster in the middle of a move: what it held is dropped, its
// planted feet let go, its speed is normal again and it starts over from its first node.
TEST_F(SampleBlockGame, PlacePlayerCancelsTheMoveAndFreesTheFeet) {
  Game* g = &g_game.play;
  MonsterSlot* s = &g->slots[0];
  ASSERT_EQ(s->set_up, 1);
  s->feet.planted = 1;
  s->feet.feet[0].flags |= FOOT_PLANTED;
  s->feet.feet[1].flags |= FOOT_PLANTED;
  s->energy_state.multiplier = 1.5f;
  s->energy_state.multiplier_time = 20.0f;
  s->script_effect_live = 1;  // an effect slot of the move
  FlowEvent e{};
  e.kind = FLOW_EV_PLACE;
  world_handle_flow_event(g, &e);
  EXPECT_EQ(s->feet.planted, -1);
  EXPECT_EQ(s->feet.feet[0].flags & FOOT_PLANTED, 0u);
  EXPECT_EQ(s->feet.feet[1].flags & FOOT_PLANTED, 0u);
  EXPECT_FLOAT_EQ(s->energy_state.multiplier, 1.0f);
  EXPECT_FLOAT_EQ(s->energy_state.multiplier_time, 0.0f);
  EXPECT_EQ(s->script_effect_live, 0u);  // the move's action was cancelled
  EXPECT_EQ(s->holds[HOLD_REQUESTED_NODE], 1);
  // A foot that still holds after the pull toward it has forgotten its index lets go too.
  s->feet.feet[1].flags |= FOOT_PLANTED;
  s->feet.feet[1].target_weight = 1.0f;
  s->feet.planted = -1;
  world_handle_flow_event(g, &e);
  EXPECT_EQ(s->feet.feet[1].flags & FOOT_PLANTED, 0u);
  EXPECT_FLOAT_EQ(s->feet.feet[1].target_weight, 0.0f);
  EXPECT_EQ(s->feet.planted, -1);
}

// The scene carries the block's module pointers beside the game's own: set by block set-up,
// and when the block is left the parade, the rail and the edibles go from both while the
// traffic, the units and the bosses stay.
TEST_F(SampleBlockGame, TheScenesModulePointersFollowTheGames) {
  Game* g = &g_game.play;
  World* w = &g->world;
  const WorldScene* sc = &w->scene;
  ASSERT_TRUE(w->traffic && w->units && w->edibles && w->parade && w->rail && w->ai);
  EXPECT_EQ(sc->traffic, w->traffic);
  EXPECT_EQ(sc->rail, w->rail);
  EXPECT_EQ(sc->edibles, w->edibles);
  EXPECT_EQ(sc->parade, w->parade);
  EXPECT_EQ(sc->ai, w->ai);
  EXPECT_EQ(sc->units, w->units);
  ASSERT_GE(w->block_count, 2u);
  FlowEvent leave{};
  leave.kind = FLOW_EV_BLOCK;
  leave.name = w->block_names[w->current_block == 0 ? 1 : 0];
  leave.b = 1;
  world_handle_flow_event(g, &leave);
  EXPECT_EQ(sc->parade, nullptr);
  EXPECT_EQ(sc->rail, nullptr);
  EXPECT_EQ(sc->edibles, nullptr);
  ASSERT_TRUE(w->traffic && w->units && w->ai);
  EXPECT_EQ(sc->traffic, w->traffic);
  EXPECT_EQ(sc->units, w->units);
  EXPECT_EQ(sc->ai, w->ai);
}

// The stages the world's trace hook is told of, in order.
void record_stage(void* user, const char* stage) { ((std::vector<std::string>*)user)->push_back(stage); }

// World activity starts the spawners of the units, the AI, the rail and then the parade; a block
// left goes in its order: its effects and sounds, the traffic kept for the next block, the
// units reset, then the street objects, the parade, the rail and the hidden items freed, its
// people removed and the razed block shown.
TEST_F(SampleBlockGame, ActivityAndLeavingABlockGoInTheirOrder) {
  Game* g = &g_game.play;
  World* w = &g->world;
  ASSERT_TRUE(w->units && w->ai && w->rail && w->parade && w->street_objects && w->edibles);
  std::vector<std::string> stages;
  w->trace = record_stage;
  w->trace_user = &stages;
  FlowEvent e{};
  e.kind = FLOW_EV_ACTIVITY_ON;
  world_handle_flow_event(g, &e);
  EXPECT_EQ(stages, (std::vector<std::string>{"activity_units", "activity_ai", "activity_rail", "activity_parade"}));
  EXPECT_EQ(w->units->spawning, 1);

  stages.clear();
  ASSERT_GE(w->block_count, 2u);
  FlowEvent leave{};
  leave.kind = FLOW_EV_BLOCK;
  leave.name = w->block_names[w->current_block == 0 ? 1 : 0];
  leave.b = 1;
  world_handle_flow_event(g, &leave);
  w->trace = nullptr;
  EXPECT_EQ(stages, (std::vector<std::string>{"leave_effects", "leave_traffic", "leave_units", "leave_street_objects",
                                              "leave_parade", "leave_rail", "leave_edibles", "leave_people",
                                              "leave_visibility"}));
  EXPECT_EQ(w->street_objects, nullptr);
  EXPECT_EQ(w->parade, nullptr);
  EXPECT_EQ(w->rail, nullptr);
  EXPECT_EQ(w->edibles, nullptr);
}

// The rage of every player below the count runs down in the runner's step, also of a player
// whose monster is not set up; each player's energy copy follows its record.
TEST_F(SampleBlockGame, TheRageOfEveryPlayerRunsDown) {
  Game* g = &g_game.play;
  World* w = &g->world;
  ASSERT_EQ(g->slots[0].set_up, 1);
  w->player_count = 2;
  MonsterSlot* s = &g->slots[1];
  ASSERT_EQ(s->set_up, 0);
  s->health = 100.0f;
  s->energy_state.raging = 1;
  s->energy_state.rage_time = 0.001f;  // its last moment
  s->energy_state.energy = 0.2f;
  s->energy = 7.0f;
  world_dispatch_events(g, 1.0f / 30.0f);
  EXPECT_EQ(s->energy_state.raging, 0);
  EXPECT_FLOAT_EQ(s->energy_state.energy, 0.0f);
  EXPECT_FLOAT_EQ(s->energy, 0.0f);
}

// The profile's one-hit collapse cheat reaches the buildings when a level starts: the first hit
// on a standing building starts its collapse; a level started without it does not.
TEST_F(SampleBlockGame, TheOneHitCollapseCheatComesWithTheLevel) {
  Game* g = &g_game.play;
  auto hit_first_building = [g]() {
    DamageGrid* grid = &g->world.scene.buildings[0].grid;
    const Vec3 at = vec3(grid->box_min.x + 2.5f, grid->box_min.y, grid->box_min.z + 10.5f);
    bdmg_hit(grid, at, 1.0f);
    return grid->state;
  };
  profile_cheat_set(g->profile, CHEAT_ONE_HIT_COLLAPSE);
  world_setup_block(g);
  ASSERT_TRUE(g->world.flow);
  ASSERT_GT(g->world.scene.building_count, 0);
  EXPECT_EQ(hit_first_building(), BUILDING_CRACKING);
  profile_cheat_clear(g->profile, CHEAT_ONE_HIT_COLLAPSE);
  world_setup_block(g);
  EXPECT_EQ(hit_first_building(), BUILDING_STANDING);
  bdmg_set_instant_collapse(0);
}

// A new level sets the music values and the sound volumes from the profile once its director
// has loaded the city's flow; a block that runs without a director leaves them as they are.
TEST_F(SampleBlockGame, ANewLevelsVolumesComeWithItsDirector) {
  Game* g = &g_game.play;
  ASSERT_TRUE(g->world.flow);
  char* city = g->world.files->city_name;
  std::snprintf(city, sizeof g->world.files->city_name, "%s", "Nowhere");  // no flow of that name
  g->music_volume = g->music_volume2 = 0.25f;
  world_setup_block(g);
  EXPECT_EQ(g->world.flow, nullptr);
  EXPECT_FLOAT_EQ(g->music_volume, 0.25f);
  EXPECT_FLOAT_EQ(g->music_volume2, 0.25f);
  std::snprintf(city, sizeof g->world.files->city_name, "%s", "Chicago");
  world_setup_block(g);
  ASSERT_TRUE(g->world.flow);
  EXPECT_FLOAT_EQ(g->music_volume, profile_music_volume(g->profile) / 0.75f);
  EXPECT_NE(g->music_volume, 0.25f);
}

// The opening sequences hold the monsters (feet, push-out, blows) in every world step up to and
// including the one whose flow pass enters play: the playing flag that the level intro and the
// one-call block intro leave set is cleared by that pass, which finds no sequence.
TEST_F(SampleBlockGame, TheOpeningSequencesHoldTheMonstersUntilTheStepThatEntersPlay) {
  Game* g = &g_game.play;
  FlowDirector* flow = g->world.flow;
  ASSERT_TRUE(flow);
  std::vector<int> held;  // per world step: the monsters held by a sequence
  int entered = -1;       // the step whose flow pass entered play
  for (int i = 0; i < 30 * 30 && (entered < 0 || (int)held.size() < entered + 2); i++) {
    const int before = flow->current_state;
    world_step(g, 1.0f / 30.0f, 0.75f);
    held.push_back(feet_suppressed());
    if (entered < 0 && before != FLOW_PLAY && flow->current_state == FLOW_PLAY) entered = i;
  }
  ASSERT_GE(entered, 1);
  // The block intro's step, the step entering play, the first step of play.
  EXPECT_EQ(std::vector<int>(held.begin() + entered - 1, held.begin() + entered + 2), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(flow_sequence_playing(flow), 0);
}

}  // namespace
