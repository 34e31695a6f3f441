// The texture cache and the hold-back rule of mesh drawing, on the real backend (offscreen).
#include "data/bundle.h"
#include "data/material.h"
#include "data/texture.h"
#include "model/instance.h"
#include "render/mesh_draw.h"
#include "render/renderer.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/forge_material.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_texture.h"
#include "tests/forge/hostile_numbers.h"
#include "render/render_scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each test runs the texture cache, crops, animated lists and mesh drawing against a real GL
// context: it forges a bundle in memory, opens it into `bundle`, asks the render state `r` for
// textures, and reads the result back from GL or from the fields of `r`. The window has to exist
// before `render_create`. At the end the render state goes first, while the context and the bundle
// its textures came from are both still there.
struct TextureCache : ::testing::Test {
  ForgeGlWindow window{64, 64};
  RenderState* r = nullptr;
  Bundle bundle{};
  void SetUp() override {
    ASSERT_TRUE(window.ok);
    r = render_create();
  }
  void TearDown() override {
    render_destroy(r);
    bundle_close(&bundle);
  }
};

// A w x h RGBA32 texture whose red is the column and green the row times 16.
void add_gradient(ForgeBundle* fb, const char* name, int w, int h) {
  ForgeBytes px;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      forge_put_u8(&px, (uint8_t)x);
      // The byte wraps from row 16 on, so rows stay distinct only up to 16 high; the last row of a
      // 16-row texture has 15 * 16 = 240. In the same way red tells columns apart only up to a
      // width of 256.
      forge_put_u8(&px, (uint8_t)(y * 16));
      forge_put_u8(&px, 0);
      forge_put_u8(&px, 128);
    }
  forge_bundle_add(fb, name, BUNDLE_TEXTURE, forge_texture_ps2_header(TEXTURE_PS2_RGBA32, 0, (uint16_t)w, (uint16_t)h, 0),
                   px);
}

// Red of texel (0, 0) of level `level` of a texture.
int first_red(GLuint tex, int level, int* width = nullptr) {
  glBindTexture(GL_TEXTURE_2D, tex);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
  if (width) *width = w;
  // A level that does not exist reports size 0. The buffer still holds one zeroed texel then, so
  // the return value is 0 and not a read past the end; a caller that must tell this from a real
  // red of 0 asks for `width`. The texture stays bound afterwards.
  std::vector<uint8_t> px((size_t)(w > 0 ? w : 1) * (h > 0 ? h : 1) * 4);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px[0];
}

TEST_F(TextureCache, TexturesAreMadeOnceAndRefusedNamesGiveZero) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "zero");
  add_gradient(&fb, "grad", 16, 4);
  // Only the string goes in, with no texture under it, so the name is valid in the bundle but
  // finds nothing.
  uint32_t missing = forge_bundle_string(&fb, "no_texture");
  ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
  uint32_t grad = (uint32_t)bundle_find_name(&bundle, "grad");
  GLuint t = render_texture(r, &bundle, grad, 0);
  EXPECT_NE(t, 0u);
  // The same GL name on the second call shows that the texture came from the cache and was not
  // made again.
  EXPECT_EQ(render_texture(r, &bundle, grad, 0), t);
  EXPECT_EQ(first_red(t, 0), 0);
  EXPECT_EQ(render_texture(r, &bundle, missing, 0), 0u);
  // A failure is remembered in the table as `TEXTURE_FAILED`, while callers see 0. Code that reads
  // the table directly must not take that mark for a GL name.
  EXPECT_EQ(r->texture_tables[0].names[missing], TEXTURE_FAILED);
  EXPECT_EQ(render_texture(r, &bundle, 0, 0), 0u);
  // An index far past the bundle's few names; it must be refused before it is used to index the
  // table.
  EXPECT_EQ(render_texture(r, &bundle, 1000, 1), 0u);
  EXPECT_EQ(render_texture(r, nullptr, grad, 0), 0u);
  // Neither the refused names nor the null bundle took up a table of their own.
  EXPECT_EQ(r->texture_table_count, 1);

  // Sixteen bundles fill the tables; a seventeenth gets no textures.
  std::vector<Bundle> others(16);
  for (auto& b : others) ASSERT_EQ(forge_bundle_open(&b, forge_bundle_build(&fb)), 0);
  // The fixture's bundle already holds one table, so fifteen more make sixteen. `grad` is valid in
  // each of them because all are built from the same `fb`.
  for (int i = 0; i < 15; i++) EXPECT_NE(render_texture(r, &others[i], grad, 0), 0u) << i;
  EXPECT_EQ(render_texture(r, &others[15], grad, 0), 0u);
  render_drop_textures(r);
  EXPECT_EQ(r->texture_table_count, 0);
  // Dropping deletes the GL objects too, it does not just forget their names.
  EXPECT_EQ(glIsTexture(t), GL_FALSE);
  // The bundle refused above gets its texture now: a refusal for want of a table is not remembered
  // as a failure of the texture.
  EXPECT_NE(render_texture(r, &others[15], grad, 0), 0u);
  // Dropped before the bundles close, so that no table outlives the bundle it was made for.
  render_drop_textures(r);
  for (auto& b : others) bundle_close(&b);
}

