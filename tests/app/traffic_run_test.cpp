// The sample block's traffic in --shot runs of the console program: the hidden vehicle is made,
// cars drive in both lanes of the street row (seen in chosen pixels over the lanes), and a car
// spawned in front of the monster is grabbed and thrown, which scores it and gives its energy.
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>
#include "stb_image.h"  // the decoder the library carries for texture packs

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string k_dev = std::string(WRECKHOLD_BUILD_DIR) + "/Wreckhold-dev";
const std::string k_sample = std::string(WRECKHOLD_BUILD_DIR) + "/sample/GORVATH.VOL";
const std::vector<std::string> k_quiet = {"DISPLAY", "WAYLAND_DISPLAY", "GORVATH_CONSOLE", "GORVATH_VOL",
                                          "GORVATH_TRACE", "GORVATH_RNGLOG"};

struct TrafficRun : ::testing::Test {
  std::string dir;
  void SetUp() override { dir = forge_temp_dir("trafficrun"); }
  void TearDown() override { forge_remove_tree(dir); }
  ForgeRunResult run(const std::string& script, const std::string& movelog = "") {
    std::vector<std::string> argv = {k_dev, "--shot", dir + "/o.png", "--monster", "Bruntle", "--do", script};
    if (!movelog.empty()) argv.insert(argv.end(), {"--movelog", dir + "/" + movelog});
    argv.push_back(k_sample);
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

}  // namespace

// After five seconds the sample's street row has a lime taxi in its rear lane just in front of
// the monster and a white car in its front lane to the right; the ground around them is orange.
TEST_F(TrafficRun, CarsDriveInBothLanesOfTheStreetRow) {
  ForgeRunResult r = run("wait 3");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  HiddenVehicle made at -59.9 0.0, to 100.0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", 1 rockets, "), std::string::npos) << r.out;
  const std::string png = dir + "/o.png";
  const std::vector<int> rear = pixel(png, 648, 645);
  ASSERT_EQ(rear.size(), 3u);
  EXPECT_GT(rear[1], 120) << rear[0] << " " << rear[1] << " " << rear[2];
  EXPECT_GT(rear[1], rear[0] + 60);
  EXPECT_GT(rear[1], rear[2] + 60);
  const std::vector<int> front = pixel(png, 1140, 675);
  for (int c = 0; c < 3; c++) EXPECT_GT(front[c], 150) << c;
  EXPECT_LT(std::abs(front[0] - front[2]), 40);
  // Between the two cars the street is bare.
  const std::vector<int> bare = pixel(png, 900, 690);
  EXPECT_GT(bare[0], bare[2] + 60);
}

// The car spawned six units in front of the monster is grabbed with R2 and thrown with L2 (a
// recorded frame, as no script word holds L2): the trace shows its vehicle events and its award
// scored in category 2 with its 150 "Points", and its 12 "Energy" reach the monster.
TEST_F(TrafficRun, ASpawnedCarIsGrabbedThrownAndScored) {
  const std::string throw_log = dir + "/throw.log";
  std::FILE* f = std::fopen(throw_log.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs("F 1 dt 0.016667 btn 800 lx 0 ly 0\nF 2 dt 0.016667 btn 800 lx 0 ly 0\n", f);
  std::fclose(f);
  ForgeRunResult r = run("at -30 -3 180, spawn SampleCar, r2 0.5, wait 1, replay " + throw_log + ", wait 3", "m.log");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const size_t grab = r.out.find("  grab 3: object ");
  ASSERT_NE(grab, std::string::npos) << r.out;
  const std::string index = r.out.substr(grab + 17, r.out.find('\n', grab) - grab - 17);
  EXPECT_NE(r.out.find("  vehicle event 3 (car_wreck) from " + index + "\n"), std::string::npos) << r.out;
  const size_t award = r.out.find("  vehicle event 9 (SampleCar) from " + index + "\n");
  ASSERT_NE(award, std::string::npos) << r.out;
  EXPECT_GT(award, r.out.find("  script Monsters::throwObject"));
  EXPECT_NE(r.out.find("  score +150 (category 2, SampleCar), total 150\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  SampleCar bounced off the street at "), std::string::npos) << r.out;
  // The F lines show the energy the car gave.
  std::istringstream log(forge_read_text(dir + "/m.log"));
  std::vector<std::string> energies;
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("F ", 0) != 0) continue;
    const size_t at = line.find(" en ");
    const std::string en = line.substr(at + 4, line.find(' ', at + 4) - at - 4);
    if (energies.empty() || energies.back() != en) energies.push_back(en);
  }
  EXPECT_EQ(energies, (std::vector<std::string>{"0.000", "12.000"}));
}

TEST_F(TrafficRun, SpawningAVehicleThatIsNotThereSaysSo) {
  ForgeRunResult r = run("spawn nothing, spawn SampleTaxi");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no vehicle nothing\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("no vehicle SampleTaxi\n"), std::string::npos) << r.out;
}
