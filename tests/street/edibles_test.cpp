// Hidden items: the block's item types, the fill of a building's cells (candidates, the rounding
// of the fill rate, "NumEdibles", the shuffle and the weighted pick, explicit rows, cells that
// do not exist), cryotubes, and the release of items when windows break and storeys go.
#include "tests/street/edibles_fixture.h"

#include <algorithm>

namespace {

// A block whose "Edibles" set lists these items (each a template of that name).
void block_items(EdiblesWorld* w, float fill_rate, const std::vector<ForgeEdibleRow>& rows) {
  for (const ForgeEdibleRow& r : rows) {
    ForgeItem it;
    it.name = r.name;
    w->item(it);
  }
  forge_edibles_set(&w->fp, w->def, "BlockEdibles", fill_rate, rows);
}

// The cells a fill added, as (row, column, type).
std::vector<std::tuple<int, int, int>> cells_of(const EdiblesWorld& w) {
  std::vector<std::tuple<int, int, int>> out;
  for (int i = 0; i < edibles_cell_count(w.m); i++) {
    const EdibleCell* c = edibles_get_cell(w.m, i);
    out.push_back({c->storey_row, c->column, c->type});
  }
  return out;
}

TEST(Edibles, LoadsTheBlocksTypesWithTheirFrequencies) {
  EdiblesWorld w;
  block_items(&w, 0.5f, {{"Edible_Burger", 3.0f, 0}, {"Hazard_Fire", 1.0f, 0}, {"", 2.0f, 0}, {"NoWeight", 1.0f, 2}});
  w.open();
  EXPECT_EQ(w.load(), 2);  // the row without a name and the one without a frequency are skipped
  EXPECT_FLOAT_EQ(w.m->fill_rate, 0.5f);
  EXPECT_FLOAT_EQ(w.m->frequency_total, 4.0f);
  const EdibleType* fire = edibles_get_type(w.m, 1);
  ASSERT_TRUE(fire);
  EXPECT_STREQ(fire->name, "Hazard_Fire");
  EXPECT_EQ(fire->hazard, 1);
  EXPECT_EQ(edibles_get_type(w.m, 0)->hazard, 0);
  EXPECT_NE(edibles_get_type(w.m, 0)->set.offset, 0u);  // found in "Objects1_Props"
  EXPECT_EQ(edibles_get_type(w.m, 2), nullptr);
  EXPECT_EQ(edibles_get_type(w.m, -1), nullptr);
}

TEST(Edibles, FillCandidatesCountsAndRounding) {
  struct Case {
    const char* what;
    int storeys, columns;
    float fill_rate;
    int num_edibles_kind;  // 0 none, 1 integer, 2 float
    float num_edibles;
    int cells;             // added
    int lowest, highest;   // rows of the cells added
  } cases[] = {
      {"one storey: no candidates", 1, 4, 1.0f, 0, 0, 0, -1, -1},
      {"200 storeys: rows 1 to 100", 200, 1, 1.0f, 0, 0, 100, 1, 100},
      {"at most 300 candidates", 200, 4, 1.0f, 0, 0, 300, 1, 75},
      {"0.25 of 12: 3", 4, 4, 0.25f, 0, 0, 3, 1, 3},
      {"0.375 of 12 rounds half up: 5", 4, 4, 0.375f, 0, 0, 5, 1, 3},
      {"0.3 of 12 rounds down: 4", 4, 4, 0.3f, 0, 0, 4, 1, 3},
      {"integer NumEdibles 2", 4, 4, 1.0f, 1, 2, 2, 1, 3},
      {"integer NumEdibles 0 places none", 4, 4, 1.0f, 1, 0, 0, -1, -1},
      {"NumEdibles above the candidates: one each", 4, 4, 0.0f, 1, 50, 12, 1, 3},
      {"a float NumEdibles is ignored", 4, 4, 0.25f, 2, 9, 3, 1, 3},
      {"a fill rate above 1 stops at the candidates", 4, 4, 3.0f, 0, 0, 12, 1, 3},
      {"a negative fill rate places none", 4, 4, -2.0f, 0, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    EdiblesWorld w;
    w.rows = 300;
    w.columns = c.columns;
    block_items(&w, c.fill_rate, {{"Edible_Burger", 1.0f, 0}});
    const int own = forge_props_add_set(&w.fp, "Own");
    if (c.num_edibles_kind == 1) forge_props_int(&w.fp, own, "NumEdibles", (int32_t)c.num_edibles);
    if (c.num_edibles_kind == 2) forge_props_float(&w.fp, own, "NumEdibles", c.num_edibles);
    w.open();
    w.load();
    EXPECT_EQ(w.fill(0, c.storeys, "Own"), c.cells) << c.what;
    int lo = -1, hi = -1;
    for (const auto& cell : cells_of(w)) {
      const int row = std::get<0>(cell);
      if (lo < 0 || row < lo) lo = row;
      if (row > hi) hi = row;
    }
    // A full fill covers every candidate row; a partial one stays among them.
    const int candidates = c.storeys < 2 ? 0 : std::min(c.storeys - 1, 100) * c.columns;
    if (c.cells == std::min(candidates, 300)) {
      EXPECT_EQ(lo, c.lowest) << c.what;
      EXPECT_EQ(hi, c.highest) << c.what;
    } else if (c.cells > 0) {
      EXPECT_GE(lo, c.lowest) << c.what;
      EXPECT_LE(hi, c.highest) << c.what;
    }
  }
}

TEST(Edibles, NumEdiblesOfTheBuildingBeforeItsTemplate) {
  EdiblesWorld w;
  block_items(&w, 1.0f, {{"Edible_Burger", 1.0f, 0}});
  forge_props_int(&w.fp, forge_props_add_set(&w.fp, "Own"), "NumEdibles", 1);
  forge_props_int(&w.fp, forge_props_add_set(&w.fp, "Templ"), "NumEdibles", 5);
  w.open();
  w.load();
  EXPECT_EQ(w.fill(0, 4, "Own", "Templ"), 1);
  EXPECT_EQ(w.fill(1, 4, nullptr, "Templ"), 5);
}

// The shuffle swaps each place with any place and the pick walks the running sums of the
// positive weights: the same draws in a reference of the two rules give the same cells.
TEST(Edibles, ShuffleAndWeightedPickFollowTheDraws) {
  EdiblesWorld w;
  w.columns = 3;
  block_items(&w, 0.5f, {{"A", 2.0f, 0}, {"Zero", 0.0f, 0}, {"B", 1.0f, 0}, {"C", 5.0f, 0}});
  w.open();
  w.load();
  const int storeys = 5;  // rows 1..4: 12 candidates, 6 items
  // Reference: the same generators from the same state.
  uint32_t saved = *rng_seed_ptr();
  rng_additive_seed(777);
  std::vector<std::pair<int, int>> cand;
  for (int row = 1; row < storeys; row++)
    for (int col = 0; col < 3; col++) {
      rng_next_float();
      cand.push_back({row, col});
    }
  std::vector<int> order(cand.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = (int)i;
  for (size_t i = 0; i < order.size(); i++) std::swap(order[i], order[rng_additive_next() % order.size()]);
  const float weights[4] = {2, 0, 1, 5};
  std::vector<std::tuple<int, int, int>> expected;
  for (int n = 0; n < 6; n++) {
    const float r = (float)rng_additive_next() * 2.3283064e-10f * 8.0f;
    float sum = 0;
    int type = -1;
    for (int t = 0; t < 4; t++) {
      if (weights[t] <= 0) continue;
      sum += weights[t];
      type = t;
      if (sum >= r) break;
    }
    expected.push_back({cand[(size_t)order[(size_t)n]].first, cand[(size_t)order[(size_t)n]].second, type});
  }
  *rng_seed_ptr() = saved;
  rng_additive_seed(777);
  EXPECT_EQ(w.fill(0, storeys), 6);
  EXPECT_EQ(cells_of(w), expected);
  for (const auto& cell : expected) EXPECT_NE(std::get<2>(cell), 1);  // a weight of 0 is never picked
}

TEST(Edibles, CellsThatDoNotExistAreNoCandidates) {
  // Rows 1..3 of 4 columns; two cells are missing (one on each side of the grid).
  for (int with_query : {1, 0}) {
    EdiblesWorld w;
    w.with_cell_kind = with_query;
    w.missing = {{0, 1, 0}, {0, 3, 3}};
    block_items(&w, 1.0f, {{"Edible_Burger", 1.0f, 0}});
    w.open();
    w.load();
    const uint32_t before = *rng_seed_ptr();
    const int added = w.fill(0, 4);
    uint32_t state = before;
    for (int k = 0; k < added; k++) rng_next_state(&state);
    EXPECT_EQ(added, with_query ? 10 : 12) << "query " << with_query;
    EXPECT_EQ(*rng_seed_ptr(), state) << "one float per candidate only";
    int on_missing = 0;
    for (const auto& cell : cells_of(w)) on_missing += w.missing.count({0, std::get<0>(cell), std::get<1>(cell)});
    EXPECT_EQ(on_missing, with_query ? 0 : 2);
    // A damaged cell (level 1 and above) is no candidate either.
  }
  EdiblesWorld w;
  w.levels[{0, 1, 1}] = 1;
  block_items(&w, 1.0f, {{"Edible_Burger", 1.0f, 0}});
  w.open();
  w.load();
  EXPECT_EQ(w.fill(0, 4), 11);
}

TEST(Edibles, ExplicitRowsNameTheirCellsAndReplaceRandomItems) {
  EdiblesWorld w;
  w.columns = 1;
  block_items(&w, 1.0f, {{"Edible_Burger", 1.0f, 0}});
  ForgeItem star;
  star.name = "Powerup_Star";
  w.item(star);
  const int own = forge_props_add_set(&w.fp, "Own");
  forge_building_edible(&w.fp, own, "OwnStar", "powerup_star", 2, 0);  // a random item's cell
  forge_building_edible(&w.fp, own, "OwnHigh", "Powerup_Star", 30, 0);  // no such cell: still kept
  const int no_cell = forge_props_add_set(&w.fp, "OwnNoCell", 0);
  forge_props_ref(&w.fp, own, "EdibleInstance|", no_cell);
  forge_props_string(&w.fp, no_cell, "Name", "Powerup_Star");
  forge_props_float(&w.fp, no_cell, "floor", 1);
  const int templ = forge_props_add_set(&w.fp, "Templ");
  forge_building_edible(&w.fp, templ, "TemplRow", "Edible_Burger", 1, 0);
  w.open();
  w.load();
  // Rows 1..3 hold a burger each; the star replaces row 2's and the high row is appended.
  EXPECT_EQ(w.fill(0, 4, "Own", "Templ"), 4);
  ASSERT_EQ(edibles_cell_count(w.m), 4);
  EXPECT_EQ(edibles_type_count(w.m), 2);  // the star's type: found by name, letter case aside
  const int star_cell = edibles_find_cell(w.m, 0, 2, 0);
  ASSERT_GE(star_cell, 0);
  EXPECT_TRUE(text_equal_nocase(edibles_get_type(w.m, edibles_get_cell(w.m, star_cell)->type)->name, "Powerup_Star"));
  EXPECT_GE(edibles_find_cell(w.m, 0, 30, 0), 0);
  // Without own rows the template's rows count; a block without "Edibles" makes the types of
  // explicit rows with frequency 0.
  EdiblesWorld t;
  forge_building_edible(&t.fp, forge_props_add_set(&t.fp, "Templ"), "TemplRow", "Edible_Burger", 1, 0);
  t.open();
  EXPECT_EQ(t.load(), 0);
  EXPECT_EQ(t.fill(0, 4, nullptr, "Templ"), 1);
  ASSERT_EQ(edibles_type_count(t.m), 1);
  EXPECT_FLOAT_EQ(edibles_get_type(t.m, 0)->frequency, 0.0f);
}

TEST(Edibles, CryotubesTakeTheLoadedTypeOrAHazardOfTheirOwn) {
  EdiblesWorld w;
  block_items(&w, 0.0f, {{"Edible_Cryotube", 1.0f, 0}});
  w.open();
  w.load();
  EXPECT_EQ(edibles_place_cryotube(w.m, 0, 2, 1), 0);
  EXPECT_EQ(edibles_get_type(w.m, 0)->hazard, 0);
  EdiblesWorld n;
  n.open();
  n.load();
  EXPECT_EQ(edibles_place_cryotube(n.m, 0, 2, 1), 0);
  ASSERT_EQ(edibles_type_count(n.m), 1);
  EXPECT_EQ(edibles_get_type(n.m, 0)->hazard, 1);
  EXPECT_EQ(edibles_place_cryotube(n.m, 0, 2, 1), 0);  // the same cell again
  EXPECT_EQ(edibles_cell_count(n.m), 1);
}

// Release: a window broken to level 2 lets its item out into an actor at the cell.
TEST(Edibles, ReleaseByDamageLevelAndBuildingState) {
  struct Case {
    const char* what;
    const char* item;
    int level, state;
    int released;
  } cases[] = {
      {"level 1 keeps it", "Edible_Burger", 1, 1, 0},
      {"level 2 releases it", "Edible_Burger", 2, 1, 1},
      {"level 3 releases it", "Edible_Burger", 3, 1, 1},
      {"a collapsing building still releases food", "Edible_Burger", 2, 4, 1},
      {"a hazard stays hidden in a collapsing building", "Hazard_Fire", 2, 4, 0},
      {"a hazard of a standing building comes out", "Hazard_Fire", 2, 3, 1},
  };
  for (const Case& c : cases) {
    EdiblesWorld w;
    ForgeItem it;
    it.name = c.item;
    it.shape = "burger";
    it.duration = 7.0f;
    it.texts = {{"Effect", "glow"}};
    it.numbers = {{"Rotate", 1.0f}};
    w.item(it);
    w.open();
    w.load();
    edibles_set_cell_item(w.m, 0, 2, 1, c.item);
    w.damage(0, 2, 1, c.level, c.state);
    ASSERT_EQ(edibles_actor_count(w.m), c.released) << c.what;
    if (!c.released) continue;
    const PowerupActor* a = w.actor(0);
    EXPECT_STREQ(a->name, c.item);
    EXPECT_EQ(a->state, POWERUP_IN_WINDOW);
    EXPECT_FLOAT_EQ(a->position.x, 7.5f);
    EXPECT_FLOAT_EQ(a->position.z, 12.0f);
    EXPECT_STREQ(a->shape, "burger");
    EXPECT_NE(a->look, 0u);
    EXPECT_FLOAT_EQ(a->duration, 7.0f);
    EXPECT_EQ(a->rotate, 1);
    EXPECT_FLOAT_EQ(a->world.m[12], 7.5f);
    const auto events = w.events();
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].kind, EDIBLE_EVENT_EFFECT_START);
    EXPECT_EQ(events[0].actor, 0);
    EXPECT_EQ(events[0].serial, a->effect_serial);
    EXPECT_STREQ(events[0].name, "glow");
    // A second report of the same window changes nothing.
    w.damage(0, 2, 1, 3, c.state);
    EXPECT_EQ(edibles_actor_count(w.m), 1);
  }
}

TEST(Edibles, InvisibleItemsAndCellsWithoutPositions) {
  EdiblesWorld w;
  ForgeItem ghost;
  ghost.name = "Ghost";
  ghost.shape = "INVISSHAPE";
  w.item(ghost);
  w.open();
  w.load();
  edibles_set_cell_item(w.m, 0, 2, 1, "Ghost");
  edibles_set_cell_item(w.m, 0, 40, 1, "Ghost");  // the host has no position for it
  w.damage(0, 2, 1, 2);
  w.damage(0, 40, 1, 2);
  ASSERT_EQ(edibles_actor_count(w.m), 1);
  EXPECT_EQ(w.actor(0)->shape, nullptr);
  EXPECT_FLOAT_EQ(w.actor(0)->duration, -1.0f);
  EXPECT_EQ(w.events().size(), 0u);
}

TEST(Edibles, ALostStoreyTakesItsItemsAndReleasesTheRowsBeside) {
  EdiblesWorld w;
  w.start({"Edible_Burger"}, {{"Effect", "glow"}});
  for (int row : {1, 2, 3, 5}) edibles_set_cell_item(w.m, 0, row, 0, "Edible_Burger");
  edibles_set_cell_item(w.m, 1, 3, 0, "Edible_Burger");  // another building
  w.damage(0, 2, 0, 2);
  w.events();
  powerup_on_cell_destroyed(w.m, 0, 2, 3, -1);
  // The actor of row 2 went (its effect stopped), row 3 came out, row 1 (-1 matches nothing),
  // row 5 and the other building stayed hidden.
  const auto events = w.events();
  EXPECT_EQ(w.actor(0)->state, POWERUP_REMOVED);
  EXPECT_EQ(edibles_get_cell(w.m, 1)->type, -1);
  EXPECT_EQ(edibles_get_cell(w.m, 1)->actor, -1);
  ASSERT_EQ(edibles_actor_count(w.m), 2);
  EXPECT_EQ(edibles_get_cell(w.m, 2)->actor, 1);
  EXPECT_EQ(edibles_get_cell(w.m, 0)->actor, -1);
  EXPECT_EQ(edibles_get_cell(w.m, 4)->actor, -1);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, EDIBLE_EVENT_EFFECT_STOP);
  EXPECT_EQ(events[1].kind, EDIBLE_EVENT_REMOVED);
  EXPECT_STREQ(events[1].name, "Edible_Burger");
  EXPECT_EQ(events[2].kind, EDIBLE_EVENT_EFFECT_START);
}

TEST(Edibles, AFullQueueDropsEventsButKeepsTheSerials) {
  EdiblesWorld w;
  w.start({"Edible_Burger"}, {{"Effect", "glow"}});
  w.rows = 100;
  for (int k = 0; k < EDIBLE_MAX_EVENTS + 4; k++) {
    edibles_set_cell_item(w.m, 0, k / 4, k % 4, "Edible_Burger");
    w.damage(0, k / 4, k % 4, 2);
  }
  EXPECT_EQ(w.m->event_count, EDIBLE_MAX_EVENTS);
  EXPECT_EQ(w.actor(EDIBLE_MAX_EVENTS + 3)->effect_serial, EDIBLE_MAX_EVENTS + 3);
  // The drain hands out the oldest first, in batches.
  std::vector<EdibleEvent> batch(32);
  EXPECT_EQ(edibles_pop_events(w.m, batch.data(), 32), 32);
  EXPECT_EQ(batch[0].serial, 0);
  EXPECT_EQ(batch[31].serial, 31);
  EXPECT_EQ(w.m->events[0].serial, 32);
}

}  // namespace
