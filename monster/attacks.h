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

// The objects the grab search looks at, in its order; the street object last, which wins
// outright when it is within the reach the others left.
enum GrabKind {
  GRAB_PERSON = 0,
  GRAB_UNIT,
  GRAB_PARADE,
  GRAB_VEHICLE,
  GRAB_RAIL_CAR,
  GRAB_STREET,
  GRAB_KINDS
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

// Of each kind's nearest object (its distance from the hand, negative for none), the one the
// grab search picks with the initial reach; -1 for none.
int monster_grab_choose(const float nearest[GRAB_KINDS], float reach);
void monster_grab(MonsterSlot* slot, World* world);
// The window cell reached by (sideways, depth, height) from the monster: 1 with the building,
// storey and column, else 0.
int monster_window_cell(const MonsterSlot* slot, const World* world, const float reach[3], int* building,
                        int* storey, int* column);
int monster_find_window_person(MonsterSlot* slot, World* world, const float reach[3]);
int monster_find_window_unit(MonsterSlot* slot, World* world, const float reach[3]);
void monster_release_held(MonsterSlot* slot, World* world, int eat, float lateral, float forward, float vertical);
// Whether what the monster holds may be eaten: a person, or a soldier of the military units.
int monster_is_holding(const MonsterSlot* slot, const World* world);
int monster_holds_anything(const MonsterSlot* slot);
int monster_held_shaker_kind(const MonsterSlot* slot);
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
