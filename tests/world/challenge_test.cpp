/*
 * Checks the challenge rules and the upgrade pick-up against property data forged in memory, with
 * no game files. ChallengeWriter builds a block and its definition, Loaded opens that data and
 * runs the real loader on it, and the tests then feed events or time steps into the loaded
 * challenge and compare what comes back. Order matters: extra properties go into the writer before
 * Loaded is built, events are counted before the finish, and an upgrade is offered, waited for and
 * taken in that sequence.
 */
#include "world/challenge.h"
#include "world/powerup.h"

#include "data/bundle.h"
#include "data/props.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_props_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct GoalSpec {
  int required;  // 0: the goal has no "Required"
  std::vector<std::string> names;
  std::string key = "Goal";  // the list element's key in the "ChallengeDef"
};

// A block definition "Block" with a "ChallengeDef" of the given goals and upgrade offers
// (upgrade name, monster) under the offers' key.
struct ChallengeWriter {
  // Left open to the tests, which add further properties and sets to it through the indices below.
  ForgeProps fp;
  int block = -1, def = -1;
  ChallengeWriter(const std::vector<GoalSpec>& goals,
                  const std::vector<std::pair<std::string, std::string>>& offers = {},
                  const std::string& offer_key = "Upgrade") {
    block = forge_props_add_set(&fp, "Block");
    def = forge_props_add_set(&fp, "Def", 0);
    forge_props_ref(&fp, block, "ChallengeDef", def);
    forge_props_string(&fp, def, "Name", "Wreck them");
    // Runs on through the offers too, so set names never clash: two goals and one offer give
    // Goal0, Goal1 and Offer2.
    int i = 0;
    for (const GoalSpec& g : goals) {
      int s = forge_props_add_set(&fp, "Goal" + std::to_string(i++), 0);
      // Only 0 leaves the property out; a negative count such as -3 is written, since it means
      // "fewer than 3".
      if (g.required) forge_props_int(&fp, s, "Required", g.required);
      for (const std::string& n : g.names) forge_props_string(&fp, s, "Target", n, FORGE_PROP_LIST_ELEMENT);
      forge_props_ref(&fp, def, g.key.c_str(), s, FORGE_PROP_LIST_ELEMENT);
    }
    for (const auto& o : offers) {
      int s = forge_props_add_set(&fp, "Offer" + std::to_string(i++), 0);
      forge_props_string(&fp, s, "Upgrade", o.first);
      forge_props_string(&fp, s, "Monster", o.second);
      forge_props_ref(&fp, def, offer_key.c_str(), s, FORGE_PROP_LIST_ELEMENT);
    }
  }
};

struct Loaded {
  std::unique_ptr<ForgePropsFile> props;
  Challenge c;
  int goals;
  // The defaults are a Campaign game (mode 2) played by Rex with no upgrade owned. Everything is
  // loaded in the constructor, so whatever the writer gains afterwards does not reach the
  // challenge.
  Loaded(const ChallengeWriter& w, int mode = 2, int owned = 0, const char* monster = "Rex") {
    props = forge_props_open(w.fp);
    challenge_reset(&c);
    goals = challenge_load(&c, props_find_set_by_name(&props->pd, "Block"), PropertySet{}, mode, 0, monster, owned);
  }
};

}  // namespace

