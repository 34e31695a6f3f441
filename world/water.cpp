/*
 * Turns a property set into a checked WaterDef, builds a WaterSurface from it and moves that
 * surface as a height field. Each step of a surface that is not flat first lets the emitters press
 * dents into both height buffers, then computes the new heights, the normals from them, swaps the
 * buffers and writes the heights into the drawn vertices. Splashes use the same pressing routine
 * between steps. The outermost ring of vertices is left at height 0, so the rim stays at the water
 * level. The queries use only the centre, the half sizes and the shore rectangle, not the moving
 * heights.
 */
#include "world/water.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

const int CYLINDER_OSCILLATORS = 4;
const int BOX_OSCILLATORS = 5;
const int OSCILLATOR_NUMBERS = 4;
const int ORIGIN_NUMBERS = 3;
const float NORMAL_QUANTUM = 0.007874016f;  // 1 / 127


// Truncation toward zero that stays defined for far-away values.
int trunc_int(float v) {
  // NaN fails the comparison and so lands here, giving 0. The limit of 100000000 leaves room to
  // add a grid index of at most 512 without overflowing an int.
  if (!(v > -1.0e8f)) return v != v ? 0 : -100000000;
  if (v > 1.0e8f) return 100000000;
  return whole_number(v);
}

int is_number(const Property& p) {
  uint32_t t = p.type & 0xff;
  return t == PROP_INTEGER || t == PROP_FLOAT;
}

// The numbers of a list set when it holds exactly `count` numbers, else 0. The surface's sizes,
// heights and wave numbers are held within +-DATA_DISTANCE_MAX (NaN reads as 0), so that the
// heights, the normals and the reflection coordinates made of them stay numbers.
int read_numbers(PropertySet list, float* out, int count) {
  // The count must match exactly, so a list of five is refused as well as one of three. After a
  // failure part of out may already be written, so the caller has to discard it.
  if (!list.offset || props_count(list) != (uint32_t)count) return 0;
  for (int i = 0; i < count; i++) {
    Property p = props_get(list, (uint32_t)i);
    if (!is_number(p)) return 0;
    out[i] = props_value_float_within(p, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f);
  }
  return 1;
}

// An emitter set: exactly `count` references, each to a list of exactly four numbers.
int read_emitter(PropertySet set, int kind, int count, WaveEmitter* out) {
  if (!set.offset || props_count(set) != (uint32_t)count) return 0;
  WaveEmitter e;
  // A cylinder fills only four of the five oscillators; clearing first leaves the fifth at zero.
  // Building in a local keeps *out untouched when a later reference turns out bad.
  memset(&e, 0, sizeof e);
  e.kind = kind;
  for (int i = 0; i < count; i++) {
    Property p = props_get(set, (uint32_t)i);
    if ((p.type & 0xff) != PROP_REFERENCE) return 0;
    float v[OSCILLATOR_NUMBERS];
    if (!read_numbers(props_value_set(set, p), v, OSCILLATOR_NUMBERS)) return 0;
    e.oscillators[i] = WaveOscillator{v[0], v[1], v[2], v[3]};
  }
  *out = e;
  return 1;
}

// "CYLWAVE" or "BOXWAVE" alone or followed by "|" and anything, any case.
int emitter_name(const char* name, const char* word) {
  // The character after the word decides: "boxwave|2" matches BOXWAVE, "BOXWAVES" does not.
  size_t n = strlen(word);
  return strncasecmp(name, word, n) == 0 && (name[n] == 0 || name[n] == '|');
}

void read_wave_list(PropertySet list, WaterDef* def) {
  uint32_t n = props_count(list);
  const char* words[2] = {"CYLWAVE", "BOXWAVE"};
  const int counts[2] = {CYLINDER_OSCILLATORS, BOX_OSCILLATORS};
  // One pass per kind puts the cylinders ahead of the boxes whatever their order in the list. Both
  // share the 16 places, so 16 valid cylinders leave no room for a box. A malformed entry is
  // skipped and takes no place.
  for (int kind = 0; kind < 2; kind++)
    for (uint32_t i = 0; i < n && def->emitter_count < WATER_MAX_EMITTERS; i++) {
      Property p = props_get(list, i);
      if (!emitter_name(p.name, words[kind]) || (p.type & 0xff) != PROP_REFERENCE) continue;
      WaveEmitter e;
      if (read_emitter(props_value_set(list, p), kind, counts[kind], &e)) def->emitters[def->emitter_count++] = e;
    }
}

