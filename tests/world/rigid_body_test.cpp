// Rigid bodies: the falling body landing at its rest height, the speed limit, ground and
// surface contacts with friction, impulse exchange between two bodies and against a static
// one, and the pose conversions.
#include "world/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/forge/hostile_numbers.h"

namespace {

struct WorldDeleter {
  void operator()(CollisionWorld* w) const { collworld_destroy(w); }
};
using WorldPtr = std::unique_ptr<CollisionWorld, WorldDeleter>;

struct Contact {
  int32_t other;
  Vec3 point, normal;
};

void record_contact(void* user, int32_t other, const Vec3* point, const Vec3* normal) {
  ((std::vector<Contact>*)user)->push_back({other, *point, *normal});
}

BodyPose pose_at(float x, float y, float z) {
  BodyPose p;
  Vec3 at = {x, y, z};
  pose_from_yaw(&p, 0, &at);
  return p;
}

// A flying object with its own record, registered in a collision world as a sphere or box.
struct Flyer {
  RigidBody body;
  BodyPose pose;
  float velocity_record[3];
  int32_t index;
};

int32_t register_flyer(CollisionWorld* w, Flyer* f, int box, float r, int32_t owner) {
  BoundingVolume v;
  Vec3 origin = {0, 0, 0};
  if (box) {
    Vec3 lo = {-r, -r, -r}, hi = {r, r, r};
    coll_make_box(&v, &lo, &hi);
  } else {
    coll_make_sphere(&v, &origin, r);
  }
  f->index = collworld_add_body(w, &v, &f->pose, COLL_BODY, collider_id(COLLIDER_STREET, owner), 0);
  collworld_set_body_user(w, f->index, &f->body, &f->pose, f->velocity_record);
  return f->index;
}

// Two unit spheres of mass 1 at z = 5, 1.8 apart on x and closing at 1 each, in a cleared world.
void closing_pair(CollisionWorld* w, Flyer* a, Flyer* b) {
  collworld_clear(w, -1);
  *a = {};
  *b = {};
  rb_init(&a->body, 1, 0, 1, 0.8f, 0.4f, 1);
  rb_init(&b->body, 1, 0, 1, 0.8f, 0.4f, 1);
  a->pose = pose_at(-0.9f, 0, 5);
  b->pose = pose_at(0.9f, 0, 5);
  a->body.velocity = {1, 0, 0};
  b->body.velocity = {-1, 0, 0};
  register_flyer(w, a, 0, 1, 1);
  register_flyer(w, b, 0, 1, 2);
}

float speed(const RigidBody& b) {
  return sqrtf(b.velocity.x * b.velocity.x + b.velocity.y * b.velocity.y + b.velocity.z * b.velocity.z);
}

}  // namespace

TEST(RigidBody, InitialisersAndSpin) {
  RigidBody b;
  rb_init(&b, 2, 9.81f, 3, 0.8f, 0.4f, 0);
  EXPECT_NEAR(b.inertia.x, 0.67f * 3 * 4, 1e-5f);
  rb_init(&b, 2, 9.81f, 0, 0.8f, 0.4f, 1);
  EXPECT_FLOAT_EQ(b.mass, 1);
  EXPECT_NEAR(b.inertia.z, 0.40f * 4, 1e-5f);
  EXPECT_FLOAT_EQ(b.spin_axis.z, 1);
  EXPECT_EQ(b.is_static, 0);
  rb_init(&b, 0, 9.81f, 1, 0.8f, 0.4f, 1);
  EXPECT_FLOAT_EQ(b.inertia.y, 0.000001f);

  rb_init_static(&b, -2, 0.5f, 0.3f);
  EXPECT_EQ(b.is_static, 1);
  EXPECT_FLOAT_EQ(b.mass, 1);
  EXPECT_FLOAT_EQ(b.size, 0);
  EXPECT_FLOAT_EQ(b.gravity, 0);
  EXPECT_GT(b.inertia.x, 1e38f);

  struct Case {
    Vec3 w;
    Vec3 axis;
    float rate;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, 0},
      {{0.0005f, 0, 0}, {1, 0, 0}, 0.0005f},  // too small for an axis: the rate stays
      {{0, 3, 4}, {0, 0.6f, 0.8f}, 5},
  };
  for (const Case& c : cases) {
    rb_set_velocity(&b, &c.w);
    EXPECT_NEAR(b.spin_rate, c.rate, 1e-6f);
    EXPECT_NEAR(b.spin_axis.x, c.axis.x, 1e-6f);
    EXPECT_NEAR(b.spin_axis.y, c.axis.y, 1e-6f);
    EXPECT_NEAR(b.spin_axis.z, c.axis.z, 1e-6f);
  }

  // An impulse off the centre turns the body about the pose's axes.
  rb_init(&b, 1, 0, 2, 0.8f, 0.4f, 1);
  BodyPose p = pose_at(0, 0, 0);
  Vec3 impulse = {0, 1, 0}, at = {1, 0, 0};
  rb_apply_impulse(&b, &p, &impulse, &at);
  EXPECT_FLOAT_EQ(b.velocity.y, 0.5f);
  EXPECT_NEAR(b.spin_rate, 1 / b.inertia.z, 1e-4f);
  EXPECT_NEAR(b.spin_axis.z, 1, 1e-6f);
}

