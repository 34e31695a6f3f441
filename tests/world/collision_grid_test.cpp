// The collision world's broad phase: sphere, box and ray queries give exactly what a scan of
// the whole table gives (the same bodies, in table order, the same nearest or first hit),
// for bodies of every size, far away, turned, scaled or not finite, after moves and after a
// rebuild that keeps the regions.
#include "world/collision.h"

#include "common/whole_number.h"
#include "tests/common/float_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct WorldDeleter {
  void operator()(CollisionWorld* w) const { collworld_destroy(w); }
};
using WorldPtr = std::unique_ptr<CollisionWorld, WorldDeleter>;

// Deterministic numbers of the test's own.
struct Spread {
  uint32_t state;
  float operator()(float lo, float hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * (float)(state >> 8) / 16777216.0f;
  }
  int pick(int n) { return (int)((*this)(0.0f, (float)n - 0.001f)); }
};

bool selects(const CollisionBody* b, uint32_t include, uint32_t exclude) {
  return (b->mask & include) != 0 && (b->mask & exclude) == 0;
}

// The full scans the queries are defined by.
std::vector<int32_t> scan_sphere(const CollisionWorld* w, Vec3 c, float r, uint32_t include, uint32_t exclude,
                                 int32_t max) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < w->body_count && (int32_t)out.size() < max; i++) {
    const CollisionBody* b = &w->bodies[i];
    Vec3 d = vec3_sub(coll_body_centre(b), c);
    float reach = b->volume.radius + r;
    if (selects(b, include, exclude) && reach * reach > vec3_dot(d, d)) out.push_back(i);
  }
  return out;
}

std::vector<int32_t> scan_box(const CollisionWorld* w, Vec3 lo, Vec3 hi, uint32_t include, uint32_t exclude,
                              int32_t max) {
  std::vector<int32_t> out;
  Vec3 c = vec3_scale(vec3_add(lo, hi), 0.5f), half = vec3_scale(vec3_sub(hi, lo), 0.5f);
  float box_reach = sqrtf(vec3_dot(half, half));
  for (int32_t i = 0; i < w->body_count && (int32_t)out.size() < max; i++) {
    const CollisionBody* b = &w->bodies[i];
    if (!selects(b, include, exclude)) continue;
    Vec3 d = vec3_sub(coll_body_centre(b), c);
    float reach = b->volume.radius + box_reach;
    if (vec3_dot(d, d) > reach * reach) continue;
    const Vec3& e = b->volume.half_extents;
    bool overlap = true;
    for (int a = 0; a < 3; a++)
      overlap = overlap && fabsf(vec3_get(b->pose.x_axis, a)) * e.x + fabsf(vec3_get(b->pose.y_axis, a)) * e.y +
                                   fabsf(vec3_get(b->pose.z_axis, a)) * e.z + vec3_get(half, a) >=
                               fabsf(vec3_get(d, a));
    if (overlap) out.push_back(i);
  }
  return out;
}

// The ground, then every body in table order; returns the body hit (-1 ground, -2 none).
int32_t scan_ray(const CollisionWorld* w, Vec3 o, Vec3 d, float max_distance, uint32_t include, uint32_t exclude,
                 int first_hit, float* distance) {
  float limit = max_distance;
  int32_t found = -2;
  if (d.z <= -0.001f && o.z > 0) {
    float t = -o.z / d.z;
    if (t >= 0 && t <= limit) {
      found = -1;
      limit = t;
      *distance = t;
      if (first_hit) return found;
    }
  }
  for (int32_t i = 0; i < w->body_count; i++) {
    float t;
    Vec3 n;
    if (!selects(&w->bodies[i], include, exclude) || !coll_body_ray(&w->bodies[i], &o, &d, limit, &t, &n)) continue;
    found = i;
    limit = t;
    *distance = t;
    if (first_hit) break;
  }
  return found;
}

