#include "common/text_number.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The length of the decimal number at p (an optional sign, digits with an optional fraction and
// exponent), 0 when none starts there.
size_t number_span(const char* p) {
  const char* s = p;
  if (*s == '-' || *s == '+') s++;
  const char* digits = s;
  while (*s >= '0' && *s <= '9') s++;
  long whole = (long)(s - digits);
  long frac = 0;
  if (*s == '.') {
    s++;
    const char* f = s;
    while (*s >= '0' && *s <= '9') s++;
    frac = (long)(s - f);
  }
  if (whole + frac == 0) return 0;
  if (*s == 'e' || *s == 'E') {
    const char* e = s + 1;
    if (*e == '-' || *e == '+') e++;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') e++;
      s = e;
    }
  }
  return (size_t)(s - p);
}

// The span copied, bounded, so that strtod and strtof cannot run on past it: a longer spelling
// is read from its first 127 characters.
void copy_span(const char* p, size_t span, char (&text)[128]) {
  const size_t len = span < sizeof text ? span : sizeof text - 1;
  std::memcpy(text, p, len);
  text[len] = 0;
}

}  // namespace

int text_read_number(const char* p, double* out, const char** end) {
  const size_t span = number_span(p);
  if (!span) return 0;
  char text[128];
  copy_span(p, span, text);
  *out = std::strtod(text, nullptr);
  *end = p + span;
  return 1;
}

int text_read_float(const char* p, float* out, const char** end) {
  const size_t span = number_span(p);
  if (!span) return 0;
  // Read whole however long its spelling: the usual short number from the stack.
  char text[128];
  if (span < sizeof text) {
    copy_span(p, span, text);
    *out = std::strtof(text, nullptr);
  } else {
    *out = std::strtof(std::string(p, span).c_str(), nullptr);
  }
  *end = p + span;
  return 1;
}

int text_read_whole(const char* p, int32_t lo, int32_t hi, int32_t* out, const char** end) {
  const char* s = p;
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') s++;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') s++;
  if (!(*s >= '0' && *s <= '9')) return 0;
  // The magnitude stops growing past 2^32: beyond every int32 either way.
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++)
    if (v <= INT64_C(0x100000000)) v = v * 10 + (*s - '0');
  if (negative) v = -v;
  *out = v < lo ? lo : v > hi ? hi : (int32_t)v;
  if (end) *end = s;
  return 1;
}

int text_write_fixed(char* out, size_t size, float value, int decimals) {
  static const double POWERS[10] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double scaled = decimals >= 0 && decimals <= 9 ? (double)value * POWERS[decimals] : 0.0;
  if (decimals < 0 || decimals > 9 || !(std::fabs(scaled) < 9007199254740992.0))
    return std::snprintf(out, size, "%.*f", decimals, (double)value);
  uint64_t q = whole_as<uint64_t>(std::fabs(std::nearbyint(scaled)));
  char digits[24];
  int d = 0;
  do {
    digits[d++] = (char)('0' + q % 10);
    q /= 10;
  } while (q);
  while (d < decimals + 1) digits[d++] = '0';
  char text[40];
  int n = 0;
  if (std::signbit(value)) text[n++] = '-';  // printf keeps the sign of a negative zero
  for (int i = d - 1; i >= decimals; i--) text[n++] = digits[i];
  if (decimals > 0) {
    text[n++] = '.';
    for (int i = decimals - 1; i >= 0; i--) text[n++] = digits[i];
  }
  if (size > 0) {
    const size_t k = (size_t)n < size - 1 ? (size_t)n : size - 1;
    std::memcpy(out, text, k);
    out[k] = '\0';
  }
  return n;
}
