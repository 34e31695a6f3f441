#include "world/placed_objects.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/mem_alloc.h"
#include "model/cloth_setup.h"
#include "model/instance.h"
#include "world/collision.h"
#include "world/world_files.h"
#include "world/block_loader.h"
#include "world/world_scene.h"

namespace {

const int BILLBOARD_PARTS = 5;
const int BILLBOARD_TWO_PARTS = 2;

// A text property; the game's "StringNotFound" and the empty text count as absent.
const char* text_of(PropertySet set, const char* key) {
  const char* t = props_find_string(set, key);
  return t && t[0] && std::strcmp(t, "StringNotFound") != 0 ? t : nullptr;
}

// Script names match ignoring case; a pattern ending in a dot matches as a prefix.
int script_is(const char* script, const char* pattern) {
  if (!script) return 0;
  size_t n = std::strlen(pattern);
  if (n > 0 && pattern[n - 1] == '.') return strncasecmp(script, pattern, n) == 0;
  return strcasecmp(script, pattern) == 0;
}

// The scripts whose objects get a row of the placed-object table (the invisible anchors get
// theirs as anchors).
int script_has_row(const char* script) {
  static const char* const k_rows[] = {"StreetObject.bsf", "RoofItem.bsf",  "Billboard.bsf", "Billboard_Bruntle.bsf",
                                       "MerryGoRound.bsf", "Sign.bsf",      "AnimatedSign.bsf", "Fountain.bsf",
                                       "WaterTower.bsf",   "Crane.bsf",     "ForkLift.bsf"};
  for (const char* r : k_rows)
    if (script_is(script, r)) return 1;
  return 0;
}

PropertySet find_template(WorldFiles* files, const char* name) {
  PropertySet out = {};
  if (files && name) world_files_find_set(&out, files, name);
  return out;
}

// A new row of the placed-object table with the fields every row starts with; null when full.
PlacedObject* add_row(WorldScene* scene, PropertySet tmpl, PropertySet instance, int first, int model,
                      int parent, const Mat4* matrix) {
  if (scene->placed_object_count < 0 || scene->placed_object_count >= WORLD_MAX_PLACED_OBJECTS) return nullptr;
  PlacedObject* o = &scene->placed_objects[scene->placed_object_count++];
  std::memset(o, 0, sizeof *o);
  o->template_set = tmpl;
  o->instance_set = instance;
  o->first_instance = first;
  o->instance_end = scene->render.models.instance_count;
  o->building = scene->current_building;
  o->main_instance = model;
  o->linked_count = -1;
  o->parent_row = parent;
  o->world_matrix = *matrix;
  return o;
}

// Spawns an attached part at `at` turned by angle degrees and gives it a row under `parent`.
void attach_part(WorldFiles* files, WorldScene* scene, PropertySet tmpl, const float at[3], float angle,
                 int parent) {
  const char* shape = text_of(tmpl, "Shape|Shape");
  if (!shape) return;
  Mat4 m;
  mat4_from_z_rotation(&m, at[0], at[1], at[2], angle);
  int model = instance_spawn_model(&files->models, &scene->render.models, shape, &m, &scene->not_found_count);
  if (model < 0) return;
  add_row(scene, tmpl, PropertySet{}, model, model, parent, &m);
}

ModelInstance* instance_at(WorldScene* scene, int index) {
  InstanceTable* t = &scene->render.models;
  return t->instances && index >= 0 && index < t->instance_count ? &t->instances[index] : nullptr;
}

// The inverse of a rotation-and-translation matrix.
Mat4 rigid_inverse(const Mat4& m) {
  Mat4 r;
  const float* a = m.m;
  float* o = r.m;
  for (int c = 0; c < 3; c++)
    for (int row = 0; row < 3; row++) o[4 * c + row] = a[4 * row + c];
  o[3] = o[7] = o[11] = 0.0f;
  for (int row = 0; row < 3; row++)
    o[12 + row] = -(o[row] * a[12] + o[4 + row] * a[13] + o[8 + row] * a[14]);
  o[15] = 1.0f;
  return r;
}

// The first building whose damage box holds the point in x and y, -1 when none.
int building_under(const WorldScene* scene, const float at[3]) {
  const BlockLoadHooks* m = scene->load_hooks;
  return m && m->building_under ? m->building_under(m->user, scene, at) : -1;
}

// An instance's "ZRotation" in degrees, held within +-DATA_ANGLE_MAX (NaN is no turn), so that
// the matrices made of it stay numbers.
float object_turn(PropertySet instance) {
  return props_find_float_within(instance, "ZRotation", 0.0f, -DATA_ANGLE_MAX, DATA_ANGLE_MAX);
}

// A crane's cargo turn in degrees: its "CargoZRotOffset" counts half turns, held so that the
// degrees stay within +-DATA_ANGLE_MAX (NaN is no turn).
float cargo_turn(PropertySet tmpl) {
  const float most = DATA_ANGLE_MAX / 180.0f;
  return props_find_float_within(tmpl, "CargoZRotOffset", 0.0f, -most, most) * 180.0f;
}

void add_roof_missile(WorldScene* scene, PropertySet instance, const Mat4* m) {
  if (scene->roof_missile_count < 0 || scene->roof_missile_count >= WORLD_MAX_ROOF_MISSILES) return;
  RoofMissile* r = &scene->roof_missiles[scene->roof_missile_count++];
  r->name = props_find_string(instance, "Name");
  for (int k = 0; k < 3; k++) r->position[k] = m->m[12 + k];
  r->yaw = object_turn(instance) / 57.29578f;
  r->building = scene->current_building >= 0 ? scene->current_building : building_under(scene, r->position);
}

// An invisible anchor: a damaging effect or kite anchor whose shape is "InvisShape". The shape's
// name is taken as the model lookups take it, case ignored: "invisshape" names the same
// (missing) model as "InvisShape".
int is_anchor(const char* script, const char* shape) {
  return (script_is(script, "DamagingEffect.bsf") || script_is(script, "KiteAnchor.bsf")) && strcasecmp(shape, "InvisShape") == 0;
}

// The object's model at m with the template's shadow data and cloth: its instance, or -1 (a
// model not found counts as unplaced, except for an invisible anchor).
int spawn_object_model(WorldFiles* files, WorldScene* scene, PropertySet tmpl, const char* shape, int anchor,
                       const Mat4* m) {
  InstanceTable* table = &scene->render.models;
  const int model = instance_spawn_model(&files->models, table, shape, m, anchor ? nullptr : &scene->not_found_count);
  if (model < 0) return -1;
  if (tmpl.offset) table->instances[model].shadow_data = props_find_set(tmpl, "ShadowData");
  PropertySetFinder finder = world_files_finder(files);
  cloth_attach_bits(&finder, &files->world_bundle, table, tmpl, m);
  return model;
}

// A stationary attack object: the main instance and the transforms of up to four instances
// made with it, relative to it.
void add_attack_object(WorldScene* scene, PropertySet instance, int model) {
  if (scene->attack_object_count < 0 || scene->attack_object_count >= WORLD_MAX_ATTACK_OBJECTS) return;
  StationaryAttackObject* a = &scene->attack_objects[scene->attack_object_count++];
  std::memset(a, 0, sizeof *a);
  InstanceTable* t = &scene->render.models;
  a->instance_set = instance;
  a->main_instance = model;
  a->instance_end = t->instance_count;
  Mat4 inverse = rigid_inverse(t->instances[model].world_matrix);
  for (int k = 0; k < 4 && model + 1 + k < t->instance_count; k++)
    mat4_multiply(&a->relative[k], &inverse, &t->instances[model + 1 + k].world_matrix);
}

// A model whose template's "Flags" hold "IsObstacle" joins the scene's obstacle list. A list
// that cannot grow keeps what it has; the allocator counts the failure, which refuses the block.
void add_obstacle(WorldScene* scene, PropertySet tmpl, int model) {
  if (model < 0 || !object_flags_parse(props_find_string(tmpl, "Flags"), IsObstacle)) return;
  int32_t n = scene->obstacle_count < 0 ? 0 : scene->obstacle_count;
  int32_t* grown = (int32_t*)mem_resize(scene->obstacles, sizeof(int32_t) * (size_t)(n + 1));
  if (!grown) return;
  scene->obstacles = grown;
  scene->obstacles[n] = model;
  scene->obstacle_count = n + 1;
}

// A crane's two hook points in its own frame, from its model's nodes 1 and 2.
void crane_attach_points(WorldScene* scene, PlacedObject* row, int model) {
  const ModelInstance* inst = instance_at(scene, model);
  const float* m = row->world_matrix.m;
  for (int i = 0; i < 2 && inst; i++) {
    float p[3];
    if (instance_node_world_position(inst, i + 1, p) != 0) break;
    float d[3] = {p[0] - m[12], p[1] - m[13], p[2] - m[14]};
    for (int a = 0; a < 3; a++) row->attach_points[i][a] = d[0] * m[4 * a] + d[1] * m[4 * a + 1] + d[2] * m[4 * a + 2];
    row->attach_point_count = i + 1;
  }
}

}  // namespace

