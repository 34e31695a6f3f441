/*
 * Checks the wind's noise and vector, and the binding of a drawn shape's strips to cloth
 * particles. Forged bytes go through cloth_build to make a cloth of seven particles, and through
 * forge_cloth_shape to make a header area and a data area. cloth_mesh_bind then joins one shape
 * piece to the cloth piece of the same number and fills a ClothMesh, which cloth_mesh_free empties
 * again. The refusal tests spoil counts, lengths and indices, and expect -1 with nothing left in
 * the mesh.
 */
#include "model/cloth_mesh.h"
#include "model/cloth_wind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/forge/forge_cloth.h"

namespace {

ForgeClothVertex at(float x, float y, float z) {
  ForgeClothVertex v = {};
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  return v;
}

// Piece 0: a unit square (two triangles); piece 1: three particles in a row.
ClothObject* two_pieces() {
  ForgeClothPiece a, b;
  a.vertices = {at(0, 0, 0), at(1, 0, 0), at(0, 0, 1), at(1, 0, 1)};
  a.triangles = {0, 1, 2, 2, 1, 3};
  b.vertices = {at(5, 0, 0), at(6, 0, 0), at(7, 0, 0)};
  ForgeBytes item = forge_cloth_item({a, b}, {}, 0);
  // The item's bytes die when this function returns, so the cloth must hold its own copies of what
  // it keeps.
  return cloth_build(item.data(), (uint32_t)item.size());
}

ForgeClothStrip strip(std::vector<uint16_t> indices, std::vector<float> fourth, uint32_t flags = 0) {
  ForgeClothStrip s = {};
  s.material = 7;
  s.flags = flags;
  s.indices = indices;
  s.fourth = fourth;
  for (size_t j = 0; j < indices.size(); j++) {
    // Coordinates are stored in steps of 1/4096, so vertex j gets u = j and v = -0.5. Keep a strip
    // to eight indices: at j = 8 the value 32768 no longer fits an int16_t.
    s.uv.push_back((int16_t)(4096 * (int)j));
    s.uv.push_back((int16_t)(-2048));
  }
  return s;
}

}  // namespace

TEST(ClothWind, NoiseMatchesTheLatticeFormula) {
  // s(0) = 0.0275428...; at 0 every octave is s(0).
  EXPECT_NEAR(0.0275428174f * 1.96875f, value_noise_1d(0.0f), 1e-6f);
  EXPECT_NEAR(0.0542249218f, value_noise_1d(0.0f), 1e-6f);
  // Negative x truncates towards zero: the fraction is negative.
  EXPECT_NEAR(0.1914743966f, value_noise_1d(-0.5f), 1e-5f);
  EXPECT_NEAR(-0.0503299779f, value_noise_1d(0.3f), 1e-5f);
  // Neither input fits an integer, so the noise has to deal with them before it truncates x to a
  // lattice cell.
  EXPECT_TRUE(std::isfinite(value_noise_1d(3.0e20f)));
  EXPECT_TRUE(std::isfinite(value_noise_1d(-INFINITY)));
}

TEST(ClothWind, WindVector) {
  const float n0 = 0.0542249218f;
  // Frequencies 0: every noise is taken at 0.
  ClothWind w = {0, 10, 0, 1.0f, 3.0f, 0, 4, 2.5f};
  // Starts at 9 so that a component left unwritten fails the checks below.
  Vec3 out = {9, 9, 9};
  cloth_wind_vector(&w, 7.0f, &out);
  // The noise blends the angle from the minimum 1 to the maximum 3: 1 + 2 x 0.0542 is about 1.108
  // radians.
  float phi = 1.0f * (1 - n0) + 3.0f * n0;
  EXPECT_NEAR(-std::sin(phi) * n0 * 10, out.x, 1e-5f);
  EXPECT_NEAR(std::cos(phi) * n0 * 10, out.y, 1e-5f);
  EXPECT_NEAR(n0 * 4, out.z, 1e-6f);
  // Time offset shifts the noise: frequency 1 at time -0.8 with offset 0.3 reads the noise at -0.5.
  ClothWind v = {0, 0, 0, 0, 0, 1, 1, 0.3f};
  cloth_wind_vector(&v, -0.8f, &out);
  EXPECT_NEAR(0.1914744f, out.z, 1e-5f);
  cloth_wind_vector(nullptr, 0, &out);
  cloth_wind_vector(&w, 0, nullptr);
}

