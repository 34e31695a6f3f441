// A monster's own property sets: the sets of the property file named after its model file
// (the move data's model name without its extension), such as "MiscData" and "MonsterFx".
#pragma once

#include "data/props.h"

struct MonsterSlot;
struct World;

#define MONSTER_PROPS_FILE_CHARS 64  // the model file's name is kept to 63 characters

// The set of that name in the monster's property file; an empty handle when the monster has
// no model file name, the city has no such file or the file no such set.
PropertySet monster_get_properties(const MonsterSlot* slot, const World* world, const char* name);
// 1 when the monster's "MiscData" set has a non-zero "IsFemale", else 0 (also without the set).
int monster_is_female(const MonsterSlot* slot, const World* world);
// The property file's name of a model file name: everything from its last "." cut, at most 63
// characters; 0, or -1 when there is no name.
int monster_props_file_name(const char* model_name, char out[MONSTER_PROPS_FILE_CHARS]);
