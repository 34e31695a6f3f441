/*
 * Builds cloth test data as raw bytes, in two independent halves. forge_cloth_item lays out a
 * fixed header, the extra words, one fixed-size record per piece and then each piece's arrays,
 * filling in counts and offsets as the buffer grows. forge_cloth_shape writes the strips meant to
 * bind to such a cloth, splitting them between a header part and a data part. Both reserve their
 * records first and patch them by offset, because the buffers may reallocate on every append. The
 * adjust fields make a stored count or length disagree with the data really written.
 */
#include "tests/forge/forge_cloth.h"
#include "tests/forge/forge_hostile.h"

#include <cstring>

namespace {

// Overwrites four bytes that must already exist; the buffer doesn't grow. The float's bits are
// copied out with memcpy, so that forge_set_u32 can apply the byte order to them.
void put_at_f32(ForgeBytes* b, size_t at, float v, int big_endian) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  forge_set_u32(b, at, bits, big_endian);
}

// Also overwrites in place: 0x0102 becomes 01 02 in big-endian order and 02 01 in little-endian.
void put_at_u16(ForgeBytes* b, size_t at, uint16_t v, int big_endian) {
  (*b)[at] = (uint8_t)(big_endian ? v >> 8 : v);
  (*b)[at + 1] = (uint8_t)(big_endian ? v : v >> 8);
}

}  // namespace

ForgeBytes forge_cloth_item(const std::vector<ForgeClothPiece>& given, const std::vector<uint32_t>& extra,
                            int big_endian, ForgeClothLayout* layout) {
  // Working on a copy leaves the caller's pieces untouched, and the change comes before any count
  // or offset is taken from them.
  std::vector<ForgeClothPiece> pieces = given;
  forge_hostile_cloth(&pieces);  // a hostile copy's numbers, when one is asked for
  const int be = big_endian;
  // The 76-byte header holds the piece count at 52, the piece array's offset at 56, the extra
  // count at 60 and the extra words' offset at 64. Offsets count from the start of the item, so
  // the extra words start at 76.
  ForgeBytes b(76, 0);
  forge_set_u32(&b, 52, (uint32_t)pieces.size(), be);
  forge_set_u32(&b, 60, (uint32_t)extra.size(), be);
  forge_set_u32(&b, 64, (uint32_t)b.size(), be);
  for (uint32_t w : extra) forge_put_u32(&b, w, be);
  const uint32_t piece_array = (uint32_t)b.size();
  forge_set_u32(&b, 56, piece_array, be);
  // All records are reserved together, 140 bytes each, so that they stay contiguous while the
  // arrays are appended behind them. With two extra words the array starts at 84 and the second
  // record at 224.
  b.resize(b.size() + 140 * pieces.size(), 0);
  ForgeClothLayout lay;
  lay.piece_array = piece_array;
  for (size_t k = 0; k < pieces.size(); k++) {
    const ForgeClothPiece& p = pieces[k];
    const size_t r = piece_array + 140 * k;
    lay.pieces.push_back((uint32_t)r);
    put_at_f32(&b, r + 0, p.gravity, be);
    put_at_f32(&b, r + 28, p.drag, be);
    put_at_f32(&b, r + 32, p.mass, be);
    put_at_f32(&b, r + 36, p.restitution, be);
    put_at_f32(&b, r + 40, p.friction_below, be);
    put_at_f32(&b, r + 44, p.friction_above, be);
    put_at_f32(&b, r + 48, p.friction_speed, be);
    put_at_f32(&b, r + 52, p.max_substep, be);
    put_at_f32(&b, r + 56, p.follow, be);
    put_at_f32(&b, r + 60, p.slow_damping, be);
    put_at_f32(&b, r + 68, p.jump_speed, be);
    put_at_f32(&b, r + 72, p.fade_time, be);
    forge_set_u32(&b, r + 76, p.stretch_passes, be);
    b[r + 80] = p.velocity_flag;
    b[r + 83] = p.attraction_flag;
    b[r + 84] = p.slow_motion_flag;
    put_at_f32(&b, r + 88, p.slow_threshold, be);

    // Each array follows the same pattern: its count and the current end of the buffer go into the
    // record, then its elements are appended. An empty array still gets an offset, the place where
    // the next data begins.
    forge_set_u32(&b, r + 96, (uint32_t)p.anchors.size(), be);
    forge_set_u32(&b, r + 100, (uint32_t)b.size(), be);
    lay.anchors.push_back((uint32_t)b.size());
    for (uint32_t a : p.anchors) forge_put_u32(&b, a, be);

    forge_set_u32(&b, r + 104, (uint32_t)p.springs.size(), be);
    forge_set_u32(&b, r + 108, (uint32_t)b.size(), be);
    lay.springs.push_back((uint32_t)b.size());
    for (const ForgeClothSpring& s : p.springs) {
      forge_put_u32(&b, s.a, be);
      forge_put_u32(&b, s.b, be);
      forge_put_f32(&b, s.rest_length, be);
      forge_put_f32(&b, s.max_length_sq, be);
      forge_put_f32(&b, s.damping, be);
      forge_put_f32(&b, s.stiffness, be);
    }

    forge_set_u32(&b, r + 112, (uint32_t)p.bends.size(), be);
    forge_set_u32(&b, r + 116, (uint32_t)b.size(), be);
    lay.bends.push_back((uint32_t)b.size());
    for (const ForgeClothBend& s : p.bends) {
      forge_put_u32(&b, s.triangles[0], be);
      forge_put_u32(&b, s.triangles[1], be);
      forge_put_u32(&b, s.p, be);
      forge_put_u32(&b, s.q, be);
      forge_put_u32(&b, s.r, be);
      forge_put_u32(&b, s.s, be);
      forge_put_f32(&b, s.rest_angle, be);
      forge_put_f32(&b, s.stiffness, be);
    }

    // The stored count is of triangles, not of vertex numbers: six numbers give 2. A remainder
    // would be written below but not counted.
    forge_set_u32(&b, r + 120, (uint32_t)(p.triangles.size() / 3), be);
    forge_set_u32(&b, r + 124, (uint32_t)b.size(), be);
    lay.triangles.push_back((uint32_t)b.size());
    for (uint32_t t : p.triangles) forge_put_u32(&b, t, be);

    forge_set_u32(&b, r + 128, (uint32_t)p.vertices.size(), be);
    // The first count is the true one. The second is summed as signed, so a negative adjustment
    // can lower it, while the entries written still follow the real size.
    forge_set_u32(&b, r + 132, (uint32_t)((int32_t)p.vertices.size() + p.second_count_adjust), be);
    forge_set_u32(&b, r + 136, (uint32_t)b.size(), be);
    lay.vertices.push_back((uint32_t)b.size());
    // An entry takes 64 bytes in little-endian form: 24 for position and normal, 4 for attraction,
    // 16 for weights, 8 for bones, 4 for influence count, filler and flags, and 8 zeros.
    for (const ForgeClothVertex& v : p.vertices) {
      for (float f : v.position) forge_put_f32(&b, f, be);
      for (float f : v.normal) forge_put_f32(&b, f, be);
      // A big-endian bundle stores 72-byte entries with 8 more bytes after the normal.
      if (be) forge_put_zeros(&b, 8);
      forge_put_f32(&b, v.attraction, be);
      for (float f : v.weights) forge_put_f32(&b, f, be);
      for (uint16_t x : v.bones) forge_put_u16(&b, x, be);
      forge_put_u8(&b, v.influence_count);
      forge_put_u8(&b, 0);
      // The flags are the low byte of a 16-bit field.
      forge_put_u16(&b, v.flags, be);
      forge_put_zeros(&b, 8);
    }
  }
  if (layout) *layout = lay;
  return b;
}

