/*
 * Checks sway offsets and turret aiming against values worked out by hand. Property-driven tests
 * forge a bundle in memory, bind it and pass the sets found in it to the code being tested; the
 * other tests fill the state directly. Both kinds of state carry over between calls: sway hands
 * out changes that must add up to its offset, and a turret turns on from the yaw and pitch left by
 * the last call. The random seed is shared too, so the test that sets it puts it back. Properties
 * give turret ranges in degrees, while records hold radians.
 */
#include "model/sway.h"

#include "common/rng.h"
#include "tests/forge/forge_props.h"
#include "tests/common/float_bits.h"
#include "tests/forge/forge_testing.h"
#include "tests/forge/hostile_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const float PI = 3.1415927f;

// One bundle holding property sets, bound for lookups.
struct PropsFixture {
  // The lookups in pd are bound to the b inside this heap object, so the fixture has to outlive
  // the lookups made through it.
  std::unique_ptr<ForgeOpenBundle> bundle;
  PropertyData pd{};
  explicit PropsFixture(const ForgeProps& fp) {
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_props_add_to_bundle(&fb, &fp, "props");
    bundle.reset(new ForgeOpenBundle(fb));
    // A fatal ASSERT returns from the function and so cannot be used in a constructor; a failed
    // bind is reported here and the test carries on.
    EXPECT_EQ(props_bind(&pd, &bundle->b), 0);
  }
  PropertySet set(const char* name) { return props_find_set_by_name(&pd, name); }
};

// Stands for having no set at all, unlike a set that exists but holds no properties.
PropertySet empty_set() { return PropertySet{nullptr, 0}; }

Mat4 identity() {
  Mat4 m;
  mat4_identity(&m);
  return m;
}

// A turret that can reach its target in one call: at rate 100 and a dt of 1 it may turn 100
// radians. The rotation range of +-2 pi counts as a full turn, and elevation stops at 1.5, just
// short of straight up (about 1.571). Both clear flags are on, so a result of 1 means that yaw and
// pitch are both on target.
TurretRecord wide_turret() {
  TurretRecord t{};
  t.limits.rotation_rate = 100.0f;
  t.limits.elevation_rate = 100.0f;
  t.limits.rotation_min = -2 * PI;
  t.limits.rotation_max = 2 * PI;
  t.limits.elevation_min = -1.5f;
  t.limits.elevation_max = 1.5f;
  t.limits.requires_rotation_clear = 1;
  t.limits.requires_elevation_clear = 1;
  return t;
}

}  // namespace

// The scale is taken from the first set if it has a float property above 0 there, otherwise from
// the second set, otherwise it is 0.
TEST(Sway, ScaleComesFromFloatTypedPropertiesWithFallback) {
  ForgeProps fp;
  int zero = forge_props_add_set(&fp, "Zero");
  forge_props_float(&fp, zero, "OscillationScale", 0.0f);
  int integer = forge_props_add_set(&fp, "Integer");
  forge_props_int(&fp, integer, "OscillationScale", 3);
  int listed = forge_props_add_set(&fp, "Listed");
  forge_props_float(&fp, listed, "OscillationScale", 4.0f, FORGE_PROP_LIST_ELEMENT);
  int own = forge_props_add_set(&fp, "Own");
  forge_props_float(&fp, own, "OscillationScale", 0.5f);
  int fallback = forge_props_add_set(&fp, "Fallback");
  forge_props_float(&fp, fallback, "OscillationScale", 2.0f);
  int int_fallback = forge_props_add_set(&fp, "IntFallback");
  forge_props_int(&fp, int_fallback, "OscillationScale", 7);
  forge_props_add_set(&fp, "Bare");
  PropsFixture p(fp);

  struct Case {
    const char* first;
    const char* fallback;
    float scale;
  } cases[] = {
      {"Zero", "Fallback", 2.0f},        // not above 0: the fallback's value
      {"Integer", "Fallback", 2.0f},     // integer-typed is ignored
      {"Listed", "Fallback", 2.0f},      // a list element is ignored
      {"Own", "Fallback", 0.5f},         // the first set wins when above 0
      {"Integer", "IntFallback", 0.0f},  // neither float-typed
      {"Bare", nullptr, 0.0f},
      {nullptr, "Fallback", 2.0f},       // empty first set
  };
  for (const Case& c : cases) {
    // Left uninitialised, so the scale compared below has to be written by the call, even when
    // neither set supplies one.
    SwayState s;
    PropertySet first = c.first ? p.set(c.first) : empty_set();
    PropertySet second = c.fallback ? p.set(c.fallback) : empty_set();
    // The result is the starting phase, which is 0 here because none of these sets has an
    // OscillationOffset.
    EXPECT_EQ(sway_init_from_props(&s, first, second), 0.0f);
    EXPECT_EQ(s.scale, c.scale) << (c.first ? c.first : "(empty)");
  }
}

