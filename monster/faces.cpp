/*
 * Plays a monster's face clips and turns its head toward the right stick. A request overwrites
 * entry 0 of the queue and starts it; the face step then advances the clip, fires the events it
 * passed and, once the phase reaches 1, lets the queue decide between a replay, the next entry and
 * a held idle expression. Events can start further expressions in the middle of a start or a step,
 * so the order in which the playing state is set and read matters. The head look is separate:
 * target, hold, smoothing, then the angles go to the animation row.
 */
#include "monster/faces.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/float_minmax.h"
#include "common/trace.h"
#include "common/whole_number.h"
#include "model/instance.h"
#include "monster/monster_slot.h"
#include "monster/script_events.h"
#include "world/characters.h"
#include "world/monster_anim.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t HEAD_LOOK_NODE_FLAG = 0x200;  // the node lets the head turn

// Adds or takes off whole turns until the angle lies in -PI..PI: 4.0 becomes 4.0 - 6.283 = -2.283.
float wrap_pi(float a) {
  while (a > PI) a -= 2.0f * PI;
  while (a < -PI) a += 2.0f * PI;
  return a;
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Lands exactly on the target once it is within one step, so it cannot overshoot: from 0 to 1 by
// 0.4 gives 0.4, 0.8, 1.
float approach(float current, float target, float step) {
  const float d = target - current;
  if (d > step) return current + step;
  if (d < -step) return current - step;
  return target;
}

// The face codes of the script function and their expressions.
struct FaceCode {
  int code;
  const char* name;
};
const FaceCode FACE_CODES[] = {
    {1, "Expression_Burp"},  {2, "Expression_Choke"}, {3, "Expression_Yuck"},  {5, "Expression_Flex"},
    {8, "Expression_Spew"},  {9, "Expression_Zap"},   {10, "Expression_Chew"}, {11, "Expression_Smile"},
    {12, "Expression_Roar"}, {13, "Expression_Chomp"}, {15, "Expression_Barf"}, {18, "React_Intro"},
    {19, "React_Victory"},   {20, "Expression_Intro"},
};

// The named expression when it has a clip, else null.
const MoveExpression* expression_with_clip(const MonsterSlot* slot, const char* name) {
  const MoveExpression* e = mdata_find_named(&slot->graph, name);
  return e && e->clip ? e : nullptr;
}

// The playing expression's events whose times lie in (from, to] go to the script events.
void fire_face_events(MonsterSlot* slot, World* world, const MoveExpression* e, float from, float to) {
  // The open lower end lets successive steps share a time without firing twice: an event at 0.1
  // fires in (0, 0.1] and not again in (0.1, 0.2].
  for (int32_t i = 0; e && e->events && i < e->event_count; i++)
    if (e->events[i].time > from && e->events[i].time <= to) monster_script_event(slot, world, &e->events[i]);
}

// A name without a clip, or a full queue, changes nothing and the present expression goes on.
void queue_and_play(MonsterSlot* slot, World* world, const char* name, int flip, int hold, int count) {
  const MoveExpression* e = expression_with_clip(slot, name);
  if (e && face_set_expression(&slot->face, e, name, flip, hold, count) == 1) monster_play_face(slot, world);
}

}  // namespace

// The burp timers live in the same struct and are dropped too.
void face_queue_clear(FaceQueue* queue) { memset(queue, 0, sizeof *queue); }

int face_set_expression(FaceQueue* queue, const MoveExpression* expression, const char* name, int flip, int hold,
                        int count) {
  // A full queue refuses; the play count may be any number.
  if (!expression || queue->count > FACE_QUEUE_ENTRIES - 1) return 0;
  queue->entries[0] = FaceEntry{expression, name, flip != 0, hold != 0, count};
  // Entries behind entry 0 stay and still follow the new expression; the count grows only from
  // empty.
  if (queue->count == 0) queue->count = 1;
  return 1;
}