void world_object_location(PropertySet instance, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  Property numbers[3];
  uint32_t n = props_list_kind2(props_find_set(instance, "Location"), numbers, 3);
  // A position: held where a cell or an index made of it stays a whole number (NaN is 0).
  for (uint32_t i = 0; i < n; i++)
    out[i] = props_value_float_within(numbers[i], -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f);
}

void world_place_object(WorldFiles* files, WorldScene* scene, PropertySet instance, const Mat4* placement) {
  if (!files || !scene || !placement) return;
  PropertySet tmpl = find_template(files, props_find_string(instance, "Name"));
  const char* shape = text_of(tmpl, "Shape|Shape");
  const char* script = text_of(tmpl, "Script|ScriptName");
  const BlockLoadHooks* ops = scene->load_hooks;

  float at[3];
  world_object_location(instance, at);
  Mat4 local, m;
  mat4_from_z_rotation(&local, at[0], at[1], at[2], object_turn(instance));
  mat4_multiply(&m, placement, &local);
  const int building_objects = scene->current_building >= 0;

  if (script_is(script, "Rocket.") && (building_objects || scene->own_lists)) {
    add_roof_missile(scene, instance, &m);
    return;
  }
  if (scene->own_lists && script_is(script, "Weather.bsf")) {
    const char* effect = text_of(instance, "Effect|Effect");
    if (!effect) effect = text_of(tmpl, "Effect|Effect");
    if (effect && scene->weather_count >= 0 && scene->weather_count < WORLD_MAX_WEATHER)
      scene->weather_names[scene->weather_count++] = effect;
    return;
  }
  if (ops && tmpl.offset && ops->is_boss_object(ops->user, tmpl)) return;

  GuardHut* hut = nullptr;
  if (scene->own_lists) {
    if (ops && script && ops->is_parade_object(ops->user, script)) return;
    int is_hut = script_is(script, "RoyalGuardHut.");
    if ((is_hut || script_is(script, "Band.")) && scene->hut_count >= 0 && scene->hut_count < WORLD_MAX_HUTS) {
      hut = &scene->huts[scene->hut_count++];
      std::memset(hut, 0, sizeof *hut);
      hut->set = tmpl;
      for (int k = 0; k < 3; k++) hut->position[k] = m.m[12 + k];
      hut->hut = is_hut;
      hut->instance = -1;
      hut->people_slot = -1;
      hut->body = -1;
    }
  }
  if (!shape) {
    if (!hut) scene->not_found_count++;
    return;
  }

  const int anchor = is_anchor(script, shape);
  const int first = scene->render.models.instance_count;
  const int model = spawn_object_model(files, scene, tmpl, shape, anchor, &m);
  if (hut) hut->instance = model;
  if (model >= 0 && scene->own_lists && scene->attack_list && script_is(script, "StationaryAttackObject.bsf"))
    add_attack_object(scene, instance, model);

  if (script && (model >= 0 || anchor) && (building_objects || scene->own_lists) && (script_has_row(script) || anchor) &&
      scene->placed_object_count < WORLD_MAX_PLACED_OBJECTS) {
    int row = scene->placed_object_count;
    PlacedObject* o = add_row(scene, tmpl, instance, model >= 0 ? model : first, model, -1, &m);
    o->attack = scene->own_lists && scene->attack_list;
    if (script_is(script, "Billboard.bsf") || script_is(script, "Billboard_Bruntle.bsf")) {
      world_attach_billboard_parts(files, scene, instance, tmpl, model, row, script_is(script, "Billboard_Bruntle.bsf"));
    } else if (script_is(script, "Crane.bsf") && model >= 0) {
      crane_attach_points(scene, o, model);
      world_attach_object(files, scene, tmpl, model, row, "OTRef|Attatchment",
                          cargo_turn(tmpl), 1);
    } else if (script_is(script, "WaterTower.bsf") && model >= 0) {
      world_attach_object(files, scene, tmpl, model, row, "OTRef|Attachment", 0.0f, 0);
    }
  }
  add_obstacle(scene, tmpl, model);
}

