// Weapons and shots: loading from a set and the "Weapons" table, the countdown, charge and shot
// of a projectile weapon, the sweep and damage of a beam, the shot pool and what a weapon does
// when it is full, the owner's bodies a shot passes over, shots fired for an outside owner.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "military/monster_weapons.h"
#include "military/unit_queries.h"
#include "military/weapons.h"
#include "tests/common/monster_fall.h"
#include "tests/forge/forge_weapons.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/military/units_fixture.h"
#include "world/collision.h"

namespace {

std::vector<UnitEvent> drain(Units* units) {
  std::vector<UnitEvent> out(UNIT_EVENT_CAPACITY);
  out.resize((size_t)units_drain_events(units, out.data(), UNIT_EVENT_CAPACITY));
  return out;
}

int count_kind(const std::vector<UnitEvent>& events, int kind) {
  int n = 0;
  for (const UnitEvent& e : events) n += e.kind == kind;
  return n;
}

// A weapon set named `name` in the forged file (top level, so the test can load it).
int weapon_set(UnitsFixture* f, const std::string& name, const ForgeWeapon& w) {
  const int s = forge_props_add_set(&f->fp, name);
  forge_weapon_props(&f->fp, s, w);
  return s;
}

Weapon load(UnitsFixture* f, const std::string& name) {
  Weapon w;
  EXPECT_EQ(weapon_load(f->units, &w, f->set(name)), 1) << name;
  return w;
}

TEST(Weapons, LoadingTypesAmmunitionDamageTypesAndDirections) {
  UnitsFixture f(false);
  struct Case {
    const char* name;
    ForgeWeapon w;
    int type, ammo_left, flags, damage_type, projectile_axis, axis_negative, beam_axis;
  };
  auto weapon = [](const char* type, std::vector<std::pair<std::string, float>> numbers,
                   std::vector<std::pair<std::string, std::string>> texts) {
    ForgeWeapon w;
    w.name = "W";
    w.type = type;
    w.numbers = numbers;
    w.texts = texts;
    return w;
  };
  const std::vector<Case> cases = {
      {"Lower", weapon("gprojectileweapon", {}, {}), WEAPON_PROJECTILE, 0, 0, DAMAGE_UNRESISTABLE, 2, 0, 0},
      {"Beam", weapon("GBeamWeapon", {}, {}), WEAPON_BEAM, 0, 0, DAMAGE_UNRESISTABLE, 2, 0, 0},
      {"BeamPlus", weapon("GBeamWeapons", {}, {}), WEAPON_OTHER, 0, 0, DAMAGE_UNRESISTABLE, 2, 0, 0},
      {"Start3", weapon("GProjectileWeapon", {{"StartAmmo", 3}, {"Ammo", 10}}, {}), 0, 3, 2, 11, 2, 0, 0},
      {"Ammo10", weapon("GProjectileWeapon", {{"Ammo", 10.7f}}, {}), 0, 10, 2, 11, 2, 0, 0},
      {"AmmoText", weapon("GProjectileWeapon", {}, {{"Ammo", "10"}}), 0, 0, 0, 11, 2, 0, 0},
      {"Blunt", weapon("GProjectileWeapon", {}, {{"DamageType", "bLUNT"}}), 0, 0, 0, DAMAGE_BLUNT, 2, 0, 0},
      {"Heat", weapon("GProjectileWeapon", {}, {{"DamageType", "Heat"}}), 0, 0, 0, DAMAGE_HEAT, 2, 0, 0},
      {"Odd", weapon("GProjectileWeapon", {}, {{"DamageType", "Sharp"}}), 0, 0, 0, DAMAGE_UNRESISTABLE, 2, 0, 0},
      {"X", weapon("GProjectileWeapon", {}, {{"Direction", "X"}}), 0, 0, 0, 11, 0, 0, 0},
      {"MinusY", weapon("GProjectileWeapon", {}, {{"Direction", "-Y"}}), 0, 0, 0, 11, 1, 1, 1},
      {"LowerY", weapon("GProjectileWeapon", {}, {{"Direction", "y"}}), 0, 0, 0, 11, 2, 0, 1},
      {"Zed", weapon("GProjectileWeapon", {}, {{"Direction", "Zed"}}), 0, 0, 0, 11, 2, 0, 2},
      {"Minus", weapon("GProjectileWeapon", {}, {{"Direction", "-"}}), 0, 0, 0, 11, 2, 0, 0},
      {"BeamMinusZ", weapon("GBeamWeapon", {}, {{"Direction", "-z"}}), 1, 0, 0, 11, 2, 0, 2},
  };
  for (const Case& c : cases) weapon_set(&f, c.name, c.w);
  ForgeWeapon untyped;
  untyped.name = "Nothing";
  weapon_set(&f, "Untyped", untyped);
  f.open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Weapon w = load(&f, c.name);
    EXPECT_EQ(w.type, c.type);
    EXPECT_EQ(w.ammo_left, c.ammo_left);
    EXPECT_EQ(w.flags, c.flags);
    EXPECT_EQ(w.damage_type, c.damage_type);
    EXPECT_EQ(w.projectile_axis, c.projectile_axis);
    EXPECT_EQ(w.axis_negative, c.axis_negative);
    EXPECT_EQ(w.beam_axis, c.beam_axis);
    EXPECT_EQ(w.shot, -1);
    EXPECT_FLOAT_EQ(w.rate, 1.0f);
    EXPECT_FLOAT_EQ(w.max_firing_range, 10.0f);
    EXPECT_EQ(w.reaction_level, -1);
  }
  Weapon w;
  EXPECT_EQ(weapon_load(f.units, &w, f.set("Untyped")), 0);
  EXPECT_EQ(weapon_load(f.units, &w, PropertySet{}), 0);
}

