// The main loop: frame clock, run modes that exist so far, debug title, capture frames
// and the log restart.
#include "app/app_main.h"
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/platform/platform.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/settings.h"
#include "app/window.h"
#include "audio/sound_bank.h"
#include "tests/audio/audio_test_util.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int VK_ESCAPE = 0x1B;

struct FakeLoopTest : ::testing::Test {
  FakePlatform* fp = nullptr;
  FakeWindow* fw = nullptr;
  WindowState ws{};
  Settings settings{};
  MainLoop loop{};
  void SetUp() override {
    fp = platform_fake_install();
    fw = platform_window_fake_install();
    settings_defaults(&settings);
    ASSERT_EQ(window_create(&ws, "Wreckhold", 640, 480, 0), 0);
    main_loop_init(&loop, &g_game, &ws, &settings);
  }
  void TearDown() override {
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
  }
};

TEST_F(FakeLoopTest, AutomatedClockIsExactlyOneSixtiethPerFrame) {
  loop.automated = 1;
  loop.start_time = 100.0;
  double expected = 0.0;
  for (int i = 0; i < 120; i++) {
    fp->clock = 1000.0 + i * 0.37;  // the machine's speed does not matter
    main_loop_clock(&loop);
    expected += 0.01666666753590107;
    ASSERT_EQ(loop.dt, 0.016666668f);
    ASSERT_EQ(loop.dt_clamped, 0.016666668f);
    ASSERT_EQ(loop.frame_time, 100.0 + expected);
  }
}

TEST_F(FakeLoopTest, WallClockStepIsClampedForConsumersOnly) {
  fp->clock = 10.0;
  loop.start_time = 10.0;
  struct Step {
    double clock;
    float dt, clamped;
  } steps[] = {{10.5, 0.5f, 0.1f}, {10.51, 0.01f, 0.01f}, {10.61, 0.1f, 0.1f}, {12.0, 1.39f, 0.1f}};
  // Run through whole frames: the game time grows by the full step.
  loop.prev_clock = loop.start_time;
  double game_time = 0.0;
  for (const Step& s : steps) {
    fp->clock = s.clock;
    ASSERT_EQ(main_loop_frame(&loop), 1);
    game_time += loop.dt;
    EXPECT_NEAR(loop.dt, s.dt, 1e-5);
    EXPECT_NEAR(loop.dt_clamped, s.clamped, 1e-5);
    EXPECT_LE(loop.dt_clamped, MAIN_LOOP_MAX_STEP);
    EXPECT_EQ(loop.frame_time, s.clock);
  }
  EXPECT_NEAR(loop.game_time, 2.0, 1e-5);
  EXPECT_EQ(loop.game_time, game_time);
}

// A game frame without a world (a city that failed to set up) still runs the free camera's keys
// and fills the frame's lists: W moves the view along its yaw, and the frame's view is the one
// kept in the game record.
TEST_F(FakeLoopTest, AFrameWithoutAWorldMovesTheFreeCameraAndFillsItsLists) {
  ASSERT_EQ(g_game.play.world.exists, 0);
  ASSERT_EQ(g_game.frontend_shell, nullptr);
  g_game.free_camera = RenderCamera{};
  g_game.free_camera.fov = 60.0f;
  g_game.frame_camera = RenderCamera{};
  fp->clock = 10.0;
  loop.start_time = loop.prev_clock = 10.0;
  platform_window_fake_push(PLATFORM_EVENT_KEY_DOWN, 'W', 0);
  fp->clock = 10.05;
  ASSERT_EQ(main_loop_frame(&loop), 1);
  EXPECT_NEAR(g_game.free_camera.x, 0.05f * 30.0f, 1e-3f);
  EXPECT_NEAR(g_game.free_camera.y, 0.0f, 1e-6f);
  EXPECT_EQ(g_game.frame_camera.x, g_game.free_camera.x);
  EXPECT_EQ(g_game.frame_camera.fov, 60.0f);
}

TEST_F(FakeLoopTest, EscapeEndsAWindowedRunAfterItsFrame) {
  platform_window_fake_push(PLATFORM_EVENT_KEY_DOWN, VK_ESCAPE, 0);
  EXPECT_EQ(main_loop_run(&loop), 0);
  EXPECT_EQ(fw->swap_count, 1);
  EXPECT_EQ(fw->close_count, 1);
  EXPECT_EQ(ws.window, nullptr);
}

TEST_F(FakeLoopTest, AlreadyClosedWindowGoesStraightToTheCleanUp) {
  ws.close = 1;
  EXPECT_EQ(main_loop_run(&loop), 0);
  EXPECT_EQ(fw->swap_count, 0);
  EXPECT_EQ(fw->close_count, 1);
}

