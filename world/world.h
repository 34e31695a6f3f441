// The world of a running game: the block's WorldScene and beside it what outlives a block or
// belongs to the world as a whole: the city and its block list, the chaining of blocks, the
// world step's own state, the block's module records, the camera-shake table and the ground
// shadow. One per game; the running game (game/) steps it and its modules.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "render/shadow.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/camera_shake.h"
#include "world/challenge.h"
#include "world/game_camera.h"
#include "world/object_sounds.h"
#include "world/world_scene.h"

struct WorldFiles;
struct EffectManager;
struct HudRecord;
struct FlowDirector;
struct StreetObjectManager;
struct EdiblesManager;
struct Units;
struct Traffic;
struct ParadeManager;
struct Rail;
struct AiManager;

#define WORLD_MAX_PLAYERS 4
#define WORLD_MAX_BLOCKS 64
#define WORLD_CAMERA_POSE_FLOATS 13
#define WORLD_GENERATOR_FLAGS 8
#define WORLD_RUBBLE_EFFECTS 3           // the flow director's rubble effects
#define WORLD_OWNED_UPGRADES 64          // owned upgrade bits by character index
#define WORLD_MAX_CRYOTUBES 4            // cryotubes a block places at most
constexpr float WORLD_BLOCK_SPACING = 41.0f;  // neighbouring blocks lie this far apart along y

// A place where the hidden monster of a city waits in a window cell of the block.
struct WorldCryotube {
  int32_t building;
  int32_t floor;
  int32_t cell;
};

// State of the step that block set-up resets and the monster step reads.
struct WorldStepState {
  float players_centre_x;
  float previous_positions[WORLD_MAX_PLAYERS][3];
  int32_t previous_valid;
  int32_t weather[WORLD_MAX_WEATHER];  // EffectHandles of the block's weather
  int32_t weather_count;
  int32_t weather_pending;
  int32_t monster_sphere_first[WORLD_MAX_PLAYERS];  // each player's first body in the collision world
  int32_t monster_sphere_count[WORLD_MAX_PLAYERS];  // and how many of its spheres it took
};

// Called with each stage's name as the world step and block set-up run it; null for none.
typedef void (*WorldTraceFn)(void* user, const char* stage);

struct World {
  WorldScene scene;                // the current block; world_destroy clears it

  // The city and the block to build; the players.
  WorldFiles* files;               // the open city, null between cities
  const char* block_names[WORLD_MAX_BLOCKS];
  uint32_t block_count;
  int32_t current_block;
  int32_t night;
  int32_t player_count;
  uint32_t game_seeds[2];          // seed A and seed B of the game

  // Blocks and their chaining.
  int32_t exists;                  // 1 once a block was set up, until the world is destroyed
  int32_t loaded;                  // 1 when the scene holds a loaded block
  int32_t continuing;              // 1 while a level continues into its next block
  int32_t left_block;              // the block just left (-1 none), read by block set-up
  int32_t block_change_request;    // the block to change to, -1 none
  float block_offset;              // shift of the next chained block

  // The block's module records (null when absent), in the order block set-up makes them.
  StreetObjectManager* street_objects;
  EdiblesManager* edibles;
  Units* units;
  Traffic* traffic;
  ParadeManager* parade;
  Rail* rail;
  AiManager* ai;
  HudRecord* main_hud;
  FlowDirector* flow;              // the level flow director, null without one
  int32_t campaign_results;        // the results shown are a campaign game's block results
  // The level flow as the dispatcher carries it out.
  int32_t pending_next_block;      // the block the flow director announced next, -1 none
  int32_t pending_music_cue;       // music cue left for the next block's set-up, 0 none
  int32_t rubble_effects[WORLD_RUBBLE_EFFECTS];  // EffectHandles, -1 none
  int32_t demo_skipped;            // an attract demo was ended by a button
  int32_t carried_levels_won[WORLD_MAX_PLAYERS];  // handed to the next game's flow director
  int32_t challenge_missed;        // a challenge of the level was missed
  Challenge challenge;             // the block's challenge and its upgrade power-up
  int32_t upgrade_effect;          // the power-up's EffectHandle while on offer, -1 none
  int32_t owned_upgrades[WORLD_OWNED_UPGRADES];  // UpgradeBits each character has taken
  int32_t bosses_present;
  // Host words handed to the modules; they outlive blocks. A city load zeroes the generators'
  // flags and counter and the band flag; a block played again the generators' counter only.
  int32_t generator_flags[WORLD_GENERATOR_FLAGS];  // 1 once generator n is destroyed
  int32_t generator_counter;       // the number the next generator takes
  int32_t band_sound_flag;         // the people module's band-sound-playing flag
  // The airstrike's target height has its own word: kept in generator 0's flag word, an airstrike
  // would mark that generator destroyed and its destruction would set the height.
  int32_t airstrike_height;        // the unit manager's airstrike target height

  // The step.
  WorldStepState step;
  float world_time;                // seconds of world steps since the game began
  float countdown_timer;           // the step's random countdown
  float countdown_accumulator;
  ObjectSoundList object_sounds;   // sounds that follow world objects
  float hidden_vehicle_x;          // where traffic makes the block's hidden vehicle
  int32_t reveal_slot;             // slot of the hidden monster being revealed, -1 none
  WorldCryotube pending_cryotubes[WORLD_MAX_CRYOTUBES];  // the hidden monster's places in the block
  int32_t pending_cryotube_count;
  CameraTuning camera_tuning;      // the city's "TwoTilts" set; kept while a city has none
  CameraFraming camera_framing;    // the framing camera, the game camera's mode 0
  GameCamera game_camera;
  float camera_pose[WORLD_CAMERA_POSE_FLOATS];  // the game camera's output: position, right, forward, up, field of view
  CameraShake camera_shakes[CAM_SHAKE_SLOTS];   // 1 to 7 effect shakes; 0 and 8 to 10 the players' own
  uint32_t shake_random_state;                  // the shakes' own Park-Miller state
  ShadowGrid shadow_grid;                       // the block's sun-occlusion grid
  MonsterShadowState monster_shadows[WORLD_MAX_PLAYERS];

  // Handed in by the owner.
  EffectManager* effect_manager;   // null when the effects did not load
  ObjectLocator object_locator;    // where the sounds that follow objects find them
  WorldTraceFn trace;
  void* trace_user;

  CollisionWorld collision;        // rebuilt at the start of every step; all zero is empty
};

// Tells the world's trace hook that the stage (a printf format and its arguments) runs.
void world_trace_stage_print(const World* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same when a hook is set; without one nothing is formatted, nor called (the step names
// some thirty stages). A macro, so that each stage's format is a literal the compiler checks
// against its arguments.
#define world_trace_stage(w, ...)                                                         \
  do {                                                                                    \
    const World* world_traced_ = (w);                                                     \
    if (world_traced_->trace) world_trace_stage_print(world_traced_, __VA_ARGS__);        \
  } while (0)

// Frees everything the scene owns (works on a partly built or all-zero scene), the people
// module through the block load's hooks, and clears it. The other world modules, the
// WorldFiles and the world loaded flag are left alone.
void world_destroy(WorldScene* scene);

// The "TwoTilts" set of the property file "camera": 0 with *out set when the set exists; -1
// when it does not (out is then the empty handle) or the file does not open (out untouched).
int32_t world_find_camera_set(WorldFiles* files, PropertySet* out);