TEST_F(TextureCache, CropsCutAPowerOfTwoOfSixteenths) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "zero");
  // At 256 x 16 one sixteenth is 16 columns or one row, and red equals the column, so the first
  // red of a crop is the column where the cut starts.
  add_gradient(&fb, "grad", 256, 16);
  ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
  uint32_t grad = (uint32_t)bundle_find_name(&bundle, "grad");
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    // Offset u, offset v, size u, size v, as fractions of the texture. Offsets go down to a whole
    // sixteenth: 0.3 * 16 = 4.8 gives 4, which is column 64. Sizes go down to a power of two of
    // sixteenths: 0.3 gives 4 of them, 64 columns. An offset of 0.95 gives 15, but 15 + 4 passes
    // 16, so the cut moves back to 12, column 192.
    float transform[4];
    int made;
    // The whole size over the crop's size, by which texture coordinates grow to fit the crop: 256
    // / 64 = 4 for a quarter of the width.
    float su, sv;
    int first_red, width;
  } cases[] = {
      {"a quarter at 0.3 starts at 64", {0.3f, 0, 0.25f, 1}, 1, 4, 1, 64, 64},
      {"0.3 wide counts as a quarter", {0, 0, 0.3f, 1}, 1, 4, 1, 0, 64},
      {"full width, half height", {0, 0, 1, 0.5f}, 1, 1, 2, 0, 256},
      {"twice the width is refused", {0, 0, 2, 1}, 0, 0, 0, 0, 0},
      {"the whole texture is no crop", {0, 0, 1, 1}, 0, 0, 0, 0, 0},
      {"size 0 is refused", {0, 0, 0, 1}, 0, 0, 0, 0, 0},
      {"an offset near the end is pulled back", {0.95f, 0, 0.25f, 1}, 1, 4, 1, 192, 64},
      // A material's transform that is no number, infinite or far out: a whole number of texels.
      {"a size that is no number is refused", {0, 0, nan, 1}, 0, 0, 0, 0, 0},
      {"an infinite size is refused", {0, 0, inf, 1}, 0, 0, 0, 0, 0},
      {"a size far beyond the texture is refused", {0, 0, 1e30f, 1}, 0, 0, 0, 0, 0},
      {"an offset that is no number starts at 0", {nan, 0, 0.25f, 1}, 1, 4, 1, 0, 64},
      {"an infinite offset wraps to 0", {inf, 0, 0.25f, 1}, 1, 4, 1, 0, 64},
      {"a negative infinite offset wraps to 0", {-inf, 0, 0.25f, 1}, 1, 4, 1, 0, 64},
  };
  for (const Case& c : cases) {
    float su = 0, sv = 0;
    GLuint t = render_texture_crop(r, &bundle, grad, c.transform, &su, &sv);
    EXPECT_EQ(t != 0, c.made != 0) << c.what;
    // For a refused crop only the 0 is checked; the scales are not looked at.
    if (!t) continue;
    EXPECT_FLOAT_EQ(su, c.su) << c.what;
    EXPECT_FLOAT_EQ(sv, c.sv) << c.what;
    int width = 0;
    EXPECT_EQ(first_red(t, 0, &width), c.first_red) << c.what;
    EXPECT_EQ(width, c.width) << c.what;
    // An equal transform has to find the crop made before, or each draw would add another texture.
    EXPECT_EQ(render_texture_crop(r, &bundle, grad, c.transform, &su, &sv), t) << c.what << ": reused";
  }
}

