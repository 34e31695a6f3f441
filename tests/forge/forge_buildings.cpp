/*
 * Turns plain structs describing buildings, texture sheets, placements and water into nested sets
 * of a props file, and makes the textures and box models that the sample buildings use. Each
 * writer adds a set, fills in the keys that were given, and hangs child sets on it by index.
 * Models, textures and templates are joined by name only, so a name in a template has to match the
 * one used in forge_sample_building_art. The sample functions then write two building templates,
 * an adorned variant and two city blocks that place them.
 */
#include "tests/forge/forge_buildings.h"

#include "tests/forge/forge_people.h"
#include "tests/forge/forge_units.h"
#include "tests/forge/forge_world_bundle.h"

const float FORGE_SAMPLE_ROOF_TANK_AT[3] = {0.0f, 6.0f, 21.5f};
// One colour for each row of tiles in the wall sheet, from the top row down.
const uint8_t FORGE_WALL_RGB[4][3] = {{190, 60, 170}, {150, 50, 140}, {110, 40, 100}, {70, 30, 60}};
const uint8_t FORGE_RUBBLE_RGB[3] = {120, 120, 120};
const uint8_t FORGE_WATER_RGB[3] = {30, 110, 230};

namespace {

const uint8_t ROOM_RGB[3] = {250, 220, 120};
const uint8_t CRACK_RGB[3] = {30, 30, 30};
const uint8_t LOBBY_RGB[3] = {210, 200, 60};
const uint8_t ROOF_RGB[3] = {90, 90, 100};
const uint8_t FRAME_RGB[3] = {60, 60, 70};

// Four bytes a pixel, in the order red, green, blue, alpha.
void put_pixel(ForgeBytes* out, const uint8_t rgb[3], uint8_t alpha) {
  out->push_back(rgb[0]);
  out->push_back(rgb[1]);
  out->push_back(rgb[2]);
  out->push_back(alpha);
}

// Gives size x size pixels of four bytes each, so 256 bytes for a size of 8.
ForgeBytes solid(int size, const uint8_t rgb[3], uint8_t alpha) {
  ForgeBytes out;
  for (int i = 0; i < size * size; i++) put_pixel(&out, rgb, alpha);
  return out;
}

// The list is a set of its own whose elements share the key "Shape", so order and repeats are
// kept: the tower's four equal roofs make four elements.
void put_string_list(ForgeProps* fp, int from, const std::string& name, const std::vector<std::string>& values) {
  int list = forge_props_add_set(fp, name + "List", 0);
  forge_props_ref(fp, from, name, list);
  for (const std::string& v : values) forge_props_string(fp, list, "Shape", v, FORGE_PROP_LIST_ELEMENT);
}

// A negative number means "not given". 0 counts as given and is written, unlike the fields further
// down that are compared with 0.
void put_if(ForgeProps* fp, int set, const char* key, float v) {
  if (v >= 0.0f) forge_props_float(fp, set, key, v);
}

void put_if(ForgeProps* fp, int set, const char* key, const std::string& v) {
  if (!v.empty()) forge_props_string(fp, set, key, v);
}

// Copies exactly n numbers, so the array behind v must hold at least that many.
std::vector<float> as_floats(const float* v, int n) { return std::vector<float>(v, v + n); }

}  // namespace

// An empty vector still writes a list with no elements and a reference to it; callers that want
// the key left out test for that first. The list's set is named after the key alone, so the
// returned index, not the name, identifies it.
int forge_number_list(ForgeProps* fp, int from, const std::string& name, const std::vector<float>& values) {
  int list = forge_props_add_set(fp, name + "List", 0);
  forge_props_ref(fp, from, name, list);
  for (float v : values) forge_props_float(fp, list, "n", v, FORGE_PROP_LIST_ELEMENT);
  return list;
}

