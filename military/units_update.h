// The one per-step entry of the military units: it takes the step's views of the monsters and
// buildings, runs the spawners and the commander airstrike, steps every unit, fires the weapons
// of outside owners, flies the projectile shots and trims the pool.
#pragma once

struct Units;
struct ModuleMonsterView;
struct ModuleBuildingView;

// The views stay valid for the call; the module keeps the pointers (at most 4 monsters, 0 for
// a null array) until the next call.
void units_update(Units* units, float dt, const ModuleMonsterView* monsters, int monster_count,
                  const ModuleBuildingView* buildings, int building_count);
