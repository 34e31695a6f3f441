/*
 * Flattens an item's skin pieces into one vertex array by walking the pieces twice. The first walk
 * checks the vertex range of each non-empty piece and adds up the counts; the second copies the
 * fields with no further range checks, so it relies on the first having passed for the whole item.
 * Memory is taken only between the two, which is why the failure returns free nothing.
 */
#include "model/skin.h"

#include <cstdlib>
#include <cstring>

#include "common/whole_number.h"
#include "data/bundle.h"
#include "data/byte_reader.h"

namespace {

enum : uint32_t {
  SKIN_AT_PIECE_COUNT = 52,
  SKIN_AT_PIECES = 56,
  PIECE_SIZE = 140,
  PIECE_AT_VERTEX_COUNT = 128,
  PIECE_AT_VERTICES = 136,  // from the start of the item
  VERTEX_SIZE = 64,
  VERTEX_AT_WEIGHTS = 28,
  VERTEX_AT_BONES = 44,
  VERTEX_AT_INFLUENCES = 52,
};

float load_f32(const uint8_t* p) {
  uint32_t bits = load_u32le(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

int skin_read(const BundleItem* item, SkinVertex** out) {
  *out = nullptr;
  if (!item || !item->header_data) return -1;
  const uint8_t* d = item->header_data;
  uint32_t len = item->header_length;
  uint32_t pieces, piece_array;
  if (bytes_u32le(d, len, SKIN_AT_PIECE_COUNT, &pieces) < 0 || bytes_u32le(d, len, SKIN_AT_PIECES, &piece_array) < 0)
    return -1;
  if (!bytes_array_ok(len, piece_array, pieces, PIECE_SIZE)) return -1;
  uint64_t total = 0;
  for (uint32_t i = 0; i < pieces; i++) {
    const uint8_t* piece = d + piece_array + (uint64_t)PIECE_SIZE * i;
    uint32_t n = load_u32le(piece + PIECE_AT_VERTEX_COUNT);
    if (n == 0) continue;
    if (!bytes_array_ok(len, load_u32le(piece + PIECE_AT_VERTICES), n, VERTEX_SIZE)) return -1;
    total += n;
    // Pieces may point at the same bytes, so the item's length does not bound the sum; stopping
    // here keeps the total within an int and the allocation small.
    if (total > SKIN_MAX_VERTICES) return -1;
  }
  SkinVertex* verts = (SkinVertex*)calloc(total ? total : 1, sizeof(SkinVertex));
  if (!verts) return -1;
  SkinVertex* v = verts;
  for (uint32_t i = 0; i < pieces; i++) {
    const uint8_t* piece = d + piece_array + (uint64_t)PIECE_SIZE * i;
    uint32_t n = load_u32le(piece + PIECE_AT_VERTEX_COUNT);
    const uint8_t* src = d + load_u32le(piece + PIECE_AT_VERTICES);
    for (uint32_t k = 0; k < n; k++, v++, src += VERTEX_SIZE) {
      for (int a = 0; a < 3; a++) v->position[a] = load_f32(src + 4 * a);
      for (int j = 0; j < 4; j++) {
        // A weight is a share of the vertex, 0..1; no number is no share.
        v->weights[j] = float_within(load_f32(src + VERTEX_AT_WEIGHTS + 4 * j), 0.0f, 1.0f, 0.0f);
        v->bones[j] = load_u16le(src + VERTEX_AT_BONES + 2 * j);
      }
      uint8_t influences = src[VERTEX_AT_INFLUENCES];
      // Only the count is capped: a stored 7 reads as 4, while all four weights and bones are
      // copied even for a count of 1.
      v->influence_count = influences <= 3 ? influences : 4;
    }
  }
  *out = verts;
  return (int)total;
}
