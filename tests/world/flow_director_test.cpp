#include "world/flow_director.h"

#include "data/bundle.h"
#include "data/props.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_props_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// One opened property file.
// The host: property files by name, and what the flow told it.
struct Host {
  std::map<std::string, std::unique_ptr<ForgePropsFile>> files;
  std::vector<std::string> begun;
};

PropertySet* find_in_file(PropertySet* out, void* ctx, const char* file, const char* set) {
  Host* h = (Host*)ctx;
  auto it = h->files.find(file);
  *out = it == h->files.end() ? PropertySet{nullptr, 0} : props_find_set_by_name(&it->second->pd, set);
  return out;
}

int32_t block_begun(void* ctx, const char* block) {
  ((Host*)ctx)->begun.push_back(block ? block : "(none)");
  return 0;
}

// A city "Testville" with the given block names, each with a definition set except the
// `undefined` ones.
struct CityWriter {
  ForgeProps fp;
  int data = -1, world = -1;
  std::map<std::string, int> defs;
  explicit CityWriter(const std::vector<std::string>& blocks, const std::vector<std::string>& undefined = {}) {
    data = forge_city_block_data(&fp, blocks, &world);
    for (const std::string& b : blocks) {
      if (std::find(undefined.begin(), undefined.end(), b) != undefined.end() || defs.count(b)) continue;
      int d = forge_props_add_set(&fp, "BlockDef|" + b, 0);
      forge_props_ref(&fp, data, "BlockDef|" + b, d);
      defs[b] = d;
    }
  }
  // A "TimeBonus" set with a "BonusDef" list and, when `limit` is not negative, the mode's
  // sub-set with its "TimeLimit".
  void time_bonus(const std::string& block, const std::vector<float>& bonus, const char* sub, float limit) {
    int tb = forge_props_add_set(&fp, "TimeBonus" + block, 0);
    forge_props_ref(&fp, defs[block], "TimeBonus", tb);
    int bd = forge_props_add_set(&fp, "BonusDef" + block, 0);
    forge_props_ref(&fp, tb, "BonusDef", bd);
    for (float v : bonus) forge_props_float(&fp, bd, "v", v, FORGE_PROP_LIST_ELEMENT);
    if (sub && limit >= 0) {
      int m = forge_props_add_set(&fp, std::string(sub) + block, 0);
      forge_props_ref(&fp, tb, sub, m);
      forge_props_float(&fp, m, "TimeLimit", limit);
    }
  }
};

struct FlowFixture {
  Host host;
  FlowHostOps ops{};
  FlowDirector* flow = nullptr;
  std::vector<int> states;  // every state entered, from the STATE events
  std::vector<FlowEvent> events;
  bool reactions_end = true;  // every reaction the flow asks for ends at once
  int boss_signal_lost = 0;   // the world's report that nothing can send the boss's signal

  FlowFixture(const CityWriter& city, FlowStartSettings s) {
    host.files["Testville_Props"] = forge_props_open(city.fp);
    ops.find_set_in_file = find_in_file;
    ops.block_begun = block_begun;
    ops.ctx = &host;
    flow = flow_create(&ops, &s);
  }
  ~FlowFixture() { flow_destroy(flow); }
  // Blocks the host cannot load: it refuses each of them when the flow names it.
  std::vector<std::string> refuse;
  bool none_left = false;  // a refusal found no block of the level left
  void drain() {
    for (bool refused = true; refused;) {
      refused = false;
      FlowEvent batch[32];
      int n;
      while ((n = flow_drain_events(flow, batch, 32)) > 0)
        for (int i = 0; i < n; i++) {
          events.push_back(batch[i]);
          if (batch[i].kind == FLOW_EV_STATE) states.push_back(batch[i].a);
          if (batch[i].kind == FLOW_EV_BLOCK && batch[i].name)
            refused = std::find(refuse.begin(), refuse.end(), batch[i].name) != refuse.end();
        }
      if (refused && flow_refuse_block(flow) == FLOW_REFUSED_NONE_LEFT) none_left = true;
    }
  }
  void start() {
    ASSERT_EQ(flow_load_city(flow, "Testville"), 0);
    flow_restart(flow);
    drain();
  }
  // Steps with the world report; every reaction the flow asks for ends at once unless
  // reactions_end is cleared.
  void step(float dt, int buildings_left, float health = 100.0f) {
    step_players(dt, buildings_left, std::vector<float>(FLOW_MAX_PLAYERS, health));
  }
  void step_players(float dt, int buildings_left, const std::vector<float>& health) {
    FlowWorldInfo info{};
    for (size_t i = 0; i < health.size() && i < FLOW_MAX_PLAYERS; i++) info.health[i] = health[i];
    info.buildings_left = buildings_left;
    info.boss_signal_lost = boss_signal_lost;
    flow_update(flow, dt, &info);
    if (reactions_end)
      for (int p = 0; p < FLOW_MAX_PLAYERS; p++) flow_reaction_done(flow, p);
    drain();
  }
  // The events of one kind queued since `from` (an index into events).
  std::vector<FlowEvent> of_kind(int kind, size_t from = 0) const {
    std::vector<FlowEvent> out;
    for (size_t i = from; i < events.size(); i++)
      if (events[i].kind == kind) out.push_back(events[i]);
    return out;
  }
  // Steps at 0.1 s until the state is reached (at most `limit` steps).
  bool run_until(int state, int buildings_left, int limit = 600) {
    for (int i = 0; i < limit && flow_state(flow) != state && !flow_halted(flow); i++) step(0.1f, buildings_left);
    return flow_state(flow) == state;
  }
  // A requested state is entered at the next step.
  void enter(int buildings_left) {
    if (flow->current_state != flow->requested_state) step(0.0f, buildings_left);
  }
};

FlowStartSettings settings(int mode, int players, int level_count = 7) {
  FlowStartSettings s{};
  s.mode = mode;
  s.players = players;
  s.level_count = level_count;
  return s;
}

const std::vector<std::string> FIVE = {"A", "B", "C", "Tail1", "Tail2"};

}  // namespace

