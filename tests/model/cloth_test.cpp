#include "model/cloth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/whole_number.h"
#include "data/bundle.h"
#include "data/byte_reader.h"
#include "tests/forge/forge_cloth.h"
#include "tests/forge/forge_testing.h"
#include "tests/forge/hostile_numbers.h"

namespace {

ForgeClothVertex vertex(float x, float y, float z, uint8_t flags = 0) {
  ForgeClothVertex v = {};
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.normal[2] = 1;
  v.flags = flags;
  return v;
}

ClothObject* build(const std::vector<ForgeClothPiece>& pieces, const std::vector<uint32_t>& extra = {}) {
  ForgeBytes item = forge_cloth_item(pieces, extra, 0);
  return cloth_build(item.data(), (uint32_t)item.size());
}

struct ClothPtr {
  ClothObject* c;
  explicit ClothPtr(ClothObject* o) : c(o) {}
  ~ClothPtr() { cloth_free(c); }
  ClothObject* operator->() { return c; }
  operator ClothObject*() { return c; }
};

// A square of four particles (0, 1 pinned along y = 0) with two triangles and one bend, and a
// second piece of one free particle hanging from nothing.
std::vector<ForgeClothPiece> banner() {
  ForgeClothPiece p;
  p.gravity = 9.8f;
  p.mass = 2;
  p.drag = 0.5f;
  p.max_substep = 0.02f;
  p.stretch_passes = 2;
  p.velocity_flag = 1;
  p.vertices = {vertex(0, 0, 0, 1), vertex(1, 0, 0, 1), vertex(0, 0, -1), vertex(1, 0, -1)};
  p.vertices[0].influence_count = 1;
  p.vertices[0].weights[0] = 1;
  p.vertices[0].bones[0] = 2;
  p.vertices[1].influence_count = 7;  // read as 4
  p.vertices[1].weights[0] = 1;
  p.anchors = {0, 1};
  p.springs = {{0, 2, 1, 1.21f, 0.1f, 50}, {1, 3, 1, 1.21f, 0.1f, 50}, {2, 3, 1, 1.21f, 0.1f, 50}};
  p.triangles = {0, 2, 1, 1, 2, 3};
  p.bends = {{{0, 1}, 0, 3, 1, 2, 0.0f, 5}};
  ForgeClothPiece q;
  q.mass = 0;
  q.vertices = {vertex(5, 5, 5)};
  return {p, q};
}

void expect_same_cloth(const ClothObject* a, const ClothObject* b) {
  ASSERT_EQ(a->particle_count, b->particle_count);
  ASSERT_EQ(a->piece_count, b->piece_count);
  size_t n = (size_t)a->particle_count;
  EXPECT_EQ(0, std::memcmp(a->rest_positions, b->rest_positions, 12 * n));
  EXPECT_EQ(0, std::memcmp(a->rest_normals, b->rest_normals, 12 * n));
  EXPECT_EQ(0, std::memcmp(a->weights, b->weights, 16 * n));
  EXPECT_EQ(0, std::memcmp(a->bones, b->bones, 8 * n));
  EXPECT_EQ(0, std::memcmp(a->pinned, b->pinned, n));
  EXPECT_EQ(0, std::memcmp(a->influence_counts, b->influence_counts, n));
  EXPECT_EQ(a->bone_count, b->bone_count);
  EXPECT_EQ(a->triangle_count, b->triangle_count);
  for (int k = 0; k < a->piece_count; k++) {
    const ClothPiece& p = a->pieces[k];
    const ClothPiece& q = b->pieces[k];
    EXPECT_EQ(p.gravity, q.gravity);
    EXPECT_EQ(p.max_substep, q.max_substep);
    EXPECT_EQ(0, std::memcmp(p.flags, q.flags, 5));
    EXPECT_EQ(p.spring_count, q.spring_count);
    EXPECT_EQ(p.bend_count, q.bend_count);
  }
}

}  // namespace