// A material's transform with a hostile number in any of its four places, read by the material
// reader, cuts a crop of whole texels or none: the number never reaches the crop's arithmetic
// unheld.
TEST_F(TextureCache, HostileMaterialTransformsCropWithinTheTexture) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "zero");
  add_gradient(&fb, "grad", 256, 16);
  std::vector<std::string> names;
  for (float v : HOSTILE_FLOATS)
    for (int slot = 0; slot < 4; slot++) {
      ForgeMaterial m{};
      m.kind = 2;
      m.flags = MAT_FLAG_UV_TRANSFORM;
      // A crop known to work. Just one of its four places is replaced at a time, so a bad result
      // can be traced to that number in that place.
      const float quarter[4] = {0.3f, 0, 0.25f, 1};
      for (int i = 0; i < 4; i++) m.uv_transform[i] = i == slot ? v : quarter[i];
      // Names are numbered in the order of the two loops, which lets the check below recover the
      // number as `k / 4` and its place as `k % 4`.
      names.push_back(forge_numbered("m", names.size()));
      forge_bundle_add(&fb, names.back(), BUNDLE_MATERIAL, forge_material(m, 0));
    }
  ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
  const uint32_t grad = (uint32_t)bundle_find_name(&bundle, "grad");
  for (size_t k = 0; k < names.size(); k++) {
    SCOPED_TRACE(testing::Message() << HOSTILE_FLOATS[k / 4] << " in place " << k % 4);
    float transform[4], su = 0, sv = 0;
    ASSERT_EQ(mat_uv_transform(&bundle, (uint32_t)bundle_find_name(&bundle, names[k].c_str()), transform), 1);
    // Refusing the crop is a good outcome for a hostile number; only crops that were made are
    // measured.
    if (!render_texture_crop(r, &bundle, grad, transform, &su, &sv)) continue;
    // The scale is the whole size over the crop's, so below 1 would mean a crop larger than the
    // texture, and an infinite one a crop of no width or height.
    EXPECT_TRUE(su >= 1 && sv >= 1 && std::isfinite(su) && std::isfinite(sv)) << su << ", " << sv;
  }
}

TEST_F(TextureCache, AnimatedListsLoopOverTheirFrames) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "zero");
  add_gradient(&fb, "frame_a", 4, 4);
  add_gradient(&fb, "frame_b", 4, 4);
  // The list mixes what the reader has to cope with: both line endings, a blank line, file
  // extensions the bundle's names lack, another letter case, an entry without a count, and one
  // whose texture does not exist. That last entry takes up no time, so the loop is 4/30 s long and
  // not 6/30.
  std::string text = "frame_a.tga 3\r\nFRAME_B.png\n\nnothing_here 2\n";
  std::string none = "nothing_here\nnor_this 4\n";
  forge_bundle_add(&fb, "water.ifl", BUNDLE_RAW, ForgeBytes(text.begin(), text.end()));
  forge_bundle_add(&fb, "empty.ifl", BUNDLE_RAW, ForgeBytes(none.begin(), none.end()));
  ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
  uint32_t a = (uint32_t)bundle_find_name(&bundle, "frame_a"), b = (uint32_t)bundle_find_name(&bundle, "frame_b");
  uint32_t list = (uint32_t)bundle_find_name(&bundle, "water.ifl");
  uint32_t empty = (uint32_t)bundle_find_name(&bundle, "empty.ifl");
  // frame_a shows for 3/30 s, frame_b for 1/30 s, then the list starts again.
  const struct {
    double t;
    uint32_t want;
  } times[] = {{0.0, a}, {0.09, a}, {0.11, b}, {0.14, a}, {0.24, b}};
  for (auto& c : times) EXPECT_EQ(render_animated_frame(r, &bundle, list, c.t), c.want) << c.t;
  // A list with no usable frame gives back its own name, so the caller still gets a name of the
  // bundle.
  EXPECT_EQ(render_animated_frame(r, &bundle, empty, 1.0), empty);
  // Six lookups over two lists leave two entries: each list is kept once, the one without frames
  // included.
  EXPECT_EQ(r->animated_list_count, 2);
}