TEST(FlowDirector, CreationCorrectsPlayersAndBots) {
  struct Case {
    int mode, players, bots;
    uint32_t cheats;
    int want_players, want_bots;
  } cases[] = {
      {FLOW_MODE_CAMPAIGN, 0, 0, 0, 1, 0},     {FLOW_MODE_CAMPAIGN, 5, 0, 0, 1, 0},
      {FLOW_MODE_CAMPAIGN, 4, 4, 0, 4, 0},     {FLOW_MODE_CAMPAIGN, 4, 4, FLOW_CHEAT_SELF_RUNNING, 4, 4},
      {FLOW_MODE_DEMO, 2, 2, 0, 2, 2},         {FLOW_MODE_KING_CITY, 2, -1, 0, 2, 0},
      {FLOW_MODE_KING_CITY, 3, 1, 0, 3, 1},
  };
  for (const Case& c : cases) {
    FlowStartSettings s = settings(c.mode, c.players, 0);
    s.bots = c.bots;
    s.cheat_flags = c.cheats;
    FlowDirector* f = flow_create(nullptr, &s);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->settings.players, c.want_players);
    EXPECT_EQ(f->settings.bots, c.want_bots);
    EXPECT_EQ(f->settings.level_count, 7);
    flow_destroy(f);
  }
  FlowDirector* f = flow_create(nullptr, nullptr);
  EXPECT_EQ(flow_mode(f), FLOW_MODE_CAMPAIGN);
  EXPECT_EQ(flow_ranking(f, 0), -1);
  EXPECT_EQ(flow_weapons_allowed(f), 1);
  flow_destroy(f);
}

TEST(FlowDirector, NullDirectorAnswersNone) {
  EXPECT_EQ(flow_state(nullptr), 0);
  EXPECT_EQ(flow_halted(nullptr), 1);
  EXPECT_EQ(flow_weapons_allowed(nullptr), 1);
  EXPECT_EQ(flow_blocks_to_win(nullptr), 5);
  EXPECT_EQ(flow_levels_to_win(nullptr), 7);
  EXPECT_EQ(flow_player_score(nullptr, 0, 0), -1);
  const char* name = "x";
  EXPECT_EQ(flow_current_block(nullptr, &name), -1);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(flow_load_city(nullptr, "Testville"), -1);
  flow_restart(nullptr);
  flow_update(nullptr, 0.1f, nullptr);
}

TEST(FlowDirector, LoadsTheBlockListAndTheLevelSpan) {
  CityWriter city({"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7"});
  FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 1));
  ASSERT_EQ(flow_load_city(fx.flow, "Testville"), 0);
  EXPECT_EQ(fx.flow->block_count, 8);
  EXPECT_EQ(fx.flow->block_start, 0);
  EXPECT_EQ(fx.flow->block_end, 5);
  EXPECT_EQ(flow_block_span(fx.flow), 6);
  EXPECT_EQ(flow_state(fx.flow), FLOW_LOADED);
  fx.drain();
  ASSERT_EQ(fx.states, std::vector<int>({FLOW_LOADED}));

  flow_restart(fx.flow);
  fx.drain();
  const char* name = nullptr;
  EXPECT_EQ(flow_current_block(fx.flow, &name), 0);
  EXPECT_STREQ(name, "B0");
  EXPECT_EQ(fx.host.begun, std::vector<std::string>({"B0"}));
  EXPECT_EQ(flow_state(fx.flow), FLOW_LEVEL_INTRO);

  // Without the city's property file the load fails, the machine still in its loaded state.
  FlowDirector* bare = flow_create(nullptr, nullptr);
  EXPECT_EQ(flow_load_city(bare, "Nowhere"), -1);
  EXPECT_EQ(flow_state(bare), FLOW_LOADED);
  flow_destroy(bare);
  FlowFixture other(city, settings(FLOW_MODE_CAMPAIGN, 1));
  EXPECT_EQ(flow_load_city(other.flow, "Elsewhere"), -1);
}

TEST(FlowDirector, BonusTableRowsAndClock) {
  struct Case {
    const char* what;
    int mode;
    std::vector<float> bonus;
    float limit;  // negative: no mode sub-set
    int rows;
    float want_limit, want_allowed;
    int clock_active, clock_visible;
  } cases[] = {
      {"5 values give 2 rows", FLOW_MODE_CAMPAIGN, {30, 1000, 45, 500, 60}, -1, 2, 45, 45, 0, 1},
      {"14 values give 6 rows", FLOW_MODE_CAMPAIGN, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}, -1, 6, 6, 6, 0, 1},
      {"a half-second limit is none", FLOW_MODE_CAMPAIGN, {30, 1000, 60, 250}, 0.5f, 2, 60, 60, 0, 1},
      {"a limit ends play", FLOW_MODE_CAMPAIGN, {30, 1000}, 90, 1, 90, 90, 1, 0},
      {"the demo plays 60 s", FLOW_MODE_DEMO, {30, 1000}, 90, 1, 0, 60, 1, 0},
      {"a timed run adds up", FLOW_MODE_TIMED_RUN, {30, 1000}, 40, 1, 40, 40, 1, 0},
      {"thresholds below zero: the largest of them", FLOW_MODE_CAMPAIGN, {-30, 1000, -10, 500}, -1, 2, -10, -10, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CityWriter city(FIVE);
    const char* sub = c.mode == FLOW_MODE_TIMED_RUN ? "TimedRun" : "Campaign";
    city.time_bonus("A", c.bonus, sub, c.limit);
    FlowFixture fx(city, settings(c.mode, 1));
    fx.start();
    int rows = 0;
    for (int r = 0; r < FLOW_BONUS_ROWS; r++) rows += fx.flow->bonus_threshold[r] != 0;
    EXPECT_EQ(rows, c.rows);
    EXPECT_FLOAT_EQ(flow_time_limit(fx.flow), c.want_limit);
    EXPECT_FLOAT_EQ(fx.flow->time_allowed, c.want_allowed);
    EXPECT_EQ(fx.flow->clock_active, c.clock_active);
    EXPECT_EQ(fx.flow->clock_visible, c.clock_visible);
  }
}

