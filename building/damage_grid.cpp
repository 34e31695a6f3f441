/*
 * Tracks the damage of one building and brings it down. A hit is mapped to a face, column and
 * storey, spreads cracks over the wall vertices and takes hit points from a front cell, its storey
 * and the whole building together. When a storey or the building runs out, the state leaves
 * standing, which blocks further hits, and bdmg_collapse_step carries it on over time: cracking,
 * shaking, falling storey by storey, then rubble. Callers learn of it through the event queue, the
 * changed-cell log and the dirty flags. bdmg_init must run before the rest, since it sets the
 * storey-to-row map and the timings.
 */
#include "building/damage_grid.h"

#include "common/rng.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstring>

// One switch for every grid: each hit on a standing building starts its collapse.
static int instant_collapse = 0;

// One offset of the crack spread: dx counts vertices along the unrolled walls, dy counts boundary
// rows.
struct SpreadStep {
  int8_t dx, dy;
};

// Three rings around the hit point: start 0 size 1, start 1 size 8, start 9 size 12.
static const SpreadStep SPREAD_PATTERN[21] = {
    {0, 0},                                                                                 //
    {1, 0},  {1, 1},  {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1},               //
    {2, 0},  {2, 1},  {1, 2},  {0, 2},  {-1, 2}, {-2, 1},  {-2, 0}, {-2, -1}, {-1, -2},   //
    {0, -2}, {1, -2}, {2, -1},
};
static const int SPREAD_RING_START[3] = {0, 1, 9};
static const int SPREAD_RING_SIZE[3] = {1, 8, 12};

// Damage dealt by a landing cell, by its hit points.
static const int LANDING_DAMAGE[11] = {0, 0, 1, 1, 2, 2, 2, 6, 6, 6, 6};

static const SwayTerm SWAY_TERMS[BDMG_SWAY_TERMS] = {
    {0.05f, 1.0f, 3.0f}, {0.25f, 2.0f, 0.25f}, {0.33f, 3.0f, 0.25f}, {0.61f, 4.0f, 0.25f}};

// Rejection draws of the crack jitter; a zero generator state would otherwise never end.
#define BDMG_JITTER_MAX_TRIES 64
// Crack passes come in rounds of three per 2.5 of a blow's strength: 400 rounds are the
// passes of a blow of strength 1000.
#define BDMG_CRACK_STRENGTH_MAX 1000
// Multiplying before dividing keeps the integer result at 400; 2 / 5 on its own would truncate to
// 0.
#define BDMG_CRACK_ROUNDS_MAX (BDMG_CRACK_STRENGTH_MAX * 2 / 5)

static const float PI_F = 3.14159265f;

// Truncation toward zero that stays defined for far-away points.
static int trunc_to_int(float v) { return whole_within(v, -1000000, 1000000, 0); }

static float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Both side faces share one width, so whatever is not the front reads side_columns.
static int column_count(const DamageGrid* g, int face) {
  return face == BDMG_FACE_FRONT ? g->front_columns : g->side_columns;
}

// Front column to cell index, or -1.
static int front_cell(const DamageGrid* g, int column) {
  if (column < 0 || column >= g->front_columns) return -1;
  // A row holds the left face's cells, then the right's, then the front's. With 2 side columns,
  // front column 0 is cell 4.
  int idx = column + 2 * g->side_columns;
  return (idx >= 0 && idx < BDMG_MAX_CELLS) ? idx : -1;
}

// Once the queue is full, further events are dropped. Code and argument are each cut to one byte.
static void queue_event(DamageGrid* g, int code, int arg) {
  if (g->event_count >= BDMG_MAX_EVENTS) return;
  g->events[g->event_count].code = (uint8_t)code;
  g->events[g->event_count].arg = (uint8_t)arg;
  g->event_count++;
}

// Takes a grid row, not a storey number, so an entry still names the same cell after storeys below
// it are gone. A full log drops the change.
static void log_change(DamageGrid* g, int row, int column, int change) {
  if (g->changed_count >= BDMG_MAX_CHANGED) return;
  ChangedCell* c = &g->changed_cells[g->changed_count++];
  c->row = (uint8_t)row;
  c->column = (uint8_t)column;
  c->change = (uint8_t)change;
  c->extra = 0;
}

// Shared entry into the collapse. It queues no event itself, so each caller queues the collapse
// event first; the zeroed timer lets the first crack appear on the next step.
static void begin_collapse(DamageGrid* g) {
  g->state = BUILDING_CRACKING;
  g->building_hp = 0;
  g->collapse_timer = 0.0f;
  g->geometry_dirty = 1;
  g->cells_changed = 1;
}

// Starts a new sway, continuing the clock of one still running.
static void restart_sway(DamageGrid* g) {
  if (!(g->sway_left > 0.0f)) g->sway_clock = 0.0f;
  // The end is clock plus remaining time. With a base time of 0.5, a draw of 0.4 gives 0.7 s; on a
  // sway already at 0.3 the end becomes 1.0, which bdmg_sway uses to place its fade.
  g->sway_end = g->sway_clock;
  g->sway_left = g->sway_base_time * (1.0f + rng_next_float());
  g->sway_end += g->sway_left;
}

// Removes opening i: the last one moves into its place.
static void remove_opening(DamageGrid* g, int i) {
  WindowOpening* o = &g->openings[i];
  int idx = front_cell(g, o->column);
  if (o->row >= 0 && o->row < BDMG_MAX_ROWS && idx >= 0 && o->kind >= 0 && o->kind < 8)
    g->cells[o->row][idx].open_bits &= (uint8_t)~(1u << o->kind);
  // The open bit has to be cleared before this, because the slot o points at is overwritten here.
  // A loop over the list must look at index i again.
  g->openings[i] = g->openings[g->opening_count - 1];
  g->opening_count--;
}

