// Sprite corners and their fog fade on the real backend (offscreen): white sprites over black,
// seen by a camera at the origin looking along +y with a 90 degree field of view.
#include "render/decal_sprite.h"
#include "render/fx/particle_sim.h"
#include "render/renderer.h"
#include "tests/forge/forge_gl.h"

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
