#include "military/ai_objects.h"

// Not built yet: no block gets AI objects or bosses, so none is ever made.
AiObjects* ai_create(const AiHostOps*) { return nullptr; }
void ai_destroy(AiObjects*) {}
int ai_attach_object(const AiObjects*, int, AttachObject*) { return -1; }
int ai_object_count(const AiObjects*) { return 0; }
const AiObject* ai_get_object(const AiObjects*, int) { return nullptr; }
void ai_register_bodies(AiObjects*, CollisionWorld*) {}
int boss_is_boss_object(PropertySet) { return 0; }
