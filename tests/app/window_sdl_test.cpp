// The real backend (SDL2, offscreen driver): events pushed into SDL's queue come out of
// the pump as the same input state the fake backend gives.
#include "app/platform/platform_window.h"
#include "app/window.h"
#include "render/gl_caps.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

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
