// Texture packs and dumps: keys and file names, the key table, dumps written once and read
// back, replacements found in the pack folder and applied through the texture cache on the
// real backend (offscreen), and the files a pack may hold that must not be used.
#include "render/texture_pack.h"

#include "app/platform/platform.h"
#include "render/gl_caps.h"
#include "render/texture_cache.h"
#include "data/bundle.h"
#include "data/texture.h"
#include "render/renderer.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"
#include "tests/forge/forge_texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image.h"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace {

std::string hex16(uint64_t key, int upper) {
  char s[17];
  std::snprintf(s, sizeof s, upper ? "%016llX" : "%016llx", (unsigned long long)key);
  return s;
}

TEST(TexturePackNames, KeyIsFnv1aOverLetterSizeAndPixels) {
  const uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Worked out independently of the code.
  EXPECT_EQ(texpack_key(0x54, px, 8, 2, 1), 0x853c2b7c3af9f2f8ull);
  EXPECT_NE(texpack_key(0x54, px, 8, 1, 2), texpack_key(0x54, px, 8, 2, 1));
}

TEST(TexturePackNames, ReplacementFileNames) {
  struct Case {
    const char* name;
    int ok;
    uint64_t key;
  } cases[] = {
      {"00112233aabbccdd.png", 1, 0x00112233aabbccddull},
      {"00112233AABBCCDD.PNG", 1, 0x00112233aabbccddull},
      {"256x128_00112233aabbccdd.Png", 1, 0x00112233aabbccddull},
      {"my tree_00112233aabbccdd.png", 1, 0x00112233aabbccddull},
      {"0000000000000000.png", 1, 1},
      {"x00112233aabbccdd.png", 0, 0},      // text before the key without an underscore
      {"0112233aabbccdd.png", 0, 0},        // 19 characters
      {"00112233aabbccdg.png", 0, 0},       // a non-hex digit
      {"_0112233aabbccdd.png", 0, 0},
      {"00112233aabbccdd.jpg", 0, 0},
      {"00112233aabbccdd_png", 0, 0},
  };
  for (const Case& c : cases) {
    uint64_t key = 0;
    EXPECT_EQ(texpack_parse_name(c.name, &key), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(key, c.key) << c.name;
    }
  }
}

TEST(TexturePackNames, TableKeepsTheFirstPathAndGrowsPastItsStart) {
  TexturePackTable t{};
  // Keys that all start probing at the same slot.
  for (uint64_t i = 1; i <= 600; i++)
    ASSERT_EQ(texpack_table_insert(&t, (i << 32) | 7, forge_numbered("p", i).c_str()), 0);
  EXPECT_EQ(texpack_table_insert(&t, (5ull << 32) | 7, "later"), 0);
  EXPECT_EQ(t.count, 600u);
  EXPECT_GE(t.capacity, 2 * 600u + 2);
  for (uint64_t i = 1; i <= 600; i++) {
    const TexturePackSlot* s = texpack_table_find(&t, (i << 32) | 7);
    ASSERT_NE(s, nullptr) << i;
    EXPECT_EQ(std::string(s->path), "p" + std::to_string(i));
  }
  EXPECT_EQ(texpack_table_find(&t, 8), nullptr);
  texpack_table_free(&t);
}

// The pack on the real backend, in a fresh working folder for each test.
struct TexturePack : ::testing::Test {
  ForgeGlWindow window{64, 64};
  RenderState* r = nullptr;
  std::string dir;
  char old_cwd[1024] = {0};
  std::vector<Bundle*> bundles;

  void SetUp() override {
    ASSERT_EQ(platform_current_dir(old_cwd, sizeof old_cwd), 0);
    dir = forge_temp_dir("texpack");
    ASSERT_EQ(platform_set_current_dir(dir.c_str()), 0);
    char cwd[1024];
    ASSERT_EQ(platform_current_dir(cwd, sizeof cwd), 0);
    dir = cwd;  // as the pack will see it
    texpack_reset();
    ASSERT_TRUE(window.ok);
    r = render_create();
  }
  void TearDown() override {
    render_destroy(r);
    for (Bundle* b : bundles) {
      bundle_close(b);
      delete b;
    }
    texpack_reset();
    platform_set_current_dir(old_cwd);
    forge_remove_tree(dir);
  }

