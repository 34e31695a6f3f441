/*
 * Describes street objects for a test city and builds the simple box models they are drawn with. A
 * kind number is turned into a description with default values, the sample function adjusts some
 * of these, writes each as a property set and places the main objects at fixed spots. Everything
 * is joined by name: a shape must match a model, and an object reference must match another set's
 * name. Models and sets are written by separate functions, so both are needed for a complete
 * street.
 */
#include "tests/forge/forge_street.h"

#include "tests/forge/forge_character.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_world_bundle.h"

// Positions are x, y, z with z pointing up. The sign's model reaches 1.5 above and below its
// origin, so at z = 11 it spans 9.5 to 12.5.
const float FORGE_CITY_SIGN_AT[3] = {23.0f, 0.5f, 11.0f};
const float FORGE_CITY_ROOF_ITEM_AT[3] = {-10.0f, 5.0f, 25.5f};
const float FORGE_CITY_FOUNTAIN_AT[3] = {44.0f, -8.0f, 0.0f};
const float FORGE_CITY_WATER_TOWER_AT[3] = {25.0f, 5.0f, 16.5f};
// The billboard's model stands on its origin, so it spans 25.5 to 33.5 in height.
const float FORGE_CITY_BILLBOARD_AT[3] = {-25.0f, 15.0f, 25.5f};
const float FORGE_CITY_CRANE_AT[3] = {-48.0f, 2.0f, 0.0f};
// Has the same x and y as Loc1X and Loc1Y of the sample forklift in forge_sample_street_objects,
// so keep them in step.
const float FORGE_CITY_FORKLIFT_AT[3] = {50.0f, -30.0f, 0.0f};
// Used for the sign model alone; no other box here has this colour.
const uint8_t FORGE_STREET_SIGN_RGB[3] = {250, 230, 20};

namespace {

// Indexed by kind, so the order must follow the FORGE_STREET_ values. The empty entry is a kind
// without a script.
const char* const k_scripts[] = {"StreetObject.bsf", "RoofItem.bsf",     "MerryGoRound.bsf", "Sign.bsf",
                                 "Billboard.bsf",    "Billboard_2Part.bsf", "",             "AnimatedSign.bsf",
                                 "Billboard_Bruntle.bsf", "Fountain.bsf", "DamagingEffect.bsf", "WaterTower.bsf",
                                 "Crane.bsf",        "KiteAnchor.bsf",   "ForkLift.bsf"};

// A model of boxes on a skeleton: the first bone at the origin, the others its children.
void boxes_on_nodes(ForgeBundle* fb, const std::string& model, const std::vector<ForgeCharBone>& bones) {
  // One name serves for the character, its skeleton and the model, so an object's shape can refer
  // to the result by that single name.
  ForgeCharacter c;
  c.name = model;
  c.skeleton_item = model;
  c.bones = bones;
  forge_character_rigid_items(fb, c, model);
}

// Taking vectors lets the calls below write the corners as brace lists. Each must have three
// values. Equal corners give a box without volume, leaving the bone as a bare position on the
// model.
ForgeCharBone bone(const char* name, int parent, float x, float y, float z, std::vector<float> lo, std::vector<float> hi,
                   const uint8_t rgb[3]) {
  return forge_character_box_bone(name, parent, x, y, z, lo.data(), hi.data(), rgb[0], rgb[1], rgb[2]);
}

// Here row names the placed object and tmpl the property set it is made from, which must match a
// name given to forge_street_object.
void place(ForgeProps* fp, int def, const std::string& row, const std::string& tmpl, const float at[3]) {
  forge_object_instance(fp, def, row, tmpl, at, 0.0f);
}

}  // namespace

const char* forge_street_script(int kind) {
  // A number outside the table gives the empty string, not a read past its end. The upper limit is
  // the forklift, so a kind added after it needs a new limit as well as a table entry.
  return kind >= 0 && kind <= FORGE_STREET_FORKLIFT ? k_scripts[kind] : "";
}