int forge_building_template(ForgeProps* fp, const ForgeBuildingTemplate& t) {
  int s = forge_props_add_set(fp, t.name);
  put_if(fp, s, "Width", t.width);
  put_if(fp, s, "depth", t.depth);
  // A single shape, but stored as a list of one like the roofs.
  if (!t.ground_floor.empty()) put_string_list(fp, s, "ShapeSet|GroundFloorShapes", {t.ground_floor});
  if (!t.roofs.empty()) put_string_list(fp, s, "ShapeSet|TopFloorShapes", t.roofs);
  for (size_t i = 0; i < t.floors.size(); i++) {
    const ForgeFloor& f = t.floors[i];
    int floor = forge_props_add_set(fp, t.name + "Floor" + std::to_string(i), 0);
    // Every floor uses the same key "Floor|", so the order of these references is the order of
    // t.floors.
    forge_props_ref(fp, s, "Floor|", floor);
    std::vector<float> shapes(f.shapes.begin(), f.shapes.end());
    forge_number_list(fp, floor, "ShapeSet", shapes);
    if (!f.flags.empty()) forge_number_list(fp, floor, "FloorFlags", std::vector<float>(f.flags.begin(), f.flags.end()));
    const char* tints[3] = {"FloorTintR", "FloorTintG", "FloorTintB"};
    // Each colour part is tested by itself and left out at 1. A tint of (1, 0.9, 1) writes
    // "FloorTintG" alone.
    for (int c = 0; c < 3; c++)
      if (f.tint[c] != 1.0f) forge_props_float(fp, floor, tints[c], f.tint[c]);
    put_if(fp, floor, "FloorHP", f.hp);
    put_if(fp, floor, "DamagedSkeletonHP", f.damaged_hp);
    put_if(fp, floor, "Skeleton", f.skeleton);
    put_if(fp, floor, "DamagedSkeleton", f.damaged_skeleton);
  }
  put_if(fp, s, "TextureSheet", t.texture_sheet);
  put_if(fp, s, "Texture|InnerWindowTexture", t.inner_window_texture);
  put_if(fp, s, "Shape|RubbleShape", t.rubble);
  put_if(fp, s, "BuildingHP", t.building_hp);
  put_if(fp, s, "Glass_Large", t.glass_large);
  put_if(fp, s, "Wall_Small", t.wall_small);
  put_if(fp, s, "Wall_Large", t.wall_large);
  put_if(fp, s, "Floor_Large", t.floor_large);
  put_if(fp, s, "CollapseTime", t.collapse_time);
  put_if(fp, s, "CrackSpreadTime", t.crack_spread_time);
  put_if(fp, s, "HesitationTime", t.hesitation_time);
  return s;
}

int forge_texture_sheet(ForgeProps* fp, const ForgeTextureSheet& t) {
  int s = forge_props_add_set(fp, t.name);
  put_if(fp, s, "CrackTexture", t.crack_texture);
  put_if(fp, s, "CrackScale", t.crack_scale);
  const char* tints[3] = {"CrackTintR", "CrackTintG", "CrackTintB"};
  for (int c = 0; c < 3; c++)
    if (t.crack_tint[c] != 1.0f) forge_props_float(fp, s, tints[c], t.crack_tint[c]);
  // Written only when it is not 0, so a sheet that names column 0 looks the same in the file as
  // one that names none.
  if (t.inner_wall_column) forge_props_int(fp, s, "InnerWallColumn", t.inner_wall_column);
  put_if(fp, s, "RefTexWidth", t.ref_width);
  put_if(fp, s, "RefTexHeight", t.ref_height);
  for (size_t i = 0; i < t.columns.size(); i++) {
    const ForgeColumnDef& c = t.columns[i];
    int def = forge_props_add_set(fp, t.name + "Column" + std::to_string(i), 0);
    forge_props_ref(fp, s, "ColumnDef|", def);
    forge_props_int(fp, def, "Column", c.column);
    // An outline is four numbers; those of the openables below have the same form.
    forge_number_list(fp, def, "Outline|", as_floats(c.outline.data(), 4));
    for (size_t k = 0; k < c.openables.size(); k++) {
      const ForgeOpenable& o = c.openables[k];
      // The name joins both positions: the second openable of the first column of "wall_sheet" is
      // "wall_sheetColumn0Open1".
      int open = forge_props_add_set(fp, t.name + "Column" + std::to_string(i) + "Open" + std::to_string(k), 0);
      forge_props_ref(fp, def, "Openable|", open);
      forge_props_int(fp, open, "LRPos", o.lr_pos);
      forge_number_list(fp, open, "Outline|", as_floats(o.outline.data(), 4));
      // Written for either value, so 0 appears in the file too.
      forge_props_int(fp, open, "OpensH", o.opens_h);
    }
  }
  return s;
}

int forge_building_instance(ForgeProps* fp, int def, const std::string& set_name, const std::string& tmpl,
                            float left_edge, float row) {
  int s = forge_props_add_set(fp, set_name, 0);
  forge_props_ref(fp, def, "BuildingInstance|", s);
  forge_props_string(fp, s, "TemplateName", tmpl);
  forge_props_float(fp, s, "LeftEdgeXPos", left_edge);
  // The front row, 0, is the value left out; a row of 1 is written.
  if (row != 0.0f) forge_props_float(fp, s, "Row", row);
  return s;
}

