// The sine and cosine of the last angle asked for, kept with the object that asks: objects whose
// angles seldom change rebuild their matrices every step from the same angles. The values are
// those of std::sin and std::cos of the angle; an angle with other bits is worked out again.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

struct SinCosMemo {
  uint32_t angle_bits;
  uint32_t known;  // 0 in a zeroed memo: nothing kept yet
  float sine, cosine;
};

inline void sincos_memo(SinCosMemo* m, float angle, float* sine, float* cosine) {
  uint32_t bits;
  std::memcpy(&bits, &angle, sizeof bits);
  if (!m->known || bits != m->angle_bits) {
    m->sine = std::sin(angle);
    m->cosine = std::cos(angle);
    m->angle_bits = bits;
    m->known = 1;
  }
  *sine = m->sine;
  *cosine = m->cosine;
}

// The sines and cosines of the last few angles, for a heading that its readers turn into radians
// in two different ways: each way's angle keeps its own entry. A zeroed cache holds nothing.
#define SINCOS_CACHE_ENTRIES 2
struct SinCosCache {
  SinCosMemo entries[SINCOS_CACHE_ENTRIES];
  uint32_t next;  // the entry the next new angle replaces
};

inline void sincos_cache(SinCosCache* c, float angle, float* sine, float* cosine) {
  uint32_t bits;
  std::memcpy(&bits, &angle, sizeof bits);
  for (const SinCosMemo& e : c->entries)
    if (e.known && e.angle_bits == bits) {
      *sine = e.sine;
      *cosine = e.cosine;
      return;
    }
  SinCosMemo* e = &c->entries[c->next % SINCOS_CACHE_ENTRIES];
  c->next = (c->next + 1) % SINCOS_CACHE_ENTRIES;
  sincos_memo(e, angle, sine, cosine);
}
