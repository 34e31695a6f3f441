// Merged static geometry; see static_batch.h.
#include "render/static_batch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/material.h"
#include "render/render_scene.h"
#include "render/renderer.h"
#include "common/whole_number.h"

static_assert(sizeof(StaticItemSeen) == sizeof(void*) + sizeof(Mat4) + 6 * sizeof(int32_t),
              "what was seen of an item is compared bytewise and must hold no padding");

namespace {

const float OPAQUE_ALPHA = 0.98f;  // the alpha below which the renderer blends a submesh

// 1 when a submesh's geometry can be read: triangles of sound indices, unskinned positions.
int mergeable_geometry(const ShapeMesh* sm) {
  if (sm->triangle_count == 0 || !sm->triangles || !sm->positions || sm->bone_indices) return 0;
  for (uint64_t k = 0; k < (uint64_t)sm->triangle_count * 3; k++)
    if (sm->triangles[k] >= sm->vertex_count) return 0;
  return 1;
}

// 1 when a submesh may be drawn from a batch: opaque and not blended, with sound indices.
int mergeable_submesh(const Bundle* bundle, const ShapeMesh* sm) {
  if (!mergeable_geometry(sm)) return 0;
  if (sm->blend_class != 0 || mat_is_alpha_tested(bundle, sm->material)) return 0;
  float rgba[4];
  mat_color(bundle, sm->material, rgba);
  return rgba[3] < OPAQUE_ALPHA ? 0 : 1;
}

// 1 when the submesh is drawn blended where it stands in the list: blended (alpha-tested, a
// blending class, or a material alpha below opaque) and not held back until after ambient
// occlusion (which holds back the translucent ones while it is on). Such a submesh gives another
// picture when opaque geometry after it in the list is drawn before it.
int blends_in_place(const Bundle* bundle, const ShapeMesh* sm, int occlusion) {
  if (sm->triangle_count == 0) return 0;
  float rgba[4];
  mat_color(bundle, sm->material, rgba);
  const int low = rgba[3] < OPAQUE_ALPHA;
  const int blended = sm->blend_class != 0 || mat_is_alpha_tested(bundle, sm->material) || low;
  const int held_back = occlusion && (sm->blend_class == 1 || (sm->blend_class == 0 && low));
  return blended && !held_back;
}

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001B3ull; }

uint64_t mesh_signature(const ShapeMeshList* list) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint32_t s = 0; s < list->mesh_count; s++) {
    const ShapeMesh* sm = &list->meshes[s];
    h = mix(h, (uintptr_t)sm->positions);
    h = mix(h, (uintptr_t)sm->normals);
    h = mix(h, (uintptr_t)sm->texcoords);
    h = mix(h, (uintptr_t)sm->colors);
    h = mix(h, (uintptr_t)sm->triangles);
    h = mix(h, ((uint64_t)sm->vertex_count << 32) | sm->triangle_count);
    h = mix(h, ((uint64_t)(uint32_t)sm->revision << 32) | (uint32_t)sm->blend_class);
    h = mix(h, sm->material);
  }
  return mix(h, list->first_mesh);
}

StaticItemSeen seen_of(const InstanceTable* t, const DrawItem* item) {
  StaticItemSeen s;
  std::memset(&s, 0, sizeof s);
  s.mesh = item->mesh;
  s.instance = item->instance;
  s.node = item->node;
  s.skin = item->skin;
  s.matrix = item->matrix;
  if (item->instance >= 0 && item->instance < t->instance_count) {
    const ModelInstance* inst = &t->instances[item->instance];
    s.hidden = inst->hidden;
    s.posed_every_frame = inst->posed_every_frame;
    s.ambient_override = inst->ambient_override;
  }
  return s;
}

// One submesh of one item bound for a batch, with the batch's key.
struct Piece {
  uint32_t segment;
  const Bundle* bundle;
  uint32_t material;
  uint32_t layout;  // 1 normals, 2 texture coordinates, 4 colours
  int32_t cell_x, cell_y;
  uint32_t item;
  uint32_t submesh;
};

// Batches by segment and material state; inside one, the items area by area, row by row, so
// that the items a view sees lie mostly next to each other in the index list and are drawn as
// few ranges.
int piece_before(const Piece& a, const Piece& b) {
  if (a.segment != b.segment) return a.segment < b.segment;
  if (a.bundle != b.bundle) return (uintptr_t)a.bundle < (uintptr_t)b.bundle;
  if (a.material != b.material) return a.material < b.material;
  if (a.layout != b.layout) return a.layout < b.layout;
  if (a.cell_y != b.cell_y) return a.cell_y < b.cell_y;
  if (a.cell_x != b.cell_x) return a.cell_x < b.cell_x;
  return a.item < b.item;
}