TEST(Cloth, BuildsFromEitherByteOrder) {
  std::vector<ForgeClothPiece> pieces = banner();
  pieces[0].slow_motion_flag = 1;
  pieces[0].slow_threshold = 0.25f;
  ClothPtr c(build(pieces, {7, 8, 9}));
  ASSERT_NE(nullptr, c.c);
  EXPECT_EQ(2, cloth_piece_count(c));
  EXPECT_EQ(5, cloth_vertex_count(c));
  EXPECT_EQ(3, cloth_bone_count(c));  // bone 2 is the largest used
  int first = -1, count = -1;
  EXPECT_EQ(0, cloth_piece_range(c, 1, &first, &count));
  EXPECT_EQ(4, first);
  EXPECT_EQ(1, count);
  EXPECT_EQ(-1, cloth_piece_range(c, 2, &first, &count));
  EXPECT_EQ(0, first + count);
  uint32_t extra_count = 0;
  const uint32_t* extra = cloth_extra_table(c, &extra_count);
  ASSERT_EQ(3u, extra_count);
  EXPECT_EQ(9u, extra[2]);
  EXPECT_EQ(4, c->influence_counts[1]);
  EXPECT_EQ(1, cloth_is_pinned(c, 0));
  EXPECT_EQ(0, cloth_is_pinned(c, 2));
  EXPECT_EQ(0, cloth_is_pinned(c, 99));
  EXPECT_EQ(0.5f, c->pieces[0].inverse_mass);
  EXPECT_EQ(0.0f, c->pieces[1].inverse_mass);
  EXPECT_EQ(0.5f, c->pieces[0].inverse_anchor_count);
  EXPECT_EQ(1, c->pieces[0].flags[CLOTH_FLAG_SLOW_MOTION]);
  int tris = 0;
  const uint32_t* t = cloth_triangles(c, &tris);
  ASSERT_EQ(2, tris);
  EXPECT_EQ(3u, t[5]);
  EXPECT_EQ(1, c->running);
  EXPECT_EQ(0, c->started);
  EXPECT_EQ(0, std::memcmp(c->positions, c->rest_positions, 15 * sizeof(float)));

  for (int big = 0; big <= 1; big++) {
    SCOPED_TRACE(big);
    ForgeBundle fb;
    forge_bundle_init(&fb, big);
    forge_bundle_add(&fb, "Flag|cloth", BUNDLE_SKIN_DATA, forge_cloth_item(pieces, {7, 8, 9}, big));
    ForgeOpenBundle ob(fb);
    const BundleItem* item = ob.item("Flag|cloth");
    ASSERT_NE(nullptr, item);
    ClothPtr d(cloth_build(item->header_data, item->header_length));
    ASSERT_NE(nullptr, d.c);
    expect_same_cloth(c, d);
  }
}

TEST(Cloth, NullObjectIsHarmless) {
  cloth_free(nullptr);
  cloth_step(nullptr, nullptr, 0.1f);
  cloth_reset(nullptr, nullptr);
  Vec3 n = {0, 0, 1};
  EXPECT_EQ(0, cloth_collide_plane(nullptr, &n, 0, nullptr));
  EXPECT_EQ(0, cloth_push(nullptr, &n, 1, nullptr));
  EXPECT_EQ(0, cloth_vertex_count(nullptr));
  EXPECT_EQ(0, cloth_bone_count(nullptr));
  EXPECT_EQ(nullptr, cloth_positions(nullptr));
  EXPECT_EQ(nullptr, cloth_normals(nullptr));
  EXPECT_EQ(nullptr, cloth_triangles(nullptr, nullptr));
}