// Writes one description as a property set and returns the set's index. Nothing is checked here: a
// reference to a set or model that does not exist is written as it stands.
int forge_street_object(ForgeProps* fp, const ForgeStreetObject& o) {
  const int s = forge_props_add_set(fp, o.name);
  // Empty fields are skipped, so the key is absent from the set and not present with an empty
  // value.
  if (!o.script.empty()) forge_props_string(fp, s, "Script|ScriptName", o.script);
  if (!o.shape.empty()) forge_props_string(fp, s, "Shape|Shape", o.shape);
  if (!o.flags.empty()) forge_props_string(fp, s, "Flags", o.flags);
  for (const auto& n : o.numbers) forge_props_float(fp, s, n.first, n.second);
  for (const auto& t : o.texts) forge_props_string(fp, s, t.first, t.second);
  for (const auto& l : o.lists) forge_props_number_list(fp, s, l.first, l.second);
  return s;
}

// Returns a description that callers may still change before writing it. References to helper
// objects are made from the given name plus a suffix, so the caller has to write sets under
// exactly those names. An unknown kind gets only its name and points.
ForgeStreetObject forge_street_object_of_kind(int kind, const std::string& name) {
  ForgeStreetObject o;
  o.name = name;
  o.script = forge_street_script(kind);
  // Set before the switch, so the cases must append to numbers; assigning a new list would lose
  // the points.
  o.numbers.push_back({"Points", 10.0f});
  switch (kind) {
    case FORGE_STREET_PLAIN:
      o.shape = "street_prop";
      o.flags = "Pickupable";
      o.numbers.push_back({"NumHits", 1.0f});
      o.texts = {{"Effect|HitEffect", "smoke_puff"}, {"Sound|HitSound", "crunch"}, {"Shape|DamageShape", "street_prop"},
                 {"Sound|PickupSound", "lift"}};
      // A collision box lists the lowest corner and then the highest. These values repeat the
      // street_prop box in forge_street_models, and the two should change together.
      o.lists = {{"CollisionBox|CollisionBox", {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 4.0f}}, {"HoldOffset", {0.0f, 0.0f, 1.0f}}};
      break;
    case FORGE_STREET_ROOF_ITEM:
      o.shape = "roof_item";
      o.numbers.push_back({"NumHits", 1.0f});
      o.texts = {{"Effect|HitEffect", "smoke_puff"}, {"Sound|HitSound", "crunch"}, {"Shape|DamageShape", "roof_item"}};
      o.lists.push_back({"CollisionBox|CollisionBox", {-1.5f, -1.5f, 0.0f, 1.5f, 1.5f, 3.0f}});
      break;
    case FORGE_STREET_MERRY_GO_ROUND:
      // Borrows the fountain's model, so it has the fountain's collision box too.
      o.shape = "fountain";
      o.texts = {{"Effect|HitEffect", "smoke_puff"}, {"Effect|AttachedEffect", "dust_burst"}};
      o.lists.push_back({"CollisionBox|CollisionBox", {-2.0f, -2.0f, 0.0f, 2.0f, 2.0f, 1.5f}});
      break;
    case FORGE_STREET_SIGN:
      o.shape = "sign";
      o.flags = "IsObstacle";
      // The sign's key is Hits, while the plain object and the roof item use NumHits.
      o.numbers.push_back({"Hits", 3.0f});
      o.texts = {{"Effect|HitEffect", "smoke_puff"}, {"Effect|GroundEffect", "dust_burst"},
                 {"Effect|DetachEffect", "smoke_puff"}};
      // The box lies wholly below the origin in y, from -1.4 to -0.6, as the sign's model does.
      o.lists.push_back({"CollisionBox|CollisionBox", {-3.0f, -1.4f, -1.5f, 3.0f, -0.6f, 1.5f}});
      break;
    case FORGE_STREET_BILLBOARD:
      o.shape = "billboard";
      // Both attachments name the same set, so one piece definition serves twice: SampleBillboard
      // needs a single set called SampleBillboardPiece.
      o.texts = {{"Type", "2Part"},
                 {"OTRef|Attachment1", name + "Piece"},
                 {"OTRef|Attachment2", name + "Piece"},
                 {"Atch1DestFx1", "smoke_puff"},
                 {"Atch2DestFx1", "smoke_puff"},
                 {"AtchDestFx", "dust_burst"},
                 {"Effect|DestEffect", "smoke_puff"},
                 {"Effect|DestFallEffect", "dust_burst"},
                 {"Shape|DestShape", "billboard"},
                 {"Sound|SoundDestroy", "crunch"}};
      o.lists.push_back({"CollisionBox|CollisionBox", {-5.0f, -0.3f, 0.0f, 5.0f, 0.3f, 8.0f}});
      break;
    case FORGE_STREET_TWO_PART_PIECE:
      o.shape = "billboard_piece";
      o.lists = {{"CollisionBox|CollisionBox", {-2.0f, -0.3f, -1.5f, 2.0f, 0.3f, 1.5f}}};
      break;
    case FORGE_STREET_ATTACHMENT:
      // The water tank is the default shape; the crane's cargo starts from this kind and replaces
      // shape and box.
      o.shape = "water_tank";
      o.lists = {{"CollisionBox|CollisionBox", {-3.0f, -3.0f, 0.0f, 3.0f, 3.0f, 4.0f}}};
      break;
    case FORGE_STREET_ANIMATED_SIGN:
      // Shares the sign's model and box, but has no IsObstacle flag and no Hits value.
      o.shape = "sign";
      o.texts = {{"Effect|HitEffect", "smoke_puff"}, {"Effect|DetachEffect", "dust_burst"},
                 {"Effect|GroundEffect", "dust_burst"}};
      o.lists.push_back({"CollisionBox|CollisionBox", {-3.0f, -1.4f, -1.5f, 3.0f, -0.6f, 1.5f}});
      break;
    case FORGE_STREET_PARTS_BILLBOARD:
      // Uses the same model and box as the other billboard, but its type is Generic and it refers
      // to no pieces.
      o.shape = "billboard";
      o.texts = {{"Type", "Generic"}, {"Shape|DestShape", "billboard"}, {"Effect|DestEffect", "smoke_puff"},
                 {"AtchDestFx", "dust_burst"}, {"Effect|DestFallEffect", "dust_burst"}};
      o.lists.push_back({"CollisionBox|CollisionBox", {-5.0f, -0.3f, 0.0f, 5.0f, 0.3f, 8.0f}});
      break;
    case FORGE_STREET_FOUNTAIN:
      o.shape = "fountain";
      o.numbers.push_back({"AttachFountainFX", 1.0f});
      // SampleFountain therefore needs a set called SampleFountainGeyser.
      o.texts = {{"OTRef|Geyser", name + "Geyser"}};
      o.lists.push_back({"CollisionBox|CollisionBox", {-2.0f, -2.0f, 0.0f, 2.0f, 2.0f, 1.5f}});
      break;
    case FORGE_STREET_DAMAGING_EFFECT:
      // No model of this name is made in forge_street_models. The object has no collision box
      // either and gets a radius instead, as the kite anchor does.
      o.shape = "InvisShape";
      o.numbers.insert(o.numbers.end(), {{"DeleteSelfTime", 3.0f}, {"SetMonsterVelocity", 1.0f}});
      o.texts = {{"Effect|Effect", "smoke_puff"}, {"PlayReaction", "React_Ground_Slip_Heavy"},
                 {"Sound|ReactionSound", "splash"}};
      o.numbers.push_back({"CollisionRadius", 1.0f});
      break;
    case FORGE_STREET_WATER_TOWER:
      o.shape = "water_tower";
      o.numbers.push_back({"SudsDelay", 2.0f});
      // Two helpers are needed, one ending in Tank and one in Slip.
      o.texts = {{"OTRef|Attachment", name + "Tank"},       {"Effect|SudsEffect", "smoke_puff"},
                 {"OTRef|SlipObject", name + "Slip"},        {"Effect|TankHitEffect1", "dust_burst"},
                 {"Effect|DestFallEffect", "dust_burst"}};
      // Covers legs and tank together: the legs are 6 high and the tank adds 4, which makes 10.
      // The half width of 3 is the tank's, as the legs reach only 2.
      o.lists.push_back({"CollisionBox|CollisionBox", {-3.0f, -3.0f, 0.0f, 3.0f, 3.0f, 10.0f}});
      break;
    case FORGE_STREET_CRANE:
      o.shape = "crane";
      o.numbers.insert(o.numbers.end(), {{"HitPoints", 40.0f},
                                         {"MinRotation", -0.25f},
                                         {"MaxRotation", 0.25f},
                                         {"RotationVel", 0.3f},
                                         {"SlideVel", 0.2f},
                                         {"CargoZRotOffset", 0.0f}});
      o.texts = {{"OTRef|Attatchment", name + "Cargo"}, {"Effect|HitFX", "smoke_puff"}, {"Sound|HitSound", "crunch"},
                 {"Effect|CrashFX", "dust_burst"},      {"Sound|CrackingSound", "creak"}, {"Effect|DestFallEffect", "dust_burst"}};
      // Spans the whole beam, from -8 to 8, and the full height of 15, so it also takes in the
      // open space under the beam beside the mast.
      o.lists.push_back({"CollisionBox|CollisionBox", {-8.0f, -0.7f, 0.0f, 8.0f, 0.7f, 15.0f}});
      break;
    case FORGE_STREET_KITE_ANCHOR:
      o.shape = "InvisShape";
      o.numbers.insert(o.numbers.end(), {{"zoffset", 4.0f}, {"MonsterResponseDist", 3.0f}});
      o.texts = {{"Effect|KiteFX", "smoke_puff"}};
      o.numbers.push_back({"CollisionRadius", 1.0f});
      break;
    case FORGE_STREET_FORKLIFT:
      o.shape = "forklift";
      // The sample street replaces all of these except HitPoints, to fit the route to its own
      // layout.
      o.numbers.insert(o.numbers.end(), {{"HitPoints", 2.0f}, {"Loc1X", 23.7f}, {"Loc1Y", 4.0f}, {"Loc3X", -33.0f},
                                         {"Loc4Y", 4.0f}, {"DoMove4_5", 1.0f}});
      o.texts = {{"Effect|HitEffect1", "smoke_puff"}, {"Effect|HitEffect2", "dust_burst"},
                 {"Effect|ExplodeFX", "dust_burst"}, {"Shape|DamageShape", "forklift"}};
      o.lists.push_back({"CollisionBox|CollisionBox", {-1.5f, -2.0f, 0.0f, 1.5f, 2.0f, 3.0f}});
      break;
    default: break;
  }
  return o;
}

