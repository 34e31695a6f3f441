// The HUD drawn by the real renderer (offscreen) in 4:3 and 16:9 windows: chosen pixels of the
// health bar, the score text and the head icon.
#include "hud/hud.h"
#include "render/render_scene.h"
#include "render/renderer.h"
#include "tests/forge/forge_gl.h"
#include "tests/hud/hud_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

TEST(HudRender, BarsTextAndIconOnScreen) {
  struct Case {
    int width;
  };
  for (Case c : {Case{640}, Case{854}}) {
    SCOPED_TRACE(c.width);
    const int W = c.width, H = 480;
    ForgeGlWindow window(W, H);
    ASSERT_TRUE(window.ok);
    HudBundles b;
    HudPtr hud = make_hud(b);
    hud_set_values(hud.get(), 150, 200, 50, 100, 1234, 3, -1);
    hud_update(hud.get(), 0.1f);
    gui_set_widescreen_from_aspect((float)W / (float)H);
    std::vector<GuiDrawItem> items(8192);
    const int n = hud_build_draw_list(hud.get(), items.data(), (int)items.size());
    gui_set_widescreen_from_aspect(0);
    ASSERT_GT(n, 0);

    // Nothing but the overlay over a black frame.
    RenderScene* scene = (RenderScene*)std::calloc(1, sizeof(RenderScene));
    scene->fog_end = 1;
    scene->sky_instance = -1;
    scene->ground_instance = -1;
    scene->overlay_items = items.data();
    scene->overlay_item_count = n;
    RenderState* r = render_create();
    render_bind_world(r, scene);
    RenderCamera cam{};
    cam.fov = 60;
    int size[2] = {W, H};
    render_draw_frame(r, size, &cam, 0.0, 0);

    // The layout lies in the left third: in a wide window it moves to the window's left edge,
    // so its pixels stay where they are in a 4:3 one.
    EXPECT_TRUE(forge_near_rgb(forge_read_rgb_top(60, 28, H), 0x30, 0xE0, 0x40, 6));   // health bar
    EXPECT_TRUE(forge_near_rgb(forge_read_rgb_top(160, 28, H), 0, 0, 0, 6));           // the missing quarter
    // The score "1234": its glyphs are 8 x 16 from (21, 56) on, 10 apart, their 5 x 7 bitmaps
    // drawn at 4/3 x 2 units a pixel one unit below the top.
    EXPECT_TRUE(forge_near_rgb(forge_read_rgb_top(24, 69, H), 255, 255, 64, 6));       // the foot of its "1"
    EXPECT_TRUE(forge_near_rgb(forge_read_rgb_top(22, 64, H), 0, 0, 0, 6));            // left of the "1"'s stem
    EXPECT_TRUE(forge_near_rgb(forge_read_rgb_top(30, 64, H), 0, 0, 0, 6));            // between two digits
    EXPECT_TRUE(forge_near_rgb(forge_read_rgb_top(55, 65, H), 255, 255, 64, 6));       // the bar of its "4"
    EXPECT_TRUE(forge_near_rgb(forge_read_rgb_top(53, 70, H), 0, 0, 0, 6));            // below the bar, left of the stem
    EXPECT_TRUE(forge_near_rgb(forge_read_rgb_top(212, 32, H), 200, 120, 40, 6));      // the head icon
    render_destroy(r);
    std::free(scene);
  }
}
