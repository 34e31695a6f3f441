/*
 * Tests how shape_decode turns PS2 and Wii shape items into meshes. A test fills submesh structs
 * by hand, the forge functions write them out as header and bulk bytes, and Decoded wraps these in
 * a one-item bundle, opens it, decodes it and releases it at scope end. Outside the refusal test,
 * three choices must agree: PS2 bytes go with endian flag 0 and Wii bytes with 1, and the forge
 * flag 0 or 1 for static or skinned goes with item type 0 or 17. The expected numbers also record
 * the scale of each stored field, so a changed scale shows up here first.
 */
#include "data/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/whole_number.h"
#include "data/bundle.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/hostile_numbers.h"

namespace {

// A flat index list, three entries per triangle. Comparing whole lists checks triangle order and
// winding too: {0, 1, 2} and {1, 0, 2} count as different.
typedef std::vector<uint32_t> Tris;

// Opens a one-item bundle holding the shape and decodes it.
struct Decoded {
  // The members start zeroed and result starts at -1, so when the bundle does not open the
  // destructor still has empty structs to work on and the test sees a failed decode.
  Bundle b{};
  ShapeMeshList list{};
  int result = -1;
  Decoded(int big_endian, uint8_t type, const ForgeBytes& header, const ForgeBytes& bulk) {
    ForgeBundle fb;
    forge_bundle_init(&fb, big_endian);
    forge_bundle_add(&fb, "Shape", type, header, bulk);
    ForgeBytes file = forge_bundle_build(&fb);
    // The buffer is freed here only when bundle_open fails. After a successful open nothing in
    // this struct frees it directly; bundle_close in the destructor is the only clean-up left for
    // it.
    uint8_t* buf = forge_bundle_malloc(file);
    if (bundle_open(&b, buf, (uint32_t)file.size()) != 0) {
      std::free(buf);
      ADD_FAILURE() << "bundle did not open";
      return;
    }
    result = shape_decode(&b.items[0], &list);
  }
  // Runs on every path, including the early return after a failed open. Copying a Decoded would
  // run both clean-ups twice on the same pointers, so the tests keep it as a local.
  ~Decoded() {
    mesh_list_free(&list);
    bundle_close(&b);
  }
  // Does no range check, so a test must assert mesh_count before it asks for a mesh.
  const ShapeMesh& mesh(uint32_t i) const { return list.meshes[i]; }
};

// Copies the indices out so that they can be compared by value. A mesh without triangles may hold
// a null pointer with a count of 0, which gives an empty list.
Tris tris_of(const ShapeMesh& m) { return Tris(m.triangles, m.triangles + m.triangle_count * 3); }

// The three coordinates differ for any x other than 0, so swapped axes would show. In a static
// shape `fourth` set to 1 makes the vertex close a triangle with the two before it; skinned shapes
// take that mark from normal[3] instead.
ForgePs2Vertex ps2v(float x, float fourth) {
  ForgePs2Vertex v{};
  v.pos[0] = x;
  v.pos[1] = x * 2;
  v.pos[2] = -x;
  v.fourth = fourth;
  return v;
}

// Vertex x sits at (x, x + 0.5, -x), so a position read from the wrong vertex or axis gives a
// different number.
ForgeWiiVertex wiiv(float x) {
  ForgeWiiVertex v{};
  v.pos[0] = x;
  v.pos[1] = x + 0.5f;
  v.pos[2] = -x;
  return v;
}

// Makes vertices 0 to nverts - 1 with one index each and an empty display list. The caller appends
// the drawing commands, and has to raise indices_per_vertex itself if its commands write more than
// one index for a vertex.
ForgeWiiSubmesh wii_submesh(uint16_t material, int nverts) {
  ForgeWiiSubmesh s{};
  s.material = material;
  s.indices_per_vertex = 1;
  for (int i = 0; i < nverts; i++) s.vertices.push_back(wiiv((float)i));
  return s;
}

}  // namespace

