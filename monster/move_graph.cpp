#include "monster/move_graph.h"

#include "common/data_field.h"
#include "data/bundle.h"
#include "data/byte_reader.h"
#include "data/names.h"
#include "data/props.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

const char MONSTER_DATA_SUFFIX[] = "MONSTER_DATA";
const size_t MONSTER_DATA_SUFFIX_LENGTH = sizeof MONSTER_DATA_SUFFIX - 1;

// Event ranges are 16-bit first and 16-bit count, so no node or expression reaches an event
// beyond this; a larger stored count keeps only the records that can be used.
const uint32_t MDATA_MAX_USABLE_EVENTS = 0xFFFFu + 0xFFFFu;

// The item's bytes. Every load checks its span; one outside the item reads as 0.
struct Block {
  const uint8_t* data;
  uint64_t size;
};

int fits(const Block* k, uint64_t offset, uint64_t length) { return bytes_range_ok(k->size, offset, length); }
int fits_array(const Block* k, uint64_t offset, uint64_t count, uint64_t elem) {
  return bytes_array_ok(k->size, offset, count, elem);
}

uint32_t u32_at(const Block* k, uint64_t offset) {
  uint32_t v = 0;
  bytes_u32le(k->data, k->size, offset, &v);
  return v;
}
int32_t i32_at(const Block* k, uint64_t offset) { return (int32_t)u32_at(k, offset); }
uint16_t u16_at(const Block* k, uint64_t offset) {
  uint16_t v = 0;
  bytes_u16le(k->data, k->size, offset, &v);
  return v;
}
int16_t i16_at(const Block* k, uint64_t offset) { return (int16_t)u16_at(k, offset); }
uint8_t u8_at(const Block* k, uint64_t offset) {
  uint8_t v = 0;
  bytes_u8(k->data, k->size, offset, &v);
  return v;
}
float f32_raw(const Block* k, uint64_t offset) {
  float v = 0.0f;
  bytes_f32le(k->data, k->size, offset, &v);
  return v;
}
// A number of the move data held within [lo, hi], the range its use takes; NaN reads as
// `nan_value`, the field's own default (its value when the record does not give it).
float f32_within(const Block* k, uint64_t offset, float lo, float hi, float nan_value) {
  return float_within(f32_raw(k, offset), lo, hi, nan_value);
}
// A number of the move data, told (kind and key) and read by `mode`: held within [lo, hi], or,
// in use, a value outside [lo, hi] (NaN included) reads as `def`.
float f32_told(const Block* k, uint64_t offset, const char* kind, const char* key, float lo, float hi, float def,
               uint8_t mode) {
  return data_float(kind, key, f32_raw(k, offset), lo, hi, def, mode);
}
// A number whose use only needs it finite (a script call's argument before the call takes it as
// what it is, an attack's knock-back distance before it is held with its time) is held within
// +-DATA_DISTANCE_MAX, NaN read as 0: the product of two stays finite.
float f32_at(const Block* k, uint64_t offset) { return f32_within(k, offset, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f); }
// A part of the monster's body, in units from its feet or its skeleton node: NaN reads as 0.
float reach_at(const Block* k, uint64_t offset) { return f32_within(k, offset, -MDATA_BODY_REACH, MDATA_BODY_REACH, 0.0f); }
// A whole word held within [lo, hi], the range its use takes.
int32_t word_within(uint32_t word, int32_t lo, int32_t hi) { return whole_within((double)(int32_t)word, lo, hi, lo); }
uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
float bits_float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// A name from a string index: none for an index outside the table; a leading "000" dropped.
const char* string_name(const Bundle* b, int32_t index) {
  if (index < 0 || (uint32_t)index >= b->string_count || !b->strings) return nullptr;
  const char* s = b->strings[index];
  if (!s) return nullptr;
  if (s[0] == '0' && s[1] == '0' && s[2] == '0') return s + 3;
  return s;
}

int is_monster_data(const Bundle* b, const BundleItem* item) {
  if (item->type != BUNDLE_RAW) return 0;
  const char* name = bundle_string(b, item->name);
  size_t n = std::strlen(name);
  return n >= MONSTER_DATA_SUFFIX_LENGTH &&
         std::memcmp(name + n - MONSTER_DATA_SUFFIX_LENGTH, MONSTER_DATA_SUFFIX, MONSTER_DATA_SUFFIX_LENGTH) == 0;
}

// The node table of a checked item.
struct NodeTable {
  Block block;
  uint32_t count;
  uint64_t first;
};

// Finds the first MONSTER_DATA item and checks its length, version and node table header.
int open_item(const Bundle* b, NodeTable* t) {
  if (!b || !b->items || b->item_count == 0) return -1;
  const BundleItem* item = nullptr;
  for (uint32_t i = 0; i < b->item_count && !item; i++)
    if (is_monster_data(b, &b->items[i])) item = &b->items[i];
  if (!item || !item->header_data || item->header_length < MDATA_MIN_SIZE) return -1;
  t->block.data = item->header_data;
  t->block.size = item->header_length;
  if (u32_at(&t->block, MDATA_AT_VERSION) != MDATA_VERSION) return -1;
  uint64_t table = u32_at(&t->block, MDATA_AT_NODE_TABLE);
  if (!fits(&t->block, table, MDATA_TABLE_SIZE)) return -1;
  t->count = u32_at(&t->block, table + MDATA_TABLE_AT_NODE_COUNT);
  t->first = u32_at(&t->block, table + MDATA_TABLE_AT_FIRST_NODE);
  return 0;
}