float oscillate(const WaveOscillator& o, float t) { return o.amplitude * sinf(o.frequency * t + o.phase) + o.offset; }

// The vertex range of a splash or box around local point (x, y) with reach (rx, ry): rows
// r0..r1 and columns c0..c1, both included; 0 when it is empty.
int grid_range(const WaterSurface* s, float x, float y, float rx, float ry, int* r0, int* r1, int* c0, int* c1) {
  // Index half_x lies at local 0 only for an even number of tiles. With 9 tiles of size 1 there
  // are 10 vertices and index 5 lies at 0.5. A lower edge of -2.5 then gives 5 - 2 = 3, at -1.5,
  // although vertex 2 at -2.5 belongs too; starting one lower takes it in. The range is therefore
  // only a first cut, and the callers test each vertex.
  int half_x = s->vertex_columns / 2, half_y = s->vertex_rows / 2;
  int lo_x = half_x + trunc_int((x - rx) / s->tile_size), hi_x = half_x + trunc_int((x + rx) / s->tile_size);
  int lo_y = half_y + trunc_int((y - ry) / s->tile_size), hi_y = half_y + trunc_int((y + ry) / s->tile_size);
  // A reach wholly off the grid must be refused before the clamping below, which would otherwise
  // pull it back onto the vertices next to the rim.
  if (lo_x >= s->vertex_columns || lo_y >= s->vertex_rows || hi_x < 0 || hi_y < 0) return 0;
  *r0 = (lo_y > 2 ? lo_y : 2) - 1;
  *r1 = hi_y + 1 < s->vertex_rows - 2 ? hi_y + 1 : s->vertex_rows - 2;
  *c0 = (lo_x > 2 ? lo_x : 2) - 1;
  *c1 = (hi_x + 1 < s->vertex_columns - 2 ? hi_x + 1 : s->vertex_columns - 2) - 1;
  // The clamping keeps rows within 1 .. vertex_rows - 2, off the rim. A grid too small to have
  // inner vertices comes out empty here.
  return *r0 <= *r1 && *c0 <= *c1;
}

// Both heights of vertex k pressed down to `depth` where they are above it.
void press(WaterSurface* s, int k, float depth) {
  // The wave step reads the difference between the two buffers as motion. Lowering both to the
  // same depth starts the dent at rest; lowering only the current one would give the water a
  // downward push as well.
  if (s->heights[0][k] > depth) s->heights[0][k] = depth;
  if (s->heights[1][k] > depth) s->heights[1][k] = depth;
}

void press_box(WaterSurface* s, float cx, float cy, float hx, float hy, float depth) {
  int r0, r1, c0, c1;
  if (!grid_range(s, cx, cy, hx, hy, &r0, &r1, &c0, &c1)) return;
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      int k = r * s->vertex_columns + c;
      // The edges count as inside. A negative half size, which an oscillator can produce, matches
      // no vertex, so the box does nothing at that moment.
      if (fabsf(s->positions[2 * k] - cx) <= hx && fabsf(s->positions[2 * k + 1] - cy) <= hy) press(s, k, depth);
    }
}

}  // namespace