TEST(Weapons, TheTableGivesWhatTheSetLacksAndTheSetWins) {
  UnitsFixture f(false);
  ForgeWeapon table = forge_projectile_weapon("Cannon", 40.0f, 5.0f);
  forge_weapon_number(&table, "RefireDelay", 2.0f);
  table.texts = {{"FireEffect", "flash"}, {"DamageType", "Nuclear"}};
  forge_weapon_table_entry(&f.fp, table);
  ForgeWeapon own;
  own.name = "Cannon";  // no type: it comes from the table
  own.numbers = {{"RefireDelay", 3.0f}, {"AnimPosMin", 0.25f}, {"LimitAngle", 90.0f}, {"FromWindow", 1.0f}};
  own.texts = {{"Effect|ImpactEffect", "boom"}};
  weapon_set(&f, "Own", own);
  f.open();
  const Weapon w = load(&f, "Own");
  EXPECT_STREQ(w.name, "Cannon");
  EXPECT_EQ(w.type, WEAPON_PROJECTILE);
  EXPECT_FLOAT_EQ(w.velocity, 40.0f);
  EXPECT_FLOAT_EQ(w.impact_damage, 5.0f);
  EXPECT_FLOAT_EQ(w.refire_delay, 3.0f);
  EXPECT_FLOAT_EQ(w.anim_pos_min, 0.25f);
  EXPECT_FLOAT_EQ(w.anim_pos_max, 1.0f);
  EXPECT_NEAR(w.limit_angle, 1.5707964f, 1e-6f);
  EXPECT_EQ(w.from_window, 1);
  EXPECT_STREQ(w.fire_effect, "flash");
  EXPECT_STREQ(w.impact_effect, "boom");  // through the prefixed lookup
  EXPECT_EQ(w.damage_type, DAMAGE_NUCLEAR);
}

// A weapon's "Velocity" is a speed, in use from none to DATA_SPEED_MAX: within, the set's own
// wins; outside (below none, beyond a speed, as far as a distance reaches) and no number, it
// reads as what the set lacking it gives: the table's speed, or none without a table entry.
// Below none a projectile turned about every step and stayed at its muzzle.
TEST(Weapons, ASpeedOutsideItsUseReadsAsTheTablesOrNone) {
  const float values[] = {0.0f,          std::nextafter(0.0f, -1.0f),       DATA_SPEED_MAX,
                          std::nextafter(DATA_SPEED_MAX, HOSTILE_INF), -40.0f, DATA_DISTANCE_MAX,
                          -HOSTILE_INF,  HOSTILE_NAN};
  UnitsFixture f(false);
  forge_weapon_table_entry(&f.fp, forge_projectile_weapon("Cannon", 40.0f, 5.0f));
  for (size_t k = 0; k < std::size(values); k++) {
    ForgeWeapon own;
    own.name = "Cannon";
    own.numbers = {{"Velocity", values[k]}};
    weapon_set(&f, "Own" + std::to_string(k), own);
    ForgeWeapon lone = forge_projectile_weapon("Lone", values[k], 5.0f);
    weapon_set(&f, "Lone" + std::to_string(k), lone);
  }
  f.open();
  for (size_t k = 0; k < std::size(values); k++) {
    const float v = values[k];
    SCOPED_TRACE(v);
    const bool in_use = v >= 0.0f && v <= DATA_SPEED_MAX;
    EXPECT_EQ(load(&f, "Own" + std::to_string(k)).velocity, in_use ? v : 40.0f);
    EXPECT_EQ(load(&f, "Lone" + std::to_string(k)).velocity, in_use ? v : 0.0f);
  }
}