TEST(ShapePs2, StaticStripWithStreams) {
  ForgePs2Submesh s{};
  s.material = 7;
  s.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_COLORS | FORGE_PS2_TEXCOORDS;
  // Vertices 2 and 4 close triangles and vertex 3 does not, so the strip has a gap: 0, 1, 2 and
  // then 2, 3, 4. Both closing vertices are even, so neither triangle has its first two indices
  // swapped.
  const float fourth[5] = {0, 0, 1, 0, 1};
  for (int i = 0; i < 5; i++) s.vertices.push_back(ps2v((float)i, fourth[i]));
  s.vertices[1].normal[0] = 127, s.vertices[1].normal[1] = -127;
  // PS2 colours count 128 as full: 64 gives 0.5, 128 gives 1, and 255 is cut to 1 rather than
  // reaching almost 2.
  const uint8_t bytes[4] = {0, 64, 128, 255};
  for (int c = 0; c < 4; c++) s.vertices[2].color[c] = bytes[c];
  // Texture coordinates are fixed point with 4096 as 1, so 2048 reads as 0.5 and -4096 as -1.
  s.vertices[3].uv[0] = 2048, s.vertices[3].uv[1] = -4096;
  ForgeBytes h, b;
  forge_shape_ps2(0, {s}, &h, &b);
  Decoded d(0, 0, h, b);
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.list.mesh_count, 1u);
  const ShapeMesh& m = d.mesh(0);
  EXPECT_EQ(m.material, 7u);
  EXPECT_EQ(m.vertex_count, 5u);
  EXPECT_EQ(tris_of(m), (Tris{0, 1, 2, 2, 3, 4}));
  // Vertex 4 has x = 4 and y = 2 * 4 = 8. Positions are packed three floats to a vertex, without
  // the fourth value.
  EXPECT_FLOAT_EQ(m.positions[3 * 4 + 1], 8.0f);
  EXPECT_FLOAT_EQ(m.normals[3 + 0], 1.0f);
  EXPECT_FLOAT_EQ(m.normals[3 + 1], -1.0f);
  EXPECT_FLOAT_EQ(m.colors[8 + 0], 0.0f);
  EXPECT_FLOAT_EQ(m.colors[8 + 1], 0.5f);
  EXPECT_FLOAT_EQ(m.colors[8 + 2], 1.0f);
  EXPECT_FLOAT_EQ(m.colors[8 + 3], 1.0f);
  EXPECT_FLOAT_EQ(m.texcoords[6], 0.5f);
  EXPECT_FLOAT_EQ(m.texcoords[7], -1.0f);
  // A static shape has no skinning data, and that is shown by null pointers rather than by zeroed
  // arrays.
  EXPECT_EQ(m.bone_indices, nullptr);
  EXPECT_EQ(m.bone_weights, nullptr);
  EXPECT_EQ(m.blend_class, 0);
  EXPECT_EQ(m.revision, 0);
}

TEST(ShapePs2, SkinnedWeightsBonesAndWinding) {
  ForgePs2Submesh s{};
  s.material = 3;
  s.stream_flags = FORGE_PS2_NORMALS;
  for (int i = 0; i < 4; i++) s.vertices.push_back(ps2v((float)i, 0));
  // Weights use 4096 as 1, so 8192 would be 2 before the cut. The second weight is the rest of 1,
  // here 0.
  s.vertices[0].weight = 8192;  // above 1: cut to 1
  s.vertices[1].weight = 2048;
  // Weight 2048 is 0.5 and leaves 0.5 for the second bone. Bone bytes are divided by 4 with the
  // remainder dropped: 12 gives bone 3 and 7 gives bone 1.
  s.vertices[1].bone_bytes[0] = 12, s.vertices[1].bone_bytes[1] = 7;
  s.vertices[3].normal[3] = 1;  // vertex 3 (odd) closes a triangle
  ForgeBytes h, b;
  forge_shape_ps2(1, {s}, &h, &b);
  Decoded d(0, 17, h, b);
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.list.mesh_count, 1u);
  const ShapeMesh& m = d.mesh(0);
  EXPECT_EQ(m.material, 3u);
  EXPECT_EQ(std::vector<float>(m.bone_weights, m.bone_weights + 8),
            (std::vector<float>{1, 0, 0, 0, 0.5f, 0.5f, 0, 0}));
  EXPECT_EQ(std::vector<int>(m.bone_indices + 4, m.bone_indices + 8), (std::vector<int>{3, 1, 0, 0}));
  // A triangle closed by an odd vertex has its first two indices swapped, 2, 1, 3 instead of 1, 2,
  // 3, which keeps the facing the same along the strip.
  EXPECT_EQ(tris_of(m), (Tris{2, 1, 3}));
}

