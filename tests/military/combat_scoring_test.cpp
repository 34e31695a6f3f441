// Combat scoring: building damage events priced from the template's "Scoring" set with the
// storey runs and their cues, every building of a block with its own run, and awards read
// from property sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "military/combat_scoring.h"
#include "tests/military/units_fixture.h"

namespace {

// The buffer starts at full capacity so the call can write directly into it, then shrinks to the
// returned count. Draining also empties the queue, so a later call sees only the events queued
// after this one.
std::vector<UnitEvent> drain(Units* units) {
  std::vector<UnitEvent> out(UNIT_EVENT_CAPACITY);
  out.resize((size_t)units_drain_events(units, out.data(), UNIT_EVENT_CAPACITY));
  return out;
}

// The sample's rules with a step of 400 for "Bruntle", Building "Base" 10, the cells by level
// 1, 2, 3, 4 and "Floating" 500.
ForgeScoring rules() {
  // The values not overridden here come from the sample and explain the numbers below: 600 for a
  // first storey, 250 as the default MultiFloor step, and 10, 25 and 50 for window levels 1 to 3.
  ForgeScoring s = forge_sample_scoring();
  // This replaces the whole list, so a name other than "Bruntle" falls back to the 250 step.
  s.multi_by_name = {{"Bruntle", 400.0f}};
  s.building_base = 10.0f;
  // Index 0 is the value of an undamaged or unknown cell. Level 0 is therefore worth 1 and level 3
  // is worth 4, which makes each kind of cell visible in a collapse total.
  for (int k = 0; k < 4; k++) s.building_levels[k] = (float)(k + 1);
  s.floating = 500.0f;
  return s;
}

// The property sets must be added before open(), because set() looks them up by name in the opened
// data. "Plain" has no scoring, for the test of a template that cannot score.
struct Scoring : UnitsFixture {
  Scoring() : UnitsFixture(false) {
    const int tower = forge_props_add_set(&fp, "Tower");
    forge_building_scoring(&fp, tower, "TowerScoring", rules());
    forge_props_add_set(&fp, "Plain");
    open();
  }
  // The front is fixed at 6 columns by 5 storeys, so a collapse starts from 30 x 10 = 300. With
  // the default empty levels the cells add nothing, although a listed cell of level 0 would add 1.
  float score(int kind, unsigned level = 0, int player = 0, unsigned building = 0, const char* name = nullptr,
              const float* at = nullptr, const std::vector<uint8_t>& levels = {}) {
    return units_score_building(units, player, building, set("Tower"), kind, level, name, 6, 5, levels.data(),
                                (int)levels.size(), at);
  }
};

// These values are passed as the kind argument, so they have to match the numbers
// units_score_building tells apart.
enum { WINDOW = 0, STOREY = 1, COLLAPSE = 2 };

// The steps of one case share a building and a player, so their order matters: what a hit is worth
// depends on the hits before it.
TEST(CombatScoring, StoreyRunsWindowsAndCollapseBonuses) {
  struct Step {
    int kind;
    unsigned level;
    float points;
    const char* cue;  // the voice cue queued before the score, or null
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const std::vector<uint8_t> no_levels;
  // A second storey pays the step once and a third pays it twice: 600, 250, then 2 x 250 = 500.
  // After the two windows the run starts over at 600. The bonus of a collapse depends on the
  // length of the run it ends.
  const Case cases[] = {
      {"a run of three storeys, then windows",
       {{STOREY, 0, 600, nullptr},
        {STOREY, 0, 250, "v_combo"},
        {STOREY, 0, 500, nullptr},
        {WINDOW, 2, 0, nullptr},  // the window right after a storey is not scored
        {WINDOW, 2, 25, nullptr},
        {STOREY, 0, 600, nullptr}}},
      {"collapse after one storey: Floor's bonus",
       {{STOREY, 0, 600, nullptr}, {COLLAPSE, 0, 300 + 300, "v_super"}}},
      {"collapse after two storeys: MultiFloor's bonus",
       {{STOREY, 0, 600, nullptr}, {STOREY, 0, 250, "v_combo"}, {COLLAPSE, 0, 300 + 800, "v_super"}}},
      {"collapse after a window: no bonus", {{WINDOW, 3, 50, nullptr}, {COLLAPSE, 0, 300, nullptr}}},
      {"window levels", {{WINDOW, 1, 10, nullptr}, {WINDOW, 0, 0, nullptr}, {WINDOW, 7, 0, nullptr}}},
  };
  for (const Case& c : cases) {
    // A new fixture for each case starts with no run, no queued events and zero statistics, which
    // the totals below depend on.
    Scoring t;
    float total = 0.0f;
    for (const Step& s : c.steps) {
      const float at[3] = {1, 2, 3};
      EXPECT_EQ(t.score(s.kind, s.level, 0, 0, nullptr, at), s.points) << c.what;
      total += s.points;
      const std::vector<UnitEvent> events = drain(t.units);
      size_t k = 0;
      if (s.cue) {
        // This has to be an assert: without a first event the reads of events[0] would go past the
        // end of the vector.
        ASSERT_GE(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].kind, UNIT_EVENT_SOUND);
        EXPECT_STREQ(events[0].name, s.cue);
        EXPECT_EQ(events[0].param, 1);
        EXPECT_EQ(events[0].unit, -1);
        EXPECT_EQ(events[0].position.y, 2.0f);
        k = 1;
      }
      // A hit worth nothing queues no score event at all, not one with value 0, so the queue holds
      // just the cue, if there is one.
      if (s.points == 0.0f) {
        EXPECT_EQ(events.size(), k) << c.what;
        continue;
      }
      // The size is a lower bound because a popup can follow the score. A storey of 600 reaches
      // the "Floating" value of 500 and a position is given, so it queues one.
      ASSERT_GT(events.size(), k) << c.what;
      EXPECT_EQ(events[k].kind, UNIT_EVENT_SCORE);
      EXPECT_EQ(events[k].monster, 0);
      EXPECT_EQ(events[k].param, 0);
      EXPECT_EQ(events[k].name, nullptr);
      EXPECT_EQ(events[k].value, s.points);
    }
    // Building points go to category 0 and to the total alike. The first case adds up to 600 + 250
    // + 500 + 0 + 25 + 600 = 1975, and whole numbers this small are exact in a float.
    const PlayerCombatStats* stats = units_player_stats(t.units, 0);
    EXPECT_EQ(stats->points[0], total) << c.what;
    EXPECT_EQ(stats->points[SCORE_TOTAL], total) << c.what;
  }
}

// The engine is called directly because the helper fixes the front at 6 x 5. The sum is 200 + 1 +
// 4 + 1 + 34 = 240.
TEST(CombatScoring, CollapsePricesEveryFrontCell) {
  Scoring t;
  // 4 columns x 5 storeys at Base 10, and the 20 cells' values by level.
  std::vector<uint8_t> levels(20, 1);
  levels[0] = 0;
  levels[1] = 3;
  levels[2] = 9;  // outside 1..3 counts as "None"
  const float points = units_score_building(t.units, 0, 0, t.set("Tower"), COLLAPSE, 0, nullptr, 4, 5,
                                            levels.data(), (int)levels.size(), nullptr);
  EXPECT_EQ(points, 200.0f + 1.0f + 4.0f + 1.0f + 17 * 2.0f);
}

// The name selects the step but not the first storey, which stays at 600. "Bruntle" then gets 400
// and 2 x 400 = 800.
TEST(CombatScoring, MultiFloorStepByMonsterName) {
  Scoring t;
  EXPECT_EQ(t.score(STOREY, 0, 0, 0, "Bruntle"), 600.0f);
  EXPECT_EQ(t.score(STOREY, 0, 0, 0, "Bruntle"), 400.0f);
  EXPECT_EQ(t.score(STOREY, 0, 0, 0, "Bruntle"), 800.0f);
  // Another building is used so that "Mossica" starts a fresh run instead of continuing the one on
  // building 0.
  EXPECT_EQ(t.score(STOREY, 0, 0, 1, "Mossica"), 600.0f);
  EXPECT_EQ(t.score(STOREY, 0, 0, 1, "Mossica"), 250.0f);
}

TEST(CombatScoring, WithoutScoringOrFromNobody) {
  Scoring t;
  EXPECT_EQ(t.score(STOREY), 600.0f);
  // The events of the first storey are removed here, otherwise the check for an empty queue below
  // would find them.
  drain(t.units);
  // A template without "Scoring": nothing scores and the run is left as it was.
  EXPECT_EQ(units_score_building(t.units, 0, 0, t.set("Plain"), WINDOW, 2, nullptr, 6, 5, nullptr, 0, nullptr), 0.0f);
  EXPECT_TRUE(drain(t.units).empty());
  // 250 instead of 600 proves the run survived, since both templates were scored on the same
  // building index 0.
  EXPECT_EQ(t.score(STOREY), 250.0f);
  // A hit by nobody clears the run.
  EXPECT_EQ(t.score(STOREY, 0, -1), 0.0f);
  EXPECT_EQ(t.score(STOREY), 600.0f);
}

// Every building of a block keeps its own run, beyond the first 64 too.
TEST(CombatScoring, EveryBuildingHasItsSlot) {
  Scoring t;
  // 63, 64 and 65 lie around the boundary. If indices wrapped at 64, building 64 would share the
  // run of building 0 and its first storey would not pay 600.
  for (unsigned b : {0u, 63u, 64u, 65u, 300u}) {
    EXPECT_EQ(t.score(STOREY, 0, 0, b), 600.0f) << b;
    EXPECT_EQ(t.score(STOREY, 0, 0, b), 250.0f) << b;
  }
  // Building 65 was last hit on a storey, so its next window is skipped and the one after pays.
  // Building 64 is not affected: its third storey still pays 2 x 250.
  EXPECT_EQ(t.score(WINDOW, 1, 0, 65), 0.0f);
  EXPECT_EQ(t.score(WINDOW, 1, 0, 65), 10.0f);
  EXPECT_EQ(t.score(STOREY, 0, 0, 64), 500.0f);
  // The reset drops the runs: building 300 had two storeys and would otherwise get 500 here.
  units_reset(t.units);
  EXPECT_EQ(t.score(STOREY, 0, 0, 300), 600.0f);
  // Valid indices end one below this constant, so this first index past the slots scores nothing.
  EXPECT_EQ(t.score(STOREY, 0, 0, BUILDING_SCORE_SLOTS_MAX), 0.0f);
}

TEST(CombatScoring, PopupsAndPlayersBeyondFour) {
  struct Case {
    const char* what;
    int player;
    int kind;
    std::vector<uint8_t> levels;  // collapse: 6 x 5 cells of these
    bool given_position;
    int score_events, popups;
    int popup_param;
  };
  // Thirty cells of level 0, each worth 1.
  const std::vector<uint8_t> worth_330(30, 0);
  const Case cases[] = {
      {"a collapse of 300 + 30 x 1 = 330: below Floating", 0, COLLAPSE, worth_330, true, 1, 0, 0},
      {"a storey of 600: popup", 0, STOREY, {}, true, 1, 1, 0},
      {"without a position: no popup", 0, STOREY, {}, false, 1, 0, 0},
      {"player 4: popup but no score", 4, STOREY, {}, true, 0, 1, 0},
  };
  for (const Case& c : cases) {
    Scoring t;
    const float at[3] = {5, 6, 7};
    t.score(c.kind, 0, c.player, 0, nullptr, c.given_position ? at : nullptr, c.levels);
    int scores = 0, popups = 0;
    for (const UnitEvent& e : drain(t.units)) {
      if (e.kind == UNIT_EVENT_SCORE) scores++;
      if (e.kind != UNIT_EVENT_SCORE_POPUP) continue;
      popups++;
      EXPECT_EQ(e.param, c.popup_param);
      // The popup carries the given point in its offset, not in its position, whose y stays 1
      // whatever the point is.
      EXPECT_EQ(e.offset.y, 6.0f);
      EXPECT_EQ(e.position.y, 1.0f);
      EXPECT_EQ(e.monster, c.player);
    }
    EXPECT_EQ(scores, c.score_events) << c.what;
    EXPECT_EQ(popups, c.popups) << c.what;
    // For player 4 the index never matches, so this also checks that the hit was not counted for
    // one of the real players.
    for (int p = 0; p < UNITS_PLAYERS; p++)
      EXPECT_EQ(units_player_stats(t.units, p)->counts[0], p == c.player ? 1 : 0) << c.what;
  }
}

// The threshold is inclusive: 499 gives no popup and 500 does. The level list is shorter than the
// 400 cells of the front, and the unlisted cells add nothing beyond the base.
TEST(CombatScoring, FloatingThresholdOfACollapse) {
  UnitsFixture f(false);
  ForgeScoring s;
  s.building_base = 1.0f;
  s.building_levels[1] = 1.0f;
  s.floating = 500.0f;
  const int tmpl = forge_props_add_set(&f.fp, "Block");
  forge_building_scoring(&f.fp, tmpl, "BlockScoring", s);
  f.open();
  const float at[3] = {0, 0, 0};
  // The loop value is also the building index, so the second collapse has a slot of its own.
  for (int extra : {0, 1}) {
    std::vector<uint8_t> levels((size_t)(99 + extra), 1);  // 400 base + 99 or 100 light cells
    const float p = units_score_building(f.units, 0, (unsigned)extra, f.set("Block"), COLLAPSE, 0, nullptr, 20, 20,
                                         levels.data(), (int)levels.size(), at);
    EXPECT_EQ(p, 499.0f + (float)extra);
    const std::vector<UnitEvent> events = drain(f.units);
    ASSERT_EQ(events.size(), (size_t)(1 + extra));
    if (extra) {
      EXPECT_EQ(events[1].kind, UNIT_EVENT_SCORE_POPUP);
      EXPECT_EQ(events[1].param, 1);
    }
  }
}

TEST(CombatScoring, AwardsFromProperties) {
  UnitsFixture f(false);
  auto award = [&](const char* name, float points, bool script_prefix, bool string_points) {
    const int s = forge_props_add_set(&f.fp, name);
    forge_props_float(&f.fp, s, "Health", 5.0f);
    forge_props_float(&f.fp, s, "Energy", -2.0f);
    if (string_points) forge_props_string(&f.fp, s, "Points", "lots");
    else forge_props_float(&f.fp, s, script_prefix ? "Script|Points" : "Points", points);
  };
  // Points are cut towards zero, not rounded down: 7.9 gives 7 and -2.9 gives -2.
  award("Burger", 7.9f, false, false);
  award("Debt", -2.9f, false, false);
  award("Hidden", 12.0f, true, false);
  award("Worded", 0.0f, false, true);
  f.open();
  struct Case {
    const char* set;
    unsigned player, category;
    float points;
    int events;  // health, energy, then the score when it counts
    float cat_points, total_points;
  };
  // Category 6 still scores, while 7 is out of range and leaves just health and energy. Text
  // points count as 0 but still queue and count a score. Player 4 gets nothing, not even health.
  const Case cases[] = {
      {"Burger", 1, 3, 7.0f, 3, 7.0f, 7.0f},     {"Debt", 1, 3, -2.0f, 3, -2.0f, -2.0f},
      {"Burger", 1, 6, 7.0f, 3, 7.0f, 7.0f},     {"Burger", 1, 7, 0.0f, 2, 0.0f, 0.0f},
      {"Hidden", 0, 0, 12.0f, 3, 12.0f, 12.0f},  {"Worded", 0, 2, 0.0f, 3, 0.0f, 0.0f},
      {"Burger", 4, 0, 0.0f, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    units_reset(f.units);
    // Statistics add up over calls, so they are zeroed for each row to make the expected totals
    // independent of row order.
    for (PlayerCombatStats& s : f.units->stats) s = PlayerCombatStats{};
    units_award_from_props(f.units, c.player, f.set(c.set), c.category);
    const std::vector<UnitEvent> events = drain(f.units);
    ASSERT_EQ((int)events.size(), c.events) << c.set << " " << c.category;
    if (c.events >= 2) {
      EXPECT_EQ(events[0].kind, UNIT_EVENT_HEALTH);
      EXPECT_EQ(events[0].value, 5.0f);
      EXPECT_EQ(events[1].kind, UNIT_EVENT_ENERGY);
      EXPECT_STREQ(events[1].name, c.set);
    }
    if (c.events == 3) {
      EXPECT_EQ(events[2].kind, UNIT_EVENT_SCORE);
      EXPECT_EQ(events[2].value, c.points);
      EXPECT_EQ(events[2].param, (int)c.category);
      EXPECT_EQ(events[2].monster, (int)c.player);
    }
    const PlayerCombatStats* s = units_player_stats(f.units, c.player);
    // Player 4 has no statistics to read, and the pointer is null.
    if (!s) continue;
    if (c.category < SCORE_CATEGORIES) {
      EXPECT_EQ(s->points[c.category], c.cat_points);
      EXPECT_EQ(s->counts[c.category], 1);
    }
    EXPECT_EQ(s->points[SCORE_TOTAL], c.total_points);
    EXPECT_EQ(s->counts[SCORE_TOTAL], c.category < SCORE_CATEGORIES ? 1 : 0);
  }
}

}  // namespace
