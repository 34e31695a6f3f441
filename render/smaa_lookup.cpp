// The edge-smoothing lookup pictures; see smaa_lookup.h.
//
// Both kinds of run are re-drawn as the silhouette they most likely come from. Each end has a
// height: where a crossing edge (straight runs) or an extra step (diagonal runs) marks it,
// the silhouette passes through the middle of that edge, half a pixel off the run's line;
// an end without a shape stays on the line. Ends at opposite heights are joined by one
// straight line; otherwise each half of the run is a line from its end to the run's centre
// on the line itself. A pixel's area is the part of it that the silhouette puts on the other
// colour's side.
#include "render/smaa_lookup.h"

#include <cmath>
#include <cstring>

namespace {

// Height of an end shape, in pixels towards the pixel's side of the line.
double straight_height(int end) { return end == SMAA_END_NEAR ? 0.5 : end == SMAA_END_FAR ? -0.5 : 0.0; }
double diagonal_height(int end) { return end == 1 ? 0.5 : end == 2 ? -0.5 : 0.0; }

// The re-drawn silhouette: height at position x of a run from 0 to `length` whose ends have
// the heights h1 and h2.
struct Silhouette {
  double h1, h2, length;
  double at(double x) const {
    x = x < 0.0 ? 0.0 : x > length ? length : x;  // past its ends the silhouette stays level
    if (h1 * h2 < 0.0) return h1 + (h2 - h1) * x / length;
    double mid = length * 0.5;
    return x < mid ? h1 * (1.0 - x / mid) : h2 * (x - mid) / (length - mid);
  }
};

// Integral of max(f, 0) over [a, b] for f linear from fa to fb.
double positive_part(double a, double b, double fa, double fb) {
  if (b <= a) return 0.0;
  if (fa >= 0.0 && fb >= 0.0) return (fa + fb) * 0.5 * (b - a);
  if (fa <= 0.0 && fb <= 0.0) return 0.0;
  double zero = fa / (fa - fb);  // share of [a, b] before the sign change
  return fa > 0.0 ? fa * 0.5 * zero * (b - a) : fb * 0.5 * (1.0 - zero) * (b - a);
}

// Integral of max(sign x s(x), 0) over [a, b]: s is linear on each side of the run's centre.
double side_area(const Silhouette& s, double a, double b, double sign) {
  double mid = s.length * 0.5;
  double cuts[3] = {a, b, b};
  int n = 2;
  if (s.h1 * s.h2 >= 0.0 && mid > a && mid < b) {
    cuts[1] = mid;
    cuts[2] = b;
    n = 3;
  }
  double sum = 0.0;
  for (int i = 0; i + 1 < n; i++)
    sum += positive_part(cuts[i], cuts[i + 1], sign * s.at(cuts[i]), sign * s.at(cuts[i + 1]));
  return sum;
}

// A pixel seen along a diagonal run is a square turned by 45 degrees: with t = x - y along
// the run and h = x + y across it, it spans t in [tc - 1, tc + 1] and h within 1 - |t - tc|
// of hc, and a unit of pixel area is two units of (t, h) area. The part of it below (or
// above) the silhouette, in pixel area, by the midpoint rule over t.
double diamond_part(const Silhouette& s, double t0, double tc, double hc, int below) {
  const int STEPS = 256;
  double width = 2.0 / STEPS, sum = 0.0;
  for (int i = 0; i < STEPS; i++) {
    double t = tc - 1.0 + (i + 0.5) * width;
    double half = 1.0 - std::fabs(t - tc);
    double lo = hc - half, hi = hc + half, f = s.at(t - t0);
    double part = below ? f - lo : hi - f;
    if (part < 0.0) part = 0.0;
    if (part > hi - lo) part = hi - lo;
    sum += part;
  }
  return sum * width * 0.5;
}

uint8_t to_byte(float v) {
  if (v <= 0.0f) return 0;
  if (v >= 1.0f) return 255;
  return (uint8_t)std::lround(v * 255.0f);
}

}  // namespace

