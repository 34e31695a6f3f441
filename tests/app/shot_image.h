// Shot runs of the console program on the sample, and their --shot picture read back for pixel
// checks: the 640 x 480 screen of the GUI is centred at the window's height, so virtual (vx, vy)
// is pixel (left + vx * k, vy * k).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "stb_image.h"  // the decoder the library carries for texture packs
#include "tests/app/dev_run.h"

struct Rgb {
  int r, g, b;
};

struct ShotImage {
  unsigned char* img = nullptr;
  int w = 0, h = 0;
  float k = 1, left = 0;
  ShotImage() = default;
  ShotImage(const ShotImage&) = delete;
  ShotImage& operator=(const ShotImage&) = delete;
  ~ShotImage() { stbi_image_free(img); }
  // Reads the picture; false when it cannot be read.
  bool load(const std::string& path) {
    stbi_image_free(img);
    int n = 0;
    img = stbi_load(path.c_str(), &w, &h, &n, 3);
    k = (float)h / 480.0f;
    left = ((float)w - 640.0f * k) / 2;
    return img != nullptr;
  }
  Rgb pixel(int x, int y) const {
    const unsigned char* p = img + ((size_t)y * w + x) * 3;
    return {p[0], p[1], p[2]};
  }
  Rgb at(float vx, float vy) const { return pixel((int)(left + vx * k), (int)(vy * k)); }
  // Whether any pixel of the virtual square around (vx, vy) passes the test.
  bool any(float vx, float vy, float half, const std::function<bool(Rgb)>& test) const {
    return count(vx - half, vy - half, vx + half, vy + half, test) > 0;
  }
  // How many virtual points of the box (one a unit, edges included) pass the test.
  int count(float x0, float y0, float x1, float y1, const std::function<bool(Rgb)>& test) const {
    int n = 0;
    for (float y = y0; y <= y1; y += 1)
      for (float x = x0; x <= x1; x += 1)
        if (test(at(x, y))) n++;
    return n;
  }
};

inline ::testing::AssertionResult near(Rgb got, Rgb want, int tolerance) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}
