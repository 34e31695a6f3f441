/*
 * Turns property data into values the AI objects can use, and plans the jumper's leaps. Named
 * values are looked up in an object's instance first and then in its template, through
 * ai_find_prop, which also understands dotted paths and type prefixes. The building helpers work
 * on the manager's borrowed monster and building arrays. jumper_leap_to_building uses them to
 * choose a landing place and an apex, then hands start, apex and end to jumper_leap_arc, which
 * writes the keyed path.
 */
#include "military/ai_props.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/rng.h"
#include "common/text_join.h"
#include "common/whole_number.h"
#include "military/ai_internal.h"

namespace {

constexpr int PIECE_SIZE = 64;         // a path piece is cut to 63 characters
constexpr int PREFIXED_SIZE = 96;      // a prefixed name is cut to 95 characters
constexpr int ANIM_SET_SIZE = 64;      // "ActorAnimShape|%s" cut to 63 characters
constexpr int TRIGGER_SET_SIZE = 64;   // "VolumeTrigger|%s" cut to 63 characters
constexpr int LIST_READ = 8;           // numbers read of a vector or box list
constexpr const char* PREFIXES[] = {"Effect|", "Sound|", "Shape|", "OTRef|", "Anim|", "Script|"};

constexpr float LEAP_APEX_RISE = 21.650637f;
// Distance between the samples taken along the rise of a leap when it is checked against roofs.
constexpr float LEAP_STEP = 3.0f;
// The first sample lies just past the take-off point. At the point itself a jumper standing at
// roof height would count as blocked, because the test is roof >= height.
constexpr float LEAP_START = 0.02f;
// Each blocked try lifts the apex by 3, so it can rise by 45 at most.
constexpr int LEAP_CLEARANCE_TRIES = 15;
constexpr uint32_t JUMPER_SPIN_ENDED = 0x40;
// Covers 0x08, 0x10 and 0x20, which are cleared together before JUMPER_IN_LEAP is set.
// JUMPER_SPIN_ENDED lies outside the mask.
constexpr uint32_t JUMPER_LEAP_BITS = 0x38;
constexpr uint32_t JUMPER_IN_LEAP = 0x20;

int is_number(const Property& p) {
  const uint32_t t = p.type & 0xFF;
  return t == PROP_INTEGER || t == PROP_FLOAT;
}

// The numbers of a list set: how many of its first `max` elements were read (all must be
// numbers to count). They are points, extents and boxes: held within +-DATA_DISTANCE_MAX, NaN
// as 0.
int list_numbers(PropertySet list, float* out, int max) {
  Property items[LIST_READ];
  const int n = (int)props_list_kind2(list, items, LIST_READ);
  int count = 0;
  for (int i = 0; i < n && count < max; i++) out[count++] = props_value_distance(items[i]);
  return count;
}

}  // namespace

// A name with a leading dot is a path: ".A.B.C" steps into set A, then set B, and looks up C
// there. Without that dot the whole text is one name. The plain name is tried first and then each
// prefix in order, so "ShapeName" is found as "Shape|ShapeName" on the fourth lookup. After a path
// *set is the set reached, so pass a copy if the original is still needed. On failure out and
// out_set are untouched.
int ai_find_prop(PropertySet* set, const char* name, Property* out, PropertySet* out_set) {
  if (!set || !set->offset || !name) return 0;
  if (name[0] == '.') {
    const char* p = name + 1;
    const char* dot;
    while ((dot = std::strchr(p, '.')) != nullptr) {
      char piece[PIECE_SIZE];
      size_t n = (size_t)(dot - p);
      if (n >= sizeof piece) n = sizeof piece - 1;
      std::memcpy(piece, p, n);
      piece[n] = '\0';
      const PropertySet next = props_find_set(*set, piece);
      // A missing step leaves *set empty, so a further lookup through it fails at the first test.
      if (!next.offset) {
        *set = PropertySet{set->data, 0};
        return 0;
      }
      *set = next;
      p = dot + 1;
    }
    name = p;
  }
  Property found;
  PropertySet holder{};
  int ok = props_find_in_chain(*set, name, &holder, &found);
  for (int k = 0; !ok && k < (int)(sizeof PREFIXES / sizeof PREFIXES[0]); k++) {
    char full[PREFIXED_SIZE];
    text_join(full, sizeof full, PREFIXES[k], name);
    ok = props_find_in_chain(*set, full, &holder, &found);
  }
  if (!ok) return 0;
  if (out) *out = found;
  if (out_set) *out_set = holder;
  return 1;
}