// One bad submesh must not cost the others. Good ones stand first and last, so the test also shows
// that decoding goes on after a bad record and keeps the order of the rest.
TEST(ShapePs2, BadSubmeshesAreLeftOut) {
  auto good = [](uint16_t material) {
    ForgePs2Submesh s{};
    s.material = material;
    s.stream_flags = FORGE_PS2_NORMALS;
    for (int i = 0; i < 3; i++) s.vertices.push_back(ps2v((float)i, 0));
    return s;
  };
  ForgePs2Submesh no_normals = good(2), nonzero_word = good(3), overrun = good(4), empty = good(5);
  // A skinned shape takes its triangle marks from the fourth normal byte, so a submesh without
  // normals is dropped there. The static form has its marks beside the position and does not need
  // them.
  no_normals.stream_flags = FORGE_PS2_COLORS;
  nonzero_word.word12 = 1;
  overrun.size_adjust = -4;  // the normals stream ends beyond the stored size
  // No vertices and no streams: the record is well formed but has nothing to show, and is left out
  // instead of becoming an empty mesh.
  empty.vertices.clear();
  empty.stream_flags = 0;
  ForgeBytes h, b;
  forge_shape_ps2(1, {good(1), no_normals, nonzero_word, overrun, empty, good(6)}, &h, &b);
  Decoded d(0, 17, h, b);
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.list.mesh_count, 2u);
  EXPECT_EQ(d.mesh(0).material, 1u);
  EXPECT_EQ(d.mesh(1).material, 6u);
  // The same no-normals submesh is fine in a static shape.
  ForgePs2Submesh st = no_normals;
  forge_shape_ps2(0, {st}, &h, &b);
  Decoded s(0, 0, h, b);
  EXPECT_EQ(s.list.mesh_count, 1u);
}

