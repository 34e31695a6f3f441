// Moves the program between the front-end shell and a running game: the player slots, the
// game start, the city and block load, and the overlay shell of a game.
#pragma once
#include <cstdint>

struct GameRecord;
struct GameStartRecord;
struct ShellReturnRecord;

#define SESSION_SPAWN_SPACING 17.0f   // players stand this far apart along x, centred on 0
#define SESSION_SPAWN_Y (-18.0f)
#define SESSION_SPAWN_HEADING 180.0f

// Fills the player and bot counts and the four slot headers.
void session_setup_players(GameRecord* g, int requested_players, int requested_bots, const int monsters[4]);
// Creates the front-end shell and binds the renderer to the front-end scene; 0, or -1 when no
// shell could be made.
int session_enter_shell(GameRecord* g, const ShellReturnRecord* ret);
// Turns the shell's start request into a running game; nothing without a shell.
void session_start_from_shell(GameRecord* g);
// The part of the game start after the shell handed over its record: city, seeds, players,
// the copy of the record and the city load.
void session_start_game(GameRecord* g, const GameStartRecord* rec);
// Opens the city's files and sets up a block; 0, or -1 when the city's files cannot be opened
// (nothing changed). block_position >= 0 names the block by its place in the block list.
int session_load_city(GameRecord* g, int city_index, int block_index, int block_position);
// Sets up the world's current block and binds the renderer to its scene.
void session_setup_block(GameRecord* g);
// Resets the profile to its defaults, with the extra data's roster and cities as its lists when
// the extra data brought a roster.
void session_reset_profile_roster(GameRecord* g);
// Opens the HUD's pause screen for the player, with the city and block names as its location.
void session_open_pause_menu(GameRecord* g, int player);
// Completes the record taken back to the front-end after an attract demo: the game fields
// become the profile's campaign choices.
void session_fill_result(GameRecord* g, ShellReturnRecord* record);
// Destroys the overlay shell of a game, if one is open.
void session_close_overlay(GameRecord* g);
