// Fuzz inputs that hold several files (a boot executable and a bundle, a bank's two files, a
// save file and its sidecar): each file but the last is a 32-bit little-endian length followed
// by its bytes, and the last file is the rest. The corpus writer joins, the targets split.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#define FUZZ_MAX_PARTS 4

struct FuzzParts {
  const uint8_t* data[FUZZ_MAX_PARTS];
  size_t size[FUZZ_MAX_PARTS];
};

// Splits an input into `count` parts (at most FUZZ_MAX_PARTS). A length that runs past the
// input takes what is there; missing parts are empty.
inline FuzzParts fuzz_split(const uint8_t* data, size_t size, int count) {
  FuzzParts p = {};
  for (int i = 0; i < count; i++) {
    size_t n = size;
    if (i + 1 < count) {
      uint32_t length = 0;
      size_t head = size < 4 ? size : 4;
      for (size_t k = 0; k < head; k++) length |= (uint32_t)data[k] << (8 * k);
      data += head;
      size -= head;
      n = length < size ? length : size;
    }
    p.data[i] = data;
    p.size[i] = n;
    data += n;
    size -= n;
  }
  return p;
}

inline std::vector<uint8_t> fuzz_join(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i + 1 < parts.size()) {
      uint32_t n = (uint32_t)parts[i].size();
      for (int k = 0; k < 4; k++) out.push_back((uint8_t)(n >> (8 * k)));
    }
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  return out;
}
