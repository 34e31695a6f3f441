// The rail module's lookups and the events its objects send: effect and looping-sound starts
// with ids from the module's own counters, their stops, and the shape changes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "street/rail.h"
#include "common/text_join.h"
#include "street/rail_internal.h"
#include "world/attachments.h"

namespace {

// Tried in this order, the bare key first. The first name that exists settles the lookup.
const char* const PREFIXES[] = {"", "Effect|", "Sound|", "Shape|", "OTRef|", "Script|"};

// Fills the gap with the last id, so order is not kept: taking 5 out of 5, 7, 9 leaves 9, 7. An id
// that isn't in the list changes nothing.
void remove_id(int32_t* ids, int32_t* count, int32_t id) {
  for (int i = 0; i < *count; i++)
    if (ids[i] == id) {
      ids[i] = ids[--*count];
      return;
    }
}

}  // namespace

// For "HornSound" it tries "HornSound", then "Effect|HornSound", "Sound|HornSound" and so on. A
// text that is empty or reads "StringNotFound" ends the search with null and later prefixes are
// not tried. That null is also what sends rail_text on to the template.
const char* rail_find_string(PropertySet set, const char* key) {
  if (!key || !set.offset) return nullptr;
  char name[RAIL_PROP_NAME_SIZE];
  for (const char* prefix : PREFIXES) {
    text_join(name, sizeof name, prefix, key);
    const char* text = props_find_string(set, name);
    if (!text) continue;
    return text[0] && std::strcmp(text, "StringNotFound") != 0 ? text : nullptr;
  }
  return nullptr;
}

namespace {

// The first property found under the prefixed keys when it is an integer or a float: 1 with it.
int find_numeric(PropertySet set, const char* key, Property* out) {
  if (!key || !set.offset) return 0;
  char name[RAIL_PROP_NAME_SIZE];
  for (const char* prefix : PREFIXES) {
    text_join(name, sizeof name, prefix, key);
    if (!props_find(set, name, out)) continue;
    // Only the low byte holds the type. A property of another type ends the search as not found,
    // even if a later prefix would have had a number.
    const uint32_t type = out->type & 0xFF;
    return type == PROP_INTEGER || type == PROP_FLOAT;
  }
  return 0;
}

}  // namespace

// When nothing numeric is found, the fallback comes back as 0 or 1, whatever nonzero value was
// passed.
int rail_find_flag(PropertySet set, const char* key, int fallback) {
  Property p;
  return find_numeric(set, key, &p) ? props_value_flag(p, fallback) : fallback != 0;
}

int rail_find_number(PropertySet set, const char* key, float* out, float lo, float hi) {
  Property p;
  return find_numeric(set, key, &p) && props_value_number_of(p, lo, hi, out);
}

int rail_find_whole(PropertySet set, const char* key, int32_t* out) {
  Property p;
  return find_numeric(set, key, &p) && props_value_whole_of(p, out);
}

const char* rail_text(const RailObject* o, const char* key) {
  if (const char* text = rail_find_string(o->placement_set, key)) return text;
  return rail_find_string(o->template_set, key);
}

// A numeric property in the placement decides alone, so a placement can switch off what its
// template switches on.
int rail_flag(const RailObject* o, const char* key, int fallback) {
  Property p;
  if (find_numeric(o->placement_set, key, &p)) return props_value_flag(p, fallback);
  return rail_find_flag(o->template_set, key, fallback);
}

float rail_number(const RailObject* o, const char* key, float fallback, float lo, float hi) {
  // Loaded with the fallback first, because a lookup that finds no property leaves it untouched.
  // The placement is asked before the template.
  float v = fallback;
  if (!rail_find_number(o->placement_set, key, &v, lo, hi)) rail_find_number(o->template_set, key, &v, lo, hi);
  return v;
}

int32_t rail_whole(const RailObject* o, const char* key, int32_t fallback) {
  int32_t v = fallback;
  if (!rail_find_whole(o->placement_set, key, &v)) rail_find_whole(o->template_set, key, &v);
  return v;
}

// This and the three lookups below read the template alone, so a placement can't override the
// values fetched through them.
const char* rail_template_text(const RailObject* o, const char* key) { return rail_find_string(o->template_set, key); }

int rail_template_flag(const RailObject* o, const char* key, int fallback) {
  return rail_find_flag(o->template_set, key, fallback);
}

float rail_template_number(const RailObject* o, const char* key, float fallback, float lo, float hi) {
  float v = fallback;
  rail_find_number(o->template_set, key, &v, lo, hi);
  return v;
}

int32_t rail_template_whole(const RailObject* o, const char* key, int32_t fallback) {
  int32_t v = fallback;
  rail_find_whole(o->template_set, key, &v);
  return v;
}

