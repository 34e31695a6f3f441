// The flow director: record, city and block loading, the state machine with its built-in
// sequences, the FlowEvent queue, scores and the queries the rest of the game asks.
#include "world/flow_director.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/rng.h"
#include "common/whole_number.h"
#include "world/block_loader.h"

namespace {

constexpr float FLOW_PI = 3.14159265358979f;
// Seconds until the next call of a sequence that is still running. sequence_first_call stores it
// in seq_poll, which the built-in sequences return to run_sequence as their next wait.
constexpr float FLOW_POLL = 0.25f;

int is_king(int32_t mode) { return mode == FLOW_MODE_KING_CITY || mode == FLOW_MODE_KING_WORLD; }
int valid_player(int p) { return p >= 0 && p < FLOW_MAX_PLAYERS; }

int ascii_lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// The loop stops at the end of the shorter text, so the last comparison decides: "Ab" against
// "abC" leaves a terminator against 'C' and gives 0. Only ASCII letters are folded.
int same_name(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (ascii_lower((unsigned char)*a) != ascii_lower((unsigned char)*b)) return 0;
  return *a == *b;
}
int starts_with_nocase(const char* s, const char* prefix) {
  for (; *prefix; s++, prefix++)
    if (!*s || ascii_lower((unsigned char)*s) != ascii_lower((unsigned char)*prefix)) return 0;
  return 1;
}

// The event handed back is zeroed and already counted, and the caller fills in the rest. The
// pointer is never null, so callers write through it unchecked, but it must not be kept:
// flow_drain_events shifts the queue down.
FlowEvent* push_event(FlowDirector* f, int32_t kind, int32_t player = -1) {
  static FlowEvent scratch;  // a full queue writes here and the event is lost
  FlowEvent* e = f->event_count < FLOW_MAX_EVENTS ? &f->events[f->event_count++] : &scratch;
  std::memset(e, 0, sizeof *e);
  e->kind = kind;
  e->player = player;
  return e;
}

void set3(float* v, float x, float y, float z) { v[0] = x, v[1] = y, v[2] = z; }

void push_place(FlowDirector* f, int p, int a, float x, float y, float z, float heading) {
  FlowEvent* e = push_event(f, FLOW_EV_PLACE, p);
  e->a = a;
  set3(e->p0, x, y, z);
  e->value = heading;
}
void push_pose(FlowDirector* f, int p, int a, float x, float y, float z, float heading) {
  FlowEvent* e = push_event(f, FLOW_EV_POSE, p);
  e->a = a;
  set3(e->p0, x, y, z);
  e->value = heading;
}
void push_control(FlowDirector* f, int p, int a, int b) {
  FlowEvent* e = push_event(f, FLOW_EV_CONTROL, p);
  e->a = a;
  e->b = b;
}
// The event keeps the pointer and copies no text, so the clip name must outlive the event's stay
// in the queue.
void push_anim(FlowDirector* f, int p, int a, const char* node) {
  FlowEvent* e = push_event(f, FLOW_EV_ANIM, p);
  e->a = a;
  e->name = node;
}
void push_camera(FlowDirector* f, const char* mode, float blend) {
  FlowEvent* e = push_event(f, FLOW_EV_CAMERA);
  e->name = mode;
  e->value = blend;
}
// A "Script" shot at its points; cut = 1 makes it cut to them.
void push_script_camera(FlowDirector* f, const char* mode, const float* eye, const float* look, int cut) {
  FlowEvent* e = push_event(f, FLOW_EV_CAMERA);
  e->name = mode;
  e->a = cut;
  set3(e->p0, eye[0], eye[1], eye[2]);
  set3(e->p1, look[0], look[1], look[2]);
}
void push_hud(FlowDirector* f, int show) { push_event(f, FLOW_EV_HUD)->a = show; }

// The first end wins: once halted is set, a later call neither queues a second FLOW_EV_END nor
// changes its numbers. flow_run_states then does nothing until flow_load_city clears the flag.
void end_flow(FlowDirector* f, int a, int b) {
  if (f->halted) return;
  f->halted = 1;
  FlowEvent* e = push_event(f, FLOW_EV_END);
  e->a = a;
  e->b = b;
}

// Null for a position outside the list. The level may legitimately step past its last block, and
// the skipping loop in flow_next_block stops on this null.
const char* block_name_at(const FlowDirector* f, int i) {
  return (i >= 0 && i < f->block_count) ? f->block_names[i] : nullptr;
}

// The block's definition set and, through its "ParentPropertySet", the parent set.
void block_sets(const FlowDirector* f, int index, PropertySet* def, PropertySet* parent) {
  *def = PropertySet{f->world_data.data, 0};
  *parent = PropertySet{f->world_data.data, 0};
  const char* name = block_name_at(f, index);
  // Both sets already have offset 0 here, which the callers read as absent, so every early return
  // leaves a usable answer.
  if (!name || !f->world_data.offset) return;
  *def = world_block_definition(f->world_data, name);
  if (!def->offset) return;
  const char* link = props_find_string(*def, "ParentPropertySet");
  // The link is a set name, a colon and a file name: "Shared:Common_Props" asks for the set
  // "Shared" in the file "Common_Props". Without a colon the parent stays absent. A set name
  // longer than 63 characters is cut to fit.
  const char* colon = link ? std::strchr(link, ':') : nullptr;
  if (!colon || !f->ops.find_set_in_file) return;
  char set_name[64];
  std::snprintf(set_name, sizeof set_name, "%.*s", (int)(colon - link), link);
  f->ops.find_set_in_file(parent, f->ops.ctx, colon + 1, set_name);
}

// 1 when block i of the list has a definition: a block without one cannot be loaded or
// played, so the level passes over it.
int block_defined(const FlowDirector* f, int i) {
  const char* name = block_name_at(f, i);
  return name && f->world_data.offset && world_block_definition(f->world_data, name).offset;
}

// 1 when block i of the list can be played: it has a definition and the host did not refuse
// it. The level passes over the others.
int block_playable(const FlowDirector* f, int i) {
  return block_defined(f, i) && !(i >= 0 && i < FLOW_MAX_BLOCKS && f->refused[i]);
}

// 1 when block i, one that can be played, loads. The host is asked once a level, before the
// block is counted as one the level goes on at; a block it cannot load is refused from then on.
// So the block before one that cannot load is known as the level's last while it is played, as
// the block before one without a definition is: its time-up is a game over, and its results
// finish the level in its own world, which is never left.
int block_loads(FlowDirector* f, int i) {
  // A block asked about before answers 1 here even if the host refused it then. Callers must
  // therefore test block_playable first, as on_last_block does, because that is where refused
  // blocks drop out.
  if (i < 0 || i >= FLOW_MAX_BLOCKS || !f->ops.block_loads || f->load_asked[i]) return 1;
  f->load_asked[i] = 1;
  if (f->ops.block_loads(f->ops.ctx, block_name_at(f, i))) return 1;
  f->refused[i] = 1;
  std::printf("flow: block %s cannot be loaded in %s: the level goes on without it\n", block_name_at(f, i),
              f->city_name);
  return 0;
}

// 1 when the current block is the level's last: it is at or past "BlockEnd", or no block after
// it up to "BlockEnd" (or up to the list's end, for a "BlockEnd" past it) can be played and
// loads.
int on_last_block(FlowDirector* f) {
  // This reads like a plain question, but through block_loads it may ask the host and mark blocks
  // as refused.
  if (f->current_block >= f->block_end) return 1;
  const int last = f->block_end < f->block_count - 1 ? f->block_end : f->block_count - 1;
  // The search stops at the first block that loads, so the host is not asked about blocks further
  // on. With current_block 3, block_end 6 and six blocks in the list, last is 5 and only blocks 4
  // and 5 are tried.
  for (int i = f->current_block < 0 ? 0 : f->current_block + 1; i <= last; i++)
    if (block_playable(f, i) && block_loads(f, i)) return 0;
  return 1;
}

// Copies the fields that flow_next_block overwrites when it moves on. A field added to that move
// must be added here and in back_to_block too, or flow_refuse_block would go back to a mixture of
// two blocks.
FlowBlockMove keep_block(const FlowDirector* f) {
  FlowBlockMove m{};
  m.current_block = f->current_block;
  m.previous_block = f->previous_block;
  m.saved_block = f->saved_block;
  std::memcpy(m.bonus_threshold, f->bonus_threshold, sizeof m.bonus_threshold);
  std::memcpy(m.bonus_points, f->bonus_points, sizeof m.bonus_points);
  m.time_limit = f->time_limit;
  m.play_start = f->play_start;
  m.bonus_window = f->bonus_window;
  m.time_allowed = f->time_allowed;
  m.clock_active = f->clock_active;
  m.clock_visible = f->clock_visible;
  return m;
}

// Only these fields go back. A FLOW_EV_BLOCK already queued for the undone move stays in the
// queue, and the event of the next move follows it.
void back_to_block(FlowDirector* f, const FlowBlockMove& m) {
  f->current_block = m.current_block;
  f->previous_block = m.previous_block;
  f->saved_block = m.saved_block;
  std::memcpy(f->bonus_threshold, m.bonus_threshold, sizeof f->bonus_threshold);
  std::memcpy(f->bonus_points, m.bonus_points, sizeof f->bonus_points);
  f->time_limit = m.time_limit;
  f->play_start = m.play_start;
  f->bonus_window = m.bonus_window;
  f->time_allowed = m.time_allowed;
  f->clock_active = m.clock_active;
  f->clock_visible = m.clock_visible;
}

// Goes over every player slot, not just those in the game. Levels won are kept in the modes that
// do not name them here, so what flow_create took from the settings survives.
void reset_counters_by_mode(FlowDirector* f) {
  for (int i = 0; i < FLOW_MAX_PLAYERS; i++) {
    FlowPlayerRecord* r = &f->player_records[i];
    switch (f->settings.mode) {
      case FLOW_MODE_CAMPAIGN: f->continues[i] = FLOW_START_CONTINUES; break;
      case FLOW_MODE_KING_CITY:
        f->continues[i] = 0;
        r->blocks_won = 0;
        break;
      case FLOW_MODE_KING_WORLD:
        f->continues[i] = 0;
        r->blocks_won = 0;
        // Levels won add up across the levels of this mode, so they are cleared only when the
        // first level starts. Clearing them on later levels would keep match_winner from being
        // reached.
        if (f->settings.level_index == 0) r->levels_won = 0;
        break;
      case FLOW_MODE_TIMED_RUN: f->continues[i] = 0; break;
      default: break;
    }
  }
}

void clear_score_tables(FlowDirector* f) {
  for (FlowPlayerRecord& r : f->player_records) {
    std::memset(r.score, 0, sizeof r.score);
    std::memset(r.count, 0, sizeof r.count);
  }
}

// Called at each block move and again when play starts, so that in a self-running game the seeds
// from the settings are handed over anew at both points. Other games keep drawing from where they
// are.
void reseed_if_self_running(FlowDirector* f) {
  if (!(f->settings.cheat_flags & FLOW_CHEAT_SELF_RUNNING)) return;
  rng_set_seed(f->settings.seed_a);
  rng_additive_seed(f->settings.seed_b);
}

// Spreads n players 17 units apart, centred on x = 0: one player stands at 0, two at -8.5 and 8.5,
// three at -17, 0 and 17.
float player_x(int i, int n) { return ((float)i - (float)(n - 1) / 2.0f) * 17.0f; }

// ---- sequences ----

void begin_sequence(FlowDirector* f, const char* name) {
  // The first id follows the level's data. The second is resolved without a director, so from the
  // built-in table alone, and run_sequence turns to it when the host has no script of that name.
  f->seq_id = flow_resolve_sequence(f, name, 0, f->seq_name);
  f->seq_default_id = flow_resolve_sequence(nullptr, name, 0, nullptr);
  f->seq_playing = f->seq_id != NI_NONE;
  // A wait of 0 lets the sequence run in the very pass that enters the state, and a step of 0
  // tells it that this is its first call.
  f->seq_step = f->seq_wait = 0.0f;
}

void sequence_first_call(FlowDirector* f) {
  f->seq_elapsed = 0.0f;
  f->seq_poll = FLOW_POLL;
  std::memset(f->reaction_done, 0, sizeof f->reaction_done);
  std::memset(f->reaction_count, 0, sizeof f->reaction_count);
}

float seq_level_intro(FlowDirector* f, float step) {
  const int n = f->settings.players;
  // run_sequence passes 0 on the first call and afterwards the wait the last call returned. That
  // wait is above 0.001 while a sequence goes on, so this setup runs once per sequence.
  if (step == 0.0f) {
    sequence_first_call(f);
    for (int i = 0; i < n; i++) {
      push_place(f, i, 1, player_x(i, n), -5.2f, 0.0f, FLOW_PI);
      // flow_play_reaction also clears the player's reaction_done flag, which the count below
      // waits for.
      flow_play_reaction(f, i, "React_Intro");
    }
    push_camera(f, "Free", 0.0f);
    push_camera(f, "TwoTilts", 0.0f);
  }
  f->seq_elapsed += step;
  int done = 0;
  for (int i = 0; i < n; i++)
    if (f->reaction_done[i]) {
      f->reaction_count[i]++;
      done++;
    }
  // The intro ends once every player's reaction has been reported through flow_reaction_done.
  // There is no time limit here, unlike in seq_block_outro, so the host must report each of them.
  return done == n ? 0.0f : f->seq_poll;
}

float seq_block_intro(FlowDirector* f) {
  const int n = f->settings.players;
  for (int i = 0; i < n; i++) {
    push_place(f, i, 0, 0, 0, 0, 0);
    // Bots take the last player slots: with three players and one bot, only slot 2 gives 1.
    const int bot = i >= n - f->settings.bots;
    push_control(f, i, bot, bot);
  }
  push_hud(f, 1);
  push_event(f, FLOW_EV_CHALLENGE_TEXT)->name = "ChallengeText";
  push_event(f, FLOW_EV_ACTIVITY_ON);
  push_camera(f, "TwoTilts", 0.5f);
  push_event(f, FLOW_EV_STOP_EFFECTS);
  // Returning 0 on the first call ends the sequence at once, so play is requested in the same pass
  // that entered the block intro.
  return 0.0f;
}

float seq_skip_results(FlowDirector* f) {
  for (int i = 0; i < f->settings.players; i++) {
    push_pose(f, i, 1, 0.0f, -41.0f, 0.0f, 0.0f);
    push_control(f, i, 1, 0);
  }
  push_hud(f, 0);
  return 0.0f;
}

float seq_block_outro(FlowDirector* f, float step) {
  const int n = f->settings.players;
  if (step == 0.0f) {
    sequence_first_call(f);
    for (int i = 0; i < n; i++) {
      const float x = player_x(i, n), xo = 0.7f * x;
      push_place(f, i, 0, 0, 0, 0, 0);
      push_control(f, i, 1, 0);
      FlowEvent* e = push_event(f, FLOW_EV_WALK, i);
      set3(e->p0, xo, -13.2f, 0.0f);
      set3(e->p1, x, -5.2f, 0.0f);
      e->value = 1.5f;
      push_anim(f, i, 1, "Ground_TurnAround");
      push_anim(f, i, 0, "Ground_Idle");
    }
    push_camera(f, "TwoTilts", 1.5f);
  }
  f->seq_elapsed += step;
  int all = 1;
  // The flags were cleared by sequence_first_call, so this holds only after the host has reported
  // every player's reaction since then.
  for (int i = 0; i < n; i++) all &= f->reaction_done[i] != 0;
  if (all) return 0.0f;
  // The way out when a reaction is never reported: the players are put straight at the point their
  // walk event carries in p0. The quarter-second steps add up exactly, so 5.0 does not pass the
  // test yet and the sequence ends at 5.25 seconds.
  if (f->seq_elapsed > 5.0f) {
    for (int i = 0; i < n; i++) {
      push_place(f, i, 1, 0.7f * player_x(i, n), -13.2f, 0.0f, FLOW_PI);
      push_control(f, i, 1, 0);
    }
    return 0.0f;
  }
  return f->seq_poll;
}

float seq_outro(FlowDirector* f, float step) {
  if (step == 0.0f) {
    sequence_first_call(f);
    flow_play_reaction(f, -1, "Ground_Taunt");
  }
  f->seq_elapsed += step;
  // This sequence does not end by itself. The level and world outros are left when a choice
  // arrives, from flow_set_choice or from the timeout in flow_update.
  return f->seq_poll;
}

// The random reactions of the podium and the rooftop, every call.
void random_reactions(FlowDirector* f, const char* const clips[3]) {
  // A player whose clip is done waits a random number of calls before the next one. With a count
  // of 5, four calls pass while it falls to 1 and the fifth starts a clip, which is about a second
  // at the usual poll. A player whose clip still runs does not count down.
  for (int i = 0; i < f->settings.players; i++) {
    if (!f->reaction_done[i]) continue;
    const int before = f->reaction_count[i]--;
    if (before < 2) {
      f->reaction_count[i] = whole_number(60.0f * rng_next_float());
      // The remainder keeps the pick inside the three clips even for a draw of 1, where 3 would
      // point past the table. The count is drawn before the clip, so swapping the two changes what
      // a seeded run plays.
      const int pick = whole_number(3.0f * rng_next_float()) % 3;
      flow_play_reaction(f, i, clips[pick]);
    }
  }
}

float seq_boss_results(FlowDirector* f, float step) {
  // A boss signal of 2 means the rooftop scene does not apply, and the ordinary results run in its
  // place. It is set by flow_boss_finished with a flag, or by play_checks when the buildings went
  // first.
  if (f->boss_signal == 2) return flow_seq_results(f, step);
  const int n = f->settings.players;
  if (step == 0.0f) {
    sequence_first_call(f);
    const float eye[3] = {4, -55, 78}, look[3] = {-3, 10, 57};
    push_script_camera(f, "Script", eye, look, 1);
    if (n == 1) {
      push_pose(f, 0, 2, 0.0f, 18.0f, 61.5f, FLOW_PI);
    } else {
      push_pose(f, 0, 2, 3.0f, 15.0f, 61.5f, -2.356f);
      push_pose(f, 1, 2, -3.0f, 15.0f, 61.5f, 2.356f);
    }
    push_hud(f, 0);
    push_anim(f, 0, 1, "Ground_Taunt");
    push_control(f, 0, 1, 0);
    f->reaction_count[0] = whole_number(15.0f * rng_next_float());
    // The other players get no opening clip, so they are marked as done at once and start counting
    // down in random_reactions. Player 0 starts counting after its own clip has been reported
    // done.
    for (int i = 1; i < n; i++) {
      f->reaction_done[i] = 1;
      f->reaction_count[i] = whole_number(15.0f * rng_next_float());
    }
    // While roof_hold is set, each call puts the players back on the roof. It is released below
    // once flow_update has brought in roof_flag, and the camera is then handed over.
    f->roof_hold = 1;
    f->roof_camera_moved = 0;
  }
  f->seq_elapsed += step;
  // The flag makes this a single move, since the elapsed time stays past 1.25 for the rest of the
  // scene. The event has a null name and carries just the two points.
  if (f->seq_elapsed >= 1.25f && !f->roof_camera_moved) {
    f->roof_camera_moved = 1;
    FlowEvent* e = push_event(f, FLOW_EV_CAMERA);
    set3(e->p0, -2.61f, -13.75f, 74.4f);
    set3(e->p1, -3.08f, 11.93f, 66.46f);
  }
  static const char* const clips[3] = {"Ground_Taunt", "Ground_Grab_Down", "Ground_Punch_Down"};
  random_reactions(f, clips);
  if (f->roof_hold) {
    if (f->roof_flag) {
      push_camera(f, "TwoTilts", 1.5f);
      f->roof_hold = 0;
    } else if (n == 1) {
      push_pose(f, 0, 0, 0.0f, 18.0f, 61.5f, 0.0f);
    } else {
      push_pose(f, 0, 0, 3.0f, 18.0f, 61.5f, 0.0f);
      push_pose(f, 1, 0, -3.0f, 18.0f, 61.5f, 0.0f);
    }
  }
  return f->seq_poll;
}

float run_builtin(FlowDirector* f, int id, float step) {
  switch (id) {
    case NI_BEGIN_LEVEL:
    case NI_CONTINUE_LEVEL: return seq_level_intro(f, step);
    case NI_BEGIN_BLOCK: return seq_block_intro(f);
    case NI_RESULTS: return flow_seq_results(f, step);
    case NI_SKIP_RESULTS: return seq_skip_results(f);
    case NI_END_BLOCK: return seq_block_outro(f, step);
    case NI_END_LEVEL:
    case NI_END_WORLD: return seq_outro(f, step);
    case NI_BOSS_RESULTS: return seq_boss_results(f, step);
    // An id that is no sequence, such as the finish test, gives 0 and so ends at once instead of
    // holding up the state.
    default: return 0.0f;
  }
}

// Runs the state's sequence when its wait is over; 1 when it ended in this call. The playing
// flag stays set until the next pass finds no sequence.
int run_sequence(FlowDirector* f) {
  if (f->seq_id == NI_NONE) {
    f->seq_playing = 0;
    return 0;
  }
  // The wait may end below 0, and the next one is added to that remainder, so long frames do not
  // slow the polling down. With a wait of 0.25 and frames of 0.1 it goes 0.15, 0.05, -0.05; the
  // sequence runs and the next wait is 0.20.
  f->seq_wait -= f->last_dt;
  if (f->seq_wait > 0.0f) return 0;
  float r = -1.0f;
  int id = f->seq_id;
  if (id == NI_HOST_SCRIPT) {
    if (f->ops.run_script) r = f->ops.run_script(f->ops.ctx, f->seq_name, f->seq_step);
    // A negative answer means that the host has no such script, as does a missing run_script. Any
    // other answer counts as the script's own step, and the built-in sequence is left out.
    if (r < 0.0f) id = f->seq_default_id;
  }
  if (id != NI_HOST_SCRIPT) r = run_builtin(f, id, f->seq_step);
  f->seq_step = r;
  // Steps this small end the sequence. The id is cleared here, so the next pass takes the first
  // branch and drops seq_playing.
  if (r <= 0.001f) {
    f->seq_id = NI_NONE;
    return 1;
  }
  f->seq_wait += r;
  return 0;
}

// ---- states ----

// The block just played (the current one) is the level's last, or the level moves on to its next
// block: what the move replaces is kept until another block is named.
void results_move_on(FlowDirector* f, int leaving) {
  f->results_move.valid = 0;
  f->level_finished = on_last_block(f);
  if (!f->level_finished) {
    // The copy must be taken before the move and stored after it, because flow_next_block
    // overwrites these fields and also clears results_move.valid.
    const FlowBlockMove from = keep_block(f);
    flow_next_block(f, leaving);
    f->results_move = from;
    f->results_move.valid = 1;
  }
  // Bit 2 says that the par score was reached, bit 8 that the host reports its reveals as done and
  // bit 1 that the level is finished. They are the same three bits flow_set_values lets in, 1 + 2
  // + 8 = 0xb.
  if (f->level_finished && f->total_score >= f->par_score) f->result_flags |= 2u;
  if (f->ops.reveals_done && f->ops.reveals_done(f->ops.ctx)) f->result_flags |= 8u;
  f->level_complete = f->level_finished;
  if (f->level_finished) f->result_flags |= 1u;
}

void block_results(FlowDirector* f) {
  const int n = f->settings.players;
  if (f->playing) {
    f->play_end = (float)f->clock;
    const int elapsed = whole_number(f->play_end - f->play_start);
    int bonus = 0;
    // The best paid row whose threshold lies above the elapsed seconds wins, whatever the order of
    // the rows. With (60, 500) and (90, 200), 75 seconds earn 200, and exactly 60 seconds no
    // longer earn the 500. A threshold of 0 marks an unused row.
    for (int r = 0; r < FLOW_BONUS_ROWS; r++)
      if (f->bonus_threshold[r] != 0 && f->bonus_threshold[r] > elapsed && f->bonus_points[r] > bonus)
        bonus = f->bonus_points[r];
    f->time_bonus = bonus;
  }
  if (f->settings.mode == FLOW_MODE_TIMED_RUN) {
    // Time not used is carried over, since flow_next_block adds the next limit to it. With 120
    // seconds allowed and 80 played, 40 remain, and a next limit of 90 gives 130. This must come
    // before play_start and play_end are cleared.
    f->time_allowed = std::fmax(0.0f, f->time_allowed - (f->play_end - f->play_start));
  } else if (f->settings.mode == FLOW_MODE_CAMPAIGN) {
    // Whole division drops the remainder: a bonus of 1000 among three players gives 333 each. The
    // shares go in before the totals are read below, so they count towards the accumulated scores
    // and the block's leader.
    const int share = f->time_bonus / n;
    for (int i = 0; i < n; i++) flow_add_score(f, i, 4, share);
  }
  f->play_start = f->play_end = 0.0f;
  f->playing = 0;
  f->block_leader = f->level_winner = f->match_winner = -1;

  int best = 0, best_player = -1, tied = 0;
  // A higher total clears an earlier tie: 300, 300, 500 makes player 2 the leader, while 500, 500,
  // 300 leaves none. If nobody scored there is no leader either.
  for (int i = 0; i < n; i++) {
    const int32_t total = f->player_records[i].score[FLOW_SCORE_TOTAL];
    f->player_records[i].accumulated = whole_sum(f->player_records[i].accumulated, total);
    f->total_score = whole_sum(f->total_score, total);
    if (total > best) {
      best = total;
      best_player = i;
      tied = 0;
    } else if (total == best && best > 0) {
      tied = 1;
    }
  }
  f->block_leader = (best_player >= 0 && !tied) ? best_player : -1;
  if (f->block_leader >= 0) {
    FlowPlayerRecord* r = &f->player_records[f->block_leader];
    r->blocks_won++;
    // The number of blocks needed falls with the number of players: four for two players, two for
    // four. flow_blocks_to_win reports the same figure, so the two must change together.
    if (r->blocks_won >= 6 - n) {
      const int before = r->levels_won++;
      f->level_winner = f->block_leader;
      // The count before this win is compared, so with 7 levels and two players the limit is 6 / 2
      // = 3 and the fourth level won takes the match. flow_levels_to_win gives that 4.
      if (before >= (f->settings.level_count - 1) / n) f->match_winner = f->block_leader;
    }
  }

  for (int i = 0; i < n; i++) {
    if (!f->waiting[i] && f->health[i] > 0.0f) continue;
    int total = 0;
    // Summed afresh for each player, because reviving an earlier one may just have spent the last
    // continue.
    for (int k = 0; k < n; k++) total += f->continues[k];
    if (f->settings.mode == FLOW_MODE_CAMPAIGN) {
      int giver = i;
      // A player without continues borrows from the one who has most, the lowest index among
      // equals. If player 0 has none and player 1 has two, player 1 pays and keeps one.
      if (f->continues[i] <= 0) {
        giver = -1;
        for (int k = 0; k < n; k++)
          if (giver < 0 || f->continues[k] > f->continues[giver]) giver = k;
      }
      if (total == 0) {
        // Nobody in the campaign can pay, so the player stays out of the next block: still
        // waiting, at health 0 and without a revive event. The other modes revive without charging
        // anyone.
        f->waiting[i] = 1;
        f->health[i] = 0.0f;
        continue;
      }
      if (giver >= 0 && f->continues[giver] > 0) f->continues[giver]--;
    }
    f->waiting[i] = 0;
    f->health[i] = FLOW_HEALTH_UNKNOWN;
    FlowEvent* e = push_event(f, FLOW_EV_REVIVE, i);
    e->a = 0;
  }

  results_move_on(f, 1);
}

int results_kind_of_block(FlowDirector* f) {
  switch (f->settings.mode) {
    case FLOW_MODE_CAMPAIGN:
      // This has to follow results_move_on: saved_block then names the block the level goes on at,
      // and a continue after a later game over starts there instead of at the block already
      // played.
      f->restart_block = f->saved_block;
      std::memcpy(f->saved_continues, f->continues, sizeof f->continues);
      if (f->level_finished && f->settings.level_index == f->settings.level_count - 1) f->campaign_finished = 1;
      return RESULTS_CAMPAIGN;
    case FLOW_MODE_TIMED_RUN: return RESULTS_TIMED_RUN;
    default: return RESULTS_BLOCK;
  }
}

void open_results(FlowDirector* f, int kind) {
  // The old choice is dropped and the timeout starts from zero, so an answer given to earlier
  // results, or before these opened, cannot close them.
  f->choice = 0;
  f->results_kind = kind;
  f->choice_timer = 0.0f;
  push_event(f, FLOW_EV_RESULTS)->a = kind;
}

// Entry actions; 1 when the state is done at once.
int enter_state(FlowDirector* f, int state) {
  switch (state) {
    case FLOW_LOADED:
      f->level_complete = f->choice4_taken = f->choice3_taken = f->campaign_finished = 0;
      f->weapons_allowed = 1;
      return 0;
    case FLOW_LEVEL_INTRO: {
      // A level that begins past its first block gets the continue intro: with block_start 0 and
      // current_block 2 the name is "ContinueLevelNI".
      const char* name = f->block_start < f->current_block ? "ContinueLevelNI" : "BeginLevelNI";
      begin_sequence(f, name);
      if (f->seq_id == NI_NONE) {
        // Nothing would ever end this intro: go on without it.
        std::printf("flow: no level intro sequence \"%s\", going on\n", f->seq_name);
        return 1;
      }
      return 0;
    }
    case FLOW_BLOCK_INTRO:
      begin_sequence(f, "BeginBlockNI");
      f->weapons_allowed = 1;
      return f->seq_id == NI_NONE;
    case FLOW_PLAY:
      f->finish_id = flow_resolve_sequence(f, "IsBlockFinished", 0, f->finish_name);
      f->finish_default_id = NI_IS_BLOCK_FINISHED;
      f->boss_fallback_told = 0;
      if (f->finish_id == NI_NONE) {
        // Nothing would end this block but its clock, which need not run: its buildings do.
        std::printf("flow: finish test \"%s\" of block %s names none, the block ends with its buildings\n",
                    f->finish_name, block_name_at(f, f->current_block) ? block_name_at(f, f->current_block) : "-");
        f->finish_id = NI_IS_BLOCK_FINISHED;
      }
      f->play_start = (float)f->clock;
      f->play_end = 0.0f;
      f->time_bonus = 0;
      f->playing = 1;
      // The sequences since the block move may have drawn random numbers, so the seeds are set
      // again right before play.
      reseed_if_self_running(f);
      return 0;
    case FLOW_RESULTS: {
      block_results(f);
      open_results(f, results_kind_of_block(f));
      // The results may already have moved on. One block back is then the block just played; when
      // the level finished there was no move, and the current block is still that one.
      f->seq_id = flow_resolve_sequence(f, "ResultsNI", f->level_finished ? 0 : 1, f->seq_name);
      f->seq_default_id = NI_RESULTS;
      f->seq_playing = f->seq_id != NI_NONE;
      f->seq_step = f->seq_wait = 0.0f;
      f->weapons_allowed = 0;
      return f->seq_id == NI_NONE;
    }
    case FLOW_GAME_OVER:
      open_results(f, RESULTS_GAME_OVER);
      // The built-in table has no sequence of this name. Without one from the data nothing runs
      // and the state waits for a choice, which is why it does not report itself done as the other
      // states do.
      begin_sequence(f, "GameOverNI");
      f->weapons_allowed = 0;
      return 0;
    case FLOW_BLOCK_OUTRO:
      begin_sequence(f, "EndBlockNI");
      return f->seq_id == NI_NONE;
    case FLOW_LEVEL_OUTRO:
      open_results(f, is_king(f->settings.mode) ? RESULTS_KING_LEVEL_END : RESULTS_LEVEL_END);
      begin_sequence(f, "EndLevelNI");
      return f->seq_id == NI_NONE;
    case FLOW_WORLD_OUTRO:
      open_results(f, is_king(f->settings.mode) ? RESULTS_KING_WORLD_END : RESULTS_WORLD_END);
      begin_sequence(f, "EndWorldNI");
      return f->seq_id == NI_NONE;
    case FLOW_END:
      end_flow(f, 0, -1);
      return 0;
    default: return 0;
  }
}

float time_left(const FlowDirector* f) {
  // Outside play the end time stands in for the clock. Both times are 0 between blocks, so the
  // whole time allowed is shown until play starts.
  const double now = f->playing ? f->clock : (double)f->play_end;
  return std::fmax(0.0f, f->time_allowed - (float)(now - (double)f->play_start));
}

// The play state's checks; 1 when play is over.
int play_checks(FlowDirector* f) {
  int finished = 0;
  int id = f->finish_id;
  if (id == NI_HOST_SCRIPT) {
    const float r = f->ops.run_script ? f->ops.run_script(f->ops.ctx, f->finish_name, 0.0f) : -1.0f;
    // A positive answer finishes the block, 0 means not yet and a negative one hands over to the
    // built-in test. After a 0 the clock and the continues are still checked below.
    if (r > 0.0f) return 1;
    if (r == 0.0f) id = NI_NONE;
    else id = f->finish_default_id;
  }
  switch (id) {
    case NI_NONE: break;
    case NI_BOSS_FINISHED:
      // A boss signal that nothing of the block can send any more is not waited for.
      if (!f->boss_signal && f->boss_signal_lost && !f->boss_fallback_told) {
        std::printf("flow: finish test \"%s\" of block %s waits on a boss signal nothing sends, the block ends "
                    "with its buildings\n",
                    f->finish_name, block_name_at(f, f->current_block) ? block_name_at(f, f->current_block) : "-");
        f->boss_fallback_told = 1;
      }
      // Here both conditions must hold: the boss is finished, or cannot be, and no building is
      // left.
      finished = (f->boss_signal || f->boss_signal_lost) && f->buildings_left <= 0;
      break;
    case NI_BOSS_FINISHED_EITHER:
      // Either event ends the block, and the signal records which came first. If the buildings
      // went, it becomes 2 and seq_boss_results shows the ordinary results; a 1 sent by the host
      // leads to the rooftop.
      if (f->buildings_left <= 0) f->boss_signal = 2;
      finished = f->boss_signal != 0;
      break;
    default: finished = f->buildings_left <= 0; break;
  }
  if (finished) return 1;
  if (f->clock_active && time_left(f) <= 0.0f) {
    // Time running out ends the game on the level's last block, and in a timed run on any block.
    // Elsewhere the block closes with its results and the level moves on.
    f->game_over = on_last_block(f) || f->settings.mode == FLOW_MODE_TIMED_RUN;
    push_event(f, FLOW_EV_TIME_UP)->a = f->game_over;
    return 1;
  }
  const uint32_t both = FLOW_CHEAT_SELF_RUNNING | FLOW_CHEAT_SKIP_TO_LAST;
  // With both cheats set, each block before the last ends as soon as its first checks have run.
  if ((f->settings.cheat_flags & both) == both && !on_last_block(f)) return 1;
  if (f->settings.mode == FLOW_MODE_CAMPAIGN && !f->game_over) {
    int down = 0, left = 0;
    for (int i = 0; i < f->settings.players; i++) {
      if (f->health[i] <= 0.0f) down++;
      left += f->continues[i];
    }
    // The campaign is lost when the continues of all players together cannot revive everyone who
    // is down. Two down with one continue left is a game over; one down with one left is not.
    if (left < down) {
      f->game_over = 1;
      return 1;
    }
  }
  return 0;
}

void reset_continues(FlowDirector* f) {
  for (int32_t& c : f->continues) c = FLOW_START_CONTINUES;
}

// Only the next state is requested here. flow_run_states enters it on its next pass, so each state
// gets a pass of its own and its FLOW_EV_STATE.
void exit_state(FlowDirector* f, int state) {
  const int mode = f->settings.mode;
  switch (state) {
    case FLOW_LOADED: f->requested_state = FLOW_LEVEL_INTRO; break;
    case FLOW_LEVEL_INTRO: f->requested_state = FLOW_BLOCK_INTRO; break;
    case FLOW_BLOCK_INTRO: f->requested_state = FLOW_PLAY; break;
    case FLOW_PLAY:
      if (mode == FLOW_MODE_DEMO) end_flow(f, 2, f->ended_by_skip);
      else f->requested_state = f->game_over ? FLOW_GAME_OVER : FLOW_RESULTS;
      break;
    case FLOW_RESULTS:
      for (int i = 0; i < f->settings.players; i++) {
        // The block's scores are kept until now because the results show them and flow_seq_results
        // ranks the players by them. The accumulated totals were added up in block_results and
        // stay.
        std::memset(f->player_records[i].score, 0, sizeof f->player_records[i].score);
        std::memset(f->player_records[i].count, 0, sizeof f->player_records[i].count);
      }
      if (f->choice3_taken || f->choice4_taken) {
        end_flow(f, 0, -1);
      } else if (mode == FLOW_MODE_TIMED_RUN && f->level_finished) {
        f->level_complete = 0;
        end_flow(f, 0, -1);
      } else if (f->level_finished) {
        f->requested_state = FLOW_LEVEL_OUTRO;
      } else if (is_king(mode) && f->level_winner >= 0) {
        f->requested_state = FLOW_LEVEL_OUTRO;
      } else if (is_king(mode) && f->block_leader < 0) {
        // A tie: the block just played comes again after a level intro.
        f->current_block = f->previous_block - 1;
        // flow_next_block steps forward by one before it does anything else, hence the start one
        // below. With block 2 just played, current_block goes from 3 to 1 and then to 2.
        flow_next_block(f, 1);
        f->requested_state = FLOW_LEVEL_INTRO;
      } else {
        f->requested_state = FLOW_BLOCK_OUTRO;
      }
      break;
    case FLOW_GAME_OVER:
      if (f->choice3_taken) {
        if (mode == FLOW_MODE_TIMED_RUN) {
          f->saved_block = 0;
        } else {
          f->saved_block = f->restart_block;
          reset_continues(f);
        }
        end_flow(f, 0, -1);
      } else if (f->choice4_taken) {
        f->saved_block = f->restart_block;
        reset_continues(f);
        end_flow(f, 0, -1);
      } else {
        f->play_start = f->play_end = 0.0f;
        f->playing = 0;
        int start;
        if (mode == FLOW_MODE_TIMED_RUN) {
          for (int i = 0; i < f->settings.players; i++) f->continues[i] = 1;
          f->saved_block = 0;
          flow_clear_block_scores(f);
          start = f->block_start;
        } else {
          f->saved_block = f->restart_block;
          reset_continues(f);
          flow_clear_block_scores(f);
          // The later of the two, so that a saved position before the level's first block does not
          // start the level too early.
          start = f->block_start > f->saved_block ? f->block_start : f->saved_block;
        }
        f->game_over = 0;
        // The scores must already be cleared here: that also sets time_allowed to 0, and in a
        // timed run flow_next_block adds the block's limit to whatever is left in it.
        f->current_block = start - 1;
        flow_next_block(f, 1);
        for (int i = 0; i < f->settings.players; i++) {
          // The value 1 tells this revival, after a game over, from the one between blocks, which
          // carries 0.
          push_event(f, FLOW_EV_REVIVE, i)->a = 1;
          f->waiting[i] = 0;
          f->health[i] = FLOW_HEALTH_UNKNOWN;
        }
        f->requested_state = FLOW_LEVEL_INTRO;
      }
      break;
    case FLOW_BLOCK_OUTRO: f->requested_state = FLOW_BLOCK_INTRO; break;
    case FLOW_LEVEL_OUTRO:
      if (mode == FLOW_MODE_KING_WORLD) {
        if (f->match_winner >= 0) {
          f->requested_state = FLOW_WORLD_OUTRO;
        } else {
          // The next level begins at its own first block. The director does not load it: the end
          // event carries 1 and the new level index, and the flow stands halted until a city is
          // loaded.
          f->saved_block = 0;
          f->settings.level_index++;
          f->level_complete = 1;
          end_flow(f, 1, f->settings.level_index);
        }
      } else if (mode == FLOW_MODE_CAMPAIGN && f->campaign_finished) {
        f->requested_state = FLOW_WORLD_OUTRO;
      } else {
        end_flow(f, 0, -1);
      }
      break;
    case FLOW_WORLD_OUTRO:
      // A finished world is reported through flow_choice4_taken as well, just as if choice 4 had
      // been made.
      f->choice4_taken = 1;
      end_flow(f, 0, -1);
      break;
    default: break;
  }
}

}  // namespace

