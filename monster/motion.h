// Small numeric steps on a monster's velocity and height: ground friction, the airborne step
// with drag and gravity, easing the height toward the ground, merging a knock-back, and the
// reaction of a monster to another monster's blow.
#pragma once
#include <cstdint>

// Reaction action that means "no override" in a blow's override table.
#define BLOW_NO_OVERRIDE 74
// Reaction answer when the victim has already taken three blows in the air.
#define BLOW_AIR_LIMIT (-2)
// Flags of a node whose vertical speed is moved and slowed together with the horizontal one.
#define MOTION_VERTICAL_FLAGS 0x80002u
// Ground friction after a merged knock-back and after set-up, units/s².
#define MOTION_DEFAULT_FRICTION 50.0f
// Downward acceleration while airborne, units/s².
#define MOTION_GRAVITY 60.0f

// One monster's blow on another, as the world step builds it.
struct BlowRecord {
  int32_t level;          // 0..4; 2 launches the victim, 4 gives no reaction
  int32_t kind;           // 0..4, the reaction family on the ground
  int32_t side;           // 0 none, 1 or 2: the victim's side the blow lands on
  float distance;         // knock-back distance
  float time;             // knock-back time, seconds
  float launch_angle;     // radians
  float turn;             // radians, turns the knock-back direction
  int32_t overrides[4];   // ground (not from behind), ground (any), air (not from behind), air (any)
  float attacker_x, attacker_y;
  float attacker_facing[2];
  float attacker_right[2];
  int32_t push_away;      // direction from the attacker to the victim instead of its facing
  int32_t mirrored;       // the attacker's mirrored flag
};

// Both steps keep the last finite state: a step whose velocity or position would not be finite
// leaves the position as it was and brings the velocity to rest.
// Slides a velocity (and a position, when given) under ground friction for dt seconds.
void motion_ground_step(float velocity[3], float position[3], float friction, float dt, uint32_t flags,
                        int keep_vertical);
// Airborne step: quadratic drag, then the position (when given), then gravity unless switched off.
void motion_air_step(float velocity[3], float position[3], float dt, int no_gravity);
// Eases a height toward a target: the remaining distance shrinks to 0.7 per power unit.
float motion_ease_height(float height, float target, int hold, float power);
// Each component of the impulse replaces the velocity's when larger in magnitude; answers the
// ground friction the caller then uses.
float motion_merge_impulse(float velocity[3], const float impulse[3]);
// The victim's knock-back velocity and friction and the game action of its reaction; -1 none,
// BLOW_AIR_LIMIT when the air hit count is used up.
int monster_blow_reaction(const BlowRecord* blow, const float victim_pos[2], const float victim_right[2],
                          int victim_mirrored, int victim_mode, int from_behind, int32_t* air_hit_count,
                          float velocity_out[3], float* friction_out);
