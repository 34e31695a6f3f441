// The real backend (SDL2, offscreen driver): events pushed into SDL's queue come out of
// the pump as the same input state the fake backend gives.
#include "app/platform/platform_window.h"
#include "app/window.h"
#include "render/gl_caps.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

#include "tests/forge/forge_io.h"

namespace {

struct SdlWindowTest : ::testing::Test {
  WindowState ws{};
  void TearDown() override { window_destroy(&ws); }
  static void key(Uint32 type, SDL_Keycode sym, SDL_Scancode code, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_RIGHT;
      e.button.x = x;
      e.button.y = y;
    }
    SDL_PushEvent(&e);
  }
  static void wheel(float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = (int)y;
    e.wheel.preciseY = y;
    SDL_PushEvent(&e);
  }
};

TEST_F(SdlWindowTest, HeadlessWindowChoosesTheOffscreenDriverAndATarget) {
  const char* before = std::getenv("SDL_VIDEODRIVER");
  if (before && std::strcmp(before, "offscreen") != 0) GTEST_SKIP() << "another driver was chosen";
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_EQ(window_create(&ws, "Wreckhold", 200, 100, 1), 0);
  EXPECT_STREQ(std::getenv("SDL_VIDEODRIVER"), "offscreen");
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
  EXPECT_EQ(ws.hidden, 1);
  EXPECT_NE(ws.gl_context, nullptr);
  GLint fb = 0;
  glGetIntegerv(0x8CA6, &fb);  // GL_FRAMEBUFFER_BINDING: the offscreen target is bound
  EXPECT_NE(fb, 0);
  EXPECT_EQ(window_set_vsync(&ws, 1), -1);
  // llvmpipe offers 16x anisotropy.
  EXPECT_EQ(gl_max_anisotropy(), 16);
}

