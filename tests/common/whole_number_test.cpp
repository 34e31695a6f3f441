// The whole-number family's conversions of a floating value to an integer, for each target the
// game converts to: NaN takes the caller's default, the infinities and values past either end
// saturate there, values a half inside an end truncate to it, and values in range truncate
// toward zero as a cast does.
#include "common/whole_number.h"
#include "data/props.h"
#include "monster/motion.h"
#include "world/collision.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

template <typename Int, typename Real>
struct Row {
  Real value;
  Int whole;
};

template <typename Int, typename Real>
void expect_rows(const char* what, const std::vector<Row<Int, Real>>& rows, Int nan_value) {
  const Real nan = std::numeric_limits<Real>::quiet_NaN(), inf = std::numeric_limits<Real>::infinity();
  EXPECT_EQ(whole_as<Int>(nan, nan_value), nan_value) << what;
  EXPECT_EQ(whole_as<Int>(-nan, nan_value), nan_value) << what;
  EXPECT_EQ(whole_as<Int>(inf, nan_value), std::numeric_limits<Int>::max()) << what;
  EXPECT_EQ(whole_as<Int>(-inf, nan_value), std::numeric_limits<Int>::min()) << what;
  for (const auto& r : rows) EXPECT_EQ(whole_as<Int>(r.value, nan_value), r.whole) << what << " " << r.value;
}

TEST(WholeNumber, EachTargetSaturatesAtItsEndsAndNaNTakesTheDefault) {
  expect_rows<int16_t, float>("int16 from float",
                              {{32767.0f, 32767}, {32767.5f, 32767}, {32768.0f, 32767}, {1e30f, 32767},
                               {-32768.0f, -32768}, {-32768.5f, -32768}, {-32769.0f, -32768},
                               {-2.7f, -2}, {2.7f, 2}, {-0.5f, 0}},
                              int16_t{-7});
  expect_rows<uint8_t, float>("uint8 from float",
                              {{255.0f, 255}, {255.5f, 255}, {256.0f, 255}, {254.9f, 254}, {-0.5f, 0},
                               {-1.0f, 0}, {0.5f, 0}},
                              uint8_t{9});
  expect_rows<int32_t, float>("int32 from float",
                              {{2147483520.0f, 2147483520}, {2147483648.0f, INT32_MAX},
                               {-2147483648.0f, INT32_MIN}, {-2147483904.0f, INT32_MIN}, {-1.5f, -1}},
                              -1);
  expect_rows<int32_t, double>("int32 from double",
                               {{2147483647.0, INT32_MAX}, {2147483647.5, INT32_MAX}, {2147483648.0, INT32_MAX},
                                {-2147483648.0, INT32_MIN}, {-2147483648.5, INT32_MIN},
                                {-2147483649.0, INT32_MIN}, {2147483646.5, 2147483646}},
                               0);
  expect_rows<uint32_t, double>("uint32 from double",
                                {{4294967295.0, UINT32_MAX}, {4294967295.5, UINT32_MAX},
                                 {4294967296.0, UINT32_MAX}, {4294967294.5, 4294967294u}, {-0.5, 0u}, {-1.0, 0u}},
                                7u);
  expect_rows<int64_t, float>("int64 from float",
                              {{9223371487098961920.0f, INT64_C(9223371487098961920)},
                               {9223372036854775808.0f, INT64_MAX}, {-9223372036854775808.0f, INT64_MIN},
                               {-9223373136366403584.0f, INT64_MIN}},
                              0);
  expect_rows<int64_t, double>("int64 from double",
                               {{9223372036854774784.0, INT64_C(9223372036854774784)},
                                {9223372036854775808.0, INT64_MAX}, {-9223372036854775808.0, INT64_MIN},
                                {-9223372036854777856.0, INT64_MIN}, {-0.5, 0}},
                               0);
  expect_rows<uint64_t, double>("uint64 from double",
                                {{18446744073709549568.0, UINT64_C(18446744073709549568)},
                                 {18446744073709551616.0, UINT64_MAX}, {-0.5, 0u}, {-1.0, 0u}},
                                0u);
  // whole_number is the int32 member, usable where a constant is made.
  static_assert(whole_number(3e9) == INT32_MAX && whole_number(-2.5) == -2);
  EXPECT_EQ(whole_number(std::numeric_limits<double>::quiet_NaN(), 5), 5);
}

// The data's distance range, tested at its use: bodies made from numbers anywhere in the range
// (a sphere's radius, a box's half extents and its centre's offset, at a place made of two
// distances) are listed by the collision grid without its whole numbers overflowing, and
// queries at the bodies' place find them, before the grid is made and with it.
TEST(DataRanges, TheCollisionGridTakesBodiesOfEveryDistanceInTheRange) {
  CollisionWorld* world = collworld_create();
  ASSERT_NE(world, nullptr);
  std::vector<float> distances;
  for (float d = 1.0f; d < DATA_DISTANCE_MAX; d *= 2.0f) distances.push_back(d);
  distances.push_back(DATA_DISTANCE_MAX);
  for (float d : distances) {
    SCOPED_TRACE(d);
    collworld_clear(world, -1.0f);
    BodyPose pose;
    const Vec3 place = vec3(2.0f * d, -2.0f * d, d);
    pose_from_yaw(&pose, 0.0f, &place);
    BoundingVolume sphere, box;
    const Vec3 offset = vec3(d, d, d);
    coll_make_sphere(&sphere, &offset, d);
    const Vec3 lo = vec3(0.0f, 0.0f, 0.0f), hi = vec3(2.0f * d, 2.0f * d, 2.0f * d);  // half extents d, centre offset d
    coll_make_box(&box, &lo, &hi);
    const int32_t a = collworld_add_body(world, &sphere, &pose, COLL_BODY, collider_id(COLLIDER_STREET, 0), 0);
    const int32_t b = collworld_add_body(world, &box, &pose, COLL_BODY, collider_id(COLLIDER_STREET, 1), 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    collworld_finish(world);
    // The grid is made once the queries have scanned the table a few times over.
    const Vec3 centre = vec3(place.x + d, place.y + d, place.z + d);
    for (int q = 0; q < 12; q++) {
      int32_t found[4];
      ASSERT_EQ(collworld_query_sphere(world, &centre, 0.5f, COLL_ALL, 0, found, 4), 2) << q;
    }
    EXPECT_TRUE(world->grid.built);
  }
  collworld_destroy(world);
}

// The data's speed range, tested at its use: the air's drag over the longest step (a quarter
// second) slows a velocity whose components are all at the range's end, either way, and
// never turns it round.
TEST(DataRanges, TheAirsDragSlowsEverySpeedInTheRangeWithoutTurningIt) {
  for (float s : {DATA_SPEED_MAX, -DATA_SPEED_MAX}) {
    float v[3] = {s, s, s};
    float p[3] = {0.0f, 0.0f, 0.0f};
    motion_air_step(v, p, 0.25f, 1);
    for (int k = 0; k < 3; k++) {
      EXPECT_GT(v[k] * s, 0.0f) << s;
      EXPECT_LT(std::fabs(v[k]), DATA_SPEED_MAX) << s;
    }
  }
}

}  // namespace