// The clean-up closes the waveform output and frees the sound banks before the window goes.
TEST_F(FakeLoopTest, CleanUpClosesTheSoundOutputAndUnloadsTheBanks) {
  FakeAudio* sink = platform_audio_fake_install();
  ForgeSoundFiles files;
  forge_sound_add_bank(&files, "Gorvath", standard_bank(), 0);
  SoundFileSource src = forge_sound_source(&files);
  ASSERT_GT(snd_banks_load_from(&src), 0);
  ASSERT_EQ(snd_out_open(), 0);
  ASSERT_TRUE(sink->open);
  ws.close = 1;
  EXPECT_EQ(main_loop_run(&loop), 0);
  EXPECT_FALSE(sink->open);
  EXPECT_EQ(snd_state()->out_open, 0);
  EXPECT_EQ(snd_state()->bank_count, 0);
  EXPECT_EQ(snd_play("Beep", nullptr, 1.0f), 0);
  snd_banks_load_from(nullptr);
  platform_audio_fake_uninstall();
}

TEST_F(FakeLoopTest, WindowCloseRequestEndsTheRun) {
  for (int i = 0; i < 3; i++) ASSERT_EQ(main_loop_frame(&loop), 1);
  platform_window_fake_push(PLATFORM_EVENT_CLOSE, 0, 0);
  EXPECT_EQ(main_loop_frame(&loop), 0);
  EXPECT_EQ(fw->swap_count, 4);
}

TEST_F(FakeLoopTest, DebugTitleEveryHalfSecond) {
  g_game.fog_flag = 1;  // the F key's flag, which the game frame hands the loop
  settings.aniso = 4;
  loop.start_time = loop.prev_clock = loop.period_start = 0.0;
  // Wreckhold without GORVATH_DEBUGTITLE: no rates in the title.
  for (int i = 1; i <= 4; i++) {
    fp->clock = 0.3 * i;
    main_loop_frame(&loop);
  }
  EXPECT_STREQ(fw->title, "Wreckhold");

  struct Case {
    int is_dev;
    const char* env;
  } cases[] = {{1, nullptr}, {0, "1"}};
  for (const Case& c : cases) {
    loop.is_dev = c.is_dev;
    platform_fake_setenv("GORVATH_DEBUGTITLE", c.env);
    loop.frame_counter = 0;
    loop.period_start = 10.0;
    fp->clock = 10.3;
    main_loop_frame(&loop);
    EXPECT_STREQ(fw->title, "Wreckhold");
    fp->clock = 10.6;  // two frames in 0.6 s
    main_loop_frame(&loop);
    EXPECT_STREQ(fw->title, "Wreckhold - Chicago, - - 0 triangles, 3 fps, fog, aniso 4x");
    EXPECT_EQ(loop.frame_counter, 0u);
    EXPECT_EQ(loop.period_start, 10.6);
    window_set_title(&ws, "Wreckhold");
  }
  // Two frames in 0.6 s from `start`: the title of that period.
  auto period_title = [&](double start) {
    loop.frame_counter = 0;
    loop.period_start = start;
    fp->clock = start + 0.3;
    main_loop_frame(&loop);
    fp->clock = start + 0.6;
    main_loop_frame(&loop);
    return std::string(fw->title);
  };
  // With player 1's monster set up, its model's name follows the block.
  g_game.play.world.player_count = 1;
  g_game.play.slots[0].set_up = 1;
  g_game.play.slots[0].graph.model_name = "Bruntle";
  EXPECT_EQ(period_title(20.0), "Wreckhold - Chicago, -, Bruntle - 0 triangles, 3 fps, fog, aniso 4x");
  g_game.play.slots[0].set_up = 0;
  g_game.play.slots[0].graph.model_name = nullptr;
  g_game.play.world.player_count = 0;

  // The city, block and night of the game now running: a chained block or a game started from
  // the front-end shows at the next title.
  World* world = &g_game.play.world;
  const char* blocks[2] = {"Dock", "Tower"};
  g_game.play.city_index = 4;
  world->block_names[0] = blocks[0];
  world->block_names[1] = blocks[1];
  world->block_count = 2;
  world->current_block = 1;
  world->night = 1;
  EXPECT_EQ(period_title(30.0), "Wreckhold - London, Tower, night - 0 triangles, 3 fps, fog, aniso 4x");
  world->block_names[0] = world->block_names[1] = nullptr;
  world->block_count = 0;
  world->current_block = 0;
  world->night = 0;
  g_game.play.city_index = 0;
}

