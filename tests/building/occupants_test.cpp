// Window occupants: the slots of a building (never on the lowest storey, only windows that can
// open, the counts from the template or the rates), their order, the spawning of one occupant
// per interval (soldiers through the unit manager, people through the people module), hidden
// windows and the visible band, the window soldier lookups, and what a broken window or a lost
// storey does to them.
#include "building/occupants.h"
#include "common/rng.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "street/people.h"
#include "tests/building/building_city.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr float STEP = 1.0f / 30.0f;

// A template "Flat" of 4 x 2 cells, `floors` floors, every window of kind 0 (which opens on both
// halves in the sample's wall sheet), with the given occupant counts.
void flat_template(ForgeProps* fp, const char* name, int floors, float civil = -1.0f, float soldiers = -1.0f) {
  ForgeBuildingTemplate t;
  t.name = name;
  t.width = 4;
  t.depth = 2;
  t.texture_sheet = "wall_sheet";
  t.rubble = "shop_rubble";
  for (int p = 0; p < floors; p++) {
    ForgeFloor f;
    f.shapes.assign(8, 0);
    t.floors.push_back(f);
  }
  const int s = forge_building_template(fp, t);
  // Counts below 0 are left out; no number is written.
  if (!(civil < 0)) forge_props_float(fp, s, "NumNonMilitaryOccupants", civil);
  if (!(soldiers < 0)) forge_props_float(fp, s, "NumMilitaryOccupants", soldiers);
}

// A block of the buildings given (template, left edge, row), a people module, a unit manager
// that knows the window soldier "WinSoldier", one civilian and one military kind.
struct OccupantCity {
  std::unique_ptr<BuildingCity> city;
  WorldScene* scene = nullptr;
  People* people = nullptr;
  Units* units = nullptr;

  OccupantCity(const std::function<void(ForgeProps*)>& templates,
               const std::vector<std::tuple<const char*, float, float>>& buildings) {
    rng_set_seed(RNG_START_STATE);
    rng_additive_seed(4242);
    city = std::make_unique<BuildingCity>(templates, [&buildings](ForgeProps* fp, int def) {
      int i = 0;
      for (const auto& b : buildings)
        forge_building_instance(fp, def, std::string("I") + std::to_string(i++), std::get<0>(b), std::get<1>(b), std::get<2>(b));
      ForgeUnitTemplate soldier;
      soldier.name = "WinSoldier";
      soldier.script = "Military_Window.bsf";
      forge_unit_template(fp, soldier);
      forge_person(fp, forge_person_of_kind(FORGE_PERSON_WINDOW, "Civilian"));
    });
    scene = city->scene;
    for (int i = 0; i < (int)buildings.size(); i++)
      building_instantiate(city->files, scene, city->instance(i), 10.0f, 0.0f, 0);
    people = people_new(nullptr, nullptr);
    scene->people = people;
    UnitHostOps ops{};
    ops.find_set_in_file = [](PropertySet* out, void* ctx, const char*, const char* name) {
      return world_files_find_set(out, (WorldFiles*)ctx, name);
    };
    ops.ctx = city->files;
    units = units_create(&ops);
    scene->units = units;
    world_files_find_set(&scene->occupant_types[0], city->files, "Civilian");
    scene->occupant_type_count = 1;
    scene->military_types[0] = "WinSoldier";
    scene->military_type_count = 1;
    scene->fill_rate = 1.0f;
    scene->spawn_rate = 1.0f;
    scene->military_rates[1] = scene->military_rates[2] = 0.5f;
    scene->military_rates[3] = 240.0f;
    scene->occupant_time_left = 240.0f;
    scene->occupant_x_range[0] = -1000.0f;
    scene->occupant_x_range[1] = 1000.0f;
  }
  ~OccupantCity() {
    people_free(people);
    scene->people = nullptr;
    units_destroy(units);
  }
  const OccupantSlot& slot(int i) const { return scene->occupant_slots[i]; }
  int civilians() const {
    int n = 0;
    for (int i = 0; i < scene->occupant_slot_count; i++) n += !slot(i).military;
    return n;
  }
  int live_people() const {
    int n = 0;
    for (int i = 0; i < people_count(people); i++) n += people_get_const(people, i)->mode != PERSON_GONE;
    return n;
  }
  int live_soldiers() const {
    int n = 0;
    for (int i = 0; i < units_count(units); i++) {
      const MilitaryUnit* u = units_get(units, i);
      n += u->state == UNIT_ACTIVE && u->kind == UNIT_MILITARY_WINDOW;
    }
    return n;
  }
};

