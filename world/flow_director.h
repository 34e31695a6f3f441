// The level and block flow director: runs one city's chain of blocks from the level intro
// through each block's intro, play, results and outro to the level or world outro, with the
// game mode's time limits, time bonus, scores, continues and winners. It acts on the world only
// through its FlowEvent queue, which the event dispatcher drains each step.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "world/host_ops.h"

enum FlowMode : int32_t {
  FLOW_MODE_DEMO = 0,
  FLOW_MODE_CAMPAIGN = 2,
  FLOW_MODE_KING_CITY = 3,
  FLOW_MODE_KING_WORLD = 4,
  FLOW_MODE_TIMED_RUN = 5,
};

enum FlowState : int32_t {
  FLOW_RESTARTED = 1,
  FLOW_LOADED = 3,
  FLOW_LEVEL_INTRO = 4,
  FLOW_BLOCK_INTRO = 5,
  FLOW_PLAY = 6,
  FLOW_RESULTS = 7,
  FLOW_GAME_OVER = 8,
  FLOW_BLOCK_OUTRO = 9,
  FLOW_LEVEL_OUTRO = 10,
  FLOW_WORLD_OUTRO = 11,
  FLOW_END = 12,
};
// Older names the menus use.
enum : int32_t {
  FLOW_STATE_GAME_OVER = FLOW_GAME_OVER,
  FLOW_STATE_END = FLOW_END,
};

enum NISequenceId : int32_t {
  NI_NONE = 0,
  NI_BEGIN_LEVEL = 1,
  NI_CONTINUE_LEVEL = 2,
  NI_BEGIN_BLOCK = 3,
  NI_RESULTS = 4,
  NI_SKIP_RESULTS = 5,
  NI_END_BLOCK = 6,
  NI_END_LEVEL = 7,
  NI_END_WORLD = 8,
  NI_IS_BLOCK_FINISHED = 9,
  NI_BOSS_FINISHED = 10,
  NI_BOSS_FINISHED_EITHER = 11,
  NI_BOSS_RESULTS = 12,
  NI_HOST_SCRIPT = 13,
};

enum ResultsScreenKind : int32_t {
  RESULTS_NONE = -1,
  RESULTS_GAME_OVER = 0,
  RESULTS_CAMPAIGN = 1,
  RESULTS_LEVEL_END = 2,
  RESULTS_WORLD_END = 3,
  RESULTS_BLOCK = 4,
  RESULTS_KING_LEVEL_END = 5,
  RESULTS_KING_WORLD_END = 6,
  RESULTS_TIMED_RUN = 7,
};

enum FlowEventKind : int32_t {
  FLOW_EV_STATE = 0,
  FLOW_EV_BLOCK = 1,
  FLOW_EV_PLACE = 2,
  FLOW_EV_POSE = 3,
  FLOW_EV_CONTROL = 4,
  FLOW_EV_ANIM = 5,
  FLOW_EV_WALK = 6,
  FLOW_EV_CAMERA = 7,
  FLOW_EV_HUD = 8,
  FLOW_EV_CHALLENGE_TEXT = 9,
  FLOW_EV_ACTIVITY_ON = 10,
  FLOW_EV_EFFECT = 11,
  FLOW_EV_STOP_EFFECTS = 12,
  FLOW_EV_RESULTS = 13,
  FLOW_EV_REVIVE = 14,
  FLOW_EV_TIME_UP = 15,
  FLOW_EV_END = 16,
};

enum : int32_t {
  FLOW_MAX_PLAYERS = 4,
  FLOW_MAX_BLOCKS = 64,
  FLOW_BLOCK_POSITION_LIMIT = 1 << 24,  // "BlockStart" and "BlockEnd" are kept within this of 0
  FLOW_MAX_EVENTS = 256,
  FLOW_SCORE_CATEGORIES = 7,      // 0..5 and the block total 6
  FLOW_SCORE_TOTAL = 6,
  FLOW_BONUS_ROWS = 6,
  FLOW_BONUS_VALUES = 16,         // list elements read from a "BonusDef"
  FLOW_SEQ_NAME_SIZE = 64,
  FLOW_CITY_NAME_SIZE = 32,
  FLOW_START_CONTINUES = 3,
};

// Cheat bits the flow reads (the profile's CheatFlags).
constexpr uint32_t FLOW_CHEAT_SELF_RUNNING = 0x10000;
constexpr uint32_t FLOW_CHEAT_SKIP_TO_LAST = 0x20000;
// A player's health before the host reports it, or after a revive.
constexpr float FLOW_HEALTH_UNKNOWN = 1e9f;

struct FlowStartSettings {
  int32_t mode;
  int32_t players;
  int32_t bots;
  int32_t level_index;
  int32_t level_count;
  int32_t start_block;
  uint32_t seed_a;
  uint32_t cheat_flags;
  uint32_t seed_b;
  int32_t levels_won[FLOW_MAX_PLAYERS];
};

