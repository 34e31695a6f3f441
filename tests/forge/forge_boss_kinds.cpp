/*
 * Builds the boss templates and flight paths that behaviour tests put into a props file. The
 * template builders start from the matching entry of forge_boss_kinds, so shape and collision box
 * come from there, then set their own numbers and texts. They only return values: nothing reaches
 * the file until a template is handed to forge_boss_template, which forge_boss_kind_templates does
 * for a fixed selection. The path, trigger and flee point functions write straight into the
 * ForgeProps they are given.
 */
#include "tests/forge/forge_boss_kinds.h"

#include "tests/forge/forge_buildings.h"

namespace {

// Picks a kind by its position in FORGE_BOSS_SCRIPTS, so 0 is Boss_Tank.bsf and 10 is
// Boss_Saucer_Ambient.bsf. The index is not checked and must lie in 0 to 10; reordering that table
// changes what every builder below produces.
ForgeBossTemplate of_kind(int kind, const std::string& name) {
  ForgeBossTemplate t = forge_boss_kinds()[(size_t)kind];
  t.name = name;
  return t;
}

}  // namespace

ForgeBossTemplate forge_tank_template() {
  ForgeBossTemplate t = of_kind(0, FORGE_TANK_TEMPLATE);
  t.numbers = {{"HitPoints", 60.0f},      {"LeaveDuration", 12.0f}, {"ReturnDuration", 4.0f},
               {"ShockwaveDamage", 200.0f}, {"BombFrequency", 3.0f}, {"Acceleration", 20.0f},
               {"MaxVelocity", 15.0f}};
  t.texts = {{"Effect|ShockwaveBlast", "ShockwaveBlast"}, {"Effect|ShockwaveEffect", "TankCharge"}};
  return t;
}

ForgeBossTemplate forge_tank_bomb_template() {
  ForgeBossTemplate t = of_kind(1, FORGE_TANK_BOMB_TEMPLATE);
  t.numbers = {{"Damage", 40.0f}};
  t.texts = {{"Effect|ImpactEffect", "BombImpact"}, {"Effect|AttachEffect", "BombTrail"}};
  return t;
}

ForgeBossTemplate forge_helicopter_template() {
  ForgeBossTemplate t = of_kind(2, FORGE_HELICOPTER_TEMPLATE);
  t.numbers = {{"HitPoints", 3.0f}, {"Velocity", 20.0f}, {"MaxMissiles", 2.0f}};
  t.texts = {{"Effect|ExplodeEffect", "HeliExplode"}};
  return t;
}

// Expects kind 9 (blimp) or 10 (saucer). Any other kind would take the saucer's name but no
// attachment, as the two conditions test different numbers.
ForgeBossTemplate forge_ambient_template(int kind, float trips) {
  ForgeBossTemplate t = of_kind(kind, kind == 9 ? FORGE_BLIMP_AMBIENT_TEMPLATE : FORGE_SAUCER_AMBIENT_TEMPLATE);
  t.numbers = {{"NumTrips", trips}, {"Velocity", 12.0f}};
  if (kind == 10) t.texts = {{"OTRef|Attachment", FORGE_SAUCER_TOP_TEMPLATE}};
  return t;
}

ForgeBossTemplate forge_saucer_top_template() {
  ForgeBossTemplate t = of_kind(10, FORGE_SAUCER_TOP_TEMPLATE);
  // With the script empty, forge_boss_template writes no "Script|ScriptName", which leaves a plain
  // part with the crate shape and the collision box.
  t.script.clear();
  return t;
}

ForgeBossTemplate forge_saucer_template(float whirlwind_chance, bool top) {
  ForgeBossTemplate t = of_kind(5, FORGE_SAUCER_TEMPLATE);
  t.numbers = {{"WhirlwindChance", whirlwind_chance}, {"WhirlwindLaunchDelay", 2.0f}, {"LeaveDelay", 15.0f},
               {"ReturnDuration", 5.0f}, {"HitPoints", 30.0f}};
  t.texts = {{"Effect|ChargeUpEffect", "SaucerCharge"},
             {"Effect|ShieldEffect", "SaucerShield"},
             {"Effect|HitEffect", "SaucerHit"}};
  // Appended after the assignment above, which replaces the whole list and would drop an earlier
  // entry.
  if (top) t.texts.push_back({"OTRef|Attachment", FORGE_SAUCER_TOP_TEMPLATE});
  return t;
}

ForgeBossTemplate forge_whirlwind_template() {
  ForgeBossTemplate t = of_kind(6, FORGE_WHIRLWIND_TEMPLATE);
  t.numbers = {{"Damage", 12.0f}};
  t.texts = {{"Effect|AttachEffect", "Whirl"}};
  return t;
}

ForgeBossTemplate forge_jumper_template() {
  ForgeBossTemplate t = of_kind(3, FORGE_JUMPER_TEMPLATE);
  t.numbers = {{"ReturnDuration", 20.0f}, {"LeaveDelay", 20.0f}, {"Damage", 20.0f},
               {"JumpVelocity", 20.0f}, {"HitPoints", 30.0f}};
  t.texts = {{"Effect|JumpEffect", "JumperDust"}, {"Effect|HitEffect", "JumperHit"}};
  return t;
}

