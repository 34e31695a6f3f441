// The collision world: body and region tables, queries, the monster push-out and the contact
// tests of the rigid-body step.
#include "world/collision.h"

#include "common/float_minmax.h"
#include "model/vec3.h"
#include "common/whole_number.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const float DEG_PER_RAD = 57.29578f;
const float OPEN_BOUND = 1.7e38f;

// World vector -> the pose's frame, and back.
Vec3 to_local_dir(const BodyPose* p, Vec3 v) { return vec3_in_frame(v, p->x_axis, p->y_axis, p->z_axis); }
Vec3 to_world_dir(const BodyPose* p, Vec3 v) { return vec3_from_frame(v, p->x_axis, p->y_axis, p->z_axis); }
Vec3 to_world_point(const BodyPose* p, Vec3 v) { return vec3_add(to_world_dir(p, v), p->position); }
// A world point relative to the body's volume centre, in the body's frame (inline: a ray cast
// tries every body of the table).
inline Vec3 to_volume_local(const CollisionBody* b, Vec3 w) {
  return vec3_sub(to_local_dir(&b->pose, vec3_sub(w, b->pose.position)), b->volume.centre);
}

bool mask_selects(uint32_t mask, uint32_t include, uint32_t exclude) {
  return (mask & include) != 0 && (mask & exclude) == 0;
}

bool footprint_contains(const BlockRegion* r, float x, float y) {
  return r->min[0] <= x && x <= r->max[0] && r->min[1] <= y && y <= r->max[1];
}

bool standing(const BlockRegion* r) { return r->state >= 1 && r->state <= 3 && !r->sinking; }

float centre_x(const BlockRegion* r) { return (r->min[0] + r->max[0]) * 0.5f; }

// The last region in table order whose footprint contains (x, y), else -1.
int32_t last_region_containing(const CollisionWorld* w, float x, float y) {
  int32_t found = -1;
  for (int32_t i = 0; i < w->region_count; i++)
    if (footprint_contains(&w->regions[i], x, y)) found = i;
  return found;
}

void probe_point(const CollisionProbe* p, float* px, float* py) {
  float a = p->yaw / DEG_PER_RAD;
  float c, s;
  if (p->yaw_trig) {
    sincos_cache(p->yaw_trig, a, &s, &c);
  } else {
    c = cosf(a);
    s = sinf(a);
  }
  *px = p->x + p->offset_a * c - p->offset_b * s;
  *py = p->y + p->offset_a * s + p->offset_b * c;
}

// Clamps (x, y) onto a region's roof; see collworld_roof_clamp.
void roof_clamp(const BlockRegion* r, float* x, float* y, float margin, float wall_margin) {
  const int32_t codes[4] = {r->side_left, r->side_right, r->side_front, r->side_back};
  float* coords[2] = {x, y};
  for (int axis = 0; axis < 2; axis++) {
    int lo_code = codes[axis * 2], hi_code = codes[axis * 2 + 1];
    float lo = r->min[axis] + (lo_code != SIDE_TALLER_NEIGHBOUR ? margin : wall_margin);
    float hi = r->max[axis] - (hi_code != SIDE_TALLER_NEIGHBOUR ? margin : wall_margin);
    if (lo > hi) lo = hi = (r->min[axis] + r->max[axis]) * 0.5f;
    float* c = coords[axis];
    if (lo_code != SIDE_JOINED && *c < lo) *c = lo;
    if (hi_code != SIDE_JOINED && *c > hi) *c = hi;
  }
}

int sign_of(float v) { return v < 0 ? -1 : 1; }

// ---- broad phase ----

// Cell numbers stay well inside int range; farther coordinates make a body wide or a query a
// full scan.
constexpr double GRID_FAR = 1.0e6;
// Queries that would visit more buckets than this scan the table instead.
constexpr int GRID_MAX_VISITS = 256;

int grid_bucket(int cx, int cy) { return (cx & (COLLGRID_SIDE - 1)) + (cy & (COLLGRID_SIDE - 1)) * COLLGRID_SIDE; }

int grid_cell(double v) { return whole_number(std::floor(v / (double)COLLGRID_CELL)); }

// The axes are unit length and square to each other within 1e-3 (rounding in float is far below).
bool near_rotation(const BodyPose* p) {
  const Vec3 a[3] = {p->x_axis, p->y_axis, p->z_axis};
  for (int i = 0; i < 3; i++)
    for (int j = i; j < 3; j++) {
      const float off = vec3_dot(a[i], a[j]) - (i == j ? 1.0f : 0.0f);
      if (!(off <= 1e-3f && off >= -1e-3f)) return false;
    }
  return true;
}

void grid_unlist(CollisionGrid* g, int32_t body) {
  if (g->state[body] == 2) g->wide[body >> 6] &= ~(1ull << (body & 63));
  if (g->state[body] == 1) {
    const int32_t* c = g->cells[body];
    const int count = (c[2] - c[0] + 1) * (c[3] - c[1] + 1);
    for (int k = 0; k < count; k++) {
      const int32_t node = body * COLLGRID_SPAN + k;
      const int32_t next = g->node_next[node], prev = g->node_prev[node];
      if (prev > 0) g->node_next[prev - 1] = next;
      else g->bucket_head[-prev - 1] = next;
      if (next > 0) g->node_prev[next - 1] = prev;
    }
  }
  g->state[body] = 0;
}

void grid_make_wide(CollisionGrid* g, int32_t body) {
  g->state[body] = 2;
  g->wide[body >> 6] |= 1ull << (body & 63);
}

// The cells the body's bounding circle covers: 1 with the range in cells (first x, first y,
// last x, last y), or 2 when the body is wide. The circle takes the larger of the radius and
// the half-diagonal (what the box and ray tests reach), widened for rounding.
int grid_range(const CollisionBody* b, int32_t* cells) {
  const BoundingVolume* v = &b->volume;
  const double radius = std::fabs((double)v->radius);
  const double diagonal = std::sqrt((double)vec3_dot(v->half_extents, v->half_extents));
  const Vec3 c = coll_body_centre(b);
  const double offset = std::sqrt((double)vec3_dot(v->centre, v->centre));
  const double reach = radius > diagonal ? radius : diagonal;
  const double r = reach * 1.004 + 0.004 * offset + 0.01 + 1e-6 * (std::fabs((double)c.x) + std::fabs((double)c.y));
  // A radius that is not a number still hits rays (at no distance); such a body is wide too.
  if (!(radius < GRID_FAR) || !(diagonal < GRID_FAR) || !(r < GRID_FAR) || !near_rotation(&b->pose) ||
      !(std::fabs((double)c.x) < GRID_FAR) || !(std::fabs((double)c.y) < GRID_FAR))
    return 2;
  cells[0] = grid_cell(c.x - r);
  cells[1] = grid_cell(c.y - r);
  cells[2] = grid_cell(c.x + r);
  cells[3] = grid_cell(c.y + r);
  // Each side is measured before the two are multiplied: a body as wide as the far bounds spans
  // cells whose product is no int.
  const int64_t across = (int64_t)cells[2] - cells[0] + 1, along = (int64_t)cells[3] - cells[1] + 1;
  if (across > COLLGRID_SPAN || along > COLLGRID_SPAN) return 2;
  return across * along > COLLGRID_SPAN ? 2 : 1;
}