// ---- record, city and block loading ----

FlowDirector* flow_create(const FlowHostOps* ops, const FlowStartSettings* settings) {
  // The memory is zeroed, so every field not set below starts at 0 or null. The caller owns the
  // result and gives it back with flow_destroy.
  FlowDirector* f = (FlowDirector*)std::calloc(1, sizeof(FlowDirector));
  if (!f) return nullptr;
  if (ops) f->ops = *ops;
  if (settings) {
    f->settings = *settings;
  } else {
    f->settings.mode = FLOW_MODE_CAMPAIGN;
    f->settings.players = 1;
  }
  FlowStartSettings* s = &f->settings;
  if (s->players < 1 || s->players > FLOW_MAX_PLAYERS) s->players = 1;
  // A game made up entirely of bots is allowed in a demo or a self-running game. In a campaign,
  // two bots for two players are set to none, while one bot for two players stays.
  if (s->bots < 0 || s->bots > s->players ||
      (s->bots == s->players && s->mode != FLOW_MODE_DEMO && !(s->cheat_flags & FLOW_CHEAT_SELF_RUNNING)))
    s->bots = 0;
  if (s->level_count <= 0) s->level_count = 7;
  f->saved_block = s->start_block;
  f->results_kind = RESULTS_NONE;
  f->block_leader = f->level_winner = f->match_winner = -1;
  f->current_block = f->previous_block = -1;
  f->weapons_allowed = 1;
  for (int i = 0; i < FLOW_MAX_PLAYERS; i++) {
    f->player_records[i].levels_won = s->levels_won[i];
    f->health[i] = FLOW_HEALTH_UNKNOWN;
    if (s->mode == FLOW_MODE_DEMO && i < s->players) f->continues[i] = FLOW_START_CONTINUES;
  }
  return f;
}