// An entry's count of 30ths of a second is read as a whole number of any length: one beyond the
// int range ("%d" has no int for it), beyond the data's longest time, or at 0 or below shows its
// frame for one 30th, as an entry without a count; at the longest time it shows for that long.
TEST_F(TextureCache, AnimatedListCountsOutsideTheirUseShowOneThirtieth) {
  const struct {
    const char* count;
    // The longest count accepted, 3000000, is 3000000 / 30 = 1e5 s; one more falls back to 1/30.
    double seconds;  // how long frame_a shows
  } rows[] = {{"99999999999", 1.0 / 30}, {"-99999999999", 1.0 / 30}, {"3000001", 1.0 / 30}, {"0", 1.0 / 30},
              {"3000000", 1e5},          {"2", 2.0 / 30},          {"x", 1.0 / 30}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_bundle_string(&fb, "zero");
    add_gradient(&fb, "frame_a", 4, 4);
    add_gradient(&fb, "frame_b", 4, 4);
    const std::string text = std::string("frame_a.tga ") + row.count + "\nframe_b.tga\n";
    forge_bundle_add(&fb, "list.ifl", BUNDLE_RAW, ForgeBytes(text.begin(), text.end()));
    Bundle b{};
    ASSERT_EQ(forge_bundle_open(&b, forge_bundle_build(&fb)), 0);
    const uint32_t a = (uint32_t)bundle_find_name(&b, "frame_a"), second = (uint32_t)bundle_find_name(&b, "frame_b");
    const uint32_t list = (uint32_t)bundle_find_name(&b, "list.ifl");
    EXPECT_EQ(render_animated_frame(r, &b, list, 0.9 * row.seconds), a);
    // Halfway through frame_b's single 30th. Together with the check at 0.9 of frame_a's time this
    // pins the change between the frames from both sides.
    EXPECT_EQ(render_animated_frame(r, &b, list, row.seconds + 0.5 / 30), second);
    // The next round's `b` may lie at the same address and has the same names, so whatever was
    // cached for this one has to go before it closes.
    render_drop_textures(r);
    bundle_close(&b);
  }
}

TEST_F(TextureCache, MipmapsWeighColoursByAlpha) {
  // One transparent red texel among three opaque green ones.
  const uint8_t px[16] = {255, 0, 0, 0, 0, 200, 0, 255, 0, 200, 0, 255, 0, 200, 0, 255};
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // Works on the texture that is bound and fills the levels below 0; level 0 was uploaded by the
  // caller.
  render_build_mipmaps(px, 2, 2);
  uint8_t level1[4] = {};
  glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
  // The red texel has alpha 0 and so no weight. A plain average would give red 63 and green 150, a
  // dark fringe around cut-out shapes.
  EXPECT_EQ(level1[0], 0);
  EXPECT_EQ(level1[1], 200);
  // Alpha itself is a plain average, rounded: (765 + 2) / 4 = 191.
  EXPECT_EQ(level1[3], (255 * 3 + 2) / 4);
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);

  // A 4 x 2 image gets levels 2 x 1 and 1 x 1, then stops.
  std::vector<uint8_t> wide(4 * 2 * 4, 255);
  render_build_mipmaps(wide.data(), 4, 2);
  GLint w = 0;
  // The 2 x 2 image before had no level 2, so a width of 1 here can only come from the second
  // call.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 1);
  glDeleteTextures(1, &t);
}

