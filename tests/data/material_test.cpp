/*
 * Forges materials, stores them in a bundle as type 6 entries, opens the bundle and checks what
 * the mat_ queries answer. A material starts as a plain struct, becomes bytes in a chosen byte
 * order, and in some cases is cut or padded before it is added. Names are looked up once the
 * bundle is open, and the queries take those name numbers. The cases cover kinds, flag bits, short
 * headers, byte order and floats out of range.
 */
#include "data/material.h"

#include "tests/forge/forge_testing.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "data/bundle.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_material.h"
#include "tests/forge/hostile_numbers.h"

namespace {

// Fields not set here stay zero through the empty braces, so a test changes just what it is about.
// White and texture name 1 are nonzero, so an answer of 0 or black cannot be a plain copy of these
// fields.
ForgeMaterial base(uint8_t kind, uint32_t flags) {
  ForgeMaterial m{};
  m.kind = kind;
  m.flags = flags;
  m.color[0] = m.color[1] = m.color[2] = m.color[3] = 1.0f;
  m.texture_name = 1;
  return m;
}

// Every query's answer for one material name, for comparing twins.
std::vector<float> answers(const Bundle* b, uint32_t name) {
  // The -9 filler survives when mat_uv_transform answers 0, so twins still compare defined values.
  // The colour needs no filler because mat_color writes white even when it answers 0.
  float color[4], uv[4] = {-9, -9, -9, -9};
  int has_color = mat_color(b, name, color);
  int has_uv = mat_uv_transform(b, name, uv);
  return {(float)mat_texture_name(b, name), (float)has_color, color[0], color[1], color[2], color[3],
          (float)mat_kind5_value(b, name), (float)mat_kind8_value(b, name), (float)mat_flags(b, name),
          (float)mat_is_alpha_tested(b, name), (float)mat_flag10_clear(b, name),
          (float)mat_texture_clamps(b, name), (float)has_uv, uv[0], uv[1], uv[2], uv[3]};
}

}  // namespace

TEST(Material, QueriesReadTheirFields) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  uint32_t tex = forge_bundle_string(&fb, "Bricks");
  // The value 1 at bit 20 reads as alpha tested, while the 3 used for both_alpha does not.
  // mat_flags gives back 1 for this word, without bit 20.
  ForgeMaterial clamp = base(2, (1u << 20) | 1);
  clamp.texture_name = (uint16_t)tex;
  clamp.color[0] = 1.5f, clamp.color[1] = -0.2f, clamp.color[2] = 0.5f;
  ForgeMaterial both_alpha = base(2, (3u << 20) | (1u << 3));
  ForgeMaterial k5 = base(5, 0);
  k5.values[0] = 0x1234;
  ForgeMaterial k8 = base(8, 0);
  k8.values[0] = 7;
  ForgeMaterial k1 = base(1, 0);
  ForgeMaterial byte3 = base(2, 0);
  byte3.byte3 = 1;
  forge_bundle_add(&fb, "Clamp", 6, forge_material(clamp, 0));
  forge_bundle_add(&fb, "BothAlpha", 6, forge_material(both_alpha, 0));
  forge_bundle_add(&fb, "K5", 6, forge_material(k5, 0));
  forge_bundle_add(&fb, "K8", 6, forge_material(k8, 0));
  forge_bundle_add(&fb, "K1", 6, forge_material(k1, 0));
  forge_bundle_add(&fb, "Byte3", 6, forge_material(byte3, 0));
  ForgeOpenBundle tb(fb);
  uint32_t c = tb.name("Clamp");
  float col[4];
  EXPECT_EQ(mat_color(&tb.b, c, col), 1);
  // The 1.5 is held to 1 and the -0.2 to 0, while 0.5 and the alpha of 1 pass through.
  EXPECT_EQ(std::vector<float>(col, col + 4), (std::vector<float>{1, 0, 0.5f, 1}));
  EXPECT_EQ(mat_texture_name(&tb.b, c), tex);
  EXPECT_EQ(mat_flags(&tb.b, c), 1u);
  EXPECT_TRUE(mat_is_alpha_tested(&tb.b, c));
  EXPECT_FALSE(mat_flag10_clear(&tb.b, c));
  EXPECT_TRUE(mat_texture_clamps(&tb.b, c));
  uint32_t ba = tb.name("BothAlpha");
  EXPECT_FALSE(mat_is_alpha_tested(&tb.b, ba));
  EXPECT_FALSE(mat_texture_clamps(&tb.b, ba));  // flag bit 3
  EXPECT_EQ(mat_kind5_value(&tb.b, tb.name("K5")), 0x1234u);
  // The kind decides whether the value counts: K5 stores 0x1234 in values[0], yet the kind 8 query
  // must answer 0 for it.
  EXPECT_EQ(mat_kind8_value(&tb.b, tb.name("K5")), 0u);
  EXPECT_EQ(mat_kind8_value(&tb.b, tb.name("K8")), 7u);
  // base gave this material texture name 1, but kind 1 must still answer 0.
  EXPECT_EQ(mat_texture_name(&tb.b, tb.name("K1")), 0u);
  EXPECT_TRUE(mat_flag10_clear(&tb.b, tb.name("K1")));
  EXPECT_FALSE(mat_texture_clamps(&tb.b, tb.name("K5")));  // kind 5
  EXPECT_FALSE(mat_texture_clamps(&tb.b, tb.name("Byte3")));
}

