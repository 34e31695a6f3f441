/*
 * Turns plain descriptions of people, bands, guard huts and bells into property sets appended to a
 * ForgeProps, and builds the small box figure those people are drawn with. A template starts in
 * forge_person_of_kind, may be adjusted by the caller, and is then written by forge_person; placed
 * rows are nested under a block definition. Nested sets hang from their owner by set index, while
 * templates, clips and models are named by text alone. A renamed clip, model or template must
 * therefore be changed wherever its text is repeated.
 */
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_weapons.h"

#include <cstdio>
#include <cstring>

// Colours the torso and both upper arms, so the body reads as one piece; head and legs have their
// own colours.
const uint8_t FORGE_PERSON_BODY_RGB[3] = {40, 220, 220};
const float FORGE_SAMPLE_WALKER_ENERGY = 8.0f;

namespace {

// Adds a set that is not top level and a reference to it from `from`. The build leaves such a set
// out of its table, so this reference is what leads to it. The caller gets an index, which stays
// good as more sets are appended.
int sub_set(ForgeProps* fp, int from, const std::string& key, const std::string& set_name) {
  const int s = forge_props_add_set(fp, set_name, 0);
  forge_props_ref(fp, from, key, s);
  return s;
}

// The default duration is 0, not the struct's NaN, so forge_person writes "Duration" as 0 for
// looping animations instead of leaving the key out.
ForgePersonAnim anim(const char* name, const char* clip, int repeat, float duration = 0.0f) {
  ForgePersonAnim a;
  a.name = name;
  a.clip = clip;
  a.shape = FORGE_PERSON_MODEL;
  a.repeat = repeat;
  a.duration = duration;
  return a;
}

// The animations every kind plays: the model's clips, looping ones measured from the clip.
std::vector<ForgePersonAnim> common_anims() {
  return {anim("Idle", "person_idle", 1), anim("Walk", "person_walk", 1), anim("Running", "person_run", 1),
          anim("PickedUp", "person_pickedup", 1)};
}

}  // namespace

int forge_props_number_list(ForgeProps* fp, int set, const std::string& key, const std::vector<float>& numbers) {
  // The list's set is named after its owner and key: "Location" under "ActorWalker1" becomes
  // "ActorWalker1Location". The sum is a new string, so it stays valid when sub_set grows the
  // vector that holds the owner.
  const int list = sub_set(fp, set, key, fp->sets[(size_t)set].name + key);
  // The elements share the name "Value", so their order is what tells x from y from z. An empty
  // vector still leaves an empty, referenced set.
  for (float v : numbers) forge_props_float(fp, list, "Value", v, FORGE_PROP_LIST_ELEMENT);
  return list;
}

// Writes keys in a fixed order: script, flags, shape, animations, numbers, texts, lists, spawns.
// Nothing is merged, so a key given twice in `numbers` is written twice.
int forge_person(ForgeProps* fp, const ForgePerson& p) {
  // The set is held by index because each animation and list below appends further sets, which may
  // move the stored ones.
  const int s = forge_props_add_set(fp, p.name);
  if (!p.script.empty()) forge_props_string(fp, s, "Script|ScriptName", p.script);
  if (!p.flags.empty()) forge_props_string(fp, s, "Flags", p.flags);
  if (!p.shape.empty()) forge_props_string(fp, s, "Shape|ShapeName", p.shape);
  for (const ForgePersonAnim& a : p.anims) {
    // For "SampleWalker" and "Walk" the reference is "ActorAnimShape|Walk" and the set is
    // "SampleWalkerAnimWalk", which keeps the sets of different people apart by name.
    const int as = sub_set(fp, s, "ActorAnimShape|" + a.name, p.name + "Anim" + a.name);
    // NaN equals nothing, itself included, so it needs isnan. A duration of 0 is a given value and
    // is written.
    if (!std::isnan(a.duration)) forge_props_float(fp, as, "Duration", a.duration);
    // 0 means given here as well; a negative count leaves the key out.
    if (a.repeat >= 0) forge_props_int(fp, as, "AnimRepeat", a.repeat);
    if (!a.clip.empty()) forge_props_string(fp, as, "Anim|AnimName", a.clip);
    if (!a.shape.empty()) forge_props_string(fp, as, "Shape|ShapeName", a.shape);
  }
  for (const auto& n : p.numbers) forge_props_float(fp, s, n.first, n.second);
  for (const auto& t : p.texts) forge_props_string(fp, s, t.first, t.second);
  for (const auto& l : p.lists) forge_props_number_list(fp, s, l.first, l.second);
  for (size_t k = 0; k < p.spawns.size(); k++)
    forge_props_string(fp, s, "SpawnsItem" + std::to_string(k), p.spawns[k]);
  return s;
}

