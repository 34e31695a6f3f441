/*
 * Writes shapes as two buffers: a header of fixed-size records with descriptors behind them, and a
 * bulk part with the vertex data. Room for all records is reserved as zeros first; each submesh
 * then appends its descriptors and has their offsets patched into its record. Descriptor offsets
 * count from the record, while data offsets count from the start of the bulk part. Both writers
 * clear their outputs, so a change such as the bounding sphere has to come afterwards.
 */
#include "tests/forge/forge_shape.h"

#include <cstring>

namespace {

void put_record_header(ForgeBytes* h, int skinned, int big_endian, size_t count) {
  if (skinned) {
    // Count, then a word giving the first record at 4 * word + 16.
    forge_put_u16(h, (uint16_t)count, big_endian);
    forge_put_u16(h, 4, big_endian);
    // Four bytes are already written, so 28 zeros bring the first record to 4 * 4 + 16 = 32. The
    // static form gets there too, with 4 + 28.
    forge_put_zeros(h, 4 * 4 + 16 - 4);
  } else {
    forge_put_u32(h, (uint32_t)count, big_endian);
    forge_put_zeros(h, 28);
  }
}

// Overwrites two bytes that must already exist, unlike the forge_put functions, which append.
void set_u16(ForgeBytes* b, size_t at, uint16_t v, int big_endian) {
  (*b)[at] = (uint8_t)(big_endian ? v >> 8 : v);
  (*b)[at + 1] = (uint8_t)(big_endian ? v : v >> 8);
}

}  // namespace

void forge_shape_ps2_set_sphere(ForgeBytes* header, const float centre[3], float radius) {
  // The four floats fill bytes 4 to 19, so a shorter header is grown to hold them.
  if (header->size() < 20) header->resize(20, 0);
  const float values[4] = {centre[0], centre[1], centre[2], radius * radius};
  for (int i = 0; i < 4; i++) {
    uint32_t bits;
    // The setter takes an integer, so the float's bits are copied unchanged. A radius of 3 is
    // stored as 9.0.
    std::memcpy(&bits, &values[i], 4);
    forge_set_u32(header, 4 + 4 * (size_t)i, bits, 0);
  }
}

void forge_shape_ps2(int skinned, const std::vector<ForgePs2Submesh>& submeshes, ForgeBytes* header,
                     ForgeBytes* bulk) {
  header->clear();
  bulk->clear();
  size_t rec_size = skinned ? 88 : 80;
  put_record_header(header, skinned, 0, submeshes.size());
  size_t first = header->size();
  // Reserved before any geometry header is appended, so the records stay side by side.
  header->resize(first + rec_size * submeshes.size(), 0);
  for (size_t i = 0; i < submeshes.size(); i++) {
    const ForgePs2Submesh& s = submeshes[i];
    size_t rec = first + i * rec_size;
    set_u16(header, rec + (skinned ? 56 : 10), s.material, 0);
    // Geometry header: appended after the records, its offset counted from the record.
    size_t geo = header->size();
    // With two static submeshes the records start at 32 and 112 and end at 192. The first geometry
    // header is at 192, offset 160; the second follows 24 bytes later at 216, offset 104.
    forge_set_u32(header, rec + (skinned ? 68 : 64), (uint32_t)(geo - rec), 0);

    forge_align(bulk, 16);
    // Taken after the padding, so the stored offset is aligned and the padding is not part of this
    // submesh's size.
    size_t start = bulk->size();
    for (const ForgePs2Vertex& v : s.vertices) {
      // Each vertex takes 16 bytes in both forms: 12 of position, then either the weight and two
      // bone bytes or the fourth float.
      for (float f : v.pos) forge_put_f32(bulk, f, 0);
      if (skinned) {
        forge_put_u16(bulk, v.weight, 0);
        forge_put_u8(bulk, v.bone_bytes[0]);
        forge_put_u8(bulk, v.bone_bytes[1]);
      } else {
        forge_put_f32(bulk, v.fourth, 0);
      }
    }
    // The streams follow in this fixed order, whatever flags are set, and each starts on a 16-byte
    // boundary.
    if (s.stream_flags & FORGE_PS2_NORMALS) {
      forge_align(bulk, 16);
      for (const ForgePs2Vertex& v : s.vertices) forge_put_bytes(bulk, v.normal, 4);
    }
    if (s.stream_flags & FORGE_PS2_COLORS) {
      forge_align(bulk, 16);
      for (const ForgePs2Vertex& v : s.vertices) forge_put_bytes(bulk, v.color, 4);
    }
    if (s.stream_flags & FORGE_PS2_TEXCOORDS) {
      forge_align(bulk, 16);
      for (const ForgePs2Vertex& v : s.vertices) {
        forge_put_u16(bulk, (uint16_t)v.uv[0], 0);
        forge_put_u16(bulk, (uint16_t)v.uv[1], 0);
      }
    }
    // Padding between streams counts. Three vertices with all three streams give 48 + 12 + 4 + 12
    // + 4 + 12 = 92. A negative adjustment works through unsigned wrap-around: -4 stores 88.
    uint32_t size = (uint32_t)(bulk->size() - start) + (uint32_t)s.size_adjust;
    forge_put_u32(header, (uint32_t)s.vertices.size(), 0);
    forge_put_u32(header, 0, 0);
    forge_put_u32(header, s.stream_flags, 0);
    forge_put_u32(header, s.word12, 0);
    forge_put_u32(header, (uint32_t)start, 0);
    forge_put_u32(header, size, 0);
  }
}

