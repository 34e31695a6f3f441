// Damaged traffic data: street rows with too many, nameless or broken rows and counts far out of
// range, and vehicle templates naming parts, weapons and scripts that are not there. None may
// crash or run out of bounds (the test build runs under the sanitizers), and what is kept stays
// within the module's capacities.
#include "tests/street/traffic_fixture.h"

#include <cmath>
#include <optional>
#include <limits>

namespace {

// Runs the module for a while with a monster in the street striking and grabbing around it.
void exercise(TrafficWorld* w) {
  w->add_monster(0.0f, -10.0f, 0.0f, 3.1f);
  w->add_building(-20.0f, 0.0f, 4);
  w->add_building(5.0f, 15.0f, 2, 2, 1);
  for (int k = 0; k < 240; k++) {
    w->steps(1);
    if (k % 20 == 0) traffic_apply_blow(w->traffic, 0, vec3(-60.0f + (float)k * 0.5f, -10.0f, 1.0f), 4.0f);
    if (k % 30 == 0) {
      const int g = traffic_find_grab_target(w->traffic, vec3(0.0f, -12.0f, 4.0f), vec3(0.0f, -10.0f, 0.0f),
                                             vec3(0.0f, -1.0f, 0.0f), 100.0f);
      if (g >= 0) {
        traffic_pick_up(w->traffic, g, 0, 0.1f);
        Mat4 hand;
        mat4_identity(&hand);
        traffic_hold(w->traffic, g, &hand, k & 1, TRAFFIC_TEST_STEP);
        const Vec3 v = vec3(0.0f, -10.0f, 10.0f);
        traffic_release(w->traffic, g, 0, k % 60 == 0, &v, 3.1f);
      }
    }
    if (k == 120) traffic_launch_building_rockets(w->traffic, 0);
    w->events();
  }
  EXPECT_LE(w->traffic->count, TRAFFIC_MAX_VEHICLES);
  for (int z = 0; z < TRAFFIC_ZONES; z++) {
    EXPECT_LE(w->traffic->zones[z].row_count, TRAFFIC_ZONE_ROWS);
    for (int r = 0; r < w->traffic->zones[z].row_count; r++) EXPECT_GE(w->traffic->zones[z].rows[r].live, 0);
  }
}

}  // namespace

TEST(TrafficDamage, StreetRowsOutOfRangeNeverCrash) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    std::optional<float> max_vehicles;
    int rows;
    std::optional<float> max_count, frequency;
    int kept;
  } cases[] = {
      {"twenty rows", std::nullopt, 20, std::nullopt, std::nullopt, 16},
      {"MaxVehicles negative", -40.0f, 2, std::nullopt, std::nullopt, 2},
      {"MaxVehicles huge", 1e30f, 2, std::nullopt, std::nullopt, 2},
      {"MaxVehicles not a number", nan, 2, std::nullopt, std::nullopt, 2},
      {"MaxCount negative", std::nullopt, 2, -1e9f, 1.0f, 2},
      {"MaxCount huge, Frequency infinite", std::nullopt, 2, 3e38f, inf, 2},
      {"Frequency not a number", std::nullopt, 2, std::nullopt, nan, 2},
      {"Frequency negative", std::nullopt, 3, 2.0f, -5.0f, 3},
  };
  for (const auto& c : cases) {
    TrafficWorld w;
    w.car("Car");
    ForgeTrafficDef d;
    d.max_vehicles = c.max_vehicles;
    for (int r = 0; r < c.rows; r++) d.rows.push_back({"Car", c.max_count, c.frequency});
    w.block("Block", d);
    w.open();
    for (unsigned z = 0; z < 3; z++) EXPECT_EQ(traffic_load_zone(w.traffic, z, w.set("Block")), c.kept) << c.what;
    exercise(&w);
  }
}

TEST(TrafficDamage, BrokenRowsAreSkipped) {
  TrafficWorld w;
  w.car("Car");
  const int def = forge_props_add_set(&w.fp, "Block");
  ForgeTrafficDef d;
  d.rows = {{"", 2.0f, 1.0f}, {"Car", std::nullopt, std::nullopt}, {"Nowhere", std::nullopt, std::nullopt}};
  const int traffic = forge_traffic_def(&w.fp, def, "BlockTraffic", d);
  forge_props_string(&w.fp, traffic, "VehicleDef|", "not a set");
  forge_props_raw_ref(&w.fp, traffic, "VehicleDef|", 0x7ffffff0u);
  forge_props_float(&w.fp, traffic, "NoFrontTraffic", std::nanf(""));
  const int numbered = forge_props_add_set(&w.fp, "Numbered", 0);
  forge_props_int(&w.fp, numbered, "Name", 5);
  forge_props_ref(&w.fp, traffic, "VehicleDef|", numbered);
  // A "TrafficDef" that is a number, not a set.
  const int flat = forge_props_add_set(&w.fp, "Flat");
  forge_props_int(&w.fp, flat, "TrafficDef", 3);
  w.open();
  // The nameless row, the text row, the broken reference and the numbered name are skipped; a
  // name that no template has is kept and releases nothing.
  EXPECT_EQ(traffic_load_zone(w.traffic, 0, w.set("Block")), 2);
  EXPECT_EQ(traffic_load_zone(w.traffic, 1, w.set("Flat")), 0);
  EXPECT_EQ(traffic_load_zone(w.traffic, 2, PropertySet{}), 0);
  exercise(&w);
}

