/*
 * Writes the property sets and shapes for things found in a city: items, the lists of what
 * buildings hide, single items put in a known cell, and buildings with an alarm. The general
 * builders each add a set and return its index, which callers use to attach more. The sample
 * functions feed them fixed values. Items, hiding places and art are tied together only by name
 * strings, so a renamed item or shape must change everywhere it is used.
 */
#include "tests/forge/forge_edibles.h"

#include "tests/forge/forge_parade.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_world_bundle.h"

const uint8_t FORGE_POWERUP_RGB[3] = {60, 240, 90};

namespace {

const uint8_t BURGER_RGB[3] = {150, 90, 30};
const uint8_t TUBE_RGB[3] = {220, 240, 255};

// Adds a new set and makes `from` refer to it under `key`, so a nested structure is a chain of
// references between sets of one file.
int sub_set(ForgeProps* fp, int from, const std::string& key, const std::string& set_name) {
  const int s = forge_props_add_set(fp, set_name, 0);
  forge_props_ref(fp, from, key, s);
  return s;
}

// Gives the index of the first set with that name, or -1 when there is none.
int find_set(const ForgeProps* fp, const std::string& name) {
  for (size_t i = 0; i < fp->sets.size(); i++)
    if (fp->sets[i].name == name) return (int)i;
  return -1;
}

}  // namespace

// Empty strings and lists leave their keys out altogether instead of writing empty values. The
// shape goes into a set of its own, named after the item with "Default" appended, so an item
// without a shape has no such set.
int forge_item(ForgeProps* fp, const ForgeItem& item) {
  const int s = forge_props_add_set(fp, item.name);
  if (!item.script.empty()) forge_props_string(fp, s, "ScriptName", item.script);
  if (!item.shape.empty()) {
    const int anim = sub_set(fp, s, "ActorAnimShape|Default", item.name + "Default");
    forge_props_string(fp, anim, "Shape|ShapeName", item.shape);
    // NaN marks a duration that was not given, which leaves 0 usable as a real value.
    if (!std::isnan(item.duration)) forge_props_float(fp, anim, "Duration", item.duration);
  }
  for (const auto& n : item.numbers) forge_props_float(fp, s, n.first, n.second);
  for (const auto& t : item.texts) forge_props_string(fp, s, t.first, t.second);
  if (!item.message_colour.empty()) forge_props_number_list(fp, s, "Color|MessageColor", item.message_colour);
  return s;
}

// Rows become sets named after the list and their position, such as "XRow0" and "XRow1" for a list
// "X", which keeps their names apart within it.
int forge_edibles_set(ForgeProps* fp, int def, const std::string& set_name, float fill_rate,
                      const std::vector<ForgeEdibleRow>& rows) {
  const int s = sub_set(fp, def, "Edibles", set_name);
  // A hugely negative rate means that the key is left out; zero and ordinary negative rates are
  // still written.
  if (fill_rate > -1e8f) forge_props_float(fp, s, "FillRate", fill_rate);
  for (size_t i = 0; i < rows.size(); i++) {
    const ForgeEdibleRow& r = rows[i];
    const int row = sub_set(fp, s, "EdibleInstance|", set_name + "Row" + std::to_string(i));
    if (!r.name.empty()) forge_props_string(fp, row, "OTRef|Name", r.name);
    // Kind 0 stores the frequency as a number and kind 1 as text, so 3 becomes "3.000000". Any
    // other kind writes no frequency, which lets a test cover a missing one.
    if (r.frequency_kind == 0) forge_props_float(fp, row, "Frequency", r.frequency);
    if (r.frequency_kind == 1) forge_props_string(fp, row, "Frequency", std::to_string(r.frequency));
  }
  return s;
}

// Puts one named item in an exact place, where forge_edibles_set gives only a fill rate and
// frequencies. The row hangs directly on the building's set, and floor and cell are stored as
// floats.
int forge_building_edible(ForgeProps* fp, int building_set, const std::string& row, const std::string& item,
                          float floor, float cell) {
  const int s = sub_set(fp, building_set, "EdibleInstance|", row);
  forge_props_string(fp, s, "Name", item);
  forge_props_float(fp, s, "floor", floor);
  forge_props_float(fp, s, "cell", cell);
  return s;
}

