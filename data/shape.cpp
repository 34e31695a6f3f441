/*
 * Turns a shape item's header and bulk bytes into flat vertex arrays and triangle lists, one mesh
 * for each record that decodes. shape_decode picks a decoder by byte order; that decoder walks the
 * header's records, cuts their number to what fits, and hands each geometry description to a
 * submesh decoder, which checks the vertex range before it allocates. A submesh that fails leaves
 * its slot zeroed, so the next record reuses it and the list has no gaps. The list owns the arrays
 * until mesh_list_free.
 */
#include "data/shape.h"

#include <cstdlib>
#include <cstring>

#include "data/bundle.h"
#include "data/byte_reader.h"
#include "common/whole_number.h"

namespace {

enum { ITEM_STATIC_SHAPE = 0, ITEM_SKINNED_SHAPE = 17 };

// Arrays the mesh never had are null, which free ignores. Clearing the struct afterwards lets the
// decoders use the same slot for the next record and makes a second call harmless.
void mesh_free(ShapeMesh* m) {
  std::free(m->positions);
  std::free(m->normals);
  std::free(m->texcoords);
  std::free(m->colors);
  std::free(m->bone_indices);
  std::free(m->bone_weights);
  std::free(m->triangles);
  std::memset(m, 0, sizeof *m);
}

// Goes through memcpy because reading the bits through a float pointer would break the aliasing
// rules and could be misaligned.
inline float f32le(const uint8_t* p) {
  uint32_t bits = load_u32le(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

inline float f32be(const uint8_t* p) {
  uint32_t bits = load_u32be(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A vertex's position or texture coordinate from the file, held within +-DATA_DISTANCE_MAX (no
// number is 0), so that the bounds, the cells and the drawing made of it stay numbers.
inline float f32le_distance(const uint8_t* p) { return data_distance(f32le(p)); }
inline float f32be_distance(const uint8_t* p) { return data_distance(f32be(p)); }
// A normal's component, held within -1 .. 1 (no number is 0).
inline float f32be_unit(const uint8_t* p) { return float_within(f32be(p), -1.0f, 1.0f, 0.0f); }

// Rounds up to a multiple of 16: 100 becomes 112, and 112 stays 112.
inline uint64_t align16(uint64_t v) { return (v + 15) & ~15ull; }

// Allocates the arrays a mesh of `n` vertices needs; 0 or -1 (nothing left allocated).
int mesh_alloc(ShapeMesh* m, uint64_t n, int normals, int texcoords, int colors, int skinned) {
  // The mesh must arrive zeroed: arrays that are not asked for are left untouched, and both
  // mesh_free and the decoders' later tests for an array rely on their being null.
  m->vertex_count = (uint32_t)n;
  m->positions = (float*)std::malloc(n * 12);
  if (normals) m->normals = (float*)std::malloc(n * 12);
  if (texcoords) m->texcoords = (float*)std::malloc(n * 8);
  if (colors) m->colors = (float*)std::malloc(n * 16);
  if (skinned) {
    m->bone_indices = (uint8_t*)std::malloc(n * 4);
    m->bone_weights = (float*)std::malloc(n * 16);
  }
  if (!m->positions || (normals && !m->normals) || (texcoords && !m->texcoords) || (colors && !m->colors) ||
      (skinned && (!m->bone_indices || !m->bone_weights))) {
    mesh_free(m);
    return -1;
  }
  return 0;
}

// ---- PS2 form: one strip per submesh, flags per vertex, separate attribute streams ----

enum { PS2_NORMALS = 0x10, PS2_COLORS = 0x40, PS2_TEXCOORDS = 0x100 };

// Decodes one submesh from its 24-byte description `geo`, whose offset and size select the vertex
// bytes in the bulk data. Returns -1 with the mesh still zeroed when the description is unusable
// or memory runs out. A strip that closes no triangle is still a success, with null triangles.
int decode_ps2_submesh(const uint8_t* bulk, uint64_t bulk_len, const uint8_t* geo, int skinned, ShapeMesh* m) {
  uint64_t n = load_u32le(geo + 0);
  uint32_t flags = load_u32le(geo + 8);
  uint64_t offset = load_u32le(geo + 16);
  uint64_t size = load_u32le(geo + 20);
  // The sum is taken in 64 bits, so two large 32-bit values cannot wrap past the length check.
  if (load_u32le(geo + 12) != 0 || bulk_len < offset + size || n == 0) return -1;
  // A skinned vertex has its weight and bones where a static one has its strip flag, so the flag
  // comes from the fourth byte of the normal. Without normals there would be nothing to fill
  // `closes` with.
  if (skinned && !(flags & PS2_NORMALS)) return -1;
  // Streams follow the positions, each starting on a 16-byte boundary.
  uint64_t end = n * 16, normals_at = 0, colors_at = 0, uvs_at = 0;
  // `end` runs along behind the last stream present. With 5 vertices and all three streams,
  // positions take bytes 0-79, normals start at 80 and end at 100, colours start at 112 and end at
  // 132, and texture coordinates start at 144 and end at 164.
  if (flags & PS2_NORMALS) normals_at = align16(end), end = normals_at + n * 4;
  if (flags & PS2_COLORS) colors_at = align16(end), end = colors_at + n * 4;
  if (flags & PS2_TEXCOORDS) uvs_at = align16(end), end = uvs_at + n * 4;
  if (flags & (PS2_NORMALS | PS2_COLORS | PS2_TEXCOORDS)) {
    if (end > size) return -1;
  } else if (!bytes_array_ok(bulk_len, offset, n, 16)) {
    return -1;  // positions alone must still lie inside the item
  }
  if (mesh_alloc(m, n, flags & PS2_NORMALS, flags & PS2_TEXCOORDS, flags & PS2_COLORS, skinned) != 0) return -1;

  const uint8_t* v = bulk + offset;
  uint8_t* closes = (uint8_t*)std::malloc(n);
  if (!closes) {
    mesh_free(m);
    return -1;
  }
  for (uint64_t i = 0; i < n; i++) {
    const uint8_t* p = v + i * 16;
    m->positions[i * 3 + 0] = f32le_distance(p);
    m->positions[i * 3 + 1] = f32le_distance(p + 4);
    m->positions[i * 3 + 2] = f32le_distance(p + 8);
    if (skinned) {
      // The first weight is in 4096ths and the second is the remainder: 1024 gives 0.25 and 0.75.
      // Holding the first at 1 keeps the second from going negative.
      float w = load_u16le(p + 12) / 4096.0f;
      if (w > 1.0f) w = 1.0f;
      float* wt = m->bone_weights + i * 4;
      wt[0] = w, wt[1] = 1.0f - w, wt[2] = 0.0f, wt[3] = 0.0f;
      uint8_t* bi = m->bone_indices + i * 4;
      // The stored bytes are four times the bone index, so 12 means bone 3.
      bi[0] = p[14] / 4, bi[1] = p[15] / 4, bi[2] = 0, bi[3] = 0;
    } else {
      closes[i] = f32le(p + 12) != 0.0f;
    }
  }
  if (m->normals) {
    for (uint64_t i = 0; i < n; i++) {
      const uint8_t* p = v + normals_at + i * 4;
      for (int c = 0; c < 3; c++) m->normals[i * 3 + c] = (int8_t)p[c] / 127.0f;
      if (skinned) closes[i] = p[3] != 0;
    }
  }
  if (m->colors) {
    for (uint64_t i = 0; i < n; i++) {
      const uint8_t* p = v + colors_at + i * 4;
      // 128 is full strength here, so 64 gives 0.5 and larger bytes are held at 1.
      for (int c = 0; c < 4; c++) m->colors[i * 4 + c] = p[c] >= 128 ? 1.0f : p[c] / 128.0f;
    }
  }
  if (m->texcoords) {
    for (uint64_t i = 0; i < n; i++) {
      const uint8_t* p = v + uvs_at + i * 4;
      // Signed fixed point with 12 fraction bits: 2048 gives 0.5, and the range is -8 up to just
      // under 8.
      m->texcoords[i * 2 + 0] = (int16_t)load_u16le(p) / 4096.0f;
      m->texcoords[i * 2 + 1] = (int16_t)load_u16le(p + 2) / 4096.0f;
    }
  }
  // A flagged vertex closes a triangle with the two before it; odd ones flip the winding.
  uint64_t tris = 0;
  // Counted first so the array gets its exact size. The flags of vertices 0 and 1 are ignored, as
  // they have no two vertices before them.
  for (uint64_t j = 2; j < n; j++) tris += closes[j];
  if (tris) {
    m->triangles = (uint32_t*)std::malloc(tris * 12);
    if (!m->triangles) {
      std::free(closes);
      mesh_free(m);
      return -1;
    }
    uint32_t* t = m->triangles;
    for (uint64_t j = 2; j < n; j++) {
      if (!closes[j]) continue;
      uint32_t a = (uint32_t)j - 2, b = (uint32_t)j - 1;
      // Vertex 2 gives 0, 1, 2 and vertex 3 gives 2, 1, 3, so neighbours in the strip face the
      // same way. The parity is that of the vertex's place in the whole submesh, and an unflagged
      // vertex does not restart it.
      if (j & 1) t[0] = b, t[1] = a;
      else t[0] = a, t[1] = b;
      t[2] = (uint32_t)j;
      t += 3;
    }
  }
  m->triangle_count = (uint32_t)tris;
  std::free(closes);
  return 0;
}

// Walks the little-endian records. A header too short for its count gives an empty list and still
// returns 0, and so does a failed allocation of the mesh array.
int decode_ps2(const BundleItem* item, int skinned, ShapeMeshList* list) {
  const uint8_t* hdr = item->header_data;
  uint64_t hlen = hdr ? item->header_length : 0;
  uint64_t count = 0, first = 0, rec_size = skinned ? SHAPE_SKINNED_RECORD : SHAPE_STATIC_RECORD;
  if (skinned && hlen >= 4) {
    count = load_u16le(hdr);
    // Skinned records start after 16 bytes and a table of 4-byte entries: 3 entries put the first
    // record at 28.
    first = 4ull * load_u16le(hdr + 2) + 16;
  } else if (!skinned && hlen >= 4) {
    count = load_u32le(hdr);
    first = 32;
  }
  // Only records that lie inside the header can be read.
  uint64_t fit = first <= hlen ? (hlen - first) / rec_size : 0;
  if (count > fit) count = fit;
  // At least one element is asked for, because calloc of zero may return null and would look like
  // a failure. The zeroing is what mesh_alloc depends on.
  list->meshes = (ShapeMesh*)std::calloc(count ? count : 1, sizeof(ShapeMesh));
  if (!list->meshes) return 0;
  for (uint64_t i = 0; i < count; i++) {
    const uint8_t* rec = hdr + first + i * rec_size;
    // The geometry offset counts from the start of its own record, not from the start of the
    // header.
    uint64_t geo = first + i * rec_size + load_u32le(rec + (skinned ? 68 : 64));
    if (!bytes_range_ok(hlen, geo, 24)) continue;
    ShapeMesh* m = &list->meshes[list->mesh_count];
    if (decode_ps2_submesh(item->bulk_data, item->bulk_data ? item->bulk_length : 0, hdr + geo, skinned, m) != 0)
      continue;
    m->material = load_u16le(rec + (skinned ? 56 : 10));
    list->mesh_count++;
  }
  return 0;
}

// ---- Wii form: interleaved big-endian vertices and display lists ----

enum { WII_FOUR_BONES = 0x04, WII_NORMAL = 0x10, WII_COLOR = 0x40 };

// Byte offsets within one interleaved vertex; the position is at 0 in each layout.
struct WiiLayout {
  uint32_t stride;
  int32_t normal_at, color_at, uv_at;  // -1 when absent
};

// Works out where each attribute lies. A skinned vertex puts its weights and 16-bit bone indices
// after the position: 12 + 4 + 4 = 20 bytes for two bones, 12 + 12 + 8 = 32 for four. A static
// vertex with normal, colour and one coordinate pair has them at 12, 24 and 28, and a stride of
// 36.
WiiLayout wii_layout(int skinned, uint8_t layout, uint8_t texture, uint8_t attrs) {
  WiiLayout l = {0, -1, -1, -1};
  int32_t e = skinned ? ((attrs & WII_FOUR_BONES) ? 32 : 20) : 12;
  if (layout & 1) {
    l.uv_at = e;
    l.normal_at = e + 32;
    l.stride = (uint32_t)e + 44;
    return l;
  }
  if (attrs & WII_NORMAL) l.normal_at = e, e += 12;
  if (attrs & WII_COLOR) l.color_at = e, e += 4;
  // Without bit 0 the coordinates take 16 bytes, of which the decoder reads the first pair.
  if (texture & 3) l.uv_at = e, e += (texture & 1) ? 8 : 16;
  l.stride = (uint32_t)e;
  return l;
}

struct TriBuffer {
  uint32_t* data;
  uint64_t count, capacity;  // in triangles
};

// Grows to twice the need plus 16, so a list of many small primitives does not reallocate for
// each. On failure the old block stays in the buffer, and the caller frees it.
int tri_reserve(TriBuffer* t, uint64_t needed) {
  if (needed <= t->capacity) return 0;
  uint64_t cap = needed * 2 + 16;
  uint32_t* grown = (uint32_t*)std::realloc(t->data, cap * 12);
  if (!grown) return -1;
  t->data = grown;
  t->capacity = cap;
  return 0;
}

// Does no bounds check: tri_reserve must have made room first.
inline void tri_add(TriBuffer* t, uint32_t a, uint32_t b, uint32_t c) {
  uint32_t* p = t->data + t->count * 3;
  p[0] = a, p[1] = b, p[2] = c;
  t->count++;
}

// Walks a display list into triangles of position indices; 0, or -1 when the list is bad.
int walk_display_list(const uint8_t* list, uint64_t size, uint64_t width, uint64_t per_vertex,
                      uint32_t vertex_count, TriBuffer* tris) {
  // Each primitive is a command byte, a 16-bit vertex count and that many vertices of `per_vertex`
  // indices. A zero command ends the list early.
  uint64_t pos = 0;
  while (pos + 3 <= size) {
    uint8_t cmd = list[pos];
    if (cmd == 0) break;
    uint64_t m = load_u16be(list + pos + 1);
    uint64_t vsize = per_vertex * width;
    if (!bytes_array_ok(size, pos + 3, m, vsize)) return -1;
    uint64_t new_tris;
    switch (cmd) {
      // Leftover vertices make no triangle: 10 quad vertices give 4 triangles, and the last two
      // are dropped. These counts must match what the second switch adds.
      case 0x80: new_tris = m / 4 * 2; break;
      case 0x90: new_tris = m / 3; break;
      case 0x98:
      case 0xA0: new_tris = m > 2 ? m - 2 : 0; break;
      default: return -1;
    }
    const uint8_t* v = list + pos + 3;
    // The first index of each vertex is its position index.
    auto idx = [&](uint64_t k) -> uint32_t { return width == 1 ? v[k * vsize] : load_u16be(v + k * vsize); };
    // Every index is checked before a triangle is added, so triangles never point past the vertex
    // arrays.
    for (uint64_t k = 0; k < m; k++)
      if (idx(k) >= vertex_count) return -1;
    if (tri_reserve(tris, tris->count + new_tris) != 0) return -1;
    switch (cmd) {
      case 0x80:
        for (uint64_t q = 0; q + 4 <= m; q += 4) {
          tri_add(tris, idx(q), idx(q + 1), idx(q + 2));
          tri_add(tris, idx(q), idx(q + 2), idx(q + 3));
        }
        break;
      case 0x90:
        for (uint64_t k = 0; k + 3 <= m; k += 3) tri_add(tris, idx(k), idx(k + 1), idx(k + 2));
        break;
      case 0x98:
        for (uint64_t k = 0; k + 2 < m; k++) {
          // Odd strip triangles swap their first two vertices to keep the winding.
          if (k & 1) tri_add(tris, idx(k + 1), idx(k), idx(k + 2));
          else tri_add(tris, idx(k), idx(k + 1), idx(k + 2));
        }
        break;
      case 0xA0:
        for (uint64_t k = 0; k + 2 < m; k++) tri_add(tris, idx(0), idx(k + 1), idx(k + 2));
        break;
    }
    pos += 3 + m * vsize;
  }
  return 0;
}

int decode_wii_submesh(const uint8_t* bulk, uint64_t bulk_len, const uint8_t* dl, const uint8_t* vd, int skinned,
                       ShapeMesh* m) {
  uint64_t count = load_u32be(vd + 0);
  uint32_t stride = load_u32be(vd + 4);
  uint8_t layout = vd[9], texture = vd[10], attrs = vd[11];
  uint64_t offset = load_u32be(vd + 16), size = load_u32be(vd + 20);
  WiiLayout l = wii_layout(skinned, layout, texture, attrs);
  // The stored stride must equal the computed one. Together with the size test, this keeps each
  // attribute read below inside its vertex and each vertex inside the bulk data.
  if (load_u32be(vd + 12) != 0 || l.stride != stride || size != (uint64_t)stride * count ||
      bulk_len < offset + size || count == 0)
    return -1;
  uint64_t list_width = load_u32be(dl + 4) ? 1 : 2;
  uint64_t list_at = load_u32be(dl + 8), list_size = load_u32be(dl + 12), per_vertex = load_u32be(dl + 16);
  // At least one index per vertex is required, since the walk reads the first one as the position.
  if (!bytes_range_ok(bulk_len, list_at, list_size) || per_vertex < 1 || per_vertex > 8) return -1;
  if (mesh_alloc(m, count, l.normal_at >= 0, l.uv_at >= 0, l.color_at >= 0, skinned) != 0) return -1;

  int four = skinned && (attrs & WII_FOUR_BONES);
  for (uint64_t i = 0; i < count; i++) {
    const uint8_t* p = bulk + offset + i * stride;
    for (int c = 0; c < 3; c++) m->positions[i * 3 + c] = f32be_distance(p + 4 * c);
    if (skinned) {
      float* w = m->bone_weights + i * 4;
      uint8_t* b = m->bone_indices + i * 4;
      int bones = four ? 4 : 2;
      const uint8_t* bp = p + (four ? 24 : 16);
      float rest = 1.0f;
      for (int k = 0; k < 4; k++) {
        w[k] = 0.0f;
        b[k] = 0;
      }
      for (int k = 0; k < bones - 1; k++) {
        w[k] = float_within(f32be(p + 12 + 4 * k), 0.0f, 1.0f, 0.0f);  // a share of the vertex, no number none
        rest -= w[k];
      }
      // The last weight is not stored but is what the others leave of 1: 0.5, 0.25 and 0.125 leave
      // 0.125.
      w[bones - 1] = rest;
      for (int k = 0; k < bones; k++) {
        uint16_t bone = load_u16be(bp + 2 * k);
        // Indices are kept as bytes, so a larger bone falls back to 0; a plain cast would turn 300
        // into 44.
        b[k] = bone < 256 ? (uint8_t)bone : 0;
      }
    }
    if (m->normals)
      for (int c = 0; c < 3; c++) m->normals[i * 3 + c] = f32be_unit(p + l.normal_at + 4 * c);
    if (m->colors)
      for (int c = 0; c < 4; c++) m->colors[i * 4 + c] = p[l.color_at + c] / 255.0f;
    if (m->texcoords)
      for (int c = 0; c < 2; c++) m->texcoords[i * 2 + c] = f32be_distance(p + l.uv_at + 4 * c);
  }

  TriBuffer tris = {nullptr, 0, 0};
  if (walk_display_list(bulk + list_at, list_size, list_width, per_vertex, (uint32_t)count, &tris) != 0) {
    std::free(tris.data);
    mesh_free(m);
    return -1;
  }
  // The buffer passes to the mesh as it is, spare capacity included.
  m->triangles = tris.count ? tris.data : nullptr;
  if (!tris.count) std::free(tris.data);
  m->triangle_count = (uint32_t)tris.count;
  return 0;
}

// Unlike the PS2 decoder, it refuses a header under 4 bytes. A descriptor outside the header ends
// the walk, keeping the meshes decoded so far, while a submesh that fails to decode is merely
// skipped.
int decode_wii(const BundleItem* item, int skinned, ShapeMeshList* list) {
  const uint8_t* hdr = item->header_data;
  uint64_t hlen = hdr ? item->header_length : 0;
  if (hlen < 4) return -1;
  uint64_t count, first, rec_size = skinned ? SHAPE_SKINNED_RECORD : SHAPE_STATIC_RECORD;
  if (skinned) {
    count = load_u16be(hdr);
    first = 4ull * load_u16be(hdr + 2) + 16;
  } else {
    count = load_u32be(hdr);
    first = 32;
  }
  uint64_t fit = first <= hlen ? (hlen - first) / rec_size : 0;
  if (count > fit) count = fit;
  list->meshes = (ShapeMesh*)std::calloc(count ? count : 1, sizeof(ShapeMesh));
  if (!list->meshes) return 0;
  const uint8_t* bulk = item->bulk_data;
  uint64_t bulk_len = bulk ? item->bulk_length : 0;
  for (uint64_t i = 0; i < count; i++) {
    uint64_t rec = first + i * rec_size;
    uint64_t dl = rec + load_u32be(hdr + rec + (skinned ? 64 : 60));
    uint64_t vd = rec + load_u32be(hdr + rec + (skinned ? 68 : 64));
    if (!bytes_range_ok(hlen, dl, SHAPE_WII_DL_DESCRIPTOR) || !bytes_range_ok(hlen, vd, SHAPE_WII_VERTEX_DESCRIPTOR))
      break;
    ShapeMesh* m = &list->meshes[list->mesh_count];
    if (decode_wii_submesh(bulk, bulk_len, hdr + dl, hdr + vd, skinned, m) != 0) continue;
    m->material = load_u16be(hdr + rec + (skinned ? 56 : 10));
    list->mesh_count++;
  }
  return 0;
}

}  // namespace

// The list is cleared before the item is checked, so it can be passed to mesh_list_free whatever
// the result. Arrays it already held must be freed beforehand, as their pointers are overwritten.
int shape_decode(const BundleItem* item, ShapeMeshList* list) {
  if (!list) return -1;
  std::memset(list, 0, sizeof *list);
  if (!item || (item->type != ITEM_STATIC_SHAPE && item->type != ITEM_SKINNED_SHAPE)) return -1;
  int skinned = item->type == ITEM_SKINNED_SHAPE;
  if (item->big_endian) return decode_wii(item, skinned, list);
  return decode_ps2(item, skinned, list);
}

// Slots from mesh_count on own nothing, because a failed submesh has already freed its arrays. The
// list struct itself remains the caller's.
void mesh_list_free(ShapeMeshList* list) {
  if (!list) return;
  for (uint32_t i = 0; i < list->mesh_count; i++) mesh_free(&list->meshes[i]);
  std::free(list->meshes);
  std::memset(list, 0, sizeof *list);
}