// Returns at most one match, as bdmg_set_opening reuses an existing entry for the same row, column
// and kind.
static int find_opening(const DamageGrid* g, int row, int column, int kind) {
  for (int i = 0; i < g->opening_count; i++) {
    const WindowOpening* o = &g->openings[i];
    if (o->row == row && o->column == column && o->kind == kind) return i;
  }
  return -1;
}

static void remove_cell_openings(DamageGrid* g, int row, int column) {
  for (int kind = 0; kind < 2; kind++) {
    int i = find_opening(g, row, column, kind);
    if (i >= 0) remove_opening(g, i);
  }
}

void bdmg_set_instant_collapse(int on) { instant_collapse = on; }

void bdmg_init(DamageGrid* g, const Vec3 min, const Vec3 max, int32_t front_columns, int32_t side_columns,
               int32_t storeys) {
  // Whatever is not set below starts at zero: no cracks, openings, events, roof damage or sway.
  std::memset(g, 0, sizeof *g);
  g->box_min = min;
  g->box_max = max;
  g->front_columns = front_columns;
  g->side_columns = side_columns;
  // The clamp comes before the hit points are computed, so these count only storeys that have a
  // row in the grid.
  if (storeys > BDMG_MAX_ROWS) storeys = BDMG_MAX_ROWS;
  if (storeys < 0) storeys = 0;
  g->storeys_at_creation = storeys;
  g->storey_count = storeys;
  g->state = BUILDING_STANDING;
  // Six points per front cell, against eight per column in a storey's own pool. With 4 columns and
  // 5 storeys the building has 120 and each storey 32, so the building gives way before four
  // storeys' worth of damage is dealt.
  g->building_hp = g->building_hp_max = front_columns * storeys * 6;
  for (int s = 0; s < storeys; s++) {
    // Storeys are numbered from the ground among those still standing, while rows stay fixed.
    // Losing a storey shortens this map and leaves the cells where they are.
    g->storey_rows[s] = s;
    g->storey_hp[s] = 8 * front_columns;
    for (int c = 0; c < BDMG_MAX_CELLS; c++) g->cells[s][c].hp = BDMG_CELL_HP;
  }
  // -1 means nothing sinks, 0 the remainder left once the storeys are gone, and n from 1 up the
  // storey with index n - 1.
  g->sinking_storey = -1;
  g->storey_sink_time = 0.25f;
  g->crack_spread_time = 0.05f;
  g->storey_pause = 0.4f;
  g->collapse_crack_level = 1;
  g->sway_base_time = 0.5f;
  g->sway_scale = 0.05f;
  std::memcpy(g->sway_terms, SWAY_TERMS, sizeof SWAY_TERMS);
  g->ground_row_changed = 1;
}

int bdmg_cell_index(const DamageGrid* g, int face, int column) {
  if (face < 0 || face > 2) return -1;
  if (column < 0 || column >= column_count(g, face)) return -1;
  // With 2 side columns, column 1 of the right face is 1 + 1 * 2 = 3. The range check above keeps
  // a column from running into the next face's cells.
  int idx = column + face * g->side_columns;
  return (idx >= 0 && idx < BDMG_MAX_CELLS) ? idx : -1;
}

// ---- crack lattice ----

void bdmg_set_crack_level(DamageGrid* g, int face, int boundary_row, int vertex, int level) {
  if (face < 0 || face > 2) return;
  if (boundary_row < 0 || boundary_row > g->storey_count) return;
  if (vertex < 0 || vertex >= BDMG_MAX_VERTICES || vertex > column_count(g, face)) return;
  // Set before the equality test below, so a ground vertex flags the row even when its level stays
  // the same.
  if (boundary_row == 0) g->ground_row_changed = 1;
  CrackVertex* v = &g->cracks[boundary_row][face][vertex];
  int old = v->level;
  if (level == old) return;
  v->level = (uint8_t)level;
  if (boundary_row == 0) g->ground_cracks_revision++;
  if (level == 0) {
    v->du = v->dv = 0.0f;
  } else {
    // A jitter triple inside the half-unit ball: drawn for the sequence, not used.
    wrand_ball_triples(BDMG_JITTER_MAX_TRIES);
    if (level > old) {
      int m = level < 3 ? level : 3;
      // A fresh or nearly unmoved vertex gets a random direction. At level 2, a first draw of 0.5
      // gives s = 0.25 and an offset of 2 * 0.5 * 0.25 = 0.25.
      if (old == 0 || std::sqrt(v->du * v->du + v->dv * v->dv) < 0.001f) {
        float s = rng_next_float() * 0.1f + 0.2f;
        float a = rng_next_float() * 2.0f * PI_F - PI_F;
        v->du = (float)m * 0.5f * s * std::sin(a);
        v->dv = (float)m * 0.5f * s * std::cos(a);
      } else {
        // A vertex already moved keeps its direction and grows in proportion to its level: from 1
        // to 3 the offset triples, and beyond 3 it stops growing.
        float k = (float)m / (float)(old < 3 ? old : 3);
        v->du *= k;
        v->dv *= k;
      }
    }
  }
  // The ground and roof lines stay level; the corner vertices move only upwards and
  // share that with their twin on the other face.
  if (boundary_row == 0 || boundary_row == g->storey_count) v->dv = 0.0f;
  int s = g->side_columns, f = g->front_columns;
  // The corner vertices are stored twice: front vertex 0 is also the left face's vertex s, and
  // front vertex f the right face's vertex 0.
  int twin_face = -1, twin_vertex = 0;
  if (face == BDMG_FACE_FRONT && vertex == 0) twin_face = BDMG_FACE_LEFT, twin_vertex = s;
  else if (face == BDMG_FACE_FRONT && vertex == f) twin_face = BDMG_FACE_RIGHT, twin_vertex = 0;
  else if (face == BDMG_FACE_RIGHT && vertex == 0) twin_face = BDMG_FACE_FRONT, twin_vertex = f;
  else if (face == BDMG_FACE_LEFT && vertex == s) twin_face = BDMG_FACE_FRONT, twin_vertex = 0;
  if (twin_face >= 0) {
    v->du = 0.0f;
    // Only the vertical offset is copied, so the two walls meet at the corner. The twin's level
    // stays as it is; spread_pass raises it by a separate call.
    if (twin_vertex >= 0 && twin_vertex < BDMG_MAX_VERTICES) g->cracks[boundary_row][twin_face][twin_vertex].dv = v->dv;
  }
  g->geometry_dirty = 1;
  g->cells_changed = 1;
}