TEST(TrafficDamage, TemplatesNamingWhatIsNotThereNeverCrash) {
  TrafficWorld w;
  // A rocket whose parts are missing, one whose base is itself, and parts of the wrong kinds.
  const int lost = forge_rocket_templates(&w.fp, "LostRocket", "", "");
  forge_props_string(&w.fp, lost, "OTRef|Base", "NoSuchBase");
  forge_props_string(&w.fp, lost, "OTRef|BasePipe", "NoSuchPipe");
  const int selfish = forge_rocket_templates(&w.fp, "SelfRocket", "", "");
  forge_props_string(&w.fp, selfish, "OTRef|Base", "SelfRocket");
  const int carried = forge_rocket_templates(&w.fp, "CarRocket", "", "");
  forge_props_string(&w.fp, carried, "OTRef|Base", "Car");
  forge_props_string(&w.fp, carried, "OTRef|BasePipe", "Truck");
  w.car("Car", {{"MajorAxis", 1e30f}, {"CollisionRadius", -7.0f}}, {{"Shape|DamageShape", ""}});
  // A fire truck whose weapon cluster names a row that is not there, one whose row names a
  // weapon that is not there, and one without a cluster.
  ForgeVehicleTemplate truck;
  truck.script = "Vehicle_FireTruck.bsf";
  truck.name = "Truck";
  const int t = forge_vehicle_template(&w.fp, truck);
  const int system = forge_props_add_set(&w.fp, "TruckSystem", 0);
  forge_props_ref(&w.fp, t, "WeaponSystem|WeaponSystem", system);
  const int cluster = forge_props_add_set(&w.fp, "TruckCluster", 0);
  forge_props_ref(&w.fp, system, "WeaponCluster|WeaponCluster", cluster);
  forge_props_raw_ref(&w.fp, cluster, "Weapon|", 0x40000000u);
  truck.name = "NamedTruck";
  const int named = forge_vehicle_template(&w.fp, truck);
  forge_weapon_cluster(&w.fp, named, "NamedTruck", ForgeWeaponRow{}, {{"NamedRow", {}, {{"WeaponName", "Nothing"}}}});
  truck.name = "BareTruck";
  forge_vehicle_template(&w.fp, truck);
  // A script name that is a number, and a hidden vehicle without a response distance.
  const int numeric = forge_props_add_set(&w.fp, "Numeric");
  forge_props_int(&w.fp, numeric, "Script|ScriptName", 12);
  w.car("HiddenVehicle", {{"IsHidden", 1.0f}, {"MonsterResponseDist", -3.0f}});
  w.open();
  for (const char* name : {"LostRocket", "CarRocket", "Truck", "NamedTruck", "BareTruck", "Car"})
    EXPECT_GE(w.spawn(name, 0.0f, -12.0f, 3.0f, 0.0f, 0), 0) << name;
  EXPECT_EQ(w.spawn("Numeric"), -1);
  EXPECT_EQ(w.spawn(nullptr), -1);
  EXPECT_EQ(w.v(0)->base_part, -1);
  EXPECT_GE(traffic_make_hidden_vehicle(w.traffic, -20.0f, nullptr), 0);
  // The rocket that is its own base fills the pool with rockets, and stops there.
  EXPECT_GE(w.spawn("SelfRocket", 0.0f, -12.0f, 3.0f, 0.0f, 0), 0);
  EXPECT_EQ(w.traffic->count, TRAFFIC_MAX_VEHICLES);
  exercise(&w);
  // Only the truck whose row names a weapon has one: the name alone, with the default numbers.
  for (int i = 0; i < w.traffic->count; i++)
    if (w.v(i)->kind == VEHICLE_FIRE_TRUCK) {
      EXPECT_EQ(w.v(i)->truck.has_weapon, std::strcmp(w.v(i)->name, "NamedTruck") == 0) << w.v(i)->name;
    }
}
