#include "building/damage_grid.h"

#include "common/rng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The record is large: always on the heap.
std::unique_ptr<DamageGrid> make_grid(int front, int side, int storeys) {
  std::unique_ptr<DamageGrid> g(new DamageGrid);
  int n = storeys > BDMG_MAX_ROWS ? BDMG_MAX_ROWS : storeys;
  Vec3 lo = {0, 0, 0};
  Vec3 hi = {5.0f * front, 5.0f * side, 6.0f + 3.0f * n + 1.5f};
  bdmg_init(g.get(), lo, hi, front, side, storeys);
  return g;
}

// A point on the front face: column c of storey s at height fraction fz, across fraction fx.
Vec3 front_point(int c, int s, float fz, float fx = 0.5f) {
  return Vec3{5.0f * c + 5.0f * fx, 0.0f, 6.0f + 3.0f * s + 3.0f * fz};
}

const WallCell& front_cell(const DamageGrid* g, int storey, int column) {
  return g->cells[g->storey_rows[storey]][2 * g->side_columns + column];
}

// Follows the shared generator on a copy of its state, to predict the draws of the grid.
struct Draws {
  uint32_t s;
  uint32_t next() { return rng_next_state(&s); }
  float f() { return (float)next() * 0x1p-31f; }
  void jitter() {
    for (;;) {
      float a = f() - 0.5f, b = f() - 0.5f, c = f() - 0.5f;
      if (a * a + b * b + c * c <= 0.25f) return;
    }
  }
};

const int RING1[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

class DamageGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bdmg_set_instant_collapse(0);
    rng_set_seed(RNG_START_STATE);
  }
  void TearDown() override { bdmg_set_instant_collapse(0); }
};

}  // namespace

TEST_F(DamageGridTest, InitialHitPointsFromColumnsAndStoreys) {
  struct Case {
    int front, side, storeys;
    int building_hp, storey_hp, storey_count;
  };
  static const Case k_cases[] = {
      {4, 2, 3, 72, 32, 3},
      {6, 3, 10, 360, 48, 10},
      {1, 2, 60, 288, 8, 48},  // storeys clamp to 48
  };
  for (const Case& c : k_cases) {
    auto g = make_grid(c.front, c.side, c.storeys);
    EXPECT_EQ(g->state, BUILDING_STANDING);
    EXPECT_EQ(g->building_hp, c.building_hp);
    EXPECT_EQ(g->building_hp_max, c.building_hp);
    EXPECT_EQ(g->storey_count, c.storey_count);
    EXPECT_EQ(g->storeys_at_creation, c.storey_count);
    EXPECT_EQ(g->sinking_storey, -1);
    EXPECT_EQ(g->ground_row_changed, 1);
    for (int s = 0; s < c.storey_count; s++) {
      EXPECT_EQ(g->storey_rows[s], s);
      EXPECT_EQ(g->storey_hp[s], c.storey_hp);
      EXPECT_EQ(g->cells[s][0].hp, 10);
      EXPECT_EQ(g->cells[s][47].hp, 10);
    }
    if (c.storey_count < BDMG_MAX_ROWS) {
      EXPECT_EQ(g->cells[c.storey_count][0].hp, 0);
    }
    EXPECT_FLOAT_EQ(g->storey_sink_time, 0.25f);
    EXPECT_FLOAT_EQ(g->crack_spread_time, 0.05f);
    EXPECT_FLOAT_EQ(g->storey_pause, 0.4f);
    EXPECT_EQ(g->collapse_crack_level, 1);
    EXPECT_FLOAT_EQ(g->sway_terms[2].period, 0.33f);
    EXPECT_FLOAT_EQ(g->sway_terms[0].amplitude, 3.0f);
  }

  struct IndexCase {
    int front, side, face, column, index;
  };
  static const IndexCase k_index[] = {
      {4, 2, 0, 0, 0},  {4, 2, 0, 1, 1},   {4, 2, 0, 2, -1}, {4, 2, 1, 0, 2},   {4, 2, 1, 1, 3},
      {4, 2, 2, 0, 4},  {4, 2, 2, 3, 7},   {4, 2, 2, 4, -1}, {4, 2, 3, 0, -1},  {4, 2, -1, 0, -1},
      {4, 2, 2, -1, -1}, {40, 5, 2, 37, 47}, {40, 5, 2, 38, -1},
  };
  for (const IndexCase& c : k_index) {
    auto g = make_grid(c.front, c.side, 2);
    EXPECT_EQ(bdmg_cell_index(g.get(), c.face, c.column), c.index) << c.face << "/" << c.column;
  }
}

