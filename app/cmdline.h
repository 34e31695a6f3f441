// The command line of both programs: run mode, city and block, players, debug views,
// automation values, and the settings options handed to options_parse_arg.
#pragma once

#include <cstdint>

#include "app/settings.h"
#include "shell/game_start.h"
#include "world/world_files.h"

#define CMDLINE_MAX_POSITIONAL 3
#define CMDLINE_WALK_SIZE 48
// Languages the GUI string tables hold; a --lang outside 0..GAME_LANGUAGE_COUNT-1 is ignored.
#define GAME_LANGUAGE_COUNT 9

struct CommandLine {
  const char* shot_file;           // null: windowed run
  const char* monster_names[4];
  int player_count;                // 1
  int bot_count;
  int debug_clip;                  // -1 none
  double debug_time;
  const char* script;              // --do text, or walk_script
  char walk_script[CMDLINE_WALK_SIZE];
  int night;
  int mute;
  int new_profile;
  const char* cheat_text;
  int cam_given;
  float cam[5];                    // x, y, z, yaw and pitch in degrees
  int autoplay;
  const char* ap_log;
  const char* ap_shots;
  const char* ap_city;
  double ap_minutes;
  double ap_stuck;
  double ap_block_time;
  int ap_blocks;
  int ap_cities;
  int ap_demos;
  uint32_t ap_seed;
  const char* positional[CMDLINE_MAX_POSITIONAL];  // game-data path, city, block
  int positional_count;
  // Options that act on the game record at start-up.
  int nofog;
  int nohud;
  int shell;
  int language;                    // -1: chosen by the settings
  int card_free_kb;                // -1: measured
  const char* profile_path;        // null: "gorvath_profile.bin"
  int game_type;                   // GAME_TYPE_CAMPAIGN unless --play names another
  int play_given;
  int dumptex;
  const char* movelog_path;
  int word_count;                  // words after the program name
  const char* language_refused;    // a --lang number outside 0..GAME_LANGUAGE_COUNT-1, else null
};

extern const char* const k_default_monsters[4];

// Parses the words after argv[0]; settings options go into the overrides. Never fails: a word
// that is no option of either table (an unknown "--" word, an option without its value, a
// "--cam" with fewer than five words after it) is a positional word, and a number option's
// word that is no number reads as 0.
void cmdline_parse(CommandLine* c, SettingsOverrides* o, int argc, char** argv);
// 1 when the word is one of the eight city names (case-insensitive).
int cmdline_is_city_name(const char* word);
// Front-end mode for the windowed program (is_gui 1) or the console program (is_gui 0).
int cmdline_frontend_mode(const CommandLine* c, int is_gui);
// 1 when any word equals "--shot" exactly (the windowed entry's log decision).
int cmdline_has_shot_word(int argc, char** argv);
