// What a computer monster does on its own: pick a building, walk to a usable side, mount its
// face and punch along the front cells until none is left, climb to the roof and smash down
// through it, pick the next building, and with no building left go for the nearest other
// monster. A building it has worked on for a minute is brought down, and so is the first
// standing one after a minute in which none had a usable side. It runs inside the planner step while the head of the monster's request queue is a
// behaviour request, and decides through the world stick and the planner's node classes. It
// sees the world only through the monster's BotPerception.
#pragma once

#include "monster/planner.h"

struct BotPerception;

#define BOT_AVOID_TIME 3.0f        // seconds a building given up is avoided
#define BOT_HOLD_OFF_TIME 0.2f
#define BOT_TARGET_TIME_LIMIT 60.0f  // seconds on one building, or with none usable while one stands, before it is brought down
#define BOT_FAR_DISTANCE2 1000000.0f

// Whether two buildings' footprints (their x and y ranges) share a positive area. A building
// stacked on another stands where that one stands and is not in its way; neighbours that only
// touch at an edge do not share one.
inline bool footprints_overlap(const float amin[2], const float amax[2], const float bmin[2], const float bmax[2]) {
  return amin[0] < bmax[0] && bmin[0] < amax[0] && amin[1] < bmax[1] && bmin[1] < amax[1];
}

// The behaviour's step (the head request is a behaviour request).
void movectl_behaviour(MoveRequestQueue* q, PlannerState* planner, MoveGraphPlayer* player, float dt,
                       MoveConditionFn condition, void* user);

// Where the monster's own blow hit its building (offset relative to the monster).
void movectl_set_attack_point(MoveRequestQueue* q, const float offset[3], int mirrored);
// Target building and the side of the given column; returns the side.
int movectl_set_target_side(MoveRequestQueue* q, int building, int column, int columns);
// Gives the building up for a while; with a perception the monster backs off to its front.
void movectl_avoid_building(MoveRequestQueue* q, int building, const BotPerception* perception);
void movectl_hold_off(MoveRequestQueue* q);
// The usable side of a building nearest to the monster (0 left, 1 right, 2 front), 3 none.
// With `wall` and `answer`, a chosen side's wall point and the perception's mount answer for it
// (what can_attach_at answers for that point while no monster moves).
int movectl_choose_side(const BotPerception* p, int building, float wall[3] = nullptr, int* answer = nullptr);
// Steers toward a point, around buildings and other monsters.
void movectl_goto(MoveRequestQueue* q, PlannerState* planner, MoveGraphPlayer* player, const BotPerception* p,
                  const float point[3], int jump, int ignore_building, MoveConditionFn condition, void* user);