// Every count and offset of the item is checked; each corruption gets null, never a read
// outside the data.
TEST(Cloth, RefusesBadData) {
  ForgeClothLayout lay;
  const ForgeBytes good = forge_cloth_item(banner(), {1, 2}, 0, &lay);
  {
    ClothPtr ok(cloth_build(good.data(), (uint32_t)good.size()));
    ASSERT_NE(nullptr, ok.c);
  }
  EXPECT_EQ(nullptr, cloth_build(nullptr, 200));
  const uint32_t p0 = lay.pieces[0], p1 = lay.pieces[1];
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
  } cases[] = {
      {"no pieces", 52, 0},
      {"too many pieces", 52, 4097},
      {"pieces past the end", 56, (uint32_t)good.size() - 139},
      {"pieces offset wraps", 56, 0xFFFFFFF0u},
      {"extra table too long", 60, 4097},
      {"extra table past the end", 64, (uint32_t)good.size() - 4},
      {"vertex counts differ", p0 + 132, 5},
      {"too many piece vertices", p0 + 128, 65537},
      {"anchor list past the end", p0 + 100, (uint32_t)good.size() - 4},
      {"anchor count huge", p0 + 96, 0x40000000u},
      {"springs past the end", p0 + 108, (uint32_t)good.size() - 23},
      {"bends past the end", p0 + 116, (uint32_t)good.size() - 31},
      {"triangles past the end", p0 + 124, (uint32_t)good.size() - 11},
      {"vertices past the end", p1 + 136, (uint32_t)good.size() - 63},
      {"anchor beyond the piece", lay.anchors[0] + 4, 4},
      {"spring beyond the piece", lay.springs[0] + 24 + 4, 4},
      {"bend vertex beyond the piece", lay.bends[0] + 20, 4},
      {"bend triangle beyond the piece", lay.bends[0] + 4, 2},
      {"triangle vertex beyond the piece", lay.triangles[0] + 20, 4},
      {"no particles", p0 + 128, 0},
      {"too many triangles", p1 + 120, 0x100000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ForgeBytes bad = good;
    store_u32le(bad.data() + k.at, k.value);
    if (std::strcmp(k.what, "no particles") == 0) {
      store_u32le(bad.data() + p0 + 132, 0);
      store_u32le(bad.data() + p1 + 128, 0);
      store_u32le(bad.data() + p1 + 132, 0);
    }
    EXPECT_EQ(nullptr, cloth_build(bad.data(), (uint32_t)bad.size()));
  }
  // Every truncation cuts something that is read.
  for (uint32_t n = 0; n < good.size(); n++) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    ClothObject* c = cloth_build(cut.data(), n);
    EXPECT_EQ(nullptr, c) << n;
    cloth_free(c);
  }
  // 76 bytes with one empty piece: no particles.
  ForgeClothPiece empty;
  ForgeBytes bare = forge_cloth_item({empty}, {}, 0);
  EXPECT_EQ(nullptr, cloth_build(bare.data(), (uint32_t)bare.size()));
  EXPECT_EQ(nullptr, cloth_build(bare.data(), 75));
  // Two count fields of 10 and 11.
  ForgeClothPiece ten;
  for (int i = 0; i < 10; i++) ten.vertices.push_back(vertex((float)i, 0, 0));
  ten.second_count_adjust = 1;
  ForgeBytes mismatch = forge_cloth_item({ten}, {}, 0);
  EXPECT_EQ(nullptr, cloth_build(mismatch.data(), (uint32_t)mismatch.size()));
}

namespace {

// One free particle falling under gravity in a piece of the given longest sub-step.
ClothObject* falling(float max_substep, uint8_t velocity_flag = 0) {
  ForgeClothPiece p;
  p.gravity = 10;
  p.mass = 1;
  p.max_substep = max_substep;
  p.velocity_flag = velocity_flag;
  p.vertices = {vertex(0, 0, 0)};
  return build({p});
}

}  // namespace

