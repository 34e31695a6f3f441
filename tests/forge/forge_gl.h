// The tests that draw: an offscreen OpenGL window of the real backend (hidden, so drawn into a
// framebuffer object when one can be made), destroyed on scope exit, and the pixels read back
// from the current read buffer with a tolerance for the comparison.
#pragma once
#include "app/window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

struct ForgeGlWindow {
  WindowState ws{};
  bool ok = false;
  ForgeGlWindow(int width, int height) { ok = window_create(&ws, "Wreckhold", width, height, 1) == 0; }
  ~ForgeGlWindow() { window_destroy(&ws); }
  ForgeGlWindow(const ForgeGlWindow&) = delete;
  ForgeGlWindow& operator=(const ForgeGlWindow&) = delete;
};

struct ForgeRgb {
  int r, g, b;
};

// The pixel at (x, y) counted from the bottom row, as OpenGL counts.
inline ForgeRgb forge_read_rgb(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

// The pixel at (x, y) counted from the top row of a framebuffer `height` pixels high.
inline ForgeRgb forge_read_rgb_top(int x, int y, int height) { return forge_read_rgb(x, height - 1 - y); }

inline ::testing::AssertionResult forge_near_rgb(ForgeRgb got, int r, int g, int b, int tolerance) {
  if (std::abs(got.r - r) <= tolerance && std::abs(got.g - g) <= tolerance && std::abs(got.b - b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << "), want (" << r
                                       << ", " << g << ", " << b << ")";
}
