/*
 * Turns fixed-sun shadows into coloured triangles, and lowers wall colours where neighbouring
 * buildings block the light. The emit functions append six vertices per quad to a shared
 * ShadowBatchBuffer, which must be zeroed before first use and can be cleared and refilled without
 * giving up its memory. The street grid traces its rays once when built; later height changes only
 * mark a rectangle, and the next emit re-tests the points inside it. Monster shadows keep their
 * fades in a state record that is stepped by time and then drawn. The building prism draws
 * nothing: it is prepared per building and then queried point by point.
 */
#include "render/shadow.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Scales the normal (1, 0, -1) to unit length, so plugging a point into the slope plane gives a
// true distance.
const float SQRT_HALF = 0.70710677f;
// Time, in the units of dt, for a monster shadow to go from nothing to full strength.
const float FADE_TIME = 0.4f;
const float RAY_LENGTH = 100.0f;

// Quantisation the way the game's colours are stored: trunc(v * 255 + 0.5), 0 when not above 0.
int color_byte(float v) {
  float b = v * 255.0f + 0.5f;
  // Written as a negated test so that NaN also ends as 0.
  if (!(b > 0)) return 0;
  // This is the largest float below 2^31; anything above it would not fit an int. Values are not
  // held to 255 here (2.0 gives 510), so callers that need a limit apply their own.
  if (b > 2147483520.0f) return 2147483647;
  return whole_number(b);
}

float minf(float a, float b) { return a < b ? a : b; }
float maxf(float a, float b) { return a > b ? a : b; }

void set_vertex(ShadowVertex* v, float x, float y, float z, float u, float tv, const float c[4]) {
  v->x = x;
  v->y = y;
  v->z = z;
  v->u = u;
  v->v = tv;
  v->r = c[0];
  v->g = c[1];
  v->b = c[2];
  v->a = c[3];
}

// Fills a quad from its corners 00, 10, 01, 11 (positions, texture coordinates, one colour).
void fill_quad(ShadowVertex* q, const float p[4][3], const float uv[4][2], const float c[4]) {
  // Two triangles sharing the diagonal 10-01, both wound the same way. Corner arrays passed in
  // must follow the order 00, 10, 01, 11 or the quad folds over itself.
  static const int ORDER[6] = {0, 1, 2, 2, 1, 3};
  for (int i = 0; i < 6; i++) {
    int k = ORDER[i];
    set_vertex(&q[i], p[k][0], p[k][1], p[k][2], uv[k][0], uv[k][1], c);
  }
}

bool same_texture(const char* a, const char* b) {
  // Also covers two null names, which count as the same (untextured); one null and one not are
  // different.
  if (a == b) return true;
  return a && b && strcmp(a, b) == 0;
}

// Grows an array of `size`-byte records to hold `need`; capacity 64 first, then doubling.
bool grow(void** array, int32_t* capacity, int64_t need, size_t size) {
  if (need <= *capacity) return true;
  // The search runs in 64 bits so that doubling cannot wrap before the limit test: capacity 64
  // with need 66 gives 128.
  int64_t cap = *capacity > 0 ? *capacity : SHADOW_FIRST_CAPACITY;
  while (cap < need) cap *= 2;
  if (cap > INT32_MAX) return false;
  void* grown = realloc(*array, (size_t)cap * size);
  // The old block and its capacity stay as they were, so the buffer remains usable after a
  // failure.
  if (!grown) return false;
  *array = grown;
  *capacity = (int32_t)cap;
  return true;
}

// Whether the sun ray from p (length 100) enters the box; the entry parameter when it does.
bool ray_hits_box(const float p[3], const float* box, float* entry) {
  // Points towards the sun, the reverse of the way light travels.
  const float dir[3] = {SHADOW_SUN_COMPONENT, -SHADOW_SUN_COMPONENT, SHADOW_SUN_COMPONENT};
  // Starting at 0 ignores boxes behind the point, and gives entry 0 when the point is already
  // inside.
  float t0 = 0, t1 = RAY_LENGTH;
  // Slab test: each axis gives the stretch of the ray between its two faces, and the box is hit
  // when the three stretches overlap.
  for (int a = 0; a < 3; a++) {
    float n = (box[a] - p[a]) / dir[a], f = (box[3 + a] - p[a]) / dir[a];
    // The y component is negative, so on that axis the max face is met first and the two must be
    // swapped.
    if (n > f) {
      float t = n;
      n = f;
      f = t;
    }
    if (n > t0) t0 = n;
    if (f < t1) t1 = f;
  }
  *entry = t0;
  return t0 <= t1;
}

