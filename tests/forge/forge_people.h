// People fixtures over the property-data writer: person templates of every kind, a block's
// "ActorInstance|" rows and "DroppableDef", band and guard-hut templates and their placed
// objects, school-bell and crowd sets, the sample block's people, and a small person model (a
// skeleton of boxes with its clips) for a world bundle.
//
//   ForgeProps fp;
//   forge_person(&fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
//   forge_actor_instance(&fp, def, {"Walker1", "Walker", {3, -5, 0}});
#pragma once
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_props.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

// The kinds a template's "Script|ScriptName" names (FORGE_PERSON_OTHER names none).
enum ForgePersonKind {
  FORGE_PERSON_WINDOW = 0,
  FORGE_PERSON_RUNNER = 1,
  FORGE_PERSON_WALKER = 2,
  FORGE_PERSON_STATIONARY = 3,
  FORGE_PERSON_TOURIST = 4,
  FORGE_PERSON_CHILD = 5,
  FORGE_PERSON_OTHER = 6,
  FORGE_PERSON_MIME = 7,
  FORGE_PERSON_BAND = 8,
  FORGE_PERSON_GUARD = 9,
};

// One "ActorAnimShape|<name>" sub-set: "Duration" (written when not NaN), "AnimRepeat" (when
// not negative), "Anim|AnimName" and "Shape|ShapeName" (when not empty).
struct ForgePersonAnim {
  std::string name;
  float duration = NAN;
  int repeat = -1;
  std::string clip;
  std::string shape;
};

struct ForgePerson {
  std::string name;                                             // the set's name
  std::string script;                                           // "Script|ScriptName"; empty: none
  std::string flags;                                            // "Flags"; empty: none
  std::string shape;                                            // "Shape|ShapeName"; empty: none
  std::vector<ForgePersonAnim> anims;
  std::vector<std::pair<std::string, float>> numbers;           // walk, reward, hold, reaction keys...
  std::vector<std::pair<std::string, std::string>> texts;       // sounds, effects, "ReactionType", ...
  std::vector<std::pair<std::string, std::vector<float>>> lists;  // "HoldOffset", "Color|MessageColor"...
  std::vector<std::string> spawns;                              // "SpawnsItem%d" from 0
};

// Writes the template as a top-level set; its index.
int forge_person(ForgeProps* fp, const ForgePerson& p);
// A sub-set `key` of the set listing the numbers (list elements).
int forge_props_number_list(ForgeProps* fp, int set, const std::string& key, const std::vector<float>& numbers);
// The script name that makes a template of that kind ("" for FORGE_PERSON_OTHER).
const char* forge_person_script(int kind);
// A template of that kind with the keys it reads: the person model's animations ("Idle",
// "Walk", "Running", "PickedUp" and the kind's own), "Flags" Pickupable, "Health", "Energy"
// and "Points", and per kind its walk, tourist, mime, sound and effect keys.
ForgePerson forge_person_of_kind(int kind, const std::string& name);

// A block definition's "ActorInstance|<row>": "Name", "Location", "ZRotation", "SpawnedItem"
// (written when not 0), "SpawnsItem%d" and further numbers ("DelayedSpawn", "Velocity"...).
struct ForgeActor {
  std::string row;
  std::string name;
  float at[3] = {0, 0, 0};
  float heading = 0.0f;
  int spawned_item = 0;
  std::vector<std::string> spawns;
  std::vector<std::pair<std::string, float>> numbers;
};
int forge_actor_instance(ForgeProps* fp, int def, const ForgeActor& a);
// The block definition's "DroppableDef" set (named `set_name`): the names as strings and the
// chance as a float (left out when below 0).
int forge_droppables(ForgeProps* fp, int def, const std::string& set_name, const std::vector<std::string>& names,
                     float chance);
// A placed object of a block definition ("ObjectInstance|<row>" with "Name", "Location" and
// "ZRotation").
int forge_object_instance(ForgeProps* fp, int def, const std::string& row, const std::string& tmpl, const float at[3],
                          float turn);
// A band's template: script "Band.bsf", "OTRef|BandMember%d" from 1 for each member.
int forge_band_template(ForgeProps* fp, const std::string& name, const std::vector<std::string>& members,
                        const std::string& shape);
// A guard hut's template: script "RoyalGuardHut.bsf", "OTRef|Guard", "MarchDir", the rewards.
int forge_guard_hut_template(ForgeProps* fp, const std::string& name, const std::string& guard, float march,
                             const std::string& shape, float health, float energy, float points);
// A school bell's set: "Message" (when not empty), "Color|MessageColor" (when not empty),
// "Sound|BellSound", "Sound|RecessSound", "Sound|SwarmSound" and "OTRef|Actor%d" from 0.
int forge_school_bell(ForgeProps* fp, const std::string& name, const std::string& message,
                      const std::vector<float>& colour, const std::vector<std::string>& actors);

// The sample person model: about 3 units tall on z = 0, facing +y, boxes on a "Bip01" skeleton
// (a cyan body, a skin head, blue legs), and its clips "person_idle", "person_walk",
// "person_run" and "person_pickedup".
#define FORGE_PERSON_MODEL "person"
extern const uint8_t FORGE_PERSON_BODY_RGB[3];
ForgeCharacter forge_sample_person();
void forge_person_model(ForgeBundle* fb);

// The sample block's people: the templates ("SampleWalker", "SampleStationary",
// "SampleTouristChild", "SampleGuard", the band members, the window person "Civilian", the
// crowd runner "CivilianRunner" and the streakers a monster turns into, "NakedMale" and
// "NakedFemale") and, in the block definition `def`, two walkers, a stationary person and a
// tourist child as actors and a band ("SampleBand") as a placed object. The existing hut's
// template gets its guard.
void forge_sample_people(ForgeProps* fp, int def);
void forge_sample_person_templates(ForgeProps* fp);
#define FORGE_SAMPLE_WALKER "SampleWalker"
extern const float FORGE_SAMPLE_WALKER_ENERGY;
