// The roster read from a property set, and the hidden-monster reveal of a city: which monster
// is hidden for a game, the places offered per block, and a find's life from the mark to its
// walk, its withdrawal or a second find.
#include "monster/reveals.h"
#include "monster/roster.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_reveals.h"
#include "tests/forge/forge_shell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The shell data's monster list ("MonsterData") as the roster reads it.
struct RosterFile {
  Bundle b{};
  PropertyData pd{};
  explicit RosterFile(const std::vector<std::string>& names) {
    ForgeBytes bytes = forge_shell_data(names, {});
    EXPECT_EQ(forge_bundle_open(&b, bytes), 0);
    props_bind(&pd, &b);
  }
  ~RosterFile() { bundle_close(&b); }
  PropertySet set() const { return props_find_set_by_name(&pd, "MonsterData"); }
};

std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; i++) v.push_back("Beast" + std::to_string(i));
  return v;
}

}  // namespace

TEST(Roster, LoadsNamesUpToItsCapacity) {
  struct Case {
    int monsters;
    int expected;
  } cases[] = {{0, 0}, {3, 3}, {64, 64}, {70, 64}};
  for (const Case& c : cases) {
    RosterFile file(numbered(c.monsters));
    MonsterRoster r{};
    r.flags[0] = 0x80u;
    EXPECT_EQ(roster_load(&r, file.set()), c.expected) << c.monsters;
    EXPECT_EQ(r.count, c.expected);
    if (c.expected) {
      EXPECT_STREQ(r.names[c.expected - 1], ("Beast" + std::to_string(c.expected - 1)).c_str());
    }
    EXPECT_EQ(r.flags[0], 0x80u);  // the flags are the profile's to fill
  }
  MonsterRoster r{};
  r.count = 5;
  EXPECT_EQ(roster_load(&r, PropertySet{}), 0);
  EXPECT_EQ(r.count, 0);
}

TEST(Roster, EntryWithoutNameIsSkippedByFind) {
  // "NumMonsters" 3 with the middle entry missing its name and the last one missing.
  ForgeProps fp;
  const int list = forge_props_add_set(&fp, "MonsterData");
  forge_props_float(&fp, list, "NumMonsters", 3.7f);  // whole part taken
  const int a = forge_props_add_set(&fp, "Monster0", 0);
  forge_props_string(&fp, a, "Name", "Bruntle");
  forge_props_ref(&fp, list, "Monster|Monster0", a);
  const int b = forge_props_add_set(&fp, "Monster1", 0);
  forge_props_float(&fp, b, "Jump", 1.0f);
  forge_props_ref(&fp, list, "Monster|Monster1", b);
  auto file = forge_props_open(fp);
  ASSERT_TRUE(file);
  MonsterRoster r{};
  EXPECT_EQ(roster_load(&r, props_find_set_by_name(&file->pd, "MonsterData")), 3);
  EXPECT_STREQ(r.names[0], "Bruntle");
  EXPECT_EQ(r.names[1], nullptr);
  EXPECT_EQ(r.names[2], nullptr);
  EXPECT_EQ(roster_find(&r, "bRUNTLE"), 0);
  EXPECT_EQ(roster_find(&r, "Skarn"), -1);
  EXPECT_EQ(roster_find(&r, nullptr), -1);
}

namespace {

// A roster of four monsters and a city whose "WorldData" set the test fills.
struct RevealFixture : ::testing::Test {
  RosterFile roster_file{{"Bruntle", "Skarn", "Vell", "Orox"}};
  MonsterRoster roster{};
  ForgeProps fp;
  int world = forge_props_add_set(&fp, "WorldData");
  int defs = -1;
  std::unique_ptr<ForgePropsFile> file;
  RevealState s{};

  void SetUp() override { roster_load(&roster, roster_file.set()); }
  int add_defs() { return defs = forge_reveal_defs(&fp, world); }
  PropertySet world_data() {
    file = forge_props_open(fp);
    return file ? props_find_set_by_name(&file->pd, "WorldData") : PropertySet{};
  }
  int load(std::vector<int32_t> players, int allowed = 1) {
    PropertySet data = world_data();
    return reveal_load(&s, data, allowed, (int)players.size(), players.data(), &roster);
  }
};

}  // namespace