TEST(Occupants, SlotsOfABuilding) {
  struct Case {
    const char* what;
    int floors;
    float civil, soldiers;
    float fill_rate, share;
    int military_kinds;
    int slots, military;
  } cases[] = {
      {"one storey: no slots", 1, -1, -1, 1.0f, 0.0f, 1, 0, 0},
      {"three storeys: storeys 1 and 2, four each", 3, -1, -1, 1.0f, 0.0f, 1, 8, 8},
      {"half of them by the rate, half of those civilians", 3, -1, -1, 0.5f, 0.5f, 1, 4, 2},
      {"no civilians named: every window a soldier", 3, 0, -1, 0.0f, 1.0f, 1, 8, 8},
      {"two civilians named", 3, 2, -1, 0.0f, 0.0f, 1, 8, 6},
      {"three soldiers named", 3, -1, 3, 1.0f, 1.0f, 1, 8, 3},
      {"no military kinds: civilians only", 3, -1, -1, 1.0f, 0.0f, 0, 8, 0},
      {"a rate above 1 stops at the windows", 3, -1, -1, 4.0f, 1.0f, 1, 8, 0},
      {"civilians that are no number: as none given, by the rate", 3, NAN, -1, 0.5f, 0.5f, 1, 4, 2},
      {"soldiers that are no number: as none given, by the share", 3, -1, NAN, 1.0f, 0.0f, 1, 8, 8},
  };
  for (const Case& c : cases) {
    OccupantCity o([&c](ForgeProps* fp) { flat_template(fp, "Flat", c.floors, c.civil, c.soldiers); },
                   {{"Flat", 0.0f, 0.0f}});
    o.scene->fill_rate = c.fill_rate;
    o.scene->military_rates[0] = c.share;
    o.scene->military_type_count = c.military_kinds;
    occupants_build_for_building(o.scene, 0);
    EXPECT_EQ(o.scene->occupant_slot_count, c.slots) << c.what;
    EXPECT_EQ(o.scene->occupant_slot_count - o.civilians(), c.military) << c.what;
    EXPECT_EQ(o.scene->spawn_soldiers, c.military) << c.what;
    for (int i = 0; i < o.scene->occupant_slot_count; i++) {
      EXPECT_GE(o.slot(i).row, 1) << c.what;  // never the lowest storey
      EXPECT_EQ(o.slot(i).spawned, -1);
      EXPECT_EQ(o.slot(i).order_key, -1);
    }
  }
}

TEST(Occupants, OnlyIntactWindowsThatOpen) {
  OccupantCity o([](ForgeProps* fp) { flat_template(fp, "Flat", 3); }, {{"Flat", 0.0f, 0.0f}});
  // A broken window gives no slot; a window of a kind without openings neither.
  DamageGrid* g = &o.scene->buildings[0].grid;
  g->cells[1][bdmg_cell_index(g, BDMG_FACE_FRONT, 0)].level = 1;
  g->cells[2][bdmg_cell_index(g, BDMG_FACE_FRONT, 3)].kind = 1;
  occupants_build_for_building(o.scene, 0);
  EXPECT_EQ(o.scene->occupant_slot_count, 6);
  for (int i = 0; i < 6; i++) {
    EXPECT_FALSE(o.slot(i).row == 1 && o.slot(i).column == 0);
    EXPECT_FALSE(o.slot(i).row == 2 && o.slot(i).column == 3);
  }
}