// A negative offset in the first set asks for a random phase. The second set is consulted for the
// scale but not for the phase.
TEST(Sway, NegativePhaseDrawsOneSharedRandomNumber) {
  ForgeProps fp;
  int random = forge_props_add_set(&fp, "Random");
  forge_props_float(&fp, random, "OscillationScale", 1.0f);
  forge_props_float(&fp, random, "OscillationOffset", -1.0f);
  int fixed = forge_props_add_set(&fp, "Fixed");
  forge_props_float(&fp, fixed, "OscillationOffset", 1.25f);
  int zero = forge_props_add_set(&fp, "ZeroPhase");
  forge_props_float(&fp, zero, "OscillationOffset", 0.0f);
  int fallback = forge_props_add_set(&fp, "FallbackPhase");
  forge_props_float(&fp, fallback, "OscillationOffset", -1.0f);
  PropsFixture p(fp);

  // Seeding the shared generator and stepping a local copy of the same seed once predicts the
  // state after exactly one draw.
  rng_set_seed(12345u);
  uint32_t expected_state = 12345u;
  rng_next_state(&expected_state);
  // Dividing the state by 2^31 gives a fraction of a full turn: a state of 1073741824 would be
  // 0.5, a phase of about 3.14.
  float expected_phase = 6.2831855f * ((float)expected_state * (1.0f / 2147483648.0f));

  SwayState s;
  float phase = sway_init_from_props(&s, p.set("Random"), empty_set());
  EXPECT_FLOAT_EQ(phase, expected_phase);
  EXPECT_EQ(s.time, phase);
  // A second draw would have moved the shared state past this value.
  EXPECT_EQ(*rng_seed_ptr(), expected_state);

  // A fixed or zero phase, or a negative phase in the fallback set only, draws nothing.
  EXPECT_EQ(sway_init_from_props(&s, p.set("Fixed"), empty_set()), 1.25f);
  EXPECT_EQ(sway_init_from_props(&s, p.set("ZeroPhase"), p.set("FallbackPhase")), 0.0f);
  EXPECT_EQ(*rng_seed_ptr(), expected_state);
  // The seed outlives this test, so later tests in the same process would otherwise start from the
  // state left here.
  rng_set_seed(RNG_START_STATE);
}

