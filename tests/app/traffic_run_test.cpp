// The sample block's traffic in --shot runs of the console program: the hidden vehicle is made,
// cars drive in both lanes of the street row (seen in chosen pixels over the lanes), and a car
// spawned in front of the monster is grabbed and thrown, which scores it and gives its energy.
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>
#include "stb_image.h"  // the decoder the library carries for texture packs
#include "tests/app/dev_run.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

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

// The shot's row y of a 1280 x 720 picture, scaled to the picture's size: its pixels' colours.
std::vector<std::vector<int>> row(const std::string& png, int y) {
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!img) return {};
  const int py = y * h / 720;
  std::vector<std::vector<int>> out;
  for (int x = 0; x < w; x++) {
    const unsigned char* p = img + ((size_t)py * (size_t)w + (size_t)x) * 3;
    out.push_back({p[0], p[1], p[2]});
  }
  stbi_image_free(img);
  return out;
}

bool lime(const std::vector<int>& c) { return c[1] > 120 && c[1] > c[0] + 60 && c[1] > c[2] + 60; }
bool white(const std::vector<int>& c) { return c[0] > 150 && c[1] > 150 && c[2] > 150 && std::abs(c[0] - c[2]) < 40; }
bool street(const std::vector<int>& c) { return c[0] > c[2] + 60; }

}  // namespace

// After two seconds the sample's street row has a white car in its front lane (near the
// camera) and a lime taxi in its rear lane, to the right of the monster; the street shows
// between the cars. The two lanes are looked at along a pixel row each.
TEST_F(TrafficRun, CarsDriveInBothLanesOfTheStreetRow) {
  ForgeRunResult r = run("wait 2");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  HiddenVehicle made at -59.9 0.0, to 100.0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", 1 rockets, "), std::string::npos) << r.out;
  const std::string png = dir + "/o.png";
  const std::vector<std::vector<int>> front = row(png, 690), rear = row(png, 620);
  ASSERT_FALSE(front.empty());
  int white_front = 0, lime_rear = 0, street_front = 0;
  for (const std::vector<int>& c : front) white_front += white(c), street_front += street(c);
  for (const std::vector<int>& c : rear) lime_rear += lime(c);
  const int w = (int)front.size();
  EXPECT_GT(white_front, w / 20);
  EXPECT_GT(lime_rear, w / 20);
  EXPECT_GT(street_front, w / 4);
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
