// Units under monster action: each kind's reaction to a monster's blow, the award for a
// destroyed or eaten unit, the loss of a troop, and the units' side of the grab contract:
// find the nearest unit a hand can take, pick it up, hold it in the hand with the hold blend,
// throw it or eat it.
#pragma once
#include <cstdint>

#include "model/math.h"
#include "model/vec3.h"

struct Units;
struct MilitaryUnit;

// One attack sphere of a player's monster against every active unit: how many took the blow.
// A unit reacts to one (player, attack serial) once; it remembers the last eight.
int unit_hit_by_monster(Units* units, int player, const Vec3* centre, float radius, float damage,
                        int attack_serial);
// A dropped object touching the player's monster: UNIT_REMOVE when it struck (the caller
// removes it), else 1.
int unit_droppable_touch(Units* units, MilitaryUnit* unit, int player);
// The nearest active, pickable unit not held within reach of the hand and in front of the
// monster point along the facing; -1 when none.
int units_find_nearest(Units* units, const Vec3* hand, const Vec3* monster_point, const Vec3* facing, float reach);
void unit_pick_up(Units* units, int index, int player, float blend);
// Places a held unit in the hand frame (its three axes and translation) for this step.
void unit_hold_pose(Units* units, int index, const Mat4* hand, int mirrored, float dt);
// Lets a held unit go: eaten (soldiers only) or thrown, with the velocity when given.
void unit_throw(Units* units, int index, int player, int eat, const Vec3* velocity);
void unit_award_destroyed(Units* units, MilitaryUnit* unit, int player, int category);
void unit_troop_lost(Units* units, MilitaryUnit* unit);
void unit_knock_away(Units* units, MilitaryUnit* unit, int player);
void unit_knock_away_window(Units* units, MilitaryUnit* unit, int player);