TEST_F(RevealFixture, ChoosesTheFirstDefinitionThatApplies) {
  add_defs();
  forge_reveal_def(&fp, defs, "Bruntle", {"everyone"});      // player 0 plays it
  forge_reveal_def(&fp, defs, "Vell", {"Orox"});             // not for Bruntle's player
  forge_reveal_def(&fp, defs, "", {"everyone"});             // no monster
  forge_reveal_def(&fp, defs, "Nobody", {"everyone"});       // not in the roster
  forge_reveal_def(&fp, defs, "Skarn", {"Vell", "BRUNTLE"});  // this one
  forge_reveal_def(&fp, defs, "Orox", {"everyone"});         // one is chosen at most
  EXPECT_EQ(load({0}), 1);
  EXPECT_EQ(s.hidden_monster, 1);
  EXPECT_EQ(s.reveal_count, 0);
  EXPECT_EQ(s.available, 1);
  EXPECT_EQ(s.single_player, 1);
  EXPECT_EQ(reveal_hidden_index(&s, 1), 1);

  // Skarn already revealed: Orox, for everyone, is next.
  roster.flags[1] = ROSTER_REVEALED;
  EXPECT_EQ(load({0}), 3);
  // Two players: no walk can follow, and a monster that either plays is never chosen.
  roster.flags[1] = 0;
  EXPECT_EQ(load({0, 1}), 3);
  EXPECT_EQ(s.single_player, 0);
  EXPECT_EQ(reveal_hidden_index(&s, 2), -1);
}

TEST_F(RevealFixture, PlayersOutsideTheRosterAreNotCompared) {
  // A player whose monster the roster does not know has index -1: it names no roster entry
  // (and is not read from before the roster's names), so the hidden monster stays choosable.
  add_defs();
  forge_reveal_def(&fp, defs, "Skarn", {"everyone"});
  EXPECT_EQ(load({-1}), 1);
  EXPECT_EQ(load({-1, 64, 2}), 1);
  EXPECT_EQ(load({2, -1}), 1);
  EXPECT_EQ(load({1, -1}), -1);
}

TEST_F(RevealFixture, NothingWithoutAllowanceOrDefinitions) {
  EXPECT_EQ(load({0}), -1);  // no "MonsterRevealDef"
  EXPECT_EQ(s.hidden_monster, -1);
  EXPECT_EQ(s.reveal_count, -1);
  EXPECT_EQ(s.single_player, 1);
  add_defs();
  forge_reveal_def(&fp, defs, "Skarn", {"everyone"});
  EXPECT_EQ(load({0}, 0), -1);
  EXPECT_EQ(s.single_player, 0);
  EXPECT_EQ(reveal_load(&s, PropertySet{}, 1, 1, nullptr, &roster), -1);
  EXPECT_EQ(reveal_all_done(PropertySet{}, &roster), 1);
}

TEST_F(RevealFixture, PlacesAreReadAndOfferedPerBlock) {
  add_defs();
  forge_reveal_loc(&fp, defs, {0, 2, 1, 3});
  forge_reveal_def(&fp, defs, "Skarn", {"everyone"});
  forge_reveal_loc(&fp, defs, {1, 0, FORGE_REVEAL_MISSING, 0});
  forge_reveal_loc(&fp, defs, {0, -1, 0, 0});   // no building: never offered
  forge_reveal_loc(&fp, defs, {0, 5, 0, 1});
  forge_reveal_loc(&fp, defs, {0, 6, 0, 2});    // a fifth place is ignored
  ASSERT_EQ(load({0}), 1);
  ASSERT_EQ(s.place_count, 4);
  EXPECT_EQ(s.places[1].floor, -1);

  RevealPlace out[4];
  EXPECT_EQ(reveal_candidates(&s, 0, 1 << 30, out, 4), 2);
  EXPECT_EQ(s.candidates, 2);
  EXPECT_EQ(out[0].building, 2);
  EXPECT_EQ(out[1].building, 5);
  EXPECT_EQ(reveal_candidates(&s, 0, 1 << 30, out, 1), 1);  // the rest still count
  EXPECT_EQ(s.candidates, 2);
  EXPECT_EQ(reveal_candidates(&s, 0, 5, out, 4), 1);  // building 5 is past the limit
  EXPECT_EQ(reveal_candidates(&s, 7, 1 << 30, out, 4), 0);
  EXPECT_EQ(s.candidates, 0);
}

// A "RevealLoc|" entry whose reference leads to no set still takes a place, one of -1 values
// that no block offers, so a fifth entry after it is left out.
TEST_F(RevealFixture, APlaceWhoseSetIsMissingStillTakesItsPlace) {
  add_defs();
  forge_reveal_def(&fp, defs, "Skarn", {"everyone"});
  forge_props_raw_ref(&fp, defs, "RevealLoc|Lost", 0x7FFFFFF0u);
  for (int building = 1; building <= 4; building++) forge_reveal_loc(&fp, defs, {0, building, 0, 0});
  ASSERT_EQ(load({0}), 1);
  ASSERT_EQ(s.place_count, 4);
  EXPECT_EQ(s.places[0].block, -1);
  EXPECT_EQ(s.places[0].building, -1);
  EXPECT_EQ(s.places[0].floor, -1);
  EXPECT_EQ(s.places[0].cell, -1);
  RevealPlace out[4];
  ASSERT_EQ(reveal_candidates(&s, 0, 1 << 30, out, 4), 3);
  EXPECT_EQ(out[2].building, 3);  // building 4's place did not fit
}

