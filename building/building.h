// One destructible building of a block: its record, made from the block's "BuildingInstance|"
// set and the building template that set names. Instantiation places the building's models
// (ground floor, floor skeletons, roof per damage level, rubble), builds its wall item (one
// quad per window cell), sets up its damage grid from the template's floors and reads the
// template's texture sheet, effects, timings and tints.
//
// Buildings stand in the scene's two growing arrays (the block's own and the distant ones);
// a building's index is its place in its array. Only building_instantiate grows them: each
// holds the power of two at or above its count (at least BUILDING_ARRAY_FIRST) and doubles when
// full, so a block of N buildings loads in time and memory linear in N. Their adornments, cloth flags and the rest
// matrices of their instances live in the scene's pools (world_scene.h), each building
// holding a contiguous range of them; world_destroy frees those pools with the arrays.
#pragma once
#include <cstdint>

#include "building/damage_grid.h"
#include "building/wall_mesh.h"
#include "data/props.h"
#include "model/math.h"
#include "render/shadow.h"

struct WorldFiles;
struct WorldScene;
struct SkinState;

#define BUILDING_MAX_FLOORS BDMG_MAX_ROWS   // storeys a building keeps (per-floor arrays, grid)
#define BUILDING_TEMPLATE_FLOORS 64         // "Floor|" references read from a template
#define BUILDING_MAX_SHAPES 64              // window shapes read per floor
#define BUILDING_MAX_COLUMN_DEFS 8          // "ColumnDef|" entries read
#define BUILDING_WINDOW_KINDS 4
#define BUILDING_MAX_OPENABLES 4            // "Openable|" entries read per column definition
#define BUILDING_ROOF_LEVELS 4
#define BUILDING_MAX_DEBRIS 32
#define BUILDING_MAX_OBJECTS 512           // "ObjectInstance|" sets an instance places
#define BUILDING_MAX_COLLECTED 16
#define BUILDING_WALL_MESHES 5
#define BUILDING_NO_HEIGHT -1e20f
#define BUILDING_ARRAY_FIRST 8              // records a building array holds first; it then doubles

// Meshes of a building's wall item.
enum WallMesh {
  WALL_FACADE = 0,
  WALL_INNER_WINDOWS = 1,
  WALL_CRACKS = 2,
  WALL_CORNER_CAPS = 3,
  WALL_OPENINGS = 4,
};

// A window rectangle in cell units (x across the cell 0..5, y up the storey 0..3);
// x0 = -1 when undefined.
struct CellRect {
  float x0, y0, x1, y1;
};

// An effect started at a broken cell, kept so that a newer one can shut it down and so that it
// drops with the rubble as storeys fall.
struct BuildingDebris {
  int32_t handle;       // EffectHandle
  uint8_t row;          // grid row
  uint8_t column;       // front column
  uint8_t current_row;  // the row whose storey the debris rests on
  uint8_t flags;        // bit 0 drops with the rubble, bit 1 replaces older debris of the cell
  Vec3 position;
};

// A draw entry of the building's own models that the lighting recolours: its copy of the
// shared meshes lives in the scene as a mesh of its own.
struct CollectedInstance {
  int32_t draw_item;
  int32_t source_mesh;  // the shared mesh the entry drew before
  int32_t lit_mesh;     // the building's copy with the lit colours
  // What the colours were last lit from: the linear part and the translation of the entry's
  // matrix (rows x, y, z), and the building's shadow prism count (-1 lit without a prism).
  int32_t lit_made;
  int32_t lit_prism;
  float lit_matrix[12];
};

// The grid's shape a wall part was made for: the storey bands (state, standing storeys, the
// sinking storey and its sink) and the count of the colours (or shadow) it was made with.
struct WallInputs {
  int32_t made;
  int32_t state, storeys, sinking_storey;
  float sink;
  int32_t colors;
};

