// What the module runner tells the world modules about the step: a view of each player's
// monster (its place, heading, move, body spheres, box and spine point) and of each of the
// first 64 buildings. The views live in the Game so that the modules may keep pointing at them
// until the next step.
#pragma once

struct Game;

// Views of the players from player 0 on, while each is set up and in the world (the first that
// is not ends the list); their body spheres refresh the monsters' collision bodies of the step.
// The number described.
int game_fill_monster_views(Game* g);
// Views of the first 64 buildings; their number.
int game_fill_building_views(Game* g);
