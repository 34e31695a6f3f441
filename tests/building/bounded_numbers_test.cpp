// Numbers of a building's data that its grid steps in are read bounded: a left edge that is no
// number, collapse times that are no number, and a blow's strength far beyond any mass or
// damage neither reach an undefined conversion, nor cost more crack passes than a blow far
// beyond any real one, nor leave a collapse that never ends (run under the sanitizers).
#include "building/building.h"
#include "building/damage_grid.h"
#include "common/rng.h"
#include "tests/building/building_city.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/forge/hostile_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A template "X" of three floors, two front columns, two side columns; `edit` changes its set.
void x_template(ForgeProps* fp, const std::function<void(ForgeProps*, int)>& edit) {
  ForgeBuildingTemplate t;
  t.name = "X";
  t.width = 2.0f;
  t.depth = 2.0f;
  t.texture_sheet = "wall_sheet";
  for (int p = 0; p < 3; p++) {
    ForgeFloor f;
    f.shapes.assign(6, 0);
    t.floors.push_back(f);
  }
  const int s = forge_building_template(fp, t);
  if (edit) edit(fp, s);
}

// Every case builds one "X" through the block's instance (its left edge as given), then runs
// the step that used to go wrong on the record's grid.
struct Case {
  const char* what;
  float left_edge;
  std::function<void(ForgeProps*, int)> edit;
  std::function<void(DamageGrid*)> step;
};

// A blow on the middle of the first storey's front, of that strength.
void front_blow(DamageGrid* g, float strength) {
  const Vec3 at = vec3(g->box_min.x + 2.5f, g->box_min.y, 7.5f);
  bdmg_hit(g, at, strength);
}

// The collapse runs to rubble within a minute of steps, its box staying finite.
void collapse_ends(DamageGrid* g) {
  bdmg_start_collapse(g);
  for (int i = 0; i < 60 * 30 && g->state != BUILDING_RUBBLE; i++) bdmg_collapse_step(g, 1.0f / 30.0f);
  EXPECT_EQ(g->state, BUILDING_RUBBLE);
  EXPECT_TRUE(std::isfinite(g->box_max.z));
}

void set_time(ForgeProps* fp, int s, const char* key, float v) { forge_props_float(fp, s, key, v); }

TEST(BuildingBoundedNumbers, HostileNumbersOfTheDataStayWithinTheGridsRange) {
  const Case cases[] = {
      {"a left edge that is no number, then a blow on the front", NAN, nullptr,
       [](DamageGrid* g) {
         EXPECT_FLOAT_EQ(g->box_min.x, 0.0f);  // the default edge
         front_blow(g, 2.5f);
       }},
      {"an infinite left edge, then a blow on the front", -INFINITY, nullptr,
       [](DamageGrid* g) {
         EXPECT_FLOAT_EQ(g->box_min.x, -DATA_DISTANCE_MAX);
         front_blow(g, 2.5f);
       }},
      {"a blow of a strength beyond any int (a mass of 1e30 over 1000)", 0.0f, nullptr,
       [](DamageGrid* g) { front_blow(g, 1e27f); }},
      {"a blow of 1e30 costs the crack passes of a blow of strength 1000", 0.0f, nullptr,
       [](DamageGrid* g) {
         // Each pass draws once: equal draws and equal cracks mean equal passes.
         const DamageGrid before = *g;
         rng_set_seed(7);
         front_blow(g, 1e30f);
         const uint32_t drawn = *rng_seed_ptr();
         const DamageGrid hostile = *g;
         *g = before;
         rng_set_seed(7);
         front_blow(g, 1000.0f);
         EXPECT_EQ(*rng_seed_ptr(), drawn);
         EXPECT_EQ(std::memcmp(g->cracks, hostile.cracks, sizeof g->cracks), 0);
       }},
      {"a storey sink time that is no number", 0.0f,
       [](ForgeProps* fp, int s) { set_time(fp, s, "CollapseTime", NAN); }, collapse_ends},
      {"a crack spread time that is no number", 0.0f,
       [](ForgeProps* fp, int s) { set_time(fp, s, "CrackSpreadTime", NAN); }, collapse_ends},
      {"a pause between storeys that is no number", 0.0f,
       [](ForgeProps* fp, int s) { set_time(fp, s, "HesitationTime", NAN); }, collapse_ends},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildingCity city([&](ForgeProps* fp) { x_template(fp, c.edit); },
                      [&](ForgeProps* fp, int def) { forge_building_instance(fp, def, "B", "X", c.left_edge, 0); });
    ASSERT_NE(city.files, nullptr);
    ASSERT_EQ(building_instantiate(city.files, city.scene, city.instance(0), 10.0f, 0.0f, 0), 1);
    c.step(&city.scene->buildings[0].grid);
  }
}

