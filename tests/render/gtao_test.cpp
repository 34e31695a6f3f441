// Ambient occlusion on the real backend (offscreen): the sample world's crate standing on
// the ground, drawn by the renderer with and without occlusion and checked at chosen pixels.
// Child runs draw the same scene with every effect asked on a GL that Mesa makes look old.
#include "app/platform/platform_window.h"
#include "data/bundle.h"
#include "model/instance.h"
#include "render/gtao.h"
#include "render/postfx.h"
#include "render/render_scene.h"
#include "render/renderer.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_world_bundle.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int W = 320, H = 240;
const float DEG = 3.14159265f / 180.0f;
const float FOG_RGB[3] = {0.3f, 0.4f, 0.5f};

// Ground and one crate standing on it at y = `ahead`, seen from 25 units in front of it and a
// little above.
struct CrateScene {
  Bundle bundle{};
  ModelNameIndex models{};
  RenderScene* scene = nullptr;
  RenderState* renderer = nullptr;
  RenderCamera camera{};

  int build(float ahead = 0.0f) {
    if (forge_bundle_open(&bundle, forge_sample_world_bundle()) != 0) return -1;
    if (model_name_index_build(&models, &bundle) != 0) return -1;
    scene = (RenderScene*)calloc(1, sizeof(RenderScene));
    scene->world_bundle = &bundle;
    scene->sky_instance = -1;
    memcpy(scene->fog_color, FOG_RGB, sizeof FOG_RGB);
    Mat4 origin, crate;
    mat4_from_z_rotation(&origin, 0, 0, 0, 0);
    mat4_from_z_rotation(&crate, 0, ahead, FORGE_WORLD_CRATE_SIZE / 2, 0);
    scene->ground_instance = instance_spawn_model(&models, &scene->models, "ground", &origin, nullptr);
    if (scene->ground_instance < 0 || instance_spawn_model(&models, &scene->models, "crate", &crate, nullptr) < 0) return -1;
    renderer = render_create();
    if (!renderer) return -1;
    render_bind_world(renderer, scene);
    camera.y = ahead - 30;
    camera.z = 12;
    camera.yaw = 90.0f * DEG;
    camera.pitch = -20.0f * DEG;
    camera.fov = 60.0f;
    return 0;
  }
  // One frame, read back as RGB rows from the top.
  std::vector<unsigned char> draw(int fog = 0) {
    int size[2] = {W, H};
    render_draw_frame(renderer, size, &camera, 0.0, fog);
    return read();
  }
  static std::vector<unsigned char> read() {
    std::vector<unsigned char> rgba((size_t)W * H * 4), rgb((size_t)W * H * 3);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        for (int c = 0; c < 3; c++) rgb[((size_t)y * W + x) * 3 + c] = rgba[((size_t)(H - 1 - y) * W + x) * 4 + c];
    return rgb;
  }
  ~CrateScene() {
    render_destroy(renderer);  // also drops the post effects' and the occlusion's GL objects
    if (scene) instance_table_free(&scene->models);
    free(scene);
    model_name_index_free(&models);
    bundle_close(&bundle);
  }
};

int red(const std::vector<unsigned char>& img, int x, int y) { return img[((size_t)y * W + x) * 3]; }

// The first ground row below the crate's front face in the middle column, in a frame
// without occlusion.
int first_ground_row(const std::vector<unsigned char>& plain) {
  for (int y = H / 2; y < H; y++)
    if (red(plain, W / 2, y) == FORGE_WORLD_GROUND_RGB[0]) return y;
  return -1;
}

struct GtaoFrame : ::testing::Test {
  ForgeGlWindow window{W, H};
  CrateScene* scene = nullptr;
  void SetUp() override {
    ASSERT_TRUE(window.ok);
    platform_gl_deny_clear();
    fresh_scene();
  }
  // A new scene and renderer; the end of the old renderer drops the pass, so the next use
  // probes the GL again.
  void fresh_scene(float ahead = 0.0f) {
    delete scene;
    scene = new CrateScene();
    ASSERT_EQ(scene->build(ahead), 0);
  }
  void TearDown() override {
    gtao_set_options(0, 4.0f);
    postfx_set_options(0, 0);
    delete scene;
    platform_gl_deny_clear();
  }
};

