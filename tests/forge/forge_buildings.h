// Building templates, texture-sheet sets, building and water instances of a block, and the
// sample city's buildings with their textures and models.
//
// A template is a top-level set of the city's "%s_buildings" file:
//   "Width", "depth"; "ShapeSet|GroundFloorShapes" and "ShapeSet|TopFloorShapes" (lists of
//   model names); "Floor|" references to floor sets, each with "ShapeSet" (a list of window
//   shape numbers, one per column around the building: face 0 from the back, the front from the
//   left, face 1 from the front), "FloorFlags" (a list; bit 0 mirrors that window),
//   "FloorTintR/G/B", "FloorHP", "DamagedSkeletonHP", "Skeleton", "DamagedSkeleton";
//   "TextureSheet", "Texture|InnerWindowTexture", "Shape|RubbleShape", "BuildingHP", the
//   effect names "Glass_Large", "Wall_Small", "Wall_Large", "Floor_Large", and the timings
//   "CollapseTime", "CrackSpreadTime", "HesitationTime".
// A texture sheet is a top-level set named like its texture: "CrackTexture", "CrackScale",
// "CrackTintR/G/B", "InnerWallColumn", "RefTexWidth", "RefTexHeight" and "ColumnDef|" sets
// ("Column", an "Outline|" list of four numbers in 4-pixel units, "Openable|" sets with
// "LRPos", "Outline|" and "OpensH").
// A water object is a "WaterObject|<name>" reference of a block definition: "NumCols",
// "NumRows", "TileSize", "Origin" (a list), "Damp", "WaveSpeed", "MinGroundHeight" and its two
// scales, "Texture|EnvMap" and a "WaveList" of "CYLWAVE" (four lists of four numbers) and
// "BOXWAVE" (five) sets.
#pragma once
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_props.h"

#include <array>
#include <string>
#include <vector>

struct ForgeFloor {
  std::vector<int> shapes;          // window shape numbers around the building
  std::vector<int> flags;           // "FloorFlags", empty for none
  float tint[3] = {1.0f, 1.0f, 1.0f};
  float hp = -1.0f;                 // "FloorHP", below 0 for none
  float damaged_hp = -1.0f;         // "DamagedSkeletonHP", below 0 for none
  std::string skeleton;             // empty for none
  std::string damaged_skeleton;
};

struct ForgeBuildingTemplate {
  std::string name;
  float width = -1.0f;              // "Width", below 0 for none
  float depth = -1.0f;              // "depth", below 0 for none
  std::vector<ForgeFloor> floors;
  std::string ground_floor;         // first of "ShapeSet|GroundFloorShapes"
  std::vector<std::string> roofs;   // "ShapeSet|TopFloorShapes", per roof level
  std::string rubble;               // "Shape|RubbleShape"
  std::string texture_sheet;
  std::string inner_window_texture;
  float building_hp = -1.0f;
  std::string glass_large, wall_small, wall_large, floor_large;
  float collapse_time = -1.0f, crack_spread_time = -1.0f, hesitation_time = -1.0f;
};

struct ForgeOpenable {
  int lr_pos;
  std::array<float, 4> outline;
  int opens_h;
};

struct ForgeColumnDef {
  int column;
  std::array<float, 4> outline;     // x0, y0, x1, y1 in 4-pixel units of the reference texture
  std::vector<ForgeOpenable> openables;
};

struct ForgeTextureSheet {
  std::string name;                 // also the texture's name
  std::string crack_texture;
  float crack_scale = -1.0f;        // below 0 for none
  float crack_tint[3] = {1.0f, 1.0f, 1.0f};
  int inner_wall_column = 0;
  float ref_width = -1.0f, ref_height = -1.0f;
  std::vector<ForgeColumnDef> columns;
};

struct ForgeWaterObject {
  float columns = 8.0f, rows = 4.0f;  // "NumCols", "NumRows"; below 0 leaves the key out
  float tile = 1.0f;
  float origin[3] = {0.0f, 0.0f, 0.0f};
  float damp = 0.98f, wave_speed = 5.0f;
  int floor_given = 0;
  float floor_depth = 0.0f, floor_x_scale = 1.0f, floor_y_scale = 1.0f;
  std::string texture;
  std::vector<std::array<float, 16>> cylinders;  // four oscillators (frequency, phase, amplitude, offset)
  std::vector<std::array<float, 20>> boxes;      // five oscillators
  float load_when_waiting = 0.0f, load_when_distant = 0.0f;
};

// A list set of numbers (kind-2 elements) referenced from `from` under `name`; its index.
int forge_number_list(ForgeProps* fp, int from, const std::string& name, const std::vector<float>& values);
// A template set; its index.
int forge_building_template(ForgeProps* fp, const ForgeBuildingTemplate& t);
// A texture-sheet set; its index.
int forge_texture_sheet(ForgeProps* fp, const ForgeTextureSheet& t);
// A "BuildingInstance|" of the block definition `def`; the instance set's index.
int forge_building_instance(ForgeProps* fp, int def, const std::string& set_name, const std::string& tmpl,
                            float left_edge, float row);
// A small city file with a great many buildings: `count` "BuildingInstance|" elements of the
// block definition `def`, all naming one instance set of the template at `left_edge` (front
// row); the set's index.
int forge_repeated_building(ForgeProps* fp, int def, const std::string& set_name, const std::string& tmpl,
                            float left_edge, int count);
// A "WaterObject|<name>" of the block definition `def`; the water set's index.
int forge_water_object(ForgeProps* fp, int def, const std::string& name, const ForgeWaterObject& w);

// The sample's building art in the world bundle: the wall sheet (4 x 4 tiles, one row per
// damage level), the room and crack textures, the water's environment texture, and the
// models of the two templates (lobbies, roofs, floor frames, rubble).
void forge_sample_building_art(ForgeBundle* fb);
// The colour of the wall sheet's rows (damage levels 0..3), of the rubble and the water.
extern const uint8_t FORGE_WALL_RGB[4][3];
extern const uint8_t FORGE_RUBBLE_RGB[3];
extern const uint8_t FORGE_WATER_RGB[3];
// The sample's templates "Tower" (4 x 2 cells, 6 floors) and "Shop" (2 x 2, 3 floors), each with
// the scoring of forge_sample_scoring, and the wall sheet's set, into the "%s_buildings" file.
void forge_sample_building_templates(ForgeProps* fp);
// "AdornedShop": the sample's Shop with a "Sign" adornment (the shop roof's shape) on floor 1.
void forge_sample_adorned_shop(ForgeProps* fp);
// The sample's block "Downtown": a front row of a Tower at -20 and Shops at 5 and 20, a back
// row Tower at -35 in the front Tower's shadow, and the fountain's water surface.
void forge_sample_downtown(ForgeProps* fp, int def);
// The sample's block "Harbor": a front row of a Shop at -40, a Tower at -10 and a Shop at 20
// (besides the block's own Tower at 60, which stands outside the block). The Shop at 20 places
// an object of its own, FORGE_SAMPLE_ROOF_TANK (a "crate" shape without a script), at
// FORGE_SAMPLE_ROOF_TANK_AT from the building's placement: on its roof.
#define FORGE_SAMPLE_ROOF_TANK "SampleRoofTank"
extern const float FORGE_SAMPLE_ROOF_TANK_AT[3];
void forge_sample_harbor(ForgeProps* fp, int def);
