// The per-frame animation pass over the world's instances: every instance posed from its clips
// and blends (the running game brings the modules' attachments up to date first), the monsters'
// tails, hand IK and foot IK, and every draw item refreshed: the skinning matrices of the
// monster and cloth meshes kept and their cloth stepped on the processor. The vertices are
// skinned from what was kept only when a frame that draws them is made (instances_skin). Only
// the drawing reads a cloth, so an unforced pass steps it only when the last frame drew its item
// (a new cloth is put on its skin at once); otherwise it stays still, and the next frame that
// draws the item puts it on its skinned place in the pose that frame shows. An
// instance that is no monster body and has only rigid meshes is not posed by the pass: the
// pass leaves its pose (model/instance_pose.h, deferred poses) for a reader of its nodes or
// for the frame's draw lists, so steps that nobody draws pose only what the game reads. The
// block load (with the block left behind) and the character spawner run the pass once forced,
// so that everything has a pose before the first frame.
#pragma once

struct ModelInstance;
struct WorldScene;

// Poses the instances and refreshes the draw items; `force` poses every instance and refreshes
// every draw item, hidden or not. Returns the cloth clock after adding the cloth step time
// (which becomes 0). The modules' attachments are the running game's to bring up to date
// first (instances_animate every frame; instances_update_attached when a monster is spawned
// while the modules are up). The block load and the character spawner run it forced; at the
// block load no module holds an object yet (the people module exists, its people come later).
float instances_update(WorldScene* scene, double time, int force);
// Makes the poses and draw-item matrices the passes left, then skins the vertices of every draw
// item that a frame will draw (hidden instances wait) from what the passes since its last
// skinning kept: called when a frame's draw lists are made, so that the passes of steps that
// draw nothing pose and skin nothing but what the game reads. Marks which items' cloths the
// passes step until the next frame (those it draws), a cloth left still first put on its
// skinned place.
void instances_skin(WorldScene* scene);
// The monster row whose body is the instance: the first in slot order among the rows in use,
// or -1.
int world_body_row(const WorldScene* scene, int instance);
// Poses one instance at `time`, with the neck and head turns of the monster row whose body it
// is (a pose a pass left for later is settled first).
void instance_pose(WorldScene* scene, ModelInstance* instance, double time);