TEST_F(GtaoFrame, CornerDarkensOpenGroundAndSkyStay) {
  for (int msaa : {0, 4}) {
    SCOPED_TRACE(msaa);
    postfx_set_options(msaa, 0);  // with MSAA the depth is taken by a blit
    gtao_set_options(0, 4.0f);
    std::vector<unsigned char> plain = scene->draw();
    gtao_set_options(1, 4.0f);
    EXPECT_EQ(gtao_enabled(), 1);
    std::vector<unsigned char> shaded = scene->draw();
    int ground = first_ground_row(plain);
    ASSERT_GT(ground, 0);
    // The ground where it meets the crate.
    int darkest = 255;
    for (int y = ground; y < ground + 3; y++) darkest = std::min(darkest, red(shaded, W / 2, y));
    EXPECT_LT(darkest, 0.8 * FORGE_WORLD_GROUND_RGB[0]);
    // Open ground away from the crate, and the clear colour where nothing was drawn.
    for (int x : {40, W - 40}) EXPECT_NEAR(red(shaded, x, 200), red(plain, x, 200), 6) << x;
    EXPECT_EQ(red(shaded, W / 2, 10), red(plain, W / 2, 10));
    // The crate's face far from any crease.
    EXPECT_NEAR(red(shaded, W / 2, 100), red(plain, W / 2, 100), 3);
  }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GtaoFrame, SmallRadiusDarkensNothingAndZeroKeepsTheRadius) {
  std::vector<unsigned char> plain = scene->draw();
  int ground = first_ground_row(plain);
  gtao_set_options(1, 0.02f);  // less than a pixel wide everywhere in view
  EXPECT_EQ(scene->draw(), plain);
  gtao_set_options(1, 0.0f);
  EXPECT_EQ(scene->draw(), plain);
  gtao_set_options(1, -1.0f);
  EXPECT_EQ(scene->draw(), plain);
  gtao_set_options(1, 4.0f);
  EXPECT_LT(red(scene->draw(), W / 2, ground), 0.8 * FORGE_WORLD_GROUND_RGB[0]);
}

// The occlusion depends on the scene's shape, not on its units: the crate's frame, occluded
// again with near, far and radius all scaled by 2^-20 (exact in floats), darkens every pixel
// the same, although its samples then lie far less than 1e-6 units apart.
TEST_F(GtaoFrame, ASceneInSmallerUnitsIsDarkenedTheSame) {
  const float y_scale = 1.0f / std::tan(scene->camera.fov * DEG / 2), x_scale = y_scale * H / W;
  auto occluded = [&](float units) {
    gtao_set_options(0, 4.0f);
    scene->draw();  // the plain frame and its depth
    gtao_set_options(1, 4.0f * units);
    gtao_apply(0.5f * units, 3000.0f * units, x_scale, y_scale, 0.0f, 0.0f);
    return CrateScene::read();
  };
  const std::vector<unsigned char> plain = scene->draw(), full = occluded(1.0f);
  const std::vector<unsigned char> small = occluded(std::ldexp(1.0f, -20));
  ASSERT_NE(full, plain);  // something is darkened
  int differing = 0, most = 0;
  for (size_t i = 0; i < full.size(); i++) {
    const int d = std::abs(full[i] - small[i]);
    differing += d > 1;
    most = std::max(most, d);
  }
  EXPECT_EQ(differing, 0) << "largest difference " << most;
}

TEST_F(GtaoFrame, OcclusionFadesOutWithTheFog) {
  // Fog planes that put the crate's base (some 27 units ahead) wholly in the fog; the fog
  // planes lie at positive y, so the scene moves there.
  fresh_scene(100.0f);
  scene->scene->fog_start = 72.0f;
  scene->scene->fog_end = 80.0f;
  std::vector<unsigned char> plain = scene->draw(1);
  gtao_set_options(1, 4.0f);
  std::vector<unsigned char> shaded = scene->draw(1);
  int fog_red = (int)std::lround(FOG_RGB[0] * 255);
  for (int y = H / 2 + 10; y < H / 2 + 40; y += 3) {
    EXPECT_NEAR(red(plain, W / 2, y), fog_red, 2) << y;
    EXPECT_NEAR(red(shaded, W / 2, y), red(plain, W / 2, y), 1) << y;
  }
}