// Walks the node records: each lies inside the item with its number, the next begins after
// its transitions. Fills offsets (count entries) and the total transition count.
int walk_nodes(const NodeTable* t, uint64_t* offsets, uint64_t* total_transitions) {
  const Block* k = &t->block;
  uint64_t at = t->first, total = 0;
  for (uint32_t n = 0; n < t->count; n++) {
    if (!fits(k, at, MDATA_NODE_SIZE) || u32_at(k, at) != n) return -1;
    int16_t links = i16_at(k, at + 14);
    if (links < 0) return -1;
    offsets[n] = at;
    at += MDATA_NODE_SIZE + (uint64_t)MDATA_TRANSITION_SIZE * (uint64_t)links;
    if (at > k->size) return -1;
    total += (uint64_t)links;
  }
  *total_transitions = total;
  return 0;
}

// The node whose record begins at `offset`, or -1. The walk leaves the offsets strictly
// increasing, so no two nodes share one.
int32_t node_at(const uint64_t* offsets, uint32_t count, uint64_t offset) {
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (offsets[mid] < offset) lo = mid + 1;
    else hi = mid;
  }
  return lo < count && offsets[lo] == offset ? (int32_t)lo : -1;
}

// ---- Events -----------------------------------------------------------------------------

const char* effect_name(const Bundle* b, const Block* k, int16_t index) {
  if (index < 0) return nullptr;
  uint32_t count = u32_at(k, MDATA_AT_EFFECT_NAME_COUNT);
  uint64_t table = u32_at(k, MDATA_AT_EFFECT_NAMES);
  if ((uint32_t)index >= count || !fits_array(k, table, count, 4)) return nullptr;
  return string_name(b, i32_at(k, table + 4u * (uint64_t)index));
}

static_assert(MDATA_SPEED_MAX <= DATA_SPEED_MAX, "a move's speeds are speeds of the data");

// An attack knocks its victim back over its distance in its time: a slide starts at twice the
// distance over the time, a launch at the distance over the time, upward at its launch angle's
// tangent times that. The time (held as a move's blends are) is held no shorter than the slide
// takes at MDATA_SPEED_MAX; where that is longer than the longest time, the distance is held to
// what that time covers. The tangent is held no steeper than reaches MDATA_SPEED_MAX upward. Real
// attacks keep their numbers (the launch uses only the angle's tangent, which keeps its sign).
void hold_knock_back(MoveEvent* e) {
  float distance = std::fabs(e->values[2]);
  if (e->values[3] > 0.0f && 2.0f * distance > e->values[3] * MDATA_SPEED_MAX) {
    if (2.0f * distance <= MDATA_BLEND_MAX * MDATA_SPEED_MAX) {
      e->values[3] = 2.0f * distance / MDATA_SPEED_MAX;
    } else {
      e->values[3] = MDATA_BLEND_MAX;
      distance = 0.5f * MDATA_BLEND_MAX * MDATA_SPEED_MAX;
      e->values[2] = std::copysign(distance, e->values[2]);
    }
  }
  const float speed = e->values[3] > 0.0f ? distance / e->values[3] : 0.0f;
  float angle = e->words[5].f;
  if (!std::isfinite(angle)) angle = 0.0f;
  const float rise = std::tan(angle);
  if (speed > 0.0f && std::fabs(rise) * speed > MDATA_SPEED_MAX)
    angle = std::atan(std::copysign(MDATA_SPEED_MAX / speed, rise));
  e->words[5].f = angle;
  // The turn, in radians, within a hundred turns.
  const float turns = 628.3185f;
  e->words[6].f = float_within(e->words[6].f, -turns, turns, 0.0f);
}

// The attack's whole words, each held within the range its use takes, where every value of the
// range acts as the word read raw did: the level is added to at most 39 to give a game action
// 0..73 (one beyond +-74 gives none either way); the kind picks one of 0..4 (-1 and 5 stand for
// any other); the side is 0, 1 or 2 (-1 and 3 for any other); an override is an action, 74 none
// (-1 stands for no reaction, 75 for an action that has no node).
void hold_attack_words(MoveEvent* e) {
  e->words[2].i = word_within(e->words[2].u, -MDATA_ACTIONS, MDATA_ACTIONS);
  e->words[3].i = word_within(e->words[3].u, -1, 5);
  e->words[4].i = word_within(e->words[4].u, -1, 3);
  for (int k = 7; k < 11; k++) e->words[k].i = word_within(e->words[k].u, -1, MDATA_ACTIONS + 1);
}

