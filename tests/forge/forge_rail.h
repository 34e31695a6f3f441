// The rail vehicles' data: rail templates of the "Objects1_Props" file (a top-level set each:
// "Script|ScriptName", "Shape|Shape", "DamageShape", "HoldOffset" and "MirroredHoldOffset"
// lists, a "CollisionBox" list, and any further numbers and texts: "HitPoints",
// "KnockDownMonster", "Turnaround", "MonsterResponseDist", "NumChainedTrain", train types,
// effects and sounds), and the sample's rail: an elevated track with its controller and a
// background train. Rail spawners are "AIDef" "AIInstance" entries (forge_ai_instance of
// forge_units.h); placed rail objects are "ObjectInstance|" rows (forge_object_instance of
// forge_people.h).
#pragma once
#include "tests/forge/forge_props.h"

#include <string>
#include <utility>
#include <vector>

struct ForgeBundle;

struct ForgeRailTemplate {
  std::string name;                        // the set's name: the object's "Objects1_Props" name
  std::string script;                      // "Script|ScriptName"; empty leaves it out
  std::string shape;                       // "Shape|Shape"; empty leaves it out
  std::string damage_shape;                // "Shape|DamageShape"
  std::vector<float> hold_offset;          // "HoldOffset" list (any length)
  std::vector<float> mirrored_hold_offset; // "MirroredHoldOffset" list
  std::vector<float> collision_box;        // "CollisionBox" list
  std::vector<std::pair<std::string, float>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
};
// A rail template as a top-level set; its index.
int forge_rail_template(ForgeProps* fp, const ForgeRailTemplate& t);

// One template of each of the eight kinds and the cars they make, each with a shape "crate", a
// collision box of 3 x 12 x 3 units standing on its origin (long along y) and an effect and
// sound of each name its kind plays ("<name>_<key>"):
//   "ElevatedController" ("ElevatedTrainController.bsf"; "SlowTrainType" "ElevatedSlowCar",
//     "SpeedingTrainType" "ElevatedFastCar", "NumChainedTrain" 1, "AvgSpawnTrainLatency" 6);
//   "ElevatedSlowCar" and "ElevatedFastCar" ("ElevatedTrain.bsf", "HitPoints" 2, 100
//     "Points"; the fast one with "KnockDownMonster" 1, "Damage" 20);
//   "SubwayController" ("NewYorkTrainController.bsf"; "TrainNYEngine" "SubwayEngine",
//     "NumChainedTrain" 4, "FreqFastTrain" 0.5);
//   "SubwayEngine", "SubwayFlatcar", "SubwayTanker", "SubwayFreight" ("NewYorkTrain.bsf"; the
//     engine names the three car types; the tanker "DamageExplode" 15; 50 "Points" each);
//   "CableController" ("CableCarController.bsf"; "CarType" "CableCar", "CarInterval" 5);
//   "CableCar" ("CableCar.bsf"; "MonsterResponseDist" 10, "IsShaker" 1, 75 "Points");
//   "Freighter" ("freighter.bsf"; "MonsterResponseDist" 12, 300 "Points");
//   "BackgroundTrain" ("Train.bsf"; "MonsterResponseDist" 5).
std::vector<ForgeRailTemplate> forge_rail_kinds();

// The sample's rail in its "Objects1_Props": the controller "SampleElevatedTrack" (its shape
// the track "el_track", "NumChainedTrain" 3, "AvgSpawnTrainLatency" 0.4, both train types the
// car "SampleElevatedCar"), that car ("el_car", 3 "HitPoints", "KnockDownMonster" 1, its sparks,
// fire and damage effects "smoke_puff", its explosion "dust_burst", its horn "SampleRoar") and
// the background train "SampleBackgroundTrain" ("freight_train").
void forge_sample_rail_templates(ForgeProps* objects);
// The sample block's rail: the elevated track with its controller at FORGE_SAMPLE_TRACK_AT and
// the background train at FORGE_SAMPLE_TRAIN_AT running toward +x ("Direction" -1).
void forge_sample_block_rail(ForgeProps* fp, int def, const std::string& block);
extern const float FORGE_SAMPLE_TRACK_AT[3];
extern const float FORGE_SAMPLE_TRAIN_AT[3];
// The rail models in the sample world bundle: "el_track" (a deck from x -100 to 100 under both
// lanes, its top at z 10), "el_car" (3 wide, 13 long along y, 3 high, standing on its origin)
// and "freight_train" (the same size), each of one colour.
void forge_rail_art(ForgeBundle* fb);
extern const uint8_t FORGE_EL_TRACK_RGB[3];
extern const uint8_t FORGE_EL_CAR_RGB[3];
extern const uint8_t FORGE_FREIGHT_TRAIN_RGB[3];