int world_place_made_object(WorldFiles* files, WorldScene* scene, PropertySet tmpl, const char* shape,
                            const Mat4* matrix) {
  if (!files || !scene || !matrix) return -1;
  if (!shape || !shape[0]) {
    scene->not_found_count++;
    return -1;
  }
  // The row is asked for first: a model placed without one would stay shown where nothing
  // moves or hides it.
  const int row = scene->placed_object_count;
  if (row < 0 || row >= WORLD_MAX_PLACED_OBJECTS) return -1;
  const int anchor = is_anchor(text_of(tmpl, "Script|ScriptName"), shape);
  const int first = scene->render.models.instance_count;
  const int model = spawn_object_model(files, scene, tmpl, shape, anchor, matrix);
  PlacedObject* o =
      model >= 0 || anchor ? add_row(scene, tmpl, PropertySet{}, model >= 0 ? model : first, model, -1, matrix) : nullptr;
  if (o) o->building = -1;
  // No obstacle entry: the list is the block's placed obstacles, measured once at block load.
  return o ? row : -1;
}

void world_attach_billboard_parts(WorldFiles* files, WorldScene* scene, PropertySet instance, PropertySet tmpl,
                                  int model, int row, int two_part) {
  const int parts = two_part ? BILLBOARD_TWO_PARTS : BILLBOARD_PARTS;
  for (int i = 1; i <= parts && scene->placed_object_count < WORLD_MAX_PLACED_OBJECTS; i++) {
    char key[32];
    std::snprintf(key, sizeof key, "OTRef|Attachment%d", i);
    Property found;
    const char* name = props_find(instance, key, &found) ? text_of(instance, key) : text_of(tmpl, key);
    if (!name) break;
    const ModelInstance* inst = instance_at(scene, model);
    float p[3];
    if (!inst || instance_node_world_position(inst, i, p) != 0) break;
    float drop = two_part && i == 2 ? 0.25f : 0.5f;
    const float at[3] = {p[0], p[1] - drop, p[2]};
    attach_part(files, scene, find_template(files, name), at, 0.0f, row);
  }
}