// The batch key of submesh k of draw item i.
Piece piece_of(const InstanceTable* t, const StaticBatches* sb, uint32_t i, uint32_t k) {
  const DrawItem* item = &t->draw_items[i];
  const SceneMesh* mesh = &t->meshes[item->mesh];
  const ShapeMesh* sm = &mesh->list.meshes[k];
  Piece p;
  p.segment = sb->segment[i];
  p.bundle = mesh->bundle;
  p.material = sm->material;
  p.layout = (sm->normals ? 1u : 0u) | (sm->texcoords ? 2u : 0u) | (sm->colors ? 4u : 0u);
  p.cell_x = whole_number(std::floor(item->matrix.m[12] / (float)STATIC_BATCH_CELL));
  p.cell_y = whole_number(std::floor(item->matrix.m[13] / (float)STATIC_BATCH_CELL));
  p.item = i;
  p.submesh = k;
  return p;
}

int same_batch(const Piece& a, const Piece& b) {
  return a.segment == b.segment && a.bundle == b.bundle && a.material == b.material && a.layout == b.layout;
}

// The run of `first_index` .. `end_index`, the triangles of one item.
StaticCell make_cell(uint64_t first_index, uint64_t end_index, uint32_t item) {
  StaticCell c;
  c.first_index = (uint32_t)first_index;
  c.index_count = (uint32_t)(end_index - first_index);
  c.item = (int32_t)item;
  return c;
}

void free_batch(StaticBatch* b) {
  render_free_buffer_set(&b->buffers);
  std::free(b->shape.positions);
  std::free(b->shape.normals);
  std::free(b->shape.texcoords);
  std::free(b->shape.colors);
  std::free(b->shape.triangles);
}

void free_batches(StaticBatches* sb) {
  for (uint32_t i = 0; i < sb->batch_count; i++) free_batch(&sb->batches[i]);
  std::free(sb->batches);
  sb->batches = nullptr;
  sb->batch_count = 0;
  std::free(sb->cells);
  sb->cells = nullptr;
  sb->cell_count = 0;
  std::free(sb->ranges);
  sb->ranges = nullptr;
}

template <typename T>
int grow_to(T** array, uint32_t old_count, uint32_t count) {
  T* grown = (T*)std::realloc(*array, sizeof(T) * (count ? count : 1));
  if (!grown) return -1;
  if (count > old_count) std::memset(grown + old_count, 0, sizeof(T) * (count - old_count));
  *array = grown;
  return 0;
}