TEST(MainLoopCapture, TextThatDoesNotParseMeansNoCapture) {
  WindowState ws{};
  MainLoop loop;
  main_loop_init(&loop, &g_game, &ws, nullptr);
  // Times are decimal numbers: the infinity, NaN and hexadecimal spellings sscanf's %lf took are
  // none (an infinite start once went through lround, whose result is unspecified).
  for (const char* text : {"", "ten 5 /tmp", "10 x /tmp", "10 5", "inf 5 /tmp", "10 -inf /tmp", "nan 5 /tmp",
                           "0x10 5 /tmp", "10 NAN /tmp"})
    EXPECT_EQ(main_loop_capture_begin(&loop, text), 0) << text;
  EXPECT_EQ(main_loop_capture_begin(&loop, nullptr), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(main_loop_capture_begin(&loop, "10 5 /nonexistent/capture"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "capture: cannot write into /nonexistent/capture\n");
  EXPECT_EQ(loop.capturing, 0);
}

// Real backend, offscreen.
struct RealLoopTest : ::testing::Test {
  WindowState ws{};
  Settings settings{};
  MainLoop loop{};
  std::string dir;
  char old_cwd[4096] = {};
  void SetUp() override {
    settings_defaults(&settings);
    dir = forge_temp_dir("loop");
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    window_destroy(&ws);
    EXPECT_EQ(chdir(old_cwd), 0);
    forge_remove_tree(dir);
  }
  void start(int w, int h, int hidden) {
    ASSERT_EQ(window_create(&ws, "Wreckhold", w, h, hidden), 0);
    main_loop_init(&loop, &g_game, &ws, &settings);
    loop.start_time = clock_seconds();
  }
};

TEST_F(RealLoopTest, ShotRunDrawsOneFrameWritesItAndEnds) {
  start(320, 240, 1);
  loop.shot_file = "out.png";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(main_loop_run(&loop), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "wrote out.png\n");
  EXPECT_TRUE(platform_file_exists("out.png"));
  EXPECT_EQ(ws.window, nullptr);
}

TEST_F(RealLoopTest, ShotRunThatCannotWriteSaysSoAndEndsWithExitCode1) {
  start(320, 240, 1);
  loop.shot_file = "missing/out.png";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(main_loop_run(&loop), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "cannot write missing/out.png\n");
  EXPECT_FALSE(platform_path_exists("missing/out.png"));
}

TEST_F(RealLoopTest, F12WritesNumberedScreenshotsThroughSdlEvents) {
  start(320, 240, 0);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = SDLK_F12;
  e.key.keysym.scancode = SDL_SCANCODE_F12;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(main_loop_frame(&loop), 1);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
  main_loop_frame(&loop);
  e.type = SDL_KEYDOWN;
  SDL_PushEvent(&e);
  e.key.keysym.sym = SDLK_ESCAPE;
  e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  SDL_PushEvent(&e);
  EXPECT_EQ(main_loop_frame(&loop), 0);  // Escape ends the run after this frame
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "wrote shot_001.png\nwrote shot_002.png\n");
  EXPECT_TRUE(platform_file_exists("shot_001.png"));
  EXPECT_TRUE(platform_file_exists("shot_002.png"));
}

TEST_F(RealLoopTest, CaptureWritesEveryOtherStepAndEndsAtTheEndStep) {
  start(32, 24, 1);
  loop.automated = 1;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(main_loop_capture_begin(&loop, ("10 5 " + dir).c_str()), 1);
  EXPECT_EQ(loop.capture_start, 600);
  EXPECT_EQ(loop.capture_end, 900);
  EXPECT_EQ(main_loop_run(&loop), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "capture: 32x24, steps 600 .. 900\ncapture: 150 frames\n");
  EXPECT_EQ(loop.capture_step, 900);
  struct stat st;
  ASSERT_EQ(stat("video.rgb", &st), 0);
  EXPECT_EQ(st.st_size, 150 * 32 * 24 * 3);
  ForgeBytes frame;
  ASSERT_EQ(forge_read_file(dir + "/video.rgb", &frame), 0);
  EXPECT_EQ(frame[0], 120);
  EXPECT_EQ(frame[1], 153);
  EXPECT_EQ(frame[2], 227);
  EXPECT_TRUE(platform_file_exists("audio.raw"));
}

// The capture files are written under temporary names and take their names at the end step; a
// write that fails (here: past the process's file-size limit, as on a full disk) says which
// file and why, leaves neither file nor a temporary one, and ends the run with exit code 1.
TEST_F(RealLoopTest, CaptureThatCannotBeWrittenLeavesNothingAndFailsTheRun) {
  start(32, 24, 1);
  loop.automated = 1;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(main_loop_capture_begin(&loop, ("0 5 " + dir).c_str()), 1);
  EXPECT_FALSE(platform_file_exists("video.rgb"));  // not before the capture is whole
  ForgeFileSizeLimit full(40000);
  ASSERT_TRUE(full.on);
  const int code = main_loop_run(&loop);
  full.release();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out.rfind("capture: 32x24, steps 0 .. 300\ncapture: cannot write " + dir + "/", 0), 0u) << out;
  EXPECT_NE(out.find(": File too large\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("frames"), std::string::npos) << out;
  EXPECT_LT(loop.capture_step, 300);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// A sound played while the capture runs is mixed into "audio.raw": the file holds the same
// samples as the sound rendered on its own at the capture's gains.
TEST_F(RealLoopTest, CaptureHoldsTheMixedSoundOfItsSteps) {
  ForgeSoundFiles files;
  ForgeSoundBank bank = forge_sound_bank_new(0);
  bank.samples.push_back(forge_sample_ps(forge_tone(1400, 37, 9000), 48000));
  bank.programs.push_back(program_play_once(1));
  bank.sounds.push_back(sound_row("Chime", 0, 0, 1, 4));
  forge_sound_add_bank(&files, "Gorvath", bank, 0);
  SoundFileSource src = forge_sound_source(&files);
  snd_banks_unload();
  ASSERT_EQ(snd_banks_load_from(&src), 1);
  snd_set_master_gains(0.5f, 0.5f);
  ASSERT_NE(snd_play("Chime", nullptr, 1.0f), 0);
  snd_update(0);
  std::vector<int16_t> alone(2 * 1600);
  ASSERT_EQ(snd_render_capture(alone.data(), 1600), 1600);
  snd_update(0);
  int loud = 0;
  for (int16_t v : alone) loud += std::abs(v) > 1000;
  ASSERT_GT(loud, 500);  // the chime is there to be found

  start(32, 24, 1);
  loop.automated = 1;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(main_loop_capture_begin(&loop, ("0 0.5 " + dir).c_str()), 1);  // steps 0 .. 30
  ASSERT_NE(snd_play("Chime", nullptr, 1.0f), 0);
  EXPECT_EQ(main_loop_run(&loop), 0);
  ::testing::internal::GetCapturedStdout();
  ForgeBytes raw;
  ASSERT_EQ(forge_read_file(dir + "/audio.raw", &raw), 0);
  ASSERT_EQ(raw.size(), 30u * 3200u);
  std::vector<int16_t> captured(raw.size() / 2);
  std::memcpy(captured.data(), raw.data(), raw.size());
  auto found = std::search(captured.begin(), captured.end(), alone.begin(), alone.begin() + 2 * 1400);
  EXPECT_NE(found, captured.end());
  snd_set_master_gains(1.0f, 1.0f);
  snd_banks_unload();
}

// Standard output and error redirected into "gorvath.log" for one test.
struct LogTest : ::testing::Test {
  std::string dir;
  char old_cwd[4096] = {};
  int saved_out = -1, saved_err = -1;
  void SetUp() override {
    dir = forge_temp_dir("log");
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out = dup(1);
    saved_err = dup(2);
    int fd = open("gorvath.log", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    std::fseek(stdout, 0, SEEK_END);
    g_app_log_redirected = 1;
    log_rotate_set_limit(1000);
  }
  void TearDown() override {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    g_app_log_redirected = 0;
    log_rotate_set_limit(0);
    EXPECT_EQ(chdir(old_cwd), 0);
    forge_remove_tree(dir);
  }
  static void write_bytes(int n) {
    std::string line(n - 1, 'x');
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
};

TEST_F(LogTest, RestartsPastTheLimitAndKeepsBothStreams) {
  write_bytes(1000);
  EXPECT_EQ(log_rotate(), 0);  // at the limit, not above
  write_bytes(1);
  EXPECT_EQ(log_rotate(), 1);
  std::fprintf(stderr, "err line\n");
  std::printf("out line\n");
  std::fflush(stdout);
  EXPECT_EQ(forge_read_text(dir + "/gorvath.log"),
            "log: gorvath.log passed 32 MB and starts again\nerr line\nout line\n");
  EXPECT_EQ(log_rotate(), 0);
}

TEST_F(LogTest, NothingWithoutRedirectionOrWhenTheLogCannotBeReopened) {
  write_bytes(2000);
  g_app_log_redirected = 0;
  EXPECT_EQ(log_rotate(), 0);
  g_app_log_redirected = 1;
  ASSERT_EQ(rename("gorvath.log", "old.log"), 0);
  ASSERT_EQ(mkdir("gorvath.log", 0755), 0);  // cannot be opened as a file
  EXPECT_EQ(log_rotate(), -1);
  std::printf("still here\n");
  std::fflush(stdout);
  std::string old = forge_read_text(dir + "/old.log");
  EXPECT_EQ(old.size(), 2000u + 11u);
  EXPECT_EQ(old.substr(2000), "still here\n");
}

}  // namespace
