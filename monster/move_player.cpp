/*
 * Moves a monster through its move graph step by step and turns stick and button input into the
 * channels that transitions test. The channels are filled first: mgraph_fill_channels, then the
 * relative directions, which need the stick magnitude it sets. mgraph_update then advances the
 * time, raises window flags, lets the conditions choose a transition, and either switches node or
 * lowers ended windows. The flag arrays belong to the player and are sized for its current node,
 * so enter_node replaces them on a move. After a switch the old arrays can pass to the grace
 * fields, where update_in_grace tests the node just left.
 */
#include "monster/move_player.h"

#include "data/names.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const MoveGraphNode* node_of(const MoveGraphPlayer* p, int32_t node) { return mgraph_node(p->graph, node); }

// Zeroed window flags for a node: one byte per transition, at least one. A failed allocation
// leaves null, which reads as no armed transition.
void fresh_flags(MoveGraphPlayer* p) {
  std::free(p->input_flags);
  std::free(p->switch_flags);
  // The size comes from p->node, so the caller must have set the new node already.
  const MoveGraphNode* n = node_of(p, p->node);
  size_t count = n && n->transition_count > 0 ? (size_t)n->transition_count : 1;
  p->input_flags = (uint8_t*)std::calloc(count, 1);
  p->switch_flags = (uint8_t*)std::calloc(count, 1);
  p->raised = 0;
  // Both arrays exist or neither does, which is why the other functions test input_flags alone.
  if (!p->input_flags || !p->switch_flags) {
    std::free(p->input_flags);
    std::free(p->switch_flags);
    p->input_flags = p->switch_flags = nullptr;
  }
}

// Harmless without a grace period, since freeing null does nothing. The zeros left in grace_node,
// grace_chosen and grace_taken mean nothing while grace_count is 0.
void free_grace(MoveGraphPlayer* p) {
  std::free(p->grace_input_flags);
  std::free(p->grace_switch_flags);
  p->grace_input_flags = p->grace_switch_flags = nullptr;
  p->grace_raised = 0;
  p->grace_count = 0;
  p->grace_node = 0;
  p->grace_chosen = 0;
  p->grace_taken = 0;
  p->grace_time = 0.0f;
}

int flag_set(const uint8_t* flags, int32_t i) { return flags && flags[i]; }

// A window is reached when time lies inside it, or when this update passed over it whole.
int window_reached(float start, float end, float time, float old) {
  // The start belongs to the window and the end does not. With a window of 0.10 to 0.12, a step
  // from 0.08 to 0.15 lands past it, but the second half still reports it as reached.
  return (start <= time && time < end) || (time > end && old < start);
}

void open_windows_impl(MoveGraphPlayer* p, float time, float old) {
  const MoveGraphNode* n = node_of(p, p->node);
  if (!n || !p->input_flags) return;
  // Through locals: the byte stores would otherwise make the player and node be read again.
  uint8_t* const input = p->input_flags;
  uint8_t* const sw = p->switch_flags;
  const MoveTransition* const transitions = n->transitions;
  const int32_t count = n->transition_count;
  // Counts the input and switch flags together, so it must change by one for every byte raised
  // here or lowered in close_windows_impl, or the early return below would go wrong.
  int32_t raised = p->raised;
  if (raised == 2 * count) return;  // every flag is up already
  for (int32_t i = 0; i < count; i++) {
    const MoveTransition* t = &transitions[i];
    // A flag already raised stays raised: its window need not be tested again.
    if (!input[i] && window_reached(t->input_start, t->input_end, time, old)) {
      input[i] = 1;
      raised++;
    }
    if (!sw[i] && window_reached(t->switch_start, t->switch_end, time, old)) {
      sw[i] = 1;
      raised++;
    }
  }
  p->raised = raised;
}

// Runs after the conditions were evaluated in the same update, so a window that was passed over
// whole is still usable once before its flag is lowered here.
void close_windows_impl(MoveGraphPlayer* p) {
  const MoveGraphNode* n = node_of(p, p->node);
  if (!n || !p->input_flags) return;
  uint8_t* const input = p->input_flags;
  uint8_t* const sw = p->switch_flags;
  const MoveTransition* const transitions = n->transitions;
  const int32_t count = n->transition_count;
  const float time = p->time;
  int32_t lowered = 0;
  for (int32_t i = 0; i < count; i++) {
    const MoveTransition* t = &transitions[i];
    if (time >= t->input_end) {
      // The flag is 0 or 1, so adding it counts only the flags that were really up.
      lowered += input[i];
      input[i] = 0;
    }
    if (time >= t->switch_end) {
      lowered += sw[i];
      sw[i] = 0;
      if (i == p->chosen) p->chosen = -1;
    }
  }
  p->raised -= lowered;
}