// Campaign, two players: the states run in order, the time bonus is shared, the next block is
// loaded at the results and the level ends after its last playable block.
TEST(FlowDirector, CampaignPlaysTheLevelThrough) {
  CityWriter city(FIVE);
  for (const char* b : {"A", "B", "C"}) city.time_bonus(b, {30, 1000, 45, 500, 60, 250}, "Campaign", -1);
  FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 2));
  fx.start();
  ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
  EXPECT_STREQ(flow_block_name(fx.flow, 0), "A");
  // Block A: 35.7 s of play, some points for player 0.
  flow_add_score(fx.flow, 0, 1, 300);
  for (int i = 0; i < 357; i++) fx.step(0.1f, 3);
  fx.step(0.0f, 0);
  fx.enter(0);
  ASSERT_EQ(flow_state(fx.flow), FLOW_RESULTS);
  EXPECT_EQ(fx.flow->time_bonus, 500);
  EXPECT_EQ(flow_player_score(fx.flow, 0, 4), 250);
  EXPECT_EQ(flow_player_score(fx.flow, 1, 4), 250);
  EXPECT_EQ(flow_player_score(fx.flow, 0, FLOW_SCORE_TOTAL), 550);
  EXPECT_EQ(flow_total_score(fx.flow), 800);
  EXPECT_EQ(flow_current_block(fx.flow), 1);
  EXPECT_STREQ(flow_block_name(fx.flow, 0), "A");
  EXPECT_STREQ(flow_block_name(fx.flow, 1), "B");
  EXPECT_EQ(flow_weapons_allowed(fx.flow), 0);

  flow_set_choice(fx.flow, 1);
  ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
  EXPECT_EQ(flow_player_score(fx.flow, 0, FLOW_SCORE_TOTAL), 0);  // cleared when results ended
  fx.step(0.1f, 0);
  fx.enter(0);
  flow_set_choice(fx.flow, 1);
  ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
  EXPECT_EQ(flow_current_block(fx.flow), 2);
  fx.step(0.1f, 0);  // a fast block: the largest bonus
  fx.enter(0);
  EXPECT_EQ(flow_level_complete(fx.flow), 1);
  EXPECT_EQ(flow_result_flags(fx.flow) & 3u, 3u);  // complete, par reached (par 0)
  flow_set_choice(fx.flow, 1);
  ASSERT_TRUE(fx.run_until(FLOW_LEVEL_OUTRO, 0));
  fx.enter(0);
  EXPECT_EQ(flow_halted(fx.flow), 0);  // the level-end screen waits for its choice
  flow_set_choice(fx.flow, 1);
  fx.step(0.1f, 0);
  EXPECT_EQ(flow_halted(fx.flow), 1);

  const std::vector<int> want = {FLOW_LOADED,     FLOW_RESTARTED, FLOW_LEVEL_INTRO, FLOW_BLOCK_INTRO,
                                 FLOW_PLAY,       FLOW_RESULTS,   FLOW_BLOCK_OUTRO, FLOW_BLOCK_INTRO,
                                 FLOW_PLAY,       FLOW_RESULTS,   FLOW_BLOCK_OUTRO, FLOW_BLOCK_INTRO,
                                 FLOW_PLAY,       FLOW_RESULTS,   FLOW_LEVEL_OUTRO};
  EXPECT_EQ(fx.states, want);
  // Scores: block A 800 + B (two fast blocks of 1000 bonus each: 2 x 500) for both players.
  EXPECT_EQ(flow_total_score(fx.flow), 800 + 1000 + 1000);
  EXPECT_EQ(flow_player_accumulated(fx.flow, 0), 550 + 500 + 500);
  EXPECT_EQ(fx.host.begun, std::vector<std::string>({"A", "B", "C"}));
  EXPECT_EQ(fx.events.back().kind, FLOW_EV_END);
  EXPECT_EQ(fx.events.back().a, 0);
  EXPECT_EQ(fx.events.back().b, -1);
}

TEST(FlowDirector, KingOfTheCityTieReplaysTheBlock) {
  CityWriter city(FIVE);
  FlowFixture fx(city, settings(FLOW_MODE_KING_CITY, 2));
  fx.start();
  EXPECT_EQ(flow_blocks_to_win(fx.flow), 4);
  ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
  flow_add_score(fx.flow, 0, 0, 100);
  flow_add_score(fx.flow, 1, 2, 100);
  fx.step(0.1f, 0);
  fx.enter(0);
  ASSERT_EQ(flow_state(fx.flow), FLOW_RESULTS);
  EXPECT_EQ(flow_ranking(fx.flow, 0), -1);
  flow_set_choice(fx.flow, 1);
  fx.step(0.1f, 3);
  EXPECT_EQ(flow_state(fx.flow), FLOW_LEVEL_INTRO);
  EXPECT_EQ(flow_current_block(fx.flow), 0);
  EXPECT_EQ(fx.host.begun, std::vector<std::string>({"A", "B", "A"}));

  // Now player 1 wins the replayed block.
  ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
  flow_add_score(fx.flow, 1, 0, 50);
  fx.step(0.1f, 0);
  fx.enter(0);
  EXPECT_EQ(flow_ranking(fx.flow, 0), 1);
  EXPECT_EQ(flow_player_blocks(fx.flow, 1), 1);
}

TEST(FlowDirector, TimedRunEndsOnItsClock) {
  CityWriter city(FIVE);
  city.time_bonus("A", {30, 1000}, "TimedRun", 10);
  FlowFixture fx(city, settings(FLOW_MODE_TIMED_RUN, 1));
  fx.start();
  ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
  int32_t visible = 0;
  EXPECT_NEAR(flow_time_left(fx.flow, &visible), 10.0f, 0.01f);
  ASSERT_TRUE(fx.run_until(FLOW_GAME_OVER, 3, 200));
  bool time_up = false;
  for (const FlowEvent& e : fx.events) time_up |= e.kind == FLOW_EV_TIME_UP && e.a == 1;
  EXPECT_TRUE(time_up);
  fx.enter(3);
  flow_set_choice(fx.flow, 4);
  fx.step(0.1f, 3);
  EXPECT_EQ(flow_halted(fx.flow), 1);
}