// Fills batch `b` with the pieces [first, end): positions and normals to world space, the
// other arrays copied, the indices shifted; each run of pieces of one item becomes a run,
// appended to `cells`. 0, or -1 when out of memory.
int fill_batch(StaticBatch* b, const InstanceTable* t, const Piece* first, const Piece* end,
               std::vector<StaticCell>* cells) {
  uint64_t vertices = 0, triangles = 0;
  for (const Piece* p = first; p < end; p++) {
    const ShapeMesh* sm = &t->meshes[t->draw_items[p->item].mesh].list.meshes[p->submesh];
    vertices += sm->vertex_count;
    triangles += sm->triangle_count;
  }
  ShapeMesh* out = &b->shape;
  std::memset(b, 0, sizeof *b);
  out->material = first->material;
  out->vertex_count = (uint32_t)vertices;
  out->triangle_count = (uint32_t)triangles;
  out->positions = (float*)std::malloc(sizeof(float) * 3 * (vertices ? vertices : 1));
  out->triangles = (uint32_t*)std::malloc(sizeof(uint32_t) * 3 * (triangles ? triangles : 1));
  if (first->layout & 1) out->normals = (float*)std::malloc(sizeof(float) * 3 * (vertices ? vertices : 1));
  if (first->layout & 2) out->texcoords = (float*)std::malloc(sizeof(float) * 2 * (vertices ? vertices : 1));
  if (first->layout & 4) out->colors = (float*)std::malloc(sizeof(float) * 4 * (vertices ? vertices : 1));
  if (!out->positions || !out->triangles || ((first->layout & 1) && !out->normals) ||
      ((first->layout & 2) && !out->texcoords) || ((first->layout & 4) && !out->colors))
    return -1;
  b->first_cell = (uint32_t)cells->size();
  b->segment = first->segment;
  uint32_t v_at = 0;
  uint64_t t_at = 0, cell_at = 0;
  for (const Piece* p = first; p < end; p++) {
    if (p > first && p->item != p[-1].item) {
      cells->push_back(make_cell(cell_at, t_at, p[-1].item));
      cell_at = t_at;
    }
    const DrawItem* item = &t->draw_items[p->item];
    const ShapeMesh* sm = &t->meshes[item->mesh].list.meshes[p->submesh];
    const float* m = item->matrix.m;
    // Normals go through the inverse transpose (the cofactors, with the determinant's sign),
    // as the fixed pipeline transforms them.
    // c[3 * r + k]: the cofactor at row r, column k of the upper 3 x 3 (column-major in m).
    float c[9] = {m[5] * m[10] - m[9] * m[6], m[9] * m[2] - m[1] * m[10], m[1] * m[6] - m[5] * m[2],
                  m[8] * m[6] - m[4] * m[10], m[0] * m[10] - m[8] * m[2], m[4] * m[2] - m[0] * m[6],
                  m[4] * m[9] - m[8] * m[5], m[8] * m[1] - m[0] * m[9], m[0] * m[5] - m[4] * m[1]};
    float det = m[0] * c[0] + m[4] * c[1] + m[8] * c[2];
    float sign = det < 0.0f ? -1.0f : 1.0f;
    for (uint32_t v = 0; v < sm->vertex_count; v++) {
      const float* q = sm->positions + 3 * (size_t)v;
      float* o = out->positions + 3 * (size_t)(v_at + v);
      for (int r = 0; r < 3; r++) o[r] = m[r] * q[0] + m[4 + r] * q[1] + m[8 + r] * q[2] + m[12 + r];
      if (out->normals) {
        const float* n = sm->normals + 3 * (size_t)v;
        float* on = out->normals + 3 * (size_t)(v_at + v);
        for (int r = 0; r < 3; r++) on[r] = sign * (c[3 * r] * n[0] + c[3 * r + 1] * n[1] + c[3 * r + 2] * n[2]);
        float len = std::sqrt(on[0] * on[0] + on[1] * on[1] + on[2] * on[2]);
        if (len > 0.0f)
          for (int r = 0; r < 3; r++) on[r] /= len;
      }
    }
    if (out->texcoords)
      std::memcpy(out->texcoords + 2 * (size_t)v_at, sm->texcoords, sizeof(float) * 2 * sm->vertex_count);
    if (out->colors) std::memcpy(out->colors + 4 * (size_t)v_at, sm->colors, sizeof(float) * 4 * sm->vertex_count);
    for (uint64_t k = 0; k < (uint64_t)sm->triangle_count * 3; k++) out->triangles[t_at + k] = sm->triangles[k] + v_at;
    v_at += sm->vertex_count;
    t_at += (uint64_t)sm->triangle_count * 3;
  }
  cells->push_back(make_cell(cell_at, t_at, end[-1].item));
  b->cell_count = (uint32_t)cells->size() - b->first_cell;
  b->mesh.list.meshes = out;
  b->mesh.list.mesh_count = 1;
  b->mesh.bundle = first->bundle;
  return 0;
}

// ---- faces in contact ----
//
// Faces of two draws that lie in one plane and touch or overlap meet at one depth, where the
// depth test keeps whichever is drawn first. A segment's batches are drawn in their own order
// and before its items left one by one, so where two such draws would come in another order
// than the list's, both items are left to be drawn one by one, in list order.

// Off each other's plane, and between the faces' boxes: less than one step of the 24-bit depth
// buffer at 650 units from the camera.
const float CONTACT_DISTANCE = 0.05f;
const float CONTACT_PARALLEL = 0.9999f;  // |cosine| of the angle between the two normals
const float CONTACT_CELL = 16.0f;        // side of the grid cells the faces are sorted into
const int64_t CONTACT_MAX_CELLS = 4096;  // a larger face is compared with every face instead
// Face comparisons at most: past them (faces piled up in one place, hostile data) every item of
// the draw list is drawn one by one, which is the list order's picture.
const uint64_t CONTACT_MAX_COMPARISONS = 1ull << 26;

// One submesh of one item, drawn within its segment.
struct ContactDraw {
  uint32_t item;
  uint32_t segment;
  uint32_t rank;      // its place in its item's drawing order
  uint8_t mergeable;  // a batch holds it while its item is merged
  uint8_t two_sided;  // its back faces are drawn too
  Piece piece;        // its batch key
};

struct ContactFace {
  float v[9];      // the corners in world space
  float n[3];      // the unit normal
  float lo[3], hi[3];
  uint32_t draw;
};