// Index space of the spread, running around the front: indices 0 and 1 are the two face 0
// vertices before its front corner, 2..F+2 the front vertices (corners included), F+3 the
// first face 1 vertex behind its corner. Side faces with another column count than 2 are
// mapped so that the corners still line up; their vertices further back take no spread.
// Decodes an index into (face, vertex).
static int spread_decode(const DamageGrid* g, int index, int* face, int* vertex) {
  int f = g->front_columns, s = g->side_columns;
  // With 4 front and 2 side columns the valid indices are 0 to 7: 0 and 1 are left vertices 0 and
  // 1, 2 to 6 front vertices 0 to 4, and 7 right vertex 1.
  if (index < 0 || index >= f + 4) return 0;
  if (index <= 1) {
    *face = BDMG_FACE_LEFT;
    *vertex = index + s - 2;  // index 2 would be the corner, face 0 vertex s
  } else if (index <= f + 2) {
    *face = BDMG_FACE_FRONT;
    *vertex = index - 2;
  } else {
    *face = BDMG_FACE_RIGHT;
    *vertex = index - f - 2;
  }
  return *vertex >= 0 && *vertex <= column_count(g, *face) && *vertex < BDMG_MAX_VERTICES;
}

// Inverse of spread_decode. A side vertex on a front corner gets the front's index, so corners
// decode as front vertices. A vertex far back on a deep left face gives a negative index, from
// which only steps towards the corner reach a valid one.
static int spread_index(const DamageGrid* g, int face, int e) {
  if (face == BDMG_FACE_LEFT) return e - g->side_columns + 2;
  if (face == BDMG_FACE_FRONT) return e + 2;
  return e + g->front_columns + 2;
}

// One pass: cracks at most one vertex (with its corner twin) around (e, k0).
static void spread_pass(DamageGrid* g, int e, int k0) {
  // One draw serves the whole pass: it picks where the scan of each ring begins, so cracks grow
  // unevenly. A draw of 10 starts the ring of 8 at its entry 2.
  uint32_t draw = rng_next_int();
  for (int j = 1; j <= 3; j++) {
    for (int r = 0; r < j; r++) {
      // The target level falls by one per ring and rises with j, so the centre stays ahead: centre
      // to 1, then centre to 2 and the inner ring to 1, then 3, 2 and 1 for centre, inner and
      // outer ring.
      int t = j - r;
      int start = SPREAD_RING_START[r], size = SPREAD_RING_SIZE[r];
      for (int n = 0; n < size; n++) {
        const SpreadStep& st = SPREAD_PATTERN[start + (int)((draw + (uint32_t)n) % (uint32_t)size)];
        int face = 0, vertex = 0;
        int brow = k0 + st.dy;
        if (brow < 0 || brow > g->storey_count) continue;
        if (!spread_decode(g, e + st.dx, &face, &vertex)) continue;
        CrackVertex* v = &g->cracks[brow][face][vertex];
        if (v->level >= t) continue;
        bdmg_set_crack_level(g, face, brow, vertex, v->level + 1);
        int s = g->side_columns;
        // A corner was decoded as a front vertex, so its copy on the side face is raised here too,
        // or the crack would stop at the building's edge.
        if (face == BDMG_FACE_FRONT && vertex == 0 && s >= 0 && s < BDMG_MAX_VERTICES &&
            g->cracks[brow][BDMG_FACE_LEFT][s].level < t)
          bdmg_set_crack_level(g, BDMG_FACE_LEFT, brow, s, g->cracks[brow][BDMG_FACE_LEFT][s].level + 1);
        if (face == BDMG_FACE_FRONT && vertex == g->front_columns && g->cracks[brow][BDMG_FACE_RIGHT][0].level < t)
          bdmg_set_crack_level(g, BDMG_FACE_RIGHT, brow, 0, g->cracks[brow][BDMG_FACE_RIGHT][0].level + 1);
        return;
      }
    }
  }
}

// ---- cells ----

void bdmg_mark_cell(DamageGrid* g, int row, int front_column, int level) {
  int idx = front_cell(g, front_column);
  if (idx < 0 || row < 0 || row >= BDMG_MAX_ROWS) return;
  remove_cell_openings(g, row, front_column);
  g->cells[row][idx].level = (uint8_t)level;
  int s = g->side_columns;
  // Damage at a front corner also shows round the corner. With 2 side columns, front column 0
  // marks cell 1, the left face's last, and the last front column marks cell 2, the right face's
  // first. A front one column wide marks both.
  if (front_column == 0 && s >= 1) g->cells[row][s - 1].level = (uint8_t)level;
  if (front_column == g->front_columns - 1 && s >= 1) g->cells[row][s].level = (uint8_t)level;
  g->geometry_dirty = 1;
  g->cells_changed = 1;
}