TEST_F(DamageGridTest, RepeatedHitsOnOneFrontCell) {
  // The crossing from 8 to 6 spreads 3 damage to the storey above (fz >= 0.5) or below.
  struct Case {
    float fz;
    int neighbour_storey;
  };
  static const Case k_cases[] = {{0.3f, 0}, {0.7f, 2}};
  static const int k_hp[] = {8, 6, 4, 2, 0};
  static const int k_level[] = {1, 1, 2, 2, 3};
  for (const Case& c : k_cases) {
    auto g = make_grid(4, 2, 4);
    DamageGrid* d = g.get();
    const int storey = 1, column = 1;
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(bdmg_hit(d, front_point(column, storey, c.fz), 2.0f), 1) << "hit " << i;
      EXPECT_EQ(front_cell(d, storey, column).hp, k_hp[i]) << "hit " << i;
      EXPECT_EQ(front_cell(d, storey, column).level, k_level[i]) << "hit " << i;
      ASSERT_EQ(d->event_count, i + 1);
      EXPECT_EQ(d->events[i].code, DAMAGE_EVENT_CELL);
      EXPECT_EQ(d->events[i].arg, k_level[i]);
      if (i == 1) {
        EXPECT_EQ(front_cell(d, c.neighbour_storey, column).hp, 7);
        EXPECT_EQ(front_cell(d, c.neighbour_storey, column).level, 1);
      }
    }
    // The crossing to 2 spread 3 damage to one neighbouring column of the same storey.
    int left = front_cell(d, storey, column - 1).hp, right = front_cell(d, storey, column + 1).hp;
    EXPECT_TRUE((left == 7 && right == 10) || (left == 10 && right == 7)) << left << " " << right;
    int neighbour_column = left == 7 ? column - 1 : column + 1;

    // The log of changed cells in order: glass, neighbour storey, damaged, neighbour column, destroyed.
    struct Change {
      int row, column, change;
    };
    const Change k_log[] = {{storey, column, 0},
                            {c.neighbour_storey, column, 0},
                            {storey, column, 1},
                            {storey, neighbour_column, 0},
                            {storey, column, 2}};
    ASSERT_EQ(d->changed_count, 5);
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(d->changed_cells[i].row, k_log[i].row) << i;
      EXPECT_EQ(d->changed_cells[i].column, k_log[i].column) << i;
      EXPECT_EQ(d->changed_cells[i].change, k_log[i].change) << i;
      EXPECT_EQ(d->changed_cells[i].extra, 0);
    }
    EXPECT_EQ(d->building_hp, 96 - 5 * 2 - 3 - 3);
    EXPECT_EQ(d->storey_hp[storey], 32 - 5 * 2 - 3);
    EXPECT_EQ(d->storey_hp[c.neighbour_storey], 32 - 3);

    // A destroyed cell absorbs further hits: nothing dealt, nothing queued.
    EXPECT_EQ(bdmg_hit(d, front_point(column, storey, c.fz), 2.0f), 0);
    EXPECT_EQ(d->event_count, 5);
    EXPECT_EQ(d->building_hp, 80);
  }
}

TEST_F(DamageGridTest, CellLeftAtEachThreshold) {
  // One cell (storey 1, front column 1, glass already broken) hit once, with the hit points it
  // is left with on both sides of every threshold: below 7 the storey below takes 3 (old hp 7
  // or more), at 4 the cell is damaged, at 2 a neighbouring column takes 3 (old hp 3 or more),
  // at 0 it is destroyed.
  struct Case {
    int old_hp, damage;
    int hp, level;
    int below_hp;        // the same column one storey down (fz 0.3)
    bool column_spread;  // one neighbouring column took 3
  };
  static const Case k_cases[] = {
      {9, 2, 7, 1, 10, false}, {8, 2, 6, 1, 7, false},  {7, 1, 6, 1, 7, false},  {6, 1, 5, 1, 10, false},
      {6, 2, 4, 2, 10, false}, {4, 1, 3, 2, 10, false}, {4, 2, 2, 2, 10, true},  {3, 1, 2, 2, 10, true},
      {2, 1, 1, 2, 10, false}, {2, 2, 0, 3, 10, false}, {1, 3, 0, 3, 10, false},
  };
  for (const Case& c : k_cases) {
    auto g = make_grid(4, 2, 3);
    DamageGrid* d = g.get();
    const int row = 1, idx = 2 * 2 + 1;
    d->cells[row][idx].hp = (uint8_t)c.old_hp;
    d->cells[row][idx].level = 1;
    EXPECT_EQ(bdmg_damage_cell(d, 1, 1, c.damage, 1, 0.3f), 1) << c.old_hp << " - " << c.damage;
    EXPECT_EQ(d->cells[row][idx].hp, c.hp) << c.old_hp << " - " << c.damage;
    EXPECT_EQ(d->cells[row][idx].level, c.level) << c.old_hp << " - " << c.damage;
    EXPECT_EQ(front_cell(d, 0, 1).hp, c.below_hp) << c.old_hp << " - " << c.damage;
    int left = d->cells[row][idx - 1].hp, right = d->cells[row][idx + 1].hp;
    EXPECT_EQ(left + right, c.column_spread ? 17 : 20) << c.old_hp << " - " << c.damage;
  }
}

