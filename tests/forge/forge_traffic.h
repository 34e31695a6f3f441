// The street traffic's data: a block definition's "TrafficDef" set ("MaxVehicles",
// "NoFrontTraffic", "NoRearTraffic" and its "VehicleDef|" rows with "Name", "MaxCount" and
// "Frequency"), vehicle templates of the "Objects1_Props" file (a top-level set each:
// "Script|ScriptName", "Shape|Shape", "DamageShape", "HoldOffset" and "MirroredHoldOffset"
// lists, a "CollisionBox" list, and any further numbers and texts such as "Edible",
// "Animates", "IsHidden", "IsShaker", "MajorAxis", "Points", effects and sounds), a fire
// truck's weapon cluster ("WeaponSystem|WeaponSystem" holding "WeaponCluster|WeaponCluster"
// holding its "Weapon|" rows; its "Weapons" entry is written with forge_weapons.h), and a
// rocket with its base and pipe templates.
#pragma once
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_props.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ForgeBundle;

struct ForgeVehicleRow {
  std::string name;                       // "Name" (empty leaves it out)
  std::optional<float> max_count, frequency;
};

struct ForgeTrafficDef {
  std::optional<float> max_vehicles;      // "MaxVehicles"
  std::optional<float> no_front, no_rear; // "NoFrontTraffic", "NoRearTraffic"
  std::vector<ForgeVehicleRow> rows;      // each a "VehicleDef|" set
};
// The block definition's "TrafficDef" set (named `set_name`): its index.
int forge_traffic_def(ForgeProps* fp, int def, const std::string& set_name, const ForgeTrafficDef& d);

struct ForgeVehicleTemplate {
  std::string name;                       // the set's name: the vehicle's "Objects1_Props" name
  std::string script = "Vehicle.bsf";     // "Script|ScriptName"; empty leaves it out
  std::string shape;                      // "Shape|Shape"
  std::string damage_shape;               // "Shape|DamageShape"
  std::vector<float> hold_offset;         // "HoldOffset" list (any length)
  std::vector<float> mirrored_hold_offset;
  std::vector<float> collision_box;       // "CollisionBox" list
  std::vector<std::pair<std::string, float>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
};
// A vehicle template as a top-level set; its index.
int forge_vehicle_template(ForgeProps* fp, const ForgeVehicleTemplate& t);

// A fire truck's weapon cluster (the cluster's own numbers and texts, e.g. the turret's) with
// one "Weapon|" row set per entry of `rows` (each row's numbers and texts; its "WeaponName" is
// a text like the others). The cluster's index.
struct ForgeWeaponRow {
  std::string set_name;
  std::vector<std::pair<std::string, float>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
};
int forge_weapon_cluster(ForgeProps* fp, int vehicle, const std::string& prefix, const ForgeWeaponRow& cluster,
                         const std::vector<ForgeWeaponRow>& rows);

// A rocket ("Rocket.bsf") naming its "Base" and "BasePipe" parts, and the two part templates
// ("RocketBase.bsf") with their "FallDir"; empty part names leave the parts out. The rocket's
// index.
int forge_rocket_templates(ForgeProps* fp, const std::string& rocket, const std::string& base,
                           const std::string& pipe, float base_fall_dir = 1.0f, float pipe_fall_dir = -1.0f,
                           const std::vector<std::pair<std::string, float>>& rocket_numbers = {});

// The sample's vehicles in its "Objects1_Props": the street row's two cars "SampleCar" (150
// "Points", 5 "Health", 12 "Energy", a horn) and "SampleTaxi" (edible, a hold offset, a shaker),
// the "HiddenVehicle", a "Boulder", the fire truck "SampleFireTruck" with its water cannon, and
// the rocket "SampleRocket" with "SampleRocketBase" and "SampleRocketPipe".
void forge_sample_traffic_templates(ForgeProps* objects);
// The sample block's traffic: a street row of the two cars ("MaxVehicles" 7) and the rocket
// standing on a building at FORGE_SAMPLE_ROCKET_AT.
void forge_sample_block_traffic(ForgeProps* fp, int def, const std::string& block);
extern const float FORGE_SAMPLE_ROCKET_AT[3];
// The vehicles' models in the sample world bundle: "car_white" and "car_lime" (4.4 long, 2.2
// wide, 1.6 high, standing on their origin, long along y), "car_wreck", "firetruck", "boulder",
// "rocket", "rocket_base" and "rocket_pipe", each of one colour.
void forge_traffic_art(ForgeBundle* fb);
extern const uint8_t FORGE_CAR_WHITE_RGB[3];
extern const uint8_t FORGE_CAR_LIME_RGB[3];