int water_def_load(PropertySet set, WaterDef* out) {
  if (!out) return -1;
  memset(out, 0, sizeof *out);
  if (!set.offset) return -1;
  Property p;
  // These lookups only test that both counts exist; p is scratch and its value is not used.
  if (!props_find(set, "NumCols", &p) || !props_find(set, "NumRows", &p)) return -1;
  // Whole counts; no number reads as a missing count (refused), as does one outside 1 .. the most.
  const int32_t columns = props_find_whole(set, "NumCols", 0), rows = props_find_whole(set, "NumRows", 0);
  if (columns < 1 || columns > WATER_MAX_COUNT || rows < 1 || rows > WATER_MAX_COUNT) return -1;
  out->columns = columns;
  out->rows = rows;
  out->tile_size = props_find_distance(set, "TileSize", 1.0f);
  Property origin[ORIGIN_NUMBERS];
  uint32_t n = props_list_kind2(props_find_set(set, "Origin"), origin, ORIGIN_NUMBERS);
  // Entries that are not numbers are skipped and later numbers move up into their place.
  // Coordinates left without a number keep the 0 from the memset.
  for (uint32_t i = 0, k = 0; i < n && k < ORIGIN_NUMBERS; i++)
    if (is_number(origin[i]))
      out->origin[k++] = props_value_float_within(origin[i], -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f);
  // The level (the origin's height) is ground a monster in the water stands on.
  out->origin[2] = float_within(out->origin[2], -WATER_HEIGHT_MAX, WATER_HEIGHT_MAX, 0.0f);
  // Each wave of the surface steps as h' = d (c h - h_prev) with |c| <= 2: its growth per step
  // is the larger root of z^2 - d c z + d, at most 1 in size only while -1/3 <= d <= 1. Below
  // -1/3 (and above 1) every wave grows without end.
  out->damping = props_find_float_within(set, "Damp", 0.98f, -1.0f / 3.0f, 1.0f);
  out->wave_speed = props_find_distance(set, "WaveSpeed", 5.0f);
  // Presence is kept apart from the value, because a given depth of 0 still switches on the two
  // shore scales in water_create.
  out->floor_given = props_find(set, "MinGroundHeight", &p);
  out->floor_depth = props_find_float_within(set, "MinGroundHeight", 0.0f, -WATER_HEIGHT_MAX, WATER_HEIGHT_MAX);
  out->floor_x_scale = props_find_distance(set, "MinGroundHeightXScale", 1.0f);
  out->floor_y_scale = props_find_distance(set, "MinGroundHeightYScale", 1.0f);
  const char* texture = props_find_string(set, "Texture|EnvMap");
  if (texture) {
    strncpy(out->texture, texture, WATER_TEXTURE_SIZE - 1);
    out->texture[WATER_TEXTURE_SIZE - 1] = 0;
  }
  read_wave_list(props_find_set(set, "WaveList"), out);
  return 0;
}

WaterSurface* water_create(const WaterDef* def, const float* offset, int flat) {
  // The counts are checked again because a definition need not come from water_def_load. At 1024
  // by 1024 there are 1025 x 1025 = 1050625 vertices and 2097152 triangles, which fit the 32-bit
  // counts.
  if (!def || def->columns < 1 || def->columns > WATER_MAX_COUNT || def->rows < 1 || def->rows > WATER_MAX_COUNT)
    return nullptr;
  WaterSurface* s = (WaterSurface*)calloc(1, sizeof(WaterSurface));
  if (!s) return nullptr;
  s->tile_size = def->tile_size;
  s->damping = def->damping;
  s->wave_speed = def->wave_speed;
  memcpy(s->texture, def->texture, sizeof s->texture);
  s->texture[WATER_TEXTURE_SIZE - 1] = 0;
  for (int i = 0; i < 3; i++) s->centre[i] = def->origin[i] + (offset ? offset[i] : 0.0f);
  s->half_width = (float)def->columns * def->tile_size / 2.0f;
  s->half_depth = (float)def->rows * def->tile_size / 2.0f;
  // Without a given floor the shore rectangle is the whole surface and the depth is 0, so
  // water_height_at answers the water level everywhere.
  s->shore_half_width = def->floor_given ? s->half_width * def->floor_x_scale : s->half_width;
  s->shore_half_depth = def->floor_given ? s->half_depth * def->floor_y_scale : s->half_depth;
  s->floor_depth = def->floor_given ? def->floor_depth : 0.0f;
  s->flat = flat != 0;
  if (s->flat) {
    s->vertex_columns = s->vertex_rows = 2;
  } else {
    s->vertex_columns = def->columns + 1;
    s->vertex_rows = def->rows + 1;
    s->emitter_count = def->emitter_count < WATER_MAX_EMITTERS ? (def->emitter_count > 0 ? def->emitter_count : 0)
                                                                 : WATER_MAX_EMITTERS;
    for (int i = 0; i < s->emitter_count; i++) {
      s->emitters[i] = def->emitters[i];
      // The centre's x and y oscillators are 3 and 4 for a box, 2 and 3 for a cylinder. Their
      // amplitudes are fractions of the half sizes: 0.5 on a surface 20 wide swings 5 units either
      // way. Frequency, phase and offset are left as read. The scaling is done on the surface's
      // own copy, so one definition can make several surfaces.
      int x = s->emitters[i].kind == WAVE_BOX ? 3 : 2;
      s->emitters[i].oscillators[x].amplitude *= s->half_width;
      s->emitters[i].oscillators[x + 1].amplitude *= s->half_depth;
    }
  }
  size_t v = (size_t)s->vertex_columns * (size_t)s->vertex_rows;
  s->triangle_count = 2 * (s->vertex_columns - 1) * (s->vertex_rows - 1);
  s->positions = (float*)malloc(sizeof(float) * 2 * v);
  // Both height buffers must start at zero: that is still water at the level, and it gives the rim
  // the value it keeps, since the steps write inner vertices only.
  s->heights[0] = (float*)calloc(v, sizeof(float));
  s->heights[1] = (float*)calloc(v, sizeof(float));
  s->normals = (float*)malloc(sizeof(float) * 3 * v);
  s->vertices = (float*)malloc(sizeof(float) * 3 * v);
  s->texcoords = (float*)malloc(sizeof(float) * 2 * v);
  s->indices = (uint32_t*)malloc(sizeof(uint32_t) * 3 * (size_t)s->triangle_count);
  // The calloc of the surface left its pointers null, so water_destroy can release a partly
  // allocated one.
  if (!s->positions || !s->heights[0] || !s->heights[1] || !s->normals || !s->vertices || !s->texcoords ||
      !s->indices) {
    water_destroy(s);
    return nullptr;
  }
  int n = s->vertex_columns;
  for (int r = 0; r < s->vertex_rows; r++)
    for (int c = 0; c < n; c++) {
      size_t k = (size_t)r * n + c;
      if (s->flat) {
        // With two vertices each way, c = 0 gives -half_width and c = 1 gives +half_width, so a
        // flat surface covers the same rectangle as a simulated one.
        s->positions[2 * k] = (float)c * 2.0f * s->half_width - s->half_width;
        s->positions[2 * k + 1] = (float)r * 2.0f * s->half_depth - s->half_depth;
      } else {
        s->positions[2 * k] = (float)c * s->tile_size - s->half_width;
        s->positions[2 * k + 1] = (float)r * s->tile_size - s->half_depth;
      }
      s->texcoords[2 * k] = (float)c / (float)(n - 1);
      s->texcoords[2 * k + 1] = (float)r / (float)(s->vertex_rows - 1);
      s->normals[3 * k] = 0.0f;
      s->normals[3 * k + 1] = 0.0f;
      s->normals[3 * k + 2] = 1.0f;
    }
  uint32_t* out = s->indices;
  for (int r = 1; r < s->vertex_rows; r++)
    for (int c = 0; c <= n - 2; c++) {
      // Vertex a lies in row r and b below it in row r - 1. With 3 vertices per row, r = 1 and c =
      // 0 give a = 3 and b = 0, hence triangles 3, 0, 4 and 0, 1, 4, both counter-clockwise seen
      // from above.
      uint32_t a = (uint32_t)(r * n + c), b = (uint32_t)((r - 1) * n + c);
      *out++ = a;
      *out++ = b;
      *out++ = a + 1;
      *out++ = b;
      *out++ = b + 1;
      *out++ = a + 1;
    }
  // The vertex array is still uninitialised here. This call fills it, and the steps later refresh
  // only z.
  water_rebuild_vertices(s);
  return s;
}

