/*
 * Turns a building's damage grid into the quads drawn for it: the facade, the rooms behind intact
 * windows, crack overlays, corner strips, openings and the ground decal. Facade quads stay
 * allocated and are moved or re-textured in place through cell_quads, while the other wall layers
 * are emptied with quadmesh_reset and refilled with quadmesh_add. Facade and cracks read the same
 * crack vertices, so a displaced wall and its overlay shift together. The decal is recoloured only
 * when its inputs change. Each change to mesh data raises the mesh's revision. The last function
 * hides whole instances instead of editing meshes.
 */
#include "building/wall_mesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "building/building.h"
#include "data/shape.h"
#include "model/instance.h"
#include "world/world_scene.h"

namespace {

// One tile of a texture laid out four by four, as a share of its width or height.
const float TILE_UV = 0.25f;
const float OPENING_GREY = 16.0f / 255.0f;
// Placed objects whose origin lies below this height are hidden along with the buildings.
const float RAZED_HEIGHT = 20.5f;

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

int columns_of(const DamageGrid* g, int face) { return face == BDMG_FACE_FRONT ? g->front_columns : g->side_columns; }

// Outward normals. The walls have a left, a right and a front face only, with the front looking
// towards negative y.
Vec3 face_normal(int face) {
  return face == BDMG_FACE_LEFT ? vec3(-1, 0, 0) : face == BDMG_FACE_RIGHT ? vec3(1, 0, 0) : vec3(0, -1, 0);
}

// A point x across column k of a face at height z, in the building's frame.
Vec3 wall_point(const DamageGrid* g, int face, int k, float x, float z) {
  // Columns are 5 units wide and the building is centred on its origin, hence the half sizes of
  // 2.5 per column. With 4 front columns hw is 10, so x = 2 in front column 1 gives h = 7 and
  // lands at -3. Seen from outside, columns run left to right on each face: the left face from
  // back to front, the right face from front to back.
  float hw = 2.5f * (float)g->front_columns, hd = 2.5f * (float)g->side_columns;
  float h = 5.0f * (float)k + x;
  if (face == BDMG_FACE_LEFT) return vec3(-hw, hd - h, z);
  if (face == BDMG_FACE_RIGHT) return vec3(hw, h - hd, z);
  return vec3(h - hw, -hd, z);
}

// Face and face column of a cell index.
void cell_face(const DamageGrid* g, int cell, int* face, int* k) {
  int S = g->side_columns;
  // Cells are numbered left face, right face, then front. With two side columns, cells 0 and 1 are
  // left, 2 and 3 right, and cell 5 is front column 1.
  if (cell < S) *face = BDMG_FACE_LEFT, *k = cell;
  else if (cell < 2 * S) *face = BDMG_FACE_RIGHT, *k = cell - S;
  else *face = BDMG_FACE_FRONT, *k = cell - 2 * S;
}

// The corners of a cell (0 bottom left, 1 bottom right, 2 top right, 3 top left) as crack
// vertices: boundary row and vertex.
void cell_corners(int s, int k, int rows[4], int verts[4]) {
  // Boundary row s runs under storey s and s + 1 over it, so neighbouring cells and storeys name
  // the same vertex where they meet, and a displaced corner leaves no gap between them.
  rows[0] = rows[1] = s;
  rows[2] = rows[3] = s + 1;
  verts[0] = verts[3] = k;
  verts[1] = verts[2] = k + 1;
}

const CrackVertex* crack_at(const DamageGrid* g, int row, int face, int vertex) {
  // Outside the table the result is null, which callers take as an undisplaced corner without
  // cracks.
  if (row < 0 || row >= BDMG_MAX_BOUNDARY_ROWS || vertex < 0 || vertex >= BDMG_MAX_VERTICES) return nullptr;
  return &g->cracks[row][face][vertex];
}

// The window rectangle of a cell's kind (mirrored for mirrored cells); 0 when undefined.
int cell_rect(const Building* b, const WallCell* c, CellRect* out) {
  const CellRect* r = &b->column_defs[c->kind & 3];
  // A negative left edge marks a kind that has no window rectangle; out is then left untouched.
  if (r->x0 < 0.0f) return 0;
  *out = *r;
  // Mirroring within the 5 unit column also swaps the edges, which keeps x0 below x1: a window
  // from 1 to 2.5 becomes one from 2.5 to 4.
  if (c->flags & 1) {
    out->x0 = 5.0f - r->x1;
    out->x1 = 5.0f - r->x0;
  }
  return 1;
}

void set_rgba(float* out, const float* rgb, float alpha) {
  out[0] = rgb[0];
  out[1] = rgb[1];
  out[2] = rgb[2];
  out[3] = alpha;
}

}  // namespace

