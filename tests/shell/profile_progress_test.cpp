/*
 * Exercises campaign progress as it moves between three copies: the stored block in the save,
 * working A and working B. A level follows a fixed order: profile_begin_level picks the start
 * block and prepares the working copies, profile_end_level records the result and tries the unlock
 * rules, and profile_campaign_advance commits to the save and picks the next city. Several tests
 * edit the saved city state by hand and then call profile_revert_progress, so that the working
 * copies start from the stored block. In city and monster flags 0x80 means unlocked, and the low
 * bits hold results or upgrades.
 */
#include "shell/profile_progress.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>

namespace {

// The roster with the five upgrade-rule monsters in place of the last five roster names.
const char* const kListWithUnlockables[30] = {
    "Bruntle", "Mossica", "Togwin",  "Plodge",   "Skerrow", "Vumble", "Zib",   "Pontu", "Hesker",  "Yarrik",
    "Tuskel",  "Fenwig",  "Quab",    "Hollet",   "Nibbs",   "Ostrel", "Mirelug", "Poltra", "Dravenby", "Silvane",
    "Glum",    "Zorrel",  "Wendock", "Wrigglet", "Mote",    "Ulma",   "Throg", "Marrowby", "Thuldrum", "Kelpin"};

// Builds a profile in game mode 2, the campaign, which the defaults select. The null city list
// keeps the seven default cities, so only the monster names change. The sync comes last because it
// copies working A over working B and gives B's four player values their campaign start of 3.
std::unique_ptr<PlayerProfile> campaign_profile() {
  std::unique_ptr<PlayerProfile> p(new PlayerProfile);
  std::memset(p.get(), 0, sizeof *p);
  profile_init_defaults(p.get());
  profile_set_lists(p.get(), kListWithUnlockables, 30, nullptr, 0);
  profile_reset(p.get(), nullptr);
  profile_sync_progress(p.get());
  return p;
}

TEST(ProfileProgress, MergeCopiesHeaderUnlessKeptAndOrsFlags) {
  ProfileProgress d{}, s{};
  d.city_slot = 3;
  d.start_block = 2;
  s.city_slot = 1;
  s.start_block = 5;
  s.monster_flags[4] = 0x81;
  s.player_values[1] = 3;
  progress_merge(&d, &s, 1);  // keep header: a lower source city leaves the destination's city and block
  EXPECT_EQ(d.city_slot, 3);
  EXPECT_EQ(d.start_block, 2);
  EXPECT_EQ(d.monster_flags[4], 0x81u);
  EXPECT_EQ(d.player_values[1], 3);
  EXPECT_EQ(d.changed, 1);

  ProfileProgress e{};
  e.city_slot = 2;
  e.start_block = 4;
  ProfileProgress t = e;
  t.start_block = 1;
  progress_merge(&e, &t, 1);  // equal city, lower source block: nothing changes
  EXPECT_EQ(e.start_block, 4);
  EXPECT_EQ(e.changed, 0);
  // Same city, but block 6 lies beyond 4, so the kept header still moves forward and changed is
  // raised.
  t.start_block = 6;
  progress_merge(&e, &t, 1);
  EXPECT_EQ(e.start_block, 6);
  EXPECT_EQ(e.changed, 1);

  ProfileProgress f{}, g{};
  g.seed_a = 9;
  g.city_slot = -1;
  // With 0 as the last argument the header is copied without comparing, so even city -1 replaces
  // 0.
  progress_merge(&f, &g, 0);
  EXPECT_EQ(f.seed_a, 9u);
  EXPECT_EQ(f.city_slot, -1);
  EXPECT_EQ(f.changed, 1);
}

TEST(ProfileProgress, BeginLevelInTheCampaign) {
  auto p = campaign_profile();
  p->saved.city_resume_blocks[2] = 3;
  p->working_b.player_values[0] = 7;
  // The block argument is 0, so the city's saved resume block, 3, decides where the level starts.
  EXPECT_EQ(profile_begin_level(p.get(), 2, 1, 0), 3);
  EXPECT_EQ(p->working_b.player_values[0], 7);  // resuming leaves the per-player values alone
  EXPECT_EQ(p->working_b.start_block, 3);
  EXPECT_EQ(p->working_a.city_slot, 2);
  EXPECT_EQ(p->working_a.night, 1);
  EXPECT_EQ(p->working_b.changed, 0);

  EXPECT_EQ(profile_begin_level(p.get(), 1, 0, 0), 0);
  // Index monster_count is one past the last monster and reads working B's level word.
  EXPECT_EQ(profile_monster_flags(p.get(), 0, p->monster_count), 132u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->working_b.player_values[i], 3);

  EXPECT_EQ(profile_begin_level(p.get(), 9, 0, 0), 0);  // a city above 7 resumes at 0
  // A nonzero block argument wins over the saved resume block, which is 0 for this city.
  EXPECT_EQ(profile_begin_level(p.get(), 1, 0, 4), 4);
  EXPECT_EQ(p->working_a.start_block, 4);

  p->game_mode = 3;
  p->working_a.city_slot = 0;
  EXPECT_EQ(profile_begin_level(p.get(), 5, 0, 0), 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->working_b.player_values[i], 0);
  EXPECT_EQ(p->working_a.city_slot, 0);  // no merge outside the campaign
  // The reset acts only at start block 0: at block 1 the 5 survives, at block 0 it becomes 0, the
  // starting value outside the campaign.
  p->working_b.player_values[2] = 5;
  p->working_b.start_block = 1;
  profile_reset_player_values(p.get());
  EXPECT_EQ(p->working_b.player_values[2], 5);
  p->working_b.start_block = 0;
  profile_reset_player_values(p.get());
  EXPECT_EQ(p->working_b.player_values[2], 0);
}

// The monsters counted here have all five low bits set, and 0x1F counts the same as 0x9F, so the
// unlock bit plays no part. The count is compared for equality: 3 opens slot 24 and 6 opens slot
// 25, while 2 and 4 open nothing.
TEST(ProfileProgress, UpgradeRuleFiresOnlyOnExactCounts) {
  auto p = campaign_profile();
  profile_begin_level(p.get(), 0, 0, 0);
  ProfileProgress* b = &p->working_b;
  b->monster_flags[0] = 0x9F;
  b->monster_flags[1] = 0x9F;
  EXPECT_EQ(profile_end_level(p.get(), 0, 0, 0, 0), 0);  // two upgraded: no row
  EXPECT_EQ(b->monster_flags[24] & 0x80, 0u);
  b->monster_flags[2] = 0x1F;
  profile_end_level(p.get(), 0, 0, 0, 0);
  EXPECT_EQ(b->monster_flags[24] & 0x80, 0x80u);  // "Mote"
  EXPECT_EQ(p->working_a.monster_flags[24] & 0x80, 0x80u);
  EXPECT_EQ(profile_unlock_by_upgrades(p.get()), -1);  // already unlocked

  auto q = campaign_profile();
  for (int i = 0; i < 4; i++) q->working_b.monster_flags[i] = 0x1F;  // jumps from 2 to 4
  EXPECT_EQ(profile_unlock_by_upgrades(q.get()), -1);
  // Passed counts are not caught up: slot 24 is still locked at six, yet the answer is 25.
  q->working_b.monster_flags[4] = 0x1F;
  q->working_b.monster_flags[5] = 0x1F;
  EXPECT_EQ(profile_unlock_by_upgrades(q.get()), 25);  // six: "Ulma"
}

// A city with 0x8F is unlocked and has all four result bits. profile_end_level returns 1 when this
// rule opens slot 29, and 0 when it does not.
TEST(ProfileProgress, SecretRuleNeedsEveryCityWithAllResults) {
  auto p = campaign_profile();
  for (int i = 0; i < 7; i++) p->saved.city_flags[i] = 0x8F;
  p->saved.city_flags[3] = 0x87;  // the current city counts as having bit 3
  profile_begin_level(p.get(), 3, 0, 0);
  p->working_b.monster_flags[0] = 0;  // no upgrade rule
  EXPECT_EQ(profile_end_level(p.get(), 0x0F, 12, 0, 1), 1);
  EXPECT_EQ(p->working_b.monster_flags[29] & 0x80, 0x80u);
  EXPECT_EQ(p->level_complete, 1);  // the level's end still completes after the secret rule
  EXPECT_EQ(p->working_a.level_word, 0x0Fu);
  EXPECT_EQ(p->working_a.level_value, 12);

  auto q = campaign_profile();
  for (int i = 0; i < 7; i++) q->saved.city_flags[i] = 0x8F;
  // City 5 is not the one being played, so its missing bit 3 (0x87 against 0x8F) blocks the rule.
  q->saved.city_flags[5] = 0x87;
  profile_begin_level(q.get(), 3, 0, 0);
  EXPECT_EQ(profile_end_level(q.get(), 0x0F, 0, 0, 1), 0);
}

TEST(ProfileProgress, CompletingTheLastOpenCityUnlocksByCityRules) {
  auto p = campaign_profile();
  for (int i = 0; i < 7; i++) p->saved.city_flags[i] = 0x83;
  p->saved.city_flags[4] = 0x80;  // the last unfinished city
  p->saved.city_resume_blocks[4] = 2;
  profile_revert_progress(p.get());
  profile_begin_level(p.get(), 4, 0, 0);
  EXPECT_EQ(p->working_b.start_block, 2);
  // The level word is ORed into the city's flags on commit: 0x80 | 0x07 gives 0x87.
  profile_end_level(p.get(), 0x07, 0, 2, 1);
  profile_campaign_advance(p.get());
  EXPECT_EQ(p->saved.city_flags[4], 0x87u);
  // The block 2 passed to profile_end_level is dropped because the level was completed.
  EXPECT_EQ(p->saved.city_resume_blocks[4], 0);
  EXPECT_EQ(p->last_completed_city, 4);
  EXPECT_EQ(p->working_a.city_slot, 5);  // every city complete: the one after it
  EXPECT_EQ(p->saved.stored.city_slot, 5);
  // AND of all flags is 0x83: "Marrowby" (bit 1) only.
  EXPECT_EQ(p->saved.stored.monster_flags[27] & 0x80, 0x80u);
  EXPECT_EQ(p->working_a.monster_flags[27] & 0x80, 0x80u);
  EXPECT_EQ(p->saved.stored.monster_flags[28] & 0x80, 0u);
  EXPECT_EQ(p->saved.dirty, 1);
  EXPECT_EQ(std::memcmp(&p->working_b, &p->working_a, sizeof(ProfileProgress)), 0);

  // The last city of the list wraps to the first.
  auto q = campaign_profile();
  for (int i = 0; i < 7; i++) q->saved.city_flags[i] = 0x8F;
  q->saved.city_flags[6] = 0x80;
  profile_revert_progress(q.get());
  profile_begin_level(q.get(), 6, 0, 0);
  // 0x80 | 0x0F brings city 6 to the 0x8F of the others, so all four result bits survive the AND.
  profile_end_level(q.get(), 0x0F, 0, 0, 1);
  profile_campaign_advance(q.get());
  EXPECT_EQ(q->working_a.city_slot, 0);
  EXPECT_EQ(q->saved.stored.monster_flags[29] & 0x80, 0x80u);  // all four bits: "Kelpin"
}

TEST(ProfileProgress, NextCityIsTheFirstUnfinishedOne) {
  auto p = campaign_profile();
  profile_revert_progress(p.get());
  profile_begin_level(p.get(), 0, 0, 0);
  profile_end_level(p.get(), 0x01, 0, 0, 1);
  profile_campaign_advance(p.get());
  EXPECT_EQ(p->saved.city_flags[0], 0x81u);
  EXPECT_EQ(p->working_a.city_slot, 1);
  // Advancing also unlocks the chosen city, whose flags were 0 by default.
  EXPECT_EQ(p->saved.city_flags[1], 0x80u);
  EXPECT_EQ(p->saved.stored.city_slot, 1);
  EXPECT_EQ(profile_needs_save(p.get()), 1);
}

TEST(ProfileProgress, UnfinishedLevelStoresItsResumeBlock) {
  auto p = campaign_profile();
  p->saved.city_flags[1] = 0x80;
  profile_revert_progress(p.get());
  EXPECT_EQ(profile_begin_level(p.get(), 1, 0, 2), 2);
  // The last argument 0 marks the level unfinished, so block 3 is kept for resuming. The 2 given
  // at the start only chose where this run began.
  profile_end_level(p.get(), 0x08, 0, 3, 0);
  profile_campaign_advance(p.get());
  EXPECT_EQ(p->saved.city_resume_blocks[1], 3);
  EXPECT_EQ(p->saved.city_flags[1], 0x88u);  // bit 3 of the level word carried over
  EXPECT_EQ(p->saved.dirty, 1);

  // A completed city resumes at block 0 after an unfinished level.
  auto q = campaign_profile();
  q->saved.city_flags[2] = 0x81;
  q->saved.city_resume_blocks[2] = 4;
  profile_revert_progress(q.get());
  profile_begin_level(q.get(), 2, 0, 2);
  profile_end_level(q.get(), 0, 0, 3, 0);
  profile_campaign_advance(q.get());
  EXPECT_EQ(q->saved.city_resume_blocks[2], 0);

  // Outside the campaign nothing is committed.
  auto r = campaign_profile();
  r->game_mode = 4;
  // Both marks are raised by hand, leaving mode 4 as the reason that nothing is committed.
  r->working_a.changed = 1;
  r->level_complete = 1;
  profile_campaign_advance(r.get());
  EXPECT_EQ(r->saved.dirty, 0);
}

TEST(ProfileProgress, SyncAndRevertSetPlayerValues) {
  auto p = campaign_profile();
  p->working_a.seed_a = 77;
  p->working_b.changed = 0;
  profile_sync_progress(p.get());
  EXPECT_EQ(p->working_b.seed_a, 77u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->working_b.player_values[i], 3);
  // Revert reloads working A from the stored block, so 77 gives way to the default seed. The
  // campaign value 3 goes into working B alone, and A keeps the stored 0.
  profile_revert_progress(p.get());
  EXPECT_EQ(p->working_a.seed_a, 0xA0A0A0A0u);
  EXPECT_EQ(p->working_a.player_values[0], 0);
  EXPECT_EQ(p->working_b.player_values[0], 3);
  EXPECT_EQ(p->working_b.changed, 1);
  p->saved.dirty = 1;
  p->saved.stored.changed = 1;
  profile_mark_saved(p.get());
  EXPECT_EQ(profile_needs_save(p.get()), 0);
}

}  // namespace
