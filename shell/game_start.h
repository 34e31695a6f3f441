// The records that start a game and that carry a finished game back to the front-end.
#pragma once
#include <cstdint>

#define GAME_START_NAME_SIZE 16

enum GameType {
  GAME_TYPE_ATTRACT = 0,
  GAME_TYPE_CAMPAIGN = 2,
  GAME_TYPE_KING_CITY = 3,
  GAME_TYPE_KING_WORLD = 4,
  GAME_TYPE_TIMED = 5,
};

// 128 bytes, filled by the front-end's menus (or by start-up for a direct automated start).
struct GameStartRecord {
  int32_t type;                                    // GameType
  int32_t players;                                 // 1..4
  int32_t bots;                                    // how many of the players the computer plays
  int32_t monster_index[4];
  char monster_name[4][GAME_START_NAME_SIZE];
  int32_t city_index;
  char city_name[GAME_START_NAME_SIZE];
  int32_t start_block;
  int32_t night;
  uint32_t seed_a;                                 // 16-bit values
  uint32_t seed_b;
};
static_assert(sizeof(GameStartRecord) == 128, "GameStartRecord is 128 bytes");

// Filled by the main loop after a game and handed to the front-end when it is made again.
struct ShellReturnRecord {
  int32_t returned;
  int32_t quit_to_menu;
  int32_t change_monster;
  int32_t level_complete;
  int32_t ranking;                                 // -1 none
  int32_t campaign_finished;
  GameStartRecord game;                            // as played
  float idle_timer;                                // the last three: written when a game starts
  int32_t attract_step_base;
  int32_t attract_demo_started;
};