// Bodies of every kind the grid treats apart: small and large spheres and boxes, turned,
// wide ones, some far outside the block (where cells share buckets), scaled or broken ones.
void add_random_body(CollisionWorld* w, Spread& s, int i) {
  BoundingVolume v;
  const int kind = s.pick(10);
  const float size = kind == 0 ? s(8.0f, 40.0f) : s(0.2f, 3.0f);
  if (s.pick(2)) {
    Vec3 lo = {-size, -0.5f * size, 0}, hi = {size, 0.5f * size, s(0.5f, 4.0f)};
    coll_make_box(&v, &lo, &hi);
  } else {
    Vec3 c = {s(-1, 1), s(-1, 1), s(0, 2)};
    coll_make_sphere(&v, &c, size);
  }
  const float span = kind == 1 ? 400.0f : 60.0f;
  Vec3 at = {s(-span, span), s(-span * 0.5f, span * 0.5f), s(0, 10)};
  BodyPose pose;
  pose_from_yaw(&pose, s(0, 360), &at);
  if (kind == 2) pose.x_axis = vec3_scale(pose.x_axis, 1.5f);  // not a rotation
  if (kind == 3 && s.pick(4) == 0) v.radius = std::numeric_limits<float>::quiet_NaN();
  const uint32_t mask = COLL_BODY | (i % 3 == 0 ? PushOutMonsters : 0) | (i % 5 == 0 ? COLL_TRIGGER : 0);
  collworld_add_body(w, &v, &pose, mask, collider_id(COLLIDER_STREET, i), 0);
}

void move_random_body(CollisionWorld* w, Spread& s) {
  const int32_t i = s.pick(w->body_count);
  CollisionBody* b = &w->bodies[i];
  b->pose.position = vec3_add(b->pose.position, vec3(s(-20, 20), s(-20, 20), 0));
  if (b->volume.kind == BOUND_SPHERE && s.pick(2)) {
    b->volume.radius = s(0.2f, 12.0f);
    b->volume.half_extents = vec3(b->volume.radius, b->volume.radius, b->volume.radius);
  }
  collworld_body_moved(w, i);
}

// A box query of the push-out and trigger bodies around c against a scan.
void expect_box_query_matches_scan(const CollisionWorld* w, Vec3 c, float r, int32_t max, int q) {
  int32_t out[64];
  const Vec3 lo = vec3_sub(c, vec3(r, 0.5f * r, 2)), hi = vec3_add(c, vec3(0.5f * r, r, 2));
  const int32_t n = collworld_query_box(w, &lo, &hi, PushOutMonsters | COLL_TRIGGER, 0, out, max);
  EXPECT_EQ(std::vector<int32_t>(out, out + n), scan_box(w, lo, hi, PushOutMonsters | COLL_TRIGGER, 0, max))
      << "box " << q;
}

void expect_queries_match_scans(const CollisionWorld* w, Spread& s, int rounds) {
  for (int q = 0; q < rounds; q++) {
    const Vec3 c = {s(-80, 80), s(-40, 40), s(0, 8)};
    const float r = q % 7 == 0 ? s(20, 120) : s(0.1f, 6);
    const int32_t max = q % 4 == 0 ? 3 : 64;
    const uint32_t exclude = q % 2 ? COLL_MONSTER_SPHERE : PushOutMonsters;
    int32_t out[64];
    int32_t n = collworld_query_sphere(w, &c, r, COLL_ALL, exclude, out, max);
    EXPECT_EQ(std::vector<int32_t>(out, out + n), scan_sphere(w, c, r, COLL_ALL, exclude, max)) << "sphere " << q;

    expect_box_query_matches_scan(w, c, r, max, q);

    // Short and long rays, level, slanted and straight down, with both search rules.
    const Vec3 dirs[4] = {vec3(s(-1, 1), s(-1, 1), s(-1, 0.2f)), vec3(1, 0, 0), vec3(0, 0, -1),
                          vec3(s(-3, 3), s(-3, 3), 0)};
    const Vec3 d = dirs[q % 4];
    const float length = q % 3 == 0 ? s(50, 300) : s(1, 20);
    const int first_hit = q % 5 == 0;
    RayHit hit;
    const int got = collworld_raycast(w, &c, &d, length, COLL_ALL, exclude, first_hit, &hit);
    float want_distance = 0;
    const int32_t want = scan_ray(w, c, d, length, COLL_ALL, exclude, first_hit, &want_distance);
    EXPECT_EQ(got, want != -2) << "ray " << q;
    if (want == -2) continue;
    EXPECT_EQ(hit.body, want) << "ray " << q;
    if (want_distance == want_distance) {
      EXPECT_EQ(hit.distance, want_distance) << "ray " << q;
    }
  }
}

