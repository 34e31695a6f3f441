/*
 * Writes the reveal entries as nested sets. Each entry function picks a name, fills a new set and
 * then refers to it from the defs set under that same name. The defs set must therefore be made
 * first, by forge_reveal_defs.
 */
#include "tests/forge/forge_reveals.h"

int forge_reveal_defs(ForgeProps* fp, int world) {
  const int defs = forge_props_add_set(fp, "MonsterRevealDef", 0);
  forge_props_ref(fp, world, "MonsterRevealDef", defs);
  return defs;
}

// Entries are numbered by their place in the set, so that every name is its own.
static std::string entry_name(const ForgeProps* fp, int defs, const char* kind) {
  // Both kinds share one count: a first "RevealDef|Entry0" is followed by "RevealLoc|Entry1". The
  // count grows only when the entry's reference is added.
  return std::string(kind) + "|Entry" + std::to_string(fp->sets[(size_t)defs].props.size());
}

void forge_reveal_def(ForgeProps* fp, int defs, const std::string& monster, const std::vector<std::string>& who) {
  const std::string name = entry_name(fp, defs, "RevealDef");
  const int set = forge_props_add_set(fp, name, 0);
  if (!monster.empty()) forge_props_string(fp, set, "Monster", monster);
  // Every name repeats the key "Player" as a list element, in the order given.
  for (const std::string& w : who) forge_props_string(fp, set, "Player", w, FORGE_PROP_LIST_ELEMENT);
  forge_props_ref(fp, defs, name, set);
}

void forge_reveal_loc(ForgeProps* fp, int defs, const ForgeRevealLoc& loc) {
  const std::string name = entry_name(fp, defs, "RevealLoc");
  const int set = forge_props_add_set(fp, name, 0);
  const int values[4] = {loc.block, loc.building, loc.floor, loc.cell};
  const char* keys[4] = {"Block", "Building", "floor", "cell"};
  for (int i = 0; i < 4; i++)
    if (values[i] != FORGE_REVEAL_MISSING) forge_props_int(fp, set, keys[i], values[i]);
  forge_props_ref(fp, defs, name, set);
}

void forge_reveal_loc_floats(ForgeProps* fp, int defs, const float values[4]) {
  const std::string name = entry_name(fp, defs, "RevealLoc");
  const int set = forge_props_add_set(fp, name, 0);
  const char* keys[4] = {"Block", "Building", "floor", "cell"};
  // No value is left out here; even FORGE_REVEAL_MISSING would be written.
  for (int i = 0; i < 4; i++) forge_props_float(fp, set, keys[i], values[i]);
  forge_props_ref(fp, defs, name, set);
}