// Points lie 5 apart: x runs from -59.5 to 45.5 and y from 2.5 to 22.5. Starting slightly below z
// = 0 lets the ray enter a box standing on the street through its floor.
void point_position(int row, int column, float p[3]) {
  p[0] = 5.0f * (float)(column + 1) - 64.5f;
  p[1] = 5.0f * (float)(row + 1) - 2.5f;
  p[2] = -0.001f;
}

// k is the strength from 0 to 1. With the default darkening colour, k = 0.5 takes 0.2 from red,
// 0.125 from green and nothing from blue.
void darken_by(const BlobShadowStyle* style, float k, float c[3]) {
  for (int i = 0; i < 3; i++) {
    c[i] -= k * style->darken_color[i];
    if (c[i] < 0) c[i] = 0;
  }
}

}  // namespace

void shadow_buffer_init(ShadowBatchBuffer* buffer) {
  if (buffer) memset(buffer, 0, sizeof *buffer);
}

void shadow_buffer_free(ShadowBatchBuffer* buffer) {
  if (!buffer) return;
  free(buffer->vertices);
  free(buffer->batches);
  memset(buffer, 0, sizeof *buffer);
}

// Keeps both arrays allocated, so later frames reuse their capacity.
void shadow_buffer_clear(ShadowBatchBuffer* buffer) {
  if (!buffer) return;
  buffer->vertex_count = 0;
  buffer->batch_count = 0;
}

// The returned vertices are uninitialised and must be filled before the next call, since growing
// the array may move it. Counts change only once both arrays have room, so a failure adds nothing.
ShadowVertex* shadow_buffer_add_quad(ShadowBatchBuffer* buffer, const char* texture, int kind, int alpha_cut) {
  if (!buffer) return nullptr;
  if (!grow((void**)&buffer->vertices, &buffer->vertex_capacity, (int64_t)buffer->vertex_count + 6,
            sizeof(ShadowVertex)))
    return nullptr;
  ShadowBatch* last = buffer->batch_count > 0 ? &buffer->batches[buffer->batch_count - 1] : nullptr;
  // Only the last batch is considered for merging, which keeps the quads in the order they were
  // added.
  if (last && same_texture(last->texture, texture) && last->kind == kind && last->alpha_cut == alpha_cut &&
      last->first_vertex + last->vertex_count == buffer->vertex_count) {
    last->vertex_count += 6;
  } else {
    if (!grow((void**)&buffer->batches, &buffer->batch_capacity, (int64_t)buffer->batch_count + 1,
              sizeof(ShadowBatch)))
      return nullptr;
    ShadowBatch* b = &buffer->batches[buffer->batch_count++];
    // The pointer is stored, not the characters, so the name must outlive the batch.
    b->texture = texture;
    b->kind = kind;
    b->alpha_cut = alpha_cut;
    b->first_vertex = buffer->vertex_count;
    b->vertex_count = 6;
  }
  ShadowVertex* q = &buffer->vertices[buffer->vertex_count];
  buffer->vertex_count += 6;
  return q;
}

void shadow_sun_direction(Vec3* out) {
  if (!out) return;
  out->x = -SHADOW_SUN_COMPONENT;
  out->y = SHADOW_SUN_COMPONENT;
  out->z = -SHADOW_SUN_COMPONENT;
}

void shadow_blob_style_init(BlobShadowStyle* style) {
  if (!style) return;
  style->color[0] = style->color[1] = style->color[2] = 0;
  style->decal_alpha = 0.85f;
  style->ground_alpha = 0.8f;
  style->blob_alpha = 0.8f;
  style->darken_color[0] = 0.4f;
  style->darken_color[1] = 0.25f;
  style->darken_color[2] = 0;
  style->texture = "shadow_blob";
}

// With intensity 0 the alpha rounds to 0, so no decal appears until the caller sets intensity and
// heights.
void shadow_decal_defaults(DecalShadowParams* params) {
  if (!params) return;
  params->texture = "shadow_square";
  params->intensity = 0;
  params->max_height = 0;
  params->full_height = 0;
  params->extra_projection_height = 0;
  params->rect[0] = -1;
  params->rect[1] = -1;
  params->rect[2] = 1;
  params->rect[3] = 1;
}