// A projectile of the damage type fired at the origin: the shot's collision masks.
TEST(Weapons, BluntShotsHitBuildingsAndMonstersAsConcussiveNuclearOnlyBuildings) {
  UnitsFixture f(false);
  f.open();
  struct Case {
    int damage_type;
    uint32_t include;
    int shot_type;
  } cases[] = {{DAMAGE_BLUNT, 0x2040, DAMAGE_CONCUSSIVE},
               {DAMAGE_NUCLEAR, 0x2000, DAMAGE_NUCLEAR},
               {DAMAGE_EXPLOSIVE, 0x4, DAMAGE_EXPLOSIVE}};
  for (const auto& c : cases) {
    Weapon w{};
    w.damage_type = c.damage_type;
    w.rate = 1.0f;
    const Vec3 at = vec3(0, 0, 5), along = vec3(0, 0, 0);
    shot_fire(f.units, nullptr, &w, &at, &along, -1);
    const Shot* s = shots_get(f.units, shots_count(f.units) - 1);
    EXPECT_EQ(s->include_mask, c.include) << c.damage_type;
    EXPECT_EQ(s->damage_type, c.shot_type);
    EXPECT_EQ(s->exclude_mask, 0u);
    EXPECT_FLOAT_EQ(s->direction.x, 1.0f);  // a zero direction becomes +x
    EXPECT_EQ(s->owner_unit, -1);
  }
}

struct WeaponStep : ::testing::Test {
  UnitsFixture f{false};
  Weapon w{};
  Vec3 muzzle = vec3(0, 0, 2), along = vec3(1, 0, 0);
  int step(int may_fire, float dt) { return weapon_update(f.units, nullptr, &w, may_fire, &muzzle, &along, nullptr, -1, dt); }
};

TEST_F(WeaponStep, RefireTwoChargeHalfOffsetOneCountsDownChargesFiresAndWaitsTwo) {
  ForgeWeapon gun = forge_projectile_weapon("Gun", 30.0f, 1.0f);
  forge_weapon_number(&gun, "RefireDelay", 2.0f);
  forge_weapon_number(&gun, "ChargeTime", 0.5f);
  forge_weapon_number(&gun, "FiringOffset", 1.0f);
  forge_weapon_number(&gun, "Ammo", 5.0f);
  gun.texts = {{"ChargeEffect", "glow"}};
  weapon_set(&f, "Gun", gun);
  f.open();
  f.units->events.effect_serial = 5;  // serial 0 would name no effect
  w = load(&f, "Gun");
  w.armed = 1;
  EXPECT_FLOAT_EQ(w.refire_countdown, 1.5f);
  for (int k = 0; k < 3; k++) step(1, 0.25f);
  EXPECT_EQ(w.charge_started, 0);
  EXPECT_EQ(count_kind(drain(f.units), UNIT_EVENT_START_EFFECT), 0);
  step(1, 0.25f);  // 0.5 left: the charge starts
  EXPECT_EQ(w.charge_started, 1);
  std::vector<UnitEvent> e = drain(f.units);
  ASSERT_EQ(count_kind(e, UNIT_EVENT_START_EFFECT), 1);
  EXPECT_STREQ(e[0].name, "glow");
  EXPECT_EQ(w.charge_effect_id, e[0].id);
  step(1, 0.25f);
  EXPECT_EQ(shots_count(f.units), 0);
  EXPECT_EQ(count_kind(drain(f.units), UNIT_EVENT_MOVE_EFFECT), 1);  // the charge follows the muzzle
  step(1, 0.25f);  // 0: it fires, the next countdown is the refire delay
  EXPECT_EQ(shots_count(f.units), 1);
  EXPECT_EQ(w.ammo_left, 4);
  EXPECT_FLOAT_EQ(w.refire_countdown, 2.0f);
  e = drain(f.units);
  EXPECT_EQ(count_kind(e, UNIT_EVENT_END_EFFECT), 1);  // the charge is over
  EXPECT_EQ(w.charge_effect_id, 0);
  // Not allowed to fire, the countdown stays at charge time + offset at least.
  for (int k = 0; k < 20; k++) step(0, 0.25f);
  EXPECT_FLOAT_EQ(w.refire_countdown, 1.5f);
  EXPECT_EQ(shots_count(f.units), 1);
}

