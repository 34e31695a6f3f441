// Guard huts: placed objects that stand in the collision world, are knocked off their place
// by a monster's blow and fly as rigid bodies until the people module removes them. Their
// state lives in the people module's prop slot (0 standing, 1 knocked off, 2 removed); bands
// share the records but take no part in any of this. Nothing happens without a people module.
#pragma once

#include "data/props.h"

struct WorldScene;
struct CollisionWorld;

#define HUT_KNOCK_SPEED 25.0f         // the knock-back speed of a hit hut
#define HUT_DEFAULT_CENTRE_Z 2.0f     // the hit sphere of a hut whose model has no bounds
#define HUT_DEFAULT_RADIUS 2.0f

// Keeps the collision world in the scene and registers every standing or flying hut whose
// model is shown and has bounds; a flying hut's body carries its rigid body, pose and velocity.
void huts_register_bodies(WorldScene* scene, CollisionWorld* world);
// Knocks off every standing hut that the sphere reaches (touching counts) and lists the hit
// huts' template sets in out, at most max of them; returns how many were listed.
int huts_hit_sphere(WorldScene* scene, const float* centre, float radius, PropertySet* out, int max);
// Launches the knocked-off huts once and flies them; hides the removed ones.
void huts_update(WorldScene* scene, float dt);