// A first and last block far outside the block list (saturated from the data) name no block:
// the level's span and a Timed Run continued from its game over (which starts again from the
// first block) step through the block positions without passing the whole numbers' range.
TEST(FlowDirector, BlockPositionsFarOutsideTheListStayInRange) {
  struct Case {
    float start, end;
    int32_t span;
  } cases[] = {{-1e10f, 3e9f, 2 * FLOW_BLOCK_POSITION_LIMIT + 1}, {3e9f, -1e10f, -2 * FLOW_BLOCK_POSITION_LIMIT + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    CityWriter city(FIVE);
    forge_props_float(&city.fp, city.world, "BlockStart", c.start);
    forge_props_float(&city.fp, city.world, "BlockEnd", c.end);
    FlowFixture fx(city, settings(FLOW_MODE_TIMED_RUN, 1));
    ASSERT_EQ(flow_load_city(fx.flow, "Testville"), 0);
    EXPECT_EQ(flow_block_span(fx.flow), c.span);
  }
  CityWriter city(FIVE);
  forge_props_float(&city.fp, city.world, "BlockStart", -1e10f);
  city.time_bonus("A", {30, 1000}, "TimedRun", 10);
  FlowFixture fx(city, settings(FLOW_MODE_TIMED_RUN, 1));
  fx.start();  // the first block is played: the level starts at the later of it and the saved block
  ASSERT_TRUE(fx.run_until(FLOW_GAME_OVER, 3, 300));
  fx.enter(3);
  flow_set_choice(fx.flow, 1);  // the player continues
  fx.step(0.1f, 3);
  EXPECT_EQ(flow_current_block(fx.flow, nullptr), -FLOW_BLOCK_POSITION_LIMIT);
}

TEST(FlowDirector, CampaignTimeUpBeforeTheLastBlockGivesResults) {
  CityWriter city(FIVE);
  city.time_bonus("A", {30, 1000}, "Campaign", 5);
  FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 1));
  fx.start();
  ASSERT_TRUE(fx.run_until(FLOW_RESULTS, 3, 200));
  EXPECT_EQ(fx.flow->game_over, 0);
}

TEST(FlowDirector, LevelIntroWithAnUnknownSequenceGoesOn) {
  CityWriter city(FIVE);
  forge_props_string(&city.fp, city.world, "BeginLevelNI", "NoSuchIntro");
  FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 1));
  fx.start();
  fx.step(0.1f, 3);
  fx.step(0.1f, 3);
  EXPECT_EQ(flow_state(fx.flow), FLOW_PLAY);
}

TEST(FlowDirector, ResolvesSequenceNames) {
  struct Case {
    const char* name;
    int id;
  } cases[] = {
      {"beginlevelni", NI_BEGIN_LEVEL},          {"Levels::ResultsNI", NI_RESULTS},
      {"GameOverNI", NI_NONE},                   {"Paris::isBossBlockFinished", NI_BOSS_FINISHED},
      {"NewYork::isBossBlockFinished", NI_BOSS_FINISHED_EITHER},
      {"NewYork::BossResultsNI", NI_BOSS_RESULTS}, {"Paris::Intro", NI_HOST_SCRIPT},
  };
  for (const Case& c : cases) {
    char out[FLOW_SEQ_NAME_SIZE];
    EXPECT_EQ(flow_resolve_sequence(nullptr, c.name, 0, out), c.id) << c.name;
    EXPECT_STREQ(out, c.name);
  }
}

TEST(FlowDirector, EventQueueDrainsInOrderAndHolds256) {
  FlowDirector* f = flow_create(nullptr, nullptr);
  for (int i = 0; i < 40; i++) flow_next_block(f, 0);
  FlowEvent out[32];
  ASSERT_EQ(flow_drain_events(f, out, 32), 32);
  EXPECT_EQ(out[31].a, 31);
  EXPECT_EQ(f->event_count, 8);
  EXPECT_EQ(f->events[0].a, 32);
  EXPECT_EQ(flow_drain_events(f, out, 32), 8);
  EXPECT_EQ(flow_drain_events(f, out, 32), 0);
  for (int i = 0; i < 300; i++) flow_next_block(f, 0);
  EXPECT_EQ(f->event_count, FLOW_MAX_EVENTS);
  EXPECT_EQ(f->events[FLOW_MAX_EVENTS - 1].a, 40 + 255);
  flow_destroy(f);
}

TEST(FlowDirector, ScoresAndRespawn) {
  FlowDirector* f = flow_create(nullptr, nullptr);
  flow_add_score(f, 0, 6, 10);
  EXPECT_EQ(flow_player_score(f, 0, 6), 10);
  EXPECT_EQ(flow_player_score_count(f, 0, 6), 1);
  flow_add_score(f, 0, 7, 10);
  flow_add_score(f, 4, 0, 10);
  EXPECT_EQ(flow_player_score(f, 0, 6), 10);
  EXPECT_EQ(flow_player_score(f, 4, 0), -1);

  EXPECT_EQ(flow_request_respawn(f, 0), 0);
  EXPECT_EQ(f->waiting[0], 0);
  // Nobody has a continue: Campaign never respawns.
  f->waiting[0] = 1;
  EXPECT_EQ(flow_can_respawn(f, 0, 0), 0);
  f->settings.mode = FLOW_MODE_KING_CITY;
  EXPECT_EQ(flow_can_respawn(f, 0, 0), 1);
  EXPECT_EQ(flow_can_respawn(f, 0, 1), 0);

  RespawnPlace place;
  flow_respawn_place(f, 0, nullptr, &place);
  EXPECT_EQ(place.place, 1);
  EXPECT_FLOAT_EQ(place.position[1], -10.0f);
  EXPECT_FLOAT_EQ(place.heading, 0.0f);
  EXPECT_EQ(f->waiting[0], 0);
  RespawnSpec spec{};
  spec.origin_x = 5;
  spec.origin_y = -30;
  spec.dir_y = 1;
  flow_respawn_place(f, 0, &spec, &place);
  EXPECT_FLOAT_EQ(place.position[0], 5.0f);
  EXPECT_FLOAT_EQ(place.position[1], -10.0f);
  EXPECT_FLOAT_EQ(place.position[2], 0.0f);
  EXPECT_NEAR(place.heading, 3.14159265f, 1e-5f);
  flow_destroy(f);
}

TEST(FlowDirector, DemoEndsOnItsClockOrAButton) {
  for (int button : {0, 1}) {
    SCOPED_TRACE(button ? "button" : "clock");
    CityWriter city(FIVE);
    city.time_bonus("A", {30, 1000}, "Campaign", 200);  // the demo reads no mode sub-set
    FlowFixture fx(city, settings(FLOW_MODE_DEMO, 1));
    fx.start();
    if (button) {
      fx.step(0.1f, 3);
      flow_request_skip(fx.flow);
      fx.step(0.1f, 3);
    } else {
      ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
      for (int i = 0; i < 601 && !flow_halted(fx.flow); i++) fx.step(0.1f, 3);
      EXPECT_NEAR(fx.flow->clock - fx.flow->play_start, 60.0, 0.15);
    }
    ASSERT_EQ(flow_halted(fx.flow), 1);
    EXPECT_EQ(fx.events.back().kind, FLOW_EV_END);
    EXPECT_EQ(fx.events.back().a, 2);
    EXPECT_EQ(fx.events.back().b, button);
  }
}