// Each case draws with one command over six vertices. Vertices left over after the last whole
// primitive are ignored: seven triangle indices give two triangles and the seventh is dropped. In
// the strip every second triangle has its first two indices swapped, while the fan keeps vertex 0
// first.
TEST(ShapeWii, DisplayListPrimitives) {
  struct Case {
    const char* what;
    uint8_t command;
    std::vector<uint16_t> positions;
    Tris expected;
  } cases[] = {
      {"quads of 6 vertices use the first 4", FORGE_GX_QUADS, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 2, 3}},
      {"triangles", FORGE_GX_TRIANGLES, {5, 4, 3, 2, 1, 0, 1}, {5, 4, 3, 2, 1, 0}},
      {"strip", FORGE_GX_STRIP, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
      {"strip of 2", FORGE_GX_STRIP, {0, 1}, {}},
      {"fan", FORGE_GX_FAN, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
  };
  // The same cases run with 16-bit and with 8-bit indices, which must give the same triangles.
  for (int index8 = 0; index8 < 2; index8++) {
    for (const Case& c : cases) {
      ForgeWiiSubmesh s = wii_submesh(9, 6);
      s.index8 = index8;
      // Each vertex in the list now takes three indices, and the triangles must be built from the
      // position index alone. This value must match the 3 passed to forge_gx_command, or the list
      // would be read out of step.
      s.indices_per_vertex = 3;
      forge_gx_command(&s.display_list, c.command, c.positions, index8, 3);
      // A zero byte after the command stands for padding. It must neither add triangles nor make
      // the list bad.
      forge_put_u8(&s.display_list, 0);
      ForgeBytes h, b;
      forge_shape_wii(0, {s}, &h, &b);
      Decoded d(1, 0, h, b);
      ASSERT_EQ(d.result, 0) << c.what;
      // Even the strip of two vertices, which makes no triangle, keeps its mesh.
      ASSERT_EQ(d.list.mesh_count, 1u) << c.what;
      EXPECT_EQ(tris_of(d.mesh(0)), c.expected) << c.what << " index8=" << index8;
      EXPECT_EQ(d.mesh(0).material, 9u);
    }
  }
}

TEST(ShapeWii, SeveralCommandsAndBadListsDropOnlyTheirSubmesh) {
  ForgeWiiSubmesh good = wii_submesh(1, 4);
  forge_gx_command(&good.display_list, FORGE_GX_TRIANGLES, {0, 1, 2}, 0, 1);
  // The second command adds to the triangles of the first: the fan 3, 2, 1, 0 gives 3, 2, 1 and 3,
  // 1, 0. The zero bytes that follow are padding.
  forge_gx_command(&good.display_list, FORGE_GX_FAN, {3, 2, 1, 0}, 0, 1);
  forge_put_zeros(&good.display_list, 5);
  ForgeWiiSubmesh points = wii_submesh(2, 4);
  // Command 0xB8 gets the whole submesh dropped, although its indices are all in range.
  forge_gx_command(&points.display_list, 0xB8, {0, 1, 2}, 0, 1);
  ForgeWiiSubmesh out_of_range = wii_submesh(3, 4);
  // With four vertices the last valid index is 3, so a single 4 is enough to drop the submesh.
  forge_gx_command(&out_of_range.display_list, FORGE_GX_TRIANGLES, {0, 1, 4}, 0, 1);
  ForgeWiiSubmesh overrun = wii_submesh(4, 4);
  forge_gx_command(&overrun.display_list, FORGE_GX_TRIANGLES, {0, 1, 2}, 0, 1);
  // Takes away the last byte of the last index, so the command promises more data than the list
  // holds.
  overrun.display_list.pop_back();
  ForgeWiiSubmesh bad_stride = wii_submesh(5, 4);
  // This submesh and the next have no drawing commands at all. That is not why they go: the last
  // one shows that a list too short for a command is still kept.
  bad_stride.stride_adjust = 4;
  ForgeWiiSubmesh bad_ipv = wii_submesh(6, 4);
  bad_ipv.indices_per_vertex = 9;
  ForgeWiiSubmesh tiny = wii_submesh(7, 4);  // a list of 2 bytes: no triangles, still kept
  tiny.display_list = {FORGE_GX_TRIANGLES, 0};
  ForgeBytes h, b;
  forge_shape_wii(0, {good, points, out_of_range, overrun, bad_stride, bad_ipv, tiny}, &h, &b);
  Decoded d(1, 0, h, b);
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.list.mesh_count, 2u);
  EXPECT_EQ(d.mesh(0).material, 1u);
  EXPECT_EQ(tris_of(d.mesh(0)), (Tris{0, 1, 2, 3, 2, 1, 3, 1, 0}));
  EXPECT_EQ(d.mesh(1).material, 7u);
  EXPECT_EQ(d.mesh(1).triangle_count, 0u);
  // No triangles means a null pointer as well as a count of 0, so users of a mesh must look at the
  // count first.
  EXPECT_EQ(d.mesh(1).triangles, nullptr);
}