// Writes all the sets first and then places the objects. Helpers get sets of their own because the
// main objects refer to them by name. With obstacle_slip set, the water tower's slip object is
// flagged as an obstacle too.
void forge_sample_street_objects(ForgeProps* fp, int def, bool obstacle_slip) {
  // Works on a copy of the description and returns it. A key already there gets the new value and
  // a missing one is added, so no key is doubled: the sign's Points go from 10 to 50 while its
  // Hits stay at 3.
  auto with = [](ForgeStreetObject o, std::vector<std::pair<std::string, float>> numbers) {
    for (auto& n : numbers) {
      bool replaced = false;
      for (auto& m : o.numbers)
        if (m.first == n.first) m.second = n.second, replaced = true;
      if (!replaced) o.numbers.push_back(n);
    }
    return o;
  };
  forge_street_object(fp, with(forge_street_object_of_kind(FORGE_STREET_SIGN, "SampleSign"), {{"Points", 50.0f}}));
  forge_street_object(fp, with(forge_street_object_of_kind(FORGE_STREET_ROOF_ITEM, "SampleRoofItem"), {{"Points", 25.0f}}));
  forge_street_object(fp, with(forge_street_object_of_kind(FORGE_STREET_FOUNTAIN, "SampleFountain"), {{"Points", 40.0f}}));
  // The name has to be the fountain's name plus Geyser, which is what the fountain's description
  // refers to.
  forge_street_object(fp, forge_street_object_of_kind(FORGE_STREET_DAMAGING_EFFECT, "SampleFountainGeyser"));
  forge_street_object(fp, with(forge_street_object_of_kind(FORGE_STREET_WATER_TOWER, "SampleWaterTower"), {{"Points", 100.0f}}));
  forge_street_object(fp, forge_street_object_of_kind(FORGE_STREET_ATTACHMENT, "SampleWaterTowerTank"));
  // The slip object is a plain street object, so it also keeps the pickup flag, sounds and box of
  // that kind.
  ForgeStreetObject slip = forge_street_object_of_kind(FORGE_STREET_PLAIN, "SampleWaterTowerSlip");
  slip.numbers.push_back({"OnlyHitWithEffNodes", 0.0f});
  // The kind already sets a flag, so the separator is right here and the result is
  // Pickupable|IsObstacle.
  if (obstacle_slip) slip.flags += "|IsObstacle";
  forge_street_object(fp, slip);
  forge_street_object(fp, with(forge_street_object_of_kind(FORGE_STREET_BILLBOARD, "SampleBillboard"), {{"Points", 150.0f}}));
  forge_street_object(fp, forge_street_object_of_kind(FORGE_STREET_TWO_PART_PIECE, "SampleBillboardPiece"));
  forge_street_object(fp, with(forge_street_object_of_kind(FORGE_STREET_CRANE, "SampleCrane"), {{"Points", 300.0f}}));
  ForgeStreetObject cargo = forge_street_object_of_kind(FORGE_STREET_ATTACHMENT, "SampleCraneCargo");
  cargo.shape = "crane_cargo";
  // Assigning the list drops the tank's box. The new one lies below the origin, from -3 to 0, so
  // the cargo hangs from its reference point.
  cargo.lists = {{"CollisionBox|CollisionBox", {-1.5f, -1.5f, -3.0f, 1.5f, 1.5f, 0.0f}}};
  forge_street_object(fp, cargo);
  // The forklift drives its loop on the right of the street, clear of the buildings.
  forge_street_object(fp, with(forge_street_object_of_kind(FORGE_STREET_FORKLIFT, "SampleForklift"),
                               {{"Points", 75.0f}, {"Loc1X", 50.0f}, {"Loc1Y", -30.0f}, {"Loc3X", 45.0f},
                                {"Loc4Y", -30.0f}, {"DoMove4_5", 0.0f}}));

  // Only the seven main objects are placed. Geyser, tank, slip object, billboard piece and cargo
  // exist as sets alone, to be reached through the references.
  place(fp, def, "DowntownSign", "SampleSign", FORGE_CITY_SIGN_AT);
  place(fp, def, "DowntownRoofItem", "SampleRoofItem", FORGE_CITY_ROOF_ITEM_AT);
  place(fp, def, "DowntownFountain", "SampleFountain", FORGE_CITY_FOUNTAIN_AT);
  place(fp, def, "DowntownWaterTower", "SampleWaterTower", FORGE_CITY_WATER_TOWER_AT);
  place(fp, def, "DowntownBillboard", "SampleBillboard", FORGE_CITY_BILLBOARD_AT);
  place(fp, def, "DowntownCrane", "SampleCrane", FORGE_CITY_CRANE_AT);
  place(fp, def, "DowntownForklift", "SampleForklift", FORGE_CITY_FORKLIFT_AT);
}