// Empties the mesh and makes room for `quads` quads of 4 vertices and 2 triangles each. Old
// contents are lost even when the allocation fails, which gives -1 and an empty mesh with null
// arrays.
int quadmesh_reset(QuadMesh* q, uint32_t quads) {
  if (!q || !q->mesh) return -1;
  ShapeMesh* m = q->mesh;
  free(m->positions);
  free(m->normals);
  free(m->texcoords);
  free(m->colors);
  free(m->triangles);
  m->positions = m->normals = m->texcoords = m->colors = nullptr;
  m->triangles = nullptr;
  m->vertex_count = m->triangle_count = 0;
  m->revision++;
  // Capacity stays 0 until all five arrays exist, so after a failed allocation quadmesh_add
  // refuses quads instead of writing through null.
  q->capacity = 0;
  // At least one quad is allocated, because malloc of zero bytes may return null and would then
  // look like a failure.
  size_t n = quads > 0 ? quads : 1;
  m->positions = (float*)malloc(sizeof(float) * 12 * n);
  m->normals = (float*)malloc(sizeof(float) * 12 * n);
  m->texcoords = (float*)malloc(sizeof(float) * 8 * n);
  m->colors = (float*)malloc(sizeof(float) * 16 * n);
  m->triangles = (uint32_t*)malloc(sizeof(uint32_t) * 6 * n);
  if (!m->positions || !m->normals || !m->texcoords || !m->colors || !m->triangles) {
    // Some of the five may have succeeded; free ignores the null ones.
    free(m->positions);
    free(m->normals);
    free(m->texcoords);
    free(m->colors);
    free(m->triangles);
    m->positions = m->normals = m->texcoords = m->colors = nullptr;
    m->triangles = nullptr;
    return -1;
  }
  q->capacity = (uint32_t)n;
  return 0;
}

// Shrinks one array to `count` elements; a shrink that fails keeps the larger array.
template <typename T>
static void shrink_array(T** array, size_t count) {
  if (count == 0) {
    // An empty array is freed here because realloc to size zero does not behave the same
    // everywhere.
    free(*array);
    *array = nullptr;
    return;
  }
  if (T* smaller = (T*)realloc(*array, sizeof(T) * count)) *array = smaller;
}

// Gives back the room beyond the quads added so far. Capacity drops to that count, so further
// quads need a quadmesh_reset first; with no quads the arrays become null.
void quadmesh_trim(QuadMesh* q) {
  if (!q || !q->mesh) return;
  ShapeMesh* m = q->mesh;
  const size_t quads = m->vertex_count / 4;
  if (quads >= q->capacity) return;
  shrink_array(&m->positions, 12 * quads);
  shrink_array(&m->normals, 12 * quads);
  shrink_array(&m->texcoords, 8 * quads);
  shrink_array(&m->colors, 16 * quads);
  shrink_array(&m->triangles, 6 * quads);
  q->capacity = (uint32_t)quads;
}

// Appends one quad and returns the index of its first vertex, or -1 when the mesh is missing or
// full. The corners must go round the quad in order, since the two triangles share the diagonal
// from p[0] to p[2].
int quadmesh_add(QuadMesh* q, const Vec3 p[4], const float uv[8], const float rgba[16], Vec3 normal) {
  if (!q || !q->mesh || q->mesh->vertex_count / 4 >= q->capacity) return -1;
  ShapeMesh* m = q->mesh;
  uint32_t v = m->vertex_count;
  for (int i = 0; i < 4; i++) {
    m->positions[3 * (v + i)] = p[i].x;
    m->positions[3 * (v + i) + 1] = p[i].y;
    m->positions[3 * (v + i) + 2] = p[i].z;
    m->normals[3 * (v + i)] = normal.x;
    m->normals[3 * (v + i) + 1] = normal.y;
    m->normals[3 * (v + i) + 2] = normal.z;
  }
  memcpy(&m->texcoords[2 * v], uv, sizeof(float) * 8);
  memcpy(&m->colors[4 * v], rgba, sizeof(float) * 16);
  // The triangle order is turned when the corners wind against the given normal, so callers may
  // list them either way round and the quad still faces along the normal.
  Vec3 winding = vec3_cross(vec3_sub(p[1], p[0]), vec3_sub(p[2], p[0]));
  int flip = vec3_dot(winding, normal) < 0.0f;
  uint32_t* t = &m->triangles[3 * m->triangle_count];
  t[0] = v;
  t[1] = flip ? v + 2 : v + 1;
  t[2] = flip ? v + 1 : v + 2;
  t[3] = v;
  t[4] = flip ? v + 3 : v + 2;
  t[5] = flip ? v + 2 : v + 3;
  m->vertex_count += 4;
  m->triangle_count += 2;
  m->revision++;
  return (int)v;
}

