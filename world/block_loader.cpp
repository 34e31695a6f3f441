#include "world/block_loader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "data/archive.h"
#include "data/bundle.h"
#include "data/props.h"
#include "common/data_field.h"
#include "common/mem_alloc.h"
#include "common/text_number.h"
#include "common/trace.h"
#include "model/instance.h"
#include "render/shadow.h"
#include "world/placed_objects.h"
#include "world/water.h"
#include "world/world.h"
#include "world/world_animate.h"
#include "world/world_files.h"
#include "world/world_scene.h"

namespace {

PropertySet empty_set() {
  PropertySet s;
  s.data = nullptr;
  s.offset = 0;
  return s;
}

PropertySet block_definition(WorldFiles* files, const char* block_name) {
  return world_block_definition(files->world_data, block_name);
}

// A model name from a string property; the game's "StringNotFound" counts as absent.
const char* model_name(PropertySet set, const char* key) {
  const char* name = props_find_string(set, key);
  if (!name || !name[0] || strcmp(name, "StringNotFound") == 0) return nullptr;
  return name;
}

// Spawns a model translated by (x, y, z); the instance index or -1.
int spawn(WorldFiles* files, WorldScene* scene, const char* name, float x, float y, float z,
          BlockLoadSummary* summary) {
  if (!name) return -1;
  Mat4 m;
  mat4_identity(&m);
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  int index = instance_spawn_model(&files->models, &scene->render.models, name, &m, &scene->not_found_count);
  if (index >= 0 && summary) summary->instances_spawned++;
  return index;
}

// The block's object lists, in their fixed order, placed at the identity moved along y by
// `y`; with `flag`, only the entries whose `flag` value is not 0 (the early parts of a later
// block). The attack list flag is up while "AttackObjectInstance|" is placed.
void place_object_lists(WorldFiles* files, WorldScene* scene, PropertySet def, float y, const char* flag) {
  static const char* const k_lists[] = {"ObjectInstance|", "AttackObjectInstance|", "XObjectInstance|"};
  static Property list[BLOCK_LIST_READ_MAX];
  Mat4 placement;
  mat4_identity(&placement);
  placement.m[13] = y;
  for (int l = 0; l < 3; l++) {
    scene->attack_list = l == 1;
    PropertySet owner = empty_set();
    uint32_t n = props_find_all(def, k_lists[l], &owner, list, BLOCK_LIST_READ_MAX);
    for (uint32_t i = 0; i < n; i++) {
      PropertySet entry = props_value_set(owner, list[i]);
      if (flag && !props_find_flag(entry, flag, 0)) continue;
      world_place_object(files, scene, entry, &placement);
    }
  }
  scene->attack_list = 0;
}

// The bands and guard huts that object placement collected go to the people module; a hut
// keeps the prop slot it gets.
void hand_props_to_people(WorldScene* scene) {
  for (int32_t i = 0; i < scene->hut_count && i < WORLD_MAX_HUTS; i++) {
    GuardHut* h = &scene->huts[i];
    if (trace_on(TRACE_ALL))
      printf("%s at %.1f %.1f\n", h->hut ? "a guard's hut" : "a band", h->position[0], h->position[1]);
    const BlockLoadHooks* m = scene->load_hooks;
    if (!scene->people || !m) continue;
    if (h->hut)
      h->people_slot = m->add_guard_hut(m->user, scene, h->set, h->position);
    else
      m->add_band(m->user, scene, h->set, h->position);
  }
}

// The renderer's view of a surface: its arrays and its reflection coordinates.
void envmap_texcoords(const void* surface, const float* viewpoint, float* out) {
  water_envmap_texcoords((const WaterSurface*)surface, viewpoint, out);
}

// The "WaterObject|" sets of a block definition whose `flag` value is not 0 (every one when
// the flag is null), while fewer than 16 surfaces exist: simulated surfaces, or flat ones for
// the early-loaded water of a later block, shifted by the offset.
void create_water(WorldScene* scene, PropertySet def, const char* flag, const float offset[3], int flat) {
  static Property list[BLOCK_LIST_READ_MAX];
  uint32_t n = props_list_prefix(def, "WaterObject|", list, BLOCK_LIST_READ_MAX);
  for (uint32_t i = 0; i < n && scene->water_count < WORLD_MAX_WATER_SURFACES; i++) {
    PropertySet set = props_value_set(def, list[i]);
    if (flag && !props_find_flag(set, flag, 0)) continue;
    static WaterDef water_def;
    if (water_def_load(set, &water_def) != 0) continue;
    WaterSurface* surface = water_create(&water_def, offset, flat);
    if (!surface) continue;
    scene->water[scene->water_count++] = surface;
    if (scene->render.water_count >= RENDER_MAX_WATER) continue;
    RenderWater* r = &scene->render.water[scene->render.water_count++];
    r->vertices = water_vertices(surface);
    r->indices = water_indices(surface, &r->triangle_count);
    r->vertex_count = water_vertex_count(surface);
    r->texture = water_texture_name(surface);
    r->envmap_texcoords = envmap_texcoords;
    r->surface = surface;
  }
}

// Every "BuildingInstance|" entry of a block definition becomes a building: the block's own
// (distant 0 and the left edge within -50 .. 50) or a surrounding one. 0, or -1 as soon as a
// building could not be made for want of memory.
int load_buildings(WorldFiles* files, WorldScene* scene, const BlockLoadHooks* hooks, PropertySet def,
                   float y_shift, int all_distant) {
  if (!hooks || !hooks->building_instantiate) return 0;
  const float back_row = world_back_row_offset(def);
  static Property list[BLOCK_LIST_READ_MAX];
  PropertySet owner = empty_set();
  uint32_t n = props_find_all(def, "BuildingInstance|", &owner, list, BLOCK_LIST_READ_MAX);
  for (uint32_t i = 0; i < n; i++) {
    PropertySet set = props_value_set(owner, list[i]);
    float x = props_find_distance(set, "LeftEdgeXPos", 0.0f);
    int outside = all_distant || x >= 50.0f || x < -50.0f;
    if (hooks->building_instantiate(hooks->user, files, scene, set, back_row, y_shift, outside) < 0) return -1;
  }
  return 0;
}

void read_lights_file(WorldFiles* files, WorldScene* scene, const char* file_name) {
  uint32_t size = 0;
  uint8_t* buffer = archive_read(files->archive, "common.bdp", &size);
  if (!buffer) return;
  Bundle common;
  memset(&common, 0, sizeof common);
  if (bundle_open(&common, buffer, size) != 0) {
    free(buffer);
    return;
  }
  for (uint32_t i = 0; i < common.item_count; i++) {
    const BundleItem* item = &common.items[i];
    if (item->type != BUNDLE_RAW || strcasecmp(bundle_string(&common, item->name), file_name) != 0) continue;
    world_read_lights(scene, (const char*)item->header_data, item->header_length);
  }
  bundle_close(&common);
}

void load_lighting(WorldFiles* files, WorldScene* scene, PropertySet lighting, BlockLoadSummary* summary) {
  spawn(files, scene, model_name(lighting, "Shape|Backdrop"), 0, 0, 0, summary);
  const char* sky = model_name(lighting, "Shape|SkyBox");
  if (sky) scene->render.sky_instance = spawn(files, scene, sky, 0, 0, 0, summary);

  const char* lights = props_find_string(lighting, "text|LightFile");
  read_lights_file(files, scene, lights ? lights : "default_lights.txt");

  // Colours in 0..255 steps, held within +-DATA_DISTANCE_MAX (no number as the default); fog
  // distances within the data's distances; the sky's scroll rates (texture widths a second)
  // within +-DATA_SPEED_MAX.
  scene->render.env_tint[0] = props_find_distance(lighting, "CubeTintR", 192.0f);
  scene->render.env_tint[1] = props_find_distance(lighting, "CubeTintG", 192.0f);
  scene->render.env_tint[2] = props_find_distance(lighting, "CubeTintB", 192.0f);
  const char* env = props_find_string(lighting, "CubeMap|EnvMap");
  int32_t env_index = env ? bundle_find_name(&files->world_bundle, env) : -1;
  scene->render.env_map = env_index > 0 ? env_index : 0;

  // The world's style serves only the building lighting, which darkens walls by its darkening
  // colour: the city's shadow colour goes there (the frame's shadows take the main loop's style).
  shadow_blob_style_init(&scene->render.blob_shadow);
  float* darken = scene->render.blob_shadow.darken_color;
  darken[0] = props_find_distance(lighting, "MShadowR", darken[0]);
  darken[1] = props_find_distance(lighting, "MShadowG", darken[1]);
  darken[2] = props_find_distance(lighting, "MShadowB", darken[2]);

  scene->render.fog_color[0] = props_find_distance(lighting, "FogR", 0.0f) / 255.0f;
  scene->render.fog_color[1] = props_find_distance(lighting, "FogG", 0.0f) / 255.0f;
  scene->render.fog_color[2] = props_find_distance(lighting, "FogB", 0.0f) / 255.0f;
  scene->render.fog_start = props_find_distance(lighting, "FogStart", 0.0f);
  scene->render.fog_end = props_find_distance(lighting, "FogEnd", 0.0f);

  PropertySet sky_data = props_find_set(lighting, "AnimatingSkyData");
  const char* material = props_find_string(sky_data, "MaterialName");
  int32_t material_index = material ? bundle_find_name(&files->world_bundle, material) : -1;
  if (material_index > 0) {
    scene->render.animated_sky_material = material_index;
    scene->render.animated_sky_rates[0] = props_find_float_within(sky_data, "UAnimRate", 0.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
    scene->render.animated_sky_rates[1] = props_find_float_within(sky_data, "VAnimRate", 0.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  }
}

// The "DroppableDef" set: every string names a droppable (at most 16), the last float is the
// chance (0.5 when none is given). Their count.
int read_droppables(PropertySet def, const char** names, float* chance) {
  PropertySet drops = props_find_set(def, "DroppableDef");
  int32_t count = 0;
  *chance = 0.5f;
  uint32_t n = props_count(drops);
  for (uint32_t i = 0; i < n; i++) {
    Property p = props_get(drops, i);
    uint32_t type = p.type & 0xff;
    if (type == PROP_STRING && count < BLOCK_MAX_DROPPABLES)
      names[count++] = props_value_string(drops, p);
    else if (type == PROP_FLOAT)  // a chance, held as the block's rates are (no number is the default)
      *chance = props_value_float_within(p, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.5f);
  }
  return count;
}

// The block's people module with the droppables; the bands and guard huts go to it.
void make_people(WorldFiles* files, WorldScene* scene, PropertySet def, BlockLoadSummary* summary) {
  const char* names[BLOCK_MAX_DROPPABLES];
  float chance = 0.5f;
  const int count = read_droppables(def, names, &chance);
  const BlockLoadHooks* hooks = scene->load_hooks;
  if (hooks && hooks->make_people) scene->people = hooks->make_people(hooks->user, files, chance, names, count);
  if (summary) {
    summary->people_module = scene->people != nullptr;
    summary->droppables_not_handed = scene->people ? 0 : count;
    summary->drop_chance = chance;
  }
  hand_props_to_people(scene);
}

// A kind's share of the draws, held within +-DATA_DISTANCE_MAX (no number is 1), so that the
// shares' sum stays a number.
float kind_frequency(PropertySet entry) {
  return props_find_float_within(entry, "Frequency", 1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
}

void read_occupants(WorldFiles* files, WorldScene* scene, PropertySet occupants) {
  static Property list[BLOCK_LIST_READ_MAX];
  PropertySet owner = empty_set();
  uint32_t n = props_find_all(occupants, "MilitaryInstance|", &owner, list, BLOCK_LIST_READ_MAX);
  for (uint32_t i = 0; i < n && scene->military_type_count < WORLD_MAX_MILITARY_TYPES; i++) {
    PropertySet entry = props_value_set(owner, list[i]);
    const char* name = props_find_string(entry, "OTRef|Name");
    PropertySet found;
    if (!name || !world_files_find_set(&found, files, name)->offset) continue;
    scene->military_types[scene->military_type_count] = name;
    scene->military_frequencies[scene->military_type_count] = kind_frequency(entry);
    scene->military_type_count++;
  }

  int32_t runners_before = files->runner_count;
  n = props_find_all(occupants, "OccupantInstance|", &owner, list, BLOCK_LIST_READ_MAX);
  for (uint32_t i = 0; i < n && scene->occupant_type_count < WORLD_MAX_OCCUPANT_TYPES; i++) {
    PropertySet entry = props_value_set(owner, list[i]);
    const char* name = props_find_string(entry, "OTRef|Name");
    PropertySet type;
    if (!name) continue;
    if (world_files_find_set(&type, files, name)->offset) {
      scene->occupant_types[scene->occupant_type_count] = type;
      scene->occupant_frequencies[scene->occupant_type_count] = kind_frequency(entry);
      scene->occupant_type_count++;
    }
    if (runners_before != 0) continue;
    char runner_name[96];
    snprintf(runner_name, sizeof runner_name, "%sRunner", name);
    PropertySet runner;
    if (world_files_find_set(&runner, files, runner_name)->offset && files->runner_count < WORLD_FILES_MAX_RUNNERS)
      files->runner_sets[files->runner_count++] = runner;
  }
}

// The next two blocks of the level: their ground, and what of them loads early. 0, or -1 when
// one of their buildings could not be made for want of memory.
int load_next_blocks(WorldFiles* files, WorldScene* scene, const BlockLoadHooks* hooks, const char* block_name,
                     BlockLoadSummary* summary) {
  static const char* names[BLOCK_LIST_READ_MAX];
  int32_t n = (int32_t)world_block_list(files, names, BLOCK_LIST_READ_MAX);
  int32_t p = -1;
  for (int32_t i = 0; i < n; i++)
    if (strcasecmp(names[i], block_name) == 0) p = i;
  if (p < 0) return 0;
  for (int32_t k = 1; k <= 2 && p + k < n; k++) {
    PropertySet def = block_definition(files, names[p + k]);
    if (!def.offset) continue;
    float y = BLOCK_NEXT_OFFSET * (float)k;
    spawn(files, scene, model_name(def, "Shape|GroundShape"), 0, y, 0, summary);
    const char* flag = k == 1 ? "LoadWhenWaiting" : "LoadWhenDistant";
    if (load_buildings(files, scene, hooks, def, y, 1) != 0) return -1;
    place_object_lists(files, scene, def, y, flag);
    if (summary) summary->next_blocks++;
    const float offset[3] = {0.0f, y, 0.0f};
    create_water(scene, def, flag, offset, 1);
    scene->block_definitions[k] = def;
  }
  return 0;
}

// A box over every vertex of every mesh drawn for each obstacle's instance. 0, or -1 when the
// boxes cannot be allocated (the obstacles then have none: the block is refused).
int build_obstacle_bounds(WorldScene* scene) {
  int32_t count = scene->obstacle_count;
  float* bounds = (float*)mem_alloc(sizeof(float) * 6 * (size_t)(count > 0 ? count : 1));
  if (!bounds) return -1;
  for (int32_t i = 0; i < count; i++) {
    float* box = &bounds[6 * i];
    box[0] = box[1] = box[2] = 1e30f;
    box[3] = box[4] = box[5] = -1e30f;
    for (int32_t d = 0; d < scene->render.models.draw_item_count; d++) {
      const DrawItem* item = &scene->render.models.draw_items[d];
      if (item->instance != scene->obstacles[i] || (int32_t)item->mesh >= scene->render.models.mesh_count) continue;
      const ShapeMeshList* list = &scene->render.models.meshes[item->mesh].list;
      const float* m = item->matrix.m;
      for (uint32_t s = 0; s < list->mesh_count; s++) {
        const ShapeMesh* mesh = &list->meshes[s];
        for (uint32_t v = 0; v < mesh->vertex_count; v++) {
          const float* p = &mesh->positions[3 * v];
          for (int a = 0; a < 3; a++) {
            float w = m[a] * p[0] + m[4 + a] * p[1] + m[8 + a] * p[2] + m[12 + a];
            if (w < box[a]) box[a] = w;
            if (w > box[3 + a]) box[3 + a] = w;
          }
        }
      }
    }
  }
  free(scene->obstacle_bounds);
  scene->obstacle_bounds = bounds;
  return 0;
}

// The scene as a load starts it, and as a refused load leaves it: cleared, with the hooks, the
// world bundle and the indices that mean "none".
void start_scene(WorldFiles* files, WorldScene* scene, const BlockLoadHooks* hooks) {
  memset(scene, 0, sizeof *scene);
  scene->load_hooks = hooks;
  if (!files) return;
  scene->render.world_bundle = &files->world_bundle;
  for (int i = 0; i < WORLD_MAX_MONSTER_ROWS; i++) {
    scene->monster_rows[i].body = -1;
    scene->monster_rows[i].building = -1;
  }
  scene->render.sky_instance = -1;
  scene->render.ground_instance = -1;
  scene->current_building = -1;
}

// A refused block: everything the load made goes, the city's runner sets are as they were
// before it, and the summary tells nothing.
int32_t refuse_block(WorldFiles* files, WorldScene* scene, const BlockLoadHooks* hooks, BlockLoadSummary* summary,
                     int32_t runners_before, int32_t result) {
  world_destroy(scene);
  start_scene(files, scene, hooks);
  files->runner_count = runners_before;
  if (summary) memset(summary, 0, sizeof *summary);
  return result;
}

}  // namespace

const char* world_block_load_reason(int32_t result) {
  if (result == BLOCK_LOAD_NO_DEFINITION) return "no block definition";
  if (result == BLOCK_LOAD_NO_MEMORY) return "out of memory";
  return nullptr;
}

PropertySet world_block_definition(PropertySet world_data, const char* block_name) {
  char key[BLOCK_DEF_KEY_SIZE];
  snprintf(key, sizeof key, "BlockDef|%s", block_name ? block_name : "");
  PropertySet block_data = props_find_set(world_data, "BlockData");
  if (!block_data.offset) return empty_set();
  return props_find_set(block_data, key);
}

float world_back_row_offset(PropertySet block_definition) {
  return props_find_float_within(block_definition, "BackRowOffset", 10.0f, 0.0f, BLOCK_BACK_ROW_MAX);
}

// The keys of a lights file that take a number.
const char* const LIGHT_NUMBERS[] = {"RED",         "GREEN",       "BLUE",       "DIFFUSE_R", "DIFFUSE_G",
                                     "DIFFUSE_B",   "DIRECTION_X", "DIRECTION_Y", "DIRECTION_Z"};

void world_read_lights(WorldScene* scene, const char* text, uint32_t size) {
  if (!scene || !text) return;
  int in_light = 0;
  float color[3] = {0, 0, 0}, direction[3] = {0, 0, 0};
  uint32_t at = 0;
  while (at < size) {
    // One line of at most 255 characters; a longer line goes on as the next one.
    char line[256];
    uint32_t n = 0;
    while (at < size && n < 255) {
      char c = text[at++];
      line[n++] = c;
      if (c == '\n') break;
    }
    line[n] = 0;
    char* comment = strstr(line, "//");
    if (comment) *comment = 0;
    // The line's word (at most 63 characters) and the number after it, when one follows.
    const char* p = line;
    while (isspace((unsigned char)*p)) p++;
    char key[64];
    size_t k = 0;
    while (*p && !isspace((unsigned char)*p) && k < sizeof key - 1) key[k++] = *p++;
    key[k] = 0;
    if (k == 0) continue;
    while (isspace((unsigned char)*p)) p++;
    float value = 0.0f;
    const int number = text_read_float(p, &value, &p);
    // Colours and directions within +-DATA_DISTANCE_MAX, so that four lights summed, and a
    // direction's squared length, stay numbers; no number (an infinity or NaN spelling too) is 0.
    for (const char* name : LIGHT_NUMBERS)
      if (number && strcmp(key, name) == 0)
        value = data_float("lights", name, value, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f, DATA_FIELD_HELD);
    if (strcmp(key, "BEGIN_LIGHT") == 0 || strcmp(key, "BEGIN_AMBIENT") == 0) {
      in_light = strcmp(key, "BEGIN_LIGHT") == 0;
      color[0] = color[1] = color[2] = 0.0f;
      direction[0] = direction[1] = direction[2] = 0.0f;
    } else if (strcmp(key, "RED") == 0 || strcmp(key, "DIFFUSE_R") == 0) {
      color[0] = value;
    } else if (strcmp(key, "GREEN") == 0 || strcmp(key, "DIFFUSE_G") == 0) {
      color[1] = value;
    } else if (strcmp(key, "BLUE") == 0 || strcmp(key, "DIFFUSE_B") == 0) {
      color[2] = value;
    } else if (strcmp(key, "DIRECTION_X") == 0) {
      direction[0] = value;
    } else if (strcmp(key, "DIRECTION_Y") == 0) {
      direction[1] = value;
    } else if (strcmp(key, "DIRECTION_Z") == 0) {
      direction[2] = value;
    } else if (strcmp(key, "END_AMBIENT") == 0) {
      memcpy(scene->render.ambient, color, sizeof color);
    } else if (strcmp(key, "END_LIGHT") == 0) {
      if (in_light && scene->render.light_count >= 0 && scene->render.light_count < RENDER_MAX_LIGHTS) {
        memcpy(scene->render.light_colors[scene->render.light_count], color, sizeof color);
        memcpy(scene->render.light_directions[scene->render.light_count], direction, sizeof direction);
        scene->render.light_count++;
      }
    }
  }
}

int32_t world_load_block(WorldFiles* files, const char* block_name, int32_t night, WorldScene* scene,
                         BlockLoadSummary* summary, const BlockLoadHooks* hooks) {
  if (summary) memset(summary, 0, sizeof *summary);
  if (!scene) return BLOCK_LOAD_NO_DEFINITION;
  start_scene(files, scene, hooks);
  if (!files) return BLOCK_LOAD_NO_DEFINITION;
  // Any allocation the loaders make and cannot have refuses the block: each is counted.
  const uint32_t failed_before = mem_failed();
  const int32_t runners_before = files->runner_count;

  uint32_t items = files->world_bundle.item_count;
  scene->render.models.item_mesh_map = (int32_t*)mem_alloc(sizeof(int32_t) * (items ? items : 1));
  if (!scene->render.models.item_mesh_map)
    return refuse_block(files, scene, hooks, summary, runners_before, BLOCK_LOAD_NO_MEMORY);
  scene->render.models.item_mesh_map_count = (int32_t)items;
  for (uint32_t i = 0; i < (items ? items : 1); i++) scene->render.models.item_mesh_map[i] = -1;

  PropertySet def = block_definition(files, block_name);
  PropertySet lighting = props_find_set(files->world_data, night ? "LightingDataNight" : "LightingData");
  if (!def.offset) {
    // Nothing was built: the map goes too, so a failed load leaves nothing to free.
    free(scene->render.models.item_mesh_map);
    scene->render.models.item_mesh_map = nullptr;
    scene->render.models.item_mesh_map_count = 0;
    return BLOCK_LOAD_NO_DEFINITION;
  }

  // Default lighting: white ambient, no lights, no sky, no fog, the blob-shadow style's
  // defaults. The building light rig follows the lighting, before the buildings are made: they
  // light their adornments from it as they place them.
  shadow_blob_style_init(&scene->render.blob_shadow);
  if (lighting.offset) load_lighting(files, scene, lighting, summary);
  if (hooks && hooks->buildings_lights) hooks->buildings_lights(hooks->user, scene, lighting);

  const char* ground = model_name(def, "Shape|GroundShape");
  if (ground) {
    int index = spawn(files, scene, ground, 0, 0, 0, summary);
    if (scene->render.ground_instance == -1) scene->render.ground_instance = index;
  }

  // The block's buildings, then its own objects.
  if (load_buildings(files, scene, hooks, def, 0.0f, 0) != 0)
    return refuse_block(files, scene, hooks, summary, runners_before, BLOCK_LOAD_NO_MEMORY);
  scene->own_lists = 1;
  place_object_lists(files, scene, def, 0.0f, nullptr);
  scene->own_lists = 0;

  scene->world_files = files;
  make_people(files, scene, def, summary);
  create_water(scene, def, nullptr, nullptr, 0);

  PropertySet occupants = props_find_set(def, "Occupants");
  scene->music = props_find_string(def, "Music");
  scene->block_definition = def;
  scene->edibles_enabled = occupants.offset && props_find_set(def, "Edibles").offset ? 1 : 0;
  // The share of the windows filled within 0..1 (more would run past them); the time between
  // spawns and the ramp's length in the data's seconds; the soldiers' chances at the ramp's
  // ends finite (each compared with a draw in 0..1).
  scene->fill_rate = props_find_float_within(occupants, "FillRate", 0.0f, 0.0f, 1.0f);
  scene->spawn_rate = props_find_seconds(occupants, "SpawnRate", 0.75f);
  // A share of the windows: a count of windows times it is turned into a whole number.
  scene->military_rates[0] = props_find_float_within(occupants, "NonMilitaryRate", 0.0f, 0.0f, 1.0f);
  scene->military_rates[1] = props_find_float_within(occupants, "MilitaryStartRate", 0.1f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  scene->military_rates[2] = props_find_float_within(occupants, "MilitaryEndRate", 0.9f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  scene->military_rates[3] = props_find_seconds(occupants, "MilitaryTimeRange", 240.0f);
  if (occupants.offset) read_occupants(files, scene, occupants);

  scene->block_definitions[0] = def;
  if (load_next_blocks(files, scene, hooks, block_name, summary) != 0)
    return refuse_block(files, scene, hooks, summary, runners_before, BLOCK_LOAD_NO_MEMORY);
  // Every instance takes its pose at time 0, so that the obstacles' boxes and the buildings'
  // lighting see the posed meshes.
  instances_update(scene, 0.0, 1);
  if (build_obstacle_bounds(scene) != 0)
    return refuse_block(files, scene, hooks, summary, runners_before, BLOCK_LOAD_NO_MEMORY);
  if (hooks && hooks->buildings_prepare) hooks->buildings_prepare(hooks->user, scene, lighting);
  // What failed without a result to tell it (an obstacle's entry, a building's crack decal).
  if (mem_failed() != failed_before)
    return refuse_block(files, scene, hooks, summary, runners_before, BLOCK_LOAD_NO_MEMORY);
  if (summary) summary->models_not_found = scene->not_found_count;
  return 0;
}

void world_place_left_block(WorldFiles* files, const char* block_name, WorldScene* scene) {
  if (!files || !scene) return;
  PropertySet def = block_definition(files, block_name);
  if (!def.offset) return;
  spawn(files, scene, model_name(def, "Shape|GroundShape"), 0, -BLOCK_NEXT_OFFSET, 0, nullptr);
  const float front_y = -36.0f;
  const float back_row = world_back_row_offset(def);
  const float back_y = back_row - 36.0f;
  static Property list[BLOCK_LIST_READ_MAX];
  PropertySet owner = empty_set();
  uint32_t n = props_find_all(def, "BuildingInstance|", &owner, list, BLOCK_LIST_READ_MAX);
  for (uint32_t i = 0; i < n; i++) {
    PropertySet entry = props_value_set(owner, list[i]);
    PropertySet tmpl;
    world_files_find_set(&tmpl, files, props_find_string(entry, "TemplateName"));
    float x = props_find_distance(entry, "LeftEdgeXPos", 0.0f);
    if (!tmpl.offset || x < -50.0f || x >= 50.0f) continue;
    const char* rubble = model_name(tmpl, "Shape|RubbleShape");
    if (!rubble) rubble = model_name(tmpl, "RubbleShape");
    if (!rubble) continue;
    float row_y = props_find_flag(entry, "Row", 0) ? back_y : front_y;
    const float width = props_find_distance(tmpl, "Width", 0.0f);
    spawn(files, scene, rubble, x + 2.5f * width, row_y, 0, nullptr);
  }
  instances_update(scene, 0.0, 1);
}
