// Combat scoring: each player's points by score category for the block, awards read from an
// object's property set ("Health", "Energy", "Points"), and the pricing of every building
// damage event (a broken window, a lost storey, a collapse) from the building template's
// "Scoring" set, with the run of lost storeys that makes combos. The points leave as score
// events; the dispatcher adds them to the flow director's totals.
#pragma once
#include <cstdint>

#include "data/props.h"

struct Units;
struct MilitaryUnit;

#define UNITS_PLAYERS 4
#define SCORE_CATEGORIES 7
#define SCORE_TOTAL 6                   // the category that sums the others
#define BUILDING_SCORE_SLOTS_MAX 65536  // building indices beyond this score nothing

struct PlayerCombatStats {
  float points[SCORE_CATEGORIES];
  int32_t counts[SCORE_CATEGORIES];
};

// The run of lost storeys of one building.
struct BuildingScoreSlot {
  float floor_step;        // the run's increment, read when it starts
  float floor_run;         // the running value; 0 when no run is in progress
  int32_t after_floor;     // 1 after a storey or collapse event, until the next window event
};

// One slot per building of the block, indexed by the building's index; grows as buildings
// score, so that a block of any size keeps a slot for each.
struct BuildingScores {
  BuildingScoreSlot* slots;
  int32_t count;
};

// The slot of a building, made (zeroed) when missing; null when it cannot be.
BuildingScoreSlot* building_score_slot(BuildingScores* scores, unsigned building);
void building_scores_clear(BuildingScores* scores);
void building_scores_free(BuildingScores* scores);

// A player's stats, null for a player above 3 or a null manager.
PlayerCombatStats* units_player_stats(Units* units, unsigned player);
// Adds points to a category (and to the total unless it is the total); 0 .. 6 only.
void units_add_points(Units* units, unsigned player, unsigned category, float points);
// Health, energy and score events from an object's set for the player, the points in category.
void units_award_from_props(Units* units, unsigned player, PropertySet set, unsigned category);
// Prices one damage event of a building (kind 0 window, 1 storey, 2 collapse; level the
// broken cell's damage level; levels every front cell's level for a collapse) for the player
// who last hit it (-1 nobody); the points scored, 0 when nothing scored. position may be null.
float units_score_building(Units* units, int player, unsigned building, PropertySet template_set, int kind,
                           unsigned level, const char* name, int columns, int storeys, const uint8_t* levels,
                           int level_count, const float* position);
