// Sprite corners and their fog fade on the real backend (offscreen): white sprites over black,
// seen by a camera at the origin looking along +y with a 90 degree field of view.
#include "render/decal_sprite.h"
#include "data/bundle.h"
#include "data/texture.h"
#include "render/fx/particle_sim.h"
#include "render/renderer.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/forge_texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const int S = 64;

struct Window {
  ForgeGlWindow window{S, S};
  RenderState* r = nullptr;
  RenderCamera cam{};
  bool ok = false;
  Window() {
    ok = window.ok;
    r = render_create();
    cam.yaw = 1.5707964f;
    cam.fov = 90;
  }
  ~Window() { render_destroy(r); }
  void begin() {
    glViewport(0, 0, S, S);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.0002f, -1, 0, 0, -0.2f, 0};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(proj);
    render_set_camera(&cam);
  }
};

ParticleQuad white(float y, float width, float height) {
  ParticleQuad q{};
  q.centre[1] = y;
  q.width = width;
  q.height = height;
  q.color[0] = q.color[1] = q.color[2] = q.color[3] = 1;
  q.tex_rect[2] = q.tex_rect[3] = 1;
  return q;
}

int grey(int x, int y) { return forge_read_rgb(x, y).r; }

// A 4 x 4 texture of one opaque colour.
void add_solid(ForgeBundle* fb, const char* name, uint8_t r, uint8_t g, uint8_t b) {
  ForgeBytes px;
  for (int i = 0; i < 16; i++) {
    forge_put_u8(&px, r);
    forge_put_u8(&px, g);
    forge_put_u8(&px, b);
    forge_put_u8(&px, 128);
  }
  forge_bundle_add(fb, name, BUNDLE_TEXTURE, forge_texture_ps2_header(TEXTURE_PS2_RGBA32, 0, 4, 4, 0), px);
}

}  // namespace

TEST(Sprites, FogFadesAlphaBetweenStartAndEnd) {
  Window w;
  ASSERT_TRUE(w.ok);
  struct Case {
    float depth;
    int expected;
  } const cases[] = {{8, 255}, {10, 255}, {15, 128}, {20, 0}};
  for (const Case& c : cases) {
    w.begin();
    ParticleQuad q = white(c.depth, 4, 4);
    render_draw_sprites(w.r, &q, 1, &w.cam, 10, 20, 0);
    EXPECT_NEAR(grey(S / 2, S / 2), c.expected, 3) << c.depth;
  }
  // Without a fog range the sprite keeps its alpha.
  w.begin();
  ParticleQuad far = white(20, 4, 4);
  render_draw_sprites(w.r, &far, 1, &w.cam, 0, 0, 0);
  EXPECT_NEAR(grey(S / 2, S / 2), 255, 3);
}

TEST(Sprites, RotationAndStreakCorners) {
  Window w;
  ASSERT_TRUE(w.ok);
  // Width 8, height 2, turned 90 degrees: the width now runs along the up vector.
  w.begin();
  ParticleQuad q = white(10, 8, 2);
  q.rotation = 1.5707964f;
  render_draw_sprites(w.r, &q, 1, &w.cam, 0, 0, 0);
  EXPECT_EQ(grey(S / 2, S / 2 + 9), 255);
  EXPECT_EQ(grey(S / 2 + 9, S / 2), 0);
  w.begin();
  q.rotation = 0;
  render_draw_sprites(w.r, &q, 1, &w.cam, 0, 0, 0);
  EXPECT_EQ(grey(S / 2, S / 2 + 9), 0);
  EXPECT_EQ(grey(S / 2 + 9, S / 2), 255);

  // A streak pointing straight at the camera is a square of side `height`.
  w.begin();
  ParticleQuad streak = white(10, 6, 4);
  streak.kind = PARTICLE_QUAD_STREAK;
  streak.axis_a[1] = 3;
  render_draw_sprites(w.r, &streak, 1, &w.cam, 0, 0, 0);
  EXPECT_EQ(grey(S / 2, S / 2), 255);
  EXPECT_EQ(grey(S / 2 + 12, S / 2), 0);
  EXPECT_EQ(grey(S / 2, S / 2 + 12), 0);

  // A flat quad lies in the plane of its two axes: edge-on here, it covers nothing.
  w.begin();
  ParticleQuad flat = white(10, 4, 4);
  flat.kind = PARTICLE_QUAD_FLAT;
  flat.axis_a[0] = 2;
  flat.axis_b[1] = 2;
  render_draw_sprites(w.r, &flat, 1, &w.cam, 0, 0, 0);
  EXPECT_EQ(grey(S / 2, S / 2 + 4), 0);
  flat.axis_b[1] = 0;
  flat.axis_b[2] = 2;  // facing the camera
  w.begin();
  render_draw_sprites(w.r, &flat, 1, &w.cam, 0, 0, 0);
  EXPECT_EQ(grey(S / 2, S / 2 + 4), 255);
}

// Sprites of two textures in one call, each texture made on its first use: every sprite shows
// its own picture, in the frame that makes the textures and in the next.
TEST(Sprites, EachSpriteKeepsItsTextureWhenTheNextOneIsMade) {
  Window w;
  ASSERT_TRUE(w.ok);
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "zero");
  add_solid(&fb, "red", 255, 0, 0);
  add_solid(&fb, "green", 0, 255, 0);
  Bundle bundle{};
  ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
  ParticleQuad q[2] = {white(10, 4, 4), white(10, 4, 4)};
  q[0].centre[0] = -3;  // on the left of the screen
  q[1].centre[0] = 3;
  q[0].texture_name = bundle_find_name(&bundle, "red");
  q[1].texture_name = bundle_find_name(&bundle, "green");
  for (ParticleQuad& p : q) p.texture_bundle = &bundle;
  for (int frame = 0; frame < 2; frame++) {
    SCOPED_TRACE(frame);
    w.begin();
    render_draw_sprites(w.r, q, 2, &w.cam, 0, 0, 0);
    const ForgeRgb left = forge_read_rgb(S / 2 - 10, S / 2), right = forge_read_rgb(S / 2 + 10, S / 2);
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(left.g, 0);
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(right.g, 255);
  }
  render_destroy(w.r);
  w.r = nullptr;
  bundle_close(&bundle);
}
