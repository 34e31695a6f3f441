/*
 * Writes boss data into a props file and boss models, a skeleton and an effect into a bundle.
 * Templates are sets of their own, while placements, triggers, animations and weapons are child
 * sets that child_set creates and then references from an owner by index, so the owner has to
 * exist first. Most writers return the index of the new set so that a caller can hang more on it.
 * The sample functions at the end use these writers for one tank and saucer scene, whose
 * templates, models and effect refer to each other by name.
 */
#include "tests/forge/forge_bosses.h"

#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_skeleton.h"
#include "tests/forge/forge_units.h"
#include "tests/forge/forge_world_bundle.h"

// The middle of the gun's end face in forge_boss_models: the gun box ends at x 6, and its z range
// of 3.1 to 3.9 is centred on 3.5. Move both together.
const float FORGE_BOSS_TANK_MUZZLE_AT[3] = {6.0f, 0.0f, 3.5f};

// The position in this table is the kind number that forge_boss_kinds and its callers index by, so
// entries must keep their places. Each name must end in a four-character extension, which
// forge_boss_kinds cuts off.
const char* const FORGE_BOSS_SCRIPTS[11] = {
    "Boss_Tank.bsf",         "Boss_Tank_Bomb.bsf",       "Boss_Helicopter.bsf",        "Boss_Jumper.bsf",
    "Boss_Jumper_Bomb.bsf",  "Boss_Chicago_Saucer.bsf",  "Boss_Chicago_Whirlwind.bsf", "Boss_NY_Blimp.bsf",
    "Boss_NY_Generator.bsf", "Boss_Blimp_Ambient.bsf",   "Boss_Saucer_Ambient.bsf",
};

const uint8_t FORGE_BOSS_SAUCER_RGB[3] = {230, 40, 220};
const float FORGE_SAMPLE_SAUCER_AT[3] = {20.0f, 120.0f, 40.0f};

namespace {

const uint8_t BOSS_TANK_RGB[3] = {200, 30, 30};
const uint8_t BOSS_BOMB_RGB[3] = {60, 60, 52};
const uint8_t SAUCER_DOME_RGB[3] = {150, 220, 240};

// The set is added first because the reference needs its index. The same key may be used again on
// one owner, as with "ObjectInstance|", and each call then adds a further row in call order.
int child_set(ForgeProps* fp, int from, const std::string& key, const std::string& name) {
  const int s = forge_props_add_set(fp, name, 0);
  forge_props_ref(fp, from, key, s);
  return s;
}

// Writes every pair as given, zeros and empty texts included; callers that want a value left out
// must not list it.
void put_all(ForgeProps* fp, int s, const std::vector<std::pair<std::string, float>>& numbers,
             const std::vector<std::pair<std::string, std::string>>& texts) {
  for (const auto& n : numbers) forge_props_float(fp, s, n.first, n.second);
  for (const auto& t : texts) forge_props_string(fp, s, t.first, t.second);
}

}  // namespace

// Each entry of t.lists becomes a child set named after its key, so every template's box set is
// called "CollisionBoxList". The names repeat, and the template reaches its own list through the
// index in its reference.
int forge_boss_template(ForgeProps* fp, const ForgeBossTemplate& t) {
  const int s = forge_props_add_set(fp, t.name);
  if (!t.script.empty()) forge_props_string(fp, s, "Script|ScriptName", t.script);
  if (!t.shape.empty()) forge_props_string(fp, s, "Shape|Shape", t.shape);
  put_all(fp, s, t.numbers, t.texts);
  for (const auto& l : t.lists) forge_number_list(fp, s, l.first, l.second);
  return s;
}

std::vector<ForgeBossTemplate> forge_boss_kinds() {
  std::vector<ForgeBossTemplate> out;
  for (const char* script : FORGE_BOSS_SCRIPTS) {
    ForgeBossTemplate t;
    t.script = script;
    // Keeps all but the last four characters: "Boss_Tank.bsf" has 13, so the first 9 give
    // "Boss_Tank".
    t.name = std::string(script, std::string(script).size() - 4);
    t.shape = "crate";
    // The lower corner comes first, then the upper one: x and y run from -2 to 2, z from 0 to 4.
    t.lists.push_back({"CollisionBox", {-2.0f, -2.0f, 0.0f, 2.0f, 2.0f, 4.0f}});
    out.push_back(t);
  }
  return out;
}

