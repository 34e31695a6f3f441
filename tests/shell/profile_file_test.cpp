/*
 * Checks the profile reader and writer from both sides. Forge helpers build the bytes of a profile
 * or sidecar, which the tests load and compare field by field, and in the other direction a saved
 * file is compared byte for byte with a forged one. The profile holds indices into fixed monster
 * and city tables, and the sidecar carries by name what those tables cannot hold, tied to its
 * profile by a CRC. File tests work in a temporary directory of their own, and the lists have to
 * be set on a profile before it is loaded or saved. The later tests cover failed writes,
 * unreadable files, links, FIFOs and leftover temporary files.
 */
#include "shell/profile_file.h"

#include "common/crc32.h"
#include "shell/profile_progress.h"
#include "tests/forge/forge_profile.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The memory is zeroed before the defaults go in, so a field that profile_init_defaults leaves
// alone reads as 0 and not as heap garbage. No lists are set here: a test that needs indices
// mapped by name calls profile_set_lists itself.
std::unique_ptr<PlayerProfile> new_profile() {
  std::unique_ptr<PlayerProfile> p(new PlayerProfile);
  std::memset(p.get(), 0, sizeof *p);
  profile_init_defaults(p.get());
  return p;
}

// Gives a test an empty directory, so a listing shows just what that test and its saves made.
class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = forge_temp_dir("profile"); }
  // The forced write error is not part of a profile object and outlives the test that set it.
  // Clearing it here also covers a test that an ASSERT ended early, which would otherwise make
  // saves in later tests fail.
  void TearDown() override {
    profile_test_fail_writes(0);
    forge_remove_tree(dir);
  }
  std::string path(const char* name = "gorvath_profile.bin") const { return dir + "/" + name; }
  // Sorted because directory_iterator promises no order. Folders are listed along with files,
  // which AFailedSaveKeepsTheOldFile relies on for "taken.bin".
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir;
};

// 0xCBF43926 is the published check value of CRC-32 over the nine digits. The forge's own CRC is
// held to it too, since the forged files are only as good as that function.
TEST(ProfileCrc, MatchesTheCommonCheckValue) {
  const char* text = "123456789";
  EXPECT_EQ(crc32_update(0, text, 9), 0xCBF43926u);
  // The result over the first 4 bytes is the starting value for the other 5, and the pair must
  // equal one pass over all 9. Callers can therefore feed data in pieces, starting from 0.
  EXPECT_EQ(crc32_update(crc32_update(0, text, 4), text + 4, 5), 0xCBF43926u);
  // No bytes leave the running value as it was, while a null pointer with a non-zero length drops
  // it and returns 0.
  EXPECT_EQ(crc32_update(0x1234, text, 0), 0x1234u);
  EXPECT_EQ(crc32_update(0x1234, nullptr, 3), 0u);
  EXPECT_EQ(crc32_update(0, text, 9), forge_crc32((const uint8_t*)text, 9));
  char card[24];
  profile_card_name("Ann", card);
  char expected[24];
  // The name on the card is a fixed prefix of 12 characters and 8 upper-case hex digits of the CRC
  // of the name, its terminator not counted: 20 characters and the end fit in the 24 bytes.
  std::snprintf(expected, sizeof expected, "BEGVEU-10000%08X", forge_crc32((const uint8_t*)"Ann", 3));
  EXPECT_STREQ(card, expected);
}

// A ".bin" ending in either case is replaced by ".wii.bin"; a path without it gets ".wii"
// appended. "bin" has no dot and so counts as having no such ending, while ".bin" alone is all
// ending.
TEST(ProfileSidecarPath, EndingsAndSmallBuffers) {
  struct Case {
    const char* path;
    const char* sidecar;
  } cases[] = {{"gorvath_profile.bin", "gorvath_profile.wii.bin"},
               {"dir/SAVE.BIN", "dir/SAVE.wii.bin"},
               {"save.dat", "save.dat.wii"},
               {"bin", "bin.wii"},
               {".bin", ".wii.bin"}};
  for (const Case& c : cases) {
    char buf[64];
    ASSERT_EQ(profile_sidecar_path(c.path, buf, sizeof buf), 0) << c.path;
    EXPECT_STREQ(buf, c.sidecar);
  }
  // "profile.wii.bin" needs 16 bytes with its terminator, so a buffer of 8 must be refused with -1
  // and not given a shortened path.
  char small[8];
  EXPECT_EQ(profile_sidecar_path("profile.bin", small, sizeof small), -1);
  EXPECT_EQ(profile_sidecar_path(nullptr, small, sizeof small), -1);
}

