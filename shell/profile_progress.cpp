/*
 * Campaign progress passes through three copies: working_b takes the values of the level in play,
 * working_a collects them for the campaign, and saved.stored is the copy inside the saved block.
 * In campaign mode, beginning and ending a level merge working_b into working_a;
 * profile_campaign_advance then merges working_a into the stored copy, updates city flags and
 * resume blocks, and copies working_a back over working_b. In other modes these steps stop at
 * working_b. The changed marks tell whether a copy has news to pass on, and saved.dirty tells
 * whether the saved block differs from what was last saved.
 */
#include "shell/profile_progress.h"

#include <cstring>

static const int GAME_CAMPAIGN = 2;

// Writes that mark the copy changed when the value actually changes.
static void put_i32(ProfileProgress* g, int32_t* field, int32_t v) {
  if (*field != v) {
    *field = v;
    g->changed = 1;
  }
}

static void put_u32(ProfileProgress* g, uint32_t* field, uint32_t v) {
  if (*field != v) {
    *field = v;
    g->changed = 1;
  }
}

static void put_player_values(ProfileProgress* g, int32_t v) {
  for (int i = 0; i < PROFILE_MAX_PLAYERS; i++) put_i32(g, &g->player_values[i], v);
}

static int valid_city(const PlayerProfile* p, int city) {
  // The array bound is tested besides the list length, because city_count is not limited to the
  // size of the per-city arrays.
  return city >= 0 && city < PROFILE_MAX_CITIES && city < p->city_count;
}

// Brings s into d and sets d's changed mark when a value differs. It never clears that mark and
// leaves s untouched, so callers reset the source's mark themselves. With keep_header 0, seeds,
// night, city and block are taken over even when they lie behind d's.
void progress_merge(ProfileProgress* d, const ProfileProgress* s, int keep_header) {
  if (!keep_header) {
    if (d->seed_a != s->seed_a || d->seed_b != s->seed_b || d->night != s->night || d->city_slot != s->city_slot ||
        d->start_block != s->start_block)
      d->changed = 1;
    d->seed_a = s->seed_a;
    d->seed_b = s->seed_b;
    d->night = s->night;
    d->city_slot = s->city_slot;
    d->start_block = s->start_block;
  }
  // The comparison only feeds the mark, so it is skipped once the mark is set; the copies below
  // run either way.
  if (!d->changed) {
    if (std::memcmp(d->monster_slots, s->monster_slots, sizeof d->monster_slots) != 0 ||
        std::memcmp(d->player_values, s->player_values, sizeof d->player_values) != 0)
      d->changed = 1;
  }
  std::memcpy(d->monster_slots, s->monster_slots, sizeof d->monster_slots);
  std::memcpy(d->player_values, s->player_values, sizeof d->player_values);
  for (int i = 0; i < PROFILE_MAX_MONSTERS; i++) {
    // Flags are only added: 0x1 in d and 0x4 in s give 0x5, so merging an older copy cannot take
    // an unlock away.
    uint32_t merged = d->monster_flags[i] | s->monster_flags[i];
    if (merged != d->monster_flags[i]) d->changed = 1;
    d->monster_flags[i] = merged;
  }
  put_u32(d, &d->level_word, s->level_word);
  put_i32(d, &d->level_value, s->level_value);
  // After a header takeover these tests find equal values and do nothing. With the header kept,
  // the position moves only forward: city 2 block 5 gives way to city 3 block 0 or city 2 block 7,
  // but not to city 1 block 9.
  if (d->city_slot < s->city_slot) {
    d->city_slot = s->city_slot;
    d->start_block = s->start_block;
    d->changed = 1;
  } else if (d->city_slot == s->city_slot && d->start_block < s->start_block) {
    d->start_block = s->start_block;
    d->changed = 1;
  }
}

// The per-player values and level word of a level started from its beginning.
static void start_from_beginning(PlayerProfile* p) {
  ProfileProgress* b = &p->working_b;
  if (p->game_mode == 3 || p->game_mode == 4 || p->game_mode == 5) {
    put_player_values(b, 0);
  } else if (p->game_mode == GAME_CAMPAIGN) {
    put_u32(b, &b->level_word, PROFILE_LEVEL_STARTED);
    put_i32(b, &b->level_value, 0);
    put_player_values(b, 3);
  }
}