TEST(RigidBody, DroppedBodyComesToRestOnTheGround) {
  RigidBody b;
  rb_init(&b, 1, RB_DEFAULT_GRAVITY, 1, RB_DEFAULT_RESTITUTION, RB_DEFAULT_SLIDING_FRICTION, 1);
  BodyPose p = pose_at(3, 4, 10);
  std::vector<Contact> contacts;
  bool landed = false;
  const float dt = 1.0f / 30;
  float settled_low = 100, settled_high = 0;
  int settled_landings = 0;
  for (int step = 0; step < 900; step++) {
    float before = p.position.z;
    int ground = rb_step(nullptr, &b, &p, -1, dt, COLL_MONSTER_SPHERE, record_contact, &contacts);
    if (!landed && ground == 0) {
      // Free fall until the first landing.
      EXPECT_NEAR(p.position.z, before + (b.velocity.z + 9.81f * dt) * dt - 0.5f * 9.81f * dt * dt, 1e-3f);
    }
    landed = landed || ground > 0;
    if (landed) {
      EXPECT_GE(p.position.z, 1.0f) << step;
    }
    // A landing sub-step that ends the step leaves the body at its rest height.
    if (ground > 0 && b.velocity.z > 0 && b.velocity.z < 1) {
      EXPECT_FLOAT_EQ(p.position.z, 1.001f) << step;
    }
    if (step >= 600) {
      settled_low = fminf(settled_low, p.position.z);
      settled_high = fmaxf(settled_high, p.position.z);
      settled_landings += ground > 0;
    }
  }
  ASSERT_TRUE(landed);
  // Settled: it keeps touching the ground, no higher than 3% of its size above the rest height.
  EXPECT_GT(settled_landings, 30);
  EXPECT_GE(settled_low, 1.0f);
  EXPECT_LT(settled_high, 1.03f);
  EXPECT_FLOAT_EQ(p.position.x, 3);
  EXPECT_FLOAT_EQ(p.position.y, 4);
  ASSERT_FALSE(contacts.empty());
  for (const Contact& c : contacts) {
    EXPECT_EQ(c.other, -1);
    EXPECT_FLOAT_EQ(c.normal.z, 1);
    EXPECT_FLOAT_EQ(c.point.z, 0.001f);
    EXPECT_FLOAT_EQ(c.point.x, 3);
  }
}

TEST(RigidBody, SpeedLimitAndGroundEdges) {
  RigidBody b;
  rb_init(&b, 1, 0, 1, 0.8f, 0.4f, 1);
  b.velocity = {10000, 0, 0};
  BodyPose p = pose_at(0, 0, 100);
  const float dt = 1.0f / 30;
  rb_step(nullptr, &b, &p, -1, dt, 0, nullptr, nullptr);
  EXPECT_NEAR(speed(b), 37.5f / dt, 0.01f);
  EXPECT_NEAR(p.position.x, 37.5f, 1e-3f);

  // dt of 0 or less does nothing.
  Vec3 before = p.position;
  EXPECT_EQ(rb_step(nullptr, &b, &p, -1, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(rb_step(nullptr, &b, &p, -1, -1, 0, nullptr, nullptr), 0);
  EXPECT_FLOAT_EQ(p.position.x, before.x);

  // Moving up out of the ground: lifted to 1.001 x size, no impulse.
  rb_init(&b, 2, 0, 1, 0.8f, 0.4f, 1);
  b.velocity = {0, 0, 5};
  p = pose_at(0, 0, 0.5f);
  std::vector<Contact> contacts;
  EXPECT_EQ(rb_step(nullptr, &b, &p, -1, 0.01f, 0, record_contact, &contacts), 1);
  EXPECT_FLOAT_EQ(p.position.z, 2.002f);
  EXPECT_FLOAT_EQ(b.velocity.z, 5);
  EXPECT_FLOAT_EQ(b.spin_rate, 0);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].other, -1);

  // A negative size cannot stall the step.
  rb_init(&b, -1, 9.81f, 1, 0.8f, 0.4f, 1);
  b.velocity = {3, 0, 0};
  p = pose_at(0, 0, 5);
  rb_step(nullptr, &b, &p, -1, dt, 0, nullptr, nullptr);
  EXPECT_TRUE(std::isfinite(p.position.z));
}