// Lists an unlisted body as grid_range gave it.
void grid_link(CollisionGrid* g, int32_t body, int state, const int32_t* range) {
  if (state == 2) {
    grid_make_wide(g, body);
    return;
  }
  int32_t* cells = g->cells[body];
  for (int k = 0; k < 4; k++) cells[k] = range[k];
  g->state[body] = 1;
  int32_t node = body * COLLGRID_SPAN;
  for (int cy = range[1]; cy <= range[3]; cy++)
    for (int cx = range[0]; cx <= range[2]; cx++, node++) {
      const int bucket = grid_bucket(cx, cy);
      const int32_t head = g->bucket_head[bucket];
      g->node_next[node] = head;
      g->node_prev[node] = -(bucket + 1);
      if (head > 0) g->node_prev[head - 1] = node + 1;
      g->bucket_head[bucket] = node + 1;
    }
}

void grid_reset(CollisionGrid* g) {
  if (g->built) {
    std::memset(g->bucket_head, 0, sizeof g->bucket_head);
    std::memset(g->state, 0, sizeof g->state);
    std::memset(g->wide, 0, sizeof g->wide);
  }
  g->built = 0;
  g->scanned = 0;
}

// Listing a body costs about as much as testing it in eight scans.
constexpr int32_t GRID_BUILD_SCANS = 8;

// True when the grid is there to answer a query; it is made once the queries since the last
// rebuild have scanned the table GRID_BUILD_SCANS times over. The grid is a cache of the table,
// so a query on a world it was handed as const may make it.
bool grid_ready(const CollisionWorld* w) {
  CollisionGrid* g = const_cast<CollisionGrid*>(&w->grid);
  if (g->built) return true;
  if (g->scanned < GRID_BUILD_SCANS * w->body_count) {
    g->scanned += w->body_count;
    return false;
  }
  for (int32_t i = 0; i < w->body_count; i++) {
    int32_t range[4];
    g->state[i] = 0;
    grid_link(g, i, grid_range(&w->bodies[i], range), range);
  }
  g->built = 1;
  return true;
}

// Sets the bits of the wide bodies and of every body listed in the cells x0..x1, y0..y1 of
// one row band.
void grid_gather_cells(const CollisionGrid* g, int x0, int x1, int y0, int y1, uint64_t* bits) {
  if (x1 - x0 >= COLLGRID_SIDE) x1 = x0 + COLLGRID_SIDE - 1;
  if (y1 - y0 >= COLLGRID_SIDE) y1 = y0 + COLLGRID_SIDE - 1;
  for (int cy = y0; cy <= y1; cy++)
    for (int cx = x0; cx <= x1; cx++)
      for (int32_t node = g->bucket_head[grid_bucket(cx, cy)]; node > 0; node = g->node_next[node - 1]) {
        const int32_t body = (node - 1) / COLLGRID_SPAN;
        bits[body >> 6] |= 1ull << (body & 63);
      }
}

// The candidates of an area of the ground plane: false when the area is too large or not
// finite, and the caller scans the whole table.
bool grid_gather_area(const CollisionWorld* w, double min_x, double min_y, double max_x, double max_y,
                      uint64_t* bits) {
  if (!(min_x > -GRID_FAR && max_x < GRID_FAR && min_y > -GRID_FAR && max_y < GRID_FAR)) return false;
  const int x0 = grid_cell(min_x), x1 = grid_cell(max_x), y0 = grid_cell(min_y), y1 = grid_cell(max_y);
  const int nx = x1 - x0 + 1 < COLLGRID_SIDE ? x1 - x0 + 1 : COLLGRID_SIDE;
  const int ny = y1 - y0 + 1 < COLLGRID_SIDE ? y1 - y0 + 1 : COLLGRID_SIDE;
  if (nx * ny > GRID_MAX_VISITS) return false;
  std::memcpy(bits, w->grid.wide, sizeof w->grid.wide);
  grid_gather_cells(&w->grid, x0, x1, y0, y1, bits);
  return true;
}

// The candidates of the segment from o to o + d t, t in [0, length]: for each row of cells the
// segment's stretch within that row and one row either side, widened by a cell at each end.
bool grid_gather_segment(const CollisionWorld* w, Vec3 o, Vec3 d, float length, uint64_t* bits) {
  const double t_end = length > 0 ? (double)length : 0.0;
  const double ox = o.x, oy = o.y, dx = d.x, dy = d.y;
  const double ex = ox + dx * t_end, ey = oy + dy * t_end;
  const double min_y = oy < ey ? oy : ey, max_y = oy < ey ? ey : oy;
  if (!(std::fabs(ox) < GRID_FAR && std::fabs(oy) < GRID_FAR && std::fabs(ex) < GRID_FAR && std::fabs(ey) < GRID_FAR))
    return false;
  const int y0 = grid_cell(min_y) - 1, y1 = grid_cell(max_y) + 1;
  if (y1 - y0 + 1 > COLLGRID_SIDE) return false;
  int x_first[COLLGRID_SIDE], x_last[COLLGRID_SIDE];
  int visits = 0;
  for (int cy = y0; cy <= y1; cy++) {
    // The part of the segment whose y lies within a cell of this row.
    double lo_t = 0.0, hi_t = t_end;
    const double band_lo = (double)(cy - 1) * COLLGRID_CELL, band_hi = (double)(cy + 2) * COLLGRID_CELL;
    if (dy != 0.0) {
      double ta = (band_lo - oy) / dy, tb = (band_hi - oy) / dy;
      if (ta > tb) std::swap(ta, tb);
      if (ta > lo_t) lo_t = ta;
      if (tb < hi_t) hi_t = tb;
    }
    const double xa = ox + dx * lo_t, xb = ox + dx * hi_t;
    const int row = cy - y0;
    if (lo_t > hi_t) {
      x_first[row] = 1;
      x_last[row] = 0;
      continue;
    }
    x_first[row] = grid_cell(xa < xb ? xa : xb) - 1;
    x_last[row] = grid_cell(xa < xb ? xb : xa) + 1;
    const int n = x_last[row] - x_first[row] + 1;
    visits += n < COLLGRID_SIDE ? n : COLLGRID_SIDE;
    if (visits > GRID_MAX_VISITS) return false;
  }
  std::memcpy(bits, w->grid.wide, sizeof w->grid.wide);
  for (int cy = y0; cy <= y1; cy++) {
    const int row = cy - y0;
    if (x_first[row] <= x_last[row]) grid_gather_cells(&w->grid, x_first[row], x_last[row], cy, cy, bits);
  }
  return true;
}

// A body's world centre for the queries, worked out once until the body is added again or moved.
// Like the grid, a cache of the table, so a query on a world it was handed as const keeps it.
[[gnu::always_inline]] inline Vec3 kept_centre(const CollisionWorld* w, int32_t i) {
  CollisionWorld* m = const_cast<CollisionWorld*>(w);
  const uint64_t bit = 1ull << (i & 63);
  if (!(m->centre_known[i >> 6] & bit)) {
    m->centres[i] = coll_body_centre(&w->bodies[i]);
    m->centre_known[i >> 6] |= bit;
  }
  return m->centres[i];
}

// Clears the bits of bodies `from` and after; bits at `count` and after are already clear.
void drop_bits_from(uint64_t* bits, int32_t from, int32_t count) {
  const int32_t words = (count + 63) >> 6;
  for (int32_t word = from >> 6; word < words && word < COLLGRID_WORDS; word++) {
    const int32_t first = word << 6;
    bits[word] &= from > first ? (1ull << (from - first)) - 1 : 0;
  }
}