// An older GL without core framebuffer objects: the EXT entry points make the target.
// Mesa reads the overrides when the driver loads, and they hold for the rest of the process:
// the test runs in a process of its own, started with them.
TEST_F(SdlWindowTest, OlderGlUsesTheExtFramebufferEntryPoints) {
  static const char k_version[] = "2.1";
  if (!std::getenv("MESA_GL_VERSION_OVERRIDE")) {
    const std::string self = forge_self_path();
    ASSERT_FALSE(self.empty());
    const ::testing::TestInfo* me = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + me->test_suite_name() + "." + me->name();
    ForgeRunResult r = forge_run_program(
        {self, filter}, "",
        {std::string("MESA_GL_VERSION_OVERRIDE=") + k_version,
         "MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object -GL_EXT_texture_filter_anisotropic "
         "-GL_ARB_texture_filter_anisotropic",
         "GTEST_OUTPUT", "GTEST_FILTER", "GTEST_SHUFFLE", "GTEST_REPEAT", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS"});
    if (r.out.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << "the driver does not take the override";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
    return;
  }
  ASSERT_EQ(window_create(&ws, "Wreckhold", 64, 48, 1), 0);
  const char* version = (const char*)glGetString(GL_VERSION);
  if (!version || std::strncmp(version, k_version, 3) != 0) GTEST_SKIP() << "the driver does not take the override";
  EXPECT_EQ(gl_has_core_fbo(), 0);
  ASSERT_EQ(gl_has_extension("GL_EXT_framebuffer_object"), 1);
  platform_gl_deny("glGenFramebuffers");  // the core name is not used
  EXPECT_EQ(gl_make_offscreen_target(64, 48), 0);
  platform_gl_deny("glGenFramebuffersEXT");
  EXPECT_EQ(gl_make_offscreen_target(64, 48), -1);
  platform_gl_deny_clear();
  EXPECT_EQ(gl_max_anisotropy(), 1);  // without the extension
}

// A program started in the background with DISPLAY set (no output kept); its process id, or -1.
pid_t start_background(const std::vector<std::string>& argv, const std::string& display) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, 1);
    dup2(null_fd, 2);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void stop_background(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Under a window manager the frame is counted from the first placement on, the one start-up makes
// right after the window is created: a window asked for nearly the whole work area is made smaller
// by its frame. The test starts a virtual X server with a window manager and runs itself there.
TEST_F(SdlWindowTest, UnderAWindowManagerTheFirstPlacementCountsTheFrame) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::strcmp(driver, "x11") != 0) {
    if (!forge_have_tool("Xvfb") || !forge_have_tool("openbox") || !forge_have_tool("xprop"))
      GTEST_SKIP() << "Xvfb, openbox or xprop not installed";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Xvfb writes its display number to the pipe once it takes connections.
    pid_t server = start_background({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x800x24",
                                     "-nolisten", "tcp"},
                                    "");
    close(ready[1]);
    char number[16] = "";
    ssize_t n = read(ready[0], number, sizeof number - 1);
    close(ready[0]);
    if (n <= 0) {
      stop_background(server);
      GTEST_SKIP() << "Xvfb did not start";
    }
    number[n] = 0;
    const std::string display = ":" + std::string(number, std::strcspn(number, "\n"));
    pid_t wm = start_background({"openbox"}, display);
    bool managed = false;
    for (int i = 0; i < 100 && !managed; i++) {  // the window manager announces itself on the root window
      ForgeRunResult r = forge_run_program({"xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"}, "", {});
      managed = r.out.find("window id") != std::string::npos;
      if (!managed) usleep(50000);
    }
    if (managed) {
      const ::testing::TestInfo* me = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string filter = std::string("--gtest_filter=") + me->test_suite_name() + "." + me->name();
      ForgeRunResult r = forge_run_program({forge_self_path(), filter}, "",
                                           {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display, "GTEST_OUTPUT", "GTEST_FILTER",
                                            "GTEST_SHUFFLE", "GTEST_REPEAT", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS"});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
    }
    stop_background(wm);
    stop_background(server);
    if (!managed) GTEST_SKIP() << "openbox did not start";
    return;
  }
  ASSERT_EQ(window_create(&ws, "Wreckhold", 640, 480, 0), 0);
  SDL_Rect work{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex((SDL_Window*)ws.window), &work), 0);
  const std::string asked = std::to_string(work.w - 2) + "x" + std::to_string(work.h - 2);
  ::testing::internal::CaptureStdout();
  window_set_mode(&ws, work.w - 2, work.h - 2, 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("window " + asked + " does not fit the screen: ", 0), 0u) << out;
}

TEST_F(SdlWindowTest, EventsBecomeTheInputState) {
  ASSERT_EQ(window_create(&ws, "Wreckhold", 320, 240, 0), 0);
  window_pump_messages(&ws);  // whatever the window system sent at creation
  key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 0);
  key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 0);
  mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
  mouse(SDL_MOUSEMOTION, 90, 130);
  wheel(1.0f);
  wheel(-2.0f);
  SDL_Event dev{};
  dev.type = SDL_JOYDEVICEADDED;
  SDL_PushEvent(&dev);
  window_pump_messages(&ws);
  EXPECT_EQ(ws.pressed[0x41], 1);
  EXPECT_EQ(ws.held[0x41], 1);
  EXPECT_EQ(ws.drag_dx, -10);
  EXPECT_EQ(ws.drag_dy, 30);
  EXPECT_EQ(ws.wheel, -1);
  EXPECT_EQ(ws.device_changes, 1);
  EXPECT_EQ(ws.close, 0);

  mouse(SDL_MOUSEBUTTONUP, 90, 130);
  key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, 0);
  key(SDL_KEYDOWN, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT);
  window_pump_messages(&ws);
  EXPECT_EQ(ws.held[0x41], 0);
  EXPECT_EQ(ws.right_button, 0);
  EXPECT_EQ(ws.close, 1);  // Alt+F4
}

TEST_F(SdlWindowTest, QuitRequestCloses) {
  ASSERT_EQ(window_create(&ws, "Wreckhold", 320, 240, 0), 0);
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  window_pump_messages(&ws);
  EXPECT_EQ(ws.close, 1);
}

}  // namespace