int forge_reacting_building(ForgeProps* fp, const ForgeReactingBuilding& b) {
  const int s = forge_props_add_set(fp, b.name);
  if (!b.parent.empty()) forge_props_parent(fp, s, b.parent);
  if (!b.script.empty()) forge_props_string(fp, s, "ScriptName", b.script);
  if (!b.alarm_sound.empty()) forge_props_string(fp, s, "Sound|AlarmSound", b.alarm_sound);
  // A negative duration leaves the key out, while zero is written.
  if (b.alarm_duration >= 0.0f) forge_props_float(fp, s, "AlarmDuration", b.alarm_duration);
  if (b.play_once) forge_props_float(fp, s, "PlayOnlyOnce", 1.0f);
  if (!b.swarm.empty()) forge_props_string(fp, s, "OTRef|Swarm", b.swarm);
  return s;
}

// The burger, power-up and tube name shapes that forge_sample_street_art adds to the world bundle.
// The fire names none and has only an effect.
void forge_sample_items(ForgeProps* objects) {
  ForgeItem burger;
  burger.name = "Edible_Burger";
  burger.script = "Edible.bsf";
  burger.shape = "edible_burger";
  burger.numbers = {{"Health", 10.0f}, {"Points", 20.0f}};
  forge_item(objects, burger);
  ForgeItem fire;
  fire.name = "Hazard_Fire";
  fire.script = "Hazard.bsf";
  fire.texts = {{"Effect", "smoke_puff"}};
  fire.numbers = {{"Health", -15.0f}};
  forge_item(objects, fire);
  ForgeItem star;
  star.name = FORGE_SAMPLE_POWERUP;
  star.script = "Powerup.bsf";
  star.shape = FORGE_SAMPLE_POWERUP_SHAPE;
  star.numbers = {{"Health", 25.0f}, {"Energy", 40.0f}, {"Points", FORGE_SAMPLE_POWERUP_POINTS}, {"ShowBanner", 1.0f}};
  star.texts = {{"Effect", "smoke_puff"}, {"PickupFx", "smoke_puff"}, {"Message", "Star power"}, {"PickupSound", "SampleBeep"},
                {"MonsterFunction", "doFart"}};
  star.message_colour = {40, 200, 255, 255};
  forge_item(objects, star);
  ForgeItem tube;
  tube.name = "Edible_Cryotube";
  tube.script = "Cryotube.bsf";
  tube.shape = "cryotube";
  tube.texts = {{"Sound", "SampleBeep"}, {"HitGroundFx", "dust_burst"}};
  forge_item(objects, tube);
}

// `def` must be the index of an existing set. Its name is joined into a new string before
// forge_edibles_set adds sets, so growth of the set list can't disturb it. A block set named "X"
// gets the list "XEdibles".
void forge_sample_edibles(ForgeProps* fp, int def) {
  forge_edibles_set(fp, def, fp->sets[(size_t)def].name + "Edibles", 0.25f,
                    {{"Edible_Burger", 3.0f, 0}, {"Hazard_Fire", 1.0f, 0}});
}

// The building's set must already be in `fp`; if it isn't found, nothing is added and no error is
// reported.
void forge_sample_powerup(ForgeProps* fp, const std::string& building_set) {
  const int building = find_set(fp, building_set);
  if (building >= 0)
    forge_building_edible(fp, building, building_set + "Star", FORGE_SAMPLE_POWERUP,
                          (float)FORGE_SAMPLE_POWERUP_FLOOR, (float)FORGE_SAMPLE_POWERUP_CELL);
}

void forge_sample_reacting_buildings(ForgeProps* buildings) {
  ForgeReactingBuilding shop;
  shop.name = "AlarmShop";
  shop.parent = "Shop:Chicago_buildings";
  shop.script = "AlarmBuilding.bsf";
  shop.alarm_sound = "SampleBeep";
  shop.play_once = 1;
  forge_reacting_building(buildings, shop);
}

void forge_sample_street_art(ForgeBundle* fb) {
  // The power-up sits 2.5 units behind its window's face: its box reaches 6.5 units out of the
  // window, out of the smoke of the broken wall.
  const float star_lo[3] = {-1.2f, -9.0f, 0.5f}, star_hi[3] = {1.2f, -1.0f, 2.7f};
  forge_world_add_box(fb, FORGE_SAMPLE_POWERUP_SHAPE, star_lo, star_hi, FORGE_POWERUP_RGB);
  const float burger_lo[3] = {-0.8f, -3.0f, 0.5f}, burger_hi[3] = {0.8f, -1.5f, 1.5f};
  forge_world_add_box(fb, "edible_burger", burger_lo, burger_hi, BURGER_RGB);
  const float tube_lo[3] = {-1.0f, -1.0f, 0.0f}, tube_hi[3] = {1.0f, 1.0f, 2.8f};
  forge_world_add_box(fb, "cryotube", tube_lo, tube_hi, TUBE_RGB);
  forge_sample_parade_art(fb);
}