// Two faces back to back, each with its back culled, never show at one place.
int faces_meet(const ContactFace& a, const ContactFace& b, bool both_culled) {
  const float cosine = a.n[0] * b.n[0] + a.n[1] * b.n[1] + a.n[2] * b.n[2];
  if (!(std::fabs(cosine) >= CONTACT_PARALLEL) || (cosine < 0.0f && both_culled)) return 0;
  for (int k = 0; k < 3; k++)
    if (a.lo[k] > b.hi[k] + CONTACT_DISTANCE || b.lo[k] > a.hi[k] + CONTACT_DISTANCE) return 0;
  for (int c = 0; c < 3; c++) {
    const float* p = &b.v[3 * c];
    const float* q = &a.v[3 * c];
    const float off_a = a.n[0] * (p[0] - a.v[0]) + a.n[1] * (p[1] - a.v[1]) + a.n[2] * (p[2] - a.v[2]);
    const float off_b = b.n[0] * (q[0] - b.v[0]) + b.n[1] * (q[1] - b.v[1]) + b.n[2] * (q[2] - b.v[2]);
    if (!(std::fabs(off_a) <= CONTACT_DISTANCE) || !(std::fabs(off_b) <= CONTACT_DISTANCE)) return 0;
  }
  return 1;
}

// The faces of one submesh in world space; degenerate ones are left out. 0, or -1 when a corner
// is not a finite number (the item is then drawn one by one).
int add_faces(const ShapeMesh* sm, const Mat4& matrix, uint32_t draw, std::vector<float>* world,
              std::vector<ContactFace>* faces) {
  const float* m = matrix.m;
  world->resize((size_t)sm->vertex_count * 3);
  for (uint32_t v = 0; v < sm->vertex_count; v++) {
    const float* q = sm->positions + 3 * (size_t)v;
    float* o = world->data() + 3 * (size_t)v;
    for (int r = 0; r < 3; r++) o[r] = m[r] * q[0] + m[4 + r] * q[1] + m[8 + r] * q[2] + m[12 + r];
    if (!std::isfinite(o[0]) || !std::isfinite(o[1]) || !std::isfinite(o[2])) return -1;
  }
  for (uint32_t t = 0; t < sm->triangle_count; t++) {
    ContactFace f;
    for (int c = 0; c < 3; c++)
      std::memcpy(&f.v[3 * c], world->data() + 3 * (size_t)sm->triangles[3 * (size_t)t + c], sizeof(float) * 3);
    const float e1[3] = {f.v[3] - f.v[0], f.v[4] - f.v[1], f.v[5] - f.v[2]};
    const float e2[3] = {f.v[6] - f.v[0], f.v[7] - f.v[1], f.v[8] - f.v[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len > 1e-12f) || !std::isfinite(len)) continue;
    for (int k = 0; k < 3; k++) {
      f.n[k] = n[k] / len;
      f.lo[k] = std::fmin(f.v[k], std::fmin(f.v[3 + k], f.v[6 + k]));
      f.hi[k] = std::fmax(f.v[k], std::fmax(f.v[3 + k], f.v[6 + k]));
    }
    f.draw = draw;
    faces->push_back(f);
  }
  return 0;
}

// The grid cells a face's box (grown by the contact distance) covers, as a range per axis; false
// when there are more than CONTACT_MAX_CELLS.
bool face_cells(const ContactFace& f, int32_t lo[3], int32_t hi[3]) {
  int64_t count = 1;
  for (int k = 0; k < 3; k++) {
    lo[k] = whole_number(std::floor((f.lo[k] - CONTACT_DISTANCE) / CONTACT_CELL));
    hi[k] = whole_number(std::floor((f.hi[k] + CONTACT_DISTANCE) / CONTACT_CELL));
    count *= (int64_t)hi[k] - lo[k] + 1;
    if (count > CONTACT_MAX_CELLS) return false;
  }
  return true;
}

uint64_t cell_key(int32_t x, int32_t y, int32_t z) {
  return ((uint64_t)(uint32_t)x & 0x1FFFFFu) << 42 | ((uint64_t)(uint32_t)y & 0x1FFFFFu) << 21 |
         ((uint64_t)(uint32_t)z & 0x1FFFFFu);
}

// 1 when draw a comes before draw b in list order: an earlier item, or an earlier submesh of the
// same item in its drawing order (the first-drawn one, then the others in array order).
bool list_before(const ContactDraw& a, const ContactDraw& b) {
  return a.item != b.item ? a.item < b.item : a.rank < b.rank;
}

