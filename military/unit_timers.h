// The second stage of a unit's step, after it has moved: its animation and think timers, the
// per-step work of gun posts and dropped objects, and the aiming and firing of its weapons.
#pragma once

struct Units;
struct MilitaryUnit;

// The animation clock and the think timer (all a held unit runs): UNIT_REMOVE when the unit
// was removed, else 1.
int unit_timers_step(Units* units, MilitaryUnit* unit, float dt);
// The gun post's and the dropped object's own work: UNIT_REMOVE when the unit was removed.
int unit_kind_step(Units* units, MilitaryUnit* unit, float dt);
// Aims and fires an active unit's weapons; a soldier that is held or flying ends its beams.
void unit_weapons_step(Units* units, MilitaryUnit* unit, float dt);
// A random monster of the step as the unit's target (nothing without monsters).
void unit_pick_target_monster(Units* units, MilitaryUnit* unit);
// A burning unit turns dying after 1.5 s, its burn effect giving way to its "HitEffect"; 1 once
// it has been dying for 1 s (the caller then removes it).
int unit_burn_out(Units* units, MilitaryUnit* unit, float dt);
// A bouncing unit lands: a "Footfall", a lower bounce drifting back, the bouncing ended with its count.
void unit_land_bounce(Units* units, MilitaryUnit* unit);