// The next candidate at or after `from`, else -1.
int32_t next_candidate(const uint64_t* bits, int32_t from, int32_t count) {
  while (from < count) {
    const uint64_t word = bits[from >> 6] >> (from & 63);
    if (word) {
      const int32_t i = from + __builtin_ctzll(word);
      return i < count ? i : -1;
    }
    from = (from | 63) + 1;
  }
  return -1;
}

}  // namespace

void coll_make_box(BoundingVolume* volume, const Vec3* min, const Vec3* max) {
  std::memset(volume, 0, sizeof(*volume));
  volume->kind = BOUND_BOX;
  volume->centre = vec3_scale(vec3_add(*min, *max), 0.5f);
  volume->half_extents = vec3_scale(vec3_sub(*max, *min), 0.5f);
  volume->radius = sqrtf(vec3_dot(volume->half_extents, volume->half_extents));
  volume->min_corner = *min;
  volume->max_corner = *max;
}

void coll_box_to_sphere(BoundingVolume* volume) {
  Vec3 m = volume->centre;
  if (volume->kind == BOUND_SPHERE && vec3_dot(m, m) == 0.0f) return;
  Vec3 e = volume->half_extents;
  Vec3 plus = vec3_add(m, e), minus = vec3_sub(m, e);
  float r = 0.5f * float_min(sqrtf(vec3_dot(plus, plus)), sqrtf(vec3_dot(minus, minus)));
  Vec3 origin = {0, 0, 0};
  coll_make_sphere(volume, &origin, r);
}

float coll_volume_radius(const BoundingVolume* volume) {
  return volume->max_corner.x > 0 ? sqrtf(volume->max_corner.x) : 0.0f;
}

void coll_volume_from_props(BoundingVolume* volume, const Vec3* centre, float fallback_radius,
                            const float* box_a, float radius_a, int auto_box_a, const float* box_b,
                            float radius_b, int auto_box_b, const float* model_box) {
  const Vec3 origin = {0, 0, 0};
  const Vec3* at = centre ? centre : &origin;
  const float* boxes[2] = {box_a, box_b};
  const float radii[2] = {radius_a, radius_b};
  const int autos[2] = {auto_box_a, auto_box_b};
  bool yielded = false;
  for (int s = 0; s < 2; s++) {
    const float* box = boxes[s];
    if (!box && radii[s] < 0 && autos[s] && model_box) box = model_box;
    if (box) {
      Vec3 lo = vec3(box[0], box[1], box[2]), hi = vec3(box[3], box[4], box[5]);
      coll_make_box(volume, &lo, &hi);
      yielded = true;
    } else if (radii[s] >= 0) {
      coll_make_sphere(volume, at, radii[s]);
      yielded = true;
    }
  }
  if (yielded) return;
  if (centre)
    coll_make_sphere(volume, centre, fallback_radius);
  else
    coll_make_sphere(volume, &origin, 1.0f);
}

void pose_from_yaw(BodyPose* pose, float yaw_degrees, const Vec3* position) {
  float a = yaw_degrees / DEG_PER_RAD;
  float c = cosf(a), s = sinf(a);
  pose->x_axis = vec3(c, s, 0);
  pose->y_axis = vec3(-s, c, 0);
  pose->z_axis = vec3(0, 0, 1);
  pose->position = *position;
}

Vec3 coll_body_centre(const CollisionBody* body) { return to_world_point(&body->pose, body->volume.centre); }

CollisionWorld* collworld_create() { return (CollisionWorld*)calloc(1, sizeof(CollisionWorld)); }

void collworld_destroy(CollisionWorld* world) { free(world); }

void collworld_clear(CollisionWorld* world, float back_line) {
  grid_reset(&world->grid);
  std::memset(world->centre_known, 0, sizeof world->centre_known);
  std::memset(world->push_bodies, 0, sizeof world->push_bodies);
  world->push_count = 0;
  world->push_rows_kept = 0;
  world->body_count = 0;
  world->region_count = 0;
  world->front_count = 0;
  world->back_count = 0;
  world->back_line = back_line;
}

void collworld_grid_list_new(CollisionWorld* world, int32_t body) {
  int32_t range[4];
  world->grid.state[body] = 0;
  grid_link(&world->grid, body, grid_range(&world->bodies[body], range), range);
}

void collworld_grid_relist(CollisionWorld* world, int32_t body) {
  CollisionGrid* g = &world->grid;
  int32_t range[4];
  const int state = grid_range(&world->bodies[body], range);
  // Most moves stay within the cells the body is listed in.
  if (state == g->state[body] && (state == 2 || memcmp(range, g->cells[body], sizeof range) == 0)) return;
  grid_unlist(g, body);
  grid_link(g, body, state, range);
}

int32_t collworld_body_valid(const CollisionWorld* world, int32_t body, ColliderId owner, int32_t second_id) {
  if (!world || body < 0 || body >= world->body_count) return -1;
  const CollisionBody* b = &world->bodies[body];
  return (b->owner == owner && b->second_id == second_id) ? body : -1;
}

int32_t collworld_add_block(CollisionWorld* world, const float min[3], const float max[3], int back_row,
                            int32_t state, int sinking, ColliderId owner) {
  if (!world || world->region_count >= COLLWORLD_MAX_REGIONS) return -1;
  int32_t index = world->region_count++;
  BlockRegion* r = &world->regions[index];
  for (int i = 0; i < 3; i++) {
    r->min[i] = min[i];
    r->max[i] = max[i];
  }
  r->row = back_row != 0;
  r->state = state;
  r->sinking = sinking;
  r->owner = owner;
  r->side_left = r->side_right = r->side_front = r->side_back = SIDE_FREE;
  r->body = -1;
  if (world->body_count < COLLWORLD_MAX_BODIES) {
    float hx = (max[0] - min[0]) * 0.5f, hy = (max[1] - min[1]) * 0.5f;
    Vec3 lo = vec3(-hx, -hy, min[2]), hi = vec3(hx, hy, max[2]);
    BoundingVolume volume;
    coll_make_box(&volume, &lo, &hi);
    BodyPose pose = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {min[0] + hx, min[1] + hy, 0}};
    r->body = collworld_add_body(world, &volume, &pose, COLL_BUILDING_MASK, owner, -1);
    world->bodies[r->body].region = index;
  }
  if (r->row == 0 && world->front_count < COLLWORLD_MAX_ROW) world->front_row[world->front_count++] = index;
  if (r->row == 1 && world->back_count < COLLWORLD_MAX_ROW) world->back_row[world->back_count++] = index;
  return index;
}

