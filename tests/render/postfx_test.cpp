// Post effects on the real backend (offscreen, no X server): high-contrast edges drawn
// through a post-effect frame are compared pixel by pixel with the exact share of each
// pixel that the shape covers; a staircase is blended by the shares the published SMAA area
// picture gives; the life cycle of targets and programs; and what happens on a GL without an
// entry point the effects need.
#include "app/platform/platform_window.h"
#include "render/postfx.h"
#include "render/smaa_lookup.h"
#include "render/smaa_shader.h"
#include "tests/forge/forge_gl.h"
#include "tests/render/smaa_picture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int W = 160, H = 120;

// A white shape on black: the part of the picture right of the directed line through
// (x0, y0) and (x1, y1), in window pixels.
struct Edge {
  float x0, y0, x1, y1;
  // Share of pixel (i, j) inside the shape, from 16 x 16 points per pixel.
  float coverage(int i, int j) const {
    int inside = 0;
    for (int a = 0; a < 16; a++)
      for (int b = 0; b < 16; b++) {
        float x = (float)i + ((float)a + 0.5f) / 16.0f, y = (float)j + ((float)b + 0.5f) / 16.0f;
        if ((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0) < 0.0f) inside++;
      }
    return (float)inside / 256.0f;
  }
  float distance(float x, float y) const {
    return std::fabs((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)) / std::hypot(x1 - x0, y1 - y0);
  }
};

const Edge SHALLOW = {0.0f, 40.0f, 160.0f, 88.0f};  // rises 3 in 10
const Edge STEEP = {50.0f, -5.0f, 110.0f, 125.0f};  // rises 13 in 6
const Edge NEAR_45 = {10.0f, 3.0f, 130.0f, 113.0f}; // rises 11 in 12

typedef std::vector<int> Picture;  // red channel, bottom row first

void begin_2d(int width, int height) {
  postfx_begin_frame(width, height);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1.0f, 1.0f, 1.0f);
}

