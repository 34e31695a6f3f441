// The one file-scope record of the running game. Zero at start, never freed as a whole;
// each member is created and destroyed by the module that owns it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "world/camera.h"
#include "world/camera_shake.h"
#include "world/game_camera.h"
#include "app/cmdline.h"
#include "app/settings.h"
#include "data/archive.h"
#include "data/bundle.h"
#include "data/props.h"
#include "data/shape.h"
#include "monster/roster.h"
#include "shell/profile.h"
#include "app/game_start.h"
#include "app/monster_slot.h"
#include "render/renderer.h"
#include "world/world_scene.h"

#define GAME_MAX_BLOCKS 64
#define GAME_MAX_CHARACTERS 64
#define GAME_MAX_WII_CITIES 8
#define GAME_DATA_PATH_SIZE 512

#define GAME_EFFECT_SHAPE_GROUPS 32
#define GAME_EFFECT_SHAPE_PARTS 8
#define GAME_EXTRA_BUNDLES 3

struct WorldFiles;
struct EffectLibrary;
struct EffectManager;

// One decoded effect shape part and the bundle its textures come from.
struct EffectShapeEntry {
  ShapeMeshList meshes;
  const Bundle* bundle;
};
struct WindowState;
struct Shell;
struct HudRecord;

struct GameRecord {
  Archive archive;  // first member: operations that read the archive are handed the record
  WorldFiles* city_files;
  int city_index;
  const char* block_names[GAME_MAX_BLOCKS];
  uint32_t block_count;
  int current_block;
  int night_flag;
  int fog_flag;
  const char* character_names[GAME_MAX_CHARACTERS];
  uint32_t character_count;
  int debug_clip;
  MonsterSlot slots[GAME_MAX_PLAYERS];
  int player_count;
  int bot_count;
  WorldScene world_scene;          // the current block's world, also the renderer's scene
  int world_exists;
  RenderState* renderer;           // null until start-up made it
  int game_camera_flag;
  int profile_autoload;
  int four_players;
  int block_change_request;
  int previous_block;              // the block just left (-1 none), read by block set-up
  int restart_flag;                // 1 while a level continues into its next block
  float block_offset;              // shift of the next chained block
  int world_loaded;                // 1 when the world scene holds a loaded block
  ShadowGrid shadow_grid;          // the block's sun-occlusion grid
  float world_time;                // seconds of world steps since the program started
  float countdown_timer;           // the world step's random countdown
  float countdown_accumulator;
  float hidden_vehicle_x;          // where traffic makes the block's hidden vehicle
  int reveal_slot;                 // slot of the hidden monster being revealed, -1 none
  int bosses_present;
  int ai_host_word;                // the AI module's second host data word
  int band_sound_flag;             // the people module's band-sound-playing flag
  float camera_pose[13];           // game camera: position, right, forward, up, field of view
  RenderCamera free_camera;        // the free camera's view
  HudRecord* main_hud;
  int results_auto_advance;
  int no_hud;
  int end_of_game;
  Bundle fx_bundle;  // "fx.bdp", label "fx"
  int fx_bundle_ok;
  EffectLibrary* effect_library;  // never freed
  EffectManager* effect_manager;  // never freed
  EffectShapeEntry effect_shapes[GAME_EFFECT_SHAPE_GROUPS][GAME_EFFECT_SHAPE_PARTS];
  int effect_shape_counts[GAME_EFFECT_SHAPE_GROUPS];
  Bundle world_gui_bundle;   // "WorldGui.bdp", label "GUI"
  Bundle common_gui_bundle;  // "CommonGUI.bdp", label "GUI"
  int gui_ok;
  Bundle extra_bundles[GAME_EXTRA_BUNDLES];  // "fx.bdg", "WorldGui.bdg", "CommonGUI.bdg"
  int extra_opened[GAME_EXTRA_BUNDLES];
  float effects_volume;
  float music_volume;
  float music_volume2;
  int extra_city_count;
  Bundle wii_shell_bundle;
  PropertyData wii_shell_props;
  MonsterRoster wii_roster;
  const char* wii_city_names[GAME_MAX_WII_CITIES];
  int wii_city_count;
  int card_free_space;
  Shell* frontend_shell;
  Shell* overlay_shell;
  WorldScene frontend_scene;       // the front-end's own scene record
  WorldScene* scene;               // the scene handed to the renderer: the world's or the front-end's
  char game_data_path[GAME_DATA_PATH_SIZE];
  int frontend_mode;
  int start_request;
  int language;
  int region;
  GameStartRecord game_start;      // the running game's start record
  uint32_t game_start_seed;        // Park-Miller state the seeds of a non-demo game come from
  ShellReturnRecord shell_return;  // template taken back to the front-end
  uint32_t game_seeds[2];          // seed A and seed B of the game (kept in the profile once it exists)
  int demo_finished;
  const char* profile_path;
  int profile_in_use;
  PlayerProfile profile;
  int profile_name_flag;             // the front-end shows frontend_profile_name
  char frontend_profile_name[16];
  Settings* settings;
  WindowState* window_state;
  int window_flag;
  int game_type;
  int attract_demo;
  int dump_textures;
  FILE* move_log;  // --movelog: the monster step writes its move log here
  CameraShake camera_shakes[CAM_SHAKE_SLOTS];  // 1 to 7 effect shakes; 0 and 8 to 10 the players' own
  uint32_t shake_random_state;                 // the shakes' own Park-Miller state
  CameraTuning camera_tuning;      // the city's "TwoTilts" set; kept while a city has none
  CameraFraming camera_framing;    // the framing camera, the game camera's mode 0
  GameCamera game_camera;
};

extern GameRecord g_game;