void read_attack_event(const Block* k, uint64_t r, MoveEvent* e) {
  uint16_t count = u16_at(k, r + 16);
  uint32_t bits = 0;
  for (int i = 0; i < 4 && i < count; i++) {
    int16_t number = i16_at(k, r + 8 + 2u * (uint64_t)i);
    if (number >= 0 && number <= 31) bits |= 1u << number;
  }
  e->value = bits;
  e->values[0] = (u32_at(k, r + 20) & 6u) ? 1.0f : 0.0f;
  // The damage a blow takes off: none below 0 (such a blow healed its victim, monster, boss or
  // unit), and none beyond the hit points the data gives.
  e->values[1] = f32_told(k, r + 44, "move_events", "attack.damage", 0.0f, MDATA_HIT_POINTS_MAX, 0.0f,
                          DATA_FIELD_IN_USE);
  e->values[2] = f32_at(k, r + 48);
  e->values[3] = f32_within(k, r + 52, -MDATA_BLEND_MAX, MDATA_BLEND_MAX, 0.0f);
  static const uint8_t word_at[MDATA_EVENT_WORDS] = {20, 24, 36, 32, 28, 56, 60, 100, 104, 108, 112};
  for (int i = 0; i < MDATA_EVENT_WORDS; i++) e->words[i].u = u32_at(k, r + word_at[i]);
  hold_attack_words(e);
  hold_knock_back(e);
}

void read_event(const Bundle* b, const Block* k, uint64_t r, MoveEvent* e) {
  std::memset(e, 0, sizeof *e);
  if (!fits(k, r, MDATA_EVENT_MIN_SIZE)) return;  // a zero record
  e->type = i32_at(k, r);
  // A fraction of the node's length: one outside 0..1 lay in no span the node plays, and its
  // event never fired; it fires as a record without one, when the node is entered.
  e->time = f32_told(k, r + 4, "move_events", "event.time", 0.0f, 1.0f, 0.0f, DATA_FIELD_IN_USE);
  e->value = u32_at(k, r + 8);
  switch (e->type) {
    case MOVE_EVENT_ATTACK:
      if (fits(k, r, MDATA_ATTACK_EVENT_SIZE)) read_attack_event(k, r, e);
      break;
    case MOVE_EVENT_SOUND:
      e->name = string_name(b, i32_at(k, r + 12));
      break;
    case MOVE_EVENT_EFFECT:
      e->value = (uint32_t)(int32_t)i16_at(k, r + 8);
      e->name = effect_name(b, k, i16_at(k, r + 10));
      e->values[0] = (u8_at(k, r + 12) || u8_at(k, r + 13)) ? 1.0f : 0.0f;
      e->words[0].u = u16_at(k, r + 14);
      break;
    case MOVE_EVENT_SCRIPT:
      e->name = string_name(b, i32_at(k, r + 8));
      for (int i = 0; i < 4; i++) e->values[i] = f32_at(k, r + 12 + 4u * (uint64_t)i);
      break;
    case MOVE_EVENT_BODY:
    case MOVE_EVENT_COLLISION:
      // Offsets of the monster's circles, and for the body circle what its radius grows by.
      e->values[0] = reach_at(k, r + 16);
      e->values[1] = reach_at(k, r + 12);
      if (e->type == MOVE_EVENT_BODY) e->value = float_bits(reach_at(k, r + 8));
      break;
    case MOVE_EVENT_CAMERA_SHAKE:
      // A strength, none below 0; no number shakes nothing.
      e->value = float_bits(float_within(bits_float(e->value), 0.0f, MDATA_SHAKE_MAX, 0.0f));
      break;
    case MOVE_EVENT_VARIANT:
      // A variant past the table's last row picks the default row as -1 does: the word is held
      // where each value acts as it did, and one added to it stays a whole number.
      e->value = (uint32_t)word_within(e->value, -1, MDATA_MAX_VARIANTS);
      break;
    default:
      break;
  }
}

void read_events(const Bundle* b, const Block* k, MoveGraph* g) {
  uint64_t base = u32_at(k, MDATA_AT_EVENT_BASE);
  uint64_t table = u32_at(k, MDATA_AT_EVENT_TABLE);
  for (int32_t i = 0; i < g->event_count; i++) {
    uint64_t entry = table + 2u * (uint64_t)i;
    if (!fits(k, entry, 2)) break;  // the rest stay zero records
    read_event(b, k, base + u16_at(k, entry), &g->events[i]);
  }
}

// An event range word (first << 16 | count) inside the stored event count.
int event_range(uint32_t word, uint32_t stored_count, const MoveGraph* g, MoveEvent** first, int32_t* count) {
  uint32_t start = word >> 16, n = word & 0xFFFFu;
  if ((uint64_t)start + n > stored_count) return 0;
  *first = g->events + start;
  *count = (int32_t)n;
  return 1;
}

// ---- Action table -----------------------------------------------------------------------

