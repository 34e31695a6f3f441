// The bosses' data: boss templates of the "Objects1_Props" file (a top-level set per template:
// "Script|ScriptName" naming one of the eleven boss scripts, "Shape|Shape", the kind's tuning
// numbers and texts, vectors as lists, "ActorAnimShape|%s" animation sets), their placements in
// a block definition ("ObjectInstance|" and "AttackObjectInstance|" rows with "Name" and a
// "Location" list and any further numbers), hit targets (a plain template with "HitRadius"),
// "VolumeTrigger|%s" sets on building templates ("Center" and "Extents" lists, "DoPushout",
// "MinRefireTime", "FireFunc", "Name"), path sets (a top-level list of numbers, "Path_NYEmpire1";
// a helicopter's ".Path%d" sets with "NumPoints" and "Point%d" vectors) and boss weapons (a
// "WeaponSystem|WeaponSystem" set of "WeaponCluster|" sets of "Weapon|" sets). The AIDef rules
// are those of forge_units.h (forge_ai_def, forge_ai_instance).
#pragma once
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_props.h"

#include <string>
#include <utility>
#include <vector>

struct ForgeBundle;

struct ForgeBossTemplate {
  std::string name;                                   // the set's name
  std::string script;                                 // "Script|ScriptName"; empty leaves it out
  std::string shape;                                  // "Shape|Shape"; empty leaves it out
  std::vector<std::pair<std::string, float>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, std::vector<float>>> lists;  // vectors and boxes
};

// The eleven boss scripts in BossKind order.
extern const char* const FORGE_BOSS_SCRIPTS[11];

// A template as a top-level set; its index.
int forge_boss_template(ForgeProps* fp, const ForgeBossTemplate& t);
// One template of every boss kind, named after its script without ".bsf" ("Boss_Tank" ...),
// each with the shape "crate" and a collision box of 4 x 4 x 4 units around its origin's base.
std::vector<ForgeBossTemplate> forge_boss_kinds();
// An "ObjectInstance|" row of the block definition `def`: its set's index. numbers are added
// to the row's set.
int forge_boss_instance(ForgeProps* fp, int def, const std::string& set_name, const std::string& name,
                        const std::vector<float>& location,
                        const std::vector<std::pair<std::string, float>>& numbers = {});
// An "AttackObjectInstance|" row: "LoadWhenWaiting" and "LoadWhenDistant" written when not 0.
int forge_boss_attack_instance(ForgeProps* fp, int def, const std::string& set_name, const std::string& name,
                               const std::vector<float>& location, float load_when_waiting, float load_when_distant);
// A "VolumeTrigger|<name>" set of the set `owner` (a building template); its index. An empty
// list leaves that vector out; empty texts leave them out.
int forge_volume_trigger(ForgeProps* fp, int owner, const std::string& name, const std::vector<float>& center,
                         const std::vector<float>& extents, float min_refire, float do_pushout,
                         const std::string& fire_func, const std::string& trigger_name);
// A top-level set of list numbers (a named path); its index.
int forge_number_set(ForgeProps* fp, const std::string& name, const std::vector<float>& numbers);
// An "ActorAnimShape|<anim>" set of the template `tmpl`: "Anim|AnimName", "Duration",
// "AnimRepeat", and "Shape|ShapeName" when given; its index.
int forge_boss_anim(ForgeProps* fp, int tmpl, const std::string& anim, const std::string& clip, float duration,
                    float repeat, const std::string& shape = "");
// One weapon of a boss: "WeaponName", "WeaponType" and further numbers and texts.
struct ForgeBossWeapon {
  std::string name;
  std::vector<std::pair<std::string, float>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
};
// "WeaponSystem|WeaponSystem" of the template: one "WeaponCluster|" per cluster (its turret
// numbers and texts, then one "Weapon|" per weapon); the system set's index.
struct ForgeBossWeaponCluster {
  std::vector<std::pair<std::string, float>> turret_numbers;
  std::vector<std::pair<std::string, std::string>> turret_texts;
  std::vector<ForgeBossWeapon> weapons;
};
int forge_boss_weapon_system(ForgeProps* fp, int tmpl, const std::string& name,
                             const std::vector<ForgeBossWeaponCluster>& clusters);

// The sample's boss models in the world bundle: "bosstank" (a red tank 12 x 8 x 5 on its base:
// hull, turret and gun, with a skeleton of its root and the node FORGE_BOSS_TANK_MUZZLE at
// FORGE_BOSS_TANK_MUZZLE_AT, the gun's end), "tankbomb" (its dark shell, 0.8 x 0.8 x 1 on its
// base), "saucer" (a magenta saucer: a rim with rounded corners filling 20 x 20 x 4 around its
// centre over and under a narrower hull) and "saucertop" (its pale glass dome, above that box).
#define FORGE_BOSS_TANK_MUZZLE "Muzzle"
extern const float FORGE_BOSS_TANK_MUZZLE_AT[3];
void forge_boss_models(ForgeBundle* fb);
extern const uint8_t FORGE_BOSS_SAUCER_RGB[3];
// The sample's boss templates in "Objects1_Props": "SampleBossTank" (the tank boss: "bosstank",
// 60 hit points, its completion call and 500 points, its shockwave and charge effects),
// "BossTankBomb" (its bomb: "tankbomb" with the "dust_burst" impact), "SampleSaucer" (the
// ambient saucer: "saucer", one trip, its top part "SampleSaucerTop") and "SampleSaucerTop" (the
// spinning dome: "saucertop").
void forge_sample_boss_templates(ForgeProps* fp);
// The bosses' effects in the sample's effect bank: the tank's "ShockwaveBlast" (smoke and a
// camera shake).
void forge_boss_sample_effects(ForgeBundle* fb, const std::vector<std::string>& dict);
#define FORGE_SAMPLE_SHOCKWAVE_EFFECT "ShockwaveBlast"
// The sample's boss block: an "AIDef" rule that brings the tank in once, as soon as its
// spawning is on, and the ambient saucer (object 0) placed at FORGE_SAMPLE_SAUCER_AT. With
// placed_tank the tank stands placed instead (object 1, after the saucer), with no rule.
void forge_sample_boss_block(ForgeProps* fp, int def, const std::string& block, bool placed_tank = false);
extern const float FORGE_SAMPLE_SAUCER_AT[3];
#define FORGE_SAMPLE_BOSS_TANK_HIT_POINTS 60.0f
#define FORGE_SAMPLE_BOSS_BLOCK "Stadium"
#define FORGE_SAMPLE_BOSS_BLOCK_NUMBER 3      // its place in the city's block list, from 1
