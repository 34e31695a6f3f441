// Graphics hot keys, the graphics line, the feature list and applying settings to the
// window, on the fake window backend (no GL: post effects, AO and anisotropy are absent, and
// the post effects and AO each say so once when first asked).
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/settings.h"
#include "app/window.h"
#include "render/gl_caps.h"
#include "render/gtao.h"
#include "render/postfx.h"
#include "render/texture_cache.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// These index the pressed and held arrays of WindowState. The values are the Windows virtual-key
// codes, where F1 is 0x70, so F5 is 0x74.
const int VK_ENTER = 0x0D, VK_ALT = 0x12, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78,
          VK_F11 = 0x7A;

// Each test gets its own window on the fake backend, and default settings that have not been
// applied to it yet.
struct GraphicsTest : ::testing::Test {
  FakeWindow* fw = nullptr;
  WindowState ws{};
  Settings s{};
  void SetUp() override {
    // Both fakes must be in place before window_create, which would otherwise reach for a real
    // window.
    platform_fake_install();
    fw = platform_window_fake_install();
    // The releases make the once-only "this OpenGL has no ..." messages due again, so a test can
    // expect them even after another test in the same process has used them up.
    postfx_release();
    gtao_release();
    ASSERT_EQ(window_create(&ws, "Wreckhold", 1280, 720, 0), 0);
    settings_defaults(&s);
  }
  void TearDown() override {
    // These options live outside s, so they are put back by hand or the next test would inherit
    // them.
    postfx_set_options(0, 0);
    gtao_set_options(0, 4.0f);
    postfx_release();
    gtao_release();
    // The window goes while the backend that made it is still installed.
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
  }
  // Presses one key for a frame and runs the hot keys; returns what was printed.
  std::string press(int vk, int* handled = nullptr) {
    // The pump starts a new frame and clears the presses of the last one, so vk is the only key
    // down when the hot keys run.
    window_pump_messages(&ws);
    ws.pressed[vk] = 1;
    ::testing::internal::CaptureStdout();
    int h = settings_hotkeys(&s, &ws);
    if (handled) *handled = h;
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(GraphicsTest, HotKeysCycleAndReport) {
  // The aniso steps below hold only for a limit of 1; a higher limit would give F8 more levels to
  // pass through.
  if (gl_max_anisotropy() != 1) GTEST_SKIP() << "needs a driver without anisotropy";
  int handled = 0;
  // The setting turns on even where the driver lacks the feature: the title lists AO and only the
  // printed line adds "(not supported)".
  EXPECT_EQ(press(VK_F5, &handled),
            "gtao: this OpenGL has no GLSL 1.20 / framebuffer objects, ambient occlusion is off\n"
            "graphics: ao=1 (not supported) ao_radius=4 smaa=0 (off) msaa=0 aniso=1 mips=0\n");
  EXPECT_EQ(handled, 1);
  EXPECT_STREQ(fw->title, "Wreckhold - graphics, AO");
  press(VK_F5);
  EXPECT_EQ(s.ao, 0);
  EXPECT_STREQ(fw->title, "Wreckhold - graphics: all off");

  // SMAA cycles through its five levels.
  int smaa[] = {1, 2, 3, 4, 0};
  for (int want : smaa) {
    std::string line = press(VK_F6);
    EXPECT_EQ(s.smaa, want);
    if (want == 1) {
      EXPECT_EQ(line,
                "postfx: this OpenGL has no framebuffer objects (GL 3.0 / ARB_framebuffer_object), no edge "
                "smoothing\ngraphics: ao=0 ao_radius=4 smaa=1 (low) (not supported) msaa=0 aniso=1 mips=0\n");
    }
    // The postfx message came with level 1, so from here the graphics line stands alone.
    if (want == 3) {
      EXPECT_EQ(line, "graphics: ao=0 ao_radius=4 smaa=3 (high) (not supported) msaa=0 aniso=1 mips=0\n");
    }
  }
  // Without multisampling MSAA cycles 0, 2, 0 and says it is not supported.
  EXPECT_EQ(press(VK_F7), "graphics: ao=0 ao_radius=4 smaa=0 (off) msaa=2 (not supported) aniso=1 mips=0\n");
  EXPECT_EQ(s.msaa, 2);
  press(VK_F7);
  EXPECT_EQ(s.msaa, 0);
  // Anisotropy: the limit counts as at least 2.
  press(VK_F8);
  EXPECT_EQ(s.aniso, 2);
  EXPECT_EQ(render_texture_level(), 2);
  EXPECT_STREQ(fw->title, "Wreckhold - graphics, aniso 2x");
  // 2 is already the top of the range, so the next press wraps to 1, which is off.
  press(VK_F8);
  EXPECT_EQ(s.aniso, 1);
  press(VK_F9);
  EXPECT_EQ(s.mips, 1);
  EXPECT_EQ(render_texture_mipmaps(), 1);

  // Only the first key found is handled.
  window_pump_messages(&ws);
  ws.pressed[VK_F6] = 1;
  // F5 wins although F6 is set too: ao goes from 0 to 1 and smaa stays at the 0 its cycle ended
  // on.
  ws.pressed[VK_F5] = 1;
  ::testing::internal::CaptureStdout();
  settings_hotkeys(&s, &ws);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.ao, 1);
  EXPECT_EQ(s.smaa, 0);

  // The unhandled F6 is dropped with its frame, so nothing is left to handle or print.
  window_pump_messages(&ws);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(settings_hotkeys(&s, &ws), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(GraphicsTest, F11AndAltEnterToggleFullScreenQuietly) {
  int handled = 0;
  EXPECT_EQ(press(VK_F11, &handled), "");
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(s.fullscreen, 1);
  EXPECT_EQ(fw->fullscreen, 1);
  EXPECT_STREQ(fw->title, "Wreckhold");

  // Set by hand, since press() cannot hold a second key down.
  window_pump_messages(&ws);
  ws.held[VK_ALT] = 1;
  ws.pressed[VK_ENTER] = 1;
  EXPECT_EQ(settings_hotkeys(&s, &ws), 1);
  EXPECT_EQ(ws.pressed[VK_ENTER], 0);  // no one else sees the Enter
  EXPECT_EQ(s.fullscreen, 0);
  EXPECT_EQ(fw->fullscreen, 0);
  EXPECT_EQ(fw->placed.w, 1280);

  ws.held[VK_ALT] = 0;
  ws.pressed[VK_ENTER] = 1;  // Enter alone is not a hot key
  EXPECT_EQ(settings_hotkeys(&s, &ws), 0);
  EXPECT_EQ(ws.pressed[VK_ENTER], 1);
}

TEST_F(GraphicsTest, DescribeListsFeaturesWithinTheBuffer) {
  char text[128];
  settings_describe(&s, text, sizeof text);
  EXPECT_STREQ(text, "");
  s.ao = 1;
  s.smaa = 3;
  s.msaa = 4;
  s.aniso = 8;
  s.mips = 1;
  // Each entry brings its own leading ", ", so the list can follow "graphics" in the title
  // directly.
  settings_describe(&s, text, sizeof text);
  EXPECT_STREQ(text, ", AO, SMAA high, MSAA 4x, aniso 8x, mips");
  char small[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  // Size 6 leaves five characters and the terminator, which lands on small[5]; small[6] shows that
  // nothing is written past the given size.
  settings_describe(&s, small, 6);
  EXPECT_STREQ(small, ", AO,");
  EXPECT_EQ(small[6], '#');
  settings_describe(&s, small, 1);
  EXPECT_STREQ(small, "");
}

TEST_F(GraphicsTest, ApplySetsWindowAndTexturesAndPrintsWhenSomethingIsOn) {
  // The default is 1, so a swap interval of 0 can only have come from the settings.
  s.vsync = 0;
  ::testing::internal::CaptureStdout();
  settings_apply(&s, &ws);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fw->placed.w, 1280);
  EXPECT_EQ(fw->placed.h, 720);
  EXPECT_EQ(fw->swap_interval, 0);
  EXPECT_EQ(render_texture_level(), 1);

  s.mips = 1;
  ::testing::internal::CaptureStdout();
  settings_apply(&s, &ws);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "graphics: ao=0 ao_radius=4 smaa=0 (off) msaa=0 aniso=1 mips=1\n");

  // A hidden window keeps its mode and swap interval.
  ws.hidden = 1;
  // Counting calls also catches one that sets the same value again.
  int modes = fw->mode_calls, swaps = fw->swap_interval_calls;
  s.mips = 0;
  settings_apply(&s, &ws);
  EXPECT_EQ(fw->mode_calls, modes);
  EXPECT_EQ(fw->swap_interval_calls, swaps);
}

TEST_F(GraphicsTest, ApplyFromMenuTakesTheGraphicsValues) {
  Settings chosen = s;
  chosen.fullscreen = 1;
  // Menu values are normalised as those from the file are: 9 is capped at level 4, 6 samples drop
  // to 4, aniso 3 drops to 2, and the unknown language 9 becomes 1.
  chosen.smaa = 9;
  chosen.msaa = 6;
  chosen.aniso = 3;
  chosen.language = 9;
  chosen.width = 320;
  int swaps = fw->swap_interval_calls;
  ::testing::internal::CaptureStdout();
  settings_apply_from_menu(&s, &ws, &chosen);
  std::string line = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.smaa, 4);
  EXPECT_EQ(s.msaa, 4);
  EXPECT_EQ(s.aniso, 2);
  EXPECT_EQ(s.language, 1);
  // The window size is not taken from the menu's copy, so 320 is ignored.
  EXPECT_EQ(s.width, 1280);
  EXPECT_EQ(fw->fullscreen, 1);
  EXPECT_EQ(fw->swap_interval_calls, swaps);  // vsync did not change
  // rfind from position 0 can match only at the start, so this checks a prefix and leaves the rest
  // of the line open.
  EXPECT_EQ(line.rfind("postfx: this OpenGL has no framebuffer objects (GL 3.0 / ARB_framebuffer_object), no edge "
                       "smoothing\ngraphics: ao=0 ao_radius=4 smaa=4 (ultra) (not supported) msaa=4 (not supported)",
                       0),
            0u);
}

}  // namespace