// The Z axis is left unnamed because the quad is laid flat: only the x and y parts of X and Y
// shape it.
int shadow_emit_decal(ShadowBatchBuffer* buffer, const BlobShadowStyle* style, const DecalShadowParams* params,
                      const Vec3* X, const Vec3* Y, const Vec3*, const Vec3* T) {
  if (!buffer || !style || !params || !X || !Y || !T) return 0;
  float z = T->z;
  float above = params->max_height - z;
  if (!(above > 0)) return 0;
  float range = params->max_height - params->full_height;
  // Strength grows from 0 at max_height to 1 at full_height: limits 10 and 6 with z = 8 give 2 / 4
  // = 0.5. When the limits practically coincide, the huge factor turns the ramp into a hard cut
  // and avoids dividing by zero.
  float fade = range <= 0.001f ? above * 1e10f : above / range;
  float factor = minf(1.0f, fade);
  float scaled = style->decal_alpha * 0.5f * factor * params->intensity * 255.0f + 0.5f;
  // Limited to a byte before halving. With decal_alpha 0.85, factor 0.5 and intensity 1, scaled is
  // 54.69, A is 54 and the vertex alpha is 27 / 128.
  int A = scaled > 0 ? (scaled > 255.0f ? 255 : whole_number(scaled)) : 0;
  if (A <= 0) return 0;
  float shade = (float)(color_byte(style->color[0]) >> 1) / 128.0f;
  float c[4] = {shade, (float)(color_byte(style->color[1]) >> 1) / 128.0f,
                (float)(color_byte(style->color[2]) >> 1) / 128.0f, (float)(A >> 1) / 128.0f};
  // Light moves equally far along -x, +y and -z, so a fall of p shifts the shadow by -p in x and
  // +p in y.
  float p = z + params->extra_projection_height;
  float cx = T->x - p, cy = T->y + p;
  const float* r = params->rect;
  const float xs[4] = {r[0], r[2], r[0], r[2]}, ys[4] = {r[1], r[1], r[3], r[3]};
  float pos[4][3];
  for (int k = 0; k < 4; k++) {
    pos[k][0] = cx + xs[k] * X->x + ys[k] * Y->x;
    pos[k][1] = cy + xs[k] * X->y + ys[k] * Y->y;
    // Just above the street grid, which is drawn at z = 0, so the two do not share a plane.
    pos[k][2] = 0.01f;
  }
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  ShadowVertex* q = shadow_buffer_add_quad(buffer, params->texture, SHADOW_KIND_DECAL, 0);
  if (!q) return 0;
  fill_quad(q, pos, uv, c);
  return 1;
}

void shadow_monster_reset(MonsterShadowState* state) {
  if (state) memset(state, 0, sizeof *state);
}

// Call once per step, before drawing. On the ground the blob follows its target strength while any
// wall shadow fades out; climbing with a wall box does the opposite. Climbing without one fades
// both, keeping the last wall box for the fading shadow.
void shadow_monster_fade(MonsterShadowState* s, float dt, const float centre[3], const float reference[3],
                         float radius, int climbing, const float* wall_box, const float* roof_box) {
  if (!s || !centre || !reference) return;
  float rate = dt / FADE_TIME;
  if (climbing) {
    if (s->ground_on) {
      s->ground_fade -= rate;
      if (s->ground_fade <= 0) {
        s->ground_on = 0;
        s->ground_fade = 0;
      }
    }
    memcpy(s->reference, reference, sizeof s->reference);
    if (wall_box) {
      memcpy(s->wall_box, wall_box, sizeof s->wall_box);
      s->wall_box[3] += 0.1f;
      s->wall_box[4] -= 0.1f;
      s->wall_on = 1;
      s->wall_fade = minf(1.0f, s->wall_fade + rate);
      // Leaves before the wall fade-out at the end, which would undo the step just made.
      return;
    }
  } else {
    s->ground_x = centre[0];
    s->ground_y = centre[1];
    s->ground_height = 0;
    // The slight shrink lets a monster that exactly fits the roof still count as on it.
    float r = 0.999f * radius;
    // The roof carries the blob only when the whole radius fits inside its footprint; otherwise
    // the blob drops to the street at height 0.
    if (roof_box && roof_box[0] <= centre[0] - r && centre[0] + r <= roof_box[3] && roof_box[1] <= centre[1] - r &&
        centre[1] + r <= roof_box[4])
      s->ground_height = roof_box[5];
    s->ground_on = 1;
    // Full strength at ground_height, fading out 5 above it: a centre 2 above gives 0.6. Higher up
    // the target is negative, which lets the fade pass below 0 and switch the blob off.
    float target = 1.0f - (centre[2] - s->ground_height) / 5.0f;
    float fade = s->ground_fade;
    // Moves at most one step towards the target and never past it, so a jump or a landing does not
    // make the blob flicker.
    if (fade < target) fade = minf(target, fade + rate);
    else if (fade > target) fade = maxf(target, fade - rate);
    if (fade < 0) {
      s->ground_on = 0;
      fade = 0;
    }
    // The target exceeds 1 when the centre is below ground_height.
    s->ground_fade = minf(1.0f, fade);
    memcpy(s->reference, reference, sizeof s->reference);
  }
  // Reached on the ground and when climbing without a wall box.
  if (s->wall_on) {
    s->wall_fade -= rate;
    if (s->wall_fade <= 0) {
      s->wall_on = 0;
      s->wall_fade = 0;
    }
  }
}