// Timers may run below zero; readers only ask whether they are above it. A press of 0.1 s with a
// decrement of 0.016 is seen by seven updates, the last one at about 0.004.
void run_timers(InputChannels* c, int changed, float advance) {
  if (!c) return;
  // Input that led to a change is used up: without the clearing, the same press could at once fire
  // a transition of the new node.
  if (changed) {
    std::memset(c->press, 0, sizeof c->press);
    std::memset(c->release, 0, sizeof c->release);
    return;
  }
  float d = c->decrement > 0.0f ? c->decrement : advance;
  for (int k = 0; k < INPUT_CHANNELS; k++) {
    c->press[k] -= d;
    c->release[k] -= d;
  }
}

// 1 when a byte of the buttons' channels is set (null: none).
bool any_button(const uint8_t* bytes) {
  if (!bytes) return false;
  static_assert(MOVE_CH_LAST_BUTTON - MOVE_CH_FIRST_BUTTON + 1 == 18, "the buttons are read as 8 + 8 + 2 bytes");
  uint64_t a, b;
  uint16_t e;
  // memcpy allows reads at any alignment; the three cover bytes 4 to 11, 12 to 19 and 20 to 21.
  std::memcpy(&a, bytes + MOVE_CH_FIRST_BUTTON, sizeof a);
  std::memcpy(&b, bytes + MOVE_CH_FIRST_BUTTON + 8, sizeof b);
  std::memcpy(&e, bytes + MOVE_CH_FIRST_BUTTON + 16, sizeof e);
  return (a | b | e) != 0;
}

// Start time in the target: the same share of its duration when the transition asks for it.
float target_start(const MoveGraphPlayer* p, const MoveTransition* t, float duration, float time) {
  const MoveGraphNode* target = node_of(p, t->target);
  if (!target || !(t->flags & MOVE_TRANS_SCALE_TIME) || !(duration > 0.0f)) return 0.0f;
  // At 0.3 of a 0.6 s move, a target of 1.0 s starts at 0.5. The limit below matters when the time
  // has already run past the duration.
  float s = time / duration * target->duration;
  return s < target->duration ? s : target->duration;
}

int32_t mirror_channel(int32_t k) {
  // Each pair swaps left and right; for the raw directions (50 to 55) that is the sign of the
  // stick's x in the octant table of mgraph_set_stick_dirs.
  static const int8_t pairs[][2] = {{33, 34}, {41, 42}, {43, 44}, {46, 47}, {50, 53}, {51, 54}, {52, 55}};
  for (const auto& pair : pairs) {
    if (k == pair[0]) return pair[1];
    if (k == pair[1]) return pair[0];
  }
  return k;
}

// Channels read as true or false: the buttons, and the raw directions up to the scripted channel.
constexpr uint64_t BOOLEAN_CHANNELS =
    ((~0ull >> (63 - MOVE_CH_LAST_BUTTON)) & ~((1ull << MOVE_CH_FIRST_BUTTON) - 1)) |
    ((~0ull >> (63 - MOVE_CH_SCRIPTED)) & ~((1ull << MOVE_CH_RAW_FIRST) - 1));

// k in 0..57.
int boolean_channel(int32_t k) { return (int)((BOOLEAN_CHANNELS >> k) & 1u); }