void forge_gx_command(ForgeBytes* list, uint8_t command, const std::vector<uint16_t>& positions, int index8,
                      uint32_t indices_per_vertex) {
  forge_put_u8(list, command);
  forge_put_u16(list, (uint16_t)positions.size(), 1);
  for (uint16_t p : positions) {
    for (uint32_t k = 0; k < indices_per_vertex; k++) {
      // Three vertices with two 16-bit indices each make a command of 1 + 2 + 12 = 15 bytes. With
      // 8-bit indices only the low byte of a position is kept, so positions must stay below 256.
      uint16_t v = k == 0 ? p : 0;
      if (index8) forge_put_u8(list, (uint8_t)v);
      else forge_put_u16(list, v, 1);
    }
  }
}

uint32_t forge_wii_stride(int skinned, uint8_t layout, uint8_t texture, uint8_t attributes) {
  uint32_t e = skinned ? ((attributes & FORGE_WII_FOUR_BONES) ? 32 : 20) : 12;
  // The fixed layout ignores the attribute and texture bits: the normal lies 32 bytes past the
  // texture coordinates and takes 12 more, hence 44.
  if (layout & 1) return e + 44;
  if (attributes & FORGE_WII_NORMAL) e += 12;
  if (attributes & FORGE_WII_COLOR) e += 4;
  // Bit 0 wins when both are set. A static vertex with a normal and texture 1 has a stride of 12 +
  // 12 + 8 = 32.
  if (texture & 3) e += (texture & 1) ? 8 : 16;
  return e;
}

void forge_shape_wii(int skinned, const std::vector<ForgeWiiSubmesh>& submeshes, ForgeBytes* header,
                     ForgeBytes* bulk) {
  header->clear();
  bulk->clear();
  size_t rec_size = skinned ? 88 : 80;
  put_record_header(header, skinned, 1, submeshes.size());
  size_t first = header->size();
  header->resize(first + rec_size * submeshes.size(), 0);
  for (size_t i = 0; i < submeshes.size(); i++) {
    const ForgeWiiSubmesh& s = submeshes[i];
    size_t rec = first + i * rec_size;
    set_u16(header, rec + (skinned ? 56 : 10), s.material, 1);
    uint32_t stride = forge_wii_stride(skinned, s.layout, s.texture, s.attributes);
    int four = skinned && (s.attributes & FORGE_WII_FOUR_BONES);

    // Vertex data, interleaved, each field at its place in the stride.
    forge_align(bulk, 32);
    size_t data_at = bulk->size();
    // Has to match the starting value in forge_wii_stride, or the fields would not lie where the
    // stored stride implies.
    uint32_t e = skinned ? (four ? 32 : 20) : 12;
    for (const ForgeWiiVertex& v : s.vertices) {
      ForgeBytes vb;
      for (float f : v.pos) forge_put_f32(&vb, f, 1);
      if (skinned) {
        if (four) {
          for (int k = 0; k < 3; k++) forge_put_f32(&vb, v.weights[k], 1);
          for (int k = 0; k < 4; k++) forge_put_u16(&vb, v.bones[k], 1);
        } else {
          forge_put_f32(&vb, v.weights[0], 1);
          forge_put_u16(&vb, v.bones[0], 1);
          forge_put_u16(&vb, v.bones[1], 1);
        }
      }
      if (s.layout & 1) {
        forge_put_f32(&vb, v.uv[0], 1);
        forge_put_f32(&vb, v.uv[1], 1);
        // The vertex holds e + 8 bytes here, so 24 zeros follow and the normal starts at e + 32.
        forge_put_zeros(&vb, e + 32 - vb.size());
        for (float f : v.normal) forge_put_f32(&vb, f, 1);
      } else {
        if (s.attributes & FORGE_WII_NORMAL)
          for (float f : v.normal) forge_put_f32(&vb, f, 1);
        if (s.attributes & FORGE_WII_COLOR) forge_put_bytes(&vb, v.color, 4);
        if (s.texture & 3) {
          forge_put_f32(&vb, v.uv[0], 1);
          forge_put_f32(&vb, v.uv[1], 1);
          if (!(s.texture & 1)) forge_put_zeros(&vb, 8);
        }
      }
      forge_put_bytes(bulk, vb.data(), vb.size());
    }
    // Measured before the next alignment, so the padding ahead of the display list is not counted.
    size_t data_size = bulk->size() - data_at;
    forge_align(bulk, 32);
    size_t list_at = bulk->size();
    forge_put_bytes(bulk, s.display_list.data(), s.display_list.size());

    // Display-list descriptor (20 bytes), then the vertex descriptor (24 bytes).
    size_t dl = header->size();
    forge_set_u32(header, rec + (skinned ? 64 : 60), (uint32_t)(dl - rec), 1);
    forge_put_u32(header, 0, 1);
    forge_put_u32(header, s.index8 ? 1 : 0, 1);
    forge_put_u32(header, (uint32_t)list_at, 1);
    forge_put_u32(header, (uint32_t)s.display_list.size(), 1);
    forge_put_u32(header, s.indices_per_vertex, 1);
    size_t vd = header->size();
    forge_set_u32(header, rec + (skinned ? 68 : 64), (uint32_t)(vd - rec), 1);
    forge_put_u32(header, (uint32_t)s.vertices.size(), 1);
    // Only the stored number is adjusted; the vertices above keep their real spacing, so a
    // non-zero adjustment makes the two disagree.
    forge_put_u32(header, stride + (uint32_t)s.stride_adjust, 1);
    forge_put_u8(header, 0);
    forge_put_u8(header, s.layout);
    forge_put_u8(header, s.texture);
    forge_put_u8(header, s.attributes);
    forge_put_u32(header, 0, 1);
    forge_put_u32(header, (uint32_t)data_at, 1);
    forge_put_u32(header, (uint32_t)data_size, 1);
  }
}