void shadow_emit_monster(ShadowBatchBuffer* buffer, const BlobShadowStyle* style, const MonsterShadowState* s,
                         const Vec3* X, const Vec3* Y, const Vec3* Z, float size) {
  if (!buffer || !style || !s || !X || !Y || !Z) return;
  float rgb[3];
  for (int i = 0; i < 3; i++) rgb[i] = (float)color_byte(style->color[i]) / 255.0f;
  const char* texture = style->texture;
  if (s->ground_on) {
    float c[4] = {rgb[0], rgb[1], rgb[2], (float)color_byte(s->ground_fade * style->blob_alpha) / 255.0f};
    float centre[3] = {s->ground_x, s->ground_y, s->ground_height + 0.01f};
    // Half extents, longer along X: size 2 gives a blob 4.8 by 3.2.
    const float sx[4] = {-1.2f, 1.2f, -1.2f, 1.2f}, sy[4] = {-0.8f, -0.8f, 0.8f, 0.8f};
    // The axes are indexed as arrays, so Vec3 must hold x, y and z as three consecutive floats.
    const float* x = &X->x;
    const float* y = &Y->x;
    const float* z = &Z->x;
    float pos[4][3];
    for (int k = 0; k < 4; k++)
      for (int i = 0; i < 3; i++) pos[k][i] = centre[i] + sx[k] * size * x[i] + sy[k] * size * y[i] + 0.01f * z[i];
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    ShadowVertex* q = shadow_buffer_add_quad(buffer, texture, SHADOW_KIND_DECAL, 0);
    if (q) fill_quad(q, pos, uv, c);
  }
  if (!s->wall_on) return;
  float px = s->reference[0], py = s->reference[1], pz = s->reference[2];
  const float* box = s->wall_box;
  // The shadow reaches 7 above and 5 below the reference point, cut off at the box top and at the
  // street.
  float top = minf(pz + 7.0f, box[5]), bottom = maxf(0.0f, pz - 5.0f);
  // Nothing remains when, for example, the reference is 5 or more above the box top.
  if (bottom >= top) return;
  float c[4] = {rgb[0], rgb[1], rgb[2], (float)color_byte(s->wall_fade * style->blob_alpha) / 255.0f};
  // The texture's middle stays at the reference point: 5 below maps to 0 and 7 above to 1. A cut
  // quad gets equally cut coordinates, so the picture is cropped rather than squeezed.
  float v0 = 0.5f - 0.1f * (pz - bottom), v1 = 0.5f + (top - pz) / 14.0f;
  // The two faces the sun lights: the front (y = miny) and, beside it, the side (x = maxx).
  for (int face = 0; face < 2; face++) {
    float along = face == 0 ? px : py;
    float lo = face == 0 ? box[0] : box[1], hi = face == 0 ? box[3] : box[4];
    // The side is drawn only when the reference point lies beyond it in x.
    if (face == 1 && !(px > box[3])) break;
    float left = maxf(lo, along - 5.0f), right = minf(hi, along + 2.0f);
    // Goes on to the next face, as the side may still show when the front is clipped away.
    if (!(left < right)) continue;
    // Same idea across the face: 5 towards the low end maps to 0 and 2 towards the high end to 1.
    // If the wall ends 3 before the reference, u0 is 0.2.
    float u0 = 0.5f - 0.1f * (along - left), u1 = 0.5f + 0.25f * (right - along);
    float pos[4][3];
    const float ends[4] = {left, right, left, right}, heights[4] = {bottom, bottom, top, top};
    for (int k = 0; k < 4; k++) {
      if (face == 0) {
        pos[k][0] = ends[k];
        pos[k][1] = box[1];
      } else {
        pos[k][0] = box[3];
        pos[k][1] = ends[k];
      }
      pos[k][2] = heights[k];
    }
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    ShadowVertex* q = shadow_buffer_add_quad(buffer, texture, SHADOW_KIND_WALL, 0);
    if (q) fill_quad(q, pos, uv, c);
  }
}