// Kinds without a script, and values outside the enum, give an empty text, which makes
// forge_person leave out "Script|ScriptName".
const char* forge_person_script(int kind) {
  switch (kind) {
    case FORGE_PERSON_WINDOW: return "Person_Window.bsf";
    case FORGE_PERSON_RUNNER: return "Person_Runner.bsf";
    case FORGE_PERSON_WALKER: return "WalkingAroundPerson.bsf";
    case FORGE_PERSON_STATIONARY: return "StationaryPerson.bsf";
    case FORGE_PERSON_TOURIST: return "Tourist.bsf";
    case FORGE_PERSON_CHILD: return "Person_Child.bsf";
    case FORGE_PERSON_MIME: return "Mime.bsf";
    case FORGE_PERSON_BAND: return "BandMember.bsf";
    case FORGE_PERSON_GUARD: return "RoyalGuard.bsf";
    default: return "";
  }
}

// Fills what the kinds share, then lets the switch add the rest. Animations and numbers are
// appended to keep the shared ones, while texts are assigned because they are still empty.
// FORGE_PERSON_CHILD and FORGE_PERSON_OTHER have no case and keep just the shared part.
ForgePerson forge_person_of_kind(int kind, const std::string& name) {
  ForgePerson p;
  p.name = name;
  p.script = forge_person_script(kind);
  p.flags = "Pickupable";
  p.shape = FORGE_PERSON_MODEL;
  p.anims = common_anims();
  p.numbers = {{"Health", 5.0f}, {"Energy", 4.0f}, {"Points", 25.0f}};
  switch (kind) {
    case FORGE_PERSON_WINDOW:
      // The model has four clips, so the window poses all borrow "person_idle", with repeat 0 and
      // a fixed length of 1 in place of a loop.
      for (const char* a : {"WindowEmerge", "WindowLook", "WindowIdle", "WindowScared", "WindowReEnter"})
        p.anims.push_back(anim(a, "person_idle", 0, 1.0f));
      p.anims.push_back(anim("Falling", "person_pickedup", 1));
      p.anims.push_back(anim("Landing", "person_idle", 0, 0.5f));
      p.texts = {{"Sound|PickupSound", "SampleBeep"}, {"Sound|FallingSound", "SampleBeep"}};
      break;
    case FORGE_PERSON_RUNNER:
      p.anims.push_back(anim("RunOut", "person_run", 1));
      p.texts = {{"Sound|PickupSound", "SampleBeep"}};
      break;
    case FORGE_PERSON_WALKER:
      p.anims.push_back(anim("Throw", "person_idle", 0, 0.8f));
      p.anims.push_back(anim("ThrowRecover", "person_idle", 0, 0.4f));
      p.numbers.push_back({"WalkRange", 6.0f});
      p.numbers.push_back({"WalkSpeed", 4.0f});
      p.texts = {{"Sound|Voice", "SampleBeep"}, {"Sound|FlyingSound", "SampleBeep"}};
      break;
    case FORGE_PERSON_STATIONARY:
      // The zero is written as a key of its own; forge_person drops no number for being 0.
      p.numbers.push_back({"SoundPersistent", 0.0f});
      p.texts = {{"Sound|PickupSound", "SampleBeep"}, {"Effect|PickedUpEffect", "smoke_puff.edf"}};
      break;
    case FORGE_PERSON_TOURIST:
      p.anims.push_back(anim("PickedUp2", "person_pickedup", 1));
      p.texts = {{"Sound|PickupSound", "SampleBeep"}, {"Effect|FlashEffect", "smoke_puff.edf"}};
      break;
    case FORGE_PERSON_MIME:
      // Makes "Anim1" to "Anim8". The temporary string lives until the statement ends, and anim
      // copies the text before then.
      for (int k = 1; k <= 8; k++) p.anims.push_back(anim(("Anim" + std::to_string(k)).c_str(), "person_idle", 0, 1.0f));
      break;
    case FORGE_PERSON_BAND:
      p.anims.push_back(anim("Playing", "person_idle", 1));
      p.texts = {{"Sound|BandSound", "SampleRoar"}};
      break;
    case FORGE_PERSON_GUARD:
      p.anims.push_back(anim("March", "person_walk", 1));
      p.anims.push_back(anim("Perform", "person_idle", 0, 1.5f));
      break;
    default: break;
  }
  return p;
}

