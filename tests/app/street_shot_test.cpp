// The console program on the sample data set: three hits on the window where the first shop
// hides its power-up let the item out (it shows in the broken window, the balloon floats over
// the street), and after some seconds of play soldiers lean out of opened windows. The trace
// tells the hidden items, the parade and the window slots.
#include "tests/forge/forge_edibles.h"
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stb_image.h"
#include "tests/app/dev_run.h"

namespace {

struct Shot {
  std::vector<unsigned char> rgb;
  int w = 0, h = 0;
  // The pixel at (x, y) of a 1280 x 720 shot, scaled to the shot's size.
  std::vector<int> at(int x, int y) const {
    const int px = x * w / 1280, py = y * h / 720;
    const unsigned char* p = &rgb[((size_t)py * w + px) * 3];
    return {p[0], p[1], p[2]};
  }
};

Shot load(const std::string& png) {
  Shot s;
  int n = 0;
  unsigned char* img = stbi_load(png.c_str(), &s.w, &s.h, &n, 3);
  if (!img) return s;
  s.rgb.assign(img, img + (size_t)s.w * s.h * 3);
  stbi_image_free(img);
  return s;
}

ForgeRunResult run(const std::string& dir, const std::string& png, const std::string& script) {
  std::vector<std::string> env = k_quiet;
  env.push_back("GORVATH_TRACE=1");
  return forge_run_program({k_dev, "--shot", png, "--monster", "Bruntle", "--do", script, k_sample}, dir, env);
}

TEST(StreetShot, TheReleasedPowerUpShowsInItsBrokenWindowAndTheBalloonOverTheStreet) {
  const std::string dir = forge_temp_dir("streetshot");
  const std::string png = dir + "/item.png";
  char cell[64];
  std::snprintf(cell, sizeof cell, "hitcell %d %d %d 2", FORGE_SAMPLE_POWERUP_BUILDING, FORGE_SAMPLE_POWERUP_FLOOR,
                FORGE_SAMPLE_POWERUP_CELL);
  const ForgeRunResult r = run(dir, png, std::string(cell) + ", " + cell + ", " + cell + ", wait 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("edibles: 3 kinds, 13 slots\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("parade: 3 objects\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("window slots: "), std::string::npos) << r.out;
  const Shot s = load(png);
  ASSERT_GT(s.w, 0);
  // The green power-up reaches out of the shop's window, right of the monster.
  const std::vector<int> item = s.at(855, 298);
  EXPECT_GT(item[1], item[0] + 60) << item[0] << " " << item[1] << " " << item[2];
  EXPECT_GT(item[1], item[2] + 60) << item[0] << " " << item[1] << " " << item[2];
  // The red balloon above the street.
  const std::vector<int> balloon = s.at(1130, 190);
  EXPECT_GT(balloon[0], balloon[1] + 80) << balloon[0] << " " << balloon[1] << " " << balloon[2];
  EXPECT_GT(balloon[0], balloon[2] + 80) << balloon[0] << " " << balloon[1] << " " << balloon[2];
  forge_remove_tree(dir);
}

TEST(StreetShot, SoldiersLeanOutOfOpenedWindows) {
  const std::string dir = forge_temp_dir("occupantshot");
  const std::string png = dir + "/windows.png";
  const ForgeRunResult r = run(dir, png, "wait 8");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("window slots: 6 civilian, 8 military;"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  a window soldier WindowSoldier at 23.3 0.0 10.1 (unit 1)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  a window soldier WindowSoldier at -6.7 0.0 10.1 (unit 2)\n"), std::string::npos) << r.out;
  const Shot s = load(png);
  ASSERT_GT(s.w, 0);
  // The second soldier (an olive figure) in the tower's window left of the monster, where the
  // wall is magenta and an empty window black: placed again two storeys up once the running
  // spawners have used its slot.
  EXPECT_NE(r.out.find("  a window soldier WindowSoldier at -6.7 0.0 16.1 (unit 2)\n"), std::string::npos) << r.out;
  const std::vector<int> body = s.at(465, 170);
  EXPECT_GT(body[1], body[0]) << body[0] << " " << body[1] << " " << body[2];
  EXPECT_GT(body[1], body[2] + 30) << body[0] << " " << body[1] << " " << body[2];
  forge_remove_tree(dir);
}

}  // namespace
