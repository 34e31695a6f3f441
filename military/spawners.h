// The respawning spawners of a block ("AIDef" "AIInstance" entries): each counts down while
// none of its units is about and makes its unit by name when it is armed.
#pragma once

struct Units;
struct MilitaryUnit;

// One step of the spawners over s seconds, when spawning is on.
void units_spawners_step(Units* units, float s);
// Lowers the live count of every spawner named like the unit (ASCII case ignored; an empty
// name matches an empty name, a missing one nothing).
void units_spawner_release(Units* units, const MilitaryUnit* unit);
// Arms again (or disarms) every spawner of that name (ASCII case ignored); null names none.
void units_spawners_arm(Units* units, const char* name, int armed);
