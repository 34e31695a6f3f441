// The sample block's rail in --shot runs of the console program: the block's rail objects are
// placed with their trace lines, an elevated train runs on its track at height 10 (seen in
// chosen pixels of the shot), and when every building collapses the trains on the track fall
// off, strike the street, explode and are removed.
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>
#include "stb_image.h"  // the decoder the library carries for texture packs
#include "tests/app/dev_run.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RailRun : ::testing::Test {
  std::string dir;
  void SetUp() override { dir = forge_temp_dir("railrun"); }
  void TearDown() override { forge_remove_tree(dir); }
  ForgeRunResult run(const std::string& script) {
    std::vector<std::string> argv = {k_dev, "--shot", dir + "/o.png", "--monster", "Bruntle", "--do", script, k_sample};
    std::vector<std::string> env = k_quiet;
    env.push_back("GORVATH_TRACE=1");
    return forge_run_program(argv, dir, env);
  }
};

// The shot's pixel at (x, y) of a 1280 x 720 picture, scaled to the picture's size.
std::vector<int> pixel(const std::string& png, int x, int y) {
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!img) return {};
  const int px = x * w / 1280, py = y * h / 720;
  const unsigned char* p = img + ((size_t)py * (size_t)w + (size_t)px) * 3;
  std::vector<int> rgb = {p[0], p[1], p[2]};
  stbi_image_free(img);
  return rgb;
}

bool red(const std::vector<int>& p) { return p.size() == 3 && p[0] > 70 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; }

}  // namespace

// After six seconds red cars of the trains stand on the grey deck of the track left and right of
// the monster, above the street at the height of the buildings' third storey.
TEST_F(RailRun, TheBlocksRailIsPlacedAndATrainRunsOnItsTrack) {
  ForgeRunResult r = run("wait 6");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("rail: SampleElevatedTrack at 0.0 0.0 0.0 -> 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("rail: SampleBackgroundTrain at 140.0 30.0 0.0 -> 1\n"), std::string::npos) << r.out;
  const std::string png = dir + "/o.png";
  struct Spot {
    int x, y;
    bool car;
  };
  for (const Spot& s : {Spot{60, 320, true}, Spot{1090, 320, true}, Spot{60, 368, false}, Spot{300, 330, false}}) {
    const std::vector<int> p = pixel(png, s.x, s.y);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(red(p), s.car) << s.x << "," << s.y << ": " << p[0] << " " << p[1] << " " << p[2];
  }
}

// The buildings under the track go: the train running toward them brakes with sparks (one
// effect at each of its three cars, 0.6 above the car), its lead car is knocked off over the
// sinking building and burns, explodes, strikes the street (a contact) and is removed; a train
// that reaches the end of the track meanwhile is removed there without an explosion. No car
// leaves the scene upwards.
TEST_F(RailRun, CollapsingTheBuildingsThrowsTheTrainsOffTheTrack) {
  ForgeRunResult r = run("wait 5, collapseall, wait 8");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  int sparks = 0;
  for (size_t at = r.out.find(" 10.6\n"); at != std::string::npos; at = r.out.find(" 10.6\n", at + 1)) sparks++;
  EXPECT_EQ(sparks, 3) << r.out;
  EXPECT_NE(r.out.find("  rail event 11 (SampleElevatedCar) from "), std::string::npos) << r.out;
  const std::string removal = "  rail event 10 (SampleElevatedCar) from ";
  int exploded = 0;
  for (size_t at = r.out.find(removal); at != std::string::npos; at = r.out.find(removal, at + 1)) {
    const size_t from = at + removal.size();
    const std::string car = r.out.substr(from, r.out.find(' ', from) - from);
    const size_t burst = r.out.find("  rail event 0 (dust_burst) from " + car + " ");
    if (burst == std::string::npos) continue;
    exploded++;
    EXPECT_LT(burst, at) << car;
    EXPECT_LT(r.out.find("  rail event 0 (smoke_puff) from " + car + " "), burst) << car;
  }
  EXPECT_GE(exploded, 1) << r.out;
  // Knocked-off cars fall onto the street: no rail event happens far above it.
  for (size_t at = r.out.find("  rail event "); at != std::string::npos; at = r.out.find("  rail event ", at + 1)) {
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const size_t where = line.rfind(" at ");
    ASSERT_NE(where, std::string::npos) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + where, " at %f %f %f", &x, &y, &z), 3) << line;
    EXPECT_LT(z, 20.0f) << line;
  }
}
