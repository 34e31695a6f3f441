// The one file-scope record of the running game. Zero at start, never freed as a whole;
// each member is created and destroyed by the module that owns it.
#pragma once
#include <cstdint>

#include "app/cmdline.h"
#include "app/settings.h"
#include "data/archive.h"

#define GAME_MAX_BLOCKS 64
#define GAME_MAX_CHARACTERS 64
#define GAME_MAX_WII_CITIES 8
#define GAME_DATA_PATH_SIZE 512

struct WorldFiles;
struct WindowState;
struct Shell;

struct GameRecord {
  Archive archive;  // the opened game data; zeroed (closed) until start-up opens it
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
  float effects_volume;
  float music_volume;
  float music_volume2;
  int extra_city_count;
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
};

extern GameRecord g_game;