TEST(FlowDirector, WithoutAHudResultsAndGameOverTimeOut) {
  CityWriter city(FIVE);
  FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 1));
  fx.start();
  flow_set_choice_timeout(fx.flow, 3.0f);
  ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
  fx.step(0.1f, 0);
  fx.enter(0);
  ASSERT_EQ(flow_state(fx.flow), FLOW_RESULTS);
  for (int i = 0; i < 29; i++) fx.step(0.1f, 3);
  EXPECT_EQ(flow_state(fx.flow), FLOW_RESULTS);
  fx.step(0.1f, 3);
  fx.step(0.1f, 3);  // 3 s have passed (give or take the float sum)
  EXPECT_EQ(flow_choice(fx.flow), 1);
  EXPECT_EQ(flow_state(fx.flow), FLOW_BLOCK_OUTRO);

  // Down with no continue left: game over, which times out into a continue.
  ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
  for (int32_t& c : fx.flow->continues) c = 0;
  fx.step(0.1f, 3, 0.0f);
  fx.enter(3);
  ASSERT_EQ(flow_state(fx.flow), FLOW_GAME_OVER);
  for (int i = 0; i < 31; i++) fx.step(0.1f, 3);
  EXPECT_EQ(flow_choice(fx.flow), 2);
  EXPECT_EQ(flow_state(fx.flow), FLOW_LEVEL_INTRO);
  EXPECT_EQ(flow_continues_left(fx.flow, 0), FLOW_START_CONTINUES);
}

// Campaign with two or three players: play ends in game over exactly when fewer continues are
// left than players are down; at the block results a downed player without a continue of its
// own takes one from the player with the most (the first of equals), and so does a respawn.
TEST(FlowDirector, CampaignContinuesAndGameOver) {
  struct Case {
    const char* what;
    std::vector<int> continues;
    std::vector<float> health;
    bool game_over;
    std::vector<int> after;  // the continues after the block results
  } cases[] = {
      {"two down, two continues", {1, 1}, {0, 0}, false, {0, 0}},
      {"two down, one continue", {1, 0}, {0, 0}, true, {}},
      {"one down, none of its own", {0, 2}, {0, 100}, false, {0, 1}},
      {"one down, nobody has one", {0, 0}, {0, 100}, true, {}},
      {"the one with the most gives", {0, 1, 2}, {0, 100, 100}, false, {0, 1, 1}},
      {"the first of equals gives", {0, 2, 2}, {0, 100, 100}, false, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = (int)c.continues.size();
    CityWriter city(FIVE);
    FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, n));
    fx.start();
    ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
    for (int i = 0; i < n; i++) fx.flow->continues[i] = c.continues[i];
    fx.step_players(0.1f, 3, c.health);
    fx.enter(3);
    if (c.game_over) {
      EXPECT_EQ(flow_state(fx.flow), FLOW_GAME_OVER);
      continue;
    }
    ASSERT_EQ(flow_state(fx.flow), FLOW_PLAY);
    const size_t from = fx.events.size();
    fx.step_players(0.1f, 0, c.health);
    fx.step_players(0.0f, 0, c.health);  // the results are entered
    ASSERT_EQ(flow_state(fx.flow), FLOW_RESULTS);
    std::vector<int> after;
    for (int i = 0; i < n; i++) after.push_back(flow_continues_left(fx.flow, i));
    EXPECT_EQ(after, c.after);
    std::vector<int> revived, down;
    for (const FlowEvent& e : fx.of_kind(FLOW_EV_REVIVE, from)) revived.push_back(e.player);
    for (int i = 0; i < n; i++)
      if (c.health[i] <= 0.0f) down.push_back(i);
    EXPECT_EQ(revived, down);
  }
  // A respawn during play takes its continue by the same rule.
  FlowDirector* f = flow_create(nullptr, nullptr);
  f->settings.players = 3;
  const int start[3] = {0, 2, 2};
  std::memcpy(f->continues, start, sizeof start);
  RespawnPlace place;
  flow_respawn_place(f, 0, nullptr, &place);
  EXPECT_EQ(f->continues[1], 1);
  EXPECT_EQ(f->continues[2], 2);
  flow_respawn_place(f, 2, nullptr, &place);
  EXPECT_EQ(f->continues[2], 1);
  flow_destroy(f);
}

// A boss block's finish test: with every building down the block still waits for the boss,
// except in New York, where either ends it.
TEST(FlowDirector, BossBlockWaitsForTheBoss) {
  for (const char* test : {"Paris::isBossBlockFinished", "NewYork::isBossBlockFinished"}) {
    SCOPED_TRACE(test);
    const bool either = std::string(test).rfind("NewYork", 0) == 0;
    CityWriter city(FIVE);
    forge_props_string(&city.fp, city.defs["A"], "IsBlockFinished", test);
    FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 1));
    fx.start();
    ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
    for (int i = 0; i < 10; i++) fx.step(0.1f, 0);
    fx.enter(0);
    if (either) {
      EXPECT_EQ(flow_state(fx.flow), FLOW_RESULTS);
      continue;
    }
    EXPECT_EQ(flow_state(fx.flow), FLOW_PLAY);
    flow_boss_finished(fx.flow, 0);
    fx.step(0.1f, 3);  // the boss is done but buildings stand
    EXPECT_EQ(flow_state(fx.flow), FLOW_PLAY);
    fx.step(0.1f, 0);
    fx.enter(0);
    EXPECT_EQ(flow_state(fx.flow), FLOW_RESULTS);
  }
}