struct FlowPlayerRecord {
  int32_t score[FLOW_SCORE_CATEGORIES];
  int32_t count[FLOW_SCORE_CATEGORIES];
  int32_t levels_won;
  int32_t blocks_won;
  int32_t accumulated;
};

struct FlowEvent {
  int32_t kind;
  int32_t player;
  int32_t a;
  int32_t b;
  const char* name;
  float p0[3];
  float p1[3];
  float value;
};

// What the dispatcher reports on the world each step.
struct FlowWorldInfo {
  float health[FLOW_MAX_PLAYERS];
  int32_t buildings_left;
  int32_t roof_flag;
  // 1 when nothing of the block, in play or still to come, can send the boss's finish signal
  // (flow_boss_finished): a boss finish test then goes by the buildings alone.
  int32_t boss_signal_lost;
};

struct RespawnSpec {
  int32_t has_spot;
  int32_t spot_only;
  float spot[3];
  float spot_heading;
  float origin_x, origin_y, origin_z;
  float dir_x, dir_y, dir_z;
  float extra_angle;
};

struct RespawnPlace {
  float position[3];
  float heading;
  int32_t place;
  int32_t spot;
};

// What the results' move to the next block replaced: the block it left and that block's clock
// and time bonus. Kept while the block it moved to is the current one (`valid`), so that a
// block the host cannot load is passed over as if the move had never named it.
struct FlowBlockMove {
  int32_t valid;
  int32_t current_block, previous_block, saved_block;
  int32_t bonus_threshold[FLOW_BONUS_ROWS];
  int32_t bonus_points[FLOW_BONUS_ROWS];
  float time_limit, play_start, bonus_window, time_allowed;
  int32_t clock_active, clock_visible;
};

struct FlowDirector {
  FlowHostOps ops;
  FlowStartSettings settings;
  char city_name[FLOW_CITY_NAME_SIZE];
  PropertySet world_data;
  const char* block_names[FLOW_MAX_BLOCKS];
  int32_t block_count;
  int32_t block_start, block_end, current_block, par_score;
  // The block the flow stood at before it last moved on (-1 none): the block just played once
  // the results have loaded the next, which need not be the one before the current block when
  // blocks without a definition were passed over.
  int32_t previous_block;
  int32_t requested_state, current_state;
  float seq_step, seq_wait;
  int32_t seq_id, seq_default_id;
  char seq_name[FLOW_SEQ_NAME_SIZE];
  int32_t finish_id, finish_default_id;
  char finish_name[FLOW_SEQ_NAME_SIZE];
  int32_t boss_signal_lost;    // from the world's report
  int32_t boss_fallback_told;  // the line on a boss test that goes by the buildings was printed
  int32_t level_finished, game_over;
  float last_dt, seq_elapsed, seq_poll;
  int32_t reaction_done[FLOW_MAX_PLAYERS];
  int32_t reaction_count[FLOW_MAX_PLAYERS];
  int32_t bonus_threshold[FLOW_BONUS_ROWS];
  int32_t bonus_points[FLOW_BONUS_ROWS];
  float time_limit, play_start, play_end, bonus_window;
  int32_t time_bonus, clock_active, playing, clock_visible;
  float time_allowed;
  double clock;
  int32_t continues[FLOW_MAX_PLAYERS];
  int32_t saved_block, restart_block;
  int32_t saved_continues[FLOW_MAX_PLAYERS];
  FlowPlayerRecord player_records[FLOW_MAX_PLAYERS];
  int32_t total_score;
  uint32_t result_flags;
  int32_t block_leader, level_winner, match_winner;
  int32_t level_complete, choice4_taken, choice3_taken, campaign_finished;
  int32_t choice, results_kind;
  float choice_timer, choice_timeout;
  float health[FLOW_MAX_PLAYERS];
  int32_t waiting[FLOW_MAX_PLAYERS];
  int32_t buildings_left, roof_flag, boss_signal, seq_playing;
  int32_t roof_hold, roof_camera_moved;
  int32_t halted, skip_pressed, ended_by_skip, weapons_allowed;
  // Blocks of the list the host could not load (flow_refuse_block, or its answer when asked
  // whether a block loads): the level passes over them as over blocks without a definition.
  uint8_t refused[FLOW_MAX_BLOCKS];
  // Blocks the host was asked about this level (FlowHostOps::block_loads).
  uint8_t load_asked[FLOW_MAX_BLOCKS];
  FlowBlockMove results_move;
  FlowEvent events[FLOW_MAX_EVENTS];
  int32_t event_count;
};

