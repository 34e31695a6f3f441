/*
 * Writes a small set of parade objects for tests: property templates for a balloon, a biker with
 * his bike and a food cart with its stand, the rows that place them in a block, and coloured boxes
 * as their models. The three sample functions are tied together by strings alone: a row gives the
 * name of a template, and a template gives the name of a model. A name changed in one function
 * must therefore be changed in the others. The two general helpers, for templates and for rows,
 * return the index of the set they made so that a caller can add to it.
 */
#include "tests/forge/forge_parade.h"

#include "tests/forge/forge_people.h"
#include "tests/forge/forge_world_bundle.h"

// forge_sample_parade copies these positions into its rows, so changing one moves the placed
// object along with whatever else reads the constant.
const float FORGE_SAMPLE_BALLOON_AT[3] = {17.5f, -12.0f, 15.0f};
const float FORGE_SAMPLE_CART_AT[3] = {-12.0f, -28.0f, 0.0f};
const uint8_t FORGE_BALLOON_RGB[3] = {235, 40, 60};

namespace {

const uint8_t BIKER_RGB[3] = {250, 240, 230};
const uint8_t BIKE_RGB[3] = {30, 30, 40};
const uint8_t CART_RGB[3] = {240, 160, 200};
const uint8_t STAND_RGB[3] = {110, 70, 40};

// Makes a new set and links it under the key of the set it hangs from. The child must be added
// first, because the reference needs its index.
int sub_set(ForgeProps* fp, int from, const std::string& key, const std::string& set_name) {
  const int s = forge_props_add_set(fp, set_name, 0);
  forge_props_ref(fp, from, key, s);
  return s;
}

}  // namespace

int forge_parade_template(ForgeProps* fp, const ForgeParadeTemplate& t) {
  // The script, animations, numbers, texts and lists as a person's template has them.
  ForgePerson common;
  common.name = t.name;
  common.script = t.script;
  common.anims = t.anims;
  common.numbers = t.numbers;
  common.texts = t.texts;
  common.lists = t.lists;
  // forge_person creates the set and returns its index; the properties below are added to that
  // same set. An empty shape, attachment or weapon leaves its property out altogether.
  const int s = forge_person(fp, common);
  if (!t.shape.empty()) forge_props_string(fp, s, "Shape|Shape", t.shape);
  if (!t.attachment.empty()) forge_props_string(fp, s, "OTRef|Attachment", t.attachment);
  if (!t.weapon.empty()) {
    // The weapon's name sits in a set of its own, called after the template: "SampleBiker" gets a
    // set "SampleBikerRifle" whose WeaponName is "BikerRifle".
    const int rifle = sub_set(fp, s, "Weapon|RifleWeapon", t.name + "Rifle");
    forge_props_string(fp, rifle, "WeaponName", t.weapon);
  }
  return s;
}

int forge_parade_row(ForgeProps* fp, int def, const std::string& list, const std::string& row,
                     const std::string& name, const std::vector<float>& location, float turn) {
  const int o = sub_set(fp, def, list, row);
  forge_props_string(fp, o, "Name", name);
  const int loc = sub_set(fp, o, "Location", row + "Location");
  // Each coordinate is another "Value" entry marked as a list element, so the order of the vector
  // is the order in the list.
  for (float v : location) forge_props_float(fp, loc, "Value", v, FORGE_PROP_LIST_ELEMENT);
  forge_props_float(fp, o, "ZRotation", turn);
  return o;
}

void forge_sample_parade_templates(ForgeProps* objects) {
  ForgeParadeTemplate balloon;
  balloon.name = "SampleBalloon";
  balloon.script = "ParadeBalloon.bsf";
  balloon.shape = "parade_balloon";
  balloon.numbers = {{"HitPoints", 2.0f}, {"Points", 150.0f}, {"Energy", 5.0f}, {"CollisionRadius", 2.5f}};
  balloon.texts = {{"Sound|HitSound", "SampleBeep"}, {"Sound|PopSound", "SampleBeep"}, {"Effect|HitEffect", "smoke_puff"}};
  forge_parade_template(objects, balloon);

  ForgeParadeTemplate biker;
  biker.name = "SampleBiker";
  biker.script = "biker.bsf";
  biker.shape = "parade_biker";
  // The attachment is stored as a string, not as a set index, so the bike's template can be made
  // after this one. The cart and its stand work the same way.
  biker.attachment = "SampleBike";
  biker.weapon = "BikerRifle";
  biker.anims = {{"Ride", 0.5f, 1, "", ""}, {"Throw", 0.7f, 0, "", ""}, {"PickedUp", 1.0f, 0, "", ""}};
  biker.numbers = {{"HasThrow", 1.0f},  {"WalkSpeed", 6.0f}, {"ThrowingRange", 8.0f},
                   {"Health", 15.0f},   {"Energy", 10.0f},   {"Points", 120.0f},
                   {"CollisionRadius", 1.2f}};
  biker.texts = {{"Sound|VisibleSound", "SampleBeep"}, {"Sound|FlyingSound", "SampleBeep"}, {"Sound|Voice", "SampleBeep"}};
  biker.lists = {{"HoldOffset", {0.0f, 0.0f, 1.0f}}};
  forge_parade_template(objects, biker);

  ForgeParadeTemplate bike;
  bike.name = "SampleBike";
  bike.script = "bike.bsf";
  bike.shape = "parade_bike";
  forge_parade_template(objects, bike);

  ForgeParadeTemplate cart;
  cart.name = "SampleCart";
  cart.script = "groundcart.bsf";
  cart.shape = "parade_cart";
  cart.attachment = "SampleCartStand";
  cart.numbers = {{"Points", 80.0f}, {"Health", 20.0f}, {"CollisionRadius", 2.0f}};
  cart.texts = {{"Effect|HitEffect", "dust_burst"}, {"Effect|HitEffectBase", "smoke_puff"}};
  forge_parade_template(objects, cart);

  ForgeParadeTemplate stand;
  stand.name = "SampleCartStand";
  stand.shape = "FoodCart_Hotdog";  // the world model "foodcart_hotdog": names are found in any case
  forge_parade_template(objects, stand);
}

