/*
 * Writes rail vehicle templates as property sets, and places and models the sample's rail. Each
 * template is first filled in as a plain description; forge_rail_template turns one into a set,
 * leaving empty fields out. The sample templates go through it here, while forge_rail_kinds just
 * returns its descriptions for the caller to write. The parts are tied together by name: the
 * block's instances name the sample templates, and those name the shapes that forge_rail_art adds.
 */
#include "tests/forge/forge_rail.h"

#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_sound.h"
#include "tests/forge/forge_world_bundle.h"

// A namespace-scope const is local to its file by default. The extern declarations in the header
// give these external linkage, so the header must stay included above them.
const float FORGE_SAMPLE_TRACK_AT[3] = {0.0f, 0.0f, 0.0f};
const float FORGE_SAMPLE_TRAIN_AT[3] = {140.0f, 30.0f, 0.0f};
const uint8_t FORGE_EL_TRACK_RGB[3] = {90, 90, 100};
const uint8_t FORGE_EL_CAR_RGB[3] = {210, 30, 30};
const uint8_t FORGE_FREIGHT_TRAIN_RGB[3] = {130, 50, 160};

namespace {

// An empty list writes no property at all, so a reader finds the key missing and not a list of
// length zero.
void list(ForgeProps* fp, int set, const std::string& key, const std::vector<float>& values) {
  if (!values.empty()) forge_number_list(fp, set, key, values);
}

// An effect or sound of each key, named after the template: "<name>_<key>".
void named(ForgeRailTemplate* t, const char* prefix, const std::vector<const char*>& keys) {
  // The prefix goes into the key only. For "ElevatedSlowCar", prefix "Sound|" and key "HornSound"
  // this adds "Sound|HornSound" with the text "ElevatedSlowCar_HornSound".
  for (const char* k : keys) t->texts.push_back({std::string(prefix) + k, t->name + "_" + k});
}

// Common start of the kinds below. Damage shape and hold offsets stay empty, so they are not
// written unless the caller fills them.
ForgeRailTemplate make(const std::string& name, const std::string& script) {
  ForgeRailTemplate t;
  t.name = name;
  t.script = script;
  t.shape = "crate";
  // The low corner (x, y, z) comes first, then the high one: x runs from -1.5 to 1.5, y from -6 to
  // 6 and z from 0 to 3.
  t.collision_box = {-1.5f, -6.0f, 0.0f, 1.5f, 6.0f, 3.0f};
  return t;
}

}  // namespace

int forge_rail_template(ForgeProps* fp, const ForgeRailTemplate& t) {
  int s = forge_props_add_set(fp, t.name);
  if (!t.script.empty()) forge_props_string(fp, s, "Script|ScriptName", t.script);
  if (!t.shape.empty()) forge_props_string(fp, s, "Shape|Shape", t.shape);
  if (!t.damage_shape.empty()) forge_props_string(fp, s, "Shape|DamageShape", t.damage_shape);
  list(fp, s, "HoldOffset", t.hold_offset);
  list(fp, s, "MirroredHoldOffset", t.mirrored_hold_offset);
  list(fp, s, "CollisionBox", t.collision_box);
  // Numbers are written as floats, even counts such as "NumChainedTrain". Nothing here checks for
  // a key that repeats one of the fields above.
  for (const auto& n : t.numbers) forge_props_float(fp, s, n.first, n.second);
  for (const auto& x : t.texts) forge_props_string(fp, s, x.first, x.second);
  return s;
}

std::vector<ForgeRailTemplate> forge_rail_kinds() {
  std::vector<ForgeRailTemplate> out;
  ForgeRailTemplate c = make("ElevatedController", "ElevatedTrainController.bsf");
  c.shape = "InvisShape";
  // Drops the box that make put in, so that no "CollisionBox" is written for a controller.
  c.collision_box.clear();
  // These texts are the names of the two car templates made in the loop below; rename them
  // together.
  c.texts = {{"SlowTrainType", "ElevatedSlowCar"}, {"SpeedingTrainType", "ElevatedFastCar"}};
  c.numbers = {{"NumChainedTrain", 1.0f}, {"AvgSpawnTrainLatency", 6.0f}};
  out.push_back(c);
  for (const char* name : {"ElevatedSlowCar", "ElevatedFastCar"}) {
    ForgeRailTemplate car = make(name, "ElevatedTrain.bsf");
    car.damage_shape = std::string(name) + "Wreck";
    car.numbers = {{"HitPoints", 2.0f}, {"Points", 100.0f}, {"Health", 5.0f}, {"Energy", 7.0f}};
    // Added after the assignment above, because assigning the list replaces whatever it held.
    if (car.name == "ElevatedFastCar") {
      car.numbers.push_back({"KnockDownMonster", 1.0f});
      car.numbers.push_back({"Damage", 20.0f});
    }
    // Appends to texts, so it has to follow any assignment to them.
    named(&car, "Sound|", {"AmbientSound", "HornSound", "StoppingSound", "CrashingSound", "PickupSound"});
    named(&car, "Effect|", {"SparksEffect", "FireEffect", "ExplodeEffect", "DamageEffect"});
    out.push_back(car);
  }
  ForgeRailTemplate sc = make("SubwayController", "NewYorkTrainController.bsf");
  sc.shape = "InvisShape";
  sc.collision_box.clear();
  sc.texts = {{"TrainNYEngine", "SubwayEngine"}};
  sc.numbers = {{"NumChainedTrain", 4.0f}, {"FreqFastTrain", 0.5f}};
  out.push_back(sc);
  for (const char* name : {"SubwayEngine", "SubwayFlatcar", "SubwayTanker", "SubwayFreight"}) {
    ForgeRailTemplate car = make(name, "NewYorkTrain.bsf");
    car.damage_shape = std::string(name) + "Wreck";
    car.numbers = {{"Points", 50.0f}};
    // The engine's texts are assigned before named runs; the other way round, the assignment would
    // throw away the sounds and effects.
    if (car.name == "SubwayEngine")
      car.texts = {{"FlatcarTrainType", "SubwayFlatcar"},
                   {"TankerTrainType", "SubwayTanker"},
                   {"FreightTrainType", "SubwayFreight"}};
    if (car.name == "SubwayTanker") car.numbers.push_back({"DamageExplode", 15.0f});
    named(&car, "Sound|", {"AmbientSound", "HornSound"});
    named(&car, "Effect|", {"LightEffect", "HitEffect", "ExplodeEffect"});
    out.push_back(car);
  }
  ForgeRailTemplate cc = make("CableController", "CableCarController.bsf");
  cc.shape = "InvisShape";
  cc.collision_box.clear();
  cc.texts = {{"CarType", "CableCar"}};
  cc.numbers = {{"CarInterval", 5.0f}};
  out.push_back(cc);
  ForgeRailTemplate cable = make("CableCar", "CableCar.bsf");
  cable.damage_shape = "CableCarWreck";
  cable.numbers = {{"MonsterResponseDist", 10.0f}, {"IsShaker", 1.0f}, {"Points", 75.0f}};
  named(&cable, "Sound|", {"HornSound", "DamageSound", "PickupSound", "ScreamSound", "ShakerSound"});
  named(&cable, "Effect|", {"AmbientEffect", "HitEffect1", "ExplodeEffect", "DamageEffect", "PourEffect"});
  out.push_back(cable);
  ForgeRailTemplate ship = make("Freighter", "freighter.bsf");
  ship.damage_shape = "FreighterWreck";
  ship.numbers = {{"MonsterResponseDist", 12.0f}, {"Points", 300.0f}};
  named(&ship, "Sound|", {"EntranceSound", "HornSound", "DamageSound"});
  named(&ship, "Effect|", {"AmbientEffect", "DamageEffect"});
  out.push_back(ship);
  // Keeps the shape and box from make and gets no texts or damage shape.
  ForgeRailTemplate train = make("BackgroundTrain", "Train.bsf");
  train.numbers = {{"MonsterResponseDist", 5.0f}};
  out.push_back(train);
  return out;
}

