// The hidden items' data: item templates of the "Objects1_Props" file (a top-level set per
// item: "ScriptName", an "ActorAnimShape|Default" sub-set with "Shape|ShapeName" and
// "Duration", and the item's numbers and texts such as "Health", "Energy", "Points",
// "ShowBanner", "SpeedFactor", "Rotate", "Effect", "Sound", "Message", "Reaction",
// "MonsterFunction", "PickupFx", "PickupSound", "ExtraEffect", a "Color|MessageColor" list),
// a block definition's "Edibles" set ("FillRate" and "EdibleInstance|" rows with "OTRef|Name"
// and "Frequency"), a building's own "EdibleInstance|" rows ("Name", "floor", "cell"), and the
// building templates that react to hits (alarm, school, chickens).
#pragma once
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_props.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

struct ForgeItem {
  std::string name;
  std::string script;                                       // "ScriptName"; empty: none
  std::string shape;                                        // the default shape; empty: no sub-set
  float duration = NAN;                                     // its "Duration" when not NaN
  std::vector<std::pair<std::string, float>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<float> message_colour;                        // "Color|MessageColor"; empty: none
};
int forge_item(ForgeProps* fp, const ForgeItem& item);

// One "EdibleInstance|" row of the block's "Edibles" set. A text frequency is written as a
// string; without one the row has no "Frequency".
struct ForgeEdibleRow {
  std::string name;                                         // "OTRef|Name"; empty: none
  float frequency = 1.0f;
  int frequency_kind = 0;                                   // 0 number, 1 text, 2 none
};
// The block definition's "Edibles" set; fill_rate below -1e8 leaves "FillRate" out.
int forge_edibles_set(ForgeProps* fp, int def, const std::string& set_name, float fill_rate,
                      const std::vector<ForgeEdibleRow>& rows);
// An explicit row of a building's own set (or its template): the item in (floor, cell).
int forge_building_edible(ForgeProps* fp, int building_set, const std::string& row, const std::string& item,
                          float floor, float cell);

// A building template that takes its parent's floors and looks ("<parent>:<file>") and reacts
// to hits by its script name: "AlarmBuilding.bsf" with "Sound|AlarmSound", "AlarmDuration" and
// "PlayOnlyOnce"; "SchoolBuilding.bsf" with "OTRef|Swarm"; "ChickenRestaurant.bsf".
struct ForgeReactingBuilding {
  std::string name;
  std::string parent;                                       // "Shop:Chicago_buildings"
  std::string script;
  std::string alarm_sound;
  float alarm_duration = -1.0f;                             // below 0: left out
  int play_once = 0;
  std::string swarm;
};
int forge_reacting_building(ForgeProps* fp, const ForgeReactingBuilding& b);

// The sample's items in "Objects1_Props": a burger, a hazard, the power-up with its banner and a puff of smoke
// (FORGE_SAMPLE_POWERUP, shape FORGE_SAMPLE_POWERUP_SHAPE: a green box that reaches 6.5 units out
// of its window) and the cryotube.
#define FORGE_SAMPLE_POWERUP "Powerup_Star"
#define FORGE_SAMPLE_POWERUP_SHAPE "powerup_star"
#define FORGE_SAMPLE_POWERUP_POINTS 500.0f
#define FORGE_SAMPLE_POWERUP_BUILDING 1  // in Downtown's first shop, storey row 1, front column 0
#define FORGE_SAMPLE_POWERUP_FLOOR 1
#define FORGE_SAMPLE_POWERUP_CELL 0
extern const uint8_t FORGE_POWERUP_RGB[3];
void forge_sample_items(ForgeProps* objects);
// The sample block's items: the "Edibles" set (fill rate 0.25 of the burger and the hazard).
void forge_sample_edibles(ForgeProps* fp, int def);
// The power-up's explicit row in the own set of the building named `building_set`.
void forge_sample_powerup(ForgeProps* fp, const std::string& building_set);
// The sample's alarm shop: "AlarmShop" after "Shop", sounding "SampleBeep" once.
void forge_sample_reacting_buildings(ForgeProps* buildings);
// The models of the items and of the parade in the world bundle.
void forge_sample_street_art(ForgeBundle* fb);