// An instance value that is missing, not a string or empty does not hide the template's; the
// search simply goes on. Null means neither set has usable text.
const char* ai_prop_string(const AiObject* o, const char* name) {
  const PropertySet sets[2] = {o->instance, o->template_set};
  for (PropertySet s : sets) {
    Property p;
    PropertySet holder{};
    if (!ai_find_prop(&s, name, &p, &holder) || (p.type & 0xFF) != PROP_STRING) continue;
    const char* text = props_value_string(holder, p);
    if (text && text[0]) return text;
  }
  return nullptr;
}

// *out may be overwritten by a property that is not a number even when the answer is 0, so read it
// only after a 1.
int ai_prop_number(const AiObject* o, const char* name, Property* out) {
  const PropertySet sets[2] = {o->instance, o->template_set};
  for (PropertySet s : sets)
    if (ai_find_prop(&s, name, out, nullptr) && is_number(*out)) return 1;
  return 0;
}

// The limits apply to a value found in the data. With no such number the fallback is returned as
// given, even outside lo..hi.
float ai_prop_float(const AiObject* o, const char* name, float fallback, float lo, float hi) {
  Property p;
  return ai_prop_number(o, name, &p) ? props_value_float_within(p, lo, hi, fallback) : fallback;
}

float ai_prop_float_in_use(const AiObject* o, const char* name, float fallback, float lo, float hi) {
  Property p;
  return ai_prop_number(o, name, &p) ? props_value_float_in_use(p, lo, hi, fallback) : fallback;
}

int32_t ai_prop_whole(const AiObject* o, const char* name, int32_t fallback) {
  Property p;
  return ai_prop_number(o, name, &p) ? props_value_whole(p, fallback) : fallback;
}

int ai_prop_flag(const AiObject* o, const char* name, int fallback) {
  Property p;
  return ai_prop_number(o, name, &p) ? props_value_flag(p, fallback) : fallback != 0;
}

float ai_prop_seconds(const AiObject* o, const char* name, float fallback) {
  return ai_prop_float(o, name, fallback, -AI_SECONDS_MAX, AI_SECONDS_MAX);
}

float ai_prop_hit_points(const AiObject* o, float fallback) {
  return ai_prop_float(o, "HitPoints", fallback, -MILITARY_HIT_POINTS_MAX, MILITARY_HIT_POINTS_MAX);
}

int32_t ai_prop_hits(const AiObject* o, int32_t fallback) {
  Property p;
  return ai_prop_number(o, "HitPoints", &p) ? props_value_whole_in_use(p, 1, MILITARY_HITS_MAX, fallback) : fallback;
}

float ai_prop_hits_share(const AiObject* o, float fallback) {
  return ai_prop_float_in_use(o, "HitPoints", fallback, 1.0f, (float)MILITARY_HITS_MAX);
}

// This becomes path_rate in jumper_leap_arc, where key times are distances, so it is a speed: at
// 20 a path of length 60 takes three seconds.
float jumper_jump_velocity(const AiObject* o) {
  return ai_prop_float_in_use(o, "JumpVelocity", 20.0f, JUMPER_MIN_JUMP_VELOCITY, DATA_SPEED_MAX);
}

// The set comes by value, so a dotted name does not move the caller's. The property must refer to
// a list with at least three numbers; further ones are ignored, and *out keeps its old value on
// failure.
int ai_prop_vec3(PropertySet set, const char* name, Vec3* out) {
  Property p;
  PropertySet holder{};
  if (!ai_find_prop(&set, name, &p, &holder) || (p.type & 0xFF) != PROP_REFERENCE) return 0;
  float v[LIST_READ];
  if (list_numbers(props_value_set(holder, p), v, LIST_READ) < 3) return 0;
  *out = vec3(v[0], v[1], v[2]);
  return 1;
}

