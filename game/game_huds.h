// The players' HUDs of a running game: made at block set-up from the in-game GUI bundles, fed
// by each world step with what the game knows of each player, drawn into the frame's overlay
// (the other views first, the first view's HUD on top) and destroyed with the game.
#pragma once

struct Game;

// Block set-up: unless the level continues with its HUDs, the old ones go and, with a player,
// the GUI bundles loaded and no --nohud, one HUD per player view is made.
void game_huds_set_up(Game* g, int continuing, int has_player);
// While an in-game menu holds the game: the first view's HUD, then the others.
void game_huds_update(Game* g, float dt);
// The world step's HUD values: each player's values and clock, from the last view to the
// first, each followed by its update; the menus' requests after the first view's.
void game_huds_values(Game* g, float dt);
// With the self-running cheat the results screen presses itself through; an answer meant for
// the overlay shell's card dialog goes to it.
void game_results_self_running(Game* g);
// Fills the world scene's overlay list from the HUDs for a window of width x height; the
// number of items.
int game_huds_draw(Game* g, int width, int height);
void game_huds_destroy(Game* g);
