// What the computer monsters see of the world: a snapshot rebuilt before each computer
// monster's plan (one perception record per monster, shared summaries of the buildings and the
// monsters) and the callbacks through which their behaviour asks the building and climbing code
// what the snapshot cannot answer. Also the move graph's named script conditions of every
// monster, the monster's body circle and the reward collection from guard huts.
#pragma once
#include <cstdint>

struct MonsterSlot;
struct ModelInstance;
struct World;

#define BOT_MAX_BUILDINGS 64
#define BOT_MAX_MONSTERS 4
#define BOT_MAX_PICKUPS 8   // guard huts one sphere collects from

// One building as the computer monsters see it. (Named apart from the world's own building
// summary, which the world's module views use.)
struct BotBuildingSummary {
  float min[3];
  float max[3];
  float centre_x, centre_y, base_z;
  int32_t state;          // BuildingState
  int32_t row;            // the building's "Row"
  int32_t front_columns;
  int32_t storey_count;
};

struct BotMonsterSummary {
  float position[3];
  int32_t attached_building;  // -1 when not on a building face
  int32_t attach_column;
  int32_t hidden;             // kept hidden by a script function
  int32_t computer;           // planner-driven
  float body_radius;
  float body_centre[2];
  float z;
};

// Callbacks of the perception; each takes the monster's slot first.
typedef int (*BotCellLevelFn)(MonsterSlot* slot, int building, int storey, int column);
typedef int (*BotSideAttachFn)(MonsterSlot* slot, int side, int* out_building);
typedef int (*BotClimbCheckFn)(MonsterSlot* slot, int vertical, int horizontal);
typedef int (*BotCanAttachFn)(MonsterSlot* slot, int building, const float point[3]);
typedef void (*BotCanAttachEachFn)(MonsterSlot* slot, int building, const float (*points)[3], int count, int* out);
typedef void (*BotCollapseFn)(MonsterSlot* slot, int building);

struct BotPerception {
  float position[3];
  float facing[2];
  float centre[3];            // collision centre x, y and the monster's z
  int32_t mirrored;
  int32_t mirror_request;
  int32_t mode;
  int32_t attached_building;
  int32_t attach_column;
  int32_t attach_storey;
  int32_t rage_or_smash;      // raging, or the jump-smash ability
  float health;
  float radius;               // body radius R
  float width;                // body width W
  int32_t own_index;
  const BotBuildingSummary* buildings;
  int32_t building_count;
  const BotMonsterSummary* monsters;
  int32_t monster_count;
  int32_t roof_building;      // -1 none
  int32_t flow_sequence;      // a flow sequence plays
  MonsterSlot* slot;
  BotCellLevelFn cell_level;
  BotSideAttachFn side_attach;
  BotClimbCheckFn climb_check;
  BotCanAttachFn can_attach_at;
  BotCanAttachEachFn can_attach_each;  // can_attach_at of several points, with one mount query
  BotCollapseFn collapse;
  World* world;               // the world the snapshot was taken of
};

// Rebuilds the summaries and the perception of the first `players` slots (the game's players,
// computer players included), and points each slot at its record. With `only` set to one of
// those slots, the summaries are rebuilt whole but only that slot's perception: the one a
// computer monster's planner is about to read (the other records keep their last contents; each
// planner rebuilds its own right before it reads it).
void bots_update_perception(MonsterSlot* slots, int players, World* world, int only = -1);
// The world step's perception: each of the first `players` slots is only pointed at its record
// with the world, which is all that the script conditions and the climbing callbacks read; the
// rest of a record is read only by a computer monster's planner, which rebuilds the snapshot
// itself right before it runs.
void bots_world_step_perception(MonsterSlot* slots, int players, World* world);
// Buildings that the computer monsters brought down after working on them too long.
int bots_forced_collapses();

// The named-condition callback of every monster's move graph (user: the MonsterSlot).
int monster_script_condition(void* user, const char* name, const uint32_t args[4]);
// The body circle: centre (x, y, z), radius and height; the monster's model instance or null.
ModelInstance* monster_body_circle(MonsterSlot* slot, World* world, float centre[3], float* radius, float* height);
// Knocks the guard huts the sphere reaches and awards their values to the monster's player.
void monster_collect_pickups(MonsterSlot* slot, World* world, const float centre[3], float radius);