TEST(Occupants, TheSpawnOrderPutsSoldiersFirstThenHigherWindowsAndReservedPlacesLast) {
  OccupantCity o([](ForgeProps* fp) { flat_template(fp, "Flat", 4, -1, 3); }, {{"Flat", 0.0f, 0.0f}, {"Flat", 30.0f, 0.0f}});
  occupants_build_for_building(o.scene, 0);
  occupants_reserve(o.scene, 2);
  occupants_build_for_building(o.scene, 1);
  occupants_sort_queue(o.scene);
  const int n = o.scene->spawn_order_length;
  ASSERT_EQ(n, 12 * 2 + 2);
  EXPECT_EQ(o.scene->spawn_order[n - 1], -1);
  EXPECT_EQ(o.scene->spawn_order[n - 2], -1);
  for (int k = 0; k + 3 < n; k++) {
    const OccupantSlot& a = o.slot(o.scene->spawn_order[k]);
    const OccupantSlot& b = o.slot(o.scene->spawn_order[k + 1]);
    EXPECT_GE(a.military, b.military) << k;
    if (a.military != b.military) continue;
    const int ka[3] = {a.building, a.row, a.column}, kb[3] = {b.building, b.row, b.column};
    EXPECT_TRUE(std::lexicographical_compare(kb, kb + 3, ka, ka + 3)) << k;
  }
}

TEST(Occupants, OneOccupantPerIntervalAndItsWindowOpens) {
  OccupantCity o([](ForgeProps* fp) { flat_template(fp, "Flat", 4); }, {{"Flat", 0.0f, 0.0f}});
  o.scene->military_rates[0] = 0.5f;
  int spawned = 0;
  for (int k = 0; k < 30 * 6; k++) {
    const int before = o.live_people() + o.live_soldiers();
    occupants_update(o.scene, STEP);
    const int now = o.live_people() + o.live_soldiers();
    EXPECT_LE(now - before, 1) << k;
    spawned += now - before;
  }
  EXPECT_EQ(o.scene->occupants_ready, 1);
  EXPECT_GE(spawned, 5);  // one a second
  EXPECT_LE(spawned, 6);
  EXPECT_GT(o.live_people(), 0);
  EXPECT_GT(o.live_soldiers(), 0);
  // Each occupant's window has an opening; the soldiers stand in theirs.
  const DamageGrid* g = &o.scene->buildings[0].grid;
  EXPECT_EQ(g->opening_count, spawned);
  for (int i = 0; i < o.scene->occupant_slot_count; i++) {
    const OccupantSlot& s = o.slot(i);
    if (!s.military || s.spawned < 0) continue;
    EXPECT_EQ(occupants_find(o.scene, 0, s.row, s.column), s.spawned);
    EXPECT_EQ(occupant_slot_live(o.scene, i), s.spawned);
  }
}

TEST(Occupants, NothingWithoutPeopleOrKindsAndOutsideTheBand) {
  OccupantCity o([](ForgeProps* fp) { flat_template(fp, "Flat", 4); }, {{"Flat", 0.0f, 0.0f}});
  o.scene->occupant_x_range[0] = 20.0f;  // the building's middle (10) lies outside
  for (int k = 0; k < 90; k++) occupants_update(o.scene, STEP);
  EXPECT_EQ(o.live_people() + o.live_soldiers(), 0);
  EXPECT_GT(o.scene->occupant_slot_count, 0);
  OccupantCity n([](ForgeProps* fp) { flat_template(fp, "Flat", 4); }, {{"Flat", 0.0f, 0.0f}});
  n.scene->occupant_type_count = n.scene->military_type_count = 0;
  for (int k = 0; k < 90; k++) occupants_update(n.scene, STEP);
  EXPECT_EQ(n.scene->occupants_ready, 0);
  // Soldiers' kinds but no civilians': the civilians counted have no slots and the civilian
  // part of the order ends with the order; a civilian turn finds nobody.
  OccupantCity c([](ForgeProps* fp) { flat_template(fp, "Flat", 4); }, {{"Flat", 0.0f, 0.0f}});
  c.scene->occupant_type_count = 0;
  c.scene->military_rates[0] = 0.5f;
  c.scene->military_rates[1] = c.scene->military_rates[2] = -1.0f;  // never the soldiers' turn
  for (int k = 0; k < 90; k++) occupants_update(c.scene, STEP);
  EXPECT_GT(c.scene->spawn_civilians, 0);
  EXPECT_EQ(c.civilians(), 0);
  EXPECT_EQ(c.live_people() + c.live_soldiers(), 0);
}

