/*
 * Fills a roster from a property set and looks its monsters up by name; the index found is the
 * number in the entry's key.
 */
#include "monster/roster.h"
#include "common/whole_number.h"

#include <cstdio>
#include <strings.h>

int roster_load(MonsterRoster* roster, PropertySet set) {
  roster->count = 0;
  if (set.offset == 0) return 0;
  // A whole count held within the roster (no number is none).
  const int count = props_find_within(set, "NumMonsters", 0, 0, ROSTER_MAX);
  for (int i = 0; i < count; i++) {
    char key[32];
    std::snprintf(key, sizeof key, "Monster|Monster%d", i);
    PropertySet entry = props_find_set(set, key);
    roster->names[i] = entry.offset ? props_find_string(entry, "Name") : nullptr;
    // An entry whose set is absent still takes its index, so later ones do not shift; roster_find
    // passes over its null name.
    roster->count = i + 1;
  }
  return roster->count;
}

int roster_find(const MonsterRoster* roster, const char* name) {
  if (!name) return -1;
  for (int i = 0; i < roster->count; i++)
    if (roster->names[i] && strcasecmp(roster->names[i], name) == 0) return i;
  return -1;
}