void flow_destroy(FlowDirector* flow) { std::free(flow); }

// The time limit and the bonus thresholds from the data, whole seconds, are held within
// DATA_SECONDS_MAX: the clock, the time allowed over a level's blocks and the results' whole
// seconds made of them stay far inside the int range.
static const int32_t FLOW_DATA_SECONDS = whole_number(DATA_SECONDS_MAX);

// A first or last block of the level from the data: a position in the block list, one far
// outside it kept at FLOW_BLOCK_POSITION_LIMIT (it names no block either way), so that the
// block steps and the level's span stay within the whole numbers.
static int32_t block_position(PropertySet world_data, const char* key, int32_t fallback) {
  return props_find_within(world_data, key, fallback, -FLOW_BLOCK_POSITION_LIMIT, FLOW_BLOCK_POSITION_LIMIT);
}

int flow_load_city(FlowDirector* f, const char* city) {
  if (!f || !city) return -1;
  std::snprintf(f->city_name, sizeof f->city_name, "%s", city);
  f->world_data = PropertySet{nullptr, 0};
  if (f->ops.find_set_in_file) {
    char file[48];
    std::snprintf(file, sizeof file, "%s_Props", f->city_name);
    f->ops.find_set_in_file(&f->world_data, f->ops.ctx, file, "WorldData");
  }
  f->block_count = 0;
  if (f->world_data.offset) {
    const PropertySet list = props_find_set(props_find_set(f->world_data, "BlockData"), "BlockList");
    Property items[FLOW_MAX_BLOCKS];
    const uint32_t n = list.offset ? props_list_kind2(list, items, FLOW_MAX_BLOCKS) : 0;
    for (uint32_t i = 0; i < n; i++) {
      const char* name = props_value_string(list, items[i]);
      // An entry that is not a string is left out and the later ones move up, so block positions
      // count names, not list entries. The names are not copied: the property data must stay
      // loaded as long as the director uses them.
      if (name) f->block_names[f->block_count++] = name;
    }
    // Without a "BlockEnd" the level ends at the third block from the end: with 10 names that is
    // index 7.
    const int32_t end_default = f->block_count - 3;
    f->block_end = block_position(f->world_data, "BlockEnd", end_default);
    f->block_start = block_position(f->world_data, "BlockStart", 0);
    // Points as the score totals take them: within the int range, where the sums stop.
    f->par_score = props_find_within(f->world_data, "ParScore", 0, INT32_MIN, INT32_MAX);
  } else {
    f->block_end = f->block_count - 3;
    f->block_start = 0;
    f->par_score = 0;
  }
  f->current_block = f->previous_block = -1;
  // Both tables go by position in the block list, so answers about another city's blocks would
  // mean nothing here.
  std::memset(f->refused, 0, sizeof f->refused);
  std::memset(f->load_asked, 0, sizeof f->load_asked);
  f->results_move = FlowBlockMove{};
  // This must be cleared before flow_run_states below, which returns at once while the flow is
  // halted. The state runs even when no data was found; the return value tells the caller.
  f->halted = 0;
  f->boss_signal = 0;
  f->total_score = 0;
  f->result_flags = 0;
  f->requested_state = FLOW_LOADED;
  flow_run_states(f);
  return (!f->world_data.offset || f->block_count == 0) ? -1 : 0;
}

