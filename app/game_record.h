// The one file-scope record of the running game. Zero at start, never freed as a whole;
// each member is created and destroyed by the module that owns it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "world/camera_shake.h"
#include "app/cmdline.h"
#include "app/settings.h"
#include "data/archive.h"
#include "data/bundle.h"
#include "data/props.h"
#include "data/shape.h"
#include "monster/roster.h"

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
  int player_count;
  int bot_count;
  int world_exists;
  int game_camera_flag;
  int profile_autoload;
  int four_players;
  int block_change_request;
  int previous_block;
  int restart_flag;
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
  char game_data_path[GAME_DATA_PATH_SIZE];
  int frontend_mode;
  int start_request;
  int language;
  int region;
  uint32_t game_start_seed;
  const char* profile_path;
  int profile_in_use;
  Settings* settings;
  WindowState* window_state;
  int window_flag;
  int game_type;
  int attract_demo;
  int dump_textures;
  FILE* move_log;  // --movelog: the monster step writes its move log here
  CameraShake camera_shakes[CAM_SHAKE_SLOTS];  // 1 to 7 effect shakes; 0 and 8 to 10 the players' own
  uint32_t shake_random_state;                 // the shakes' own Park-Miller state
};

extern GameRecord g_game;