// The offset at time t is scale x sin(2t) in x and scale x cos(3t) in y. Each call returns the
// difference from the offset handed out before, so a caller can add the changes to a position
// without storing the offset.
TEST(Sway, ChangesAddUpToTheOffset) {
  SwayState s{0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
  Vec3 change;
  ASSERT_EQ(sway_step_offset(&s, 0.01f, &change), 1);
  // The first call hands out the whole offset, so y is close to the full scale.
  EXPECT_NEAR(change.x, 0.5f * std::sin(0.02f), 1e-6f);
  EXPECT_NEAR(change.y, 0.5f * std::cos(0.03f), 1e-6f);
  EXPECT_EQ(change.z, 0.0f);
  Vec3 sum = change;
  for (int i = 0; i < 40; i++) {
    sway_step_offset(&s, 1.0f / 30.0f, &change);
    sum.x += change.x;
    sum.y += change.y;
  }
  // The differences cancel out in the sum, which leaves the offset at the last time, about 1.343.
  // The tolerance is wider than for a single call because 41 rounded changes are added up.
  float t = 0.01f + 40.0f / 30.0f;
  EXPECT_NEAR(sum.x, 0.5f * std::sin(2 * t), 1e-4f);
  EXPECT_NEAR(sum.y, 0.5f * std::cos(3 * t), 1e-4f);

  // With a scale of 0 the step returns 0, overwrites the nines with zeros and does not advance the
  // time, which stays at 1.0 instead of going to 1.1.
  SwayState still{0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  change = Vec3{9, 9, 9};
  EXPECT_EQ(sway_step_offset(&still, 0.1f, &change), 0);
  EXPECT_EQ(change.x, 0.0f);
  EXPECT_EQ(change.y, 0.0f);
  EXPECT_EQ(still.time, 1.0f);
}

TEST(Sway, ApplyRotationAddsToEulerAnglesOnly) {
  Mat4 m;
  // Gives each entry its own value, 100 to 115, so that a stray write outside the rotation part
  // shows up.
  for (int i = 0; i < 16; i++) m.m[i] = 100.0f + i;
  rot_from_euler(0.3f, -0.2f, 1.0f, &m);
  Vec3 turn{0.1f, 0.05f, -0.2f};
  sway_apply_rotation(&m, &turn);
  // Copied from the result, so only the entries rot_from_euler rewrites can differ. The angles
  // expected are the sums 0.3 + 0.1, -0.2 + 0.05 and 1.0 - 0.2.
  Mat4 want = m;
  rot_from_euler(0.4f, -0.15f, 0.8f, &want);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(m.m[i], want.m[i], 1e-5f) << i;
  // These entries lie outside the 3x3 rotation, with the translation at 12 to 14, and must still
  // hold their fill values exactly.
  for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m.m[i], 100.0f + i);
}

// Ranges are converted from degrees to radians, rates are taken as they are. Without min and max
// properties the limits are minus and plus the range; the default elevation range of 0.698 is 40
// degrees.
TEST(Turret, LimitsFromPropertiesAndDefaults) {
  ForgeProps fp;
  int full = forge_props_add_set(&fp, "Defaults");
  forge_props_string(&fp, full, "RotationControlNode", "Turret_Node");
  int set = forge_props_add_set(&fp, "Set");
  forge_props_float(&fp, set, "RotationRange", 90.0f);
  // Unlike the sway scale, a turret range may be integer-typed.
  forge_props_int(&fp, set, "ElevationRange", 20);
  forge_props_float(&fp, set, "RotationRate", 2.5f);
  // A max of its own replaces only that side: elevation runs from -20, taken from the range, to 60
  // degrees.
  forge_props_float(&fp, set, "ElevationMaxRange", 60.0f);
  forge_props_int(&fp, set, "RequiresRotationClearToFire", 0);
  // A nonzero number switches the flag on and is stored as 1, not as 5.
  forge_props_int(&fp, set, "ReCenterWhenNoTarget", 5);
  forge_props_int(&fp, set, "FireOnceCommited", 1);
  forge_props_string(&fp, set, "ElevationControlNode", "Gun");
  PropsFixture p(fp);
  const float rad = PI / 180.0f;

  TurretRecord t{};
  turret_limits_from_props(&t, p.set("Defaults"));
  EXPECT_FLOAT_EQ(t.limits.rotation_range, 2 * PI);
  EXPECT_FLOAT_EQ(t.limits.rotation_rate, 1.0f);
  EXPECT_FLOAT_EQ(t.limits.elevation_range, 0.69813174f);
  EXPECT_FLOAT_EQ(t.limits.elevation_rate, 0.5f);
  EXPECT_NEAR(t.limits.rotation_min, -2 * PI, 1e-5f);
  EXPECT_NEAR(t.limits.rotation_max, 2 * PI, 1e-5f);
  EXPECT_NEAR(t.limits.elevation_min, -0.69813174f, 1e-6f);
  EXPECT_NEAR(t.limits.elevation_max, 0.69813174f, 1e-6f);
  EXPECT_EQ(t.limits.requires_rotation_clear, 1);
  EXPECT_EQ(t.limits.requires_elevation_clear, 1);
  EXPECT_EQ(t.limits.recenter_when_no_target, 0);
  EXPECT_EQ(t.limits.fire_once_committed, 0);
  EXPECT_STREQ(t.limits.rotation_control_node, "Turret_Node");
  EXPECT_EQ(t.limits.elevation_control_node, nullptr);

  // The same record is filled again, so values from the first set must not linger: the rotation
  // node name has to go back to null.
  turret_limits_from_props(&t, p.set("Set"));
  EXPECT_FLOAT_EQ(t.limits.rotation_range, 90 * rad);
  EXPECT_FLOAT_EQ(t.limits.elevation_range, 20 * rad);
  EXPECT_FLOAT_EQ(t.limits.rotation_rate, 2.5f);
  EXPECT_NEAR(t.limits.rotation_min, -90 * rad, 1e-6f);
  EXPECT_NEAR(t.limits.rotation_max, 90 * rad, 1e-6f);
  EXPECT_NEAR(t.limits.elevation_min, -20 * rad, 1e-6f);
  EXPECT_NEAR(t.limits.elevation_max, 60 * rad, 1e-6f);
  EXPECT_EQ(t.limits.requires_rotation_clear, 0);
  EXPECT_EQ(t.limits.requires_elevation_clear, 1);
  EXPECT_EQ(t.limits.recenter_when_no_target, 1);
  EXPECT_EQ(t.limits.fire_once_committed, 1);
  EXPECT_EQ(t.limits.rotation_control_node, nullptr);
  EXPECT_STREQ(t.limits.elevation_control_node, "Gun");
}

// Yaw is 0 along the body's +y and grows to the left, so a target at +x needs -pi/2.
TEST(Turret, AimsAtTargetRelativeToBody) {
  Mat4 turned_left, turned_right, rolled;
  mat4_from_z_rotation(&turned_left, 0, 0, 0, 90.0f);
  mat4_from_z_rotation(&turned_right, 0, 0, 0, -90.0f);
  mat4_identity(&rolled);
  rot_from_euler(0.0f, 0.2f, 0.0f, &rolled);  // body rolled: its x axis dips
  Mat4 level = identity();

  // Drop compensation aims above the target by the fall during the flight: 10 units at speed 10
  // take 1 second, the fall is 0.5 x 9.81 = 4.905, and atan(4.905 / 10) is 0.456. At speed 0 there
  // is no flight time to work with, so gravity is ignored. In the wrapped case the target is half
  // a turn away and the body heads -pi/2; the difference is kept within half a turn, as -pi/2
  // rather than 3 pi/2.
  struct Case {
    const char* what;
    const Mat4* body;
    Vec3 target;
    float speed, gravity;
    float yaw, pitch;
  } cases[] = {
      {"along +y", &level, {0, 10, 0}, 0, 0, 0.0f, 0.0f},
      {"along +x", &level, {10, 0, 0}, 0, 0, -PI / 2, 0.0f},
      {"along -x", &level, {-10, 0, 0}, 0, 0, PI / 2, 0.0f},
      {"up at 45", &level, {0, 10, 10}, 0, 0, 0.0f, PI / 4},
      {"at the muzzle", &level, {0, 0, 0}, 0, 0, -PI / 2, 0.0f},
      {"body turned left", &turned_left, {0, 10, 0}, 0, 0, -PI / 2, 0.0f},
      {"wrapped past -pi", &turned_right, {0, -10, 0}, 0, 0, -PI / 2, 0.0f},
      {"drop compensation", &level, {0, 10, 0}, 10, 1, 0.0f, 0.45601877f},
      {"no speed, no drop", &level, {0, 10, 0}, 0, 1, 0.0f, 0.0f},
      {"rolled body", &rolled, {0, 10, 0}, 0, 0, 0.0f, -0.2f},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, since yaw, pitch and the kept body angles would otherwise
    // carry over from the case before.
    TurretRecord t = wide_turret();
    t.projectile_speed = c.speed;
    t.gravity_scale = c.gravity;
    Vec3 muzzle{0, 0, 0};
    int fire = turret_aim(&t, c.body, &muzzle, &c.target, 1.0f);
    EXPECT_NEAR(t.current_yaw, c.yaw, 1e-5f) << c.what;
    EXPECT_NEAR(t.current_pitch, c.pitch, 1e-5f) << c.what;
    EXPECT_EQ(fire, 1) << c.what;
  }
}

TEST(Turret, RatesRangesAndFireChecks) {
  Mat4 body = identity();
  Vec3 muzzle{0, 0, 0};
  Vec3 right{10, 0, 0};
  Vec3 high{0, 1, 10};

  // Rate-limited: a quarter turn away moves by rate x dt and may not fire yet.
  TurretRecord t = wide_turret();
  // 1 radian a second for 0.1 seconds allows 0.1 of the 1.571 needed, so about 1.47 is left and
  // the turret must hold its fire.
  t.limits.rotation_rate = 1.0f;
  EXPECT_EQ(turret_aim(&t, &body, &muzzle, &right, 0.1f), 0);
  EXPECT_NEAR(t.current_yaw, -0.1f, 1e-6f);
  // The yaw is still far off after this call, but without the rotation check only the pitch
  // counts, and it is already right.
  t.limits.requires_rotation_clear = 0;
  EXPECT_EQ(turret_aim(&t, &body, &muzzle, &right, 0.1f), 1);

  // A limited rotation range clamps the yaw; a full turn never does.
  t = wide_turret();
  t.limits.rotation_min = -0.5f;
  t.limits.rotation_max = 0.5f;
  turret_aim(&t, &body, &muzzle, &right, 1.0f);
  EXPECT_FLOAT_EQ(t.current_yaw, -0.5f);

  // Errors exactly at the thresholds: rotation passes, elevation fails.
  t = wide_turret();
  // Rates of 0 hold yaw and pitch at 0. The wanted angle is clamped to the range first and the
  // error is measured from the clamped angle, so the range limit sets the error exactly: a yaw of
  // -pi/2 becomes -0.06283186.
  t.limits.rotation_rate = 0.0f;
  t.limits.elevation_rate = 0.0f;
  t.limits.rotation_min = -0.06283186f;
  t.limits.rotation_max = 0.06283186f;
  t.limits.requires_elevation_clear = 0;
  EXPECT_EQ(turret_aim(&t, &body, &muzzle, &right, 1.0f), 1);
  // The target is about 1.47 up and is clamped to 0.03141593, which is the elevation threshold
  // itself. That check needs an error below the threshold, whereas the rotation check accepts an
  // equal one.
  t.limits.elevation_min = -0.03141593f;
  t.limits.elevation_max = 0.03141593f;
  t.limits.requires_elevation_clear = 1;
  t.limits.requires_rotation_clear = 0;
  EXPECT_EQ(turret_aim(&t, &body, &muzzle, &high, 1.0f), 0);
  t.limits.elevation_max = 0.0314159f;  // just inside the threshold
  EXPECT_EQ(turret_aim(&t, &body, &muzzle, &high, 1.0f), 1);
}

// A call without a target never reports ready to fire here, and it leaves the angles exactly as
// they were unless recentring is on.
TEST(Turret, WithoutTargetRecentresOnlyWhenAsked) {
  Mat4 body = identity();
  Vec3 muzzle{0, 0, 0};
  TurretRecord t = wide_turret();
  t.limits.rotation_rate = 1.0f;
  t.limits.elevation_rate = 0.5f;
  t.current_yaw = 0.3f;
  t.current_pitch = -0.2f;
  EXPECT_EQ(turret_aim(&t, &body, &muzzle, nullptr, 0.1f), 0);
  EXPECT_EQ(t.current_yaw, 0.3f);
  EXPECT_EQ(t.current_pitch, -0.2f);
  // Recentring obeys the rates: yaw goes from 0.3 to 0.2 and pitch from -0.2 to -0.15 in 0.1
  // seconds.
  t.limits.recenter_when_no_target = 1;
  EXPECT_EQ(turret_aim(&t, &body, &muzzle, nullptr, 0.1f), 0);
  EXPECT_NEAR(t.current_yaw, 0.2f, 1e-6f);
  EXPECT_NEAR(t.current_pitch, -0.15f, 1e-6f);
  // Ten seconds would allow far more than what is left, so this shows that the turn stops at
  // exactly 0 and does not swing past it.
  turret_aim(&t, &body, &muzzle, nullptr, 10.0f);
  EXPECT_EQ(t.current_yaw, 0.0f);
  EXPECT_EQ(t.current_pitch, 0.0f);
}

// The heading and tilt a turret keeps from its body's matrix must be what a fresh record works
// out, whichever entries change between calls: each call is made on a kept record and on a copy
// that has forgotten them, and the two must agree bit for bit.
TEST(Turret, KeptBodyAnglesMatchAFreshRecord) {
  const float nan = std::nanf("");
  struct Change {
    int entry;  // -1: none; otherwise the matrix entry set to `value`
    float value;
  };
  // Besides plain changes, the list has repeats with nothing changed, moves of the translation (12
  // and 13), sign flips between 0.0 and -0.0, which compare equal though their bits differ, and a
  // NaN, which does not equal itself.
  const Change changes[] = {
      {-1, 0.0f}, {0, 0.7f},  {1, 0.6f},  {-1, 0.0f}, {2, -0.3f}, {2, 0.3f},   {4, -0.5f}, {5, 0.7f},
      {6, 0.2f},  {6, -0.2f}, {6, -0.0f}, {6, 0.0f},  {2, -0.0f}, {0, 0.0f},   {1, 0.0f},  {0, -1e-9f},
      {4, 0.0f},  {5, 0.0f},  {4, 1e-9f}, {5, 1.0f},  {12, 5.0f}, {13, -2.0f}, {1, -0.6f}, {0, 0.6f},
      {2, -0.1f}, {0, 1.0f},  {1, 0.0f},  {2, 0.0f},  {-1, 0.0f}, {5, nan},    {-1, 0.0f},
  };

  TurretRecord kept = wide_turret();
  kept.limits.rotation_rate = 0.7f;
  kept.limits.elevation_rate = 0.4f;
  Mat4 body = identity();
  const Vec3 muzzle{1.0f, 2.0f, 3.0f};
  int step = 0;
  for (const Change& c : changes) {
    // Changes build up in the same matrix, so a later entry acts on top of the earlier ones.
    if (c.entry >= 0) body.m[c.entry] = c.value;
    const Vec3 target{10.0f * std::sin(0.7f * step), 10.0f * std::cos(0.4f * step), 2.0f + step * 0.3f};
    // Copied before the kept record is aimed, so both calls start from the same yaw and pitch;
    // clearing body_known forces the copy to work out the body's angles again.
    TurretRecord fresh = kept;
    fresh.body_known = 0;
    const int fires_kept = turret_aim(&kept, &body, &muzzle, &target, 0.1f);
    const int fires_fresh = turret_aim(&fresh, &body, &muzzle, &target, 0.1f);
    SCOPED_TRACE(step);
    EXPECT_EQ(fires_kept, fires_fresh);
    // Comparing bits tells 0.0 from -0.0 and accepts two identical NaNs, neither of which a float
    // comparison would do.
    EXPECT_EQ(bits_of(kept.current_yaw), bits_of(fresh.current_yaw));
    EXPECT_EQ(bits_of(kept.current_pitch), bits_of(fresh.current_pitch));
    step++;
  }
}

// A turret's ranges and rates at each hostile number are read held (ranges within
// +-DATA_ANGLE_MAX degrees, rates within +-DATA_SPEED_MAX, no number as the default), and a
// turret aiming with them keeps angles that are numbers.
TEST(Turret, HostileLimitsLeaveAnglesOfNumbers) {
  const char* const keys[] = {"RotationRange",    "RotationRate",     "ElevationRange",    "ElevationRate",
                              "RotationMinRange", "RotationMaxRange", "ElevationMinRange", "ElevationMaxRange",
                              "RequiresRotationClearToFire", "RequiresElevationClearToFire", "ReCenterWhenNoTarget",
                              "FireOnceCommited"};
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    ForgeProps fp;
    const int set = forge_props_add_set(&fp, "Set");
    // The four switches are written as floats too, so they meet the same hostile numbers as the
    // ranges and rates.
    for (const char* key : keys) forge_props_float(&fp, set, key, v);
    PropsFixture p(fp);
    TurretRecord t{};
    turret_limits_from_props(&t, p.set("Set"));
    const TurretLimits& l = t.limits;
    // Written as a <= test so that a NaN fails it as well. The factor 1.0001 leaves room for
    // rounding in the conversion from degrees.
    for (float a : {l.rotation_range, l.elevation_range, l.rotation_min, l.rotation_max, l.elevation_min,
                    l.elevation_max})
      EXPECT_TRUE(std::fabs(a) <= DATA_ANGLE_MAX * PI / 180.0f * 1.0001f) << a;
    for (float r : {l.rotation_rate, l.elevation_rate}) EXPECT_TRUE(std::fabs(r) <= DATA_SPEED_MAX) << r;
    if (std::isnan(v)) {
      EXPECT_EQ(l.rotation_rate, 1.0f);
      EXPECT_FLOAT_EQ(l.rotation_range, 2 * PI);
      // Switches with no number keep their defaults: on, on, off, off.
      EXPECT_EQ(l.requires_rotation_clear, 1);
      EXPECT_EQ(l.requires_elevation_clear, 1);
      EXPECT_EQ(l.recenter_when_no_target, 0);
      EXPECT_EQ(l.fire_once_committed, 0);
    }
    Mat4 body;
    mat4_identity(&body);
    const Vec3 muzzle{0, 0, 0}, target{10, 10, 5};
    // One second of frames, each starting from the angles of the last, so a bad value would be
    // carried on to the final check.
    for (int k = 0; k < 30; k++) turret_aim(&t, &body, &muzzle, &target, 1.0f / 30.0f);
    EXPECT_TRUE(std::isfinite(t.current_yaw) && std::isfinite(t.current_pitch)) << t.current_yaw << ", " << t.current_pitch;
  }
}
