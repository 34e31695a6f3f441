// The damage model of one destructible building: window cells per storey and face, a
// lattice of crack vertices between them, hit points of cells, storeys and the building,
// the collapse from standing to rubble, a small sway, and the queue of damage events.
//
// Geometry (game units): the box is axis-aligned and stands on z = 0; the front face is
// y = box_min.y, face 0 the left side (x = box_min.x), face 1 the right side. Columns are
// 5 wide; the ground floor is 6 high and has no cells; storey s spans 6 + 3s .. 9 + 3s;
// the roof slab reaches 1.5 above the top storey. A cell is (grid row, column + face x
// side_columns); an index of 48 or more does not exist.
//
// Plain data, no allocation; the record is about 100 KB, so keep it off the stack.
// All randomness comes from the shared generator, in a fixed order.
#pragma once
#include <cstdint>

#include "model/vec3.h"

#define BDMG_MAX_ROWS 48
#define BDMG_MAX_CELLS 48
#define BDMG_MAX_BOUNDARY_ROWS 49
#define BDMG_FACES 3
#define BDMG_MAX_VERTICES 49
#define BDMG_MAX_OPENINGS 128
#define BDMG_MAX_CHANGED 64
#define BDMG_MAX_GROUND_HITS 8
#define BDMG_MAX_EVENTS 32
#define BDMG_SWAY_TERMS 4
#define BDMG_CELL_HP 10  // a window cell's hit points at creation

// The collapse timings of a template, in seconds, as their use takes them: a building brought
// down within a block's play. A storey sinks in SINK_TIME_MIN .. SINK_TIME_MAX (the sink advances
// by the step over that time: at 0 or below it never lands); the pause before the next storey
// falls and the time between two crack spreads run from 0 to their ends. At the upper ends the largest
// grid (48 storeys, 49 boundary rows of 49 front crack vertices) comes down in about 13 minutes,
// within the longest block the game expects (1200 s); a building of a few storeys in well under
// a minute.
constexpr float BDMG_SINK_TIME_MIN = 0.001f;
constexpr float BDMG_SINK_TIME_MAX = 2.0f;
constexpr float BDMG_PAUSE_MAX = 2.0f;
constexpr float BDMG_SPREAD_TIME_MAX = 0.25f;
static_assert(BDMG_MAX_BOUNDARY_ROWS * BDMG_MAX_VERTICES * BDMG_SPREAD_TIME_MAX + 2.0f +
                  BDMG_MAX_ROWS * (BDMG_SINK_TIME_MAX + BDMG_PAUSE_MAX) + 7.0f / 3.0f * BDMG_SINK_TIME_MAX <=
              1200.0f);

#define BDMG_FACE_LEFT 0
#define BDMG_FACE_RIGHT 1
#define BDMG_FACE_FRONT 2
#define BDMG_FACE_ROOF 5  // bdmg_set_cell_level only

enum BuildingState {
  BUILDING_RUBBLE = 0,
  BUILDING_STANDING = 1,  // the only state in which hits count
  BUILDING_LOSING_STOREY = 3,
  BUILDING_CRACKING = 4,
  BUILDING_SHAKING = 5,
  BUILDING_FALLING = 6,
};

enum DamageEventCode {
  DAMAGE_EVENT_CELL = 0,          // arg: the cell's level after the hit
  DAMAGE_EVENT_STOREY_LOST = 1,
  DAMAGE_EVENT_COLLAPSE = 2,
  DAMAGE_EVENT_NO_HITTER = 3,     // the following events are credited to nobody
};

enum CellChange { CELL_CHANGE_GLASS_BROKEN = 0, CELL_CHANGE_DAMAGED = 1, CELL_CHANGE_DESTROYED = 2 };

struct WallCell {
  uint8_t level;  // 0 intact, 1 glass broken, 2 damaged, 3 destroyed
  uint8_t hp;
  uint8_t kind;   // window kind 0..3
  uint8_t variant;
  uint8_t flags;  // bit 0: window drawn mirrored
  uint8_t open_bits;  // bit k: an opening of kind k exists
};

struct CrackVertex {
  uint8_t level;  // 0..3
  float du;       // displacement along the face
  float dv;       // displacement upwards
};

struct WindowOpening {
  int32_t row;
  int32_t column;  // front column
  int32_t kind;    // 0 left, 1 right half of the window
  int32_t flag;    // 1: grows horizontally
  float rect_u, rect_v, rect_w, rect_h;
  float progress;  // 0 closed .. 1 open
  float rate;      // per second
};

