/*
 * Prices combat events and books them to the players. units_award_from_props and
 * units_score_building both add to the stats through units_add_points and push events for the same
 * points. Building prices also depend on a slot that remembers the run of lost storeys from one
 * call to the next, so a building's events must be passed in the order they happen.
 */
#include "military/combat_scoring.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "military/units.h"

namespace {

// Points far beyond any real score are held within +-POINTS_MAX where they are read, so that a
// building's sum of them stays a number; no number is none.
constexpr float POINTS_MAX = UNITS_GAIN_MAX;
float points_of(PropertySet set, const char* name) { return props_find_float_within(set, name, 0.0f, -POINTS_MAX, POINTS_MAX); }

// The value of a damage level in a "Cell" or "Building" set: 1 "Light", 2 "Medium", 3 "Heavy",
// anything else "None".
float level_value(PropertySet set, unsigned level) {
  static const char* const names[] = {"None", "Light", "Medium", "Heavy"};
  return points_of(set, names[level <= 3 ? level : 0]);
}

// A number property of the set found by name with inheritance, held as points; 0 (*out left)
// when absent, no number or not a number.
int find_number(PropertySet set, const char* name, float* out) {
  Property p;
  // A null name simply fails here, which lets the caller fall back to its "Base" value.
  return name && props_find(set, name, &p) && props_value_number_of(p, -POINTS_MAX, POINTS_MAX, out);
}

void queue_cue(Units* units, const char* cue, const float* position) {
  UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_SOUND);
  e->param = 1;
  e->name = cue;
  if (position) e->offset = e->position = vec3(position[0], position[1], position[2]);
}

}  // namespace

BuildingScoreSlot* building_score_slot(BuildingScores* scores, unsigned building) {
  if (building >= BUILDING_SCORE_SLOTS_MAX) return nullptr;
  if ((int32_t)building >= scores->count) {
    // Sizes start at 64 and double, so building 200 gives 64, 128, 256. Growing may move the
    // array, so a slot pointer must not be kept across a call for another building.
    int32_t count = scores->count > 0 ? scores->count : 64;
    while (count <= (int32_t)building) count *= 2;
    void* grown = std::realloc(scores->slots, sizeof(BuildingScoreSlot) * count);
    // The old array is still owned and intact after a failed realloc.
    if (!grown) return nullptr;
    scores->slots = (BuildingScoreSlot*)grown;
    // realloc leaves the added part unset; zero is what marks a slot as having no run.
    std::memset(scores->slots + scores->count, 0, sizeof(BuildingScoreSlot) * (count - scores->count));
    scores->count = count;
  }
  return &scores->slots[building];
}

void building_scores_clear(BuildingScores* scores) {
  if (scores->slots) std::memset(scores->slots, 0, sizeof(BuildingScoreSlot) * scores->count);
}

void building_scores_free(BuildingScores* scores) {
  std::free(scores->slots);
  *scores = BuildingScores{};
}

PlayerCombatStats* units_player_stats(Units* units, unsigned player) {
  if (!units || player >= UNITS_PLAYERS) return nullptr;
  return &units->stats[player];
}

void units_add_points(Units* units, unsigned player, unsigned category, float points) {
  PlayerCombatStats* s = units_player_stats(units, player);
  if (!s || category >= SCORE_CATEGORIES) return;
  s->points[category] += points;
  // Counts the award even when its points are zero or negative.
  s->counts[category]++;
  // An award made straight to the total must not be added to it twice.
  if (category != SCORE_TOTAL) {
    s->points[SCORE_TOTAL] += points;
    s->counts[SCORE_TOTAL]++;
  }
}