TEST(Occupants, AWindowBehindATallerBuildingIsSkipped) {
  // A tall building stands right in front of a low one: only the low one's windows above the
  // front one's storeys would show, and it has none.
  OccupantCity o(
      [](ForgeProps* fp) {
        flat_template(fp, "Low", 3, 0);  // every window a soldier
        flat_template(fp, "Tall", 6, 0);
      },
      {{"Low", 0.0f, 1.0f}, {"Tall", 0.0f, 0.0f}});
  o.scene->military_rates[1] = o.scene->military_rates[2] = 1.0f;
  occupants_build_for_building(o.scene, 0);
  occupants_sort_queue(o.scene);
  o.scene->occupants_ready = 1;
  ASSERT_GT(o.scene->occupant_slot_count, 0);
  ASSERT_LE(o.scene->buildings[1].grid.box_min.y, o.scene->buildings[0].grid.box_min.y - 10.0f);
  for (int k = 0; k < 90; k++) occupants_update(o.scene, STEP);
  EXPECT_EQ(o.live_soldiers(), 0);
  // The same building standing lower down, its box below the windows: they show.
  DamageGrid* front = &o.scene->buildings[1].grid;
  front->box_min.z -= 100.0f;
  front->box_max.z -= 100.0f;
  for (int k = 0; k < 90; k++) occupants_update(o.scene, STEP);
  EXPECT_GT(o.live_soldiers(), 0);
}

TEST(Occupants, SoldiersReleasedAndWindowsClosed) {
  OccupantCity o([](ForgeProps* fp) { flat_template(fp, "Flat", 3, 0); }, {{"Flat", 0.0f, 0.0f}});
  o.scene->military_rates[1] = o.scene->military_rates[2] = 1.0f;
  for (int k = 0; k < 31; k++) occupants_update(o.scene, STEP);
  ASSERT_EQ(o.live_soldiers(), 1);
  int slot = -1;
  for (int i = 0; i < o.scene->occupant_slot_count; i++)
    if (o.slot(i).spawned >= 0) slot = i;
  ASSERT_GE(slot, 0);
  const OccupantSlot s = o.slot(slot);
  EXPECT_EQ(o.scene->buildings[0].grid.opening_count, 1);
  // The window test at a point before the window closes its opening.
  const DamageGrid* g = &o.scene->buildings[0].grid;
  const int storey = bdmg_storey_index(g, s.row);
  const Vec3 at = vec3(g->box_min.x + 5.0f * (float)s.column + 2.0f, g->box_min.y - 1.0f, 6.0f + 3.0f * storey + 1.0f);
  EXPECT_EQ(building_cell_test_at(o.scene, &at), 1);
  EXPECT_LT(g->openings[0].rate, 0.0f);
  const Vec3 nowhere = vec3(500.0f, 0.0f, 10.0f);
  EXPECT_EQ(building_cell_test_at(o.scene, &nowhere), 0);
  // A monster takes the soldier: its slot closes and forgets it.
  EXPECT_EQ(occupants_find(o.scene, 0, s.row, s.column), s.spawned);
  occupants_release_person(o.scene, s.spawned);
  EXPECT_EQ(o.slot(slot).closed, 1);
  EXPECT_EQ(o.slot(slot).spawned, -1);
  EXPECT_EQ(occupants_find(o.scene, 0, s.row, s.column), -1);
}

