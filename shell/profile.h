// The player profile: monster and city lists, campaign progress, unlocks, options and cheats.
#pragma once
#include <cstdint>

constexpr int PROFILE_MAX_MONSTERS = 40;
constexpr int PROFILE_MAX_CITIES = 8;
constexpr int PROFILE_MAX_PLAYERS = 4;
constexpr int MONSTER_ROSTER_COUNT = 30;
constexpr int PROFILE_FIXED_CITY_COUNT = 7;
constexpr int PROFILE_NAME_MAX = 15;  // characters the program puts into a profile name

// The fixed monster table; the save file stores per-monster data by this index.
extern const char* const MONSTER_ROSTER[MONSTER_ROSTER_COUNT];
// The fixed city table; the save file stores per-city data by this index.
extern const char* const PROFILE_FIXED_CITIES[PROFILE_FIXED_CITY_COUNT];

// Monster flag bits.
constexpr uint32_t MONSTER_UNLOCKED = 0x80;
constexpr uint32_t MONSTER_UPGRADES = 0x1F;
// City flag bits.
constexpr uint32_t CITY_UNLOCKED = 0x80;
constexpr uint32_t CITY_RESULTS = 0x0F;
constexpr uint32_t CITY_COMPLETED = 0x01;
// The level word of a campaign level that has just started.
constexpr uint32_t PROFILE_LEVEL_STARTED = 132;

typedef uint32_t CheatFlags;
constexpr CheatFlags CHEAT_ALL_MONSTERS = 0x1;
constexpr CheatFlags CHEAT_ALL_CITIES = 0x2;
constexpr CheatFlags CHEAT_NO_DAMAGE = 0x4;
constexpr CheatFlags CHEAT_ALL_UPGRADES = 0x8;
constexpr CheatFlags CHEAT_DIGIT = 0x10;
constexpr CheatFlags CHEAT_SELF_RUNNING = 0x10000;
constexpr CheatFlags CHEAT_SELF_RUNNING_B = 0x20000;
constexpr CheatFlags CHEAT_FLAG_29 = 0x20000000;
constexpr CheatFlags CHEAT_ONE_HIT_COLLAPSE = 0x40000000;

// One copy of the campaign progress (stored, campaign, running game share this layout).
struct ProfileProgress {
  uint32_t seed_a;
  uint32_t seed_b;
  uint8_t night;
  int32_t city_slot;    // index into the profile's city list
  int32_t start_block;
  int32_t monster_slots[PROFILE_MAX_PLAYERS];  // monster list index per player
  int32_t player_values[PROFILE_MAX_PLAYERS];
  uint32_t monster_flags[PROFILE_MAX_MONSTERS];  // by monster list index
  uint32_t level_word;
  int32_t level_value;
  uint8_t changed;
};

// The part of the profile that the save file carries.
struct ProfileSavedBlock {
  uint32_t format_word;  // 8
  uint32_t size_word;    // 296
  char name[24];
  uint64_t save_time;    // milliseconds since 1970-01-01
  ProfileProgress stored;
  uint32_t city_flags[PROFILE_MAX_CITIES];          // by city list index
  int32_t city_resume_blocks[PROFILE_MAX_CITIES];   // by city list index
  uint8_t dirty;
  uint8_t save_requested;
  float sfx_volume;
  float music_volume;
  uint8_t rumble;
};

// Per-player monster flags of players 1 to 3 (player 0's array is never used).
struct ProfilePlayerMonsters {
  uint8_t flags[PROFILE_MAX_MONSTERS];
  uint8_t in_use;
};

struct PlayerProfile {
  int32_t city_count;
  int32_t monster_count;
  const char* city_names[PROFILE_MAX_CITIES];       // owned by the game data or the fixed tables
  const char* monster_names[PROFILE_MAX_MONSTERS];
  ProfileSavedBlock saved;
  ProfileProgress working_a;  // the campaign's running progress
  ProfileProgress working_b;  // the running game's progress
  ProfilePlayerMonsters player_monsters[PROFILE_MAX_PLAYERS];
  int32_t game_mode;          // GameType: 2 campaign, 3 king of the city, 4 king of the world, 5 timed run
  int32_t level_complete;
  int32_t last_completed_city;
  CheatFlags cheat_flags;
  int32_t cheat_digit;
  int32_t autoload;           // the profile is bound to the save file
  int32_t saved_flag;
  int32_t prompt_done;        // the front-end need not ask for a profile again
  int32_t on_file;            // written to or read from the save file
};

// ASCII case-insensitive whole-string comparison (only a..z folded); 1 when equal.
int profile_names_equal(const char* a, const char* b);

void profile_init_defaults(PlayerProfile* p);
void profile_set_lists(PlayerProfile* p, const char* const* monster_names, int monster_count,
                       const char* const* city_names, int city_count);
int profile_reset(PlayerProfile* p, const char* name);
void profile_reset_saved_block(PlayerProfile* p);

int profile_roster_index(const char* name);
int profile_fixed_city_index(const char* name);
int profile_find_monster(const PlayerProfile* p, const char* name);
int profile_find_city(const PlayerProfile* p, const char* name);
int profile_needs_save(const PlayerProfile* p);

uint32_t profile_monster_flags(const PlayerProfile* p, int player, int index);
void profile_set_monster_flags(PlayerProfile* p, int player, int index, uint8_t flags);
int profile_monster_unlocked(const PlayerProfile* p, int player, int index);
int profile_upgrade_level(const PlayerProfile* p, int player, int index);

float profile_sfx_volume(const PlayerProfile* p);
float profile_music_volume(const PlayerProfile* p);
int profile_set_sfx_volume(PlayerProfile* p, float v);
int profile_set_music_volume(PlayerProfile* p, float v);
int profile_rumble(const PlayerProfile* p);
int profile_set_rumble(PlayerProfile* p, int on, int store);

CheatFlags profile_cheat_flags(const PlayerProfile* p);
void profile_cheat_set(PlayerProfile* p, CheatFlags mask);
void profile_cheat_clear(PlayerProfile* p, CheatFlags mask);
void profile_cheat_set_digit(PlayerProfile* p, CheatFlags mask, int digit);
int profile_apply_cheat_code(PlayerProfile* p, const char* code);

uint32_t profile_city_flags(const PlayerProfile* p, int city);
int32_t profile_city_resume_block(const PlayerProfile* p, int city);
int profile_city_unlocked(const PlayerProfile* p, int city);

void profile_request_save(PlayerProfile* p);
int profile_save_requested(const PlayerProfile* p);