TEST_F(WeaponStep, WithoutAmmunitionItNeitherChargesNorFires) {
  ForgeWeapon gun = forge_projectile_weapon("Gun", 30.0f, 1.0f);
  forge_weapon_number(&gun, "ChargeTime", 0.5f);
  forge_weapon_number(&gun, "Ammo", 0.0f);
  gun.texts = {{"ChargeEffect", "glow"}};
  weapon_set(&f, "Gun", gun);
  f.open();
  w = load(&f, "Gun");
  w.armed = 1;
  EXPECT_EQ(w.flags, 0);  // "Ammo" 0: the countdown runs
  for (int k = 0; k < 20; k++) step(1, 0.25f);
  EXPECT_FLOAT_EQ(w.refire_countdown, 0.0f);
  EXPECT_EQ(w.charge_started, 0);
  EXPECT_EQ(shots_count(f.units), 0);
  w.ammo_left = 1;  // its owner hands it a round
  step(1, 0.25f);
  EXPECT_EQ(shots_count(f.units), 1);
}

TEST_F(WeaponStep, HoldFireKeepsTheWeaponFromFiring) {
  weapon_set(&f, "Gun", forge_projectile_weapon("Gun", 30.0f, 1.0f));
  f.open();
  w = load(&f, "Gun");
  w.armed = 1;
  units_set_weapons_free(f.units, 0);
  for (int k = 0; k < 10; k++) step(1, 0.5f);
  EXPECT_EQ(shots_count(f.units), 0);
  units_set_weapons_free(f.units, 1);
  step(1, 0.5f);
  EXPECT_EQ(shots_count(f.units), 1);
}

// A number of the weapon data is held where it is read: the share of the aim a weapon fires
// within stays within 0 .. 1, a beam whose "Duration" is no number or negative ends at once, one far too long ends within the data's seconds; knock-backs far
// beyond any real one, given to a monster in the air, leave it a speed it falls from and lands.
TEST_F(WeaponStep, HostileDurationsAndKnockBacksAreHeldSoBeamsEndAndTheMonsterLands) {
  const char* const keys[] = {"Duration", "HorizontalKnockback", "VerticalKnockback"};
  for (size_t k = 0; k < std::size(HOSTILE_FLOATS); k++) {
    ForgeWeapon ray = forge_beam_weapon("Ray", 2.0f, 1.0f, 1.0f);
    for (const char* key : keys) forge_weapon_number(&ray, key, HOSTILE_FLOATS[k]);
    for (const char* key : {"AnimPosMin", "AnimPosMax"}) forge_weapon_number(&ray, key, HOSTILE_FLOATS[k]);
    weapon_set(&f, "Ray" + std::to_string(k), ray);
  }
  f.open();
  for (size_t k = 0; k < std::size(HOSTILE_FLOATS); k++) {
    const float v = HOSTILE_FLOATS[k];
    SCOPED_TRACE(v);
    w = load(&f, "Ray" + std::to_string(k));
    MonsterWeaponList list;
    ForgeProps fp;
    ForgeWeapon hostile = forge_shockwave_weapon("Wave", 10.0f, 5.0f);
    for (const char* key : keys) forge_weapon_number(&hostile, key, v);
    forge_monster_weapon_list(&fp, {{"Wave", hostile}});
    std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
    ASSERT_TRUE(file);
    monster_weapons_load(&list, props_find_set_by_name(&file->pd, "WeaponList"), nullptr, nullptr);
    ASSERT_EQ(list.count, 1);
    const MonsterWeapon& m = list.weapons[0];
    // The share of the aim it fires within is held within 0 .. 1, no number the default.
    for (float share : {w.anim_pos_min, w.anim_pos_max}) EXPECT_TRUE(share >= 0.0f && share <= 1.0f) << share;
    if (std::isnan(v)) {
      EXPECT_EQ(w.anim_pos_min, 0.0f);
      EXPECT_EQ(w.anim_pos_max, 1.0f);
    }
    // No number takes the default: the beam's none, the shockwave's one second.
    EXPECT_FLOAT_EQ(std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, -DATA_SECONDS_MAX), DATA_SECONDS_MAX), w.duration);
    EXPECT_FLOAT_EQ(std::isnan(v) ? 1.0f : std::fmin(std::fmax(v, -DATA_SECONDS_MAX), DATA_SECONDS_MAX), m.duration);
    for (float knock : {w.horizontal_knockback, w.vertical_knockback, m.horizontal_knockback, m.vertical_knockback})
      EXPECT_LE(std::fabs(knock), DATA_SPEED_MAX);
    if (!(w.duration > 1.0f)) {
      w.armed = 1;
      for (int s = 0; s < 3; s++) step(s == 0, 0.1f);
      EXPECT_EQ(w.beam_active, 0);
    }
    // Knocked up from 10 units: the monster falls back within half a minute.
    float velocity[3] = {w.horizontal_knockback, m.horizontal_knockback, w.vertical_knockback + m.vertical_knockback};
    EXPECT_LT(steps_to_land(velocity, 10.0f, 900), 900);
    for (float x : velocity) EXPECT_TRUE(std::isfinite(x));
  }
}