int read_actions(const Block* k, const uint64_t* offsets, uint32_t node_count, MoveGraph* g) {
  uint32_t variants = u32_at(k, MDATA_AT_VARIANT_COUNT);
  uint32_t records = u32_at(k, MDATA_AT_ACTION_COUNT);
  uint64_t record_at = u32_at(k, MDATA_AT_ACTIONS);
  uint64_t rows_at = u32_at(k, MDATA_AT_VARIANTS);
  int usable = variants <= MDATA_MAX_VARIANTS && fits_array(k, rows_at, variants, MDATA_VARIANT_ROW_SIZE) &&
               fits_array(k, record_at, records, MDATA_ACTION_SIZE);
  int32_t rows = usable ? (int32_t)variants + 1 : 1;
  g->actions = (int32_t*)std::malloc((size_t)rows * MDATA_ACTIONS * sizeof(int32_t));
  if (!g->actions) return -1;
  g->action_rows = rows;
  for (int a = 0; a < MDATA_ACTIONS; a++) g->actions[a] = -1;
  if (!usable) return 0;
  auto resolve = [&](int32_t entry) -> int32_t {
    if (entry < 0 || (uint32_t)entry >= records || node_count < 1) return -1;
    return node_at(offsets, node_count, u32_at(k, record_at + (uint64_t)MDATA_ACTION_SIZE * (uint64_t)entry + 4));
  };
  for (int a = 0; a < MDATA_ACTIONS; a++) g->actions[a] = resolve(i32_at(k, MDATA_AT_DEFAULT_ROW + 4u * a));
  for (int32_t v = 1; v < rows; v++) {
    uint64_t row = rows_at + (uint64_t)MDATA_VARIANT_ROW_SIZE * (uint64_t)(v - 1);
    for (int a = 0; a < MDATA_ACTIONS; a++) {
      int32_t entry = i32_at(k, row + 4u * a);
      g->actions[v * MDATA_ACTIONS + a] = entry < 0 ? g->actions[a] : resolve(entry);
    }
  }
  return 0;
}

// ---- Optional sections --------------------------------------------------------------------

// A helper's local transform: three axis vectors, where no number reads as the identity's, then
// its place, a part of the body from its skeleton node.
void read_transform(const Block* k, uint64_t r, float* out) {
  for (int i = 0; i < 9; i++) {
    const float identity = i % 4 == 0 ? 1.0f : 0.0f;
    out[i] = f32_within(k, r + 4u * (uint64_t)i, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, identity);
  }
  for (int i = 9; i < 12; i++) out[i] = reach_at(k, r + 4u * (uint64_t)i);
}

int read_named_helpers(const Bundle* b, const Block* k, MoveGraph* g) {
  uint32_t count = u32_at(k, MDATA_AT_NAMED_HELPER_COUNT);
  uint64_t at = u32_at(k, MDATA_AT_NAMED_HELPERS);
  if (count == 0 || count > MDATA_MAX_NAMED_HELPERS || !fits_array(k, at, count, MDATA_NAMED_HELPER_SIZE)) return 0;
  g->named_helpers = (NamedHelper*)std::calloc(count, sizeof(NamedHelper));
  if (!g->named_helpers) return -1;
  for (uint32_t i = 0; i < count; i++) {
    uint64_t r = at + (uint64_t)MDATA_NAMED_HELPER_SIZE * i;
    NamedHelper* h = &g->named_helpers[i];
    read_transform(k, r, h->transform);
    h->name = string_name(b, i32_at(k, r + 48));
    h->node = u16_at(k, r + 52);
    h->mirror = i16_at(k, r + 54);
  }
  g->named_helper_count = (int32_t)count;
  return 0;
}

int read_helper_points(const Block* k, MoveGraph* g) {
  int32_t set = i32_at(k, MDATA_AT_HELPER_SET);
  uint32_t sets = u32_at(k, MDATA_AT_HELPER_SET_COUNT);
  uint64_t table = u32_at(k, MDATA_AT_HELPER_SET_TABLE);
  if (set < 0 || (uint32_t)set >= sets || !fits_array(k, table, sets, 4)) return 0;
  uint64_t at = u32_at(k, table + 4u * (uint64_t)set);
  if (!fits(k, at, 8)) return 0;
  uint32_t count = u32_at(k, at);
  uint64_t records = u32_at(k, at + 4);
  if (count == 0 || count > MDATA_MAX_HELPER_POINTS || !fits_array(k, records, count, MDATA_HELPER_POINT_SIZE))
    return 0;
  g->helpers = (HelperPoint*)std::calloc(count, sizeof(HelperPoint));
  if (!g->helpers) return -1;
  for (uint32_t i = 0; i < count; i++) {
    uint64_t r = records + (uint64_t)MDATA_HELPER_POINT_SIZE * i;
    HelperPoint* h = &g->helpers[i];
    read_transform(k, r, h->transform);
    h->node = i16_at(k, r + 48);
    h->mirror = i16_at(k, r + 50);
  }
  g->helper_count = (int32_t)count;
  return 0;
}

int read_expressions(const Bundle* b, const Block* k, uint32_t stored_events, MoveGraph* g) {
  uint32_t count = u32_at(k, MDATA_AT_EXPRESSION_COUNT);
  uint64_t at = u32_at(k, MDATA_AT_EXPRESSIONS);
  if (count == 0 || !fits_array(k, at, count, MDATA_EXPRESSION_SIZE)) return 0;
  g->expressions = (MoveExpression*)std::calloc(count, sizeof(MoveExpression));
  if (!g->expressions) return -1;
  for (uint32_t i = 0; i < count; i++) {
    uint64_t r = at + (uint64_t)MDATA_EXPRESSION_SIZE * i;
    MoveExpression* x = &g->expressions[i];
    // The face clip's pace; no number, or none above 0 (a face that would never end and hold the
    // queued ones back), plays it at its own pace, as a node's clip is played.
    const float speed = f32_within(k, r, 0.0f, MDATA_RATE_MAX, 1.0f);
    x->speed = speed > 0.0f ? speed : 1.0f;
    x->blend_time = f32_within(k, r + 20, 0.0f, MDATA_BLEND_MAX, 0.0f);
    event_range(u32_at(k, r + 40), stored_events, g, &x->events, &x->event_count);
    x->clip = string_name(b, i32_at(k, r + 120));
    x->name = string_name(b, i32_at(k, r + 124));
  }
  g->expression_count = (int32_t)count;
  return 0;
}

