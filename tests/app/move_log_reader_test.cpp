// Reading move logs back: which lines a replay counts and what it takes from them, the
// bounded line reader, the recovered step, and the pre-scan of the seeds and the step time.
#include "app/app_main.h"
#include "app/move_log_reader.h"
#include "app/replay.h"
#include "common/rng.h"
#include "monster/monster_slot.h"
#include "tests/app/dev_run.h"
#include "tests/forge/forge_io.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const k_f_line =
    "F 12 dt 0.016667 sp 1.0000 st 3 t 0.200000 pick -1 wait 0 btn 4010 lx -1.000000 ly 0.500000 hp 200.000 "
    "en 0.000 mode 0 mir 0 pos 1.0000 2.0000 0.0000 rot 1.0000 0.0000 -0.0000 1.0000 vel 0.000 0.000 0.000 "
    "np 2 nb 0 ai 0 frm 1.000000 0.000000 0.000000 1.000000";

TEST(ReplayParse, AFullFLineGivesItsFields) {
  ReplayFrame f;
  ASSERT_EQ(replay_parse_frame(k_f_line, &f), REPLAY_LINE_FRAME);
  EXPECT_EQ(f.dt, 1.0f / 60.0f);  // the logged 0.016667 is taken back as the step that was logged
  EXPECT_EQ(f.btn, 0x4010u);
  EXPECT_EQ(f.lx, -1.0f);
  EXPECT_EQ(f.ly, 0.5f);
  ASSERT_EQ(f.has_frm, 1);
  EXPECT_EQ(f.frm[0], 1.0f);
  EXPECT_EQ(f.frm[3], 1.0f);
  ASSERT_EQ(f.has_np, 1);
  EXPECT_EQ(f.np, 2);
}

struct LineCase {
  const char* line;
  int kind;
};

TEST(ReplayParse, LinesThatAreNotFramesOrAreOutOfBounds) {
  const LineCase cases[] = {
      {"R 1 pm 2545f491 lf 12 0 00000000", REPLAY_LINE_SKIPPED},
      {"B 4 p 1 n 4 st 0 t 0.1 pick -1 wait 0 hp 1 en 0 mode 0 mir 0 pos 0 0 0 rot 1 0 0 1 ai 0", REPLAY_LINE_SKIPPED},
      {"F 1 dt 0.016667 btn 0 ly 0", REPLAY_LINE_SKIPPED},           // no " lx ": no step
      {"F x dt 0.016667 btn 0 lx 0 ly 0", REPLAY_LINE_SKIPPED},      // no frame number
      {"F 1 dt btn 0 lx 0 ly 0", REPLAY_LINE_SKIPPED},               // no step
      {" F 1 dt 0.1 btn 0 lx 0 ly 0", REPLAY_LINE_SKIPPED},          // must begin the line
      {"F 1 dt 0 btn 0 lx 0 ly 0", REPLAY_LINE_FRAME},               // stepped by 0 as recorded
      {"F 1 dt -0.05 btn 0 lx 0 ly 0", REPLAY_LINE_FRAME},
      {"F 1 dt -0.1 btn 0 lx 0 ly 0", REPLAY_LINE_FRAME},            // the negative bound
      {"F 1 dt -0.2 btn 0 lx 0 ly 0", REPLAY_LINE_BAD},              // below it
      {"FX12 dt 0.1 btn 0 lx 0 ly 0", REPLAY_LINE_SKIPPED},          // "F" and a blank begin it
      {"F  12 dt 0.1 btn 0 lx 0 ly 0", REPLAY_LINE_SKIPPED},
      {"F 1 dt 0.1 btn 0 lx 0 ly 0", REPLAY_LINE_FRAME},
      {"F 1 dt 0.2 btn 0 lx 0 ly 0", REPLAY_LINE_BAD},               // beyond the main loop's clamp
      {"F 1 dt 1e30 btn 0 lx 0 ly 0", REPLAY_LINE_BAD},
      {"F 1 dt 0.00000001 btn 0 lx 0 ly 0", REPLAY_LINE_BAD},        // fixed ticks would never end
      {"F 1 dt 1e999 btn 0 lx 0 ly 0", REPLAY_LINE_BAD},             // reads as infinity
      {"F 1 dt 0.016667 btn 0 lx 1e999 ly 0", REPLAY_LINE_BAD},
  };
  for (const LineCase& c : cases) {
    ReplayFrame f;
    EXPECT_EQ(replay_parse_frame(c.line, &f), c.kind) << c.line;
  }
}