// Moves the existing facade quads to where their storeys now stand, without adding or removing
// any. With bands_moved_only set, rows whose storey and band are unchanged are skipped; that test
// does not look at crack offsets, so a change of du or dv needs a full pass.
void building_place_facade(Building* b, int bands_moved_only) {
  ShapeMesh* m = b->wall[WALL_FACADE].mesh;
  if (!m || !m->positions) return;
  const DamageGrid* g = &b->grid;
  for (int row = 0; row < b->quad_row_end && row < BDMG_MAX_ROWS; row++) {
    int s = bdmg_storey_index(g, row);
    float base = 0.0f, height = 0.0f;
    if (s >= 0) bdmg_storey_band(g, s, &base, &height);
    float* band = b->facade_row_bands[row];
    // Base and height are compared bit for bit with those of the row's last placing, so even the
    // smallest movement counts as a change.
    if (bands_moved_only && b->facade_row_storeys[row] == s && std::memcmp(&band[0], &base, sizeof base) == 0 &&
        std::memcmp(&band[1], &height, sizeof height) == 0)
      continue;
    b->facade_row_storeys[row] = s;
    band[0] = base;
    band[1] = height;
    for (int cell = 0; cell < b->quad_cell_end && cell < BDMG_MAX_CELLS; cell++) {
      int v = b->cell_quads[row][cell];
      // A negative entry means the cell has no quad; the second test keeps all four vertices
      // inside the mesh.
      if (v < 0 || (uint32_t)v + 4 > m->vertex_count) continue;
      int face, k;
      cell_face(g, cell, &face, &k);
      int rows[4], verts[4];
      cell_corners(s, k, rows, verts);
      for (int c = 0; c < 4; c++) {
        // For a row without a storey all four corners stay at the origin, which leaves a quad of
        // no area that draws nothing while its vertices keep their indices.
        Vec3 p = vec3(0, 0, 0);
        if (s >= 0) {
          const CrackVertex* cv = crack_at(g, rows[c], face, verts[c]);
          float x = (c == 1 || c == 2) ? 5.0f : 0.0f;
          float z = c >= 2 ? base + height : base;
          if (cv) x += cv->du, z += cv->dv;
          p = wall_point(g, face, k, x, z);
        }
        float* out = &m->positions[3 * (v + c)];
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.z;
      }
    }
  }
  m->revision++;
}

// Picks the texture row of each facade quad from its cell's damage level and leaves u alone. Level
// 2 gives a top of 0.5 and a bottom of 0.75; v grows downwards, so the two bottom corners take the
// larger value.
void building_set_facade_rows(Building* b) {
  ShapeMesh* m = b->wall[WALL_FACADE].mesh;
  if (!m || !m->texcoords) return;
  for (int row = 0; row < b->quad_row_end && row < BDMG_MAX_ROWS; row++)
    for (int cell = 0; cell < b->quad_cell_end && cell < BDMG_MAX_CELLS; cell++) {
      int v = b->cell_quads[row][cell];
      if (v < 0 || (uint32_t)v + 4 > m->vertex_count) continue;
      float top = TILE_UV * (float)b->grid.cells[row][cell].level;
      float* uv = &m->texcoords[2 * v];
      uv[1] = uv[3] = top + TILE_UV;
      uv[5] = uv[7] = top;
    }
  m->revision++;
}