// The texture sheet's crack scale and tints, the floors' tints and the alarm's duration at each
// hostile number are read held: tints within +-DATA_DISTANCE_MAX (no number as 1), the crack
// scale's repeat a finite number, the duration within the data's seconds.
TEST(BuildingBoundedNumbers, HostileTintsCrackScaleAndAlarmReadHeld) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    BuildingCity city(
        [&](ForgeProps* fp) {
          x_template(fp, [&](ForgeProps* p, int s) {
            for (const char* key : {"CrackScale", "CrackTintR", "CrackTintG", "CrackTintB"})
              ASSERT_TRUE(forge_edit_float(p, "wall_sheet", key, v));
            forge_props_float(p, s, "AlarmDuration", v);
            forge_props_float(p, s, "PlayOnlyOnce", v);
            for (int f = 0; f < 3; f++)
              for (const char* key : {"FloorTintR", "FloorTintG", "FloorTintB"})
                ASSERT_TRUE(forge_edit_float(p, "XFloor" + std::to_string(f), key, v));
          });
        },
        [&](ForgeProps* fp, int def) { forge_building_instance(fp, def, "B", "X", 0.0f, 0); });
    ASSERT_NE(city.files, nullptr);
    ASSERT_EQ(building_instantiate(city.files, city.scene, city.instance(0), 10.0f, 0.0f, 0), 1);
    const Building& b = city.scene->buildings[0];
    EXPECT_TRUE(std::isfinite(b.crack_scale)) << b.crack_scale;
    std::vector<float> tints(b.crack_tint, b.crack_tint + 3);
    for (int f = 0; f < 3; f++) tints.insert(tints.end(), b.floor_tints[f], b.floor_tints[f] + 3);
    for (float t : tints) EXPECT_TRUE(std::fabs(t) <= DATA_DISTANCE_MAX) << t;
    if (std::isnan(v)) {
      EXPECT_EQ(b.crack_tint[0], 1.0f);
      EXPECT_EQ(b.alarm_duration, 4.0f);
    }
    EXPECT_EQ(b.alarm_play_once, std::isnan(v) ? 0 : 1);  // a switch of no number stays off
    EXPECT_TRUE(std::fabs(b.alarm_duration) <= DATA_SECONDS_MAX) << b.alarm_duration;
  }
}

