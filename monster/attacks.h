// What a monster does with its fists and hands: the attack records that the move events switch
// on, the attack spheres offered to the world after each step, the collision spheres, the grab
// search, the window grab, holding, the release that throws or eats, and the cancel of the
// current action.
#pragma once
#include <cstdint>

struct BodySphere;
struct Mat4;
struct ModelInstance;
struct MonsterSlot;
struct MoveEvent;
struct World;

#define MONSTER_ATTACK_RECORDS 8
#define MONSTER_SCRIPT_EFFECTS 32
#define MONSTER_BODY_SPHERES 64
#define GRAB_REACH 15.0f

struct AttackRecord {
  float strength;
  float distance;          // knock-back distance
  float time;              // knock-back time
  int32_t level;
  int32_t side_mask;       // bit 2: the victim in front or level; bit 4: behind
  int32_t target_mask;     // bit p: player slot p may be hit
  int32_t hit_mask;        // bit p: player slot p has been hit
  uint32_t definition_bits;  // the records the same event switched on
  uint32_t serial;
  int32_t kind;
  int32_t side;
  float launch_angle;
  float turn;
  int32_t overrides[4];
};

// The modules the grab search asks, in its order; the street object last, which wins outright
// when it lies within the reach the others left.
enum GrabKind {
  GRAB_PERSON = 0,
  GRAB_UNIT,
  GRAB_PARADE,
  GRAB_VEHICLE,
  GRAB_RAIL_CAR,
  GRAB_STREET,
  GRAB_KINDS
};

// The grab search so far: the reach the next module is asked with and the winner (-1 none).
struct GrabSearch {
  float reach;
  int32_t kind;
  int32_t index;
};

// Type 0 of the script events: attack records on or off.
void monster_attack_event(MonsterSlot* slot, const MoveEvent* event);
// The active attack record whose definition holds skeleton node `node`, the most recently
// started one (the lower record on equal serials); -1 when none.
int monster_attack_for_node(const MonsterSlot* slot, int node);
// Body sphere b's centre: its local point through its node's matrix in the instance, x negated
// when mirrored, then through `frame`; 0 when the node is not a node of the model.
int monster_sphere_point(const ModelInstance* inst, const BodySphere* b, int mirrored, const Mat4* frame,
                         float out[3]);
// The body spheres in world space (x, y, z, radius unscaled), at most n; their count. 0 without
// a move graph or a model row.
int monster_collision_spheres(const MonsterSlot* slot, const World* world, float (*out)[4], int n);
// One blow sphere of the monster offered to the world's objects, each module only when the block
// has it: the units, traffic, rail, bosses and parade, the upgrade on offer, the street objects,
// then the people with the pickups. The number of objects hit.
int monster_offer_blow(MonsterSlot* slot, World* world, const float centre[3], float radius, float damage,
                       uint32_t serial);

// A module's answer to the grab search: a hit (index 0 or more) at `distance` from the hand
// becomes the winner, and its distance the reach the next module is asked with; every search
// accepts a candidate at exactly the reach it was given, so a later module wins a tie.
void monster_grab_offer(GrabSearch* search, int kind, int index, float distance);
// 15 units times the monster's scale; 15 when the scale is 0 or less.
float monster_grab_reach(const MonsterSlot* slot);
// Asks the modules in order for the nearest object in front of the monster within reach of its
// hand and picks the winner up (blend 0.1 s) into its hold slot; nothing while a slot is filled
// or without a people module.
void monster_grab(MonsterSlot* slot, World* world);
// The window cell reached by (sideways, depth, height) from the monster: 1 with the building,
// storey and column, else 0.
int monster_window_cell(const MonsterSlot* slot, const World* world, const float reach[3], int* building,
                        int* storey, int* column);
// The person in the window cell reached by (sideways, depth, height), -1 none (also when the
// cell still hides an item); the window grab picks it up (blend 0.25 s) into the person slot.
int monster_find_window_person(MonsterSlot* slot, World* world, const float reach[3]);
int monster_grab_window_person(MonsterSlot* slot, World* world, const float reach[3]);
// The live window soldier in the window cell reached (-1 none, also when the cell still hides
// an item); the window grab frees its window slot and picks it up (blend 0.25 s) into the unit
// slot.
int monster_find_window_unit(MonsterSlot* slot, World* world, const float reach[3]);
int monster_grab_window_unit(MonsterSlot* slot, World* world, const float reach[3]);
// Lets go of the first filled hold slot in the order unit, vehicle, parade object, rail car,
// street object, person (a module the block lacks leaves its slot), throwing it with the speeds
// turned by the heading or, with eat, eating it.
void monster_release_held(MonsterSlot* slot, World* world, int eat, float lateral, float forward, float vertical);
// Whether what the monster holds may be eaten.
int monster_is_holding(const MonsterSlot* slot, const World* world);
// An eaten person counts for the block's challenge with its points.
void monster_count_challenge_eat(World* world, const char* name, int points);
int monster_holds_anything(const MonsterSlot* slot);
// The "IsShaker" of the held vehicle (or rail car); 0 when none.
int monster_held_shaker_kind(const MonsterSlot* slot, const World* world);
int monster_item_script(MonsterSlot* slot, World* world, const char* name, const float reach[3]);
// A delayed gag after eating: the first gag timer not running is set to 2 s.
void monster_arm_gag_timer(MonsterSlot* slot);
// A delayed gag of that many seconds (at least 1e-6) in the first gag timer not running; none
// when all four run.
void monster_delay_gag(MonsterSlot* slot, float seconds);
void monster_cancel_action(MonsterSlot* slot, World* world);
// Stops every live script effect slot (move event type 12) and clears the live mask.
void monster_stop_script_effects(MonsterSlot* slot, World* world);
// At every monster set-up: the energy record, attack records, effect slots and gag timers.
void monster_actions_reset(MonsterSlot* slot);