TEST(Challenge, GoalsCountAndFinish) {
  struct Case {
    const char* what;
    std::vector<GoalSpec> goals;
    std::vector<std::pair<const char*, int>> events;  // name (null: none), points
    float time_left;
    // Without goals the expected values are special: -1 required, finished 1 and met -1, so
    // "nothing to meet" differs from a goal that failed (0).
    int goal_count, total_required, total_progress, finished, met;
  } cases[] = {
      {"two goals met", {{2, {"Car", "Tank"}}, {1, {"Person"}}}, {{"car", 0}, {"TANK", 0}, {"Person", 0}}, 0, 2, 3, 3, 1, 1},
      {"one short", {{2, {"Car"}}}, {{"Car", 0}}, 0, 1, 2, 1, 0, 0},
      {"fewer than 3: 2 counted", {{-3, {"Person"}}}, {{"Person", 0}, {"Person", 0}}, 0, 1, -3, 2, 1, 1},
      {"fewer than 3: 3 counted", {{-3, {"Person"}}}, {{"Person", 0}, {"Person", 0}, {"Person", 0}}, 0, 1, -3, 3, 0, 0},
      {"a name listed twice counts once", {{5, {"Car", "car"}}}, {{"Car", 0}}, 0, 1, 5, 1, 0, 0},
      {"score collects every event's points", {{100, {"Score"}}}, {{"", 60}, {"Car", 50}}, 0, 1, 100, 110, 1, 1},
      {"clock adds whole seconds", {{12, {"Clock"}}}, {}, 12.9f, 1, 12, 12, 1, 1},
      {"goals without Required are skipped", {{0, {"Car"}}, {1, {"Tank"}}}, {{"Tank", 0}}, 0, 1, 1, 1, 1, 1},
      {"no goals", {}, {}, 0, 0, -1, 0, 1, -1},
      {"four goals at most", {{1, {"A"}}, {1, {"B"}}, {1, {"C"}}, {1, {"D"}}, {1, {"E"}}}, {}, 0, 4, 4, 0, 0, 0},
      {"keys beginning with the four letters of Goal", {{1, {"A"}, "goals"}, {2, {"B"}, "GOAL2"}, {4, {"C"}, "Goa"}},
       {{"A", 0}}, 0, 2, 3, 1, 0, 0},
      // Counts and totals that would pass the whole numbers' range stay at its end.
      {"score past the largest whole number", {{100, {"Score"}}}, {{"", INT32_MAX}, {"", 5}}, 0, 1, 100, INT32_MAX, 1, 1},
      {"score below the lowest", {{100, {"Score"}}}, {{"", INT32_MIN}, {"", -5}}, 0, 1, 100, INT32_MIN, 0, 0},
      {"a count after the largest score", {{100, {"Score", "Car"}}}, {{"", INT32_MAX}, {"Car", 0}}, 0, 1, 100, INT32_MAX, 1, 1},
      // Two goals held at the largest whole number the data gives add within the int range.
      {"required at the largest and progress summed past it", {{INT32_MAX, {"Score"}}, {INT32_MAX, {"Score"}}},
       {{"", INT32_MAX}}, 0, 2, 2 * WHOLE_DATA_MAX, INT32_MAX, 1, 1},
      {"clock after the largest", {{1, {"Clock", "Score"}}}, {{"", INT32_MAX}}, 30.0f, 1, 1, INT32_MAX, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChallengeWriter w(c.goals);
    Loaded l(w);
    EXPECT_EQ(l.goals, c.goal_count);
    // A listed name adds one per event whatever its points, while a "Score" goal adds the points
    // even when the name is empty: 60 and then 50 make 110.
    for (const auto& e : c.events) challenge_count_event(&l.c, e.first, e.second);
    EXPECT_EQ(challenge_total_required(&l.c), c.total_required);
    // Has to run before the progress is read, because the finish is what credits the clock: 12.9
    // seconds left add 12, just enough for a goal of 12.
    EXPECT_EQ(challenge_finish(&l.c, 2, c.time_left), c.finished);
    EXPECT_EQ(challenge_total_progress(&l.c), c.total_progress);
    EXPECT_EQ(challenge_met(&l.c), c.met);
  }
}

TEST(Challenge, CountsInEveryGoalThatListsTheName) {
  ChallengeWriter w({{2, {"Car"}}, {3, {"Car", "Bus"}}});
  Loaded l(w);
  // The result is the number of goals that took the event, here both, and the case of the name
  // does not matter.
  EXPECT_EQ(challenge_count_event(&l.c, "car", 0), 2);
  EXPECT_EQ(challenge_names_target(&l.c, "BUS"), 1);
  EXPECT_EQ(challenge_names_target(&l.c, "Tank"), 0);
  EXPECT_EQ(challenge_names_target(&l.c, nullptr), 0);
  // Only Campaign reads the goals (and the clock credit is Campaign's alone).
  Loaded king(w, 3);
  EXPECT_EQ(king.goals, 0);
  // The definition does have a "Name", so null shows that the load in this mode leaves the text
  // alone as well as the goals.
  EXPECT_EQ(king.c.name, nullptr);
}

TEST(Challenge, DescriptionAndIconScale) {
  ChallengeWriter w({{4, {"Car"}}});
  forge_props_string(&w.fp, w.def, "Icon", "icon_car");
  forge_props_int(&w.fp, w.def, "Scale", 3);  // an integer: not taken
  forge_props_float(&w.fp, w.def, "PauseScale", 0.5f);
  forge_props_float(&w.fp, w.def, "ShiftX", 12.0f);
  forge_props_int(&w.fp, w.def, "Points", 750);
  Loaded l(w);
  ChallengeInfo info;
  EXPECT_EQ(challenge_describe(&l.c, 1, &info), 4);
  EXPECT_EQ(info.boss, 1);
  EXPECT_STREQ(info.name, "Wreck them");
  EXPECT_STREQ(info.icon, "icon_car");
  // Still 0 because "Scale" was written as an integer, and the value is not converted.
  EXPECT_FLOAT_EQ(info.icon_scale, 0.0f);
  EXPECT_FLOAT_EQ(info.shift_x, 12.0f);
  // Passing 1 selects "PauseScale", which is why this gives 0.5 although the plain scale is 0.
  EXPECT_FLOAT_EQ(challenge_icon_scale(&l.c, 1), 0.5f);
  EXPECT_EQ(challenge_bonus_points(&l.c), 750);

  Challenge none;
  challenge_reset(&none);
  EXPECT_EQ(challenge_bonus_points(&none), CHALLENGE_DEFAULT_POINTS);
  // The same info was filled by the first description, so the null name and empty icon below prove
  // that old values are overwritten even when there is nothing to describe.
  EXPECT_EQ(challenge_describe(&none, 0, &info), -1);
  EXPECT_EQ(info.name, nullptr);
  EXPECT_STREQ(info.icon, "");
}

TEST(Challenge, UpgradeOffer) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> offers;
    int owned, want;
    // Last and with a default, so that only the rows about the key itself need to give it.
    const char* key = "Upgrade";
  } cases[] = {
      {"offered", {{"DoubleJump", "rex"}}, 0, UPGRADE_DOUBLE_JUMP},
      {"for another monster", {{"DoubleJump", "Kong"}}, 0, 0},
      {"already owned", {{"DoubleJump", "Rex"}}, UPGRADE_DOUBLE_JUMP, 0},
      {"a later entry replaces", {{"DoubleJump", "Rex"}, {"SuperJump", "Rex"}}, 0, UPGRADE_SUPER_JUMP},
      {"an unknown name", {{"Flying", "Rex"}}, 0, 0},
      {"a key beginning with the seven letters of Upgrade", {{"DoubleJump", "Rex"}}, 0, UPGRADE_DOUBLE_JUMP, "upgrades"},
      {"a key shorter than Upgrade", {{"DoubleJump", "Rex"}}, 0, 0, "Upgrad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChallengeWriter w({{1, {"Car"}}}, c.offers, c.key);
    Loaded l(w, 2, c.owned);
    // No event has been counted, so the offer is settled by the load alone, from the monster, the
    // owned upgrades and the last matching entry; the goal's progress plays no part yet.
    EXPECT_EQ(l.c.offered_upgrade, c.want);
  }
  EXPECT_STREQ(upgrade_name(UPGRADE_JUMP_SMASH), "JumpSmash");
  // 3 is not turned into "Upgrade3": the number in the key falls back to 0, whereas the super jump
  // below carries its own 16.
  EXPECT_STREQ(upgrade_text_key(3), "Upgrade0");
  EXPECT_STREQ(upgrade_hint_key(UPGRADE_SUPER_JUMP), "Inst_Upgrade16");
}