TEST(CollisionGrid, QueriesMatchAFullScan) {
  WorldPtr w(collworld_create());
  for (uint32_t seed : {1u, 2u, 3u}) {
    Spread s{seed};
    collworld_clear(w.get(), -1);
    const float region[2][3] = {{-30, 0, 0}, {-20, 10, 15}};
    collworld_add_block(w.get(), region[0], region[1], 0, 1, 0, collider_id(COLLIDER_BUILDING, 0));
    collworld_finish(w.get());
    for (int i = 0; i < 400; i++) add_random_body(w.get(), s, i);
    expect_queries_match_scans(w.get(), s, 300);
    // Bodies added once the grid is made are listed at once.
    for (int i = 400; i < 500; i++) add_random_body(w.get(), s, i);
    expect_queries_match_scans(w.get(), s, 100);
    // Moved and resized bodies are found where they are now.
    for (int m = 0; m < 200; m++) move_random_body(w.get(), s);
    expect_queries_match_scans(w.get(), s, 300);
    // A rebuild that keeps the regions drops the later bodies from the grid too, and from the
    // push-out list that box queries walk until the grid is made again.
    collworld_keep_regions(w.get());
    for (int i = 0; i < 50; i++) add_random_body(w.get(), s, i + 1);  // other bodies push out than before
    for (int q = 0; q < 50; q++) expect_box_query_matches_scan(w.get(), vec3(s(-80, 80), s(-40, 40), s(0, 8)), s(2, 40), 64, q);
    expect_queries_match_scans(w.get(), s, 200);
  }
}

// Before the grid is made, the push-out's box query walks the push-out list through the centres
// and radii it kept: bodies moved or resized between queries, bodies added and rebuilds that
// keep the regions are found as a scan finds them. Each rebuild asks few enough queries that
// the grid is not made.
TEST(CollisionGrid, PushOutWalkFollowsMovesBetweenQueries) {
  WorldPtr w(collworld_create());
  Spread s{77};
  collworld_clear(w.get(), -1);
  const float region[2][3] = {{-30, 0, 0}, {-20, 10, 15}};
  collworld_add_block(w.get(), region[0], region[1], 0, 1, 0, collider_id(COLLIDER_BUILDING, 0));
  collworld_finish(w.get());
  int found = 0;
  for (int round = 0; round < 60; round++) {
    collworld_keep_regions(w.get());
    const int bodies = 40 + s.pick(80);
    for (int i = 0; i < bodies; i++) add_random_body(w.get(), s, i + round);
    for (int q = 0; q < 6; q++) {
      // Around a body, so that some queries meet something.
      const Vec3 c = coll_body_centre(&w->bodies[1 + s.pick(w->body_count - 1)]);
      int32_t out[64];
      const float r = s(1, 12);
      const Vec3 lo = vec3_sub(c, vec3(r, r, 3)), hi = vec3_add(c, vec3(r, r, 3));
      const int32_t n = collworld_query_box(w.get(), &lo, &hi, COLL_PUSH_QUERY, COLL_MONSTER_SPHERE, out, 64);
      EXPECT_EQ(std::vector<int32_t>(out, out + n), scan_box(w.get(), lo, hi, COLL_PUSH_QUERY, COLL_MONSTER_SPHERE, 64))
          << "round " << round << " query " << q;
      found += n;
      ASSERT_FALSE(w->grid.built) << "round " << round;
      if (q % 2 == 0)
        for (int m = 0; m < 3; m++) move_random_body(w.get(), s);
      else
        add_random_body(w.get(), s, 3 * q);
    }
  }
  EXPECT_GT(found, 100);
}

TEST(CollisionGrid, QueriesThatAreNotFiniteOrHuge) {
  WorldPtr w(collworld_create());
  collworld_clear(w.get(), -1);
  Spread s{9};
  for (int i = 0; i < 100; i++) add_random_body(w.get(), s, i);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  int32_t out[128];
  const Vec3 origin = {0, 0, 1};
  // An endless sphere holds every body; a sphere at no number holds none.
  EXPECT_EQ(collworld_query_sphere(w.get(), &origin, inf, COLL_ALL, 0, out, 128),
            (int32_t)scan_sphere(w.get(), origin, inf, COLL_ALL, 0, 128).size());
  const Vec3 lost = {nan, 0, 0};
  EXPECT_EQ(collworld_query_sphere(w.get(), &lost, 5, COLL_ALL, 0, out, 128), 0);
  // An endless level ray and one from far away meet what a scan meets.
  const Vec3 along = {1, 0.01f, 0}, far = {1e9f, 0, 1};
  for (const Vec3& o : {origin, far}) {
    RayHit hit;
    float want_distance = 0;
    const int32_t want = scan_ray(w.get(), o, along, inf, COLL_ALL, 0, 0, &want_distance);
    EXPECT_EQ(collworld_raycast(w.get(), &o, &along, inf, COLL_ALL, 0, 0, &hit), want != -2);
    EXPECT_EQ(hit.body, want == -2 ? -1 : want);
  }
}

