// Moves the program between the front-end shell and a running game.
#pragma once

struct GameRecord;
struct ShellReturnRecord;

// Creates the front-end shell; 0, or -1 when no shell could be made.
int session_enter_shell(GameRecord* g, const ShellReturnRecord* ret);
// Opens the city's files and sets up its first block; 0, or -1 when the city's bundles are missing.
int session_load_city(GameRecord* g, int city_index, int block_index, int previous_block);