TEST(ClothMesh, NearestVertexAndTriangleLookups) {
  ClothObject* c = two_pieces();
  ASSERT_NE(nullptr, c);
  Vec3 mid = {0.5f, 0, 0};  // as near 0 as 1: the lower number
  EXPECT_EQ(0, cloth_nearest_vertex(c, &mid));
  Vec3 p = {6.2f, 1, 0};
  // Squared distances are 0.04 + 1 to particle 5 and 0.64 + 1 to particle 6.
  EXPECT_EQ(5, cloth_nearest_vertex(c, &p));
  EXPECT_EQ(-1, cloth_nearest_vertex(nullptr, &p));
  EXPECT_EQ(-1, cloth_nearest_vertex(c, nullptr));

  int32_t out[3] = {-9, -9, -9};
  Vec3 reversed[3] = {{1, 0, 1}, {1, 0, 0}, {0, 0, 1}};  // triangle (2, 1, 3) backwards
  EXPECT_EQ(1, cloth_find_triangle(c, reversed, out));
  // The particles come back in the order the corners were given, not in the stored triangle's
  // order.
  EXPECT_EQ(3, out[0]);
  EXPECT_EQ(1, out[1]);
  EXPECT_EQ(2, out[2]);
  Vec3 near_miss[3] = {{0, 0, 0}, {1, 0, 0}, {0.01f, 0, 1}};
  // The third corner is 0.01 off particle 2 and still resolves to it. The result 0 is also what
  // null corners give below, so it does not tell whether out was written.
  EXPECT_EQ(0, cloth_find_triangle(c, near_miss, out));
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(1, out[1]);
  EXPECT_EQ(2, out[2]);
  out[0] = 42;
  EXPECT_EQ(0, cloth_find_triangle(c, nullptr, out));
  EXPECT_EQ(42, out[0]);
  cloth_free(c);
}

TEST(ClothMesh, BindsStripsToParticles) {
  ClothObject* c = two_pieces();
  ASSERT_NE(nullptr, c);
  ForgeBytes header, data;
  // A fourth value of 1 at strip position j closes a triangle with the two positions before it,
  // and 0 closes none. Five indices with 0, 0, 1, 1, 0 thus give two triangles, the second with
  // its first two corners swapped to keep the winding.
  forge_cloth_shape({strip({0, 1, 2, 3, 0}, {0, 0, 1, 1, 0}, 0x100), strip({2, 0, 1}, {0, 0, 1}, 0x150)}, &header,
                    &data);
  EXPECT_EQ(2, shape_piece_count(header.data(), (uint32_t)header.size()));

  ClothMesh m;
  ASSERT_EQ(0, cloth_mesh_bind(c, 0, header.data(), (uint32_t)header.size(), data.data(), (uint32_t)data.size(), &m));
  EXPECT_EQ(7, m.material);
  // Particle 0 appears twice in the strip and stays two vertices, as each has its own coordinates.
  ASSERT_EQ(5u, m.vertex_count);
  EXPECT_EQ(3u, m.vertex_map[3]);
  ASSERT_EQ(2, m.triangle_count);
  const uint32_t want[6] = {0, 1, 2, 2, 1, 3};
  for (int i = 0; i < 6; i++) EXPECT_EQ(want[i], m.triangles[i]) << i;
  ASSERT_NE(nullptr, m.texcoords);
  EXPECT_EQ(4.0f, m.texcoords[8]);
  EXPECT_EQ(-0.5f, m.texcoords[9]);
  cloth_mesh_free(&m);
  EXPECT_EQ(nullptr, m.vertex_map);

  // Piece 1 maps onto the second cloth piece; both optional blocks lie before the coordinates.
  ASSERT_EQ(0, cloth_mesh_bind(c, 1, header.data(), (uint32_t)header.size(), data.data(), (uint32_t)data.size(), &m));
  // Strip indices count from the piece's first particle: piece 1 starts at 4, so index 2 becomes
  // 6.
  EXPECT_EQ(6u, m.vertex_map[0]);
  EXPECT_EQ(4u, m.vertex_map[1]);
  EXPECT_EQ(2.0f, m.texcoords[4]);
  EXPECT_EQ(-0.5f, m.texcoords[5]);
  ASSERT_EQ(1, m.triangle_count);
  cloth_mesh_free(&m);
  cloth_mesh_free(nullptr);
  cloth_free(c);
}