// Leaves the items of draws whose faces meet, where the batches would draw the two in another
// order than the list's, to be drawn one by one (merged 0).
void leave_contacts_to_list_order(const RenderScene* scene, StaticBatches* sb) {
  const InstanceTable* t = &scene->models;
  uint32_t segments = 0;
  for (uint32_t i = 0; i < sb->item_count; i++) segments = std::max(segments, sb->segment[i] + 1);
  std::vector<uint8_t> has_merged(segments, 0);
  for (uint32_t i = 0; i < sb->item_count; i++)
    if (sb->merged[i]) has_merged[sb->segment[i]] = 1;

  std::vector<uint8_t> meets(sb->item_count, 0);
  std::vector<ContactDraw> draws;
  std::vector<ContactFace> faces;
  std::vector<float> world;
  for (uint32_t i = 0; i < sb->item_count; i++) {
    const DrawItem* item = &t->draw_items[i];
    const StaticItemSeen* s = &sb->seen[i];
    // Items drawn where their segment stands, in a place known now (skinned and posed items move
    // every frame, and the item that ends a segment is drawn after all of it).
    if (!has_merged[sb->segment[i]] || sb->ends_segment[i] || s->hidden || item->skin || s->posed_every_frame) continue;
    if (item->instance < 0 || item->instance >= t->instance_count || item->instance == scene->sky_instance ||
        item->instance == scene->ground_instance || item->mesh >= sb->mesh_count)
      continue;
    const SceneMesh* mesh = &t->meshes[item->mesh];
    const uint32_t first = mesh->list.first_mesh < mesh->list.mesh_count ? mesh->list.first_mesh : 0;
    for (uint32_t k = 0; k < mesh->list.mesh_count; k++) {
      const ShapeMesh* sm = &mesh->list.meshes[k];
      if (!mergeable_geometry(sm) || (sb->occlusion && held_back_by_occlusion(mesh->bundle, sm))) continue;
      if (add_faces(sm, item->matrix, (uint32_t)draws.size(), &world, &faces) != 0) meets[i] = 1;
      ContactDraw d;
      d.item = i;
      d.segment = sb->segment[i];
      d.rank = k == first ? 0 : (k < first ? k + 1 : k);
      d.mergeable = sb->skip[sb->meshes[item->mesh].skip_at + k];
      d.two_sided = (mat_flags(mesh->bundle, sm->material) & MAT_FLAG_TWO_SIDED) ? 1 : 0;
      d.piece = piece_of(t, sb, i, k);
      draws.push_back(d);
    }
  }
  for (uint32_t i = 0; i < sb->item_count; i++)
    if (meets[i]) sb->merged[i] = 0;  // a corner that is no number: its faces cannot be placed
  auto merged = [&](const ContactDraw& d) { return sb->merged[d.item] && d.mergeable; };

  // The faces drawn from batches, by grid cell; those too large for the grid apart.
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
  std::vector<uint32_t> large;
  for (uint32_t f = 0; f < faces.size(); f++) {
    if (!merged(draws[faces[f].draw])) continue;
    int32_t lo[3], hi[3];
    if (!face_cells(faces[f], lo, hi)) {
      large.push_back(f);
      continue;
    }
    for (int32_t x = lo[0]; x <= hi[0]; x++)
      for (int32_t y = lo[1]; y <= hi[1]; y++)
        for (int32_t z = lo[2]; z <= hi[2]; z++) cells[cell_key(x, y, z)].push_back(f);
  }
  // The pairs of draws with faces that meet, one of the two drawn from a batch.
  std::unordered_set<uint64_t> pairs;
  uint64_t comparisons = 0;
  auto compare = [&](uint32_t a, uint32_t b) {
    comparisons++;
    const uint32_t x = std::min(faces[a].draw, faces[b].draw), y = std::max(faces[a].draw, faces[b].draw);
    const ContactDraw& dx = draws[x];
    const ContactDraw& dy = draws[y];
    if (x == y || dx.segment != dy.segment) return;
    const uint64_t key = (uint64_t)x << 32 | y;
    if (pairs.count(key)) return;
    if (faces_meet(faces[a], faces[b], !dx.two_sided && !dy.two_sided)) pairs.insert(key);
  };
  // Each face against the faces drawn from batches in its cells (each pair once), and against
  // the large ones.
  for (uint32_t f = 0; f < faces.size(); f++) {
    if (comparisons > CONTACT_MAX_COMPARISONS) {
      std::memset(sb->merged, 0, sb->item_count);
      return;
    }
    const bool in_batch = merged(draws[faces[f].draw]);
    int32_t lo[3], hi[3];
    if (!face_cells(faces[f], lo, hi)) {
      for (uint32_t g = 0; g < faces.size(); g++)
        if (merged(draws[faces[g].draw]) && (!in_batch || g > f)) compare(f, g);
      continue;
    }
    for (int32_t x = lo[0]; x <= hi[0]; x++)
      for (int32_t y = lo[1]; y <= hi[1]; y++)
        for (int32_t z = lo[2]; z <= hi[2]; z++) {
          auto it = cells.find(cell_key(x, y, z));
          if (it == cells.end()) continue;
          for (uint32_t g : it->second)
            if (!in_batch || g > f) compare(f, g);
        }
    for (uint32_t g : large)
      if (!in_batch || g > f) compare(f, g);
  }

  // A batch comes before the items drawn one by one, and batches and their runs come in the
  // order of their keys. Leaving an item out changes the order of its other pairs, which are
  // looked at again, until no pair is out of order.
  std::vector<uint64_t> ordered(pairs.begin(), pairs.end());
  std::sort(ordered.begin(), ordered.end());
  std::unordered_map<uint32_t, std::vector<uint32_t>> of_item;  // the pairs of each item
  for (uint32_t k = 0; k < ordered.size(); k++) {
    of_item[draws[ordered[k] >> 32].item].push_back(k);
    of_item[draws[ordered[k] & 0xFFFFFFFFu].item].push_back(k);
  }
  std::vector<uint32_t> work(ordered.size());
  for (uint32_t k = 0; k < ordered.size(); k++) work[k] = (uint32_t)ordered.size() - 1 - k;
  auto leave_out = [&](uint32_t item) {
    if (!sb->merged[item]) return;
    sb->merged[item] = 0;
    for (uint32_t k : of_item[item]) work.push_back(k);
  };
  while (!work.empty()) {
    const uint64_t key = ordered[work.back()];
    work.pop_back();
    const ContactDraw& a = draws[key >> 32];
    const ContactDraw& b = draws[key & 0xFFFFFFFFu];
    const bool ma = merged(a), mb = merged(b);
    if (!ma && !mb) continue;
    const bool drawn_a_first = ma && mb ? piece_before(a.piece, b.piece) != 0 : ma;
    if (drawn_a_first == list_before(a, b)) continue;
    leave_out(a.item);
    leave_out(b.item);
  }
}

