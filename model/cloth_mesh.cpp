// Cloth lookups and mesh binding; see cloth_mesh.h.
#include "model/cloth_mesh.h"

#include <cstdlib>
#include <cstring>

#include "data/byte_reader.h"

namespace {

// Ties points and drawable strip vertices to cloth particles. The two lookups compare points with
// rest positions: one scans for the nearest particle, the other looks for a matching triangle and
// falls back on the first. Binding follows offsets in the shape's header area, checks each range
// before loading from it, and only then allocates the output arrays. It turns piece-local 16-bit
// indices into global particle numbers and the strip into separate triangles. A bound record
// belongs to the caller, who releases it with cloth_mesh_free.
enum : uint32_t {
  SHAPE_RECORDS_AT = 32,
  SHAPE_RECORD_SIZE = 80,
  RECORD_AT_MATERIAL = 10,
  RECORD_AT_INDEX_BLOCK = 60,
  RECORD_AT_STRIP_BLOCK = 64,
  INDEX_BLOCK_SIZE = 12,
  INDEX_AT_LIST = 8,
  STRIP_BLOCK_SIZE = 24,
  STRIP_AT_FLAGS = 8,
  STRIP_AT_DATA = 16,
  STRIP_AT_LENGTH = 20,
  STRIP_VERTEX_SIZE = 16,
  FLAG_TEXCOORDS = 0x100,
  FLAG_BLOCK_A = 0x10,
  FLAG_BLOCK_B = 0x40,
};

// Compared with squared distances, so 0.00000001 allows points to lie 0.0001 apart.
const float MATCH_DISTANCE_SQ = 0.00000001f;

float distance_sq(const float* p, const Vec3* q) {
  float dx = p[0] - q->x, dy = p[1] - q->y, dz = p[2] - q->z;
  return dx * dx + dy * dy + dz * dz;
}

uint64_t padded16(uint64_t n) { return (n + 15) & ~(uint64_t)15; }

}  // namespace