// The body's constants (gravity, mass, bounce, friction), held within what a flight can take and
// within +-DATA_DISTANCE_MAX.
float rail_body_number(const void* o, const char* key, float fallback, float lo, float hi) {
  // The pointer must be to a RailObject, as the cast is unchecked. The caller's range can only be
  // narrowed here, never widened.
  return rail_template_number((const RailObject*)o, key, fallback, std::fmax(lo, -DATA_DISTANCE_MAX), std::fmin(hi, DATA_DISTANCE_MAX));
}

// Squared so that callers can compare it with a squared distance: 5 gives 25. A missing or
// negative distance gives -1, so the sign has to be tested before comparing.
float rail_response_sq(const RailObject* o) {
  float d = -1.0f;
  if (!rail_find_number(o->template_set, "MonsterResponseDist", &d, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX) || d < 0.0f)
    return -1.0f;
  return d * d;
}

// Fills in the object's index, serial and position. Without an object those fields stay as the
// push left them, and the caller adds the id and name.
VehicleEvent* rail_event(Rail* rail, int kind, const RailObject* o) {
  VehicleEvent* e = vehicle_event_push(&rail->events, kind);
  if (o) {
    e->object = rail_index_of(rail, o);
    e->serial = o->serial;
    e->position = o->position;
  }
  return e;
}

int32_t rail_start_effect(Rail* rail, RailObject* o, const char* name, Vec3 at, Vec3 direction, int attach,
                          int record) {
  if (!name) return -1;
  // A recorded effect lasts until the object stops it: one the object cannot remember is not
  // started, since nothing would ever stop it.
  if (record && o->effect_count >= RAIL_MAX_EFFECTS) return -1;
  // Ids are taken only after the checks above, so a refused start uses none up. An unattached
  // effect carries no object, but its id can still be recorded in o, which must then not be null.
  VehicleEvent* e = rail_event(rail, RAIL_EVENT_EFFECT_START, attach ? o : nullptr);
  const int32_t id = rail->next_effect_id++;
  e->id = id;
  e->name = name;
  // Replaces the object's position that rail_event filled in, since sparks, for example, start
  // beside the car's centre.
  e->position = at;
  e->direction = direction;
  if (record) o->effects[o->effect_count++] = id;
  return id;
}

int32_t rail_effect_here(Rail* rail, RailObject* o, const char* name) {
  return rail_start_effect(rail, o, name, o->position, o->rotation[1], 1, 0);
}

// Every sound takes a place in the object's list, a single horn included. The place is freed by
// rail_stop_sound or rail_sound_ended; without that the list fills up and further starts return
// -1.
int32_t rail_start_sound(Rail* rail, RailObject* o, const char* name) {
  // A looping sound plays until the object stops it: one the object cannot remember is not
  // started.
  if (!name || o->sound_count >= RAIL_MAX_SOUNDS) return -1;
  VehicleEvent* e = rail_event(rail, RAIL_EVENT_SOUND_START, o);
  const int32_t id = rail->next_sound_id++;
  e->id = id;
  e->name = name;
  o->sounds[o->sound_count++] = id;
  return id;
}

void rail_sound_ended(Rail* rail, int32_t index, int32_t serial, int32_t id) {
  RailObject* o = rail_get(rail, index);
  // The serial shows whether the slot still holds the object that started the sound. If another
  // has taken it, its list must not be touched. No stop event is sent, as the sound is already
  // over.
  if (o && o->serial == serial) remove_id(o->sounds, &o->sound_count, id);
}

void rail_effect_ended(Rail* rail, int32_t index, int32_t serial, int32_t id) {
  RailObject* o = rail_get(rail, index);
  if (o && o->serial == serial) remove_id(o->effects, &o->effect_count, id);
}

// Sends a stop only for an id still in the object's list, so -1 or a sound that has already ended
// does nothing.
void rail_stop_sound(Rail* rail, RailObject* o, int32_t id) {
  for (int i = 0; i < o->sound_count; i++) {
    if (o->sounds[i] != id) continue;
    remove_id(o->sounds, &o->sound_count, id);
    rail_event(rail, RAIL_EVENT_SOUND_STOP, o)->id = id;
    return;
  }
}

// Unlike sounds, an effect gets its stop event even when the object never recorded it. Only
// negative ids, the result of a failed start, are dropped.
void rail_stop_effect(Rail* rail, RailObject* o, int32_t id) {
  if (id < 0) return;
  rail_event(rail, RAIL_EVENT_EFFECT_STOP, nullptr)->id = id;
  remove_id(o->effects, &o->effect_count, id);
}

// Without a "DamageShape" text the object keeps its shape and no event goes out. Otherwise it gets
// a new look along with the shape.
void rail_damage_shape(Rail* rail, RailObject* o) {
  const char* shape = rail_text(o, "DamageShape");
  if (!shape) return;
  o->shape = shape;
  o->look = attach_new_look();
  rail_event(rail, RAIL_EVENT_SHAPE, o)->name = shape;
}

int rail_pop_events(Rail* rail, VehicleEvent* out, int max) {
  return rail ? vehicle_events_pop(&rail->events, out, max) : 0;
}