TEST(Material, UvTransformOffsetsByKind) {
  struct Case {
    const char* name;
    uint8_t kind;
    int truncate_to;  // 0 keeps the whole header
    int expected;
  } cases[] = {
      {"K2", 2, 0, 1}, {"K3", 3, 0, 1}, {"K6", 6, 0, 1}, {"K8", 8, 0, 1},
      {"K6short", 6, 70, 0}, {"K1", 1, 0, 0}, {"K2NoFlag", 2, 0, 0},
  };
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  for (const Case& c : cases) {
    ForgeMaterial m = base(c.kind, std::string(c.name) == "K2NoFlag" ? 0 : 0x100);
    // The values differ by kind and position, kind 2 giving 2, 2.5, 3 and 3.5, so a read at a
    // wrong offset shows up.
    for (int i = 0; i < 4; i++) m.uv_transform[i] = c.kind + i * 0.5f;
    ForgeBytes h = forge_material(m, 0);
    if (c.kind == 1) {  // kinds 0 and 1 carry nothing after 56: pad so only the kind decides
      h.resize(80, 0);
    }
    // Cuts the 78-byte kind 6 header to 70. Its transform runs from 62 to 78, so the last two
    // floats are gone and the query must answer 0.
    if (c.truncate_to) h.resize((size_t)c.truncate_to);
    forge_bundle_add(&fb, c.name, 6, h);
  }
  ASSERT_EQ(forge_material(base(2, 0x100), 0).size(), 58u + 16);
  ASSERT_EQ(forge_material(base(6, 0x100), 0).size(), 62u + 16);
  ForgeOpenBundle tb(fb);
  for (const Case& c : cases) {
    // A query that answers 0 must leave the caller's array alone, which the -1 filler reveals.
    float uv[4] = {-1, -1, -1, -1};
    EXPECT_EQ(mat_uv_transform(&tb.b, tb.name(c.name), uv), c.expected) << c.name;
    if (c.expected)
      EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{(float)c.kind, c.kind + 0.5f, c.kind + 1.0f, c.kind + 1.5f}))
          << c.name;
    else
      EXPECT_EQ(uv[0], -1) << c.name;
  }
}