  // A bundle with one w x h texture "tex" (red = column, green = row, blue = seed) and a label.
  Bundle* make_bundle(int w, int h, uint8_t seed, const char* label) {
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_bundle_string(&fb, "zero");
    ForgeBytes px;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        forge_put_u8(&px, (uint8_t)x);
        forge_put_u8(&px, (uint8_t)y);
        forge_put_u8(&px, seed);
        forge_put_u8(&px, 128);
      }
    forge_bundle_add(&fb, "tex", BUNDLE_TEXTURE,
                     forge_texture_ps2_header(TEXTURE_PS2_RGBA32, 0, (uint16_t)w, (uint16_t)h, 0), px);
    Bundle* b = new Bundle{};
    EXPECT_EQ(forge_bundle_open(b, forge_bundle_build(&fb)), 0);
    b->dump_label = label;
    bundles.push_back(b);
    return b;
  }
  uint32_t tex_name(const Bundle* b) { return (uint32_t)bundle_find_name(b, "tex"); }

  // The decoded pixels of a bundle's texture and their key.
  std::vector<uint8_t> decoded(const Bundle* b, int* w, int* h, uint64_t* key) {
    uint8_t* px = nullptr;
    EXPECT_EQ(texture_decode_rgba(b, bundle_find_item(b, tex_name(b), BUNDLE_TEXTURE), &px, w, h), 0);
    std::vector<uint8_t> out(px, px + (size_t)*w * *h * 4);
    std::free(px);
    *key = texpack_key(0x54, out.data(), out.size(), *w, *h);
    return out;
  }

  // Level `level` of a GL texture as RGBA bytes, with its size.
  std::vector<uint8_t> level_pixels(GLuint tex, int level, int* w, int* h) {
    glBindTexture(GL_TEXTURE_2D, tex);
    GLint gw = 0, gh = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &gw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &gh);
    *w = gw;
    *h = gh;
    std::vector<uint8_t> px((size_t)(gw > 0 ? gw : 1) * (gh > 0 ? gh : 1) * 4);
    if (gw > 0 && gh > 0) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }

  void make_dirs(const std::string& path) {
    size_t pos = 0;
    while (pos != std::string::npos) {
      pos = path.find('/', pos + 1);
      platform_make_dir(path.substr(0, pos).c_str());
    }
  }
  // Writes a solid-colour w x h PNG.
  void write_png(const std::string& path, int w, int h, uint8_t r_, uint8_t g_, uint8_t b_) {
    make_dirs(path.substr(0, path.rfind('/')));
    std::vector<uint8_t> px((size_t)w * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = r_;
      px[i + 1] = g_;
      px[i + 2] = b_;
      px[i + 3] = 255;
    }
    ASSERT_NE(stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4), 0) << path;
  }
};

TEST_F(TexturePack, DumpIsWrittenOnceUnderItsCategoryAndReadsBack) {
  Bundle* b = make_bundle(256, 128, 9, "Monsters");
  int w = 0, h = 0;
  uint64_t key = 0;
  std::vector<uint8_t> want = decoded(b, &w, &h, &key);
  texpack_set_dump(1);
  testing::internal::CaptureStdout();
  ASSERT_NE(render_texture(r, b, tex_name(b), 0), 0u);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  std::string folder = dir + "/mods/dump/Monsters";
  std::string path = folder + "/256x128_" + hex16(key, 0) + ".png";
  EXPECT_EQ(out, "texture dump: 1 files so far (" + folder + ")\n");
  EXPECT_STREQ(texpack_category(), "Monsters");

  int rw = 0, rh = 0, comp = 0;
  uint8_t* back = stbi_load(path.c_str(), &rw, &rh, &comp, 4);
  ASSERT_NE(back, nullptr) << path;
  EXPECT_EQ(rw, 256);
  EXPECT_EQ(rh, 128);
  EXPECT_EQ(std::memcmp(back, want.data(), want.size()), 0);
  stbi_image_free(back);

  // The same texture in another bundle is not written again, even after its file is gone.
  std::remove(path.c_str());
  Bundle* again = make_bundle(256, 128, 9, nullptr);
  EXPECT_NE(render_texture(r, again, tex_name(again), 0), 0u);
  EXPECT_FALSE(platform_path_exists(path.c_str()));
  EXPECT_FALSE(platform_path_exists((dir + "/mods/dump/Common/256x128_" + hex16(key, 0) + ".png").c_str()));

  // A later run finds the earlier dumps in any category folder and does not write them again.
  make_dirs(dir + "/mods/dump/Elsewhere");
  ASSERT_EQ(forge_write_text(dir + "/mods/dump/Elsewhere/256x128_" + hex16(key, 0) + ".png", "x"), 0);
  texpack_reset();
  texpack_set_dump(1);
  render_drop_textures(r);
  EXPECT_NE(render_texture(r, b, tex_name(b), 0), 0u);
  EXPECT_FALSE(platform_path_exists(path.c_str()));
}

