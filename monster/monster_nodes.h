// Points on a monster's body: the move data's named helpers and numbered helper points as
// world matrices, effects that ride on a node (the node-effect list, moved every world step),
// the gags that script functions and world events ask for, and the delayed gags of eating.
#pragma once
#include <cstdint>

#include "model/math.h"

struct MonsterSlot;
struct World;

#define MONSTER_NODE_EFFECTS 8
#define MONSTER_NODE_NAME_CHARS 48  // node name of a node effect, with its terminating zero
#define MONSTER_GAG_TIMERS 4

struct NodeEffect {
  int32_t handle;                     // EffectHandle
  char node[MONSTER_NODE_NAME_CHARS];
};

// Each of the three axis columns normalised (one shorter than 1e-6 becomes the matching unit
// axis); the position is the translation. axes: 9 floats, axis after axis.
void matrix_to_position_axes(const Mat4* matrix, float position[3], float axes[9]);
// World matrix of the first named helper whose name ends with the suffix (ASCII case ignored),
// its mirror twin for a mirrored monster when the twin is valid: 0, or -1.
int monster_find_node(MonsterSlot* slot, World* world, const char* suffix, Mat4* out);
// The world matrix of the point at which the monster holds what it lifts, its axes normalised:
// the named helper of the monster's lift node name, else the skeleton node of that name (or
// "Lift_Node" without a name), else the helper "Helper R Hand". 0, or -1 when none is found.
int monster_lift_point(MonsterSlot* slot, World* world, Mat4* out);
// Position and normalised axes of helper point `number`, taken as given (no mirror twin): 0, or -1.
int monster_helper_matrix(MonsterSlot* slot, World* world, int number, float position[3], float axes[9]);
// Starts the effect at the node (a named helper, else a skeleton node) and tracks it while the
// list has room.
void monster_start_node_effect(MonsterSlot* slot, World* world, const char* effect, const char* node);
// Stops every tracked node effect and empties the list.
void monster_stop_node_effects(MonsterSlot* slot, World* world);
void monster_do_fart(MonsterSlot* slot, World* world);
// "doFart", "doBarf" or "doCatSound"; any other name does nothing.
void monster_do_gag(MonsterSlot* slot, World* world, const char* gag);

// The world step's part for one player: the delayed gags, then the node effects moved to their
// nodes (dead ones dropped).
void monster_gag_timers_step(MonsterSlot* slot, World* world, float dt);
void monster_node_effects_follow(MonsterSlot* slot, World* world);
// Stops the fire-breathing monster's three fire effects when they run; its fire state becomes 0.
void monster_stop_fire_effects(MonsterSlot* slot, World* world);
// The world step's attached effects of one player: the script effect slots on their helper
// points, the rage effect at the head, the fire effects on their nodes, then the node effects
// (dead effects are dropped from each).
void monster_attached_effects_follow(MonsterSlot* slot, World* world);
