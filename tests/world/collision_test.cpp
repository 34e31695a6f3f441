// The collision world: table capacities, the queries and their tie rules, the rows' side codes,
// the region lookups, and the push of a moving monster out of objects, rows and walk bounds.
#include "world/collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "world/collision_cull.h"

namespace {

// Worlds come from collworld_create and have to go back through collworld_destroy, so the
// unique_ptr needs this in place of plain delete. An ASSERT that returns early from a test then
// still releases its world.
struct WorldDeleter {
  void operator()(CollisionWorld* w) const { collworld_destroy(w); }
};
using WorldPtr = std::unique_ptr<CollisionWorld, WorldDeleter>;

// The clear comes straight after creation so that a test begins with empty tables and indices
// counted from 0. Passing -1 leaves the back line to be worked out by collworld_finish; a value
// such as 14.5 would be kept as given.
WorldPtr make_world() {
  WorldPtr w(collworld_create());
  collworld_clear(w.get(), -1);
  return w;
}

// Unit axes first, then the position at the origin. add_sphere copies it and sets only the
// position, so a sphere's frame is the world's own.
const BodyPose IDENTITY = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// The volume is centred on the body's own origin, so the pose position is also the sphere's centre
// in the world. Owner and second id are fixed, and the collworld_body_valid checks name exactly
// these two. Returns the body's index, or -1 once the table is full.
int32_t add_sphere(CollisionWorld* w, Vec3 at, float r, uint32_t mask = COLL_BODY) {
  BoundingVolume v;
  Vec3 origin = {0, 0, 0};
  coll_make_sphere(&v, &origin, r);
  BodyPose p = IDENTITY;
  p.position = at;
  return collworld_add_body(w, &v, &p, mask, collider_id(COLLIDER_PERSON, 1), 0);
}

// The corners are in the body's frame: the box is turned by yaw degrees about the vertical and
// then placed at the given point. With both defaults the corners are simply world coordinates.
int32_t add_box(CollisionWorld* w, Vec3 lo, Vec3 hi, uint32_t mask = COLL_BODY, float yaw = 0,
                Vec3 at = {0, 0, 0}) {
  BoundingVolume v;
  coll_make_box(&v, &lo, &hi);
  BodyPose p;
  pose_from_yaw(&p, yaw, &at);
  return collworld_add_body(w, &v, &p, mask, collider_id(COLLIDER_STREET, 2), 0);
}

// The floor is fixed at z = 0. The owner is built from region_count as it stands before the call,
// so it carries the index the new region will get. Side codes stay SIDE_FREE until
// collworld_finish has been called.
int32_t add_region(CollisionWorld* w, float x0, float x1, float y0, float y1, float top, int back = 0,
                   int state = 1, int sinking = 0) {
  const float lo[3] = {x0, y0, 0}, hi[3] = {x1, y1, top};
  return collworld_add_block(w, lo, hi, back, state, sinking, collider_id(COLLIDER_BUILDING, w->region_count));
}

void expect_vec(Vec3 v, float x, float y, float z, const char* what, float tol = 1e-4f) {
  EXPECT_NEAR(v.x, x, tol) << what;
  EXPECT_NEAR(v.y, y, tol) << what;
  EXPECT_NEAR(v.z, z, tol) << what;
}

// The probe starts zeroed, so yaw, offsets, velocities, flags and any given region are off unless
// a test sets them. The expected positions of the row and roof cases are worked out from the
// default radius of 3, for example 0.1 r = 0.3 at a free roof edge.
CollisionProbe probe_at(float x, float y, float z, int mode, float r = 3, float h = 4) {
  CollisionProbe p = {};
  p.x = x;
  p.y = y;
  p.z = z;
  p.mode = mode;
  p.radius = r;
  p.half_height = h;
  return p;
}

}  // namespace

TEST(CollisionWorld, TablesRefuseBeyondTheirCapacity) {
  WorldPtr w = make_world();
  // Each add must return the next index, so one early refusal or skipped slot stops the test here
  // and doesn't spoil the capacity checks that follow.
  for (int i = 0; i < COLLWORLD_MAX_BODIES; i++) ASSERT_EQ(add_sphere(w.get(), {(float)i, 0, 0}, 1), i);
  EXPECT_EQ(add_sphere(w.get(), {0, 0, 0}, 1), -1);
  EXPECT_EQ(w->body_count, COLLWORLD_MAX_BODIES);
  // A region still registers with a full body table, without its box body.
  EXPECT_EQ(add_region(w.get(), 0, 10, 0, 10, 12), 0);
  // The region keeps -1 as its body index when no box body could be made, so code that goes from a
  // region to its body has to test for that first.
  EXPECT_EQ(w->regions[0].body, -1);
  EXPECT_EQ(w->body_count, COLLWORLD_MAX_BODIES);

  collworld_clear(w.get(), -1);
  // The regions are 3 wide at a spacing of 4, and the default row is the front one. A region past
  // the row's capacity still gets its index in the region table.
  for (int i = 0; i < COLLWORLD_MAX_REGIONS; i++) ASSERT_EQ(add_region(w.get(), i * 4.0f, i * 4.0f + 3, 0, 10, 9), i);
  EXPECT_EQ(add_region(w.get(), 200, 210, 0, 10, 9), -1);
  EXPECT_EQ(w->region_count, COLLWORLD_MAX_REGIONS);
  // Each row list keeps 16; the rest exist but belong to no row.
  EXPECT_EQ(w->front_count, COLLWORLD_MAX_ROW);
  // What does not fit in the front row is not moved over to the back row.
  EXPECT_EQ(w->back_count, 0);
}

TEST(CollisionWorld, RegionBodyAndBodyBookkeeping) {
  WorldPtr w = make_world();
  // The region spans x 10 to 30, y 0 to 10 and z 0 to 12. Its body therefore stands at (20, 5, 0)
  // with the volume's centre 6 above it and half extents of (10, 5, 6).
  int32_t r = add_region(w.get(), 10, 30, 0, 10, 12, 1, 2, 1);
  const BlockRegion& reg = w->regions[r];
  EXPECT_EQ(reg.row, 1);
  EXPECT_EQ(reg.state, 2);
  EXPECT_EQ(reg.sinking, 1);
  EXPECT_EQ(reg.side_left, SIDE_FREE);
  ASSERT_EQ(reg.body, 0);
  const CollisionBody& b = w->bodies[0];
  EXPECT_EQ(b.mask, 0x2004u);
  EXPECT_EQ(b.second_id, -1);
  EXPECT_EQ(b.region, 0);
  EXPECT_EQ(b.owner, collider_id(COLLIDER_BUILDING, 0));
  expect_vec(b.pose.position, 20, 5, 0, "region body at its middle on the ground");
  expect_vec(b.volume.centre, 0, 0, 6, "spanning min z to max z");
  expect_vec(b.volume.half_extents, 10, 5, 6, "half the region's size");

  int32_t s = add_sphere(w.get(), {0, 0, 0}, 1);
  // Only a body made for a region refers back to one; a body added directly holds -1 here.
  EXPECT_EQ(w->bodies[s].region, -1);
  // The index comes back only when it lies in the table and both the owner and the second id
  // match. The calls below break one condition at a time: another owner, another second id, an
  // index just past the end, and no world at all.
  EXPECT_EQ(collworld_body_valid(w.get(), s, collider_id(COLLIDER_PERSON, 1), 0), s);
  EXPECT_EQ(collworld_body_valid(w.get(), s, collider_id(COLLIDER_PERSON, 2), 0), -1);
  EXPECT_EQ(collworld_body_valid(w.get(), s, collider_id(COLLIDER_PERSON, 1), 1), -1);
  EXPECT_EQ(collworld_body_valid(w.get(), s + 1, collider_id(COLLIDER_PERSON, 1), 0), -1);
  EXPECT_EQ(collworld_body_valid(nullptr, 0, 0, 0), -1);

  float vel[3] = {1, 2, 3};
  // With null passed for the pose, live_pose points at the pose inside the body itself. The
  // velocity is kept as a pointer and not copied, so the caller's array has to outlive its use by
  // the world.
  collworld_set_body_user(w.get(), s, nullptr, nullptr, vel);
  EXPECT_EQ(w->bodies[s].live_pose, &w->bodies[s].pose);
  EXPECT_EQ(w->bodies[s].velocity, vel);
  collworld_set_body_user(w.get(), 5, nullptr, nullptr, vel);   // outside the table: ignored
  collworld_set_body_user(w.get(), -1, nullptr, nullptr, vel);
  EXPECT_EQ(w->body_count, 2);
  // 0x1234567 needs 25 bits, more than the index field holds: bit 24 is dropped and 0x234567 comes
  // back. The surplus bit must not spill into the kind.
  EXPECT_EQ(collider_kind(collider_id(COLLIDER_AI, 0x1234567)), COLLIDER_AI);
  EXPECT_EQ(collider_index(collider_id(COLLIDER_AI, 0x1234567)), 0x234567);
}