// Rebuilds inner windows, cracks and corner strips from nothing for the storeys still standing.
// Nothing is rebuilt when the corner strip mesh is absent.
void building_update_geometry(WorldScene* scene, Building* b) {
  if (!b->wall[WALL_CORNER_CAPS].mesh) return;
  const DamageGrid* g = &b->grid;
  int S = g->side_columns, F = g->front_columns, storeys = g->storey_count;
  // Room for the worst case: one room quad and four crack quads per cell, and two corner strips
  // per storey.
  quadmesh_reset(&b->wall[WALL_INNER_WINDOWS], (uint32_t)((2 * S + F) * storeys));
  quadmesh_reset(&b->wall[WALL_CRACKS], (uint32_t)(4 * (2 * S + F) * storeys));
  quadmesh_reset(&b->wall[WALL_CORNER_CAPS], (uint32_t)(2 * storeys));
  float tint[3] = {1.0f, 1.0f, 1.0f};
  if (scene)
    for (int i = 0; i < 3; i++) tint[i] = scene->render.env_tint[i] / 256.0f;
  // Where each face starts along one strip that runs left, front, right, so crack texture
  // continues round the front corners. With S = 2 and F = 4, left starts at 0, front at 10 and
  // right at 30.
  const float face_start[3] = {0.0f, 5.0f * (float)(S + F), 5.0f * (float)S};

  for (int s = 0; s < storeys; s++) {
    float base = 0.0f, height = 0.0f;
    bdmg_storey_band(g, s, &base, &height);
    // A storey crushed to almost nothing gets no quads.
    if (height <= 0.01f) continue;
    int row = g->storey_rows[s];
    if (row < 0 || row >= BDMG_MAX_ROWS) continue;
    // Window rectangles are given for a storey 3 units high. At a height of 1.5 the scale is 0.5,
    // and a window edge at 2 is placed 1 above the base.
    float scale = height / 3.0f;
    for (int face = 0; face < BDMG_FACES; face++) {
      Vec3 n = face_normal(face);
      for (int k = 0; k < columns_of(g, face); k++) {
        int cell = bdmg_cell_index(g, face, k);
        if (cell < 0 || b->cell_quads[row][cell] < 0) continue;
        const WallCell* c = &g->cells[row][cell];
        CellRect r{};
        int has_rect = cell_rect(b, c, &r);

        // The room behind an intact window.
        if (c->level == 0 && has_rect) {
          // The room reaches 0.3 past the window on every side because it lies behind the wall,
          // where a slanted view through the window would otherwise show its edge.
          const float xs[4] = {r.x0 - 0.3f, r.x1 + 0.3f, r.x1 + 0.3f, r.x0 - 0.3f};
          const float ys[4] = {r.y0 - 0.3f, r.y0 - 0.3f, r.y1 + 0.3f, r.y1 + 0.3f};
          Vec3 p[4];
          float uv[8], rgba[16];
          for (int i = 0; i < 4; i++) {
            p[i] = vec3_sub(wall_point(g, face, k, xs[i], base + ys[i] * scale), vec3_scale(n, WALL_INNER_INSET));
            // The low two bits of variant choose the tile column and the rest the row, counted
            // from the bottom. Variant 6 is column 2, row 1: u starts at 0.5, and v runs from 0.75
            // at y = 0 to 0.5 at y = 3.
            uv[2 * i] = 0.05f * xs[i] + TILE_UV * (float)(c->variant & 3);
            uv[2 * i + 1] = 1.0f - (TILE_UV * (float)(c->variant >> 2) + ys[i] / 12.0f);
            set_rgba(&rgba[4 * i], tint, 1.0f);
          }
          quadmesh_add(&b->wall[WALL_INNER_WINDOWS], p, uv, rgba, n);
        }

        // Cracks over the cell.
        int rows[4], verts[4];
        cell_corners(s, k, rows, verts);
        const CrackVertex* cv[4];
        int any = 0;
        for (int i = 0; i < 4; i++) {
          cv[i] = crack_at(g, rows[i], face, verts[i]);
          if (cv[i] && cv[i]->level > 0) any = 1;
        }
        if (any) {
          const float cx[4] = {0.0f, 5.0f, 5.0f, 0.0f}, cy[4] = {0.0f, 0.0f, 3.0f, 3.0f};
          float px[8], py[8];  // 0..3 cell corners, 4..7 window corners
          int owner[8];
          // owner maps each point to the cell corner it follows. A window corner takes the offset,
          // light and crack level of the cell corner nearest in order, so the window moves with
          // the wall.
          for (int i = 0; i < 4; i++) px[i] = cx[i], py[i] = cy[i], owner[i] = i;
          if (has_rect) {
            const float rx[4] = {r.x0, r.x1, r.x1, r.x0}, ry[4] = {r.y0, r.y0, r.y1, r.y1};
            for (int i = 0; i < 4; i++) px[4 + i] = rx[i], py[4 + i] = ry[i], owner[4 + i] = i;
          }
          auto corner = [&](int i, Vec3* pos, float* uv, float* rgba) {
            const CrackVertex* v = cv[owner[i]];
            float x = px[i] + (v ? v->du : 0.0f), y = py[i] * scale + (v ? v->dv : 0.0f);
            *pos = vec3_add(wall_point(g, face, k, x, base + y), vec3_scale(n, WALL_CRACK_OFFSET));
            // Texture coordinates use the undisplaced, unscaled position, so the crack pattern
            // sticks to the wall when it bends or is squashed.
            uv[0] = (5.0f * (float)k + face_start[face] + px[i]) * b->crack_scale;
            uv[1] = -(3.0f * (float)s + py[i]) * b->crack_scale;
            const float* lit = b->crack_colors[rows[owner[i]]][face][verts[owner[i]]];
            for (int j = 0; j < 3; j++) rgba[j] = clamp01(lit[j] * b->crack_tint[j]);
            // Crack level becomes opacity, 3 being opaque and 1 a third, and it blends between
            // corners of different levels.
            rgba[3] = v ? (float)v->level / 3.0f : 0.0f;
          };
          auto quad = [&](int a, int bb, int cc, int d) {
            Vec3 p[4];
            float uv[8], rgba[16];
            const int idx[4] = {a, bb, cc, d};
            for (int i = 0; i < 4; i++) corner(idx[i], &p[i], &uv[2 * i], &rgba[4 * i]);
            quadmesh_add(&b->wall[WALL_CRACKS], p, uv, rgba, n);
          };
          // Below level 2 four quads frame the window and leave it uncovered. From level 2 on, or
          // without a rectangle, one quad covers the whole cell.
          if (c->level < 2 && has_rect) {
            quad(0, 1, 5, 4);
            quad(1, 2, 6, 5);
            quad(2, 3, 7, 6);
            quad(3, 0, 4, 7);
          } else {
            quad(0, 1, 2, 3);
          }
        }
      }
    }

    // The exposed front corners of broken corner cells.
    for (int side = 0; side < 2 && F > 0 && S > 0; side++) {
      int front_cell = bdmg_cell_index(g, BDMG_FACE_FRONT, side == 0 ? 0 : F - 1);
      // The left face counts from back to front, so its last column touches the front corner,
      // while on the right face it is the first.
      int side_cell = side == 0 ? bdmg_cell_index(g, BDMG_FACE_LEFT, S - 1) : bdmg_cell_index(g, BDMG_FACE_RIGHT, 0);
      if (front_cell < 0 || side_cell < 0 || g->cells[row][front_cell].level == 0) continue;
      float hw = 2.5f * (float)F, hd = 2.5f * (float)S;
      float sx = side == 0 ? -1.0f : 1.0f;
      Vec3 a = vec3(sx * (hw - WALL_CORNER_STRIP), -hd, 0.0f), e = vec3(sx * hw, -hd + WALL_CORNER_STRIP, 0.0f);
      // The strip cuts the corner diagonally from a on the front to e on the side. Swapping them
      // by side keeps the corners left to right as seen from outside, so the texture is not
      // mirrored.
      Vec3 p[4] = {side == 0 ? e : a, side == 0 ? a : e, side == 0 ? a : e, side == 0 ? e : a};
      p[0].z = p[1].z = base;
      p[2].z = p[3].z = base + height;
      float u0 = TILE_UV * (float)g->cells[row][side_cell].level, v0 = TILE_UV * (float)b->inner_wall_column;
      const float uv[8] = {u0, v0 + TILE_UV, u0 + TILE_UV, v0 + TILE_UV, u0 + TILE_UV, v0, u0, v0};
      const float* lit = b->crack_colors[s][BDMG_FACE_FRONT][side == 0 ? 0 : F];
      float rgba[16];
      for (int i = 0; i < 4; i++) set_rgba(&rgba[4 * i], lit, 1.0f);
      quadmesh_add(&b->wall[WALL_CORNER_CAPS], p, uv, rgba, vec3(sx * 0.70710678f, -0.70710678f, 0.0f));
    }
  }
}

