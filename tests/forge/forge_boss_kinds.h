// Tuned boss templates for the behaviour tests of each boss kind, and the helicopter's flight
// paths (".Path%d" sets of a template holding "NumPoints" and "Point%d" vectors, counted by the
// template's "NumPaths"). Each template keeps the shape and collision box of forge_boss_kinds.
#pragma once
#include "tests/forge/forge_bosses.h"

#include <string>
#include <vector>

#define FORGE_TANK_TEMPLATE "BossTank"
#define FORGE_TANK_BOMB_TEMPLATE "BossTankBomb"
#define FORGE_HELICOPTER_TEMPLATE "BossHelicopter"
#define FORGE_BLIMP_AMBIENT_TEMPLATE "AmbientBlimp"
#define FORGE_SAUCER_AMBIENT_TEMPLATE "AmbientSaucer"
#define FORGE_SAUCER_TOP_TEMPLATE "AmbientSaucerTop"
#define FORGE_SAUCER_TEMPLATE "BossSaucer"
#define FORGE_WHIRLWIND_TEMPLATE "BossSaucerWhirlwind"
#define FORGE_JUMPER_TEMPLATE "BossJumper"
#define FORGE_BLIMP_TEMPLATE "BossBlimp"
#define FORGE_GENERATOR_TEMPLATE "BossGenerator"
#define FORGE_BARRIER_BUILDING "BarrierTower"
#define FORGE_JUMPER_BOMB_TEMPLATE "BossJumperBomb"

// The tank: "ShockwaveBlast", its charge effect "ShockwaveEffect", "LeaveDuration" 12,
// "ReturnDuration" 4, "ShockwaveDamage" 200, "BombFrequency" 3.
ForgeBossTemplate forge_tank_template();
// The tank's bomb: "ImpactEffect", a trail "AttachEffect" and "Damage" 40.
ForgeBossTemplate forge_tank_bomb_template();
// The helicopter: "ExplodeEffect", "HitPoints" 3, "Velocity" 20, "MaxMissiles" 2.
ForgeBossTemplate forge_helicopter_template();
// The ambient craft: the saucer's top part is named by "Attachment".
ForgeBossTemplate forge_ambient_template(int kind, float trips);
ForgeBossTemplate forge_saucer_top_template();
// The saucer: "WhirlwindChance" as given, "WhirlwindLaunchDelay" 2, "LeaveDelay" 15,
// "ReturnDuration" 5, "HitPoints" 30, its "ChargeUpEffect", "ShieldEffect" and "HitEffect",
// and the top part of the ambient saucer ("Attachment"; none when `top` is false).
ForgeBossTemplate forge_saucer_template(float whirlwind_chance, bool top = true);
// The saucer's whirlwind: "Damage" 12 and its "AttachEffect".
ForgeBossTemplate forge_whirlwind_template();
// The jumper: "ReturnDuration" 20, "LeaveDelay" 20, "Damage" 20, "JumpVelocity" 20, its
// "JumpEffect" and "HitEffect", "HitPoints" 30.
ForgeBossTemplate forge_jumper_template();
// The jumper's bomb: "DamageDelay" 1, "ImpactEffect" and "AttachEffect".
ForgeBossTemplate forge_jumper_bomb_template();
// "FleePoint1" .. "FleePoint<n>" lists on the set `owner`.
void forge_jumper_flee_points(ForgeProps* fp, int owner, const std::vector<std::vector<float>>& points);
// The blimp ("HitEffect") and its generator ("HitEffect", "DestEffect").
ForgeBossTemplate forge_blimp_template();
ForgeBossTemplate forge_generator_template();
// The blimp's paths: its patrol "Path_NYEmpire1" (a loop at height 30) and the climb paths
// "Path_NYEmpire3R", "Path_NYEmpire3L", "Path_NYEmpire4R", "Path_NYEmpire4L".
void forge_blimp_paths(ForgeProps* fp);
// A building template carrying the barrier triggers "VolumeTrigger|Barrier" and
// "VolumeTrigger|BarrierTop" (FireFunc "NewYork::BlimpBarrierFire", MinRefireTime 2); its index.
int forge_barrier_building(ForgeProps* fp, const std::string& name);
// "NumPaths" (the number of paths given unless num_paths is 0 or more) and one ".Path%d" set
// per path on the set `tmpl`, each with its "NumPoints" (the points given unless num_points
// is 0 or more) and "Point%d" lists.
void forge_helicopter_paths(ForgeProps* fp, int tmpl, const std::vector<std::vector<std::vector<float>>>& paths,
                            float num_paths = -1.0f, float num_points = -1.0f);
// Every template above in "Objects1_Props" but the saucer, whose chance the tests choose.
void forge_boss_kind_templates(ForgeProps* fp);
