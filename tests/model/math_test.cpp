#include "model/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const float EPS = 1e-5f;

Vec3 apply(const Mat4& m, Vec3 v) {
  return Vec3{m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z + m.m[12],
              m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z + m.m[13],
              m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z + m.m[14]};
}

void expect_vec(Vec3 a, Vec3 b, float eps = EPS) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

void expect_quat(Quat a, Quat b, float eps = EPS) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
  EXPECT_NEAR(a.w, b.w, eps);
}

Quat axis_angle(Vec3 axis, float angle) {
  float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  float s = std::sin(angle / 2) / len;
  return Quat{axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

float dot4(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

}  // namespace

TEST(Math, ZRotationTurnsCounterClockwiseThenTranslates) {
  Mat4 m;
  mat4_from_z_rotation(&m, 10, 20, 30, 90);
  expect_vec(apply(m, Vec3{1, 0, 0}), Vec3{10, 21, 30});
  EXPECT_EQ(m.m[15], 1.0f);
  EXPECT_EQ(m.m[3], 0.0f);
}

TEST(Math, MultiplyAppliesRightOperandFirstAndAllowsAliasing) {
  Mat4 turn, move, out;
  mat4_from_z_rotation(&turn, 0, 0, 0, 90);
  mat4_from_z_rotation(&move, 5, 0, 0, 0);
  mat4_multiply(&out, &turn, &move);  // move, then turn
  expect_vec(apply(out, Vec3{0, 0, 0}), Vec3{0, 5, 0});
  mat4_multiply(&move, &turn, &move);  // out aliases b
  expect_vec(apply(move, Vec3{0, 0, 0}), Vec3{0, 5, 0});
  Mat4 id;
  mat4_identity(&id);
  mat4_multiply(&turn, &turn, &id);  // out aliases a
  expect_vec(apply(turn, Vec3{1, 0, 0}), Vec3{0, 1, 0});
}

// Each element is 0 + a(r,0) b(0,c) + a(r,1) b(1,c) + a(r,2) b(2,c) + a(r,3) b(3,c) in that
// order, to the bit: signed zeros (a column of -0 products sums to +0), infinities and NaN.
TEST(Math, MultiplyGivesTheBitsOfTheOrderedSum) {
  uint32_t seed = 77;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / 16777216.0f * 200.0f - 100.0f;
  };
  for (int round = 0; round < 50; round++) {
    Mat4 a, b, out;
    for (int i = 0; i < 16; i++) {
      a.m[i] = next();
      b.m[i] = next();
    }
    if (round == 1)
      for (int i = 0; i < 16; i++) a.m[i] = -0.0f;
    if (round == 2) a.m[5] = INFINITY, b.m[7] = NAN;
    if (round == 3) b.m[2] = 1e30f, a.m[9] = 1e30f;
    mat4_multiply(&out, &a, &b);
    for (int c = 0; c < 4; c++)
      for (int r = 0; r < 4; r++) {
        float sum = 0.0f;
        for (int k = 0; k < 4; k++) sum += a.m[4 * k + r] * b.m[4 * c + k];
        EXPECT_EQ(std::memcmp(&sum, &out.m[4 * c + r], sizeof sum), 0) << round << " " << c << " " << r;
      }
  }
}

TEST(Math, QuatMatrixBlockIsTransposeOfMat3) {
  float h = std::sqrt(0.5f);
  Quat q{0, 0, h, h};
  Mat4 m;
  Vec3 p{1, 2, 3};
  mat4_from_quat_translation(&m, &p, &q);
  EXPECT_NEAR(m.m[1], -1.0f, EPS);
  EXPECT_NEAR(m.m[4], 1.0f, EPS);
  expect_vec(apply(m, Vec3{1, 0, 0}), Vec3{1, 1, 3});  // (0, -1, 0) + translation
  EXPECT_EQ(m.m[3], 0.0f);
  EXPECT_EQ(m.m[7], 0.0f);
  EXPECT_EQ(m.m[11], 0.0f);
  EXPECT_EQ(m.m[15], 1.0f);
  Mat3 m3;
  mat3_from_quat(&q, &m3);
  EXPECT_NEAR(m3.m[1], 1.0f, EPS);

  Quat r = axis_angle(Vec3{0.3f, -0.5f, 0.8f}, 1.1f);
  mat4_from_quat_translation(&m, &p, &r);
  mat3_from_quat(&r, &m3);
  for (int c = 0; c < 3; c++)
    for (int row = 0; row < 3; row++) EXPECT_NEAR(m.m[4 * c + row], m3.m[3 * row + c], EPS);
}

TEST(Math, QuatFromMat3InvertsMat3FromQuatOnEveryBranch) {
  const float pi = 3.14159265f;
  struct Case {
    Vec3 axis;
    float angle;
  };
  const Case cases[] = {
      {{0, 0, 1}, 0.0f},       {{1, 2, 3}, 0.7f},        {{1, 0, 0}, pi},          // trace -1, x largest
      {{0, 1, 0}, pi},         {{0, 0, 1}, pi},          {{1, 0.1f, 0.2f}, 2.9f},  // negative traces
      {{0.1f, 1, -0.2f}, 3.0f}, {{0.2f, -0.1f, 1}, 2.8f}, {{-1, -1, 1}, -2.5f},
  };
  for (const Case& c : cases) {
    Quat q = axis_angle(c.axis, c.angle);
    Mat3 m;
    mat3_from_quat(&q, &m);
    Quat back;
    quat_from_mat3(&m, &back);
    EXPECT_NEAR(std::fabs(dot4(q, back)), 1.0f, 1e-5f) << c.angle;
  }
}

TEST(Math, SlerpTakesShortestArcAndFallsBackToLinear) {
  Quat id{0, 0, 0, 1};
  Quat b = axis_angle(Vec3{0, 0, 1}, 1.0f);
  Quat neg_b{-b.x, -b.y, -b.z, -b.w};
  Quat out;
  // Negated target: still the short way, half the angle.
  quat_slerp(&id, &neg_b, 0.5f, &out);
  expect_quat(out, axis_angle(Vec3{0, 0, 1}, 0.5f));
  // d = -1 blends towards -b: at t = 1 the result is -b.
  Quat a2 = b;
  quat_slerp(&a2, &neg_b, 1.0f, &out);
  expect_quat(out, b);
  // a = b returns a for every t (linear branch, normalised).
  for (float t : {0.0f, 0.3f, 1.0f, 1.7f}) {
    quat_slerp(&b, &b, t, &out);
    expect_quat(out, b);
  }
  // Cosine just above 0.9995 (angle 0.06 rad apart): linear blend, then normalised.
  Quat c = axis_angle(Vec3{0, 0, 1}, 0.06f);
  ASSERT_GE(dot4(id, c), 0.9995f);
  quat_slerp(&id, &c, 0.25f, &out);
  Quat lin{0.25f * c.x, 0.25f * c.y, 0.25f * c.z, 0.75f + 0.25f * c.w};
  float len = std::sqrt(dot4(lin, lin));
  expect_quat(out, Quat{lin.x / len, lin.y / len, lin.z / len, lin.w / len}, 1e-6f);
  // The switch sits exactly at a cosine of 0.9995: with b = (0, 0, 0.5, w) the cosine is w, and
  // the spherical and linear weights differ by about 1e-5 at t = 0.25.
  for (float w : {0.9995f, 0.9994f}) {
    Quat bb{0, 0, 0.5f, w};
    quat_slerp(&id, &bb, 0.25f, &out);
    double wa = 0.75, wb = 0.25;
    if (w < 0.9995f) {
      double th = std::acos((double)w);
      wa = std::sin(0.75 * th) / std::sin(th);
      wb = std::sin(0.25 * th) / std::sin(th);
    }
    double rz = wb * 0.5, rw = wa + wb * w;
    double n = std::sqrt(rz * rz + rw * rw);
    EXPECT_NEAR(out.z, rz / n, 1e-6) << w;
    EXPECT_NEAR(out.w, rw / n, 1e-6) << w;
  }
  // Out may alias an input.
  Quat a3 = id;
  quat_slerp(&a3, &b, 0.5f, &a3);
  expect_quat(a3, axis_angle(Vec3{0, 0, 1}, 0.5f));
}

TEST(Math, ZeroLengthBlendWritesFirstQuat) {
  Quat z{0, 0, 0, 0};
  Quat out{9, 9, 9, 9};
  quat_slerp_ik(&z, &z, 0.5f, &out);
  expect_quat(out, z);
  out = Quat{9, 9, 9, 9};
  quat_slerp(&z, &z, 0.5f, &out);
  expect_quat(out, z);
  Quat nan{NAN, 0, 0, 1}, a{0, 0, 0, 1};
  quat_slerp_ik(&a, &nan, 0.5f, &out);
  expect_quat(out, a);
}

TEST(Math, EulerRoundTripAndComposition) {
  const float angles[][3] = {{0.3f, -0.2f, 1.0f}, {-1.2f, 2.5f, -3.0f}, {0.0f, 0.0f, 0.0f}, {1.5f, 0.1f, 0.2f}};
  for (const auto& e : angles) {
    Mat4 m;
    for (float& f : m.m) f = 77.0f;
    rot_from_euler(e[0], e[1], e[2], &m);
    // Only the rotation block is written.
    for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m.m[i], 77.0f);
    float back[3];
    rot_to_euler(&m, back);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(back[i], e[i], 1e-5f);

    // Independently: R = Rz(e2) Rx(e0) Ry(e1) from elementary rotations.
    Mat4 rz, rx, ry, r;
    mat4_from_z_rotation(&rz, 0, 0, 0, e[2] * 180.0f / 3.1415927f);
    mat4_identity(&rx);
    rx.m[5] = std::cos(e[0]);
    rx.m[6] = std::sin(e[0]);
    rx.m[9] = -std::sin(e[0]);
    rx.m[10] = std::cos(e[0]);
    mat4_identity(&ry);
    ry.m[0] = std::cos(e[1]);
    ry.m[2] = -std::sin(e[1]);
    ry.m[8] = std::sin(e[1]);
    ry.m[10] = std::cos(e[1]);
    mat4_multiply(&r, &rx, &ry);
    mat4_multiply(&r, &rz, &r);
    for (int c = 0; c < 3; c++)
      for (int row = 0; row < 3; row++) EXPECT_NEAR(m.m[4 * c + row], r.m[4 * c + row], 1e-5f);
  }
}