// Condition values are stored as raw 32-bit words; copying the bytes reads one as a float without
// breaking the aliasing rules.
float bits_float(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// An unknown comparison clears *ok, and conditions_hold then treats the condition as failed.
int compare(int32_t comparison, float v, float w, int* ok) {
  *ok = 1;
  switch (comparison) {
    case MOVE_CMP_GREATER: return v > w;
    case MOVE_CMP_GREATER_EQUAL: return v >= w;
    case MOVE_CMP_LESS: return v < w;
    case MOVE_CMP_LESS_EQUAL: return v <= w;
    case MOVE_CMP_EQUAL: return v == w;
    default: *ok = 0; return 0;
  }
}

// 1 when every condition of the transition holds.
int conditions_hold(const MoveTransition* t, const InputChannels* c) {
  // The first condition that fails ends the test, and a transition without conditions holds.
  for (int32_t j = 0; j < t->condition_count; j++) {
    const MoveCondition* m = &t->conditions[j];
    int32_t k = m->channel;
    // Outside 0..56 (the scripted channel included) never holds.
    if ((uint32_t)k >= (uint32_t)MOVE_CH_SCRIPTED) return 0;
    if (k == MOVE_CH_ALWAYS) continue;
    if ((m->flags & MOVE_COND_MIRROR) && c->mirror) k = mirror_channel(k);
    const bool live = (m->flags & MOVE_COND_LIVE) != 0;
    // Neither freshly pressed nor freshly released: neither form below holds without the live flag.
    if (!live && !(c->press[k] > 0.0f) && !(c->release[k] > 0.0f)) return 0;
    const int boolean = boolean_channel(k);
    float v;
    if (live) {
      v = c->value[k];
    } else {
      // Equal to false without the live flag: a fresh release.
      if (k <= 29 && m->comparison == (int32_t)MOVE_CMP_EQUAL &&
          (boolean ? (m->value & 0xFFu) == 0 : bits_float(m->value) == 0.0f)) {
        // Only the release timer decides here; the current value is not looked at.
        if (c->release[k] > 0.0f) continue;
        return 0;
      }
      if (!(c->press[k] > 0.0f)) return 0;
      // The latched value lets a short tap count: a stick pushed to 0.8 and back at 0 before the
      // press timer ran out is still compared as 0.8. Channels from 30 up are not latched when
      // filled, so their current value is used.
      v = k <= 29 ? c->latched[k] : c->value[k];
    }
    // For true-or-false channels only the low byte of the stored word counts, and both sides
    // become exactly 0 or 1 before they are compared.
    const float w = boolean ? ((m->value & 0xFFu) ? 1.0f : 0.0f) : bits_float(m->value);
    if (boolean) v = v != 0.0f ? 1.0f : 0.0f;
    int ok;
    int holds = compare(m->comparison, v, w, &ok);
    if (!ok || !holds) return 0;
  }
  return 1;
}

// Moves to `node` at `time` with fresh flags; the old node's arrays are freed.
void enter_node(MoveGraphPlayer* p, int32_t node, float time) {
  p->node = node;
  p->time = time;
  p->chosen = -1;
  // Must come after p->node is set, as the new arrays are sized from it.
  fresh_flags(p);
}

// One update while the node just left is still watched. Its time stays frozen at the moment of the
// switch, and a late input that chooses another of its transitions replaces the node entered
// meanwhile.
int update_in_grace(MoveGraphPlayer* p, InputChannels* channels, float advance, MoveConditionFn condition,
                    void* user) {
  advance = mgraph_step_advance(advance);
  // From here to the swap back, the plain fields describe the node that was left, so the ordinary
  // window and condition code works on it unchanged.
  mgraph_swap_grace(p);
  float t = p->time;
  open_windows_impl(p, t, t - advance);
  mgraph_eval_conditions(p, channels, condition, user);
  int32_t via = -1;
  float start = 0.0f;
  const MoveGraphNode* grace = node_of(p, p->node);
  // The transition already taken must not fire twice. After a switch made by mgraph_update it is
  // also the one still chosen, so a late input wins only with a priority at least as high.
  if (grace && p->chosen >= 0 && p->chosen < grace->transition_count && flag_set(p->switch_flags, p->chosen) &&
      p->chosen != p->grace_taken) {
    via = p->chosen;
    start = target_start(p, &grace->transitions[via], grace->duration, t);
  }
  // Must happen before enter_node, which frees the current arrays: those have to be the entered
  // node's, not the grace ones.
  mgraph_swap_grace(p);
  int changed = via >= 0;
  if (changed) {
    const MoveTransition* tr = &grace->transitions[via];
    // Read before free_grace, which resets grace_node to 0.
    p->previous_node = p->grace_node;
    p->taken = via;
    if (tr->flags & MOVE_TRANS_NO_GRACE) free_grace(p);
    else p->grace_taken = via;
    enter_node(p, tr->target, start);
  } else {
    // The entered node only gains time here; its windows, conditions and end are not looked at
    // until the grace period is over.
    p->time = mgraph_advanced_time(p->time, advance);
  }
  mgraph_grace_tick(p);
  run_timers(channels, changed, advance);
  return changed;
}

}  // namespace

