// Two texts written one after the other into a buffer, as snprintf(out, size, "%s%s", a, b)
// writes them (cut to size - 1 characters, always ended when size > 0; a null text reads as
// "(null)"), without the cost of parsing a format. Property lookups that try a name under
// several prefixes build their names this way many times a step.
#pragma once
#include <cstddef>
#include <cstring>
#include <initializer_list>

inline void text_join(char* out, size_t size, const char* a, const char* b) {
  if (size == 0) return;
  size_t at = 0;
  for (const char* part : {a, b}) {
    if (!part) part = "(null)";
    const size_t length = std::strlen(part);
    const size_t room = size - 1 - at;
    const size_t n = length < room ? length : room;
    std::memcpy(out + at, part, n);
    at += n;
  }
  out[at] = '\0';
}