TEST_F(WeaponStep, The129thProjectileIsNotLaunchedAndAWeaponSpendsItsRoundIntoAFullPool) {
  weapon_set(&f, "Gun", forge_projectile_weapon("Gun", 30.0f, 1.0f));
  ForgeWeapon beam = forge_beam_weapon("Ray", 2.0f, 1.0f, 1.0f);
  weapon_set(&f, "Ray", beam);
  f.open();
  w = load(&f, "Gun");
  for (int k = 0; k < UNITS_MAX_SHOTS + 1; k++) shot_fire(f.units, nullptr, &w, &muzzle, &along, -1);
  EXPECT_EQ(shots_count(f.units), UNITS_MAX_SHOTS);
  EXPECT_EQ(shots_get(f.units, UNITS_MAX_SHOTS - 1)->serial, UNITS_MAX_SHOTS - 1);
  EXPECT_EQ(f.units->shot_serial, UNITS_MAX_SHOTS);
  drain(f.units);

  // A projectile weapon due to fire into the full pool spends its round and waits its refire
  // delay again; nothing is launched and no fire effect starts.
  w.armed = 1;
  w.refire_countdown = 0.0f;
  w.charge_started = 1;
  const int32_t rounds = w.ammo_left;
  step(1, 0.1f);
  EXPECT_EQ(w.ammo_left, rounds - 1);
  EXPECT_FLOAT_EQ(w.refire_countdown, 1.0f);
  EXPECT_EQ(w.charge_started, 0);
  EXPECT_EQ(f.units->shot_serial, UNITS_MAX_SHOTS);
  EXPECT_EQ(count_kind(drain(f.units), UNIT_EVENT_START_EFFECT), 0);

  // A beam weapon spends its round and runs its beam time without a shot.
  Weapon ray = load(&f, "Ray");
  ray.armed = 1;
  weapon_update(f.units, nullptr, &ray, 1, &muzzle, &along, nullptr, -1, 0.1f);
  EXPECT_EQ(ray.ammo_left, 99);
  EXPECT_EQ(ray.beam_active, 1);
  EXPECT_EQ(ray.shot, -1);
  for (int k = 0; k < 15; k++) weapon_update(f.units, nullptr, &ray, 0, &muzzle, &along, nullptr, -1, 0.1f);
  EXPECT_EQ(ray.beam_active, 1);
  for (int k = 0; k < 10; k++) weapon_update(f.units, nullptr, &ray, 0, &muzzle, &along, nullptr, -1, 0.1f);
  EXPECT_EQ(ray.beam_active, 0);
  EXPECT_EQ(ray.ammo_left, 99);
  EXPECT_EQ(f.units->shot_serial, UNITS_MAX_SHOTS);

  // A shot ends: its slot is the next one taken.
  shot_end(f.units, 57);
  w.refire_countdown = 0.0f;
  step(1, 0.1f);
  EXPECT_EQ(w.ammo_left, rounds - 2);
  EXPECT_EQ(shots_get(f.units, 57)->in_use, 1);
  EXPECT_EQ(shots_get(f.units, 57)->serial, UNITS_MAX_SHOTS);
  EXPECT_EQ(shots_count(f.units), UNITS_MAX_SHOTS);
}

