/*
 * Checks the profile's defaults, name lists, flag lookup, settings and cheat codes. Each test
 * starts from fresh_profile, sets fields directly to arrange a case and reads the outcome through
 * the accessors or the fields. Volume and rumble setters raise the shared dirty mark only when a
 * stored value really changes, and that mark is what tells the game a save is due. Monster flags
 * are looked up by player and list index, with working B standing in for a player whose in_use
 * byte is clear. The game mode and cheat flags can override what the stored unlock bits say.
 */
#include "shell/profile.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>

namespace {

// Filling with memset relies on PlayerProfile being plain bytes; a member that manages its own
// memory, such as std::string, would be corrupted by it.
std::unique_ptr<PlayerProfile> fresh_profile() {
  std::unique_ptr<PlayerProfile> p(new PlayerProfile);
  std::memset(p.get(), 0x5A, sizeof *p);  // stale bytes must not survive the defaults
  profile_init_defaults(p.get());
  return p;
}

TEST(Profile, DefaultsGiveTheFixedListsAndStartingUnlocks) {
  auto p = fresh_profile();
  EXPECT_EQ(p->monster_count, 30);
  EXPECT_EQ(p->city_count, 7);
  EXPECT_STREQ(p->monster_names[29], "Kelpin");
  // The slot after the last name is null, so a list can be walked without its count.
  EXPECT_EQ(p->monster_names[30], nullptr);
  EXPECT_STREQ(p->city_names[4], "Chicago");
  EXPECT_EQ(p->city_names[7], nullptr);
  EXPECT_EQ(p->game_mode, 2);
  EXPECT_EQ(p->cheat_flags, 0u);
  EXPECT_EQ(p->saved.format_word, 8u);
  EXPECT_EQ(p->saved.size_word, 296u);
  EXPECT_EQ(p->saved.name[0], 0);
  EXPECT_EQ(p->saved.stored.seed_a, 0xA0A0A0A0u);
  EXPECT_EQ(p->saved.stored.seed_b, 0x1111u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->saved.stored.monster_slots[i], i);
  for (int i = 0; i < 30; i++) EXPECT_EQ(p->saved.stored.monster_flags[i], i < 6 ? 0x80u : 0u) << i;
  EXPECT_EQ(profile_city_flags(p.get(), 0), 0x80u);
  EXPECT_EQ(profile_city_flags(p.get(), 1), 0u);
  EXPECT_EQ(profile_sfx_volume(p.get()), 0.5f);
  EXPECT_EQ(profile_music_volume(p.get()), 0.25f);
  EXPECT_EQ(profile_rumble(p.get()), 1);
  EXPECT_EQ(p->saved.dirty, 0);
  EXPECT_EQ(profile_needs_save(p.get()), 0);
  // A byte comparison also covers any padding, so the working copies have to be made as
  // whole-block copies of the stored progress.
  EXPECT_EQ(std::memcmp(&p->working_a, &p->saved.stored, sizeof(ProfileProgress)), 0);
  EXPECT_EQ(std::memcmp(&p->working_b, &p->saved.stored, sizeof(ProfileProgress)), 0);
  for (int pl = 0; pl < 4; pl++) EXPECT_EQ(p->player_monsters[pl].in_use, 0);
}

TEST(Profile, ListsAreClampedAndExtraMonstersUnlockedOnReset) {
  auto p = fresh_profile();
  const char* monsters[45];
  // The roster repeats after 30 names, and 45 entries go past the limit of 40.
  for (int i = 0; i < 45; i++) monsters[i] = MONSTER_ROSTER[i % 30];
  monsters[2] = "Wrigglet";  // outside the roster, among the first eight
  monsters[3] = nullptr;     // no name, among the first eight
  monsters[9] = "Mote";      // outside the roster, beyond the first eight
  profile_set_lists(p.get(), monsters, 45, nullptr, 3);
  EXPECT_EQ(p->monster_count, 40);
  EXPECT_EQ(p->city_count, 7);  // a null city list leaves the cities alone
  EXPECT_STREQ(p->city_names[6], "NewYork");

  const char* cities[1] = {"Paris"};
  // Unlike a null list, a real list with count 0 empties the cities and clears all eight name
  // slots.
  profile_set_lists(p.get(), nullptr, 0, cities, 0);
  EXPECT_EQ(p->city_count, 0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(p->city_names[i], nullptr);
  EXPECT_EQ(p->monster_count, 40);

  p->saved.dirty = 1;
  // The 20-letter name is cut to its first 15 characters plus the terminator.
  EXPECT_EQ(profile_reset(p.get(), "ABCDEFGHIJKLMNOPQRST"), 1);
  EXPECT_STREQ(p->saved.name, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(p->saved.dirty, 1);  // left as it was
  EXPECT_EQ(p->saved.stored.monster_flags[2], 0x80u);
  EXPECT_EQ(p->saved.stored.monster_flags[3], 0x80u);
  // Being extra takes both conditions: slot 6 is among the first eight but holds a roster name,
  // and slot 9 holds an outside name but lies too far down. Both stay locked.
  EXPECT_EQ(p->saved.stored.monster_flags[6], 0u);
  EXPECT_EQ(p->saved.stored.monster_flags[9], 0u);
  EXPECT_EQ(p->working_b.monster_flags[2], 0x80u);
  p->saved.dirty = 0;
  EXPECT_EQ(profile_reset(p.get(), nullptr), 0);
}

// A shorter or longer name never matches, so "CHICAG" and "Kelpins" give -1. In the last check '['
// (0x5B) and '{' (0x7B) differ by 0x20, just as a letter's two cases do, yet must stay distinct.
TEST(Profile, FindIsCaseInsensitiveOnWholeNames) {
  auto p = fresh_profile();
  EXPECT_EQ(profile_find_city(p.get(), "chicago"), 4);
  EXPECT_EQ(profile_find_city(p.get(), "CHICAG"), -1);
  EXPECT_EQ(profile_find_city(p.get(), nullptr), -1);
  EXPECT_EQ(profile_find_monster(p.get(), "kElPiN"), 29);
  EXPECT_EQ(profile_find_monster(p.get(), "Kelpins"), -1);
  EXPECT_EQ(profile_roster_index("zib"), 6);
  EXPECT_EQ(profile_roster_index(nullptr), -1);
  // Only a..z fold: other bytes must match exactly.
  EXPECT_EQ(profile_names_equal("a[", "A{"), 0);
}

TEST(Profile, MonsterFlagsAddressing) {
  auto p = fresh_profile();
  int count = p->monster_count;
  p->working_b.level_word = 132;
  p->working_b.monster_flags[5] = 0x9F;
  EXPECT_EQ(profile_monster_flags(p.get(), 0, count), 132u);  // the level word
  EXPECT_EQ(profile_monster_flags(p.get(), 0, count + 1), 0u);
  EXPECT_EQ(profile_monster_flags(p.get(), 0, -1), 0u);
  EXPECT_EQ(profile_monster_flags(p.get(), 2, 5), 0x9Fu);  // in-use byte clear: working B

  // Reads and writes are addressed differently: while in_use is clear, player 2 reads working B
  // but writes to its own array, so the new value shows only once in_use is set.
  profile_set_monster_flags(p.get(), 2, 5, 0x81);  // still writes player 2's own array
  EXPECT_EQ(p->player_monsters[2].flags[5], 0x81);
  EXPECT_EQ(p->working_b.monster_flags[5], 0x9Fu);
  p->player_monsters[2].in_use = 1;
  EXPECT_EQ(profile_monster_flags(p.get(), 2, 5), 0x81u);
  // The upgrade level is the low five bits: 0x81 gives 1, and 0x9F gives 31.
  EXPECT_EQ(profile_upgrade_level(p.get(), 2, 5), 1);
  EXPECT_EQ(profile_upgrade_level(p.get(), 0, 5), 31);

  profile_set_monster_flags(p.get(), 0, count, 0x07);
  EXPECT_EQ(p->working_b.level_word, 7u);
  profile_set_monster_flags(p.get(), 0, count + 1, 0x07);  // ignored
  profile_set_monster_flags(p.get(), 0, 7, 0x80);
  EXPECT_EQ(profile_monster_unlocked(p.get(), 0, 7), 1);
  EXPECT_EQ(profile_monster_unlocked(p.get(), 0, 8), 0);
  // Slot 8 still has flags 0; the cheats alone make it read as unlocked and fully upgraded.
  p->cheat_flags = CHEAT_ALL_MONSTERS | CHEAT_ALL_UPGRADES;
  EXPECT_EQ(profile_monster_unlocked(p.get(), 0, 8), 1);
  EXPECT_EQ(profile_upgrade_level(p.get(), 0, 8), 31);

  // With a full list of 40 the level word sits past the last array slot of players 1..3.
  const char* many[40];
  for (int i = 0; i < 40; i++) many[i] = MONSTER_ROSTER[i % 30];
  profile_set_lists(p.get(), many, 40, nullptr, 0);
  profile_set_monster_flags(p.get(), 3, 40, 0x55);
  // Setting in_use steers the read to player 3's own array instead of working B. Index 40 is
  // outside its 40 slots, so the write was dropped and the read gives 0.
  p->player_monsters[3].in_use = 1;
  EXPECT_EQ(profile_monster_flags(p.get(), 3, 40), 0u);
}

TEST(Profile, VolumesAndRumble) {
  auto p = fresh_profile();
  // 0.5 is already the default, so nothing changes and no save is needed. The values used here are
  // exact in binary, which makes comparing floats with == reliable.
  EXPECT_EQ(profile_set_sfx_volume(p.get(), 0.5f), 0);
  EXPECT_EQ(p->saved.dirty, 0);
  EXPECT_EQ(profile_set_music_volume(p.get(), 0.75f), 1);
  EXPECT_EQ(p->saved.dirty, 1);
  EXPECT_EQ(profile_music_volume(p.get()), 0.75f);

  p->saved.dirty = 0;
  // The last argument says whether to store the setting; the return value is the rumble state in
  // effect, not a change mark.
  EXPECT_EQ(profile_set_rumble(p.get(), 0, 0), 0);  // not stored, the argument decides
  EXPECT_EQ(profile_rumble(p.get()), 1);
  EXPECT_EQ(p->saved.dirty, 0);
  EXPECT_EQ(profile_set_rumble(p.get(), 1, 1), 1);  // same value: no change
  EXPECT_EQ(p->saved.dirty, 0);
  EXPECT_EQ(profile_set_rumble(p.get(), 0, 1), 0);
  EXPECT_EQ(profile_rumble(p.get()), 0);
  EXPECT_EQ(p->saved.dirty, 1);
  EXPECT_EQ(profile_set_rumble(p.get(), 1, 0), 1);
  p->cheat_flags = CHEAT_SELF_RUNNING;
  // Under this cheat the call answers 0, yet the 1 is still stored, as the next read shows.
  EXPECT_EQ(profile_set_rumble(p.get(), 1, 1), 0);
  EXPECT_EQ(profile_rumble(p.get()), 1);

  profile_request_save(p.get());
  EXPECT_EQ(profile_save_requested(p.get()), 1);
  EXPECT_EQ(profile_needs_save(p.get()), 1);
}

// Codes add their bits to the flags already set: 0x8 with 0x3 added gives 0xB. The first row
// clears them all, and two codes are accepted while leaving the flags as they were. A rejected
// code, null included, changes nothing.
TEST(Profile, CheatCodes) {
  struct Case {
    const char* code;
    CheatFlags before;
    int accepted;
    CheatFlags after;
  };
  const Case cases[] = {
      {"737373", 0x4000001F, 1, 0},
      {"590386", 0x8, 1, 0xB},
      {"604957", 0, 1, 0x2},
      {"315097", 0, 1, 0x10000},
      {"526173", 0, 1, 0x30000},
      {"848205", 0, 1, 0x40000000},
      {"413527", 0, 1, 0x4},
      {"762948", 0, 1, 0x8},
      {"958614", 0, 1, 0x20000000},
      {"582047", 0, 1, 0x10},
      {"836179", 0x1, 1, 0x1},
      {"672083", 0x1, 1, 0x1},
      {"5903860", 0, 0, 0},  // seven characters
      {"59038", 0, 0, 0},
      {"", 0, 0, 0},
      {"123456", 0x2, 0, 0x2},
      {"672084", 0, 0, 0},
      {nullptr, 0x2, 0, 0x2},
  };
  // A new profile for each row keeps one code's flags from leaking into the next.
  for (const Case& c : cases) {
    auto p = fresh_profile();
    p->cheat_flags = c.before;
    EXPECT_EQ(profile_apply_cheat_code(p.get(), c.code), c.accepted) << (c.code ? c.code : "(null)");
    EXPECT_EQ(profile_cheat_flags(p.get()), c.after) << (c.code ? c.code : "(null)");
  }
  auto p = fresh_profile();
  // The last character of this code is a value, not part of the match. It is taken as its distance
  // from '0', so 'A' gives 65 - 48 = 17.
  EXPECT_EQ(profile_apply_cheat_code(p.get(), "58204A"), 1);
  EXPECT_EQ(p->cheat_digit, 17);
  profile_cheat_set_digit(p.get(), CHEAT_DIGIT, 3);
  EXPECT_EQ(p->cheat_digit, 3);
  profile_cheat_set_digit(p.get(), 0x80000000u, 5);
  EXPECT_EQ(p->cheat_flags, CHEAT_DIGIT);
}

// The limit is the eight array slots, not city_count: slot 7 is readable although only seven
// cities are listed, while 8, 9 and -1 give 0.
TEST(Profile, CityAccessorsOutsideTheRangeReadZero) {
  auto p = fresh_profile();
  p->saved.city_resume_blocks[7] = 4;
  p->saved.city_flags[7] = 0x81;
  EXPECT_EQ(profile_city_resume_block(p.get(), 7), 4);
  EXPECT_EQ(profile_city_flags(p.get(), 7), 0x81u);
  EXPECT_EQ(profile_city_flags(p.get(), 8), 0u);
  EXPECT_EQ(profile_city_flags(p.get(), -1), 0u);
  EXPECT_EQ(profile_city_resume_block(p.get(), 9), 0);
  EXPECT_EQ(profile_city_unlocked(p.get(), 0), 1);
  EXPECT_EQ(profile_city_unlocked(p.get(), 1), 0);
  // City 1 has no unlock bit, but the bit matters only in campaign mode without the all-cities
  // cheat.
  p->game_mode = 3;
  EXPECT_EQ(profile_city_unlocked(p.get(), 1), 1);
  p->game_mode = 2;
  p->cheat_flags = CHEAT_ALL_CITIES;
  EXPECT_EQ(profile_city_unlocked(p.get(), 1), 1);
}

}  // namespace