// Submeshes of one triangle each with the given materials and blend classes.
TEST_F(TextureCache, TranslucentSubmeshesAreHeldBackInDrawOrder) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "zero");
  // 0.97 lies just under opaque and still counts as translucent.
  const float alphas[5] = {0.97f, 1.0f, 0.5f, 1.0f, 1.0f};
  uint32_t names[5];
  for (int i = 0; i < 5; i++) {
    ForgeMaterial m{};
    m.kind = 2;
    m.color[0] = m.color[1] = m.color[2] = 1.0f;
    m.color[3] = alphas[i];
    std::string name = "mat" + std::to_string(i);
    names[i] = forge_bundle_string(&fb, name);
    forge_bundle_add(&fb, name, BUNDLE_MATERIAL, forge_material(m, 0));
  }
  ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
  std::vector<ShapeMesh> subs(5);
  float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  uint32_t tri[3] = {0, 1, 2};
  for (int i = 0; i < 5; i++) {
    subs[i] = ShapeMesh{};
    subs[i].material = names[i];
    subs[i].vertex_count = 3;
    subs[i].triangle_count = 1;
    subs[i].positions = pos;
    subs[i].triangles = tri;
  }
  subs[3].blend_class = 1;  // translucent by class, however opaque its material
  subs[4].triangle_count = 0;
  subs[4].blend_class = 1;  // no triangles: skipped
  SceneMesh mesh{};
  mesh.list.meshes = subs.data();
  mesh.list.mesh_count = 5;
  // Drawing starts at this submesh and then takes the rest in stored order, which differs from
  // plain index order and so shows which of the two the held-back list follows.
  mesh.list.first_mesh = 2;
  mesh.bundle = &bundle;
  r->occlusion_active = 1;
  glEnableClientState(GL_VERTEX_ARRAY);
  render_draw_mesh(r, &mesh, nullptr, 0.0);
  glDisableClientState(GL_VERTEX_ARRAY);
  // Order drawn: 2, 0, 1, 3, 4; held back: alpha 0.5, alpha 0.97, class 1.
  ASSERT_EQ(r->held_back_count, 3);
  EXPECT_EQ(r->held_back[0].submesh, 2u);
  // The base counts the vertices of the submeshes stored before this one, not of those drawn
  // before it: submesh 2 comes first yet starts at 2 * 3 = 6, and submesh 3 at 9.
  EXPECT_EQ(r->held_back[0].vertex_base, 6u);
  EXPECT_EQ(r->held_back[1].submesh, 0u);
  EXPECT_EQ(r->held_back[1].vertex_base, 0u);
  EXPECT_EQ(r->held_back[2].submesh, 3u);
  EXPECT_EQ(r->held_back[2].vertex_base, 9u);
  EXPECT_EQ(r->triangle_count, 1u);  // only the opaque submesh 1 was drawn
  EXPECT_GE(r->held_back_capacity, 256);
  // Emptied because the mesh these entries were made from is a local that ends with the test.
  r->held_back_count = 0;
}

}  // namespace

