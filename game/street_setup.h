// The running game's side of the street objects at block set-up: the module made anew with
// its host callbacks, the block's placed objects turned into street objects (the buildings'
// own objects first, then the rest with the parts after their parents), the buildings handed
// over and the ambient effects started; the module freed when the block is left or the game
// ends.
#pragma once

struct Game;
struct StreetBuildingInfo;

// Set-up, first part: the old module goes (its effects, the slots' held objects); for a loaded
// block a new one is made and every row of a building's own objects, without a parent row and
// not an attack object, becomes a street object.
void game_street_set_up(Game* g);
// Set-up, second part: every other row becomes a street object in row order, then the module
// learns the buildings ("street objects: %d" with GORVATH_TRACE).
void game_street_place_rest(Game* g);
// Set-up, last part: the objects' ambient effects.
void game_street_start_effects(Game* g);
// The module goes: its effects are forgotten and the row maps emptied.
void game_street_free(Game* g);
// The street objects made during play since the last call (a fountain's geyser, a water
// tower's slip object) get their models placed and rows of their own.
void game_street_place_made(Game* g);
// A placed-object row becomes a street object (the second part of its parent's, for a row with
// a parent row): the object, or -1. Without a module the row maps to -1.
int world_object_make_street_object(Game* g, int row);
// The first buildings of the block (at most STREETOBJ_MAX_FOOTPRINTS) as the street objects see
// them: their box and whether a storey sinks. Their count.
int game_street_footprints(const Game* g, StreetBuildingInfo* out);