void forge_sample_rail_templates(ForgeProps* objects) {
  // Starts from a blank template and not from make, so the track gets neither the "crate" shape
  // nor a collision box.
  ForgeRailTemplate track;
  track.name = "SampleElevatedTrack";
  track.script = "ElevatedTrainController.bsf";
  track.shape = "el_track";
  track.texts = {{"SlowTrainType", "SampleElevatedCar"}, {"SpeedingTrainType", "SampleElevatedCar"}};
  track.numbers = {{"NumChainedTrain", 3.0f}, {"AvgSpawnTrainLatency", 0.4f}};
  forge_rail_template(objects, track);
  ForgeRailTemplate car;
  car.name = "SampleElevatedCar";
  car.script = "ElevatedTrain.bsf";
  car.shape = "el_car";
  // The same corners as the "el_car" model in forge_rail_art, 13 long where make's box is 12.
  // Change the two together.
  car.collision_box = {-1.5f, -6.5f, 0.0f, 1.5f, 6.5f, 3.0f};
  car.numbers = {{"HitPoints", 3.0f}, {"KnockDownMonster", 1.0f}, {"Points", 100.0f}};
  car.texts = {{"Effect|SparksEffect", "smoke_puff"},
               {"Effect|FireEffect", "smoke_puff"},
               {"Effect|ExplodeEffect", "dust_burst"},
               {"Effect|DamageEffect", "smoke_puff"},
               {"Sound|HornSound", "SampleRoar"},
               {"Sound|AmbientSound", FORGE_SAMPLE_HUM}};  // its engine, for as long as it runs
  forge_rail_template(objects, car);
  ForgeRailTemplate train;
  train.name = "SampleBackgroundTrain";
  train.script = "Train.bsf";
  train.shape = "freight_train";
  forge_rail_template(objects, train);
}

// The block's name goes in front of both instance names, which keeps the rails of several blocks
// apart: block "A" gives "AElevatedTrack" and "ABackgroundTrain".
void forge_sample_block_rail(ForgeProps* fp, int def, const std::string& block) {
  forge_object_instance(fp, def, block + "ElevatedTrack", "SampleElevatedTrack", FORGE_SAMPLE_TRACK_AT, 0.0f);
  const int train = forge_object_instance(fp, def, block + "BackgroundTrain", "SampleBackgroundTrain",
                                          FORGE_SAMPLE_TRAIN_AT, 0.0f);
  // Set on the placed instance through the index just returned, not on the shared template, so
  // another instance may run the other way.
  forge_props_float(fp, train, "Direction", -1.0f);
}

void forge_rail_art(ForgeBundle* fb) {
  // The deck is 200 long, 8.5 wide (y from 1 to 9.5) and 0.6 thick.
  const float deck_lo[3] = {-100.0f, 1.0f, 9.4f}, deck_hi[3] = {100.0f, 9.5f, 10.0f};
  forge_world_add_box(fb, "el_track", deck_lo, deck_hi, FORGE_EL_TRACK_RGB);
  // Both the car and the freight train are built from these corners, so a change here resizes
  // both.
  const float car_lo[3] = {-1.5f, -6.5f, 0.0f}, car_hi[3] = {1.5f, 6.5f, 3.0f};
  forge_world_add_box(fb, "el_car", car_lo, car_hi, FORGE_EL_CAR_RGB);
  forge_world_add_box(fb, "freight_train", car_lo, car_hi, FORGE_FREIGHT_TRAIN_RGB);
}