void mgraph_init(MoveGraphPlayer* player, const MoveGraph* graph, int32_t start_node) {
  // Nothing is freed first, so a player that still owns arrays must go through mgraph_free before.
  // The nulls set here let fresh_flags free them harmlessly.
  std::memset(player, 0, sizeof *player);
  player->graph = graph;
  int32_t count = graph ? graph->node_count : 0;
  // A start node outside the graph falls back to node 0.
  player->node = (start_node >= 0 && start_node < count) ? start_node : 0;
  player->previous_node = -1;
  player->chosen = -1;
  fresh_flags(player);
}

void mgraph_free(MoveGraphPlayer* player) {
  if (!player) return;
  std::free(player->input_flags);
  std::free(player->switch_flags);
  std::free(player->grace_input_flags);
  std::free(player->grace_switch_flags);
  // Null pointers make a second call harmless, but the player needs mgraph_init before it is used
  // again.
  std::memset(player, 0, sizeof *player);
}

// Calling it twice restores the player. grace_count and grace_taken stay in place, so
// update_in_grace can compare the swapped-in choice with grace_taken.
void mgraph_swap_grace(MoveGraphPlayer* p) {
  int32_t node = p->node, chosen = p->chosen;
  float time = p->time;
  uint8_t* input = p->input_flags;
  uint8_t* sw = p->switch_flags;
  const int32_t raised = p->raised;
  p->raised = p->grace_raised;
  p->grace_raised = raised;
  p->node = p->grace_node;
  p->time = p->grace_time;
  p->chosen = p->grace_chosen;
  p->input_flags = p->grace_input_flags;
  p->switch_flags = p->grace_switch_flags;
  p->grace_node = node;
  p->grace_time = time;
  p->grace_chosen = chosen;
  p->grace_input_flags = input;
  p->grace_switch_flags = sw;
}

void mgraph_grace_tick(MoveGraphPlayer* p) {
  if (p->grace_count <= 0) return;
  // A count of 2 serves two updates: the first leaves 1, the second reaches 0 and frees the
  // arrays, and the next update takes the normal path.
  if (--p->grace_count == 0) free_grace(p);
}

void mgraph_eval_conditions(MoveGraphPlayer* p, const InputChannels* channels, MoveConditionFn condition,
                            void* user) {
  const MoveGraphNode* n = node_of(p, p->node);
  if (!n || !p->input_flags || !channels) return;
  // A named condition asks about the monster, never about this player: the node's table, the
  // flags and the chosen transition's priority are read once and kept while choosing.
  const MoveTransition* transitions = n->transitions;
  const int32_t count = n->transition_count;
  const uint8_t* input = p->input_flags;
  // A choice from an earlier update is kept, so input given early can wait for its switch window.
  bool has_chosen = p->chosen >= 0 && p->chosen < count;
  int32_t least = has_chosen ? transitions[p->chosen].priority : 0;
  for (int32_t i = 0; i < count; i++) {
    const MoveTransition* t = &transitions[i];
    if (!input[i] || !(t->flags & MOVE_TRANS_INPUT) || t->target < 0) continue;
    // Equal priority replaces the choice, so the later transition wins a tie. With priority 5
    // chosen, a following 5 takes over and a following 3 is skipped.
    if (has_chosen && t->priority < least) continue;
    if (!conditions_hold(t, channels)) continue;
    // The callback runs only once the channel conditions hold; without a callback a named
    // condition never holds.
    if (!t->named_condition || (condition && condition(user, t->named_condition, t->args))) {
      p->chosen = i;
      has_chosen = true;
      least = t->priority;
    }
  }
}