int cloth_nearest_vertex(const ClothObject* cloth, const Vec3* point) {
  if (!cloth || !point || cloth->particle_count <= 0) return -1;
  int best = 0;
  float best_d = distance_sq(cloth->rest_positions, point);
  for (int i = 1; i < cloth->particle_count; i++) {
    float d = distance_sq(cloth->rest_positions + 3 * i, point);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

int cloth_find_triangle(const ClothObject* cloth, const Vec3 points[3], int32_t out[3]) {
  if (!cloth || !points || !out) return 0;
  for (int t = 0; t < cloth->triangle_count; t++) {
    const uint32_t* corners = cloth->triangles + 3 * t;
    // Marks corners already claimed, so two coinciding points cannot share one. With corners 7, 9,
    // 4 lying at points 2, 0, 1, the result is 9, 4, 7.
    int used[3] = {0, 0, 0};
    int32_t match[3];
    int matched = 0;
    for (int p = 0; p < 3; p++) {
      for (int c = 0; c < 3; c++) {
        // The negated <= makes a not-a-number distance count as no match.
        if (used[c] || !(distance_sq(cloth->rest_positions + 3 * corners[c], &points[p]) <= MATCH_DISTANCE_SQ)) continue;
        used[c] = 1;
        match[p] = (int32_t)corners[c];
        matched++;
        break;
      }
      if (matched != p + 1) break;
    }
    if (matched == 3) {
      std::memcpy(out, match, sizeof match);
      return 1;
    }
  }
  // Two points may get the same particle here, and each gets -1 when the cloth has no particles.
  for (int p = 0; p < 3; p++) out[p] = cloth_nearest_vertex(cloth, &points[p]);
  return 0;
}

int shape_piece_count(const uint8_t* header, uint32_t header_length) {
  if (!header || header_length < SHAPE_RECORDS_AT) return -1;
  uint32_t n = load_u32le(header);
  // The records must fit in the header area: 3 pieces need 32 + 3 * 80 = 272 bytes.
  if (n > CLOTH_SHAPE_MAX_PIECES || !bytes_array_ok(header_length, SHAPE_RECORDS_AT, n, SHAPE_RECORD_SIZE)) return -1;
  return (int)n;
}

int cloth_mesh_bind(const ClothObject* cloth, int piece, const uint8_t* header, uint32_t header_length,
                    const uint8_t* data, uint32_t data_length, ClothMesh* out) {
  if (!out) return -1;
  std::memset(out, 0, sizeof *out);
  if (piece < 0 || !cloth || !data) return -1;
  int pieces = shape_piece_count(header, header_length);
  // A refused header gives pieces = -1, which piece 0 already exceeds, so a null header is stopped
  // here before it is read.
  if (piece >= pieces || piece >= cloth->piece_count) return -1;
  const ClothPiece* cp = &cloth->pieces[piece];

  // Block offsets count from the piece's own record, not from the start of the header. The 64-bit
  // sums keep a large offset from wrapping back into range.
  const uint64_t rec = SHAPE_RECORDS_AT + (uint64_t)SHAPE_RECORD_SIZE * (uint64_t)piece;
  const uint64_t index_block = rec + load_u32le(header + rec + RECORD_AT_INDEX_BLOCK);
  const uint64_t strip_block = rec + load_u32le(header + rec + RECORD_AT_STRIP_BLOCK);
  if (!bytes_range_ok(header_length, index_block, INDEX_BLOCK_SIZE) ||
      !bytes_range_ok(header_length, strip_block, STRIP_BLOCK_SIZE))
    return -1;
  const uint32_t v = load_u32le(header + strip_block);
  if (v < 1 || v > CLOTH_SHAPE_MAX_VERTICES || load_u32le(header + index_block) != v) return -1;
  const uint32_t index_list = load_u32le(header + index_block + INDEX_AT_LIST);
  if (!bytes_array_ok(data_length, index_list, v, 2)) return -1;
  const uint32_t flags = load_u32le(header + strip_block + STRIP_AT_FLAGS);
  const uint32_t strip_at = load_u32le(header + strip_block + STRIP_AT_DATA);
  const uint32_t strip_length = load_u32le(header + strip_block + STRIP_AT_LENGTH);
  if (strip_length < (uint64_t)STRIP_VERTEX_SIZE * v || !bytes_range_ok(data_length, strip_at, strip_length)) return -1;
  uint64_t uv_at = 0;
  if (flags & FLAG_TEXCOORDS) {
    // Texture coordinates follow the 16-byte vertices and the optional padded blocks. With 5
    // vertices and both blocks they start at 80 + 32 + 32 = 144, and the strip needs 164 bytes.
    uv_at = (uint64_t)STRIP_VERTEX_SIZE * v;
    if (flags & FLAG_BLOCK_A) uv_at += padded16(4ull * v);
    if (flags & FLAG_BLOCK_B) uv_at += padded16(4ull * v);
    if (uv_at + 4ull * v > strip_length) return -1;
  }

  out->material = load_u16le(header + rec + RECORD_AT_MATERIAL);
  out->vertex_count = v;
  out->vertex_map = (uint32_t*)std::calloc(v, sizeof(uint32_t));
  // A vertex closes at most one triangle, so room for v triangles is enough.
  out->triangles = (uint32_t*)std::calloc(3 * (size_t)v, sizeof(uint32_t));
  if (flags & FLAG_TEXCOORDS) out->texcoords = (float*)std::calloc(2 * (size_t)v, sizeof(float));
  if (!out->vertex_map || !out->triangles || ((flags & FLAG_TEXCOORDS) && !out->texcoords)) {
    cloth_mesh_free(out);
    return -1;
  }
  for (uint32_t j = 0; j < v; j++) {
    uint32_t index = load_u16le(data + index_list + 2 * (uint64_t)j);
    // Keeps the vertex inside its own piece: with first particle 100 and 40 particles, index 39
    // becomes 139, while 40 refuses the whole binding.
    if (index >= (uint32_t)cp->particle_count) {
      cloth_mesh_free(out);
      return -1;
    }
    out->vertex_map[j] = index + (uint32_t)cp->first_particle;
  }
  const uint8_t* strip = data + strip_at;
  if (out->texcoords)
    for (uint32_t j = 0; j < v; j++) {
      const uint8_t* t = strip + uv_at + 4 * (uint64_t)j;
      // Signed fixed point with 4096 to the unit: 2048 gives 0.5 and 0xF000 gives -1.0.
      out->texcoords[2 * j] = (float)(int16_t)load_u16le(t) / 4096.0f;
      out->texcoords[2 * j + 1] = (float)(int16_t)load_u16le(t + 2) / 4096.0f;
    }
  // A non-zero (or not-a-number) fourth word closes a triangle; the winding alternates.
  for (uint32_t j = 2; j < v; j++) {
    uint32_t bits = load_u32le(strip + (uint64_t)STRIP_VERTEX_SIZE * j + 12);
    float fourth;
    std::memcpy(&fourth, &bits, 4);
    if (fourth == 0.0f) continue;
    uint32_t* t = out->triangles + 3 * (size_t)out->triangle_count++;
    // Vertices 0 to 3 give 0, 1, 2 and then 2, 1, 3, which keeps both triangles facing the same
    // way. The parity is that of j, so a skipped triangle does not shift it.
    t[0] = (j % 2 == 0) ? j - 2 : j - 1;
    t[1] = (j % 2 == 0) ? j - 1 : j - 2;
    t[2] = j;
  }
  return 0;
}

void cloth_mesh_free(ClothMesh* mesh) {
  if (!mesh) return;
  std::free(mesh->vertex_map);
  std::free(mesh->texcoords);
  std::free(mesh->triangles);
  // Leaves null pointers and zero counts, so a second call has nothing to free.
  std::memset(mesh, 0, sizeof *mesh);
}