// Records, for each street point, which boxes block its ray to the sun. Only boxes hit at the
// heights given here become occluders; shadow_grid_set_height can later switch them on or off but
// cannot add new ones.
void shadow_grid_build(ShadowGrid* grid, int enabled, int building_count, const float* boxes) {
  if (!grid) return;
  // A disabled grid stays all zero, and the other grid functions return at once.
  memset(grid, 0, sizeof *grid);
  grid->enabled = enabled != 0;
  if (!grid->enabled) return;
  int count = building_count < SHADOW_GRID_MAX_BUILDINGS ? building_count : SHADOW_GRID_MAX_BUILDINGS;
  if (count < 0 || !boxes) count = 0;
  grid->building_count = count;
  for (int b = 0; b < count; b++) grid->heights[b] = boxes[6 * b + 5];
  for (int r = 0; r < SHADOW_GRID_ROWS; r++) {
    for (int c = 0; c < SHADOW_GRID_COLUMNS; c++) {
      ShadowGridPoint* pt = &grid->points[r][c];
      float p[3];
      point_position(r, c, p);
      pt->lit = 1;
      for (int b = 0; b < count; b++) {
        float t;
        if (!ray_hits_box(p, &boxes[6 * b], &t)) continue;
        // Further hits are dropped once the slots are full, so the earliest buildings in the list
        // win.
        if (pt->occluder_count < SHADOW_GRID_MAX_OCCLUDERS) {
          pt->occluders[pt->occluder_count] = (uint8_t)b;
          // Converts the distance along the ray into the height it has climbed. The building
          // shades the point as long as it is at least this tall, so later height changes need no
          // new ray.
          pt->entry_heights[pt->occluder_count] = t * SHADOW_SUN_COMPONENT;
          pt->occluder_count++;
          pt->lit = 0;
        }
      }
    }
  }
  // Covers the whole grid, so the first emit tests every point.
  grid->dirty[0] = -1000;
  grid->dirty[1] = -1000;
  grid->dirty[2] = 1000;
  grid->dirty[3] = 1000;
}

void shadow_grid_set_height(ShadowGrid* grid, int building, const float box[6]) {
  if (!grid || !box || !grid->enabled || building < 0 || building >= grid->building_count) return;
  float h = grid->heights[building];
  if (box[5] == h) return;
  // Area shaded at the height recorded so far, with the shadow stretching towards -x and +y. A box
  // with x 10 to 20, y 0 to 10 and height 8 marks x 2 to 20 and y 0 to 18.
  float lo_x = box[0] - h, lo_y = box[1], hi_x = box[3], hi_y = box[4] + h;
  // An empty rectangle is replaced; otherwise changes since the last emit are merged into one.
  if (grid->dirty[0] > grid->dirty[2] || grid->dirty[1] > grid->dirty[3]) {
    grid->dirty[0] = lo_x;
    grid->dirty[1] = lo_y;
    grid->dirty[2] = hi_x;
    grid->dirty[3] = hi_y;
  } else {
    grid->dirty[0] = minf(grid->dirty[0], lo_x);
    grid->dirty[1] = minf(grid->dirty[1], lo_y);
    grid->dirty[2] = maxf(grid->dirty[2], hi_x);
    grid->dirty[3] = maxf(grid->dirty[3], hi_y);
  }
  grid->heights[building] = box[5];
}