// A finish test that names no test, and a boss test when nothing of the block can send the
// boss's signal, end the block as the plain test does: when its buildings are down (the block
// has no clock). Each says so in a line that names the test and the block.
TEST(FlowDirector, AFinishTestThatCannotEndEndsWithTheBuildings) {
  struct Case {
    const char* test;
    int signal_lost;
    const char* line;
  } cases[] = {{"Levels::NoSuchTest", 0, "flow: finish test \"Levels::NoSuchTest\" of block A names none"},
               {"NoSuchTest", 0, "flow: finish test \"NoSuchTest\" of block A names none"},
               {"Paris::isBossBlockFinished", 1,
                "flow: finish test \"Paris::isBossBlockFinished\" of block A waits on a boss signal nothing sends"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    CityWriter city(FIVE);
    forge_props_string(&city.fp, city.defs["A"], "IsBlockFinished", c.test);
    FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 1));
    fx.boss_signal_lost = c.signal_lost;
    testing::internal::CaptureStdout();
    fx.start();
    const bool playing = fx.run_until(FLOW_PLAY, 3);
    for (int i = 0; i < 10; i++) fx.step(0.1f, 3);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(playing);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(flow_state(fx.flow), FLOW_PLAY);  // buildings stand
    fx.step(0.1f, 0);
    fx.enter(0);
    EXPECT_EQ(flow_state(fx.flow), FLOW_RESULTS);
  }
}

// The level intro ends only when every player's reaction has ended.
TEST(FlowDirector, LevelIntroWaitsForEveryPlayer) {
  CityWriter city(FIVE);
  FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 2));
  fx.start();
  fx.reactions_end = false;
  for (int i = 0; i < 10; i++) fx.step(0.1f, 3);
  ASSERT_EQ(flow_state(fx.flow), FLOW_LEVEL_INTRO);
  flow_reaction_done(fx.flow, 0);
  for (int i = 0; i < 10; i++) fx.step(0.1f, 3);
  EXPECT_EQ(flow_state(fx.flow), FLOW_LEVEL_INTRO);
  flow_reaction_done(fx.flow, 1);
  for (int i = 0; i < 4 && flow_state(fx.flow) == FLOW_LEVEL_INTRO; i++) fx.step(0.1f, 3);
  EXPECT_EQ(flow_state(fx.flow), FLOW_BLOCK_INTRO);
}

// At the block intro the last `bots` players are handed to the computer, the others to their
// players.
TEST(FlowDirector, BlockIntroHandsTheLastPlayersToTheComputer) {
  struct Case {
    int players, bots;
    std::vector<int> computer;
  } cases[] = {{3, 1, {0, 0, 1}}, {4, 2, {0, 0, 1, 1}}, {2, 0, {0, 0}}};
  for (const Case& c : cases) {
    CityWriter city(FIVE);
    FlowStartSettings s = settings(FLOW_MODE_KING_CITY, c.players);
    s.bots = c.bots;
    FlowFixture fx(city, s);
    fx.start();
    ASSERT_TRUE(fx.run_until(FLOW_BLOCK_INTRO, 3));
    const size_t from = fx.events.size();
    fx.step(0.1f, 3);
    std::vector<int> computer(c.players, -1);
    for (const FlowEvent& e : fx.of_kind(FLOW_EV_CONTROL, from)) {
      ASSERT_EQ(e.a, e.b);
      computer[e.player] = e.a;
    }
    EXPECT_EQ(computer, c.computer) << c.players << " players, " << c.bots << " computer";
  }
}

