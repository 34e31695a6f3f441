// The per-frame animation pass over the world's instances: the world modules' attachments
// brought up to date, every instance posed from its clips and blends, the monsters' tails,
// hand IK and foot IK, and every draw item refreshed, the monsters' meshes skinned and their
// cloth stepped on the processor. Block set-up and the character spawner run it once forced,
// so that everything has a pose before the first frame.
#pragma once

struct ModelInstance;
struct World;
struct WorldScene;

// Poses the instances and refreshes the draw items; `force` poses every instance and refreshes
// every draw item, hidden or not. Returns the cloth clock after adding the cloth step time
// (which becomes 0). The block load and the character spawner run it forced, before any world
// module exists.
float instances_update(WorldScene* scene, double time, int force);
// The main loop's pass, once per frame with its animation time: the world modules'
// attachments first, then instances_update unforced, then the sway of the building each
// monster stands on added to its body's draw items.
float instances_animate(World* world, double time);
// Poses one instance at `time`, with the neck and head turns of the monster row whose body it
// is.
void instance_pose(WorldScene* scene, ModelInstance* instance, double time);