// Returns the block the level starts at, 0 meaning its beginning. A positive start_block is used
// as given; otherwise a campaign looks up the city's resume block and the other modes start at 0.
int profile_begin_level(PlayerProfile* p, int city, int night, int start_block) {
  ProfileProgress* b = &p->working_b;
  put_i32(b, &b->city_slot, city);
  if (b->night != (uint8_t)night) {
    b->night = (uint8_t)night;
    b->changed = 1;
  }
  if (start_block > 0) {
    put_i32(b, &b->start_block, start_block);
    p->level_complete = 0;
    if (p->game_mode == GAME_CAMPAIGN) {
      progress_merge(&p->working_a, b, 0);
      b->changed = 0;
    }
    return start_block;
  }
  if (p->game_mode != GAME_CAMPAIGN) {
    put_i32(b, &b->start_block, 0);
    p->level_complete = 0;
  } else {
    put_i32(b, &b->start_block, profile_city_resume_block(p, city));
    p->level_complete = 0;
    // Merged before start_from_beginning, so the values that sets stay in working_b, marked
    // changed, until the next merge.
    progress_merge(&p->working_a, b, 0);
    b->changed = 0;
    if (b->start_block != 0) return b->start_block;
  }
  start_from_beginning(p);
  return 0;
}

void profile_reset_player_values(PlayerProfile* p) {
  if (p->working_b.start_block == 0) start_from_beginning(p);
}

// Counts the monsters that have every upgrade bit and unlocks the monster whose row equals that
// count: 3 gives Mote, 4 matches no row. Returns the index of the newly unlocked monster, or -1.
int profile_unlock_by_upgrades(PlayerProfile* p) {
  static const struct {
    int count;
    const char* monster;
  } rows[] = {{1, "Wrigglet"}, {3, "Mote"}, {6, "Ulma"}, {12, "Throg"}, {20, "Kodd"}};
  ProfileProgress* b = &p->working_b;
  int n = 0;
  for (int i = 0; i < p->monster_count && i < PROFILE_MAX_MONSTERS; i++)
    if ((b->monster_flags[i] & MONSTER_UPGRADES) == MONSTER_UPGRADES) n++;
  for (const auto& row : rows) {
    if (row.count != n) continue;
    int m = profile_find_monster(p, row.monster);
    if (m < 0 || (b->monster_flags[m] & MONSTER_UNLOCKED)) return -1;
    b->monster_flags[m] |= MONSTER_UNLOCKED;
    b->changed = 1;
    return m;
  }
  return -1;
}

int profile_unlock_secret_monster(PlayerProfile* p) {
  ProfileProgress* b = &p->working_b;
  // An empty list would pass the loop below without a single test.
  if (p->city_count < 1) return 0;
  for (int i = 0; i < p->city_count && i < PROFILE_MAX_CITIES; i++) {
    uint32_t f = p->saved.city_flags[i];
    // The level just ended has not reached the saved city flags yet, so its 0x8 is counted here by
    // hand.
    if (i == b->city_slot) f |= 0x8;
    if ((f & CITY_RESULTS) != CITY_RESULTS) return 0;
  }
  int m = profile_find_monster(p, "Kelpin");
  if (m < 0 || (b->monster_flags[m] & MONSTER_UNLOCKED)) return 0;
  b->monster_flags[m] |= MONSTER_UNLOCKED;
  b->changed = 1;
  return 1;
}

int profile_end_level(PlayerProfile* p, uint32_t result_word, int32_t level_value, int start_block, int complete) {
  ProfileProgress* b = &p->working_b;
  put_u32(b, &b->level_word, result_word);
  put_i32(b, &b->level_value, level_value);
  put_i32(b, &b->start_block, start_block);
  int secret = 0;
  if (result_word & 0x8) secret = profile_unlock_secret_monster(p);
  // Both unlock calls write to working_b, so they have to run before the merge that carries their
  // flags to working_a.
  profile_unlock_by_upgrades(p);
  p->level_complete = complete;
  if (p->game_mode == GAME_CAMPAIGN) {
    // A completed level hands over its whole header; an unfinished one can only move the campaign
    // position forward.
    progress_merge(&p->working_a, b, complete ? 0 : 1);
    b->changed = 0;
  }
  return secret;
}