struct ChangedCell {
  uint8_t row;
  uint8_t column;  // front column
  uint8_t change;  // CellChange
  uint8_t extra;   // always 0 here
};

struct DamageEvent {
  uint8_t code;
  uint8_t arg;
};

struct SwayTerm {
  float period;
  float phase;
  float amplitude;
};

struct DamageGrid {
  Vec3 box_min;
  Vec3 box_max;
  int32_t front_columns;
  int32_t side_columns;
  int32_t storeys_at_creation;
  int32_t row;  // block row of the building (0 front row)
  int32_t storey_count;
  int32_t storey_rows[BDMG_MAX_ROWS];  // grid row of each standing storey, lowest first
  int32_t state;                       // BuildingState
  int32_t building_hp;
  int32_t building_hp_max;
  int32_t storey_hp[BDMG_MAX_ROWS];  // by grid row
  WallCell cells[BDMG_MAX_ROWS][BDMG_MAX_CELLS];
  CrackVertex cracks[BDMG_MAX_BOUNDARY_ROWS][BDMG_FACES][BDMG_MAX_VERTICES];
  int32_t roof_level;
  uint8_t broken_kind_mask;
  int32_t sinking_storey;  // -1 none, 0 final sink, n >= 1 storey n-1 sinks
  int32_t storeys_lost;
  float sink;
  float collapse_timer;
  float storey_sink_time;
  float crack_spread_time;
  float storey_pause;
  int32_t collapse_crack_level;
  float sway_left;
  float sway_base_time;
  float sway_scale;
  float sway_clock;
  float sway_end;
  SwayTerm sway_terms[BDMG_SWAY_TERMS];
  int32_t keep_standing;
  int32_t geometry_dirty;
  int32_t cells_changed;  // raised with geometry_dirty where a cell, crack, roof or storey changes, not by a sink's progress
  WindowOpening openings[BDMG_MAX_OPENINGS];
  int32_t opening_count;
  ChangedCell changed_cells[BDMG_MAX_CHANGED];
  int32_t changed_count;
  Vec3 ground_hits[BDMG_MAX_GROUND_HITS];
  int32_t ground_hit_count;
  int32_t ground_row_changed;
  int32_t ground_cracks_revision;  // raised where a crack level of the ground line changes
  int32_t ground_hit_flag;
  Vec3 last_ground_hit;
  int32_t fall_started;
  int32_t group_swaying;
  int32_t storey_dropped;
  DamageEvent events[BDMG_MAX_EVENTS];
  int32_t event_count;
};

void bdmg_init(DamageGrid* g, const Vec3 min, const Vec3 max, int32_t front_columns, int32_t side_columns,
               int32_t storeys);
int bdmg_cell_index(const DamageGrid* g, int face, int column);

int bdmg_hit(DamageGrid* g, const Vec3 point, float strength);
int bdmg_hit_roof(DamageGrid* g, const Vec3 point, float strength, int32_t* column_out);
int bdmg_damage_cell(DamageGrid* g, int storey, int front_column, int damage, int spread, float height_fraction);

void bdmg_set_crack_level(DamageGrid* g, int face, int boundary_row, int vertex, int level);
void bdmg_mark_cell(DamageGrid* g, int row, int front_column, int level);
void bdmg_set_cell_level(DamageGrid* g, int face, int row, int column, int level);

void bdmg_start_collapse(DamageGrid* g);
void bdmg_destroy_storey(DamageGrid* g, int storey_number);  // storey index + 1; 0 the final sink
void bdmg_collapse_step(DamageGrid* g, float dt);
float bdmg_sway(const DamageGrid* g);
void bdmg_set_instant_collapse(int on);  // shared by every grid

int bdmg_set_opening(DamageGrid* g, int row, int front_column, int kind, int open, float duration,
                     const float* rect, int flag);
int bdmg_opening_is_open(const DamageGrid* g, int row, int column, int kind);

int bdmg_storey_index(const DamageGrid* g, int row);
void bdmg_storey_band(const DamageGrid* g, int storey, float* base, float* height);
// The band's base alone, inline for the callers that ask for it many times a step.
inline float bdmg_storey_base(const DamageGrid* g, int storey) {
  const int n = g->sinking_storey;
  float b = 3.0f * (float)storey + 6.0f;
  if (n == 0) {
    b -= 3.0f * g->sink;
  } else {
    if (n > 0 && storey >= n) b -= 3.0f * g->sink;
    if (g->state == BUILDING_RUBBLE) b -= 7.0f;
  }
  return b;
}
float bdmg_sink_offset(const DamageGrid* g);