void flow_restart(FlowDirector* f) {
  if (!f) return;
  clear_score_tables(f);
  f->time_allowed = 0.0f;
  reset_counters_by_mode(f);
  // A saved position from the settings or an earlier game counts when it lies past the level's
  // first block: with 0 and 4 the level starts at 4. One is taken off because flow_next_block adds
  // it again.
  const int from = f->block_start > f->saved_block ? f->block_start : f->saved_block;
  f->current_block = from - 1;
  flow_next_block(f, 0);
  if (f->settings.mode == FLOW_MODE_CAMPAIGN) {
    f->restart_block = f->saved_block;
    std::memcpy(f->saved_continues, f->continues, sizeof f->continues);
  }
  clear_score_tables(f);
  // This state has no entry or exit action of its own. Passing through it queues its state event
  // and makes it current, so the level intro requested below counts as a change even if the flow
  // was already in one.
  f->requested_state = FLOW_RESTARTED;
  flow_run_states(f);
  f->requested_state = FLOW_LEVEL_INTRO;
}

void flow_next_block(FlowDirector* f, int leaving) {
  if (!f) return;
  reseed_if_self_running(f);
  f->results_move.valid = 0;
  f->previous_block = f->current_block;
  f->current_block++;
  // A block of the list without a definition cannot be loaded: the level goes on with the next
  // block that has one. A block the host refused is passed over the same way (the host said so).
  for (const char* name; (name = block_name_at(f, f->current_block)) && !block_playable(f, f->current_block);
       f->current_block++)
    if (!block_defined(f, f->current_block))
      std::printf("flow: block %s has no definition in %s: the level goes on without it\n", name, f->city_name);
  // Taken after the skipping, so the saved position names the block really reached, or the first
  // position past the list when none was left.
  f->saved_block = f->current_block;
  // The data below may give no bonus or limit for this block, so what the last block left must go
  // first.
  f->bonus_window = 0.0f;
  f->clock_visible = 0;
  std::memset(f->bonus_threshold, 0, sizeof f->bonus_threshold);
  std::memset(f->bonus_points, 0, sizeof f->bonus_points);
  f->time_limit = 0.0f;
  f->play_start = 0.0f;

  PropertySet def, parent;
  block_sets(f, f->current_block, &def, &parent);
  const PropertySet def_bonus = def.offset ? props_find_set(def, "TimeBonus") : PropertySet{nullptr, 0};
  const PropertySet parent_bonus = parent.offset ? props_find_set(parent, "TimeBonus") : PropertySet{nullptr, 0};
  if (def_bonus.offset || parent_bonus.offset) {
    PropertySet bonus_def = def_bonus.offset ? props_find_set(def_bonus, "BonusDef") : PropertySet{nullptr, 0};
    // The parent set fills in part by part: a block may bring its own rules and still take its
    // "BonusDef" from the parent, or the other way round.
    if (!bonus_def.offset && parent_bonus.offset) bonus_def = props_find_set(parent_bonus, "BonusDef");
    if (bonus_def.offset) {
      Property values[FLOW_BONUS_VALUES];
      const uint32_t n = props_list_kind2(bonus_def, values, FLOW_BONUS_VALUES);
      // The values come in pairs of threshold and points, and an odd last one is ignored: five
      // values make two rows.
      const uint32_t rows = n / 2 < (uint32_t)FLOW_BONUS_ROWS ? n / 2 : (uint32_t)FLOW_BONUS_ROWS;
      for (uint32_t r = 0; r < rows; r++) {
        f->bonus_threshold[r] = props_value_within(values[2 * r], -FLOW_DATA_SECONDS, FLOW_DATA_SECONDS, 0);
        f->bonus_points[r] = props_value_within(values[2 * r + 1], INT32_MIN, INT32_MAX, 0);
        // The window is the largest threshold read, also when every threshold is below zero.
        if (r == 0 || (float)f->bonus_threshold[r] > f->bonus_window) f->bonus_window = (float)f->bonus_threshold[r];
      }
    }
    const int mode = f->settings.mode;
    const char* sub = mode == FLOW_MODE_CAMPAIGN ? "Campaign"
                      : is_king(mode)            ? "King"
                      : mode == FLOW_MODE_TIMED_RUN ? "TimedRun"
                                                    : nullptr;
    if (sub) {
      PropertySet rules = def_bonus.offset ? props_find_set(def_bonus, sub) : PropertySet{nullptr, 0};
      if (!rules.offset && parent_bonus.offset) rules = props_find_set(parent_bonus, sub);
      if (rules.offset) {
        f->time_limit = (float)props_find_within(rules, "TimeLimit", whole_number(f->time_limit), -FLOW_DATA_SECONDS,
                                                 FLOW_DATA_SECONDS);
        f->clock_visible = props_find_whole(rules, "ClockVisible", f->clock_visible) != 0;
      }
    }
    if (mode == FLOW_MODE_DEMO) {
      // A demo block lasts at most a minute: a limit of 45 stays 45, while 90 or none gives 60.
      f->time_allowed = (f->time_limit != 0.0f && f->time_limit < 60.0f) ? f->time_limit : 60.0f;
      f->clock_active = 1;
      f->clock_visible = 0;
    } else if (mode == FLOW_MODE_TIMED_RUN) {
      // Added to, not replaced: what was left over from the last block is still in time_allowed.
      f->time_allowed += f->time_limit;
      f->clock_active = 1;
    } else {
      f->clock_active = f->time_limit >= 1.0f;
      f->time_allowed = f->time_limit;
      // Without a limit of at least a second the clock ends nothing, but the largest bonus
      // threshold is counted down on display instead. flow_bonus_time_over tells when it has
      // passed.
      if (f->time_limit < 1.0f) {
        f->time_limit = f->time_allowed = f->bonus_window;
        f->clock_visible = 1;
      }
    }
  }
  const char* name = block_name_at(f, f->current_block);
  // Queued even when the level has run past its list; the name is null then, and the host must
  // expect that.
  FlowEvent* e = push_event(f, FLOW_EV_BLOCK);
  e->a = f->current_block;
  e->b = leaving;
  e->name = name;
  if (f->ops.block_begun) f->ops.block_begun(f->ops.ctx, name);
}