void world_attach_object(WorldFiles* files, WorldScene* scene, PropertySet tmpl, int model, int row,
                         const char* key, float angle, int node_required) {
  const char* name = text_of(tmpl, key);
  if (!name || scene->placed_object_count >= WORLD_MAX_PLACED_OBJECTS) return;
  const ModelInstance* inst = instance_at(scene, model);
  if (!inst) return;
  float at[3];
  if (instance_node_world_position(inst, 1, at) != 0) {
    if (node_required) return;
    for (int k = 0; k < 3; k++) at[k] = inst->world_matrix.m[12 + k];
    at[2] += PLACE_WATER_TANK_RISE;
  }
  attach_part(files, scene, find_template(files, name), at, angle, row);
}

void world_object_set_transform(WorldScene* scene, int row, const Mat4* placement, int hidden) {
  if (row < 0 || row >= scene->placed_object_count) return;
  InstanceTable* t = &scene->render.models;
  PlacedObject* o = &scene->placed_objects[row];
  int first = o->first_instance, end = o->instance_end, current = o->main_instance;
  if (current < 0 || current >= t->instance_count) return;
  if (o->linked_count < 0) {
    o->linked_count = 0;
    if (first >= 0 && first < t->instance_count) {
      Mat4 inverse = rigid_inverse(t->instances[first].world_matrix);
      for (int k = first + 1; k < end && k < t->instance_count && o->linked_count < 4; k++)
        mat4_multiply(&o->relative[o->linked_count++], &inverse, &t->instances[k].world_matrix);
    }
  }
  ModelInstance* cur = &t->instances[current];
  cur->world_matrix = *placement;
  instance_set_posed_every_frame(t, cur);
  cur->hidden = hidden;
  for (int i = 0; i < scene->obstacle_count; i++) {
    if (scene->obstacles[i] != first) continue;
    float* box = &scene->obstacle_bounds[6 * i];
    box[0] = box[1] = box[2] = 1e30f;
    box[3] = box[4] = box[5] = -1e30f;
  }
  if (first != current && first >= 0 && first < t->instance_count) t->instances[first].hidden = 1;
  for (int k = 0; k < o->linked_count; k++) {
    int idx = first + 1 + k;
    if (idx < 0 || idx >= t->instance_count) continue;
    ModelInstance* linked = &t->instances[idx];
    instance_set_posed_every_frame(t, linked);
    mat4_multiply(&linked->world_matrix, placement, &o->relative[k]);
    linked->hidden = hidden;
  }
}

int world_object_swap_model(const ModelNameIndex* models, WorldScene* scene, int row, const char* name) {
  if (row < 0 || row >= scene->placed_object_count || !models || !name) return -1;
  InstanceTable* t = &scene->render.models;
  PlacedObject* o = &scene->placed_objects[row];
  if (o->linked_count < 0 && o->first_instance >= 0 && o->first_instance < t->instance_count) {
    Mat4 m = t->instances[o->first_instance].world_matrix;
    world_object_set_transform(scene, row, &m, t->instances[o->first_instance].hidden);
  }
  if (o->main_instance < 0 || o->main_instance >= t->instance_count) return -1;
  Mat4 at = t->instances[o->main_instance].world_matrix;
  int fresh = instance_spawn_model(models, t, name, &at, nullptr);  // a swap counts no missing model
  if (fresh < 0) return -1;
  instance_set_posed_every_frame(t, &t->instances[fresh]);
  t->instances[fresh].shadow_data = t->instances[o->main_instance].shadow_data;
  t->instances[o->main_instance].hidden = 1;
  o->main_instance = fresh;
  return 0;
}
