// Challenge goals: loading from a block's "ChallengeDef", counting, totals and the final check.
#include "world/challenge.h"

#include <cstring>

#include "data/bundle.h"
#include "common/whole_number.h"

namespace {

int ascii_lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// Two null names do not match; callers rely on this when a property is missing.
int same_name(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (; *a && *b; a++, b++)
    if (ascii_lower((unsigned char)*a) != ascii_lower((unsigned char)*b)) return 0;
  return *a == *b;
}

// The key's first characters are the word's, case ignored: a list element counts by the word's
// own length, so "Goals" or "Goal2" is a goal as well as "Goal".
int key_begins(const char* key, const char* word) {
  if (!key) return 0;
  for (; *word; key++, word++)
    if (!*key || ascii_lower((unsigned char)*key) != ascii_lower((unsigned char)*word)) return 0;
  return 1;
}

uint8_t type_of(Property p) { return (uint8_t)(p.type & 0xFF); }
// The kind sits in the second byte of the type word, above the value type that type_of reads.
int is_list_element(Property p) { return ((p.type >> 8) & 0xFF) == PROPS_LIST_ELEMENT_KIND; }

// A float-typed property of the set (with inheritance), else the fallback: a scale or a shift,
// held within +-DATA_DISTANCE_MAX (no number is the fallback).
float float_only(PropertySet set, const char* key, float fallback) {
  Property p;
  if (!set.offset || !props_find(set, key, &p) || type_of(p) != PROP_FLOAT) return fallback;
  return props_value_float_within(p, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, fallback);
}

// A goal of 3 is met from the third count on. A goal of -3 is met at 0, 1 or 2 and lost at 3, so
// it starts out met.
int goal_met(const ChallengeGoal* g) {
  if (g->required >= 1) return g->progress >= g->required;
  return g->progress < -g->required;
}

int goal_lists(const ChallengeGoal* g, const char* name) {
  for (int i = 0; i < g->name_count; i++)
    if (same_name(g->names[i], name)) return 1;
  return 0;
}

// The number in the text keys is the bit's value, not the row's place: the third row is bit 4 and
// "Upgrade4".
const struct {
  int32_t bit;
  const char* name;
  const char* text;
  const char* hint;
} UPGRADES[] = {
    {UPGRADE_CHARGE_PUNCH, "ChargePunch", "Upgrade1", "Inst_Upgrade1"},
    {UPGRADE_DOUBLE_JUMP, "DoubleJump", "Upgrade2", "Inst_Upgrade2"},
    {UPGRADE_ROAR_ATTACK, "RoarAttack", "Upgrade4", "Inst_Upgrade4"},
    {UPGRADE_JUMP_SMASH, "JumpSmash", "Upgrade8", "Inst_Upgrade8"},
    {UPGRADE_SUPER_JUMP, "SuperJump", "Upgrade16", "Inst_Upgrade16"},
};

int32_t upgrade_bit_of(const char* name) {
  for (const auto& u : UPGRADES)
    if (same_name(u.name, name)) return u.bit;
  return 0;
}

void read_goals(Challenge* c) {
  const uint32_t n = props_count(c->definition);
  // The limit is on goals stored, so elements skipped below do not use up a slot.
  for (uint32_t i = 0; i < n && c->goal_count < CHALLENGE_MAX_GOALS; i++) {
    const Property p = props_get(c->definition, i);
    if (!is_list_element(p) || !key_begins(p.name, "Goal")) continue;
    const PropertySet g = props_value_set(c->definition, p);
    Property req;
    if (!g.offset || !props_find(g, "Required", &req) || type_of(req) != PROP_INTEGER) continue;
    // Held within the whole numbers the game steps in: a goal below zero is met while the count
    // stays under its negation.
    const int32_t required = props_value_whole(req);
    if (required == 0) continue;
    // The slot is claimed once the entry has passed all its tests, so goal_count covers finished
    // goals alone. Clearing it also sets the progress back to 0 on a reload.
    ChallengeGoal* goal = &c->goals[c->goal_count++];
    std::memset(goal, 0, sizeof *goal);
    goal->required = required;
    const uint32_t m = props_count(g);
    for (uint32_t k = 0; k < m && goal->name_count < CHALLENGE_MAX_NAMES; k++) {
      const Property t = props_get(g, k);
      if (!is_list_element(t)) continue;
      const char* s = props_value_string(g, t);
      if (s) goal->names[goal->name_count++] = s;
    }
  }
}

// Scans to the end instead of stopping at a match, so the last fitting entry wins. If a charge
// punch entry and then a double jump entry both name the monster, double jump is offered, or
// charge punch when double jump is already owned.
void read_offer(Challenge* c, PropertySet source, const char* monster, int32_t owned) {
  const uint32_t n = props_count(source);
  for (uint32_t i = 0; i < n; i++) {
    const Property p = props_get(source, i);
    if (!is_list_element(p) || !key_begins(p.name, "Upgrade")) continue;
    const PropertySet u = props_value_set(source, p);
    if (!u.offset) continue;
    const char* upgrade = props_find_string(u, "Upgrade");
    if (!upgrade) continue;
    // The monsters the entry is for: "Monster", then the string list elements.
    int matched = same_name(props_find_string(u, "Monster"), monster);
    const uint32_t m = props_count(u);
    for (uint32_t k = 0; k < m && !matched; k++) {
      const Property t = props_get(u, k);
      if (is_list_element(t)) matched = same_name(props_value_string(u, t), monster);
    }
    if (!matched) continue;
    const int32_t bit = upgrade_bit_of(upgrade);
    // An unknown upgrade name has bit 0 and leaves an earlier offer in place.
    if (bit && !(owned & bit)) c->offered_upgrade = bit;
  }
}

}  // namespace