TEST(Material, MissingAndShortMaterials) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeMaterial m = base(5, 1u << 20);
  m.color[1] = 0.25f;
  ForgeBytes h50 = forge_material(m, 0);
  // Fifty bytes still hold the colour, so mat_color must succeed on this cut header.
  h50.resize(50);
  forge_bundle_add(&fb, "Short", 6, h50);
  forge_bundle_add(&fb, "Short", 9, ForgeBytes(16, 0), ForgeBytes(4, 0));  // a texture of the same name
  forge_bundle_add(&fb, "OnlyTexture", 9, ForgeBytes(16, 0), ForgeBytes(4, 0));
  forge_bundle_add(&fb, "Tiny", 6, ForgeBytes(4, 0));
  uint32_t none = forge_bundle_string(&fb, "Nothing");
  ForgeOpenBundle tb(fb);
  uint32_t s = tb.name("Short");
  EXPECT_EQ(mat_texture_name(&tb.b, s), s);
  float col[4];
  EXPECT_EQ(mat_color(&tb.b, s, col), 1);
  EXPECT_EQ(col[1], 0.25f);
  EXPECT_EQ(mat_kind5_value(&tb.b, s), 0u);
  EXPECT_FALSE(mat_flag10_clear(&tb.b, s));
  EXPECT_EQ(mat_texture_name(&tb.b, tb.name("OnlyTexture")), tb.name("OnlyTexture"));
  EXPECT_EQ(mat_texture_name(&tb.b, none), 0u);
  // Three ways to have no material: a string without an entry, a header of 4 bytes, and a number
  // never handed out as a name.
  for (uint32_t missing : {none, tb.name("Tiny"), 9999u}) {
    EXPECT_EQ(mat_color(&tb.b, missing, col), 0);
    // On the first pass col still holds 0.25 from "Short", so this shows that a failed call
    // overwrites the array with white.
    EXPECT_EQ(std::vector<float>(col, col + 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(mat_flags(&tb.b, missing), 0u);
    EXPECT_FALSE(mat_flag10_clear(&tb.b, missing));
    EXPECT_FALSE(mat_is_alpha_tested(&tb.b, missing));
    EXPECT_FALSE(mat_texture_clamps(&tb.b, missing));
  }
}

TEST(Material, BigEndianTwinAnswersAlike) {
  std::vector<ForgeMaterial> mats;
  for (uint8_t kind = 0; kind <= 8; kind++) {
    ForgeMaterial m = base(kind, 0x100 | (kind & 1) | ((uint32_t)(kind % 3) << 20));
    // The blue channel runs from 2 at kind 0 down to -6 at kind 8, so both ends of the colour
    // range are crossed in each byte order.
    m.color[0] = 0.1f * kind, m.color[2] = 2.0f - kind;
    m.texture_name = (uint16_t)(kind + 1);
    m.values[0] = (uint16_t)(0x100 + kind), m.values[1] = (uint16_t)(0x200 + kind);
    for (int i = 0; i < 4; i++) m.uv_transform[i] = kind * 10.0f + i;
    mats.push_back(m);
  }
  Bundle* opened[2];
  ForgeOpenBundle* keep[2];
  for (int be = 0; be < 2; be++) {
    ForgeBundle fb;
    forge_bundle_init(&fb, be);
    // Twelve strings go in first, in the same order for both twins, so that the texture names 1 to
    // 9 have strings to refer to.
    for (int i = 0; i < 12; i++) forge_bundle_string(&fb, forge_numbered("s", (unsigned)i));
    for (size_t k = 0; k < mats.size(); k++) forge_bundle_add(&fb, forge_numbered("M", k), 6, forge_material(mats[k], be));
    // Kept on the heap because opened[be] points into it and both twins must stay open until the
    // comparison is done.
    keep[be] = new ForgeOpenBundle(fb);
    opened[be] = &keep[be]->b;
  }
  for (size_t k = 0; k < mats.size(); k++) {
    std::string n = forge_numbered("M", k);
    EXPECT_EQ(answers(opened[0], keep[0]->name(n.c_str())), answers(opened[1], keep[1]->name(n.c_str()))) << n;
  }
  // Twins that are wrong in the same way would still match, so one value is pinned outright: 0x100
  // + 8.
  EXPECT_EQ(mat_kind8_value(opened[1], keep[1]->name("M8")), 0x108u);
  delete keep[0];
  delete keep[1];
}

// A colour channel at each hostile number reads within 0..1 (no number as white); a transform's
// offsets and sizes within +-MAT_UV_MAX (no number as offset 0, size 1: the whole texture).
TEST(Material, HostileColoursAndTransformsReadHeld) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  for (size_t k = 0; k < std::size(HOSTILE_FLOATS); k++) {
    ForgeMaterial m = base(2, 0x100);
    for (int i = 0; i < 4; i++) m.color[i] = m.uv_transform[i] = HOSTILE_FLOATS[k];
    forge_bundle_add(&fb, forge_numbered("M", k), 6, forge_material(m, 0));
  }
  ForgeOpenBundle tb(fb);
  for (size_t k = 0; k < std::size(HOSTILE_FLOATS); k++) {
    const float v = HOSTILE_FLOATS[k];
    SCOPED_TRACE(v);
    const bool nan = std::isnan(v);
    // fmax and fmin drop a NaN operand, so without the separate case a NaN would come out as 0
    // here instead of 1.
    const float channel = nan ? 1.0f : std::fmin(std::fmax(v, 0.0f), 1.0f);
    const float held = std::fmin(std::fmax(v, -MAT_UV_MAX), MAT_UV_MAX);
    const float offset = nan ? 0.0f : held, size = nan ? 1.0f : held;
    const uint32_t name = tb.name(forge_numbered("M", k).c_str());
    float col[4], uv[4];
    // Asserted rather than expected, since uv has no starting values to compare if the query
    // refuses.
    ASSERT_EQ(mat_color(&tb.b, name, col), 1);
    ASSERT_EQ(mat_uv_transform(&tb.b, name, uv), 1);
    EXPECT_EQ(std::vector<float>(col, col + 4), std::vector<float>(4, channel));
    EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{offset, offset, size, size}));
  }
}