// Bodies whose "CollisionRadius" or "CollisionBox" reach anywhere inside the data's distance
// range (a sphere and a box of 2e5, as their owners make them from their properties): once the
// queries have made the grid they are listed as wide, and the queries still match a scan.
TEST(CollisionGrid, BodiesAsWideAsTheDataAllows) {
  WorldPtr w(collworld_create());
  collworld_clear(w.get(), -1);
  Spread s{11};
  for (int i = 0; i < 40; i++) add_random_body(w.get(), s, i);
  const float box[6] = {-2e5f, -2e5f, 0.0f, 2e5f, 2e5f, 3.0f};
  for (float reach : {9.3e4f, 2e5f, 1e6f, DATA_DISTANCE_MAX}) {
    BoundingVolume sphere, wide_box;
    const Vec3 at = {0, 0, 0};
    coll_volume_from_props(&sphere, &at, 1.0f, nullptr, reach, 0, nullptr, -1.0f, 0, nullptr);
    coll_volume_from_props(&wide_box, &at, 1.0f, box, -1.0f, 0, nullptr, -1.0f, 0, nullptr);
    BodyPose pose;
    pose_from_yaw(&pose, 0.0f, &at);
    for (const BoundingVolume* v : {&sphere, &wide_box})
      collworld_add_body(w.get(), v, &pose, COLL_BODY | PushOutMonsters, collider_id(COLLIDER_VEHICLE, 0), 0);
  }
  expect_queries_match_scans(w.get(), s, 40);
}

