/*
 * Answers what a unit's data holds under a key, in layers. At the bottom a prefixed search goes
 * through one set; above it the unit lookups run that search on the instance set and then, if
 * needed, on the type set, and turn what they find into text, a number or a flag. The kept lookups
 * sit on top: they look in a table shared by all units of the manager, and on a miss run the plain
 * lookup and store its answer. A stored answer is not checked against the data again, and a full
 * table only means reading plainly each time.
 */
#include "military/unit_props.h"

#include <cstdio>
#include <cstring>

#include "common/text_join.h"
#include "military/units.h"

namespace {

const char* const PREFIXES[] = {"", "Effect|", "Sound|", "Shape|", "OTRef|", "Anim|", "Script|"};

// Sets are compared by where they lie, not by content, so two sets with equal properties at
// different offsets are kept apart.
bool same_set(PropertySet a, PropertySet b) { return a.data == b.data && a.offset == b.offset; }

// The instance set a reading of the form asks (none for a type-only text).
PropertySet asked_instance(const MilitaryUnit* u, int form) { return form == UNIT_KEPT_TYPE_TEXT ? PropertySet{} : u->instance_set; }

// The kept reading of the form for the unit's sets and the key (a number: with that fallback and
// range), else null.
const UnitKeptRead* find_kept(const Units* units, const MilitaryUnit* u, const char* key, int form, float fallback,
                              float lo = 0.0f, float hi = 0.0f) {
  // For a type-only text this is the empty set, which lets all units of one type share an entry
  // whatever their instance sets.
  const PropertySet instance = asked_instance(u, form);
  const bool number = form == UNIT_KEPT_NUMBER || form == UNIT_KEPT_FLAG;
  for (int i = 0; i < units->kept_read_count; i++) {
    const UnitKeptRead* r = &units->kept_reads[i];
    // Fallback and limits are compared bit by bit, so a NaN fallback matches itself while 0.0 and
    // -0.0 count as different. The key is compared by its characters, so equal literals at
    // different addresses share an entry.
    if (r->form == form && same_set(r->type_set, u->type_set) && same_set(r->instance_set, instance) &&
        (!number || (std::memcmp(&r->fallback, &fallback, sizeof fallback) == 0 &&
                     std::memcmp(&r->lo, &lo, sizeof lo) == 0 && std::memcmp(&r->hi, &hi, sizeof hi) == 0)) &&
        std::strcmp(r->key, key) == 0)
      return r;
  }
  return nullptr;
}

// A new kept slot for the unit's sets and the key, or null when all are taken.
UnitKeptRead* new_kept(Units* units, const MilitaryUnit* u, const char* key, int form, float fallback,
                       float lo = 0.0f, float hi = 0.0f) {
  // Nothing is evicted to make room. The slot counts as used as soon as it is handed out, so the
  // caller must store its answer right away, and must have tried find_kept first because
  // duplicates are not checked for here.
  if (units->kept_read_count >= UNITS_KEPT_READS) return nullptr;
  UnitKeptRead* r = &units->kept_reads[units->kept_read_count++];
  *r = UnitKeptRead{};
  r->type_set = u->type_set;
  r->instance_set = asked_instance(u, form);
  r->key = key;
  r->form = form;
  r->fallback = fallback;
  r->lo = lo;
  r->hi = hi;
  return r;
}

// The kept text of the form (the unit's own text, or its type's alone), read plainly the first time.
const char* kept_text_of(Units* units, const MilitaryUnit* u, const char* key, int form) {
  const char* (*const plain)(const MilitaryUnit*, const char*) =
      form == UNIT_KEPT_TYPE_TEXT ? unit_type_text : unit_find_prop_text;
  // A null key must not reach find_kept, which passes it to strcmp; the plain readers answer it
  // with null.
  if (!key) return plain(u, key);
  // The test is on the entry, not its text: a stored null is a hit too, so a missing text is not
  // searched for again.
  if (const UnitKeptRead* r = find_kept(units, u, key, form, 0.0f)) return r->text;
  const char* text = plain(u, key);
  if (UnitKeptRead* r = new_kept(units, u, key, form, 0.0f)) r->text = text;
  return text;
}

}  // namespace