// The collapse timings read as their use takes them, a building brought down within a block's
// play: at each end of the range as they are; just outside it, on the other side of 0, and at
// the data's seconds' end, as the template's default. Held at a day, a storey sank, waited or
// cracked for a day; held at -1, the sink ran backwards and the storey never landed.
TEST(BuildingBoundedNumbers, CollapseTimingsOutsideTheirUseReadAsTheirDefaults) {
  const float below_min_sink = std::nextafter(BDMG_SINK_TIME_MIN, 0.0f);
  struct Row {
    const char* key;
    float value, read;
  };
  const Row rows[] = {{"CollapseTime", BDMG_SINK_TIME_MIN, BDMG_SINK_TIME_MIN},
                      {"CollapseTime", BDMG_SINK_TIME_MAX, BDMG_SINK_TIME_MAX},
                      {"CollapseTime", below_min_sink, 0.25f},
                      {"CollapseTime", std::nextafter(BDMG_SINK_TIME_MAX, 1e30f), 0.25f},
                      {"CollapseTime", 0.0f, 0.25f},
                      {"CollapseTime", -1.0f, 0.25f},
                      {"CollapseTime", DATA_SECONDS_MAX, 0.25f},
                      {"HesitationTime", 0.0f, 0.0f},
                      {"HesitationTime", BDMG_PAUSE_MAX, BDMG_PAUSE_MAX},
                      {"HesitationTime", -1e-6f, 0.4f},
                      {"HesitationTime", std::nextafter(BDMG_PAUSE_MAX, 1e30f), 0.4f},
                      {"HesitationTime", DATA_SECONDS_MAX, 0.4f},
                      {"CrackSpreadTime", 0.0f, 0.0f},
                      {"CrackSpreadTime", BDMG_SPREAD_TIME_MAX, BDMG_SPREAD_TIME_MAX},
                      {"CrackSpreadTime", -1e-6f, 0.05f},
                      {"CrackSpreadTime", std::nextafter(BDMG_SPREAD_TIME_MAX, 1e30f), 0.05f},
                      {"CrackSpreadTime", DATA_SECONDS_MAX, 0.05f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " " + std::to_string(r.value));
    BuildingCity city([&](ForgeProps* fp) { x_template(fp, [&](ForgeProps* p, int s) { set_time(p, s, r.key, r.value); }); },
                      [&](ForgeProps* fp, int def) { forge_building_instance(fp, def, "B", "X", 0.0f, 0); });
    ASSERT_NE(city.files, nullptr);
    ASSERT_EQ(building_instantiate(city.files, city.scene, city.instance(0), 10.0f, 0.0f, 0), 1);
    DamageGrid* g = &city.scene->buildings[0].grid;
    const float read = std::strcmp(r.key, "CollapseTime") == 0     ? g->storey_sink_time
                       : std::strcmp(r.key, "HesitationTime") == 0 ? g->storey_pause
                                                                    : g->crack_spread_time;
    EXPECT_EQ(read, r.read);
    collapse_ends(g);
  }
}

}  // namespace

// A hit-point total or a collapse level that is no number takes the template's default, as a
// missing one does: read as 0 it left a building that no blow could bring down.
TEST(BuildingBoundedNumbers, WholeNumbersThatAreNoNumberTakeTheirDefaults) {
  auto built = [](float v, bool edit) {
    BuildingCity city(
        [&](ForgeProps* fp) {
          x_template(fp, [&](ForgeProps* p, int s) {
            if (!edit) return;
            forge_props_float(p, s, "BuildingHP", v);
            forge_props_float(p, s, "MinCollapseCrackLevel", v);
          });
        },
        [&](ForgeProps* fp, int def) { forge_building_instance(fp, def, "B", "X", 0.0f, 0); });
    EXPECT_NE(city.files, nullptr);
    EXPECT_EQ(building_instantiate(city.files, city.scene, city.instance(0), 10.0f, 0.0f, 0), 1);
    const DamageGrid& g = city.scene->buildings[0].grid;
    return std::vector<int>{g.building_hp_max, g.collapse_crack_level};
  };
  const std::vector<int> defaults = built(0.0f, false);
  EXPECT_GT(defaults[0], 0);
  EXPECT_EQ(built(NAN, true), defaults);
  EXPECT_EQ(built(-NAN, true), defaults);
}

// A "Row" that is no number is the front row, as a missing one is, both where the box stands and
// in the record's row (the monsters' choice and the collision rows): read as not 0, it stood the
// box in the back row while its record said front.
TEST(BuildingBoundedNumbers, ARowThatIsNoNumberStandsInTheFrontRow) {
  struct RowCase {
    float row;
    float box_min_y;  // 5 ahead of the block's line less half the depth, plus 10 in the back row
    int record_row;
  };
  const RowCase cases[] = {{0.0f, 0.0f, 0}, {1.0f, 10.0f, 1}, {HOSTILE_NAN, 0.0f, 0}, {-HOSTILE_NAN, 0.0f, 0}};
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.row);
    BuildingCity city([](ForgeProps* fp) { x_template(fp, nullptr); },
                      [&](ForgeProps* fp, int def) { forge_building_instance(fp, def, "B", "X", 0.0f, c.row); });
    ASSERT_NE(city.files, nullptr);
    ASSERT_EQ(building_instantiate(city.files, city.scene, city.instance(0), 10.0f, 0.0f, 0), 1);
    const DamageGrid& g = city.scene->buildings[0].grid;
    EXPECT_FLOAT_EQ(g.box_min.y, c.box_min_y);
    EXPECT_EQ(g.row, c.record_row);
  }
}