int flow_refuse_block(FlowDirector* f) {
  if (!f) return FLOW_REFUSED_NONE_LEFT;
  const int refused = f->current_block;
  if (refused < 0 || refused >= f->block_count || refused >= FLOW_MAX_BLOCKS) return FLOW_REFUSED_NONE_LEFT;
  f->refused[refused] = 1;
  if (f->results_move.valid && f->current_state == FLOW_RESULTS) {
    // The results named it: they move on again from the block just played. Results still open
    // open again with what that changed; results that ended at once (a sequence that skips
    // them, or none) take their way out again, to the level's end when it finishes here.
    back_to_block(f, f->results_move);
    // The decision is made again with the refused block out of the running. block_results is not
    // repeated, so scores, continues and blocks won are not counted twice.
    results_move_on(f, 0);
    const int kind = results_kind_of_block(f);
    if (f->requested_state == FLOW_RESULTS) open_results(f, kind);
    else exit_state(f, FLOW_RESULTS);
    return f->level_finished ? FLOW_REFUSED_FINISHED : FLOW_REFUSED_GOES_ON;
  }
  // A restart or a continue named it: the level goes on at its next block, which a continue
  // also restarts at.
  if (on_last_block(f)) return FLOW_REFUSED_NONE_LEFT;
  const int previous = f->previous_block;
  flow_next_block(f, 0);
  // flow_next_block has just set this to the refused block, which was not played. Putting the old
  // value back keeps the questions about the last block played right.
  f->previous_block = previous;
  if (f->settings.mode == FLOW_MODE_CAMPAIGN && f->restart_block == refused) f->restart_block = f->saved_block;
  return FLOW_REFUSED_GOES_ON;
}

