// The AI objects and bosses of a block: their behaviours, damage, defeat and events.
#pragma once

struct AiObjects;
struct AiHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
AiObjects* ai_create(const AiHostOps* ops);
void ai_destroy(AiObjects* module);