// 1 when items of scene mesh `mesh` end a segment under the current occlusion switch.
int ends_segment(const StaticBatches* sb, uint32_t mesh) {
  return mesh < sb->mesh_count ? sb->meshes[mesh].in_place_blend[sb->occlusion ? 1 : 0] : 0;
}

// Makes the batches and the list of items drawn one by one. 0, or -1 when out of memory.
int rebuild(RenderState* state, StaticBatches* sb) {
  const RenderScene* scene = state->scene;
  const InstanceTable* t = &scene->models;
  free_batches(sb);
  sb->rebuilds++;

  // Which submesh of each mesh a merged item leaves to a batch.
  uint32_t total = 0;
  for (uint32_t m = 0; m < sb->mesh_count; m++) {
    sb->meshes[m].skip_at = total;
    total += t->meshes[m].list.mesh_count;
  }
  if (grow_to(&sb->skip, 0, total) != 0) return -1;
  sb->skip_count = total;
  std::vector<uint8_t> any(sb->mesh_count, 0);
  for (uint32_t m = 0; m < sb->mesh_count; m++) {
    if (sb->meshes[m].changed) continue;
    const SceneMesh* mesh = &t->meshes[m];
    for (uint32_t s = 0; s < mesh->list.mesh_count; s++) {
      uint8_t ok = (uint8_t)mergeable_submesh(mesh->bundle, &mesh->list.meshes[s]);
      sb->skip[sb->meshes[m].skip_at + s] = ok;
      any[m] |= ok;
    }
  }

  // The segments: an item whose mesh blends in place ends one, and is not merged.
  uint32_t segment = 0;
  for (uint32_t i = 0; i < sb->item_count; i++) {
    const DrawItem* item = &t->draw_items[i];
    const StaticItemSeen* s = &sb->seen[i];
    sb->segment[i] = segment;
    sb->ends_segment[i] = (uint8_t)ends_segment(sb, item->mesh);
    if (sb->ends_segment[i]) {
      sb->merged[i] = 0;
      segment++;
      continue;
    }
    int ok = !sb->moved[i] && !item->skin && item->instance >= 0 && item->instance < t->instance_count &&
             item->instance != scene->sky_instance && item->instance != scene->ground_instance && !s->hidden &&
             !s->posed_every_frame && !(s->ambient_override && scene->light_count > 0) &&
             item->mesh < sb->mesh_count && any[item->mesh];
    sb->merged[i] = (uint8_t)ok;
  }
  leave_contacts_to_list_order(scene, sb);

  std::vector<Piece> pieces;
  for (uint32_t i = 0; i < sb->item_count; i++) {
    if (!sb->merged[i]) continue;
    const DrawItem* item = &t->draw_items[i];
    const SceneMesh* mesh = &t->meshes[item->mesh];
    for (uint32_t k = 0; k < mesh->list.mesh_count; k++) {
      if (!sb->skip[sb->meshes[item->mesh].skip_at + k]) continue;
      pieces.push_back(piece_of(t, sb, i, k));
    }
  }
  std::stable_sort(pieces.begin(), pieces.end(), piece_before);

  std::vector<StaticBatch> made;
  std::vector<StaticCell> cells;
  size_t at = 0;
  while (at < pieces.size()) {
    size_t end = at;
    uint64_t vertices = 0;
    while (end < pieces.size() && same_batch(pieces[at], pieces[end])) {
      const Piece& p = pieces[end];
      uint32_t n = t->meshes[t->draw_items[p.item].mesh].list.meshes[p.submesh].vertex_count;
      if (end > at && vertices + n > STATIC_BATCH_MAX_VERTICES) break;
      vertices += n;
      end++;
    }
    StaticBatch b;
    if (fill_batch(&b, t, &pieces[at], &pieces[end], &cells) != 0) {
      free_batch(&b);
      for (StaticBatch& done : made) free_batch(&done);
      return -1;
    }
    made.push_back(b);
    at = end;
  }
  sb->batches = (StaticBatch*)std::malloc(sizeof(StaticBatch) * (made.empty() ? 1 : made.size()));
  sb->cells = (StaticCell*)std::malloc(sizeof(StaticCell) * (cells.empty() ? 1 : cells.size()));
  sb->ranges = (IndexRange*)std::malloc(sizeof(IndexRange) * (cells.empty() ? 1 : cells.size()));
  if (!sb->batches || !sb->cells || !sb->ranges) {
    for (StaticBatch& done : made) free_batch(&done);
    return -1;
  }
  if (!cells.empty()) std::memcpy(sb->cells, cells.data(), sizeof(StaticCell) * cells.size());
  sb->cell_count = (uint32_t)cells.size();
  if (!made.empty()) std::memcpy(sb->batches, made.data(), sizeof(StaticBatch) * made.size());
  sb->batch_count = (uint32_t)made.size();
  // The batch meshes point at their own shape records, which moved with the copy.
  for (uint32_t i = 0; i < sb->batch_count; i++) sb->batches[i].mesh.list.meshes = &sb->batches[i].shape;
  return 0;
}