void flow_clear_block_scores(FlowDirector* f) {
  if (!f) return;
  clear_score_tables(f);
  f->time_allowed = 0.0f;
  // Continues and wins start over only when the level goes back to the first block; from a later
  // one they carry on.
  if (f->saved_block == 0) reset_counters_by_mode(f);
}

void flow_set_values(FlowDirector* f, int32_t total, uint32_t flags) {
  if (!f) return;
  f->total_score = total;
  f->result_flags = flags & 0xbu;
}

void flow_set_choice_timeout(FlowDirector* f, float seconds) {
  if (f) f->choice_timeout = seconds;
}

// ---- state machine ----

void flow_update(FlowDirector* f, float dt, const FlowWorldInfo* info) {
  if (!f) return;
  f->last_dt = dt;
  f->clock += (double)dt;
  // Without fresh information the last known health, buildings and flags stay in force.
  if (info) {
    for (int i = 0; i < f->settings.players; i++) f->health[i] = info->health[i];
    f->buildings_left = info->buildings_left;
    f->roof_flag = info->roof_flag;
    f->boss_signal_lost = info->boss_signal_lost;
  }
  // The timer runs only until something is chosen. On timeout a game over takes choice 2 and other
  // results choice 1, and flow_run_states below acts on it in this same call.
  if (f->results_kind >= 0 && f->choice_timeout > 0.0f && f->choice == 0) {
    f->choice_timer += dt;
    if (f->choice_timer >= f->choice_timeout) f->choice = f->results_kind == RESULTS_GAME_OVER ? 2 : 1;
  }
  flow_run_states(f);
}