int read_spheres(const Block* k, MoveGraph* g) {
  uint32_t count = u32_at(k, MDATA_AT_SPHERE_COUNT);
  uint64_t at = u32_at(k, MDATA_AT_SPHERES);
  if (count == 0 || count > MDATA_MAX_SPHERES || !fits_array(k, at, count, MDATA_SPHERE_SIZE)) return 0;
  g->spheres = (BodySphere*)std::calloc(count, sizeof(BodySphere));
  if (!g->spheres) return -1;
  for (uint32_t i = 0; i < count; i++) {
    uint64_t r = at + (uint64_t)MDATA_SPHERE_SIZE * i;
    BodySphere* s = &g->spheres[i];
    s->x = reach_at(k, r);
    s->y = reach_at(k, r + 4);
    s->z = reach_at(k, r + 8);
    s->w = f32_at(k, r + 12);
    // A sphere's radius is a length: below 0 it reaches nothing, as 0 does.
    s->radius = f32_within(k, r + 16, 0.0f, MDATA_BODY_REACH, 0.0f);
    s->node = i16_at(k, r + 20);
    s->second = i16_at(k, r + 22);
  }
  g->sphere_count = (int32_t)count;
  return 0;
}

void read_attack_defs(const Bundle* b, const Block* k, MoveGraph* g) {
  uint32_t count = u32_at(k, MDATA_AT_ATTACK_COUNT);
  uint64_t table = u32_at(k, MDATA_AT_ATTACK_TABLE);
  for (uint32_t i = 0; i < count && i < MDATA_MAX_ATTACK_DEFS; i++) {
    uint64_t entry = table + 4u * (uint64_t)i;
    if (!fits(k, entry, 4)) break;
    uint64_t def = u32_at(k, entry);
    if (!fits(k, def, MDATA_ATTACK_DEF_HEAD)) break;
    g->attack_names[i] = string_name(b, i32_at(k, def));
    uint16_t nodes = u16_at(k, def + 12);
    int32_t n = 0;
    while (n < nodes && n < MDATA_ATTACK_NODES && fits(k, def + 14 + 2u * (uint64_t)n, 2)) {
      g->attack_nodes[i][n] = i16_at(k, def + 14 + 2u * (uint64_t)n);
      n++;
    }
    g->attack_node_counts[i] = n;
    g->attack_count = (int32_t)i + 1;
  }
}

void read_tuning(const Block* k, MoveGraph* g) {
  // Hit points: T0..T2 part the hits taken into classes by their damage (no number reads as the
  // thresholds a monster without move data uses), T3 is the maximum health (no number reads as
  // none, which gives the default health).
  static const float absent[4] = {MDATA_DEFAULT_HIT_LIGHT, MDATA_DEFAULT_HIT_MEDIUM, MDATA_DEFAULT_HIT_HEAVY, 0.0f};
  for (int i = 0; i < 4; i++)
    g->tuning[MDATA_TUNING_T0 + i] =
        f32_within(k, MDATA_AT_T0 + 4u * i, -MDATA_HIT_POINTS_MAX, MDATA_HIT_POINTS_MAX, absent[i]);
  // The collision and body circles: radii, heights and offsets of the body.
  g->tuning[MDATA_TUNING_COLLISION_RADIUS] = reach_at(k, MDATA_AT_COLLISION_RADIUS);
  g->tuning[MDATA_TUNING_COLLISION_HEIGHT] = reach_at(k, MDATA_AT_COLLISION_HEIGHT);
  g->tuning[MDATA_TUNING_COLLISION_RIGHT] = reach_at(k, MDATA_AT_COLLISION_RIGHT);
  g->tuning[MDATA_TUNING_COLLISION_FACING] = reach_at(k, MDATA_AT_COLLISION_FACING);
  g->tuning[MDATA_TUNING_BODY_RADIUS] = reach_at(k, MDATA_AT_BODY_RADIUS);
  g->tuning[MDATA_TUNING_BODY_RIGHT] = reach_at(k, MDATA_AT_BODY_RIGHT);
  g->tuning[MDATA_TUNING_BODY_FACING] = reach_at(k, MDATA_AT_BODY_FACING);
  g->tuning[MDATA_TUNING_BODY_HEIGHT] = reach_at(k, MDATA_AT_BODY_HEIGHT);
  for (int t : {MDATA_TUNING_COLLISION_RADIUS, MDATA_TUNING_COLLISION_HEIGHT, MDATA_TUNING_BODY_RADIUS,
                MDATA_TUNING_BODY_HEIGHT})
    if (g->tuning[t] > 0.0f && g->tuning[t] < MDATA_BODY_MIN) g->tuning[t] = 0.0f;
}

// ---- Nodes and transitions ----------------------------------------------------------------