void water_destroy(WaterSurface* s) {
  if (!s) return;
  free(s->positions);
  free(s->heights[0]);
  free(s->heights[1]);
  free(s->normals);
  free(s->vertices);
  free(s->texcoords);
  free(s->indices);
  free(s);
}

// Needed again after any change to the centre's x or y, because water_update does not rewrite
// those coordinates.
void water_rebuild_vertices(WaterSurface* s) {
  if (!s) return;
  const int32_t v = water_vertex_count(s);
  const float cx = s->centre[0], cy = s->centre[1], cz = s->centre[2];
  float* out = s->vertices;
  const float* xy = s->positions;
  const float* z = s->heights[0];
  for (int32_t k = 0; k < v; k++) {
    out[3 * k] = cx + xy[2 * k];
    out[3 * k + 1] = cy + xy[2 * k + 1];
    out[3 * k + 2] = cz + z[k];
  }
}

void water_update(WaterSurface* s, float dt) {
  // Written so that a NaN dt is refused too; it would otherwise stay in the clock for good.
  if (!s || !(dt > 0.0f)) return;
  s->clock += dt;
  if (s->flat) return;
  float t = s->clock;
  // Depth oscillators count downwards from the water level, hence the minus sign: a value of 2
  // presses the water to height -2. The emitters run before the wave step so that it already
  // spreads their dents.
  for (int i = 0; i < s->emitter_count; i++) {
    const WaveOscillator* o = s->emitters[i].oscillators;
    if (s->emitters[i].kind == WAVE_CYLINDER)
      water_splash_local(s, oscillate(o[2], t), oscillate(o[3], t), oscillate(o[1], t), -oscillate(o[0], t));
    else
      press_box(s, oscillate(o[3], t), oscillate(o[4], t), oscillate(o[1], t), oscillate(o[2], t), -oscillate(o[0], t));
  }

  // The surface's numbers are read once: the stores below go through float pointers, which
  // would otherwise make the compiler read them again for every cell.
  const int cols = s->vertex_columns, rows = s->vertex_rows;
  float* cur = s->heights[0];
  float* prev = s->heights[1];
  if (rows >= 3 && cols >= 3) {
    const float damping = s->damping, tile_size = s->tile_size;
    float ratio = s->wave_speed * s->wave_speed * dt * dt / (tile_size * tile_size);
    // The cap keeps the step stable: the shortest wave has the factor 2 - 8k, which drops below -2
    // once k passes 0.5. With speed 5, tile size 1 and dt 1/30, k is 25 / 900 = 0.028, far under
    // it.
    float k = ratio < 0.5f ? ratio : 0.5f;  // also when the ratio is not a number
    for (int r = 1; r <= rows - 2; r++)
      for (int c = 1; c <= cols - 2; c++) {
        int i = r * cols + c;
        float sum = cur[i - 1] + cur[i + 1] + cur[i - cols] + cur[i + cols];
        // The new height needs the old one of its own cell only, and neighbours from cur alone, so
        // it can overwrite prev in place without a third buffer.
        prev[i] = (k * sum + (2.0f - 4.0f * k) * cur[i] - prev[i]) * damping;
      }
    float* normals = s->normals;
    const float up = 2.0f * tile_size;
    for (int r = 1; r <= rows - 2; r++)
      for (int c = 1; c <= cols - 2; c++) {
        int i = r * cols + c;
        // prev now holds the new heights. The slope is taken across two tiles, which is why the
        // upward part is twice the tile size. This needs a second pass, since every neighbour must
        // be final first. Rim normals keep the straight-up value from water_create.
        float n[3] = {prev[i - 1] - prev[i + 1], prev[i - cols] - prev[i + cols], up};
        float l2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        float* out = &normals[3 * i];
        // Guards the division for tiny tiles on level water, and being written as a negation it
        // catches NaN as well.
        if (!(l2 >= 1e-6f)) {
          out[0] = 1.0f;
          out[1] = out[2] = 0.0f;
          continue;
        }
        float inv = 1.0f / sqrtf(l2);
        out[0] = n[0] * inv;
        out[1] = n[1] * inv;
        out[2] = n[2] * inv;
      }
  }
  // The freshly written buffer becomes the current one and the old current one the previous,
  // without copying.
  s->heights[0] = prev;
  s->heights[1] = cur;
  // Only the heights moved: the vertices' x and y (centre plus grid position) were written when
  // the surface was made and stay as they are.
  const int32_t v = water_vertex_count(s);
  const float cz = s->centre[2];
  float* out = s->vertices;
  for (int32_t k = 0; k < v; k++) out[3 * k + 2] = cz + prev[k];
}