void shadow_emit_grid(ShadowBatchBuffer* buffer, ShadowGrid* grid, const BlobShadowStyle* style) {
  if (!buffer || !grid || !style || !grid->enabled) return;
  float* d = grid->dirty;
  if (d[0] <= d[2] && d[1] <= d[3]) {
    // Inverts point_position into point numbers counted from 1, rounding outwards and clamping to
    // the grid. A y range of 4 to 11 gives rows 1 to 3, at y 2.5, 7.5 and 12.5. The limits 5 and
    // 22 must match the grid's row and column counts.
    int r0 = whole_number(fmaxf(1.0f, truncf((d[1] + 2.5f) * 0.2f - 0.001f)));
    int r1 = whole_number(fminf(5.0f, truncf((d[3] + 2.5f) * 0.2f + 0.999f)));
    int c0 = whole_number(fmaxf(1.0f, truncf((d[0] + 64.5f) * 0.2f - 0.001f)));
    int c1 = whole_number(fminf(22.0f, truncf((d[2] + 64.5f) * 0.2f + 0.999f)));
    for (int r = r0; r <= r1; r++) {
      for (int c = c0; c <= c1; c++) {
        ShadowGridPoint* pt = &grid->points[r - 1][c - 1];
        pt->lit = 1;
        for (int k = 0; k < pt->occluder_count; k++) {
          // One occluder still tall enough is enough to shade the point.
          if (pt->entry_heights[k] <= grid->heights[pt->occluders[k]]) {
            pt->lit = 0;
            break;
          }
        }
      }
    }
    // Marks the rectangle empty, so this work is skipped until a height changes again.
    d[0] = d[1] = 1.7e38f;
    d[2] = d[3] = -1.7e38f;
  }

  float shade[4];
  for (int i = 0; i < 3; i++) shade[i] = minf(1.0f, (float)color_byte(style->color[i]) / 128.0f);
  // The defaults 0.85 and 0.8 give byte 87 and so alpha 87 / 128.
  shade[3] = minf(1.0f, (float)color_byte(style->decal_alpha * 0.5f * style->ground_alpha) / 128.0f);
  const float clear[4] = {0, 0, 0, 0};

  // The extra ring of zeros around the points gives the outermost shaded ones a clear neighbour,
  // so the shadow fades out there instead of ending abruptly.
  uint8_t weight[SHADOW_GRID_ROWS + 2][SHADOW_GRID_COLUMNS + 2] = {};
  for (int r = 0; r < SHADOW_GRID_ROWS; r++)
    for (int c = 0; c < SHADOW_GRID_COLUMNS; c++) weight[r + 1][c + 1] = grid->points[r][c].lit ? 0 : 1;

  for (int i = 0; i <= SHADOW_GRID_ROWS; i++) {
    for (int j = 0; j <= SHADOW_GRID_COLUMNS; j++) {
      // Cells with four lit corners add no triangles.
      if (!weight[i][j] && !weight[i + 1][j] && !weight[i][j + 1] && !weight[i + 1][j + 1]) continue;
      ShadowVertex* q = shadow_buffer_add_quad(buffer, nullptr, SHADOW_KIND_GROUND, 1);
      if (!q) return;
      // Array index j here is the point's column plus one, so these positions match
      // point_position.
      float xj = 5.0f * (float)j - 64.5f, xj1 = 5.0f * (float)(j + 1) - 64.5f;
      float yi = 5.0f * (float)i - 2.5f, yi1 = 5.0f * (float)(i + 1) - 2.5f;
      struct Corner {
        float x, y;
        int w;
      } const corners[6] = {
          {xj, yi, weight[i][j]},       {xj, yi1, weight[i + 1][j]},  {xj1, yi, weight[i][j + 1]},
          {xj, yi1, weight[i + 1][j]},  {xj1, yi, weight[i][j + 1]},  {xj1, yi1, weight[i + 1][j + 1]},
      };
      // Each corner is either full shade or fully transparent; interpolation across the triangles
      // makes the soft edge.
      for (int k = 0; k < 6; k++)
        set_vertex(&q[k], corners[k].x, corners[k].y, 0, 0, 0, corners[k].w ? shade : clear);
    }
  }
}

