// The fuzz input opened as a bundle, from a malloc'd copy as bundle_open expects (the bundle
// owns it when the open succeeds; it is freed here when it does not).
#pragma once
#include "data/bundle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline bool fuzz_open_bundle(Bundle* b, const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return false;
  uint8_t* buffer = (uint8_t*)malloc(size ? size : 1);
  if (size) memcpy(buffer, data, size);
  if (bundle_open(b, buffer, (uint32_t)size) == 0) return true;
  free(buffer);
  return false;
}