namespace {

// The texture and wrap mode a submesh leaves bound, for materials of several kinds and names,
// with and without normals, in a scene whose world bundle has an environment map.
TEST_F(TextureCache, SubmeshTexturesWrapModesAndEnvironmentMaps) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "zero");
  add_gradient(&fb, "own", 4, 4);
  add_gradient(&fb, "env", 4, 4);
  uint32_t own = forge_bundle_string(&fb, "own");
  struct Mat {
    const char* name;
    uint32_t flags;
    uint8_t byte3;
    int transform;
  } mats[] = {
      {"clamped", 0, 0, 0},          {"flag4", 0x4, 0, 0},     {"byte3", 0, 1, 0},
      {"BUILDING_CUBEMAP", 0, 0, 0}, {"gcubemap_x", 0, 0, 0}, {"building_cubemaps", 0, 0, 0},
      {"cropped", 0x100, 0, 1},
  };
  for (const Mat& m : mats) {
    ForgeMaterial fm{};
    fm.kind = 2;
    fm.byte3 = m.byte3;
    fm.flags = m.flags;
    fm.color[0] = fm.color[1] = fm.color[2] = fm.color[3] = 1.0f;
    fm.texture_name = (uint16_t)own;
    if (m.transform) {
      // With both offsets left at 0 this is the left half at full height: 2 x 4 texels of the 4 x
      // 4 texture.
      fm.uv_transform[2] = 0.5f;
      fm.uv_transform[3] = 1.0f;
    }
    forge_bundle_add(&fb, m.name, BUNDLE_MATERIAL, forge_material(fm, 0));
  }
  ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
  // Zeroed memory, so that every field not set below reads as 0 or null while drawing.
  RenderScene* scene = (RenderScene*)calloc(1, sizeof(RenderScene));
  scene->world_bundle = &bundle;
  scene->env_map = bundle_find_name(&bundle, "env");
  r->scene = scene;
  // Fetched ahead of the draws. The cache hands the same GL names to the submeshes, so the bound
  // texture can be compared with these.
  GLuint own_tex = render_texture(r, &bundle, own, 0);
  GLuint env_tex = render_texture(r, &bundle, (uint32_t)scene->env_map, 0);

  float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, nrm[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1}, uv[6] = {0, 0, 1, 0, 0, 1};
  uint32_t tri[3] = {0, 1, 2};
  const struct {
    const char* material;
    int normals;
    int env;  // 1: the environment texture is bound, else the material's own (or its crop)
    // The wrap mode belongs to the texture object, and most materials here share `own`.
    // Neighbouring cases expect different modes on it, so each draw has to set the mode again and
    // not rely on what the last one left. Either the 0x4 flag or a nonzero `byte3` is enough for
    // GL_REPEAT.
    GLint wrap;
  } cases[] = {
      {"clamped", 1, 0, 0x812F},       {"flag4", 1, 0, GL_REPEAT},          {"byte3", 1, 0, GL_REPEAT},
      {"BUILDING_CUBEMAP", 1, 1, GL_REPEAT}, {"BUILDING_CUBEMAP", 0, 0, 0x812F}, {"gcubemap_x", 1, 0, 0x812F},
      {"building_cubemaps", 1, 0, 0x812F},   {"cropped", 1, 0, GL_REPEAT},
  };
  glEnableClientState(GL_VERTEX_ARRAY);
  for (const auto& c : cases) {
    ShapeMesh sm{};
    sm.material = (uint32_t)bundle_find_name(&bundle, c.material);
    sm.vertex_count = 3;
    sm.triangle_count = 1;
    sm.positions = pos;
    // The environment map needs normals as well as the right material name: BUILDING_CUBEMAP
    // without them falls back to its own texture, and the two names that merely resemble it do so
    // even with normals.
    sm.normals = c.normals ? nrm : nullptr;
    sm.texcoords = uv;
    sm.triangles = tri;
    SceneMesh mesh{};
    mesh.list.meshes = &sm;
    mesh.list.mesh_count = 1;
    mesh.bundle = &bundle;
    render_draw_submesh(r, &mesh, nullptr, 0, 0, 0.0);
    GLint bound = 0, wrap = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    std::string what = std::string(c.material) + (c.normals ? " with normals" : " without normals");
    if (c.env) {
      EXPECT_EQ((GLuint)bound, env_tex) << what;
    } else if (std::strcmp(c.material, "cropped") != 0) {
      EXPECT_EQ((GLuint)bound, own_tex) << what;
    } else {
      // The crop is a texture of its own, so it is enough that the bound name differs from the
      // whole one.
      EXPECT_NE((GLuint)bound, own_tex) << what;
    }
    EXPECT_EQ(wrap, c.wrap) << what;
    // Coordinate generation must be off again after an environment-mapped draw, or the next
    // submesh would ignore its own coordinates.
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_S), GL_FALSE) << what;
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // Unhooked before the free, so that `render_destroy` in the teardown does not meet a scene that
  // is gone.
  r->scene = nullptr;
  free(scene);
}

// The setting is process-wide: each test starts from the start state (level 1, no mipmaps)
// and leaves it so.
struct TextureQuality : ::testing::Test {
  void SetUp() override { render_set_texture_quality(1, 0); }
  void TearDown() override { render_set_texture_quality(1, 0); }
};

TEST_F(TextureQuality, GenerationChangesOnlyWithTheSetting) {
  // Changes are counted from here because the counter runs on through the whole process and other
  // tests may already have moved it.
  int g0 = render_texture_generation();
  // Level 0 is raised to 1, and the return value is the level in force. The comparison uses the
  // corrected level, so this call changes nothing.
  EXPECT_EQ(render_set_texture_quality(0, 0), 1);  // the start state: no change
  EXPECT_EQ(render_texture_generation(), g0);
  EXPECT_EQ(render_set_texture_quality(8, 0), 8);
  EXPECT_EQ(render_texture_generation(), g0 + 1);
  EXPECT_EQ(render_set_texture_quality(8, 0), 8);
  EXPECT_EQ(render_texture_generation(), g0 + 1);
  // Any nonzero mipmap value is stored as 1, as the check two lines down shows; the later call
  // with 1 therefore changes the level alone.
  EXPECT_EQ(render_set_texture_quality(8, 5), 8);  // only mipmaps changed
  EXPECT_EQ(render_texture_generation(), g0 + 2);
  EXPECT_EQ(render_texture_mipmaps(), 1);
  EXPECT_EQ(render_set_texture_quality(1, 1), 1);
  EXPECT_EQ(render_texture_level(), 1);
  EXPECT_EQ(render_texture_generation(), g0 + 3);
}

}  // namespace