TEST(ClothMesh, RefusesBadShapes) {
  ClothObject* c = two_pieces();
  ASSERT_NE(nullptr, c);
  struct Case {
    const char* what;
    ForgeClothStrip s;
    int piece;
  };
  ForgeClothStrip mismatch = strip({0, 1, 2}, {});
  mismatch.index_count_adjust = 1;
  ForgeClothStrip short_strip = strip({0, 1, 2}, {});
  short_strip.strip_length_adjust = -1;
  ForgeClothStrip short_uv = strip({0, 1, 2}, {}, 0x140);
  short_uv.strip_length_adjust = -1;
  // Index 4 does exist in the cloth, as piece 1's first particle, but piece 0 ends at 3: the limit
  // is the piece's, not the cloth's.
  std::vector<Case> cases = {
      {"index count differs", mismatch, 0},
      {"strip data too short", short_strip, 0},
      {"coordinates past the strip data", short_uv, 0},
      {"index beyond the cloth piece", strip({0, 4, 1}, {}), 0},
      {"no vertices", strip({}, {}), 0},
      {"piece beyond the shape", strip({0, 1, 2}, {}), 1},
      {"negative piece", strip({0, 1, 2}, {}), -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ForgeBytes header, data;
    forge_cloth_shape({k.s}, &header, &data);
    ClothMesh m;
    // A stale count shows that a refused bind clears the mesh itself.
    m.vertex_count = 99;
    EXPECT_EQ(-1, cloth_mesh_bind(c, k.piece, header.data(), (uint32_t)header.size(), data.data(),
                                  (uint32_t)data.size(), &m));
    EXPECT_EQ(0u, m.vertex_count);
    EXPECT_EQ(nullptr, m.vertex_map);
  }
  // A shape with more pieces than the cloth.
  ForgeBytes header, data;
  forge_cloth_shape({strip({0}, {}), strip({0}, {}), strip({0}, {})}, &header, &data);
  ClothMesh m;
  EXPECT_EQ(-1, cloth_mesh_bind(c, 2, header.data(), (uint32_t)header.size(), data.data(), (uint32_t)data.size(), &m));
  // Every truncation of either area of a one-piece shape is refused.
  forge_cloth_shape({strip({0, 1, 2, 3}, {0, 0, 1, 1}, 0x110)}, &header, &data);
  ASSERT_EQ(0, cloth_mesh_bind(c, 0, header.data(), (uint32_t)header.size(), data.data(), (uint32_t)data.size(), &m));
  cloth_mesh_free(&m);
  for (uint32_t n = 0; n < header.size(); n++) {
    // An exact-size copy puts a read past n outside the allocation, where a memory checker can see
    // it.
    std::vector<uint8_t> cut(header.begin(), header.begin() + n);
    EXPECT_EQ(-1, cloth_mesh_bind(c, 0, cut.data(), n, data.data(), (uint32_t)data.size(), &m)) << n;
  }
  for (uint32_t n = 0; n < data.size(); n++) {
    std::vector<uint8_t> cut(data.begin(), data.begin() + n);
    EXPECT_EQ(-1, cloth_mesh_bind(c, 0, header.data(), (uint32_t)header.size(), cut.data(), n, &m)) << n;
  }
  EXPECT_EQ(-1, shape_piece_count(nullptr, 100));
  EXPECT_EQ(-1, shape_piece_count(header.data(), 31));
  // Room for a 32-byte header and 4097 records of 80 bytes, so the refusal comes from the count
  // and not from missing data.
  ForgeBytes many(32 + 80 * 4097, 0);
  many[0] = 0x01;
  many[1] = 0x10;  // 4097
  EXPECT_EQ(-1, shape_piece_count(many.data(), (uint32_t)many.size()));
  many[1] = 0x0F;  // 3841 pieces need 32 + 80 x 3841 bytes
  EXPECT_EQ(3841, shape_piece_count(many.data(), 32 + 80 * 3841));
  EXPECT_EQ(-1, shape_piece_count(many.data(), 32 + 80 * 3841 - 1));
  cloth_free(c);
}