// Sets what challenge_load does not touch, such as the position, timers, texts and the met flag,
// so it belongs before the first load.
void challenge_reset(Challenge* c) {
  std::memset(c, 0, sizeof *c);
  c->position[1] = -5.0f;
  c->position[2] = 5.0f;
  c->upgrade_delay = 1.5f;
  c->collision_radius = 1.0f;
  c->effect_name = "Powerup_Upgrade";
  c->text_key = "MonsterUpgrade";
  c->text_colour[0] = 200.0f / 255.0f;
  c->text_colour[3] = 1.0f;
}

int32_t challenge_load(Challenge* c, PropertySet block_definition, PropertySet block_entry, int32_t mode,
                       int32_t bosses, const char* monster, int32_t owned_upgrades) {
  c->goal_count = 0;
  c->offered_upgrade = 0;
  c->name = nullptr;
  // Stored before the mode test below, so the bonus points and the icon values can still be read
  // in modes that load no goals.
  c->definition = block_definition.offset ? props_find_set(block_definition, "ChallengeDef") : PropertySet{};
  c->state = 0;
  c->granted_bits = 0;
  const int reads = (c->definition.offset && mode == 2) || (mode == 5 && bosses);
  if (!reads) return 0;
  c->name = props_find_string(c->definition, "Name");
  read_goals(c);
  PropertySet source = c->definition;
  // A block entry replaces the definition as the source of offers. When the entry has no
  // "ChallengeDef" nothing is offered, even if the block definition lists upgrades.
  if (block_entry.offset) source = props_find_set(block_entry, "ChallengeDef");
  if (source.offset && monster) read_offer(c, source, monster, owned_upgrades);
  return c->goal_count;
}

// Points go to the goals that list "Score", and the name then counts as one event. The result
// covers the goals the name matched, not those that took points.
int32_t challenge_count_event(Challenge* c, const char* name, int32_t points) {
  for (int i = 0; i < c->goal_count; i++)
    if (goal_lists(&c->goals[i], "Score")) c->goals[i].progress = whole_sum(c->goals[i].progress, points);
  if (!name || !name[0]) return 0;
  return challenge_count_named(c, name, 1);
}

// An amount is added once per goal even if the goal lists the name twice, but several goals may
// take the same event.
int32_t challenge_count_named(Challenge* c, const char* name, int32_t amount) {
  if (!name) return 0;
  int counted = 0;
  for (int i = 0; i < c->goal_count; i++)
    if (goal_lists(&c->goals[i], name)) {
      c->goals[i].progress = whole_sum(c->goals[i].progress, amount);
      counted++;
    }
  return counted;
}

int32_t challenge_names_target(const Challenge* c, const char* name) {
  if (!name) return 0;
  for (int i = 0; i < c->goal_count; i++)
    if (goal_lists(&c->goals[i], name)) return 1;
  return 0;
}