// Each coordinate has its own fallback from def. When the list itself is missing or too short, def
// is not used and *out is left alone, so the caller has to supply the default.
int ai_prop_place_in_use(PropertySet set, const char* name, float reach, Vec3 def, Vec3* out) {
  Property p;
  PropertySet holder{};
  if (!ai_find_prop(&set, name, &p, &holder) || (p.type & 0xFF) != PROP_REFERENCE) return 0;
  Property items[LIST_READ];
  if (props_list_kind2(props_value_set(holder, p), items, LIST_READ) < 3) return 0;
  *out = vec3(props_value_float_in_use(items[0], -reach, reach, def.x),
              props_value_float_in_use(items[1], -reach, reach, def.y),
              props_value_float_in_use(items[2], -reach, reach, def.z));
  return 1;
}

// Returns out itself or null, which lets a caller pass the result straight on as an optional box.
// Fewer than six numbers count as no box, and out is then unchanged.
float* ai_prop_collision_box(PropertySet set, float out[6]) {
  PropertySet list = props_find_set(set, "CollisionBox|CollisionBox");
  if (!list.offset) list = props_find_set(set, "CollisionBox");
  if (!list.offset) return nullptr;
  float v[LIST_READ];
  if (list_numbers(list, v, LIST_READ) < 6) return nullptr;
  std::memcpy(out, v, 6 * sizeof(float));
  return out;
}

// Restarts the animation on every call, even with the same name, so calling it each step would
// hold the clip at time 0. An unknown name is still recorded, but leaves no clip and a length of
// 0. anim_name keeps 23 characters, while the lookup uses the name as passed.
void ai_set_anim(AiManager* m, AiObject* o, const char* name) {
  std::snprintf(o->anim_name, sizeof o->anim_name, "%s", name ? name : "");
  char set_name[ANIM_SET_SIZE];
  std::snprintf(set_name, sizeof set_name, "ActorAnimShape|%s", name ? name : "");
  const PropertySet anim = props_find_set(o->template_set, set_name);
  o->anim_repeat = 0;
  o->clip_name = nullptr;
  float length = 0.0f;
  if (anim.offset) {
    o->anim_repeat = props_find_flag(anim, "AnimRepeat", 0);
    const float duration = props_find_seconds(anim, "Duration", 0.0f);
    length = std::fabs(duration);
    // The shape changes before the host is asked for a length, so clip_length sees the new model.
    // An animation without a shape keeps the current one.
    const char* shape = props_find_string(anim, "Shape|ShapeName");
    if (shape) o->shape_name = shape;
    o->clip_name = props_find_string(anim, "Anim|AnimName");
    // Only a duration of exactly 0, or none, asks the host for the length. A negative one counts
    // by its size: -2 gives a length of 2.
    if (duration == 0.0f && m && m->ops.clip_length) length = m->ops.clip_length(m->ops.ctx, o->clip_name, o->shape_name);
  }
  o->anim_length = length;
  o->anim_time = 0.0f;
  o->anim_ended = 0;
}

// Ten floors give 10 x 3 + 7.5 = 37.5.
float ai_building_roof(const AiBuildingInfo* b) { return (float)b->floors * 3.0f + AI_ROOF_ABOVE_FLOORS; }

// Edges count as inside. Where boxes overlap, the last building in the list wins.
int ai_building_under(const AiManager* m, float x, float y) {
  int found = -1;
  for (int i = 0; m->buildings && i < m->building_count; i++) {
    const AiBuildingInfo* b = &m->buildings[i];
    if (b->box_min.x <= x && x <= b->box_max.x && b->box_min.y <= y && y <= b->box_max.y) found = i;
  }
  return found;
}