// The city rules: each mask fully present in the AND of all city flags unlocks its monster.
static void unlock_by_cities(PlayerProfile* p) {
  static const struct {
    uint32_t mask;
    const char* monster;
  } rows[] = {{0x2, "Marrowby"}, {0x4, "Thuldrum"}, {0xF, "Kelpin"}};
  // Starting from all ones, the AND keeps the bits that every city has: result bits 0x6 and 0x3
  // leave 0x2, enough for Marrowby but not for Thuldrum.
  uint32_t f = 0xFFFFFFFFu;
  for (int i = 0; i < p->city_count && i < PROFILE_MAX_CITIES; i++) f &= p->saved.city_flags[i];
  if (!(f & CITY_UNLOCKED)) return;
  for (const auto& row : rows) {
    if ((f & row.mask) != row.mask) continue;
    int m = profile_find_monster(p, row.monster);
    if (m < 0 || (p->saved.stored.monster_flags[m] & MONSTER_UNLOCKED)) continue;
    p->saved.stored.monster_flags[m] |= MONSTER_UNLOCKED;
    // Written to both copies because the merge into the stored one has already run.
    p->working_a.monster_flags[m] |= MONSTER_UNLOCKED;
    p->saved.dirty = 1;
  }
}

void profile_campaign_advance(PlayerProfile* p) {
  if (p->game_mode != GAME_CAMPAIGN) return;
  ProfileProgress* a = &p->working_a;
  ProfileSavedBlock* sv = &p->saved;
  // Read up front, since the completion branch moves working_a on to the next city.
  int s = a->city_slot;
  int b = a->start_block;
  if (a->changed || p->level_complete) {
    progress_merge(&sv->stored, a, 1);
    a->changed = 0;
    if (sv->stored.changed) sv->dirty = 1;
    if (p->level_complete) {
      sv->stored.changed = 1;
      sv->dirty = 1;
      if (valid_city(p, s)) {
        if (sv->city_resume_blocks[s] != 0) {
          sv->city_resume_blocks[s] = 0;
          sv->city_flags[s] |= CITY_UNLOCKED;
        }
        sv->city_flags[s] |= a->level_word;
      }
      p->last_completed_city = s;
      // The next city: the first one not yet unlocked and completed, else the one after s.
      int next = -1;
      for (int i = 0; i < p->city_count && i < PROFILE_MAX_CITIES; i++) {
        if ((sv->city_flags[i] & (CITY_UNLOCKED | CITY_COMPLETED)) != (CITY_UNLOCKED | CITY_COMPLETED)) {
          next = i;
          break;
        }
      }
      // The slot may come unchecked from a save file: only a city of the list has one after it.
      if (next < 0) next = (s >= 0 && s < p->city_count - 1) ? s + 1 : 0;
      put_i32(a, &a->city_slot, next);
      if (valid_city(p, next)) {
        sv->city_flags[next] |= CITY_UNLOCKED;
        // Set directly, because the merge above never moves the stored position back to an earlier
        // city.
        put_i32(&sv->stored, &sv->stored.city_slot, next);
        put_i32(&sv->stored, &sv->stored.start_block, sv->city_resume_blocks[next]);
        put_i32(a, &a->start_block, sv->city_resume_blocks[next]);
      }
      unlock_by_cities(p);
    } else if (s >= 0) {
      int resume = b;
      // A completed city keeps no resume block, so playing it again starts from its beginning.
      if (valid_city(p, s) && (sv->city_flags[s] & CITY_COMPLETED)) resume = 0;
      if (valid_city(p, s)) {
        if (sv->city_resume_blocks[s] != resume) {
          sv->city_resume_blocks[s] = resume;
          sv->city_flags[s] |= CITY_UNLOCKED;
          sv->dirty = 1;
        }
        // Of an unfinished level's word only bit 0x8 reaches the city; the other bits are added on
        // completion.
        if ((sv->city_flags[s] ^ a->level_word) & 0x8) {
          sv->city_flags[s] |= a->level_word & 0x8;
          sv->dirty = 1;
        }
      }
    }
  }
  p->working_b = p->working_a;
}

void profile_sync_progress(PlayerProfile* p) {
  p->working_b = p->working_a;
  put_player_values(&p->working_b, 3);
}

void profile_revert_progress(PlayerProfile* p) {
  // Drops everything not yet committed to the stored copy, whereas profile_sync_progress drops
  // only what working_b had.
  p->working_a = p->saved.stored;
  p->working_b = p->saved.stored;
  put_player_values(&p->working_b, 3);
}

void profile_merge_current(PlayerProfile* p, int keep_header) {
  if (p->game_mode != GAME_CAMPAIGN) return;
  progress_merge(&p->working_a, &p->working_b, keep_header);
  p->working_b.changed = 0;
}

void profile_mark_saved(PlayerProfile* p) {
  p->saved.dirty = 0;
  p->saved.stored.changed = 0;
}