// The -1 tells "no goals" apart from a real sum. Negative goals lower the total: 10 and -3 give 7.
int32_t challenge_total_required(const Challenge* c) {
  if (c->goal_count == 0) return -1;
  int32_t sum = 0;
  for (int i = 0; i < c->goal_count; i++) sum = whole_sum(sum, c->goals[i].required);
  return sum;
}

int32_t challenge_total_progress(const Challenge* c) {
  int32_t sum = 0;
  for (int i = 0; i < c->goal_count; i++) sum = whole_sum(sum, c->goals[i].progress);
  return sum;
}

// Cleared first, so a failed goal leaves met at 0. Without goals the loop passes, met becomes -1
// and the result is still 1, so callers that care must look at met.
int32_t challenge_check(Challenge* c) {
  c->met = 0;
  for (int i = 0; i < c->goal_count; i++)
    if (!goal_met(&c->goals[i])) return 0;
  c->met = c->goal_count ? 1 : -1;
  return 1;
}

int32_t challenge_finish(Challenge* c, int32_t mode, float time_left) {
  if (mode == 2) {
    if (c->goal_count == 0) {
      c->met = -1;
      return 1;
    }
    // The time left is added to the goals' progress, so a second call would count it again; finish
    // a challenge once.
    for (int i = 0; i < c->goal_count; i++)
      if (goal_lists(&c->goals[i], "Clock"))
        c->goals[i].progress = whole_sum(c->goals[i].progress, whole_number(time_left));
  }
  return challenge_check(c);
}

int32_t challenge_met(const Challenge* c) { return c->met; }

int32_t challenge_bonus_points(const Challenge* c) {
  if (!c->definition.offset) return CHALLENGE_DEFAULT_POINTS;
  return props_find_within(c->definition, "Points", CHALLENGE_DEFAULT_POINTS, INT32_MIN, INT32_MAX);
}

float challenge_icon_scale(const Challenge* c, int32_t paused) {
  if (!c->definition.offset) return 0.0f;
  const PropertyData* pd = c->definition.data;
  // Without a "Scale" key the icon has size 1 on data from a big-endian bundle and 0 on other
  // data.
  const float d = (pd && pd->bundle && pd->bundle->big_endian) ? 1.0f : 0.0f;
  const float scale = float_only(c->definition, "Scale", d);
  // While paused, a missing "PauseScale" falls back to the normal scale, not to the default.
  return paused ? float_only(c->definition, "PauseScale", scale) : scale;
}

const char* challenge_def_name(PropertySet definition) {
  const char* s = definition.offset ? props_find_string(definition, "Name") : nullptr;
  return s ? s : "";
}
const char* challenge_def_icon(PropertySet definition) {
  const char* s = definition.offset ? props_find_string(definition, "Icon") : nullptr;
  return s ? s : "";
}
float challenge_def_shift_x(PropertySet definition) { return float_only(definition, "ShiftX", 0.0f); }

int32_t challenge_describe(const Challenge* c, int32_t bosses, ChallengeInfo* out) {
  std::memset(out, 0, sizeof *out);
  out->boss = bosses != 0;
  out->icon = "";
  if (c->definition.offset) {
    const char* name = props_find_string(c->definition, "Name");
    // An empty name is handed on as null, while the icon is never null and is "" when missing.
    out->name = (name && name[0]) ? name : nullptr;
    out->icon = challenge_def_icon(c->definition);
    out->icon_scale = challenge_icon_scale(c, 0);
    out->shift_x = challenge_def_shift_x(c->definition);
  }
  out->offered_upgrade = c->offered_upgrade;
  out->total_required = challenge_total_required(c);
  return out->total_required;
}

const char* upgrade_name(int32_t bits) {
  // The whole value is compared, not single bits, so 3 (two upgrades at once) finds no row.
  for (const auto& u : UPGRADES)
    if (u.bit == bits) return u.name;
  return "";
}
const char* upgrade_text_key(int32_t bits) {
  for (const auto& u : UPGRADES)
    if (u.bit == bits) return u.text;
  return "Upgrade0";
}
const char* upgrade_hint_key(int32_t bits) {
  for (const auto& u : UPGRADES)
    if (u.bit == bits) return u.hint;
  return "Inst_Upgrade0";
}
