// The console program on the sample data set with the post effects and ambient occlusion
// asked on its command line: each headless shot is written, the graphics line shows what is
// on, and on a GL that Mesa makes look old each effect says once that it is off.
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "stb_image.h"  // the decoder the library carries for texture packs
#include "tests/app/dev_run.h"

namespace {

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The shot's pixel near the bottom middle (the sample block's ground).
std::vector<int> ground_pixel(const std::string& png) {
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!img) return {};
  const unsigned char* p = img + ((size_t)(h - 10) * w + w / 2) * 3;
  std::vector<int> rgb = {p[0], p[1], p[2]};
  stbi_image_free(img);
  return rgb;
}

TEST(EffectsShot, EachEffectWritesItsShot) {
  std::string dir = forge_temp_dir("effectsshot");
  const int ground[3] = {200, 120, 40};  // the sample block's ground under its lights, without effects
  const struct {
    std::vector<std::string> options;
    const char* line;
  } cases[] = {
      {{"--msaa", "4"}, "graphics: ao=0 ao_radius=4 smaa=0 (off) msaa=4 aniso=1 mips=0\n"},
      {{"--smaa", "high"}, "graphics: ao=0 ao_radius=4 smaa=3 (high) msaa=0 aniso=1 mips=0\n"},
      {{"--ao"}, "graphics: ao=1 ao_radius=4 smaa=0 (off) msaa=0 aniso=1 mips=0\n"},
      {{"--msaa", "4", "--smaa", "high", "--ao"}, "graphics: ao=1 ao_radius=4 smaa=3 (high) msaa=4 aniso=1 mips=0\n"},
  };
  int index = 0;
  for (const auto& c : cases) {
    std::string png = dir + "/shot" + std::to_string(index++) + ".png";
    std::vector<std::string> argv = {k_dev, "--shot", png, k_sample};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    ForgeRunResult r = forge_run_program(argv, dir, k_quiet);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("wrote " + png), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, c.line), 1u) << r.out;
    EXPECT_EQ(r.out.find("postfx: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("gtao: "), std::string::npos) << r.out;
    // Open ground far from any edge or crease looks as it does without effects (ambient
    // occlusion darkens flat ground seen this steeply by a few percent).
    std::vector<int> got = ground_pixel(png);
    ASSERT_EQ(got.size(), 3u);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], ground[k], ground[k] * 0.06 + 1) << k;
  }
  forge_remove_tree(dir);
}

TEST(EffectsShot, OldGlSaysOnceThatEachEffectIsOffAndStillDraws) {
  std::string dir = forge_temp_dir("effectsoldgl");
  std::vector<std::string> env = k_quiet;
  env.push_back("MESA_GL_VERSION_OVERRIDE=1.4");
  env.push_back("MESA_GLSL_VERSION_OVERRIDE=110");
  env.push_back("MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object");
  std::string png = dir + "/old.png";
  ForgeRunResult r =
      forge_run_program({k_dev, "--shot", png, k_sample, "--msaa", "4", "--smaa", "high", "--ao"}, dir, env);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("wrote " + png), std::string::npos) << r.out;
  EXPECT_EQ(count(r.out, "postfx: this OpenGL has no framebuffer objects (GL 3.0 / ARB_framebuffer_object), no "
                         "edge smoothing\n"),
            1u)
      << r.out;
  EXPECT_EQ(count(r.out, "gtao: this OpenGL has no GLSL 1.20 / framebuffer objects, ambient occlusion is off\n"), 1u)
      << r.out;
  EXPECT_EQ(count(r.out, "postfx: "), 1u) << r.out;
  EXPECT_EQ(count(r.out, "gtao: "), 1u) << r.out;
  EXPECT_NE(r.out.find("graphics: ao=1 (not supported) ao_radius=4 smaa=3 (high) (not supported) msaa=4 (not "
                       "supported) aniso=1 mips=0\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ground_pixel(png).size(), 3u);
  forge_remove_tree(dir);
}

}  // namespace