// Writes one actor row under the block definition. Row "Walker1" gives the reference
// "ActorInstance|Walker1" and the set "ActorWalker1"; `name` is the template's name as text, and
// it is not checked here.
int forge_actor_instance(ForgeProps* fp, int def, const ForgeActor& a) {
  const int s = sub_set(fp, def, "ActorInstance|" + a.row, "Actor" + a.row);
  forge_props_string(fp, s, "Name", a.name);
  forge_props_number_list(fp, s, "Location", {a.at[0], a.at[1], a.at[2]});
  forge_props_float(fp, s, "ZRotation", a.heading);
  if (a.spawned_item) forge_props_int(fp, s, "SpawnedItem", a.spawned_item);
  // Spawn keys count from 0, so two entries become "SpawnsItem0" and "SpawnsItem1".
  for (size_t k = 0; k < a.spawns.size(); k++) forge_props_string(fp, s, "SpawnsItem" + std::to_string(k), a.spawns[k]);
  for (const auto& n : a.numbers) forge_props_float(fp, s, n.first, n.second);
  return s;
}

int forge_droppables(ForgeProps* fp, int def, const std::string& set_name, const std::vector<std::string>& names,
                     float chance) {
  const int s = sub_set(fp, def, "DroppableDef", set_name);
  // Each name goes under the same key "Item", with order and duplicates kept.
  for (const std::string& n : names) forge_props_string(fp, s, "Item", n);
  // A chance of 0 is written, so "never" can be told apart from "not given", which is any negative
  // number.
  if (chance >= 0.0f) forge_props_float(fp, s, "Chance", chance);
  return s;
}

int forge_object_instance(ForgeProps* fp, int def, const std::string& row, const std::string& tmpl, const float at[3],
                          float turn) {
  // Unlike an actor row, the reference is "ObjectInstance|" with nothing after the bar; the row's
  // name goes on the set itself.
  const int o = sub_set(fp, def, "ObjectInstance|", row);
  forge_props_string(fp, o, "Name", tmpl);
  const int loc = sub_set(fp, o, "Location", row + "Location");
  for (int k = 0; k < 3; k++) forge_props_float(fp, loc, "Value", at[k], FORGE_PROP_LIST_ELEMENT);
  forge_props_float(fp, o, "ZRotation", turn);
  return o;
}