// Sets a single cell without carrying it round the corner as bdmg_mark_cell does. The roof has one
// level for its whole surface, so row and column are ignored there. Levels above 3 are refused.
void bdmg_set_cell_level(DamageGrid* g, int face, int row, int column, int level) {
  if (level > 3) return;
  if (face == BDMG_FACE_ROOF) {
    g->roof_level = level;
    g->geometry_dirty = 1;
    g->cells_changed = 1;
    return;
  }
  if (row < 0 || row >= BDMG_MAX_ROWS) return;
  int idx = bdmg_cell_index(g, face, column);
  if (idx < 0) return;
  if (face == BDMG_FACE_FRONT && level == 0) remove_cell_openings(g, row, column);
  g->cells[row][idx].level = (uint8_t)level;
  g->geometry_dirty = 1;
  g->cells_changed = 1;
}

// Takes damage from the building, the storey and the cell, in that order, and raises the cell's
// look as its points fall past 6, 4, 2 and 0. With spread set, neighbours are hit too, but with
// spread 0, so the recursion goes one level deep. Returns 0 when the cell is outside the grid or
// has no points left.
int bdmg_damage_cell(DamageGrid* g, int storey, int front_column, int damage, int spread, float height_fraction) {
  int idx = front_cell(g, front_column);
  if (idx < 0 || storey < 0 || storey >= g->storey_count) return 0;
  int row = g->storey_rows[storey];
  WallCell* cell = &g->cells[row][idx];
  int old_hp = cell->hp;
  int old_level = cell->level;
  int rem = old_hp - damage;
  int dealt = damage < old_hp ? damage : old_hp;
  int new_hp = rem > 0 ? rem : 0;

  // Comes before the test for dealt damage, so a blow on a used-up cell still makes the building
  // sway.
  restart_sway(g);
  if (dealt <= 0) return 0;

  // The full damage counts here, even where the cell has fewer points left. Reaching exactly 0
  // collapses the building and leaves the cell as it was; under keep_standing the total stays
  // unchanged and the cell still takes its damage.
  if (g->building_hp - damage > 0) {
    g->building_hp -= damage;
  } else if (!g->keep_standing) {
    queue_event(g, DAMAGE_EVENT_COLLAPSE, 0);
    begin_collapse(g);
    return 1;
  }
  if (g->storey_hp[row] - damage > 0) {
    g->storey_hp[row] -= damage;
  } else if (!g->keep_standing) {
    g->storey_hp[row] = 0;
    queue_event(g, DAMAGE_EVENT_STOREY_LOST, 0);
    // bdmg_destroy_storey counts from 1, hence the + 1. The state must change after the call,
    // which returns at once when a storey is already being lost.
    bdmg_destroy_storey(g, storey + 1);
    g->state = BUILDING_LOSING_STOREY;
    return 1;
  }

  cell->hp = (uint8_t)new_hp;
  if (old_level == 0) {
    bdmg_mark_cell(g, row, front_column, 1);
    log_change(g, row, front_column, CELL_CHANGE_GLASS_BROKEN);
  }
  if (rem > 6) return 1;
  // Asking for at least 7 points beforehand makes this happen only on the blow that crosses the
  // mark. A cell going from 8 to 6 passes 3 on to the storey above if hit in its upper half, else
  // to the one below.
  if (spread && old_hp >= 7) {
    int nb = height_fraction >= 0.5f ? storey + 1 : storey - 1;
    if (nb < 0 || nb >= g->storey_count) return 1;
    bdmg_damage_cell(g, nb, front_column, 3, 0, height_fraction);
  }
  if (rem > 4) return 1;
  // Tests the level read on entry, so one heavy blow can log both changes: an unbroken cell going
  // from 10 to 4 is logged as glass broken and then as damaged.
  if (old_level <= 1) {
    bdmg_mark_cell(g, row, front_column, 2);
    log_change(g, row, front_column, CELL_CHANGE_DAMAGED);
  }
  if (rem > 2) return 1;
  if (spread && old_hp >= 3) {
    // Collects the left and right neighbours that still have points. A corner column has one at
    // most, and with none the modulo below is never reached.
    int cand[2], count = 0;
    for (int c = front_column - 1; c <= front_column + 1; c += 2) {
      int ci = front_cell(g, c);
      if (ci >= 0 && g->cells[row][ci].hp != 0) cand[count++] = c;
    }
    if (count > 0) {
      int pick = cand[rng_next_int() % (uint32_t)count];
      bdmg_damage_cell(g, storey, pick, 3, 0, height_fraction);
    }
  }
  if (rem <= 0 && old_level < 3) {
    bdmg_mark_cell(g, row, front_column, 3);
    log_change(g, row, front_column, CELL_CHANGE_DESTROYED);
  }
  return 1;
}

// ---- hits ----

static int instant_hit(DamageGrid* g) {
  // Queued ahead of the collapse, so whoever reads the events in order meets it first.
  queue_event(g, DAMAGE_EVENT_NO_HITTER, 0);
  queue_event(g, DAMAGE_EVENT_COLLAPSE, 0);
  begin_collapse(g);
  return 1;
}