TEST_F(TexturePack, DumpCountIsReportedEveryHundredFiles) {
  texpack_set_dump(1);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 102; i++) {
    uint8_t px[4] = {(uint8_t)i, 0, 0, 255};
    texpack_dump(texpack_key(0x54, px, 4, 1, 1), px, 1, 1);
  }
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  std::string folder = dir + "/mods/dump/Common";
  EXPECT_EQ(out, "texture dump: 1 files so far (" + folder + ")\ntexture dump: 101 files so far (" + folder + ")\n");
  // Dumping off writes nothing.
  texpack_set_dump(0);
  uint8_t px[4] = {1, 2, 3, 4};
  texpack_dump(77, px, 1, 1);
  EXPECT_FALSE(platform_path_exists((folder + "/1x1_000000000000004d.png").c_str()));
}

// A dump whose name is a link to a file not there yet writes that file, and the link stays; one
// cut short (the disk full) neither takes the link away nor leaves part of a file behind it.
TEST_F(TexturePack, ADumpFollowsALinkAndOneCutShortLeavesNothing) {
  texpack_set_dump(1);
  const std::string folder = dir + "/mods/dump/Common";
  make_dirs(folder);
  make_dirs(dir + "/kept");
  std::string names[2], targets[2];
  for (int k = 0; k < 2; k++) {
    uint8_t px[4] = {(uint8_t)k, 7, 7, 255};
    const uint64_t key = texpack_key(0x54, px, 4, 1, 1);
    names[k] = folder + "/1x1_" + hex16(key, 0) + ".png";
    targets[k] = dir + "/kept/" + std::to_string(k) + ".png";
    std::filesystem::create_symlink(targets[k], names[k]);
    testing::internal::CaptureStdout();
    if (k == 0) {
      texpack_dump(key, px, 1, 1);
    } else {
      ForgeFileSizeLimit full(16);
      texpack_dump(key, px, 1, 1);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::filesystem::is_symlink(names[k])) << k;
  }
  int w = 0, h = 0, comp = 0;
  uint8_t* back = stbi_load(targets[0].c_str(), &w, &h, &comp, 4);
  EXPECT_NE(back, nullptr);
  stbi_image_free(back);
  EXPECT_FALSE(std::filesystem::exists(targets[1]));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().string());
  EXPECT_EQ(left.size(), 2u);  // the two links, no temporary file
}

// Labels from the game data become one folder inside "dump", whatever they hold.
TEST_F(TexturePack, DumpCategoriesStayInsideTheDumpFolder) {
  texpack_set_dump(1);
  struct Case {
    const char* label;
    const char* folder;
  } cases[] = {
      {"../../escape", "_._.._escape"},
      {"..", "_."},
      {"/tmp/abs", "_tmp_abs"},
      {"a\\b", "a_b"},
      {"", "Common"},
  };
  uint8_t n = 0;
  for (const Case& c : cases) {
    uint8_t px[4] = {n++, 9, 9, 9};
    uint64_t key = texpack_key(0x54, px, 4, 1, 1);
    texpack_set_category(c.label);
    texpack_dump(key, px, 1, 1);
    std::string want = dir + "/mods/dump/" + c.folder + "/1x1_" + hex16(key, 0) + ".png";
    EXPECT_TRUE(platform_file_exists(want.c_str())) << c.label;
  }
  EXPECT_FALSE(platform_path_exists((dir + "/escape").c_str()));
  EXPECT_FALSE(platform_path_exists((dir + "/mods/escape").c_str()));
  // The category itself is kept, cut to 63 characters.
  texpack_set_category(std::string(80, 'c').c_str());
  EXPECT_EQ(std::string(texpack_category()), std::string(63, 'c'));
}

TEST_F(TexturePack, ReplacementFoundEightLevelsDeepWithItsMipChain) {
  Bundle* b = make_bundle(256, 128, 3, nullptr);
  int w = 0, h = 0;
  uint64_t key = 0;
  decoded(b, &w, &h, &key);
  std::string deep = dir + "/mods/textures/1/2/3/4/5/6/7/8";
  write_png(deep + "/tree_" + hex16(key, 1) + ".PNG", 64, 32, 200, 10, 20);
  // Same key, scanned later (a sub-folder sorts after the file name's digits): not used.
  write_png(dir + "/mods/textures/z/" + hex16(key, 0) + ".png", 8, 8, 0, 255, 0);
  // Nine levels deep: never seen.
  write_png(deep + "/9/" + hex16(key + 1, 0) + ".png", 4, 4, 0, 0, 255);
  ASSERT_EQ(render_texture_mipmaps(), 0);

  testing::internal::CaptureStdout();
  GLuint tex = render_texture(r, b, tex_name(b), 0);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "texture pack: 1 replacement textures in " + dir + "/mods/textures\n");
  ASSERT_NE(tex, 0u);
  int lw = 0, lh = 0;
  std::vector<uint8_t> px = level_pixels(tex, 0, &lw, &lh);
  EXPECT_EQ(lw, 64);
  EXPECT_EQ(lh, 32);
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[1], 10);
  // Mip levels down to 1 x 1 although mipmaps are off.
  level_pixels(tex, 6, &lw, &lh);
  EXPECT_EQ(lw, 1);
  EXPECT_EQ(lh, 1);
  GLint max_level = 0, min_filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, 0x813D, &max_level);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
  EXPECT_EQ(max_level, 6);
  EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);

  // A crop of a quarter width is cut from the replacement, scaled to its size.
  const float quarter[4] = {0, 0, 0.25f, 1};
  float su = 0, sv = 0;
  GLuint crop = render_texture_crop(r, b, tex_name(b), quarter, &su, &sv);
  ASSERT_NE(crop, 0u);
  px = level_pixels(crop, 0, &lw, &lh);
  EXPECT_EQ(lw, 16);
  EXPECT_EQ(lh, 32);
  EXPECT_EQ(px[0], 200);
  EXPECT_FLOAT_EQ(su, 4.0f);
}