// Members are given by template name, not by set reference, so their templates may be written
// before or after the band.
int forge_band_template(ForgeProps* fp, const std::string& name, const std::vector<std::string>& members,
                        const std::string& shape) {
  const int s = forge_props_add_set(fp, name);
  forge_props_string(fp, s, "Script|ScriptName", "Band.bsf");
  if (!shape.empty()) forge_props_string(fp, s, "Shape|Shape", shape);
  // Band members count from 1, unlike spawns and bell actors: the first of four names is
  // "OTRef|BandMember1", the last "OTRef|BandMember4".
  for (size_t k = 0; k < members.size(); k++)
    forge_props_string(fp, s, "OTRef|BandMember" + std::to_string(k + 1), members[k]);
  return s;
}

int forge_guard_hut_template(ForgeProps* fp, const std::string& name, const std::string& guard, float march,
                             const std::string& shape, float health, float energy, float points) {
  const int s = forge_props_add_set(fp, name);
  forge_props_string(fp, s, "Script|ScriptName", "RoyalGuardHut.bsf");
  if (!shape.empty()) forge_props_string(fp, s, "Shape|Shape", shape);
  if (!guard.empty()) forge_props_string(fp, s, "OTRef|Guard", guard);
  // Direction and rewards are written even when 0; just the shape and the guard can be left out.
  forge_props_float(fp, s, "MarchDir", march);
  forge_props_float(fp, s, "Health", health);
  forge_props_float(fp, s, "Energy", energy);
  forge_props_float(fp, s, "Points", points);
  return s;
}

int forge_school_bell(ForgeProps* fp, const std::string& name, const std::string& message,
                      const std::vector<float>& colour, const std::vector<std::string>& actors) {
  const int s = forge_props_add_set(fp, name);
  if (!message.empty()) forge_props_string(fp, s, "Message", message);
  // The colour list takes as many numbers as it is given; nothing here holds it to three or four.
  if (!colour.empty()) forge_props_number_list(fp, s, "Color|MessageColor", colour);
  forge_props_string(fp, s, "Sound|BellSound", "SampleBeep");
  forge_props_string(fp, s, "Sound|RecessSound", "SampleBeep");
  forge_props_string(fp, s, "Sound|SwarmSound", "SampleRoar");
  for (size_t k = 0; k < actors.size(); k++) forge_props_string(fp, s, "OTRef|Actor" + std::to_string(k), actors[k]);
  return s;
}

