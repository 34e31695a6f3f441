// Scripted and replayed --shot runs of the console program on the sample data set: the script
// moves the monster (its move log shows it), a recorded run replays to the same move log byte
// for byte, and commands without their target report it and let the script go on.
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The F lines of a move log.
std::vector<std::string> f_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("F ", 0) == 0) out.push_back(line);
  return out;
}

// A field's text after " key " in a line ("" when absent).
std::string field(const std::string& line, const std::string& key, int words = 1) {
  size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return "";
  std::istringstream in(line.substr(at + key.size() + 2));
  std::string out, w;
  for (int i = 0; i < words && in >> w; i++) out += (i ? " " : "") + w;
  return out;
}

struct ScriptedRun : ::testing::Test {
  std::string dir;
  void SetUp() override { dir = forge_temp_dir("scripted"); }
  void TearDown() override { forge_remove_tree(dir); }
  ForgeRunResult run(const std::string& script, const std::string& movelog, bool traced = false) {
    std::vector<std::string> argv = {k_dev, "--shot", dir + "/o.png", "--do", script, "--monster", "Bruntle"};
    if (!movelog.empty()) argv.insert(argv.end(), {"--movelog", dir + "/" + movelog});
    argv.push_back(k_sample);
    std::vector<std::string> env = k_quiet;
    if (traced) env.push_back("GORVATH_TRACE=1");
    return forge_run_program(argv, dir, env);
  }
};

TEST_F(ScriptedRun, ButtonsAndSticksDriveTheMonsterForTheirSteps) {
  ForgeRunResult r = run("wait 1, right 2, cross 0.5", "a.log");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("wrote " + dir + "/o.png\n"), std::string::npos) << r.out;
  std::vector<std::string> f = f_lines(read_text(dir + "/a.log"));
  // "wait 2" first, then 60 + 120 + 30 steps; the shot's own step (dt 0) writes no line.
  ASSERT_EQ(f.size(), 120u + 60u + 120u + 30u);
  EXPECT_EQ(f[0].rfind("F 1 dt 0.016667 ", 0), 0u) << f[0];
  EXPECT_EQ(field(f[179], "lx"), "0.000000");
  EXPECT_EQ(field(f[180], "lx"), "1.000000");
  EXPECT_EQ(field(f[299], "lx"), "1.000000");
  EXPECT_EQ(field(f[299], "btn"), "0");
  for (size_t i = 300; i < f.size(); i++) EXPECT_EQ(field(f[i], "btn"), "4000") << i;  // cross held (channel 14)
  EXPECT_NE(field(f[180], "pos", 3), field(f.back(), "pos", 3)) << "the monster did not move";
}