// Adds every model that the descriptions name, except InvisShape. Sizes repeat the collision boxes
// given by kind, so a change to one side needs the same change on the other.
void forge_street_models(ForgeBundle* fb) {
  const uint8_t grey[3] = {150, 150, 160}, white[3] = {235, 235, 235}, brown[3] = {120, 80, 40},
                red[3] = {200, 40, 40}, orange[3] = {240, 140, 20}, dark[3] = {60, 60, 70}, pale[3] = {180, 200, 210};
  const float prop_lo[3] = {-0.5f, -0.5f, 0.0f}, prop_hi[3] = {0.5f, 0.5f, 4.0f};
  forge_world_add_box(fb, "street_prop", prop_lo, prop_hi, grey);
  // The sign stands out from the shop's front, below its origin's y.
  const float sign_lo[3] = {-3.0f, -1.4f, -1.5f}, sign_hi[3] = {3.0f, -0.6f, 1.5f};
  forge_world_add_box(fb, "sign", sign_lo, sign_hi, FORGE_STREET_SIGN_RGB);
  const float roof_lo[3] = {-1.5f, -1.5f, 0.0f}, roof_hi[3] = {1.5f, 1.5f, 3.0f};
  forge_world_add_box(fb, "roof_item", roof_lo, roof_hi, white);
  const float fountain_lo[3] = {-2.0f, -2.0f, 0.0f}, fountain_hi[3] = {2.0f, 2.0f, 1.5f};
  forge_world_add_box(fb, "fountain", fountain_lo, fountain_hi, pale);
  // The Tank bone has no volume and only marks the top of the legs at height 6. The tank itself is
  // the separate water_tank model, so it can be handled apart from the tower.
  boxes_on_nodes(fb, "water_tower", {bone("Legs", -1, 0, 0, 0, {-2, -2, 0}, {2, 2, 6}, grey),
                                     bone("Tank", 0, 0, 0, 6, {0, 0, 0}, {0, 0, 0}, grey)});
  const float tank_lo[3] = {-3.0f, -3.0f, 0.0f}, tank_hi[3] = {3.0f, 3.0f, 4.0f};
  forge_world_add_box(fb, "water_tank", tank_lo, tank_hi, brown);
  // Piece1 and Piece2 are bare positions on the board. A piece is 4 wide and 3 high around its
  // origin, so at x = -3 and z = 6 it covers -5 to -1 across and 4.5 to 7.5 in height, inside the
  // board.
  boxes_on_nodes(fb, "billboard", {bone("Board", -1, 0, 0, 0, {-5, -0.3f, 0}, {5, 0.3f, 8}, white),
                                   bone("Piece1", 0, -3, 0, 6, {0, 0, 0}, {0, 0, 0}, white),
                                   bone("Piece2", 0, 3, 0, 6, {0, 0, 0}, {0, 0, 0}, white)});
  const float piece_lo[3] = {-2.0f, -0.3f, -1.5f}, piece_hi[3] = {2.0f, 0.3f, 1.5f};
  forge_world_add_box(fb, "billboard_piece", piece_lo, piece_hi, red);
  // The beam belongs to Hook1: its box runs 16 along x from the bone at -8, reaching Hook2 at 8.
  // Hook2 has no volume of its own.
  boxes_on_nodes(fb, "crane", {bone("Mast", -1, 0, 0, 0, {-0.7f, -0.7f, 0}, {0.7f, 0.7f, 15}, orange),
                               bone("Hook1", 0, -8, 0, 14, {0, -0.5f, 0}, {16, 0.5f, 1}, orange),
                               bone("Hook2", 0, 8, 0, 14, {0, 0, 0}, {0, 0, 0}, orange)});
  const float cargo_lo[3] = {-1.5f, -1.5f, -3.0f}, cargo_hi[3] = {1.5f, 1.5f, 0.0f};
  // The top face is at the origin, so the box hangs below the point where it is attached.
  forge_world_add_box(fb, "crane_cargo", cargo_lo, cargo_hi, dark);
  const float fork_lo[3] = {-1.5f, -2.0f, 0.0f}, fork_hi[3] = {1.5f, 2.0f, 3.0f};
  forge_world_add_box(fb, "forklift", fork_lo, fork_hi, orange);
}