// The forged values are chosen to stand apart from the defaults where those are known: the sound
// volume starts at 0.5 and the player values at 3, so 0.125 and 9 can only come from the file.
TEST_F(ProfileFileTest, LoadsAForgedFile) {
  ForgeProfileFile f;
  f.name = "Ann";
  f.save_time = 0x0000018A12345678ull;
  f.seed_a = 0x4242;
  f.night = 1;
  f.city_slot = 4;
  f.start_block = 2;
  f.monster_slots[1] = 29;
  f.player_values[0] = 9;
  f.monster_flags[29] = 0x9F;
  f.level_word = 0x84;
  f.level_value = 5;
  f.changed = 1;
  f.city_flags[4] = 0x81;
  f.city_resume[4] = 2;
  f.dirty = 1;
  f.sfx_volume = 0.125f;
  f.music_volume = 1.0f;
  f.rumble = 0;
  ForgeBytes file = forge_profile_file(f);
  // An 80-byte header and a 296-byte payload. The cuts and sizes in TruncatedAndCorruptFiles are
  // counted from these two numbers.
  ASSERT_EQ(file.size(), 376u);
  ASSERT_EQ(forge_write_file(path(), file.data(), file.size()), 0);

  auto p = new_profile();
  ASSERT_EQ(profile_load(p.get(), path().c_str()), 1);
  const ProfileSavedBlock& s = p->saved;
  EXPECT_STREQ(s.name, "Ann");
  EXPECT_EQ(s.save_time, 0x0000018A12345678ull);
  EXPECT_EQ(s.stored.seed_a, 0x4242u);
  EXPECT_EQ(s.stored.night, 1);
  EXPECT_EQ(s.stored.city_slot, 4);
  EXPECT_EQ(s.stored.start_block, 2);
  EXPECT_EQ(s.stored.monster_slots[1], 29);
  EXPECT_EQ(s.stored.player_values[0], 9);
  EXPECT_EQ(s.stored.monster_flags[29], 0x9Fu);
  EXPECT_EQ(s.stored.level_word, 0x84u);
  EXPECT_EQ(s.stored.level_value, 5);
  EXPECT_EQ(s.stored.changed, 0);  // cleared by the load
  EXPECT_EQ(s.dirty, 0);
  EXPECT_EQ(profile_city_flags(p.get(), 4), 0x81u);
  EXPECT_EQ(profile_city_resume_block(p.get(), 4), 2);
  EXPECT_EQ(profile_sfx_volume(p.get()), 0.125f);
  EXPECT_EQ(profile_music_volume(p.get()), 1.0f);
  EXPECT_EQ(profile_rumble(p.get()), 0);
  EXPECT_EQ(p->on_file, 1);
  // The load also fills the two working blocks. working_a takes the player values from the file,
  // while working_b shares the seed but starts its four player values again at 3.
  EXPECT_EQ(p->working_a.player_values[0], 9);
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->working_b.player_values[i], 3);
  EXPECT_EQ(p->working_b.seed_a, 0x4242u);
}

// A save file whose city slot no city list holds, played from that slot with every city
// complete: the next city is the first, not the slot after an out-of-range one.
TEST_F(ProfileFileTest, CitySlotOutOfRangeWhereALevelBegins) {
  // Slot 7 is the first past the seven fixed cities, -5 lies below them, and 0x7FFFFFFF would
  // overflow if the next city were found by adding 1 without a range test.
  for (int32_t slot : {0x7FFFFFFF, 7, -5}) {
    ForgeProfileFile f;
    f.city_slot = slot;
    // 0x81 is a finished city; 0x80 alone is one that is open but not finished. With none
    // unfinished, the search for the next city has nothing to stop at.
    for (uint32_t& flags : f.city_flags) flags = 0x81;
    ForgeBytes file = forge_profile_file(f);
    ASSERT_EQ(forge_write_file(path(), file.data(), file.size()), 0);
    auto p = new_profile();
    ASSERT_EQ(profile_load(p.get(), path().c_str()), 1);
    ASSERT_EQ(p->game_mode, 2);
    // The level is begun from the loaded slot, ended, and only then is the campaign advanced. The
    // new slot must reach both working_a and the saved block, or play and the next save would name
    // different cities.
    profile_begin_level(p.get(), p->saved.stored.city_slot, 0, 0);
    profile_end_level(p.get(), 0x1, 0, 0, 1);
    profile_campaign_advance(p.get());
    EXPECT_EQ(p->working_a.city_slot, 0) << slot;
    EXPECT_EQ(p->saved.stored.city_slot, 0) << slot;
  }
}

