// The autoplay harness on hand-made status sequences: the monster checks with their delays, the
// block results and lines, forcing, the state and screen hangs, the limits with their end
// reasons, screenshots, memory, the exit code; the crash and abort lines of a child process;
// the menu driver's presses; and one autoplay run of the program on the sample data.
#include "app/autoplay.h"
#include "app/autoplay_driver.h"
#include "app/platform/platform_backtrace.h"
#include "shell/profile.h"
#include "shell/shell.h"
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double g_working_mb = 100.0;
void fake_memory(double* working, double* peak) {
  *working = g_working_mb;
  *peak = g_working_mb + 1.0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

int count_with(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

std::string first_with(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return l;
  return "";
}

// A block in play: one monster on the street that walks about, two buildings, one standing.
AutoplayStatus game_status(double t, int state) {
  AutoplayStatus s = {};
  s.time = t;
  s.in_game = 1;
  s.game_state = state;
  s.game_type = 2;
  std::strcpy(s.city, "Chicago");
  std::strcpy(s.block, "Downtown");
  s.clock = 60.0f;
  s.monsters = 1;
  s.monster[0] = AutoplayMonster{0.0f, -10.0f, 0.0f, 200.0f, 3, "Idle", 0, 0.0f, 0};
  s.scores[0] = 250;
  s.city_score = 250;
  s.buildings = 2;
  s.standing = 1;
  s.boxes[0] = AutoplayBox{20.0f, 10.0f, 0.0f, 40.0f, 30.0f, 15.0f, 1};
  s.boxes[1] = AutoplayBox{-40.0f, 10.0f, 0.0f, -20.0f, 30.0f, 0.0f, 0};
  s.objects[AUTOPLAY_PARTICLES] = 400;
  return s;
}

AutoplayStatus shell_status(double t, const char* screen) {
  AutoplayStatus s = {};
  s.time = t;
  std::strcpy(s.screen, screen);
  s.shell_phase = 3;
  return s;
}

struct Harness : ::testing::Test {
  ForgeTempDir dir{"autoplay"};
  AutoplayHarness* h = nullptr;
  int code = -1;

  void make(const AutoplayLimits* limits = nullptr, const char* shots = nullptr) {
    g_working_mb = 100.0;
    h = autoplay_create((dir / "ap.log").c_str(), shots, limits, "--autoplay test");
    ASSERT_NE(h, nullptr);
    h->memory = fake_memory;
  }
  void TearDown() override {
    if (h) autoplay_finish(h, nullptr);
  }
  int finish() {
    code = autoplay_finish(h, nullptr);
    h = nullptr;
    return code;
  }
  std::vector<std::string> log() { return lines_of(forge_read_text(dir / "ap.log")); }

  // Runs frames from `from` to `to` (step seconds), each status made by `make_status`; returns
  // the flags of every frame or'ed together.
  int run(double from, double to, const std::function<AutoplayStatus(double)>& make_status, double step = 0.25) {
    int flags = 0;
    for (double t = from; t <= to + 1e-9; t += step) {
      AutoplayStatus s = make_status(t);
      flags |= autoplay_update(h, &s);
    }
    return flags;
  }
  // A block that starts at `from`, walks its monster about until `to`, then ends in `state`.
  int play_block(double from, double to, int end_state, float clock = 60.0f, int standing = 1) {
    int flags = run(from, to, [&](double t) {
      AutoplayStatus s = game_status(t, 6);
      s.monster[0].x = (float)std::fmod(t, 10.0);
      s.clock = clock;
      s.standing = standing;
      return s;
    });
    AutoplayStatus end = game_status(to + 0.25, end_state);
    flags |= autoplay_update(h, &end);
    AutoplayStatus next = game_status(to + 0.5, end_state);
    return flags | autoplay_update(h, &next);
  }
};

TEST_F(Harness, NullHarnessDoesNothing) {
  AutoplayStatus s = game_status(1.0, 6);
  EXPECT_EQ(autoplay_update(nullptr, &s), 0);
  EXPECT_EQ(autoplay_finish(nullptr, nullptr), 0);
  EXPECT_EQ(autoplay_pending_shot(nullptr), nullptr);
  autoplay_event(nullptr, "what=%s", "x");
  EXPECT_EQ(autoplay_create((dir / "no/such/folder/ap.log").c_str(), nullptr, nullptr, nullptr), nullptr);
}

struct MonsterCase {
  const char* name;
  void (*change)(AutoplayStatus*);
  double until;       // seconds the changed status lasts
  const char* kind;   // null: no problem
  double earliest;    // the problem's line comes no earlier than this
};

const MonsterCase k_monster_cases[] = {
    {"nan", [](AutoplayStatus* s) { s->monster[0].x = NAN; }, 5, "nan_position", 1.0},
    {"nan hp", [](AutoplayStatus* s) { s->monster[0].hp = INFINITY; }, 5, "nan_position", 1.0},
    {"stuck", [](AutoplayStatus* s) { s->monster[0].x = 5.0f; }, 95, "monster_stuck", 91.0},
    {"outside", [](AutoplayStatus* s) { s->monster[0].y = -40.0f; }, 10, "outside_street", 4.0},
    {"under ground", [](AutoplayStatus* s) { s->monster[0].z = -4.5f; }, 10, "under_ground", 3.0},
    {"inside", [](AutoplayStatus* s) { s->monster[0].x = 30.0f, s->monster[0].y = 20.0f; }, 10, "inside_building", 3.0},
    {"inside mounted", [](AutoplayStatus* s) { s->monster[0].x = 30.0f, s->monster[0].y = 20.0f, s->monster[0].mounted = 1; }, 10, nullptr, 0},
    {"inside rubble", [](AutoplayStatus* s) { s->monster[0].x = -30.0f, s->monster[0].y = 20.0f; }, 10, nullptr, 0},
    {"excluded outside", [](AutoplayStatus* s) { s->monster[0].y = -40.0f, s->monster[0].excluded = 1; }, 95, nullptr, 0},
    {"dead", [](AutoplayStatus* s) { s->monster[0].hp = 0.0f, s->monster[0].y = -40.0f; }, 95, "never_respawns", 91.0},
};

TEST_F(Harness, MonsterChecksWaitForTheirDelayAndReportOncePerBlock) {
  for (const MonsterCase& c : k_monster_cases) {
    SCOPED_TRACE(c.name);
    make();
    // One second of ordinary play, then the changed status (its x moving unless it is stuck).
    run(0.0, 1.0, [](double t) { return game_status(t, 6); });
    run(1.25, 1.0 + c.until, [&](double t) {
      AutoplayStatus s = game_status(t, 6);
      s.monster[0].x = (float)std::fmod(t, 5.0) - 2.5f;
      c.change(&s);
      return s;
    });
    finish();
    const std::vector<std::string> lines = log();
    const int problems = count_with(lines, "PROBLEM");
    if (!c.kind) {
      EXPECT_EQ(problems, 0) << first_with(lines, "PROBLEM");
      EXPECT_EQ(code, 0);
      continue;
    }
    ASSERT_EQ(problems, 1) << forge_read_text(dir / "ap.log");
    const std::string line = first_with(lines, "PROBLEM");
    EXPECT_NE(line.find(std::string("kind=") + c.kind + " city=Chicago block=Downtown state=6 focus=- monster=1 at="),
              std::string::npos)
        << line;
    EXPECT_GE(std::stod(line.substr(line.find("t=") + 2)), c.earliest) << line;
    EXPECT_EQ(code, 3);
  }
}

TEST_F(Harness, StuckMonsterLineTextAndAgainInTheNextBlock) {
  make();
  auto still = [](double t) {
    AutoplayStatus s = game_status(t, 6);
    s.monster[0] = AutoplayMonster{1.25f, -10.5f, 0.0f, 150.0f, 3, "", 0, 0.0f, 0};
    return s;
  };
  run(0.0, 200.0, still, 0.5);
  run(200.5, 201.0, [](double t) { return game_status(t, 7); });
  run(201.5, 300.0, still, 0.5);
  finish();
  const std::vector<std::string> lines = log();
  EXPECT_EQ(count_with(lines, "kind=monster_stuck"), 2);
  EXPECT_EQ(first_with(lines, "kind=monster_stuck"),
            "PROBLEM t=90.5 kind=monster_stuck city=Chicago block=Downtown state=6 focus=- monster=1 "
            "at=1.2,-10.5,0.0 ground=0.0 hp=150 state=- mounted=0");
}

TEST_F(Harness, RunawayCountsAreReportedOncePerKindPerRun) {
  struct Kind {
    int index;
    const char* name;
    int limit;
  };
  static const Kind kinds[] = {{AUTOPLAY_PEOPLE, "people", 300},  {AUTOPLAY_VEHICLES, "vehicles", 150},
                               {AUTOPLAY_ARMY, "army", 300},      {AUTOPLAY_PARTICLES, "particles", 30000},
                               {AUTOPLAY_STREET, "street", 800},  {AUTOPLAY_PARADE, "parade", 120},
                               {AUTOPLAY_RAIL, "rail", 120},      {AUTOPLAY_EDIBLES, "edibles", 300}};
  make();
  // Every kind at its limit for five seconds, then one over it.
  auto crowded = [](double t) {
    AutoplayStatus s = game_status(t, 6);
    s.monster[0].x = (float)std::fmod(t, 10.0);
    for (const Kind& k : kinds) s.objects[k.index] = k.limit + ((int)t > 5 ? 1 : 0);
    return s;
  };
  run(0.0, 20.0, crowded);
  run(20.25, 21.0, [](double t) { return game_status(t, 7); });
  run(21.25, 40.0, crowded);
  finish();
  const std::vector<std::string> lines = log();
  EXPECT_EQ(count_with(lines, "kind=objects_runaway"), 8);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string over = std::to_string(k.limit + 1);
    EXPECT_EQ(count_with(lines, std::string("objects=") + k.name + " count=" + over + " limit=" + std::to_string(k.limit)), 1);
  }
  EXPECT_NE(first_with(lines, "BLOCK")
                .find("people=301 vehicles=151 army=301 particles=30001 street=801 guard_falls="),
            std::string::npos)
      << first_with(lines, "BLOCK");
}

struct ResultCase {
  int end_state;
  float clock;
  int standing;
  const char* result;
};

TEST_F(Harness, BlockResultsFromTheStateTheBlockEndsIn) {
  const ResultCase cases[] = {
      {7, 0.4f, 1, "timeup"}, {7, 0.4f, 0, "won"}, {7, 10.0f, 1, "won"}, {8, 10.0f, 1, "gameover"}, {10, 5.0f, 1, "left"},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.result);
    make();
    play_block(0.0, 30.0, c.end_state, c.clock, c.standing);
    finish();
    EXPECT_NE(first_with(log(), "BLOCK").find(std::string(" result=") + c.result + " "), std::string::npos)
        << first_with(log(), "BLOCK");
  }
  // Back to the front-end during play: "left", from the saved copy.
  make();
  run(0.0, 10.0, [](double t) { return game_status(t, 6); });
  run(10.25, 11.0, [](double t) { return shell_status(t, "CitySelect"); });
  finish();
  EXPECT_NE(first_with(log(), "BLOCK").find(" dur=10.0 result=left "), std::string::npos) << first_with(log(), "BLOCK");
}