int face_queue_advance(FaceQueue* queue) {
  if (queue->count <= 0) return FACE_EMPTY;
  FaceEntry* e = &queue->entries[0];
  // A held entry is not counted down, so it stays until it is overwritten or the queue is cleared.
  if (e->hold) return FACE_REPLAY;
  // Counted down only while it replays, so the lowest count cannot pass below the int range.
  if (e->play_count > 1) {
    // A count of 3 replays at 3 and at 2 and leaves at 1, three plays in total; a count of 1 or
    // less plays once.
    e->play_count--;
    return FACE_REPLAY;
  }
  const int n = queue->count < FACE_QUEUE_ENTRIES ? queue->count : FACE_QUEUE_ENTRIES;
  memmove(&queue->entries[0], &queue->entries[1], (size_t)(n - 1) * sizeof(FaceEntry));
  // The vacated slot is cleared, so an emptied queue has a null expression in entry 0, which
  // monster_play_face refuses.
  queue->entries[n - 1] = FaceEntry{};
  queue->count = n - 1;
  return queue->count == 0 ? FACE_EMPTY : FACE_PLAY_NEW;
}

const char* face_expression_by_code(FaceQueue* queue, float code, float flip_value, float burp_delay,
                                    float count_value, int* out_flip, int* out_count) {
  *out_flip = flip_value != 0.0f;
  // The move data's count: one beyond the int range stops at its end, NaN gives 0.
  *out_count = whole_number(count_value);
  // A delay of the move data, held as the data's times are so that the timer runs out.
  if (burp_delay > 1.0f && queue->burp_count < FACE_BURP_TIMERS)
    queue->burp_timers[queue->burp_count++] = float_min(burp_delay, DATA_SECONDS_MAX);
  // Outputs and burp timer are already set here, so they take effect for an unknown code too. The
  // match is exact: 1.5 finds nothing.
  for (const FaceCode& c : FACE_CODES)
    if (code == (float)c.code) return c.name;
  return nullptr;
}

int face_burp_timers_update(FaceQueue* queue, float dt) {
  int ran_out = 0;
  if (queue->burp_count > FACE_BURP_TIMERS) queue->burp_count = FACE_BURP_TIMERS;
  for (int i = 0; i < queue->burp_count;) {
    queue->burp_timers[i] -= dt;
    if (queue->burp_timers[i] > 0.0f) {
      i++;
      continue;
    }
    // The last timer fills the gap and i stays put, because the moved timer has not been counted
    // down in this step yet.
    queue->burp_timers[i] = queue->burp_timers[--queue->burp_count];
    ran_out = 1;
  }
  return ran_out;
}

void monster_set_face(MonsterSlot* slot, World* world, const char* name, int flip, int hold, int count) {
  if (!slot || !name) return;
  queue_and_play(slot, world, name, flip, hold, count);
}

void monster_play_face(MonsterSlot* slot, World* world) {
  const FaceEntry* e = &slot->face.entries[0];
  if (!e->expression || !world) return;
  const int r = mslot_play_face_clip(&world->scene, slot->player_index, e->expression->clip, e->flip);
  if (trace_on(TRACE_ALL)) printf("face %s: %s -> %d\n", e->name ? e->name : "?", e->expression->clip, r);
  // A clip that did not start leaves the former expression as the playing one.
  if (r != 0) return;
  // Set before the entry events fire: one of them may start another expression, whose values must
  // then be the ones that remain.
  slot->face_playing = e->expression;
  mslot_overlay_start(&world->scene, slot->player_index, e->expression->blend_time);
  slot->face_clip_time = 0.0f;
  if (slot->face_nesting >= FACE_NESTED_STARTS) return;
  slot->face_nesting++;
  // Starting from -1 includes events at time 0.
  fire_face_events(slot, world, slot->face_playing, -1.0f, 0.0f);
  slot->face_nesting--;
}

