// The AI objects and bosses of a block: their behaviours, damage, defeat and events.
#pragma once

struct AttachObject;

#include "data/props.h"

struct CollisionWorld;
struct AiObject;
struct AiObjects;
struct AiHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
AiObjects* ai_create(const AiHostOps* ops);
void ai_destroy(AiObjects* module);
// What the animation pass reads of object `index` (an AI object or boss): 0 with *out filled, -1 past
// the module's last object.
int ai_attach_object(const AiObjects* module, int index, AttachObject* out);
// The number of AI object slots in use, and object `index`'s record (null outside them).
int ai_object_count(const AiObjects* module);
const AiObject* ai_get_object(const AiObjects* module, int index);
// Registers the module's bodies in this step's collision world.
void ai_register_bodies(AiObjects* module, CollisionWorld* world);
// Non-zero when the template's "ScriptName" is one of the boss scripts (ASCII case ignored);
// such objects are left to the AI module.
int boss_is_boss_object(PropertySet template_set);