TEST_F(DamageGridTest, HitDrawsInOrder) {
  // A strength-2 hit on a fresh cell: three crack passes (pass draw, jitter, and for a
  // vertex rising from 0 its size and angle), then the sway restart of the cell damage.
  static const uint32_t k_seeds[] = {RNG_START_STATE, 1, 4242, 99991, 2000000000u};
  for (uint32_t seed : k_seeds) {
    auto g = make_grid(4, 2, 4);
    DamageGrid* d = g.get();
    rng_set_seed(seed);
    Draws w = {seed};
    w.next();
    w.jitter();
    float s1 = w.f() * 0.1f + 0.2f;
    float a1 = w.f() * 2.0f * 3.14159265f - 3.14159265f;
    w.next();
    w.jitter();
    uint32_t g3 = w.next();
    w.jitter();
    w.f();
    w.f();
    float sway = 0.5f * (1.0f + w.f());

    // Column 2, storey 1, fx 0.4, fz 0.3: the nearest lattice point is front vertex 2 of
    // boundary row 1, away from the corners.
    ASSERT_EQ(bdmg_hit(d, front_point(2, 1, 0.3f, 0.4f), 2.0f), 1);
    EXPECT_EQ(*rng_seed_ptr(), w.s) << "seed " << seed;
    const CrackVertex& centre = d->cracks[1][BDMG_FACE_FRONT][2];
    EXPECT_EQ(centre.level, 2);
    EXPECT_NEAR(centre.du, 2.0f * 0.5f * s1 * std::sin(a1), 1e-5f);
    EXPECT_NEAR(centre.dv, 2.0f * 0.5f * s1 * std::cos(a1), 1e-5f);
    const int* step = RING1[g3 % 8];
    const CrackVertex& ring = d->cracks[1 + step[1]][BDMG_FACE_FRONT][2 + step[0]];
    EXPECT_EQ(ring.level, 1);
    int total = 0;
    for (int k = 0; k <= 4; k++)
      for (int f = 0; f < 3; f++)
        for (int v = 0; v < BDMG_MAX_VERTICES; v++) total += d->cracks[k][f][v].level;
    EXPECT_EQ(total, 3);
    EXPECT_FLOAT_EQ(d->sway_left, sway);
    EXPECT_FLOAT_EQ(d->sway_end, sway);
    EXPECT_FLOAT_EQ(d->sway_clock, 0.0f);
  }
}

TEST_F(DamageGridTest, SpreadToNeighbourColumnPicksByDraw) {
  struct Case {
    uint32_t seed;
    int left_hp, right_hp;  // of the neighbours before the hit
  };
  static const Case k_cases[] = {
      {1, 10, 10}, {2, 10, 10}, {12345, 10, 10}, {RNG_START_STATE, 10, 10}, {7, 0, 10}, {7, 10, 0}, {7, 0, 0},
  };
  int picked[2] = {0, 0};
  for (const Case& c : k_cases) {
    auto g = make_grid(4, 2, 3);
    DamageGrid* d = g.get();
    const int row = 1, idx = 2 * 2 + 2;  // storey 1, front column 2
    d->cells[row][idx].hp = 4;
    d->cells[row][idx].level = 2;
    d->cells[row][idx - 1].hp = (uint8_t)c.left_hp;
    d->cells[row][idx + 1].hp = (uint8_t)c.right_hp;
    rng_set_seed(c.seed);
    Draws w = {c.seed};
    w.next();  // sway restart
    int candidates[2], count = 0;
    if (c.left_hp) candidates[count++] = 1;
    if (c.right_hp) candidates[count++] = 3;
    int pick = -1;
    if (count) {
      pick = candidates[w.next() % (uint32_t)count];
      w.next();  // the neighbour's sway restart
    }
    EXPECT_EQ(bdmg_damage_cell(d, 1, 2, 2, 1, 0.3f), 1);
    EXPECT_EQ(*rng_seed_ptr(), w.s);
    EXPECT_EQ(d->cells[row][idx].hp, 2);
    EXPECT_EQ(d->cells[row][idx].level, 2);  // destroyed only at 0
    EXPECT_EQ(d->cells[row][idx - 1].hp, pick == 1 ? 7 : c.left_hp);
    EXPECT_EQ(d->cells[row][idx + 1].hp, pick == 3 ? 7 : c.right_hp);
    if (count == 2) picked[pick == 3]++;
  }
  EXPECT_GT(picked[0], 0);
  EXPECT_GT(picked[1], 0);
}

TEST_F(DamageGridTest, HitsThatDoNotCount) {
  // Box of a 4 x 2 x 4 building: x 0..20, y 0..10, z 0..19.5.
  struct Case {
    const char* name;
    Vec3 point;
    float strength;
    int state;
    int cracks;  // the lattice may crack; nothing else changes
  };
  static const Case k_cases[] = {
      {"too weak to crack", {7.5f, 0, 10.5f}, 1.0f, BUILDING_STANDING, 0},
      {"too weak to damage", {7.5f, 0, 10.5f}, 1.9f, BUILDING_STANDING, 1},
      {"ground floor, weak", {7.5f, -1, 3.0f}, 1.9f, BUILDING_STANDING, 0},
      {"roof slab", {7.5f, 0, 18.2f}, 2.0f, BUILDING_STANDING, 0},
      {"above the roof", {10.0f, 5.0f, 40.0f}, 2.0f, BUILDING_STANDING, 0},
      {"side, back column", {-1.0f, 7.5f, 12.0f}, 2.0f, BUILDING_STANDING, 1},
      {"right side, back column", {21.0f, 7.5f, 12.0f}, 2.0f, BUILDING_STANDING, 1},
      {"not standing", {7.5f, 0, 10.5f}, 2.0f, BUILDING_CRACKING, 0},
      {"losing a storey", {7.5f, 0, 10.5f}, 2.0f, BUILDING_LOSING_STOREY, 0},
  };
  for (const Case& c : k_cases) {
    auto g = make_grid(4, 2, 4);
    DamageGrid* d = g.get();
    d->state = c.state;
    std::unique_ptr<DamageGrid> before(new DamageGrid);
    std::memcpy(before.get(), d, sizeof *d);
    uint32_t seed = *rng_seed_ptr();
    EXPECT_EQ(bdmg_hit(d, c.point, c.strength), 0) << c.name;
    if (!c.cracks) {
      EXPECT_EQ(std::memcmp(before.get(), d, sizeof *d), 0) << c.name;
      EXPECT_EQ(*rng_seed_ptr(), seed) << c.name;
      continue;
    }
    EXPECT_NE(*rng_seed_ptr(), seed) << c.name;
    EXPECT_EQ(std::memcmp(before->cells, d->cells, sizeof d->cells), 0) << c.name;
    EXPECT_NE(std::memcmp(before->cracks, d->cracks, sizeof d->cracks), 0) << c.name;
    EXPECT_EQ(d->event_count, 0) << c.name;
    EXPECT_EQ(d->building_hp, before->building_hp) << c.name;
    EXPECT_EQ(d->sway_left, 0.0f) << c.name;
  }
}