void collworld_finish(CollisionWorld* world) {
  if (world->back_line < 0) {
    world->back_line = 10.0f;
    for (int32_t i = 0; i < world->back_count; i++) {
      float y = world->regions[world->back_row[i]].min[1];
      if (i == 0 || y < world->back_line) world->back_line = y;
    }
  }
  int32_t* rows[2] = {world->front_row, world->back_row};
  const int32_t counts[2] = {world->front_count, world->back_count};
  for (int row = 0; row < 2; row++) {
    int32_t* list = rows[row];
    // Insertion sort by centre x; equal centres keep their order.
    for (int32_t i = 1; i < counts[row]; i++) {
      int32_t v = list[i];
      float key = centre_x(&world->regions[v]);
      int32_t j = i - 1;
      while (j >= 0 && centre_x(&world->regions[list[j]]) > key) {
        list[j + 1] = list[j];
        j--;
      }
      list[j + 1] = v;
    }
    // Side neighbours within the row.
    for (int32_t i = 0; i + 1 < counts[row]; i++) {
      BlockRegion* a = &world->regions[list[i]];
      BlockRegion* b = &world->regions[list[i + 1]];
      if (!standing(a) || !standing(b)) continue;
      float gap = b->min[0] - a->max[0];
      if (gap > 2.0f) continue;
      if (a->max[2] != b->max[2]) {
        if (b->max[2] < a->max[2]) b->side_left = SIDE_TALLER_NEIGHBOUR;
        else a->side_right = SIDE_TALLER_NEIGHBOUR;
      } else if (gap == 0.0f) {
        a->side_right = SIDE_JOINED;
        b->side_left = SIDE_JOINED;
      }
    }
  }
  // Front row against back row, one forward walk through the back list.
  int32_t j = 0;
  for (int32_t i = 0; i < world->front_count && j < world->back_count; i++) {
    BlockRegion* a = &world->regions[world->front_row[i]];
    if (!standing(a)) continue;
    while (j < world->back_count) {
      BlockRegion* b = &world->regions[world->back_row[j]];
      if (!(standing(b) && a->min[0] < b->max[0] && fabsf(b->min[1] - a->max[1]) < 0.001f)) {
        j++;
        continue;
      }
      if (b->min[0] < a->max[0]) {
        if (b->min[0] == a->min[0] && b->max[0] == a->max[0] && b->max[2] == a->max[2]) {
          a->side_back = SIDE_JOINED;
          b->side_front = SIDE_JOINED;
        } else if (b->max[2] < a->max[2]) {
          b->side_front = SIDE_TALLER_NEIGHBOUR;
        } else if (b->max[2] > a->max[2]) {
          a->side_back = SIDE_TALLER_NEIGHBOUR;
        }
      }
      break;
    }
  }
}

void collworld_keep_regions(CollisionWorld* world) {
  int32_t bodies = 0;
  for (int32_t i = 0; i < world->region_count; i++)
    if (world->regions[i].body >= 0) bodies = world->regions[i].body + 1;
  grid_reset(&world->grid);
  // Bits are set only below the body count, so only the words up to it need clearing.
  drop_bits_from(world->centre_known, 0, world->body_count);
  drop_bits_from(world->push_bodies, bodies, world->body_count);
  // The list is in table order and the regions' bodies come first: count its entries among them
  // from the front (usually none) rather than dropping every later one from the back.
  int32_t kept = 0;
  while (kept < world->push_count && world->push_list[kept] < bodies) kept++;
  world->push_count = kept;
  world->push_rows_kept = 0;
  world->body_count = bodies;
}

int32_t collworld_query_sphere(const CollisionWorld* world, const Vec3* centre, float radius, uint32_t include,
                               uint32_t exclude, int32_t* out, int32_t max) {
  int32_t n = 0;
  if (!world) return 0;
  // The grid gives the bodies that may overlap; they are tested in table order as a full scan would.
  uint64_t bits[COLLGRID_WORDS];
  const double reach_out = radius > 0 ? (double)radius : 0.0;
  const bool grid = grid_ready(world) && grid_gather_area(world, centre->x - reach_out, centre->y - reach_out, centre->x + reach_out,
                                     centre->y + reach_out, bits);
  for (int32_t i = grid ? next_candidate(bits, 0, world->body_count) : 0; i >= 0 && i < world->body_count && n < max;
       i = grid ? next_candidate(bits, i + 1, world->body_count) : i + 1) {
    const CollisionBody* b = &world->bodies[i];
    if (!mask_selects(b->mask, include, exclude)) continue;
    Vec3 d = vec3_sub(kept_centre(world, i), *centre);
    float reach = b->volume.radius + radius;
    if (reach * reach > vec3_dot(d, d)) out[n++] = i;
  }
  return n;
}

int32_t collworld_query_box(const CollisionWorld* world, const Vec3* min, const Vec3* max, uint32_t include,
                            uint32_t exclude, int32_t* out, int32_t max_count) {
  int32_t n = 0;
  if (!world) return 0;
  Vec3 box_centre = vec3_scale(vec3_add(*min, *max), 0.5f);
  Vec3 box_half = vec3_scale(vec3_sub(*max, *min), 0.5f);
  float box_reach = sqrtf(vec3_dot(box_half, box_half));
  uint64_t bits[COLLGRID_WORDS];
  bool sieved = grid_ready(world) && grid_gather_area(world, box_centre.x - fabsf(box_half.x), box_centre.y - fabsf(box_half.y),
                                     box_centre.x + fabsf(box_half.x), box_centre.y + fabsf(box_half.y), bits);
  // The boxes overlap on every world axis (d: from the box's centre to the body's).
  auto overlaps = [&](const CollisionBody* b, const Vec3& d) {
    const Vec3& e = b->volume.half_extents;
    bool overlap = true;
    for (int a = 0; a < 3 && overlap; a++) {
      float extent = fabsf(vec3_get(b->pose.x_axis, a)) * e.x + fabsf(vec3_get(b->pose.y_axis, a)) * e.y +
                     fabsf(vec3_get(b->pose.z_axis, a)) * e.z + vec3_get(box_half, a);
      overlap = extent >= fabsf(vec3_get(d, a));
    }
    return overlap;
  };
  // The body's mask is asked for, its sphere meets the box's and the boxes overlap.
  auto takes = [&](int32_t i) {
    const CollisionBody* b = &world->bodies[i];
    if (!mask_selects(b->mask, include, exclude)) return false;
    Vec3 d = vec3_sub(kept_centre(world, i), box_centre);
    float reach = b->volume.radius + box_reach;
    if (vec3_dot(d, d) > reach * reach) return false;
    return overlaps(b, d);
  };
  // A query for push-out bodies only looks at the bodies listed as such: without the grid, the
  // list itself, through its kept centres and radii (the same tests, the sphere's first).
  if ((include & ~COLL_PUSH_QUERY) == 0) {
    if (!sieved) {
      CollisionWorld* m = const_cast<CollisionWorld*>(world);
      // The rows not yet kept are worked out first, up to the first entry beyond the table.
      int32_t count = world->push_rows_kept;
      for (; count < world->push_count; count++) {
        const int32_t i = world->push_list[count];
        if (i >= world->body_count) break;
        const Vec3 c = kept_centre(world, i);
        m->push_x[count] = c.x;
        m->push_y[count] = c.y;
        m->push_z[count] = c.z;
        m->push_r[count] = world->bodies[i].volume.radius;
      }
      m->push_rows_kept = count;
      // The sphere test for every row in one pass (each row's arithmetic as in the walk below),
      // eight rows at a time: the rows past the count up to the next eighth are tested as well
      // (the table's spare rows) and then ignored. The rows that pass are tried in list order.
      const int32_t padded = (count + 7) & ~7;
      uint8_t near[COLLWORLD_MAX_BODIES];
      const float* __restrict xs = world->push_x;
      const float* __restrict ys = world->push_y;
      const float* __restrict zs = world->push_z;
      const float* __restrict rs = world->push_r;
      for (int32_t k = 0; k < padded; k++) {
        const float dx = xs[k] - box_centre.x;
        const float dy = ys[k] - box_centre.y;
        const float dz = zs[k] - box_centre.z;
        const float reach = rs[k] + box_reach;
        near[k] = !(dx * dx + dy * dy + dz * dz > reach * reach);
      }
      for (int32_t first = 0; first < count && n < max_count; first += 8) {
        // One byte per row, the first row in the lowest byte.
        static_assert(std::endian::native == std::endian::little);
        uint64_t passed;
        std::memcpy(&passed, near + first, sizeof passed);
        for (; passed && n < max_count; passed &= passed - 1) {
          const int32_t k = first + (__builtin_ctzll(passed) >> 3);
          if (k >= count) break;
          const int32_t i = world->push_list[k];
          const Vec3 d = vec3(xs[k] - box_centre.x, ys[k] - box_centre.y, zs[k] - box_centre.z);
          const CollisionBody* b = &world->bodies[i];
          if (mask_selects(b->mask, include, exclude) && overlaps(b, d)) out[n++] = i;
        }
      }
      return n;
    }
    for (int32_t k = 0; k < COLLGRID_WORDS; k++) bits[k] &= world->push_bodies[k];
  }
  for (int32_t i = sieved ? next_candidate(bits, 0, world->body_count) : 0;
       i >= 0 && i < world->body_count && n < max_count;
       i = sieved ? next_candidate(bits, i + 1, world->body_count) : i + 1)
    if (takes(i)) out[n++] = i;
  return n;
}