// Rebuilds the quads of the front's window openings from their current progress. Openings past
// WALL_MAX_OPENING_QUADS are not drawn.
void building_update_openings(Building* b) {
  QuadMesh* q = &b->wall[WALL_OPENINGS];
  if (!q->mesh) return;
  const DamageGrid* g = &b->grid;
  int n = g->opening_count < WALL_MAX_OPENING_QUADS ? g->opening_count : WALL_MAX_OPENING_QUADS;
  quadmesh_reset(q, (uint32_t)n);
  const float grey[3] = {OPENING_GREY, OPENING_GREY, OPENING_GREY};
  for (int i = 0; i < n; i++) {
    const WindowOpening* o = &g->openings[i];
    int s = bdmg_storey_index(g, o->row);
    if (s < 0) continue;
    float base = 0.0f, height = 0.0f;
    bdmg_storey_band(g, s, &base, &height);
    // The flag selects sideways growth from the left edge; otherwise the quad grows upwards from
    // the bottom. A flagged opening 2 wide at progress 0.25 is 0.5 wide at full height.
    float w = o->flag ? o->rect_w * o->progress : o->rect_w;
    float h = o->flag ? o->rect_h : o->rect_h * o->progress;
    float x0 = o->rect_u, y0 = o->rect_v;
    const float xs[4] = {x0, x0 + w, x0 + w, x0}, ys[4] = {y0, y0, y0 + h, y0 + h};
    Vec3 p[4];
    float rgba[16];
    for (int c = 0; c < 4; c++) {
      p[c] = vec3_add(wall_point(g, BDMG_FACE_FRONT, o->column, xs[c], base + ys[c]), vec3(0, -WALL_OPENING_OFFSET, 0));
      set_rgba(&rgba[4 * c], grey, 1.0f);
    }
    const float uv[8] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    quadmesh_add(q, p, uv, rgba, vec3(0, -1, 0));
  }
  quadmesh_trim(q);  // the room no quad took (openings whose row has no storey, or none left)
}

