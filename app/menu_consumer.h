// The game side of the in-game menus: once per world step the first HUD's results request,
// pause outcome, UiEvents and UiSoundEvents are carried out on the profile, the settings, the
// mixer, the pads and the level flow; and the in-game overlay shell (the memory-card dialog
// of a save from a running game) is run.
#pragma once

struct GameRecord;
struct GraphicsSnapshot;
struct WorldScene;

enum { MENU_CONSUMER_BATCH = 16 };  // events performed per step; the rest wait

void pause_apply_events(GameRecord* g);
void pause_tick_overlay(GameRecord* g, float dt);

// An option menu's sound values into the profile and the mixer: effects and music volume, and
// the rumble choice.
void game_apply_audio_options(GameRecord* g, float sfx, float music, int rumble);
// An option menu's display choices applied to the game's settings and window (null: nothing),
// and written to the settings file when asked and the settings are in use.
void game_apply_graphics(GameRecord* g, const GraphicsSnapshot* chosen_menu, int write);