TEST(RigidBody, SurfaceContactFriction) {
  struct Case {
    const char* what;
    float friction;
    float vx_after;
    bool rolls;        // the contact point stops sliding
  } cases[] = {
      {"grip: rolls off the contact", 0.4f, 5 - 5 / 3.5f, true},
      {"slippery: friction capped at mu J", 0.1f, 5 - 0.1f * 3.6f, false},
  };
  for (const Case& c : cases) {
    RigidBody b;
    rb_init(&b, 1, 0, 1, 0.8f, c.friction, 1);
    b.velocity = {5, 0, -2};
    BodyPose p = pose_at(0, 0, 1);
    Vec3 point = {0, 0, 0}, up = {0, 0, 1};
    rb_contact_static(&b, &p, &point, &up);
    EXPECT_NEAR(b.velocity.z, 1.6f, 1e-4f) << c.what;
    EXPECT_NEAR(b.velocity.x, c.vx_after, 1e-4f) << c.what;
    // Velocity of the contact point: v + w x r with r = (0, 0, -1).
    float wy = b.spin_axis.y * b.spin_rate;
    float slip = b.velocity.x - wy;
    EXPECT_EQ(fabsf(slip) < 1e-4f, c.rolls) << c.what;
  }
  // Separating: nothing happens.
  RigidBody b;
  rb_init(&b, 1, 0, 1, 0.8f, 0.4f, 1);
  b.velocity = {5, 0, 2};
  BodyPose p = pose_at(0, 0, 1);
  Vec3 point = {0, 0, 0}, up = {0, 0, 1};
  rb_contact_static(&b, &p, &point, &up);
  EXPECT_FLOAT_EQ(b.velocity.x, 5);
  EXPECT_FLOAT_EQ(b.velocity.z, 2);
}

TEST(RigidBody, TwoBodiesCollideAndSeparate) {
  WorldPtr w(collworld_create());
  Flyer a, b;
  closing_pair(w.get(), &a, &b);
  collworld_finish(w.get());

  std::vector<Contact> contacts;
  const float dt = 0.001f;
  rb_step(w.get(), &a.body, &a.pose, a.index, dt, COLL_MONSTER_SPHERE, record_contact, &contacts);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].other, b.index);
  EXPECT_NEAR(contacts[0].normal.x, -1, 1e-5f);
  // Equal and opposite impulses: 1.8 x the closing speed of 2 shared by two unit masses.
  EXPECT_NEAR(a.body.velocity.x, -0.8f, 1e-4f);
  EXPECT_NEAR(b.body.velocity.x, 0.8f, 1e-4f);
  // The penetration is shared half and half: the two now just touch, about the same middle.
  float ax = a.pose.position.x, bx = b.pose.position.x;
  EXPECT_NEAR(bx - ax, 2.0f, 1e-4f);
  EXPECT_NEAR(ax + bx, 0.001f, 1e-4f);
  // B's entry and velocity record follow B.
  EXPECT_FLOAT_EQ(w->bodies[b.index].pose.position.x, bx);
  EXPECT_FLOAT_EQ(b.velocity_record[0], b.body.velocity.x);

  // Stepping on, they move apart without touching again.
  contacts.clear();
  for (int i = 0; i < 10; i++) {
    rb_step(w.get(), &a.body, &a.pose, a.index, 1.0f / 30, COLL_MONSTER_SPHERE, record_contact, &contacts);
    rb_step(w.get(), &b.body, &b.pose, b.index, 1.0f / 30, COLL_MONSTER_SPHERE, record_contact, &contacts);
  }
  EXPECT_TRUE(contacts.empty());
  EXPECT_GT(b.pose.position.x - a.pose.position.x, 2.5f);
}