TEST(Occupants, BrokenWindowsAndLostStoreys) {
  OccupantCity o([](ForgeProps* fp) { flat_template(fp, "Flat", 6); }, {{"Flat", 0.0f, 0.0f}});
  o.scene->military_type_count = 0;  // civilians only
  for (int k = 0; k < 30 * 12; k++) occupants_update(o.scene, STEP);
  ASSERT_GE(o.live_people(), 10);
  // A window of storey 4 breaks: its own slot closes and its person is marked gone; the people
  // of the other open slots of storeys 3 to 5 fall; those of storeys 1 and 2 stay.
  int falling = 0, staying = 0, own = -1;
  for (int i = 0; i < o.scene->occupant_slot_count; i++) {
    const OccupantSlot& s = o.slot(i);
    const int person = people_find_in_window(o.people, 0, s.row, s.column);
    if (s.row == 4 && s.column == 0) own = person;
    if (person < 0 || s.closed || (s.row == 4 && s.column == 0)) continue;
    if (s.row >= 3) falling++;
    else staying++;
  }
  ASSERT_GT(falling, 0);
  ASSERT_GT(staying, 0);
  occupants_window_broken(o.scene, 0, 4, 0, 3);
  int at_windows = 0, fell = 0;
  for (int i = 0; i < people_count(o.people); i++) {
    const Person* p = people_get(o.people, i);
    at_windows += p->window_building >= 0;
    fell += p->state == 5;
  }
  EXPECT_EQ(fell, falling);
  EXPECT_EQ(at_windows, staying + (own >= 0 ? 1 : 0));
  if (own >= 0) {
    EXPECT_EQ(people_get(o.people, own)->window_gone, 1);
  }
  for (int i = 0; i < o.scene->occupant_slot_count; i++) {
    const OccupantSlot& s = o.slot(i);
    if (s.row == 4 && s.column == 0) {
      EXPECT_EQ(s.closed, 1);
    }
  }
  // A lost storey closes every slot of its row and its people go.
  occupants_storey_lost(o.scene, 0, 1);
  for (int i = 0; i < o.scene->occupant_slot_count; i++)
    if (o.slot(i).row == 1) {
      EXPECT_EQ(o.slot(i).closed, 1);
    }
  for (int i = 0; i < people_count(o.people); i++) {
    const Person* p = people_get(o.people, i);
    if (p->mode != PERSON_GONE && p->window_building == 0) {
      EXPECT_NE(p->window_floor, 1);
    }
  }
}

TEST(Occupants, ASoldiersWindowBrokenToLevelTwoStaysOpenWithANewKind) {
  OccupantCity o([](ForgeProps* fp) { flat_template(fp, "Flat", 3, 0); }, {{"Flat", 0.0f, 0.0f}});
  occupants_build_for_building(o.scene, 0);
  const OccupantSlot first = o.slot(0);
  const int storey = bdmg_storey_index(&o.scene->buildings[0].grid, first.row);
  occupants_window_broken(o.scene, 0, storey, first.column, 2);
  EXPECT_EQ(o.slot(0).closed, 0);
  occupants_window_broken(o.scene, 0, storey, first.column, 3);
  EXPECT_EQ(o.slot(0).closed, 1);
  // Without military kinds level 2 closes it too.
  o.scene->military_type_count = 0;
  const OccupantSlot second = o.slot(1);
  occupants_window_broken(o.scene, 0, bdmg_storey_index(&o.scene->buildings[0].grid, second.row), second.column, 2);
  EXPECT_EQ(o.slot(1).closed, 1);
}

}  // namespace