// The items left to be drawn one by one: those not merged, and merged ones with a submesh
// that no batch holds; hidden items, the ground and the sky box are left out.
int list_residual(const RenderScene* scene, StaticBatches* sb) {
  const InstanceTable* t = &scene->models;
  if (grow_to(&sb->residual, 0, sb->item_count) != 0) return -1;
  sb->residual_count = 0;
  for (uint32_t i = 0; i < sb->item_count; i++) {
    const DrawItem* item = &t->draw_items[i];
    if (item->instance == scene->ground_instance || item->instance == scene->sky_instance) continue;
    if (sb->seen[i].hidden) continue;
    if (sb->merged[i] && item->mesh < sb->mesh_count) {
      const SceneMesh* mesh = &t->meshes[item->mesh];
      uint32_t k = 0;
      while (k < mesh->list.mesh_count && sb->skip[sb->meshes[item->mesh].skip_at + k]) k++;
      if (k == mesh->list.mesh_count) continue;
    }
    sb->residual[sb->residual_count++] = (int32_t)i;
  }
  return 0;
}

}  // namespace

int held_back_by_occlusion(const Bundle* bundle, const ShapeMesh* sm) {
  if (sm->triangle_count == 0) return 0;
  float rgba[4];
  mat_color(bundle, sm->material, rgba);
  return sm->blend_class == 1 || (sm->blend_class == 0 && rgba[3] < OPAQUE_ALPHA);
}

