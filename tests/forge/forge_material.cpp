#include "tests/forge/forge_material.h"
#include "tests/forge/forge_hostile.h"

ForgeBytes forge_material(const ForgeMaterial& given, int big_endian) {
  ForgeMaterial m = given;
  forge_hostile_material(&m);  // a hostile copy's numbers, when one is asked for
  // 16-bit values from 56 by kind, the texture name first.
  static const int VALUE_COUNT[9] = {0, 0, 1, 2, 2, 2, 3, 2, 2};
  static const int TRANSFORM_AT[9] = {0, 0, 58, 60, 60, 60, 62, 60, 62};
  ForgeBytes h;
  forge_put_u16(&h, 0, big_endian);
  forge_put_u8(&h, m.kind);
  forge_put_u8(&h, m.byte3);
  forge_put_u32(&h, m.flags, big_endian);
  forge_put_zeros(&h, 16);  // 8..23 (four 32-bit words)
  for (float c : m.color) forge_put_f32(&h, c, big_endian);
  forge_put_zeros(&h, 16);  // 40..55
  if (m.kind < 2 || m.kind > 8) return h;
  forge_put_u16(&h, m.texture_name, big_endian);
  for (int i = 0; i < VALUE_COUNT[m.kind] - 1; i++) forge_put_u16(&h, m.values[i], big_endian);
  if (m.flags & 0x100) {
    forge_put_zeros(&h, (size_t)TRANSFORM_AT[m.kind] - h.size());
    for (float f : m.uv_transform) forge_put_f32(&h, f, big_endian);
  }
  return h;
}
