#include "world/object_sounds.h"

// Not built yet: no module plays sounds on objects, so no sound is tracked.
void object_sounds_follow(World*) {}
