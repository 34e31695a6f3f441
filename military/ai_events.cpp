/*
 * Turns requests from the AI code into AiEvent records appended to one array in the AiManager.
 * Each writer takes a blank record from ai_event_push and fills in the fields its kind uses; those
 * with an acting object also stamp its index and serial. Effect starts get their id from a counter
 * in the manager, and a later stop refers to that id. ai_drain_events empties the array from the
 * front, so a start stays ahead of its stop.
 */
#include "military/ai_events.h"

#include <cstdint>
#include <cstring>

#include "military/ai_internal.h"
#include "military/ai_objects.h"
#include "military/boss_setup.h"

namespace {

constexpr float CAMERA_TILT = 35.0f;

int index_of(const AiManager* m, const AiObject* o) { return o ? ai_object_index(m, o) : -1; }

Vec3 monster_position(const AiManager* m, int monster) {
  if (!m->monsters || monster < 0 || monster >= m->monster_count) return vec3(0.0f, 0.0f, 0.0f);
  return m->monsters[monster].position;
}

}  // namespace

AiEvent* ai_event_push(AiManager* m, int kind) {
  // A full queue hands out the shared lost_event record instead of null, so writers can fill in
  // fields without a check; the next lost event overwrites it.
  AiEvent* e = m->event_count < AI_MAX_EVENTS ? &m->events[m->event_count++] : &m->lost_event;
  std::memset(e, 0, sizeof *e);
  e->kind = kind;
  // Index 0 is a real object, monster or building, so the cleared zeros must become -1 to mean
  // none.
  e->actor = e->monster = e->building = e->effect_id = e->value = -1;
  return e;
}

void ai_event_set_actor(AiManager* m, AiEvent* e, int actor) {
  e->actor = actor;
  // The serial is read now, since the slot may hold another object by the time the event is
  // drained. An index outside the object table gets serial 0.
  e->actor_serial = actor >= 0 && actor < m->object_count ? m->objects[actor].serial : 0;
}

int ai_new_effect_id(AiManager* m) { return m->next_effect_id++; }

int ai_valid_monster(const AiManager* m, int monster) {
  return m->monsters && monster >= 0 && monster < m->monster_count;
}

int ai_valid_building(const AiManager* m, int building) {
  return m->buildings && building >= 0 && building < m->building_count;
}

void ai_keep_effect(AiObject* o, int effect_id) {
  if (o->effect_count < AI_MAX_KEPT_EFFECTS) o->effect_ids[o->effect_count++] = effect_id;
}

int ai_start_effect(AiManager* m, int actor, int monster, const char* name, Vec3 position, const char* node,
                    int value) {
  const int id = ai_new_effect_id(m);
  AiEvent* e = ai_event_push(m, AI_EV_START_EFFECT);
  ai_event_set_actor(m, e, actor);
  e->monster = monster;
  e->effect_id = id;
  e->value = value;
  // Only the pointers are stored, so the name and node texts must stay valid until the host has
  // finished with the drained event.
  e->name = name;
  e->node = node;
  e->position = position;
  e->direction = vec3(0.0f, 1.0f, 0.0f);
  return id;
}

int ai_object_effect(AiManager* m, AiObject* o, const char* name, int keep) {
  if (!name) return -1;
  const int id = ai_start_effect(m, index_of(m, o), -1, name, o->position, nullptr, -1);
  if (keep) ai_keep_effect(o, id);
  return id;
}

void ai_stop_effect(AiManager* m, int effect_id) {
  // Lets callers pass on the -1 that ai_object_effect gives for a null name without queuing a
  // stop.
  if (effect_id < 0) return;
  ai_event_push(m, AI_EV_STOP_EFFECT)->effect_id = effect_id;
}

void ai_play_sound(AiManager* m, int actor, const char* name, Vec3 position) {
  if (!name) return;
  AiEvent* e = ai_event_push(m, AI_EV_SOUND);
  ai_event_set_actor(m, e, actor);
  e->value = 1;
  e->name = name;
  e->position = position;
}

void ai_queue_boss_bar(AiManager* m, const AiObject* o, int bar, float fraction) {
  AiEvent* e = ai_event_push(m, AI_EV_BOSS_BAR);
  ai_event_set_actor(m, e, index_of(m, o));
  e->value = bar;
  e->amount = fraction;
  e->position = o->position;
}

void ai_queue_award(AiManager* m, const AiObject* o, int monster, int category) {
  AiEvent* e = ai_event_push(m, AI_EV_AWARD);
  ai_event_set_actor(m, e, index_of(m, o));
  e->monster = monster;
  e->value = category;
  e->name = o->name;
  e->set = o->template_set;
  e->position = o->position;
}

void ai_queue_script_call(AiManager* m, const AiObject* o, const char* name) {
  AiEvent* e = ai_event_push(m, AI_EV_SCRIPT_CALL);
  ai_event_set_actor(m, e, index_of(m, o));
  e->name = name;
  e->position = o->position;
}

void ai_queue_camera(AiManager* m) {
  AiEvent* e = ai_event_push(m, AI_EV_WORLD_VALUE);
  e->name = AI_CAMERA_VALUE;
  e->amount = CAMERA_TILT;
}

int ai_drain_events(AiManager* m, AiEvent* out, int max) {
  if (!m || max <= 0) return 0;
  const int n = m->event_count < max ? m->event_count : max;
  if (n <= 0) return 0;
  if (out) std::memcpy(out, m->events, sizeof(AiEvent) * (size_t)n);
  // With 10 queued and max 4, events 4 to 9 move to the front and overlap their old places, hence
  // memmove; the next call starts with the former event 4.
  std::memmove(m->events, m->events + n, sizeof(AiEvent) * (size_t)(m->event_count - n));
  m->event_count -= n;
  return n;
}

int ai_queue_effect(AiManager* m, AiObject* o, const char* name, const Vec3* offset, const char* node, int value,
                    int keep) {
  if (!m || !o || !name) return -1;
  const Vec3 at = offset ? vec3_add(o->position, *offset) : o->position;
  const int id = ai_start_effect(m, index_of(m, o), -1, name, at, node, value);
  // A full kept list only leaves the id out; the start has already been requested and the id is
  // still returned.
  if (keep) ai_keep_effect(o, id);
  return id;
}

void ai_queue_sound(AiManager* m, const AiObject* o, const char* name) {
  if (!m) return;
  ai_play_sound(m, index_of(m, o), name, o ? o->position : vec3(0.0f, 0.0f, 0.0f));
}

void ai_queue_push(AiManager* m, int monster, Vec3 velocity) {
  if (!m) return;
  AiEvent* e = ai_event_push(m, AI_EV_PUSH);
  e->monster = monster;
  e->vector = velocity;
  e->position = monster_position(m, monster);
}

void ai_queue_reaction(AiManager* m, int monster, const char* clip) {
  if (!m) return;
  AiEvent* e = ai_event_push(m, AI_EV_REACTION);
  e->monster = monster;
  e->name = clip;
  e->position = monster_position(m, monster);
}

void ai_queue_damage(AiManager* m, int monster, float amount) {
  if (!m) return;
  AiEvent* e = ai_event_push(m, AI_EV_DAMAGE);
  e->monster = monster;
  e->amount = amount;
  e->position = monster_position(m, monster);
}