// A is projected onto the front face as three planes, and casters on the +x side become rectangles
// on the side face. Null casters are skipped, leaving side at 0 or no entries.
void shadow_building_prism(BuildingShadowPrism* out, const float box[6], const float* A, const float* B) {
  if (!out || !box) return;
  memset(out, 0, sizeof *out);
  float minx = box[0], miny = box[1], maxx = box[3];
  float s = miny;
  out->front_limit = miny + 0.1f;
  out->side_limit = maxx - 1.0f;
  // Light crossing the gap d moves d along +y and drops by d. With maxx 24, a caster starting at x
  // 30 with y 0 to 10 and height 20 gives y 6 to 16 and height 14.
  auto add_top = [&](const float* caster) {
    if (out->entry_count >= SHADOW_PRISM_MAX_ENTRIES) return;
    float d = caster[0] - maxx;
    float* e = out->entries[out->entry_count++];
    e[0] = maxx;
    e[1] = caster[1] + d;
    e[2] = caster[4] + d;
    e[3] = caster[5] - d;
  };
  if (A) {
    // Carries the two ends of A's minx face along the light to the plane y = miny. With miny 10
    // and A at minx 30, y 4 to 8, height 20, xb is 28, xa is 24 and zt is 20, 2 of it added
    // margin.
    float xb = A[0] - (s - A[4]);
    float xa = A[0] - (s - A[1]);
    float zt = A[5] + 2.0f - (s - A[4]);
    out->plane_a[0] = 1;
    out->plane_a[3] = -xa;
    out->plane_b[0] = -1;
    out->plane_b[3] = xb;
    out->plane_slope[0] = SQRT_HALF;
    out->plane_slope[2] = -SQRT_HALF;
    out->plane_slope[3] = SQRT_HALF * (zt - xb);
    // The strip must come within 2 of the front face's x range; the test below also refuses a
    // strip with almost no width.
    bool overlaps = (minx - 2 <= xa || minx - 2 < xb) && (xb <= maxx + 2 || xa < maxx + 2);
    out->side = (xb - xa >= 0.001f && overlaps) ? 1 : 0;
    // A caster that shades the front and stands wholly on the +x side shades the side face too.
    if (out->side && maxx <= A[0]) add_top(A);
  }
  // The second caster is taken to stand on the +x side.
  if (B) add_top(B);
}

// Darkens a front-face point inside the prism, leaving the colour alone and returning 0 outside
// it.
int shadow_darken_box(const BuildingShadowPrism* prism, const BlobShadowStyle* style, const float p[3], float c[3]) {
  if (!prism || !style || !p || !c || !prism->side) return 0;
  // Plane B: -x + xb >= 0; plane A: x - xa; slope: 0.7071 (x - z + zt - xb).
  if (-p[0] + prism->plane_b[3] < 0) return 0;
  float d1 = p[0] + prism->plane_a[3];
  float d2 = prism->plane_slope[0] * p[0] + prism->plane_slope[2] * p[2] + prism->plane_slope[3];
  if (!(d1 >= 0) || !(d2 >= 0)) return 0;
  // Strength rises with depth behind the nearer of plane A and the slope, and is full 5 inside.
  // With xa 24, xb 28 and zt 20, the point x 26, z 15 has depths 2 and 2.12, giving 0.4. Plane B
  // only cuts the shadow off, without softening it.
  darken_by(style, minf(1.0f, 0.2f * minf(d1, d2)), c);
  return 1;
}

int shadow_darken_top(const BuildingShadowPrism* prism, const BlobShadowStyle* style, const float p[3], float c[3]) {
  if (!prism || !style || !p || !c) return 0;
  bool found = false;
  float m = 0;
  for (int i = 0; i < prism->entry_count && i < SHADOW_PRISM_MAX_ENTRIES; i++) {
    const float* e = prism->entries[i];
    // The entry's face x is not tested here; shadow_darken has already picked points near that
    // face.
    if (!(e[1] <= p[1] && p[1] <= e[2] && p[2] <= e[3])) continue;
    float v = minf(p[1] - e[1], e[3] - p[2]);
    // Where two shadows overlap, the shallower depth is used, so the strengths are not added
    // together.
    m = found ? minf(m, v) : v;
    found = true;
  }
  if (!found) return 0;
  darken_by(style, minf(1.0f, 0.2f * m), c);
  return 1;
}

int shadow_darken(const BuildingShadowPrism* prism, const BlobShadowStyle* style, const float p[3], float c[3]) {
  if (!prism || !p) return 0;
  // The front test comes first, so a point at the corner of both faces is treated as front only.
  if (p[1] <= prism->front_limit) return shadow_darken_box(prism, style, p, c);
  if (p[0] > prism->side_limit && prism->entry_count > 0) return shadow_darken_top(prism, style, p, c);
  return 0;
}
