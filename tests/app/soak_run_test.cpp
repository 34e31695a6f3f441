// The whole game under the autoplay harness, four computer monsters at a time: one seed gives
// one move log run after run (and another seed another), and a short soak over the sample's
// soak city plays its budget out with every module live, no problem and no leak.
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& head) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(head, 0) == 0) out.push_back(l);
  return out;
}

// The value of "key=" in a log line, empty when the line has none.
std::string field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

// An autoplay run of four computer monsters; its log's lines.
struct AutoplayRun {
  ForgeRunResult result;
  std::vector<std::string> log;
};

AutoplayRun autoplay(const ForgeTempDir& dir, const std::string& name, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {k_dev,       "--shot",    dir / (name + ".png"), "--autoplay", "--players", "4",
                                   "--bots",    "4",         "--ap-log",            dir / (name + ".log")};
  argv.insert(argv.end(), options.begin(), options.end());
  AutoplayRun run;
  run.result = forge_run_program(argv, dir.path, k_quiet);
  run.log = lines_of(forge_read_text(dir / (name + ".log")));
  return run;
}

TEST(SoakRun, OneSeedGivesOneMoveLogRunAfterRun) {
  ForgeTempDir dir("soakseed");
  struct Case {
    const char* name;
    const char* seed;
  };
  const Case cases[] = {{"first", "0x5EED"}, {"again", "0x5EED"}, {"other", "777"}};
  std::map<std::string, std::string> logs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string moves = dir / (std::string(c.name) + ".moves");
    AutoplayRun r = autoplay(dir, c.name, {"--ap-seed", c.seed, "--ap-blocks", "2", "--movelog", moves, k_sample});
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(field(r.log.back(), "end"), "blocks") << r.log.back();
    EXPECT_EQ(field(r.log.back(), "problems"), "0") << r.log.back();
    EXPECT_EQ(lines_starting(r.log, "BLOCK ").size(), 2u);
    logs[c.name] = forge_read_text(moves);
    // Every monster of the four is in the log: player 1's frames and the others' lines.
    const std::vector<std::string> moves_lines = lines_of(logs[c.name]);
    ASSERT_FALSE(lines_starting(moves_lines, "F ").empty());
    EXPECT_NE(lines_starting(moves_lines, "F ")[0].find(" np 4 "), std::string::npos);
    for (const char* p : {" p 1 ", " p 2 ", " p 3 "}) {
      bool seen = false;
      for (const std::string& l : lines_starting(moves_lines, "B ")) seen |= l.find(p) != std::string::npos;
      EXPECT_TRUE(seen) << p;
    }
  }
  EXPECT_EQ(logs["first"], logs["again"]);
  EXPECT_NE(logs["first"], logs["other"]);
}

// Five minutes of autoplay time over the soak city: its block list names the sample city's
// blocks again and again, so the run ends at its budget in the middle of its one game. Its boss
// block takes the players' continues one by one until the players go down with none left: the
// game over is answered by going on, and the block is set up again in place and played on.
TEST(SoakRun, ShortSoakOfTheSoakCityPlaysItsBudgetOut) {
  ForgeTempDir dir("soakshort");
  AutoplayRun r = autoplay(dir, "soak", {"--ap-minutes", "5", k_sample, FORGE_SOAK_CITY});
  EXPECT_EQ(r.result.status, 0) << r.result.err;
  EXPECT_EQ(r.result.err.find("Sanitizer"), std::string::npos) << r.result.err;
  EXPECT_EQ(r.result.err.find("runtime error"), std::string::npos) << r.result.err;
  ASSERT_FALSE(r.log.empty());
  const std::string& summary = r.log.back();
  EXPECT_EQ(summary.rfind("SUMMARY t=300.0 ", 0), 0u) << summary;
  EXPECT_EQ(field(summary, "end"), "budget") << summary;
  EXPECT_EQ(field(summary, "problems"), "0") << summary;
  EXPECT_EQ(field(summary, "games"), "0") << summary;
  EXPECT_TRUE(lines_starting(r.log, "PROBLEM ").empty());
  const std::vector<std::string> blocks = lines_starting(r.log, "BLOCK ");
  ASSERT_GE(blocks.size(), 2u);
  int index = 0, game_overs = 0;
  for (size_t i = 0; i < blocks.size(); i++) {
    SCOPED_TRACE(blocks[i]);
    EXPECT_EQ(field(blocks[i], "city"), FORGE_SOAK_CITY);
    // A won block moves the level on; after a game over the same block is played again.
    EXPECT_EQ(field(blocks[i], "index"), std::to_string(index));
    const std::string result = field(blocks[i], "result");
    EXPECT_TRUE(result == "won" || result == "gameover") << result;
    if (result == "gameover") game_overs++;
    else index++;
    // The modules are live: Downtown has its people, its army, its traffic and street objects.
    if (field(blocks[i], "block") == "Downtown") {
      for (const char* count : {"people", "army", "vehicles", "street"})
        EXPECT_NE(field(blocks[i], count), "0") << count;
    }
  }
  EXPECT_GE(game_overs, 1);
  EXPECT_NE(field(blocks.back(), "result"), "gameover");  // the game over's block played again
}

}  // namespace
