/*
 * Keeps a player's record in memory: its default values, the monster and city lists that index it,
 * unlock and upgrade flags, options and cheats. Changes to the volumes and rumble go into the
 * saved block and raise its dirty flag, which profile_needs_save reads. Monster flags are read and
 * written in the running game's copy or in a player's own array instead. The lists have to be set
 * before profile_reset, because the defaults look up names in them. Names are matched through one
 * comparison that ignores ASCII case.
 */
#include "shell/profile.h"

#include <cstddef>
#include <cstring>

const char* const MONSTER_ROSTER[MONSTER_ROSTER_COUNT] = {
    "Bruntle", "Mossica", "Togwin",   "Plodge",   "Skerrow",  "Vumble", "Zib",    "Pontu",
    "Hesker",  "Yarrik",  "Tuskel",   "Fenwig",   "Quab",     "Hollet", "Nibbs",  "Ostrel",
    "Mirelug", "Poltra",  "Dravenby", "Silvane",  "Glum",     "Zorrel", "Wendock", "Krell",
    "Pim",     "Ombra",   "Brask",    "Marrowby", "Thuldrum", "Kelpin"};

const char* const PROFILE_FIXED_CITIES[PROFILE_FIXED_CITY_COUNT] = {
    "LasVegas", "SanFrancisco", "London", "LosAngeles", "Chicago", "HongKong", "NewYork"};

static char fold(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// The shorter string's end needs no test of its own: its zero differs from the other's next
// character, so "Glum" against "GLUMP" gives 0 at the fifth step. Null equals nothing, not even
// another null, so the searches below can pass over empty list slots.
int profile_names_equal(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (;; a++, b++) {
    if (fold(*a) != fold(*b)) return 0;
    if (*a == 0) return 1;
  }
}

// The result -1, for a null or unknown name, is how callers tell an extra monster from a roster
// one.
int profile_roster_index(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < MONSTER_ROSTER_COUNT; i++)
    if (profile_names_equal(name, MONSTER_ROSTER[i])) return i;
  return -1;
}

int profile_fixed_city_index(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < PROFILE_FIXED_CITY_COUNT; i++)
    if (profile_names_equal(name, PROFILE_FIXED_CITIES[i])) return i;
  return -1;
}

int profile_find_monster(const PlayerProfile* p, const char* name) {
  if (!name) return -1;
  for (int i = 0; i < p->monster_count; i++)
    if (profile_names_equal(p->monster_names[i], name)) return i;
  return -1;
}

int profile_find_city(const PlayerProfile* p, const char* name) {
  if (!name) return -1;
  for (int i = 0; i < p->city_count; i++)
    if (profile_names_equal(p->city_names[i], name)) return i;
  return -1;
}

static void saved_block_defaults(PlayerProfile* p, int consult_lists) {
  ProfileSavedBlock* s = &p->saved;
  // The dirty flag outlives the memset, so a reset does not hide a change that is still to be
  // saved; save_requested goes back to 0.
  uint8_t dirty = s->dirty;
  std::memset(s, 0, sizeof *s);
  s->dirty = dirty;
  s->format_word = 8;
  // 296 is the size of the packed payload in the save file, not the size of this struct.
  s->size_word = 296;
  s->stored.seed_a = 0xA0A0A0A0u;
  s->stored.seed_b = 0x1111;
  for (int i = 0; i < PROFILE_MAX_PLAYERS; i++) s->stored.monster_slots[i] = i;
  for (int i = 0; i < 6; i++) s->stored.monster_flags[i] = MONSTER_UNLOCKED;
  s->city_flags[0] = CITY_UNLOCKED;
  s->sfx_volume = 0.5f;
  s->music_volume = 0.25f;
  s->rumble = 1;
  // The first six are unlocked already, so the loop makes a difference only for list entries 6 and
  // 7.
  if (consult_lists) {
    // Monsters outside the fixed roster are not tracked by the main save file: always unlocked.
    for (int i = 0; i < 8 && i < p->monster_count; i++)
      if (profile_roster_index(p->monster_names[i]) < 0) s->stored.monster_flags[i] |= MONSTER_UNLOCKED;
  }
}

// Skips the lookup in the lists and leaves both working copies as they are, unlike profile_reset.
void profile_reset_saved_block(PlayerProfile* p) { saved_block_defaults(p, 0); }

