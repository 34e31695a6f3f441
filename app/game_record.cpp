#include "app/game_record.h"

GameRecord g_game;
