// Street-object events: the queue and its drain, the running effect ids, the effects each
// object remembers so that its removal stops them, the effect operations the step and the hit
// code share, and the removal of an object.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/data_flag.h"
#include "common/rng.h"
#include "street/street_objects.h"
#include "street/street_objects_internal.h"

namespace {

void set_position(StreetEvent* e, Vec3 at) {
  e->position[0] = at.x;
  e->position[1] = at.y;
  e->position[2] = at.z;
}

// Every entry equal to the id leaves the object's list (the last entry moves into the place).
void forget(StreetObjectManager* m, int object, int id) {
  int32_t* list = m->remembered[object];
  int32_t& n = m->remembered_count[object];
  // k stays put after a hit, because the entry moved in may match too: taking 5 out of [5, 7, 5]
  // gives [5, 7], then [7].
  for (int k = 0; k < n;) {
    if (list[k] == id) list[k] = list[--n];
    else k++;
  }
}

}  // namespace

bool streetobj_type_is(const StreetObject* o, const char* type) {
  return o->billboard_type && strcasecmp(o->billboard_type, type) == 0;
}

int streetobj_pop_events(StreetObjectManager* m, StreetEvent* out, int capacity) {
  if (!m || !out || capacity <= 0) return 0;
  const int n = m->event_count < capacity ? m->event_count : capacity;
  // The oldest events go out first and the rest move to the front: of five with a capacity of
  // three, two stay. Names go out as pointers, so their text must outlive the event.
  std::memcpy(out, m->events, sizeof(StreetEvent) * (size_t)n);
  std::memmove(m->events, m->events + n, sizeof(StreetEvent) * (size_t)(m->event_count - n));
  m->event_count -= n;
  return n;
}

// Returns the new effect id, or -1 without queuing anything when the name is null or the object is
// out of range. That is why some callers pass on property text without testing it.
int streetobj_start_effect(StreetObjectManager* m, int object, const char* name, const Vec3* position, int attached,
                           const Vec3* offset, const char* node_name, int node_id, int remember) {
  if (!name || object < 0 || object >= m->count) return -1;
  const StreetObject* o = &m->objects[object];
  StreetEvent* e = streetobj_push_event(m, STREET_EVENT_EFFECT);
  e->object = object;
  e->name = name;
  if (attached) {
    // For an attached effect the offset is in the object's own space and position is ignored; an
    // unattached one ignores the offset.
    const Vec3 local = offset ? *offset : vec3(0.0f, 0.0f, 0.0f);
    Vec3 at;
    streetobj_transform_point(m, object, &local, &at);
    set_position(e, at);
    e->flag = 1;
    e->node_name = node_name;
    e->node = node_id > 0 ? node_id : -1;
    if (offset) {
      e->offset[0] = offset->x;
      e->offset[1] = offset->y;
      e->offset[2] = offset->z;
    }
  } else {
    set_position(e, position ? *position : streetobj_position(o));
  }
  // The count goes up before use, so from 0 the first id is 1; streetobj_birds_fly and
  // streetobj_destroy_parts stop an effect only when its id is positive.
  const int id = ++m->effect_id;
  e->id = id;
  // With the list full the effect still starts and its id is returned, but streetobj_remove will
  // not stop it.
  if (remember && m->remembered_count[object] < STREETOBJ_MAX_REMEMBERED)
    m->remembered[object][m->remembered_count[object]++] = id;
  return id;
}

void streetobj_stop_effect(StreetObjectManager* m, int object, int id) {
  StreetEvent* e = streetobj_push_event(m, STREET_EVENT_STOP_EFFECT);
  e->id = id;
  e->object = object;
  set_position(e, streetobj_position(&m->objects[object]));
  // streetobj_remove stops the first remembered id until the list is empty, so its loop ends only
  // because the id is taken out here.
  forget(m, object, id);
}

int streetobj_remove(StreetObjectManager* m, int object) {
  if (!m || object < 0 || object >= m->count) return -1;
  StreetObject* o = &m->objects[object];
  // A second removal gives back the index and queues nothing. For a live object the stop events
  // are queued ahead of the removed event, so they are read first.
  if (!o->alive) return object;
  while (m->remembered_count[object] > 0) streetobj_stop_effect(m, object, m->remembered[object][0]);
  o->alive = 0;
  o->moved = 1;  // the host hides its model
  m->dead[object] = 0;
  StreetEvent* e = streetobj_push_event(m, STREET_EVENT_REMOVED);
  e->object = object;
  e->name = o->name;
  set_position(e, streetobj_position(o));
  return object;
}

void streetobj_play_hit_effect(StreetObjectManager* m, int object, int allow_unattached) {
  StreetObject* o = &m->objects[object];
  const char* fx = streetobj_prop_string(o, "HitEffect");
  if (!fx) return;
  // hit_effect_played is set after every play here but looked at only under PlayHitEffectOnlyOnce.
  if (streetobj_prop_flag(o, "PlayHitEffectOnlyOnce", 0) && o->hit_effect_played) return;
  const int remember = streetobj_prop_flag(o, "TurnOffHitEffectOnDestroy", 0);
  // Playing unattached needs both allow_unattached and a HitEffectAttached of 0.
  if (!allow_unattached || streetobj_prop_flag(o, "HitEffectAttached", 1))
    streetobj_start_effect(m, object, fx, nullptr, 1, nullptr, nullptr, -1, remember);
  else
    streetobj_start_effect(m, object, fx, nullptr, 0, nullptr, nullptr, -1, remember);
  o->hit_effect_played = 1;
}