// Maps the point to the nearest wall, spreads cracks there and damages a front cell. Returns 1
// only when a cell took damage or the instant collapse began; cracks alone, ground hits and roof
// hits return 0.
int bdmg_hit(DamageGrid* g, const Vec3 point, float strength) {
  if (g->state != BUILDING_STANDING) return 0;
  if (instant_collapse) return instant_hit(g);

  const Vec3 lo = g->box_min, hi = g->box_max;
  float x = clampf(point.x, lo.x, hi.x);
  float y = clampf(point.y, lo.y, hi.y);
  float z = clampf(point.z, lo.z, hi.z);
  // Distances to the roof and three walls; the back is not among them. The roof must be strictly
  // nearest to win, as must the front against the sides, and a point midway between the sides goes
  // to the right.
  float top = hi.z - z, front = y - lo.y, left = x - lo.x, right = hi.x - x;
  if (front > top && left > top && right > top)
    z = hi.z;
  else if (left > front && right > front)
    y = lo.y;
  else if (right > left)
    x = lo.x;
  else
    x = hi.x;

  // Storeys start at height 6, so a blow below them is recorded as a ground hit and touches no
  // cell or crack. When the list is full, the last hit and the flags are still updated.
  if (z < 6.01f) {
    if (strength < 2.0f) return 0;
    g->ground_row_changed = 1;
    g->ground_hit_flag = 1;
    g->last_ground_hit = point;
    if (g->ground_hit_count < BDMG_MAX_GROUND_HITS) g->ground_hits[g->ground_hit_count++] = point;
    return 0;
  }
  if (z >= hi.z - 1.51f) return 0;  // the roof slab

  float h = z - 6.0f;
  // Undoes the lowering for points above a sinking storey. With storey 2 half sunk, its top is at
  // 4.5 instead of 6; a hit at 4.5 is lifted back to 6 and so still counts for the storey above.
  if (g->sinking_storey > 0 && h >= 3.0f * (float)g->sinking_storey - 3.0f * g->sink) h += 3.0f * g->sink;
  int storey = trunc_to_int(h / 3.0f);
  if (!(storey < g->storey_count)) return 0;
  float fz = (h - 3.0f * (float)storey) / 3.0f;

  int F = g->front_columns, S = g->side_columns;
  int face, column;
  float fx;
  if (y <= lo.y + 0.01f) {
    face = BDMG_FACE_FRONT;
    column = trunc_to_int((x - lo.x) * 0.2f);
    if (column > F - 1) column = F - 1;
    if (column < 0) column = 0;
    fx = (x - lo.x - 5.0f * (float)column) * 0.2f;
  } else if (x >= hi.x - 0.01f) {
    face = BDMG_FACE_RIGHT;
    column = trunc_to_int((y - lo.y) / 5.0f);
    if (column > S - 1) column = S - 1;
    if (column < 0) column = 0;
    fx = (y - lo.y - 5.0f * (float)column) * 0.2f;
  } else if (x <= lo.x + 0.01f) {
    face = BDMG_FACE_LEFT;
    // The left wall is counted from the back and the right wall from the front. The column
    // touching the front is therefore S - 1 on the left and 0 on the right, which the checks
    // further down rely on.
    column = trunc_to_int((hi.y - y) / 5.0f);
    if (column > S - 1) column = S - 1;
    if (column < 0) column = 0;
    fx = (hi.y - 5.0f * (float)column - y) * 0.2f;
  } else {
    return 0;
  }

  // Rounds to the nearest vertex: column 2 hit at 0.7 of its width gives vertex 3. The boundary
  // row is found the same way from the height within the storey.
  int e = column + whole_number(std::floor(fx + 0.5f));
  int k0 = storey + whole_number(std::floor(fz + 0.5f));
  // The strength comes from masses and damages of the game data. A pass cracks at most one
  // vertex and 31 passes crack all the pattern can reach (the point to 3, its ring of 8 to 2,
  // the outer ring of 12 to 1); the count is held at that of a blow of strength
  // BDMG_CRACK_STRENGTH_MAX, far beyond any real blow, so a hostile one costs no more.
  int passes = 3 * whole_within(std::floor(strength / 2.5f + 0.5f), 0, BDMG_CRACK_ROUNDS_MAX, 0);
  int ei = spread_index(g, face, e);
  // A strength of 6 gives floor(2.9) = 2 rounds, so 6 passes. On an uncracked wall away from the
  // edges, two bring the centre to level 2 and four crack inner-ring vertices to 1.
  for (int p = 0; p < passes; p++) spread_pass(g, ei, k0);

  // Weaker blows may still have cracked the wall above: 1.5 gives one round of three passes but
  // costs no hit points.
  if (strength < 2.0f) return 0;
  int fc;
  if (face == BDMG_FACE_LEFT) {
    // Side cells have no damage path of their own here. A side blow counts only in the column next
    // to the front, and is dealt to the front's corner cell.
    if (column != S - 1) return 0;
    fc = 0;
  } else if (face == BDMG_FACE_RIGHT) {
    if (column != 0) return 0;
    fc = F - 1;
  } else {
    fc = column;
  }
  // The damage is a fixed 2 whatever the strength, which only decides the cracks and whether this
  // point is reached.
  if (!bdmg_damage_cell(g, storey, fc, 2, 1, fz)) return 0;
  int idx = front_cell(g, fc);
  int level = idx >= 0 ? g->cells[g->storey_rows[storey]][idx].level : 0;
  queue_event(g, DAMAGE_EVENT_CELL, level);
  return 1;
}