// Sub-steps run while the time left exceeds the limit, then one of the remainder when it is
// above 0.0001 s; the semi-implicit fall shows each sub-step's length.
TEST(Cloth, SubStepsNoLongerThanThePieceLimit) {
  struct Case {
    float limit, dt;
    std::vector<float> substeps;
  } cases[] = {
      {0.01f, 0.035f, {0.01f, 0.01f, 0.01f, 0.035f - 0.01f - 0.01f - 0.01f}},
      {0.0f, 0.035f, {0.035f}},
      {-1.0f, 0.02f, {0.02f}},
      {0.01f, 0.01005f, {0.01f}},
      {0.01f, 0.0f, {}},
      {0.05f, 0.035f, {0.035f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dt);
    ClothPtr c(falling(k.limit));
    cloth_reset(c, nullptr);
    cloth_step(c, nullptr, k.dt);
    float v = 0, z = 0;
    for (float h : k.substeps) {
      v += -10.0f * h;
      z += v * h;
    }
    EXPECT_NEAR(z, c->positions[2], 1e-6f);
    EXPECT_NEAR(v, c->velocities[2], 1e-5f);
  }
}

// A piece's numbers are held where the record is read: a longest sub-step that is no number,
// infinite or next to nothing and stretch passes of every 32-bit count leave a step that ends
// after at most a thousand sub-steps a second and 32 passes, with positions that are numbers.
TEST(Cloth, HostileSubStepsAndStretchPassesLeaveAStepThatEnds) {
  std::vector<float> substeps(std::begin(HOSTILE_FLOATS), std::end(HOSTILE_FLOATS));
  substeps.push_back(1e-7f);
  for (float limit : substeps)
    for (uint32_t passes : {0u, 3u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << limit << ", " << passes << " passes");
      ForgeClothPiece p;
      p.gravity = 10;
      p.max_substep = limit;
      p.stretch_passes = passes;
      p.vertices = {vertex(0, 0, 0, 1), vertex(0, 0, -1)};
      p.springs = {{0, 1, 1.0f, 1.0f, 0.1f, 50.0f}};
      ClothPtr c(build({p}));
      ASSERT_TRUE(c.c);
      const float kept = c->pieces[0].max_substep;
      EXPECT_TRUE(kept == 0.0f || (kept >= 0.001f && std::isfinite(kept))) << kept;
      EXPECT_LE(c->pieces[0].stretch_passes, 32u);
      cloth_reset(c, nullptr);
      for (int k = 0; k < 3; k++) cloth_step(c, nullptr, 1.0f / 30.0f);
      for (int i = 0; i < 6; i++) EXPECT_TRUE(std::isfinite(c->positions[i]));
    }
}

// What holds a particle back has no use below 0: a piece's mass, each spring's and each pull's
// stiffness and each spring's damping below 0 read as none (0), as no number does. A positive mass
// is held so that its inverse stays within the data's numbers (0 stays 0, a piece that does not
// move); a stiffness beyond what a 60 Hz sub-step (or the piece's shorter one) on that mass takes
// stably (k / m h^2 at most 1/2), and a damping beyond what at the spring's longest changes the
// ends' closing speed by at most itself (c L / m h at most 1), read as none too; each at its end
// reads as it stands.
TEST(Cloth, MassStiffnessAndDampingOutsideTheirUseReadAsNone) {
  const float h60 = 1.0f / 60.0f;
  const float stiffest = 0.5f / (1.0f * h60 * h60), most_damping = 1.0f / (1.0f * h60 * 1.0f);
  const struct Case {
    float mass, substep, number;
    float kept_mass, kept_stiffness, kept_damping;
  } cases[] = {
      {1.0f, 0.0f, 0.2f, 1.0f, 0.2f, 0.2f},  // the sample cape's damping
      {1.0f, 0.0f, 80.0f, 1.0f, 80.0f, 0.0f},
      {1.0f, 0.0f, most_damping, 1.0f, most_damping, most_damping},
      {1.0f, 0.0f, stiffest, 1.0f, stiffest, 0.0f},
      {1.0f, 0.0f, 1.001f * stiffest, 1.0f, 0.0f, 0.0f},
      {1.0f, 0.0f, 1e7f, 1.0f, 0.0f, 0.0f},
      {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
      {1.0f, 0.0f, -0.001f, 1.0f, 0.0f, 0.0f},
      {2.0f, 0.005f, 1e7f, 2.0f, 0.0f, 0.0f},
      {-1.0f, 0.0f, -1e7f, 0.0f, 0.0f, 0.0f},
      {-1.0f, 0.0f, 80.0f, 0.0f, 80.0f, 80.0f},  // no mass: any stiffness within the data's numbers
      {1e-30f, 0.0f, 80.0f, 1.0f / DATA_DISTANCE_MAX, 0.0f, 0.0f},
      {1e-30f, 0.0f, 0.001f, 1.0f / DATA_DISTANCE_MAX, 0.001f, 0.001f},
      {-1e-40f, 0.0f, 80.0f, 0.0f, 80.0f, 80.0f},
      {0.0f, 0.0f, DATA_DISTANCE_MAX, 0.0f, DATA_DISTANCE_MAX, DATA_DISTANCE_MAX},
      {0.0f, 0.0f, 1e7f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mass << " " << k.substep << " " << k.number);
    ForgeClothPiece p;
    p.mass = k.mass;
    p.max_substep = k.substep;
    p.vertices = {vertex(0, 0, 0, 1), vertex(0, 0, -1)};
    p.vertices[1].attraction = k.number;
    p.springs = {{0, 1, 0.5f, 1.0f, k.number, k.number}};  // rest length 1/2, longest 1
    ClothPtr c(build({p}));
    ASSERT_TRUE(c.c);
    EXPECT_FLOAT_EQ(c->pieces[0].mass, k.kept_mass);
    auto near = [](float v) { return 1e-5f * std::fabs(v); };
    EXPECT_NEAR(c->pieces[0].springs[0].stiffness, k.kept_stiffness, near(k.kept_stiffness));
    EXPECT_NEAR(c->attraction[1], k.kept_stiffness, near(k.kept_stiffness));
    EXPECT_NEAR(c->pieces[0].springs[0].damping, k.kept_damping, near(k.kept_damping));
  }
}

TEST(Cloth, FirstStepPutsTheClothOnItsSkinnedPlace) {
  ClothPtr c(build(banner()));
  Mat4 bones[3];
  for (Mat4& m : bones) mat4_identity(&m);
  bones[2].m[12] = 3;  // particle 0 follows bone 2
  Mat4 frame;
  mat4_from_z_rotation(&frame, 0, 0, 10, 0);
  cloth_set_frame(c, &frame);
  cloth_step(c, bones, 0.1f);
  EXPECT_EQ(1, c->started);
  EXPECT_FLOAT_EQ(3.0f, c->positions[0]);
  EXPECT_FLOAT_EQ(-1.0f, c->positions[3 * 2 + 2] - 10.0f);  // no influences: the frame
  EXPECT_EQ(0.0f, c->velocities[3 * 2 + 2]);
  EXPECT_EQ(0, std::memcmp(c->positions, c->previous_positions, 15 * sizeof(float)));
  // The skinned place asked for one particle at a time is where the step put each one.
  for (int i = 0; i < 5; i++) {
    Vec3 place{};
    cloth_skin_vertex(c, i, bones, &frame, &place);
    EXPECT_FLOAT_EQ(place.x, c->positions[3 * i]) << i;
    EXPECT_FLOAT_EQ(place.y, c->positions[3 * i + 1]) << i;
    EXPECT_FLOAT_EQ(place.z, c->positions[3 * i + 2]) << i;
  }
}

TEST(Cloth, ZeroStepRunsNothingAndClearsDerivedVelocities) {
  for (uint8_t flag = 0; flag <= 1; flag++) {
    ClothPtr c(falling(0.01f, flag));
    cloth_reset(c, nullptr);
    cloth_step(c, nullptr, 0.1f);
    float z = c->positions[2];
    ASSERT_LT(c->velocities[2], 0.0f);
    float v = c->velocities[2];
    cloth_step(c, nullptr, 0.0f);
    EXPECT_EQ(z, c->positions[2]);
    EXPECT_EQ(flag ? 0.0f : v, c->velocities[2]);
  }
  // A zero step never sees a jump however far the anchors went.
  std::vector<ForgeClothPiece> pieces = banner();
  pieces[0].jump_speed = 1;
  ClothPtr c(build(pieces));
  cloth_reset(c, nullptr);
  Mat4 far;
  mat4_from_z_rotation(&far, 500, 0, 0, 0);
  cloth_set_frame(c, &far);
  cloth_step(c, nullptr, 0.0f);
  cloth_step(c, nullptr, 0.0f);
  EXPECT_EQ(1, c->running);
}

// Stretch limit: e = 0.5 - M^2 / (L^2 + M^2); twice the longest length gives e = 0.3.
TEST(Cloth, StretchLimitMovesEndsByTheApproximateExcess) {
  struct Case {
    uint8_t flag_a, flag_b;
    float a_x, b_x;
  } cases[] = {
      {0, 0, 0.6f, 1.4f},
      {1, 0, 0.0f, 0.8f},
      {0, 1, 1.2f, 2.0f},
  };
  for (const Case& k : cases) {
    ForgeClothPiece p;
    p.stretch_passes = 1;
    p.vertices = {vertex(0, 0, 0, k.flag_a), vertex(2, 0, 0, k.flag_b)};
    p.springs = {{0, 1, 1, 1, 0, 0}};
    ClothPtr c(build({p}));
    cloth_reset(c, nullptr);
    cloth_step(c, nullptr, 0.0f);
    EXPECT_NEAR(k.a_x, c->positions[0], 1e-6f);
    EXPECT_NEAR(k.b_x, c->positions[3], 1e-6f);
  }
}

TEST(Cloth, PinnedParticlesNeverMoveAndTheRestHangs) {
  ClothPtr c(build(banner()));
  cloth_reset(c, nullptr);
  for (int i = 0; i < 120; i++) cloth_step(c, nullptr, 1.0f / 30);
  EXPECT_EQ(0.0f, c->positions[0]);
  EXPECT_EQ(1.0f, c->positions[3]);
  EXPECT_EQ(0.0f, c->positions[5]);
  // The springs hold the free corners near one unit below (stretch limit 1.1).
  for (int i = 2; i < 4; i++) {
    EXPECT_LT(c->positions[3 * i + 2], -0.9f) << i;
    EXPECT_GT(c->positions[3 * i + 2], -1.11f) << i;
    EXPECT_TRUE(std::isfinite(c->positions[3 * i]));
  }
  // Massless piece: gravity has no effect (inverse mass 0).
  EXPECT_EQ(5.0f, c->positions[3 * 4 + 2]);
}

TEST(Cloth, SameInputsGiveTheSameCloth) {
  ClothPtr a(build(banner())), b(build(banner()));
  for (ClothObject* c : {a.c, b.c}) {
    cloth_reset(c, nullptr);
    for (int i = 0; i < 50; i++) {
      Mat4 f;
      mat4_from_z_rotation(&f, 0.1f * (float)i, 0, 0, 3.0f * (float)i);
      cloth_set_frame(c, &f);
      Vec3 wind = {1.5f, -0.5f, 0.25f * (float)(i % 3)};
      cloth_apply_force_and_step(c, 1.0f / 30, nullptr, &wind);
    }
  }
  EXPECT_EQ(0, std::memcmp(a->positions, b->positions, 15 * sizeof(float)));
  EXPECT_EQ(0, std::memcmp(a->normals, b->normals, 15 * sizeof(float)));
  EXPECT_EQ(0.0f, a->pending_force.x);
}

// Anchors without influences follow the frame (one step behind, as the previous frame);
// stepping with wind keeps the frame where it was.
TEST(Cloth, FrameDrivenAnchorsFollowTheFrame) {
  ClothPtr c(build(banner()));
  cloth_reset(c, nullptr);
  Mat4 moved;
  mat4_from_z_rotation(&moved, 0.5f, 0, 0, 90);
  cloth_set_frame(c, &moved);
  cloth_step(c, nullptr, 1.0f / 30);
  cloth_step(c, nullptr, 1.0f / 30);
  // Particle 1 rests at (1, 0, 0): turned a quarter about z and moved by 0.5 in x.
  EXPECT_NEAR(0.5f, c->positions[3], 1e-5f);
  EXPECT_NEAR(1.0f, c->positions[4], 1e-5f);

  Mat4 elsewhere;
  mat4_from_z_rotation(&elsewhere, 40, 0, 0, 0);
  cloth_set_frame(c, &elsewhere);
  cloth_step_with_wind(c, 1.0f / 30);
  cloth_step_with_wind(c, 1.0f / 30);
  EXPECT_NEAR(0.5f, c->positions[3], 1e-5f);
  EXPECT_EQ(0, std::memcmp(&c->frame, &moved, sizeof moved));
}

// A jump of the anchors stops the simulation, snaps to the skin and fades in from the old shape.
TEST(Cloth, JumpSnapsAndFadesBackIn) {
  for (float fade : {0.45f, 0.0005f}) {
    SCOPED_TRACE(fade);
    std::vector<ForgeClothPiece> pieces = banner();
    pieces[0].jump_speed = 20;
    pieces[0].fade_time = fade;
    ClothPtr c(build(pieces));
    cloth_reset(c, nullptr);
    for (int i = 0; i < 10; i++) cloth_step(c, nullptr, 0.1f);
    Mat4 far;
    mat4_from_z_rotation(&far, 100, 0, 0, 0);
    cloth_set_frame(c, &far);
    cloth_step(c, nullptr, 0.1f);  // anchors still on the previous frame
    ASSERT_EQ(1, c->running);
    const float before_x = c->positions[3 * 2], before_z = c->positions[3 * 2 + 2];
    cloth_step(c, nullptr, 0.1f);  // anchors 100 units away in one step: a jump
    if (fade > 0.001f) {
      EXPECT_EQ(0, c->running);
      EXPECT_EQ(1, c->resume);
      EXPECT_NEAR(0.35f, c->fade_left, 1e-6f);
      // Free particle 2 blends from its saved place (the frame did not move since) to the skin.
      float u = 0.35f / 0.45f;
      EXPECT_NEAR(u * before_z + (1 - u) * -1.0f, c->positions[3 * 2 + 2], 1e-4f);
      EXPECT_NEAR(u * before_x + (1 - u) * 100.0f, c->positions[3 * 2], 1e-3f);
      EXPECT_EQ(1.0f + 100.0f, c->positions[3]);  // pinned: on the skin
      for (int i = 0; i < 3; i++) cloth_step(c, nullptr, 0.1f);
      EXPECT_EQ(0, c->running);
      cloth_step(c, nullptr, 0.1f);
      EXPECT_EQ(1, c->running);
      EXPECT_FLOAT_EQ(-1.0f, c->positions[3 * 2 + 2]);
    } else {
      // No fade: on the skin at once, simulating again from the next step.
      EXPECT_EQ(1, c->running);
      EXPECT_FLOAT_EQ(-1.0f, c->positions[3 * 2 + 2]);
      EXPECT_FLOAT_EQ(100.0f, c->positions[3 * 2]);
      cloth_step(c, nullptr, 0.1f);
      EXPECT_LT(c->positions[3 * 2 + 2], -1.0f);
    }
  }
}

TEST(Cloth, PlaneAndSphereMoveFreeParticlesOut) {
  ForgeClothPiece p;
  p.restitution = 0.5f;
  p.friction_below = 0.25f;
  p.friction_above = 0.75f;
  p.friction_speed = 2;
  p.vertices = {vertex(0, 0, -1), vertex(3, 0, -0.5f), vertex(5, 0, 2), vertex(9, 0, -3, 1)};
  ClothPtr c(build({p}));
  cloth_reset(c, nullptr);
  c->velocities[2] = -4;  // particle 0: fast, straight down
  c->velocities[3] = 1;   // particle 1: slow sideways
  Vec3 up = {0, 0, 1}, still = {0, 0, 0};
  EXPECT_EQ(2, cloth_collide_plane(c, &up, 0.0f, &still));
  EXPECT_EQ(0.0f, c->positions[2]);
  EXPECT_EQ(0.0f, c->positions[5]);
  EXPECT_EQ(-3.0f, c->positions[11]);          // pinned stays below
  EXPECT_FLOAT_EQ(2.0f, c->velocities[2]);     // -restitution x -4
  EXPECT_FLOAT_EQ(0.25f, c->velocities[3]);    // below the friction speed

  Vec3 centre = {5, 0, 1.5f}, moving = {1, 0, 0};
  EXPECT_EQ(1, cloth_push(c, &centre, 1.0f, &moving));
  EXPECT_FLOAT_EQ(2.5f, c->positions[3 * 2 + 2]);
  // Relative velocity (-1, 0, 0) is tangential and slow: x 0.25, then the sphere's added back.
  EXPECT_FLOAT_EQ(0.75f, c->velocities[3 * 2]);
}

TEST(Cloth, NormalsAndLocalOutput) {
  ForgeClothPiece p;
  p.vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)};
  p.triangles = {0, 1, 2};
  ClothPtr c(build({p}));
  Mat4 frame;
  mat4_from_z_rotation(&frame, 10, 20, 30, 90);
  cloth_set_frame(c, &frame);
  cloth_reset(c, nullptr);
  float pos[9], nrm[9];
  cloth_local_output(c, pos, nrm);
  for (int i = 0; i < 9; i++) EXPECT_NEAR(c->rest_positions[i], pos[i], 1e-5f) << i;
  // (b - a) x (c - b) of the turned triangle is still +z.
  EXPECT_NEAR(1.0f, cloth_normals(c)[2], 1e-6f);
  EXPECT_NEAR(1.0f, nrm[5], 1e-6f);
  cloth_local_output(c, nullptr, nullptr);
}