TEST_F(Harness, BlocksLimitEndsTheRunAfterTheFirstBlockLine) {
  AutoplayLimits limits = {};
  limits.blocks = 1;
  make(&limits);
  AutoplayStatus s = game_status(0.0, 6);
  EXPECT_EQ(autoplay_update(h, &s) & AUTOPLAY_STOP, 0);
  autoplay_event(h, "what=game_start city=%s", "Chicago");
  EXPECT_EQ(play_block(0.25, 115.0, 7) & AUTOPLAY_STOP, AUTOPLAY_STOP);
  EXPECT_EQ(finish(), 0);
  const std::vector<std::string> lines = log();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "RUN --autoplay test");
  EXPECT_EQ(lines[1], "EVENT t=0.0 what=game_start city=Chicago");
  EXPECT_EQ(lines[2],
            "BLOCK t=115.5 n=1 city=Chicago block=Downtown index=0 type=campaign dur=115.5 result=won score=250 "
            "city_score=250 lives=3 hp=200 states=Idle boss=none boss_hp=0.00 clock=60 standing=1/2 people=0 "
            "vehicles=0 army=0 particles=400 street=0 guard_falls=0 mem_mb=100");
  EXPECT_EQ(lines[3],
            "SUMMARY t=115.5 end=blocks blocks=1 won=1 lost=0 games=0 demos=0 problems=0 peak_mb=101 "
            "first_block_mb=100 last_block_mb=100");
}