int units_find_prop_where(PropertySet set, const char* key, PropertySet* where, Property* out) {
  if (!key || !set.offset) return 0;
  char name[UNITS_PROP_NAME_SIZE];
  // Each prefix is tried through the whole inheritance chain before the next one, so an inherited
  // bare key wins over a prefixed key in the set itself.
  for (const char* prefix : PREFIXES) {
    text_join(name, sizeof name, prefix, key);
    if (props_find_in_chain(set, name, where, out)) return 1;
  }
  return 0;
}

int units_find_prop_value(PropertySet set, const char* key, Property* out) {
  return units_find_prop_where(set, key, nullptr, out);
}

const char* units_find_prop(PropertySet set, const char* key) {
  if (!key || !set.offset) return nullptr;
  char name[UNITS_PROP_NAME_SIZE];
  for (const char* prefix : PREFIXES) {
    text_join(name, sizeof name, prefix, key);
    PropertySet where{};
    Property p;
    // Unlike units_find_prop_where, a property that yields no string does not end the search: with
    // a number under "Fire" and a text under "Sound|Fire", the key "Fire" gives the text. An empty
    // string does end it and is returned as it is.
    if (!props_find_in_chain(set, name, &where, &p)) continue;
    if (const char* text = props_value_string(where, p)) return text;
  }
  return nullptr;
}

float units_find_number(PropertySet set, const char* key, float fallback, float lo, float hi) {
  Property p;
  // When nothing is found the fallback is returned unchanged, even if it lies outside lo and hi.
  return units_find_prop_value(set, key, &p) ? props_value_float_within(p, lo, hi, fallback) : fallback;
}

int32_t units_find_whole(PropertySet set, const char* key, int32_t fallback) {
  Property p;
  return units_find_prop_value(set, key, &p) ? props_value_whole(p, fallback) : fallback;
}

int units_find_flag(PropertySet set, const char* key, int fallback) {
  Property p;
  // A fallback used for want of a property is reduced to 0 or 1, so 5 comes back as 1.
  return units_find_prop_value(set, key, &p) ? props_value_flag(p, fallback) : fallback != 0;
}

const char* unit_find_prop_text(const MilitaryUnit* u, const char* key) {
  // An empty instance text ends the lookup with null, so a placing entry can blank out a text its
  // type gives.
  if (const char* text = units_find_prop(u->instance_set, key)) return text[0] ? text : nullptr;
  const char* text = units_find_prop(u->type_set, key);
  return text && text[0] ? text : nullptr;
}

const char* unit_given_name(const MilitaryUnit* u) {
  const char* text = units_find_prop(u->instance_set, "Name");
  // Here an empty instance text does not hide the type's, unlike in unit_find_prop_text.
  if (!text || !text[0]) text = units_find_prop(u->type_set, "Name");
  return text && text[0] ? text : u->name;
}

const char* unit_type_text(const MilitaryUnit* u, const char* key) {
  const char* text = units_find_prop(u->type_set, key);
  return text && text[0] ? text : nullptr;
}

int unit_prop_find(const MilitaryUnit* u, const char* key, Property* out) {
  // The type set is searched only if the instance set has no match; the caller may read the
  // property only when the result is nonzero.
  return units_find_prop_value(u->instance_set, key, out) || units_find_prop_value(u->type_set, key, out);
}

float unit_prop_float(const MilitaryUnit* u, const char* key, float fallback, float lo, float hi) {
  Property p;
  return unit_prop_find(u, key, &p) ? props_value_float_within(p, lo, hi, fallback) : fallback;
}

