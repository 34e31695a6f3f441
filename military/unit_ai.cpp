#include "military/unit_ai.h"

// Not built yet: no kind decides anything, so units follow the paths they were given.
int unit_think(Units*, MilitaryUnit*) { return 1; }
int soldier_ground_think(Units*, MilitaryUnit*) { return 1; }
int soldier_window_think(Units*, MilitaryUnit*) { return 1; }
void unit_helicopter_setup(Units*, MilitaryUnit*) {}
void unit_helicopter_path(Units*, MilitaryUnit*) {}
int unit_shadow_effect(Units*, MilitaryUnit*) { return -1; }