// Moves only the emitters' phase; the heights stay as they are until the next step.
void water_set_time(WaterSurface* s, float t) {
  if (s) s->clock = t;
}

float water_time(const WaterSurface* s) { return s ? s->clock : 0.0f; }

// The height in position is not read. depth is a height relative to the water level, so a dent in
// still water needs a negative value.
void water_splash(WaterSurface* s, const float* position, float radius, float depth) {
  if (!s || !position) return;
  water_splash_local(s, position[0] - s->centre[0], position[1] - s->centre[1], radius, depth);
}

void water_splash_local(WaterSurface* s, float x, float y, float radius, float depth) {
  if (!s || s->flat) return;
  int r0, r1, c0, c1;
  if (!grid_range(s, x, y, radius, radius, &r0, &r1, &c0, &c1)) return;
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      int k = r * s->vertex_columns + c;
      float dx = s->positions[2 * k] - x, dy = s->positions[2 * k + 1] - y;
      if (dx * dx + dy * dy <= radius * radius) press(s, k, depth);
    }
}

// The rectangle's edges count as inside, and the wave heights play no part.
int water_contains_xy(const WaterSurface* s, float x, float y) {
  if (!s) return 0;
  float dx = x - s->centre[0], dy = y - s->centre[1];
  return -s->half_width <= dx && dx <= s->half_width && -s->half_depth <= dy && dy <= s->half_depth;
}