float unit_prop_in_use(const MilitaryUnit* u, const char* key, float fallback, float lo, float hi) {
  Property p;
  return unit_prop_find(u, key, &p) ? props_value_float_in_use(p, lo, hi, fallback) : fallback;
}

int32_t unit_prop_whole(const MilitaryUnit* u, const char* key, int32_t fallback) {
  Property p;
  return unit_prop_find(u, key, &p) ? props_value_whole(p, fallback) : fallback;
}

int unit_prop_flag(const MilitaryUnit* u, const char* key, int fallback) {
  Property p;
  return unit_prop_find(u, key, &p) ? props_value_flag(p, fallback) : fallback != 0;
}

float unit_prop_hit_points(const MilitaryUnit* u, float fallback) {
  return unit_prop_float(u, "HitPoints", fallback, -MILITARY_HIT_POINTS_MAX, MILITARY_HIT_POINTS_MAX);
}

int32_t unit_prop_hits(const MilitaryUnit* u, int32_t fallback) {
  Property p;
  return unit_prop_find(u, "HitPoints", &p) ? props_value_within(p, -MILITARY_HITS_MAX, MILITARY_HITS_MAX, fallback)
                                            : fallback;
}

int32_t units_find_hits(PropertySet set, int32_t fallback) {
  Property p;
  return units_find_prop_value(set, "HitPoints", &p)
             ? props_value_within(p, -MILITARY_HITS_MAX, MILITARY_HITS_MAX, fallback)
             : fallback;
}

const char* units_kept_text(Units* units, const MilitaryUnit* u, const char* key) {
  return kept_text_of(units, u, key, UNIT_KEPT_TEXT);
}

const char* units_kept_type_text(Units* units, const MilitaryUnit* u, const char* key) {
  return kept_text_of(units, u, key, UNIT_KEPT_TYPE_TEXT);
}

float units_kept_float(Units* units, const MilitaryUnit* u, const char* key, float fallback, float lo, float hi) {
  if (!key) return unit_prop_float(u, key, fallback, lo, hi);
  // The limits are part of the match, so the same key asked with another range gets its own entry
  // instead of a number held to the wrong limits.
  if (const UnitKeptRead* r = find_kept(units, u, key, UNIT_KEPT_NUMBER, fallback, lo, hi)) return r->number;
  const float number = unit_prop_float(u, key, fallback, lo, hi);
  if (UnitKeptRead* r = new_kept(units, u, key, UNIT_KEPT_NUMBER, fallback, lo, hi)) r->number = number;
  return number;
}

int units_kept_flag(Units* units, const MilitaryUnit* u, const char* key, int fallback) {
  if (!key) return unit_prop_flag(u, key, fallback);
  // The fallback is reduced to 0 or 1 before matching, so callers passing 1 and 5 share an entry.
  // The flag itself is stored in the entry's number field.
  const float kept_fallback = fallback ? 1.0f : 0.0f;
  if (const UnitKeptRead* r = find_kept(units, u, key, UNIT_KEPT_FLAG, kept_fallback)) return r->number != 0.0f;
  const int flag = unit_prop_flag(u, key, fallback);
  if (UnitKeptRead* r = new_kept(units, u, key, UNIT_KEPT_FLAG, kept_fallback)) r->number = flag ? 1.0f : 0.0f;
  return flag;
}

float* unit_collision_box(PropertySet set, float out[6]) {
  PropertySet box = props_find_set(set, "CollisionBox|CollisionBox");
  // The plain name is tried only when the first set is missing; a first set with too few numbers
  // gives null without a second try.
  if (!box.offset) box = props_find_set(set, "CollisionBox");
  if (!box.offset) return nullptr;
  Property items[8];
  // This check comes before any write, so on null the caller's array is untouched.
  if (props_list_kind2(box, items, 8) < 6) return nullptr;
  for (int i = 0; i < 6; i++) out[i] = props_value_distance(items[i]);
  return out;
}