// Places the cloth cannot keep: a frame as large as a placement and an offset of the data's
// largest numbers make a triangle whose squared normal is beyond a float, and it still gives its
// unit normal; a bone matrix past any number leaves each particle it skins where it was; a
// drag below 0 that throws the particles past any number within a step leaves the piece with
// bends its normals.
TEST(Cloth, PlacesBeyondAnyNumberKeepTheClothANumber) {
  auto expect_finite = [](const ClothObject* c) {
    float nrm[3 * 5], pos[3 * 5];
    cloth_local_output(c, pos, nrm);
    for (int i = 0; i < 3 * c->particle_count; i++) {
      ASSERT_TRUE(std::isfinite(c->positions[i])) << i;
      ASSERT_TRUE(std::isfinite(c->normals[i])) << i;
      ASSERT_TRUE(std::isfinite(pos[i]) && std::isfinite(nrm[i])) << i;
    }
  };
  {
    SCOPED_TRACE("a frame of the data's largest numbers");
    ClothPtr c(build(banner()));
    Mat4 frame;
    mat4_identity(&frame);
    for (int k : {0, 5, 10}) frame.m[k] = 3.0f * DATA_DISTANCE_MAX * DATA_DISTANCE_MAX;
    cloth_set_frame(c, &frame);
    cloth_reset(c, nullptr);
    expect_finite(c);
    const float* n = c->pieces[0].triangle_normals;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
  }
  {
    SCOPED_TRACE("a bone past any number");
    ClothPtr c(build(banner()));
    Mat4 bones[3];
    for (Mat4& b : bones) mat4_identity(&b);
    bones[2].m[12] = HOSTILE_INF;  // the first particle's one bone
    cloth_reset(c, bones);
    expect_finite(c);
    EXPECT_EQ(c->positions[0], 0.0f);  // its rest place, where it was
    for (int k = 0; k < 5; k++) cloth_step(c, bones, 1.0f / 30.0f);
    expect_finite(c);
  }
  {
    SCOPED_TRACE("a drag below 0");
    std::vector<ForgeClothPiece> pieces = banner();
    pieces[0].drag = -1e7f;
    pieces[0].max_substep = 0.001f;
    ClothPtr c(build(pieces));
    cloth_reset(c, nullptr);
    for (int k = 0; k < 10; k++) {
      cloth_step(c, nullptr, 1.0f / 30.0f);
      expect_finite(c);
    }
  }
}