Picture end_2d(int width, int height) {
  postfx_end_frame();
  std::vector<unsigned char> rgba((size_t)width * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  Picture red((size_t)width * height);
  for (size_t i = 0; i < red.size(); i++) red[i] = rgba[4 * i];
  return red;
}

// One post-effect frame of the edge's shape.
Picture draw_edge(const Edge& e, int width = W, int height = H) {
  begin_2d(width, height);
  float dx = e.x1 - e.x0, dy = e.y1 - e.y0;
  float ax = e.x0 - 100.0f * dx, ay = e.y0 - 100.0f * dy, bx = e.x0 + 100.0f * dx, by = e.y0 + 100.0f * dy;
  glBegin(GL_QUADS);
  glVertex2f(ax, ay);
  glVertex2f(ax + 100.0f * dy, ay - 100.0f * dx);
  glVertex2f(bx + 100.0f * dy, by - 100.0f * dx);
  glVertex2f(bx, by);
  glEnd();
  return end_2d(width, height);
}

// One post-effect frame of a white pixel-aligned box.
Picture draw_box(int x0, int y0, int x1, int y1) {
  begin_2d(W, H);
  glRecti(x0, y0, x1, y1);
  return end_2d(W, H);
}

struct EdgeStats {
  int intermediate = 0;  // pixels clearly between black and white
  double error = 0.0;    // mean difference from the exact coverage (0..1) within two pixels of the line
  int changed_far = 0;   // pixels farther from the line that are not pure black or white
};

EdgeStats measure(const Edge& e, const Picture& red, int width = W, int height = H) {
  EdgeStats s;
  int counted = 0;
  for (int j = 2; j < height - 2; j++)
    for (int i = 2; i < width - 2; i++) {
      int v = red[(size_t)j * width + i];
      if (v > 12 && v < 243) s.intermediate++;
      float c = e.coverage(i, j);
      if (e.distance((float)i + 0.5f, (float)j + 0.5f) >= 2.0f) {
        if (std::abs(v - (c > 0.5f ? 255 : 0)) > 2) s.changed_far++;
        continue;
      }
      s.error += std::fabs((float)v / 255.0f - c);
      counted++;
    }
  if (counted) s.error /= counted;
  return s;
}

struct PostFxTest : ::testing::Test {
  ForgeGlWindow window{W, H};
  void SetUp() override {
    ASSERT_TRUE(window.ok);
    platform_gl_deny_clear();
    postfx_release();
  }
  void TearDown() override {
    postfx_set_options(0, 0);
    postfx_release();
    platform_gl_deny_clear();
  }
};

TEST_F(PostFxTest, EdgesGetIntermediateColoursOnlyFromAnEffect) {
  const Edge edges[3] = {SHALLOW, STEEP, NEAR_45};
  double aliased[3];
  postfx_set_options(0, 0);
  for (int k = 0; k < 3; k++) {
    EdgeStats s = measure(edges[k], draw_edge(edges[k]));
    EXPECT_EQ(s.intermediate, 0) << k;
    EXPECT_EQ(s.changed_far, 0) << k;
    aliased[k] = s.error;
    EXPECT_GT(aliased[k], 0.04) << k;
  }
  // SMAA after MSAA smooths a picture whose edges are already blended, and blends some of
  // them once more: less error than the aliased picture, but not as little as either alone.
  const struct {
    int msaa, smaa;
    double most_error;  // share of the aliased picture's error
  } modes[] = {{4, 0, 0.75}, {0, 1, 0.75}, {0, 2, 0.75}, {0, 3, 0.75}, {0, 4, 0.75}, {4, 3, 0.9}};
  for (const auto& m : modes)
    for (int k = 0; k < 3; k++) {
      postfx_set_options(m.msaa, m.smaa);
      EdgeStats s = measure(edges[k], draw_edge(edges[k]));
      SCOPED_TRACE(::testing::Message() << "msaa " << m.msaa << " smaa " << m.smaa << " edge " << k);
      EXPECT_GT(s.intermediate, 40);
      EXPECT_LT(s.error, m.most_error * aliased[k]);
      EXPECT_EQ(s.changed_far, 0);
    }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(PostFxTest, DiagonalRunsOfHighAndUltraFollowNear45DegreeEdgesCloser) {
  double error[5];
  for (int preset = 1; preset <= 4; preset++) {
    postfx_set_options(0, preset);
    error[preset] = measure(NEAR_45, draw_edge(NEAR_45)).error;
  }
  for (int with_diagonals : {3, 4})
    for (int without : {1, 2}) EXPECT_LT(error[with_diagonals], 0.8 * error[without]) << with_diagonals << without;
}

TEST_F(PostFxTest, BoxKeepsItsInsideAndHighKeepsItsCornersCrisper) {
  int corner_change[5];
  for (int preset = 1; preset <= 4; preset++) {
    postfx_set_options(0, preset);
    Picture red = draw_box(40, 30, 100, 80);
    int worst_away = 0;
    for (int j = 0; j < H; j++)
      for (int i = 0; i < W; i++) {
        int inside = i >= 40 && i < 100 && j >= 30 && j < 80;
        int near_edge = i >= 38 && i < 102 && j >= 28 && j < 82 && !(i >= 42 && i < 98 && j >= 32 && j < 78);
        if (!near_edge) worst_away = std::max(worst_away, std::abs(red[(size_t)j * W + i] - (inside ? 255 : 0)));
      }
    EXPECT_LE(worst_away, 2) << preset;
    corner_change[preset] = 255 - red[(size_t)79 * W + 40];  // the box's top-left pixel
  }
  // Without corner detection the corner is rounded off; from HIGH on it keeps most of itself.
  EXPECT_GT(corner_change[1], 60);
  EXPECT_GT(corner_change[2], 60);
  EXPECT_LT(corner_change[3], 40);
  EXPECT_LT(corner_change[4], 40);
}

TEST_F(PostFxTest, MsaaRequestIsLimitedByWhatTheDriverCan) {
  int most = postfx_max_samples();
  ASSERT_TRUE(most == 2 || most == 4 || most == 8) << most;
  const struct {
    int request, used;
  } cases[] = {{16, most}, {most, most}, {2, 2}, {1, 0}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) {
    postfx_set_options(c.request, 0);
    GLint before = -1, during = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
    postfx_begin_frame(W, H);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &during);
    EXPECT_EQ(postfx_active_samples(), c.used) << c.request;
    EXPECT_EQ(during != before, c.used != 0) << c.request;  // a frame of its own only when used
    postfx_end_frame();
    EXPECT_EQ(postfx_active_samples(), 0);
    GLint after = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
    EXPECT_EQ(after, before) << c.request;
  }
  // A request between the driver's counts is taken as it is.
  if (most >= 4) {
    postfx_set_options(3, 0);
    postfx_begin_frame(W, H);
    EXPECT_EQ(postfx_active_samples(), 3);
    postfx_end_frame();
  }
  postfx_set_options(16, 0);
  EXPECT_GT(measure(SHALLOW, draw_edge(SHALLOW)).intermediate, 40);
}

TEST_F(PostFxTest, PresetOutOfRangeIsClamped) {
  postfx_set_options(0, 4);
  Picture ultra = draw_edge(NEAR_45);
  postfx_set_options(0, 7);
  EXPECT_EQ(draw_edge(NEAR_45), ultra);
  postfx_set_options(0, 0);
  Picture none = draw_edge(NEAR_45);
  postfx_set_options(0, -2);
  EXPECT_EQ(draw_edge(NEAR_45), none);
  EXPECT_NE(none, ultra);
}

TEST_F(PostFxTest, SizeAndPresetChangesRemakeTargetsAndPrograms) {
  postfx_set_options(0, 3);
  Picture high = draw_edge(NEAR_45);
  // A smaller frame: every target follows its size.
  const Edge small_edge = {5.0f, 2.0f, 85.0f, 60.0f};
  EdgeStats s = measure(small_edge, draw_edge(small_edge, 96, 64), 96, 64);
  EXPECT_GT(s.intermediate, 20);
  EXPECT_EQ(s.changed_far, 0);
  EXPECT_EQ(draw_edge(NEAR_45), high);
  // MEDIUM has no diagonal runs: its picture differs; going back and forth rebuilds the passes.
  postfx_set_options(0, 2);
  Picture medium = draw_edge(NEAR_45);
  EXPECT_NE(medium, high);
  postfx_set_options(0, 3);
  EXPECT_EQ(draw_edge(NEAR_45), high);
  postfx_set_options(0, 2);
  EXPECT_EQ(draw_edge(NEAR_45), medium);
  // MSAA joins: the multisampled picture is resolved, then smoothed.
  postfx_set_options(4, 3);
  s = measure(NEAR_45, draw_edge(NEAR_45));
  EXPECT_GT(s.intermediate, 40);
  EXPECT_EQ(s.changed_far, 0);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(PostFxTest, MissingEntryPointSwitchesItsEffectOffWithOneLine) {
  const struct {
    const char* denied;
    const char* line;
    int fbo, smaa, msaa;
  } cases[] = {
      {"glBlitFramebuffer", "postfx: this OpenGL has no framebuffer objects, no edge smoothing\n", 0, 0, 0},
      {"glGenRenderbuffers", "postfx: this OpenGL has no framebuffer objects, no edge smoothing\n", 0, 0, 0},
      {"glCreateShader", "postfx: no GLSL 1.30, no SMAA\n", 1, 0, 1},
      {"glUniform4f", "postfx: no GLSL 1.30, no SMAA\n", 1, 0, 1},
      {"glRenderbufferStorageMultisample", "", 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.denied);
    postfx_release();
    platform_gl_deny_clear();
    platform_gl_deny(c.denied);
    postfx_set_options(4, 3);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(postfx_load_gl(), c.fbo);
    EXPECT_EQ(postfx_smaa_supported(), c.smaa);
    EXPECT_EQ(postfx_max_samples() >= 2, c.msaa != 0);
    EdgeStats first = measure(SHALLOW, draw_edge(SHALLOW));
    EdgeStats second = measure(SHALLOW, draw_edge(SHALLOW));
    EXPECT_EQ(postfx_smaa_supported(), c.smaa);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    // The frame still draws; it is smoothed by whatever is left.
    EXPECT_EQ(first.changed_far, 0);
    EXPECT_EQ(second.changed_far, 0);
    EXPECT_EQ(first.intermediate > 0, c.smaa || c.msaa);
  }
}

TEST_F(PostFxTest, PassThatDoesNotCompileGivesTheCompilerLog) {
  ASSERT_EQ(postfx_smaa_supported(), 1);
  ::testing::internal::CaptureStdout();
  EXPECT_NE(postfx_build_smaa_program("ULTRA", SMAA_BLEND_VERTEX_TEXT, SMAA_BLEND_FRAGMENT_TEXT), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(postfx_build_smaa_program("LOW", SMAA_EDGE_VERTEX_TEXT, "void main() { FRAG = vNothing; }\n"), 0u);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("postfx: SMAA shader: ", 0), 0u) << out;
  EXPECT_GT(out.size(), std::string("postfx: SMAA shader: \n").size()) << out;
  EXPECT_EQ(out.back(), '\n');
}

// The area picture's red and green at texel position (x, y), filtered bilinearly as the GL
// samples it.
void area_at(const SmaaPicture& area, float x, float y, float out[2]) {
  int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
  float fx = x - (float)x0, fy = y - (float)y0;
  for (int c = 0; c < 2; c++) {
    auto t = [&](int i, int j) { return (float)area.pixels[((size_t)j * area.width + i) * 2 + c] / 255.0f; };
    float low = (1 - fx) * t(x0, y0) + fx * t(x0 + 1, y0), high = (1 - fx) * t(x0, y0 + 1) + fx * t(x0 + 1, y0 + 1);
    out[c] = (1 - fy) * low + fy * high;
  }
}

// A staircase of white under black with steps one pixel high: the line of edges between rows
// 39 and 40 runs from column a to column 79, with the step down at its left end and the step
// up past its right end (the "Z" pattern, crossing edges 1 and 3). Each pixel above the line
// takes the share of white and each pixel below the share of black that the area picture
// gives for its distances to the two ends, read with the square roots of the distances as
// the method reads them. The same holds for the picture turned on its side (the vertical
// search). A run longer than a preset's search can reach is cut short and blended otherwise.
TEST_F(PostFxTest, StepEdgeIsBlendedByThePublishedAreas) {
  SmaaPicture area(SMAA_AREA_PNG, SMAA_AREA_PNG_SIZE, 2);
  ASSERT_EQ(area.pixels.size(), (size_t)SMAA_AREA_WIDTH * SMAA_AREA_HEIGHT * 2);
  const struct {
    int length, first_preset_reaching;
  } runs[] = {{10, 1}, {17, 2}, {26, 3}};
  for (int sideways = 0; sideways < 2; sideways++)
    for (const auto& run : runs)
      for (int preset = 1; preset <= 4; preset++) {
        SCOPED_TRACE(::testing::Message() << "sideways " << sideways << " run " << run.length << " preset " << preset);
        const int a = 80 - run.length;
        auto rect = [&](int x0, int y0, int x1, int y1) {
          if (sideways)
            glRecti(y0, x0, y1, x1);
          else
            glRecti(x0, y0, x1, y1);
        };
        postfx_set_options(0, preset);
        begin_2d(W, H);
        rect(0, 0, a, 39);
        rect(a, 0, 80, 40);
        rect(80, 0, 120, 41);
        Picture red = end_2d(W, H);
        auto at = [&](int x, int y) { return sideways ? red[(size_t)x * W + y] : red[(size_t)y * W + x]; };
        double worst = 0.0;
        for (int x = a + 1; x < 79; x++) {
          float share[2];  // red: taken by the pixel above the line; green: by the one below
          area_at(area, 16.0f + std::sqrt((float)(x - a)), 48.0f + std::sqrt((float)(79 - x)), share);
          worst = std::max(worst, std::fabs(at(x, 40) - 255.0 * share[0]));
          worst = std::max(worst, std::fabs(at(x, 39) - 255.0 * (1.0 - share[1])));
        }
        if (preset >= run.first_preset_reaching)
          EXPECT_LE(worst, 1.5);
        else
          EXPECT_GT(worst, 5.0);
      }
}

}  // namespace