// Returns whether the dirty flag was set beforehand. With a null name the name stays empty, since
// the defaults have just zeroed it.
int profile_reset(PlayerProfile* p, const char* name) {
  int was_dirty = p->saved.dirty ? 1 : 0;
  saved_block_defaults(p, 1);
  if (name) {
    size_t n = std::strlen(name);
    if (n > PROFILE_NAME_MAX) n = PROFILE_NAME_MAX;
    std::memcpy(p->saved.name, name, n);
    p->saved.name[n] = 0;
  }
  // The working copies restart from the new stored progress; otherwise the game would go on with
  // flags from before the reset.
  p->working_a = p->saved.stored;
  p->working_b = p->saved.stored;
  return was_dirty;
}

// The order matters: the memset wipes monster_names, profile_set_lists fills both lists, and only
// then can the reset look names up.
void profile_init_defaults(PlayerProfile* p) {
  // Everything after the two counts and the city names starts at zero.
  unsigned char* from = (unsigned char*)&p->monster_names;
  std::memset(from, 0, sizeof *p - offsetof(PlayerProfile, monster_names));
  profile_set_lists(p, MONSTER_ROSTER, MONSTER_ROSTER_COUNT, PROFILE_FIXED_CITIES, PROFILE_FIXED_CITY_COUNT);
  p->game_mode = 2;
  p->last_completed_city = 0;
  profile_reset(p, nullptr);
}

// Keeps the caller's string pointers, not copies, so the strings must outlive their use here. A
// null list leaves the current one in place. Counts are clamped: of 50 monsters the first 40 are
// taken.
void profile_set_lists(PlayerProfile* p, const char* const* monster_names, int monster_count,
                       const char* const* city_names, int city_count) {
  if (monster_names) {
    if (monster_count < 0) monster_count = 0;
    if (monster_count > PROFILE_MAX_MONSTERS) monster_count = PROFILE_MAX_MONSTERS;
    p->monster_count = monster_count;
    for (int i = 0; i < PROFILE_MAX_MONSTERS; i++) p->monster_names[i] = i < monster_count ? monster_names[i] : nullptr;
  }
  if (city_names) {
    if (city_count < 0) city_count = 0;
    if (city_count > PROFILE_MAX_CITIES) city_count = PROFILE_MAX_CITIES;
    p->city_count = city_count;
    for (int i = 0; i < PROFILE_MAX_CITIES; i++) p->city_names[i] = i < city_count ? city_names[i] : nullptr;
  }
}

int profile_needs_save(const PlayerProfile* p) { return (p->saved.dirty || p->saved.stored.changed) ? 1 : 0; }

static int player_array_active(const PlayerProfile* p, int player) {
  return player >= 1 && player < PROFILE_MAX_PLAYERS && p->player_monsters[player].in_use;
}

// Players 1 to 3 read their own array while it is in use, and otherwise the shared flags of the
// running game. In the shared flags an index equal to monster_count is valid and reads the level
// word.
uint32_t profile_monster_flags(const PlayerProfile* p, int player, int index) {
  if (index < 0 || index > p->monster_count) return 0;
  if (player_array_active(p, player)) return index < PROFILE_MAX_MONSTERS ? p->player_monsters[player].flags[index] : 0;
  if (index == p->monster_count) return p->working_b.level_word;
  return p->working_b.monster_flags[index];
}

void profile_set_monster_flags(PlayerProfile* p, int player, int index, uint8_t flags) {
  if (index < 0 || index > p->monster_count) return;
  if (player >= 1 && player < PROFILE_MAX_PLAYERS) {
    if (index < PROFILE_MAX_MONSTERS) p->player_monsters[player].flags[index] = flags;
    return;
  }
  if (index == p->monster_count)
    p->working_b.level_word = flags;
  else
    p->working_b.monster_flags[index] = flags;
}

int profile_monster_unlocked(const PlayerProfile* p, int player, int index) {
  if (profile_monster_flags(p, player, index) & MONSTER_UNLOCKED) return 1;
  return (p->cheat_flags & CHEAT_ALL_MONSTERS) ? 1 : 0;
}

int profile_upgrade_level(const PlayerProfile* p, int player, int index) {
  // 31 is MONSTER_UPGRADES with its five bits set. The result is a bit pattern, not a count: flags
  // 0x85 give 5, which is bits 0 and 2.
  if (p->cheat_flags & CHEAT_ALL_UPGRADES) return 31;
  return (int)(profile_monster_flags(p, player, index) & MONSTER_UPGRADES);
}