TEST(RigidBody, StaticBodiesAndBoxes) {
  struct Case {
    const char* what;
    int a_box, b_box, b_static;
    float b_mass;
    bool contact;
    float a_shift;     // share of the depth A is moved by
  } cases[] = {
      {"against a static body", 0, 0, 1, 3, true, 0.75f},
      {"a box against a static sphere", 1, 0, 1, 1, true, 0.5f},
      {"two boxes never touch", 1, 1, 1, 1, false, 0},
      {"a sphere against a static box", 0, 1, 1, 1, true, 0.5f},
  };
  for (const Case& c : cases) {
    WorldPtr w(collworld_create());
    collworld_clear(w.get(), -1);
    Flyer a = {}, b = {};
    rb_init(&a.body, 1, 0, 1, 0.8f, 0.4f, 1);
    rb_init_static(&b.body, c.b_mass, 0.8f, 0.4f);
    a.pose = pose_at(-0.9f, 0, 5);
    b.pose = pose_at(0.9f, 0, 5);
    a.body.velocity = {1, 0, 0};
    register_flyer(w.get(), &a, c.a_box, 1, 1);
    register_flyer(w.get(), &b, c.b_box, 1, 2);
    std::vector<Contact> contacts;
    const float dt = 0.001f;
    rb_step(w.get(), &a.body, &a.pose, a.index, dt, COLL_MONSTER_SPHERE, record_contact, &contacts);
    EXPECT_EQ(!contacts.empty(), c.contact) << c.what;
    EXPECT_FLOAT_EQ(b.pose.position.x, 0.9f) << c.what;   // a static body never moves
    if (!c.contact) {
      EXPECT_NEAR(a.pose.position.x, -0.899f, 1e-6f) << c.what;
      continue;
    }
    // Depth after the move of 0.001: 2 - 1.799 = 0.201.
    EXPECT_NEAR(a.pose.position.x, -0.899f - c.a_shift * 0.201f, 1e-4f) << c.what;
    // Impulse 1.8 x the closing speed over 1/mA + 1/mB (the static body's mass counts).
    EXPECT_NEAR(a.body.velocity.x, 1 - 1.8f / (1 + 1 / c.b_mass), 1e-4f) << c.what;
  }

  // A static body's velocity record stands for its motion: a body at rest is struck.
  WorldPtr w(collworld_create());
  collworld_clear(w.get(), -1);
  Flyer a = {}, b = {};
  rb_init(&a.body, 1, 0, 1, 0.8f, 0.4f, 1);
  rb_init_static(&b.body, 1, 0.8f, 0.4f);
  a.pose = pose_at(-0.9f, 0, 5);
  b.pose = pose_at(0.9f, 0, 5);
  register_flyer(w.get(), &a, 0, 1, 1);
  register_flyer(w.get(), &b, 0, 1, 2);
  b.velocity_record[0] = -2;
  rb_step(w.get(), &a.body, &a.pose, a.index, 0.001f, COLL_MONSTER_SPHERE, nullptr, nullptr);
  EXPECT_NEAR(a.body.velocity.x, -1.8f, 1e-4f);

  // The monster-sphere exclude keeps those bodies out of the step.
  WorldPtr m(collworld_create());
  collworld_clear(m.get(), -1);
  Flyer f = {};
  rb_init(&f.body, 1, 0, 1, 0.8f, 0.4f, 1);
  f.pose = pose_at(0, 0, 5);
  f.body.velocity = {1, 0, 0};
  register_flyer(m.get(), &f, 0, 1, 1);
  BoundingVolume sphere;
  Vec3 origin = {0, 0, 0};
  coll_make_sphere(&sphere, &origin, 1);
  BodyPose mp = pose_at(1.5f, 0, 5);
  collworld_add_body(m.get(), &sphere, &mp, COLL_BODY | COLL_MONSTER_SPHERE, collider_id(COLLIDER_MONSTER, 0), 0);
  std::vector<Contact> contacts;
  rb_step(m.get(), &f.body, &f.pose, f.index, 0.01f, COLL_MONSTER_SPHERE, record_contact, &contacts);
  EXPECT_TRUE(contacts.empty());
  rb_step_excluding(m.get(), &f.body, &f.pose, f.index, 0.01f, record_contact, &contacts);
  EXPECT_EQ(contacts.size(), 1u);
}