// A monster's collision sphere 10 ahead of the muzzle: a beam touches it.
struct BeamFixture : WeaponStep {
  CollisionWorld* world = collworld_create();
  ~BeamFixture() override { collworld_destroy(world); }
  void monster_sphere(float x) {
    collworld_clear(world, -1.0f);
    BoundingVolume v;
    const Vec3 c = vec3(0, 0, 0);
    coll_make_sphere(&v, &c, 1.0f);
    BodyPose pose;
    const Vec3 at = vec3(x, 0, 2);
    pose_from_yaw(&pose, 0.0f, &at);
    collworld_add_body(world, &v, &pose, COLL_BODY | COLL_MONSTER_SPHERE, collider_id(COLLIDER_MONSTER, 0), 0);
  }
};

TEST_F(BeamFixture, ABeamDoesImpactDamageOnFirstContactThenDamagePerSecondAndEndsItsContactEffect) {
  ForgeWeapon ray = forge_beam_weapon("Ray", 3.0f, 10.0f, 4.0f);
  ray.texts = {{"ImpactEffect", "spark"}};
  forge_weapon_number(&ray, "RefireDelay", 1.5f);
  weapon_set(&f, "Ray", ray);
  f.open();
  f.add_monster(10.0f, 0.0f, 0.0f);
  units_set_collision_world(f.units, world);
  monster_sphere(10.0f);
  w = load(&f, "Ray");
  w.armed = 1;
  step(1, 0.1f);  // it fires: the beam holds a shot
  ASSERT_EQ(w.beam_active, 1);
  ASSERT_EQ(shots_count(f.units), 1);
  EXPECT_EQ(shots_get(f.units, 0)->beam, 1);
  drain(f.units);
  step(1, 0.1f);  // first contact: the impact damage
  std::vector<UnitEvent> e = drain(f.units);
  ASSERT_EQ(count_kind(e, UNIT_EVENT_HIT_MONSTER), 1);
  EXPECT_FLOAT_EQ(e[0].value, 10.0f);
  EXPECT_EQ(e[0].monster, 0);
  EXPECT_NEAR(e[0].position.x, 9.0f, 1e-3f);
  ASSERT_EQ(count_kind(e, UNIT_EVENT_START_EFFECT), 1);
  EXPECT_STREQ(e[1].name, "spark");
  const int32_t contact = e[1].id;
  EXPECT_NE(contact, 0);
  EXPECT_NEAR(shots_get(f.units, 0)->beam_far, 9.0f, 1e-3f);
  step(1, 0.1f);  // then damage per second
  e = drain(f.units);
  ASSERT_EQ(count_kind(e, UNIT_EVENT_HIT_MONSTER), 1);
  EXPECT_NEAR(e[0].value, 0.4f, 1e-6f);
  EXPECT_EQ(count_kind(e, UNIT_EVENT_MOVE_EFFECT), 1);
  monster_sphere(100.0f);  // out of reach: the contact is lost
  step(1, 0.1f);
  e = drain(f.units);
  EXPECT_EQ(count_kind(e, UNIT_EVENT_HIT_MONSTER), 0);
  ASSERT_EQ(count_kind(e, UNIT_EVENT_END_EFFECT), 1);
  EXPECT_EQ(e[0].id, contact);
  EXPECT_EQ(e[0].param, 0);
  // Its duration runs out: the shot ends, the next shot waits its refire delay.
  for (int k = 0; k < 28; k++) step(1, 0.1f);
  EXPECT_EQ(w.beam_active, 0);
  EXPECT_EQ(shots_get(f.units, 0)->in_use, 0);
  EXPECT_EQ(w.shot, -1);
  EXPECT_NEAR(w.refire_countdown, 1.5f - 0.1f, 1e-4f);
}

// Without effect information a beam reaches as far as its speed carried it since it fired,
// never past its firing range; without a speed, its whole range at once.
TEST_F(BeamFixture, ABeamWithoutEffectInformationGrowsAtItsSpeedUpToItsRange) {
  for (const float speed : {20.0f, 0.0f}) {
    UnitsFixture g{false};
    ForgeWeapon ray = forge_beam_weapon("Ray", 5.0f, 10.0f, 4.0f);
    forge_weapon_number(&ray, "Velocity", speed);
    weapon_set(&g, "Ray", ray);
    g.open();
    Weapon r = load(&g, "Ray");
    r.armed = 1;
    int seen = 0;
    for (int k = 0; k < 25; k++) {
      weapon_update(g.units, nullptr, &r, 1, &muzzle, &along, nullptr, -1, 0.1f);
      if (r.shot < 0) continue;
      const Shot* s = shots_get(g.units, r.shot);
      if (s->age <= 0.0f) continue;  // fired this step: its first sweep comes at the next
      seen++;
      const float expected = speed > 0.0f ? std::fmin(speed * s->age, 30.0f) : 30.0f;
      EXPECT_NEAR(s->beam_far, expected, 1e-3f) << speed << " at " << s->age;
      EXPECT_EQ(s->beam_near, 0.0f);
    }
    EXPECT_GE(seen, 20) << speed;
  }
}