float smaa_straight_distance(int index) {
  if (index < SMAA_AREA_LINEAR_LIMIT) return (float)index;
  int k = index - SMAA_AREA_LINEAR_LIMIT;
  return (float)(SMAA_AREA_LINEAR_LIMIT + k * k);
}

void smaa_area_straight(int end1, int end2, float d1, float d2, float out[2]) {
  Silhouette s{straight_height(end1), straight_height(end2), (double)d1 + (double)d2 + 1.0};
  out[0] = (float)side_area(s, d1, d1 + 1.0, 1.0);
  out[1] = (float)side_area(s, d1, d1 + 1.0, -1.0);
}

void smaa_area_diagonal(int end1, int end2, float d1, float d2, float out[2]) {
  // The stair pixel's diamond is centred on (0, 0.5) with the run's line at h = 0; the run
  // reaches from the outer corner of its first pixel to that of its last.
  double start = -2.0 * d1 - 1.0, end = 2.0 * d2 + 1.0;
  Silhouette s{diagonal_height(end1), diagonal_height(end2), end - start};
  out[0] = (float)diamond_part(s, start, 0.0, 0.5, 1);
  double left = diamond_part(s, start, -1.0, -0.5, 0), top = diamond_part(s, start, 1.0, -0.5, 0);
  out[1] = (float)((left + top) * 0.5);
}

int smaa_search_steps(int direction, int line_code, int cross_code) {
  int line_near = (line_code >> 3) & 1, line_far = (line_code >> 2) & 1;
  int cross_near = ((cross_code >> 3) | (cross_code >> 1)) & 1;
  int cross_far = ((cross_code >> 2) | cross_code) & 1;
  if (direction == 0) {
    // Going left (or up), a pixel's crossing edge lies on its far side: the run still holds
    // the pixel whose crossing edge stops it.
    if (!line_near) return 2;
    if (cross_near || !line_far) return 1;
    return 0;
  }
  // Going right (or down), the crossing edge lies on the near side: it ends the run before
  // the pixel.
  if (cross_near || !line_near) return 2;
  if (cross_far || !line_far) return 1;
  return 0;
}

void smaa_make_area_texture(uint8_t* area) {
  uint8_t* band = area;
  for (int y = 0; y < SMAA_AREA_BAND_ROWS; y++) {
    int end2 = y / SMAA_AREA_CELL, i2 = y % SMAA_AREA_CELL;
    for (int x = 0; x < SMAA_AREA_WIDTH; x++) {
      float a[2];
      if (x < SMAA_AREA_DIAGONAL_X) {
        int end1 = x / SMAA_AREA_CELL, i1 = x % SMAA_AREA_CELL;
        smaa_area_straight(end1, end2, smaa_straight_distance(i1), smaa_straight_distance(i2), a);
      } else {
        int end1 = (x - SMAA_AREA_DIAGONAL_X) / SMAA_AREA_CELL, i1 = (x - SMAA_AREA_DIAGONAL_X) % SMAA_AREA_CELL;
        smaa_area_diagonal(end1, end2, (float)i1, (float)i2, a);
      }
      uint8_t* texel = band + ((size_t)y * SMAA_AREA_WIDTH + x) * 2;
      texel[0] = to_byte(a[0]);
      texel[1] = to_byte(a[1]);
    }
  }
  size_t band_bytes = (size_t)SMAA_AREA_BAND_ROWS * SMAA_AREA_WIDTH * 2;
  for (int b = 1; b < SMAA_AREA_HEIGHT / SMAA_AREA_BAND_ROWS; b++) std::memcpy(area + b * band_bytes, band, band_bytes);
}

void smaa_make_search_texture(uint8_t* search) {
  std::memset(search, 0, (size_t)SMAA_SEARCH_WIDTH * SMAA_SEARCH_HEIGHT);
  for (int cross = 0; cross < 16; cross++)
    for (int direction = 0; direction < 2; direction++)
      for (int line = 0; line < 16; line++)
        search[cross * SMAA_SEARCH_WIDTH + direction * 16 + line] =
            (uint8_t)(smaa_search_steps(direction, line, cross) * SMAA_SEARCH_STEP_VALUE);
}