int coll_sphere_box(const Vec3* rel, const Vec3* half, float radius, Vec3* out_depth, Vec3* out_normal,
                    Vec3* out_closest) {
  float s[3] = {rel->x, rel->y, rel->z};
  float e[3] = {half->x, half->y, half->z};
  float d[3];
  int inside = 0;
  for (int i = 0; i < 3; i++) {
    if (fabsf(s[i]) > radius + e[i]) return 0;
    d[i] = fabsf(s[i]) - e[i];
    if (d[i] <= 0) inside++;
  }
  float depth[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
  if (inside < 2) {
    float q[3] = {float_max(d[0], 0), float_max(d[1], 0), float_max(d[2], 0)};
    float qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    if (qq >= radius * radius || qq == 0.0f) return 0;
    float len = sqrtf(qq);
    float amount = radius - len;
    for (int i = 0; i < 3; i++) {
      normal[i] = q[i] / len;
      depth[i] = normal[i] * amount;
    }
  } else {
    int axis = 0;
    if (inside == 2) {
      for (int i = 0; i < 3; i++)
        if (d[i] > 0) axis = i;
    } else {
      for (int i = 1; i < 3; i++)
        if (d[i] > d[axis]) axis = i;
    }
    normal[axis] = 1.0f;
    depth[axis] = radius - d[axis];
  }
  float closest[3];
  for (int i = 0; i < 3; i++) {
    closest[i] = float_min(fabsf(s[i]), e[i]);
    if (s[i] < 0) {
      depth[i] = -depth[i];
      normal[i] = -normal[i];
      closest[i] = -closest[i];
    }
  }
  *out_depth = vec3(depth[0], depth[1], depth[2]);
  *out_normal = vec3(normal[0], normal[1], normal[2]);
  *out_closest = vec3(closest[0], closest[1], closest[2]);
  return 1;
}

int coll_box_box(const CollisionBody* body, const Vec3* box_centre, const Vec3* box_half, Vec3* out_normal,
                 Vec3* out_point, Vec3* out_depth) {
  const BoundingVolume* v = &body->volume;
  Vec3 local = to_volume_local(body, *box_centre);
  if (v->kind == BOUND_BOX) {
    int axis = -1;
    float least = 0;
    for (int i = 0; i < 3; i++) {
      float o = vec3_get(*box_half, i) + vec3_get(v->half_extents, i) - fabsf(vec3_get(local, i));
      if (o < 0) return 0;
      if (axis < 0 || o < least) {
        axis = i;
        least = o;
      }
    }
    Vec3 n = {0, 0, 0};
    vec3_set(&n, axis, (float)sign_of(vec3_get(local, axis)));
    *out_normal = to_world_dir(&body->pose, n);
    *out_depth = vec3_scale(*out_normal, least);
    Vec3 corner = vec3(v->centre.x + sign_of(local.x) * v->half_extents.x,
                     v->centre.y + sign_of(local.y) * v->half_extents.y,
                     v->centre.z + sign_of(local.z) * v->half_extents.z);
    *out_point = to_world_point(&body->pose, corner);
    return 1;
  }
  // A sphere body: the sphere seen from the box, then turned round.
  Vec3 rel = vec3_scale(local, -1.0f);
  Vec3 depth, normal, closest;
  if (!coll_sphere_box(&rel, box_half, v->radius, &depth, &normal, &closest)) return 0;
  *out_normal = to_world_dir(&body->pose, vec3_scale(normal, -1.0f));
  *out_depth = to_world_dir(&body->pose, vec3_scale(depth, -1.0f));
  *out_point = to_world_point(&body->pose, vec3_add(vec3_add(v->centre, local), closest));
  return 1;
}

int coll_body_sphere(const CollisionBody* body, const Vec3* centre, float radius, Vec3* out_normal,
                     Vec3* out_point, Vec3* out_depth) {
  const BoundingVolume* v = &body->volume;
  Vec3 s = to_volume_local(body, *centre);
  Vec3 normal, depth, point;
  if (v->kind == BOUND_BOX) {
    Vec3 closest;
    if (!coll_sphere_box(&s, &v->half_extents, radius, &depth, &normal, &closest)) return 0;
    point = vec3_add(v->centre, closest);
  } else {
    float reach = radius + v->radius;
    float ss = vec3_dot(s, s);
    if (ss >= reach * reach) return 0;
    float len = sqrtf(ss);
    normal = len <= 0.000001f ? vec3(0, 0, 1) : vec3_scale(s, 1.0f / len);
    depth = vec3_scale(normal, reach - len);
    point = vec3_add(v->centre, vec3_scale(normal, v->radius));
  }
  *out_normal = to_world_dir(&body->pose, normal);
  *out_depth = to_world_dir(&body->pose, depth);
  *out_point = to_world_point(&body->pose, point);
  return 1;
}

int coll_body_ray(const CollisionBody* body, const Vec3* origin, const Vec3* direction, float max_distance,
                  float* out_distance, Vec3* out_normal) {
  const BoundingVolume* v = &body->volume;
  const BodyPose* p = &body->pose;
  const Vec3 o = to_volume_local(body, *origin);
  Vec3 n = {0, 0, 0};
  float t;
  if (v->kind == BOUND_BOX) {
    const Vec3& e = v->half_extents;
    if (fabsf(o.x) <= e.x && fabsf(o.y) <= e.y && fabsf(o.z) <= e.z) {
      float fx = e.x - fabsf(o.x), fy = e.y - fabsf(o.y), fz = e.z - fabsf(o.z);
      int axis = 2;
      if (fy < fz) axis = 1;
      if (fx < fy && fx < fz) axis = 0;
      vec3_set(&n, axis, (float)sign_of(vec3_get(o, axis)));
      t = 0;
    } else {
      // The slabs an axis at a time, the direction's local component taken as each is reached.
      // The entry only grows and the exit only shrinks, so an entry beyond the reach or past the
      // exit is a miss whatever the later axes give.
      const Vec3* axes[3] = {&p->x_axis, &p->y_axis, &p->z_axis};
      float d[3];
      float entry = -INFINITY, exit = INFINITY;
      int entry_axis = -1;
      for (int i = 0; i < 3; i++) {
        float oi = vec3_get(o, i), di = vec3_dot(*direction, *axes[i]), ei = vec3_get(e, i);
        d[i] = di;
        if (fabsf(di) < 1e-12f) {
          if (oi < -ei || oi > ei) return 0;
          continue;
        }
        float t0 = (-ei - oi) / di, t1 = (ei - oi) / di;
        float t_near = float_min(t0, t1), t_far = float_max(t0, t1);
        if (t_near > entry) {
          entry = t_near;
          entry_axis = i;
        }
        if (t_far < exit) exit = t_far;
        if (entry > max_distance || entry > exit) return 0;
      }
      if (entry_axis < 0 || entry < 0 || entry > max_distance || entry > exit) return 0;
      vec3_set(&n, entry_axis, d[entry_axis] > 0 ? -1.0f : 1.0f);
      t = entry;
    }
  } else {
    const Vec3 d = to_local_dir(p, *direction);
    float R = v->radius;
    float oo = vec3_dot(o, o);
    float k = oo - R * R;
    if (k <= 0) {
      n = oo < 0.000001f ? vec3(1, 0, 0) : vec3_scale(o, 1.0f / sqrtf(oo));
      t = 0;
    } else {
      float a = vec3_dot(d, d), b = vec3_dot(o, d);
      if (a <= 0) return 0;
      float disc = b * b - a * k;
      if (disc < 0) return 0;
      t = (-b - sqrtf(disc)) / a;
      if (t < 0 || t > max_distance) return 0;
      n = vec3_scale(vec3_add(o, vec3_scale(d, t)), 1.0f / R);
    }
  }
  *out_distance = t;
  *out_normal = to_world_dir(&body->pose, n);
  return 1;
}

int coll_body_body(const CollisionBody* a, const CollisionBody* b, Vec3* out_normal, Vec3* out_point,
                   float* out_depth) {
  if (a->volume.kind == BOUND_BOX && b->volume.kind == BOUND_BOX) return 0;
  Vec3 normal, point, depth;
  if (a->volume.kind == BOUND_BOX) {
    Vec3 b_centre = coll_body_centre(b);
    if (!coll_body_sphere(a, &b_centre, b->volume.radius, &normal, &point, &depth)) return 0;
    normal = vec3_scale(normal, -1.0f);
    point = vec3_add(b_centre, vec3_scale(normal, b->volume.radius));
  } else {
    Vec3 a_centre = coll_body_centre(a);
    if (!coll_body_sphere(b, &a_centre, a->volume.radius, &normal, &point, &depth)) return 0;
    float len = sqrtf(vec3_dot(normal, normal));
    if (len > 0) normal = vec3_scale(normal, 1.0f / len);
  }
  *out_normal = normal;
  *out_point = point;
  *out_depth = sqrtf(vec3_dot(depth, depth));
  return 1;
}

namespace {

// The box of a cast's segment, for the quick answer below.
struct RaySpan {
  Vec3 centre;
  Vec3 half;
  float half_sum;
  float slack;  // a rounding margin from the origin's and the reach's coordinates
};

RaySpan ray_span(Vec3 o, Vec3 d, float limit) {
  const Vec3 end = vec3_add(o, vec3_scale(d, limit));
  RaySpan s;
  s.centre = vec3_scale(vec3_add(o, end), 0.5f);
  s.half = vec3(fabsf(end.x - o.x) * 0.5f, fabsf(end.y - o.y) * 0.5f, fabsf(end.z - o.z) * 0.5f);
  s.half_sum = s.half.x + s.half.y + s.half.z;
  const float size = fabsf(o.x) + fabsf(o.y) + fabsf(o.z) + (fabsf(d.x) + fabsf(d.y) + fabsf(d.z)) * fabsf(limit);
  s.slack = size * 1e-4f + 1e-6f;
  return s;
}

// True when the body is only turned about the vertical and its volume, widened by a margin,
// lies off the segment's box on some axis: coll_body_ray would find no hit. Most bodies are so
// turned (the regions and the monsters' spheres not at all). The reach is taken loosely from
// the body's position: across, the volume's offset and its box's half extents in x and y summed
// as magnitudes (a turn about the vertical mixes the two), or the sphere's radius; up, the
// offset and half extent in z, or the radius. The axes must be those of a yaw of length within 1e-3 of one, so the volume's world
// box is the turned box's within that ratio. The margin is far above that and the rounding of
// the ray test (a sphere's grazing ray is the worst: its distance is good to about the square
// root of the float epsilon times the origin's distance from the centre). Anything not finite
// is never cleared. The distance is tested first: it needs only the position and the volume,
// and most bodies lie off the segment.
bool ray_clears_body(const RaySpan* s, const CollisionBody* b) {
  const BodyPose* p = &b->pose;
  const BoundingVolume* v = &b->volume;
  const Vec3& k = v->centre;
  const bool box = v->kind == BOUND_BOX;
  const float across = box ? fabsf(v->half_extents.x) + fabsf(v->half_extents.y) : fabsf(v->radius);
  const float up = box ? fabsf(v->half_extents.z) : fabsf(v->radius);
  const float reach = across + (fabsf(k.x) + fabsf(k.y)), reach_z = up + fabsf(k.z);
  const float gx = fabsf(p->position.x - s->centre.x), gy = fabsf(p->position.y - s->centre.y),
              gz = fabsf(p->position.z - s->centre.z);
  const float margin = (gx + gy + gz + reach * 2.0f + reach_z + s->half_sum) * 1e-2f + s->slack;
  if (!(margin < 1e28f)) return false;
  if (!(gx > s->half.x + reach + margin || gy > s->half.y + reach + margin || gz > s->half.z + reach_z + margin))
    return false;
  // The fixed entries on their bits: zeros of either sign and an exact one, as the float
  // compares would take them.
  const uint32_t zeros = std::bit_cast<uint32_t>(p->z_axis.x) | std::bit_cast<uint32_t>(p->z_axis.y) |
                         std::bit_cast<uint32_t>(p->x_axis.z) | std::bit_cast<uint32_t>(p->y_axis.z);
  if ((zeros & 0x7fffffffu) != 0 || std::bit_cast<uint32_t>(p->z_axis.z) != 0x3f800000u ||
      !(p->y_axis.y == p->x_axis.x && p->y_axis.x == -p->x_axis.y))
    return false;
  const float cs = p->x_axis.x, sn = p->x_axis.y;
  const float length = cs * cs + sn * sn;
  return length <= 1.001f && length >= 0.999f;
}

// The first body at or after `from` that the mask selects and the span does not clear, else
// the body count. Out of line: the scan then keeps the span in registers.
[[gnu::noinline]] int32_t first_uncleared(const CollisionWorld* w, const RaySpan* span, uint32_t include,
                                          uint32_t exclude, int32_t from) {
  const RaySpan s = *span;
  int32_t i = from;
  for (; i < w->body_count; i++) {
    const CollisionBody* b = &w->bodies[i];
    if (mask_selects(b->mask, include, exclude) && !ray_clears_body(&s, b)) break;
  }
  return i;
}

}  // namespace

int collworld_raycast(const CollisionWorld* world, const Vec3* origin, const Vec3* direction, float max_distance,
                      uint32_t include, uint32_t exclude, int first_hit, RayHit* out) {
  std::memset(out, 0, sizeof(*out));
  out->body = -1;
  const Vec3 o = *origin, d = *direction;
  float limit = max_distance;
  int hit = 0;
  if (d.z <= -0.001f && o.z > 0) {
    float t = -o.z / d.z;
    if (t >= 0 && t <= limit) {
      hit = 1;
      out->distance = t;
      out->normal = vec3(0, 0, 1);
      limit = t;
    }
  }
  if (world && !(hit && first_hit)) {
    // Every body the ray can hit within the limit lies along the segment; the candidates are
    // tried in table order, so the nearest and the first hit are those of a full scan.
    uint64_t bits[COLLGRID_WORDS];
    bool grid = limit == limit && grid_ready(world) && grid_gather_segment(world, o, d, limit, bits);
    // The segment's box at the limit the loop starts with: a later hit only shortens it.
    const RaySpan span = ray_span(o, d, limit);
    bool span_holds = true;
    for (int32_t i = grid ? next_candidate(bits, 0, world->body_count) : 0; i >= 0 && i < world->body_count;
         i = grid ? next_candidate(bits, i + 1, world->body_count) : i + 1) {
      if (!grid && span_holds) {
        i = first_uncleared(world, &span, include, exclude, i);
        if (i >= world->body_count) break;
      } else if (!mask_selects(world->bodies[i].mask, include, exclude) ||
                 (span_holds && ray_clears_body(&span, &world->bodies[i]))) {
        continue;
      }
      const CollisionBody* b = &world->bodies[i];
      float t;
      Vec3 n;
      if (!coll_body_ray(b, &o, &d, limit, &t, &n)) continue;
      hit = 1;
      limit = t;
      out->distance = t;
      out->normal = n;
      out->body = i;
      if (first_hit) break;
      // A limit that is not a number lets every later body hit: each is tried.
      if (limit != limit) grid = span_holds = false;
    }
  }
  if (hit) out->point = vec3_add(o, vec3_scale(d, out->distance));
  return hit;
}

int32_t collworld_nearest_block(const CollisionWorld* world, const Vec3* point, float dx, float dy,
                                int32_t* out_current) {
  if (!world) {
    if (out_current) *out_current = -1;
    return -1;
  }
  int32_t current = -1;
  float left = -OPEN_BOUND, right = OPEN_BOUND, front = -OPEN_BOUND, back = OPEN_BOUND;
  if (dx != 0.0f || dy != 0.0f) {
    current = last_region_containing(world, point->x, point->y);
    if (current >= 0) {
      const BlockRegion* c = &world->regions[current];
      left = c->min[0];
      right = c->max[0];
      front = c->min[1];
      back = c->max[1];
    } else {
      left = right = point->x;
      front = back = point->y;
    }
  }
  int32_t best = -1;
  for (int32_t i = 0; i < world->region_count; i++) {
    if (i == current) continue;
    const BlockRegion* r = &world->regions[i];
    const BlockRegion* b = best >= 0 ? &world->regions[best] : nullptr;
    bool ok_x, ok_y;
    if (dx == 0.0f) ok_x = r->min[0] <= point->x && point->x <= r->max[0];
    else if (dx > 0) ok_x = r->min[0] >= right && (!b || r->min[0] < b->min[0]);
    else ok_x = r->max[0] <= left && (!b || r->max[0] > b->max[0]);
    if (dy == 0.0f) ok_y = r->min[1] <= point->y && point->y <= r->max[1];
    else if (dy > 0) ok_y = r->min[1] >= back && (!b || r->min[1] < b->min[1]);
    else ok_y = r->max[1] <= front && (!b || r->max[1] > b->max[1]);
    if (ok_x && ok_y) best = i;
  }
  if (out_current) *out_current = current;
  return best;
}

namespace {

// The state of a region whose building takes blows.
constexpr int32_t REGION_TAKES_BLOWS = 1;

// Whether two footprints share a positive area (buildings stacked at one place).
bool footprints_overlap(const BlockRegion* a, const BlockRegion* b) {
  return std::fmin(a->max[0], b->max[0]) > std::fmax(a->min[0], b->min[0]) &&
         std::fmin(a->max[1], b->max[1]) > std::fmax(a->min[1], b->min[1]);
}

// The point of the region's face that a blow at p strikes (its roof for face 5): 1 and *out,
// or 0 when p is above a wall's top or the face is none.
int blow_point(const BlockRegion* region, const Vec3* p, int face, Vec3* out) {
  *out = *p;
  if (face == 5) {
    out->z = region->max[2];
    return 1;
  }
  if (p->z > region->max[2]) return 0;
  if (face == 0) out->x = region->min[0];
  else if (face == 1) out->x = region->max[0];
  else if (face == 2) out->y = region->min[1];
  else return 0;
  return 1;
}

// Within a blow's reach of p: 5 units.
bool within_reach(const Vec3* a, const Vec3* p) {
  const Vec3 d = vec3_sub(*a, *p);
  return vec3_dot(d, d) <= 25.0f;
}

}  // namespace

int32_t collworld_find_block(const CollisionWorld* world, const Vec3* point, int face, Vec3* out_point) {
  if (!world) return -1;
  int32_t r = last_region_containing(world, point->x, point->y);
  if (r < 0 || world->regions[r].min[1] < point->y - 1.0f) {
    float dx = face == 0 ? 1.0f : (face == 1 ? -1.0f : 0.0f);
    float dy = face == 2 ? 1.0f : 0.0f;
    r = collworld_nearest_block(world, point, dx, dy, nullptr);
    if (r < 0) return -1;
  }
  // A blow lands on a standing building where one stands: when the region found is one whose
  // building takes no blows (rubble, one collapsing or losing a storey) and others share its
  // place, the last of those that takes blows and whose face the blow reaches gets it.
  const BlockRegion* found = &world->regions[r];
  if (found->state != REGION_TAKES_BLOWS) {
    for (int32_t i = 0; i < world->region_count; i++) {
      const BlockRegion* other = &world->regions[i];
      Vec3 at;
      if (other == found || other->state != REGION_TAKES_BLOWS || !footprints_overlap(other, found)) continue;
      if (blow_point(other, point, face, &at) && within_reach(&at, point)) r = i;
    }
  }
  Vec3 p;
  if (!blow_point(&world->regions[r], point, face, &p)) return -1;
  if (out_point) *out_point = p;
  return within_reach(&p, point) ? r : -1;
}

int32_t collworld_block_at(const CollisionWorld* world, const CollisionProbe* entity) {
  if (!world || entity->no_region_lookup) return -1;
  float px, py;
  probe_point(entity, &px, &py);
  int32_t r = last_region_containing(world, px, py);
  if (r >= 0 && world->regions[r].max[2] - entity->z > 5.0f) return -1;
  return r;
}

int collworld_roof_clamp(const CollisionWorld* world, int32_t region, const Vec3* point, float margin,
                         float wall_margin, Vec3* out_point) {
  *out_point = *point;
  if (!world || region < 0 || region >= world->region_count) return -1;
  roof_clamp(&world->regions[region], &out_point->x, &out_point->y, margin, wall_margin);
  return 0;
}

int collworld_row_push(const CollisionWorld* world, Vec3* p, int row, float radius, float margin) {
  float y0 = row == 0 ? 0.0f : truncf(world->back_line);
  if (y0 >= p->y + radius) return 0;
  const int32_t* list = row == 0 ? world->front_row : world->back_row;
  int32_t count = row == 0 ? world->front_count : world->back_count;
  int result = 0;
  // The walls either side of p: the first standing-or-damaged region at or right of p, and
  // the nearest one before it.
  int32_t right_wall = -1, left_wall = -1;
  for (int32_t i = 0; i < count; i++) {
    const BlockRegion* r = &world->regions[list[i]];
    if (r->state == 0) continue;
    if (centre_x(r) >= p->x) {
      right_wall = list[i];
      break;
    }
    left_wall = list[i];
  }
  float left = -1000.0f, right = 1000.0f;
  const int32_t walls[2] = {left_wall, right_wall};
  for (int side = 0; side < 2; side++) {
    if (walls[side] < 0) continue;
    const BlockRegion* r = &world->regions[walls[side]];
    if (r->max[2] <= p->z) continue;
    if (r->min[0] <= p->x && p->x <= r->max[0] && p->y >= y0 && r->max[2] - p->z < 3.0f) {
      // The probe stands at roof level over this building: it may reach a row deep into it.
      p->y = float_min(p->y, y0 + ROW_DEPTH - radius - 0.001f);
      result = 1;
      continue;
    }
    if (side == 0) left = r->max[0];
    else right = r->min[0];
  }
  if (!(left < p->x && p->x < right) || 2.0f * margin + 0.1f >= right - left) {
    float k = p->y + radius - y0;
    if (k > 0) {
      p->y -= k * 1.001f + 0.001f;
      result = 1;
    }
  } else if (p->y < y0) {
    const float corners[2] = {left, right};
    for (int c = 0; c < 2; c++) {
      float ex = p->x - corners[c], ey = p->y - y0;
      float dd = ex * ex + ey * ey;
      if (dd >= radius * radius) continue;
      float f = 1.001f * radius / sqrtf(dd);
      p->x = corners[c] + ex * f;
      p->y = y0 + ey * f;
      result = 1;
      break;
    }
  } else if (p->x - radius < left) {
    p->x += 1.001f * (left - (p->x - radius)) + 0.001f;
    result = 1;
  } else if (p->x + radius > right) {
    p->x -= 1.001f * ((p->x + radius) - right) + 0.001f;
    result = 1;
  }
  return result;
}

namespace {

// The row and walk-bounds clamp of the push-out. Returns 1 when p moved or a row pushed.
int row_and_bounds_clamp(const CollisionWorld* world, Vec3* p, float radius, float margin) {
  int back = collworld_row_push(world, p, 1, radius, margin);
  int front = collworld_row_push(world, p, 0, radius, margin);
  if (back && front) p->y = float_min(p->y, truncf(world->back_line) - radius - 0.001f);
  Vec3 before = *p;
  p->x = float_min(float_max(p->x, BLOCK_WALK_MIN_X), BLOCK_WALK_MAX_X);
  p->y = float_min(float_max(p->y, BLOCK_WALK_MIN_Y), BLOCK_WALK_MAX_Y);
  bool bounded = before.x != p->x || before.y != p->y;
  return back || front || bounded;
}

}  // namespace

int collworld_clamp_to_block(const CollisionWorld* world, Vec3* point, float radius, float margin) {
  if (!world) return 0;
  return row_and_bounds_clamp(world, point, radius, margin);
}

void collworld_resolve_around(const CollisionWorld* world, CollisionProbe* probe, ProbeResult* out) {
  // Readers look only at the listed entries below the counts, so the lists are left as they are.
  out->trigger_count = 0;
  out->pusher_count = 0;
  out->region = -1;
  out->roof_clamped = 0;
  out->row_clamped = 0;
  out->pushed_by_object = 0;
  if (!world) return;
  const float r = probe->radius, h = probe->half_height;
  const int mode = probe->mode;
  float lift = (mode == 5 || (mode == 1 && probe->z > 3.0f)) ? 3.0f : 0.0f;
  Vec3 query_min = vec3(probe->x - r, probe->y - r, probe->z - h + lift);
  Vec3 query_max = vec3(probe->x + r, probe->y + r, probe->z + h + lift);
  Vec3 contact_centre = vec3(probe->x, probe->y, probe->z + h + lift);
  Vec3 contact_half = vec3(r, r, h);
  int32_t candidates[COLLWORLD_MAX_QUERY];
  int32_t n = collworld_query_box(world, &query_min, &query_max, PushOutMonsters | COLL_TRIGGER,
                                  COLL_MONSTER_SPHERE, candidates, COLLWORLD_MAX_QUERY);
  for (int32_t c = 0; c < n; c++) {
    const CollisionBody* body = &world->bodies[candidates[c]];
    bool trigger = (body->mask & COLL_TRIGGER) != 0;
    if (mode == 5 && !trigger) continue;
    Vec3 normal, point, depth;
    if (!coll_box_box(body, &contact_centre, &contact_half, &normal, &point, &depth)) continue;
    bool push;
    if (trigger) {
      if (out->trigger_count < PROBE_MAX_LISTED) {
        out->triggers[out->trigger_count] = candidates[c];
        float* tn = out->trigger_normals[out->trigger_count];
        tn[0] = normal.x;
        tn[1] = normal.y;
        tn[2] = normal.z;
        float* tp = out->trigger_points[out->trigger_count];
        tp[0] = point.x;
        tp[1] = point.y;
        tp[2] = point.z;
        out->trigger_count++;
      }
      push = (body->mask & PushOutMonsters) && mode != 5;
    } else {
      push = !probe->ignore_push_out;
      if (push) out->pushed_by_object = 1;
    }
    if (!push) continue;
    probe->x += depth.x;
    probe->y += depth.y;
    if (out->pusher_count < PROBE_MAX_LISTED) out->pushers[out->pusher_count++] = candidates[c];
  }

  if (mode == 0) {
    int32_t region = -1;
    if (probe->region_given) {
      if (probe->given_region >= 0 && probe->given_region < world->region_count) region = probe->given_region;
    } else if (!probe->no_region_lookup) {
      float px, py;
      probe_point(probe, &px, &py);
      region = last_region_containing(world, px, py);
      if (region >= 0 && world->regions[region].max[2] - probe->z > 5.0f) region = -1;
    }
    out->region = region;
    if (region >= 0) {
      const BlockRegion* reg = &world->regions[region];
      if (reg->state != 0 && probe->z > reg->max[2] - 1.0f) {
        float px, py;
        probe_point(probe, &px, &py);
        float cx = px, cy = py;
        roof_clamp(reg, &cx, &cy, 0.1f * r, r);
        probe->x += cx - px;
        probe->y += cy - py;
        out->roof_clamped = 1;
        return;
      }
    }
  }
  if (mode == 5) return;

  Vec3 p;
  probe_point(probe, &p.x, &p.y);
  p.z = probe->z + ((mode == 1 && probe->z > 3.0f) ? 3.0f : 0.0f);
  const Vec3 start = p;
  float margin = r + (probe->wide_gap ? 5.0f : 0.0f);
  if (!row_and_bounds_clamp(world, &p, r, margin)) return;
  float shift[2] = {p.x - start.x, p.y - start.y};
  probe->x += shift[0];
  probe->y += shift[1];
  out->row_clamped = 1;
  for (int axis = 0; axis < 2; axis++) {
    if (shift[axis] == 0.0f) continue;
    if (probe->velocity_a[axis] * shift[axis] < 0) probe->velocity_a[axis] = 0;
    if (probe->velocity_b[axis] * shift[axis] < 0) probe->velocity_b[axis] = 0;
  }
}

uint32_t object_flags_parse(const char* text, uint32_t names) {
  static const struct {
    uint32_t bit;
    const char* word;
  } k_words[] = {{IsBuilding, "IsBuilding"},   {PushOutMonsters, "PushOutMonsters"},
                 {OnlyHitWithEffNodes, "OnlyHitWithEffNodes"}, {Pickupable, "Pickupable"},
                 {BeingHeld, "BeingHeld"},     {IsObstacle, "IsObstacle"}};
  uint32_t out = 0;
  if (!text || !*text) return 0;
  for (const auto& w : k_words)
    if ((names & w.bit) && std::strstr(text, w.word)) out |= w.bit;
  return out;
}