struct Building {
  DamageGrid grid;
  int32_t wall_item;        // instance of the wall model item, -1 none
  int32_t wall_mesh;        // its scene mesh (five meshes, WallMesh), -1 none
  QuadMesh wall[BUILDING_WALL_MESHES];  // null meshes without a wall item
  int32_t cell_quads[BUILDING_MAX_FLOORS][BDMG_MAX_CELLS];  // first vertex of each cell's facade quad, -1 none
  int32_t quad_row_end, quad_cell_end;                      // cell_quads beyond these rows and cells are -1
  int32_t skeletons[BUILDING_MAX_FLOORS];                   // "Skeleton" instance per floor, -1 none
  int32_t damaged_skeletons[BUILDING_MAX_FLOORS];           // "DamagedSkeleton" instance, -1 none
  int32_t DamagedSkeletonHP[BUILDING_MAX_FLOORS];
  int32_t ground_floor_instance;
  int32_t first_instance;
  int32_t roof_base_instance;                    // the level-0 roof instance
  int32_t roof_instances[BUILDING_ROOF_LEVELS];  // per roof level, -1 none
  int32_t rubble_instance;
  int32_t instance_first, instance_end;          // the building's own instances
  int32_t rest_first;                            // their saved matrices in the scene's pool
  int32_t draw_first, draw_end;                  // the draw entries of those instances
  Mat4 world;                                    // identity rotation at (centre x, centre y, 0)
  int32_t moving_last_step;
  // A building that lies still as rubble moves, and is lit, the same way every step: once
  // placed (and lit) lying still, the repeats are skipped (their results are kept).
  int32_t still_placed;
  int32_t still_lit;
  // What the wall meshes and the facade's corners were last made from beyond the grid's cells
  // and cracks (those raise geometry_dirty): a sway moves the building's instances, not its
  // walls, so a move that changes none of these keeps them.
  WallInputs walls;
  WallInputs facade_placed;
  int32_t facade_row_storeys[BDMG_MAX_ROWS];     // each facade row's storey and band when last placed
  float facade_row_bands[BDMG_MAX_ROWS][2];
  // The crack colours' change count: a lighting pass that changes one of them raises it. The
  // facade's colours were made from the colours of facade_lit_colors with facade_lit_storeys
  // standing storeys (the rows of the standing storeys change only when one goes).
  int32_t crack_colors_revision;
  int32_t crack_row_revisions[BDMG_MAX_BOUNDARY_ROWS];  // raised with it for each boundary row that changed
  WallInputs cracks_lit;                         // colors: the prism's count, -1 lit without one
  int32_t facade_lit;
  int32_t facade_lit_colors, facade_lit_storeys;
  int32_t facade_row_lit[BUILDING_MAX_FLOORS][3];  // each row's storey and its boundary rows' colour counts when lit
  int32_t facade_rows_made;                        // the facade's texture rows follow the cells' levels
  CellRect column_defs[BUILDING_WINDOW_KINDS];
  int32_t inner_wall_column;                     // 0..3
  float crack_scale;                             // 1 / "CrackScale"
  float crack_tint[3];
  CellRect openables[BUILDING_WINDOW_KINDS][2];  // per column and left/right position
  int32_t opens_horizontally[BUILDING_WINDOW_KINDS][2];
  int32_t openings_mesh;                         // the openings overlay in the wall item, 0 none
  int32_t flag_first, flag_count;                // cloth flags in the scene's pool
  uint8_t seen_levels[BUILDING_MAX_FLOORS][BDMG_MAX_CELLS];
  int32_t first_update_done;
  int32_t last_storeys_lost;
  int32_t last_state;
  PropertySet template_set;
  PropertySet instance_set;
  int32_t last_hitter;                           // player index, -1 nobody
  // Reactions to hits (alarm, school, chickens).
  const char* alarm_sound;
  float alarm_duration;
  int32_t alarm_play_once;
  float alarm_timer;
  int32_t alarm_played;
  int32_t alarm_handle;
  const char* BuildingGroup;                     // null for none
  int32_t school;
  float school_next_time;
  const char* swarm;
  int32_t chicken_restaurant;
  int32_t chickens_released;
  // Debris and collapse effect names, null for none.
  const char* effect_glass_large;
  const char* effect_wall_small;
  const char* effect_wall_large;
  const char* effect_floor_large;
  // Lighting: the crack-vertex colours, the floor tints, the neighbours that shade it.
  float crack_colors[BDMG_MAX_BOUNDARY_ROWS][BDMG_FACES][BDMG_MAX_VERTICES][3];
  float floor_tints[BUILDING_MAX_FLOORS][3];
  int32_t neighbours[2];                         // front and right neighbour, -1 none
  float neighbour_heights[2];                    // their heights at the last lighting pass
  int32_t shadow_bits;                           // bit per face partly in shadow
  BuildingShadowPrism prism;                     // the neighbours' shadow on the building
  int32_t prism_valid;
  int32_t prism_revision;                        // raised each time the prism is made
  CollectedInstance collected[BUILDING_MAX_COLLECTED];
  int32_t collected_count;
  // Throttled rebuilds and the ground-floor crack decal: a copy of the ground floor's shape
  // appended to the ground floor's draw entry, with 3 bytes per vertex in the scene's pool
  // (crack column code, height code, scorch byte).
  int32_t rebuild_request_frame;                 // -1 none pending
  int32_t decal_request_frame;
  int32_t decal_item;                            // the ground floor's draw entry, -1 no decal
  int32_t decal_mesh;                            // the decal's index in that entry's mesh list
  int32_t decal_triangles;
  int32_t decal_bytes;                           // its first byte in the scene's pool
  // The decal's colours were made from the ground line's crack levels and colours of these
  // counts (the grid's ground_cracks_revision, the ground row's crack_row_revisions[0]); writing its
  // bytes drops them.
  int32_t decal_made;
  int32_t decal_cracks, decal_colors;
  // Loose parts.
  int32_t adornment_first, adornment_count;      // in the scene's pool
  BuildingDebris debris[BUILDING_MAX_DEBRIS];
  int32_t debris_count;
};