TEST_F(Harness, BlockThatNeverEndsIsForcedThenStopped) {
  AutoplayLimits limits = {};
  limits.block_seconds = 100.0;
  make(&limits);
  int first = run(0.0, 100.0, [](double t) {
    AutoplayStatus s = game_status(t, 6);
    s.monster[0].x = (float)std::fmod(t, 10.0);
    return s;
  });
  EXPECT_EQ(first & AUTOPLAY_FORCE_END, 0);
  AutoplayStatus s = game_status(100.25, 6);
  EXPECT_EQ(autoplay_update(h, &s) & AUTOPLAY_FORCE_END, AUTOPLAY_FORCE_END);
  int later = run(100.5, 400.0, [](double t) {
    AutoplayStatus s = game_status(t, 6);
    s.monster[0].x = (float)std::fmod(t, 10.0);
    return s;
  });
  EXPECT_EQ(later & (AUTOPLAY_FORCE_END | AUTOPLAY_STOP), 0);
  s.time = 400.25;
  EXPECT_EQ(autoplay_update(h, &s) & AUTOPLAY_STOP, AUTOPLAY_STOP);
  EXPECT_EQ(finish(), 3);
  const std::vector<std::string> lines = log();
  EXPECT_EQ(first_with(lines, "kind=block_never_ends"),
            "PROBLEM t=100.2 kind=block_never_ends city=Chicago block=Downtown state=6 focus=- dur=100 standing=1/2 "
            "boss=0 boss_hp=0.00 clock=60");
  EXPECT_NE(first_with(lines, "forcing did not end it"), "");
  EXPECT_NE(first_with(lines, "SUMMARY").find(" end=block_hang "), std::string::npos);
}

TEST_F(Harness, BlockLostThreeTimesForcesTheNextTry) {
  make();
  double t = 0.0;
  for (int i = 0; i < 3; i++, t += 50.0) play_block(t, t + 40.0, 8);
  // The fourth try is forced after 30 s.
  int early = run(t, t + 30.0, [](double x) {
    AutoplayStatus s = game_status(x, 6);
    s.monster[0].x = (float)std::fmod(x, 10.0);
    return s;
  });
  EXPECT_EQ(early & AUTOPLAY_FORCE_END, 0);
  AutoplayStatus s = game_status(t + 30.25, 6);
  EXPECT_EQ(autoplay_update(h, &s) & AUTOPLAY_FORCE_END, AUTOPLAY_FORCE_END);
  run(t + 30.5, t + 31.0, [](double x) { return game_status(x, 7); });
  finish();
  const std::vector<std::string> lines = log();
  EXPECT_EQ(count_with(lines, "kind=block_lost_repeatedly"), 1);
  EXPECT_NE(first_with(lines, "kind=block_lost_repeatedly").find("times=3 last=gameover: the next try is forced"),
            std::string::npos);
  EXPECT_NE(first_with(lines, "BLOCK t=180.8 n=4").find("result=won(forced) "), std::string::npos)
      << first_with(lines, "n=4");
}