// Raises the roof's level by one, up to 3, then turns the blow into a front hit on the nearest
// top-storey cell not yet destroyed. column_out holds that column, or -1 if none was chosen.
int bdmg_hit_roof(DamageGrid* g, const Vec3 point, float strength, int32_t* column_out) {
  if (column_out) *column_out = -1;
  if (g->state != BUILDING_STANDING) return 0;
  if (instant_collapse) return instant_hit(g);
  if (g->roof_level < 3) g->roof_level++;
  g->geometry_dirty = 1;
  g->cells_changed = 1;
  if (g->storey_count <= 0) return 0;

  int F = g->front_columns;
  int c0 = trunc_to_int((point.x - g->box_min.x) * 0.2f);
  int row = g->storey_rows[g->storey_count - 1];
  auto intact = [&](int c) {
    int idx = front_cell(g, c);
    return idx >= 0 && g->cells[row][idx].level < 3;
  };
  int left = -1, right = -1;
  // Starts at the column under the point and is capped to the front, so a point beyond either edge
  // still finds a cell. The right-hand search begins one column further on.
  for (int c = c0 < F - 1 ? c0 : F - 1; c >= 0; c--)
    if (intact(c)) {
      left = c;
      break;
    }
  for (int c = c0 + 1 > 0 ? c0 + 1 : 0; c <= F - 1; c++)
    if (intact(c)) {
      right = c;
      break;
    }
  // Equal distances go to the right: from column 3, with 2 and 4 still intact, column 4 is taken.
  int column;
  if (left < 0 && right < 0) return 0;
  if (left < 0)
    column = right;
  else if (right < 0)
    column = left;
  else
    column = (right - c0 <= c0 - left) ? right : left;

  if (column_out) *column_out = column;
  Vec3 at = {g->box_min.x + 5.0f * (float)column + 2.5f, g->box_min.y,
             3.0f * (float)g->storey_count + 6.0f - 0.3f};
  // The point lies 0.3 under the top of the highest storey, below the roof slab that bdmg_hit
  // turns away. With four storeys on ground at 0 it is at 17.7, in storey index 3 at 0.9 of its
  // height.
  return bdmg_hit(g, at, strength);
}

// ---- collapse ----

void bdmg_start_collapse(DamageGrid* g) {
  // A building already cracking, shaking, falling or in rubble is left alone, so its collapse is
  // not announced twice.
  if (g->state != BUILDING_STANDING && g->state != BUILDING_LOSING_STOREY) return;
  queue_event(g, DAMAGE_EVENT_COLLAPSE, 0);
  begin_collapse(g);
}

// Wrecks storey n, counted from 1, and starts it sinking; step_sinking removes it once it is down.
// n = 0 stands for the remainder under the storeys. Nothing happens while another storey is being
// lost.
void bdmg_destroy_storey(DamageGrid* g, int n) {
  if (g->state == BUILDING_LOSING_STOREY) return;
  if (n == 0) g->roof_level = 3;
  if (n >= 1 && n <= g->storey_count) {
    int S = g->side_columns, F = g->front_columns;
    int cells = 2 * S + F;
    if (cells > BDMG_MAX_CELLS) cells = BDMG_MAX_CELLS;
    int row = g->storey_rows[n - 1];
    for (int c = 0; c < cells; c++) g->cells[row][c].level = 3;
    // The windows of the storeys beside it crack where their kind has a broken look.
    for (int k = 0; k < 2; k++) {
      // As indices from 0, n - 2 is the storey below the lost one and n the storey above it.
      int s = k == 0 ? n - 2 : n;
      if (s < 0 || s >= g->storey_count) continue;
      WallCell* r = g->cells[g->storey_rows[s]];
      for (int c = 0; c < cells; c++)
        if (r[c].level == 0 && r[c].kind < 8 && (g->broken_kind_mask & (1u << r[c].kind))) r[c].level = 1;
    }
    for (int i = 0; i < g->opening_count;) {
      if (g->openings[i].row == row)
        remove_opening(g, i);
      else
        i++;
    }
    // Cracks the lines under and over the storey to the full level, on each face. The upper one is
    // skipped when it is the roof line.
    for (int brow = n - 1; brow <= n; brow++) {
      if (brow == n && n >= g->storey_count) break;
      for (int face = 0; face < BDMG_FACES; face++)
        for (int v = 0; v <= column_count(g, face) && v < BDMG_MAX_VERTICES; v++)
          bdmg_set_crack_level(g, face, brow, v, 3);
    }
  }
  g->sinking_storey = n;
  if (n != 0) g->storeys_lost++;
  g->sink = 0.0f;
  g->geometry_dirty = 1;
  g->cells_changed = 1;
}

static void remove_storey(DamageGrid* g, int index) {
  int count = g->storey_count;
  for (int s = index; s + 1 < count; s++) g->storey_rows[s] = g->storey_rows[s + 1];
  for (int k = index; k + 1 <= count && k + 1 < BDMG_MAX_BOUNDARY_ROWS; k++)
    std::memcpy(g->cracks[k], g->cracks[k + 1], sizeof g->cracks[k]);
  // The ground line has just taken over the cracks of the line above it, so its revision must
  // change.
  if (index == 0) g->ground_cracks_revision++;
  g->storey_count = count - 1;
}

static int cell_hp(const DamageGrid* g, int storey, int column) {
  int idx = front_cell(g, column);
  if (idx < 0 || storey < 0 || storey >= g->storey_count) return 0;
  return g->cells[g->storey_rows[storey]][idx].hp;
}

// The storeys above a lost one come down on the one below it.
static void land_storey(DamageGrid* g, int n) {
  int F = g->front_columns;
  if (n >= 2) {
    // The storey is already out of the map, so n - 1 is the one that came down and n - 2 the one
    // it lands on. Each blow may start a collapse or lose another storey, and the loop then stops.
    for (int c = 0; c < F && g->state == BUILDING_STANDING; c++) {
      int damage = 2;
      if (n - 1 < g->storey_count) {
        int hp = cell_hp(g, n - 1, c);
        // The sounder the falling cell, the harder it lands: 10 points deal 6, 5 points deal 2.
        // With only the roof above, the damage stays 2.
        damage = LANDING_DAMAGE[hp <= 10 ? hp : 10];
      }
      bdmg_damage_cell(g, n - 2, c, damage, 0, 0.0f);
    }
  }
  // The landed storey suffers second, so the blows dealt below were measured from its points
  // before this loss.
  if (n - 1 < g->storey_count) {
    for (int c = 0; c < F && g->state == BUILDING_STANDING; c++)
      if (cell_hp(g, n - 1, c) >= 5) bdmg_damage_cell(g, n - 1, c, 2, 0, 0.0f);
  }
}

