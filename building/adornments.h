// Adornments of buildings: models placed on a building's faces or roof from "Adornment|" sets
// (signs, ledges, aerials). They move with the building, fall off when their cell is damaged
// enough or an attack sphere reaches them, and then play their "DislodgedFx" effect. The cloth
// flags of buildings share the face placement and pose, and a wall hit pushes their cloth.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/math.h"

struct Building;
struct BuildingFlag;
struct WorldFiles;
struct WorldScene;

#define ADORNMENTS_MAX_READ 512     // "Adornment|" entries read per set
#define ADORNMENT_KEEP_FLAGS 0x6    // bits 1 and 2: no attack sphere knocks it off
#define ADORNMENT_KEEP_STANDING 0x4 // bit 2: kept while the building has hit points

enum AdornmentSide {
  SIDE_LEFT = 0,
  SIDE_RIGHT = 1,
  SIDE_FRONT = 2,
  SIDE_CENTRE = 3,
  SIDE_GROUND = 4,
  SIDE_ROOF = 5,
};

struct Adornment {
  int32_t instance;
  int32_t side;
  int32_t floor;
  int32_t cell;            // column on the side, -1 for ground and roof
  int32_t flags;           // "AdornmentFlags"
  int32_t detach_level;    // "CellDetachDamage"
  float x, y;              // offset from the building centre
  float angle;             // degrees
  float height_offset;
  Vec3 box_min, box_max;   // of the model's vertices
  const char* dislodged_fx;
  int32_t knocked_off;
};

// Where something sits on a building face: the record adornment_cell_place fills.
struct AdornmentPlace {
  int32_t side, floor, cell;
  float x, y, angle, height_offset;
  int32_t origin;
};

// Loads the "Adornment|" entries of `set` onto the building (at most 512).
void adornments_load(WorldFiles* files, WorldScene* scene, Building* b, PropertySet set, int storey_count);
// Places an attachment ("side", "u", "v", "floor", "cell", "LocationOrigin") on the building;
// 1 when its floor lies within 0..storey_count.
int adornment_cell_place(PropertySet attachment, const Building* b, int storey_count, AdornmentPlace* out,
                         int* out_origin);
// Moves the building's adornments with the building and knocks off those whose cell broke.
void adornments_update(WorldScene* scene, Building* b, const Mat4* offset);
// The matrix of a cloth flag on the building, moved along x by the sway.
void adornment_pose(Mat4* out, const Building* b, const BuildingFlag* flag, float sway);
// Knocks off the adornments an attack sphere reaches; how many.
int building_knock_adornments(WorldScene* scene, const Vec3* point, float radius);
// A wall hit shakes the building's cloth flags.
void building_flags_punch(WorldScene* scene, int building, const Vec3* point);
