// Footsteps and foot planting of the monsters.
#pragma once

// The global switch that suppresses foot planting, root pulling and footstep effects while a
// flow sequence plays.
void feet_suppress(int on);
