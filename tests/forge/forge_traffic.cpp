/*
 * Writes the property sets and box models that put traffic into the sample world. Small helpers
 * add a set, link it to its parent by key and fill in its values; the builders use them for
 * traffic definitions, vehicle templates, weapon clusters and rockets. The sample functions then
 * call the builders with fixed data. Templates, traffic rows, instances and models are tied
 * together by name strings alone, so a renamed template or shape must be changed in each function
 * that names it.
 */
#include "tests/forge/forge_traffic.h"

#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_world_bundle.h"

// Read by forge_sample_block_traffic when it places the block's rocket.
const float FORGE_SAMPLE_ROCKET_AT[3] = {10.0f, 5.0f, 16.5f};
const uint8_t FORGE_CAR_WHITE_RGB[3] = {235, 235, 235};
const uint8_t FORGE_CAR_LIME_RGB[3] = {60, 220, 60};

namespace {

// The set is made first because the reference needs its index. That index is returned so that the
// caller can fill the set or hang further sets on it.
int child_set(ForgeProps* fp, int from, const std::string& key, const std::string& name) {
  int s = forge_props_add_set(fp, name, 0);
  forge_props_ref(fp, from, key, s);
  return s;
}

// An empty optional leaves the key out altogether, while a value of 0 is still written, so a test
// can tell a missing key from a zero one.
void put(ForgeProps* fp, int set, const std::string& key, const std::optional<float>& v) {
  if (v) forge_props_float(fp, set, key, *v);
}

void put_all(ForgeProps* fp, int set, const std::vector<std::pair<std::string, float>>& numbers,
             const std::vector<std::pair<std::string, std::string>>& texts) {
  for (const auto& n : numbers) forge_props_float(fp, set, n.first, n.second);
  for (const auto& t : texts) forge_props_string(fp, set, t.first, t.second);
}

}  // namespace

int forge_traffic_def(ForgeProps* fp, int def, const std::string& set_name, const ForgeTrafficDef& d) {
  const int s = child_set(fp, def, "TrafficDef", set_name);
  put(fp, s, "MaxVehicles", d.max_vehicles);
  put(fp, s, "NoFrontTraffic", d.no_front);
  put(fp, s, "NoRearTraffic", d.no_rear);
  int i = 0;
  for (const ForgeVehicleRow& r : d.rows) {
    // Every row is referenced under the same key, so the counter is what gives the sets different
    // names: "XRow0", "XRow1" and so on for the set name "X".
    const int row = child_set(fp, s, "VehicleDef|", set_name + "Row" + std::to_string(i++));
    if (!r.name.empty()) forge_props_string(fp, row, "Name", r.name);
    put(fp, row, "MaxCount", r.max_count);
    put(fp, row, "Frequency", r.frequency);
  }
  return s;
}

// Empty strings and lists write no key, so a template holds just what its description fills in.
// The returned index lets a caller attach more sets, as the fire truck does with its weapons.
int forge_vehicle_template(ForgeProps* fp, const ForgeVehicleTemplate& t) {
  const int s = forge_props_add_set(fp, t.name);
  if (!t.script.empty()) forge_props_string(fp, s, "Script|ScriptName", t.script);
  if (!t.shape.empty()) forge_props_string(fp, s, "Shape|Shape", t.shape);
  if (!t.damage_shape.empty()) forge_props_string(fp, s, "Shape|DamageShape", t.damage_shape);
  if (!t.hold_offset.empty()) forge_number_list(fp, s, "HoldOffset", t.hold_offset);
  if (!t.mirrored_hold_offset.empty()) forge_number_list(fp, s, "MirroredHoldOffset", t.mirrored_hold_offset);
  if (!t.collision_box.empty()) forge_number_list(fp, s, "CollisionBox", t.collision_box);
  put_all(fp, s, t.numbers, t.texts);
  return s;
}