int static_batches_update(RenderState* state) {
  const RenderScene* scene = state ? state->scene : nullptr;
  if (!scene) return -1;
  if (!state->static_batches) {
    state->static_batches = (StaticBatches*)std::calloc(1, sizeof(StaticBatches));
    if (!state->static_batches) return -1;
  }
  StaticBatches* sb = state->static_batches;
  if (state->merge_off) return -1;  // kept as they are: changes meanwhile are found when it is back on
  const InstanceTable* t = &scene->models;
  uint32_t mesh_count = t->mesh_count > 0 ? (uint32_t)t->mesh_count : 0;
  uint32_t item_count = t->draw_item_count > 0 ? (uint32_t)t->draw_item_count : 0;
  int remake = !sb->valid, relist = 0;
  const int occlusion = state->occlusion_active ? 1 : 0;
  if (sb->occlusion != occlusion) {
    sb->occlusion = occlusion;
    remake = 1;
  }

  if (mesh_count != sb->mesh_count) {
    if (grow_to(&sb->meshes, sb->mesh_count, mesh_count) != 0) return -1;
    sb->mesh_count = mesh_count;
    remake = 1;
  }
  for (uint32_t m = 0; m < mesh_count; m++) {
    StaticMeshSeen* ms = &sb->meshes[m];
    const ShapeMeshList* list = &t->meshes[m].list;
    uint64_t sig = mesh_signature(list);
    if (ms->meshes == list->meshes && ms->mesh_count == list->mesh_count && ms->signature == sig) continue;
    // A mesh seen before that changes is drawn per item from then on; the batches are made
    // again once, when it first changes.
    if (!ms->meshes || !ms->changed) remake = 1;
    if (ms->meshes) ms->changed = 1;
    ms->meshes = list->meshes;
    ms->mesh_count = list->mesh_count;
    ms->signature = sig;
    ms->held_back = 0;
    for (uint32_t sub = 0; sub < list->mesh_count; sub++)
      ms->held_back += held_back_by_occlusion(t->meshes[m].bundle, &list->meshes[sub]);
    // Whether it blends in place; a mesh that keeps changing counts as one that does.
    for (int k = 0; k < 2; k++) {
      uint8_t blends = 0;
      for (uint32_t sub = 0; sub < list->mesh_count && !blends; sub++)
        blends = (uint8_t)(ms->changed || blends_in_place(t->meshes[m].bundle, &list->meshes[sub], k));
      if (blends != ms->in_place_blend[k]) remake = 1;
      ms->in_place_blend[k] = blends;
    }
  }

  uint32_t old_count = sb->item_count;
  if (item_count != old_count) {
    if (grow_to(&sb->seen, old_count, item_count) != 0 || grow_to(&sb->merged, old_count, item_count) != 0 ||
        grow_to(&sb->moved, old_count, item_count) != 0 || grow_to(&sb->ends_segment, old_count, item_count) != 0 ||
        grow_to(&sb->segment, old_count, item_count) != 0 || grow_to(&sb->in_view, old_count, item_count) != 0)
      return -1;
    // A list that shrank was rearranged: what was seen by position no longer holds.
    if (item_count < old_count) {
      std::memset(sb->moved, 0, item_count);
      old_count = 0;
    }
    for (uint32_t i = old_count; i < item_count; i++) {
      sb->seen[i] = seen_of(t, &t->draw_items[i]);
      sb->merged[i] = 0;
    }
    sb->item_count = item_count;
    remake = 1;
  }
  for (uint32_t i = 0; i < old_count && i < item_count; i++) {
    StaticItemSeen now = seen_of(t, &t->draw_items[i]);
    if (std::memcmp(&now, &sb->seen[i], sizeof now) == 0) continue;
    if (sb->merged[i]) remake = 1;
    if (ends_segment(sb, now.mesh) != sb->ends_segment[i]) remake = 1;  // the segments change
    if (now.hidden != sb->seen[i].hidden) relist = 1;
    sb->moved[i] = 1;
    sb->seen[i] = now;
  }

  if (remake) {
    sb->valid = 0;
    if (rebuild(state, sb) != 0) {
      free_batches(sb);
      return -1;
    }
    relist = 1;
  }
  if (relist && list_residual(scene, sb) != 0) return -1;
  sb->valid = 1;
  return 0;
}

void static_batches_free(RenderState* state) {
  StaticBatches* sb = state ? state->static_batches : nullptr;
  if (!sb) return;
  free_batches(sb);
  std::free(sb->seen);
  std::free(sb->merged);
  std::free(sb->moved);
  std::free(sb->ends_segment);
  std::free(sb->segment);
  std::free(sb->in_view);
  std::free(sb->meshes);
  std::free(sb->skip);
  std::free(sb->residual);
  uint32_t rebuilds = sb->rebuilds;
  std::memset(sb, 0, sizeof *sb);
  sb->rebuilds = rebuilds;
}

StaticBatch* static_batch_of_mesh(RenderState* state, const SceneMesh* mesh) {
  StaticBatches* sb = state ? state->static_batches : nullptr;
  if (!sb || !sb->batch_count) return nullptr;
  uintptr_t first = (uintptr_t)&sb->batches[0].mesh, last = (uintptr_t)&sb->batches[sb->batch_count - 1].mesh;
  uintptr_t at = (uintptr_t)mesh;
  if (at < first || at > last || (at - first) % sizeof(StaticBatch) != 0) return nullptr;
  return &sb->batches[(at - first) / sizeof(StaticBatch)];
}
