// The block's actors and crowds: the "ActorInstance|" entries of the block definition spawned
// as people, and the two crowds of runners that flee at the start of a level. Both need the
// block's people module; without it nothing happens.
#pragma once

struct WorldFiles;
struct WorldScene;

#define ACTORS_READ_MAX 512            // "ActorInstance|" entries read from the definition
#define CROWD_SOUND "Crowd_Panic"

// Spawns every actor of the block definition that is not an item dropped later or a parade
// object; a template that cannot be found counts as not found.
void world_spawn_actors(WorldFiles* files, WorldScene* scene);
// Once per level (while the city's crowd is pending, the level has runner sets and the block
// does not say "CreateCrowd" 0): two crowds of runners and the panic sound.
void world_spawn_crowds(WorldFiles* files, WorldScene* scene);
