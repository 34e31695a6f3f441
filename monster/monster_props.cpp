#include "monster/monster_props.h"

#include <cstring>

#include "monster/monster_slot.h"
#include "world/world.h"
#include "world/world_files.h"

int monster_props_file_name(const char* model_name, char out[MONSTER_PROPS_FILE_CHARS]) {
  out[0] = '\0';
  if (!model_name || !model_name[0]) return -1;
  size_t n = strnlen(model_name, MONSTER_PROPS_FILE_CHARS - 1);
  memcpy(out, model_name, n);
  out[n] = '\0';
  if (char* dot = strrchr(out, '.')) *dot = '\0';
  return 0;
}

PropertySet monster_get_properties(const MonsterSlot* slot, const World* world, const char* name) {
  PropertySet set{};
  char file[MONSTER_PROPS_FILE_CHARS];
  if (!slot || !world || !world->files || !name || monster_props_file_name(slot->graph.model_name, file) != 0)
    return set;
  // The ".bdp" copy is asked first: characters carry no mark yet of having come from the
  // loose second copy, which would ask the ".bdg" first.
  world_files_find_set_in(&set, world->files, file, name);
  return set;
}

int monster_is_female(const MonsterSlot* slot, const World* world) {
  return props_find_flag(monster_get_properties(slot, world, "MiscData"), "IsFemale", 0) ? 1 : 0;
}