float profile_sfx_volume(const PlayerProfile* p) { return p->saved.sfx_volume; }
float profile_music_volume(const PlayerProfile* p) { return p->saved.music_volume; }

static int set_volume(PlayerProfile* p, float* slot, float v) {
  // An unchanged value must not raise dirty, or opening and accepting the options would cause a
  // save.
  if (*slot == v) return 0;
  *slot = v;
  p->saved.dirty = 1;
  return 1;
}

int profile_set_sfx_volume(PlayerProfile* p, float v) { return set_volume(p, &p->saved.sfx_volume, v); }
int profile_set_music_volume(PlayerProfile* p, float v) { return set_volume(p, &p->saved.music_volume, v); }

int profile_rumble(const PlayerProfile* p) { return p->saved.rumble ? 1 : 0; }

// Returns whether rumble is in effect, not what is stored: during the self-running mode that is 0
// while the setting is kept. With store 0 the profile is not touched.
int profile_set_rumble(PlayerProfile* p, int on, int store) {
  uint8_t value = on ? 1 : 0;
  if (store) {
    if (p->saved.rumble != value) {
      p->saved.rumble = value;
      p->saved.dirty = 1;
    }
    value = p->saved.rumble ? 1 : 0;
  }
  return (value && !(p->cheat_flags & CHEAT_SELF_RUNNING)) ? 1 : 0;
}

CheatFlags profile_cheat_flags(const PlayerProfile* p) { return p->cheat_flags; }
void profile_cheat_set(PlayerProfile* p, CheatFlags mask) { p->cheat_flags |= mask; }
void profile_cheat_clear(PlayerProfile* p, CheatFlags mask) { p->cheat_flags &= ~mask; }

void profile_cheat_set_digit(PlayerProfile* p, CheatFlags mask, int digit) {
  if (mask == 0x80000000u) return;
  if (mask == CHEAT_DIGIT) p->cheat_digit = digit;
  p->cheat_flags |= mask;
}

int profile_apply_cheat_code(PlayerProfile* p, const char* code) {
  // The exact length also guarantees that code[5] exists further down.
  if (!code || std::strlen(code) != 6) return 0;
  static const struct {
    const char* code;
    CheatFlags set;
  } ors[] = {{"590386", 0x3},     {"604957", 0x2},     {"315097", 0x10000},    {"526173", 0x30000},
             {"848205", 0x40000000}, {"413527", 0x4}, {"762948", 0x8},        {"958614", 0x20000000}};
  if (std::strcmp(code, "737373") == 0) {
    p->cheat_flags = 0;
    return 1;
  }
  for (const auto& c : ors) {
    if (std::strcmp(code, c.code) == 0) {
      // Codes add up: 590386 gives 0x3, all monsters and all cities, and 413527 after it makes
      // 0x7.
      p->cheat_flags |= c.set;
      return 1;
    }
  }
  if (std::strncmp(code, "58204", 5) == 0) {
    // The sixth character carries the value, so 582047 stores 7.
    p->cheat_digit = (unsigned char)code[5] - '0';
    p->cheat_flags |= CHEAT_DIGIT;
    return 1;
  }
  // This code and the next are accepted but change nothing in the profile.
  if (std::strncmp(code, "83617", 5) == 0) return 1;
  if (std::strcmp(code, "672083") == 0) return 1;
  return 0;
}

uint32_t profile_city_flags(const PlayerProfile* p, int city) {
  return (city >= 0 && city < PROFILE_MAX_CITIES) ? p->saved.city_flags[city] : 0;
}

int32_t profile_city_resume_block(const PlayerProfile* p, int city) {
  return (city >= 0 && city < PROFILE_MAX_CITIES) ? p->saved.city_resume_blocks[city] : 0;
}

// City flags count only in the campaign, mode 2; an index out of range reads as locked there.
int profile_city_unlocked(const PlayerProfile* p, int city) {
  if (p->game_mode != 2 || (p->cheat_flags & CHEAT_ALL_CITIES)) return 1;
  return (profile_city_flags(p, city) & CITY_UNLOCKED) ? 1 : 0;
}

// Raising dirty as well makes profile_needs_save answer 1 even if no value has changed.
void profile_request_save(PlayerProfile* p) {
  p->saved.dirty = 1;
  p->saved.save_requested = 1;
}

int profile_save_requested(const PlayerProfile* p) { return p->saved.save_requested ? 1 : 0; }