static void step_sinking(DamageGrid* g, float dt) {
  restart_sway(g);
  // The sink is counted in storey heights of 3. At 0.25 s per storey, a step of 0.05 s adds 0.2,
  // which lowers the top by 0.6.
  g->sink += dt / g->storey_sink_time;
  int n = g->sinking_storey;
  if (n == 0) {
    // The remainder goes down 7 units, hence 7 / 3 storey heights. Only here does the building
    // become rubble, with its box flattened to the ground.
    if (g->sink >= 7.0f / 3.0f) {
      g->sink = 7.0f / 3.0f;
      g->sinking_storey = -1;
      g->state = BUILDING_RUBBLE;
      g->box_max.z = g->box_min.z;
    } else {
      g->box_max.z = g->box_min.z + 7.5f - 3.0f * g->sink;
    }
    g->geometry_dirty = 1;
    return;
  }
  if (g->sink < 1.0f) {
    // Six units below the storeys, 3 for each storey and 1.5 of roof. Four storeys with one half
    // sunk give 6 + 12 + 1.5 - 1.5 = 18.
    g->box_max.z = g->box_min.z + 6.0f + 3.0f * (float)g->storey_count + 1.5f - 3.0f * g->sink;
    g->geometry_dirty = 1;
    return;
  }
  if (n <= g->storey_count) remove_storey(g, n - 1);
  g->sinking_storey = -1;
  g->sink = 0.0f;
  g->box_max.z = g->box_min.z + 6.0f + 3.0f * (float)g->storey_count + 1.5f;
  g->geometry_dirty = 1;
  g->cells_changed = 1;
  if (g->state == BUILDING_LOSING_STOREY) {
    // Must come before land_storey, whose loops run only while the building stands. The sinking
    // was cleared earlier for the same reason: the landing may start the next one.
    g->state = BUILDING_STANDING;
    land_storey(g, n);
  }
}

// One crack spread of a cracking building; 0 once every front vertex is cracked.
static int crack_spread(DamageGrid* g) {
  uint32_t r = rng_next_int();
  int F = g->front_columns;
  if (F < 0) return 0;
  int count = (F < BDMG_MAX_VERTICES - 1 ? F : BDMG_MAX_VERTICES - 1) + 1;
  // Goes from the ground line upwards and leaves a line only when its front vertices are all
  // cracked. The draw only varies where along the line the search begins.
  for (int k = 0; k <= g->storey_count; k++) {
    for (int n = 0; n < count; n++) {
      int j = (int)((r % (uint32_t)count + (uint32_t)n) % (uint32_t)count);
      if (g->cracks[k][BDMG_FACE_FRONT][j].level != 0) continue;
      bdmg_set_crack_level(g, BDMG_FACE_FRONT, k, j, (int)(rng_next_int() % 3u) + 1);
      // Line k is the top of storey k - 1, and vertex j lies between its columns j - 1 and j, so
      // those windows break with it. Each is set to the collapse level, but only about half are
      // logged.
      if (k > 0) {
        int row = g->storey_rows[k - 1];
        for (int c = j - 1; c <= j; c++) {
          int idx = front_cell(g, c);
          if (idx < 0 || g->cells[row][idx].level >= g->collapse_crack_level) continue;
          if ((rng_next_int() & 1u) == 0) log_change(g, row, c, CELL_CHANGE_GLASS_BROKEN);
          bdmg_set_cell_level(g, BDMG_FACE_FRONT, row, c, g->collapse_crack_level);
        }
      }
      return 1;
    }
  }
  return 0;
}

void bdmg_collapse_step(DamageGrid* g, float dt) {
  // Written so that a NaN step is refused along with zero and negative ones.
  if (!(dt > 0.0f)) return;
  if (g->sinking_storey >= 0) step_sinking(g, dt);

  switch (g->state) {
    case BUILDING_FALLING:
      // The next storey waits until the current one is down. It is always the lowest, so the
      // building drops from the ground up through its storeys, and n = 0 follows when none are
      // left.
      if (g->sinking_storey < 0) {
        g->collapse_timer += dt;
        if (g->collapse_timer >= g->storey_pause) {
          // The timer restarts at a random point in the first half of the pause, so with 0.4 s the
          // storeys follow at uneven gaps of 0.2 to 0.4 s.
          g->collapse_timer = rng_next_float() * 0.5f * g->storey_pause;
          bdmg_destroy_storey(g, g->storey_count > 0 ? 1 : 0);
          g->storey_dropped = 1;
        }
      }
      break;
    case BUILDING_SHAKING:
      g->collapse_timer += dt;
      // Keeps the building shaking by starting a new sway when the last runs out, unless
      // group_swaying is set. The timer entered this state at -2, so it lasts about two seconds.
      if (!(g->sway_left > 0.0f) && !g->group_swaying) {
        g->sway_clock = g->sway_end = 0.0f;
        g->sway_left = g->sway_base_time * (1.0f + rng_next_float());
        g->sway_end += g->sway_left;
      }
      if (g->collapse_timer > 0.0f) {
        g->state = BUILDING_FALLING;
        g->collapse_timer = 1e10f;  // the first storey falls on the next step
      }
      break;
    case BUILDING_CRACKING:
      g->collapse_timer += dt;
      // A long step catches up on several cracks. At 0.05 s each, a timer of 0.12 gives three and
      // ends at -0.03, which delays the next one.
      while (g->collapse_timer > 0.0f && g->state == BUILDING_CRACKING) {
        if (!crack_spread(g)) {
          g->state = BUILDING_SHAKING;
          g->collapse_timer = -2.0f;
          g->fall_started = 1;
          break;
        }
        g->collapse_timer -= g->crack_spread_time;
      }
      break;
    default:
      break;
  }

  for (int i = 0; i < g->opening_count;) {
    WindowOpening* o = &g->openings[i];
    // A rate of 0 means the opening is at rest. One that finishes opening stays in the list; one
    // that finishes closing is removed.
    if (o->rate != 0.0f) {
      o->progress += o->rate * dt;
      if (o->rate > 0.0f && o->progress >= 1.0f) {
        o->progress = 1.0f;
        o->rate = 0.0f;
      } else if (o->rate < 0.0f && o->progress <= 0.0f) {
        remove_opening(g, i);
        continue;  // the moved opening is processed next
      }
    }
    i++;
  }

  if (g->sway_left > 0.0f) {
    g->sway_left -= dt;
    g->sway_clock += dt;
  }
}