// An owner about to fill a record with another object releases the body that points into it:
// the entry stays, as an immovable body of its shape, and a body stepped into it bounces off
// without reaching the record. A release naming another owner, second id or entry does nothing.
TEST(RigidBody, AReleasedBodyIsImmovableAndLeavesItsRecord) {
  WorldPtr w(collworld_create());
  Flyer a, b;
  closing_pair(w.get(), &a, &b);
  const CollisionBody* e = &w->bodies[b.index];
  collworld_release_body(w.get(), b.index, collider_id(COLLIDER_STREET, 3), 0);
  collworld_release_body(w.get(), b.index, collider_id(COLLIDER_STREET, 2), 1);
  collworld_release_body(w.get(), a.index, collider_id(COLLIDER_STREET, 2), 0);
  collworld_release_body(w.get(), 2, collider_id(COLLIDER_STREET, 2), 0);
  collworld_release_body(nullptr, b.index, collider_id(COLLIDER_STREET, 2), 0);
  EXPECT_EQ(e->rigid_body, &b.body);
  collworld_release_body(w.get(), b.index, collider_id(COLLIDER_STREET, 2), 0);
  EXPECT_EQ(e->rigid_body, nullptr);
  EXPECT_EQ(e->live_pose, &e->pose);
  EXPECT_EQ(e->velocity, nullptr);
  Flyer other;
  std::memset(&other, 0, sizeof other);
  std::memset(&b.body, 0, sizeof b.body);  // the record now holds another object
  std::memset(&b.pose, 0, sizeof b.pose);
  std::memset(b.velocity_record, 0, sizeof b.velocity_record);
  std::vector<Contact> contacts;
  rb_step(w.get(), &a.body, &a.pose, a.index, 0.001f, COLL_MONSTER_SPHERE, record_contact, &contacts);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].other, b.index);
  EXPECT_NEAR(a.body.velocity.x, -0.8f, 1e-4f);  // 1.8 x the closing speed, as off a wall
  EXPECT_NEAR(a.pose.position.x, -0.899f, 1e-6f);
  EXPECT_EQ(std::memcmp(&b.body, &other.body, sizeof b.body), 0);
  EXPECT_EQ(std::memcmp(&b.pose, &other.pose, sizeof b.pose), 0);
  EXPECT_EQ(std::memcmp(b.velocity_record, other.velocity_record, sizeof b.velocity_record), 0);
  EXPECT_FLOAT_EQ(e->pose.position.x, 0.9f);
}

// An object at rest is blended once and kept; whatever the calls, the kept answer is the
// fresh one bit for bit.
TEST(RigidBody, KeptBlendOfAnObjectAtRestIsTheFreshOne) {
  Mat4 rest, moved;
  mat4_from_z_rotation(&rest, 1, 2, 3, 30);
  for (int i = 0; i < 3; i++) rest.m[i] *= 1.5f;
  rest.m[13] = -0.0f;  // the factor's sign shows in this element
  mat4_from_z_rotation(&moved, 1.25f, 2, 3, 31);
  Mat4 nudged = rest;
  nudged.m[5] = std::nextafter(nudged.m[5], 2.0f);
  Mat4 shifted = rest;
  shifted.m[12] += 0.5f;
  Mat4 broken = rest;
  broken.m[0] = NAN;
  struct Call {
    const Mat4* a;
    const Mat4* b;
    float t;
    bool kept;  // answered from what was kept
  } calls[] = {
      {&rest, &rest, 0.0f, false},  {&rest, &rest, 0.0f, true},    {&rest, &rest, -0.0f, false},
      {&rest, &rest, -0.0f, true},  {&rest, &rest, 0.25f, false},  {&rest, &shifted, 0.25f, false},
      {&rest, &rest, 0.25f, true},  {&nudged, &nudged, 0.25f, false}, {&rest, &rest, 0.25f, false},
      {&broken, &broken, 0.5f, false}, {&broken, &broken, 0.5f, true}, {&moved, &rest, 0.5f, false},
  };
  PoseBlendKept kept{};
  for (size_t k = 0; k < sizeof calls / sizeof calls[0]; k++) {
    const Call& c = calls[k];
    Mat4 fresh, answer;
    pose_interpolate(&fresh, c.a, c.b, c.t);
    const PoseBlendKept before = kept;
    std::memset(&answer, 0x5A, sizeof answer);
    pose_interpolate_kept(&kept, &answer, c.a, c.b, c.t);
    EXPECT_EQ(std::memcmp(&answer, &fresh, sizeof fresh), 0) << k;
    EXPECT_EQ(std::memcmp(&before, &kept, sizeof kept) == 0, c.kept || c.a != c.b) << k;
  }
  // The kept answer also when the out matrix is the object's own.
  Mat4 own = rest, fresh;
  pose_interpolate(&fresh, &rest, &rest, 0.25f);
  pose_interpolate_kept(&kept, &own, &own, &own, 0.25f);
  EXPECT_EQ(std::memcmp(&own, &fresh, sizeof fresh), 0);
}