void forge_cloth_shape(const std::vector<ForgeClothStrip>& strips, ForgeBytes* header, ForgeBytes* data) {
  header->assign(32, 0);
  data->clear();
  forge_set_u32(header, 0, (uint32_t)strips.size(), 0);
  const size_t first = header->size();
  // Reserving every 80-byte record now keeps the blocks appended in the loop behind the last one.
  header->resize(first + 80 * strips.size(), 0);
  for (size_t k = 0; k < strips.size(); k++) {
    const ForgeClothStrip& s = strips[k];
    const size_t rec = first + 80 * k;
    const uint32_t v = (uint32_t)s.indices.size();
    put_at_u16(header, rec + 10, s.material, 0);

    // Index list in the data area.
    forge_align(data, 16);
    const uint32_t index_at = (uint32_t)data->size();
    for (uint16_t i : s.indices) forge_put_u16(data, i, 0);

    // Strip data: 16 bytes a vertex, the optional blocks, then the texture coordinates.
    forge_align(data, 16);
    const uint32_t strip_at = (uint32_t)data->size();
    for (uint32_t j = 0; j < v; j++) {
      forge_put_zeros(data, 12);
      // The first 12 bytes of a vertex stay zero; a `fourth` list shorter than the strip is filled
      // up with 0.
      forge_put_f32(data, j < s.fourth.size() ? s.fourth[j] : 0.0f, 0);
    }
    // Each optional block has one word per vertex, padded to 16 bytes; the 0xEE filler stands out
    // from real values. Five vertices give 20 bytes and 12 of padding.
    for (uint32_t flag : {0x10u, 0x40u}) {
      if (!(s.flags & flag)) continue;
      size_t start = data->size();
      for (uint32_t j = 0; j < v; j++) forge_put_u32(data, 0xEEEEEEEEu, 0);
      while ((data->size() - start) % 16) forge_put_u8(data, 0xEE);
    }
    // The list needs two entries per strip vertex, as nothing here checks its length.
    if (s.flags & 0x100)
      for (uint32_t j = 0; j < v; j++) {
        forge_put_u16(data, (uint16_t)s.uv[2 * j], 0);
        forge_put_u16(data, (uint16_t)s.uv[2 * j + 1], 0);
      }
    // Counts everything since strip_at, without the index list. Five vertices with flags 0x110
    // give 80 + 32 + 20 = 132.
    const uint32_t strip_length = (uint32_t)(data->size() - strip_at);

    const size_t index_block = header->size();
    // Block offsets are relative to the record, whereas index_at and strip_at count from the start
    // of the data part. With a single strip the record is at 32 and its index block at 112, so 80
    // is stored; the strip block follows 12 bytes later, at 92.
    forge_set_u32(header, rec + 60, (uint32_t)(index_block - rec), 0);
    forge_put_u32(header, (uint32_t)((int32_t)v + s.index_count_adjust), 0);
    forge_put_u32(header, 0, 0);
    forge_put_u32(header, index_at, 0);
    const size_t strip_block = header->size();
    forge_set_u32(header, rec + 64, (uint32_t)(strip_block - rec), 0);
    forge_put_u32(header, v, 0);
    forge_put_u32(header, 0, 0);
    forge_put_u32(header, s.flags, 0);
    forge_put_u32(header, 0, 0);
    forge_put_u32(header, strip_at, 0);
    forge_put_u32(header, (uint32_t)((int32_t)strip_length + s.strip_length_adjust), 0);
  }
}