// Rows follow the order of the calls, and the sample block counts its objects by that order. An
// empty name or location leaves its key out.
int forge_boss_instance(ForgeProps* fp, int def, const std::string& set_name, const std::string& name,
                        const std::vector<float>& location, const std::vector<std::pair<std::string, float>>& numbers) {
  const int s = child_set(fp, def, "ObjectInstance|", set_name);
  if (!name.empty()) forge_props_string(fp, s, "Name", name);
  if (!location.empty()) forge_number_list(fp, s, "Location", location);
  put_all(fp, s, numbers, {});
  return s;
}

int forge_boss_attack_instance(ForgeProps* fp, int def, const std::string& set_name, const std::string& name,
                               const std::vector<float>& location, float load_when_waiting, float load_when_distant) {
  const int s = child_set(fp, def, "AttackObjectInstance|", set_name);
  if (!name.empty()) forge_props_string(fp, s, "Name", name);
  if (!location.empty()) forge_number_list(fp, s, "Location", location);
  if (load_when_waiting != 0.0f) forge_props_float(fp, s, "LoadWhenWaiting", load_when_waiting);
  if (load_when_distant != 0.0f) forge_props_float(fp, s, "LoadWhenDistant", load_when_distant);
  return s;
}

// `name` goes into the key and the set's name, while `trigger_name` is the "Name" text inside the
// set. For an owner "BarrierTower" and the name "Barrier" the set is "BarrierTowerTriggerBarrier"
// under "VolumeTrigger|Barrier". A refire time or pushout of 0 is left out, so an explicit 0
// cannot be written this way.
int forge_volume_trigger(ForgeProps* fp, int owner, const std::string& name, const std::vector<float>& center,
                         const std::vector<float>& extents, float min_refire, float do_pushout,
                         const std::string& fire_func, const std::string& trigger_name) {
  const int s = child_set(fp, owner, "VolumeTrigger|" + name, fp->sets[owner].name + "Trigger" + name);
  if (!center.empty()) forge_number_list(fp, s, "Center", center);
  if (!extents.empty()) forge_number_list(fp, s, "Extents", extents);
  if (min_refire != 0.0f) forge_props_float(fp, s, "MinRefireTime", min_refire);
  if (do_pushout != 0.0f) forge_props_float(fp, s, "DoPushout", do_pushout);
  if (!fire_func.empty()) forge_props_string(fp, s, "FireFunc", fire_func);
  if (!trigger_name.empty()) forge_props_string(fp, s, "Name", trigger_name);
  return s;
}

int forge_number_set(ForgeProps* fp, const std::string& name, const std::vector<float>& numbers) {
  const int s = forge_props_add_set(fp, name);
  // Every number has the same key "v" and is flagged as a list element, so only the order carries
  // meaning. Points go in flat, three numbers after each other.
  for (float v : numbers) forge_props_float(fp, s, "v", v, FORGE_PROP_LIST_ELEMENT);
  return s;
}

int forge_boss_anim(ForgeProps* fp, int tmpl, const std::string& anim, const std::string& clip, float duration,
                    float repeat, const std::string& shape) {
  const int s = child_set(fp, tmpl, "ActorAnimShape|" + anim, fp->sets[tmpl].name + "Anim" + anim);
  if (!clip.empty()) forge_props_string(fp, s, "Anim|AnimName", clip);
  // Written even when it is 0, unlike "AnimRepeat" below.
  forge_props_float(fp, s, "Duration", duration);
  if (repeat != 0.0f) forge_props_float(fp, s, "AnimRepeat", repeat);
  if (!shape.empty()) forge_props_string(fp, s, "Shape|ShapeName", shape);
  return s;
}