// With the fire effect's information a beam's far end grows at the effect's rate up to the
// effect's length, and no farther.
TEST_F(BeamFixture, ABeamWithEffectInformationGrowsUpToTheEffectsLength) {
  ForgeWeapon ray = forge_beam_weapon("Ray", 5.0f, 10.0f, 4.0f);
  ray.texts = {{"FireEffect", "rod"}};
  weapon_set(&f, "Ray", ray);
  f.open();
  f.units->ops.effect_info = [](void*, const char*, Vec3* direction, float* growth, float* length, float* detach,
                                int32_t* relative) -> int32_t {
    *direction = vec3(1, 0, 0);
    *growth = 20.0f;
    *length = 6.0f;
    *detach = 100.0f;
    *relative = 0;
    return 1;
  };
  w = load(&f, "Ray");
  w.armed = 1;
  float longest = 0.0f;
  for (int k = 0; k < 20; k++) {
    step(1, 0.1f);
    if (w.shot < 0) continue;
    const Shot* s = shots_get(f.units, w.shot);
    EXPECT_LE(s->beam_far, 6.0f) << k;
    longest = std::fmax(longest, s->beam_far);
  }
  EXPECT_FLOAT_EQ(longest, 6.0f);
}

// A beam whose fire effect detaches draws back from the muzzle; once its near end has caught its
// far end it touches nothing, and the impact effect at its last contact ends on that step, not
// when the beam's time runs out.
TEST_F(BeamFixture, ABeamDrawnBackToNothingEndsItsImpactEffect) {
  ForgeWeapon ray = forge_beam_weapon("Ray", 3.0f, 10.0f, 4.0f);
  ray.texts = {{"FireEffect", "rod"}, {"ImpactEffect", "spark"}};
  weapon_set(&f, "Ray", ray);
  f.open();
  f.add_monster(5.0f, 0.0f, 0.0f);
  units_set_collision_world(f.units, world);
  monster_sphere(5.0f);
  f.units->ops.effect_info = [](void*, const char*, Vec3* direction, float* growth, float* length, float* detach,
                                int32_t* relative) -> int32_t {
    *direction = vec3(1, 0, 0);
    *growth = 20.0f;
    *length = 12.0f;
    *detach = 0.3f;
    *relative = 0;
    return 1;
  };
  w = load(&f, "Ray");
  w.armed = 1;
  int32_t contact = 0;
  float started = -1.0f, collapsed = -1.0f, ended = -1.0f;
  for (int k = 1; k <= 32; k++) {
    const float at = 0.1f * (float)k;
    step(1, 0.1f);
    const Shot* s = w.shot >= 0 ? shots_get(f.units, w.shot) : nullptr;
    if (collapsed < 0.0f && s && s->age > 0.0f && s->beam_far == 0.0f && s->beam_near == 0.0f) collapsed = at;
    for (const UnitEvent& e : drain(f.units)) {
      if (e.kind == UNIT_EVENT_START_EFFECT && e.name && std::string(e.name) == "spark") {
        contact = e.id;
        started = at;
      }
      if (e.kind == UNIT_EVENT_END_EFFECT && contact != 0 && e.id == contact && ended < 0.0f) ended = at;
    }
  }
  ASSERT_GT(started, 0.0f);
  ASSERT_GT(collapsed, started);
  EXPECT_NEAR(ended, collapsed, 1e-4f);
  EXPECT_LT(ended, 3.0f);
}

