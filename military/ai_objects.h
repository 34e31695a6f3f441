// The AI objects and bosses of a block: their behaviours, damage, defeat and events.
#pragma once

struct AttachObject;

struct AiObjects;
struct AiHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
AiObjects* ai_create(const AiHostOps* ops);
void ai_destroy(AiObjects* module);
// What the animation pass reads of object `index` (an AI object or boss): 0 with *out filled, -1 past
// the module's last object.
int ai_attach_object(const AiObjects* module, int index, AttachObject* out);