TEST_F(DamageGridTest, SideHitsNextToTheFrontDamageTheCornerCell) {
  struct Case {
    Vec3 point;
    int front_column, side_cell;
  };
  // Face 0 column S-1 (y 0..5) hits front column 0; face 1 column 0 hits front column F-1.
  static const Case k_cases[] = {{{-1.0f, 2.5f, 12.0f}, 0, 1}, {{21.0f, 2.5f, 12.0f}, 3, 2}};
  for (const Case& c : k_cases) {
    auto g = make_grid(4, 2, 4);
    DamageGrid* d = g.get();
    EXPECT_EQ(bdmg_hit(d, c.point, 2.0f), 1);
    EXPECT_EQ(front_cell(d, 2, c.front_column).hp, 8);
    EXPECT_EQ(front_cell(d, 2, c.front_column).level, 1);
    EXPECT_EQ(d->cells[2][c.side_cell].level, 1);  // the corner window shows it on the side too
    ASSERT_EQ(d->event_count, 1);
    EXPECT_EQ(d->events[0].arg, 1);
  }
}

TEST_F(DamageGridTest, GroundHitsAreRememberedUpToEight) {
  auto g = make_grid(4, 2, 4);
  DamageGrid* d = g.get();
  d->ground_row_changed = 0;
  for (int i = 0; i < 10; i++) {
    Vec3 p = {1.0f + i, -2.0f, 2.0f};
    EXPECT_EQ(bdmg_hit(d, p, 2.0f), 0);
  }
  EXPECT_EQ(d->ground_hit_count, 8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(d->ground_hits[i].x, 1.0f + i);
  EXPECT_EQ(d->ground_hits[0].y, -2.0f);  // the point as given, not clamped into the box
  EXPECT_EQ(d->last_ground_hit.x, 10.0f);
  EXPECT_EQ(d->ground_hit_flag, 1);
  EXPECT_EQ(d->ground_row_changed, 1);
  EXPECT_EQ(d->event_count, 0);
}

TEST_F(DamageGridTest, RoofHitsFindTheNearestIntactTopCell) {
  struct Case {
    const char* name;
    unsigned destroyed;  // bit c: top cell of front column c destroyed
    float x;
    int column;
  };
  static const Case k_cases[] = {
      {"over an intact cell", 0, 12.0f, 2},
      {"tie goes right", 1u << 2, 12.0f, 3},
      {"nearer on the left", (1u << 2) | (1u << 3), 12.0f, 1},
      {"past the right edge", 1u << 4, 100.0f, 3},
      {"past the left edge", 0, -10.0f, 0},
      {"whole top row destroyed", 0x1F, 12.0f, -1},
  };
  for (const Case& c : k_cases) {
    auto g = make_grid(5, 2, 3);
    DamageGrid* d = g.get();
    for (int col = 0; col < 5; col++)
      if (c.destroyed & (1u << col)) bdmg_set_cell_level(d, BDMG_FACE_FRONT, 2, col, 3);
    int32_t column = 99;
    int r = bdmg_hit_roof(d, Vec3{c.x, 5.0f, 16.5f}, 2.0f, &column);
    EXPECT_EQ(column, c.column) << c.name;
    EXPECT_EQ(r, c.column >= 0 ? 1 : 0) << c.name;
    EXPECT_EQ(d->roof_level, 1) << c.name;
    if (c.column >= 0) {
      EXPECT_EQ(front_cell(d, 2, c.column).hp, 8) << c.name;
    }
  }
  auto g = make_grid(5, 2, 3);
  for (int i = 0; i < 5; i++) bdmg_hit_roof(g.get(), Vec3{12.0f, 5.0f, 16.5f}, 2.0f, nullptr);
  EXPECT_EQ(g->roof_level, 3);
}

TEST_F(DamageGridTest, BuildingAndStoreyHitPointsRunningOut) {
  struct Case {
    const char* name;
    int building_hp, storey_hp, keep_standing;
    int state, cell_hp;
    std::vector<int> events;  // code * 16 + arg
  };
  const Case k_cases[] = {
      {"building falls", 2, 32, 0, BUILDING_CRACKING, 10, {2 * 16, 0}},
      {"kept standing", 2, 32, 1, BUILDING_STANDING, 8, {1}},
      {"storey lost", 72, 2, 0, BUILDING_LOSING_STOREY, 10, {1 * 16, 3}},
      {"storey kept", 72, 2, 1, BUILDING_STANDING, 8, {1}},
  };
  for (const Case& c : k_cases) {
    auto g = make_grid(4, 2, 3);
    DamageGrid* d = g.get();
    d->building_hp = c.building_hp;
    d->storey_hp[1] = c.storey_hp;
    d->keep_standing = c.keep_standing;
    EXPECT_EQ(bdmg_hit(d, front_point(1, 1, 0.3f), 2.0f), 1) << c.name;
    EXPECT_EQ(d->state, c.state) << c.name;
    EXPECT_EQ(front_cell(d, 1, 1).hp, c.cell_hp) << c.name;
    ASSERT_EQ(d->event_count, (int)c.events.size()) << c.name;
    for (int i = 0; i < d->event_count; i++) EXPECT_EQ(d->events[i].code * 16 + d->events[i].arg, c.events[i]) << c.name;
    if (c.keep_standing) {
      EXPECT_EQ(d->building_hp, c.building_hp == 2 ? 2 : 70) << c.name;
      EXPECT_EQ(d->storey_hp[1], c.storey_hp == 2 ? 2 : 30) << c.name;
    }
  }
}

TEST_F(DamageGridTest, LostStoreySinksAndTheStoreyAboveLands) {
  auto g = make_grid(3, 2, 3);
  DamageGrid* d = g.get();
  d->broken_kind_mask = 1u << 1;
  d->cells[0][2 * 2 + 0].kind = 1;  // storey below, front column 0: a kind with a broken look
  d->cells[2][2 * 2 + 2].kind = 1;  // storey above, front column 2
  d->cells[2][2 * 2 + 1].kind = 2;  // not in the mask
  d->storey_hp[1] = 2;
  ASSERT_EQ(bdmg_hit(d, front_point(1, 1, 0.3f), 2.0f), 1);
  EXPECT_EQ(d->state, BUILDING_LOSING_STOREY);
  EXPECT_EQ(d->sinking_storey, 2);
  EXPECT_EQ(d->storeys_lost, 1);
  for (int c = 0; c < 2 * 2 + 3; c++) EXPECT_EQ(d->cells[1][c].level, 3);
  EXPECT_EQ(d->cells[0][4].level, 1);
  EXPECT_EQ(d->cells[2][6].level, 1);
  EXPECT_EQ(d->cells[2][5].level, 0);
  EXPECT_EQ(d->cracks[1][BDMG_FACE_FRONT][0].level, 3);
  EXPECT_EQ(d->cracks[2][BDMG_FACE_LEFT][2].level, 3);
  EXPECT_EQ(d->cracks[0][BDMG_FACE_FRONT][0].level, 0);

  // Hits do not count while the storey goes.
  EXPECT_EQ(bdmg_hit(d, front_point(0, 0, 0.3f), 2.0f), 0);

  bdmg_collapse_step(d, 0.1f);
  EXPECT_NEAR(d->sink, 0.4f, 1e-6f);
  EXPECT_NEAR(d->box_max.z, 6.0f + 9.0f + 1.5f - 1.2f, 1e-5f);
  float base = 0, height = 0;
  bdmg_storey_band(d, 1, &base, &height);
  EXPECT_NEAR(base, 9.0f, 1e-5f);
  EXPECT_NEAR(height, 1.8f, 1e-5f);
  bdmg_storey_band(d, 2, &base, &height);
  EXPECT_NEAR(base, 12.0f - 1.2f, 1e-5f);
  EXPECT_NEAR(height, 3.0f, 1e-5f);
  EXPECT_EQ(bdmg_sink_offset(d), 0.0f);

  bdmg_collapse_step(d, 0.1f);
  EXPECT_EQ(d->storey_count, 3);
  bdmg_collapse_step(d, 0.1f);
  EXPECT_EQ(d->state, BUILDING_STANDING);
  EXPECT_EQ(d->storey_count, 2);
  EXPECT_EQ(d->storey_rows[0], 0);
  EXPECT_EQ(d->storey_rows[1], 2);
  EXPECT_EQ(d->sinking_storey, -1);
  EXPECT_FLOAT_EQ(d->box_max.z, 13.5f);
  EXPECT_EQ(bdmg_storey_index(d, 2), 1);
  EXPECT_EQ(bdmg_storey_index(d, 1), -1);
  // The old roof-side boundary row 2 (fully cracked) moved down to row 1.
  EXPECT_EQ(d->cracks[1][BDMG_FACE_FRONT][1].level, 3);
  // Intact cells came down on the storey below: 6 each; the landed storey takes 2.
  for (int c = 0; c < 3; c++) {
    EXPECT_EQ(front_cell(d, 0, c).hp, 4) << c;
    EXPECT_EQ(front_cell(d, 0, c).level, 2) << c;
    EXPECT_EQ(front_cell(d, 1, c).hp, 8) << c;
    EXPECT_EQ(front_cell(d, 1, c).level, 1) << c;
  }
  EXPECT_EQ(bdmg_hit(d, front_point(0, 0, 0.3f), 2.0f), 1);  // standing again
}

TEST_F(DamageGridTest, CollapseRunsThroughItsStatesWithTheirTimings) {
  auto g = make_grid(2, 2, 2);
  DamageGrid* d = g.get();
  bdmg_start_collapse(d);
  ASSERT_EQ(d->event_count, 1);
  EXPECT_EQ(d->events[0].code, DAMAGE_EVENT_COLLAPSE);
  EXPECT_EQ(d->state, BUILDING_CRACKING);
  EXPECT_EQ(d->building_hp, 0);
  bdmg_start_collapse(d);  // only once
  EXPECT_EQ(d->event_count, 1);

  const float dt = 0.01f;
  std::vector<int> states = {d->state};
  std::vector<double> state_time = {0.0};
  std::vector<double> count_time, drop_time;  // storey count lowered; storey started to fall
  int last_count = d->storey_count, last_lost = 0;
  double t = 0;
  for (int i = 0; i < 2000 && d->state != BUILDING_RUBBLE; i++) {
    bdmg_collapse_step(d, dt);
    t += dt;
    if (d->state != states.back()) {
      states.push_back(d->state);
      state_time.push_back(t);
    }
    if (d->storey_count != last_count) count_time.push_back(t), last_count = d->storey_count;
    if (d->storeys_lost != last_lost || (d->sinking_storey == 0 && drop_time.size() == 2))
      drop_time.push_back(t), last_lost = d->storeys_lost;
  }
  ASSERT_EQ(states, (std::vector<int>{BUILDING_CRACKING, BUILDING_SHAKING, BUILDING_FALLING, BUILDING_RUBBLE}));
  // Nine front crack vertices, one every 0.05 s, then the tenth spread finds none.
  EXPECT_NEAR(state_time[1], 0.46, 0.015);
  EXPECT_NEAR(state_time[2] - state_time[1], 2.0, 0.015);
  ASSERT_EQ(count_time.size(), 2u);
  ASSERT_EQ(drop_time.size(), 3u);  // two storeys, then the final sink
  EXPECT_NEAR(drop_time[0] - state_time[2], dt, 1e-6);  // the first storey falls at once
  for (int k = 0; k < 2; k++) {
    EXPECT_NEAR(count_time[k] - drop_time[k], 0.25, 0.015) << k;  // each storey sinks 0.25 s
    double pause = drop_time[k + 1] - count_time[k];
    EXPECT_GE(pause, 0.2 - 0.015) << k;
    EXPECT_LE(pause, 0.4 + 0.015) << k;
  }
  EXPECT_NEAR(state_time[3] - drop_time[2], 7.0 / 3.0 * 0.25, 0.015);  // the final sink
  EXPECT_EQ(d->storey_count, 0);
  EXPECT_EQ(d->storeys_lost, 2);
  EXPECT_EQ(d->sinking_storey, -1);
  EXPECT_EQ(d->box_max.z, d->box_min.z);
  EXPECT_EQ(d->roof_level, 3);
  EXPECT_EQ(d->fall_started, 1);
  EXPECT_EQ(d->storey_dropped, 1);
  EXPECT_EQ(bdmg_sink_offset(d), 7.0f);
  float base = 0, height = 0;
  bdmg_storey_band(d, 0, &base, &height);
  EXPECT_FLOAT_EQ(base, -1.0f);
  // Nothing moves any more, and hits do nothing.
  bdmg_collapse_step(d, 1.0f);
  EXPECT_EQ(d->state, BUILDING_RUBBLE);
  EXPECT_EQ(bdmg_hit(d, Vec3{5, 0, 1}, 2.0f), 0);
}

TEST_F(DamageGridTest, CrackingCracksEveryFrontVertexAndTheCellsBeside) {
  auto g = make_grid(3, 2, 2);
  DamageGrid* d = g.get();
  bdmg_start_collapse(d);
  bdmg_collapse_step(d, 0.05f * 12 + 0.001f);  // enough spreads in one step
  EXPECT_EQ(d->state, BUILDING_SHAKING);
  EXPECT_FLOAT_EQ(d->collapse_timer, -2.0f);
  for (int k = 0; k <= 2; k++)
    for (int v = 0; v <= 3; v++) {
      EXPECT_GE(d->cracks[k][BDMG_FACE_FRONT][v].level, 1);
      EXPECT_LE(d->cracks[k][BDMG_FACE_FRONT][v].level, 3);
    }
  for (int s = 0; s < 2; s++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(front_cell(d, s, c).level, 1);
  EXPECT_LE(d->changed_count, 6);
}

TEST_F(DamageGridTest, InstantCollapse) {
  bdmg_set_instant_collapse(1);
  auto g = make_grid(4, 2, 3);
  EXPECT_EQ(bdmg_hit(g.get(), Vec3{2, 0, 1}, 0.1f), 1);  // any hit, even on the ground floor
  ASSERT_EQ(g->event_count, 2);
  EXPECT_EQ(g->events[0].code, DAMAGE_EVENT_NO_HITTER);
  EXPECT_EQ(g->events[1].code, DAMAGE_EVENT_COLLAPSE);
  EXPECT_EQ(g->state, BUILDING_CRACKING);
  EXPECT_EQ(g->building_hp, 0);
  EXPECT_EQ(g->geometry_dirty, 1);
  EXPECT_EQ(bdmg_hit(g.get(), Vec3{2, 0, 10}, 2.0f), 0);  // no longer standing

  auto r = make_grid(4, 2, 3);
  r->event_count = BDMG_MAX_EVENTS - 1;
  int32_t column = 7;
  EXPECT_EQ(bdmg_hit_roof(r.get(), Vec3{2, 2, 20}, 2.0f, &column), 1);
  EXPECT_EQ(column, -1);
  EXPECT_EQ(r->event_count, BDMG_MAX_EVENTS);
  EXPECT_EQ(r->events[BDMG_MAX_EVENTS - 1].code, DAMAGE_EVENT_NO_HITTER);  // the second did not fit
  EXPECT_EQ(r->state, BUILDING_CRACKING);
}

TEST_F(DamageGridTest, QueuesAndLogsKeepTheirCapacity) {
  auto g = make_grid(8, 2, 6);
  DamageGrid* d = g.get();
  d->keep_standing = 1;
  for (int s = 0; s < 6; s++)
    for (int c = 0; c < 8; c++) EXPECT_EQ(bdmg_hit(d, front_point(c, s, 0.3f), 2.0f), 1);
  for (int round = 0; round < 2; round++)
    for (int s = 0; s < 6; s++)
      for (int c = 0; c < 8; c++) bdmg_hit(d, front_point(c, s, 0.3f), 2.0f);
  EXPECT_EQ(d->event_count, BDMG_MAX_EVENTS);
  for (int i = 0; i < BDMG_MAX_EVENTS; i++) {
    EXPECT_EQ(d->events[i].code, DAMAGE_EVENT_CELL);
    EXPECT_EQ(d->events[i].arg, 1);
  }
  EXPECT_EQ(d->changed_count, BDMG_MAX_CHANGED);
  for (int i = 0; i < 48; i++) {
    EXPECT_EQ(d->changed_cells[i].row, i / 8);
    EXPECT_EQ(d->changed_cells[i].column, i % 8);
    EXPECT_EQ(d->changed_cells[i].change, CELL_CHANGE_GLASS_BROKEN);
  }
  EXPECT_EQ(d->state, BUILDING_STANDING);

  // Openings: 128 at most.
  auto o = make_grid(8, 2, 10);
  static const float rect[4] = {0, 0, 0.5f, 1};
  int added = 0;
  for (int s = 0; s < 10; s++)
    for (int c = 0; c < 8; c++)
      for (int k = 0; k < 2; k++) added += bdmg_set_opening(o.get(), s, c, k, 1, 0.0f, rect, 0);
  EXPECT_EQ(added, BDMG_MAX_OPENINGS);
  EXPECT_EQ(o->opening_count, BDMG_MAX_OPENINGS);
}

TEST_F(DamageGridTest, OpeningsOpenCloseAndGoWithTheirCell) {
  auto g = make_grid(4, 2, 3);
  DamageGrid* d = g.get();
  static const float rect[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  EXPECT_EQ(bdmg_set_opening(d, 1, 2, 0, 1, 0.5f, rect, 7), 1);
  const WindowOpening& o = d->openings[0];
  EXPECT_EQ(o.flag, 1);
  EXPECT_FLOAT_EQ(o.rect_w, 0.5f);
  EXPECT_FLOAT_EQ(o.rect_h, 0.5f);
  EXPECT_FLOAT_EQ(o.rate, 2.0f);
  EXPECT_EQ(front_cell(d, 1, 2).open_bits, 1);
  EXPECT_EQ(bdmg_opening_is_open(d, 1, 2, 0), 0);
  for (int i = 0; i < 6; i++) bdmg_collapse_step(d, 0.1f);
  EXPECT_EQ(bdmg_opening_is_open(d, 1, 2, 0), 1);
  EXPECT_FLOAT_EQ(d->openings[0].rate, 0.0f);

  // Refused: kind 2, a row with no standing storey, no such column, a new closed one,
  // no rectangle, a broken window.
  EXPECT_EQ(bdmg_set_opening(d, 1, 2, 2, 1, 0.5f, rect, 0), 0);
  EXPECT_EQ(bdmg_set_opening(d, 5, 2, 0, 1, 0.5f, rect, 0), 0);
  EXPECT_EQ(bdmg_set_opening(d, 1, 4, 0, 1, 0.5f, rect, 0), 0);
  EXPECT_EQ(bdmg_set_opening(d, 1, 1, 1, 0, 0.5f, rect, 0), 0);
  EXPECT_EQ(bdmg_set_opening(d, 1, 1, 0, 1, 0.5f, nullptr, 0), 0);
  bdmg_mark_cell(d, 1, 0, 1);
  EXPECT_EQ(bdmg_set_opening(d, 1, 0, 0, 1, 0.5f, rect, 0), 0);
  EXPECT_EQ(d->opening_count, 1);

  // Closing removes it at the end.
  EXPECT_EQ(bdmg_set_opening(d, 1, 2, 0, 0, 0.25f, rect, 0), 1);
  EXPECT_FLOAT_EQ(d->openings[0].rate, -4.0f);
  for (int i = 0; i < 3; i++) bdmg_collapse_step(d, 0.1f);
  EXPECT_EQ(d->opening_count, 0);
  EXPECT_EQ(front_cell(d, 1, 2).open_bits, 0);

  // A hit that breaks the glass takes both openings of its cell.
  bdmg_set_opening(d, 1, 2, 0, 1, 0.0f, rect, 0);
  bdmg_set_opening(d, 1, 2, 1, 1, 0.0f, rect, 0);
  bdmg_set_opening(d, 1, 3, 1, 1, 0.0f, rect, 0);
  EXPECT_EQ(front_cell(d, 1, 2).open_bits, 3);
  EXPECT_EQ(bdmg_hit(d, front_point(2, 1, 0.3f), 2.0f), 1);
  EXPECT_EQ(front_cell(d, 1, 2).open_bits, 0);
  ASSERT_EQ(d->opening_count, 1);
  EXPECT_EQ(d->openings[0].column, 3);
}

TEST_F(DamageGridTest, CrackVertexLevels) {
  auto g = make_grid(4, 2, 3);
  DamageGrid* d = g.get();
  // Corners move only upwards and share it with their twin on the side.
  bdmg_set_crack_level(d, BDMG_FACE_FRONT, 1, 0, 2);
  EXPECT_EQ(d->cracks[1][BDMG_FACE_FRONT][0].du, 0.0f);
  EXPECT_NE(d->cracks[1][BDMG_FACE_FRONT][0].dv, 0.0f);
  EXPECT_EQ(d->cracks[1][BDMG_FACE_LEFT][2].dv, d->cracks[1][BDMG_FACE_FRONT][0].dv);
  bdmg_set_crack_level(d, BDMG_FACE_RIGHT, 2, 0, 1);
  EXPECT_EQ(d->cracks[2][BDMG_FACE_RIGHT][0].du, 0.0f);
  EXPECT_EQ(d->cracks[2][BDMG_FACE_FRONT][4].dv, d->cracks[2][BDMG_FACE_RIGHT][0].dv);

  // Ground and roof lines stay level; the ground line marks its row changed.
  d->ground_row_changed = 0;
  bdmg_set_crack_level(d, BDMG_FACE_FRONT, 0, 2, 1);
  EXPECT_EQ(d->cracks[0][BDMG_FACE_FRONT][2].dv, 0.0f);
  EXPECT_EQ(d->ground_row_changed, 1);
  bdmg_set_crack_level(d, BDMG_FACE_FRONT, 3, 2, 1);
  EXPECT_EQ(d->cracks[3][BDMG_FACE_FRONT][2].dv, 0.0f);

  // Rising scales the displacement, falling keeps it, 0 clears it.
  bdmg_set_crack_level(d, BDMG_FACE_FRONT, 1, 2, 1);
  CrackVertex v1 = d->cracks[1][BDMG_FACE_FRONT][2];
  float len = std::sqrt(v1.du * v1.du + v1.dv * v1.dv);
  EXPECT_GE(len, 0.5f * 0.2f - 1e-6f);
  EXPECT_LE(len, 0.5f * 0.3f + 1e-6f);
  bdmg_set_crack_level(d, BDMG_FACE_FRONT, 1, 2, 3);
  EXPECT_FLOAT_EQ(d->cracks[1][BDMG_FACE_FRONT][2].du, 3.0f * v1.du);
  bdmg_set_crack_level(d, BDMG_FACE_FRONT, 1, 2, 1);
  EXPECT_FLOAT_EQ(d->cracks[1][BDMG_FACE_FRONT][2].du, 3.0f * v1.du);
  EXPECT_EQ(d->cracks[1][BDMG_FACE_FRONT][2].level, 1);
  bdmg_set_crack_level(d, BDMG_FACE_FRONT, 1, 2, 0);
  EXPECT_EQ(d->cracks[1][BDMG_FACE_FRONT][2].du, 0.0f);
  EXPECT_EQ(d->cracks[1][BDMG_FACE_FRONT][2].dv, 0.0f);

  // Outside the lattice: nothing happens.
  std::unique_ptr<DamageGrid> before(new DamageGrid);
  std::memcpy(before.get(), d, sizeof *d);
  bdmg_set_crack_level(d, BDMG_FACE_LEFT, 1, 3, 1);   // side faces have vertices 0..2
  bdmg_set_crack_level(d, BDMG_FACE_FRONT, 4, 1, 1);  // above the roof line
  bdmg_set_crack_level(d, 3, 1, 1, 1);
  bdmg_set_crack_level(d, BDMG_FACE_FRONT, -1, 1, 1);
  EXPECT_EQ(std::memcmp(before.get(), d, sizeof *d), 0);
}

TEST_F(DamageGridTest, SwayShape) {
  struct Case {
    float clock, left, end, value;
  };
  // Reference values computed independently (Python) from the four sway terms.
  static const Case k_cases[] = {
      {0.0f, 1.0f, 1.0f, 0.0023587368f},
      {0.1f, 1.0f, 1.0f, 0.0040208965f},
      {0.37f, 1.0f, 1.0f, 0.12115158f},
      {0.37f, 0.1f, 1.0f, 0.060575791f},  // fading out in the last fifth
      {0.37f, 0.0f, 1.0f, 0.0f},
      {0.37f, 1.0f, 0.0f, 0.0f},
  };
  auto g = make_grid(4, 2, 3);
  for (const Case& c : k_cases) {
    g->sway_clock = c.clock;
    g->sway_left = c.left;
    g->sway_end = c.end;
    EXPECT_NEAR(bdmg_sway(g.get()), c.value, 2e-5f) << c.clock << " " << c.left;
  }
}

TEST_F(DamageGridTest, ZeroGeneratorStateDoesNotHang) {
  // A zero state draws 0 for ever; the crack jitter must still come to an end.
  auto g = make_grid(4, 2, 3);
  rng_set_seed(0);
  EXPECT_EQ(bdmg_hit(g.get(), front_point(1, 1, 0.3f), 2.0f), 1);
  EXPECT_EQ(g->cracks[1][BDMG_FACE_FRONT][2].level, 2);
  bdmg_start_collapse(g.get());
  bdmg_collapse_step(g.get(), 1.0f);
  EXPECT_EQ(g->state, BUILDING_SHAKING);
}

TEST_F(DamageGridTest, CornerCrackReachesTheSideCornerForAnySideWidth) {
  struct Case {
    int side;
  };
  static const Case k_cases[] = {{2}, {3}, {1}};
  for (const Case& c : k_cases) {
    auto g = make_grid(4, c.side, 3);
    // Front column 0, near its left edge: the nearest lattice point is front vertex 0.
    ASSERT_EQ(bdmg_hit(g.get(), front_point(0, 1, 0.3f, 0.1f), 2.0f), 1);
    EXPECT_EQ(g->cracks[1][BDMG_FACE_FRONT][0].level, 2) << c.side;
    EXPECT_EQ(g->cracks[1][BDMG_FACE_LEFT][c.side].level, 2) << c.side;  // its twin on face 0
    EXPECT_EQ(g->cracks[1][BDMG_FACE_LEFT][c.side].dv, g->cracks[1][BDMG_FACE_FRONT][0].dv) << c.side;
  }
}
