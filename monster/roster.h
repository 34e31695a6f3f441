// Monster rosters: lists of monster names read from a property set ("MonsterData").
#pragma once
#include <cstdint>

#include "data/props.h"

#define ROSTER_MAX 64
#define ROSTER_REVEALED 0x80u

struct MonsterRoster {
  const char* names[ROSTER_MAX];  // into the property data; null for an entry without "Name"
  int count;
  uint32_t flags[ROSTER_MAX];     // per entry; ROSTER_REVEALED once found
};

// Reads "NumMonsters" and the sets "Monster|Monster%d" with their "Name"; returns the count.
int roster_load(MonsterRoster* roster, PropertySet set);
// Index of the name (letters compared without case), or -1.
int roster_find(const MonsterRoster* roster, const char* name);