// Makes one set and refers to it count times, so all the placements share a template and a left
// edge, and a later change to the returned set changes them all. A count of 0 leaves the set in
// the file with no reference from `def`.
int forge_repeated_building(ForgeProps* fp, int def, const std::string& set_name, const std::string& tmpl,
                            float left_edge, int count) {
  int s = forge_props_add_set(fp, set_name, 0);
  forge_props_string(fp, s, "TemplateName", tmpl);
  forge_props_float(fp, s, "LeftEdgeXPos", left_edge);
  for (int i = 0; i < count; i++) forge_props_ref(fp, def, "BuildingInstance|", s);
  return s;
}

int forge_water_object(ForgeProps* fp, int def, const std::string& name, const ForgeWaterObject& w) {
  int s = forge_props_add_set(fp, "Water" + name, 0);
  forge_props_ref(fp, def, "WaterObject|" + name, s);
  put_if(fp, s, "NumCols", w.columns);
  put_if(fp, s, "NumRows", w.rows);
  forge_props_float(fp, s, "TileSize", w.tile);
  forge_number_list(fp, s, "Origin", as_floats(w.origin, 3));
  forge_props_float(fp, s, "Damp", w.damp);
  forge_props_float(fp, s, "WaveSpeed", w.wave_speed);
  // A flag decides here instead of the values, so a floor depth or scale of 0 can still be
  // written.
  if (w.floor_given) {
    forge_props_float(fp, s, "MinGroundHeight", w.floor_depth);
    forge_props_float(fp, s, "MinGroundHeightXScale", w.floor_x_scale);
    forge_props_float(fp, s, "MinGroundHeightYScale", w.floor_y_scale);
  }
  put_if(fp, s, "Texture|EnvMap", w.texture);
  if (w.load_when_waiting != 0.0f) forge_props_float(fp, s, "LoadWhenWaiting", w.load_when_waiting);
  if (w.load_when_distant != 0.0f) forge_props_float(fp, s, "LoadWhenDistant", w.load_when_distant);
  // Without emitters the object gets no "WaveList" key at all, not an empty list.
  if (w.cylinders.empty() && w.boxes.empty()) return s;
  int waves = forge_props_add_set(fp, "Waves" + name, 0);
  forge_props_ref(fp, s, "WaveList", waves);
  int n = 0;
  // The counter n is shared by both kinds of emitter and goes up between its two uses, so set
  // names count from 0 and keys from 1. One cylinder and one box on "Fountain" give the set
  // "WaveFountain0" under "CylWave|1" and "WaveFountain1" under "BOXWAVE|2".
  auto emitter = [&](const char* word, const float* v, int oscillators) {
    int e = forge_props_add_set(fp, "Wave" + name + std::to_string(n++), 0);
    forge_props_ref(fp, waves, std::string(word) + "|" + std::to_string(n), e);
    // Each oscillator is the next four numbers of the array, so v must hold 4 x oscillators of
    // them: 16 for a cylinder and 20 for a box.
    for (int k = 0; k < oscillators; k++) forge_number_list(fp, e, "Osc" + std::to_string(k), as_floats(v + 4 * k, 4));
  };
  for (const auto& c : w.cylinders) emitter("CylWave", c.data(), 4);
  for (const auto& b : w.boxes) emitter("BOXWAVE", b.data(), 5);
  return s;
}