// Indices in the file refer to the fixed tables, those in memory to the lists the player has. The
// load translates by name, so flags and resume blocks move along with their monster or city.
TEST_F(ProfileFileTest, MapsTheFixedTablesOntoOtherLists) {
  ForgeProfileFile f;
  f.monster_flags[0] = 0x80;
  f.monster_flags[29] = 0x9F;
  f.monster_slots[0] = 29;
  f.monster_slots[1] = 0;
  f.monster_slots[2] = 5;   // "Vumble", not in the list: the player's own index
  f.monster_slots[3] = 40;  // not a roster index: unchanged
  f.city_slot = 4;
  f.city_flags[4] = 0x81;
  f.city_resume[0] = 3;
  ForgeBytes file = forge_profile_file(f);
  ASSERT_EQ(forge_write_file(path(), file.data(), file.size()), 0);

  auto p = new_profile();
  // Both orders differ from the fixed tables, and "bruntle" and "LASVEGAS" are spelled in another
  // case to show that names match regardless of it. Fixed monster 29 becomes 0 and 0 becomes 1;
  // fixed city 4 becomes 0 and 0 becomes 1.
  const char* monsters[2] = {"Kelpin", "bruntle"};
  const char* cities[2] = {"Chicago", "LASVEGAS"};
  profile_set_lists(p.get(), monsters, 2, cities, 2);
  ASSERT_EQ(profile_load(p.get(), path().c_str()), 1);
  EXPECT_EQ(p->saved.stored.monster_flags[0], 0x9Fu);
  EXPECT_EQ(p->saved.stored.monster_flags[1], 0x80u);
  EXPECT_EQ(p->saved.stored.monster_flags[2], 0u);
  // Traced by player: 29 is "Kelpin", now 0; 0 is "bruntle", now 1; 5 has no match, so player 2
  // gets 2; 40 names nothing in the roster and passes through.
  const int slots[4] = {0, 1, 2, 40};
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->saved.stored.monster_slots[i], slots[i]) << i;
  EXPECT_EQ(p->saved.stored.city_slot, 0);
  EXPECT_EQ(profile_city_flags(p.get(), 0), 0x81u);
  EXPECT_EQ(profile_city_flags(p.get(), 1), 0x80u);
  EXPECT_EQ(profile_city_resume_block(p.get(), 1), 3);
  EXPECT_EQ(profile_city_flags(p.get(), 2), 0u);
}