// King of the City: a level is won with 6 - players blocks; King of the World: the match is
// won with the level that makes (level count - 1) / players + 1 levels.
TEST(FlowDirector, KingWinThresholds) {
  struct Case {
    const char* what;
    int mode, players, level_count;
    int blocks_before, levels_before;
    int level_winner, match_winner;
  } cases[] = {
      {"one player, 5th block", FLOW_MODE_KING_CITY, 1, 7, 4, 0, 0, -1},
      {"two players, 3rd block", FLOW_MODE_KING_CITY, 2, 7, 2, 0, -1, -1},
      {"two players, 4th block", FLOW_MODE_KING_CITY, 2, 7, 3, 0, 0, -1},
      {"four players, 2nd block", FLOW_MODE_KING_CITY, 4, 7, 1, 0, 0, -1},
      {"two players, 3rd of 7 levels", FLOW_MODE_KING_WORLD, 2, 7, 3, 2, 0, -1},
      {"two players, 4th of 7 levels", FLOW_MODE_KING_WORLD, 2, 7, 3, 3, 0, 0},
      {"three players, 3rd of 7 levels", FLOW_MODE_KING_WORLD, 3, 7, 2, 2, 0, 0},
      {"three players, 3rd of 8 levels", FLOW_MODE_KING_WORLD, 3, 8, 2, 2, 0, 0},
      {"three players, 3rd of 10 levels", FLOW_MODE_KING_WORLD, 3, 10, 2, 2, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CityWriter city(FIVE);
    FlowStartSettings s = settings(c.mode, c.players, c.level_count);
    s.level_index = 1;  // not the first level: the levels won so far stay
    s.levels_won[0] = c.levels_before;
    FlowFixture fx(city, s);
    fx.start();
    EXPECT_EQ(flow_blocks_to_win(fx.flow), 6 - c.players);
    ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
    fx.flow->player_records[0].blocks_won = c.blocks_before;
    flow_add_score(fx.flow, 0, 0, 100);
    fx.step(0.1f, 0);
    fx.enter(0);
    ASSERT_EQ(flow_state(fx.flow), FLOW_RESULTS);
    EXPECT_EQ(flow_ranking(fx.flow, 0), 0);
    EXPECT_EQ(flow_ranking(fx.flow, 1), c.level_winner);
    EXPECT_EQ(flow_ranking(fx.flow, 2), c.match_winner);
  }
}

// The par-score flag of a finished level: reached at equality, not one point below.
TEST(FlowDirector, ParScoreReachedAtEquality) {
  for (int points : {799, 800, 801}) {
    CityWriter city(FIVE);
    forge_props_float(&city.fp, city.world, "ParScore", 800);
    FlowStartSettings s = settings(FLOW_MODE_CAMPAIGN, 1);
    s.start_block = 2;  // the last playable block
    FlowFixture fx(city, s);
    fx.start();
    ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
    flow_add_score(fx.flow, 0, 0, points);
    fx.step(0.1f, 0);
    fx.enter(0);
    ASSERT_EQ(flow_level_complete(fx.flow), 1);
    EXPECT_EQ((flow_result_flags(fx.flow) & 2u) != 0, points >= 800) << points;
  }
}

// Totals that the data's points would take past 2^31 stop at the largest score: four players
// share a time bonus of 2,000,000,000 in each of two blocks and player 1 scores the largest
// score besides; the level total, the players' sums and the block totals stay at their end, so
// the par score is reached and player 1 leads.
TEST(FlowDirector, ScoreTotalsStopAtTheLargestScore) {
  CityWriter city(FIVE);
  for (const char* b : {"B", "C"}) city.time_bonus(b, {60, 2000000000}, "Campaign", -1);
  forge_props_float(&city.fp, city.world, "ParScore", 2100000000.0f);
  FlowStartSettings s = settings(FLOW_MODE_CAMPAIGN, 4);
  s.start_block = 1;  // blocks B and C, the last playable one
  FlowFixture fx(city, s);
  fx.start();
  for (int block = 0; block < 2; block++) {
    ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
    if (block == 1) flow_add_score(fx.flow, 0, 1, INT32_MAX);
    fx.step(0.1f, 0);
    fx.enter(0);
    ASSERT_EQ(flow_state(fx.flow), FLOW_RESULTS);
    EXPECT_EQ(flow_player_score(fx.flow, 1, 4), 500000000);
    EXPECT_EQ(flow_player_score(fx.flow, 0, FLOW_SCORE_TOTAL), block == 0 ? 500000000 : INT32_MAX);
    flow_set_choice(fx.flow, 1);
  }
  EXPECT_EQ(flow_total_score(fx.flow), INT32_MAX);
  EXPECT_EQ(flow_player_accumulated(fx.flow, 0), INT32_MAX);
  EXPECT_EQ(flow_player_accumulated(fx.flow, 1), 1000000000);
  EXPECT_EQ(flow_level_complete(fx.flow), 1);
  EXPECT_EQ(flow_result_flags(fx.flow) & 2u, 2u);  // the par score reached
  EXPECT_EQ(flow_ranking(fx.flow, 0), 0);          // player 1 leads the last block
}

// The results podium: the players take their places by block total, highest first; the first
// shot cuts to the podium, the shots that widen it for a third and a fourth player do not.
TEST(FlowDirector, ResultsPodiumByBlockTotal) {
  struct Case {
    std::vector<int> totals;
    std::vector<int> order;  // the players on places 1, 2, 3...
  } cases[] = {{{100, 300, 200}, {1, 2, 0}}, {{300, 100, 200}, {0, 2, 1}}, {{10, 20, 30, 40}, {3, 2, 1, 0}}};
  for (const Case& c : cases) {
    const int n = (int)c.totals.size();
    CityWriter city(FIVE);
    FlowFixture fx(city, settings(FLOW_MODE_KING_CITY, n));
    fx.start();
    ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
    for (int i = 0; i < n; i++) flow_add_score(fx.flow, i, 0, c.totals[i]);
    const size_t from = fx.events.size();
    fx.step(0.1f, 0);
    fx.enter(0);
    ASSERT_EQ(flow_state(fx.flow), FLOW_RESULTS);
    // The podium's places, in order: the placings with a = 1 of the results sequence.
    std::vector<int> order;
    for (const FlowEvent& e : fx.of_kind(FLOW_EV_PLACE, from))
      if (e.a == 1) order.push_back(e.player);
    EXPECT_EQ(order, c.order) << c.totals[0] << " " << c.totals[1];
    std::vector<int> cuts;
    for (const FlowEvent& e : fx.of_kind(FLOW_EV_CAMERA, from)) cuts.push_back(e.a);
    const std::vector<int> want = n == 3 ? std::vector<int>{1, 0} : std::vector<int>{1, 0, 0};
    EXPECT_EQ(cuts, want) << n;
  }
}

// Numbers of the city's data that become whole numbers (the block range, the par score, the
// time-bonus rows and the time limit) saturate far outside the int range, and NaN takes the
// key's default, with no undefined conversion under the sanitizers. The whole seconds (the
// thresholds and the time limit) stop at DATA_SECONDS_MAX, so that the results' whole seconds
// made of them stay in the int range.
TEST(FlowDirector, WholeNumbersOfTheDataSaturateAndNaNTakesTheDefault) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int32_t whole;     // what the value gives where the default is 0
    int32_t position;  // and as a block position, kept within FLOW_BLOCK_POSITION_LIMIT
    int32_t seconds;   // and as whole seconds
  } cases[] = {{3e9f, INT32_MAX, FLOW_BLOCK_POSITION_LIMIT, (int32_t)DATA_SECONDS_MAX},
               {-1e10f, INT32_MIN, -FLOW_BLOCK_POSITION_LIMIT, -(int32_t)DATA_SECONDS_MAX},
               {nan, 0, 0, 0},
               {-inf, INT32_MIN, -FLOW_BLOCK_POSITION_LIMIT, -(int32_t)DATA_SECONDS_MAX},
               {42.9f, 42, 42, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CityWriter city(FIVE);
    forge_props_float(&city.fp, city.world, "ParScore", c.value);
    forge_props_float(&city.fp, city.world, "BlockStart", c.value);
    city.time_bonus("A", {c.value, c.value}, "Campaign", c.value);
    FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 1));
    ASSERT_EQ(flow_load_city(fx.flow, "Testville"), 0);
    EXPECT_EQ(fx.flow->par_score, c.whole);
    EXPECT_EQ(fx.flow->block_start, c.position);
    fx.flow->block_start = 0;  // the game starts at the first block whatever the data said
    flow_restart(fx.flow);
    fx.drain();
    ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
    EXPECT_EQ(fx.flow->bonus_threshold[0], c.seconds);
    EXPECT_EQ(fx.flow->bonus_points[0], c.whole);
    // A limit below one second gives way to the bonus window, the threshold.
    if (c.value == c.value) {
      EXPECT_EQ(fx.flow->time_limit, (float)c.seconds);
    }
  }
}

