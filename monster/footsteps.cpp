#include "monster/footsteps.h"

// Not built yet: no monster plants its feet, so there is nothing to suppress.
void feet_suppress(int) {}
