// Loading a block into the AI manager and the factory every AI object goes through: the
// block's AIDef respawn rules, its boss objects and hit targets, the ambient craft of the next
// two blocks, and the objects the spawners and bosses make during play.
#pragma once
#include "data/props.h"
#include "military/ai_objects.h"

#define AI_MAX_AIDEF_ENTRIES 64
#define AI_MAX_OBJECT_INSTANCES 256
#define AI_MAX_ATTACK_INSTANCES 256
#define AI_MAX_WEAPON_CLUSTERS 8
#define AI_MAX_CLUSTER_WEAPONS 8

// Empties the manager and loads the block: its AIDef rules, its placed boss objects (pending
// set-up) and its hit targets. The number of rules loaded.
int ai_load_level(AiManager* m, PropertySet block);
// The ambient craft placed in a later block (which 1: "LoadWhenWaiting", 2: "LoadWhenDistant"),
// moved by y_offset along y; how many were made.
int ai_load_attack_objects(AiManager* m, PropertySet block, float y_offset, int which);
// A new object in a free slot (location null: the origin), or null when 48 are in use.
AiObject* ai_create_object(AiManager* m, const char* name, PropertySet template_set, PropertySet instance,
                           const Vec3* location);
// The template found by name and an object made from it, pending set-up: its index or -1.
int ai_spawn_object(AiManager* m, const char* name, PropertySet instance, const Vec3* location);
// The template found by name and an object made from it with no instance set, not set up (the
// caller runs boss_setup): the object or null.
AiObject* ai_spawn_by_name(AiManager* m, const char* name, const Vec3* location);
// The template of that name in "Objects1_Props" (empty without the slot or a name).
PropertySet ai_find_template(const AiManager* m, const char* name);

// The call the blimp sends when it is beaten.
#define AI_BLIMP_COMPLETION_CALL "NewYork::setBossBlockFinished"
// 1 when a live boss, or one that a rule of the block can still make, sends a completion call
// containing `text` when it is beaten (the blimp its own, the other bosses their
// "CompletionCallback"); 0 otherwise and for a null manager.
int ai_completion_call_possible(const AiManager* m, const char* text);
