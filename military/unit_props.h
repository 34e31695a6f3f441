// The property lookups of the military units. A prefixed lookup tries the key, then the key
// behind "Effect|", "Sound|", "Shape|", "OTRef|", "Anim|" and "Script|" (each composed in a
// buffer of UNITS_PROP_NAME_SIZE bytes, longer names cut), all with inheritance. A unit's own
// lookups ask its instance set (the placing entry's) before its type set.
#pragma once
#include "common/whole_number.h"
#include "data/props.h"

struct MilitaryUnit;
struct Units;

#define UNITS_PROP_NAME_SIZE 96

// Health, energy and points a unit's data gives are held within +-UNITS_GAIN_MAX where they are
// read: far beyond any real one, yet a sum or count of them stays a number. Its hit points are
// held where blows can use them up (MILITARY_HIT_POINTS_MAX, MILITARY_HITS_MAX).
constexpr float UNITS_GAIN_MAX = (float)WHOLE_DATA_MAX;

// The first string found by the prefixed lookup, or null (also for a null key or empty set).
const char* units_find_prop(PropertySet set, const char* key);
// The first property of any type found by the prefixed lookup: 1 with *out, else 0.
int units_find_prop_value(PropertySet set, const char* key, Property* out);
// The same, also naming the set of the chain that holds it (where may be null).
int units_find_prop_where(PropertySet set, const char* key, PropertySet* where, Property* out);
// The number found by the prefixed lookup held within [lo, hi] (the infinities at its ends); the
// fallback when the first property found is not an integer or a float, is NaN, or none is.
float units_find_number(PropertySet set, const char* key, float fallback, float lo, float hi);
// The same truncated toward zero and held within +-WHOLE_DATA_MAX; no number gives the fallback.
int32_t units_find_whole(PropertySet set, const char* key, int32_t fallback);
// A yes/no switch found that way: 1 for any number but 0; NaN and no number give the fallback.
int units_find_flag(PropertySet set, const char* key, int fallback);
// The key in the unit's instance set (null when that text is empty), else in its type set.
const char* unit_find_prop_text(const MilitaryUnit* unit, const char* key);
// The unit's "Name": the instance set's non-empty text, else the type set's, else the name the
// unit was made under.
const char* unit_given_name(const MilitaryUnit* unit);
// The key in the unit's type set alone; null when missing or empty.
const char* unit_type_text(const MilitaryUnit* unit, const char* key);
// The unit's property found by the prefixed lookup in its instance set, else in its type set: 1
// with it in *out, else 0. A property of the instance set hides the type set's whatever its type.
int unit_prop_find(const MilitaryUnit* unit, const char* key, Property* out);
// The number of the unit's property found that way held within [lo, hi] (the infinities at its
// ends); no number (another type, NaN) and none found give the fallback.
float unit_prop_float(const MilitaryUnit* unit, const char* key, float fallback, float lo, float hi);
// A number whose use takes only [lo, hi] (one side, or less than the family's range): outside it
// (NaN too), no number and none found give the fallback, the field's own default.
float unit_prop_in_use(const MilitaryUnit* unit, const char* key, float fallback, float lo, float hi);
// The same truncated toward zero and held within +-WHOLE_DATA_MAX; no number gives the fallback.
int32_t unit_prop_whole(const MilitaryUnit* unit, const char* key, int32_t fallback);
// A yes/no switch found that way: 1 for any number but 0; NaN and no number give the fallback.
int unit_prop_flag(const MilitaryUnit* unit, const char* key, int fallback);
// The unit's "HitPoints" taken off by each blow's damage, held within +-MILITARY_HIT_POINTS_MAX;
// and counted as hits, one a blow, truncated and held within +-MILITARY_HITS_MAX (from the unit's
// sets, or from a type set alone). No number gives the fallback.
float unit_prop_hit_points(const MilitaryUnit* unit, float fallback);
int32_t unit_prop_hits(const MilitaryUnit* unit, int32_t fallback);
int32_t units_find_hits(PropertySet set, int32_t fallback);
// unit_find_prop_text, unit_prop_float and unit_prop_flag for readings the step repeats: the first
// answer for the unit's two sets and the key (a number's with its fallback and range) is kept in
// the manager until units_reset (read plainly when full). The key is kept by pointer: a text that
// lives as long as the manager (a literal).
const char* units_kept_text(Units* units, const MilitaryUnit* unit, const char* key);
float units_kept_float(Units* units, const MilitaryUnit* unit, const char* key, float fallback, float lo, float hi);
int units_kept_flag(Units* units, const MilitaryUnit* unit, const char* key, int fallback);
// unit_type_text, kept the same way.
const char* units_kept_type_text(Units* units, const MilitaryUnit* unit, const char* key);
// The six numbers of the set's "CollisionBox|CollisionBox" list set (else its "CollisionBox"),
// each held within +-DATA_DISTANCE_MAX (no number 0): out, or null when the set is missing or
// lists fewer than six.
float* unit_collision_box(PropertySet set, float out[6]);