// One sub-step of 0.1 s on unit masses: each force term read off the new positions (x += f h^2).
TEST(Cloth, SubStepForceTerms) {
  const float h = 0.1f;
  {
    // Slow-motion damping halves velocities at or below the squared-speed threshold.
    struct Case {
      float threshold, z;
    } cases[] = {{2.0f, -0.05f}, {0.5f, -0.1f}};
    for (const Case& k : cases) {
      ForgeClothPiece p;
      p.gravity = 10;
      p.slow_motion_flag = 1;
      p.slow_damping = 0.5f;
      p.slow_threshold = k.threshold;
      p.vertices = {vertex(0, 0, 0)};
      ClothPtr c(build({p}));
      cloth_reset(c, nullptr);
      cloth_step(c, nullptr, h);
      EXPECT_NEAR(k.z, c->positions[2], 1e-6f) << k.threshold;
    }
  }
  {
    // Skin attraction replaces the springs: pulled back towards the rest place.
    ForgeClothPiece p;
    p.attraction_flag = 1;
    p.vertices = {vertex(0, 0, 0), vertex(5, 0, 0, 1)};
    p.vertices[0].attraction = 10;
    p.springs = {{0, 1, 0, 1000, 0, 1000}};
    ClothPtr c(build({p}));
    cloth_reset(c, nullptr);
    c->positions[0] = c->previous_positions[0] = 1;
    cloth_step(c, nullptr, h);
    EXPECT_NEAR(0.9f, c->positions[0], 1e-6f);
  }
  {
    // Bends: a flat square with rest angle 0.5 pushes p, q along the mean normal and r, s
    // against it; at rest angle 0 nothing moves.
    for (float rest : {0.0f, 0.5f}) {
      ForgeClothPiece p;
      p.vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0), vertex(1, 1, 0)};
      p.triangles = {0, 1, 2, 1, 3, 2};
      p.bends = {{{0, 1}, 0, 3, 1, 2, rest, 1}};
      ClothPtr c(build({p}));
      cloth_reset(c, nullptr);
      cloth_step(c, nullptr, h);
      float lift = rest * h * h;
      EXPECT_NEAR(lift, c->positions[2], 1e-6f);
      EXPECT_NEAR(lift, c->positions[11], 1e-6f);
      EXPECT_NEAR(-lift, c->positions[5], 1e-6f);
      EXPECT_NEAR(-lift, c->positions[8], 1e-6f);
    }
  }
  {
    // Drag acts on the velocity relative to the anchors' mean motion scaled by the follow factor.
    ForgeClothPiece p;
    p.drag = 2;
    p.follow = 1;
    p.vertices = {vertex(0, 0, 0), vertex(0, 0, 1, 1)};
    p.anchors = {1};
    ClothPtr c(build({p}));
    cloth_reset(c, nullptr);
    Mat4 f;
    mat4_from_z_rotation(&f, 0.1f, 0, 0, 0);
    cloth_set_frame(c, &f);
    cloth_step(c, nullptr, h);  // anchors on the previous frame: no motion yet
    cloth_step(c, nullptr, h);  // anchor moves 0.1 in x: mean velocity 1, the particle is at rest
    EXPECT_NEAR(1.0f, c->pieces[0].anchor_mean_velocity.x, 1e-5f);
    // w = -1: force = -drag |w| w = +2, so x = 2 h^2.
    EXPECT_NEAR(2 * h * h, c->positions[0], 1e-6f);
  }
}
