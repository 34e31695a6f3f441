/*
 * Answers small questions about a material by reading fields straight from its item's bytes in the
 * bundle. The queries start at find_material, which settles existence and length once, so later
 * reads need no further check except for the texture-coordinate transform, whose place depends on
 * the material's kind. Byte 2 holds the kind and the word at 4 the flags. Nothing is cached or
 * changed, so the queries may run in any order.
 */
#include "data/material.h"

#include <cstring>

#include "data/bundle.h"
#include "data/byte_reader.h"
#include "common/whole_number.h"

namespace {

// min_length is the end of the last byte the caller goes on to read: 58 for a 16-bit value at 56,
// 40 for four floats from 24. A query that reads further must raise it.
const BundleItem* find_material(const Bundle* bundle, uint32_t name, uint32_t min_length) {
  if (!bundle) return nullptr;
  const BundleItem* m = bundle_find_item(bundle, name, BUNDLE_MATERIAL);
  if (!m || !m->header_data || m->header_length < min_length) return nullptr;
  return m;
}

// The bits are copied because the fields may lie at offsets such as 58, which are not multiples of
// four.
inline float f32le(const uint8_t* p) {
  uint32_t bits = load_u32le(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A colour channel within 0..1; no number reads as the white of a missing material.
inline float channel(float v) { return float_within(v, 0.0f, 1.0f, 1.0f); }

// Where the texture-coordinate transform sits for each kind; 0 for kinds without one.
uint32_t uv_transform_offset(uint8_t kind) {
  static const uint8_t OFFSETS[9] = {0, 0, 58, 60, 60, 60, 62, 60, 62};
  return kind < 9 ? OFFSETS[kind] : 0;
}

uint32_t kind_value(const Bundle* bundle, uint32_t name, uint8_t kind) {
  const BundleItem* m = find_material(bundle, name, 60);
  if (!m || m->header_data[2] != kind) return 0;
  return load_u16le(m->header_data + 58);
}

}  // namespace

uint32_t mat_texture_name(const Bundle* bundle, uint32_t name) {
  const BundleItem* m = find_material(bundle, name, 58);
  if (!m) return bundle && bundle_find_item(bundle, name, BUNDLE_TEXTURE) ? name : 0;
  uint8_t kind = m->header_data[2];
  if (kind <= 1) return 0;
  return load_u16le(m->header_data + 56);
}

int mat_color(const Bundle* bundle, uint32_t name, float out_rgba[4]) {
  const BundleItem* m = find_material(bundle, name, 40);
  if (!m) {
    for (int i = 0; i < 4; i++) out_rgba[i] = 1.0f;
    return 0;
  }
  for (int i = 0; i < 4; i++) out_rgba[i] = channel(f32le(m->header_data + 24 + 4 * i));
  return 1;
}

uint32_t mat_kind5_value(const Bundle* bundle, uint32_t name) { return kind_value(bundle, name, 5); }

uint32_t mat_kind8_value(const Bundle* bundle, uint32_t name) { return kind_value(bundle, name, 8); }

uint32_t mat_flags(const Bundle* bundle, uint32_t name) {
  const BundleItem* m = find_material(bundle, name, 6);
  return m ? load_u16le(m->header_data + 4) : 0;
}

int mat_is_alpha_tested(const Bundle* bundle, uint32_t name) {
  const BundleItem* m = find_material(bundle, name, 8);
  if (!m || m->header_data[2] != 2) return 0;
  uint32_t flags = load_u32le(m->header_data + 4);
  return ((flags >> 20) & 3) == 1;
}

int mat_flag10_clear(const Bundle* bundle, uint32_t name) {
  const BundleItem* m = find_material(bundle, name, 8);
  // A missing material answers 0 just as a set bit does, so 0 does not prove that the bit is set.
  return m && !(load_u32le(m->header_data + 4) & (1u << 20));
}

int mat_texture_clamps(const Bundle* bundle, uint32_t name) {
  const BundleItem* m = find_material(bundle, name, 8);
  if (!m || m->header_data[2] != 2 || m->header_data[3] != 0) return 0;
  uint32_t flags = load_u32le(m->header_data + 4);
  // One set bit among 2, 3 and 8 is enough to answer 0.
  return (flags & ((1u << 2) | (1u << 3) | (1u << 8))) == 0;
}

int mat_uv_transform(const Bundle* bundle, uint32_t name, float out[4]) {
  const BundleItem* m = find_material(bundle, name, 6);
  if (!m || !(load_u16le(m->header_data + 4) & MAT_FLAG_UV_TRANSFORM)) return 0;
  uint32_t at = uv_transform_offset(m->header_data[2]);
  // The lookup above vouched for 6 bytes, so the four floats need their own length test: kind 2
  // starts at 58 and needs 74 bytes.
  if (at == 0 || m->header_length < (uint64_t)at + 16) return 0;
  // Offsets (u, v) then sizes (u, v), in texture widths; no number reads as the whole
  // texture from its corner, which is drawn uncropped.
  for (int i = 0; i < 4; i++)
    out[i] = float_within(f32le(m->header_data + at + 4 * i), -MAT_UV_MAX, MAT_UV_MAX, i < 2 ? 0.0f : 1.0f);
  return 1;
}