// A block of the list without a definition set cannot be loaded: the level passes over it (with
// a line naming it), its last block is the last one before "BlockEnd" that has a definition (a
// "BlockEnd" past the list's end stands for the list's last block), and the block just played
// is the one the flow left. Each case plays every block with its buildings down and goes on
// from every results screen. The same blocks defined but refused by the host when the flow
// names them are passed over the same way, without the flow's lines: the level starts after
// refused first blocks, goes on after a refused middle one and finishes at the block before a
// refused last one.
TEST(FlowDirector, PassesOverBlocksWithoutADefinition) {
  const std::string long_name = "Block" + std::string(100, 'L');  // "BlockDef|" and it: 114 characters
  struct Case {
    const char* what;
    std::vector<std::string> blocks, undefined;
    float block_end;  // below -1: the default
    std::vector<int> played;
    std::vector<std::string> skipped;  // the blocks the flow's lines name, in order
  };
  const Case cases[] = {
      {"one in the middle", {"A", "B", "X", "C", "T1", "T2"}, {"X"}, -9, {0, 1, 3}, {"X"}},
      {"the last before BlockEnd: the one before it ends the level", {"A", "B", "X"}, {"X"}, 2, {0, 1}, {}},
      {"BlockEnd past the list's end: its last block ends the level", {"A", "B"}, {}, 10, {0, 1}, {}},
      {"the first ones: the level starts after them", {"X", "A", "Y", "B"}, {"X", "Y"}, 3, {1, 3}, {"X", "Y"}},
      {"a name as long as a key holds", {long_name, "B"}, {}, 1, {0, 1}, {}},
      {"every block defined", {"A", "B", "C"}, {}, 2, {0, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (refused ? ", refused" : ", without a definition"));
      CityWriter city(c.blocks, refused ? std::vector<std::string>{} : c.undefined);
      if (c.block_end >= -1) forge_props_float(&city.fp, city.world, "BlockEnd", c.block_end);
      // The block just played names its own results sequence.
      for (const auto& d : city.defs) forge_props_string(&city.fp, d.second, "ResultsNI", "Levels::ResultsNI");
      FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 1));
      if (refused) fx.refuse = c.undefined;
      testing::internal::CaptureStdout();
      fx.start();
      std::vector<int> played;
      std::vector<std::string> named;  // the block each results screen calls the one just played
      std::vector<std::string> sequences;  // and the results sequence it resolved
      for (int i = 0; i < 2000 && !flow_halted(fx.flow); i++) {
        const int was = flow_state(fx.flow);
        fx.step(0.1f, 0);
        if (flow_state(fx.flow) == FLOW_PLAY && was != FLOW_PLAY) played.push_back(flow_current_block(fx.flow));
        if (fx.flow->results_kind < 0 || flow_choice(fx.flow) != 0) continue;
        if (fx.flow->current_state == FLOW_RESULTS) {
          const char* just = flow_block_name(fx.flow, 0);
          named.push_back(just ? just : "-");
          sequences.push_back(fx.flow->seq_name);
        }
        flow_set_choice(fx.flow, 1);  // a results or level-end screen goes on
      }
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(flow_halted(fx.flow), 1);
      EXPECT_EQ(flow_level_complete(fx.flow), 1);
      EXPECT_EQ(played, c.played);
      std::vector<std::string> want_named;
      for (int b : c.played) want_named.push_back(c.blocks[b]);
      EXPECT_EQ(named, want_named);
      // Each from the played block's definition.
      EXPECT_EQ(sequences, std::vector<std::string>(c.played.size(), "Levels::ResultsNI"));
      std::string want_out;
      for (const std::string& b : c.skipped)
        if (!refused) want_out += "flow: block " + b + " has no definition in Testville: the level goes on without it\n";
      EXPECT_EQ(out, want_out);
      EXPECT_FALSE(fx.none_left);
    }
  }
}

// Passing over a block without a definition keeps the rules that look at the block just played
// and the last block: a tie in King of the City plays the tied block again, not the block after
// it, and time running out on the last defined block is game over. A block that is defined but
// refused by the host is passed over with the same tie; it is known for the last block only
// once the flow names it, after the time ran out on the block before: that block's results
// then finish the level.
TEST(FlowDirector, TieAndTimeUpAroundABlockWithoutADefinition) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "without a definition");
    const std::vector<std::string> x = {"X"};
    {
      CityWriter city({"A", "X", "B", "T1", "T2"}, refused ? std::vector<std::string>{} : x);
      forge_props_float(&city.fp, city.world, "BlockEnd", 2);
      FlowFixture fx(city, settings(FLOW_MODE_KING_CITY, 2));
      if (refused) fx.refuse = x;
      testing::internal::CaptureStdout();
      fx.start();
      ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
      fx.step(0.1f, 0);  // nobody scored: a tie on A
      fx.enter(0);
      ASSERT_EQ(flow_state(fx.flow), FLOW_RESULTS);
      EXPECT_EQ(flow_current_block(fx.flow), 2);  // B is loaded at the results
      flow_set_choice(fx.flow, 1);
      fx.step(0.1f, 3);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(flow_state(fx.flow), FLOW_LEVEL_INTRO);
      EXPECT_EQ(flow_current_block(fx.flow), 0);
      EXPECT_EQ(fx.host.begun,
                refused ? std::vector<std::string>({"A", "X", "B", "A"}) : std::vector<std::string>({"A", "B", "A"}));
    }
    {
      CityWriter city({"A", "B", "X"}, refused ? std::vector<std::string>{} : x);
      city.time_bonus("B", {30, 1000}, "Campaign", 5);
      forge_props_float(&city.fp, city.world, "BlockEnd", 2);
      FlowFixture fx(city, settings(FLOW_MODE_CAMPAIGN, 1));
      if (refused) fx.refuse = x;
      fx.start();
      ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
      fx.step(0.1f, 0);
      fx.enter(0);
      flow_set_choice(fx.flow, 1);
      ASSERT_TRUE(fx.run_until(FLOW_PLAY, 3));
      EXPECT_EQ(flow_current_block(fx.flow), 1);
      if (!refused) {
        ASSERT_TRUE(fx.run_until(FLOW_GAME_OVER, 3, 200));  // B's clock runs out: nothing comes after it
        EXPECT_EQ(fx.flow->game_over, 1);
      } else {
        ASSERT_TRUE(fx.run_until(FLOW_RESULTS, 3, 200));  // B's clock runs out; X is named and refused
        fx.enter(3);
        EXPECT_EQ(fx.flow->game_over, 0);
        EXPECT_EQ(flow_current_block(fx.flow), 1);
        EXPECT_EQ(flow_level_complete(fx.flow), 1);
      }
    }
  }
}
