// The console program started directly on the sample data set: the city's first block is set
// up and drawn in view mode (no monster) into the --shot picture.
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#include "tests/app/dev_run.h"
#pragma GCC diagnostic pop

namespace {

::testing::AssertionResult pixel_near(const unsigned char* img, int w, int x, int y, int r, int g, int b) {
  const unsigned char* p = img + ((size_t)y * w + x) * 3;
  if (std::abs(p[0] - r) <= 6 && std::abs(p[1] - g) <= 6 && std::abs(p[2] - b) <= 6)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << (int)p[0] << ", " << (int)p[1]
                                       << ", " << (int)p[2] << "), want (" << r << ", " << g << ", " << b << ")";
}

TEST(DirectStart, SampleCityDrawsItsBlockInViewMode) {
  std::string dir = forge_temp_dir("directstart");
  std::vector<std::string> env = k_quiet;
  env.push_back("GORVATH_TRACE=1");
  ForgeRunResult r = forge_run_program({k_dev, "--shot", dir + "/out.png", k_sample}, dir, env);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("wrote " + dir + "/out.png"), std::string::npos) << r.out;
  // The block summary: the sky box and the grounds of this block and the next one, nothing
  // missing, and the rocket standing on a building.
  size_t at = r.out.find("\nChicago Downtown: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  unsigned models = 0;
  int people = -1, rockets = -1, missing = -1;
  EXPECT_EQ(std::sscanf(r.out.c_str() + at, "\nChicago Downtown: %u models drawn, %d people, %d rockets, %d not found",
                        &models, &people, &rockets, &missing),
            4)
      << r.out;
  EXPECT_GE(models, 2u);
  EXPECT_EQ(rockets, 1);
  EXPECT_EQ(missing, 0);
  // The block's four actors, each traced, and its two crowds of 4 to 8 runners are its people.
  int actors = 0;
  for (size_t a = r.out.find("\nactor "); a != std::string::npos; a = r.out.find("\nactor ", a + 1)) actors++;
  EXPECT_EQ(actors, 4) << r.out;
  EXPECT_NE(r.out.find("\nactor SampleWalker (WalkingAroundPerson.bsf) at -12.0 -26.0 0.0\n"), std::string::npos);
  EXPECT_GE(people, 4 + 2 * 4);
  EXPECT_LE(people, 4 + 2 * 8);
  EXPECT_NE(r.out.find("a band at 0.0 -6.0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("street objects: 12\n"), std::string::npos) << r.out;
  // The block's two obstacles, the tower and the sign, with their boxes; its four buildings are
  // listed, and the back-row Tower stands in the shadow of the front one.
  EXPECT_NE(r.out.find("obstacle 0: -60.0 -25.0 0.0 .. -50.0 -15.0 60.0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("obstacle 1: 20.0 -0.9 9.5 .. 26.0 -0.1 12.5\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("obstacle 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("building 0: x -20 .. 0, y 0 .. 10, top 25.5, row 0, 4 wide\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("building 3: x -35 .. -15, y 10 .. 20, top 25.5, row 1, 4 wide\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("building 3 (x -35 .. -15): its front in the shadow of building 0 / -1\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("a guard's hut at 40.0 -55.0\n"), std::string::npos) << r.out;

  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load((dir + "/out.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr);
  // Above the horizon the sky box covers the clear colour (the block's fog, 102, 153, 204)
  // with its blue; below it the ground's texture (200, 120, 40) under the sample lights.
  for (int x : {5, w / 2}) {
    const unsigned char* p = img + (size_t)5 * w * 3 + (size_t)x * 3;
    EXPECT_FALSE(pixel_near(img, w, x, 5, 102, 153, 204));
    EXPECT_GT(p[2], p[0] + 30) << x;
    EXPECT_GT(p[2], p[1] + 15) << x;
  }
  EXPECT_TRUE(pixel_near(img, w, w / 2, h - 10, 200, 120, 40));
  EXPECT_TRUE(pixel_near(img, w, 20, h - 10, 200, 120, 40));
  // The front Tower's and the first Shop's walls: the wall sheet's intact row (190, 60, 170)
  // under the sample lights.
  const int walls[2][2] = {{590, 330}, {690, 360}};  // in a 1280 x 720 shot
  for (const int* at : walls) {
    const unsigned char* p = img + ((size_t)(at[1] * h / 720) * w + (size_t)(at[0] * w / 1280)) * 3;
    EXPECT_GT(p[0], p[1] + 60) << at[0] << "," << at[1];
    EXPECT_GT(p[2], p[1] + 50) << at[0] << "," << at[1];
  }
  // The placed crate (blue) left of the middle, the tower (green) farther left at the block's
  // edge, both standing on the ground in front of the camera.
  const unsigned char* crate = img + ((size_t)(h * 0.69) * w + (size_t)(w * 0.344)) * 3;
  EXPECT_GT(crate[2], crate[0] + 60) << (int)crate[0] << " " << (int)crate[1] << " " << (int)crate[2];
  EXPECT_GT(crate[2], crate[1] + 40) << (int)crate[0] << " " << (int)crate[1] << " " << (int)crate[2];
  const unsigned char* tower = img + ((size_t)(h * 0.45) * w + (size_t)(w * 0.19)) * 3;
  EXPECT_GT(tower[1], tower[0] + 40) << (int)tower[0] << " " << (int)tower[1] << " " << (int)tower[2];
  EXPECT_GT(tower[1], tower[2] + 40) << (int)tower[0] << " " << (int)tower[1] << " " << (int)tower[2];
  stbi_image_free(img);

  // Without tracing only the summary line is printed.
  ForgeRunResult quiet = forge_run_program({k_dev, "--shot", dir + "/quiet.png", k_sample}, dir, k_quiet);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out.find("street objects"), std::string::npos) << quiet.out;
  EXPECT_NE(quiet.out.find("Chicago Downtown: "), std::string::npos) << quiet.out;
  forge_remove_tree(dir);
}

TEST(DirectStart, CityAndBlockWordsPickTheBlock) {
  std::string dir = forge_temp_dir("directstart");
  struct Case {
    std::vector<std::string> words;
    const char* summary;
  };
  const Case cases[] = {
      {{"Chicago", "2", "--night"}, "\nChicago Harbor (night): "},
      {{"chicago", "9"}, "\nblock 9 is none of Chicago's blocks 1 to 3: block 1 (Downtown) instead\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {k_dev, "--shot", dir + "/out.png", k_sample};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    ForgeRunResult r = forge_run_program(argv, dir, k_quiet);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(("\n" + r.out).find(c.summary), std::string::npos) << r.out;
  }
  forge_remove_tree(dir);
}

TEST(DirectStart, CityWithoutItsBundlesStillFails) {
  std::string dir = forge_temp_dir("directstart");
  ForgeRunResult r = forge_run_program({k_dev, "--shot", dir + "/out.png", k_sample, "London"}, dir, k_quiet);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(("\n" + r.err).find("\nThe city's bundles are not in GORVATH.VOL.\n"), std::string::npos) << r.err;
  forge_remove_tree(dir);
}

}  // namespace

// The sample monster started directly with its walk clip at two times: the same frame shows the
// body in two poses. At 0 s the arms stretch out level, at 0.5 s they hang low beside the body.
// With the move graph playing (no --clip) the sample monster stands in the block: its head and
// its body fill the middle of the picture, seen from behind.
TEST(DirectStart, SampleMonsterStandsInTheBlock) {
  std::string dir = forge_temp_dir("monsterstands");
  std::string png = dir + "/stand.png";
  ForgeRunResult r = forge_run_program({k_dev, "--shot", png, "--monster", "Bruntle", k_sample}, dir, k_quiet);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("wrote " + png), std::string::npos) << r.out;
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr);
  auto at = [&](float fx, float fy) { return img + ((size_t)(fy * (float)h) * (size_t)w + (size_t)(fx * (float)w)) * 3; };
  const unsigned char* head = at(0.5f, 0.28f);
  const unsigned char* body = at(0.5f, 0.47f);
  EXPECT_TRUE(head[0] > 120 && head[1] > 120 && head[2] < 80)
      << (int)head[0] << " " << (int)head[1] << " " << (int)head[2];
  EXPECT_TRUE(body[0] > body[1] + 60 && body[0] > body[2] + 60)
      << (int)body[0] << " " << (int)body[1] << " " << (int)body[2];
  // People stand and run in the street below the horizon, on both sides of the monster: their
  // cyan bodies are the only cyan of the block.
  int left = 0, right = 0;
  for (int y = h / 2; y < h; y++)
    for (int x = 0; x < w; x++) {
      const unsigned char* c = img + ((size_t)y * w + x) * 3;
      if (c[1] > c[0] + 80 && c[2] > c[0] + 80) (x < w / 2 ? left : right)++;
    }
  EXPECT_GT(left, 200);
  EXPECT_GT(right, 50);
  stbi_image_free(img);
  forge_remove_tree(dir);
}

// Players without a name take the first default monster that the game data has and no earlier
// player took (the sample has Bruntle of the four, and Skarn); a later player with none left
// plays player 1's monster. Each monster set up in the block prints its name, in player order.
TEST(DirectStart, UnnamedPlayersTakeADefaultOrPlayer1sMonster) {
  struct Case {
    std::vector<std::string> words;
    const char* monsters;  // the set-up lines' names in order
  };
  const Case cases[] = {
      {{"--players", "2"}, "Bruntle,Bruntle,"},
      {{"--players", "3", "--monster", "Skarn"}, "Skarn,Bruntle,Skarn,"},
      {{"--players", "3", "--monster3", "Skarn"}, "Bruntle,Bruntle,Skarn,"},
      {{"--autoplay", "--players", "1"}, "Bruntle,"},
  };
  std::string dir = forge_temp_dir("unnamedplayers");
  for (const Case& c : cases) {
    std::vector<std::string> argv = {k_dev, "--shot", dir + "/o.png", "--ap-blocks", "1", "--ap-minutes", "0.01"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    argv.push_back(k_sample);
    ForgeRunResult r = forge_run_program(argv, dir, k_quiet);
    const std::string out = "\n" + r.out;
    std::string monsters;
    size_t at = 0;
    while ((at = out.find('\n', at)) != std::string::npos) {
      at++;
      for (const char* name : {"Bruntle: ", "Skarn: "})
        if (out.compare(at, std::strlen(name), name) == 0) monsters += std::string(name, std::strlen(name) - 2) + ",";
    }
    EXPECT_EQ(monsters, c.monsters) << c.words[1] << r.out;
  }
  forge_remove_tree(dir);
}

TEST(DirectStart, SampleMonsterWalkShowsTwoPoses) {
  std::string dir = forge_temp_dir("monstershot");
  struct Pose {
    const char* time;
    unsigned char* img;
    int w, h;
  } poses[2] = {{"0.0", nullptr, 0, 0}, {"0.5", nullptr, 0, 0}};
  for (Pose& p : poses) {
    std::string png = dir + "/pose" + p.time + ".png";
    ForgeRunResult r = forge_run_program(
        {k_dev, "--shot", png, "--monster", "Bruntle", "--clip", "1", "--time", p.time, k_sample}, dir, k_quiet);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("wrote " + png), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Bruntle: walk\n"), std::string::npos) << r.out;  // listed and spawned
    int n = 0;
    p.img = stbi_load(png.c_str(), &p.w, &p.h, &n, 3);
    ASSERT_NE(p.img, nullptr);
  }
  auto at = [](const Pose& p, float fx, float fy) {
    return p.img + ((size_t)(fy * (float)p.h) * (size_t)p.w + (size_t)(fx * (float)p.w)) * 3;
  };
  auto blue = [](const unsigned char* c) { return c[2] > c[0] + 40; };
  auto grey = [](const unsigned char* c) {
    return c[0] > 140 && std::abs(c[0] - c[1]) < 24 && std::abs(c[1] - c[2]) < 24;
  };
  // The left upper arm, level at 0 s, has left that place at 0.5 s (the block behind shows).
  EXPECT_TRUE(blue(at(poses[0], 0.406f, 0.447f)));
  EXPECT_FALSE(blue(at(poses[1], 0.406f, 0.447f)));
  // The left hand, low at 0.5 s, is not there at 0 s.
  EXPECT_TRUE(grey(at(poses[1], 0.422f, 0.583f)));
  EXPECT_FALSE(grey(at(poses[0], 0.422f, 0.583f)));
  for (Pose& p : poses) stbi_image_free(p.img);

  // Four players and one monster named: with no default left the others play player 1's, so no
  // player is an empty slot.
  ForgeRunResult four = forge_run_program(
      {k_dev, "--shot", dir + "/four.png", "--players", "4", "--monster", "Bruntle", k_sample}, dir, k_quiet);
  EXPECT_EQ(four.status, 0) << four.out << four.err;
  int spawned = 0;
  for (size_t at = four.out.find("Bruntle: "); at != std::string::npos; at = four.out.find("Bruntle: ", at + 1)) spawned++;
  EXPECT_EQ(spawned, 4) << four.out;

  // A name that is no character: one player without a monster, the free camera's view.
  ForgeRunResult none =
      forge_run_program({k_dev, "--shot", dir + "/none.png", "--monster", "Nobody", k_sample}, dir, k_quiet);
  EXPECT_EQ(none.status, 0) << none.out << none.err;
  EXPECT_NE(none.out.find("wrote " + dir + "/none.png"), std::string::npos) << none.out;
  EXPECT_EQ(none.out.find("Bruntle:"), std::string::npos) << none.out;
  EXPECT_EQ(none.out.find("Nobody:"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("--monster Nobody is none of the game's monsters (Bruntle, Skarn): no monster instead (the "
                          "free camera)\n"),
            std::string::npos)
      << none.out;
  forge_remove_tree(dir);
}