int mgraph_take_transition(MoveGraphPlayer* p, int32_t index) {
  const MoveGraphNode* n = node_of(p, p->node);
  if (!n || index < 0 || index >= n->transition_count) return -1;
  const MoveTransition* t = &n->transitions[index];
  // Checked before anything changes, so a return of -1 leaves the player as it was.
  if (!node_of(p, t->target)) return -1;
  // Needs the time in the old node, so it is worked out before enter_node overwrites it.
  float start = target_start(p, t, n->duration, p->time);
  p->previous_node = p->node;
  p->taken = index;
  // Releases the arrays of an earlier grace period, which would leak when the pointers are
  // overwritten below.
  free_grace(p);
  if (!(t->flags & MOVE_TRANS_NO_GRACE)) {
    p->grace_count = MOVE_GRACE_UPDATES;
    p->grace_node = p->node;
    p->grace_time = p->time;
    p->grace_chosen = p->chosen;
    p->grace_taken = index;
    p->grace_input_flags = p->input_flags;
    p->grace_switch_flags = p->switch_flags;
    p->grace_raised = p->raised;
    // The arrays now belong to the grace state; without the nulls, fresh_flags would free them
    // while grace still points at them.
    p->input_flags = p->switch_flags = nullptr;
  }
  enter_node(p, t->target, start);
  return 0;
}

// Clears no press timers, unlike a change made inside mgraph_update, so a fresh press stays fresh
// for the new node.
void mgraph_jump(MoveGraphPlayer* p, int32_t node) {
  free_grace(p);
  p->previous_node = p->node;
  p->taken = -1;
  enter_node(p, node, 0.0f);
}

// Takes the first match in table order, whatever its windows say, and starts the target at time 0
// without a grace period.
int mgraph_take_named(MoveGraphPlayer* p, const char* node_name) {
  const MoveGraphNode* n = node_of(p, p->node);
  if (!n || !node_name) return -1;
  for (int32_t i = 0; i < n->transition_count; i++) {
    const MoveTransition* t = &n->transitions[i];
    const MoveGraphNode* target = node_of(p, t->target);
    if (!target || !target->name || t->condition_count != 1) continue;
    const MoveCondition* c = &t->conditions[0];
    // conditions_hold refuses channel 57, so mgraph_eval_conditions never chooses such a
    // transition.
    if (c->comparison != (int32_t)MOVE_CMP_EQUAL || c->channel != MOVE_CH_SCRIPTED) continue;
    if (!names_equal_nocase(target->name, node_name)) continue;
    free_grace(p);
    p->previous_node = p->node;
    p->taken = i;
    enter_node(p, t->target, 0.0f);
    return 0;
  }
  return -1;
}

float mgraph_step_advance(float advance) { return std::isfinite(advance) ? advance : 0.0f; }

float mgraph_advanced_time(float time, float advance) {
  const float t = time + advance;
  return std::isfinite(t) ? t : time;
}

int mgraph_update(MoveGraphPlayer* p, InputChannels* channels, float advance, MoveConditionFn condition,
                  void* user) {
  const MoveGraphNode* n = node_of(p, p->node);
  if (!n) return 0;
  if (p->grace_count > 0) return update_in_grace(p, channels, advance, condition, user);

  advance = mgraph_step_advance(advance);
  // Kept so that windows lying wholly between the old and the new time are noticed.
  float old = p->time;
  p->time = mgraph_advanced_time(p->time, advance);
  // Opening comes before the evaluation, so a window reached in this very update already accepts
  // input and can already switch.
  open_windows_impl(p, p->time, old);
  mgraph_eval_conditions(p, channels, condition, user);
  int changed = 0;
  if (p->chosen >= 0 && p->chosen < n->transition_count && flag_set(p->switch_flags, p->chosen)) {
    changed = mgraph_take_transition(p, p->chosen) == 0;
  } else if (p->time > n->duration) {
    p->previous_node = p->node;
    p->taken = -1;
    // A looping move keeps its overshoot: 1.05 s into a move of 1.0 s restarts at about 0.05.
    // Entering the same node again also gives fresh flags, so its windows can open once more.
    // Another follow-on node starts at 0.
    if (n->follow_on == p->node) {
      float looped = n->duration > 0.0f ? std::fmod(p->time, n->duration) : 0.0f;
      enter_node(p, p->node, looped);
    } else {
      enter_node(p, n->follow_on, 0.0f);
    }
    changed = 1;
  } else {
    close_windows_impl(p);
  }
  run_timers(channels, changed, advance);
  return changed;
}