// Names are built from the system's name and the positions: for "Guns", the first weapon of the
// second cluster is "GunsCluster1Weapon0". The keys "WeaponCluster|" and "Weapon|" carry no
// number, so clusters and weapons are told apart by the order of their references, which is the
// order of the vectors.
int forge_boss_weapon_system(ForgeProps* fp, int tmpl, const std::string& name,
                             const std::vector<ForgeBossWeaponCluster>& clusters) {
  const int system = child_set(fp, tmpl, "WeaponSystem|WeaponSystem", name);
  for (size_t c = 0; c < clusters.size(); c++) {
    const std::string cname = name + "Cluster" + std::to_string(c);
    const int cluster = child_set(fp, system, "WeaponCluster|", cname);
    put_all(fp, cluster, clusters[c].turret_numbers, clusters[c].turret_texts);
    for (size_t k = 0; k < clusters[c].weapons.size(); k++) {
      const ForgeBossWeapon& w = clusters[c].weapons[k];
      const int ws = child_set(fp, cluster, "Weapon|", cname + "Weapon" + std::to_string(k));
      if (!w.name.empty()) forge_props_string(fp, ws, "WeaponName", w.name);
      put_all(fp, ws, w.numbers, w.texts);
    }
  }
  return system;
}

void forge_boss_models(ForgeBundle* fb) {
  // A tank's outline within its collision box: hull, turret and the gun along +x.
  forge_world_add_boxes(fb, "bosstank",
                        {{-6.0f, -4.0f, 0.0f, 6.0f, 4.0f, 2.5f},
                         {-3.5f, -2.5f, 2.5f, 1.5f, 2.5f, 4.5f},
                         {1.5f, -0.4f, 3.1f, 6.0f, 0.4f, 3.9f}},
                        BOSS_TANK_RGB);
  // Its skeleton: the root and the gun's muzzle, where boss effects on that node start.
  ForgeSkeleton sk;
  sk.with_poses = 1;
  // Parent -1 marks the bone without a parent. The rotation is the identity quaternion, and the
  // twelve numbers are an identity matrix followed by a zero offset.
  const ForgeBone root{-1, forge_bundle_string(fb, "Root"), {0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  ForgeBone muzzle = root;
  // The parent is an index into sk.bones, so the root has to stay first in the list below.
  // Rotation and matrix stay as copied from the root.
  muzzle.parent = 0;
  muzzle.name = forge_bundle_string(fb, FORGE_BOSS_TANK_MUZZLE);
  for (int k = 0; k < 3; k++) muzzle.position[k] = FORGE_BOSS_TANK_MUZZLE_AT[k];
  sk.bones = {root, muzzle};
  // Stored under the model's own name, "bosstank", with the item type telling the two apart.
  forge_bundle_add(fb, "bosstank", BUNDLE_SKELETON, forge_skeleton_item(sk, 0));
  // The tank's bomb: a shell within its collision box, its nose up.
  forge_world_add_boxes(fb, "tankbomb",
                        {{-0.4f, -0.4f, 0.0f, 0.4f, 0.4f, 0.7f}, {-0.25f, -0.25f, 0.7f, 0.25f, 0.25f, 1.0f}},
                        BOSS_BOMB_RGB);
  // The saucer: a rim as wide as its 20 x 20 x 4 box, rounded at the corners, over and under a
  // narrower hull; its glass dome ("saucertop") is a part of its own that spins on top.
  forge_world_add_boxes(fb, "saucer",
                        {{-10.0f, -5.0f, -0.5f, 10.0f, 5.0f, 0.5f},
                         {-5.0f, -10.0f, -0.5f, 5.0f, 10.0f, 0.5f},
                         {-8.0f, -8.0f, -0.5f, 8.0f, 8.0f, 0.5f},
                         {-6.0f, -6.0f, -2.0f, 6.0f, 6.0f, -0.5f},
                         {-6.0f, -6.0f, 0.5f, 6.0f, 6.0f, 2.0f}},
                        FORGE_BOSS_SAUCER_RGB);
  // Modelled around the saucer's origin, not its own: the dome starts at z 2, where the upper hull
  // ends, so both parts fit when drawn at the same place.
  forge_world_add_boxes(fb, "saucertop",
                        {{-3.5f, -3.5f, 2.0f, 3.5f, 3.5f, 4.0f}, {-2.0f, -2.0f, 4.0f, 2.0f, 2.0f, 5.0f}},
                        SAUCER_DOME_RGB);
}

void forge_sample_boss_templates(ForgeProps* fp) {
  ForgeBossTemplate tank;
  // The block functions below name this template in their rule or placement, so the name has to
  // match there.
  tank.name = "SampleBossTank";
  tank.script = "Boss_Tank.bsf";
  tank.shape = "bosstank";
  // Quick enough to be in the street before the monster by the block's fourth second.
  tank.numbers = {{"HitPoints", FORGE_SAMPLE_BOSS_TANK_HIT_POINTS}, {"HudId", 0.0f}, {"Points", 500.0f},
                  {"MaxVelocity", 20.0f}};
  tank.texts = {{"CompletionCallback", "Chicago::setBossBlockFinished"},
                {"Effect|ShockwaveBlast", FORGE_SAMPLE_SHOCKWAVE_EFFECT},
                {"Effect|ShockwaveEffect", "smoke_puff"}};
  // Matches the "bosstank" model: 12 x 8 on the ground, and 5 high to clear the turret's top at
  // 4.5.
  tank.lists = {{"CollisionBox", {-6.0f, -4.0f, 0.0f, 6.0f, 4.0f, 5.0f}}};
  forge_boss_template(fp, tank);
  ForgeBossTemplate bomb;
  // The same name as FORGE_TANK_BOMB_TEMPLATE, so a file given both these templates and those of
  // forge_boss_kind_templates gets two sets called "BossTankBomb".
  bomb.name = "BossTankBomb";
  bomb.script = "Boss_Tank_Bomb.bsf";
  bomb.shape = "tankbomb";
  bomb.texts = {{"Effect|ImpactEffect", "dust_burst"}};
  bomb.lists = {{"CollisionBox", {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 1.0f}}};
  forge_boss_template(fp, bomb);
  ForgeBossTemplate saucer;
  saucer.name = "SampleSaucer";
  saucer.script = "Boss_Saucer_Ambient.bsf";
  saucer.shape = "saucer";
  saucer.numbers = {{"NumTrips", 1.0f}};
  saucer.texts = {{"Attachment", "SampleSaucerTop"}};
  forge_boss_template(fp, saucer);
  ForgeBossTemplate top;
  // With no script, numbers or lists, this set holds nothing but its shape; "SampleSaucer" points
  // to it by name.
  top.name = "SampleSaucerTop";
  top.shape = "saucertop";
  forge_boss_template(fp, top);
}

void forge_sample_boss_block(ForgeProps* fp, int def, const std::string& block, bool placed_tank) {
  if (!placed_tank) {
    ForgeSpawner tank;
    tank.name = "SampleBossTank";
    tank.min_delay = 0.0f;
    tank.offset_delay = 0.0f;
    // With both delays at 0, this limit is what keeps the rule to a single tank.
    tank.max_occurances = 1.0f;
    forge_ai_instance(fp, forge_ai_def(fp, def), block + "BossTank", tank);
  }
  const float* s = FORGE_SAMPLE_SAUCER_AT;
  forge_boss_instance(fp, def, block + "Saucer", "SampleSaucer", {s[0], s[1], s[2]});
  // Has to come after the saucer's row, or the tank would become object 0 and the saucer object 1.
  if (placed_tank) forge_boss_instance(fp, def, block + "BossTank", "SampleBossTank", {0.0f, 5.0f, 0.0f});
}

// The effect is a composite with two numbered parts, counted from 0. Its name must stay the one in
// the tank's "Effect|ShockwaveBlast" text.
void forge_boss_sample_effects(ForgeBundle* fb, const std::vector<std::string>& dict) {
  forge_fx_add_effect(fb, dict, FORGE_SAMPLE_SHOCKWAVE_EFFECT,
                      "type = composite\n"
                      "enum.fxPriority = High\n"
                      "edf.name.0 = smoke_puff.edf\n"
                      "edf.name.1 = camshake_small\n");
}