ForgeBossTemplate forge_jumper_bomb_template() {
  ForgeBossTemplate t = of_kind(4, FORGE_JUMPER_BOMB_TEMPLATE);
  t.numbers = {{"DamageDelay", 1.0f}};
  t.texts = {{"Effect|ImpactEffect", "JumperBombBlast"}, {"Effect|AttachEffect", "JumperBombTrail"}};
  return t;
}

void forge_jumper_flee_points(ForgeProps* fp, int owner, const std::vector<std::vector<float>>& points) {
  // Flee points are numbered from 1, unlike the helicopter's paths and points, which start at 0.
  for (size_t i = 0; i < points.size(); i++) forge_number_list(fp, owner, "FleePoint" + std::to_string(i + 1), points[i]);
}

ForgeBossTemplate forge_blimp_template() {
  ForgeBossTemplate t = of_kind(7, FORGE_BLIMP_TEMPLATE);
  t.texts = {{"Effect|HitEffect", "BlimpHit"}};
  return t;
}

ForgeBossTemplate forge_generator_template() {
  ForgeBossTemplate t = of_kind(8, FORGE_GENERATOR_TEMPLATE);
  t.texts = {{"Effect|HitEffect", "GeneratorHit"}, {"Effect|DestEffect", "GeneratorGone"}};
  return t;
}

void forge_blimp_paths(ForgeProps* fp) {
  // Five x, y, z points in one flat list; the fifth repeats the first, (-30, -10, 30), which
  // closes the loop.
  forge_number_set(fp, "Path_NYEmpire1", {-30.0f, -10.0f, 30.0f, 30.0f, -10.0f, 30.0f, 30.0f, 10.0f, 30.0f,
                                          -30.0f, 10.0f, 30.0f, -30.0f, -10.0f, 30.0f});
  for (const char* name : {"Path_NYEmpire3R", "Path_NYEmpire3L", "Path_NYEmpire4R", "Path_NYEmpire4L"})
    forge_number_set(fp, name, {0.0f, -60.0f, 50.0f, 20.0f, -20.0f, 60.0f});
}

int forge_barrier_building(ForgeProps* fp, const std::string& name) {
  const int s = forge_props_add_set(fp, name);
  // The 0 for do_pushout makes forge_volume_trigger leave "DoPushout" out, while the refire time
  // of 2 is written.
  forge_volume_trigger(fp, s, "Barrier", {0.0f, -6.0f, 5.0f}, {8.0f, 1.0f, 5.0f}, 2.0f, 0.0f,
                       "NewYork::BlimpBarrierFire", "Barrier");
  forge_volume_trigger(fp, s, "BarrierTop", {0.0f, 0.0f, 20.0f}, {8.0f, 6.0f, 1.0f}, 2.0f, 0.0f,
                       "NewYork::BlimpBarrierFire", "BarrierTop");
  return s;
}

void forge_helicopter_paths(ForgeProps* fp, int tmpl, const std::vector<std::vector<std::vector<float>>>& paths,
                            float num_paths, float num_points) {
  // Any value of 0 or more replaces the real count without changing the sets written: two paths
  // with num_paths 5 give "NumPaths" 5 but only "Path0" and "Path1".
  forge_props_float(fp, tmpl, "NumPaths", num_paths >= 0.0f ? num_paths : (float)paths.size());
  for (size_t p = 0; p < paths.size(); p++) {
    const std::string key = "Path" + std::to_string(p);
    // The template's name goes in front to keep the sets of different templates apart, as in
    // "BossHelicopterPath0"; the template itself finds the set through the reference under
    // "Path0".
    const int s = forge_props_add_set(fp, fp->sets[tmpl].name + key, 0);
    forge_props_ref(fp, tmpl, key, s);
    forge_props_float(fp, s, "NumPoints", num_points >= 0.0f ? num_points : (float)paths[p].size());
    for (size_t i = 0; i < paths[p].size(); i++) forge_number_list(fp, s, "Point" + std::to_string(i), paths[p][i]);
  }
}

// The jumper, blimp and generator templates are not written here either, so a test that needs one
// adds it with forge_boss_template. The saucer's top is written, which gives the
// "OTRef|Attachment" name of both saucers a set to match.
void forge_boss_kind_templates(ForgeProps* fp) {
  forge_boss_template(fp, forge_tank_template());
  forge_boss_template(fp, forge_tank_bomb_template());
  forge_boss_template(fp, forge_helicopter_template());
  forge_boss_template(fp, forge_ambient_template(9, 1.0f));
  forge_boss_template(fp, forge_ambient_template(10, 1.0f));
  forge_boss_template(fp, forge_saucer_top_template());
  forge_boss_template(fp, forge_whirlwind_template());
  forge_boss_template(fp, forge_jumper_bomb_template());
}