int streetobj_fall_effect(StreetObjectManager* m, int object) {
  StreetObject* o = &m->objects[object];
  const char* fx = streetobj_prop_string(o, "HitEffect");
  if (!fx) return 0;
  const float dz = streetobj_prop_float(o, "HitZOffset", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  const int remember = streetobj_prop_flag(o, "TurnOffHitEffectOnDestroy", 0);
  // Attached, the height offset runs along the object's own z axis and tilts with it; unattached,
  // it is added straight along world z.
  if (streetobj_prop_flag(o, "DestFallEffectAttached", 0)) {
    const Vec3 offset = vec3(0.0f, 0.0f, dz);
    o->effect_id = streetobj_start_effect(m, object, fx, nullptr, 1, &offset, nullptr, -1, remember);
  } else {
    const Vec3 at = vec3_add(streetobj_position(o), vec3(0.0f, 0.0f, dz));
    o->effect_id = streetobj_start_effect(m, object, fx, &at, 0, nullptr, nullptr, -1, remember);
  }
  return 1;
}

void streetobj_detach_effect(StreetObjectManager* m, int object, const char* key, int attached) {
  StreetObject* o = &m->objects[object];
  if (o->state_bits & STREETOBJ_DONE) return;
  // The bit is set even when the key has no text, so the first call uses up the one chance.
  o->state_bits |= STREETOBJ_DONE;
  o->think_interval = sim_get_step_time();
  streetobj_start_effect(m, object, streetobj_set_text(o->own_set, key), nullptr, attached ? 1 : 0, nullptr, nullptr, -1,
                         0);
}

void streetobj_birds_fly(StreetObjectManager* m, int object, int at_top) {
  StreetObject* o = &m->objects[object];
  // A bird_effect below zero means there is nothing left to fly off. At 0 the fly effect still
  // plays, but there is no running effect to stop.
  if (o->bird_effect < 0) return;
  const Vec3 at = streetobj_position(o);
  const Vec3 from = at_top ? vec3(at.x, at.y, at.z + streetobj_top(m, o))
                           : vec3(o->bird_position[0], o->bird_position[1], o->bird_position[2]);
  streetobj_effect_at(m, object, "Pigeon_fly", from);
  if (o->bird_effect > 0) streetobj_stop_effect(m, object, o->bird_effect);
  o->bird_effect = -1;
}

void streetobj_destroy_parts(StreetObjectManager* m, int object, int with_effect) {
  StreetObject* o = &m->objects[object];
  const char* fx = with_effect ? streetobj_set_text(o->own_set, "AtchDestFx") : nullptr;
  for (int k = 1; k >= 0; k--) {
    if (k >= o->part_count || !streetobj_usable(m, o->parts[k])) continue;
    const int part = o->parts[k];
    if (fx) streetobj_effect_at(m, part, fx, streetobj_position(&m->objects[part]));
    streetobj_mark_dead(m, part);
  }
  if (with_effect && o->second_effect > 0) streetobj_stop_effect(m, object, o->second_effect);
  o->second_effect = -1;
}

void streetobj_part_dest_effects(StreetObjectManager* m, int object, int number, int* found) {
  StreetObject* o = &m->objects[object];
  for (int k = 0; k < o->part_count; k++) {
    char key[STREETOBJ_PART_KEY_CHARS];
    // Part numbers in the keys start at 1: k = 0 with number 2 reads Atch1DestFx2.
    std::snprintf(key, sizeof key, "Atch%dDestFx%d", k + 1, number);
    const char* fx = streetobj_set_text(o->own_set, key);
    if (!fx) continue;
    if (streetobj_usable(m, o->parts[k])) streetobj_start_effect(m, o->parts[k], fx, nullptr, 1, nullptr, nullptr, -1, 0);
    // Set even when the part itself is no longer usable, and not cleared here, so the caller must
    // start it at 0.
    if (found) *found = 1;
  }
}

void streetobj_drop_parts(StreetObjectManager* m, int object) {
  StreetObject* o = &m->objects[object];
  const char* fx = streetobj_set_text(o->own_set, "AtchDestFx");
  const float step = sim_get_step_time();
  for (int k = 0; k < o->part_count; k++) {
    const int index = o->parts[k];
    if (!streetobj_usable(m, index)) continue;
    StreetObject* part = &m->objects[index];
    const Vec3 at = streetobj_position(part);
    if (fx) streetobj_effect_at(m, index, fx, at);
    if (!(streetobj_type_is(o, "2Part") && part->kind == STREETOBJ_TWO_PART_PIECE)) {
      streetobj_mark_dead(m, index);
      continue;
    }
    // A piece of a two-part billboard curves down along its path, turning as it goes.
    part->think_interval = step;
    // From (10, 20, 8) the piece goes by way of (10, 17, 11), 3 out and 3 up, and then straight
    // down to (10, 17, -3).
    const float p1[3] = {at.x, at.y - 3.0f, at.z + 3.0f};
    const float path[3][3] = {{at.x, at.y, at.z}, {p1[0], p1[1], p1[2]}, {p1[0], p1[1], -3.0f}};
    std::memcpy(part->path, path, sizeof path);
    part->path_travelled = 0.0f;
    part->path_falling = 1;
  }
}