// Record, city and block loading. Every function accepts a null director.
FlowDirector* flow_create(const FlowHostOps* ops, const FlowStartSettings* settings);
void flow_destroy(FlowDirector* flow);
int flow_load_city(FlowDirector* flow, const char* city);
void flow_restart(FlowDirector* flow);
void flow_next_block(FlowDirector* flow, int leaving);
void flow_clear_block_scores(FlowDirector* flow);
void flow_set_values(FlowDirector* flow, int32_t total, uint32_t flags);
void flow_set_choice_timeout(FlowDirector* flow, float seconds);
// The host could not load the current block (its load refused it). The level counts it from now
// on as a block without a definition and takes again the move that named it, without it: a
// move made by a block's results goes on at the level's next block or, with none left, finishes
// the level at the block just played, and the results open again with what that changed (or,
// when they had ended at once, take their way out again, to the level's end there); a
// move made by a restart or a continue goes on at the level's next block. The current block is
// then the one to load: FLOW_REFUSED_GOES_ON for another block, FLOW_REFUSED_FINISHED for the
// block just played; FLOW_REFUSED_NONE_LEFT when no block of the level is left.
enum : int32_t { FLOW_REFUSED_NONE_LEFT = 0, FLOW_REFUSED_GOES_ON = 1, FLOW_REFUSED_FINISHED = 2 };
int flow_refuse_block(FlowDirector* flow);

// The state machine.
void flow_update(FlowDirector* flow, float dt, const FlowWorldInfo* info);
void flow_run_states(FlowDirector* flow);
// `out_name` holds FLOW_SEQ_NAME_SIZE characters.
int32_t flow_resolve_sequence(FlowDirector* flow, const char* name, int back, char* out_name);
void flow_play_reaction(FlowDirector* flow, int player, const char* clip);
float flow_seq_results(FlowDirector* flow, float step);

// The queue: copies at most `max` events in order, keeps the rest at the front.
int flow_drain_events(FlowDirector* flow, FlowEvent* out, int max);

// Setters.
void flow_add_score(FlowDirector* flow, int player, int category, int32_t points);
void flow_set_choice(FlowDirector* flow, int choice);
void flow_force_end(FlowDirector* flow);
void flow_request_skip(FlowDirector* flow);
void flow_reaction_done(FlowDirector* flow, int player);
void flow_boss_finished(FlowDirector* flow, int flag);
int flow_request_respawn(FlowDirector* flow, int player);
int flow_can_respawn(FlowDirector* flow, int player, int busy);
void flow_respawn_place(FlowDirector* flow, int player, const RespawnSpec* spec, RespawnPlace* out);

// Queries.
int32_t flow_state(const FlowDirector* flow);
int32_t flow_sequence_playing(const FlowDirector* flow);
int32_t flow_weapons_allowed(const FlowDirector* flow);
int32_t flow_halted(const FlowDirector* flow);
int32_t flow_mode(const FlowDirector* flow);
int32_t flow_continues_left(const FlowDirector* flow, int player);
float flow_time_left(const FlowDirector* flow, int32_t* visible = nullptr);
float flow_time_limit(const FlowDirector* flow);
int32_t flow_bonus_time_over(const FlowDirector* flow);
int32_t flow_level_index(const FlowDirector* flow);
int32_t flow_player_score(const FlowDirector* flow, int player, int category);
int32_t flow_player_score_count(const FlowDirector* flow, int player, int category);
int32_t flow_player_accumulated(const FlowDirector* flow, int player);
int32_t flow_total_score(const FlowDirector* flow);
int32_t flow_player_blocks(const FlowDirector* flow, int player);
int32_t flow_levels_won(const FlowDirector* flow, int player);
int32_t flow_blocks_to_win(const FlowDirector* flow);
int32_t flow_levels_to_win(const FlowDirector* flow);
int32_t flow_ranking(const FlowDirector* flow, int k);
int32_t flow_level_complete(const FlowDirector* flow);
int32_t flow_choice4_taken(const FlowDirector* flow);
int32_t flow_choice3_taken(const FlowDirector* flow);
int32_t flow_campaign_finished(const FlowDirector* flow);
int32_t flow_par_score(const FlowDirector* flow);
uint32_t flow_result_flags(const FlowDirector* flow);
int32_t flow_saved_block(const FlowDirector* flow);
int32_t flow_current_block(const FlowDirector* flow, const char** name = nullptr);
// flag set: the current block's name; flag 0: the block just played (the one before the
// current block while the level goes on past its results), else the current one.
const char* flow_block_name(const FlowDirector* flow, int flag);
int32_t flow_block_span(const FlowDirector* flow);
int32_t flow_choice(const FlowDirector* flow);
const char* flow_block_string(const FlowDirector* flow, const char* key);

// Host services kept with the flow: part of its interface for a host that wants the shared
// generator through the flow; the game itself calls the generator directly.
uint32_t* flow_host_rng_state(const void* ptr);
float flow_host_rng_float(const void* ptr);
