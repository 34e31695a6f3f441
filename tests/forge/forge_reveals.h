// Writer of a city's hidden-monster reveals: the "MonsterRevealDef" set of its "WorldData" set
// with "RevealDef|" entries (the hidden monster and the monsters whose players may find it) and
// "RevealLoc|" entries (block, building, storey, window cell), in the order they are added.
//
//   int defs = forge_reveal_defs(&fp, world);
//   forge_reveal_def(&fp, defs, "Skarn", {"everyone"});
//   forge_reveal_loc(&fp, defs, {0, 1, 2, 0});
#pragma once
#include "tests/forge/forge_props.h"

#include <string>
#include <vector>

// One place; a value of FORGE_REVEAL_MISSING is left out of the set.
struct ForgeRevealLoc {
  int block;
  int building;
  int floor;
  int cell;
};
constexpr int FORGE_REVEAL_MISSING = -999;

// The "MonsterRevealDef" set referenced from the world set; its index.
int forge_reveal_defs(ForgeProps* fp, int world);
// A "RevealDef|" entry; an empty monster name leaves "Monster" out.
void forge_reveal_def(ForgeProps* fp, int defs, const std::string& monster, const std::vector<std::string>& who);
void forge_reveal_loc(ForgeProps* fp, int defs, const ForgeRevealLoc& loc);
// The same place with float numbers (block, building, floor, cell), as a file may hold them.
void forge_reveal_loc_floats(ForgeProps* fp, int defs, const float values[4]);