// Holding fire cuts a beam short: its shot ends at once, and the weapon waits its charge time
// and firing offset before it charges again.
TEST_F(BeamFixture, CuttingABeamEndsItsShot) {
  ForgeWeapon ray = forge_beam_weapon("Ray", 3.0f, 10.0f, 4.0f);
  forge_weapon_number(&ray, "ChargeTime", 0.5f);
  forge_weapon_number(&ray, "FiringOffset", 1.0f);
  weapon_set(&f, "Ray", ray);
  f.open();
  w = load(&f, "Ray");
  w.armed = 1;
  for (int k = 0; k < 30 && !w.beam_active; k++) step(1, 0.1f);  // it charges, then fires
  ASSERT_EQ(w.beam_active, 1);
  const int shot = w.shot;
  ASSERT_GE(shot, 0);
  ASSERT_EQ(shots_get(f.units, shot)->in_use, 1);
  f.units->hold_fire = 1;
  step(1, 0.1f);
  EXPECT_EQ(w.beam_active, 0);
  EXPECT_EQ(w.shot, -1);
  EXPECT_EQ(shots_get(f.units, shot)->in_use, 0);
  EXPECT_FLOAT_EQ(w.refire_countdown, 1.5f);
}

TEST_F(BeamFixture, ABeamOfAnOutsideOwnerPassesOverTheOwnersBodiesAndNamesItAPerson) {
  weapon_set(&f, "Ray", forge_beam_weapon("Ray", 3.0f, 10.0f, 4.0f));
  f.open();
  f.add_monster(10.0f, 0.0f, 0.0f);
  units_set_collision_world(f.units, world);
  monster_sphere(10.0f);
  // The owner's own body stands between the muzzle and the monster.
  BoundingVolume v;
  const Vec3 c = vec3(0, 0, 0);
  coll_make_sphere(&v, &c, 1.0f);
  BodyPose pose;
  const Vec3 at = vec3(4, 0, 2);
  pose_from_yaw(&pose, 0.0f, &at);
  const uint32_t tag = collider_id(COLLIDER_PERSON, 7);
  collworld_add_body(world, &v, &pose, COLL_BODY, tag, 0);
  w = load(&f, "Ray");
  w.armed = 1;
  const float m[3] = {0, 0, 2}, d[3] = {1, 0, 0};
  units_weapon_fire_for(f.units, &w, 1, m, d, nullptr, -1, 0.1f, tag);
  units_weapon_fire_for(f.units, &w, 1, m, d, nullptr, -1, 0.1f, tag);
  EXPECT_EQ(f.units->outside_owner_tag, 0);
  EXPECT_EQ(shots_get(f.units, 0)->owner_tag, (int32_t)tag);
  std::vector<UnitEvent> e = drain(f.units);
  ASSERT_EQ(count_kind(e, UNIT_EVENT_HIT_MONSTER), 1);
  for (const UnitEvent& x : e)
    if (x.kind == UNIT_EVENT_HIT_MONSTER) {
      EXPECT_EQ(x.unit, -1);
    }
  EXPECT_EQ(world->bodies[1].mask, COLL_BODY);  // the masks are put back
}

TEST_F(BeamFixture, AProjectileSweepSkipsItsOwnUnitsBodyWithoutSkippingAnythingElse) {
  forge_unit_template(&f.fp, forge_unit_kinds().back());  // "Statue", of no known kind
  f.open();
  const int tank = f.make("Statue");
  ASSERT_GE(tank, 0);
  units_set_collision_world(f.units, world);
  monster_sphere(10.0f);
  f.add_monster(10.0f, 0.0f, 0.0f);
  units_register_collision(f.units, world);
  const Vec3 start = vec3(-3, 0, 1.5f), along_x = vec3(1, 0, 0);
  int monster, body;
  Vec3 normal;
  // The statue's box (2 x 2 x 2 about its base) is passed over for its own shot...
  float t = shot_test_contact(f.units, &start, &along_x, 20.0f, COLL_BODY, 0, tank, 0, 1, &monster, &body, &normal);
  EXPECT_NEAR(t, 13.0f - std::sqrt(0.75f), 1e-3f);  // the monster's sphere, radius 1 about z 2
  EXPECT_EQ(monster, 0);
  // ...and a first contact with it counts as none when it is not skipped.
  t = shot_test_contact(f.units, &start, &along_x, 20.0f, COLL_BODY, 0, tank, 0, 0, &monster, &body, &normal);
  EXPECT_LT(t, 0.0f);
  // Another unit's shot stops at the statue.
  t = shot_test_contact(f.units, &start, &along_x, 20.0f, COLL_BODY, 0, -1, 0, 1, &monster, &body, &normal);
  EXPECT_NEAR(t, 2.0f, 1e-3f);
  EXPECT_EQ(monster, -1);
  EXPECT_EQ(collider_kind(world->bodies[body].owner), COLLIDER_UNIT);
}

}  // namespace
