// Material items (type 6): kind, clamp byte, flag word, colour, texture name, the kind's
// 16-bit values and, with flag bit 8, the texture-coordinate transform.
#pragma once
#include "tests/forge/forge_io.h"

#include <cstdint>

struct ForgeMaterial {
  uint8_t kind;          // 0..8
  uint8_t byte3;         // must be 0 for clamped texturing
  uint32_t flags;        // bit 0 two-sided, bits 2, 3, 8 clamping, bit 8 transform, bits 20-21 alpha mode
  float color[4];
  uint16_t texture_name; // kinds 2 and up
  uint16_t values[2];    // the 16-bit values after the texture name: none for kind 2, two for kind 6,
                         // else one (at 58)
  float uv_transform[4]; // written when flag bit 8 is set and the kind is 2 to 8
};

// The material's header part in the bundle's byte order.
ForgeBytes forge_material(const ForgeMaterial& m, int big_endian);