TEST(ReplayParse, NoHexOrNanSpellingsAndSticksStayInRange) {
  ReplayFrame f;
  // "nan" and "0x" spellings are no numbers here: lx reads 0 and ly stops at the x.
  ASSERT_EQ(replay_parse_frame("F 1 dt 0.01 btn zz lx nan ly 0x10 frm 1 2", &f), REPLAY_LINE_FRAME);
  EXPECT_EQ(f.btn, 0u);
  EXPECT_EQ(f.lx, 0.0f);
  EXPECT_EQ(f.ly, 0.0f);
  EXPECT_EQ(f.has_frm, 0);  // frm needs all four values
  ASSERT_EQ(replay_parse_frame("F 1 dt 0.01 btn 0 lx 0 ly 0 frm 1 0 0", &f), REPLAY_LINE_FRAME);
  EXPECT_EQ(f.has_frm, 0);  // three are not enough either
  ASSERT_EQ(replay_parse_frame("F 1 dt 0.01 btn 0 lx 0 ly 0 np -1", &f), REPLAY_LINE_FRAME);
  EXPECT_EQ(f.has_np, 0);   // a negative player count is no count
  ASSERT_EQ(replay_parse_frame("F 1 dt 0.01 btn 0 lx 0 ly 0 np 0", &f), REPLAY_LINE_FRAME);
  EXPECT_EQ(f.has_np, 1);
  ASSERT_EQ(replay_parse_frame("F 1 dt 0.01 btn ffffffffff lx 7 ly -3", &f), REPLAY_LINE_FRAME);
  EXPECT_EQ(f.btn, 0xffffffffu);  // eight digits at most
  EXPECT_EQ(f.lx, 1.0f);
  EXPECT_EQ(f.ly, -1.0f);
}

TEST(ReplayStep, WholeRatesComeBackExactly) {
  EXPECT_EQ(mlog_exact_step(0.016667), 1.0f / 60.0f);
  EXPECT_EQ(mlog_exact_step(0.033333), 1.0f / 30.0f);
  EXPECT_EQ(mlog_exact_step(0.1), 0.1f);
  EXPECT_EQ(mlog_exact_step(0.008333), 1.0f / 120.0f);  // rates above 100 Hz too
  EXPECT_EQ(mlog_exact_step(0.006944), 1.0f / 144.0f);
  EXPECT_EQ(mlog_exact_step(0.001), 1.0f / 1000.0f);
  EXPECT_EQ(mlog_exact_step(0.017123), 0.017123f);  // a measured frame stays as logged
  EXPECT_EQ(mlog_exact_step(0.0), 0.0f);
}

TEST(ReplayLines, TheTailOfAnOverLongLineIsDropped) {
  std::string dir = forge_temp_dir("mlogread");
  std::string path = dir + "/log.txt";
  std::string text = "F 1 dt 0.1\r\n" + std::string(40, 'x') + "F 2\nlast";
  ASSERT_EQ(forge_write_text(path, text), 0);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[16];
  int too_long = 0;
  ASSERT_EQ(mlog_read_line(f, buf, sizeof buf, &too_long), 1);
  EXPECT_STREQ(buf, "F 1 dt 0.1");
  EXPECT_EQ(too_long, 0);
  ASSERT_EQ(mlog_read_line(f, buf, sizeof buf, &too_long), 1);
  EXPECT_STREQ(buf, "xxxxxxxxxxxxxxx");  // its tail is not read as a line of its own
  EXPECT_EQ(too_long, 1);
  ASSERT_EQ(mlog_read_line(f, buf, sizeof buf, &too_long), 1);
  EXPECT_STREQ(buf, "last");
  EXPECT_EQ(mlog_read_line(f, buf, sizeof buf, &too_long), 0);
  std::fclose(f);
  forge_remove_tree(dir);
}

TEST(ReplayPrescan, NameRunsToTheFirstCommaOrSemicolon) {
  char name[REPLAY_NAME_SIZE];
  EXPECT_EQ(replay_prescan_name("Replay a.log , wait 1", name, sizeof name), 1);
  EXPECT_STREQ(name, "a.log");
  EXPECT_EQ(replay_prescan_name("replay my run.log;x", name, sizeof name), 1);
  EXPECT_STREQ(name, "my run.log");
  EXPECT_EQ(replay_prescan_name("wait 1, replay a.log", name, sizeof name), 0);
  EXPECT_EQ(replay_prescan_name("replaya.log", name, sizeof name), 0);
  EXPECT_EQ(replay_prescan_name(nullptr, name, sizeof name), 0);
  std::string long_name = "replay " + std::string(600, 'n');
  ASSERT_EQ(replay_prescan_name(long_name.c_str(), name, sizeof name), 1);
  EXPECT_EQ(std::string(name).size(), 511u);
}