// Builds the chain from vehicle to system to cluster to weapon rows, and returns the cluster's
// index, not the system's. The first two sets are named from the prefix, as in
// "SampleFireTruckSystem"; the cluster's own set_name is not read, while each row's set_name is
// used as given.
int forge_weapon_cluster(ForgeProps* fp, int vehicle, const std::string& prefix, const ForgeWeaponRow& cluster,
                         const std::vector<ForgeWeaponRow>& rows) {
  const int system = child_set(fp, vehicle, "WeaponSystem|WeaponSystem", prefix + "System");
  const int c = child_set(fp, system, "WeaponCluster|WeaponCluster", prefix + "Cluster");
  put_all(fp, c, cluster.numbers, cluster.texts);
  for (const ForgeWeaponRow& r : rows) {
    const int row = child_set(fp, c, "Weapon|", r.set_name);
    put_all(fp, row, r.numbers, r.texts);
  }
  return c;
}

int forge_rocket_templates(ForgeProps* fp, const std::string& rocket, const std::string& base,
                           const std::string& pipe, float base_fall_dir, float pipe_fall_dir,
                           const std::vector<std::pair<std::string, float>>& rocket_numbers) {
  ForgeVehicleTemplate r;
  r.name = rocket;
  r.script = "Rocket.bsf";
  r.shape = "rocket";
  r.numbers = rocket_numbers;
  // The rocket refers to its parts by template name, not by set index, which is why they can be
  // added after it. An empty name leaves out both the reference and the part's template.
  if (!base.empty()) r.texts.push_back({"OTRef|Base", base});
  if (!pipe.empty()) r.texts.push_back({"OTRef|BasePipe", pipe});
  const int s = forge_vehicle_template(fp, r);
  const std::pair<std::string, float> parts[2] = {{base, base_fall_dir}, {pipe, pipe_fall_dir}};
  for (const auto& p : parts) {
    if (p.first.empty()) continue;
    ForgeVehicleTemplate part;
    part.name = p.first;
    part.script = "RocketBase.bsf";
    // The shape is chosen by comparing names, so base and pipe need different names; with equal
    // ones both parts would get "rocket_base".
    part.shape = p.first == base ? "rocket_base" : "rocket_pipe";
    part.numbers = {{"FallDir", p.second}};
    forge_vehicle_template(fp, part);
  }
  return s;
}

// The shape names used here must match the models that forge_traffic_art adds. SampleCar,
// SampleTaxi and SampleRocket are also named by forge_sample_block_traffic, which uses none of the
// other templates.
void forge_sample_traffic_templates(ForgeProps* objects) {
  ForgeVehicleTemplate car;
  car.name = "SampleCar";
  car.shape = "car_white";
  car.damage_shape = "car_wreck";
  car.numbers = {{"Points", 150.0f}, {"Health", 5.0f}, {"Energy", 12.0f}, {"MonsterResponseDist", 6.0f}};
  car.texts = {{"Sound|HornSound", "SampleBeep"}, {"Effect|DamageEffect", "smoke_puff.edf"},
               {"Effect|ExplodeEffect", "dust_burst"}};
  forge_vehicle_template(objects, car);

  ForgeVehicleTemplate taxi;
  taxi.name = "SampleTaxi";
  taxi.shape = "car_lime";
  taxi.damage_shape = "car_wreck";
  taxi.hold_offset = {0.0f, 0.5f, 1.0f};
  taxi.numbers = {{"Points", 80.0f}, {"Energy", 6.0f}, {"Edible", 1.0f}, {"IsShaker", 1.0f}};
  taxi.texts = {{"Sound|PickupSound", "SampleBeep"}, {"Effect|PourEffect", "smoke_puff.edf"}};
  forge_vehicle_template(objects, taxi);

  // It has no shape, so no "Shape|Shape" key is written and forge_traffic_art has no model for it.
  ForgeVehicleTemplate hidden;
  hidden.name = "HiddenVehicle";
  hidden.numbers = {{"IsHidden", 1.0f}, {"MonsterResponseDist", 8.0f}};
  hidden.texts = {{"Sound|HornSound", "SampleBeep"}};
  forge_vehicle_template(objects, hidden);

  ForgeVehicleTemplate boulder;
  boulder.name = "Boulder";
  boulder.shape = "boulder";
  boulder.numbers = {{"Points", 20.0f}};
  forge_vehicle_template(objects, boulder);

  ForgeVehicleTemplate truck;
  truck.name = "SampleFireTruck";
  truck.script = "Vehicle_FireTruck.bsf";
  truck.shape = "firetruck";
  truck.numbers = {{"Points", 300.0f}, {"FireDuration", 4.0f}, {"TargetDistance", 5.0f}};
  const int t = forge_vehicle_template(objects, truck);
  // The set name is left empty because the cluster's set is named from the prefix passed below.
  ForgeWeaponRow cluster{"", {{"RotationRange", 360.0f}, {"ElevationRange", 90.0f}, {"RotationRate", 3.0f},
                              {"ElevationRate", 3.0f}}, {}};
  ForgeWeaponRow hose{"SampleFireTruckHose", {{"Ammo", 3.0f}}, {{"WeaponName", "WaterCannon"}}};
  forge_weapon_cluster(objects, t, "SampleFireTruck", cluster, {hose});

  // The two parts get opposite "FallDir" values, 1 for the base and -1 for the pipe.
  forge_rocket_templates(objects, "SampleRocket", "SampleRocketBase", "SampleRocketPipe", 1.0f, -1.0f,
                         {{"Points", 500.0f}, {"Damage", 20.0f}});
}

