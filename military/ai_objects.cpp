#include "military/ai_objects.h"

// Not built yet: no block gets AI objects or bosses, so none is ever made.
AiObjects* ai_create(const AiHostOps*) { return nullptr; }
void ai_destroy(AiObjects*) {}
int ai_attach_object(const AiObjects*, int, AttachObject*) { return -1; }