void flow_run_states(FlowDirector* f) {
  if (!f || f->halted) return;
  int done = 0;
  // One pass enters at most one state: enter it if it is new, run its sequence, test for its end
  // and request the next. A sequence of several states that end at once therefore takes as many
  // passes.
  if (f->requested_state != f->current_state) {
    const int state = f->requested_state;
    push_event(f, FLOW_EV_STATE)->a = state;
    done = enter_state(f, state);
    f->current_state = state;
    if (f->halted) return;
  }
  if (run_sequence(f)) done = 1;
  if (f->current_state == FLOW_PLAY && play_checks(f)) done = 1;
  const int s = f->current_state;
  if (s == FLOW_RESULTS || s == FLOW_GAME_OVER || s == FLOW_LEVEL_OUTRO || s == FLOW_WORLD_OUTRO) {
    // A choice from 1 to 4 closes the results even while their sequence still runs. Choices 3 and
    // 4 are also remembered, because open_results resets choice and exit_state decides by these
    // flags.
    if (f->choice >= 1 && f->choice <= 4) done = 1;
    if (f->choice == 3) f->choice3_taken = 1;
    if (f->choice == 4) f->choice4_taken = 1;
    if (done) f->results_kind = RESULTS_NONE;
  }
  // The range test relies on the state constants being in order from the level intro to the world
  // outro. Skipping ends the flow here directly, without the state's exit action.
  if (f->skip_pressed && f->settings.mode == FLOW_MODE_DEMO && f->requested_state >= FLOW_LEVEL_INTRO &&
      f->requested_state <= FLOW_WORLD_OUTRO) {
    f->requested_state = f->current_state = FLOW_PLAY;
    f->ended_by_skip = 1;
    end_flow(f, 2, 1);
    return;
  }
  if (!done) return;
  exit_state(f, s);
}

int32_t flow_resolve_sequence(FlowDirector* f, const char* name, int back, char* out_name) {
  static const char* const TABLE[9] = {"BeginLevelNI",    "ContinueLevelNI", "BeginBlockNI",
                                       "ResultsNI",       "SkipResultsNI",   "EndBlockNI",
                                       "EndLevelNI",      "EndWorldNI",      "IsBlockFinished"};
  if (!name) name = "";
  if (f && f->world_data.offset) {
    PropertySet def, parent;
    // Back from the current block: the block just played, which is the one the flow last
    // moved on from.
    const int i = back > 0 && f->previous_block >= 0 ? f->previous_block : f->current_block - back;
    block_sets(f, i, &def, &parent);
    const char* found = def.offset ? props_find_string(def, name) : nullptr;
    // The block's own definition goes before the level's set, and the parent set is not searched.
    // When neither names anything, the key itself is looked up as a built-in name.
    if (!found) found = props_find_string(f->world_data, name);
    if (found) name = found;
  }
  if (out_name) std::snprintf(out_name, FLOW_SEQ_NAME_SIZE, "%s", name);
  const char* tail = name;
  const char* sep = std::strstr(name, "::");
  if (sep) {
    tail = sep + 2;
    // The boss test is recognised under any prefix: "NewYork::isBossBlockFinished" ends on either
    // event, and the same name under another prefix needs both. The length of 7 keeps out longer
    // prefixes that merely begin with NewYork.
    if (same_name(tail, "isBossBlockFinished"))
      return (sep - name == 7 && starts_with_nocase(name, "NewYork")) ? NI_BOSS_FINISHED_EITHER : NI_BOSS_FINISHED;
    // Names under "Levels::" go on to the table with the prefix cut off. Any other prefix belongs
    // to a script of the host, apart from the one built-in boss scene.
    if (!starts_with_nocase(name, "Levels::"))
      return same_name(name, "NewYork::BossResultsNI") ? NI_BOSS_RESULTS : NI_HOST_SCRIPT;
  }
  // The position plus one is the id, so the NI_ values of these nine must run from 1 to 9 in the
  // order of TABLE. "Levels::BeginBlockNI" is found at index 2 and gives 3.
  for (int i = 0; i < 9; i++)
    if (same_name(tail, TABLE[i])) return i + 1;
  return NI_NONE;
}

void flow_play_reaction(FlowDirector* f, int player, const char* clip) {
  if (!f) return;
  if (player == -1) {
    for (int i = 0; i < f->settings.players; i++) flow_play_reaction(f, i, clip);
    return;
  }
  if (!valid_player(player)) return;
  push_anim(f, player, 1, clip);
  push_control(f, player, 1, 0);
  // Cleared with every new clip; the host sets it again through flow_reaction_done when the clip
  // has ended.
  f->reaction_done[player] = 0;
}

float flow_seq_results(FlowDirector* f, float step) {
  if (!f) return 0.0f;
  const int n = f->settings.players;
  if (step == 0.0f) {
    sequence_first_call(f);
    int order[FLOW_MAX_PLAYERS] = {0, 1, 2, 3};
    // Sorts the player indices by total, highest first: totals of 200, 500 and 300 give the order
    // 1, 2, 0. The starting order lists four indices and must grow with FLOW_MAX_PLAYERS.
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++)
        if (f->player_records[order[j]].score[FLOW_SCORE_TOTAL] > f->player_records[order[i]].score[FLOW_SCORE_TOTAL]) {
          const int t = order[i];
          order[i] = order[j];
          order[j] = t;
        }
    const float eye1[3] = {20, -75, 2}, look1[3] = {5, -33, 8};
    push_script_camera(f, "Script", eye1, look1, 1);
    push_place(f, order[0], 1, 13.0f, -42.0f, 0.0f, FLOW_PI);
    push_control(f, order[0], 1, 0);
    if (n >= 2) {
      push_place(f, order[1], 1, 5.0f, -38.0f, 0.0f, 2.356f);
      push_control(f, order[1], 1, 0);
    }
    if (n >= 3) {
      push_pose(f, order[1], 0, 3.0f, -38.0f, 0.0f, 0.0f);
      const float eye[3] = {25, -73, 2}, look[3] = {0, -33, 8};
      push_script_camera(f, "Script", eye, look, 0);
      push_place(f, order[2], 1, -12.0f, -32.0f, 0.0f, 3.927f);
      push_control(f, order[2], 1, 0);
    }
    if (n >= 4) {
      const float eye[3] = {28, -73, 2}, look[3] = {-2.5f, -33, 8};
      push_script_camera(f, "Script", eye, look, 0);
      push_place(f, order[3], 1, -28.0f, -24.0f, 0.0f, 3.927f);
      push_control(f, order[3], 1, 0);
    }
    for (int slot = 0; slot < 3; slot++) {
      const float centre[3] = {0.0f, -21.0f, 0.0f};
      float at[3] = {0, 0, 0};
      // Without a backdrop function, or when it finds no place, the slot stays empty and draws no
      // random number.
      if (!f->ops.backdrop_push || !f->ops.backdrop_push(f->ops.ctx, centre, 8.0f, at)) continue;
      const float r = rng_next_float();
      FlowEvent* e = push_event(f, FLOW_EV_EFFECT);
      e->a = slot;
      // Places at y = -23 or below get a fire every time, the others for draws of 0.5 and up. The
      // draw is made in both cases, so the number of draws does not depend on the place.
      e->name = (at[1] <= -23.0f || r >= 0.5f) ? "Fire_Loop" : "Rubble_Smolder";
      set3(e->p0, at[0], at[1], at[2]);
    }
    push_hud(f, 0);
    push_anim(f, 0, 1, "React_Victory");
    push_control(f, 0, 1, 0);
    f->reaction_count[0] = whole_number(15.0f * rng_next_float());
    for (int i = 1; i < n; i++) {
      f->reaction_done[i] = 1;
      f->reaction_count[i] = whole_number(15.0f * rng_next_float());
    }
  }
  f->seq_elapsed += step;
  static const char* const clips[3] = {"Ground_Taunt", "React_Victory", "Ground_Punch_Down"};
  random_reactions(f, clips);
  // This is not 0, so the results stay until a choice is made. seq_skip_results returns 0 and so
  // passes them without one.
  return f->seq_poll;
}

// ---- queue ----

int flow_drain_events(FlowDirector* f, FlowEvent* out, int max) {
  if (!f || !out || max <= 0) return 0;
  const int n = f->event_count < max ? f->event_count : max;
  std::memcpy(out, f->events, sizeof(FlowEvent) * (size_t)n);
  // The oldest events leave first and the rest keep their order: of eight events with max 5, five
  // are handed out and three move to the front. Callers with a small buffer can call again for the
  // remainder.
  std::memmove(f->events, f->events + n, sizeof(FlowEvent) * (size_t)(f->event_count - n));
  f->event_count -= n;
  return n;
}

// ---- setters ----

void flow_add_score(FlowDirector* f, int player, int category, int32_t points) {
  if (!f || !valid_player(player) || category < 0 || category >= FLOW_SCORE_CATEGORIES) return;
  FlowPlayerRecord* r = &f->player_records[player];
  // Totals stop at the int32 ends: points from the game data may be as large as a score can be.
  r->score[category] = whole_sum(r->score[category], points);
  r->count[category] += 1;
  // Categories before the total also feed it, so each award must be added once, under its own
  // category. Points given to the total directly touch nothing else.
  if (category < FLOW_SCORE_TOTAL) {
    r->score[FLOW_SCORE_TOTAL] = whole_sum(r->score[FLOW_SCORE_TOTAL], points);
    r->count[FLOW_SCORE_TOTAL] += 1;
  }
}

void flow_set_choice(FlowDirector* f, int choice) {
  if (f) f->choice = choice;
}
void flow_force_end(FlowDirector* f) {
  // The end is entered on the next pass without the current state's exit action, and queues an end
  // event with 0 and -1.
  if (f) f->requested_state = FLOW_END;
}
void flow_request_skip(FlowDirector* f) {
  if (f) f->skip_pressed = 1;
}
void flow_reaction_done(FlowDirector* f, int player) {
  if (f && valid_player(player)) f->reaction_done[player] = 1;
}
void flow_boss_finished(FlowDirector* f, int flag) {
  // A flag gives 2, which makes seq_boss_results show the ordinary results; without it the signal
  // is 1. Both count as finished in play_checks.
  if (f) f->boss_signal = flag ? 2 : 1;
}
int flow_request_respawn(FlowDirector* f, int player) {
  if (!f || !valid_player(player) || f->requested_state != FLOW_PLAY) return 0;
  f->waiting[player] = 1;
  return 1;
}