namespace {

// The crack vertex of the ground line that a decal column code names: 0..2 face 0 vertices 0..2,
// 3..5 face 1 vertices 0..2, 6.. the front's vertices 0..F. 0 for a code past the vertices the
// building has (a deep building's side codes run past 2 and are read as the next range).
int ground_vertex(const DamageGrid* g, int code, int* face, int* vertex) {
  // Side codes reach vertex 2 at most, and a building one column deep has only vertices 0 and 1,
  // so codes 2 and 5 are refused there.
  const int side_last = g->side_columns < 2 ? g->side_columns : 2;
  if (code < 3) *face = BDMG_FACE_LEFT, *vertex = code;
  else if (code < 6) *face = BDMG_FACE_RIGHT, *vertex = code - 3;
  else *face = BDMG_FACE_FRONT, *vertex = code - 6;
  if (*face == BDMG_FACE_FRONT) return *vertex <= g->front_columns && *vertex < BDMG_MAX_VERTICES;
  return *vertex <= side_last;
}

// The building's ground-floor decal mesh and its 3 bytes per vertex, or null.
ShapeMesh* ground_decal(WorldScene* scene, const Building* b, uint8_t** bytes) {
  InstanceTable* t = &scene->render.models;
  if (b->decal_item < 0 || b->decal_item >= t->draw_item_count) return nullptr;
  uint32_t mesh = t->draw_items[b->decal_item].mesh;
  if (mesh >= (uint32_t)t->mesh_count) return nullptr;
  ShapeMeshList* list = &t->meshes[mesh].list;
  if (b->decal_mesh < 0 || (uint32_t)b->decal_mesh >= list->mesh_count) return nullptr;
  ShapeMesh* m = &list->meshes[b->decal_mesh];
  // Summed in 64 bits so that a large vertex count cannot wrap round and pass the bounds test.
  int64_t end = (int64_t)b->decal_bytes + 3 * (int64_t)m->vertex_count;
  if (b->decal_bytes < 0 || end > scene->building_decal_byte_count || !m->colors || !m->positions) return nullptr;
  *bytes = &scene->building_decal_bytes[b->decal_bytes];
  return m;
}

}  // namespace

