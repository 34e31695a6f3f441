/*
 * Draws small pictures in code, so no image files are needed, and adds them to a bundle as
 * textures. Shapes are point tests, built by small functions and combined with each other. A
 * Picture samples such a test at each texel, blends the colour over what it already holds, and
 * finally turns its float texels into bytes for the bundle. Later paints cover earlier ones, so
 * the order of paint calls matters wherever colours differ. The mark-up helper at the end refers
 * to a texture only by name.
 */
#include "tests/forge/forge_shell_pictures.h"

#include "data/bundle.h"
#include "data/texture.h"
#include "tests/forge/forge_texture.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Tells whether a point, in texels with y growing downwards, lies inside. The builders below
// capture by value, so a shape may outlive the call that made it.
typedef std::function<bool(float, float)> Shape;

// An RGBA picture painted shape over shape; coverage comes from 4 x 4 samples per texel.
struct Picture {
  int w, h;
  // Four floats per texel, row by row: colour from 0 to 255, not multiplied by alpha, then alpha
  // from 0 to 1.
  std::vector<float> rgba;
  Picture(int width, int height) : w(width), h(height), rgba((size_t)width * height * 4, 0.0f) {}
  // The low byte of `color` is ignored; opacity comes from coverage alone.
  void paint(unsigned color, const Shape& inside) {
    const float c[3] = {(float)(color >> 24 & 0xFF), (float)(color >> 16 & 0xFF), (float)(color >> 8 & 0xFF)};
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        int hits = 0;
        for (int sy = 0; sy < 4; sy++)
          for (int sx = 0; sx < 4; sx++) hits += inside((float)x + (sx + 0.5f) / 4, (float)y + (sy + 0.5f) / 4);
        // Also keeps the division below from being 0 / 0 on a texel that is still empty.
        if (!hits) continue;
        const float a = (float)hits / 16.0f;
        float* p = &rgba[((size_t)y * w + x) * 4];
        // "Over" blending: on an empty texel, 8 hits give alpha 0.5 and the full colour, so edges
        // don't darken. On an opaque texel they give alpha 1 and an even mix.
        const float out = a + p[3] * (1 - a);
        for (int k = 0; k < 3; k++) p[k] = (c[k] * a + p[k] * p[3] * (1 - a)) / out;
        p[3] = out;
      }
  }
  void add_to(ForgeBundle* fb, const std::string& name) const {
    ForgeBytes pixels;
    for (size_t i = 0; i < rgba.size(); i += 4) {
      for (int k = 0; k < 3; k++) pixels.push_back((uint8_t)(rgba[i + k] + 0.5f));
      pixels.push_back((uint8_t)(rgba[i + 3] * 128.0f + 0.5f));  // 128 is opaque
    }
    forge_bundle_add(fb, name, BUNDLE_TEXTURE,
                     forge_texture_ps2_header(TEXTURE_PS2_RGBA32, 0, (uint16_t)w, (uint16_t)h, 0), pixels);
  }
};

Shape disc(float cx, float cy, float r) {
  return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape ring(float cx, float cy, float r, float half_width) {
  return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) <= half_width; };
}

Shape segment(float ax, float ay, float bx, float by, float half_width) {
  return [=](float x, float y) {
    const float dx = bx - ax, dy = by - ay;
    float t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    // Clamping to the ends gives the stroke round caps. The two ends must differ, as the line
    // above divides by the squared length.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(x - ax - t * dx, y - ay - t * dy) <= half_width;
  };
}