// Relies on events sorted by rising time. With a duration of 2.0 and events at 0.25, 0.5 and 0.75,
// the span from 0.5 to 1.0 holds only the second: *first is 1 and the count 1. As the start is
// excluded and the end included, adjoining spans report no event twice.
int32_t mgraph_events_in_span(const MoveGraphNode* node, float from, float to, int32_t* first) {
  int32_t count = node && node->events ? node->event_count : 0;
  int32_t i = 0;
  while (i < count && !(node->events[i].time * node->duration > from)) i++;
  if (first) *first = i;
  int32_t n = 0;
  while (i + n < count && node->events[i + n].time * node->duration <= to) n++;
  return n;
}

void mgraph_set_stick_dirs(InputChannels* c) {
  float l2 = std::fabs(c->value[2]), l3 = std::fabs(c->value[3]);
  float s0 = std::fabs(c->value[MOVE_CH_STICK_X]), s1 = std::fabs(c->value[MOVE_CH_STICK_Y]);
  // The magnitude is the larger axis, not the length: 0.6 and -0.8 give 0.8.
  c->value[MOVE_CH_LOOK_MAGNITUDE] = l2 > l3 ? l2 : l3;
  c->value[MOVE_CH_STICK_MAGNITUDE] = s0 > s1 ? s0 : s1;
  // The magnitudes have no moment of pressing, so they are made fresh on every fill and pass
  // conditions without the live flag.
  c->press[MOVE_CH_LOOK_MAGNITUDE] = 1.0f;
  c->press[MOVE_CH_STICK_MAGNITUDE] = 1.0f;
  // This also clears the relative channels 32 to 47, so mgraph_set_relative_dirs has to run after
  // this function.
  for (int k = MOVE_CH_FORWARD; k <= MOVE_CH_RAW_LAST; k++) c->value[k] = 0.0f;
  if (c->value[MOVE_CH_STICK_MAGNITUDE] >= MOVE_STICK_DIR_MIN) {
    static const uint8_t octant_channel[8] = {53, 54, 48, 51, 50, 52, 49, 55};
    float x = c->value[MOVE_CH_STICK_X], y = c->value[MOVE_CH_STICK_Y];
    // Adding an eighth of pi centres each sector on its direction. A stick of (0, -1) gives 2.5,
    // so octant 2 and channel 48. Full left with y at 0 gives -3.5, floored to -4, which the mask
    // turns into 4 and channel 50.
    int octant = whole_number(std::floor((std::atan2(-y, x) + 0.3926991f) / 0.7853982f)) & 7;
    int set = octant_channel[octant];
    c->value[set] = 1.0f;
    // The direction stays fresh as long as the fresher of the two stick axes.
    float d = c->press[MOVE_CH_STICK_X] > c->press[MOVE_CH_STICK_Y] ? c->press[MOVE_CH_STICK_X]
                                                                     : c->press[MOVE_CH_STICK_Y];
    for (int k = MOVE_CH_RAW_FIRST; k <= MOVE_CH_RAW_LAST; k++) c->press[k] = k == set ? d : 0.0f;
  } else {
    for (int k = MOVE_CH_RAW_FIRST; k <= MOVE_CH_RAW_LAST; k++) c->press[k] = 0.0f;
  }
  c->value[MOVE_CH_ALWAYS] = 1.0f;
  c->value[MOVE_CH_SCRIPTED] = 0.0f;
  c->press[MOVE_CH_ALWAYS] = 1.0f;
}