void read_anim_record(const Bundle* b, const Block* k, uint64_t r, uint32_t stored_events, MoveGraph* g,
                      MoveGraphNode* node) {
  if (!fits(k, r, MDATA_ANIM_SIZE)) return;
  float rate = f32_within(k, r, 0.0f, MDATA_RATE_MAX, 1.0f);
  node->rate = rate > 0.0f ? rate : 1.0f;
  // The stick turn's rate: none below 0 (it turned away from the stick) or beyond what a step
  // turns without passing the stick; such a rate turns nothing, as a node without the record.
  node->turn_rate = f32_told(k, r + 4, "move_nodes", "node.turn_rate", 0.0f, MDATA_TURN_RATE_MAX, 0.0f,
                             DATA_FIELD_IN_USE);
  // The length the steering velocity is held to: none below 0.
  node->move_speed = f32_within(k, r + 8, 0.0f, MDATA_SPEED_MAX, 0.0f);
  // The tail's weight between its clip and its spring.
  node->tail_target = f32_within(k, r + 16, 0.0f, 1.0f, 0.0f);
  node->blend_in = f32_within(k, r + 20, 0.0f, MDATA_BLEND_MAX, 0.0f);
  node->facing_x = f32_within(k, r + 24, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f);
  node->facing_y = f32_within(k, r + 28, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 1.0f);
  event_range(u32_at(k, r + 40), stored_events, g, &node->events, &node->event_count);
  node->flags = u32_at(k, r + 44);
  node->push_away = (u8_at(k, r + 98) & 3u) == 3u;
  node->clip = string_name(b, i32_at(k, r + 120));
  node->name = string_name(b, i32_at(k, r + 124));
}

void read_transition(const Bundle* b, const Block* k, uint64_t r, const uint64_t* offsets, uint32_t node_count,
                     MoveTransition* t) {
  t->blend_kind = (int32_t)(u32_at(k, r) & 15u);
  t->target = node_at(offsets, node_count, u32_at(k, r + 4));
  t->flags = u32_at(k, r + 8);
  t->input_start = f32_within(k, r + 12, -DATA_SECONDS_MAX, DATA_SECONDS_MAX, 0.0f);
  t->input_end = f32_within(k, r + 16, -DATA_SECONDS_MAX, DATA_SECONDS_MAX, 0.0f);
  t->switch_start = f32_within(k, r + 20, -DATA_SECONDS_MAX, DATA_SECONDS_MAX, 0.0f);
  t->switch_end = f32_within(k, r + 24, -DATA_SECONDS_MAX, DATA_SECONDS_MAX, 0.0f);
  t->priority = i16_at(k, r + 28);
  int16_t count = i16_at(k, r + 30);
  t->condition_count = count < 0 ? 0 : count > MDATA_MAX_CONDITIONS ? MDATA_MAX_CONDITIONS : count;
  for (int c = 0; c < t->condition_count; c++) {
    uint64_t at = r + 32 + (uint64_t)MDATA_CONDITION_SIZE * c;
    MoveCondition* m = &t->conditions[c];
    m->comparison = i32_at(k, at);
    m->channel = i32_at(k, at + 4);
    m->value = u32_at(k, at + 8);
    m->flags = u32_at(k, at + 12);
  }
  t->named_condition = string_name(b, i32_at(k, r + 96));
  // The named condition's arguments are reaches and heights from the monster (a float, a whole
  // number, a float, and a fourth no condition reads): held as distances, no number as none.
  for (int i = 0; i < 4; i++) t->args[i] = u32_at(k, r + 100 + 4u * i);
  t->args[0] = float_bits(data_distance(bits_float(t->args[0])));
  const int32_t reach = whole_number(DATA_DISTANCE_MAX);
  t->args[1] = (uint32_t)word_within(t->args[1], -reach, reach);
  t->args[2] = float_bits(data_distance(bits_float(t->args[2])));
}

// A fresh press of a button, compared equal to true.
int is_fresh_true(const MoveCondition* c) {
  return c->comparison == (int32_t)MOVE_CMP_EQUAL && (c->value & 0xFFu) != 0 && !(c->flags & MOVE_COND_LIVE);
}

MoveCondition fresh_press(int32_t channel) {
  MoveCondition c = {(int32_t)MOVE_CMP_EQUAL, channel, 0, 1};
  return c;
}

// The second edition numbers its channels differently; its conditions are renumbered to this
// edition's channels.
void convert_conditions(MoveTransition* t) {
  if (t->condition_count < 1) return;
  MoveCondition kept[MDATA_MAX_CONDITIONS + 1];
  int n = 0, dropped = 0, dropped_30 = 0;
  for (int c = 0; c < t->condition_count; c++) {
    MoveCondition m = t->conditions[c];
    if (m.channel >= 30 && m.channel <= 39) {
      dropped = 1;
      if (m.channel == 30) dropped_30 = 1;
      continue;
    }
    if (m.channel >= 40) m.channel -= 10;
    else if (m.channel == 12) m.channel = 17;
    else if (m.channel == 15) m.channel = 14;
    else if (m.channel == 14) m.channel = 16;
    else if (m.channel == 17) m.channel = 15;
    kept[n++] = m;
  }
  if (dropped && n < MDATA_MAX_CONDITIONS) kept[n++] = fresh_press(dropped_30 ? 15 : 17);
  int on16 = -1, on14 = -1;
  for (int c = 0; c < n; c++) {
    if (!is_fresh_true(&kept[c])) continue;
    if (kept[c].channel == 16) on16 = c;
    if (kept[c].channel == 14) on14 = c;
  }
  if (on16 >= 0 && on14 >= 0) {
    kept[on16].channel = 10;
    for (int c = on14; c + 1 < n; c++) kept[c] = kept[c + 1];
    n--;
  }
  for (int c = 0; c < n; c++) t->conditions[c] = kept[c];
  t->condition_count = n;
}

