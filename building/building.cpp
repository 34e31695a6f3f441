#include "building/building.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "building/adornments.h"
#include "common/mem_alloc.h"
#include "common/trace.h"
#include "data/bundle.h"
#include "model/cloth.h"
#include "model/instance_pose.h"
#include "model/cloth_setup.h"
#include "model/instance.h"
#include "world/placed_objects.h"
#include "world/world_files.h"
#include "world/world_scene.h"

namespace {

const int SHEET_TILES = 4;              // the texture sheet is 4 x 4 tiles: kinds across, levels down
const float TILE_UV = 0.25f;
const float CELL_WIDTH = 5.0f;
const float STOREY_HEIGHT = 3.0f;
const float GROUND_FLOOR = 6.0f;
const float ROOF_SLAB = 1.5f;

// A model name from a string property; the game's "StringNotFound" counts as absent.
const char* name_or_null(const char* s) {
  if (!s || !s[0] || strcmp(s, "StringNotFound") == 0) return nullptr;
  return s;
}

Mat4 translation(float x, float y, float z) {
  Mat4 m;
  mat4_from_z_rotation(&m, x, y, z, 0.0f);
  return m;
}

int spawn(WorldFiles* files, WorldScene* scene, const char* name, const Mat4& at, int count_missing) {
  if (!name) return -1;
  return instance_spawn_model(&files->models, &scene->render.models, name, &at,
                              count_missing ? &scene->not_found_count : nullptr);
}

// The first string of a list set, else null.
const char* first_string(PropertySet list) {
  Property p[1];
  if (props_list_kind2(list, p, 1) != 1) return nullptr;
  return name_or_null(props_value_string(list, p[0]));
}

// A floor's numbers: its window shapes, or its flags, in list order.
int read_numbers(PropertySet list, int* out, int max) {
  static Property items[BUILDING_MAX_SHAPES];
  uint32_t n = props_list_kind2(list, items, (uint32_t)(max < BUILDING_MAX_SHAPES ? max : BUILDING_MAX_SHAPES));
  for (uint32_t i = 0; i < n; i++) out[i] = props_value_within(items[i], -BUILDING_WHOLE_MAX, BUILDING_WHOLE_MAX, 0);
  return (int)n;
}

// The template's "Floor|" sets that exist, lowest first (references, or names found through
// the city's files), at most BUILDING_TEMPLATE_FLOORS.
int read_floors(WorldFiles* files, PropertySet tmpl, PropertySet* floors) {
  static Property list[BUILDING_TEMPLATE_FLOORS];
  PropertySet owner = tmpl;
  uint32_t n = props_find_all(tmpl, "Floor|", &owner, list, BUILDING_TEMPLATE_FLOORS);
  int count = 0;
  for (uint32_t i = 0; i < n; i++) {
    PropertySet s{};
    if ((list[i].type & 0xff) == PROP_REFERENCE) {
      s = props_value_set(owner, list[i]);
    } else if ((list[i].type & 0xff) == PROP_STRING) {
      world_files_find_set_impl(&s, files, props_value_string(owner, list[i]));
    }
    if (s.offset) floors[count++] = s;
  }
  return count;
}

int power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

// An "Outline|" of four numbers in 4-pixel units of the reference texture as a rectangle in
// cell units: the coordinates are taken within the tile of the outline's first corner (the
// sheet is 4 x 4 tiles of one cell each); texture rows run down, cell heights up.
int read_outline(PropertySet set, float tex_w, float tex_h, CellRect* out) {
  Property v[4];
  PropertySet list = props_find_set(set, "Outline|");
  if (props_list_kind2(list, v, 4) != 4) return 0;
  float n[4];
  for (int i = 0; i < 4; i++)  // pixels: no number is 0
    n[i] = props_value_float_within(v[i], -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f) * 4.0f;
  float tw = tex_w / SHEET_TILES, th = tex_h / SHEET_TILES;
  float tx = floorf(n[0] / tw) * tw, ty = floorf(n[1] / th) * th;
  float x0 = (n[0] - tx) / tw * CELL_WIDTH, x1 = (n[2] - tx) / tw * CELL_WIDTH;
  float top = (n[1] - ty) / th, bottom = (n[3] - ty) / th;
  if (!(x0 >= 0.0f) || !(x1 >= x0) || !(bottom >= top)) return 0;
  *out = CellRect{x0, STOREY_HEIGHT * (1.0f - bottom), x1, STOREY_HEIGHT * (1.0f - top)};
  return 1;
}

// A colour factor of the walls (the lit colour is clamped to 0..1 after it): within
// +-DATA_DISTANCE_MAX, no number as 1.
float tint_factor(PropertySet s, const char* key) {
  return props_find_float_within(s, key, 1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
}

void read_texture_sheet(WorldFiles* files, Building* b, const char* sheet) {
  PropertySet s{};
  if (sheet) world_files_find_set_impl(&s, files, sheet);
  b->inner_wall_column = building_whole(s, "InnerWallColumn", 0.0f) & 3;
  float scale = props_find_distance(s, "CrackScale", 8.0f);  // the crack texture's repeat, a length
  b->crack_scale = scale > 0.0f ? 1.0f / scale : 0.125f;
  b->crack_tint[0] = tint_factor(s, "CrackTintR");
  b->crack_tint[1] = tint_factor(s, "CrackTintG");
  b->crack_tint[2] = tint_factor(s, "CrackTintB");
  float w = props_find_distance(s, "RefTexWidth", 512.0f), h = props_find_distance(s, "RefTexHeight", 512.0f);
  if (!(w > 3.0f && h > 3.0f && power_of_two(building_trunc(w / 4.0f)) && power_of_two(building_trunc(h / 4.0f)))) return;
  static Property defs[BUILDING_MAX_COLUMN_DEFS];
  PropertySet owner = s;
  uint32_t n = props_find_all(s, "ColumnDef|", &owner, defs, BUILDING_MAX_COLUMN_DEFS);
  for (uint32_t i = 0; i < n; i++) {
    PropertySet def = props_value_set(owner, defs[i]);
    int column = building_whole(def, "Column", -1.0f);
    if (column < 0 || column >= BUILDING_WINDOW_KINDS) continue;
    if (read_outline(def, w, h, &b->column_defs[column])) b->grid.broken_kind_mask |= (uint8_t)(1u << column);
    Property opens[BUILDING_MAX_OPENABLES];
    PropertySet oowner = def;
    uint32_t m = props_find_all(def, "Openable|", &oowner, opens, BUILDING_MAX_OPENABLES);
    for (uint32_t k = 0; k < m; k++) {
      PropertySet o = props_value_set(oowner, opens[k]);
      int pos = building_whole(o, "LRPos", 0.0f);
      if (pos < 0 || pos > 1) continue;
      if (read_outline(o, w, h, &b->openables[column][pos]))
        b->opens_horizontally[column][pos] = props_find_flag(o, "OpensH", 0);
    }
  }
}

// The building's hit points held at what blows can take off it: every blow that damages a cell
// takes as much off the building as off the cell's storey, and each storey, before it is lost
// or its front cells are destroyed, takes at least its own hit points (one damaging blow when it
// has none, its cells' hit points when it has more). Beyond their sum the building would stand
// on as a stump once every storey was gone, a block no blow could end.
void hold_building_hp(DamageGrid* g) {
  const int cells_hp = BDMG_CELL_HP * g->front_columns;
  int usable = 0;
  for (int s = 0; s < g->storey_count; s++) {
    const int hp = g->storey_hp[g->storey_rows[s]];
    usable += hp < 1 ? 1 : hp > cells_hp ? cells_hp : hp;
  }
  if (g->building_hp > usable) g->building_hp = g->building_hp_max = usable;
}

// The record's fields read from the template and the instance (everything but geometry).
void read_fields(Building* b, PropertySet tmpl, PropertySet inst) {
  DamageGrid* g = &b->grid;
  g->building_hp = g->building_hp_max =
      building_whole(tmpl, "BuildingHP", (float)(g->front_columns * g->storey_count * 6));
  // Outside what a collapse within the block's play takes, each reads as its default.
  g->storey_sink_time = props_find_float_in_use(tmpl, "CollapseTime", 0.25f, BDMG_SINK_TIME_MIN, BDMG_SINK_TIME_MAX);
  g->crack_spread_time = props_find_float_in_use(tmpl, "CrackSpreadTime", 0.05f, 0.0f, BDMG_SPREAD_TIME_MAX);
  g->storey_pause = props_find_float_in_use(tmpl, "HesitationTime", 0.4f, 0.0f, BDMG_PAUSE_MAX);
  g->collapse_crack_level = building_whole(tmpl, "MinCollapseCrackLevel", 1.0f);
  b->effect_glass_large = name_or_null(props_find_string(tmpl, "Glass_Large"));
  b->effect_wall_small = name_or_null(props_find_string(tmpl, "Wall_Small"));
  b->effect_wall_large = name_or_null(props_find_string(tmpl, "Wall_Large"));
  b->effect_floor_large = name_or_null(props_find_string(tmpl, "Floor_Large"));

  const char* script = props_find_string(tmpl, "ScriptName");
  if (!script) script = props_find_string(tmpl, "Script|ScriptName");
  if (script && strcasecmp(script, "SchoolBuilding.bsf") == 0) b->school = 1;
  if (script && strcasecmp(script, "ChickenRestaurant.bsf") == 0) b->chicken_restaurant = 1;
  if (script && strcasecmp(script, "AlarmBuilding.bsf") == 0) {
    b->alarm_sound = name_or_null(props_find_string(tmpl, "Sound|AlarmSound"));
    if (!b->alarm_sound) b->alarm_sound = name_or_null(props_find_string(tmpl, "AlarmSound"));
  }
  b->alarm_duration = props_find_seconds(tmpl, "AlarmDuration", 4.0f);
  b->alarm_play_once = props_find_flag(tmpl, "PlayOnlyOnce", 0);
  const char* swarm = nullptr;
  for (PropertySet s : {inst, tmpl}) {
    if (!swarm) swarm = name_or_null(props_find_string(s, "OTRef|Swarm"));
    if (!swarm) swarm = name_or_null(props_find_string(s, "Swarm"));
  }
  b->swarm = swarm;
  const char* group = props_find_string(inst, "BuildingGroup");
  if (!group || !group[0]) group = props_find_string(tmpl, "BuildingGroup");
  b->BuildingGroup = group && group[0] ? group : nullptr;
  b->last_hitter = -1;
}

// A mesh of the building's own in the scene with an instance and one draw entry: the
// instance's index, or -1 (the list is freed) when the table cannot grow.
int add_mesh_instance(InstanceTable* t, const Bundle* bundle, ShapeMeshList* list, const Mat4& at, int* out_mesh) {
  if (instance_table_grow_instances(t) != 0 || instance_table_grow_meshes(t) != 0 ||
      instance_table_grow_draw_items(t) != 0) {
    mesh_list_free(list);
    return -1;
  }
  int index = t->instance_count++;
  ModelInstance* inst = &t->instances[index];
  memset(inst, 0, sizeof *inst);
  inst->world_matrix = at;
  int mesh = t->mesh_count++;
  t->meshes[mesh].list = *list;
  t->meshes[mesh].bundle = bundle;
  DrawItem* d = &t->draw_items[t->draw_item_count++];
  memset(d, 0, sizeof *d);
  d->mesh = (uint32_t)mesh;
  d->instance = index;
  d->node = -1;
  d->matrix = at;
  *out_mesh = mesh;
  return index;
}

// The wall item: five empty meshes with their textures (facade, inner windows, cracks, corner
// caps, openings), quads for the facade made per floor afterwards.
int make_wall(WorldFiles* files, WorldScene* scene, Building* b, uint32_t sheet, uint32_t inner, uint32_t crack) {
  ShapeMeshList list{};
  list.meshes = (ShapeMesh*)mem_alloc(sizeof(ShapeMesh) * BUILDING_WALL_MESHES);
  if (!list.meshes) return -1;
  memset(list.meshes, 0, sizeof(ShapeMesh) * BUILDING_WALL_MESHES);
  list.mesh_count = BUILDING_WALL_MESHES;
  const uint32_t materials[BUILDING_WALL_MESHES] = {sheet, inner, crack, sheet, sheet};
  for (int i = 0; i < BUILDING_WALL_MESHES; i++) list.meshes[i].material = materials[i];
  list.meshes[WALL_CRACKS].blend_class = 1;
  int mesh = -1;
  int index = add_mesh_instance(&scene->render.models, &files->world_bundle, &list, b->world, &mesh);
  if (index < 0) return -1;
  b->wall_item = index;
  b->wall_mesh = mesh;
  ShapeMesh* meshes = scene->render.models.meshes[mesh].list.meshes;
  for (int i = 0; i < BUILDING_WALL_MESHES; i++) b->wall[i] = QuadMesh{&meshes[i], 0};
  b->openings_mesh = BUILDING_WALL_MESHES == 5 ? WALL_OPENINGS : 0;
  return index;
}

// Where a window shape k of a floor sits: face and column, or 0 for no cell.
int shape_cell(const DamageGrid* g, int k, int* face, int* column) {
  int s = g->side_columns, f = g->front_columns;
  if (k < s) *face = BDMG_FACE_LEFT, *column = k;
  else if (k < s + f) *face = BDMG_FACE_FRONT, *column = k - s;
  else *face = BDMG_FACE_RIGHT, *column = k - s - f;
  return bdmg_cell_index(g, *face, *column) >= 0;
}

// The facade quads and cell fields of floor p.
void build_floor_cells(Building* b, int index, int p, PropertySet floor) {
  DamageGrid* g = &b->grid;
  int shapes[BUILDING_MAX_SHAPES], flags[BUILDING_MAX_SHAPES];
  int n = read_numbers(props_find_set(floor, "ShapeSet"), shapes, BUILDING_MAX_SHAPES);
  int nf = read_numbers(props_find_set(floor, "FloorFlags"), flags, BUILDING_MAX_SHAPES);
  for (int k = 0; k < n; k++) {
    int face, column;
    if (!shape_cell(g, k, &face, &column)) continue;
    int cell = bdmg_cell_index(g, face, column);
    WallCell* c = &g->cells[p][cell];
    // The shape's window kind: the low two bits, which the texture sheet's columns also repeat
    // for numbers outside 0..3.
    c->kind = (uint8_t)(shapes[k] & 3);
    c->variant = (uint8_t)((index * 5 + p * 7 + cell * 13) & 15);
    int mirrored = k < nf && (flags[k] & 1);
    if (mirrored) c->flags |= 1;
    if (!b->wall[WALL_FACADE].mesh) continue;
    float u0 = TILE_UV * (float)c->kind, u1 = u0 + TILE_UV;
    if (mirrored) {
      float t = u0;
      u0 = u1;
      u1 = t;
    }
    const Vec3 corners[4] = {};  // placed by building_place_facade
    const float uv[8] = {u0, TILE_UV, u1, TILE_UV, u1, 0.0f, u0, 0.0f};
    float white[16];
    for (float& w : white) w = 1.0f;
    Vec3 normal = face == BDMG_FACE_LEFT ? vec3(-1, 0, 0) : face == BDMG_FACE_RIGHT ? vec3(1, 0, 0) : vec3(0, -1, 0);
    b->cell_quads[p][cell] = quadmesh_add(&b->wall[WALL_FACADE], corners, uv, white, normal);
    if (b->cell_quads[p][cell] < 0) continue;
    if (p + 1 > b->quad_row_end) b->quad_row_end = p + 1;
    if (cell + 1 > b->quad_cell_end) b->quad_cell_end = cell + 1;
  }
}

// Appends the rest matrices of the instances [first, end) to the scene's pool: the first of
// them, or -1 when the pool cannot grow.
int keep_rest_matrices(WorldScene* scene, int first, int end) {
  int n = end - first;
  if (n <= 0) return scene->building_rest_count;
  if (scene->building_rest_count + n > scene->building_rest_capacity) {
    int cap = scene->building_rest_capacity ? scene->building_rest_capacity : 64;
    while (cap < scene->building_rest_count + n) cap *= 2;
    Mat4* grown = (Mat4*)mem_resize(scene->building_rest_matrices, sizeof(Mat4) * (size_t)cap);
    if (!grown) return -1;
    scene->building_rest_matrices = grown;
    scene->building_rest_capacity = cap;
  }
  int at = scene->building_rest_count;
  for (int i = 0; i < n; i++) scene->building_rest_matrices[at + i] = scene->render.models.instances[first + i].world_matrix;
  scene->building_rest_count += n;
  return at;
}

BuildingFlag* new_flag(WorldScene* scene) {
  if (scene->building_flag_count >= scene->building_flag_capacity) {
    int cap = scene->building_flag_capacity ? scene->building_flag_capacity * 2 : 8;
    BuildingFlag* grown = (BuildingFlag*)mem_resize(scene->building_flags, sizeof(BuildingFlag) * (size_t)cap);
    if (!grown) return nullptr;
    scene->building_flags = grown;
    scene->building_flag_capacity = cap;
  }
  BuildingFlag* f = &scene->building_flags[scene->building_flag_count++];
  memset(f, 0, sizeof *f);
  return f;
}

// The cloth flags of the instance's "ClothInstance|" sets.
void make_flags(WorldFiles* files, WorldScene* scene, Building* b, PropertySet inst) {
  static Property list[BUILDING_MAX_SHAPES];
  PropertySet owner = inst;
  uint32_t n = props_find_all(inst, "ClothInstance|", &owner, list, BUILDING_MAX_SHAPES);
  b->flag_first = scene->building_flag_count;
  for (uint32_t i = 0; i < n; i++) {
    PropertySet cloth = props_value_set(owner, list[i]);
    PropertySet attach = props_find_set(cloth, "BuildingAttachment");
    const char* name = props_find_string(attach, "OTRef|Name");
    if (!name) name = props_find_string(attach, "Name");
    PropertySet object{};
    if (name) world_files_find_set_impl(&object, files, name);
    const char* shape = name_or_null(props_find_string(object, "Shape|Shape"));
    AdornmentPlace place;
    int origin = 0;
    if (!shape || !adornment_cell_place(attach, b, b->grid.storey_count, &place, &origin)) continue;
    BuildingFlag tmp{};
    tmp.side = place.side;
    tmp.floor = place.floor;
    tmp.cell = place.cell;
    tmp.origin = origin;
    tmp.x = place.x;
    tmp.y = place.y;
    tmp.angle = place.angle;
    tmp.height_offset = place.height_offset;
    tmp.wall_offset = props_find_distance(attach, "WallOffset", 0.0f);
    cloth_offset_from_props(&tmp.cloth_offset, attach);
    Mat4 pose;
    adornment_pose(&pose, b, &tmp, 0.0f);
    SkinState* skin = nullptr;
    int instance = cloth_create_from_props(&files->world_bundle, &scene->render.models, shape, cloth, &pose, &skin);
    if (instance < 0) continue;
    const DamageGrid* g = &b->grid;
    int side = tmp.side;
    tmp.plane_on = side < 3 || (side == 5 && origin != 5);
    if (side == BDMG_FACE_LEFT) tmp.plane_normal = vec3(-1, 0, 0), tmp.plane_offset = -g->box_min.x;
    else if (side == BDMG_FACE_RIGHT) tmp.plane_normal = vec3(1, 0, 0), tmp.plane_offset = g->box_max.x;
    else if (side == BDMG_FACE_FRONT) tmp.plane_normal = vec3(0, -1, 0), tmp.plane_offset = -g->box_min.y;
    else if (side == 5) tmp.plane_normal = vec3(0, 0, 1), tmp.plane_offset = g->box_max.z;
    else tmp.plane_on = 0;
    tmp.plane_offset += tmp.wall_offset;
    if (skin) {
      skin->plane_on = tmp.plane_on;
      skin->plane_normal = tmp.plane_normal;
      skin->plane_offset = tmp.plane_offset;
    }
    tmp.instance = instance;
    tmp.skin = skin;
    BuildingFlag* f = new_flag(scene);
    if (!f) break;
    *f = tmp;
    b->flag_count++;
    if (trace_on(TRACE_ALL))
      printf("  on the building at x %.0f .. %.0f: side %d, storey %d of %d, its wall's plane %s\n", g->box_min.x,
             g->box_max.x, side, tmp.floor, g->storey_count, tmp.plane_on ? "kept" : "none");
  }
}

// Room for one more building in an array that building_instantiate alone grows: its capacity
// is the power of two at or above its count (at least BUILDING_ARRAY_FIRST), so it doubles when
// full and N buildings cost O(N) copies and memory however many a block lists. The array, or
// null when it cannot grow (it is then unchanged).
Building* reserve_building(Building** array, int count) {
  size_t capacity = count > 0 ? BUILDING_ARRAY_FIRST : 0;
  while (capacity < (size_t)count) capacity *= 2;
  if ((size_t)count < capacity) return *array;
  size_t grown_capacity = capacity ? capacity * 2 : BUILDING_ARRAY_FIRST;
  Building* grown = (Building*)mem_resize(*array, sizeof(Building) * grown_capacity);
  if (!grown) return nullptr;
  *array = grown;
  return grown;
}

}  // namespace

int building_trunc(float v) { return whole_within(v, -BUILDING_WHOLE_MAX, BUILDING_WHOLE_MAX, 0); }

int building_whole(PropertySet set, const char* name, float fallback) {
  return props_find_within(set, name, building_trunc(fallback), -BUILDING_WHOLE_MAX, BUILDING_WHOLE_MAX);
}

int building_index(const WorldScene* scene, const Building* b) {
  if (!scene || !b || !scene->buildings || b < scene->buildings || b >= scene->buildings + scene->building_count)
    return -1;
  return (int)(b - scene->buildings);
}

Vec3 building_centre(const Building* b) {
  return vec3((b->grid.box_min.x + b->grid.box_max.x) * 0.5f, (b->grid.box_min.y + b->grid.box_max.y) * 0.5f, 0.0f);
}

void wall_inputs_note(WallInputs* w, const DamageGrid* g, int32_t colors) {
  w->made = 1;
  w->state = g->state;
  w->storeys = g->storey_count;
  w->sinking_storey = g->sinking_storey;
  w->sink = g->sink;
  w->colors = colors;
}

int wall_inputs_current(const WallInputs* w, const DamageGrid* g, int32_t colors) {
  return w->made && w->state == g->state && w->storeys == g->storey_count && w->sinking_storey == g->sinking_storey &&
         std::memcmp(&w->sink, &g->sink, sizeof g->sink) == 0 && w->colors == colors;
}

int wall_inputs_sunk_only(const WallInputs* w, const DamageGrid* g) {
  return w->made && !g->cells_changed && w->state == g->state && w->storeys == g->storey_count &&
         w->sinking_storey == g->sinking_storey;
}

void building_place_instance(WorldScene* scene, const Building* b, int instance, const Mat4* m) {
  InstanceTable* t = &scene->render.models;
  if (instance < 0 || instance >= t->instance_count) return;
  instance_settle(t, instance);  // its node matrices are read, its items placed here
  t->instances[instance].world_matrix = *m;
  int first = b->draw_first < 0 ? 0 : b->draw_first;
  int end = b->draw_end > t->draw_item_count ? t->draw_item_count : b->draw_end;
  for (int d = first; d < end; d++) {
    DrawItem* item = &t->draw_items[d];
    if (item->instance != instance) continue;
    if (item->node < 0 || !t->instances[instance].node_matrices) item->matrix = *m;
    else mat4_multiply(&item->matrix, m, &t->instances[instance].node_matrices[item->node]);
  }
}

namespace {

float clamp_to(float v, float lo, float hi) { return v > hi ? hi : (v > lo ? v : lo); }  // NaN gives lo

// A texture coordinate as the decal stores it: in 1/4096 steps, wrapped to a signed 16-bit value.
float quantise_uv(float v) {
  float scaled = clamp_to(v * 4096.0f, -2147483520.0f, 2147483520.0f);
  return (float)(int16_t)(uint16_t)((uint32_t)whole_as<int64_t>(scaled) & 0xffffu) / 4096.0f;
}

// Room for n more bytes in the scene's pool of decal bytes; the first, or -1.
int reserve_decal_bytes(WorldScene* scene, uint32_t n) {
  int64_t need = (int64_t)scene->building_decal_byte_count + n;
  if (need > INT32_MAX) return -1;
  if (need > scene->building_decal_byte_capacity) {
    int64_t cap = scene->building_decal_byte_capacity ? scene->building_decal_byte_capacity : 1024;
    while (cap < need) cap *= 2;
    if (cap > INT32_MAX) cap = INT32_MAX;
    uint8_t* grown = (uint8_t*)mem_resize(scene->building_decal_bytes, (size_t)cap);
    if (!grown) return -1;
    scene->building_decal_bytes = grown;
    scene->building_decal_byte_capacity = (int32_t)cap;
  }
  int at = scene->building_decal_byte_count;
  scene->building_decal_byte_count = (int32_t)need;
  return at;
}

// The first mesh of a list with normals and texture coordinates and without colours, or null.
const ShapeMesh* decal_source(const ShapeMeshList* list) {
  for (uint32_t i = 0; list->meshes && i < list->mesh_count; i++) {
    const ShapeMesh* m = &list->meshes[i];
    if (m->positions && m->normals && m->texcoords && !m->colors) return m;
  }
  return nullptr;
}

}  // namespace

void building_crack_codes(const Building* b, const float p[3], const float n[3], uint8_t* column, uint8_t* height,
                          float uv[2]) {
  const float W = 5.0f * (float)b->grid.front_columns, D = 5.0f * (float)b->grid.side_columns;
  const float s = b->crack_scale;
  const float px = p[0] + W / 2.0f, py = p[1] + D / 2.0f;
  const float cy = clamp_to(py, 0.0f, D);
  float code;
  if (px < 0.1f * W) {  // left side; its front corner goes with the face its normal turns to
    code = py < 0.1f * D ? (n[0] >= n[1] ? 6.0f : 2.0f) : floorf((D - cy) * 0.2f + 0.5f);
  } else if (px > 0.9f * W) {  // right side
    code = py < 0.1f * D ? (n[0] > -n[1] ? 3.0f : floorf(W / 5.0f + 0.5f) + 6.0f) : floorf(cy * 0.2f + 0.5f) + 3.0f;
  } else {  // front, top and back
    code = floorf(clamp_to(px, 0.0f, W) * 0.2f + 0.5f) + 6.0f;
  }
  *column = whole_as<uint8_t>(clamp_to(code, 0.0f, 255.0f));
  *height = whole_as<uint8_t>(clamp_to(floorf(p[2] * 42.5f + 0.5f), 0.0f, 255.0f));
  float u, v;
  if (fabsf(n[2]) > 0.9f) {
    u = (p[0] + D) * s;
    v = 1.0f - (D / 2.0f + p[1] + 3.0f) * s;
  } else {
    v = 1.0f - p[2] * s;
    if (fabsf(n[1]) > fabsf(n[0])) u = (p[0] + D) * s;
    else if (p[0] > 0.0f) u = (D / 2.0f + p[1] + W) * s;
    else u = (D / 2.0f - p[1]) * s;
  }
  uv[0] = quantise_uv(u);
  uv[1] = quantise_uv(v);
}

int building_make_crack_decal(WorldScene* scene, Building* b) {
  if (!scene || !b || b->decal_item >= 0 || b->ground_floor_instance < 0) return 0;
  InstanceTable* t = &scene->render.models;
  if (b->wall_mesh < 0 || b->wall_mesh >= t->mesh_count) return 0;
  const ShapeMeshList* wall = &t->meshes[b->wall_mesh].list;
  if (!wall->meshes || wall->mesh_count < 3) return 0;
  const CollectedInstance* c = nullptr;
  for (int i = 0; i < b->collected_count && !c; i++) {
    const CollectedInstance* k = &b->collected[i];
    if (k->draw_item >= 0 && k->draw_item < t->draw_item_count &&
        t->draw_items[k->draw_item].instance == b->ground_floor_instance)
      c = k;
  }
  if (!c || c->source_mesh < 0 || c->source_mesh >= t->mesh_count) return 0;
  const uint32_t lit_index = t->draw_items[c->draw_item].mesh;
  if (lit_index >= (uint32_t)t->mesh_count) return 0;
  const ShapeMesh* src = decal_source(&t->meshes[c->source_mesh].list);
  if (!src) return 0;

  // The decal mesh: the source's positions and triangles, the crack texture's coordinates,
  // colours that the decal refresh fills, no normals.
  const size_t n = src->vertex_count;
  ShapeMesh m{};
  m.material = wall->meshes[WALL_CRACKS].material;
  m.blend_class = 1;
  m.vertex_count = src->vertex_count;
  m.triangle_count = src->triangles ? src->triangle_count : 0;
  m.positions = (float*)mem_alloc(sizeof(float) * 3 * (n ? n : 1));
  m.texcoords = (float*)mem_alloc(sizeof(float) * 2 * (n ? n : 1));
  m.colors = (float*)mem_alloc(sizeof(float) * 4 * (n ? n : 1));
  if (m.colors) memset(m.colors, 0, sizeof(float) * 4 * (n ? n : 1));
  if (m.triangle_count) m.triangles = (uint32_t*)mem_alloc(sizeof(uint32_t) * 3 * (size_t)m.triangle_count);
  ShapeMeshList* lit = &t->meshes[lit_index].list;
  ShapeMesh* grown = nullptr;
  int bytes = -1;
  if (m.positions && m.texcoords && m.colors && (m.triangles || !m.triangle_count))
    grown = (ShapeMesh*)mem_resize(lit->meshes, sizeof(ShapeMesh) * (lit->mesh_count + 1));
  if (grown) lit->meshes = grown;
  if (grown && n <= (size_t)INT32_MAX / 3) bytes = reserve_decal_bytes(scene, (uint32_t)(3 * n));
  if (bytes < 0) {  // out of memory: no decal (a grown list keeps its spare room)
    free(m.positions);
    free(m.texcoords);
    free(m.colors);
    free(m.triangles);
    return 0;
  }
  memcpy(m.positions, src->positions, sizeof(float) * 3 * n);
  if (m.triangle_count) memcpy(m.triangles, src->triangles, sizeof(uint32_t) * 3 * (size_t)m.triangle_count);
  uint8_t* codes = &scene->building_decal_bytes[bytes];
  for (size_t v = 0; v < n; v++) {
    building_crack_codes(b, &src->positions[3 * v], &src->normals[3 * v], &codes[3 * v], &codes[3 * v + 1],
                         &m.texcoords[2 * v]);
    codes[3 * v + 2] = 0;
  }
  lit->meshes[lit->mesh_count] = m;
  b->decal_item = c->draw_item;
  b->decal_mesh = (int32_t)lit->mesh_count++;
  b->decal_triangles = (int32_t)m.triangle_count;
  b->decal_bytes = bytes;
  b->decal_made = 0;
  return 1;
}

namespace {

// The instance set's "ObjectInstance|" sets go to object placement with the building lent as
// the scene's current building, so that the objects' building branches run.
void place_objects(WorldFiles* files, WorldScene* scene, PropertySet instance, int building, const Mat4& at) {
  static Property list[BUILDING_MAX_OBJECTS];
  PropertySet owner{};
  const uint32_t n = props_find_all(instance, "ObjectInstance|", &owner, list, BUILDING_MAX_OBJECTS);
  scene->current_building = building;
  for (uint32_t i = 0; i < n; i++) world_place_object(files, scene, props_value_set(owner, list[i]), &at);
  scene->current_building = -1;
}

}  // namespace

int building_instantiate(WorldFiles* files, WorldScene* scene, PropertySet instance, float back_row_offset,
                         float y_shift, int distant) {
  if (!scene) return 0;
  int* count = distant ? &scene->surrounding_building_count : &scene->building_count;
  Building** array = distant ? &scene->surrounding_buildings : &scene->buildings;
  if (!files) return *count;
  // Any allocation of the building's that fails makes it -1 (counted by the allocator).
  const uint32_t failed_before = mem_failed();

  // 1. The template.
  PropertySet tmpl{};
  world_files_find_set_impl(&tmpl, files, props_find_string(instance, "TemplateName"));
  if (!tmpl.offset) {
    scene->not_found_count++;
    return *count;
  }

  // 2. Size and place.
  int F = building_whole(tmpl, "width", 1.0f);
  int S = building_whole(tmpl, "depth", 2.0f);
  float x0 = props_find_distance(instance, "LeftEdgeXPos", 0.0f);
  float y0 = y_shift + 5.0f;
  // "Row" is a switch, read once for where the box stands and for the record's row (the
  // collision rows, the computer monsters' choice and the neighbours): any number but 0 is the
  // back row.
  const int back_row = props_find_flag(instance, "Row", 0);
  if (back_row) y0 += back_row_offset;
  float cx = x0 + 2.5f * (float)F, cy = y0;

  // 4. The floors (read first: whether a record is made depends on them).
  static PropertySet floors[BUILDING_TEMPLATE_FLOORS];
  int storeys = read_floors(files, tmpl, floors);
  if (storeys > BUILDING_MAX_FLOORS) {
    if (trace_on(TRACE_ALL))
      printf("  building template %s: %d floors, only the first %d kept\n", props_set_name(tmpl), storeys,
             BUILDING_MAX_FLOORS);
    storeys = BUILDING_MAX_FLOORS;
  }
  int make_record = storeys >= 1 && F > 0 && S > 0 && 2 * S + F <= BDMG_MAX_CELLS;

  Building* b = nullptr;
  int index = *count;
  if (make_record) {
    Building* grown = reserve_building(array, *count);
    if (!grown) return -1;
    b = &grown[index];
    memset(b, 0, sizeof *b);
    // The box reaches from the ground to the roof slab on the top storey.
    const float top = STOREY_HEIGHT * (float)storeys + (GROUND_FLOOR + ROOF_SLAB);
    bdmg_init(&b->grid, vec3(x0, y0 - 2.5f * S, 0.0f), vec3(x0 + 5.0f * F, y0 + 2.5f * S, top), F, S, storeys);
    b->grid.row = back_row;
    b->world = translation(cx, cy, 0.0f);
    b->wall_item = b->wall_mesh = b->decal_item = -1;
    b->ground_floor_instance = b->roof_base_instance = b->rubble_instance = -1;
    for (int i = 0; i < BUILDING_MAX_FLOORS; i++) {
      b->skeletons[i] = b->damaged_skeletons[i] = -1;
      for (int c = 0; c < BDMG_MAX_CELLS; c++) b->cell_quads[i][c] = -1;
    }
    for (int i = 0; i < BUILDING_ROOF_LEVELS; i++) b->roof_instances[i] = -1;
    for (CellRect& r : b->column_defs) r.x0 = -1.0f;
    for (auto& pair : b->openables)
      for (CellRect& r : pair) r.x0 = -1.0f;
    b->neighbours[0] = b->neighbours[1] = -1;
    b->neighbour_heights[0] = b->neighbour_heights[1] = BUILDING_NO_HEIGHT;
    b->rebuild_request_frame = b->decal_request_frame = -1;
    b->template_set = tmpl;
    b->instance_set = instance;
    b->instance_first = scene->render.models.instance_count;
    b->draw_first = scene->render.models.draw_item_count;
    b->first_instance = -1;
    b->last_state = b->grid.state;
    (*count)++;
  }
  InstanceTable* t = &scene->render.models;

  // 3. The ground floor.
  const char* ground = first_string(props_find_set(tmpl, "ShapeSet|GroundFloorShapes"));
  int ground_instance = spawn(files, scene, ground, translation(cx, cy, 0.0f), 1);

  if (b) {
    b->ground_floor_instance = ground_instance;
    b->first_instance = ground_instance;
    // 5. The wall item, when the texture sheet is a texture of the world bundle. Only with a
    // record: its quads are placed, textured and lit from the record's grid, and without one
    // they would stand unlit and unbreakable.
    const char* sheet = name_or_null(props_find_string(tmpl, "TextureSheet"));
    int32_t sheet_name = sheet ? bundle_find_name(&files->world_bundle, sheet) : -1;
    if (sheet_name >= 0 && bundle_find_item(&files->world_bundle, (uint32_t)sheet_name, BUNDLE_TEXTURE)) {
      const char* inner = name_or_null(props_find_string(tmpl, "Texture|InnerWindowTexture"));
      PropertySet sheet_set{};
      world_files_find_set_impl(&sheet_set, files, sheet);
      const char* crack = name_or_null(props_find_string(sheet_set, "CrackTexture"));
      int32_t inner_name = inner ? bundle_find_name(&files->world_bundle, inner) : -1;
      int32_t crack_name = crack ? bundle_find_name(&files->world_bundle, crack) : -1;
      if (make_wall(files, scene, b, (uint32_t)sheet_name, inner_name > 0 ? (uint32_t)inner_name : 0,
                    crack_name > 0 ? (uint32_t)crack_name : 0) >= 0) {
        quadmesh_reset(&b->wall[WALL_FACADE], (uint32_t)(storeys * (2 * S + F)));
      }
    }
    // 7, 8. Fields of the record and of the texture sheet.
    read_fields(b, tmpl, instance);
    read_texture_sheet(files, b, sheet);
    // 9. Per floor.
    for (int p = 0; p < storeys; p++) {
      PropertySet floor = floors[p];
      b->floor_tints[p][0] = tint_factor(floor, "FloorTintR");
      b->floor_tints[p][1] = tint_factor(floor, "FloorTintG");
      b->floor_tints[p][2] = tint_factor(floor, "FloorTintB");
      // A storey is lost to blows once they have taken its hit points off it, and its front
      // cells take at least their own hit points of blows before they are destroyed: more
      // than that no sequence of blows is sure to take.
      int floor_hp = building_whole(floor, "FloorHP", 8.0f * (float)F);
      if (floor_hp > BDMG_CELL_HP * F) floor_hp = BDMG_CELL_HP * F;
      b->grid.storey_hp[p] = floor_hp;
      b->DamagedSkeletonHP[p] = building_whole(floor, "DamagedSkeletonHP", (float)(floor_hp / 2));
      Mat4 at = translation(cx, cy, STOREY_HEIGHT * (float)p + GROUND_FLOOR);
      b->skeletons[p] = spawn(files, scene, name_or_null(props_find_string(floor, "Skeleton")), at, 0);
      b->damaged_skeletons[p] = spawn(files, scene, name_or_null(props_find_string(floor, "DamagedSkeleton")), at, 0);
      if (b->skeletons[p] >= 0) t->instances[b->skeletons[p]].hidden = 1;
      if (b->damaged_skeletons[p] >= 0) t->instances[b->damaged_skeletons[p]].hidden = 1;
      build_floor_cells(b, index, p, floor);
    }
    hold_building_hp(&b->grid);
  }

  // 10. The roof: one shape per roof level, the damaged ones hidden.
  static Property roof[BUILDING_ROOF_LEVELS];
  PropertySet roof_list = props_find_set(tmpl, "ShapeSet|TopFloorShapes");
  uint32_t roofs = props_list_kind2(roof_list, roof, BUILDING_ROOF_LEVELS);
  for (uint32_t level = 0; level < roofs; level++) {
    int r = spawn(files, scene, name_or_null(props_value_string(roof_list, roof[level])),
                  translation(cx, cy, STOREY_HEIGHT * (float)storeys + GROUND_FLOOR), 1);
    if (r >= 0 && level > 0) t->instances[r].hidden = 1;
    if (!b) continue;
    b->roof_instances[level] = r;
    if (level == 0) b->roof_base_instance = r;
    if (b->first_instance < 0) b->first_instance = r;
  }
  // 11. The instance's own objects, placed about the building's centre while the scene's current
  // building is this one (none when no record was made); distant buildings place none.
  if (!distant) place_objects(files, scene, instance, b ? index : -1, translation(cx, cy, 0.0f));
  if (!b) return mem_failed() != failed_before ? -1 : *count;

  // 12. Adornments of the template, then of the instance.
  adornments_load(files, scene, b, tmpl, b->grid.storey_count);
  adornments_load(files, scene, b, instance, b->grid.storey_count);

  // 13. The rubble, hidden until the building sinks.
  b->rubble_instance = spawn(files, scene, name_or_null(props_find_string(tmpl, "Shape|RubbleShape")),
                             translation(cx, cy, 0.0f), 0);
  if (b->rubble_instance >= 0) t->instances[b->rubble_instance].hidden = 1;

  // 14. The instance range with its saved matrices; the geometry and adornments placed once.
  b->instance_end = t->instance_count;
  b->draw_end = t->draw_item_count;
  b->rest_first = keep_rest_matrices(scene, b->instance_first, b->instance_end);
  if (b->rest_first < 0) {
    // Without its saved matrices the building cannot move or sink: its record is taken back.
    (*count)--;
    return -1;
  }
  building_place_facade(b);
  building_set_facade_rows(b);
  building_update_geometry(scene, b);
  Mat4 none;
  mat4_identity(&none);
  adornments_update(scene, b, &none);

  // 15. Cloth flags.
  make_flags(files, scene, b, instance);
  if (mem_failed() != failed_before) {
    (*count)--;
    return -1;
  }
  return *count;
}