TEST(ReplayPrescan, TakesTheFirstSeedsAndTheFirstPositiveStep) {
  std::string dir = forge_temp_dir("prescan");
  std::string path = dir + "/a.log";
  std::string text =
      "R 1 pm 2545f491 lf 12 0 00000000\n"
      "F 1 dt 0.000000 btn 0 lx 0 ly 0\n"
      "F 2 dt 0.033333 sp 1.0000 " + std::string(300, 'x') + "\n"
      "R 3 seed 1a2b 3c4d\n"
      "F 3 dt 0.05 btn 0 lx 0 ly 0\n"
      "R 4 seed 1 2\n";
  ASSERT_EQ(forge_write_text(path, text), 0);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ReplayPrescan scan;
  replay_prescan_file(f, &scan);
  std::fclose(f);
  ASSERT_EQ(scan.has_step, 1);
  EXPECT_EQ(scan.step, 1.0f / 30.0f);  // from the over-long line's first 255 characters
  ASSERT_EQ(scan.has_seeds, 1);
  EXPECT_EQ(scan.seeds[0], 0x1a2bu);
  EXPECT_EQ(scan.seeds[1], 0x3c4du);
  forge_remove_tree(dir);
}

// A replay script's log gives its step time before the first block in a windowed run too, though
// only a --shot run plays the script. The program's main runs here, in a process of its own, up
// to the end of its first frame: a quit waits in the window's queue.
TEST(ReplayPrescan, AWindowedRunTakesTheLogsStepTimeToo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = forge_temp_dir("prescanrun");
  ASSERT_EQ(forge_write_text(dir + "/run.log", "F 1 dt 0.05 btn 0 lx 0 ly 0\n"), 0);
  auto run = [&] {
    if (chdir(dir.c_str()) != 0 || setenv("SDL_VIDEODRIVER", "offscreen", 1) != 0) _exit(3);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(4);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    if (SDL_PushEvent(&quit) != 1) _exit(5);
    std::vector<std::string> words = {k_dev, "--mute", "--do", "replay " + dir + "/run.log", k_sample};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const int code = app_main((int)argv.size(), argv.data());
    std::fprintf(stderr, "exit %d, step %.4f\n", code, sim_get_step_time());
    std::fflush(stderr);
    _exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "exit 0, step 0\\.0500");
  forge_remove_tree(dir);
}

// Frames taken into the game one after another: a button held over several frames is pressed
// in the first and held in the others; every human player starts each frame without input
// while a computer player keeps its own; each frame's positive step becomes the simulation step.
TEST(ReplayFrames, HeldButtonsHumanInputAndTheStep) {
  const float saved_step = sim_get_step_time();
  std::unique_ptr<MonsterSlot[]> slots(new MonsterSlot[GAME_MAX_PLAYERS]{});
  slots[1].control_kind = CONTROL_KEYBOARD2;
  slots[2].control_kind = CONTROL_COMPUTER;
  const uint32_t CROSS = 1u << 14, SQUARE = 1u << 16;
  struct Frame {
    uint32_t btn;
    float dt, lx;
    int cross_pressed, cross_held, square_pressed;
    float step;  // the simulation step afterwards
  } frames[] = {
      {CROSS, 0.05f, 1.0f, 1, 1, 0, 0.05f},
      {CROSS, 0.05f, 1.0f, 0, 1, 0, 0.05f},
      {CROSS | SQUARE, 0.025f, 0.5f, 0, 1, 1, 0.025f},
      {SQUARE, 0.0f, 0.0f, 0, 0, 0, 0.025f},   // a zero step leaves the step as it was
      {CROSS, -0.05f, 0.0f, 1, 1, 0, 0.025f},  // so does a negative one
  };
  uint32_t previous = 0;
  for (const Frame& f : frames) {
    slots[1].input.pressed[15] = slots[1].input.held[15] = 1;  // what the other human held
    slots[2].input.pressed[16] = slots[2].input.held[16] = 1;  // the computer player's own
    slots[2].input.left_x = 0.75f;
    ReplayFrame frame{};
    frame.btn = f.btn;
    frame.dt = f.dt;
    frame.lx = f.lx;
    replay_take_frame(slots.get(), 3, &slots[0], &frame, previous);
    const PlayerInput* in = &slots[0].input;
    EXPECT_EQ(in->pressed[14], f.cross_pressed) << f.btn << " after " << previous;
    EXPECT_EQ(in->held[14], f.cross_held) << f.btn;
    EXPECT_EQ(in->pressed[16], f.square_pressed) << f.btn;
    EXPECT_FLOAT_EQ(in->left_x, f.lx);
    EXPECT_EQ(slots[1].input.pressed[15] + slots[1].input.held[15], 0);
    EXPECT_EQ(slots[2].input.pressed[16] + slots[2].input.held[16], 2);
    EXPECT_FLOAT_EQ(slots[2].input.left_x, 0.75f);
    EXPECT_FLOAT_EQ(sim_get_step_time(), f.step) << f.dt;
    previous = f.btn;
  }
  sim_set_step_time(saved_step);
}

}  // namespace
