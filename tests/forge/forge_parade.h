// The parade's data: templates of parade objects in "Objects1_Props" ("Script|ScriptName"
// "ParadeBalloon.bsf", "biker.bsf", "bike.bsf" or "groundcart.bsf", "Shape|Shape",
// "OTRef|Attachment" naming a biker's bike or a cart's stand, "ActorAnimShape|<name>" sub-sets,
// a "Weapon|RifleWeapon" set with "WeaponName", number lists such as "HoldOffset" and
// "CollisionBox", and further numbers and texts), their rows in a block definition (placed
// objects with "Name", a "Location" list of any length and "ZRotation"; bikers as
// "ActorInstance|" rows, see forge_people.h), and the sample block's parade.
#pragma once
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_props.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

// An "ActorAnimShape|<name>" sub-set, written as a person's.
using ForgeParadeAnim = ForgePersonAnim;

struct ForgeParadeTemplate {
  std::string name;
  std::string script;                                          // empty: none
  std::string shape;                                           // "Shape|Shape"; empty: none
  std::string attachment;                                      // "OTRef|Attachment"; empty: none
  std::string weapon;                                          // the rifle's "WeaponName"; empty: no set
  std::vector<ForgeParadeAnim> anims;
  std::vector<std::pair<std::string, float>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, std::vector<float>>> lists;
};
int forge_parade_template(ForgeProps* fp, const ForgeParadeTemplate& t);
// A placed row of `list` ("ObjectInstance|", "AttackObjectInstance|", "XObjectInstance|") with
// "Name", a "Location" of exactly the numbers given and "ZRotation" in degrees.
int forge_parade_row(ForgeProps* fp, int def, const std::string& list, const std::string& row,
                     const std::string& name, const std::vector<float>& location, float turn);

// The sample's parade templates: "SampleBalloon" (2 hit points), "SampleBiker" on "SampleBike"
// with a rifle, "SampleCart" on its stand "SampleCartStand" (shape "FoodCart_Hotdog", the model
// "foodcart_hotdog").
void forge_sample_parade_templates(ForgeProps* objects);
// The sample block's parade: the balloon over the street at FORGE_SAMPLE_BALLOON_AT, the cart at
// FORGE_SAMPLE_CART_AT, a biker row that rides out after 2 s and names a second row (spawned
// only by it) to follow when it goes.
void forge_sample_parade(ForgeProps* fp, int def);
extern const float FORGE_SAMPLE_BALLOON_AT[3];
extern const float FORGE_SAMPLE_CART_AT[3];
extern const uint8_t FORGE_BALLOON_RGB[3];
// The parade's models.
void forge_sample_parade_art(ForgeBundle* fb);