// Place numbers far outside the int range saturate and NaN counts as missing (-1), with no
// undefined conversion under the sanitizers.
TEST_F(RevealFixture, PlaceNumbersSaturateAndNaNIsMissing) {
  add_defs();
  forge_reveal_def(&fp, defs, "Skarn", {"everyone"});
  const float values[4][4] = {{0, 3e9f, 3e9f, 0},
                              {0, -1e10f, -1e10f, 0},
                              {0, std::nanf(""), std::nanf(""), 0},
                              {0, -std::numeric_limits<float>::infinity(), 2.9f, 0}};
  for (const auto& v : values) forge_reveal_loc_floats(&fp, defs, v);
  ASSERT_EQ(load({0}), 1);
  ASSERT_EQ(s.place_count, 4);
  const int32_t building[4] = {INT32_MAX, INT32_MIN, -1, INT32_MIN};
  const int32_t floor[4] = {INT32_MAX, INT32_MIN, -1, 2};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(s.places[i].building, building[i]) << i;
    EXPECT_EQ(s.places[i].floor, floor[i]) << i;
  }
}

TEST_F(RevealFixture, SinglePlayerFindStartsAWalkOnce) {
  add_defs();
  forge_reveal_def(&fp, defs, "Skarn", {"everyone"});
  forge_reveal_loc(&fp, defs, {0, 0, 0, 0});
  ASSERT_EQ(load({0}), 1);
  EXPECT_EQ(reveal_all_done(world_data(), &roster), 0);

  int32_t slot = 7;
  EXPECT_EQ(reveal_mark_found(&s, 1, &roster, &slot), -1);  // nothing offered in this block
  EXPECT_EQ(slot, -1);
  RevealPlace out[4];
  ASSERT_EQ(reveal_candidates(&s, 0, 1 << 30, out, 4), 1);
  EXPECT_EQ(reveal_mark_found(&s, 1, &roster, &slot), 1);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(s.pending_slot, 1);
  EXPECT_EQ(roster.flags[1] & ROSTER_REVEALED, ROSTER_REVEALED);
  EXPECT_EQ(reveal_all_done(world_data(), &roster), 1);
  EXPECT_EQ(reveal_is_active(&s), 1);
  EXPECT_EQ(s.reveal_count, 1);
  // The found monster is no longer offered; the cool-down runs out over two block namings.
  EXPECT_EQ(reveal_candidates(&s, 0, 1 << 30, out, 4), 0);
  EXPECT_EQ(reveal_is_active(&s), 1);
  reveal_candidates(&s, 0, 1 << 30, out, 4);
  EXPECT_EQ(reveal_is_active(&s), 0);
  EXPECT_EQ(reveal_take_result(&s), 1);
  EXPECT_EQ(s.pending_slot, -1);
  EXPECT_EQ(s.last_revealed, -1);

  // A second find in the same game (after a withdrawal made it available again) clears the
  // single-player flag: no walk.
  s.candidates = 1;
  EXPECT_EQ(reveal_mark_found(&s, 1, &roster, &slot), 1);  // marked again
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(s.single_player, 0);
  EXPECT_EQ(reveal_take_result(&s), -1);
}

TEST_F(RevealFixture, TwoPlayersMarkWithoutWalk) {
  add_defs();
  forge_reveal_def(&fp, defs, "Skarn", {"everyone"});
  forge_reveal_loc(&fp, defs, {0, 0, 0, 0});
  ASSERT_EQ(load({0, 2}), 1);
  RevealPlace out[4];
  reveal_candidates(&s, 0, 1 << 30, out, 4);
  int32_t slot = 7;
  EXPECT_EQ(reveal_mark_found(&s, 2, &roster, &slot), 1);  // the answer is taken before the clear
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(s.pending_slot, -1);
  EXPECT_EQ(s.last_revealed, -1);
  EXPECT_EQ(roster.flags[1] & ROSTER_REVEALED, ROSTER_REVEALED);
}

TEST_F(RevealFixture, ContinuingAfterGameOverWithdrawsTheFind) {
  add_defs();
  forge_reveal_def(&fp, defs, "Skarn", {"everyone"});
  forge_reveal_loc(&fp, defs, {0, 0, 0, 0});
  ASSERT_EQ(load({0}), 1);
  RevealPlace out[4];
  reveal_candidates(&s, 0, 1 << 30, out, 4);
  reveal_mark_found(&s, 1, &roster, nullptr);
  EXPECT_EQ(reveal_take_pending(&s), 1);
  EXPECT_EQ(s.reveal_count, 0);
  EXPECT_EQ(reveal_is_active(&s), 0);
  EXPECT_EQ(s.pending_slot, -1);
  // The place is offered again, and a withdrawal without a pending find answers -1.
  EXPECT_EQ(reveal_candidates(&s, 0, 1 << 30, out, 4), 1);
  EXPECT_EQ(reveal_take_pending(&s), -1);
  EXPECT_EQ(s.reveal_count, 0);
}