void forge_sample_building_art(ForgeBundle* fb) {
  // The wall sheet: 16 x 16 pixels, 4 x 4 tiles; each row of tiles one damage level, each tile
  // with a darker window in its middle.
  const int size = 16;
  ForgeBytes sheet;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // Four pixel rows make one row of tiles, so y 0 to 3 take the first colour and y 12 to 15
      // the last.
      const uint8_t* c = FORGE_WALL_RGB[y / 4];
      int tx = x % 4, ty = y % 4;
      // The window is two pixels wide and one high. The pixel at x 2, y 5 is in the second row of
      // tiles with tx 2 and ty 1, so it is a window pixel and gets half of {150, 50, 140}, which
      // is {75, 25, 70}.
      int window = tx >= 1 && tx <= 2 && ty == 1;
      const uint8_t dark[3] = {(uint8_t)(c[0] / 2), (uint8_t)(c[1] / 2), (uint8_t)(c[2] / 2)};
      put_pixel(&sheet, window ? dark : c, 128);
    }
  forge_world_add_texture(fb, "wall_sheet", size, size, sheet);
  forge_world_add_texture(fb, "window_rooms", 8, 8, solid(8, ROOM_RGB, 128));
  forge_world_add_texture(fb, "wall_cracks", 8, 8, solid(8, CRACK_RGB, 128));
  forge_world_add_texture(fb, "water_env", 8, 8, solid(8, FORGE_WATER_RGB, 128));

  // Each pair is a lower and an upper corner, centred on the origin in x and y with the base at z
  // 0. The footprints allow 5 units for each cell of the templates below: the tower of 4 x 2 cells
  // is 20 x 10 and the shop of 2 x 2 cells is 10 x 10.
  const float tower_lobby[2][3] = {{-10, -5, 0}, {10, 5, 6}};
  const float tower_roof[2][3] = {{-10, -5, 0}, {10, 5, 1.5f}};
  // Half a unit smaller than the tower on each side, so the frame lies inside the walls.
  const float tower_frame[2][3] = {{-9.5f, -4.5f, 0}, {9.5f, 4.5f, 3}};
  const float tower_rubble[2][3] = {{-10, -5, 0}, {10, 5, 2.5f}};
  const float shop_lobby[2][3] = {{-5, -5, 0}, {5, 5, 6}};
  const float shop_roof[2][3] = {{-5, -5, 0}, {5, 5, 1.5f}};
  const float shop_rubble[2][3] = {{-5, -5, 0}, {5, 5, 2}};
  forge_world_add_box(fb, "tower_lobby", tower_lobby[0], tower_lobby[1], LOBBY_RGB);
  forge_world_add_box(fb, "tower_roof", tower_roof[0], tower_roof[1], ROOF_RGB);
  forge_world_add_box(fb, "tower_frame", tower_frame[0], tower_frame[1], FRAME_RGB);
  forge_world_add_box(fb, "tower_rubble", tower_rubble[0], tower_rubble[1], FORGE_RUBBLE_RGB);
  forge_world_add_box(fb, "shop_lobby", shop_lobby[0], shop_lobby[1], LOBBY_RGB);
  forge_world_add_box(fb, "shop_roof", shop_roof[0], shop_roof[1], ROOF_RGB);
  forge_world_add_box(fb, "shop_rubble", shop_rubble[0], shop_rubble[1], FORGE_RUBBLE_RGB);
}

namespace {

// Shared by the plain and the adorned shop, which differ in name and sign; a change here reaches
// both.
ForgeBuildingTemplate sample_shop() {
  ForgeBuildingTemplate shop;
  shop.name = "Shop";
  shop.width = 2;
  shop.depth = 2;
  shop.ground_floor = "shop_lobby";
  shop.roofs = {"shop_roof"};
  shop.rubble = "shop_rubble";
  shop.texture_sheet = "wall_sheet";
  shop.inner_window_texture = "window_rooms";
  shop.wall_small = "smoke_puff";
  for (int p = 0; p < 3; p++) {
    ForgeFloor f;
    // One entry for each cell along the sides and the front: depth 2, width 2 and depth 2 again
    // make 6. A different width or depth needs a list of another length.
    f.shapes = {2, 1, 0, 0, 1, 2};
    shop.floors.push_back(f);
  }
  return shop;
}

}  // namespace