void mgraph_set_relative_dirs(InputChannels* c, float a, float b) {
  // Only the direction of a and b matters; the strength written to the channels is the magnitude
  // left by mgraph_set_stick_dirs.
  float m = c->value[MOVE_CH_STICK_MAGNITUDE];
  for (int k = MOVE_CH_FORWARD; k <= 47; k++) c->value[k] = c->press[k] = 0.0f;
  if (m < MOVE_RELATIVE_MIN) return;
  c->value[b >= 0.0f ? MOVE_CH_FORWARD_HALF : MOVE_CH_BACK_HALF] = m;
  c->value[a >= 0.0f ? MOVE_CH_RIGHT_HALF : MOVE_CH_LEFT_HALF] = m;
  // The diagonals divide the four directions: a = 0.3 and b = -0.8 sum to -0.5, which picks back.
  int four;
  if (b >= 0.0f && a >= 0.0f) four = b >= a ? MOVE_CH_FORWARD : MOVE_CH_RIGHT;
  else if (b >= 0.0f) four = a + b >= 0.0f ? MOVE_CH_FORWARD : MOVE_CH_LEFT;
  else if (a >= 0.0f) four = a + b >= 0.0f ? MOVE_CH_RIGHT : MOVE_CH_BACK;
  else four = b >= a ? MOVE_CH_LEFT : MOVE_CH_BACK;
  c->value[four] = m;
  // Turning the stick by 22.5 degrees puts the borders of the eight sectors on the axes and
  // diagonals, so signs and one comparison decide. Straight forward (0, 1) becomes about (-0.38,
  // 0.92), whose sum is positive, giving channel 40.
  float e0 = 0.9238795f * a - 0.38268343f * b;
  float e1 = 0.38268343f * a + 0.9238795f * b;
  int eight;
  if (e1 < 0.0f) {
    if (e0 >= 0.0f) eight = e0 + e1 >= 0.0f ? 46 : 45;
    else eight = e1 - e0 >= 0.0f ? 44 : 47;
  } else {
    if (e0 >= 0.0f) eight = e1 >= e0 ? 41 : 43;
    else eight = e0 + e1 >= 0.0f ? 40 : 42;
  }
  c->value[eight] = m;
  // Every relative channel that is set counts as freshly pressed for as long as the stick points
  // there.
  for (int k = MOVE_CH_FORWARD; k <= 47; k++) c->press[k] = c->value[k] > 0.0f ? 1.0f : 0.0f;
}

void mgraph_fill_channels(InputChannels* c, float stick_x, float stick_y, const uint8_t* pressed,
                          const uint8_t* held, float dt) {
  const float stick[2] = {stick_x, stick_y};
  for (int k = MOVE_CH_STICK_X; k <= MOVE_CH_STICK_Y; k++) {
    // An axis that did not move leaves its timers running down; a move to another non-zero value
    // starts the press again.
    if (stick[k] == c->value[k]) continue;
    if (stick[k] != 0.0f) {
      c->press[k] = MOVE_PRESS_TIME;
      c->latched[k] = stick[k];
    } else {
      c->release[k] = MOVE_PRESS_TIME;
    }
    c->value[k] = stick[k];
  }
  // Most steps no button is down: then the buttons only go up (a fresh release where one was
  // down), which is the loop below with every byte zero.
  if (!any_button(pressed) && !any_button(held)) {
    // Written as a select on every channel so that the loop runs a few channels at a time.
    for (int k = MOVE_CH_FIRST_BUTTON; k <= MOVE_CH_LAST_BUTTON; k++) {
      c->release[k] = c->value[k] != 0.0f ? MOVE_PRESS_TIME : c->release[k];
      c->value[k] = 0.0f;
    }
    c->decrement = dt;
    mgraph_set_stick_dirs(c);
    return;
  }
  for (int k = MOVE_CH_FIRST_BUTTON; k <= MOVE_CH_LAST_BUTTON; k++) {
    int is_pressed = pressed && pressed[k];
    // A press counts as down even when the held byte is clear, so a tap within one step is still
    // seen and gives its release on the next fill.
    int down = is_pressed || (held && held[k]);
    // Must come before the value is overwritten, since it still holds the previous fill's state.
    if (c->value[k] != 0.0f && !down) c->release[k] = MOVE_PRESS_TIME;
    c->value[k] = down ? 1.0f : 0.0f;
    // A button that is merely held keeps its value at 1 but does not restart its press timer.
    if (is_pressed) {
      c->press[k] = MOVE_PRESS_TIME;
      c->latched[k] = 1.0f;
    }
  }
  // With a step above 0 the timers follow this time and not the advance given to mgraph_update.
  c->decrement = dt;
  // Comes last because the raw directions copy the stick's press timers set above.
  mgraph_set_stick_dirs(c);
}

void mgraph_set_world_stick(InputChannels* c, float world_x, float world_y, float ch, float sh) {
  // Turns the world vector back by the heading. With cosine 1 and sine 0 it passes unchanged; with
  // cosine 0 and sine 1, world (0, 1) becomes lateral 1 and forward 0.
  mgraph_set_relative_dirs(c, ch * world_x + sh * world_y, ch * world_y - sh * world_x);
}

void mgraph_open_windows(MoveGraphPlayer* player, float time, float old) { open_windows_impl(player, time, old); }

void mgraph_close_windows(MoveGraphPlayer* player) { close_windows_impl(player); }