void monster_face_step(MonsterSlot* slot, World* world, float dt) {
  ModelInstance* inst = nullptr;
  if (!slot->face_playing || !mslot_usable(&world->scene, slot->player_index, &inst)) return;
  if (face_burp_timers_update(&slot->face, dt)) queue_and_play(slot, world, "Expression_Burp", 0, 0, 1);
  // Read after the burp, which may just have replaced the playing expression.
  const MoveExpression* e = slot->face_playing;
  const float old = slot->face_clip_time;
  slot->face_clip_time = mgraph_advanced_time(old, mgraph_step_advance(e->speed * dt * slot->energy_state.multiplier));
  fire_face_events(slot, world, e, old, slot->face_clip_time);
  // The phase decides when the clip ends and leaves out the energy multiplier that scales the
  // event clock. At speed 0.5 it takes two seconds to reach 1.
  inst->face_clip_phase += (double)(e->speed * dt);
  if (inst->face_clip_phase < 1.0) return;
  switch (face_queue_advance(&slot->face)) {
    case FACE_PLAY_NEW:
      monster_play_face(slot, world);
      break;
    case FACE_REPLAY:
      // A replay rewinds phase and event clock itself, as it does not go through
      // monster_play_face; the events at time 0 fire again.
      inst->face_clip_phase = 0.0;
      mslot_overlay_start(&world->scene, slot->player_index, e->blend_time);
      slot->face_clip_time = 0.0f;
      fire_face_events(slot, world, e, -1.0f, 0.0f);
      break;
    default:
      // Held, so idle repeats until another expression overwrites it.
      queue_and_play(slot, world, "Expression_Idle", 0, 1, 0);
      break;
  }
}

void monster_head_look_step(MonsterSlot* slot, World* world, uint32_t node_flags, float dt) {
  HeadLook* look = &slot->head_look;
  head_look_target(look, &look->limits, (node_flags & HEAD_LOOK_NODE_FLAG) != 0, slot->input.right_x,
                   slot->input.right_y);
  head_look_hold(look, &look->limits, 0, node_flags);
  head_look_smooth(look, &look->limits, dt);
  ModelInstance* inst = nullptr;
  if (MonsterAnimSlot* row = mslot_usable(&world->scene, slot->player_index, &inst)) {
    // Mirroring swaps left and right, so the yaw changes sign while the pitch does not.
    row->neck_angle = slot->mirrored ? -look->yaw : look->yaw;
    row->head_angle = look->pitch;
    row->tail = &slot->tail;
    slot->tail.pending_time += dt;
  }
}

void head_look_limits_init(HeadLookLimits* limits) {
  // In degrees: 90 per second for both rates, 81 to either side, 45 up and 45 down.
  limits->yaw_rate = 1.5707964f;
  limits->pitch_rate = 1.5707964f;
  limits->yaw_range = 1.413717f;
  limits->pitch_up_range = 0.785398f;
  limits->pitch_down_range = 0.785398f;
}

void head_look_target(HeadLook* look, const HeadLookLimits* limits, int allowed, float stick_x, float stick_y) {
  // The old targets remain here; head_look_hold, called next, zeroes them because the look is
  // inactive.
  if (!allowed) {
    look->active = 0;
    return;
  }
  look->active = stick_x != 0.0f || stick_y != 0.0f;
  const float pitch = stick_y * (stick_y > 0.0f ? limits->pitch_up_range : limits->pitch_down_range);
  look->target_pitch = clampf(wrap_pi(pitch), -limits->pitch_down_range, limits->pitch_up_range);
  // Stick right gives a negative yaw: 1.0 aims at -yaw_range.
  look->target_yaw = clampf(wrap_pi(-stick_x * limits->yaw_range), -limits->yaw_range, limits->yaw_range);
}

void head_look_hold(HeadLook* look, const HeadLookLimits*, int, uint32_t) {
  if (look->active) return;
  look->target_yaw = 0.0f;
  look->target_pitch = 0.0f;
}

void head_look_smooth(HeadLook* look, const HeadLookLimits* limits, float dt) {
  // The head follows the stick at half rate and returns to the centre at full rate: 45 and 90
  // degrees per second with the initial limits.
  const float factor = look->active ? 0.5f : 1.0f;
  look->pitch = approach(look->pitch, look->target_pitch, limits->pitch_rate * dt * factor);
  look->yaw = approach(look->yaw, look->target_yaw, limits->yaw_rate * dt * factor);
}