TEST_F(Harness, StateAndScreenHangsAreAnsweredThenStopped) {
  struct Case {
    const char* name;
    std::function<AutoplayStatus(double)> status;
    double limit;
    int answer_flag;
    const char* first_kind;
    const char* end;
  };
  const Case cases[] = {
      {"state", [](double t) { return game_status(t, 10); }, 240, AUTOPLAY_STATE_PROBLEM, "state_never_ends", "state_hang"},
      {"results",
       [](double t) {
         AutoplayStatus s = game_status(t, 7);
         s.results = 1;
         return s;
       },
       240, AUTOPLAY_STATE_PROBLEM, "results_never_answer", "state_hang"},
      {"screen", [](double t) { return shell_status(t, "Options"); }, 300, AUTOPLAY_SCREEN_PROBLEM, "shell_never_advances",
       "shell_hang"},
      {"movie",
       [](double t) {
         AutoplayStatus s = shell_status(t, "AttractMode");
         s.movie = 1;
         return s;
       },
       900, AUTOPLAY_SCREEN_PROBLEM, "shell_never_advances", "shell_hang"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    EXPECT_EQ(run(0.0, c.limit, c.status, 0.5) & (c.answer_flag | AUTOPLAY_STOP), 0);
    EXPECT_EQ(run(c.limit + 0.5, c.limit + 0.5, c.status), c.answer_flag);
    EXPECT_EQ(run(c.limit + 1.0, 2 * c.limit, c.status, 0.5) & (c.answer_flag | AUTOPLAY_STOP), 0);
    EXPECT_EQ(run(2 * c.limit + 0.5, 2 * c.limit + 0.5, c.status) & AUTOPLAY_STOP, AUTOPLAY_STOP);
    EXPECT_EQ(finish(), 3);
    const std::vector<std::string> lines = log();
    EXPECT_NE(first_with(lines, std::string("kind=") + c.first_kind), "");
    EXPECT_NE(first_with(lines, ": stopped"), "");
    EXPECT_NE(first_with(lines, "SUMMARY").find(std::string(" end=") + c.end + " "), std::string::npos);
  }
}

// A front-end that starts no game is a hang after the screen limit even when its screens keep
// changing (menus going round); a game started in between begins the count anew, and a movie
// seen on the way gives the stretch the movie's limit.
TEST_F(Harness, FrontEndThatStartsNoGameIsAHangWhateverItsScreens) {
  auto going_round = [](double t) { return shell_status(t, std::fmod(t, 20.0) < 10.0 ? "CitySelect" : "MonsterSelect"); };
  struct Case {
    const char* name;
    std::function<AutoplayStatus(double)> status;
    double limit;  // 0: no hang
  };
  const Case cases[] = {
      {"menus going round", going_round, 300},
      {"a movie on the way",
       [&](double t) {
         AutoplayStatus s = going_round(t);
         if (t < 5.0) std::strcpy(s.screen, "AttractMode"), s.movie = 1;
         return s;
       },
       900},
      {"a game now and then",
       [&](double t) { return std::fmod(t, 250.0) < 5.0 ? game_status(t, 6) : going_round(t); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    const double limit = c.limit > 0 ? c.limit : 900;
    EXPECT_EQ(run(0.0, limit, c.status, 0.5) & (AUTOPLAY_SCREEN_PROBLEM | AUTOPLAY_STOP), 0);
    const int answered = run(limit + 0.5, limit + 0.5, c.status) & AUTOPLAY_SCREEN_PROBLEM;
    const int later = run(limit + 1.0, 2 * limit, c.status, 0.5);
    const int stopped = run(2 * limit + 0.5, 2 * limit + 0.5, c.status) & AUTOPLAY_STOP;
    finish();
    const std::vector<std::string> lines = log();
    if (c.limit > 0) {
      EXPECT_EQ(answered, AUTOPLAY_SCREEN_PROBLEM);
      EXPECT_EQ(later & (AUTOPLAY_SCREEN_PROBLEM | AUTOPLAY_STOP), 0);
      EXPECT_EQ(stopped, AUTOPLAY_STOP);
      EXPECT_EQ(count_with(lines, "kind=shell_never_advances"), 2);
      EXPECT_NE(first_with(lines, "kind=shell_never_advances").find(" for=" + std::to_string((int)limit) + " "),
                std::string::npos)
          << first_with(lines, "kind=shell_never_advances");
      EXPECT_NE(first_with(lines, "SUMMARY").find(" end=shell_hang "), std::string::npos);
    } else {
      EXPECT_EQ(answered | later | stopped, 0);
      EXPECT_EQ(count_with(lines, "kind=shell_never_advances"), 0);
    }
  }
}

// A log that takes no more lines (a full disk; a file past the process's size limit): one line
// says so on standard error, the log takes nothing more, the run stops and its exit code says
// the output failed; a log file cut short leaves its name for "<log>.partial".
TEST_F(Harness, LogThatCannotBeWrittenStopsTheRunAndFailsIt) {
  const std::string file = dir / "ap.log";
  for (const ForgeLogFailure& c : forge_log_failures(file)) {
    SCOPED_TRACE(c.name);
    ForgeFileSizeLimit full(400);  // the RUN line and a few screens' lines fit (and the captured error line)
    ASSERT_TRUE(full.on);
    testing::internal::CaptureStderr();
    h = autoplay_create(c.path.c_str(), nullptr, nullptr, "--autoplay full");
    ASSERT_NE(h, nullptr);
    h->memory = fake_memory;
    const int flags =
        run(0.0, 5.0, [](double t) { return shell_status(t, std::fmod(t, 0.5) < 0.25 ? "MainMenu" : "Options"); });
    autoplay_problem_line(h, "memory", "mb=%.0f", 3001.0);
    const int code = finish();
    full.release();
    EXPECT_EQ(flags & AUTOPLAY_STOP, AUTOPLAY_STOP);
    EXPECT_EQ(code, AUTOPLAY_EXIT_OUTPUT_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    if (c.path == file) {
      EXPECT_FALSE(std::filesystem::exists(file));
      const std::string partial = forge_read_text(file + ".partial");
      EXPECT_EQ(partial.rfind("RUN --autoplay full\nEVENT t=0.0 what=shell focus=MainMenu", 0), 0u) << partial;
      EXPECT_LE(partial.size(), 400u);
      EXPECT_EQ(partial.find("SUMMARY"), std::string::npos);
    }
  }
}

TEST_F(Harness, LimitsEndTheRunWithTheirReason) {
  struct Case {
    const char* name;
    AutoplayLimits limits;
    int demo_game;
    const char* screen;
    const char* end;
  };
  const Case cases[] = {
      {"budget", {1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "Options", "budget"},
      {"cities", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0, "CitySelect", "cities"},
      {"cities and demos", {0, 0, 1, 5, 0, 0, 0, 0, 0, 0}, 0, "CitySelect", "demos"},
      {"demos", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 1, "AttractMode", "demos"},
      {"demo is not a demos limit without it", {0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, 1, "AttractMode", nullptr},
      {"main menu", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 0, "MainMenu", "main_menu"},
      {"main menu needs the flag", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "MainMenu", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(&c.limits);
    EXPECT_EQ(run(0.0, 30.0, [&](double t) { return shell_status(t, c.screen); }) & AUTOPLAY_STOP, 0);
    autoplay_game_left(h, c.demo_game);
    int flags = run(30.25, 70.0, [&](double t) { return shell_status(t, c.screen); });
    EXPECT_EQ(flags & AUTOPLAY_STOP, c.end ? AUTOPLAY_STOP : 0);
    finish();
    const std::vector<std::string> lines = log();
    EXPECT_EQ(first_with(lines, "what=game_left"), std::string("EVENT t=30.0 what=game_left demo=") +
                                                       (c.demo_game ? "1" : "0") + " games=1");
    EXPECT_NE(first_with(lines, "SUMMARY").find(std::string(" end=") + (c.end ? c.end : "-") + " "), std::string::npos)
        << first_with(lines, "SUMMARY");
  }
}

TEST_F(Harness, ScreenshotsOfBlocksAndProblems) {
  AutoplayLimits limits = {};
  limits.shot_every = 2;
  make(&limits, dir.path.c_str());
  auto block = [](double t) {
    AutoplayStatus s = game_status(t, 6);
    std::strcpy(s.block, "Down town/1");
    s.monster[0].x = (float)std::fmod(t, 10.0);
    return s;
  };
  run(0.0, 10.0, block);
  run(10.25, 10.25, [](double t) { return game_status(t, 7); });
  AutoplayStatus s = game_status(10.5, 7);
  EXPECT_EQ(autoplay_update(h, &s) & AUTOPLAY_SHOT_PENDING, AUTOPLAY_SHOT_PENDING);
  ASSERT_NE(autoplay_pending_shot(h), nullptr);
  EXPECT_EQ(std::string(autoplay_pending_shot(h)), dir.path + "/001_Chicago_Down_town_1_won.png");
  autoplay_shot_done(h, 1);
  EXPECT_EQ(autoplay_pending_shot(h), nullptr);

  // The second block's shot is replaced by a problem of the same frame, whose line names it.
  run(11.0, 20.0, block);
  AutoplayStatus end = game_status(20.25, 7);
  autoplay_update(h, &end);
  AutoplayStatus next = game_status(20.5, 7);
  next.objects[AUTOPLAY_VEHICLES] = 151;  // no block in play: not a runaway
  autoplay_update(h, &next);
  ASSERT_NE(autoplay_pending_shot(h), nullptr);
  EXPECT_EQ(std::string(autoplay_pending_shot(h)), dir.path + "/002_Chicago_Down_town_1_won.png");
  autoplay_problem_line(h, "memory", "mb=%.0f", 3001.0);
  EXPECT_EQ(std::string(autoplay_pending_shot(h)), dir.path + "/002_Chicago_Down_town_1_memory.png");
  autoplay_shot_done(h, 0);  // not written: not counted, and the run's exit code says so
  autoplay_problem_line(h, "memory", "mb=%.0f", 3002.0);
  EXPECT_EQ(std::string(autoplay_pending_shot(h)), dir.path + "/002_Chicago_Down_town_1_memory.png");
  EXPECT_EQ(finish(), AUTOPLAY_EXIT_OUTPUT_FAILED);
  EXPECT_NE(first_with(log(), "mb=3001").find(" shot=" + dir.path + "/002_Chicago_Down_town_1_memory.png"),
            std::string::npos);
}

TEST_F(Harness, MemoryOverTheLimitAndGrowthOverTenBlocks) {
  make();
  for (int i = 0; i < 10; i++) {
    g_working_mb = 100.0 + 60.0 * i;
    play_block(20.0 * i, 20.0 * i + 15.0, 7);
  }
  g_working_mb = 3500.0;
  run(300.0, 302.0, [](double t) { return shell_status(t, "CitySelect"); });
  EXPECT_EQ(finish(), 3);
  const std::vector<std::string> lines = log();
  EXPECT_EQ(count_with(lines, "kind=memory "), 1);
  EXPECT_NE(first_with(lines, "kind=memory ").find("mb=3500"), std::string::npos);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("kind=memory_growth city=- block=- state=-1 focus=CitySelect "
                                         "first_block_mb=100 last_block_mb=640"),
            std::string::npos)
      << lines[lines.size() - 2];
  EXPECT_NE(lines.back().find("blocks=10 won=10 lost=0 games=0 demos=0 problems=2 peak_mb=3501 first_block_mb=100 "
                              "last_block_mb=640"),
            std::string::npos)
      << lines.back();
}

// A child process runs a harness and dies; the parent reads what it left in the log.
TEST(AutoplayCrash, FaultAndAbortLeaveTheirLines) {
  struct Case {
    const char* name;
    int signal_number;
    const char* what;
    bool in_game;
    const char* last;  // the status text the crash line repeats
  };
  const Case cases[] = {
      {"fault", SIGSEGV, "what=exception_0x0000000B_at_0x", true,
       " last=\"game state=6 city=Chicago block=Downtown focus=- mon1=0.0,-10.0,0.0 Idle\""},
      // A front-end status holds no game state: its cleared field reads 0.
      {"abort in the front-end", SIGABRT, "what=signal_6 ", false,
       " last=\"shell state=0 city=- block=- focus=MainMenu mon1=0.0,0.0,0.0 -\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgeTempDir dir("autoplaycrash");
    const std::string path = dir / "crash.log";
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.signal_number == SIGSEGV) setenv("GORVATH_AP_CRASH", "1", 1);
      AutoplayHarness* h = autoplay_create(path.c_str(), nullptr, nullptr, "crash");
      if (!h) _exit(2);
      AutoplayStatus s = c.in_game ? game_status(1.0, 6) : shell_status(1.0, "MainMenu");
      autoplay_update(h, &s);
      s.time = 6.0;
      autoplay_update(h, &s);  // the crash test raises here
      abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    const std::vector<std::string> lines = lines_of(forge_read_text(path));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "RUN crash");
    const std::string crash = first_with(lines, "CRASH t=");
    EXPECT_EQ(crash.rfind("CRASH t=6.0 ", 0), 0u) << crash;
    EXPECT_NE(crash.find(c.what), std::string::npos) << crash;
    EXPECT_NE(crash.find(c.last), std::string::npos) << crash;
    // An abort leaves its line alone; a fault its call stack too.
    const int frames = count_with(lines, "CRASH_FRAME ");
    if (c.signal_number == SIGABRT) {
      EXPECT_EQ(frames, 0) << forge_read_text(path);
      continue;
    }
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, AUTOPLAY_CRASH_FRAMES);
    // The harness's own frames name their function, the offset into it, and their source file
    // and line; the frame that raised the fault is the update's.
    int located = 0, update = 0;
    for (const std::string& line : lines)
      if (line.rfind("CRASH_FRAME ", 0) == 0 && line.find("autoplay.cpp:") != std::string::npos &&
          line.find("autoplay.cpp:0") == std::string::npos) {
        located++;
        EXPECT_EQ(line.find(" ?+0x"), std::string::npos) << line;
        EXPECT_EQ(line.find("+0x0 "), std::string::npos) << line;
        if (line.find(" autoplay_update+0x") != std::string::npos) update++;
      }
    EXPECT_GE(located, 1) << forge_read_text(path);
    EXPECT_EQ(update, 1) << forge_read_text(path);
  }
}

// The names of the crash log's frames: a C++ symbol reads as its scopes and function without the
// parameter list, as the demangled text cut at its parameters gives it; what the reading does not
// take (templates, operators, local names, special names) stays the symbol as it stands, as does a
// C symbol. The program's own functions are found with their start.
TEST(AutoplayCrash, FramesAreNamedByTheirFunction) {
  struct Case {
    const char* symbol;
    const char* name;  // null: the symbol as it stands
  };
  const Case cases[] = {
      {"main", "main"},
      {"_Z15autoplay_updateP15AutoplayHarnessPK13AutoplayStatus", "autoplay_update"},
      {"_ZN12_GLOBAL__N_18on_faultEiP9siginfo_tPv", "(anonymous namespace)::on_fault"},
      {"_ZL9real_initv", "real_init"},
      {"_ZN7testing8internal12UnitTestImpl11RunAllTestsEv", "testing::internal::UnitTestImpl::RunAllTests"},
      {"_ZNK3Foo3getEv", "Foo::get"},
      {"_ZN3FooC2Ev", "Foo::Foo"},
      {"_ZN3FooD1Ev", "Foo::~Foo"},
      {"_ZNSt8ios_base4InitC1Ev", "std::ios_base::Init::Init"},
      {"_ZSt9terminatev", "std::terminate"},
      {"_ZN3foo3barB5cxx11Ev", "foo::bar[abi:cxx11]"},
      {"_ZL3fooi.constprop.0", "foo"},
      {"_ZN2ns3fooEv.cold", "ns::foo"},
      {"_ZNSt6vectorIiSaIiEE9push_backERKi", nullptr},
      {"_Z3maxIiET_S0_S0_", nullptr},
      {"_ZZ4mainE1x", nullptr},
      {"_ZplRK1AS1_", nullptr},
      {"_ZTV3Foo", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    char out[256];
    EXPECT_EQ(platform_backtrace_undecorate(c.symbol, out, sizeof out), c.name ? 0 : -1);
    EXPECT_STREQ(out, c.name ? c.name : c.symbol);
    if (!c.name || std::strncmp(c.symbol, "_Z", 2) != 0) continue;
    int status = -1;
    char* demangled = abi::__cxa_demangle(c.symbol, nullptr, nullptr, &status);
    ASSERT_EQ(status, 0);
    char plain[256];
    platform_backtrace_plain_name(demangled, plain, sizeof plain);
    std::free(demangled);
    EXPECT_STREQ(out, plain);
  }
  char small[8];
  platform_backtrace_undecorate("_ZN7testing8internal4InitEv", small, sizeof small);
  EXPECT_STREQ(small, "testing");

  ASSERT_EQ(platform_real_backtrace_ops()->init(), 0);
  char name[64];
  uintptr_t start = 0;
  const uintptr_t update = (uintptr_t)&autoplay_update;
  ASSERT_EQ(platform_backtrace_name(update + 4, name, sizeof name, &start), 0);
  EXPECT_STREQ(name, "autoplay_update");
  EXPECT_EQ(start, update);
}

// ---- the menu driver ----

TEST(AutoplayDriver, PressesFollowTheScreenAndTheWantedGame) {
  PlayerProfile profile;
  profile_init_defaults(&profile);
  struct Case {
    const char* screen;
    ShellSnapshot snap;
    AutoplayDriver driver;
    int humans;
    int button;
    int pad;
    int type_name;
    int cities = 0;  // shown by the city select, 0 as many as the profile lists
    const PlayerProfile* profile = nullptr;
  };
  // Chicago done and New York open, as after a direct start's city when the data has only Chicago.
  PlayerProfile next_city = profile;
  next_city.saved.city_flags[0] = CITY_UNLOCKED | 1u;
  next_city.saved.city_flags[1] = CITY_UNLOCKED;
  // menu_level, play_mode, players, bots, chosen, seated, city, locked, card mode, kind, attract,
  // card error, card buttons
  const AutoplayDriver campaign = {0, 0, 2, 1, 0, 0};
  const AutoplayDriver king_one_of_four = {0, 3, 1, 3, -1, 0};  // --play kingcity --players 1 --bots 3
  const AutoplayDriver free_city = {0, 0, 1, 0, -1, 0};
  const Case cases[] = {
      {"AttractMode", {}, campaign, 1, 64, 0, 0},
      {"AttractMode", {}, {0, 0, 2, 1, 0, 3}, 1, 0, 0, 0},
      {"MainMenu", {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, campaign, 1, 2, 0, 0},
      {"MainMenu", {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, campaign, 1, 64, 0, 0},
      {"MainMenu", {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, campaign, 1, 16, 0, 0},
      {"MainMenu", {1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, campaign, 1, 64, 0, 0},
      {"MainMenu", {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 4, 0, 0, 0}, 1, 8, 0, 0},  // campaign: two at most
      {"MainMenu", {2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, campaign, 1, 16, 0, 0},
      {"MainMenu", {2, 2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, campaign, 1, 8, 0, 0},
      {"MainMenu", {2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, campaign, 1, 64, 0, 0},
      {"MainMenu", {4, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, campaign, 1, 32, 0, 0},
      {"MonsterSelect", {0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0}, campaign, 2, 64, 1, 0},
      {"MonsterSelect", {0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0}, campaign, 1, 64, 0, 0},
      {"MonsterSelect", {0, 0, 0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0}, campaign, 2, 64, 0, 0},
      {"CitySelect", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 2, 0}, 1, 2, 0, 0},
      {"CitySelect", {0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 2, 0}, 1, 4, 0, 0},
      {"CitySelect", {0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 2, 0}, 1, 32, 0, 0},
      {"CitySelect", {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 2, 0}, 1, 64, 0, 0},
      // King of the City has no one-player row and one computer player at most beside two.
      {"MainMenu", {1, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, king_one_of_four, 1, 64, 0, 0},
      {"MainMenu", {2, 3, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, king_one_of_four, 1, 64, 0, 0},
      {"MainMenu", {2, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, king_one_of_four, 1, 16, 0, 0},
      // The free choice is among the cities on the screen: New York is open but not shown.
      {"CitySelect", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, free_city, 1, 2, 0, 0, 0, &next_city},
      {"CitySelect", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, free_city, 1, 64, 0, 0, 1, &next_city},
      {"CitySelect", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 5, 0}, 1, 64, 0, 0, 1},
      {"MemoryCard", {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}, campaign, 1, 64, 0, 0},
      {"MemoryCard", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}, campaign, 1, 0, 0, 1},
      // A card without room: the box's back button goes on without saving, as a player would.
      {"MemoryCard", {0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 3}, campaign, 1, 32, 0, 0},
      // After a save that failed (the file cannot be written, or no room), likewise: the error
      // box's back button (don't save), the leave warning's too, out of the list a retry brings;
      // a box with only its go-on button is accepted. A corrupt load is retried as before.
      {"MemoryCard", {0, 0, 0, 0, 0, 0, 0, 0, 3, 7, 0, 7, 3}, campaign, 1, 32, 0, 0},
      {"MemoryCard", {0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0, 7, 3}, campaign, 1, 32, 0, 0},
      {"MemoryCard", {0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 0, 11, 0}, campaign, 1, 32, 0, 0},
      {"MemoryCard", {0, 0, 0, 0, 0, 0, 0, 0, 3, 7, 0, 11, 1}, campaign, 1, 64, 0, 0},
      {"MemoryCard", {0, 0, 0, 0, 0, 0, 0, 0, 3, 7, 0, 18, 3}, campaign, 1, 64, 0, 0},
      {"Options", {}, campaign, 1, 32, 0, 0},
      {"Loading", {}, campaign, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " row " + std::to_string(c.snap.menu_level));
    AutoplayPress p =
        autoplay_driver_choose(&c.driver, c.screen, &c.snap, c.humans, 0, c.profile ? c.profile : &profile, c.cities);
    EXPECT_EQ(p.button, c.button);
    EXPECT_EQ(p.pad, c.pad);
    EXPECT_EQ(p.type_name, c.type_name);
  }
}

// ---- the program ----

// From the front-end the driver walks the menus into a campaign and the run ends after the first
// block's line; from a direct start the level plays to its end and goes back to the front-end,
// whose city select the driver takes into the next game (the sample shows Chicago alone there,
// though the profile has opened its second city; the soak copy shows the soak city second, and
// the next game is played there). A King of the City game asked for with one player
// gets the menu's nearest, two players of whom one is a computer player; the second's monster,
// one the sample lacks, is played by player 1's, and the game_start line names the start
// record's monsters. An attract demo of a monster and a start block the sample lacks plays its
// first monster at block 0. All end with the final shot.
TEST(AutoplayRun, SampleCityPlaysItselfToTheLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> wanted;  // in this order
    const char* summary;
    const char* shot;                 // a block screenshot the run wrote, or null
    const char* says = nullptr;       // a line on standard output, or null
    bool card_option = true;          // the run gives --card-free-kb 1000
    const std::string* data = &k_sample;
  };
  const Case cases[] = {
      {"front-end",
       {"--shell", "--ap-blocks", "1"},
       {"what=shell focus=MainMenu",
        "what=game_start city=Chicago type=2 players=1 bots=0 start_block=0 night=0 monsters=Bruntle,-,-,-",
        " n=1 city=Chicago block=Downtown index=0 type=campaign "},
       " end=blocks blocks=1 ",
       nullptr},
      // Without --card-free-kb a run that keeps no profile meets a card without room, and the
      // driver goes on without saving.
      {"front-end without a card figure",
       {"--shell", "--ap-blocks", "1"},
       {"what=shell focus=MainMenu", "what=game_start city=Chicago type=2 players=1 bots=0 start_block=0"},
       " end=blocks blocks=1 won=1 lost=0 games=0 demos=0 problems=0 ",
       nullptr,
       nullptr,
       false},
      {"direct",
       {"--ap-cities", "2"},
       {"BLOCK t=", " n=2 city=Chicago block=Harbor index=1 ", " n=3 city=Chicago block=Stadium index=2 ",
        "what=city_done city=Chicago",
        "what=game_left demo=0 games=1",
        "what=game_start city=Chicago type=2 players=1 bots=0 start_block=0 night=0 monsters=Bruntle,-,-,-",
        "what=game_left demo=0 games=2"},
       " end=cities blocks=6 won=6 lost=0 games=2 ",
       "001_Chicago_Downtown_won.png"},
      // The soak copy's front-end lists the soak city second: the level that the direct start
      // finished opened the profile's second city, so the campaign goes on there.
      {"direct on the soak copy",
       {"--ap-blocks", "4"},
       {" n=3 city=Chicago block=Stadium index=2 ", "what=city_done city=Chicago", "what=game_left demo=0 games=1",
        "what=game_start city=" FORGE_SOAK_CITY " type=2 players=1 bots=0 start_block=0 night=0",
        " n=4 city=" FORGE_SOAK_CITY " block=Downtown index=0 type=campaign "},
       " end=blocks blocks=4 won=4 lost=0 games=1 ",
       nullptr,
       nullptr,
       true,
       &k_soak_sample},
      {"king of the city",
       {"--shell", "--play", "kingcity", "--players", "1", "--bots", "3", "--ap-blocks", "1"},
       {"what=shell focus=MainMenu", "what=shell focus=MonsterSelect",
        "what=game_start city=Chicago type=3 players=2 bots=1 start_block=0 night=0 monsters=Bruntle,Mossica,-,-"},
       " end=blocks blocks=1 ",
       nullptr},
      {"attract demo",
       {"--shell", "--ap-demos", "1"},
       {"what=game_start city=Chicago type=0 players=1 bots=1 start_block=5 night=0 monsters=Bruntle,-,-,-",
        "what=game_left demo=1 games=1", " city=Chicago block=Downtown index=0 type=demo "},
       " end=demos ",
       nullptr,
       " not in the game data: Bruntle at the city's block 0, Downtown instead\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgeTempDir dir("autoplayrun");
    const std::string shot = dir / "o.png";
    std::vector<std::string> argv = {k_dev, "--shot", shot, "--autoplay", "--ap-shots", dir.path};
    if (c.card_option) argv.insert(argv.begin() + 1, {"--card-free-kb", "1000"});
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(*c.data);
    ForgeRunResult r = forge_run_program(argv, dir.path, k_quiet);
    const std::string text = forge_read_text(shot + ".log");
    const std::vector<std::string> lines = lines_of(text);
    EXPECT_EQ(r.status, count_with(lines, "PROBLEM") ? 3 : 0) << r.out << r.err;
    EXPECT_NE(r.out.find("wrote " + shot + "\n"), std::string::npos) << r.out;
    ASSERT_GE(lines.size(), 3u) << text;
    const std::string run = c.card_option ? "RUN --card-free-kb 1000 --shot " : "RUN --shot ";
    EXPECT_EQ(lines[0].rfind(run + shot + " --autoplay", 0), 0u) << lines[0];
    size_t at = 0;
    for (const std::string& w : c.wanted) {
      at = text.find(w, at);
      EXPECT_NE(at, std::string::npos) << w << "\n" << text;
      if (at == std::string::npos) break;
    }
    EXPECT_EQ(lines.back().rfind("SUMMARY t=", 0), 0u);
    EXPECT_NE(lines.back().find(c.summary), std::string::npos) << lines.back();
    if (c.shot) {
      EXPECT_TRUE(std::filesystem::exists(dir / c.shot)) << r.out;
    }
    if (c.says) {
      EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
  }
}

// A boss block won by wrecking its building says what became of its boss (the tank its spawn
// rule brought in) at the block's end: alive with its full hit points when no one touched it, alive with
// what a script's hit left it, beaten when the hit took them all.
TEST(AutoplayRun, ABossBlockSaysItsBossAsItWasAtTheBlocksEnd) {
  const float full = FORGE_SAMPLE_BOSS_TANK_HIT_POINTS;
  struct Case {
    std::string script;
    const char* boss;
    float hit_points;
  } cases[] = {
      {"", "alive", full},
      {"wait 1, bosshit 7", "alive", full - 7.0f},
      {"wait 1, bosshit " + std::to_string((int)full), "beaten", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ForgeTempDir dir("autoplayboss");
    const std::string shot = dir / "o.png";
    std::vector<std::string> argv = {k_dev, "--shot", shot, "--autoplay", "--ap-blocks", "1"};
    if (!c.script.empty()) argv.insert(argv.end(), {"--do", c.script});
    argv.insert(argv.end(), {k_sample, "Chicago", std::to_string(FORGE_SAMPLE_BOSS_BLOCK_NUMBER)});
    ForgeRunResult r = forge_run_program(argv, dir.path, k_quiet);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string block = first_with(lines_of(forge_read_text(shot + ".log")), "BLOCK ");
    EXPECT_NE(block.find(" block=Stadium "), std::string::npos) << block;
    EXPECT_NE(block.find(" result=won "), std::string::npos) << block;
    char boss[64];
    std::snprintf(boss, sizeof boss, " boss=%s boss_hp=%.2f ", c.boss, (double)c.hit_points);
    EXPECT_NE(block.find(boss), std::string::npos) << block;
  }
}

// A profile that cannot be written: the failed save is told once with the system's reason, and
// the run goes on without saving, as a player who answers "don't save" would. Its folder is
// missing. Measured, that folder leaves the card without a figure: the card shows no room, no
// save is tried and nothing is told.
TEST(AutoplayRun, AProfileThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* profile;
    const char* line;  // the failed save's line; null: none
    const char* end;   // the summary's: the blocks were played
  } cases[] = {
      {"front-end, measured",
       {"--shell", "--ap-blocks", "1"},
       "no/G.bin",
       nullptr,
       " end=blocks blocks=1 won=1 lost=0 games=0 demos=0 problems=0 "},
      {"front-end, --card-free-kb 1000",
       {"--shell", "--card-free-kb", "1000", "--ap-blocks", "1"},
       "no/G.bin",
       "the profile no/G.bin: cannot write it: No such file or directory",
       " end=blocks blocks=1 won=1 lost=0 games=0 demos=0 problems=0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgeTempDir dir("autoplayprofile");
    const std::string shot = dir / "o.png";
    std::vector<std::string> argv = {k_dev, "--autoplay"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"--profile", c.profile, "--shot", shot, k_sample});
    ForgeRunResult r = forge_run_program(argv, dir.path, k_quiet);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    EXPECT_EQ(count_with(out, std::string("the profile ") + c.profile + ": "), c.line ? 1 : 0) << r.out.substr(0, 2000);
    if (c.line) {
      EXPECT_EQ(count_with(out, c.line), 1);
    }
    const std::string log = forge_read_text(shot + ".log");
    EXPECT_NE(log.find(c.end), std::string::npos) << log;
  }
}

// With the harness a --do script still runs in the game, on its first game-step frame, with no
// two seconds of waiting before it: its in-game word answers.
TEST(AutoplayRun, TheScriptRunsInTheGameWithTheHarness) {
  ForgeTempDir dir("autoplayscript");
  const std::string shot = dir / "o.png";
  ForgeRunResult r = forge_run_program(
      {k_dev, "--shot", shot, "--autoplay", "--ap-blocks", "1", "--do", "P3", k_sample, "Chicago", "3"}, dir.path,
      quiet_env_with({"GORVATH_HP=1"}));  // the block ends at the monster's first fall
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("no player 3\n"), std::string::npos) << r.out;
}

}  // namespace