TEST(ShapeWii, SkinnedWeightsAndBones) {
  ForgeWiiSubmesh four = wii_submesh(1, 3);
  four.attributes = FORGE_WII_FOUR_BONES;
  // Only three weights are stored; the fourth is what is left of 1, here 1 - 0.875 = 0.125.
  four.vertices[0].weights[0] = 0.5f, four.vertices[0].weights[1] = 0.25f, four.vertices[0].weights[2] = 0.125f;
  // A bone number above 255 becomes 0. The value 300 tells this apart from keeping the low byte,
  // which would give 44; 255 is the largest number that passes unchanged.
  four.vertices[0].bones[0] = 5, four.vertices[0].bones[1] = 300, four.vertices[0].bones[2] = 255;
  four.vertices[0].bones[3] = 1;
  forge_gx_command(&four.display_list, FORGE_GX_TRIANGLES, {0, 1, 2}, 0, 1);
  ForgeWiiSubmesh two = wii_submesh(2, 3);
  // Without the four-bone attribute one weight is stored and the second is the rest, 0.75 and
  // 0.25. The last two weights and bones are filled with 0.
  two.vertices[1].weights[0] = 0.75f;
  two.vertices[1].bones[0] = 7, two.vertices[1].bones[1] = 256;
  forge_gx_command(&two.display_list, FORGE_GX_TRIANGLES, {0, 1, 2}, 0, 1);
  ForgeBytes h, b;
  forge_shape_wii(1, {four, two}, &h, &b);
  Decoded d(1, 17, h, b);
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.list.mesh_count, 2u);
  const ShapeMesh& m4 = d.mesh(0);
  EXPECT_EQ(std::vector<float>(m4.bone_weights, m4.bone_weights + 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 0.125f}));
  EXPECT_EQ(std::vector<int>(m4.bone_indices, m4.bone_indices + 4), (std::vector<int>{5, 0, 255, 1}));
  EXPECT_FLOAT_EQ(m4.positions[2 * 3 + 1], 2.5f);
  const ShapeMesh& m2 = d.mesh(1);
  EXPECT_EQ(std::vector<float>(m2.bone_weights + 4, m2.bone_weights + 8), (std::vector<float>{0.75f, 0.25f, 0, 0}));
  EXPECT_EQ(std::vector<int>(m2.bone_indices + 4, m2.bone_indices + 8), (std::vector<int>{7, 0, 0, 0}));
  EXPECT_EQ(m2.normals, nullptr);
}

TEST(ShapeWii, VertexLayouts) {
  // Fixed layout: texture coordinates at the end of the position part, the normal 32 bytes on.
  ForgeWiiSubmesh fixed = wii_submesh(1, 3);
  fixed.layout = 1;
  fixed.attributes = FORGE_WII_COLOR;  // ignored by the fixed layout
  fixed.vertices[1].uv[0] = 0.25f, fixed.vertices[1].uv[1] = 0.75f;
  fixed.vertices[1].normal[2] = -1.0f;
  forge_gx_command(&fixed.display_list, FORGE_GX_TRIANGLES, {0, 1, 2}, 0, 1);
  // Normal, colour and 16-byte texture coordinates.
  ForgeWiiSubmesh full = wii_submesh(2, 3);
  full.attributes = FORGE_WII_NORMAL | FORGE_WII_COLOR;
  full.texture = 2;
  // Wii colours count 255 as full, unlike the 128 of the PS2 form: 51 gives 0.2 and 102 gives 0.4.
  full.vertices[2].color[0] = 255, full.vertices[2].color[1] = 51, full.vertices[2].color[3] = 102;
  full.vertices[2].normal[1] = 1.0f;
  full.vertices[2].uv[0] = 3.0f, full.vertices[2].uv[1] = -2.0f;
  forge_gx_command(&full.display_list, FORGE_GX_TRIANGLES, {0, 1, 2}, 0, 1);
  // These two lines check the forge, not the decoder, so that a wrong stride in the test data is
  // not taken for a decoder fault. The 44 is 12 bytes of position, 12 of normal, 4 of colour and
  // 16 of texture coordinates.
  ASSERT_EQ(forge_wii_stride(0, 1, 0, 0), 56u);
  ASSERT_EQ(forge_wii_stride(0, 0, 2, FORGE_WII_NORMAL | FORGE_WII_COLOR), 44u);
  ForgeBytes h, b;
  forge_shape_wii(0, {fixed, full}, &h, &b);
  Decoded d(1, 0, h, b);
  ASSERT_EQ(d.list.mesh_count, 2u);
  const ShapeMesh& f = d.mesh(0);
  EXPECT_EQ(f.colors, nullptr);
  EXPECT_FLOAT_EQ(f.texcoords[2], 0.25f);
  EXPECT_FLOAT_EQ(f.texcoords[3], 0.75f);
  EXPECT_FLOAT_EQ(f.normals[5], -1.0f);
  const ShapeMesh& u = d.mesh(1);
  EXPECT_FLOAT_EQ(u.colors[8], 1.0f);
  EXPECT_FLOAT_EQ(u.colors[9], 0.2f);
  EXPECT_FLOAT_EQ(u.colors[10], 0.0f);
  EXPECT_FLOAT_EQ(u.colors[11], 0.4f);
  EXPECT_FLOAT_EQ(u.normals[7], 1.0f);
  EXPECT_FLOAT_EQ(u.texcoords[4], 3.0f);
  EXPECT_FLOAT_EQ(u.texcoords[5], -2.0f);
}