// Builds the figure in three steps: boxes, bones, then clips. Tracks are picked by a bone's
// position in the list, so inserting or reordering bones means renumbering both the parents and
// the tracks.
ForgeCharacter forge_sample_person() {
  const auto bone = forge_character_box_bone;
  const auto swing = forge_character_swing;
  ForgeCharacter c;
  c.name = FORGE_PERSON_MODEL;
  c.skeleton_item = FORGE_PERSON_MODEL;
  const uint8_t* body = FORGE_PERSON_BODY_RGB;
  // Each box is measured from its own bone. The pelvis sits at 1.3 and the legs reach down 1.3, so
  // the feet touch z = 0; the head starts at 1.3 + 1.2 = 2.5 and ends at 3.0.
  float torso_lo[3] = {-0.45f, -0.25f, 0.0f}, torso_hi[3] = {0.45f, 0.25f, 1.2f};
  float head_lo[3] = {-0.25f, -0.25f, 0.0f}, head_hi[3] = {0.25f, 0.25f, 0.5f};
  float leg_lo[3] = {-0.15f, -0.15f, -1.3f}, leg_hi[3] = {0.15f, 0.15f, 0.0f};
  float arm_lo[3] = {-0.12f, -0.12f, -1.0f}, arm_hi[3] = {0.12f, 0.12f, 0.0f};
  // The second argument is the parent's index, -1 for the root, and parents come before their
  // children. Arms sit at 0.57 with a half width of 0.12, so their inner side meets the torso's at
  // 0.45.
  c.bones = {
      bone("Bip01", -1, 0, 0, 0, nullptr, nullptr, 0, 0, 0),
      bone("Bip01 Pelvis", 0, 0, 0, 1.3f, torso_lo, torso_hi, body[0], body[1], body[2]),  // 1
      bone("Bip01 Head", 1, 0, 0, 1.2f, head_lo, head_hi, 230, 190, 150),                 // 2
      bone("Bip01 L Thigh", 1, -0.22f, 0, 0, leg_lo, leg_hi, 30, 40, 140),                // 3
      bone("Bip01 R Thigh", 1, 0.22f, 0, 0, leg_lo, leg_hi, 30, 40, 140),                 // 4
      bone("Bip01 L UpperArm", 1, -0.57f, 0, 1.1f, arm_lo, arm_hi, body[0], body[1], body[2]),  // 5
      bone("Bip01 R UpperArm", 1, 0.57f, 0, 1.1f, arm_lo, arm_hi, body[0], body[1], body[2]),   // 6
  };
  c.cape.columns = 0;
  c.move_data = 0;
  // Clips are made from the character itself, so its bones are filled in first.
  auto clip = [&c](const char* name, float duration) { return forge_character_clip(c, name, duration); };
  ForgeCharClip idle = clip("person_idle", 1.0f);
  idle.tracks[2] = swing(2, {0.0f, 0.3f, 0.0f, -0.3f});
  ForgeCharClip walk = clip("person_walk", 0.8f);
  // Left and right legs swing with opposite signs, and each arm goes against the leg on its own
  // side: left leg 0.5, left arm -0.4.
  walk.tracks[3] = swing(0, {0.5f, 0.0f, -0.5f, 0.0f});
  walk.tracks[4] = swing(0, {-0.5f, 0.0f, 0.5f, 0.0f});
  walk.tracks[5] = swing(0, {-0.4f, 0.0f, 0.4f, 0.0f});
  walk.tracks[6] = swing(0, {0.4f, 0.0f, -0.4f, 0.0f});
  ForgeCharClip run = clip("person_run", 0.5f);
  // Same pattern as the walk with wider swings, 0.9 for 0.5 at the legs, in a shorter clip.
  run.tracks[3] = swing(0, {0.9f, 0.0f, -0.9f, 0.0f});
  run.tracks[4] = swing(0, {-0.9f, 0.0f, 0.9f, 0.0f});
  run.tracks[5] = swing(0, {-0.8f, 0.0f, 0.8f, 0.0f});
  run.tracks[6] = swing(0, {0.8f, 0.0f, -0.8f, 0.0f});
  ForgeCharClip picked = clip("person_pickedup", 0.6f);
  // Legs and arms mirror each other here, and they turn about axis 1 instead of the walk's axis 0.
  picked.tracks[3] = swing(1, {0.6f, -0.6f});
  picked.tracks[4] = swing(1, {-0.6f, 0.6f});
  picked.tracks[5] = swing(1, {2.5f, 2.0f});
  picked.tracks[6] = swing(1, {-2.5f, -2.0f});
  // The list copies the clips, so a track changed after this point would not reach the character.
  c.clips = {idle, walk, run, picked};
  return c;
}

// The item carries the same name that templates give as their shape.
void forge_person_model(ForgeBundle* fb) { forge_character_rigid_items(fb, forge_sample_person(), FORGE_PERSON_MODEL); }