// A short cast passes over the bodies turned only about the vertical that lie off its segment's
// box: the body hit and its distance (bit for bit) are still those trying each body gives.
// Spheres and boxes of every size near the segment's ends, unit axes and turned ones, grazing
// rays, bodies off by a hair, and values that are not finite.
TEST(CollisionGrid, ShortCastsMatchTryingEachBody) {
  WorldPtr w(collworld_create());
  Spread s{41};
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  int hits = 0;
  for (int round = 0; round < 6000; round++) {
    collworld_clear(w.get(), -1);
    const float scale = round % 5 == 0 ? 2000.0f : 50.0f;
    const Vec3 o = {s(-scale, scale), s(-scale, scale), s(0, 10)};
    Vec3 d = {s(-1, 1), s(-1, 1), s(-1, 1)};
    if (round % 7 == 0) d = vec3(round % 2 ? 1.0f : 0.0f, round % 2 ? 0.0f : -1.0f, 0.0f);
    float length = round % 3 == 0 ? s(0.001f, 0.2f) : s(0.5f, 6.0f);
    if (round % 97 == 0) length = round % 2 ? nan : inf;
    if (round % 89 == 0) length = -s(0.1f, 2.0f);
    const Vec3 end = vec3_add(o, vec3_scale(d, length == length && fabsf(length) < 1e6f ? length : 1.0f));
    for (int i = 0; i < 3; i++) {
      BoundingVolume v;
      const float size = s.pick(4) == 0 ? s(5, 30) : s(0.05f, 2.0f);
      const Vec3 off = {s(-0.5f, 0.5f), s(-0.5f, 0.5f), s(-0.5f, 0.5f)};
      if (s.pick(2)) {
        const Vec3 lo = vec3_sub(off, vec3(size, s(0.1f, 2) * size, s(0.1f, 2))), hi = vec3_add(off, vec3(size, size, s(0.1f, 3)));
        coll_make_box(&v, &lo, &hi);
      } else {
        coll_make_sphere(&v, &off, size);
      }
      // Near the start, the end or the middle of the segment, or a body's reach off it on one axis.
      const Vec3 near = i == 0 ? o : i == 1 ? end : vec3_scale(vec3_add(o, end), 0.5f);
      const float reach = v.kind == BOUND_BOX ? sqrtf(v.half_extents.x * v.half_extents.x + v.half_extents.y * v.half_extents.y) : v.radius;
      Vec3 at = vec3_add(near, vec3(s(-3, 3) * size, s(-3, 3) * size, s(-2, 2) * size));
      if (s.pick(3) == 0) at = vec3_add(near, vec3(s.pick(2) ? reach * (1.0f + s(-1e-6f, 1e-6f)) : -reach, 0, 0));
      at = vec3_sub(at, off);
      // Unit axes, a turn about the vertical, one of a length near one, or a tilt.
      BodyPose pose = {{1, 0, 0}, {s.pick(2) ? -0.0f : 0.0f, 1, 0}, {0, 0, 1}, at};
      const int turn = s.pick(5);
      if (turn >= 2) pose_from_yaw(&pose, s(0, 360), &at);
      if (turn == 3) {
        const float length = s.pick(2) ? s(0.9992f, 1.0008f) : s(0.5f, 1.5f);
        pose.x_axis = vec3_scale(pose.x_axis, length);
        pose.y_axis = vec3_scale(pose.y_axis, length);
      }
      if (turn == 4 && s.pick(3) == 0) pose.z_axis = vec3(0.01f, 0, 0.99995f);
      if (round % 11 == 0) pose.position.y = s.pick(2) ? inf : nan;
      if (round % 13 == 0 && i == 1) v.radius = s.pick(2) ? nan : -v.radius;
      if (round % 17 == 0 && i == 2) pose.x_axis = vec3(0.999999f, 0, 0);
      collworld_add_body(w.get(), &v, &pose, COLL_BODY, collider_id(COLLIDER_STREET, i), 0);
    }
    // A ray that grazes the last body when it is a sphere: passing its centre at its radius.
    if (round % 4 == 1 && w->bodies[2].volume.kind == BOUND_SPHERE) {
      const CollisionBody* b = &w->bodies[2];
      const Vec3 c = coll_body_centre(b);
      const Vec3 side = vec3_scale(vec3(-d.y, d.x, 0.0f), b->volume.radius / vec3_length(vec3(-d.y, d.x, 0.0f)) * (1.0f + s(-2e-6f, 2e-6f)));
      w->bodies[2].pose.position = vec3_add(b->pose.position, vec3_sub(vec3_add(o, vec3_add(vec3_scale(d, 0.5f * length), side)), c));
    }
    // The middle body made as tight to its loose reach as a body can be: a plate long along one
    // axis (or a sphere) turned by half a turn or none, its offset along that axis towards the
    // segment, its far face on the segment's end, just short of it or just past it.
    if (round % 5 == 3 && length > 0 && length < 1e6f) {
      const int axis = s.pick(3);
      const float sg = vec3_get(d, axis) < 0 ? -1.0f : 1.0f;
      const float size = s(0.05f, 5.0f), scale = s.pick(2) ? s(0.9992f, 1.0008f) : 1.0f;
      BodyPose pose;
      const Vec3 zero = {0, 0, 0};
      pose_from_yaw(&pose, 180.0f * (float)s.pick(2), &zero);
      pose.x_axis = vec3_scale(pose.x_axis, scale);
      pose.y_axis = vec3_scale(pose.y_axis, scale);
      // The offset in the body's frame that points back along the axis in the world.
      Vec3 towards = {0, 0, 0};
      vec3_set(&towards, axis, -sg * s(0.0f, 0.5f));
      const Vec3 off = {vec3_dot(towards, pose.x_axis), vec3_dot(towards, pose.y_axis), towards.z};
      BoundingVolume v;
      if (s.pick(2)) {
        const Vec3 half = axis == 1 ? vec3(size * 0.005f, size, s(0.1f, 2)) : vec3(size, size * 0.005f, s(0.1f, 2));
        const Vec3 lo = vec3_sub(off, half), hi = vec3_add(off, half);
        coll_make_box(&v, &lo, &hi);
      } else {
        coll_make_sphere(&v, &off, size);
      }
      CollisionBody* b = &w->bodies[1];
      b->volume = v;
      b->pose = pose;
      Vec3 at = vec3_sub(end, coll_body_centre(b));
      const float reach = vec3_get(v.half_extents, axis) / (axis == 2 ? 1.0f : scale);
      vec3_set(&at, axis, vec3_get(at, axis) + sg * reach * (1.0f + s(-2e-6f, 2e-6f)));
      b->pose.position = at;
    }
    RayHit hit;
    const int first_hit = round % 8 == 0;
    const int got = collworld_raycast(w.get(), &o, &d, length, COLL_ALL, 0, first_hit, &hit);
    float want_distance = 0;
    const int32_t want = scan_ray(w.get(), o, d, length, COLL_ALL, 0, first_hit, &want_distance);
    ASSERT_EQ(got, want != -2) << "round " << round;
    ASSERT_EQ(hit.body, want == -2 ? -1 : want) << "round " << round;
    if (want < 0) continue;
    hits++;
    EXPECT_EQ(bits_of(hit.distance), bits_of(want_distance)) << "round " << round;
  }
  EXPECT_GT(hits, 1000);
}

}  // namespace