TEST(Shape, WiiStripDecodesLikeItsPs2Twin) {
  // One strip of six vertices with normals, colours and texture coordinates, written in both
  // forms with values both encodings hold exactly.
  ForgePs2Submesh p{};
  p.material = 4;
  p.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_COLORS | FORGE_PS2_TEXCOORDS;
  ForgeWiiSubmesh w = wii_submesh(4, 0);
  w.attributes = FORGE_WII_NORMAL | FORGE_WII_COLOR;
  w.texture = 1;
  std::vector<uint16_t> strip;
  for (int i = 0; i < 6; i++) {
    // Multiples of 1.5 are exact in a float, which allows the plain equality below. Every vertex
    // from the third on closes a triangle, so six vertices give the same four triangles as the Wii
    // strip command.
    ForgePs2Vertex pv = ps2v((float)i * 1.5f, i >= 2 ? 1.0f : 0.0f);
    ForgeWiiVertex wv{};
    for (int c = 0; c < 3; c++) wv.pos[c] = pv.pos[c];
    pv.normal[i % 3] = (int8_t)(i & 1 ? -127 : 127);
    wv.normal[i % 3] = i & 1 ? -1.0f : 1.0f;
    // Each format's own value for full colour, 128 and 255, so both decode to 1.
    pv.color[i % 4] = 128, wv.color[i % 4] = 255;
    // 1024 of 4096 is 0.25, the step used on the Wii side, and -2048 is -0.5.
    pv.uv[0] = (int16_t)(i * 1024), wv.uv[0] = i * 0.25f;
    pv.uv[1] = -2048, wv.uv[1] = -0.5f;
    p.vertices.push_back(pv);
    w.vertices.push_back(wv);
    strip.push_back((uint16_t)i);
  }
  forge_gx_command(&w.display_list, FORGE_GX_STRIP, strip, 0, 1);
  ForgeBytes ph, pb, wh, wb;
  forge_shape_ps2(0, {p}, &ph, &pb);
  forge_shape_wii(0, {w}, &wh, &wb);
  Decoded a(0, 0, ph, pb), b(1, 0, wh, wb);
  ASSERT_EQ(a.list.mesh_count, 1u);
  ASSERT_EQ(b.list.mesh_count, 1u);
  const ShapeMesh &ma = a.mesh(0), &mb = b.mesh(0);
  ASSERT_EQ(ma.vertex_count, mb.vertex_count);
  uint32_t n = ma.vertex_count;
  EXPECT_EQ(ma.material, mb.material);
  EXPECT_EQ(std::vector<float>(ma.positions, ma.positions + 3 * n), std::vector<float>(mb.positions, mb.positions + 3 * n));
  EXPECT_EQ(std::vector<float>(ma.normals, ma.normals + 3 * n), std::vector<float>(mb.normals, mb.normals + 3 * n));
  EXPECT_EQ(std::vector<float>(ma.colors, ma.colors + 4 * n), std::vector<float>(mb.colors, mb.colors + 4 * n));
  EXPECT_EQ(std::vector<float>(ma.texcoords, ma.texcoords + 2 * n), std::vector<float>(mb.texcoords, mb.texcoords + 2 * n));
  EXPECT_EQ(tris_of(ma), tris_of(mb));
  EXPECT_EQ(ma.triangle_count, 4u);
}