int water_box_overlaps(const WaterSurface* s, const float* p, const float* e) {
  if (!s || !p || !e) return 0;
  // The volume from 0 to the level is tested as a box centred at half the level. At level 6, a box
  // at height 7 with half height 1 just touches: |7 - 3| = 4 <= 3 + 1.
  float level = s->centre[2];
  return fabsf(p[0] - s->centre[0]) <= s->half_width + e[0] && fabsf(p[1] - s->centre[1]) <= s->half_depth + e[1] &&
         fabsf(p[2] - level / 2.0f) <= level / 2.0f + e[2];
}

float water_base_level(const WaterSurface* s) { return s ? s->centre[2] : 0.0f; }

float water_height_at(const WaterSurface* s, float x, float y) {
  if (!s) return 0.0f;
  float dx = fabsf(x - s->centre[0]), dy = fabsf(y - s->centre[1]);
  if (dx > s->half_width || dy > s->half_depth) return s->centre[2];
  float tx = 0.0f, ty = 0.0f;
  float wx = s->half_width - s->shore_half_width, wy = s->half_depth - s->shore_half_depth;
  // The width test avoids dividing by zero when the shore reaches the edge, as it does at scale 1.
  if (dx > s->shore_half_width && wx > 0.001f) tx = (dx - s->shore_half_width) / wx;
  if (dy > s->shore_half_depth && wy > 0.001f) ty = (dy - s->shore_half_depth) / wy;
  // Taking the larger fraction brings the floor up to the level at whichever edge is nearer in
  // proportion. With half width 10, shore 6, level 2 and depth -3, a point 8 out along x has tx =
  // 0.5 and a floor at 2 - 1.5 = 0.5.
  return s->centre[2] + s->floor_depth * (1.0f - (tx > ty ? tx : ty));
}

int32_t water_vertex_columns(const WaterSurface* s) { return s ? s->vertex_columns : 0; }
int32_t water_vertex_rows(const WaterSurface* s) { return s ? s->vertex_rows : 0; }
int32_t water_vertex_count(const WaterSurface* s) { return s ? s->vertex_columns * s->vertex_rows : 0; }
const float* water_vertices(const WaterSurface* s) { return s ? s->vertices : nullptr; }
const float* water_normals(const WaterSurface* s) { return s ? s->normals : nullptr; }
const float* water_texcoords(const WaterSurface* s) { return s ? s->texcoords : nullptr; }

// count receives triangles, not indices: the array holds three times as many entries.
const uint32_t* water_indices(const WaterSurface* s, int32_t* count) {
  if (count) *count = s ? s->triangle_count : 0;
  return s ? s->indices : nullptr;
}

const char* water_texture_name(const WaterSurface* s) { return s && s->texture[0] ? s->texture : nullptr; }

// out must hold two floats for every vertex.
void water_envmap_texcoords(const WaterSurface* s, const float* e, float* out) {
  if (!s || !e || !out) return;
  int32_t v = water_vertex_count(s);
  for (int32_t k = 0; k < v; k++) {
    const float* p = &s->vertices[3 * k];
    float d[3] = {p[0] - e[0], p[1] - e[1], p[2] - e[2]};
    float len = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A viewpoint exactly on a vertex has no direction; the zero factor then gives a zero
    // reflection instead of a division by zero.
    float inv = len > 0.0f ? 1.0f / len : 0.0f;
    float n[3];
    // The normal is rounded to whole 127ths: 0.5 becomes 63 / 127, about 0.496.
    for (int i = 0; i < 3; i++) n[i] = (float)whole_number(s->normals[3 * k + i] * 127.0f) * NORMAL_QUANTUM;
    // Mirrors the view direction at the normal, d - 2(n.d)n; dividing by the length is left until
    // r is formed.
    float g = -2.0f * (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
    float r[3];
    for (int i = 0; i < 3; i++) r[i] = (d[i] + g * n[i]) * inv;
    float ax = fabsf(r[0]);
    float den = ax + fabsf(r[1]) + 1e-9f;
    // Stands in for an angle without trigonometry: l runs from 0 at -y through 2 at the x axis to
    // 4 at +y. The sign of x picks the half, so u is 0.25 at -x, 0.5 at +y and 0.75 at +x. The
    // small term in den covers a vertical reflection, where both parts are 0.
    float l = r[1] <= 0.0f ? (r[1] + ax) / den + 1.0f : 3.0f - (ax - r[1]) / den;
    out[2 * k] = r[0] > 0.0f ? (8.0f - l) / 8.0f : l / 8.0f;
    // A reflection straight up gives 0, a level one 1, and a downward one up to 2.
    out[2 * k + 1] = 1.0f - r[2];
  }
}