TEST(RigidBody, PoseMatrices) {
  Mat4 a, b, out;
  mat4_from_z_rotation(&a, 1, 2, 3, 30);
  mat4_from_z_rotation(&b, 5, 6, 7, 90);
  for (int i = 0; i < 3; i++) a.m[i] *= 2;   // a's X axis twice as long

  BodyPose p;
  pose_from_mat4(&p, &a);
  pose_to_mat4(&p, &out);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(out.m[i], a.m[i]) << i;

  pose_interpolate(&out, &a, &b, 0);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(out.m[i], a.m[i], 1e-5f) << "t = 0, element " << i;
  pose_interpolate(&out, &a, &b, 1);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(out.m[i], b.m[i], 1e-5f) << "t = 1, element " << i;
  pose_interpolate(&out, &a, &b, 0.5f);
  EXPECT_NEAR(out.m[12], 3, 1e-5f);
  EXPECT_NEAR(sqrtf(out.m[0] * out.m[0] + out.m[1] * out.m[1]), 1.5f, 1e-5f);
  // The X axis points along the blend of the two X axes.
  EXPECT_NEAR(atan2f(out.m[1], out.m[0]), atan2f(a.m[1] + b.m[1], a.m[0] + b.m[0]), 1e-5f);

  // A mirrored b makes the Z axis point down.
  Mat4 mirrored = b;
  for (int i = 8; i < 11; i++) mirrored.m[i] = -mirrored.m[i];
  pose_interpolate(&out, &a, &mirrored, 0);
  EXPECT_NEAR(out.m[10], -1, 1e-5f);
  // A blend whose X axis vanishes gives b.
  Mat4 opposite = a;
  for (int i = 0; i < 3; i++) opposite.m[i] = -a.m[i];
  pose_interpolate(&out, &a, &opposite, 0.5f);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(out.m[i], opposite.m[i]) << i;
}

// Each body constant at every hostile number is read held (no number as its default), and a body
// made of them, thrown and spun against the ground, keeps a position and a speed of numbers.
TEST(RigidBody, HostileConstantsAreReadHeldAndFlyFinite) {
  struct Key {
    const char* name;
    float RbNumbers::*field;
    float fallback, lo, hi;
  };
  // Restitution within [0, 1], mass and friction never below 0, all within a million.
  const Key keys[] = {
      {"Gravity", &RbNumbers::gravity, RB_DEFAULT_GRAVITY, -1e6f, 1e6f},
      {"Mass", &RbNumbers::mass, RB_DEFAULT_MASS, 0.0f, 1e6f},
      {"Restitution", &RbNumbers::restitution, RB_DEFAULT_RESTITUTION, 0.0f, 1.0f},
      {"SlidingFriction", &RbNumbers::sliding_friction, RB_DEFAULT_SLIDING_FRICTION, 0.0f, 1e6f},
      {"InertiaSolidity", &RbNumbers::inertia_solidity, RB_DEFAULT_INERTIA_SOLIDITY, -1e6f, 1e6f},
  };
  struct Source {
    const char* key;
    float value;
  };
  for (const Key& k : keys)
    for (float v : HOSTILE_FLOATS) {
      SCOPED_TRACE(std::string(k.name) + " " + std::to_string(v));
      const Source source{k.name, v};
      const RbNumbers n = rb_read_numbers([](const void* object, const char* key, float fallback, float, float) {
        const Source* s = (const Source*)object;
        return std::strcmp(key, s->key) == 0 ? s->value : fallback;
      }, &source);
      const float got = n.*k.field;
      EXPECT_GE(got, k.lo);
      EXPECT_LE(got, k.hi);
      if (std::isnan(v)) {
        EXPECT_EQ(got, k.fallback);
      }
      RigidBody b;
      rb_init_numbers(&b, 1.0f, &n);
      b.velocity = {20, -5, 15};
      const Vec3 spin = {3, 1, 2};
      rb_set_velocity(&b, &spin);
      BodyPose p = pose_at(0, 0, 4);
      for (int step = 0; step < 300; step++) {
        rb_step(nullptr, &b, &p, -1, 1.0f / 30, COLL_MONSTER_SPHERE, nullptr, nullptr);
        ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z)) << step;
        ASSERT_TRUE(std::isfinite(speed(b)) && std::isfinite(b.spin_rate)) << step;
      }
    }
}
