// Builds one block of the open city into the WorldScene from its definition "BlockDef|%s"
// (in "BlockData" of "WorldData"): lighting with its lights file, sky, fog, environment map,
// the ground, the early-loaded parts of the next two blocks, droppables, occupant and military
// rates and types, music and the edibles switch.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/props.h"
#include "world/collision.h"

struct WorldScene;
struct WorldFiles;

#define BLOCK_LIST_READ_MAX 512     // list elements read from one set
#define BLOCK_MAX_DROPPABLES 16
#define BLOCK_NEXT_OFFSET 41.0f     // the next block of a level lies this far along y

// Results of a block load other than 0: the block is refused and nothing of it is kept.
#define BLOCK_LOAD_NO_DEFINITION -1 // the block has no definition
#define BLOCK_LOAD_NO_MEMORY -2     // something the block needs could not be allocated

// What one block load did, and what it read but could not hand on because no people module
// was made (a load without hooks).
struct BlockLoadSummary {
  int32_t instances_spawned;        // models placed by the loader itself (sky box, backdrop, grounds)
  int32_t models_not_found;         // models and templates named by the block that the data lacks
  int32_t next_blocks;              // later blocks of the level whose parts were loaded (0..2)
  int32_t droppables_not_handed;    // droppable names read: no people module
  float drop_chance;                // the chance read with them (0.5 when none is given)
  int32_t people_module;            // 1 when a people module was made
};

// What the block load hands to the gameplay modules at its fixed points: each "BuildingInstance|"
// set becomes a building (distant: one of the surrounding array; the count of that array
// afterwards, or a negative result when the building could not be made for want of memory,
// which refuses the block), and once every building is made their light rig, neighbours and first lighting;
// object placement asks for the building whose box holds a point in x and y (-1 none) and
// whether a template or script names an object that the bosses or the parade place
// themselves; the block's people module is made (with its host callbacks, taking the block's
// droppable names and drop chance; null when it cannot be) and the bands and guard huts it
// collected go to it (a hut's prop slot, -1 none); the scene's destroy frees the module.
// `user` is the running game.
struct People;
struct BlockLoadHooks {
  int (*building_instantiate)(void* user, WorldFiles* files, WorldScene* scene, PropertySet instance,
                              float back_row_offset, float y_shift, int distant);
  void (*buildings_prepare)(void* user, WorldScene* scene, PropertySet lighting);
  // The building light rig from the lighting read so far, before any building is made.
  void (*buildings_lights)(void* user, WorldScene* scene, PropertySet lighting);
  int (*building_under)(void* user, const WorldScene* scene, const float at[3]);
  int (*is_boss_object)(void* user, PropertySet template_set);
  int (*is_parade_object)(void* user, const char* script_name);
  People* (*make_people)(void* user, WorldFiles* files, float drop_chance, const char* const* droppables, int count);
  int (*add_guard_hut)(void* user, WorldScene* scene, PropertySet set, const float* position);
  void (*add_band)(void* user, WorldScene* scene, PropertySet set, const float* position);
  void (*free_people)(void* user, People* people);
  // How far a building's top stands off sideways as it sways (0 when it does not): the
  // animation pass moves the draw items of a monster standing on it by as much.
  float (*building_sway)(void* user, const WorldScene* scene, int building);
  void* user;
};

// The definition "BlockDef|<block>" under the "BlockData" set of a "WorldData" set, the key cut
// to BLOCK_DEF_KEY_SIZE - 1 characters; an empty set when either is missing. Every reader of a
// block's definition (the block load, the block left behind, the level flow, the session's
// start, the challenge's extra entry) asks through it, so that all agree on which blocks of
// the list have one: a key cut shorter in one of them named another set, or none, there.
#define BLOCK_DEF_KEY_SIZE 128
PropertySet world_block_definition(PropertySet world_data, const char* block_name);

// How far the back row stands behind the front row's centre line (y 5): a block definition's
// "BackRowOffset" (10 when absent or no number), held within 0 .. BLOCK_BACK_ROW_MAX, so that
// the back row stands behind the front row's line and its own centre line within the rectangle
// the monsters walk in, where their blows reach its front. Every reader of it (the block's
// buildings, the rubble of the block left behind, the backdrop) takes it from here.
#define BLOCK_BACK_ROW_MAX (BLOCK_WALK_MAX_Y - 5.0f)
float world_back_row_offset(PropertySet block_definition);

// Loads the block; its buildings are made and prepared through the hooks. 0, or the block is
// refused: BLOCK_LOAD_NO_DEFINITION when it has no definition, BLOCK_LOAD_NO_MEMORY when an
// allocation of the load failed (the block loader's, a building's, as a hook's negative result
// tells, or a placed object's). A refused block leaves the scene cleared, holding nothing
// allocated, and the city's runner sets as they were. `summary` may be null (zero after a
// refusal). The scene keeps `hooks` for the load; null places the objects without bosses,
// parades and people, and makes no buildings.
int32_t world_load_block(WorldFiles* files, const char* block_name, int32_t night, WorldScene* scene,
                         BlockLoadSummary* summary = nullptr, const BlockLoadHooks* hooks = nullptr);

// Why a block load refused the block ("no block definition", "out of memory"); null for 0.
const char* world_block_load_reason(int32_t result);

// Puts the ground and the building rubble of the block just left 41 units behind the new one.
void world_place_left_block(WorldFiles* files, const char* block_name, WorldScene* scene);

// Reads one lights file (text of `size` bytes) into the scene's ambient colour and lights.
void world_read_lights(WorldScene* scene, const char* text, uint32_t size);