// Writes the wall sheet, the tower and the shop, the last two each with a scoring set. The sheet's
// one column has a window from x 6 to 26, cut at 16 into two openables, the left with "OpensH" 0
// and the right with 1.
void forge_sample_building_templates(ForgeProps* fp) {
  ForgeTextureSheet sheet;
  sheet.name = "wall_sheet";
  sheet.crack_texture = "wall_cracks";
  sheet.crack_scale = 8.0f;
  sheet.ref_width = sheet.ref_height = 512.0f;
  // Window kind 0 has a window in the middle of its tile that opens on either half.
  sheet.columns.push_back({0, {6, 8, 26, 20}, {{0, {6, 8, 16, 20}, 0}, {1, {16, 8, 26, 20}, 1}}});
  forge_texture_sheet(fp, sheet);

  ForgeBuildingTemplate tower;
  tower.name = "Tower";
  tower.width = 4;
  tower.depth = 2;
  tower.ground_floor = "tower_lobby";
  tower.roofs = {"tower_roof", "tower_roof", "tower_roof", "tower_roof"};
  tower.rubble = "tower_rubble";
  tower.texture_sheet = "wall_sheet";
  tower.inner_window_texture = "window_rooms";
  tower.glass_large = "smoke_puff";
  tower.wall_small = "smoke_puff";
  tower.wall_large = "dust_burst";
  tower.floor_large = "dust_burst";
  for (int p = 0; p < 6; p++) {
    ForgeFloor f;
    f.shapes = {1, 2, 0, 1, 0, 3, 2, 1};  // face 0, front, face 1
    f.flags = {0, 0, 0, 1};
    // Only the sixth floor, the last in the list, has a reduced green part, so it is the only one
    // for which a tint key is written.
    f.tint[1] = p == 5 ? 0.9f : 1.0f;
    f.skeleton = "tower_frame";
    tower.floors.push_back(f);
  }
  // The template has to be written first, since the scoring is attached to the index it returns.
  forge_building_scoring(fp, forge_building_template(fp, tower), "TowerScoring", forge_sample_scoring());

  forge_building_scoring(fp, forge_building_template(fp, sample_shop()), "ShopScoring", forge_sample_scoring());
}

void forge_sample_adorned_shop(ForgeProps* fp) {
  ForgeBuildingTemplate shop = sample_shop();
  // Renamed before it is written, since the copy arrives as "Shop" and its floor sets take their
  // names from this one as well.
  shop.name = "AdornedShop";
  const int s = forge_building_template(fp, shop);
  const int sign = forge_props_add_set(fp, "Sign");
  forge_props_string(fp, sign, "Shape|Shape", "shop_roof");
  const int a = forge_props_add_set(fp, "AdornedShopSign", 0);
  forge_props_ref(fp, s, "Adornment|", a);
  // The sign is found by this text and not by a reference, so it must equal the name of the set
  // added above.
  forge_props_string(fp, a, "TemplateName", "Sign");
  forge_props_int(fp, a, "floor", 1);
  forge_props_int(fp, a, "cell", 1);
}

// Templates are given by name, so their sets have to come from other calls. "AlarmShop" is not one
// of those written by forge_sample_building_templates.
void forge_sample_downtown(ForgeProps* fp, int def) {
  forge_building_instance(fp, def, "DowntownShopA", "Shop", 5.0f, 0.0f);
  forge_building_instance(fp, def, "DowntownShopB", "AlarmShop", 20.0f, 0.0f);
  // Placed in row 1, behind the shops. At 5 units a cell the tower covers 20 units from its left
  // edge, x -35 to -15.
  forge_building_instance(fp, def, "DowntownBackTower", "Tower", -35.0f, 1.0f);
  ForgeWaterObject fountain;
  fountain.columns = 8;
  fountain.rows = 4;
  fountain.tile = 1.5f;
  fountain.origin[0] = 38.0f;
  fountain.origin[1] = -4.0f;
  fountain.origin[2] = 0.3f;
  fountain.texture = "water_env";
  // Sixteen numbers for four oscillators: the first is {2, 0, 0.05, 0.1}, the second {0, 0, 0, 1},
  // and the last two are all zeros but are still written as "Osc2" and "Osc3".
  fountain.cylinders.push_back({2.0f, 0.0f, 0.05f, 0.1f, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0});
  forge_water_object(fp, def, "Fountain", fountain);
}

// At 5 units a cell the buildings stand clear of each other: the first shop from x -40 to -30, the
// tower from -10 to 10 and the second shop from 20 to 30.
void forge_sample_harbor(ForgeProps* fp, int def) {
  forge_building_instance(fp, def, "HarborShopA", "Shop", -40.0f, 0.0f);
  forge_building_instance(fp, def, "HarborFrontTower", "Tower", -10.0f, 0.0f);
  const int shop = forge_building_instance(fp, def, "HarborShopB", "Shop", 20.0f, 0.0f);
  // The shop carries a water tank on its roof, placed with the building.
  forge_object_instance(fp, shop, "HarborShopBTank", FORGE_SAMPLE_ROOF_TANK, FORGE_SAMPLE_ROOF_TANK_AT, 0.0f);
  // The tank's template carries the same name as the row above; the two must stay equal. Each call
  // adds this set again, so one call per file is enough.
  const int tank = forge_props_add_set(fp, FORGE_SAMPLE_ROOF_TANK);
  forge_props_string(fp, tank, "Shape|Shape", "crate");
}
