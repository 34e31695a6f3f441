// Collision-world speed on a full table of 768 bodies (32 building regions in two rows and 736
// spheres and turned boxes spread over the block): sphere and ray queries per second, and the
// cost of one rebuild (clear, regions, bodies, finish).
#include "world/collision.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Lays out a repeatable scene, loads it into a collision world and times the rebuild, sphere
// queries and rays. make_scene works out the volumes, poses and masks beforehand, so rebuild only
// hands them over. The query benchmarks fill a world once through FullWorld and draw their queries
// from fixed seeds, so each run starts on the same sequence.
struct Placed {
  BoundingVolume volume;
  BodyPose pose;
  uint32_t mask;
};

// Each region is a low corner followed by a high corner, three floats each, which is how rebuild
// passes them on.
struct Scene {
  std::vector<Placed> bodies;
  float regions[COLLWORLD_MAX_REGIONS][6];
};

// Deterministic spread without the game's shared generators.
float spread(uint32_t* state, float lo, float hi) {
  *state = *state * 1664525u + 1013904223u;
  // The shift drops the low bits, which repeat soonest in a generator of this kind, and leaves 24
  // that a float holds exactly. For example 8388608 / 16777216 = 0.5 gives the middle of the
  // range.
  return lo + (hi - lo) * (float)(*state >> 8) / 16777216.0f;
}

Scene make_scene() {
  Scene s;
  for (int i = 0; i < COLLWORLD_MAX_REGIONS; i++) {
    int row = i / 16, col = i % 16;
    // Blocks 6 wide stand 7 apart, so neighbours leave a gap of 1, while the two rows meet at y =
    // 10.
    float x0 = -55 + col * 7.0f, y0 = row ? 10.0f : 0.0f;
    // The heights cycle through 9, 18, 15 and 12.
    float top = 9.0f + (float)((i * 7) % 4) * 3;
    float r[6] = {x0, y0, 0, x0 + 6, y0 + 10, top};
    for (int k = 0; k < 6; k++) s.regions[i][k] = r[k];
  }
  uint32_t state = 12345;
  for (int i = COLLWORLD_MAX_REGIONS; i < COLLWORLD_MAX_BODIES; i++) {
    Placed p;
    // A braced list evaluates its calls from left to right, so x, y and z take fixed places in the
    // sequence. Adding or moving a spread call changes everything placed after it.
    Vec3 at = {spread(&state, -60, 60), spread(&state, -12, 24), spread(&state, 0, 20)};
    pose_from_yaw(&p.pose, spread(&state, 0, 360), &at);
    if (i % 3 == 0) {
      Vec3 lo = {-1, -2, 0}, hi = {1, 2, spread(&state, 1, 3)};
      coll_make_box(&p.volume, &lo, &hi);
    } else {
      Vec3 c = {0, 0, 1};
      coll_make_sphere(&p.volume, &c, spread(&state, 0.3f, 2));
    }
    p.mask = COLL_BODY | (i % 4 == 0 ? PushOutMonsters : 0);
    s.bodies.push_back(p);
  }
  return s;
}

void rebuild(CollisionWorld* w, const Scene& s) {
  collworld_clear(w, -1);
  // The i >= 16 argument picks out the second row and has to agree with i / 16 in make_scene.
  for (int i = 0; i < COLLWORLD_MAX_REGIONS; i++)
    collworld_add_block(w, &s.regions[i][0], &s.regions[i][3], i >= 16, 1, 0, collider_id(COLLIDER_BUILDING, i));
  for (size_t i = 0; i < s.bodies.size(); i++)
    collworld_add_body(w, &s.bodies[i].volume, &s.bodies[i].pose, s.bodies[i].mask,
                       collider_id(COLLIDER_STREET, (int)i), 0);
  collworld_finish(w);
}

void BM_Rebuild(benchmark::State& state) {
  Scene s = make_scene();
  CollisionWorld* w = collworld_create();
  for (auto _ : state) {
    rebuild(w, s);
    benchmark::DoNotOptimize(w->body_count);
  }
  state.counters["bodies"] = w->body_count;
  collworld_destroy(w);
}
BENCHMARK(BM_Rebuild);

// A full world built once for the query benchmarks.
struct FullWorld {
  CollisionWorld* w;
  // The scene is a temporary that is gone after this call, so the queries cannot depend on
  // anything inside it.
  FullWorld() : w(collworld_create()) { rebuild(w, make_scene()); }
  ~FullWorld() { collworld_destroy(w); }
};

void BM_SphereQuery(benchmark::State& state) {
  FullWorld full;
  CollisionWorld* w = full.w;
  uint32_t seed = 99;
  int32_t out[32];
  int64_t found = 0;
  for (auto _ : state) {
    Vec3 c = {spread(&seed, -55, 55), spread(&seed, -10, 21), spread(&seed, 0, 15)};
    found += collworld_query_sphere(w, &c, 3, COLL_ALL, COLL_MONSTER_SPHERE, out, 32);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits_per_query"] = (double)found / (double)state.iterations();
}
BENCHMARK(BM_SphereQuery);

void BM_RayQuery(benchmark::State& state) {
  FullWorld full;
  CollisionWorld* w = full.w;
  uint32_t seed = 7;
  RayHit hit;
  int64_t hits = 0;
  for (auto _ : state) {
    // Rays start above the scene, whose highest body reaches about 23, and drift sideways by at
    // most 0.3 per unit of fall.
    Vec3 o = {spread(&seed, -55, 55), spread(&seed, -10, 21), 30};
    Vec3 d = {spread(&seed, -0.3f, 0.3f), spread(&seed, -0.3f, 0.3f), -1};
    hits += collworld_raycast(w, &o, &d, 100, COLL_ALL, COLL_MONSTER_SPHERE, 0, &hit);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = (double)hits / (double)state.iterations();
}
BENCHMARK(BM_RayQuery);

}  // namespace

BENCHMARK_MAIN();