void units_award_from_props(Units* units, unsigned player, PropertySet set, unsigned category) {
  if (!units) return;
  const char* name = props_set_name(set);
  const float health = units_find_number(set, "Health", 0.0f, -POINTS_MAX, POINTS_MAX);
  const float energy = units_find_number(set, "Energy", 0.0f, -POINTS_MAX, POINTS_MAX);
  if (player < UNITS_PLAYERS) {
    const int kinds[2] = {UNIT_EVENT_HEALTH, UNIT_EVENT_ENERGY};
    const float values[2] = {health, energy};
    for (int k = 0; k < 2; k++) {
      if (values[k] == 0.0f) continue;
      UnitEvent* e = unit_event_push(&units->events, kinds[k]);
      e->monster = (int32_t)player;
      e->name = name;
      e->value = values[k];
    }
  }
  // Drops the fraction towards zero: 12.9 gives 12 and -12.9 gives -12. Health and energy keep
  // theirs.
  const float points = std::trunc(units_find_number(set, "Points", 0.0f, -POINTS_MAX, POINTS_MAX));
  // A category out of range loses the points alone; the health and energy events have already been
  // pushed.
  if (player >= UNITS_PLAYERS || category >= SCORE_CATEGORIES) return;
  units_add_points(units, player, category, points);
  UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_SCORE);
  e->monster = (int32_t)player;
  e->param = (int32_t)category;
  e->name = name;
  e->value = points;
}

float units_score_building(Units* units, int player, unsigned building, PropertySet template_set, int kind,
                           unsigned level, const char* name, int columns, int storeys, const uint8_t* levels,
                           int level_count, const float* position) {
  if (!units) return 0.0f;
  BuildingScoreSlot* slot = building_score_slot(&units->building_scores, building);
  if (!slot) return 0.0f;
  // With nobody to credit, the building's run is forgotten, so the next storey starts a new one.
  if (player < 0) {
    *slot = BuildingScoreSlot{};
    return 0.0f;
  }
  const PropertySet scoring = props_find_set(template_set, "Scoring");
  if (!scoring.offset) return 0.0f;
  const PropertySet multi = props_find_set(scoring, "MultiFloor");
  float points = 0.0f;
  if (kind == 0) {
    const PropertySet cell = props_find_set(scoring, "Cell");
    if (!cell.offset) return 0.0f;
    // The first window event after a storey or collapse is free and leaves the run alive. A second
    // one in a row is priced and ends the run.
    if (slot->after_floor) {
      slot->after_floor = 0;
    } else {
      points = level_value(cell, level);
      slot->floor_step = slot->floor_run = 0.0f;
    }
  } else if (kind == 1) {
    const PropertySet floor = props_find_set(scoring, "Floor");
    if (!floor.offset) return 0.0f;
    // The first storey pays by width, later ones pay the growing run. With a floor base of 10, 4
    // columns and a step of 50, storeys pay 40, 50, 100, 150. The step comes from the number
    // stored under name in "MultiFloor", else from its "Base".
    if (slot->floor_run == 0.0f) {
      points = points_of(floor, "Base") * (float)columns;
      if (multi.offset && !find_number(multi, name, &slot->floor_step))
        slot->floor_step = points_of(multi, "Base");
    } else {
      points = slot->floor_run;
      // The run equals the step just once when the step is positive, at the second storey, so the
      // cue sounds once per run.
      if (slot->floor_run == slot->floor_step) queue_cue(units, "v_combo", position);
    }
    slot->floor_run += slot->floor_step;
    slot->after_floor = 1;
  } else {
    const PropertySet whole = props_find_set(scoring, "Building");
    if (!whole.offset) return 0.0f;
    points = points_of(whole, "Base") * (float)columns * (float)storeys;
    for (int i = 0; levels && i < level_count; i++) points += level_value(whole, levels[i]);
    if (slot->after_floor) {
      // One storey leaves the run equal to the step, two make it larger: a run of at least two
      // earns the "MultiFloor" bonus, a single storey the "Floor" one.
      const PropertySet bonus = slot->floor_run > slot->floor_step ? multi : props_find_set(scoring, "Floor");
      points += points_of(bonus, "Collapse");
      queue_cue(units, "v_super", position);
    }
    slot->after_floor = 1;
  }
  // Changes already made to the slot stay, even though nothing is scored.
  if (points == 0.0f) return 0.0f;
  if (player < UNITS_PLAYERS) {
    units_add_points(units, (unsigned)player, 0, points);
    UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_SCORE);
    e->monster = player;
    e->value = points;
  }
  const float floating = points_of(scoring, "Floating");
  // The popup needs a positive threshold, so a template without "Floating" shows none.
  if (floating > 0.0f && position && points >= floating) {
    UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_SCORE_POPUP);
    e->monster = player;
    e->param = kind == 2 ? 1 : 0;
    e->value = points;
    e->offset = vec3(position[0], position[1], position[2]);
    e->position = vec3(position[0], position[1] - 5.0f, position[2]);
  }
  return points;
}