void forge_sample_person_templates(ForgeProps* fp) {
  // The assignment below replaces the kind's numbers whole, so unchanged ones are listed again.
  // Appending would leave two "Energy" keys, 4 and 8.
  ForgePerson walker = forge_person_of_kind(FORGE_PERSON_WALKER, FORGE_SAMPLE_WALKER);
  // Light people fall fast: a thrown one lands and bounces before its fade runs out.
  walker.numbers = {{"Health", 5.0f}, {"Energy", FORGE_SAMPLE_WALKER_ENERGY}, {"Points", 50.0f},
                    {"WalkRange", 6.0f}, {"WalkSpeed", 4.0f}, {"Gravity", 20.0f}};
  // The index is kept because the rifle's entry is attached to this set.
  const int walker_set = forge_person(fp, walker);
  ForgeWeapon rifle;  // drawn by the walker's weapon event
  rifle.name = FORGE_SAMPLE_RIFLE;
  forge_weapon_entry(fp, walker_set, "RifleWeapon", rifle);
  ForgePerson stationary = forge_person_of_kind(FORGE_PERSON_STATIONARY, "SampleStationary");
  stationary.numbers.push_back({"Gravity", 20.0f});
  forge_person(fp, stationary);
  // Built from the tourist kind, so its script is "Tourist.bsf"; "IsChild" is what marks it as a
  // child.
  ForgePerson child = forge_person_of_kind(FORGE_PERSON_TOURIST, "SampleTouristChild");
  child.numbers.push_back({"IsChild", 1.0f});
  child.numbers.push_back({"MonsterResponseDist", 12.0f});
  child.texts.push_back({"Effect|KidBalloonDetachFX", "smoke_puff.edf"});
  forge_person(fp, child);
  forge_person(fp, forge_person_of_kind(FORGE_PERSON_GUARD, "SampleGuard"));
  // These four names must match the list given to forge_band_template below.
  for (const char* member : {"SampleDrummer", "SampleTrumpeter", "SampleTuba", "SampleFlute"})
    forge_person(fp, forge_person_of_kind(FORGE_PERSON_BAND, member));
  // The block's window occupant and its crowd runner (the occupants' "%sRunner").
  ForgePerson window = forge_person_of_kind(FORGE_PERSON_WINDOW, "Civilian");
  window.numbers.push_back({"Speed", 1.0f});
  // Smoke rises around each occupant while it is at its window: a looping effect in every block.
  window.texts.push_back({"Effect|AmbientEffect", FORGE_FX_LOOPING});
  forge_person(fp, window);
  ForgePerson runner = forge_person_of_kind(FORGE_PERSON_RUNNER, "CivilianRunner");
  runner.numbers.push_back({"Speed", 3.0f});
  forge_person(fp, runner);
  forge_band_template(fp, "SampleBand", {"SampleDrummer", "SampleTrumpeter", "SampleTuba", "SampleFlute"}, "");
  // The people a monster turns into when it is brought down: they streak off across the street.
  for (const char* naked : {"NakedMale", "NakedFemale"}) {
    // The runner kind already brings "RunOut"; the two streaking animations are added to it and
    // share its clip.
    ForgePerson streaker = forge_person_of_kind(FORGE_PERSON_RUNNER, naked);
    streaker.anims.push_back(anim("StreakOut", "person_run", 1));
    streaker.anims.push_back(anim("Streaking", "person_run", 1));
    forge_person(fp, streaker);
  }
}

// One ForgeActor is reused for all rows, so a field left alone carries over: "Walker2" keeps the
// walker's template, and "Child" keeps the heading of 180 set for "Stationary". Set a field again
// when a new row needs another value.
void forge_sample_people(ForgeProps* fp, int def) {
  ForgeActor a;
  a.row = "Walker1";
  a.name = FORGE_SAMPLE_WALKER;
  a.at[0] = -12.0f, a.at[1] = -26.0f;
  forge_actor_instance(fp, def, a);
  a.row = "Walker2";
  a.at[0] = 13.0f, a.at[1] = -24.0f;
  forge_actor_instance(fp, def, a);
  a.row = "Stationary";
  a.name = "SampleStationary";
  a.at[0] = -7.0f, a.at[1] = -20.0f;
  a.heading = 180.0f;
  forge_actor_instance(fp, def, a);
  a.row = "Child";
  a.name = "SampleTouristChild";
  a.at[0] = 8.0f, a.at[1] = -16.0f;
  forge_actor_instance(fp, def, a);
  const float band_at[3] = {0.0f, -6.0f, 0.0f};
  forge_object_instance(fp, def, "DowntownBand", "SampleBand", band_at, 0.0f);
}
