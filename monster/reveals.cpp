/*
 * Picks the one monster a game hides and keeps the state of finding it. reveal_load reads the
 * definitions and places from the city's data into a RevealState; reveal_candidates then offers
 * the places of a block, and reveal_mark_found records a find only if places were offered.
 * Afterwards reveal_take_result drops the pending slot but leaves the find counted, while
 * reveal_take_pending takes it off the count, so that the places can be offered again.
 */
#include "monster/reveals.h"

#include <strings.h>

#include "common/whole_number.h"

static int has_prefix(const char* name, const char* prefix) {
  return name && strncasecmp(name, prefix, __builtin_strlen(prefix)) == 0;
}

static int is_set_reference(Property p) { return (p.type & 0xFFu) == PROP_REFERENCE && p.name && p.name[0]; }

// Null both for an index out of range, such as -1, and for an entry without a name, so callers
// need only one test.
static const char* roster_name(const MonsterRoster* roster, int index) {
  return roster && index >= 0 && index < roster->count ? roster->names[index] : nullptr;
}

// An index of a place set, saturated at the int range (it names no place there); -1 when
// missing (or no number).
static int32_t place_value(PropertySet set, const char* key) {
  return props_find_within(set, key, -1, INT32_MIN, INT32_MAX);
}

// A "RevealDef|" entry: makes its monster the hidden one when it is in the roster, not revealed,
// played by no one, and its reveal list names the first player's monster or "everyone".
static void try_reveal_def(RevealState* s, PropertySet def, int players, const int32_t* indices,
                           const MonsterRoster* roster, const char* first_name) {
  const char* monster = props_find_string(def, "Monster");
  if (!monster) return;
  for (int p = 0; p < players; p++) {
    // Only valid roster indices name a monster: a player outside the roster plays no entry.
    const char* played = indices ? roster_name(roster, indices[p]) : nullptr;
    if (played && strcasecmp(played, monster) == 0) return;
  }
  const int index = roster_find(roster, monster);
  if (index < 0 || (roster->flags[index] & ROSTER_REVEALED)) return;
  Property list[REVEAL_MAX_NAMES];
  const uint32_t n = props_list_kind2(def, list, REVEAL_MAX_NAMES);
  for (uint32_t i = 0; i < n; i++) {
    const char* who = props_value_string(def, list[i]);
    if (!who) continue;
    // Without a name for the first player only "everyone" can match.
    if ((first_name && strcasecmp(first_name, who) == 0) || strcasecmp(who, "everyone") == 0) {
      s->hidden_monster = index;
      s->reveal_count = 0;
      // This is also the number of finds allowed: reveal_candidates offers no more places once
      // reveal_count, which starts at 0 here, reaches 1.
      s->available = 1;
      return;
    }
  }
}

int reveal_load(RevealState* s, PropertySet world_data, int allowed, int players, const int32_t* indices,
                const MonsterRoster* roster) {
  *s = RevealState{};
  s->hidden_monster = -1;
  s->reveal_count = -1;
  s->pending_slot = -1;
  s->last_revealed = -1;
  // The defaults are set before the early returns, so a game without a reveal has no hidden
  // monster, and single_player stays 0 when reveals are not allowed.
  if (!allowed) return -1;
  s->single_player = players == 1;
  if (world_data.offset == 0) return -1;
  const PropertySet defs = props_find_set(world_data, "MonsterRevealDef");
  if (defs.offset == 0) return -1;
  const char* first_name = players > 0 && indices ? roster_name(roster, indices[0]) : nullptr;
  const uint32_t count = props_count(defs);
  for (uint32_t i = 0; i < count; i++) {
    const Property p = props_get(defs, i);
    if (!is_set_reference(p)) continue;
    // A reference that leads to no set reads as a set without keys: a definition without a
    // monster, or a place of -1 values that still takes its place.
    const PropertySet entry = props_value_set(defs, p);
    // The first definition that fits wins and later ones are skipped. Places are collected
    // wherever they stand among the definitions, up to REVEAL_MAX_PLACES.
    if (s->hidden_monster < 0 && has_prefix(p.name, "RevealDef|")) {
      try_reveal_def(s, entry, players, indices, roster, first_name);
    } else if (has_prefix(p.name, "RevealLoc|") && s->place_count < REVEAL_MAX_PLACES) {
      s->places[s->place_count++] = RevealPlace{place_value(entry, "Block"), place_value(entry, "Building"),
                                                place_value(entry, "floor"), place_value(entry, "cell")};
    }
  }
  return s->available ? s->hidden_monster : -1;
}