int has_channel(const MoveTransition* t, int32_t channel) {
  for (int c = 0; c < t->condition_count; c++)
    if (t->conditions[c].channel == channel) return 1;
  return 0;
}

// Two moves of the second edition whose button conditions are rewritten after the renumbering.
void second_edition_fixups(MoveGraph* g) {
  for (int32_t i = 0; i < g->transition_count; i++) {
    MoveTransition* t = &g->transitions[i];
    const char* name = t->target >= 0 && g->nodes[t->target].name ? g->nodes[t->target].name : "";
    if (std::strcmp(name, "Ground_Punch_Down") == 0 && has_channel(t, 17)) {
      t->conditions[0] = fresh_press(16);
      MoveCondition live = {(int32_t)MOVE_CMP_EQUAL, 49, MOVE_COND_LIVE, 1};
      t->conditions[1] = live;
      t->condition_count = 2;
    } else if (std::strcmp(name, "Ground_Kick") == 0 && has_channel(t, 16) && has_channel(t, 49)) {
      t->conditions[0] = fresh_press(17);
      t->condition_count = 1;
    }
  }
}

void read_nodes(const Bundle* b, const Block* k, const uint64_t* offsets, uint32_t stored_events, MoveGraph* g) {
  uint32_t count = (uint32_t)g->node_count;
  MoveTransition* next = g->transitions;
  for (uint32_t n = 0; n < count; n++) {
    uint64_t at = offsets[n];
    MoveGraphNode* node = &g->nodes[n];
    node->rate = 1.0f;
    node->facing_y = 1.0f;
    node->follow_on = (int32_t)n;
    read_anim_record(b, k, u32_at(k, at + 4), stored_events, g, node);
    // A move's length: one below 0 has none, as 0 has (the move ends at its first update), and
    // a move entered at its own share of a negative length would never end. A longer one than
    // MDATA_MOVE_MAX is held there (a hit reaction of a day froze the monster for that day);
    // held, not none, so that a looping move still plays its clip rather than restart every step.
    node->duration = f32_told(k, at + 8, "move_nodes", "node.duration", 0.0f, MDATA_MOVE_MAX, 0.0f, DATA_FIELD_HELD);
    node->blend_kind = (int32_t)(u32_at(k, at + 16) & 15u);
    node->transition_count = i16_at(k, at + 14);
    int32_t follow = node_at(offsets, count, u32_at(k, at + 20));
    if (follow >= 0) node->follow_on = follow;
    node->transitions = next;
    for (int32_t j = 0; j < node->transition_count; j++) {
      read_transition(b, k, at + MDATA_NODE_SIZE + (uint64_t)MDATA_TRANSITION_SIZE * j, offsets, count, next);
      if (b->big_endian) convert_conditions(next);
      next++;
    }
  }
}

}  // namespace

int mdata_parse(const Bundle* bundle, MoveGraph* graph) {
  if (!graph) return -1;
  std::memset(graph, 0, sizeof *graph);
  NodeTable table;
  if (open_item(bundle, &table) != 0) return -1;
  const Block* k = &table.block;
  // Each node takes at least its 44-byte header, so a larger count cannot be walked.
  if (table.count > k->size / MDATA_NODE_SIZE) return -1;
  uint64_t* offsets = (uint64_t*)std::malloc((table.count ? table.count : 1) * sizeof(uint64_t));
  uint64_t total = 0;
  if (!offsets || walk_nodes(&table, offsets, &total) != 0) {
    std::free(offsets);
    return -1;
  }

  uint32_t stored_events = u32_at(k, MDATA_AT_EVENT_COUNT);
  uint32_t events = stored_events < MDATA_MAX_USABLE_EVENTS ? stored_events : MDATA_MAX_USABLE_EVENTS;
  graph->nodes = (MoveGraphNode*)std::calloc(table.count ? table.count : 1, sizeof(MoveGraphNode));
  graph->transitions = (MoveTransition*)std::calloc(total ? total : 1, sizeof(MoveTransition));
  graph->events = (MoveEvent*)std::calloc(events ? events : 1, sizeof(MoveEvent));
  if (!graph->nodes || !graph->transitions || !graph->events) goto fail;
  graph->node_count = (int32_t)table.count;
  graph->transition_count = (int32_t)total;
  graph->event_count = (int32_t)events;

  read_events(bundle, k, graph);
  if (read_actions(k, offsets, table.count, graph) != 0) goto fail;
  graph->model_name = string_name(bundle, i32_at(k, MDATA_AT_MODEL_NAME));
  if (read_named_helpers(bundle, k, graph) != 0) goto fail;
  if (read_helper_points(k, graph) != 0) goto fail;
  if (read_expressions(bundle, k, stored_events, graph) != 0) goto fail;
  read_nodes(bundle, k, offsets, stored_events, graph);
  if (bundle->big_endian) second_edition_fixups(graph);
  read_tuning(k, graph);
  if (read_spheres(k, graph) != 0) goto fail;
  read_attack_defs(bundle, k, graph);
  std::free(offsets);
  return 0;

fail:
  std::free(offsets);
  mdata_free(graph);
  return -1;
}