TEST(Powerup, AppearsAfterItsDelayAndIsTakenOnTouch) {
  ChallengeWriter w({{1, {"Car"}}}, {{"RoarAttack", "Rex"}});
  ForgeProps& fp = w.fp;
  int settings = forge_props_add_set(&fp, "MonsterUpgrade");
  forge_props_float(&fp, settings, "PosX", 2.0f);
  forge_props_float(&fp, settings, "PosZ", 3.0f);
  forge_props_float(&fp, settings, "UpgradeDelay", 1.0f);
  int colour = forge_props_add_set(&fp, "Colour", 0);
  forge_props_ref(&fp, settings, "Color|TextColor", colour);
  // The four channels are list elements in order, given as 0 to 255 and scaled to 0 to 1 on
  // loading, so 128 becomes about 0.502.
  for (int v : {255, 128, 0, 64}) forge_props_int(&fp, colour, "c", v, FORGE_PROP_LIST_ELEMENT);
  Loaded l(w);
  // Comes after the challenge load inside Loaded, whose reset would otherwise come later and undo
  // it.
  upgrade_load(&l.c, props_find_set_by_name(&l.props->pd, "MonsterUpgrade"));
  EXPECT_FLOAT_EQ(l.c.position[1], 0.0f);  // no "PosY": 0, not the reset value
  EXPECT_STREQ(l.c.text_key, "");
  EXPECT_FLOAT_EQ(l.c.text_colour[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(l.c.text_colour[3], 64.0f / 255.0f);

  // Not on offer while the goal is open.
  EXPECT_EQ(upgrade_update(&l.c, 0.1f), 0);
  challenge_count_event(&l.c, "Car", 0);
  // The first update after the goal is met announces the offer, and its own 0.25 seconds already
  // count towards the delay.
  EXPECT_EQ(upgrade_update(&l.c, 0.25f), UPGRADE_ON_OFFER);
  EXPECT_EQ(l.c.state, 1);
  // The x distance is 1.5, equal to the two radii together, so this pins down that touching
  // exactly at the limit counts.
  const Vec3 at{2.0f + 1.5f, 0.0f, 3.0f};  // exactly radius 0.5 + collision radius 1.0 away
  int32_t owned = 0;
  EXPECT_EQ(upgrade_try_take(&l.c, at, 0.5f, &owned), 0);  // still within its delay
  // Three more quarters bring the total to 0.25 + 0.75 = 1.0, exactly the "UpgradeDelay". Quarters
  // add up without rounding, so the limit is hit precisely.
  for (int i = 0; i < 3; i++) EXPECT_EQ(upgrade_update(&l.c, 0.25f), 0);
  const Vec3 far{10.0f, 0.0f, 3.0f};
  // The delay is over by now, so only the distance of 8 can refuse this one.
  EXPECT_EQ(upgrade_try_take(&l.c, far, 0.5f, &owned), 0);
  EXPECT_EQ(upgrade_try_take(&l.c, at, 0.5f, &owned), UPGRADE_ROAR_ATTACK);
  EXPECT_EQ(owned, UPGRADE_ROAR_ATTACK);
  // Same place and same radius as the successful take: an upgrade can be taken only once.
  EXPECT_EQ(upgrade_try_take(&l.c, at, 0.5f, &owned), 0);
  EXPECT_EQ(upgrade_update(&l.c, 0.5f), 0);
  // The banner falls due after more than 0.5 and at most 1.0 seconds from the take, and is
  // reported by a single update; the next one returns 0 again.
  EXPECT_EQ(upgrade_update(&l.c, 0.5f), UPGRADE_BANNER_DUE);
  EXPECT_EQ(upgrade_update(&l.c, 0.5f), 0);
}