// Circle pressed while standing in front of the sample block's second building mounts its
// front face (the move graph's mount condition asks the climbing code), and the stick forward
// climbs it; its blob shadow moves from the street onto the wall.
TEST_F(ScriptedRun, CirclePressedAtAFrontFaceMountsAndTheStickClimbs) {
  ForgeRunResult r = run("wait 1, right 1.2, up 1.5, wait 1, circle 0.3, wait 1, up 1.5, wait 1", "a.log", true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const size_t last = r.out.rfind("shadows: ");
  ASSERT_NE(last, std::string::npos) << r.out;
  const std::string shadows = r.out.substr(last, r.out.find('\n', last) - last);
  EXPECT_NE(shadows.find(" 2 wall triangles"), std::string::npos) << shadows;
  EXPECT_NE(shadows.find("blob fade 0.00"), std::string::npos) << shadows;
  std::vector<std::string> f = f_lines(read_text(dir + "/a.log"));
  ASSERT_FALSE(f.empty());
  std::istringstream pos(field(f.back(), "pos", 3));
  float x = 0, y = 0, z = 0;
  pos >> x >> y >> z;
  EXPECT_NEAR(y, 0.0f, 0.5f) << f.back();  // on the face (the building's front is y 0)
  EXPECT_GT(z, 2.0f) << f.back();          // off the street
}

// "eatperson" picks up and eats every person of that name: both sample walkers, each giving
// its "Energy" of 8 once; their pick-up sounds come out as people events.
TEST_F(ScriptedRun, EatPersonEatsEveryPersonOfThatName) {
  ForgeRunResult r = run("wait 1, eatperson samplewalker, wait 0.1", "a.log", true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  int eaten = 0;
  for (size_t at = r.out.find("  ate: health +5 -> "); at != std::string::npos;
       at = r.out.find("  ate: health +5 -> ", at + 1))
    eaten++;
  EXPECT_EQ(eaten, 2) << r.out;
  EXPECT_NE(r.out.find(", energy +8 -> 16\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  people event 0 (SampleBeep) from "), std::string::npos) << r.out;
  const std::vector<std::string> f = f_lines(read_text(dir + "/a.log"));
  ASSERT_EQ(f.size(), 120u + 60u + 6u);
  EXPECT_EQ(field(f[179], "en"), "0.000");
  EXPECT_EQ(field(f[180], "en"), "16.000");
  EXPECT_EQ(field(f.back(), "en"), "16.000");
}

// Recorded runs that replay to the same move log. Each row is a human run of the sample
// city; a row's trace lines (recorded with the trace on) show what the run did.
struct RecordedRun {
  const char* name;
  std::string script;
  size_t min_frames;
  std::vector<std::string> traced;
};

// n square presses, each followed by a pause for the punch to land.
std::string punches(int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += ", square 0.2, wait 0.6";
  return out;
}

TEST_F(ScriptedRun, ARecordedRunReplaysToTheSameMoveLog) {
  const RecordedRun runs[] = {
      {"walk and turn", "wait 1, right 5, up 4, left 3, down 4, right+up 3, rleft 1, wait 2", 20 * 60, {}},
      // In front of the sample block's second building, punches across both of its columns
      // until it collapses.
      {"punches and a collapse",
       "wait 1, right 1.2, up 1.5" + punches(16) + ", left 0.7, up 0.2" + punches(20) + ", wait 6",
       20 * 60,
       {"hitBuildingFront side 2 at 11.7 1.0 8.0: hit (state 1, 3 storeys", "effect Building_Pre_Collapse",
        "no damage (state 6"}},
      // Cross held for two seconds jumps once; held with the stick, once more.
      {"a held button", "wait 1, cross 2, right 1, cross+right 1.5, wait 2", 7 * 60, {}},
  };
  for (const RecordedRun& run_case : runs) {
    SCOPED_TRACE(run_case.name);
    ForgeRunResult a = run(run_case.script, "a.log", !run_case.traced.empty());
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    for (const std::string& line : run_case.traced) EXPECT_NE(a.out.find(line), std::string::npos) << line;
    ForgeRunResult b = run("replay " + dir + "/a.log", "b.log");
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    const std::string la = read_text(dir + "/a.log"), lb = read_text(dir + "/b.log");
    EXPECT_GE(f_lines(la).size(), run_case.min_frames);
    EXPECT_EQ(la.size(), lb.size());
    EXPECT_TRUE(la == lb) << "the replay's move log differs";
  }
}

// A run recorded at 30 steps a second replays at its own rate: each frame's step is the step of
// the world, also when the pre-scan found another one (here in a first F line that counts as
// no frame, having no buttons).
TEST_F(ScriptedRun, ARunAtAnotherStepRateReplaysAtItsOwnSteps) {
  ForgeRunResult a = run("wait 1, cross 2, right 1, cross+right 1.5, wait 2", "a.log");
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  std::string at30;
  std::istringstream in(read_text(dir + "/a.log"));
  for (std::string line; std::getline(in, line);) {
    const size_t dt = line.rfind("F ", 0) == 0 ? line.find(" dt 0.016667 ") : std::string::npos;
    if (dt != std::string::npos) line.replace(dt, 13, " dt 0.033333 ");
    at30 += line + "\n";
  }
  ASSERT_EQ(forge_write_text(dir + "/c.log", at30), 0);
  ASSERT_EQ(forge_write_text(dir + "/m.log", "F 0 dt 0.016667\n" + at30), 0);
  ForgeRunResult b = run("replay " + dir + "/c.log", "b.log");
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  ForgeRunResult d = run("replay " + dir + "/m.log", "d.log");
  ASSERT_EQ(d.status, 0) << d.out << d.err;
  const std::vector<std::string> fb = f_lines(read_text(dir + "/b.log"));
  ASSERT_EQ(fb.size(), f_lines(at30).size());
  for (const std::string& line : fb) ASSERT_EQ(field(line, "dt"), "0.033333") << line;
  EXPECT_NE(field(fb.back(), "pos", 3), field(f_lines(read_text(dir + "/a.log")).back(), "pos", 3))
      << "twice the time, twice the way";
  EXPECT_TRUE(read_text(dir + "/b.log") == read_text(dir + "/d.log")) << "the step of the pre-scan was kept";
}

// A replay ends with one line: the steps it replayed, and whether the log ended early (cut off
// inside its last line) or held no step at all; one that replayed nothing fails the run.
TEST_F(ScriptedRun, AReplaySaysHowManyStepsItReplayed) {
  ASSERT_EQ(run("wait 1, right 0.5", "a.log").status, 0);
  const std::string log = read_text(dir + "/a.log");
  const size_t steps = f_lines(log).size();
  ASSERT_GT(steps, 60u);
  forge_write_text(dir + "/cut.log", log.substr(0, log.rfind("\nF ") + 4));
  forge_write_text(dir + "/empty.log", "");
  forge_write_text(dir + "/junk.log", "hello\nworld\n");
  const std::string none = " holds no step (no F line of a move log): nothing replayed\n";
  char all[64], cut[128];
  std::snprintf(all, sizeof all, ": %zu steps replayed\n", steps);
  std::snprintf(cut, sizeof cut, ": %zu steps replayed; the log ended early (its last step is cut off)\n", steps - 1);
  const struct {
    std::string file, line;
    int status;
  } cases[] = {
      {"a.log", all, 0},
      {"cut.log", cut, 0},
      {"empty.log", none, 1},
      {"junk.log", none, 1},
  };
  for (const auto& [file, line, status] : cases) {
    ForgeRunResult r = run("replay " + dir + "/" + file, "");
    EXPECT_EQ(r.status, status) << r.out << r.err;
    EXPECT_NE(r.out.find("replay: " + dir + "/" + file + line), std::string::npos) << file << "\n" << r.out;
  }
}

// The script goes on after each; the replay of a missing file fails the run (exit code 1).
TEST_F(ScriptedRun, CommandsWithoutTheirTargetSaySoAndTheScriptGoesOn) {
  ForgeRunResult r = run("P3, spawn car, unit cannon, strike 99, soldier grunt, bosshit 2, replay " + dir +
                             "/none.log, fx nosuchfx, right 0.1",
                         "a.log");
  ASSERT_EQ(r.status, 1) << r.out << r.err;
  for (const char* line : {"no player 3\n", "no vehicle car\n", "no unit cannon\n", "no street object 99\n",
                           "no soldier grunt\n", "no boss to hit\n", "no effect nosuchfx\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  EXPECT_NE(r.err.find("replay: cannot read " + dir + "/none.log: No such file or directory\n"), std::string::npos)
      << r.err;
  // The last command still ran: six steps of the stick after the two seconds of waiting.
  std::vector<std::string> f = f_lines(read_text(dir + "/a.log"));
  ASSERT_EQ(f.size(), 126u);
  EXPECT_EQ(field(f.back(), "lx"), "1.000000");
  EXPECT_NE(r.out.find("wrote " + dir + "/o.png\n"), std::string::npos);
}

// Four hits on a window cell of the block's first building: the dispatcher prints each score
// of the building's "Scoring" set (two light cells, then two medium ones) with its running total.
TEST_F(ScriptedRun, HitCellsScoreByTheBuildingsScoringSet) {
  ForgeRunResult r = run("hitcell 0 1 0 2, hitcell 0 1 0 2, hitcell 0 1 0 2, hitcell 0 1 0 2, wait 1", "", true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  score +10 (category 0, -), total 10\n  score +10 (category 0, -), total 20\n"
                       "  score +25 (category 0, -), total 45\n  score +25 (category 0, -), total 70\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("unit 0 made: GunPost"), std::string::npos);
}

// The words that reach the monster on the sample city: the rage starts, a hit beyond its health
// brings it down, it turns into a streaker and respawns where the level flow puts it, in the
// streaker's place (one continue spent); the fart gag grins, and the grin's own event reaches the
// script functions.
TEST_F(ScriptedRun, RageHurtAndAGagReachTheMonster) {
  ForgeRunResult r = run("wait 1, rage, wait 1, hurt 300, wait 6, monfn doFart, wait 1", "a.log", true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  size_t at = 0;
  for (const char* line : {"  rage\n", "  hit by hurt: 300.0, HP 0, ", "Idle -> Death (idle)",
                           "  script Monsters::becomeHuman (0 0 0 0)\n", "  becomeHuman: a streaker (state 6)\n",
                           "Death -> Faceup_Idle (idle)", "  script Monsters::startRespawn (0 0 0 0)\n",
                           "  respawn at ", "face Expression_Smile: face_smile -> 0\n", "  script Monsters::gainHealth (5 0 0 0)\n"}) {
    at = r.out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << r.out;
  }
  EXPECT_NE(r.out.find(", 2 lives\n"), std::string::npos);
  EXPECT_EQ(r.out.find(", falling, "), std::string::npos);
  std::vector<std::string> f = f_lines(read_text(dir + "/a.log"));
  ASSERT_EQ(f.size(), 120u + 60u + 60u + 360u + 60u);
  EXPECT_EQ(field(f[180], "en"), "100.000");  // the rage filled the energy
  // Back at full health since the respawn, but for the rifle shots of the window soldiers.
  EXPECT_GE(std::stof(field(f.back(), "hp")), 195.0f);
}

// A front-end script that starts no game ends on the front-end's picture.
TEST_F(ScriptedRun, AFrontEndScriptWithoutAGameShowsTheFrontEnd) {
  ForgeRunResult r = forge_run_program(
      {k_dev, "--shell", "--shot", dir + "/o.png", "--do", "wait 0.5, until AttractMode, menu accept", k_sample}, dir,
      k_quiet);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("wrote " + dir + "/o.png\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("camera at"), std::string::npos) << r.out;  // no game frame was drawn
}

}  // namespace
