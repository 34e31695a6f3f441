// The AI objects and bosses of a block: their behaviours, damage, defeat and events.
#pragma once

#include "data/props.h"

struct CollisionWorld;
struct AiObjects;
struct AiHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
AiObjects* ai_create(const AiHostOps* ops);
void ai_destroy(AiObjects* module);
// Registers the module's bodies in this step's collision world.
void ai_register_bodies(AiObjects* module, CollisionWorld* world);
// Non-zero when the template's "ScriptName" is one of the boss scripts (ASCII case ignored);
// such objects are left to the AI module.
int boss_is_boss_object(PropertySet template_set);