Shape box(float x0, float y0, float x1, float y1) {
  return [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

// A filled polygon (even-odd rule) of points given as x, y pairs.
Shape polygon(std::vector<float> p) {
  return [=](float x, float y) {
    bool in = false;
    const size_t n = p.size() / 2;
    // j trails i and starts at the last point, so the outline closes itself.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
      // An edge counts only if its ends lie on different sides of y, so a horizontal edge never
      // reaches the division.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
}

Shape minus(Shape a, Shape b) {
  return [=](float x, float y) { return a(x, y) && !b(x, y); };
}

const unsigned PAD_DISC = 0x303038FFu;
const unsigned WHITE = 0xFFFFFFFFu;

void pad_icons(ForgeBundle* fb) {
  const float c = (float)FORGE_PAD_ICON_SIZE / 2.0f;
  struct Symbol {
    const char* name;
    unsigned color;
    Shape shape;
  };
  // The literal coordinates centre on 8, so they line up with the disc only at an icon size of 16.
  const Symbol symbols[4] = {
      {FORGE_PAD_CROSS, 0x00BAFFFFu,
       [](float x, float y) { return segment(4.5f, 4.5f, 11.5f, 11.5f, 1.1f)(x, y) || segment(11.5f, 4.5f, 4.5f, 11.5f, 1.1f)(x, y); }},
      {FORGE_PAD_CIRCLE, 0xBE2D27FFu, ring(c, c, 4.0f, 1.1f)},
      {FORGE_PAD_SQUARE, 0xDC6CC2FFu, minus(box(4.2f, 4.2f, 11.8f, 11.8f), box(6.4f, 6.4f, 9.6f, 9.6f))},
      {FORGE_PAD_TRIANGLE, 0x00F09CFFu,
       minus(polygon({8.0f, 3.6f, 12.6f, 11.6f, 3.4f, 11.6f}), polygon({8.0f, 7.0f, 10.0f, 10.2f, 6.0f, 10.2f}))}};
  for (const Symbol& s : symbols) {
    Picture p(FORGE_PAD_ICON_SIZE, FORGE_PAD_ICON_SIZE);
    p.paint(PAD_DISC, disc(c, c, c - 0.3f));
    p.paint(s.color, s.shape);
    p.add_to(fb, s.name);
  }
}

// A three-pointed crown whose band spans x0..x1 with its points' tips at y top and its foot at
// y bottom.
Shape crown(float x0, float x1, float top, float bottom) {
  // For crown(21, 43, 2, 14), m is 32, q 5.5 and dip 8.6; the outer tips stand at y 4, two below
  // the middle one.
  const float m = (x0 + x1) / 2, q = (x1 - x0) / 4, dip = top + (bottom - top) * 0.55f;
  return polygon({x0, bottom, x0, top + 2, x0 + q, dip, m, top, x1 - q, dip, x1, top + 2, x1, bottom});
}

void mode_pictures(ForgeBundle* fb) {
  const int w = FORGE_MODE_PICTURE_W, h = FORGE_MODE_PICTURE_H;
  {
    // A flag with a swallowtail on its pole.
    Picture p(w, h);
    p.paint(WHITE, segment(20, 5, 20, 43, 1.6f));
    // The notch reaches one texel past the flag's right edge, so the cut leaves no sliver there.
    p.paint(WHITE, minus(box(21, 6, 48, 25), polygon({49, 5, 40, 15.5f, 49, 26})));
    p.paint(WHITE, box(13, 42, 27, 46));
    p.add_to(fb, FORGE_MODE_CAMPAIGN);
  }
  {
    // A crown over a tower with rows of windows.
    Picture p(w, h);
    p.paint(WHITE, crown(21, 43, 2, 14));
    Shape windows = [](float x, float y) {
      // Windows 3.5 wide repeat every 6 texels. floor matters left of the first column: x 22 gives
      // column -1 and stays wall, where a plain cast would give 0.
      const int col = (int)std::floor((x - 24) / 6), row = (int)std::floor((y - 21) / 6);
      return col >= 0 && col < 3 && row >= 0 && row < 4 && x - 24 - 6 * col < 3.5f && y - 21 - 6 * row < 3.5f;
    };
    p.paint(WHITE, minus(box(21, 17, 43, 46), windows));
    p.add_to(fb, FORGE_MODE_KING_CITY);
  }
  {
    // A crown over a globe with its equator, two parallels and a meridian.
    Picture p(w, h);
    p.paint(WHITE, crown(23, 41, 1, 11));
    const float cx = 32, cy = 30.5f, r = 15.5f;
    Shape lines = [=](float x, float y) {
      if (std::hypot(x - cx, y - cy) > r) return false;
      // e is 1 on an ellipse 6.5 wide and r high from its centre, which draws the curved meridian.
      const float e = std::hypot((x - cx) / 6.5f, (y - cy) / r);
      return std::fabs(y - cy) <= 0.9f || std::fabs(std::fabs(y - cy) - 8.0f) <= 0.8f || std::fabs(e - 1) <= 0.12f ||
             std::fabs(x - cx) <= 0.8f;
    };
    p.paint(WHITE, ring(cx, cy, r, 1.3f));
    p.paint(WHITE, lines);
    p.add_to(fb, FORGE_MODE_KING_WORLD);
  }
  {
    // A stopwatch: its face with four marks, the hands at a quarter past, the crown on top.
    Picture p(w, h);
    const float cx = 32, cy = 27, r = 16;
    p.paint(WHITE, ring(cx, cy, r, 1.6f));
    p.paint(WHITE, box(28, 3, 36, 7));
    p.paint(WHITE, box(30.5f, 6, 33.5f, 10.5f));
    for (int k = 0; k < 4; k++) {
      // Quarter turns clockwise from the top: k = 1 puts the mark at y 27, from x 43 to 45.5.
      const float a = (float)k * 1.5707963f, s = std::sin(a), c = std::cos(a);
      p.paint(WHITE, segment(cx + s * (r - 5), cy - c * (r - 5), cx + s * (r - 2.5f), cy - c * (r - 2.5f), 1.0f));
    }
    p.paint(WHITE, segment(cx, cy, cx, cy - 10, 1.3f));
    p.paint(WHITE, segment(cx, cy, cx + 8, cy, 1.3f));
    p.paint(WHITE, disc(cx, cy, 2.2f));
    p.add_to(fb, FORGE_MODE_TIMED_RUN);
  }
}

}  // namespace

void forge_shell_add_pictures(ForgeBundle* fb) {
  pad_icons(fb);
  mode_pictures(fb);
}

// The quad is as large as the icon texture. The name goes in unescaped, and the whole mark-up must
// fit in 159 characters.
std::string forge_pad_icon(const std::string& texture, float x, float y) {
  char b[160];
  std::snprintf(b, sizeof b, "<q n=\"icon\"><p>%g %g 0</p><d>%d %d</d><b>%s</b></q>", x, y, FORGE_PAD_ICON_SIZE,
                FORGE_PAD_ICON_SIZE, texture.c_str());
  return b;
}