void forge_sample_parade(ForgeProps* fp, int def) {
  // The name is copied, not referenced, because the rows below add sets to the same store, which
  // may move its elements. It starts the row names, so a block "X" gets "XBalloon" with its
  // position in "XBalloonLocation". The index must be that of an existing set.
  const std::string block = fp->sets[(size_t)def].name;
  forge_parade_row(fp, def, "ObjectInstance|", block + "Balloon", "SampleBalloon",
                   {FORGE_SAMPLE_BALLOON_AT[0], FORGE_SAMPLE_BALLOON_AT[1], FORGE_SAMPLE_BALLOON_AT[2]}, 0.0f);
  forge_parade_row(fp, def, "ObjectInstance|", block + "Cart", "SampleCart",
                   {FORGE_SAMPLE_CART_AT[0], FORGE_SAMPLE_CART_AT[1], FORGE_SAMPLE_CART_AT[2]}, 0.0f);
  ForgeActor first;
  first.row = "ParadeBiker";
  first.name = "SampleBiker";
  first.at[1] = -20.0f;
  // This must be the exact row name of the second biker below.
  first.spawns = {"ParadeBiker2"};
  first.numbers = {{"SpawnDelay", 2.0f}};
  forge_actor_instance(fp, def, first);
  // The copy keeps the template name and the other coordinates, so the second biker differs by
  // standing 4 units further along negative y and by the fields set here.
  ForgeActor second = first;
  second.row = "ParadeBiker2";
  second.at[1] = -24.0f;
  second.spawned_item = 1;
  // Without this the copied list would make the second biker name itself as its own spawn.
  second.spawns.clear();
  // Assigning replaces the whole list, so the first biker's SpawnDelay is not carried over.
  second.numbers = {{"DelayedSpawn", 3.0f}};
  forge_actor_instance(fp, def, second);
}

void forge_sample_parade_art(ForgeBundle* fb) {
  // The balloon's box is centred on its origin, unlike the cart, bike and stand boxes, which start
  // at z 0. With its origin at the sample height of 15 it reaches from 13 to 17.
  const float balloon_lo[3] = {-1.5f, -1.5f, -2.0f}, balloon_hi[3] = {1.5f, 1.5f, 2.0f};
  forge_world_add_box(fb, "parade_balloon", balloon_lo, balloon_hi, FORGE_BALLOON_RGB);
  // The box starts at 0.8, just under the bike's top at 1.0, so the two overlap a little when they
  // share an origin.
  const float biker_lo[3] = {-0.5f, -0.5f, 0.8f}, biker_hi[3] = {0.5f, 0.5f, 2.6f};
  forge_world_add_box(fb, "parade_biker", biker_lo, biker_hi, BIKER_RGB);
  const float bike_lo[3] = {-0.3f, -1.2f, 0.0f}, bike_hi[3] = {0.3f, 1.2f, 1.0f};
  forge_world_add_box(fb, "parade_bike", bike_lo, bike_hi, BIKE_RGB);
  const float cart_lo[3] = {-1.5f, -1.0f, 0.0f}, cart_hi[3] = {1.5f, 1.0f, 1.5f};
  forge_world_add_box(fb, "parade_cart", cart_lo, cart_hi, CART_RGB);
  // The stand's box encloses the whole cart box, which is 1.5 high against 4.7 here.
  const float stand_lo[3] = {-2.0f, -1.5f, 0.0f}, stand_hi[3] = {2.0f, 1.5f, 4.7f};
  forge_world_add_box(fb, "foodcart_hotdog", stand_lo, stand_hi, STAND_RGB);
}