// Looks for a present building whose centre is near the monsters' spread along x. With monsters at
// 0 and 10 and a margin of -5, the spread widens to -10..20 and then by 5, so centres above -15
// and up to 25 fit. The answer is -1 when none does.
int ai_pick_building(AiManager* m, float margin) {
  float lo = 1000.0f, hi = -1000.0f;
  for (int i = 0; m->monsters && i < m->monster_count; i++) {
    const float x = m->monsters[i].position.x;
    if (x < lo) lo = x;
    if (x > hi) hi = x;
  }
  // A narrow spread is widened to 30 about its middle; without monsters the range stays empty.
  if (std::fabs(hi - lo) < 20.0f) {
    const float mid = 0.5f * (lo + hi);
    lo = mid - 15.0f;
    hi = mid + 15.0f;
  }
  const float widen = margin + 10.0f;
  const int count = m->buildings ? m->building_count : 0;
  if (count <= 0) return -1;
  // The empty list has already returned, so the modulo is never by zero. The walk starts at a
  // random building and goes round once in a random direction; adding count keeps the index from
  // going negative when stepping down from 0.
  const int start = rng_next_u16() % count;
  const int step = (rng_next_u16() & 1) ? 1 : -1;
  for (int k = 0, i = start; k < count; k++, i = (i + step + count) % count) {
    const AiBuildingInfo* b = &m->buildings[i];
    if (b->present && lo - widen < b->centre.x && b->centre.x <= hi + widen) return i;
  }
  return -1;
}

void jumper_leap_to_building(AiManager* m, AiObject* j) {
  const Vec3 p = j->position;
  int t = -1;
  // Three picks close to the monsters come first, then three from a wider range, and the last
  // landing building is refused. A pick of -1 leaves t negative, so the search goes on. After a
  // spin both rounds are skipped.
  if (!(j->jumper.jumper_flags & JUMPER_SPIN_ENDED)) {
    for (int k = 0; k < 3 && t < 0; k++) {
      const int b = ai_pick_building(m, -5.0f);
      if (b != j->jumper.landing_building) t = b;
    }
    for (int k = 0; k < 3 && t < 0; k++) {
      const int b = ai_pick_building(m, 15.0f);
      if (b != j->jumper.landing_building) t = b;
    }
  }
  const int count = m->buildings ? m->building_count : 0;
  // Last resort: the first present building from a random start, wherever the monsters are. This
  // may be the last landing building again. The modulo keeps start a valid index even if the
  // product reaches count.
  if (t < 0 && count > 0) {
    const int start = whole_number(rng_next_float() * (float)count) % count;
    for (int k = 0; k < count && t < 0; k++)
      if (m->buildings[(start + k) % count].present) t = (start + k) % count;
  }
  // The flag is used up here, so it affects one leap only.
  j->jumper.jumper_flags &= ~JUMPER_SPIN_ENDED;
  Vec3 e, a;
  if (t < 0) {
    j->jumper.landing_building = -1;
    const float ex = 90.0f * rng_next_float() - 45.0f;
    const float ey = 15.0f * rng_next_float();
    e = vec3(ex, ey, 0.0f);
    // A short hop is turned to the other side: from (10, 0, 0) to (20, 5, 0) is about 11, so the
    // end becomes (-20, 5, 0), about 30 away.
    if (vec3_length(vec3_sub(e, p)) < 25.0f) e.x = -e.x;
    a = vec3(0.5f * (p.x + e.x), 0.5f * (p.y + e.y), p.z < 12.0f ? 12.0f : p.z);
  } else {
    j->jumper.landing_building = t;
    const AiBuildingInfo* b = &m->buildings[t];
    const float roof = ai_building_roof(b);
    e = vec3(b->centre.x, b->centre.y, roof);
    // A wide front lets the landing point move off the centre by up to 2.5 per column beyond two,
    // so six columns allow up to 10 either way.
    if (b->front_columns > 2) {
      const float shift = (float)(b->front_columns - 2) * 2.5f * rng_next_float();
      e.x += rng_next_float() < 0.5f ? -shift : shift;
    }
    // The apex stands midway, above the higher of start and roof: from 10 to a roof at 37.5 it is
    // about 59.15.
    a = vec3(0.5f * (p.x + e.x), 0.5f * (p.y + e.y), (roof > p.z ? roof : p.z) + LEAP_APEX_RISE);
    // Samples the straight line from the start to the apex and lifts the apex while a roof reaches
    // that line. The descent is not sampled, and the height after the last try is used without
    // another test.
    for (int tries = 0; tries < LEAP_CLEARANCE_TRIES; tries++) {
      const Vec3 d = vec3_sub(a, p);
      const float len = vec3_length(d);
      int blocked = 0;
      for (float s = LEAP_START; s < len && !blocked; s += LEAP_STEP) {
        const Vec3 q = vec3_add(p, vec3_scale(d, s / len));
        const int under = ai_building_under(m, q.x, q.y);
        if (under >= 0 && ai_building_roof(&m->buildings[under]) >= q.z) blocked = 1;
      }
      if (!blocked) break;
      a.z += 3.0f;
    }
  }
  jumper_leap_arc(m, j, p, a, e);
}

