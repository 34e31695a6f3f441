// Street-object fixtures over the property-data writer: templates of the fifteen kinds with the
// keys their behaviour reads, the sample block's street objects (a plain prop, a sign, a roof
// item, a fountain, a water tower with its tank, a billboard with two pieces, a crane with its
// cargo and a forklift) and their models for the sample world bundle.
//
//   ForgeProps fp;
//   ForgeStreetObject sign = forge_street_object_of_kind(FORGE_STREET_SIGN, "Sign");
//   sign.numbers.push_back({"Hits", 2});
//   forge_street_object(&fp, sign);
#pragma once
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_props.h"

#include <string>
#include <utility>
#include <vector>

// The kinds a template's "Script|ScriptName" names (as the module numbers them).
enum ForgeStreetKind {
  FORGE_STREET_PLAIN = 0,
  FORGE_STREET_ROOF_ITEM = 1,
  FORGE_STREET_MERRY_GO_ROUND = 2,
  FORGE_STREET_SIGN = 3,
  FORGE_STREET_BILLBOARD = 4,
  FORGE_STREET_TWO_PART_PIECE = 5,
  FORGE_STREET_ATTACHMENT = 6,
  FORGE_STREET_ANIMATED_SIGN = 7,
  FORGE_STREET_PARTS_BILLBOARD = 8,
  FORGE_STREET_FOUNTAIN = 9,
  FORGE_STREET_DAMAGING_EFFECT = 10,
  FORGE_STREET_WATER_TOWER = 11,
  FORGE_STREET_CRANE = 12,
  FORGE_STREET_KITE_ANCHOR = 13,
  FORGE_STREET_FORKLIFT = 14,
};

struct ForgeStreetObject {
  std::string name;                                               // the set's name
  std::string script;                                             // "Script|ScriptName"; empty: none
  std::string shape;                                              // "Shape|Shape"; empty: none
  std::string flags;                                              // "Flags"; empty: none
  std::vector<std::pair<std::string, float>> numbers;             // floats
  std::vector<std::pair<std::string, std::string>> texts;         // effects, sounds, shapes, names
  std::vector<std::pair<std::string, std::vector<float>>> lists;  // "CollisionBox|CollisionBox", "HoldOffset"...
};

// The template as a top-level set; its index. Lists are referenced sets of number elements.
int forge_street_object(ForgeProps* fp, const ForgeStreetObject& o);
// The script name of a kind ("" for the attachment, which names none).
const char* forge_street_script(int kind);
// A template of the kind with the keys its behaviour reads: its shape, effects and sounds,
// "Points", and per kind "NumHits" (plain, roof item), "Hits" (sign), the billboard's "Type",
// "Atch%dDestFx%d" and piece names, the fountain's "AttachFountainFX" and "Geyser", the
// water tower's "SudsEffect", "SudsDelay", "SlipObject" and tank, the crane's "HitPoints",
// rotation and slide keys and cargo, the kite's "KiteFX", the forklift's "HitPoints" and route
// keys ("Loc1X", "Loc1Y", "Loc3X", "Loc4Y", "DoMove4_5").
ForgeStreetObject forge_street_object_of_kind(int kind, const std::string& name);

// The sample block's street objects (beside its crate, which is a plain street object): their
// templates and Downtown's object instances in this order, each a row of the placed objects.
// With `obstacle_slip` the water tower's slip object also holds "IsObstacle" in its "Flags".
void forge_sample_street_objects(ForgeProps* fp, int def, bool obstacle_slip = false);
// Their models in the sample world bundle: "sign", "roof_item", "fountain", "water_tower" (the
// tank on its node 1), "water_tank", "billboard" (its pieces on nodes 1 and 2),
// "billboard_piece", "crane" (its hooks on nodes 1 and 2), "crane_cargo", "forklift" and
// "street_prop".
void forge_street_models(ForgeBundle* fb);

// Where the sample's street objects stand, and their indices in the module (the crate is 0).
extern const float FORGE_CITY_SIGN_AT[3];      // on the front of the second shop, building 2
extern const float FORGE_CITY_ROOF_ITEM_AT[3]; // on the roof of building 0
extern const float FORGE_CITY_FOUNTAIN_AT[3];
extern const float FORGE_CITY_WATER_TOWER_AT[3];  // on the roof of building 2
extern const float FORGE_CITY_BILLBOARD_AT[3];    // on the roof of the back-row tower, building 3
extern const float FORGE_CITY_CRANE_AT[3];
extern const float FORGE_CITY_FORKLIFT_AT[3];
extern const uint8_t FORGE_STREET_SIGN_RGB[3];
enum ForgeSampleStreetIndex {
  FORGE_SAMPLE_CRATE = 0,
  FORGE_SAMPLE_SIGN = 1,
  FORGE_SAMPLE_ROOF_ITEM = 2,
  FORGE_SAMPLE_FOUNTAIN = 3,
  FORGE_SAMPLE_WATER_TOWER = 4,
  FORGE_SAMPLE_WATER_TANK = 5,
  FORGE_SAMPLE_BILLBOARD = 6,
  FORGE_SAMPLE_PIECE_1 = 7,
  FORGE_SAMPLE_PIECE_2 = 8,
  FORGE_SAMPLE_CRANE = 9,
  FORGE_SAMPLE_CARGO = 10,
  FORGE_SAMPLE_FORKLIFT = 11,
  FORGE_SAMPLE_STREET_OBJECTS = 12,
};
