#include "common/text_number.h"

#include <cstdlib>
#include <cstring>

int text_read_number(const char* p, double* out, const char** end) {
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
  // strtod reads the same span from a bounded copy, so it cannot run on past it.
  char text[128];
  size_t len = (size_t)(s - p);
  if (len >= sizeof text) len = sizeof text - 1;  // a longer spelling is read from its first 127 characters
  std::memcpy(text, p, len);
  text[len] = 0;
  *out = std::strtod(text, nullptr);
  *end = s;
  return 1;
}