// A cloth flag on a building face (from the instance's "ClothInstance|" sets).
struct BuildingFlag {
  int32_t instance;
  SkinState* skin;             // the cloth's skinning record (owned by the scene's draw list)
  int32_t deleted;
  int32_t side, floor, cell, origin;
  float x, y, angle, height_offset;
  float wall_offset;
  Mat4 cloth_offset;
  int32_t plane_on;
  Vec3 plane_normal;
  float plane_offset;
  float cloth_radius;
};

// Instantiates one "BuildingInstance|" set (in this order: template, size, ground floor, floors,
// wall, grid, texture sheet, floors' fields, roof, adornments, rubble, saved matrices, flags).
// Returns the count of the chosen array afterwards. A missing template makes nothing and counts
// a missing model in the scene. -1 when an allocation of the building's failed (the saved
// matrices of its instances, among others): its record is then taken back off the array, and
// what it placed stays in the scene until the scene is destroyed, as the block loader does when
// it refuses the block.
int building_instantiate(WorldFiles* files, WorldScene* scene, PropertySet instance, float back_row_offset,
                         float y_shift, int distant);

// A building's whole numbers from its data (sizes, columns, hit points, flags) are held within
// +-BUILDING_WHOLE_MAX.
constexpr int32_t BUILDING_WHOLE_MAX = 1000000;
// A property number as an integer: truncated toward zero, held within +-BUILDING_WHOLE_MAX (NaN
// gives 0).
int building_trunc(float v);
// A whole number of a building's set read as building_trunc reads it, but a value that is no
// number takes the fallback, as a missing one does.
int building_whole(PropertySet set, const char* name, float fallback);
// The ground-floor crack decal, made after the building's instances are collected: when a
// collected draw entry of the ground floor has a source mesh with normals and texture
// coordinates but no colours, and the wall item has at least 3 meshes, a copy of that mesh
// textured like the cracks (the wall item's third mesh) is appended to the entry's list. 1 when
// it was made.
int building_make_crack_decal(WorldScene* scene, Building* b);
// The decal codes of one vertex of the ground floor (position p and normal n in the building's
// frame): its crack column (0..2 face 0 vertices 0..2, 3..5 face 1 vertices 0..2, 6.. front
// vertices 0..F), its height code (0 at the ground .. 255 at 6 units up) and its texture
// coordinates on the crack texture (quantised to 1/4096 in a signed 16-bit range).
void building_crack_codes(const Building* b, const float p[3], const float n[3], uint8_t* column, uint8_t* height,
                          float uv[2]);

// The building's index in the block's array, -1 when it is not one of them.
int building_index(const WorldScene* scene, const Building* b);
// The centre of the building's box in x and y.
Vec3 building_centre(const Building* b);
// Notes the grid's shape and the colours' count as what a wall part is made from now.
void wall_inputs_note(WallInputs* w, const DamageGrid* g, int32_t colors);
// 1 when the part was made from the grid's shape as it is now and from these colours.
int wall_inputs_current(const WallInputs* w, const DamageGrid* g, int32_t colors);
// Only the sinking moved since what w notes was made: no cell, crack or storey changed (the
// grid's cells_changed is down) and the state, storeys and sinking storey are the same.
int wall_inputs_sunk_only(const WallInputs* w, const DamageGrid* g);
// Sets an instance's world matrix and the matrices of its draw entries within the building's range.
void building_place_instance(WorldScene* scene, const Building* b, int instance, const Mat4* m);