void mdata_free(MoveGraph* graph) {
  if (!graph) return;
  std::free(graph->nodes);
  std::free(graph->transitions);
  std::free(graph->events);
  std::free(graph->actions);
  std::free(graph->spheres);
  std::free(graph->expressions);
  std::free(graph->named_helpers);
  std::free(graph->helpers);
  std::memset(graph, 0, sizeof *graph);
}

int32_t mdata_action_node(const MoveGraph* graph, int32_t action, int32_t variant) {
  if (!graph || !graph->actions || action < 0 || action >= MDATA_ACTIONS) return -1;
  // Compared without adding to the variant, so that any variant number has its row or row 0.
  int32_t row = (variant >= 0 && variant < graph->action_rows - 1) ? variant + 1 : 0;
  return graph->actions[row * MDATA_ACTIONS + action];
}

float mdata_blend_time(float seconds) { return float_within(seconds, 0.0f, MDATA_BLEND_MAX, 0.0f); }

float mdata_speed(float speed) { return float_within(speed, -MDATA_SPEED_MAX, MDATA_SPEED_MAX, 0.0f); }

const MoveExpression* mdata_find_named(const MoveGraph* graph, const char* name) {
  if (!graph || !name) return nullptr;
  for (int32_t i = 0; i < graph->expression_count; i++) {
    const MoveExpression* x = &graph->expressions[i];
    if (x->name && names_equal_nocase(x->name, name)) return x;
  }
  return nullptr;
}

int32_t name_list_find(const MoveGraph* graph, const char* name) {
  if (!graph || !name) return -1;
  for (int32_t i = 0; i < graph->node_count; i++)
    if (graph->nodes[i].name && names_equal_nocase(graph->nodes[i].name, name)) return i;
  return -1;
}

const HelperPoint* mdata_helper_point(const MoveGraph* graph, int32_t number, int mirrored) {
  if (!graph || number < 0 || number >= graph->helper_count) return nullptr;
  if (mirrored) {
    number = graph->helpers[number].mirror;
    if (number < 0 || number >= graph->helper_count) return nullptr;
  }
  return &graph->helpers[number];
}

int mdata_load_next_hops(const Bundle* bundle, PlannerState* planner) {
  if (!planner) return -1;
  std::memset(planner, 0, sizeof *planner);
  NodeTable table;
  if (open_item(bundle, &table) != 0) return -1;
  const Block* k = &table.block;
  uint32_t n = table.count;
  if (n < 1 || n > MDATA_PLANNER_MAX_NODES) return -1;
  planner->classes = (uint8_t*)std::malloc(n);
  planner->class_first = (uint8_t*)std::malloc((size_t)n * MDATA_PLANNER_CLASSES);
  planner->next_hops = (uint8_t*)std::malloc((size_t)n * n);
  planner->distance = (float*)std::calloc(n, sizeof(float));
  planner->parent = (uint8_t*)std::calloc(n, 1);
  planner->flags = (uint8_t*)std::calloc(n, 1);
  planner->open = (uint8_t*)std::calloc(n, 1);
  planner->written_parent = (uint8_t*)std::calloc(n, 1);
  if (!planner->classes || !planner->class_first || !planner->next_hops || !planner->distance || !planner->parent ||
      !planner->flags || !planner->open || !planner->written_parent) {
    mdata_free_next_hops(planner);
    return -1;
  }
  uint64_t at = table.first;
  for (uint32_t i = 0; i < n; i++) {
    if (!fits(k, at, MDATA_NODE_SIZE) || u32_at(k, at) != i) {
      mdata_free_next_hops(planner);
      return -1;
    }
    uint64_t anim = u32_at(k, at + 4);
    planner->classes[i] = fits(k, anim, 64) ? u8_at(k, anim + 60) : (uint8_t)MDATA_DEFAULT_CLASS;
    std::memcpy(planner->class_first + (size_t)i * MDATA_PLANNER_CLASSES, k->data + at + 24, MDATA_PLANNER_CLASSES);
    int16_t links = i16_at(k, at + 14);
    if (links < 0) {
      mdata_free_next_hops(planner);
      return -1;
    }
    at += MDATA_NODE_SIZE + (uint64_t)MDATA_TRANSITION_SIZE * (uint64_t)links;
  }
  if (!fits(k, at, (uint64_t)n * n)) {
    mdata_free_next_hops(planner);
    return -1;
  }
  std::memcpy(planner->next_hops, k->data + at, (size_t)n * n);
  planner->node_count = (int32_t)n;
  return 0;
}

void mdata_free_next_hops(PlannerState* planner) {
  if (!planner) return;
  std::free(planner->classes);
  std::free(planner->class_first);
  std::free(planner->next_hops);
  std::free(planner->distance);
  std::free(planner->parent);
  std::free(planner->flags);
  std::free(planner->open);
  std::free(planner->written_parent);
  std::memset(planner, 0, sizeof *planner);
}