TEST_F(GtaoFrame, MissingEntryPointSwitchesItOffWithOneLine) {
  std::vector<unsigned char> plain = scene->draw();
  platform_gl_deny("glUniform3f");
  fresh_scene();
  gtao_set_options(1, 4.0f);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(gtao_enabled(), 0);
  std::vector<unsigned char> first = scene->draw();
  EXPECT_EQ(gtao_init(), 0);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "gtao: this OpenGL has no GLSL / framebuffer objects, ambient occlusion is off\n");
  EXPECT_EQ(first, plain);
}

TEST_F(GtaoFrame, ShaderThatDoesNotCompileGivesTheCompilerLog) {
  gtao_set_options(1, 4.0f);
  ASSERT_EQ(gtao_init(), 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(gtao_build_program("void main() { gl_FragColor = vNothing; }\n"), 0u);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("gtao: shader: ", 0), 0u) << out;
  EXPECT_GT(out.size(), std::string("gtao: shader: \n").size()) << out;
}

// Every effect asked: the crate scene still draws, whatever the GL can. Run as it is, and by
// the tests below in child runs on older-looking GLs.
TEST(EffectsFrame, EveryEffectAskedStillDrawsTheScene) {
  ForgeGlWindow window(W, H);
  ASSERT_TRUE(window.ok);
  {
    CrateScene s;
    ASSERT_EQ(s.build(), 0);
    postfx_set_options(4, 3);
    gtao_set_options(1, 4.0f);
    for (int frame = 0; frame < 2; frame++) {
      std::vector<unsigned char> img = s.draw();
      EXPECT_NEAR(red(img, W / 2, 100), FORGE_WORLD_CRATE_RGB[0], 4);
      EXPECT_NEAR(red(img, 40, 200), FORGE_WORLD_GROUND_RGB[0], 8);
      EXPECT_NEAR(red(img, W / 2, 10), 120, 2);  // the clear colour (0.47, 0.6, 0.89)
    }
    postfx_set_options(0, 0);
    gtao_set_options(0, 4.0f);
  }
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST(EffectsFrame, OldGlsTurnEachEffectOffWithItsLineOnce) {
  const std::string no_fbo = "postfx: this OpenGL has no framebuffer objects (GL 3.0 / ARB_framebuffer_object), no "
                             "edge smoothing\n";
  const std::string no_glsl130 = "postfx: no GLSL 1.30, no SMAA\n";
  const std::string no_ao = "gtao: this OpenGL has no GLSL 1.20 / framebuffer objects, ambient occlusion is off\n";
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> lines;
  } cases[] = {
      // No framebuffer objects and no GLSL at all: every effect off.
      {{"MESA_GL_VERSION_OVERRIDE=1.4", "MESA_GLSL_VERSION_OVERRIDE=110",
        "MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object"},
       {no_fbo, no_ao}},
      // Framebuffer objects and GLSL 1.20: no edge smoothing, MSAA and occlusion work.
      {{"MESA_GL_VERSION_OVERRIDE=3.0", "MESA_GLSL_VERSION_OVERRIDE=120"}, {no_glsl130}},
      // Framebuffer objects but GLSL 1.10: MSAA alone.
      {{"MESA_GL_VERSION_OVERRIDE=3.0", "MESA_GLSL_VERSION_OVERRIDE=110"}, {no_glsl130, no_ao}},
  };
  // The child runs under its own path and without the leak check at its exit: under these
  // overrides that check's tracer can crash after the test has passed.
  const std::string self = forge_self_path();
  ASSERT_FALSE(self.empty());
  for (const auto& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    ForgeRunResult r = forge_run_program({self, "--gtest_filter=EffectsFrame.EveryEffectAskedStillDrawsTheScene"}, "", env);
    SCOPED_TRACE(c.env[0] + " " + c.env[1]);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& line : {no_fbo, no_glsl130, no_ao}) {
      bool expected = false;
      for (const std::string& l : c.lines) expected |= l == line;
      EXPECT_EQ(count(r.out, line), expected ? 1u : 0u) << line << r.out;
    }
    EXPECT_EQ(r.out.find("postfx: SMAA"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("target"), std::string::npos) << r.out;
  }
}

}  // namespace