int reveal_hidden_index(const RevealState* s, int slot) { return s->single_player && s->available ? slot : -1; }

int reveal_candidates(RevealState* s, int block, int limit, RevealPlace* out, int max) {
  s->candidates = 0;
  // Counted down before the early return, so two calls after a find end the cool-down even though
  // no places are offered any more.
  if (s->cool_down != 0) s->cool_down--;
  if (!s->available || s->reveal_count >= s->available) return 0;
  int copied = 0;
  for (int i = 0; i < s->place_count && i < REVEAL_MAX_PLACES; i++) {
    const RevealPlace* p = &s->places[i];
    // With a limit of 10, buildings 0 to 9 pass; a missing building (-1) does not.
    if (p->block != block || p->building < 0 || p->building >= limit) continue;
    if (copied < max && out) out[copied++] = *p;
    // Places that did not fit in out count as well: a positive count is what lets
    // reveal_mark_found record a find.
    s->candidates++;
  }
  return copied;
}

int reveal_mark_found(RevealState* s, int slot, MonsterRoster* roster, int32_t* out_slot) {
  int a = -1;
  // In a single-player game with hidden monster 7 and slot 2, pending_slot and *out_slot become 2
  // and the answer is 7. A repeated call then finds no candidates and records nothing: it answers
  // 7 again, with -1 as the slot.
  if (s->candidates > 0) {
    if (s->reveal_count > 0) {
      s->single_player = 0;
    } else if (s->single_player) {
      a = slot;
      s->pending_slot = a;
    }
    s->last_revealed = s->hidden_monster;
    if (roster && s->last_revealed >= 0 && s->last_revealed < roster->count && s->last_revealed < ROSTER_MAX)
      roster->flags[s->last_revealed] |= ROSTER_REVEALED;
    s->candidates = 0;
    s->reveal_count++;
    s->cool_down = REVEAL_COOL_DOWN;
  }
  // Read before the clearing below, so the roster index is still reported when no walk can follow.
  const int answer = s->last_revealed;
  if (!s->single_player) {
    s->pending_slot = -1;
    s->last_revealed = -1;
    a = -1;
  }
  if (out_slot) *out_slot = a;
  return answer;
}

int reveal_take_result(RevealState* s) {
  int answer = -1;
  if (s->single_player) answer = s->pending_slot < 0 ? -1 : s->pending_slot;
  s->pending_slot = -1;
  s->last_revealed = -1;
  return answer;
}

int reveal_is_active(const RevealState* s) { return s->cool_down != 0; }

int reveal_take_pending(RevealState* s) {
  if (s->reveal_count > 0) s->reveal_count--;
  int answer = -1;
  if (s->pending_slot >= 0) {
    answer = s->single_player ? s->pending_slot : -1;
    s->pending_slot = -1;
    s->last_revealed = -1;
  }
  s->cool_down = 0;
  return answer;
}

int reveal_all_done(PropertySet world_data, const MonsterRoster* roster) {
  if (world_data.offset == 0) return 1;
  const PropertySet defs = props_find_set(world_data, "MonsterRevealDef");
  if (defs.offset == 0) return 1;
  const uint32_t count = props_count(defs);
  for (uint32_t i = 0; i < count; i++) {
    const Property p = props_get(defs, i);
    if (!is_set_reference(p) || !has_prefix(p.name, "RevealDef|")) continue;
    const char* monster = props_find_string(props_value_set(defs, p), "Monster");
    if (!monster) continue;
    const int index = roster_find(roster, monster);
    // A monster that is not in the roster is passed over and does not hold the answer at 0.
    if (index >= 0 && !(roster->flags[index] & ROSTER_REVEALED)) return 0;
  }
  return 1;
}