// Every damaged or cut file is refused with 0 and leaves the defaults; the reader never
// reads outside what it was given.
TEST_F(ProfileFileTest, TruncatedAndCorruptFiles) {
  // The name and the flags of monster 9 are markers: after a load they tell whether anything of
  // the file reached the profile.
  ForgeProfileFile good;
  good.name = "Bea";
  good.monster_flags[9] = 0x83;
  // A null edit leaves the good file as it is. The result is expected of both profile_load and
  // profile_parse_file.
  struct Case {
    const char* what;
    void (*edit)(ForgeProfileFile*);
    long cut;      // >= 0: keep this many bytes
    size_t extra;  // zero bytes appended
    int result;
  };
  // The huge sizes would wrap in 32-bit sums: 0xFFFFFFFF + 80 gives 79, and 0xFFFFFFF0 + 296 gives
  // 280, both small enough to look as if they fit. For header size 100, the 40 extra bytes leave
  // room for 100 + 296 = 396, so that file cannot be refused merely for being short.
  const Case cases[] = {
      {"empty", nullptr, 0, 0, 0},
      {"79 bytes", nullptr, 79, 0, 0},
      {"header only", nullptr, 80, 0, 0},
      {"one byte short", nullptr, 375, 0, 0},
      {"payload size 295", [](ForgeProfileFile* f) { f->payload_size = 295; }, -1, 0, 0},
      {"payload size huge", [](ForgeProfileFile* f) { f->payload_size = 0xFFFFFFFFu; }, -1, 0, 0},
      {"header size 100", [](ForgeProfileFile* f) { f->header_size = 100; }, -1, 40, 0},
      {"header size huge", [](ForgeProfileFile* f) { f->header_size = 0xFFFFFFF0u; }, -1, 0, 0},
      {"header size 0", [](ForgeProfileFile* f) { f->header_size = 0; }, -1, 0, 0},  // CRC of the wrong bytes
      {"bad magic", [](ForgeProfileFile* f) { f->magic = 0x0BADFEE6u; }, -1, 0, 0},
      {"bad crc", [](ForgeProfileFile* f) { f->crc_mode = 2; f->crc = 0x1234; }, -1, 0, 0},
      {"crc not tested", [](ForgeProfileFile* f) { f->crc_mode = 0; }, -1, 0, 1},
      {"trailing bytes", nullptr, -1, 200, 1},
      {"name without end", [](ForgeProfileFile* f) { f->name = std::string(40, 'x'); }, -1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgeProfileFile f = good;
    if (c.edit) c.edit(&f);
    ForgeBytes file = forge_profile_file(f);
    if (c.cut >= 0) file.resize((size_t)c.cut);
    file.insert(file.end(), c.extra, 0);
    ASSERT_EQ(forge_write_file(path(), file.data(), file.size()), 0);

    auto p = new_profile();
    // Set to values that are not the defaults, so the checks below show that a refused load also
    // resets the profile and does not just leave it untouched.
    p->saved.dirty = 1;
    p->saved.sfx_volume = 0.9f;
    EXPECT_EQ(profile_load(p.get(), path().c_str()), c.result);
    EXPECT_EQ(p->saved.dirty, 0);
    if (c.result == 1) {
      EXPECT_EQ(p->saved.stored.monster_flags[9], 0x83u);
      // The name without an end fills its whole field and is cut to 23 characters, leaving the
      // last byte for the terminator. The other accepted files hold "Bea", 3 characters.
      EXPECT_EQ(std::strlen(p->saved.name), c.edit && f.name.size() > 23 ? 23u : 3u);
    } else {
      EXPECT_EQ(p->saved.stored.monster_flags[9], 0u);
      EXPECT_EQ(p->saved.name[0], 0);
      EXPECT_EQ(profile_sfx_volume(p.get()), 0.5f);
      EXPECT_EQ(p->working_b.player_values[0], 3);
    }
    // The buffer parser on an exactly sized heap copy.
    std::vector<uint8_t> exact(file.begin(), file.end());
    // With no spare bytes after the data, a memory checker can catch a read past the end. The
    // empty file is passed as null with size 0, which must give 0 like other unusable content.
    auto q = new_profile();
    EXPECT_EQ(profile_parse_file(q.get(), exact.empty() ? nullptr : exact.data(), exact.size()), c.result);
  }

  auto p = new_profile();
  // -1 means that there was nothing to open, 0 that something was opened but held no usable
  // profile. A caller can tell a first start from a damaged save by this.
  EXPECT_EQ(profile_load(p.get(), (dir + "/absent.bin").c_str()), -1);
  EXPECT_EQ(profile_load(p.get(), nullptr), -1);
  EXPECT_EQ(profile_load(p.get(), dir.c_str()), 0);  // a folder reads as nothing
}

// The expected file is built separately by the forge, so a field written at the wrong place or
// left out shows up as a byte difference even if the loader would make the same mistake.
TEST_F(ProfileFileTest, SaveWritesTheDocumentedBytes) {
  auto p = new_profile();
  profile_reset(p.get(), "Cy");
  p->saved.stored.seed_b = 0x2222;
  p->saved.stored.monster_flags[3] = 0x9F;  // bit 4 is never written to the main file
  p->saved.stored.monster_slots[2] = 7;
  p->saved.stored.player_values[3] = 3;
  p->saved.city_flags[2] = 0x80;
  p->saved.city_resume_blocks[2] = 1;
  p->saved.stored.city_slot = 2;
  p->saved.sfx_volume = 0.75f;
  p->saved.save_requested = 1;

  // With 0 as the third argument, a save needs both a changed profile and one bound to the file,
  // here through autoload. A skipped save returns 0 and creates nothing. Later tests pass 1, which
  // saves without autoload being set.
  EXPECT_EQ(profile_save(p.get(), path().c_str(), 0, 1000), 0);  // nothing changed
  p->saved.dirty = 1;
  EXPECT_EQ(profile_save(p.get(), path().c_str(), 0, 1000), 0);  // not bound to the file
  EXPECT_FALSE(std::filesystem::exists(path()));
  p->autoload = 1;
  ASSERT_EQ(profile_save(p.get(), path().c_str(), 0, 1700000000123ull), 1);
  // A finished save clears dirty, binds the profile to the file and takes the time from the last
  // argument.
  EXPECT_EQ(p->saved.dirty, 0);
  EXPECT_EQ(p->on_file, 1);
  EXPECT_EQ(p->saved.save_time, 1700000000123ull);

  ForgeProfileFile f;
  f.name = "Cy";
  f.save_time = 1700000000123ull;
  f.seed_b = 0x2222;
  // 0x9F without bit 4 (0x10) is 0x8F.
  f.monster_flags[3] = 0x8F;
  f.monster_slots[2] = 7;
  f.player_values[3] = 3;
  f.city_flags[2] = 0x80;
  f.city_resume[2] = 1;
  f.city_slot = 2;
  f.sfx_volume = 0.75f;
  f.dirty = 1;  // the flags as they stood when the payload was packed
  f.save_requested = 1;
  ForgeBytes written;
  ASSERT_EQ(forge_read_file(path(), &written), 0);
  EXPECT_EQ(written, forge_profile_file(f));
  EXPECT_EQ(listing(), std::vector<std::string>{"gorvath_profile.bin"});  // no sidecar, no leftovers

  // A sidecar lying around is not read for a roster-only profile.
  ForgeSidecar side;
  // The CRC matches and "Zib" is roster monster 6, so this record would set bit 4 in its flags if
  // the sidecar were read. The 0 below therefore shows that it was passed over, not rejected as
  // belonging to another save.
  side.crc = forge_profile_file_crc(written);
  side.records.push_back({"Zib", 1, 0x10});
  ForgeBytes sb = forge_profile_sidecar(side);
  ASSERT_EQ(forge_write_file(path("gorvath_profile.wii.bin"), sb.data(), sb.size()), 0);
  auto q = new_profile();
  ASSERT_EQ(profile_load(q.get(), path().c_str()), 1);
  EXPECT_EQ(q->saved.stored.monster_flags[6], 0u);
  EXPECT_EQ(q->saved.stored.monster_flags[3], 0x8Fu);
}

// Monster 30 and city 7 lie one past the fixed tables, so the main file has no place for them. The
// test follows them into the sidecar, back through a load, and through a load with a sidecar that
// no longer matches.
TEST_F(ProfileFileTest, ExtraMonstersAndCitiesGoToTheSidecar) {
  const char* monsters[31];
  for (int i = 0; i < 30; i++) monsters[i] = MONSTER_ROSTER[i];
  monsters[30] = "Wrigglet";
  const char* cities[8];
  for (int i = 0; i < 7; i++) cities[i] = PROFILE_FIXED_CITIES[i];
  cities[7] = "Paris";
  auto p = new_profile();
  profile_set_lists(p.get(), monsters, 31, cities, 8);
  profile_reset(p.get(), "Dee");
  ProfileSavedBlock* s = &p->saved;
  s->stored.monster_slots[2] = 30;
  s->stored.monster_flags[30] = 0x81;
  s->stored.monster_flags[5] = 0x90;
  s->city_flags[0] = 0x81;
  s->city_flags[7] = 0x80;
  s->city_resume_blocks[7] = 2;
  s->stored.city_slot = 7;
  s->stored.start_block = 2;
  s->stored.level_word = 0x84;
  s->stored.level_value = 6;
  ASSERT_EQ(profile_save(p.get(), path().c_str(), 1, 0), 1);

  ForgeBytes main_file;
  ASSERT_EQ(forge_read_file(path(), &main_file), 0);
  ForgeProfileFile f;
  f.name = "Dee";
  f.monster_slots[2] = 2;          // the player's own index
  f.monster_flags[5] = 0x80;       // bit 4 lives in the sidecar
  f.city_flags[0] = 0x81;
  f.city_slot = 1;                 // the first unfinished fixed city stands in for "Paris"
  f.start_block = 0;
  f.level_word = 0;
  f.level_value = 0;
  EXPECT_EQ(main_file, forge_profile_file(f));

  ForgeSidecar side;
  // The CRC covers the main file as written, so the main file's bytes must be settled before the
  // sidecar can be built.
  side.crc = forge_profile_file_crc(main_file);
  // The second field is the kind of record: 1 holds a monster's flags, 2 the player whose monster
  // it is, 3 a city's flags and resume block, 4 the current city with its start block, level word
  // and level value. For "Vumble" only bit 4 is stored, as the rest of its 0x90 is in the main
  // file. The order counts, since the bytes are compared.
  side.records = {{"Vumble", 1, 0x10}, {"Wrigglet", 1, 0x81}, {"Wrigglet", 2, 2},
                  {"Paris", 3, 0x80, 2}, {"Paris", 4, 2, 0x84, 6}};
  ForgeBytes side_file;
  ASSERT_EQ(forge_read_file(path("gorvath_profile.wii.bin"), &side_file), 0);
  EXPECT_EQ(side_file, forge_profile_sidecar(side));

  auto q = new_profile();
  profile_set_lists(q.get(), monsters, 31, cities, 8);
  ASSERT_EQ(profile_load(q.get(), path().c_str()), 1);
  EXPECT_EQ(q->saved.stored.monster_slots[2], 30);
  EXPECT_EQ(q->saved.stored.monster_flags[30], 0x81u);
  EXPECT_EQ(q->saved.stored.monster_flags[5], 0x90u);
  EXPECT_EQ(q->saved.stored.city_slot, 7);
  EXPECT_EQ(q->saved.stored.start_block, 2);
  EXPECT_EQ(q->saved.stored.level_word, 0x84u);
  EXPECT_EQ(q->saved.stored.level_value, 6);
  EXPECT_EQ(profile_city_flags(q.get(), 7), 0x80u);
  EXPECT_EQ(profile_city_resume_block(q.get(), 7), 2);

  // A sidecar of another save: only the records that need no match are taken.
  side.crc ^= 1;
  // Flipping one CRC bit makes the sidecar a stranger to this main file. Kinds 1 and 3 still
  // apply, because they only add to the monster or city they name; kinds 2 and 4 would overrule
  // choices in the main file and are ignored.
  side.records.push_back({"Wrigglet", 2, 7});  // no such player either way
  ForgeBytes stale = forge_profile_sidecar(side);
  ASSERT_EQ(forge_write_file(path("gorvath_profile.wii.bin"), stale.data(), stale.size()), 0);
  auto r = new_profile();
  profile_set_lists(r.get(), monsters, 31, cities, 8);
  ASSERT_EQ(profile_load(r.get(), path().c_str()), 1);
  EXPECT_EQ(r->saved.stored.monster_slots[2], 2);  // "Togwin"
  EXPECT_EQ(r->saved.stored.city_slot, 1);
  EXPECT_EQ(r->saved.stored.monster_flags[30], 0x81u);
  EXPECT_EQ(profile_city_flags(r.get(), 7), 0x80u);
}

// Whatever is wrong with the sidecar, the main file must still load with 1. Damage costs at most
// the extra records.
TEST_F(ProfileFileTest, DamagedSidecarsAreSkippedSafely) {
  // The first eight are roster monsters; "Mote", at index 8, is not, so its flags can come from
  // nowhere but the sidecar.
  const char* monsters[9] = {"Bruntle", "Mossica", "Togwin", "Plodge", "Skerrow", "Vumble", "Zib", "Pontu", "Mote"};
  const char* cities[3] = {"LasVegas", "Paris", "London"};
  ForgeProfileFile f;
  f.city_flags[0] = 0x81;
  ForgeBytes main_file = forge_profile_file(f);
  ASSERT_EQ(forge_write_file(path(), main_file.data(), main_file.size()), 0);
  uint32_t crc = forge_profile_file_crc(main_file);

  struct Case {
    const char* what;
    ForgeSidecar side;
    long cut;
    uint32_t mote_flags;
  };
  ForgeSidecar ok;
  ok.crc = crc;
  // Both records carry more bits than may be taken: 0x1FF has a ninth bit, and "Zib" offers a full
  // set although the main file owns all but bit 4 of a roster monster.
  ok.records = {{"Mote", 1, 0x1FF}, {"Zib", 1, 0xFF}};
  ForgeSidecar bad_magic = ok;
  bad_magic.magic[3] = 'X';
  ForgeSidecar bad_version = ok;
  bad_version.version = 2;
  ForgeSidecar big_count = ok;
  // The header claims 100000 records where two follow. Reading has to stop at the end of the data
  // but keep the records that are there.
  big_count.count = 100000;
  ForgeSidecar long_name = ok;
  long_name.records[0].name = "Mote" + std::string(20, 'e');  // never matches: its 16th byte is cut
  // The sidecar's header is 16 bytes, so a cut at 15 loses it and a cut at 16 + 31 leaves the
  // first record, that of "Mote", incomplete. An incomplete record is dropped whole.
  const Case cases[] = {
      {"whole", ok, -1, 0xFF},  // masked to 8 bits
      {"header cut", ok, 15, 0},
      {"half a record", ok, 16 + 31, 0},
      {"bad magic", bad_magic, -1, 0},
      {"bad version", bad_version, -1, 0},
      {"count past the end", big_count, -1, 0xFF},
      {"unterminated name", long_name, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgeBytes bytes = forge_profile_sidecar(c.side);
    if (c.cut >= 0) bytes.resize((size_t)c.cut);
    ASSERT_EQ(forge_write_file(path("gorvath_profile.wii.bin"), bytes.data(), bytes.size()), 0);
    auto p = new_profile();
    profile_set_lists(p.get(), monsters, 9, cities, 3);
    ASSERT_EQ(profile_load(p.get(), path().c_str()), 1);
    EXPECT_EQ(p->saved.stored.monster_flags[8], c.mote_flags);
    // Bit 4 is masked out of the check because it may be set or not, depending on whether the
    // case's sidecar was accepted.
    EXPECT_EQ(p->saved.stored.monster_flags[6] & ~0x10u, 0u);  // a roster monster takes only bit 4
    // City 0 complete: the next unfinished city, "Paris", is opened.
    EXPECT_EQ(profile_city_flags(p.get(), 1), 0x80u);
    EXPECT_EQ(profile_city_flags(p.get(), 2), 0u);
  }
}

// "old save" is not a valid profile, but it is easy to recognise: as long as the text reads back
// unchanged, no failed save has touched the file.
TEST_F(ProfileFileTest, AFailedSaveKeepsTheOldFile) {
  auto p = new_profile();
  ASSERT_EQ(forge_write_text(path(), "old save"), 0);
  profile_reset(p.get(), "Eve");
  p->saved.dirty = 1;
  // A full disk has its own result, -2, so that a caller can report it; the other write errors
  // share -1.
  struct Case {
    int error;
    int result;
  } cases[] = {{ENOSPC, -2}, {EIO, -1}, {EFBIG, -1}};
  for (const Case& c : cases) {
    profile_test_fail_writes(c.error);
    EXPECT_EQ(profile_save(p.get(), path().c_str(), 1, 5), c.result);
    EXPECT_EQ(forge_read_text(path()), "old save");
    // The profile must look as it did before the attempt. If dirty were cleared, a later save that
    // is not forced would be skipped and the changes lost.
    EXPECT_EQ(p->saved.dirty, 1);  // still unsaved
    EXPECT_EQ(p->saved.save_time, 0u);
    EXPECT_EQ(p->on_file, 0);
  }
  profile_test_fail_writes(0);

  // A real failure part way: the rename onto a folder fails and no temporary file stays.
  std::filesystem::create_directory(path("taken.bin"));
  EXPECT_EQ(profile_save(p.get(), path("taken.bin").c_str(), 1, 5), -1);
  EXPECT_EQ(listing(), (std::vector<std::string>{"gorvath_profile.bin", "taken.bin"}));
  // The folder is not created for the caller: a missing one is a failure like a null path.
  EXPECT_EQ(profile_save(p.get(), (dir + "/missing/p.bin").c_str(), 1, 5), -1);
  EXPECT_EQ(profile_save(p.get(), nullptr, 1, 5), -1);

  // The sidecar fails after the main file was prepared: neither file changes.
  const char* cities[2] = {"LasVegas", "Paris"};
  // "Paris" is outside the fixed cities, so from here on a save needs a sidecar as well. Before
  // this call the profile had no lists and wrote the main file alone.
  profile_set_lists(p.get(), nullptr, 0, cities, 2);
  std::filesystem::create_directory(path("gorvath_profile.wii.bin"));
  // A folder in the sidecar's place makes its replacement fail. The main file must not stay
  // replaced then, or it would stand without the records that belong to it.
  EXPECT_EQ(profile_save(p.get(), path().c_str(), 1, 5), -1);
  EXPECT_EQ(forge_read_text(path()), "old save");

  std::filesystem::remove(path("gorvath_profile.wii.bin"));
  // The same profile saves once the obstacle is gone, so the earlier failures left nothing behind
  // that blocks a retry.
  EXPECT_EQ(profile_save(p.get(), path().c_str(), 1, 5), 1);
  EXPECT_EQ(p->saved.dirty, 0);
  auto q = new_profile();
  profile_set_lists(q.get(), nullptr, 0, cities, 2);
  EXPECT_EQ(profile_load(q.get(), path().c_str()), 1);
  EXPECT_STREQ(q->saved.name, "Eve");
}

// A profile file that does not read is kept as "<profile>.bad" (an older .bad replaced) before a
// save replaces it, with a line; a file that reads, or none, keeps no copy.
TEST_F(ProfileFileTest, AnUnreadableProfileIsKeptAsBadBeforeASaveReplacesIt) {
  ForgeProfileFile good;
  good.name = "Ann";
  ForgeProfileFile bad_crc = good;
  bad_crc.crc_mode = 2;
  bad_crc.crc = 0x12345678u;
  ForgeProfileFile bad_magic = good;
  bad_magic.magic = 0x0BADFEE6u;
  ForgeBytes short_file = forge_profile_file(good);
  short_file.resize(79);
  const ForgeBytes text = {'o', 'l', 'd'};
  // A kept value of 1 expects the file's bytes in the .bad copy and one line on stdout; 0 expects
  // the older .bad untouched and no output.
  struct Case {
    const char* what;
    ForgeBytes on_disk;  // empty: no file
    int kept;
  } cases[] = {
      {"wrong CRC", forge_profile_file(bad_crc), 1},
      {"wrong magic", forge_profile_file(bad_magic), 1},
      {"79 bytes", short_file, 1},
      {"not a profile", text, 1},
      {"empty", ForgeBytes{}, 0},
      {"a profile that reads", forge_profile_file(good), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path());
    // Planted afresh for each case, so both outcomes can be seen: replaced by the unreadable file,
    // or still holding this text.
    ASSERT_EQ(forge_write_text(path("gorvath_profile.bin.bad"), "an older bad file"), 0);
    if (!c.on_disk.empty()) {
      ASSERT_EQ(forge_write_file(path(), c.on_disk.data(), c.on_disk.size()), 0);
    }
    auto p = new_profile();
    profile_reset(p.get(), "Eve");
    // Only the save runs while stdout is captured, so the comparison below can demand the exact
    // line, or nothing at all.
    testing::internal::CaptureStdout();
    EXPECT_EQ(profile_save(p.get(), path().c_str(), 1, 5), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    ForgeBytes kept;
    ASSERT_EQ(forge_read_file(path("gorvath_profile.bin.bad"), &kept), 0);
    if (c.kept) {
      EXPECT_EQ(kept, c.on_disk);
      EXPECT_EQ(out, "the profile " + path() + ": could not be read, kept as " + path() + ".bad\n");
    } else {
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older bad file");
      EXPECT_EQ(out, "");
    }
    // In all six cases the new profile must be in place afterwards, whether or not the earlier
    // file could be read.
    auto q = new_profile();
    ASSERT_EQ(profile_load(q.get(), path().c_str()), 1);
    EXPECT_STREQ(q->saved.name, "Eve");
  }
}

// A profile path that is a link: the file it names is replaced, a copy of it kept beside it when
// it did not read, and the link stays. A FIFO: the file is written through; with no reader the
// save fails with the reason, and the FIFO stays.
TEST_F(ProfileFileTest, ALinkIsFollowedAndAFifoWrittenThrough) {
  std::filesystem::create_directory(path("elsewhere"));
  ASSERT_EQ(forge_write_text(path("elsewhere/mine.bin"), "old"), 0);
  // The target is relative, so it is resolved from the folder the link stands in. The message
  // below names the link as the profile but the target's folder for the .bad copy.
  std::filesystem::create_symlink("elsewhere/mine.bin", path());
  auto p = new_profile();
  profile_reset(p.get(), "Eve");
  testing::internal::CaptureStdout();
  EXPECT_EQ(profile_save(p.get(), path().c_str(), 1, 5), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "the profile " + path() + ": could not be read, kept as " + path("elsewhere/mine.bin") + ".bad\n");
  EXPECT_TRUE(std::filesystem::is_symlink(path()));
  EXPECT_EQ(forge_read_text(path("elsewhere/mine.bin.bad")), "old");
  auto q = new_profile();
  EXPECT_EQ(profile_load(q.get(), path().c_str()), 1);
  EXPECT_STREQ(q->saved.name, "Eve");

  {
    // The reader has to exist before the save, and the block ends its life before the next one,
    // which needs a FIFO that nobody reads.
    ForgeFifoReader reader(path("fifo.bin"));
    EXPECT_EQ(profile_save(p.get(), path("fifo.bin").c_str(), 1, 5), 1);
    EXPECT_EQ(reader.finish().size(), (size_t)PROFILE_FILE_SIZE);
  }
  // Cleared so that ENXIO is known to come from this save. It is what POSIX gives for a
  // non-blocking open for writing on a FIFO without a reader; a blocking open would hang here
  // instead.
  errno = 0;
  EXPECT_EQ(profile_save(p.get(), path("fifo.bin").c_str(), 1, 5), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_TRUE(std::filesystem::is_fifo(path("fifo.bin")));
}

// A save removes the temporary files that earlier saves of its profile and sidecar left (a save
// killed part way), and only those: not the temporary file of a save another running program
// is making, nor files that merely look alike.
TEST_F(ProfileFileTest, ASaveRemovesTheTemporaryFilesOfEarlierSaves) {
  // A temporary name ends in ".save-", a process id, "-" and six characters. The own id is needed
  // to show that a running process does not protect its leftovers when it is the very one now
  // saving.
  const std::string own = std::to_string((long)getpid());
  const std::vector<std::string> stale = {
      "gorvath_profile.bin.save-999999999-Ab3dE9",      // a process that has ended
      "gorvath_profile.bin.save-" + own + "-x0x0x0",    // this process: no save of it is running
      "gorvath_profile.wii.bin.save-999999999-qwerty",  // the sidecar's
  };
  // Process 1 runs on a Unix system, so its file counts as a save in progress. The others miss the
  // pattern: no ".save-" part, three or seven characters at the end, "x" for the process id, or
  // another profile's name.
  const std::vector<std::string> kept = {
      "gorvath_profile.bin.save-1-Zz9Yy8",             // a save that a running process makes
      "gorvath_profile.bin.backup",                    // the player's own files
      "gorvath_profile.bin.save-999999999-abc",
      "gorvath_profile.bin.save-999999999-abcdefg",
      "gorvath_profile.bin.save-x-abcdef",
      "other.bin.save-999999999-abcdef",
  };
  for (const std::string& name : stale) ASSERT_EQ(forge_write_text(path(name.c_str()), "part"), 0);
  for (const std::string& name : kept) ASSERT_EQ(forge_write_text(path(name.c_str()), "keep"), 0);
  auto p = new_profile();
  // "Paris" forces a sidecar to be written, so its leftovers are cleared in the same save as the
  // main file's.
  const char* cities[2] = {"LasVegas", "Paris"};  // with a sidecar
  profile_set_lists(p.get(), nullptr, 0, cities, 2);
  profile_reset(p.get(), "Eve");
  ASSERT_EQ(profile_save(p.get(), path().c_str(), 1, 5), 1);
  std::vector<std::string> expected = kept;
  expected.push_back("gorvath_profile.bin");
  expected.push_back("gorvath_profile.wii.bin");
  std::sort(expected.begin(), expected.end());
  // Comparing the whole listing catches three faults at once: a stale file left, a kept one
  // removed, or a new temporary file of this save remaining.
  EXPECT_EQ(listing(), expected);
}

}  // namespace