int flow_can_respawn(FlowDirector* f, int player, int busy) {
  if (!f || !valid_player(player)) return 0;
  int sum = 0;
  for (int i = 0; i < f->settings.players; i++) sum += f->continues[i];
  const int ready = f->waiting[player] && !busy;
  // Continues are shared, so one held by any player is enough in the campaign. The other modes let
  // a waiting player back without one.
  if (sum > 0) return ready;
  return f->settings.mode == FLOW_MODE_CAMPAIGN ? 0 : ready;
}

void flow_respawn_place(FlowDirector* f, int player, const RespawnSpec* spec, RespawnPlace* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  if (!f || !valid_player(player)) return;
  if (f->settings.mode == FLOW_MODE_CAMPAIGN) {
    int giver = player;
    if (f->continues[player] <= 0) {
      int best = -1;
      for (int i = 0; i < f->settings.players; i++)
        if (best < 0 || f->continues[i] > f->continues[best]) best = i;
      if (best >= 0 && f->continues[best] > 0) giver = best;
    }
    // Each call spends a continue in the campaign, so it must be made once per respawn, after
    // flow_can_respawn has agreed. The player's own go first, then those of whoever has most.
    if (f->continues[giver] > 0) f->continues[giver]--;
  }
  out->place = 1;
  if (!spec) {
    set3(out->position, 0.0f, -10.0f, 0.0f);
  } else if (spec->has_spot) {
    set3(out->position, spec->spot[0], spec->spot[1], spec->spot[2]);
    out->heading = spec->spot_heading;
    out->spot = 1;
    out->place = spec->spot_only == 0;
  }
  if (spec && !(spec->has_spot && spec->spot_only)) {
    if (!spec->has_spot) {
      float dx = spec->dir_x, dy = spec->dir_y;
      const float len2 = dx * dx + dy * dy;
      // A direction with almost no ground part cannot be normalised, so the x axis is used
      // instead.
      if (len2 < 1e-6f) {
        dx = 1.0f;
        dy = 0.0f;
      } else {
        const float len = std::sqrt(len2);
        dx /= len;
        dy /= len;
      }
      // Follows the direction to the line y = -10. From (5, -30) along (0.6, 0.8), t is 20 / 0.8 =
      // 25 and the point is (20, -10). A direction along that line never meets it, so t is 0 and
      // the origin itself is used.
      const float t = std::fabs(dy) > 1e-6f ? (-10.0f - spec->origin_y) / dy : 0.0f;
      const float x = spec->origin_x + t * dx, y = spec->origin_y + t * dy;
      const float horiz = std::sqrt(spec->dir_x * spec->dir_x + spec->dir_y * spec->dir_y);
      const float elevation = std::atan2(spec->dir_z, std::fmax(horiz, 1e-6f));
      float z = spec->origin_z;
      // The extra angle, in radians, raises the line of sight above the direction's own slope.
      // With a level direction, an extra 0.785 and 25 units of distance, z comes out about 25
      // above the origin. The result is later kept at or above the ground.
      if (spec->extra_angle > 0.0f) {
        const float dist = std::sqrt((x - spec->origin_x) * (x - spec->origin_x) + (y - spec->origin_y) * (y - spec->origin_y));
        z = spec->origin_z + std::tan(elevation + spec->extra_angle) * dist;
      }
      set3(out->position, x, y, std::fmax(z, 0.0f));
      out->heading = FLOW_PI;
    }
  }
  f->waiting[player] = 0;
  f->health[player] = FLOW_HEALTH_UNKNOWN;
}

// ---- queries ----

int32_t flow_state(const FlowDirector* f) { return f ? f->requested_state : 0; }
int32_t flow_sequence_playing(const FlowDirector* f) { return f ? f->seq_playing != 0 : 0; }
int32_t flow_weapons_allowed(const FlowDirector* f) { return f ? f->weapons_allowed : 1; }
int32_t flow_halted(const FlowDirector* f) { return f ? f->halted : 1; }
int32_t flow_mode(const FlowDirector* f) { return f ? f->settings.mode : FLOW_MODE_CAMPAIGN; }
int32_t flow_continues_left(const FlowDirector* f, int p) { return f && valid_player(p) ? f->continues[p] : 0; }

float flow_time_left(const FlowDirector* f, int32_t* visible) {
  if (visible) *visible = 0;
  if (!f) return 0.0f;
  // Shown during the block's intro and play only. The requested state is tested, so the clock
  // disappears as soon as play has ended.
  if (visible)
    *visible = f->clock_visible && (f->requested_state == FLOW_BLOCK_INTRO || f->requested_state == FLOW_PLAY);
  return time_left(f);
}

float flow_time_limit(const FlowDirector* f) { return f ? f->time_limit : 0.0f; }
int32_t flow_bonus_time_over(const FlowDirector* f) {
  // Holds only during play and only where no clock can end the block, which is where the bonus
  // window is counted down in its place.
  return f && !f->clock_active && f->playing && f->clock - (double)f->play_start >= (double)f->bonus_window;
}
int32_t flow_level_index(const FlowDirector* f) { return f ? f->settings.level_index : 0; }
int32_t flow_player_score(const FlowDirector* f, int p, int c) {
  // The -1 lets a caller tell a bad player or category from a score of 0.
  return f && valid_player(p) && c >= 0 && c < FLOW_SCORE_CATEGORIES ? f->player_records[p].score[c] : -1;
}
int32_t flow_player_score_count(const FlowDirector* f, int p, int c) {
  return f && valid_player(p) && c >= 0 && c < FLOW_SCORE_CATEGORIES ? f->player_records[p].count[c] : -1;
}
int32_t flow_player_accumulated(const FlowDirector* f, int p) {
  return f && valid_player(p) ? f->player_records[p].accumulated : 0;
}
int32_t flow_total_score(const FlowDirector* f) { return f ? f->total_score : 0; }
int32_t flow_player_blocks(const FlowDirector* f, int p) { return f && valid_player(p) ? f->player_records[p].blocks_won : 0; }
int32_t flow_levels_won(const FlowDirector* f, int p) { return f && valid_player(p) ? f->player_records[p].levels_won : 0; }
int32_t flow_blocks_to_win(const FlowDirector* f) { return f ? 6 - f->settings.players : 5; }
int32_t flow_levels_to_win(const FlowDirector* f) {
  // Must agree with the match test in block_results: 7 levels and two players give 6 / 2 + 1 = 4.
  return f ? (f->settings.level_count - 1) / f->settings.players + 1 : 7;
}
int32_t flow_ranking(const FlowDirector* f, int k) {
  if (!f) return -1;
  return k == 0 ? f->block_leader : k == 1 ? f->level_winner : f->match_winner;
}
int32_t flow_level_complete(const FlowDirector* f) { return f ? f->level_complete : 0; }
int32_t flow_choice4_taken(const FlowDirector* f) { return f ? f->choice4_taken : 0; }
int32_t flow_choice3_taken(const FlowDirector* f) { return f ? f->choice3_taken : 0; }
int32_t flow_campaign_finished(const FlowDirector* f) { return f ? f->campaign_finished : 0; }
int32_t flow_par_score(const FlowDirector* f) { return f ? f->par_score : 0; }
uint32_t flow_result_flags(const FlowDirector* f) { return f ? f->result_flags : 0; }
int32_t flow_saved_block(const FlowDirector* f) { return f ? f->saved_block : 0; }

int32_t flow_current_block(const FlowDirector* f, const char** name) {
  if (name) *name = f ? block_name_at(f, f->current_block) : nullptr;
  return f ? f->current_block : -1;
}

const char* flow_block_name(const FlowDirector* f, int flag) {
  if (!f) return nullptr;
  // Without the flag: the block just played, which is the one before the current block once
  // the results have loaded the next; otherwise the current block itself.
  if (!flag && f->previous_block >= 0 && f->current_block > 0 && !f->level_finished)
    return block_name_at(f, f->previous_block);
  return block_name_at(f, f->current_block);
}

// Both ends count: from block 0 to block 7 makes eight.
int32_t flow_block_span(const FlowDirector* f) { return f ? f->block_end - f->block_start + 1 : 0; }
int32_t flow_choice(const FlowDirector* f) { return f ? f->choice : 0; }

const char* flow_block_string(const FlowDirector* f, const char* key) {
  if (!f || !key || !block_name_at(f, f->current_block)) return nullptr;
  PropertySet def, parent;
  block_sets(f, f->current_block, &def, &parent);
  const char* s = def.offset ? props_find_string(def, key) : nullptr;
  // The parent set answers only for what the block leaves out. The level's own set is not asked,
  // unlike in flow_resolve_sequence.
  if (!s && parent.offset) s = props_find_string(parent, key);
  return s;
}

// The pointer is only tested for null. The state belongs to the one shared generator, so numbers
// drawn by the host also change what the sequences here draw next.
uint32_t* flow_host_rng_state(const void* ptr) { return ptr ? rng_seed_ptr() : nullptr; }
float flow_host_rng_float(const void* ptr) { return ptr ? rng_next_float() : 0.0f; }