float bdmg_sway(const DamageGrid* g) {
  if (!(g->sway_left > 0.0f) || !(g->sway_end > 0.0f)) return 0.0f;
  float t = g->sway_clock;
  float sum = 0.0f;
  for (int i = 0; i < BDMG_SWAY_TERMS; i++) {
    const SwayTerm* term = &g->sway_terms[i];
    float p = (term->phase + t) / term->period;
    p -= std::trunc(p);
    // Two parabolas stand in for a sine: 0 at p = 0, 1 at 0.25, 0 at 0.5, -1 at 0.75 and 0 again
    // at 1, so the repeat joins without a jump.
    float w = p <= 0.5f ? 8.0f * p - 16.0f * p * p : 16.0f * p * p - 24.0f * p + 8.0f;
    sum += term->amplitude * clampf(w, -1.0f, 1.0f);
  }
  float out = sum * g->sway_scale;
  // The last fifth of the sway fades out evenly. With an end of 1.0 and 0.1 s left, the offset is
  // halved, so the building does not snap upright.
  if (g->sway_left < 0.2f * g->sway_end) out *= g->sway_left / (0.2f * g->sway_end);
  return out;
}

// ---- openings ----

int bdmg_set_opening(DamageGrid* g, int row, int front_column, int kind, int open, float duration,
                     const float* rect, int flag) {
  if (kind < 0 || kind > 1) return 0;
  if (row < 0 || row >= BDMG_MAX_ROWS) return 0;
  int idx = front_cell(g, front_column);
  if (idx < 0 || bdmg_storey_index(g, row) < 0) return 0;
  int i = find_opening(g, row, front_column, kind);
  // An opening already in the list turns round from where it is. Half open and closed with a
  // duration of 2, it moves at -0.5 per second and is shut after 1 s.
  if (i >= 0) {
    WindowOpening* o = &g->openings[i];
    if (duration <= 0.001f) {
      o->progress = open ? 1.0f : 0.0f;
      o->rate = 0.0f;
    } else {
      o->rate = (open ? 1.0f : -1.0f) / duration;
    }
    return 1;
  }
  // A new entry is made only for opening, in an undamaged cell, with a rectangle given and room in
  // the list.
  if (!open || g->opening_count >= BDMG_MAX_OPENINGS || !rect || g->cells[row][idx].level != 0) return 0;
  WindowOpening* o = &g->openings[g->opening_count++];
  o->row = row;
  o->column = front_column;
  o->kind = kind;
  o->flag = flag ? 1 : 0;
  g->cells[row][idx].open_bits |= (uint8_t)(1u << kind);
  if (duration <= 0.001f) {
    o->progress = 1.0f;
    o->rate = 0.0f;
  } else {
    o->progress = 0.0f;
    o->rate = 1.0f / duration;
  }
  // The rectangle arrives as two corners and is stored as a corner and a size: 0.1, 0.2, 0.6, 0.9
  // becomes 0.1, 0.2 with width 0.5 and height 0.7.
  o->rect_u = rect[0];
  o->rect_v = rect[1];
  o->rect_w = rect[2] - rect[0];
  o->rect_h = rect[3] - rect[1];
  return 1;
}

// False while the opening is still moving towards open, and again as soon as it has started to
// close.
int bdmg_opening_is_open(const DamageGrid* g, int row, int column, int kind) {
  int i = find_opening(g, row, column, kind);
  return i >= 0 && g->openings[i].progress >= 1.0f;
}

// ---- storey queries ----

int bdmg_storey_index(const DamageGrid* g, int row) {
  // Searches the map backwards. After row 1 is lost from rows 0, 1, 2, row 2 is storey 1 and row 1
  // gives -1.
  for (int s = 0; s < g->storey_count; s++)
    if (g->storey_rows[s] == row) return s;
  return -1;
}

void bdmg_storey_band(const DamageGrid* g, int storey, float* base, float* height) {
  const int n = g->sinking_storey;
  if (base) *base = bdmg_storey_base(g, storey);
  // Only the sinking storey is squeezed: at a sink of 0.4 it is 3 * 0.6 = 1.8 high.
  if (height) *height = (n > 0 && storey == n - 1) ? 3.0f * (1.0f - g->sink) : 3.0f;
}

// How far the remainder has gone down, from 0 to 7. Rubble keeps the 7 at which step_sinking
// stopped, so the offset does not jump when the state changes; single sinking storeys give 0.
float bdmg_sink_offset(const DamageGrid* g) {
  if (g->sinking_storey == 0) return 3.0f * g->sink;
  if (g->state == BUILDING_RUBBLE) return 7.0f;
  return 0.0f;
}