TEST(CollisionWorld, VolumesFromProperties) {
  const float box_a[6] = {-1, -2, 0, 1, 2, 4};
  const float box_b[6] = {0, 0, 0, 2, 2, 2};
  const float model[6] = {-3, -3, 0, 3, 3, 1};
  const Vec3 centre = {1, 2, 3};
  struct Case {
    // Two property sets, A and B, compete for one volume, and what B gives replaces what A gave. A
    // radius of -1 means not given, while 0 is a real radius and still overrides a box. An
    // automatic box needs the model's box and otherwise falls through to the fallback sphere.
    const char* what;
    const Vec3* centre;
    const float *a, *b;
    float ra, rb;
    int auto_a, auto_b;
    const float* model;
    int kind;
    float radius;      // sphere radius, or box half-diagonal
    Vec3 at;           // volume centre
  } cases[] = {
      {"box A", &centre, box_a, nullptr, -1, -1, 0, 0, nullptr, BOUND_BOX, sqrtf(1 + 4 + 4), {0, 0, 2}},
      {"radius A at the centre", &centre, nullptr, nullptr, 2, -1, 0, 0, nullptr, BOUND_SPHERE, 2, centre},
      {"B's box overwrites A's radius", &centre, nullptr, box_b, 2, -1, 0, 0, nullptr, BOUND_BOX, sqrtf(3), {1, 1, 1}},
      {"B's radius 0 overwrites A's box", nullptr, box_a, nullptr, -1, 0, 0, 0, nullptr, BOUND_SPHERE, 0, {0, 0, 0}},
      {"auto box from the model", &centre, nullptr, nullptr, -1, -1, 1, 0, model, BOUND_BOX, sqrtf(9 + 9 + 0.25f), {0, 0, 0.5f}},
      {"auto box without a model box", &centre, nullptr, nullptr, -1, -1, 1, 1, nullptr, BOUND_SPHERE, 7, centre},
      {"nothing: fallback at the centre", &centre, nullptr, nullptr, -1, -1, 0, 0, model, BOUND_SPHERE, 7, centre},
      {"nothing and no centre", nullptr, nullptr, nullptr, -1, -1, 0, 0, nullptr, BOUND_SPHERE, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    BoundingVolume v;
    // The 7 is the fallback radius, used only when there is a centre to put it at. Without a
    // centre the result is a sphere of radius 1 at the origin.
    coll_volume_from_props(&v, c.centre, 7, c.a, c.ra, c.auto_a, c.b, c.rb, c.auto_b, c.model);
    EXPECT_EQ(v.kind, c.kind) << c.what;
    EXPECT_NEAR(v.radius, c.radius, 1e-5f) << c.what;
    expect_vec(v.centre, c.at.x, c.at.y, c.at.z, c.what);
    if (c.kind == BOUND_SPHERE) {
      EXPECT_NEAR(coll_volume_radius(&v), c.radius, 1e-5f) << c.what;
    }
  }

  // A box turns into the sphere that fits its nearer half about the origin.
  BoundingVolume v;
  Vec3 lo = {-1, -1, 0}, hi = {1, 1, 4};
  // The box is 2 by 2 by 4 with its z starting at 0. The expected radius 0.7071 is half the length
  // of (1, 1, 0), and the corner's x comes to 0.5, which is half the box's and not the sphere's
  // radius.
  coll_make_box(&v, &lo, &hi);
  coll_box_to_sphere(&v);
  EXPECT_EQ(v.kind, BOUND_SPHERE);
  EXPECT_NEAR(v.radius, 0.5f * sqrtf(2), 1e-5f);
  expect_vec(v.centre, 0, 0, 0, "centred on the origin");
  EXPECT_NEAR(v.max_corner.x, 0.5f, 1e-5f);
  Vec3 origin = {0, 0, 0};
  coll_make_sphere(&v, &origin, 2.5f);
  // A volume that is already a sphere passes through with its radius unchanged.
  coll_box_to_sphere(&v);
  EXPECT_FLOAT_EQ(v.radius, 2.5f);
}

TEST(CollisionWorld, QueryTieRules) {
  WorldPtr w = make_world();
  // Three spheres share one place and differ only in their masks, so a changed count in a case can
  // come only from the mask rules or from max, never from the geometry.
  add_sphere(w.get(), {0, 0, 0}, 1);
  add_sphere(w.get(), {0, 0, 0}, 1, COLL_BODY | COLL_MONSTER_SPHERE);
  add_sphere(w.get(), {0, 0, 0}, 1, PushOutMonsters | COLL_BODY);
  int32_t out[8];
  // The sphere test is strict. At x = 2 the reach is 1 + 1 = 2 and the squared distance 4 is not
  // below 4, so nothing is listed; at 1.999 it is about 3.996 and all three are.
  struct SphereCase {
    const char* what;
    float x, r;
    uint32_t include, exclude;
    int32_t max, count;
  } spheres[] = {
      {"exactly touching is not listed", 2, 1, COLL_ALL, 0, 8, 0},
      {"just overlapping is listed", 1.999f, 1, COLL_ALL, 0, 8, 3},
      {"exclude drops monster spheres", 1.5f, 1, COLL_ALL, COLL_MONSTER_SPHERE, 8, 2},
      {"include selects by a common bit", 1.5f, 1, PushOutMonsters, 0, 8, 1},
      {"stops at max", 0, 1, COLL_ALL, 0, 2, 2},
  };
  for (const SphereCase& c : spheres) {
    Vec3 at = {c.x, 0, 0};
    EXPECT_EQ(collworld_query_sphere(w.get(), &at, c.r, c.include, c.exclude, out, c.max), c.count) << c.what;
  }
  Vec3 lo = {0, 0, 0}, hi = {0, 0, 0};
  Vec3 far = {50, 0, 0};
  EXPECT_EQ(collworld_query_sphere(w.get(), &far, 1, COLL_ALL, 0, out, 8), 0);

  // The box test compares extents axis by axis and lets equality through. In the diagonal case the
  // box's centre is 1.95 away on x and y with a half size of 1.05, and 1 + 1.05 covers that. The
  // nearest corner is really about 1.27 from the sphere's centre, so a listed body need not touch
  // the box.
  struct BoxCase {
    const char* what;
    Vec3 lo, hi;
    int32_t count;
  } boxes[] = {
      {"exactly touching is listed", {1, -1, -1}, {3, 1, 1}, 3},
      {"a hair away is not", {1.01f, -1, -1}, {3, 1, 1}, 0},
      {"diagonal gap passes the projection test", {0.9f, 0.9f, -1}, {3, 3, 1}, 3},
  };
  for (const BoxCase& c : boxes) {
    lo = c.lo;
    hi = c.hi;
    EXPECT_EQ(collworld_query_box(w.get(), &lo, &hi, COLL_ALL, 0, out, 8), c.count) << c.what;
  }
  // A box body turned by 45 degrees reaches further along the world axes.
  WorldPtr t = make_world();
  // Turned by 45 degrees, the box reaches sqrt(2) = 1.414 along x instead of 1. A query box
  // starting at 1.3 meets it and one starting at 1.5 does not.
  add_box(t.get(), {-1, -1, -1}, {1, 1, 1}, COLL_BODY, 45);
  lo = {1.3f, -0.2f, -1};
  hi = {3, 0.2f, 1};
  EXPECT_EQ(collworld_query_box(t.get(), &lo, &hi, COLL_ALL, 0, out, 8), 1);
  lo.x = 1.5f;
  EXPECT_EQ(collworld_query_box(t.get(), &lo, &hi, COLL_ALL, 0, out, 8), 0);
}

TEST(CollisionWorld, RaycastCases) {
  struct Body {
    int sphere;      // 1 sphere (lo = centre, hi.x = radius), 0 box
    Vec3 lo, hi;
    uint32_t mask;
  };
  // Distances count in lengths of the direction, which need not be a unit vector: from (-5, -5, 0)
  // along (1, 1, 0) the corner at (-1, -1) is at 4. The ground is the plane z = 0 and is tried
  // before the bodies, which is why a first-hit search stops at it at 10 although a sphere waits
  // at 4.
  struct Case {
    const char* what;
    Body bodies[2];
    int body_count;
    Vec3 origin, direction;
    float max;
    uint32_t exclude;
    int first_hit;
    // An origin inside a box hits at distance 0 with the normal of the nearest face. From (-0.5,
    // 0, 0) in half sizes (2, 3, 4) the faces are 1.5, 3 and 4 away, so the answer is -x. From (1,
    // 2, 3) all three are 1 away and z wins.
    int hit;
    float t;
    Vec3 normal;
    // -1 stands for the ground as well as for no hit, so only the return value tells the two
    // apart. With equal distances the later body replaces the earlier one, because a body exactly
    // at the current limit still counts; a first-hit search has already stopped by then.
    int32_t body;
  } cases[] = {
      {"straight down to the ground", {}, 0, {3, 4, 10}, {0, 0, -1}, 100, 0, 0, 1, 10, {0, 0, 1}, -1},
      {"ground beyond the max distance", {}, 0, {3, 4, 10}, {0, 0, -1}, 9, 0, 0, 0, 0, {0, 0, 0}, -1},
      {"from z = 0 the ground is not hit", {}, 0, {3, 4, 0}, {0, 0, -1}, 100, 0, 0, 0, 0, {0, 0, 0}, -1},
      {"too shallow for the ground", {}, 0, {0, 0, 1}, {1, 0, -0.0009f}, 1e6f, 0, 0, 0, 0, {0, 0, 0}, -1},
      {"side of a box", {{0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}}, 1, {-5, 0, 0}, {1, 0, 0}, 100, 0, 0, 1, 4, {-1, 0, 0}, 0},
      {"box corner: x wins the tie", {{0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}}, 1, {-5, -5, 0}, {1, 1, 0}, 100, 0, 0, 1, 4, {-1, 0, 0}, 0},
      {"parallel to a slab and outside", {{0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}}, 1, {-5, 2, 0}, {1, 0, 0}, 100, 0, 0, 0, 0, {0, 0, 0}, -1},
      {"inside a box: x strictly nearest", {{0, {-2, -3, -4}, {2, 3, 4}, COLL_BODY}}, 1, {-0.5f, 0, 0}, {0, 1, 0}, 100, 0, 0, 1, 0, {-1, 0, 0}, 0},
      {"inside a box: ties go to z", {{0, {-2, -3, -4}, {2, 3, 4}, COLL_BODY}}, 1, {1, 2, 3}, {0, 1, 0}, 100, 0, 0, 1, 0, {0, 0, 1}, 0},
      {"inside a box: y and z tied go to z", {{0, {-2, -3, -4}, {2, 3, 4}, COLL_BODY}}, 1, {0, -2.5f, 3.5f}, {1, 0, 0}, 100, 0, 0, 1, 0, {0, 0, 1}, 0},
      {"slanting past a box's corner", {{0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}}, 1, {-5, -2.5f, 0}, {1, 1, 0}, 100, 0, 0, 0, 0, {0, 0, 0}, -1},
      {"box behind the origin", {{0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}}, 1, {5, 0, 0}, {1, 0, 0}, 100, 0, 0, 0, 0, {0, 0, 0}, -1},
      {"sphere above the ground", {{1, {0, 0, 5}, {1, 0, 0}, COLL_BODY}}, 1, {0, 0, 10}, {0, 0, -1}, 100, 0, 0, 1, 4, {0, 0, 1}, 0},
      {"first hit ends at the ground", {{1, {0, 0, 5}, {1, 0, 0}, COLL_BODY}}, 1, {0, 0, 10}, {0, 0, -1}, 100, 0, 1, 1, 10, {0, 0, 1}, -1},
      {"inside a sphere", {{1, {0, 0, 5}, {2, 0, 0}, COLL_BODY}}, 1, {0, 1, 5}, {1, 0, 0}, 100, 0, 0, 1, 0, {0, 1, 0}, 0},
      {"excluded body is passed", {{1, {0, 0, 5}, {1, 0, 0}, COLL_BODY | COLL_MONSTER_SPHERE}}, 1, {0, 0, 10}, {0, 0, -1}, 100, COLL_MONSTER_SPHERE, 0, 1, 10, {0, 0, 1}, -1},
      {"equal distance: the later body wins",
       {{0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}, {0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}}, 2, {-5, 0, 0}, {1, 0, 0}, 100, 0, 0, 1, 4, {-1, 0, 0}, 1},
      {"equal distance, first hit: the earlier body",
       {{0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}, {0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}}, 2, {-5, 0, 0}, {1, 0, 0}, 100, 0, 1, 1, 4, {-1, 0, 0}, 0},
      {"nearer later body replaces",
       {{0, {2, -1, -1}, {4, 1, 1}, COLL_BODY}, {0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}}, 2, {-5, 0, 0}, {1, 0, 0}, 100, 0, 0, 1, 4, {-1, 0, 0}, 1},
      {"nearer earlier body stays",
       {{0, {-1, -1, -1}, {1, 1, 1}, COLL_BODY}, {0, {2, -1, -1}, {4, 1, 1}, COLL_BODY}}, 2, {-5, 0, 0}, {1, 0, 0}, 100, 0, 0, 1, 4, {-1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    WorldPtr w = make_world();
    for (int i = 0; i < c.body_count; i++) {
      const Body& b = c.bodies[i];
      if (b.sphere) add_sphere(w.get(), b.lo, b.hi.x, b.mask);
      else add_box(w.get(), b.lo, b.hi, b.mask);
    }
    RayHit hit;
    int got = collworld_raycast(w.get(), &c.origin, &c.direction, c.max, COLL_ALL, c.exclude, c.first_hit, &hit);
    EXPECT_EQ(got, c.hit) << c.what;
    // Checked before the miss is skipped, since the body must read -1 after a miss too. The other
    // fields of the hit are compared only after a hit.
    EXPECT_EQ(hit.body, c.body) << c.what;
    if (!got) continue;
    EXPECT_NEAR(hit.distance, c.t, 1e-5f) << c.what;
    expect_vec(hit.normal, c.normal.x, c.normal.y, c.normal.z, c.what);
    expect_vec(hit.point, c.origin.x + c.direction.x * c.t, c.origin.y + c.direction.y * c.t,
               c.origin.z + c.direction.z * c.t, c.what);
  }
  // A turned body: the normal comes back in world terms.
  WorldPtr w = make_world();
  // A quarter turn brings the half size of 2 along x, so the near face stands at 10 - 2 = 8. An
  // unturned box would be hit at 9.
  add_box(w.get(), {-1, -2, 0}, {1, 2, 2}, COLL_BODY, 90, {10, 0, 0});
  Vec3 o = {0, 0, 1}, d = {1, 0, 0};
  RayHit hit;
  ASSERT_EQ(collworld_raycast(w.get(), &o, &d, 100, COLL_ALL, 0, 0, &hit), 1);
  EXPECT_NEAR(hit.distance, 8, 1e-4f);
  expect_vec(hit.normal, -1, 0, 0, "turned box");
}

// The ray against one body and the quick sphere miss answer as the plain forms do: every slab
// worked out before the reach is compared, and every axis of the box before the miss is said.
namespace plain {

// Slab test in the body's frame. Each axis gives the stretch of the ray between two faces, and the
// ray hits when the latest entry comes no later than the earliest exit. Returns 0 for a miss, 1
// for a hit with both outputs written, and 2 for an origin inside the box; the outputs are
// untouched unless it returns 1.
int box_ray(const CollisionBody* b, Vec3 origin, Vec3 direction, float max_distance, float* out_t, Vec3* out_n) {
  const BodyPose& p = b->pose;
  // Taking off the volume's centre after the change of frame puts the box symmetrically about
  // zero, so each slab is just -e to e.
  const Vec3 o = vec3_sub(vec3_in_frame(vec3_sub(origin, p.position), p.x_axis, p.y_axis, p.z_axis), b->volume.centre);
  const Vec3 d = vec3_in_frame(direction, p.x_axis, p.y_axis, p.z_axis);
  const Vec3& e = b->volume.half_extents;
  if (fabsf(o.x) <= e.x && fabsf(o.y) <= e.y && fabsf(o.z) <= e.z) return 2;  // inside: not the slabs' answer
  float entry = -INFINITY, exit = INFINITY;
  int entry_axis = -1;
  for (int i = 0; i < 3; i++) {
    const float oi = vec3_get(o, i), di = vec3_get(d, i), ei = vec3_get(e, i);
    // A ray nearly parallel to a slab would divide by almost zero. It either runs outside that
    // slab and misses, or runs within it and the axis sets no bound at all.
    if (fabsf(di) < 1e-12f) {
      if (oi < -ei || oi > ei) return 0;
      continue;
    }
    // With o = -5, d = 1 and e = 1 these are 4 and 6. A negative direction swaps their order,
    // hence the sorting into near and far.
    const float t0 = (-ei - oi) / di, t1 = (ei - oi) / di;
    const float t_near = t0 < t1 ? t0 : t1, t_far = t0 > t1 ? t0 : t1;
    // The strict comparison leaves a tie with the earlier axis, so a ray straight into a vertical
    // edge reports x before y.
    if (t_near > entry) {
      entry = t_near;
      entry_axis = i;
    }
    if (t_far < exit) exit = t_far;
  }
  // An entry equal to the reach is still a hit. A NaN reach makes its comparison false and so
  // rejects nothing, while a reach of -1 rejects each entry the other tests let through.
  if (entry_axis < 0 || entry < 0 || entry > max_distance || entry > exit) return 0;
  Vec3 n = {0, 0, 0};
  // The normal opposes the ray along the axis it entered by. It is set in the body's frame and
  // turned into the world's afterwards.
  vec3_set(&n, entry_axis, vec3_get(d, entry_axis) > 0 ? -1.0f : 1.0f);
  *out_t = entry;
  *out_n = vec3_from_frame(n, p.x_axis, p.y_axis, p.z_axis);
  return 1;
}

// Looks for a gap along each of the box's own axes, and touching is not a gap. False does not mean
// contact: with half sizes of 1 and r = 1, a centre at (1.9, 1.9, 0) passes both axes although the
// nearest edge is about 1.27 away.
bool sphere_misses_box(const CollisionBody* b, Vec3 c, float r) {
  const BodyPose& p = b->pose;
  const Vec3 s = vec3_sub(vec3_in_frame(vec3_sub(c, p.position), p.x_axis, p.y_axis, p.z_axis), b->volume.centre);
  const Vec3& e = b->volume.half_extents;
  return fabsf(s.x) > r + e.x || fabsf(s.y) > r + e.y || fabsf(s.z) > r + e.z;
}

}  // namespace plain

TEST(CollisionWorld, BodyRayAndSphereMissMatchThePlainForms) {
  uint32_t state = 12345u;
  auto next = [&](float lo, float hi) {
    // The fixed seed gives the same sequence on each run. The shift leaves 24 bits, which a float
    // holds exactly, and dividing by 2^24 gives a fraction below 1.
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * (float)(state >> 8) / 16777216.0f;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  int hits = 0, reach_cases = 0, misses = 0;
  for (int round = 0; round < 4000; round++) {
    CollisionBody b{};
    // The low corner is at most 0 and the high corner at least 0.1 on each axis, so no box comes
    // out empty or inside out.
    const Vec3 lo = {next(-3, 0), next(-3, 0), next(-1, 0)}, hi = {next(0.1f, 3), next(0.1f, 3), next(0.1f, 2)};
    coll_make_box(&b.volume, &lo, &hi);
    const Vec3 at = {next(-5, 5), next(-5, 5), next(0, 3)};
    // Turned bodies, a scaled one, and level ones where the local direction has exact zeros.
    pose_from_yaw(&b.pose, round % 4 == 3 ? 0.0f : next(0, 360), &at);
    if (round % 7 == 0) b.pose.y_axis = vec3_scale(b.pose.y_axis, 0.6f);
    const Vec3 o = {next(-12, 12), next(-12, 12), next(-4, 8)};
    // Level bodies get a ray along x, y or z in turn, so two of the local components are exact
    // zeros and the parallel-slab branch is reached.
    Vec3 d = round % 4 == 3 ? vec3((float)(round % 3 == 0), (float)(round % 3 == 1), (float)(round % 3 == 2))
                            : vec3(next(-1, 1), next(-1, 1), next(-1, 1));
    // Aims at a point within 1 of the body's position in x and y. Random directions from up to 12
    // away would mostly go past, and the hit count below needs enough real hits.
    if (round % 4 != 3 && round % 5 == 0) d = vec3_sub(vec3_add(at, vec3(next(-1, 1), next(-1, 1), 0)), o);
    // A short and a longer reach, then the values where a reordered comparison would show:
    // negative, endless and not a number.
    const float limits[] = {next(0, 3), next(0, 30), -1.0f, INFINITY, nan};
    for (float limit : limits) {
      float want_t = 0, got_t = 0;
      Vec3 want_n{}, got_n{};
      const int want = plain::box_ray(&b, o, d, limit, &want_t, &want_n);
      // Whether the origin lies inside does not depend on the reach, so the remaining limits are
      // dropped along with this one.
      if (want == 2) break;
      const int got = coll_body_ray(&b, &o, &d, limit, &got_t, &got_n);
      ASSERT_EQ(got, want) << "round " << round << " limit " << limit;
      if (!got) continue;
      hits++;
      // Comparing the bytes also tells -0 from +0, which an ordinary equality would let pass.
      EXPECT_EQ(std::memcmp(&got_t, &want_t, sizeof got_t), 0) << "round " << round;
      EXPECT_EQ(std::memcmp(&got_n, &want_n, sizeof got_n), 0) << "round " << round;
      // Exactly at the reach the ray still hits; just short of it, it does not.
      const float shorter = std::nextafter(want_t, -INFINITY);
      EXPECT_EQ(coll_body_ray(&b, &o, &d, want_t, &got_t, &got_n), 1) << "round " << round;
      EXPECT_EQ(coll_body_ray(&b, &o, &d, shorter, &got_t, &got_n), plain::box_ray(&b, o, d, shorter, &want_t, &want_n))
          << "round " << round;
      reach_cases++;
    }
    const float r = next(0, 2);
    const Vec3 c = vec3_add(at, vec3(next(-5, 5), next(-5, 5), next(-3, 3)));
    const bool want_miss = plain::sphere_misses_box(&b, c, r);
    EXPECT_EQ(coll_sphere_misses(&b.volume, &b.pose, &c, r), want_miss) << "round " << round;
    misses += want_miss;
  }
  // The rounds reach every answer.
  EXPECT_GT(hits, 500);
  // The floors guard against rounds that agree only because nothing happened. The upper bound on
  // misses does the same for the opposite answer: fewer than 3500 of 4000 means that over 500
  // spheres were not dismissed.
  EXPECT_GT(reach_cases, 500);
  EXPECT_GT(misses, 500);
  EXPECT_LT(misses, 3500);
}

TEST(CollisionWorld, ContactTestTieRules) {
  // The box is centred on the origin with half sizes e. For a centre inside, the depth is the way
  // to the nearest face plus the radius: 1 + 0.5 = 1.5 from the middle, 0.2 + 0.5 = 0.7 at z =
  // 0.8. Outside, it is the radius less the gap, and (1.8, 1.8, 0) leaves a gap of about 1.13,
  // beyond a radius of 1.
  struct Case {
    const char* what;
    Vec3 s, e;
    float r;
    int contact;
    Vec3 normal;
    float depth;
    Vec3 closest;
  } cases[] = {
      {"centre inside, all tied: x", {0, 0, 0}, {1, 1, 1}, 0.5f, 1, {1, 0, 0}, 1.5f, {0, 0, 0}},
      {"inside, x and y tied, negative x", {-0.2f, 0.2f, 0}, {1, 1, 1}, 0.5f, 1, {-1, 0, 0}, 1.3f, {-0.2f, 0.2f, 0}},
      {"inside, z nearest its face", {0, 0, 0.8f}, {1, 1, 1}, 0.5f, 1, {0, 0, 1}, 0.7f, {0, 0, 0.8f}},
      {"face region", {1.5f, 0, 0}, {1, 1, 1}, 1, 1, {1, 0, 0}, 0.5f, {1, 0, 0}},
      {"edge region", {1.5f, -1.5f, 0}, {1, 1, 1}, 1, 1, {0.70710678f, -0.70710678f, 0}, 1 - 0.70710678f, {1, -1, 0}},
      {"edge region out of reach", {1.8f, 1.8f, 0}, {1, 1, 1}, 1, 0, {}, 0, {}},
      {"beyond one axis", {2.1f, 0, 0}, {1, 1, 1}, 1, 0, {}, 0, {}},
  };
  for (const Case& c : cases) {
    Vec3 depth, normal, closest;
    int got = coll_sphere_box(&c.s, &c.e, c.r, &depth, &normal, &closest);
    ASSERT_EQ(got, c.contact) << c.what;
    if (!got) continue;
    expect_vec(normal, c.normal.x, c.normal.y, c.normal.z, c.what);
    // The depth comes back as a vector along the normal, not as a plain length.
    expect_vec(depth, c.normal.x * c.depth, c.normal.y * c.depth, c.normal.z * c.depth, c.what);
    expect_vec(closest, c.closest.x, c.closest.y, c.closest.z, c.what);
  }

  // Box body against an aligned box: least overlap, x before y before z.
  WorldPtr w = make_world();
  add_box(w.get(), {-1, -1, -1}, {1, 1, 1});
  add_sphere(w.get(), {0, 0, 0}, 1);
  // The overlap is 1 + 1 - 1.5 = 0.5 on x and on y and 2 on z, so x and y tie for the least and x
  // is taken.
  Vec3 centre = {1.5f, 1.5f, 0}, half = {1, 1, 1}, n, p, dv;
  ASSERT_EQ(coll_box_box(&w->bodies[0], &centre, &half, &n, &p, &dv), 1);
  expect_vec(n, 1, 0, 0, "x wins the tie");
  expect_vec(dv, 0.5f, 0, 0, "depth vector");
  expect_vec(p, 1, 1, 1, "corner towards the box");
  centre = {2.1f, 0, 0};
  EXPECT_EQ(coll_box_box(&w->bodies[0], &centre, &half, &n, &p, &dv), 0);
  // Sphere body: the normal points from the sphere towards the box.
  centre = {1.5f, 0, 0};
  ASSERT_EQ(coll_box_box(&w->bodies[1], &centre, &half, &n, &p, &dv), 1);
  expect_vec(n, 1, 0, 0, "sphere towards the box");
  expect_vec(dv, 0.5f, 0, 0, "sphere depth");
  expect_vec(p, 0.5f, 0, 0, "nearest box point");

  // Body against body: two boxes never touch, a box and a sphere do.
  WorldPtr pair = make_world();
  add_box(pair.get(), {-1, -1, -1}, {1, 1, 1});
  add_box(pair.get(), {0, -1, -1}, {2, 1, 1});
  add_sphere(pair.get(), {1.5f, 0, 0}, 1);
  float depth;
  // The two boxes share the stretch from 0 to 1 on x and still give no contact.
  EXPECT_EQ(coll_body_body(&pair->bodies[0], &pair->bodies[1], &n, &p, &depth), 0);
  // The box's face at x = 1 is 0.5 from the sphere's centre at 1.5, which leaves a depth of 0.5.
  // The normal runs from the second body towards the first, so swapping the arguments further down
  // flips its sign and keeps the depth.
  ASSERT_EQ(coll_body_body(&pair->bodies[0], &pair->bodies[2], &n, &p, &depth), 1);
  expect_vec(n, -1, 0, 0, "from the sphere towards the box");
  expect_vec(p, 0.5f, 0, 0, "sphere centre moved by its radius towards the box");
  EXPECT_NEAR(depth, 0.5f, 1e-5f);
  ASSERT_EQ(coll_body_body(&pair->bodies[2], &pair->bodies[0], &n, &p, &depth), 1);
  expect_vec(n, 1, 0, 0, "from the box towards the sphere");
  EXPECT_NEAR(depth, 0.5f, 1e-5f);
}

TEST(CollisionWorld, RowSideCodes) {
  // Region a runs from x = 0 to a_x1 and b starts at b_x0. Equal heights join when they touch, but
  // no longer at a gap of 1. With different heights only the lower one gets a code, up to a gap of
  // 2. A neighbour in state 0 or sinking counts as not there.
  struct Case {
    const char* what;
    float a_x1, b_x0, a_top, b_top;
    int b_state, b_sinking;
    int a_right, b_left;
  } cases[] = {
      {"equal heights touching", 10, 10, 12, 12, 1, 0, SIDE_JOINED, SIDE_JOINED},
      {"equal heights with a gap of 1", 10, 11, 12, 12, 1, 0, SIDE_FREE, SIDE_FREE},
      {"lower left, gap 2", 10, 12, 9, 12, 1, 0, SIDE_TALLER_NEIGHBOUR, SIDE_FREE},
      {"lower right, gap 1.5", 10, 11.5f, 12, 9, 3, 0, SIDE_FREE, SIDE_TALLER_NEIGHBOUR},
      {"lower right, overlapping", 10, 9, 12, 9, 1, 0, SIDE_FREE, SIDE_TALLER_NEIGHBOUR},
      {"different heights, gap 2.5", 10, 12.5f, 12, 9, 1, 0, SIDE_FREE, SIDE_FREE},
      {"rubble neighbour", 10, 10, 12, 12, 0, 0, SIDE_FREE, SIDE_FREE},
      {"sinking neighbour", 10, 10, 12, 9, 1, 1, SIDE_FREE, SIDE_FREE},
  };
  for (const Case& c : cases) {
    WorldPtr w = make_world();
    // Added right first: the row is sorted by centre x.
    int32_t b = add_region(w.get(), c.b_x0, c.b_x0 + 10, 0, 10, c.b_top, 0, c.b_state, c.b_sinking);
    int32_t a = add_region(w.get(), 0, c.a_x1, 0, 10, c.a_top);
    // This call sorts the rows and works out the side codes, so it has to follow the last region
    // added.
    collworld_finish(w.get());
    // The row holds region indices and not copies: a was added second but comes first by its
    // centre.
    EXPECT_EQ(w->front_row[0], a) << c.what;
    EXPECT_EQ(w->regions[a].side_right, c.a_right) << c.what;
    EXPECT_EQ(w->regions[b].side_left, c.b_left) << c.what;
    EXPECT_EQ(w->regions[a].side_left, SIDE_FREE) << c.what;
    EXPECT_EQ(w->regions[b].side_right, SIDE_FREE) << c.what;
  }
}

TEST(CollisionWorld, FrontAgainstBackAndBackLine) {
  // The front region covers x 0 to 10 and y 0 to 10 with its top at 12. Joining asks for equal
  // height and the same x range, so a shift of 2 is enough to prevent it. A taller one behind
  // counts even when shifted, but not with a gap of 0.5 or when the two meet only at a corner.
  struct Case {
    const char* what;
    float b_x0, b_x1, b_y0, b_top;
    int a_back, b_front;
  } cases[] = {
      {"same footprint and height join", 0, 10, 10, 12, SIDE_JOINED, SIDE_JOINED},
      {"lower back building", 0, 10, 10, 9, SIDE_FREE, SIDE_TALLER_NEIGHBOUR},
      {"taller back building", 2, 12, 10, 15, SIDE_TALLER_NEIGHBOUR, SIDE_FREE},
      {"shifted, equal height", 2, 12, 10, 12, SIDE_FREE, SIDE_FREE},
      {"not against the front row", 0, 10, 10.5f, 12, SIDE_FREE, SIDE_FREE},
      {"beside it, not behind", 10, 20, 10, 15, SIDE_FREE, SIDE_FREE},
  };
  for (const Case& c : cases) {
    WorldPtr w = make_world();
    int32_t a = add_region(w.get(), 0, 10, 0, 10, 12, 0);
    int32_t b = add_region(w.get(), c.b_x0, c.b_x1, c.b_y0, c.b_y0 + 10, c.b_top, 1);
    collworld_finish(w.get());
    EXPECT_EQ(w->regions[a].side_back, c.a_back) << c.what;
    EXPECT_EQ(w->regions[b].side_front, c.b_front) << c.what;
    // The back line was not given, so it is taken from the front edge of the back region.
    EXPECT_FLOAT_EQ(w->back_line, c.b_y0) << c.what;
  }
  // One forward walk: a back region passed over while looking for the first front region's
  // neighbour is not looked at again for the next.
  WorldPtr w = make_world();
  int32_t a1 = add_region(w.get(), 0, 10, 0, 10, 12, 0);
  int32_t a2 = add_region(w.get(), 20, 30, 0, 8, 12, 0);
  int32_t b1 = add_region(w.get(), 20, 30, 8, 18, 15, 1);
  collworld_finish(w.get());
  EXPECT_EQ(w->regions[a1].side_back, SIDE_FREE);
  // a2 and b1 share x 20 to 30 and meet at y = 8, and b1 is 3 taller. The code stays free only
  // because b1 was passed while handling a1.
  EXPECT_EQ(w->regions[a2].side_back, SIDE_FREE);
  EXPECT_EQ(w->regions[b1].side_front, SIDE_FREE);
  EXPECT_FLOAT_EQ(w->back_line, 8);

  WorldPtr empty = make_world();
  collworld_finish(empty.get());
  // Without a back region and without a given value the back line falls to 10.
  EXPECT_FLOAT_EQ(empty->back_line, 10);
  WorldPtr given = make_world();
  collworld_clear(given.get(), 14.5f);
  add_region(given.get(), 0, 10, 11, 20, 12, 1);
  collworld_finish(given.get());
  // A value given to the clear wins over the back region, which starts at y = 11 here.
  EXPECT_FLOAT_EQ(given->back_line, 14.5f);
}

TEST(CollisionWorld, RegionLookups) {
  WorldPtr w = make_world();
  add_region(w.get(), -20, -5, 0, 10, 12);   // 0
  add_region(w.get(), 5, 20, 0, 10, 12);     // 1
  add_region(w.get(), 30, 40, 0, 10, 30);    // 2
  collworld_finish(w.get());
  // The face number picks a side: 0 left, 1 right, 2 front, 5 roof. The point moves along that one
  // axis onto the face, and only from a distance of at most 5: x = 0 reaches the left face at 5, x
  // = -1 is 6 away and does not.
  struct FindCase {
    const char* what;
    Vec3 p;
    int face;
    int32_t region;
    Vec3 moved;
  } finds[] = {
      {"left face of the block to the right", {0, 2, 2}, 0, 1, {5, 2, 2}},
      {"too far from the face", {-1, 2, 2}, 0, -1, {}},
      {"right face of the block to the left", {0, 2, 2}, 1, 0, {-5, 2, 2}},
      {"front face from in front", {-10, -1, 2}, 2, 0, {-10, 0, 2}},
      {"roof from inside", {-10, 0.5f, 10}, 5, 0, {-10, 0.5f, 12}},
      {"above the roof has no face", {-10, 0.5f, 13}, 0, -1, {}},
      {"deep inside: the next block is used", {-10, 5, 2}, 0, -1, {}},
      {"faces 3 and 4 give none", {-10, 0.5f, 2}, 3, -1, {}},
      {"nothing in that direction", {-25, 2, 2}, 1, -1, {}},
  };
  for (const FindCase& c : finds) {
    Vec3 out = {};
    int32_t got = collworld_find_block(w.get(), &c.p, c.face, &out);
    EXPECT_EQ(got, c.region) << c.what;
    // The moved point is compared only when a region was found.
    if (got >= 0) expect_vec(out, c.moved.x, c.moved.y, c.moved.z, c.what);
  }

  struct NearCase {
    const char* what;
    Vec3 p;
    float dx, dy;
    int32_t best, current;
  } nears[] = {
      {"nearest to the right of the current block", {-10, 5, 0}, 1, 0, 1, 0},
      {"nearest to the left", {35, 5, 0}, -1, 0, 1, 2},
      {"no direction: the last containing region", {10, 5, 0}, 0, 0, 1, -1},
      {"from open ground", {0, 5, 0}, 1, 0, 1, -1},
      {"outside every footprint in y", {0, 15, 0}, 1, 0, -1, -1},
      {"in front, looking back", {10, -5, 0}, 0, 1, 1, -1},
  };
  for (const NearCase& c : nears) {
    // Starts at a value no region has, so a path that forgets to write the current region shows up
    // even where -1 is expected.
    int32_t current = 99;
    EXPECT_EQ(collworld_nearest_block(w.get(), &c.p, c.dx, c.dy, &current), c.best) << c.what;
    EXPECT_EQ(current, c.current) << c.what;
  }

  // The region under a probe point turned by the yaw, within 5 of the feet.
  CollisionProbe e = probe_at(0, 5, 10, 0);
  e.yaw = 90;
  e.offset_b = 10;   // lateral offset along (-sin, cos): x - 10
  // At a yaw of 90 the sideways direction is (-1, 0), so the offset of 10 moves the looked-up
  // point from x = 0 to x = -10, inside region 0. The probe itself stays over open ground.
  EXPECT_EQ(collworld_block_at(w.get(), &e), 0);
  e.z = 6.9f;
  // The roof is at 12, now 5.1 above the feet and just out of the range of 5.
  EXPECT_EQ(collworld_block_at(w.get(), &e), -1);
  e.z = 10;
  e.no_region_lookup = 1;
  EXPECT_EQ(collworld_block_at(w.get(), &e), -1);

  WorldPtr empty = make_world();
  Vec3 p = {0, 0, 0}, out;
  // The current region is optional: a null pointer is accepted for it.
  EXPECT_EQ(collworld_nearest_block(empty.get(), &p, 1, 0, nullptr), -1);
  EXPECT_EQ(collworld_find_block(empty.get(), &p, 5, &out), -1);
  EXPECT_EQ(collworld_roof_clamp(empty.get(), 0, &p, 1, 1, &out), -1);
}

TEST(CollisionWorld, PushOutOfObjects) {
  // The box's face is at x = 1 and the probe has a radius of 1, so a push moves it from 1.5 to
  // 2.0. Mode 5 is climbing. ignore_push_out holds off plain objects only: a trigger that also
  // pushes still moves the probe, and pushed_by_object stays 0 for it.
  struct Case {
    const char* what;
    uint32_t mask;
    int mode;
    int ignore;
    float x;
    int triggers, pushers, pushed_by_object;
  } cases[] = {
      {"object pushes", PushOutMonsters | COLL_BODY, 2, 0, 2.0f, 0, 1, 1},
      {"ignored push-out", PushOutMonsters | COLL_BODY, 2, 1, 1.5f, 0, 0, 0},
      {"trigger is listed only", COLL_TRIGGER | COLL_BODY, 2, 0, 1.5f, 1, 0, 0},
      {"pushing trigger", COLL_TRIGGER | PushOutMonsters | COLL_BODY, 2, 1, 2.0f, 1, 1, 0},
      {"climbing: only triggers, never pushed", COLL_TRIGGER | PushOutMonsters | COLL_BODY, 5, 0, 1.5f, 1, 0, 0},
      {"climbing past an object", PushOutMonsters | COLL_BODY, 5, 0, 1.5f, 0, 0, 0},
      {"not a push-out body", COLL_BODY, 2, 0, 1.5f, 0, 0, 0},
      {"monster spheres are left out", PushOutMonsters | COLL_MONSTER_SPHERE | COLL_BODY, 2, 0, 1.5f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    WorldPtr w = make_world();
    add_box(w.get(), {-1, -1, 0}, {1, 1, 4}, c.mask, 0, {0, -5, 0});
    collworld_finish(w.get());
    // At y = -5 the probe stands clear of rows and walk bounds, so whatever moves it is the
    // object.
    CollisionProbe p = probe_at(1.5f, -5, 0, c.mode, 1, 2);
    p.ignore_push_out = c.ignore;
    ProbeResult r;
    collworld_resolve_around(w.get(), &p, &r);
    EXPECT_NEAR(p.x, c.x, 1e-5f) << c.what;
    EXPECT_FLOAT_EQ(p.y, -5) << c.what;
    EXPECT_EQ(r.trigger_count, c.triggers) << c.what;
    EXPECT_EQ(r.pusher_count, c.pushers) << c.what;
    EXPECT_EQ(r.pushed_by_object, c.pushed_by_object) << c.what;
    EXPECT_EQ(r.row_clamped, 0) << c.what;
    if (c.triggers) {
      // The normal points from the trigger towards the probe, and it is filled in even where the
      // trigger does not push.
      EXPECT_NEAR(r.trigger_normals[0][0], 1, 1e-5f) << c.what;
    }
  }
}

TEST(CollisionWorld, RowsAndWalkBounds) {
  struct Region {
    float x0, x1, top;
  };
  // The probe's radius is 3. A gap of 4 is narrower than its width of 6 and acts as a closed wall,
  // while a gap of 10 lets it in. wide_gap raises the margin from 3 to 8, and twice 8 is more than
  // 10, so the same gap closes. The walk bounds lie at x = -55 and 55 and in front at y = -10.
  struct Case {
    const char* what;
    Region regions[2];
    int region_count;
    float x, y, z;
    int mode, wide_gap;
    float out_x, out_y;
    int clamped;
  } cases[] = {
      // k = y + r - y0 = 1: y0 - r - 0.001 (k + 1)
      {"no gap: pushed out in front", {{-50, 50, 12}}, 1, 0, -2, 0, 0, 0, 0, -3.002f, 1},
      {"narrow gap: cannot enter", {{-50, -2, 12}, {2, 50, 12}}, 2, 0, -2, 0, 1, 0, 0, -3.002f, 1},
      {"wide gap in front: no corner near", {{-50, -5, 12}, {5, 50, 12}}, 2, 0, -2, 0, 1, 0, 0, -2, 0},
      {"wide gap: the margin grows by 5", {{-50, -5, 12}, {5, 50, 12}}, 2, 0, -2, 0, 1, 1, 0, -3.002f, 1},
      {"inside a gap: off the left wall", {{-50, -5, 12}, {5, 50, 12}}, 2, -3, 2, 0, 1, 0, -1.998f, 2, 1},
      {"inside a gap: off the right wall", {{-50, -5, 12}, {5, 50, 12}}, 2, 3, 2, 0, 1, 0, 1.998f, 2, 1},
      {"a wall lower than the feet is open", {{-50, 50, 12}}, 1, 0, -2, 12, 1, 0, 0, -2, 0},
      {"beyond the walk bounds", {}, 0, 60, 5, 0, 1, 0, 55, 5, 1},
      {"behind the walk bounds", {}, 0, -56, -11, 0, 1, 0, -55, -10, 1},
  };
  for (const Case& c : cases) {
    WorldPtr w = make_world();
    for (int i = 0; i < c.region_count; i++)
      add_region(w.get(), c.regions[i].x0, c.regions[i].x1, 0, 10, c.regions[i].top);
    collworld_finish(w.get());
    CollisionProbe p = probe_at(c.x, c.y, c.z, c.mode);
    p.wide_gap = c.wide_gap;
    ProbeResult r;
    collworld_resolve_around(w.get(), &p, &r);
    EXPECT_NEAR(p.x, c.out_x, 1e-4f) << c.what;
    EXPECT_NEAR(p.y, c.out_y, 1e-4f) << c.what;
    EXPECT_EQ(r.row_clamped, c.clamped) << c.what;
    Vec3 bare = {c.x, c.y, c.z};
    // The bare clamp must give the same position and the same answer as the whole resolve, with
    // the margin of 3 or 8 passed by the caller instead of read from the probe.
    EXPECT_EQ(collworld_clamp_to_block(w.get(), &bare, 3, 3 + (c.wide_gap ? 5.0f : 0.0f)), c.clamped) << c.what;
    EXPECT_NEAR(bare.x, c.out_x, 1e-4f) << c.what;
    EXPECT_NEAR(bare.y, c.out_y, 1e-4f) << c.what;
  }

  // A corner of a wide gap pushes radially to 1.001 r.
  WorldPtr w = make_world();
  add_region(w.get(), -50, -5, 0, 10, 12);
  add_region(w.get(), 5, 50, 0, 10, 12);
  collworld_finish(w.get());
  CollisionProbe p = probe_at(-4, -1, 0, 1);
  ProbeResult r;
  // The left block's corner is at (-5, 0), about 1.41 from the probe and so within its radius. The
  // push leads straight away from the corner to 1.001 * 3 = 3.003.
  collworld_resolve_around(w.get(), &p, &r);
  EXPECT_NEAR(hypotf(p.x + 5, p.y), 3.003f, 1e-4f);
  EXPECT_EQ(r.row_clamped, 1);

  // Velocities against the displacement lose that component.
  WorldPtr open = make_world();
  collworld_finish(open.get());
  p = probe_at(60, 5, 0, 1);
  const float va[3] = {5, 1, 2}, vb[3] = {-2, 3, 0};
  for (int i = 0; i < 3; i++) {
    p.velocity_a[i] = va[i];
    p.velocity_b[i] = vb[i];
  }
  // The probe is moved by -5 in x. The first velocity's x of 5 runs against that and is removed,
  // while the second's -2 runs along with it and stays.
  collworld_resolve_around(open.get(), &p, &r);
  EXPECT_FLOAT_EQ(p.x, 55);
  EXPECT_FLOAT_EQ(p.velocity_a[0], 0);
  EXPECT_FLOAT_EQ(p.velocity_a[1], 1);
  EXPECT_FLOAT_EQ(p.velocity_b[0], -2);
  EXPECT_FLOAT_EQ(p.velocity_b[1], 3);
}

TEST(CollisionWorld, WalkingOnRoofs) {
  // The probe stands at z = 12 on region 0, which ends at x = 0. What lies beyond the edge sets
  // the inset: none for a joined roof, 0.1 r = 0.3 for a free edge or a lower neighbour, and the
  // full r = 3 for a taller one.
  struct Case {
    const char* what;
    float neighbour_top;  // 0: no neighbour
    float x;
    float out_x;
    int region;
  } cases[] = {
      {"joined neighbour: across the shared edge", 12, -0.1f, -0.1f, 0},
      {"joined neighbour: on the far roof", 12, 0.5f, 0.5f, 1},
      {"free edge: stops 0.1 r from it", 0, -0.1f, -0.3f, 0},
      {"taller neighbour: stops r from it", 15, -1, -3, 0},
      {"lower neighbour: stops 0.1 r from the edge", 9, -0.1f, -0.3f, 0},
      {"far from the edges: untouched", 0, -10, -10, 0},
  };
  for (const Case& c : cases) {
    WorldPtr w = make_world();
    add_region(w.get(), -20, 0, 0, 10, 12);
    if (c.neighbour_top > 0) add_region(w.get(), 0, 20, 0, 10, c.neighbour_top);
    collworld_finish(w.get());
    CollisionProbe p = probe_at(c.x, 5, 12, 0);
    ProbeResult r;
    collworld_resolve_around(w.get(), &p, &r);
    EXPECT_NEAR(p.x, c.out_x, 1e-5f) << c.what;
    EXPECT_FLOAT_EQ(p.y, 5) << c.what;
    EXPECT_EQ(r.region, c.region) << c.what;
    // Set whenever the probe stands on a roof, even in the last case where its position does not
    // change.
    EXPECT_EQ(r.roof_clamped, 1) << c.what;
    EXPECT_EQ(r.row_clamped, 0) << c.what;
  }
  // A region narrower than the insets keeps the probe on its middle.
  WorldPtr w = make_world();
  add_region(w.get(), 0, 2, 0, 10, 12);
  add_region(w.get(), -10, 0, 0, 10, 20);
  add_region(w.get(), 2, 12, 0, 10, 20);
  collworld_finish(w.get());
  Vec3 at = {0.2f, 5, 12}, out;
  // Both neighbours are taller, so the insets of 3 ask for x of at least 3 and at most -1. As no x
  // meets both, the middle of 0 to 2 is used.
  ASSERT_EQ(collworld_roof_clamp(w.get(), 0, &at, 0.3f, 3, &out), 0);
  EXPECT_FLOAT_EQ(out.x, 1);
  // A given region is used as it stands; a bad one is none.
  CollisionProbe p = probe_at(-5, 5, 12, 0);
  // x = -5 lies over region 1, but the given region 0 is not questioned and the probe is drawn
  // over to it.
  p.region_given = 1;
  p.given_region = 0;
  ProbeResult r;
  collworld_resolve_around(w.get(), &p, &r);
  EXPECT_EQ(r.region, 0);
  EXPECT_FLOAT_EQ(p.x, -5 + 6);   // onto the middle of region 0
  p = probe_at(-5, 5, 20, 0);
  p.region_given = 1;
  // Only three regions exist. The index is not replaced by a lookup, although the point stands
  // exactly at the height of region 1's roof.
  p.given_region = 40;
  collworld_resolve_around(w.get(), &p, &r);
  EXPECT_EQ(r.region, -1);
  EXPECT_EQ(r.roof_clamped, 0);
}

// The "Flags" text: each word is a case-sensitive substring, searched only among the names asked for.
TEST(ObjectFlags, WordsAreSubstringsAndOnlyTheNamesAskedFor) {
  // No separator is needed, so one run-together word can set two flags (0x2000 and 0x4000 make
  // 0x6000), and trailing letters do no harm. A name present in the text but not asked for is left
  // out: the fifth case gives 0x14000 without the 0x40000 of IsObstacle. A null text gives 0.
  const struct {
    const char* text;
    uint32_t names;
    uint32_t expected;
  } cases[] = {
      {"Pickupable|IsObstacle", OBJECT_FLAG_NAMES, 0x50000},
      {"pickupable|isobstacle", OBJECT_FLAG_NAMES, 0},
      {"IsBuildingPushOutMonsters", OBJECT_FLAG_NAMES, 0x6000},
      {"OnlyHitWithEffNodes BeingHeld", OBJECT_FLAG_NAMES, 0x28000},
      {"Pickupable|IsObstacle|PushOutMonsters", Pickupable | PushOutMonsters, 0x14000},
      {"IsObstacleX", IsObstacle, IsObstacle},
      {"", OBJECT_FLAG_NAMES, 0},
      {nullptr, OBJECT_FLAG_NAMES, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(object_flags_parse(c.text, c.names), c.expected) << (c.text ? c.text : "(null)");
}
