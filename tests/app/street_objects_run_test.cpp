// The console program with the sample block's street objects: GORVATH_STREET lists them with
// their kinds and buildings, GORVATH_TRACE counts them, three scripted strikes bring the sign
// down (its hit and event lines, and the shot no longer shows it), and a strike at an object
// that does not exist says so.
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_street.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stb_image.h"
#include "tests/app/dev_run.h"

namespace {

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Whether the shot's pixel at (fx, fy) of its size is the sign's yellow.
bool yellow_at(const std::string& png, double fx, double fy) {
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(png.c_str(), &w, &h, &n, 3);
  EXPECT_NE(img, nullptr) << png;
  if (!img) return false;
  const unsigned char* p = img + ((size_t)(h * fy) * w + (size_t)(w * fx)) * 3;
  const bool yellow = p[0] > p[2] + 80 && p[1] > p[2] + 80;
  stbi_image_free(img);
  return yellow;
}

struct StreetRun : ::testing::Test {
  std::string dir = forge_temp_dir("streetrun");
  ~StreetRun() override { forge_remove_tree(dir); }
  ForgeRunResult run(const std::string& png, const std::string& script, const std::vector<std::string>& env) {
    std::vector<std::string> argv = {k_dev, "--shot", dir + "/" + png, "--monster", "Bruntle"};
    if (!script.empty()) argv.insert(argv.end(), {"--do", script});
    argv.push_back(k_sample);
    std::vector<std::string> e = k_quiet;
    e.insert(e.end(), env.begin(), env.end());
    return forge_run_program(argv, dir, e);
  }
};

TEST_F(StreetRun, TheDumpListsEachSampleObjectWithItsKindAndBuilding) {
  ForgeRunResult r = run("dump.png", "", {"GORVATH_STREET=1"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(count(r.out, "\nstreet object "), (size_t)FORGE_SAMPLE_STREET_OBJECTS) << r.out;
  for (const char* line : {
           "street object 0 SampleCrate (StreetObject) at -25.00 -40.00 5.00, box -8.7 -8.7 -8.7 .. 8.7 8.7 8.7, "
           "flags 0x8000, building -1\n",
           "street object 1 SampleSign (Sign) at 23.00 0.50 11.00, box -3.0 -1.4 -1.5 .. 3.0 -0.6 1.5, flags "
           "0x4040000, building 2\n",
           "street object 2 SampleRoofItem (RoofItem) at -10.00 5.00 25.50, box -1.5 -1.5 0.0 .. 1.5 1.5 3.0, flags "
           "0x4000000, building 0\n",
           "street object 5 SampleWaterTowerTank (attachment) at 25.00 5.00 22.50",
           "street object 6 SampleBillboard (Billboard) at -25.00 15.00 25.50, box -5.0 -0.3 0.0 .. 5.0 0.3 8.0, "
           "flags 0x4000000, building 3\n",
           "street object 8 SampleBillboardPiece (Billboard_2Part) at -22.00 14.50 31.50",
           "street object 10 SampleCraneCargo (attachment) at -56.00 2.00 14.00",
           "street object 11 SampleForklift (ForkLift) at 50.00 -30.00 0.00, box -1.5 -2.0 0.0 .. 1.5 2.0 3.0, flags "
           "0x1c000, building -1\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find("street objects: "), std::string::npos) << "the count is GORVATH_TRACE's";

  ForgeRunResult t = run("trace.png", "", {"GORVATH_TRACE=1"});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("\nstreet objects: 12\n"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("\nstreet object 0 "), std::string::npos) << "the dump is GORVATH_STREET's";
}

TEST_F(StreetRun, ThreeStrikesBringTheSignDownAndItLeavesTheShot) {
  const std::string strike = "strike " + std::to_string(FORGE_SAMPLE_SIGN);
  ForgeRunResult r = run("struck.png", strike + ", wait 0.1, " + strike + ", wait 0.1, " + strike + ", wait 2",
                         {"GORVATH_TRACE=1"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(count(r.out, "  street object 1 (SampleSign) hit\n"), 3u) << r.out;
  // The third strike destroys it (its hit effect and its award), then it falls to the ground
  // (its ground effect) and goes.
  const size_t third = r.out.rfind("  street object 1 (SampleSign) hit\n");
  const size_t hit_fx = r.out.find("  street event 0 (smoke_puff) from 1\n", third);
  const size_t award = r.out.find("  street event 4 (SampleSign) from 1\n", third);
  const size_t ground = r.out.find("  street event 0 (dust_burst) from 1\n", third);
  const size_t removed = r.out.find("  street event 6 (SampleSign) from 1\n", third);
  EXPECT_NE(hit_fx, std::string::npos) << r.out;
  EXPECT_NE(award, std::string::npos) << r.out;
  ASSERT_NE(ground, std::string::npos) << r.out;
  ASSERT_NE(removed, std::string::npos) << r.out;
  EXPECT_LT(hit_fx, ground);
  EXPECT_LT(ground, removed);
  EXPECT_EQ(r.out.find("  street event 4 (SampleSign) from 1\n"), award) << "no award before the third";

  // The same time without strikes: the sign is where the struck shot shows the shop's wall.
  ForgeRunResult still = run("still.png", "wait 2.2", {});
  ASSERT_EQ(still.status, 0) << still.err;
  for (const auto& at : std::vector<std::pair<double, double>>{{0.95, 0.43}, {0.93, 0.47}}) {
    EXPECT_TRUE(yellow_at(dir + "/still.png", at.first, at.second)) << at.first << "," << at.second;
    EXPECT_FALSE(yellow_at(dir + "/struck.png", at.first, at.second)) << at.first << "," << at.second;
  }
}

TEST_F(StreetRun, AStrikeAtNoObjectSaysSo) {
  ForgeRunResult r = run("none.png", "strike 999", {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("no street object 999\n"), std::string::npos) << r.out;
}

}  // namespace