// Replaces the object's keyed path with five keys. The second and fourth stand 9 above the start
// and the end, at 5% and 96% of the way, so the path is steep at both ends. Clearing
// path_tangents_done marks the old tangents as stale. motion_mode is not changed here.
void jumper_leap_arc(AiManager* m, AiObject* o, Vec3 s, Vec3 a, Vec3 e) {
  o->path_flags &= ~(uint32_t)AI_PATH_PAUSED;
  o->path_key_count = 0;
  o->path_tangents_done = 0;
  o->path_time = 0.0f;
  o->path_rate = jumper_jump_velocity(o);
  const Vec3 points[5] = {
      s,
      vec3(s.x + 0.05f * (e.x - s.x), s.y + 0.05f * (e.y - s.y), s.z + 9.0f),
      a,
      vec3(s.x + 0.96f * (e.x - s.x), s.y + 0.96f * (e.y - s.y), e.z + 9.0f),
      e,
  };
  const float tensions[5] = {0.05f, 0.0f, 0.0f, 0.05f, 0.0f};
  float time = 0.0f;
  for (int k = 0; k < 5 && o->path_key_count < AI_PATH_KEYS; k++) {
    // Key time is the distance covered so far, which makes path_rate a speed along the chords:
    // pieces of 10 and 30 give times 0, 10 and 40.
    if (k > 0) time += vec3_length(vec3_sub(points[k], points[k - 1]));
    o->path_keys[o->path_key_count++] = AiPathKey{points[k], time, tensions[k], vec3(0.0f, 0.0f, 0.0f)};
  }
  o->jumper.jumper_flags = (o->jumper.jumper_flags & ~JUMPER_LEAP_BITS) | JUMPER_IN_LEAP;
  ai_queue_sound(m, o, "Hopgrit_Servo");
}

// The record is built locally and stored only once both centre and extents have been read, so a
// failed load leaves the table and its count unchanged. The index returned is the one hit requests
// and the blimp's barriers refer to.
int ai_volume_trigger_load(AiManager* m, int building, const char* name) {
  if (!ai_valid_building(m, building) || m->trigger_count >= AI_MAX_TRIGGERS) return -1;
  char set_name[TRIGGER_SET_SIZE];
  std::snprintf(set_name, sizeof set_name, "VolumeTrigger|%s", name ? name : "");
  const PropertySet set = props_find_set(m->buildings[building].set, set_name);
  if (!set.offset) return -1;
  VolumeTrigger t{};
  if (!ai_prop_vec3(set, "Center", &t.center) || !ai_prop_vec3(set, "Extents", &t.extents)) return -1;
  t.active = 1;
  t.building = building;
  t.do_pushout = props_find_flag(set, "DoPushout", 0);
  t.min_refire_time = props_find_seconds(set, "MinRefireTime", 0.0f);
  // Far before any clock value, so the time since the last firing starts out huge and a refire
  // interval does not hold back the first one.
  t.last_fire_time = -1e9f;
  t.fire_func = props_find_string(set, "FireFunc");
  t.name = props_find_string(set, "Name");
  m->triggers[m->trigger_count] = t;
  return m->trigger_count++;
}
