#include "world/event_dispatch.h"

// Not built yet: no world module or flow director queues events, so there is nothing to run.
void world_dispatch_events(World*, float) {}