TEST(Math, BasisRotateTiltsAboutHeadingAxisThenTurns) {
  const float half_pi = 1.5707963f;
  Vec3 b[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Tilt axis (cos h, sin h, 0) = (0, 1, 0): a right-handed quarter turn about y.
  basis_rotate(b, half_pi, 0, half_pi);
  expect_vec(b[0], Vec3{0, 0, -1});
  expect_vec(b[1], Vec3{0, 1, 0});
  expect_vec(b[2], Vec3{1, 0, 0});
  Vec3 c[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  basis_rotate(c, 0.4f, half_pi, 0);  // pure turn about z
  expect_vec(c[0], Vec3{0, 1, 0});
  expect_vec(c[2], Vec3{0, 0, 1});
}

TEST(Math, BasisTransformRebuildsAlongDominantAxis) {
  Vec3 b[3] = {};
  Vec3 v{0, 0, -2}, dir{0, 0, 5}, out;
  basis_transform(b, 0, &dir, &v, &out);
  expect_vec(b[2], Vec3{0, 0, -1});
  expect_vec(out, Vec3{0, 0, 1});

  // Zero direction: axis i = (1, 0, 0), negated when v_i < 0.
  Vec3 zero{0, 0, 0}, vy{0, -3, 0};
  basis_transform(b, 0, &zero, &vy, &out);
  expect_vec(b[1], Vec3{-1, 0, 0});
  expect_vec(out, Vec3{1, 0, 0});

  // Null local vector means (1, 0, 0): the result is the normalised direction.
  Vec3 d2{0, 3, 4};
  basis_transform(b, 0, &d2, nullptr, &out);
  expect_vec(out, Vec3{0, 0.6f, 0.8f});

  // Keep: the caller's basis is used unchanged.
  Vec3 k[3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  Vec3 vx{2, 0, 0};
  basis_transform(k, 1, &dir, &vx, &out);
  expect_vec(out, Vec3{0, 1, 0});
  expect_vec(k[0], Vec3{0, 1, 0});
}

TEST(Math, BasisFromDirectionCompletesAroundAxis) {
  Vec3 b[3];
  Vec3 d{0, 0, 2};
  basis_from_direction(b, &d, 2);
  expect_vec(b[2], Vec3{0, 0, 2});  // not normalised
  expect_vec(b[0], Vec3{2, 0, 0});  // k x i, not normalised
  expect_vec(b[1], Vec3{0, 1, 0});
}