TEST(Shape, Refusals) {
  ForgePs2Submesh s{};
  s.vertices.push_back(ps2v(1, 0));
  ForgeBytes h, b;
  forge_shape_ps2(0, {s}, &h, &b);
  Decoded wrong_type(0, 9, h, b);
  EXPECT_EQ(wrong_type.result, -1);
  EXPECT_EQ(wrong_type.list.mesh_count, 0u);
  // Too short a header is an error in the Wii form, while the short PS2 header below succeeds with
  // no meshes. Callers have to handle both outcomes.
  Decoded wii_short(1, 0, ForgeBytes{0, 0, 1}, b);
  EXPECT_EQ(wii_short.result, -1);
  // A PS2 header with too little room for its records decodes to an empty list.
  Decoded ps2_short(0, 0, ForgeBytes{5, 0, 0, 0}, b);
  EXPECT_EQ(ps2_short.result, 0);
  EXPECT_EQ(ps2_short.list.mesh_count, 0u);
  ShapeMeshList list{};
  EXPECT_EQ(shape_decode(nullptr, &list), -1);
  // The list must still be fit to free after a refused decode.
  mesh_list_free(&list);
}

// A vertex's position, normal, texture coordinate and bone weight at each hostile number, in
// either form, are read held: positions and coordinates within +-DATA_DISTANCE_MAX, normals and
// weights within their unit, no number as 0.
TEST(Shape, HostileVertexNumbersReadHeld) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    ForgePs2Submesh p{};
    p.stream_flags = FORGE_PS2_NORMALS;
    for (int i = 0; i < 3; i++) p.vertices.push_back(ps2v((float)i, 1.0f));
    // Only the positions get the hostile value here: PS2 normals and texture coordinates are small
    // integers and cannot hold an infinity or a NaN.
    for (float& c : p.vertices[1].pos) c = v;
    ForgeBytes ph, pb;
    forge_shape_ps2(0, {p}, &ph, &pb);
    Decoded ps2(0, 0, ph, pb);
    ASSERT_EQ(ps2.result, 0);
    ASSERT_EQ(ps2.list.mesh_count, 1u);

    ForgeWiiSubmesh w = wii_submesh(1, 3);
    w.attributes = FORGE_WII_NORMAL | FORGE_WII_FOUR_BONES;
    w.texture = 2;
    ForgeWiiVertex& x = w.vertices[1];
    for (float& c : x.pos) c = v;
    for (float& c : x.normal) c = v;
    for (float& c : x.uv) c = v;
    for (float& c : x.weights) c = v;
    forge_gx_command(&w.display_list, FORGE_GX_TRIANGLES, {0, 1, 2}, 0, 1);
    ForgeBytes wh, wb;
    forge_shape_wii(1, {w}, &wh, &wb);
    Decoded wii(1, 17, wh, wb);
    ASSERT_EQ(wii.result, 0);
    ASSERT_EQ(wii.list.mesh_count, 1u);

    const ShapeMesh& a = ps2.mesh(0);
    const ShapeMesh& b = wii.mesh(0);
    for (int c = 0; c < 3; c++) {
      for (float pos : {a.positions[3 + c], b.positions[3 + c]}) {
        // Written as "within the limit" on purpose: any comparison with a NaN is false, so a NaN
        // fails this check as well.
        EXPECT_TRUE(std::fabs(pos) <= DATA_DISTANCE_MAX) << pos;
        if (std::isnan(v)) {
          EXPECT_EQ(pos, 0.0f);
        }
      }
      EXPECT_TRUE(std::fabs(b.normals[3 + c]) <= 1.0f) << b.normals[3 + c];
    }
    for (int c = 0; c < 2; c++) EXPECT_TRUE(std::fabs(b.texcoords[2 + c]) <= DATA_DISTANCE_MAX) << b.texcoords[2 + c];
    // Three weights read, the fourth the rest of 1.
    for (int k = 0; k < 4; k++) EXPECT_TRUE(std::isfinite(b.bone_weights[4 + k])) << b.bone_weights[4 + k];
    // The fourth weight is not held to this range: three weights of 1 would leave 1 - 3 = -2 for
    // the rest, so above it is only asked to be finite.
    for (int k = 0; k < 3; k++) EXPECT_TRUE(b.bone_weights[4 + k] >= 0.0f && b.bone_weights[4 + k] <= 1.0f);
  }
}
