// Names inside the game data are compared ignoring ASCII case only, whatever the locale.
#pragma once
#include <cstddef>

static inline int names_ascii_lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// 1 when the two texts are equal ignoring ASCII case.
static inline int names_equal_nocase(const char* a, const char* b) {
  for (;; a++, b++) {
    if (names_ascii_lower((unsigned char)*a) != names_ascii_lower((unsigned char)*b)) return 0;
    if (!*a) return 1;
  }
}

// 1 when the first n characters are equal ignoring ASCII case (both texts hold at least n).
static inline int names_equal_nocase_n(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (names_ascii_lower((unsigned char)a[i]) != names_ascii_lower((unsigned char)b[i])) return 0;
  return 1;
}

// 1 when `text` ends with `suffix` ignoring ASCII case; a text shorter than the suffix never does.
static inline int names_ends_with_nocase(const char* text, const char* suffix) {
  size_t n = 0, k = 0;
  while (text[n]) n++;
  while (suffix[k]) k++;
  return n >= k && names_equal_nocase_n(text + n - k, suffix, k);
}