void forge_sample_block_traffic(ForgeProps* fp, int def, const std::string& block) {
  ForgeTrafficDef d;
  d.max_vehicles = 7.0f;
  // The nullopt leaves one key out of SampleCar's row, while SampleTaxi's row has both numbers, so
  // the block covers a row with a missing key and a complete one.
  d.rows = {{"SampleCar", std::nullopt, 2.0f}, {"SampleTaxi", 3.0f, 1.0f}};
  forge_traffic_def(fp, def, block + "TrafficDef", d);
  // The instance names its template by string, so forge_sample_traffic_templates has to supply
  // "SampleRocket" for it to refer to.
  forge_object_instance(fp, def, block + "Rocket", "SampleRocket", FORGE_SAMPLE_ROCKET_AT, 0.0f);
}

void forge_traffic_art(ForgeBundle* fb) {
  // Both cars share this box and differ only in colour. The wreck reuses the low corner and the
  // footprint but is 1.0 high instead of 1.6.
  const float car_lo[3] = {-1.1f, -2.2f, 0.0f}, car_hi[3] = {1.1f, 2.2f, 1.6f};
  forge_world_add_box(fb, "car_white", car_lo, car_hi, FORGE_CAR_WHITE_RGB);
  forge_world_add_box(fb, "car_lime", car_lo, car_hi, FORGE_CAR_LIME_RGB);
  const uint8_t wreck[3] = {50, 50, 50};
  const float wreck_hi[3] = {1.1f, 2.2f, 1.0f};
  forge_world_add_box(fb, "car_wreck", car_lo, wreck_hi, wreck);
  const uint8_t red[3] = {200, 20, 20};
  const float truck_lo[3] = {-1.3f, -3.5f, 0.0f}, truck_hi[3] = {1.3f, 3.5f, 2.6f};
  forge_world_add_box(fb, "firetruck", truck_lo, truck_hi, red);
  const uint8_t stone[3] = {130, 120, 110};
  // The boulder is centred on its origin, from -1.5 to 1.5 on each axis, while the other boxes
  // start at 0 on the third axis.
  const float boulder_lo[3] = {-1.5f, -1.5f, -1.5f}, boulder_hi[3] = {1.5f, 1.5f, 1.5f};
  forge_world_add_box(fb, "boulder", boulder_lo, boulder_hi, stone);
  const uint8_t grey[3] = {190, 190, 200}, dark[3] = {80, 80, 80}, pipe[3] = {120, 120, 120};
  const float rocket_lo[3] = {-0.6f, -0.6f, 0.0f}, rocket_hi[3] = {0.6f, 0.6f, 6.0f};
  forge_world_add_box(fb, "rocket", rocket_lo, rocket_hi, grey);
  const float base_lo[3] = {-1.5f, -1.5f, 0.0f}, base_hi[3] = {1.5f, 1.5f, 0.8f};
  forge_world_add_box(fb, "rocket_base", base_lo, base_hi, dark);
  const float pipe_lo[3] = {-0.3f, -0.3f, 0.0f}, pipe_hi[3] = {0.3f, 0.3f, 3.0f};
  forge_world_add_box(fb, "rocket_pipe", pipe_lo, pipe_hi, pipe);
}