// Recolours the ground decal from the ground line's cracks, its light and the scorch bytes.
// Positions are not touched.
void building_update_ground_decal(WorldScene* scene, Building* b) {
  uint8_t* bytes = nullptr;
  ShapeMesh* m = scene && b ? ground_decal(scene, b, &bytes) : nullptr;
  if (!m) return;
  const DamageGrid* g = &b->grid;
  // Kept while the ground line's crack levels and colours and the bytes are those it was made from.
  if (b->decal_made && b->decal_cracks == g->ground_cracks_revision && b->decal_colors == b->crack_row_revisions[0])
    return;
  b->decal_made = 1;
  b->decal_cracks = g->ground_cracks_revision;
  b->decal_colors = b->crack_row_revisions[0];
  for (uint32_t v = 0; v < m->vertex_count; v++) {
    const uint8_t* code = &bytes[3 * v];
    float* out = &m->colors[4 * v];
    int face, vertex;
    if (!ground_vertex(g, code[0], &face, &vertex)) {
      // A vertex whose code names nothing on this building is made fully transparent.
      out[0] = out[1] = out[2] = out[3] = 0.0f;
      continue;
    }
    // Darkness: the crack's level, faded towards the ground by the height code, plus the scorch.
    int dark = g->cracks[0][face][vertex].level * 85;
    // Level 3 gives the full 255. For level 2, a height code of 128 and a scorch of 40, dark is
    // 170, the faded part 85, and alpha (85 + 40) / 2 = 62, an opacity of about 0.48.
    if (dark > 255) dark = 255;
    int alpha = (dark * code[1] / 255 + code[2]) / 2;
    if (alpha > 127) alpha = 127;
    const float* lit = b->crack_colors[0][face][vertex];
    float rgb[3];
    for (int j = 0; j < 3; j++) rgb[j] = clamp01(lit[j] * b->crack_tint[j]);
    set_rgba(out, rgb, (float)alpha / 128.0f);
  }
  m->revision++;
}

// Darkens the decal bytes near the last ground hit. Scorch adds up over repeated hits and shows
// once building_update_ground_decal runs again.
void building_scorch_ground(WorldScene* scene, Building* b) {
  uint8_t* bytes = nullptr;
  const ShapeMesh* m = scene && b ? ground_decal(scene, b, &bytes) : nullptr;
  if (!m) return;
  // Scorch bytes have no revision of their own, so clearing this is what makes the next decal
  // update recolour.
  b->decal_made = 0;
  const Vec3 hit = b->grid.last_ground_hit;
  const float* at = &b->world.m[12];  // the ground floor stands at the building's place
  for (uint32_t v = 0; v < m->vertex_count; v++) {
    const float* p = &m->positions[3 * v];
    // Only the translation of the building's matrix is applied, and the distance is compared
    // squared with WALL_SCORCH_REACH2.
    float dx = p[0] + at[0] - hit.x, dy = p[1] + at[1] - hit.y, dz = p[2] + at[2] - hit.z;
    if (dx * dx + dy * dy + dz * dz > WALL_SCORCH_REACH2) continue;
    int scorch = bytes[3 * v + 2] + WALL_SCORCH_STEP;
    // Held at 255, since a wrap in the byte would turn the darkest spots light again.
    bytes[3 * v + 2] = (uint8_t)(scorch > 255 ? 255 : scorch);
  }
}

// Marks the buildings frozen and hides the instances of both building arrays, leaving each
// building's rubble instance as it was. It only hides: nothing here makes an instance visible
// again.
void instances_update_visibility(WorldScene* scene) {
  if (!scene) return;
  scene->buildings_frozen = 1;
  InstanceTable* t = &scene->render.models;
  Building* arrays[2] = {scene->buildings, scene->surrounding_buildings};
  int counts[2] = {scene->building_count, scene->surrounding_building_count};
  for (int a = 0; a < 2; a++)
    for (int i = 0; i < counts[a]; i++) {
      const Building* b = &arrays[a][i];
      for (int k = b->instance_first; k < b->instance_end && k < t->instance_count; k++)
        if (k != b->rubble_instance && k >= 0) t->instances[k].hidden = 1;
    }
  for (int i = 0; i < scene->placed_object_count && i < WORLD_MAX_PLACED_OBJECTS; i++) {
    const PlacedObject* o = &scene->placed_objects[i];
    // Element 14 is the height of the object's origin. Objects at 20.5 or above keep their
    // visibility.
    if (o->world_matrix.m[14] >= RAZED_HEIGHT) continue;
    for (int k = o->first_instance; k < o->instance_end && k < t->instance_count; k++)
      if (k >= 0) t->instances[k].hidden = 1;
  }
}