// Files of the pack that cannot be used leave the game's own texture in place.
TEST_F(TexturePack, UnusableReplacementsKeepTheOriginal) {
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  ASSERT_GT(most, 0);
  // A valid PNG header whose data is cut short.
  std::vector<uint8_t> cut;
  {
    std::string tmp = dir + "/cut.png";
    write_png(tmp, 32, 32, 1, 2, 3);
    ForgeBytes whole;
    ASSERT_EQ(forge_read_file(tmp, &whole), 0);
    cut.assign(whole.begin(), whole.begin() + (long)whole.size() / 2);
  }
  struct Case {
    const char* what;
    int kind;  // 0 garbage, 1 cut short, 2 empty, 3 too big for the card
    const char* reason;  // null: no message
  } cases[] = {
      {"not a PNG", 0, ""},
      {"cut short", 1, ""},
      {"empty", 2, nullptr},
      {"too big", 3, "too big for this card"},
  };
  uint8_t seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    texpack_reset();
    render_drop_textures(r);
    Bundle* b = make_bundle(8, 8, seed++, nullptr);
    int w = 0, h = 0;
    uint64_t key = 0;
    std::vector<uint8_t> want = decoded(b, &w, &h, &key);
    std::string path = dir + "/mods/textures/" + std::to_string(c.kind) + "_" + hex16(key, 0) + ".png";
    make_dirs(dir + "/mods/textures");
    if (c.kind == 0) forge_write_text(path, "this is not an image at all");
    if (c.kind == 1) forge_write_file(path, cut.data(), cut.size());
    if (c.kind == 2) forge_write_file(path, "", 0);
    if (c.kind == 3) write_png(path, most + 1, 1, 1, 2, 3);

    testing::internal::CaptureStdout();
    GLuint tex = render_texture(r, b, tex_name(b), 0);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(tex, 0u);
    int lw = 0, lh = 0;
    std::vector<uint8_t> px = level_pixels(tex, 0, &lw, &lh);
    EXPECT_EQ(lw, 8);
    EXPECT_EQ(std::memcmp(px.data(), want.data(), want.size()), 0);
    std::string head = "texture pack: 1 replacement textures in " + dir + "/mods/textures\n";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    std::string rest = out.substr(head.size());
    if (!c.reason) {
      EXPECT_EQ(rest, "");
    } else {
      std::string start = "texture pack: cannot use " + path + " (";
      ASSERT_EQ(rest.compare(0, start.size(), start), 0) << rest;
      std::string reason = rest.substr(start.size());
      ASSERT_GE(reason.size(), 3u) << rest;
      EXPECT_EQ(reason.substr(reason.size() - 2), ")\n");
      if (c.reason[0]) {
        EXPECT_EQ(reason, std::string(c.reason) + ")\n");
      }
    }
    std::remove(path.c_str());
  }
}

// Alpha mode 2 (cut-out) mips average only the texels that show, and hide a texel that has
// fewer than two of them.
TEST_F(TexturePack, CutOutMipsIgnoreHiddenTexels) {
  struct Case {
    uint8_t px[16];
    uint8_t want[4];
  } cases[] = {
      {{100, 0, 0, 255, 200, 0, 0, 255, 0, 250, 0, 255, 9, 9, 9, 0}, {100, 83, 0, 255}},
      {{100, 0, 0, 255, 200, 0, 0, 10, 0, 250, 0, 100, 9, 9, 9, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    uint8_t px[16];
    std::memcpy(px, c.px, sizeof px);
    texpack_upload_mipmapped(px, 2, 2, 2);
    int w = 0, h = 0;
    std::vector<uint8_t> level = level_pixels(tex, 1, &w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(std::vector<uint8_t>(level.begin(), level.begin() + 4), std::vector<uint8_t>(c.want, c.want + 4));
    glDeleteTextures(1, &tex);
  }
}

}  // namespace
