#include "world/upgrade.h"

// Not built yet: without the challenge no upgrade is ever on offer, so this stage does nothing.
void world_step_upgrade(World*, float) {}
